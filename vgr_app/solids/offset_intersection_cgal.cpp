// CGAL stays in translation units of its own (compile time; OpenCASCADE's
// Handle macro clashes with CGAL's lazy kernel).
#include "vgr_app/solids/offset_intersection_cgal.hpp"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Surface_mesh.h>

#include <vector>

namespace vgr_app {

namespace {

// Exact predicates suffice: the test constructs nothing.
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;

Point _point(const vgr_v2::Points& vertices, std::int64_t v) {
  return {vertices(v, 0), vertices(v, 1), vertices(v, 2)};
}

// The layer as a surface mesh. The test only pairs faces of different
// meshes, so connectivity is irrelevant: vertices are shared where the faces
// form a manifold, and where they do not (a pinched vertex, say), every face
// gets its own three vertices.
Mesh _layer_mesh(const vgr_v2::Points& vertices, const vgr_v2::Indices& faces) {
  std::vector<bool> flat(static_cast<std::size_t>(faces.rows()));
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    flat[static_cast<std::size_t>(f)] =
        CGAL::collinear(_point(vertices, faces(f, 0)), _point(vertices, faces(f, 1)), _point(vertices, faces(f, 2)));
  }
  Mesh mesh;
  mesh.reserve(static_cast<Mesh::size_type>(vertices.rows()), static_cast<Mesh::size_type>(3 * faces.rows()),
               static_cast<Mesh::size_type>(faces.rows()));
  std::vector<Mesh::Vertex_index> index;
  index.reserve(static_cast<std::size_t>(vertices.rows()));
  for (Eigen::Index v = 0; v < vertices.rows(); ++v) index.push_back(mesh.add_vertex(_point(vertices, v)));
  bool shared = true;
  for (Eigen::Index f = 0; f < faces.rows() && shared; ++f) {
    if (flat[static_cast<std::size_t>(f)]) continue;
    shared = mesh.add_face(index[static_cast<std::size_t>(faces(f, 0))], index[static_cast<std::size_t>(faces(f, 1))],
                           index[static_cast<std::size_t>(faces(f, 2))]) != Mesh::null_face();
  }
  if (shared) return mesh;

  Mesh soup;
  soup.reserve(static_cast<Mesh::size_type>(3 * faces.rows()), static_cast<Mesh::size_type>(3 * faces.rows()),
               static_cast<Mesh::size_type>(faces.rows()));
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    if (flat[static_cast<std::size_t>(f)]) continue;
    soup.add_face(soup.add_vertex(_point(vertices, faces(f, 0))), soup.add_vertex(_point(vertices, faces(f, 1))),
                  soup.add_vertex(_point(vertices, faces(f, 2))));
  }
  return soup;
}

}  // namespace

bool _layers_intersect(const vgr_v2::Points& first, const vgr_v2::Points& second, const vgr_v2::Indices& faces) {
  const Mesh a = _layer_mesh(first, faces);
  const Mesh b = _layer_mesh(second, faces);
  // Surfaces only: the layers are open, and a closed pair nests by design.
  return CGAL::Polygon_mesh_processing::do_intersect(a, b);
}

}  // namespace vgr_app
