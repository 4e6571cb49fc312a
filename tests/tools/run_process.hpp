/*
 * Starts a command in a forked child whose standard output and error go to two temporary files,
 * waits for it to end, then reads the files into the result and deletes them. With files instead
 * of pipes the child can write more than a pipe holds while the parent only waits. The directory
 * name depends only on the process id, so calls within one process must not overlap.
 */
#pragma once
// Runs a program of the build and captures its exit status and both streams.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vgr_test {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `environment`: variables to set (value) or to remove (nullopt) in the child.
inline ProcessResult run_process(const std::vector<std::string>& command,
                                 const std::map<std::string, std::optional<std::string>>& environment = {},
                                 const std::filesystem::path& working_directory = {}) {
  const auto dir = std::filesystem::temp_directory_path() / ("vgr_process_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto out_path = dir / "stdout", err_path = dir / "stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    std::FILE* out = std::fopen(out_path.c_str(), "wb");
    std::FILE* err = std::fopen(err_path.c_str(), "wb");
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 127 also
    // stands for a failed chdir or execv.
    if (!out || !err) ::_exit(127);
    ::dup2(::fileno(out), 1);
    ::dup2(::fileno(err), 2);
    for (const auto& [name, value] : environment) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) ::_exit(127);
    // The pointers borrow the strings of `command`, which must not be empty: its first element
    // names the program. execv finds the end of the list by the closing null.
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ProcessResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace vgr_test
