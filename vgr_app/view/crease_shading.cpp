/*
 * Computes vertex normals that are smooth across gentle bends and split at sharp edges. Each face
 * corner averages the normals of those faces around its vertex that lie within the feature angle
 * of its own face. Corners of a vertex that arrive at the same normal share one output vertex; the
 * others get copies at the same position, so faces keep their order and winding while the vertex
 * count may change.
 */
#include "vgr_app/view/crease_shading.hpp"

#include <Eigen/Geometry>
#include <cmath>
#include <vector>

namespace vgr_app {

CreaseShading crease_shading(const vgr_v2::TriangleMesh& mesh, double feature_angle_degrees) {
  const Eigen::Index vertex_count = mesh.vertices.rows();
  const Eigen::Index face_count = mesh.faces.rows();
  // Area-weighted and unit face normals.
  vgr_v2::Points weighted(face_count, 3);
  vgr_v2::Points unit(face_count, 3);
  for (Eigen::Index f = 0; f < face_count; ++f) {
    const Eigen::Vector3d a = mesh.vertices.row(mesh.faces(f, 0)).transpose();
    const Eigen::Vector3d b = mesh.vertices.row(mesh.faces(f, 1)).transpose();
    const Eigen::Vector3d c = mesh.vertices.row(mesh.faces(f, 2)).transpose();
    // The cross product is twice the triangle's area long, so summing these vectors weights each
    // face by its area.
    const Eigen::Vector3d n = (b - a).cross(c - a);
    weighted.row(f) = n.transpose();
    const double length = n.norm();
    // A zero-area face gets a zero normal instead of a division by zero.
    unit.row(f) = length > 0.0 ? Eigen::RowVector3d((n / length).transpose()) : Eigen::RowVector3d::Zero();
  }
  // Faces around each vertex, in compressed rows.
  std::vector<Eigen::Index> start(static_cast<std::size_t>(vertex_count) + 1, 0);
  for (Eigen::Index f = 0; f < face_count; ++f) {
    // Counts are stored one place ahead so that the running sum yields each vertex's first slot:
    // counts 2 and 3 become starts 0, 2, 5.
    for (int k = 0; k < 3; ++k) ++start[static_cast<std::size_t>(mesh.faces(f, k)) + 1];
  }
  for (std::size_t v = 0; v < static_cast<std::size_t>(vertex_count); ++v) start[v + 1] += start[v];
  std::vector<Eigen::Index> around(static_cast<std::size_t>(start.back()));
  // Separate write cursors, because the starts are still needed to read the rows later.
  std::vector<Eigen::Index> fill(start.begin(), start.end() - 1);
  for (Eigen::Index f = 0; f < face_count; ++f) {
    for (int k = 0; k < 3; ++k) around[static_cast<std::size_t>(fill[static_cast<std::size_t>(mesh.faces(f, k))]++)] = f;
  }

  const double smooth_cosine = std::cos(feature_angle_degrees * M_PI / 180.0);
  CreaseShading result;
  result.mesh.faces.resize(face_count, 3);
  std::vector<Eigen::RowVector3d> positions;
  std::vector<Eigen::RowVector3d> normals;
  // Only a first guess: creases add copies, and a vertex used by no face gets none.
  positions.reserve(static_cast<std::size_t>(vertex_count));
  normals.reserve(static_cast<std::size_t>(vertex_count));
  // The copies of each vertex made so far, by their normal.
  std::vector<std::vector<Eigen::Index>> copies(static_cast<std::size_t>(vertex_count));
  for (Eigen::Index f = 0; f < face_count; ++f) {
    for (int k = 0; k < 3; ++k) {
      const auto v = static_cast<std::size_t>(mesh.faces(f, k));
      // The faces on this face's smooth side of the vertex.
      Eigen::RowVector3d sum = Eigen::RowVector3d::Zero();
      for (std::size_t i = static_cast<std::size_t>(start[v]); i < static_cast<std::size_t>(start[v + 1]); ++i) {
        const Eigen::Index g = around[i];
        // The angle is measured from this face, not from neighbour to neighbour. On a cube at 30
        // degrees, perpendicular sides give 0 against 0.866 and stay out, so its 8 vertices become
        // 24.
        if (unit.row(g).dot(unit.row(f)) >= smooth_cosine) sum += weighted.row(g);
      }
      const double length = sum.norm();
      // If nothing was summed or the sum cancels out, the face's own normal stands in.
      const Eigen::RowVector3d normal = length > 0.0 ? Eigen::RowVector3d(sum / length) : unit.row(f);
      Eigen::Index index = -1;
      for (const Eigen::Index copy : copies[v]) {
        // Both are unit vectors, so a dot product this near 1 means equal up to rounding; the
        // summing order may differ between corners.
        if (normals[static_cast<std::size_t>(copy)].dot(normal) > 1.0 - 1e-9) {
          index = copy;
          break;
        }
      }
      if (index < 0) {
        index = static_cast<Eigen::Index>(positions.size());
        positions.push_back(mesh.vertices.row(static_cast<Eigen::Index>(v)));
        normals.push_back(normal);
        copies[v].push_back(index);
      }
      result.mesh.faces(f, k) = index;
    }
  }
  // The matrices are sized only now, when the number of copies is known.
  result.mesh.vertices.resize(static_cast<Eigen::Index>(positions.size()), 3);
  result.normals.resize(static_cast<Eigen::Index>(normals.size()), 3);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    result.mesh.vertices.row(static_cast<Eigen::Index>(i)) = positions[i];
    result.normals.row(static_cast<Eigen::Index>(i)) = normals[i];
  }
  return result;
}

}  // namespace vgr_app
