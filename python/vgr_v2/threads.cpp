/*
 * Lets Python read and set the engine's thread count and read its upper limit.
 */
#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/threads.hpp"

namespace py = pybind11;

namespace vgr_python {

void bind_threads(py::module_& m) {
  m.def("thread_count", &vgr_v2::thread_count,
        "Threads the engine's parallel work uses: set_thread_count's value, else VGR_THREADS, else the hardware "
        "threads.");
  m.def("set_thread_count", &vgr_v2::set_thread_count, py::arg("threads"),
        "Sets the engine's thread count for the process (1..MAX_THREADS); 0 returns to the default.");
  // This stores a Python copy of the constant, so assigning to the attribute does not move the
  // engine's limit.
  m.attr("MAX_THREADS") = vgr_v2::MAX_THREADS;
}

}  // namespace vgr_python
