// libFuzzer target for the LQX reader: every input is read with Parser.
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vgr_fuzz::run_on_input(data, size, [](const vgr_v2::Parser& parser) {
    // Touch the results so that every built structure is read once.
    std::size_t total = parser.to_string().size();
    for (const auto& surface : parser.surfaces) {
      total += static_cast<std::size_t>(surface.mesh.face_count() + surface.cell.vertex_count());
      total += surface.topology_info.dump().size();
    }
    if (total == 0) std::abort();  // a parsed file always names at least one surface
  });
  return 0;
}
