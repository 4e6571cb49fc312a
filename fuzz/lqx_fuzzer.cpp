// libFuzzer target for the LQX reader: every input is written to a file and
// read with Parser. Content errors and a missing file are the expected
// outcomes; any other exception is a defect and aborts the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/parser.hpp"

namespace {

// One scratch file per fuzzing process, removed at exit.
std::string scratch_path;

void remove_scratch() { std::remove(scratch_path.c_str()); }

const std::string& scratch() {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratch();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
  }
  try {
    const vgr_v2::Parser parser(path);
    // Touch the results so that every built structure is read once.
    std::size_t total = parser.to_string().size();
    for (const auto& surface : parser.surfaces) {
      total += static_cast<std::size_t>(surface.mesh.face_count() + surface.cell.vertex_count());
      total += surface.topology_info.dump().size();
    }
    if (total == 0) std::abort();  // a parsed file always names at least one surface
  } catch (const vgr_v2::LQXParseError&) {
  } catch (const vgr_v2::FileNotFoundError&) {
  } catch (const std::exception& error) {
    std::fprintf(stderr, "unexpected exception: %s\n", error.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "unexpected non-standard exception\n");
    std::abort();
  }
  return 0;
}
