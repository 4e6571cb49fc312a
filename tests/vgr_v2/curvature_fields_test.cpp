#include "vgr_v2/curvature_fields.hpp"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <cmath>

#include "smoothing_fixtures.hpp"
#include "vgr_v2/centered_source.hpp"
#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {
namespace {

class SmoothedSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    surface_ = new TPS(testing::wavy_sheet(6, 0.1));
    surface_->smooth_no_pce();
  }
  static void TearDownTestSuite() {
    delete surface_;
    surface_ = nullptr;
  }
  static TPS* surface_;
};
TPS* SmoothedSheet::surface_ = nullptr;

TEST_F(SmoothedSheet, DoubledCellHalvesMeanAndRms) {
  const TriangleMesh& mesh = *surface_->s_mesh;
  const auto [mean, rms] = curvature_metrics(mesh, surface_->ocs);
  EXPECT_GT(mean, 0.0);
  TriangleMesh doubled(mesh.vertices * 2.0, mesh.faces);
  const auto [mean2, rms2] = curvature_metrics(doubled, surface_->ocs * 2.0);
  EXPECT_NEAR(mean2, mean / 2.0, 1e-12 * mean);
  EXPECT_NEAR(rms2, rms / 2.0, 1e-12 * rms);
  EXPECT_EQ(mean_absolute_curvature(mesh, surface_->ocs), mean);

  // The stored working mesh under a doubled cell: the same surface, half |H|.
  const Vector field = surface_absolute_mean_curvature_field(*surface_, mesh, surface_->ocs, true);
  const Vector field2 = surface_absolute_mean_curvature_field(*surface_, doubled, surface_->ocs * 2.0, true);
  ASSERT_EQ(field.size(), mesh.vertex_count());
  EXPECT_LT((field2 - field / 2.0).cwiseAbs().maxCoeff(), 1e-9 * field.maxCoeff());
  // At its own cell the smoothed field is the one stored by smoothing.
  EXPECT_LT((field - mesh.point_data.at("absolute_mean_curvature")).cwiseAbs().maxCoeff(), 1e-12 * field.maxCoeff());
}

TEST_F(SmoothedSheet, SeamImagesGetEqualValues) {
  const TriangleMesh& mesh = *surface_->s_mesh;
  const Points fractional = transform_points(mesh.vertices, surface_->ocs.inverse());
  const Vector& field = mesh.point_data.at("absolute_mean_curvature");
  int pairs = 0;
  for (Eigen::Index i = 0; i < fractional.rows(); ++i) {
    if (std::fabs(fractional(i, 0) + 0.5) > 1e-9) continue;
    for (Eigen::Index j = 0; j < fractional.rows(); ++j) {
      if (std::fabs(fractional(j, 0) - 0.5) > 1e-9) continue;
      if ((fractional.row(j).tail<2>() - fractional.row(i).tail<2>()).norm() > 1e-9) continue;
      EXPECT_NEAR(field(i), field(j), 1e-9 * field.maxCoeff());
      ++pairs;
    }
  }
  EXPECT_GT(pairs, 4);
}

TEST_F(SmoothedSheet, FieldOfTheMeshFoldsImagesOntoOneMaster) {
  TriangleMesh mesh = *surface_->s_mesh;
  const Vector stored = mesh.point_data.at("absolute_mean_curvature");
  EXPECT_TRUE(absolute_mean_curvature_field(mesh, surface_->ocs) == stored);
  // An attribute of the wrong length is measured afresh.
  mesh.point_data["absolute_mean_curvature"] = Vector::Zero(3);
  const Vector measured = absolute_mean_curvature_field(mesh, surface_->ocs);
  TriangleMesh bare(mesh.vertices, mesh.faces);
  EXPECT_TRUE(measured == absolute_mean_curvature_field(bare, surface_->ocs));
  ASSERT_EQ(measured.size(), mesh.vertex_count());
  EXPECT_GT(measured.maxCoeff(), 0.0);
  // Both images of a seam point share their master, so their values are equal.
  const Points fractional = transform_points(mesh.vertices, surface_->ocs.inverse());
  for (Eigen::Index i = 0; i < fractional.rows(); ++i) {
    if (std::fabs(fractional(i, 1) + 0.5) > 1e-9) continue;
    for (Eigen::Index j = 0; j < fractional.rows(); ++j) {
      if (std::fabs(fractional(j, 1) - 0.5) > 1e-9) continue;
      if (std::fabs(fractional(j, 0) - fractional(i, 0)) + std::fabs(fractional(j, 2) - fractional(i, 2)) > 1e-9) continue;
      EXPECT_EQ(measured(i), measured(j));
    }
  }
}

TEST(MapPeriodicField, SingleMasterAndCoincidentQueries) {
  const CellMatrix cell = CellMatrix::Identity() * 4.0;
  PeriodicMesh one(Points::Constant(1, 3, 0.25), Indices::Zero(0, 3), FaceShifts::Zero(0, 9), cell);
  TriangleMesh mesh(Points::Random(5, 3) * 10.0, Indices::Zero(0, 3));
  Vector value(1);
  value << 3.5;
  const Vector mapped = _map_periodic_field_to_mesh(one, value, mesh);
  ASSERT_EQ(mapped.size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(mapped(i), 3.5);
  EXPECT_EQ(_map_periodic_field_to_mesh(one, value, TriangleMesh()).size(), 0);

  // Queries on masters (and on their periodic images) take the master's value;
  // a query near the cell face finds its neighbour across the face.
  const PeriodicMesh octa = testing::octahedron(1.0, 10.0);
  Vector values(6);
  values << 1, 2, 3, 4, 5, 6;
  Points q(4, 3);
  q.row(0) = octa.master_vertices.row(2) * 10.0;
  q.row(1) = (octa.master_vertices.row(4) + Eigen::RowVector3d(1, -2, 0)) * 10.0;
  q.row(2) << 0.0, 0.0, 0.0;  // equidistant to nothing in particular: a weighted mean
  q.row(3) = octa.master_vertices.row(0) * 10.0 + Eigen::RowVector3d(1e-9, 0, 0);
  const Vector m = _map_periodic_field_to_mesh(octa, values, TriangleMesh(q, Indices::Zero(0, 3)));
  EXPECT_NEAR(m(0), 3.0, 1e-12);
  EXPECT_NEAR(m(1), 5.0, 1e-12);
  EXPECT_GT(m(2), 1.0);
  EXPECT_LT(m(2), 6.0);
  EXPECT_NEAR(m(3), 1.0, 1e-9);

  // Across the cell face: masters at x = 0.02 and x = 0.5; a query at x = 0.97
  // is nearest to the first through the periodic boundary.
  Points two(2, 3);
  two << 0.02, 0.5, 0.5, 0.5, 0.5, 0.5;
  PeriodicMesh pair(two, Indices::Zero(0, 3), FaceShifts::Zero(0, 9), cell);
  Vector v2(2);
  v2 << 10.0, 20.0;
  Points near(1, 3);
  near << 0.97 * 4.0, 0.5 * 4.0, 0.5 * 4.0;
  const Vector m2 = _map_periodic_field_to_mesh(pair, v2, TriangleMesh(near, Indices::Zero(0, 3)));
  // Weights 1 / (0.05 * 4)^2 and 1 / (0.47 * 4)^2.
  const double w1 = 1.0 / std::pow(0.05 * 4.0, 2), w2 = 1.0 / std::pow(0.47 * 4.0, 2);
  EXPECT_NEAR(m2(0), (10.0 * w1 + 20.0 * w2) / (w1 + w2), 1e-9);
}

TEST(CenteredSource, RingsCutToTheCellWithTheirCurvature) {
  const TPS surface = testing::wavy_sheet(4, 0.1);
  const TriangleMesh mesh = centered_source_mesh(surface);
  ASSERT_GT(mesh.face_count(), 0);
  const Vector& field = mesh.point_data.at("absolute_mean_curvature");
  ASSERT_EQ(field.size(), mesh.vertex_count());
  EXPECT_GT(field.maxCoeff(), 0.0);
  const Points fractional = transform_points(mesh.vertices, surface.ocs.inverse());
  EXPECT_GE(fractional.minCoeff(), -0.5 - 1e-12);
  EXPECT_LE(fractional.maxCoeff(), 0.5 + 1e-12);
  // The field equals the rings' own measure mapped onto the cut.
  const Vector rings = surface_absolute_mean_curvature_field(surface, mesh, surface.ocs);
  EXPECT_TRUE(rings.isApprox(field, 1e-14));
}

}  // namespace
}  // namespace vgr_v2
