#include <pybind11/stl.h>

#include <sstream>

#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/parser.hpp"

namespace py = pybind11;
using vgr_v2::Parser;

namespace vgr_python {

void bind_parser(py::module_& m) {
  py::class_<Parser>(m, "Parser", "Reads an LQX file into its surfaces.")
      .def(py::init<const std::string&>(), py::arg("path"), py::call_guard<py::gil_scoped_release>())
      .def_readonly("path", &Parser::path)
      .def_property_readonly(
          "surfaces",
          [](py::object self) {
            // The surfaces themselves, not copies: smoothing one through this
            // list smooths the parser's surface. Each keeps the parser alive.
            auto& parser = self.cast<Parser&>();
            py::list surfaces;
            for (auto& surface : parser.surfaces) {
              surfaces.append(py::cast(&surface, py::return_value_policy::reference_internal, self));
            }
            return surfaces;
          },
          "The surfaces in file order (the parser's own objects).")
      .def("__str__", &Parser::to_string);
}

}  // namespace vgr_python
