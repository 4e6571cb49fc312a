// Re-placing a canonical NURBS Surface: the window solid, the identity that
// keeps the canonical faces, tilings trimmed exactly to their window, cell
// changes through a re-fit, and the refusals.
#include "vgr_app/cad/nurbs/surface_transform.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <gtest/gtest.h>

#include <Eigen/LU>
#include <functional>

#include "tests/vgr_app/cad/nurbs/failure_cases.hpp"
#include "tests/vgr_app/cad/nurbs/midsurface_fixtures.hpp"
#include "tests/vgr_app/cad/nurbs/occt_shapes.hpp"
#include "vgr_app/cad/nurbs/face_types.hpp"

namespace vgr_app {
namespace {

using testing::CANONICAL_LOWER;
using testing::CANONICAL_UPPER;

// The fitted petrie_coxeter surface, once per process.
const NurbsSurfaceResult& canonical_fit() {
  // Later tests compare counts and even pointers with this one object, so it is handed out as
  // const and must not be changed by any of them.
  static const NurbsSurfaceResult result = [] {
    const auto& mid = testing::smoothed_midsurface("petrie_coxeter");
    return generate_nurbs_surface(mid.mesh, &mid.source, mid.cell_matrix, CANONICAL_LOWER, CANONICAL_UPPER);
  }();
  return result;
}
// This is the matrix the canonical fit was made with. Passing it as both source and target cell
// means no cell change, so the tiling and cutting tests use the stored patches without a re-fit.
const vgr_v2::CellMatrix& cell() { return testing::smoothed_midsurface("petrie_coxeter").cell_matrix; }

// Each row is the offset of one copy in units of the cell vectors, not in millimetres. The rows
// -0.5 and 0.5 along a, for example, move the centred cell to -1..0 and 0..1.
vgr_v2::Points origins(std::initializer_list<Eigen::RowVector3d> rows) {
  vgr_v2::Points points(static_cast<Eigen::Index>(rows.size()), 3);
  Eigen::Index i = 0;
  for (const auto& row : rows) points.row(i++) = row;
  return points;
}

TEST(FractionalCellSolid, AValidOutwardParallelepipedOfTheWindow) {
  vgr_v2::CellMatrix oblique;
  oblique << 10, 0, 0, 3, 9, 0, 2, 1, 8;
  vgr_v2::CellMatrix left_handed = oblique;
  // Negating one cell vector turns the determinant to -720. Faces built in the same order as
  // before would then point inward.
  left_handed.row(2) *= -1.0;
  const std::vector<std::tuple<vgr_v2::CellMatrix, FractionalBound, FractionalBound>> cases{
      {oblique, CANONICAL_LOWER, CANONICAL_UPPER},
      {oblique, {-1.5, -0.5, 0.0}, {1.5, 0.25, 2.0}},
      {left_handed, CANONICAL_LOWER, CANONICAL_UPPER}};
  for (const auto& [matrix, lower, upper] : cases) {
    const CellSolid window = _fractional_cell_solid(matrix, lower, upper);
    EXPECT_TRUE(BRepCheck_Analyzer(window.solid).IsValid());
    GProp_GProps properties;
    BRepGProp::VolumeProperties(window.solid, properties);
    const double expected =
        std::fabs(matrix.determinant()) * (upper[0] - lower[0]) * (upper[1] - lower[1]) * (upper[2] - lower[2]);
    // The mass is signed, so a solid with inward faces gives a negative value and fails here
    // although its size is right. The tolerance is relative because the volumes differ between
    // cases.
    EXPECT_NEAR(properties.Mass(), expected, 1e-9 * expected) << matrix;
    // 1e-7 is OpenCASCADE's usual confusion distance, the floor for the tolerance that comes with
    // the window.
    EXPECT_GE(window.tolerance, 1e-7);
  }
}

TEST(TransformNurbsSurface, TheIdentityKeepsTheCanonicalFacesWithoutATrim) {
  // Faces far outside the cell: a trim would leave nothing of them.
  auto far_away = std::make_shared<NurbsSurfaceCadModel>(
      testing::surface_model({testing::open_shell(testing::b_spline_box(100.0))}));
  // Only these two values are stored by hand, so the checks below can tell what is carried over
  // from the canonical info and what is filled in.
  far_away->info = {{"fit_tolerance_mm", 1e-6}, {"approximation_max_mm", 0.5}};
  // A 10 mm cube cell, so the canonical window reaches only from -5 to 5 mm while the box was
  // built with 100.
  const vgr_v2::CellMatrix unit = vgr_v2::CellMatrix::Identity() * 10.0;
  const NurbsSurfaceResult identity =
      transform_nurbs_surface(far_away, unit, unit, origins({{0, 0, 0}}), CANONICAL_LOWER, CANONICAL_UPPER);
  EXPECT_EQ(identity.model->shapes.size(), 1u);
  EXPECT_EQ(identity.info["nurbs_patch_count"], 5);
  EXPECT_EQ(identity.info["periodic_instance_count"], 1);
  EXPECT_EQ(identity.info["affine_cell_transform"], false);
  EXPECT_EQ(identity.info["approximation_max_mm"], 0.5);
  // The canonical info has no RMS value, and the result reports 0.0 for it instead of failing.
  EXPECT_EQ(identity.info["approximation_rms_mm"], 0.0);
  // The pointers are compared, not the contents: the result refers to the very model passed in.
  EXPECT_EQ(identity.model->canonical_model, far_away);
  // Raising only the upper c bound from 0.5 to 0.75 is enough to leave the identity path. The
  // faces are now trimmed, none lies in the window, and the call fails.
  try {
    transform_nurbs_surface(far_away, unit, unit, origins({{0, 0, 0}}), CANONICAL_LOWER, {0.5, 0.5, 0.75});
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The translated NURBS crop does not contain any surface patches.");
  }
}

TEST(TransformNurbsSurface, TwoCellsAlongAAreTrimmedToTheirWindowAndSewn) {
  const NurbsSurfaceResult& canonical = canonical_fit();
  const NurbsSurfaceResult tiled = transform_nurbs_surface(canonical.model, cell(), cell(),
                                                           origins({{-0.5, 0, 0}, {0.5, 0, 0}}), {-1.0, -0.5, -0.5},
                                                           {1.0, 0.5, 0.5});
  const auto patches = canonical.info["nurbs_patch_count"].get<std::int64_t>();
  // Exactly twice the patches: both copies fit the window, so the trim at its borders neither
  // splits nor drops a patch.
  EXPECT_EQ(tiled.info["nurbs_patch_count"], 2 * patches);
  EXPECT_EQ(tiled.info["b_spline_face_count"], 2 * patches);
  EXPECT_EQ(tiled.info["periodic_instance_count"], 2);
  EXPECT_EQ(tiled.info["method"], "transformed periodic NURBS midsurface atlas");
  EXPECT_EQ(tiled.info["adaptive_initial_patch_count"], canonical.info["adaptive_initial_patch_count"]);
  // ASSERT stops the test here, because front() on an empty list is undefined.
  ASSERT_EQ(tiled.model->shapes.size(), 1u);
  EXPECT_TRUE(BRepCheck_Analyzer(tiled.model->shapes.front()).IsValid());
  // Points are rows and Cartesian = fractional * cell, so multiplying by the inverse on the right
  // gives cell coordinates.
  const vgr_v2::Points fractional = tiled.preview.vertices * cell().inverse();
  // Equality at both ends, not just a bound, shows that the copies fill the window as well as stay
  // inside it.
  EXPECT_NEAR(fractional.col(0).minCoeff(), -1.0, 1e-6);
  EXPECT_NEAR(fractional.col(0).maxCoeff(), 1.0, 1e-6);
}

// The window runs from -0.3 to 0.2 along a, so both of its a planes pass through the inside of the
// cell; b and c keep their full range.
TEST(TransformNurbsSurface, AWindowThroughTheCellCutsThePatchesExactly) {
  const NurbsSurfaceResult& canonical = canonical_fit();
  std::vector<int> progress;
  const NurbsSurfaceResult cut =
      transform_nurbs_surface(canonical.model, cell(), cell(), origins({{0, 0, 0}}), {-0.3, -0.5, -0.5},
                              {0.2, 0.5, 0.5}, [&](int p) { progress.push_back(p); });
  const vgr_v2::Points fractional = cut.preview.vertices * cell().inverse();
  EXPECT_NEAR(fractional.col(0).minCoeff(), -0.3, 1e-6);
  EXPECT_NEAR(fractional.col(0).maxCoeff(), 0.2, 1e-6);
  // Patches that were cut must still be B-spline faces, since trimming changes a face's boundary
  // and not its surface type.
  EXPECT_EQ(cut.info["b_spline_face_count"], cut.info["nurbs_patch_count"]);
  EXPECT_EQ(progress, (std::vector<int>{35, 65, 90, 100}));
}

TEST(TransformNurbsSurface, AChangedCellReFitsTheStoredPatchesOnce) {
  const NurbsSurfaceResult& canonical = canonical_fit();
  const vgr_v2::CellMatrix larger = cell() * 1.25;
  const NurbsSurfaceResult changed = transform_nurbs_surface(canonical.model, cell(), larger, origins({{0, 0, 0}}),
                                                             CANONICAL_LOWER, CANONICAL_UPPER);
  EXPECT_EQ(changed.info["affine_cell_transform"], true);
  EXPECT_EQ(changed.info["nurbs_patch_count"], canonical.info["nurbs_patch_count"]);
  ASSERT_TRUE(changed.model->canonical_model);
  // A changed cell gets a canonical model of its own, and the shared one is left as it was. The
  // ids compared next are equal in content, so the new patches still match their sources.
  EXPECT_NE(changed.model->canonical_model, canonical.model);
  EXPECT_EQ(*changed.model->canonical_model->source_patch_ids, *canonical.model->source_patch_ids);
  EXPECT_TRUE(changed.model->canonical_cell_matrix->isApprox(larger));
  const vgr_v2::Points fractional = changed.preview.vertices * larger.inverse();
  // The maximum is taken over all three axes in the coordinates of the larger cell; measured in
  // the old cell it would be 0.5 * 1.25 = 0.625.
  EXPECT_NEAR(fractional.maxCoeff(), 0.5, 1e-6);

  // A cell equal within the tolerances is no change.
  const NurbsSurfaceResult same = transform_nurbs_surface(canonical.model, cell(), cell() * (1.0 + 1e-7),
                                                          origins({{0, 0, 0}}), CANONICAL_LOWER, CANONICAL_UPPER);
  EXPECT_EQ(same.info["affine_cell_transform"], false);
  // The same pointer proves that no re-fit took place for a scale of 1 + 1e-7.
  EXPECT_EQ(same.model->canonical_model, canonical.model);
}

TEST(TransformNurbsSurface, RefusesEmptyTranslationsAndShapeDistortion) {
  auto model = std::make_shared<NurbsSurfaceCadModel>(
      testing::surface_model({testing::open_shell(testing::b_spline_box(0.0))}));
  // The third case scales this cell evenly by 1 %. Even that, without any shear, is refused for a
  // finished shape: a new cell has to go through the stored patches.
  const vgr_v2::CellMatrix unit = vgr_v2::CellMatrix::Identity();
  testing::expect_runtime_errors({
      {[&] { transform_nurbs_surface(model, unit, unit, vgr_v2::Points(0, 3), CANONICAL_LOWER, CANONICAL_UPPER); },
       "The NURBS translation does not contain any cells."},
      {[&] {
         // The upper b bound equals the lower one, -0.5, so the window has no thickness; equal
         // bounds are refused as well as reversed ones.
         transform_nurbs_surface(model, unit, unit, origins({{0, 0, 0}}), CANONICAL_LOWER, {0.5, -0.5, 0.5});
       },
       "The NURBS translation bounds are invalid."},
      {[&] { _affine_shape(model->shapes.front(), unit * 1.01, Eigen::Vector3d::Zero()); },
       "A changed unit cell must rebuild the stored fractional NURBS patches."},
  });
}

}  // namespace
}  // namespace vgr_app
