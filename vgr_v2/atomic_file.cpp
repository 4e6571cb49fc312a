#include "vgr_v2/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace vgr_v2 {
namespace {

std::string random_part() {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 2);
  std::string part(8, '_');
  for (char& c : part) c = ALPHABET[pick(generator)];
  return part;
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error_number) {
  throw std::runtime_error(what + " " + path.string() + ": " + system_reason(error_number));
}

}  // namespace

TemporarySibling::TemporarySibling(const std::filesystem::path& target, std::string_view suffix) : target_(target) {
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail("Cannot create the folder", folder, error.value());

  struct stat status {};
  if (::lstat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
    throw std::runtime_error("Cannot write " + target_.string() + ": it exists and is not a regular file");
  }
  const std::string stem = target_.stem().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = folder / ("." + stem + "_" + random_part() + std::string(suffix));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      path_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) fail("Cannot create a temporary file in", folder, errno);
  }
  fail("Cannot create a temporary file in", folder, EEXIST);
}

TemporarySibling::~TemporarySibling() { discard(); }

void TemporarySibling::discard() noexcept {
  if (done_) return;
  done_ = true;
  ::unlink(path_.c_str());
}

void TemporarySibling::commit() {
  if (done_) throw std::logic_error("TemporarySibling committed after it was discarded or committed");
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    const int error_number = errno;
    discard();
    fail("Cannot replace", target_, error_number);
  }
  done_ = true;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view suffix,
                           const std::function<void(std::ostream&)>& write) {
  TemporarySibling temporary(target, suffix);
  {
    std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
    if (!out) fail("Cannot write", temporary.path(), errno);
    write(out);
    out.flush();
    if (!out) fail("Cannot write", temporary.path(), errno ? errno : EIO);
    out.close();
    if (!out) fail("Cannot write", temporary.path(), errno ? errno : EIO);
  }
  temporary.commit();
}

}  // namespace vgr_v2
