/*
 * Gives Python the STEP export of a closed mesh and two functions that work on a STEP file by its
 * path. The export adapts the callback under the GIL, writes without it, and converts the record
 * when it is back.
 */
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "python/common/callbacks.hpp"
#include "python/common/records.hpp"
#include "python/vgr_app/bindings.hpp"
#include "vgr_app/cad/solid_export.hpp"
#include "vgr_app/cad/step_io.hpp"

namespace py = pybind11;

namespace vgr_python {

void bind_solid_export(py::module_& m) {
  m.def(
      "export_solid_step",
      [](const vgr_v2::TriangleMesh& mesh, const std::filesystem::path& output_path,
         const py::object& progress_callback) {
        const auto progress = progress_from_python(progress_callback);
        vgr_v2::Record record;
        {
          py::gil_scoped_release released;
          // As every writer of a user's file: the target is replaced only
          // after the written file was read back and verified.
          vgr_app::write_step_file_atomically(output_path, [&](const std::filesystem::path& path) {
            // Must write to the path passed in by the helper, not to output_path, or the target
            // would change before the verification. The record leaves the lambda through the
            // reference capture.
            record = vgr_app::export_solid_step(mesh, path, progress);
          });
        }
        return record_to_python(record);
      },
      py::arg("mesh"), py::arg("output_path"), py::arg("progress_callback") = py::none(),
      "Writes a closed mesh as a faceted STEP solid per component, read back and verified before it replaces "
      "output_path; returns the record.");
  // Takes no Python object, so a call guard can release the GIL for the whole call.
  m.def("verify_solid_step", &vgr_app::verify_solid_step, py::arg("path"), py::arg("expected_solids"),
        py::call_guard<py::gil_scoped_release>());
  m.def("step_solid_volumes", &vgr_app::step_solid_volumes, py::arg("path"), py::call_guard<py::gil_scoped_release>());
  m.attr("MAX_STEP_TRIANGLES") = vgr_app::MAX_STEP_TRIANGLES;
}

}  // namespace vgr_python
