/*
 * Exposes the smoothing report formatter to Python, turning the given dict into an engine record
 * before the C++ formatter runs.
 */
#include <pybind11/stl.h>

#include "python/common/records.hpp"
#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/smoothing_report.hpp"

namespace py = pybind11;

namespace vgr_python {

void bind_smoothing_report(py::module_& m) {
  m.def(
      "format_smoothing_report",
      [](const py::object& info, std::optional<double> elapsed_seconds) {
        // None arrives here as an empty optional, through the conversion in pybind11/stl.h.
        return vgr_v2::format_smoothing_report(record_from_python(info), elapsed_seconds);
      },
      py::arg("info"), py::arg("elapsed_seconds") = py::none(),
      "The plain-text report of a smoothing_info dict; the time line only with elapsed_seconds.");
}

}  // namespace vgr_python
