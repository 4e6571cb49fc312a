// CGAL stays in translation units of its own (compile time; OpenCASCADE's
// Handle macro clashes with CGAL's lazy kernel).
#include "vgr_app/solids/mesh_difference_cgal.hpp"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vgr_app {

namespace {

// Exact constructions: the intersection points of the corefinement are
// exact, so the result is a valid closed mesh before the final rounding,
// even where faces of the operands are coplanar.
using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

Mesh _to_cgal(const vgr_v2::TriangleMesh& mesh, const std::string& name) {
  Mesh out;
  out.reserve(static_cast<Mesh::size_type>(mesh.vertex_count()), static_cast<Mesh::size_type>(3 * mesh.face_count()),
              static_cast<Mesh::size_type>(mesh.face_count()));
  std::vector<Mesh::Vertex_index> index;
  index.reserve(static_cast<std::size_t>(mesh.vertex_count()));
  for (Eigen::Index v = 0; v < mesh.vertex_count(); ++v) {
    index.push_back(out.add_vertex(Kernel::Point_3(mesh.vertices(v, 0), mesh.vertices(v, 1), mesh.vertices(v, 2))));
  }
  for (Eigen::Index f = 0; f < mesh.face_count(); ++f) {
    const auto face = out.add_face(index[static_cast<std::size_t>(mesh.faces(f, 0))],
                                   index[static_cast<std::size_t>(mesh.faces(f, 1))],
                                   index[static_cast<std::size_t>(mesh.faces(f, 2))]);
    if (face == Mesh::null_face()) throw std::runtime_error(name + " is not a manifold surface.");
  }
  if (!CGAL::is_closed(out)) throw std::runtime_error(name + " is not closed.");
  return out;
}

}  // namespace

vgr_v2::TriangleMesh _exact_mesh_difference(const vgr_v2::TriangleMesh& minuend,
                                            const vgr_v2::TriangleMesh& subtrahend) {
  namespace PMP = CGAL::Polygon_mesh_processing;
  Mesh a = _to_cgal(minuend, "The first operand");
  Mesh b = _to_cgal(subtrahend, "The second operand");
  Mesh difference;
  // Self-intersections near the crossing would make the result meaningless:
  // let the engine refuse them.
  if (!PMP::corefine_and_compute_difference(a, b, difference, PMP::parameters::throw_on_self_intersection(true))) {
    throw std::runtime_error("The CGAL corefinement did not give a manifold difference.");
  }
  difference.collect_garbage();

  vgr_v2::TriangleMesh out;
  out.vertices.resize(static_cast<Eigen::Index>(difference.number_of_vertices()), 3);
  for (const auto v : difference.vertices()) {
    const auto& p = difference.point(v);
    out.vertices.row(static_cast<Eigen::Index>(v.idx())) << CGAL::to_double(p.x()), CGAL::to_double(p.y()),
        CGAL::to_double(p.z());
  }
  out.faces.resize(static_cast<Eigen::Index>(difference.number_of_faces()), 3);
  Eigen::Index row = 0;
  for (const auto f : difference.faces()) {
    int c = 0;
    for (const auto v : CGAL::vertices_around_face(difference.halfedge(f), difference)) {
      if (c == 3) throw std::runtime_error("The CGAL difference contains a face that is not a triangle.");
      out.faces(row, c++) = static_cast<std::int64_t>(v.idx());
    }
    if (c != 3) throw std::runtime_error("The CGAL difference contains a face that is not a triangle.");
    ++row;
  }
  return out;
}

}  // namespace vgr_app
