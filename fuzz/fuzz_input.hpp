#pragma once
// Shared by the fuzz targets: each input is written to one scratch file per
// fuzzing process (removed at exit) and read with Parser, because the reader
// takes a path. The expected outcomes of reading hostile input are the
// engine's own errors; anything else is a defect and aborts the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_fuzz {

inline std::string scratch_path;

inline void remove_scratch() { std::remove(scratch_path.c_str()); }

inline const std::string& scratch() {
  if (scratch_path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/lqx_fuzz_XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    scratch_path = pattern;
    std::atexit(remove_scratch);
  }
  return scratch_path;
}

// Runs `use` on the parsed input; the engine's documented failures (content
// errors, a missing file, an output beyond a stated limit, an interruption)
// end the input quietly, any other exception aborts.
template <typename Use>
void run_on_input(const std::uint8_t* data, std::size_t size, Use use) {
  const std::string& path = scratch();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  try {
    vgr_v2::Parser parser(path);
    use(parser);
  } catch (const vgr_v2::LQXParseError&) {
  } catch (const vgr_v2::FileNotFoundError&) {
  } catch (const vgr_v2::OutputLimitError&) {
  } catch (const vgr_v2::Interrupted&) {
  } catch (const std::exception& error) {
    std::fprintf(stderr, "unexpected exception: %s\n", error.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "unexpected non-standard exception\n");
    std::abort();
  }
}

}  // namespace vgr_fuzz
