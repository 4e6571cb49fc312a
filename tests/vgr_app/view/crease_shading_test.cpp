// Shading copies of solids: sharp edges split, smooth surfaces untouched.
#include "vgr_app/view/crease_shading.hpp"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

namespace vgr_app {
namespace {

// The unit cube, outward winding, two triangles per face.
vgr_v2::TriangleMesh cube() {
  vgr_v2::Points v(8, 3);
  v << 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1;
  vgr_v2::Indices f(12, 3);
  f << 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7;
  return {v, f};
}

TEST(CreaseShading, SharpEdgesAreSplitAndSmoothOnesAreNot) {
  const vgr_v2::TriangleMesh box = cube();
  const CreaseShading shaded = crease_shading(box);
  // Every corner meets three faces at right angles: three copies each.
  EXPECT_EQ(shaded.mesh.vertex_count(), 24);
  ASSERT_EQ(shaded.mesh.face_count(), box.face_count());
  for (Eigen::Index face = 0; face < box.face_count(); ++face) {
    const Eigen::RowVector3d a = box.vertices.row(box.faces(face, 0));
    const Eigen::RowVector3d b = box.vertices.row(box.faces(face, 1));
    const Eigen::RowVector3d c = box.vertices.row(box.faces(face, 2));
    const Eigen::RowVector3d normal = (b - a).cross(c - a).normalized();
    for (int k = 0; k < 3; ++k) {
      const Eigen::Index copy = shaded.mesh.faces(face, k);
      // Same place, and the face's own normal: flat faces shade flat.
      EXPECT_TRUE(shaded.mesh.vertices.row(copy).isApprox(box.vertices.row(box.faces(face, k))));
      EXPECT_NEAR(shaded.normals.row(copy).dot(normal), 1.0, 1e-12);
    }
  }
  // Past the feature angle nothing is sharp: the vertex normals of the box.
  const CreaseShading smooth = crease_shading(box, 100.0);
  EXPECT_EQ(smooth.mesh.vertex_count(), 8);
  const Eigen::RowVector3d centre(0.5, 0.5, 0.5);
  for (Eigen::Index v = 0; v < 8; ++v) {
    // Shared by three faces: pointing out of the corner, away from all three.
    const Eigen::RowVector3d outward = smooth.mesh.vertices.row(v) - centre;
    for (int axis = 0; axis < 3; ++axis) EXPECT_GT(smooth.normals(v, axis) * outward[axis], 0.0);
  }
}

}  // namespace
}  // namespace vgr_app
