// TriangleMesh: immutable from Python, so views of its arrays stay valid.
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include <map>
#include <string>

#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace py = pybind11;
using vgr_v2::TriangleMesh;

namespace vgr_python {

// The index and length checks run once, in the constructor. They keep holding for a mesh built
// from Python because the properties below give no way to write back: two are read-only references
// and point_data is a copy.
void bind_triangle_mesh(py::module_& m) {
  py::class_<TriangleMesh>(m, "TriangleMesh",
                           "Indexed triangle mesh: vertices (N x 3 float64), faces (M x 3 int64) and named "
                           "per-vertex arrays. The arrays are copied in; vertices and faces read as read-only "
                           "views that keep the mesh alive.")
      .def(py::init([](vgr_v2::Points vertices, vgr_v2::Indices faces,
                       std::map<std::string, vgr_v2::Vector> point_data) {
             // The engine indexes vertices by the faces unchecked.
             if (faces.size() > 0 && (faces.minCoeff() < 0 || faces.maxCoeff() >= vertices.rows())) {
               // With 8 vertices the valid indices are 0 to 7, so a face naming -1 or 8 raises
               // ValueError. The size test comes first because minCoeff and maxCoeff need at least
               // one coefficient; a mesh without faces passes.
               throw py::value_error("faces refer to vertices outside 0.." + std::to_string(vertices.rows() - 1));
             }
             for (const auto& [name, values] : point_data) {
               // An array of 10 values for 8 vertices is refused. The map iterates in name order,
               // so of several bad arrays the first by name is reported.
               if (values.size() != vertices.rows()) {
                 throw py::value_error("point_data['" + name + "'] has " + std::to_string(values.size()) +
                                       " values for " + std::to_string(vertices.rows()) + " vertices");
               }
             }
             // The arguments are the lambda's own values, so they are moved and not copied again.
             // The checks must stay above this line, because they read vertices and faces before
             // the move empties them.
             TriangleMesh mesh(std::move(vertices), std::move(faces));
             mesh.point_data = std::move(point_data);
             return mesh;
           }),
           py::arg("vertices"), py::arg("faces"), py::arg("point_data") = std::map<std::string, vgr_v2::Vector>{})
      .def_property_readonly(
          "vertices", [](const TriangleMesh& mesh) -> const vgr_v2::Points& { return mesh.vertices; },
          py::return_value_policy::reference_internal)
      .def_property_readonly(
          "faces", [](const TriangleMesh& mesh) -> const vgr_v2::Indices& { return mesh.faces; },
          py::return_value_policy::reference_internal)
      .def_property_readonly(
          "point_data", [](const TriangleMesh& mesh) { return mesh.point_data; }, "Copies of the per-vertex arrays.")
      .def("vertex_count", &TriangleMesh::vertex_count)
      .def("face_count", &TriangleMesh::face_count)
      .def("empty", &TriangleMesh::empty)
      .def("__repr__", [](const TriangleMesh& mesh) {
        return "TriangleMesh(vertices=" + std::to_string(mesh.vertex_count()) +
               ", faces=" + std::to_string(mesh.face_count()) + ")";
      });
}

}  // namespace vgr_python
