// PeriodicMesh: refine() changes the arrays in place, so they read as copies.
#include <pybind11/eigen.h>
#include <pybind11/stl.h>

#include "python/vgr_v2/bindings.hpp"
#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/tps.hpp"

namespace py = pybind11;
using vgr_v2::PeriodicMesh;

namespace vgr_python {

// Topology is registered before PeriodicMesh, whose topology() is bound below, so that its
// signature can show the Python name. Release() marks the methods that run without the GIL.
void bind_periodic_mesh(py::module_& m) {
  using Release = py::call_guard<py::gil_scoped_release>;
  // A topology never changes once computed: read-only views.
  constexpr auto view = py::return_value_policy::reference_internal;
  // Each array is a view into the Topology object and keeps that object alive, so it stays valid
  // after the caller drops the Topology. There is no constructor for Python.
  py::class_<vgr_v2::Topology>(m, "Topology", "The periodic edge topology of a PeriodicMesh.")
      .def_readonly("edge_descriptors", &vgr_v2::Topology::edge_descriptors, view)
      .def_readonly("face_edge_ids", &vgr_v2::Topology::face_edge_ids, view)
      .def_readonly("edge_counts", &vgr_v2::Topology::edge_counts, view)
      .def_readonly("first_occurrences", &vgr_v2::Topology::first_occurrences, view)
      .def_readonly("manifold_edge_ids", &vgr_v2::Topology::manifold_edge_ids, view)
      .def_readonly("adjacency", &vgr_v2::Topology::adjacency, view);

  py::class_<vgr_v2::RefinementResult>(m, "RefinementResult")
      .def_readonly("marked_faces", &vgr_v2::RefinementResult::marked_faces)
      .def_readonly("split_edges", &vgr_v2::RefinementResult::split_edges)
      .def("__repr__", [](const vgr_v2::RefinementResult& result) {
        // With 3 marked faces and 5 split edges this gives "RefinementResult(marked_faces=3,
        // split_edges=5)".
        return "RefinementResult(marked_faces=" + std::to_string(result.marked_faces) +
               ", split_edges=" + std::to_string(result.split_edges) + ")";
      });

  // The constructor takes its arrays by value, checks them and then moves them into the mesh. The
  // array properties use lambdas that return by value: this is what makes the copies, and
  // def_readonly in their place would give views into memory that refine() changes.
  py::class_<PeriodicMesh>(m, "PeriodicMesh",
                           "One cell of a triply periodic triangle mesh: fractional master vertices and a "
                           "lattice shift per face corner. Its arrays read as copies.")
      .def(py::init([](vgr_v2::Points master_vertices, vgr_v2::Indices faces, vgr_v2::FaceShifts face_shifts,
                       const vgr_v2::CellMatrix& cell_matrix, std::optional<vgr_v2::IndexVector> face_regions) {
             // The engine indexes masters and shifts by the faces unchecked.
             if (faces.size() > 0 && (faces.minCoeff() < 0 || faces.maxCoeff() >= master_vertices.rows())) {
               // The condition tests for a non-empty array first because Eigen's minCoeff and
               // maxCoeff need at least one coefficient; a mesh without faces passes. With 4
               // master vertices the indices 0 to 3 are accepted, while -1 or 4 raises a
               // ValueError that names the range 0..3.
               throw py::value_error("faces refer to master vertices outside 0.." +
                                     std::to_string(master_vertices.rows() - 1));
             }
             // Only the number of rows is compared: 10 faces with 9 rows of shifts are refused.
             // The shift values themselves are not checked.
             if (face_shifts.rows() != faces.rows()) throw py::value_error("face_shifts needs one row per face");
             // Regions are optional. None skips this test and is passed on as an empty optional;
             // an array must have exactly one entry for each face.
             if (face_regions && face_regions->size() != faces.rows()) {
               throw py::value_error("face_regions needs one value per face");
             }
             // The checks must come before this line, because the moves leave the local arrays
             // without their contents.
             return PeriodicMesh(std::move(master_vertices), std::move(faces), std::move(face_shifts), cell_matrix,
                                 std::move(face_regions));
           }),
           py::arg("master_vertices"), py::arg("faces"), py::arg("face_shifts"), py::arg("cell_matrix"),
           py::arg("face_regions") = py::none())
      .def_static(
          "from_surface",
          [](const vgr_v2::TPS& surface, const std::optional<vgr_v2::CellMatrix>& cell_matrix) {
            // Without a cell matrix the engine is called with the surface alone, so it chooses the
            // cell itself. Both branches use C++ data only, which the Release() guard on this
            // method requires.
            return cell_matrix ? PeriodicMesh::from_surface(surface, *cell_matrix) : PeriodicMesh::from_surface(surface);
          },
          py::arg("surface"), py::arg("cell_matrix") = py::none(), Release())
      .def_static("from_mesh", &PeriodicMesh::from_mesh, py::arg("mesh"), py::arg("cell_matrix"), Release())
      .def("copy", &PeriodicMesh::copy)
      .def("triangles", &PeriodicMesh::triangles, Release())
      .def("fractional_triangles", &PeriodicMesh::fractional_triangles, Release())
      .def("topology", &PeriodicMesh::topology, Release())
      .def("refine", &PeriodicMesh::refine, py::arg("marked_faces") = py::none(), Release())
      .def("to_uncut_mesh", &PeriodicMesh::to_uncut_mesh, Release())
      .def("to_cell_mesh", &PeriodicMesh::to_cell_mesh, py::arg("max_image_faces") = vgr_v2::MAX_CELL_IMAGE_FACES,
           Release())
      .def("face_count", &PeriodicMesh::face_count)
      .def("master_count", &PeriodicMesh::master_count)
      .def_property_readonly("master_vertices", [](const PeriodicMesh& mesh) { return mesh.master_vertices; })
      .def_property_readonly("faces", [](const PeriodicMesh& mesh) { return mesh.faces; })
      .def_property_readonly("face_shifts", [](const PeriodicMesh& mesh) { return mesh.face_shifts; })
      .def_property_readonly("face_regions", [](const PeriodicMesh& mesh) { return mesh.face_regions; })
      .def_property_readonly("cell_matrix", [](const PeriodicMesh& mesh) { return mesh.cell_matrix; })
      .def_property_readonly("inverse_cell_matrix", [](const PeriodicMesh& mesh) { return mesh.inverse_cell_matrix; });
  // The same constant is the default of max_image_faces above. Both were converted at
  // registration, so assigning to this attribute does not change the default; pass max_image_faces
  // to use another limit.
  m.attr("MAX_CELL_IMAGE_FACES") = vgr_v2::MAX_CELL_IMAGE_FACES;
}

}  // namespace vgr_python
