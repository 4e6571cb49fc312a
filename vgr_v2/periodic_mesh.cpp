#include "vgr_v2/periodic_mesh.hpp"

#include <cmath>

#include "vgr_v2/numeric.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {

PeriodicMesh::PeriodicMesh(Points master_vertices_, Indices faces_, FaceShifts face_shifts_,
                           const CellMatrix& cell_matrix_, std::optional<IndexVector> face_regions_)
    : master_vertices(std::move(master_vertices_)),
      faces(std::move(faces_)),
      face_shifts(std::move(face_shifts_)),
      face_regions(std::move(face_regions_)),
      cell_matrix(cell_matrix_),
      inverse_cell_matrix(cell_matrix_.inverse()) {}

CanonicalFractional _canonical_fractional(const Points& fractional) {
  constexpr int decimals = _FRACTIONAL_DECIMALS + 2;
  Points keys(fractional.rows(), 3);
  for (Eigen::Index i = 0; i < fractional.rows(); ++i) {
    for (int c = 0; c < 3; ++c) {
      double w = floor_mod1(round_decimals(fractional(i, c), decimals));
      // Wrapping a 9-decimal value brings binary error back (1.12345675 - 1 is
      // not 0.12345675 in binary); rounding once more gives both periodic
      // images of a point the same key.
      w = round_decimals(w, decimals);
      if (w <= 1e-7 || 1.0 - w <= 1e-7 + 1e-5 * 1.0) w = 0.0;
      keys(i, c) = round_decimals(w, _FRACTIONAL_DECIMALS) + 0.0;
    }
  }
  auto unique = unique_rows(keys);
  CanonicalFractional result;
  result.masters = std::move(unique.rows);
  result.index = std::move(unique.inverse);
  result.shifts.resize(fractional.rows(), 3);
  for (Eigen::Index i = 0; i < fractional.rows(); ++i) {
    for (int c = 0; c < 3; ++c) {
      result.shifts(i, c) = round_to_int64(fractional(i, c) - result.masters(result.index(i), c));
    }
  }
  return result;
}

namespace {

// Maps corner points (indexes into `points`) through the canonical masters.
PeriodicMesh periodic_from_points(const Points& fractional, const Indices& point_faces, const CellMatrix& cell_matrix,
                                  std::optional<IndexVector> regions) {
  auto canonical = _canonical_fractional(fractional);
  Indices faces(point_faces.rows(), 3);
  FaceShifts shifts(point_faces.rows(), 9);
  for (Eigen::Index f = 0; f < point_faces.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const auto p = point_faces(f, k);
      faces(f, k) = canonical.index(p);
      for (int c = 0; c < 3; ++c) shifts(f, 3 * k + c) = canonical.shifts(p, c);
    }
  }
  return PeriodicMesh(std::move(canonical.masters), std::move(faces), std::move(shifts), cell_matrix,
                      std::move(regions));
}

}  // namespace

PeriodicMesh PeriodicMesh::from_surface(const TPS& surface) { return from_surface(surface, surface.ocs); }

PeriodicMesh PeriodicMesh::from_surface(const TPS& surface, const CellMatrix& cell_matrix) {
  std::optional<IndexVector> regions;
  if (surface.periodic_face_regions.size() == surface.periodic_facets.rows()) regions = surface.periodic_face_regions;
  return periodic_from_points(surface.fractional_vertices, surface.periodic_facets, cell_matrix, std::move(regions));
}

PeriodicMesh PeriodicMesh::from_mesh(const TriangleMesh& mesh, const CellMatrix& cell_matrix) {
  const Points fractional = transform_points(mesh.vertices, cell_matrix.inverse());
  return periodic_from_points(fractional, mesh.faces, cell_matrix, std::nullopt);
}

FaceTriangles PeriodicMesh::fractional_triangles() const {
  FaceTriangles out(faces.rows(), 9);
  for (Eigen::Index f = 0; f < faces.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) {
        out(f, 3 * k + c) = master_vertices(faces(f, k), c) + static_cast<double>(face_shifts(f, 3 * k + c));
      }
    }
  }
  return out;
}

FaceTriangles PeriodicMesh::triangles() const {
  FaceTriangles out = fractional_triangles();
  for (Eigen::Index f = 0; f < out.rows(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const double x = out(f, 3 * k), y = out(f, 3 * k + 1), z = out(f, 3 * k + 2);
      for (int c = 0; c < 3; ++c) {
        out(f, 3 * k + c) = x * cell_matrix(0, c) + y * cell_matrix(1, c) + z * cell_matrix(2, c);
      }
    }
  }
  return out;
}

}  // namespace vgr_v2
