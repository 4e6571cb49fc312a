// The periodic Fourier fit: wave vectors, the field and its gradient, the
// normal equations and their solve, and whole fits of a surface that is a
// low-order Fourier zero set.
#include "vgr_app/formula/fourier_formula.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/vgr_app/formula/nodal_surface_fixture.hpp"
#include "vgr_v2/unit_cell.hpp"

namespace vgr_app {
namespace {

using vgr_v2::Points;

// An oblique cell, so that mixing up the cell matrix and its transpose shows.
vgr_v2::CellMatrix oblique_cell() {
  vgr_v2::CellMatrix m;
  // Each row is one lattice vector. Positions are row vectors, so Cartesian = fractional * m, and
  // fractional = Cartesian * m.inverse().
  m << 10.0, 0.0, 0.0,  //
      1.5, 11.0, 0.0,   //
      -1.0, 2.0, 9.5;
  return m;
}

// Fills only the wave vectors and coefficients; the fit statistics and the cell stay at their
// defaults. The fixed seed repeats the same model in each run, but the drawn values may differ
// between standard libraries, so tests should compare against sums over this model and not against
// stored numbers.
FourierFormulaModel random_model(int order, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
  FourierFormulaModel model;
  model.wave_vectors = _wave_vectors(order);
  const auto n = model.wave_vectors.rows();
  model.constant = coefficient(generator);
  model.cosine_coefficients.resize(n);
  model.sine_coefficients.resize(n);
  for (Eigen::Index j = 0; j < n; ++j) {
    model.cosine_coefficients(j) = coefficient(generator);
    model.sine_coefficients(j) = coefficient(generator);
  }
  return model;
}

TEST(FourierFormulaTest, WaveVectorsAreOneOfEachOppositePairInOrder) {
  // The cube of indices from -n to n holds (2n + 1)^3 vectors. Without zero, and with one of each
  // opposite pair, half remain: for order 3, (343 - 1) / 2 = 171.
  for (const auto& [order, count] : std::vector<std::pair<int, int>>{{0, 0}, {1, 13}, {2, 62}, {3, 171}, {4, 364}}) {
    SCOPED_TRACE(order);
    const vgr_v2::Indices vectors = _wave_vectors(order);
    ASSERT_EQ(vectors.rows(), count);
    std::set<std::tuple<long, long, long>> seen;
    for (Eigen::Index j = 0; j < vectors.rows(); ++j) {
      const auto h = vectors(j, 0), k = vectors(j, 1), l = vectors(j, 2);
      // The order bounds each index by itself, not their sum or the vector's length, so (3, 3, 3)
      // belongs to order 3.
      EXPECT_LE(std::max({std::abs(h), std::abs(k), std::abs(l)}), order);
      EXPECT_TRUE(seen.emplace(h, k, l).second);
      // Opposite vectors have the same cosine and a negated sine, so keeping both would make
      // columns of the fit dependent. The check also rules out (0, 0, 0), which is its own
      // opposite and is covered by the constant.
      EXPECT_FALSE(seen.count({-h, -k, -l}));
      if (j > 0) {
        // Strictly increasing order ties each coefficient to its vector by position alone, so a
        // reordering would change the meaning of stored coefficients.
        EXPECT_LT(std::make_tuple(vectors(j - 1, 0), vectors(j - 1, 1), vectors(j - 1, 2)), std::make_tuple(h, k, l));
      }
    }
  }
  const vgr_v2::Indices order3 = _wave_vectors(3);
  vgr_v2::Indices first(4, 3);
  // Of each pair the vector whose first non-zero index is positive is kept: (0, 0, 1) and not (0,
  // 0, -1), but (0, 1, -3) with its negative last index.
  first << 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 1, -3;
  EXPECT_EQ(order3.topRows(4), first);
  EXPECT_EQ(quality_profile("detailed").maximum_order, 4);
  EXPECT_EQ(quality_profile("no such quality").key, "balanced");
}

TEST(FourierFormulaTest, FieldIsExactlyPeriodicAndItsGradientIsTheDerivative) {
  const FourierFormulaModel model = random_model(3, 7);
  Points q(5, 3);
  q << 0.1, -0.2, 0.3,  //
      -0.5, 0.5, 0.0,   //
      0.37, 0.41, -0.13, //
      0.0, 0.0, 0.0,    //
      0.499, -0.251, 0.125;
  const auto [values, gradients] = _evaluate_with_fractional_gradient(model, q, 2);
  // The direct sum of the definition at every point.
  for (Eigen::Index p = 0; p < q.rows(); ++p) {
    // The field is constant + sum of a_j cos(2 pi h_j . q) + b_j sin(2 pi h_j . q), with q in
    // fractional coordinates. Summing it term by term gives a reference independent of how the
    // evaluation arranges its work.
    double direct = model.constant;
    for (Eigen::Index j = 0; j < model.wave_vectors.rows(); ++j) {
      const double phase = 2.0 * std::numbers::pi * (model.wave_vectors.row(j).cast<double>().dot(q.row(p)));
      direct += model.cosine_coefficients(j) * std::cos(phase) + model.sine_coefficients(j) * std::sin(phase);
    }
    EXPECT_NEAR(values(p), direct, 1e-12);
  }
  // Whole lattice steps on every axis leave the field unchanged.
  for (const Eigen::RowVector3d& shift : {Eigen::RowVector3d(1, 0, 0), Eigen::RowVector3d(0, -1, 0),
                                         Eigen::RowVector3d(0, 0, 3), Eigen::RowVector3d(-2, 1, 1)}) {
    // A whole step adds a multiple of 2 pi to each phase. The results match only to a tolerance
    // because adding the shift rounds the coordinates; the gradient gets a wider one since each
    // term is scaled by 2 pi times its index.
    const Points moved = q.rowwise() + shift;
    const auto [shifted, shifted_gradients] = _evaluate_with_fractional_gradient(model, moved);
    EXPECT_LT((shifted - values).cwiseAbs().maxCoeff(), 1e-11);
    EXPECT_LT((shifted_gradients - gradients).cwiseAbs().maxCoeff(), 1e-9);
  }
  // Central differences.
  const double h = 1e-6;
  for (int axis = 0; axis < 3; ++axis) {
    Points plus = q, minus = q;
    plus.col(axis).array() += h;
    minus.col(axis).array() -= h;
    // The slope is taken per unit of fractional coordinate, so the gradient under test is
    // fractional too and not per millimetre.
    const Eigen::VectorXd slope = (_evaluate_with_fractional_gradient(model, plus).first -
                                   _evaluate_with_fractional_gradient(model, minus).first) /
                                  (2.0 * h);
    EXPECT_LT((slope - gradients.col(axis)).cwiseAbs().maxCoeff(), 1e-5) << axis;
  }
  // The design matrix is the same field: D c = F.
  Eigen::VectorXd c(1 + 2 * model.wave_vectors.rows());
  // The columns of the design matrix run constant, all cosines, all sines: 1 + 2 * 171 = 343 for
  // order 3. Code that unpacks a solution vector depends on this layout.
  c << model.constant, model.cosine_coefficients, model.sine_coefficients;
  EXPECT_LT((_basis(q, model.wave_vectors) * c - values).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(FourierFormulaTest, NormalEquationsAreTheSameBitsForAnyThreadCount) {
  // Sizes that leave partial column groups, tiles and row chunks.
  std::mt19937 generator(3);
  std::normal_distribution<double> value;
  Eigen::MatrixXd design(301, 77);
  for (Eigen::Index i = 0; i < design.size(); ++i) design.data()[i] = value(generator);
  Eigen::VectorXd targets(301);
  for (Eigen::Index i = 0; i < targets.size(); ++i) targets(i) = value(generator);

  // The single-threaded result is the reference. It is compared with Eigen's own product only to a
  // tolerance, since adding the same terms in another order rounds differently.
  const auto [g1, r1] = _normal_equations(design, targets, 1);
  EXPECT_LT((g1 - design.transpose() * design).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT((r1 - design.transpose() * targets).cwiseAbs().maxCoeff(), 1e-10);
  // Exact symmetry, not merely within rounding.
  EXPECT_EQ(g1, g1.transpose());
  for (const int threads : {2, 3, 8}) {
    const auto [g, r] = _normal_equations(design, targets, threads);
    // Compares bytes, which is stricter than ==, as 0.0 and -0.0 would differ. Floating-point
    // addition is not associative, so this holds only if the way the sums are split does not
    // depend on the number of threads.
    EXPECT_EQ(std::memcmp(g.data(), g1.data(), sizeof(double) * g1.size()), 0) << threads;
    EXPECT_EQ(std::memcmp(r.data(), r1.data(), sizeof(double) * r1.size()), 0) << threads;
  }
}

TEST(FourierFormulaTest, SingularNormalEquationsFallBackToLeastSquares) {
  // Two equal columns: G is singular, the least-squares solution of minimum
  // norm splits the weight evenly.
  Eigen::MatrixXd design(4, 3);
  design << 1, 1, 1,  //
      1, 2, 2,        //
      1, 3, 3,        //
      1, 4, 4;
  const Eigen::VectorXd targets = Eigen::Vector4d(3, 5, 7, 9);  // 1 + 2 x
  const Eigen::MatrixXd g = design.transpose() * design;
  // Any weights (1, a, b) with a + b = 2 meet the targets exactly; the smallest norm is at a = b =
  // 1. The design and targets are passed along with G because the fallback solves from them.
  const Eigen::VectorXd solution = _solve_normal_equations(g, design.transpose() * targets, design, targets);
  EXPECT_NEAR(solution(0), 1.0, 1e-9);
  EXPECT_NEAR(solution(1), 1.0, 1e-9);
  EXPECT_NEAR(solution(2), 1.0, 1e-9);

  // A regular system is solved as it stands.
  Eigen::Matrix2d regular;
  regular << 4, 1, 1, 3;
  // The zero design and targets are a decoy: a least-squares solve of them would give zeros and
  // leave a residual of about 2.24. The expected solution, (1/11, 7/11), can only come from the
  // normal equations.
  const Eigen::VectorXd direct =
      _solve_normal_equations(regular, Eigen::Vector2d(1, 2), Eigen::MatrixXd::Zero(1, 2), Eigen::VectorXd::Zero(1));
  EXPECT_NEAR((regular * direct - Eigen::Vector2d(1, 2)).norm(), 0.0, 1e-14);
}

TEST(FourierFormulaTest, PeriodicNormalsJoinTheCopiesOnOppositeCellFaces) {
  // Two triangles that meet only through the periodic seam x = +-0.5: the
  // copies at +0.5 (here a hair below, as rounding leaves them) and at -0.5
  // must share one normal, the sum of both sides.
  // A power-of-two cell keeps the fractional coordinates exact.
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * 8.0;
  vgr_v2::TriangleMesh mesh;
  mesh.vertices.resize(6, 3);
  // Close enough to 0.5 to be the same place on the seam, yet a different number, so wrapping by
  // exact comparison would leave the two copies apart.
  const double below = 0.5 - 1e-15;
  mesh.vertices << below, 0.0, 0.0,  //
      below, 0.1, 0.0,               //
      0.4, 0.0, 0.05,                //
      -0.5, 0.0, 0.0,                //
      -0.5, 0.1, 0.0,                //
      -0.4, 0.0, 0.05;
  mesh.vertices *= 8.0;
  mesh.faces.resize(2, 3);
  // The winding gives both faces a positive z: their normals are (0.005, 0, 0.01) and (-0.005, 0,
  // 0.01) in cell units, and the sum is (0, 0, 0.02). With the second face wound 3, 4, 5 the z
  // parts would cancel and leave a normal along x.
  mesh.faces << 0, 1, 2, 3, 5, 4;
  const Points normals = _periodic_normals(mesh, cell);
  for (Eigen::Index v = 0; v < 6; ++v) EXPECT_NEAR(normals.row(v).norm(), 1.0, 1e-12);
  EXPECT_LT((normals.row(0) - normals.row(3)).norm(), 1e-12);
  EXPECT_LT((normals.row(1) - normals.row(4)).norm(), 1e-12);
  // The two faces tilt oppositely in x; their sum points along z.
  EXPECT_NEAR(std::abs(normals(0, 2)), 1.0, 1e-12);
  // A lone vertex keeps its own face's normal.
  EXPECT_LT(std::abs(normals.row(2).dot(normals.row(0))), 0.99);
}

TEST(FourierFormulaTest, RecoversALowOrderFourierSurfaceWithAGoodVerdict) {
  const vgr_v2::CellMatrix cell = oblique_cell();
  const vgr_v2::TriangleMesh mesh = testing::nodal_gyroid_mesh(14, cell);
  // More vertices than are sampled, so the sample count of 2400 checked below is a limit and not
  // just the size of the mesh.
  ASSERT_GT(mesh.vertex_count(), 2400);
  std::vector<int> progress;
  const FourierFormulaModel model =
      fit_periodic_fourier(mesh, cell, {}, vgr_v2::Point(0.1, 0, 0), vgr_v2::Point(-0.5, -0.5, -0.5),
                           vgr_v2::Point(1.5, 0.5, 0.5), "a.lqx", "gyroid", [&](int value) { progress.push_back(value); });
  EXPECT_EQ(progress, (std::vector<int>{5, 18, 38, 72, 100}));
  EXPECT_EQ(model.maximum_order, 3);
  EXPECT_EQ(model.harmonic_count(), 171);
  EXPECT_EQ(model.coefficient_count, 343);
  EXPECT_EQ(model.sample_count, 2400);
  EXPECT_EQ(model.quality_level(), "good") << model.rms_error_mm << " " << model.maximum_error_mm << " "
                                           << model.median_normal_alignment;
  EXPECT_LT(model.relative_rms_error(), 1e-3);
  EXPECT_GT(model.median_normal_alignment, 0.995);
  EXPECT_EQ(model.fractional_upper, vgr_v2::Point(1.5, 0.5, 0.5));
  EXPECT_EQ(model.source_name, "a.lqx");
  EXPECT_EQ(model.surface_name, "gyroid");
  // The field is a signed distance: positive on the side the faces point to.
  const vgr_v2::CellMatrix inverse = cell.inverse();
  Points probe(1, 3);
  const Eigen::RowVector3d q0 = mesh.vertices.row(0) * inverse;
  // A gradient transforms with the inverse transpose: from q = x * inverse follows grad_x = grad_q
  // * inverse.transpose(). In the oblique cell, leaving out the transpose would give a direction
  // that is not normal to the surface.
  const Eigen::RowVector3d up = testing::nodal_gyroid_gradient(q0) * inverse.transpose();
  // Steps 0.2 mm off the surface in Cartesian space, where lengths are meaningful, and only then
  // converts to the fractional coordinates that the evaluation takes.
  probe.row(0) = (mesh.vertices.row(0) + 0.2 * up.normalized()) * inverse;
  const double outside = _evaluate_with_fractional_gradient(model, probe).first(0);
  EXPECT_NEAR(outside, 0.2, 0.02);

  // An unknown key fits with the balanced profile, the same numbers, and is kept.
  const FourierFormulaModel unknown = fit_periodic_fourier(mesh, cell, {"finest", false});
  EXPECT_EQ(unknown.quality, "finest");
  EXPECT_EQ(unknown.maximum_order, 3);
  EXPECT_EQ(unknown.cosine_coefficients, model.cosine_coefficients);
  EXPECT_EQ(unknown.sine_coefficients, model.sine_coefficients);
  EXPECT_EQ(unknown.constant, model.constant);
  EXPECT_EQ(unknown.quality_label(), model.quality_label());
}

TEST(FourierFormulaTest, SmallMeshUsesEveryVertexAndDefaultOffset) {
  // Four vertices, two faces, every edge of zero length: d = 0.007 L.
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * 20.0;
  vgr_v2::TriangleMesh point;
  // Four vertices and two faces are just enough to pass the size check, so the failure comes from
  // the fit itself and not from refused input.
  point.vertices = Points::Zero(4, 3);
  point.faces.resize(2, 3);
  point.faces << 0, 1, 2, 1, 2, 3;
  // Every sample at the origin, where no sine term varies: the field fitted
  // to targets -d, 0, d there has no slope at any vertex.
  try {
    fit_periodic_fourier(point, cell, {"compact", false});
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The fitted Fourier field has a zero surface gradient.");
  }

  vgr_v2::TriangleMesh small = testing::nodal_gyroid_mesh(3, cell);
  ASSERT_LT(small.vertex_count(), 1200);
  const FourierFormulaModel model = fit_periodic_fourier(small, cell, {"compact", false});
  EXPECT_EQ(model.sample_count, small.vertex_count());
  // The compact profile has order 2: 1 + 2 * 62 = 125.
  EXPECT_EQ(model.coefficient_count, 125);
  // The offset is held between 0.002 and 0.03 of the cell length, here 0.04 to 0.6 mm, however
  // coarse the mesh is.
  EXPECT_GE(model.offset_distance_mm, 0.002 * 20.0);
  EXPECT_LE(model.offset_distance_mm, 0.03 * 20.0);
}

TEST(FourierFormulaTest, TooSmallMeshesAreRefused) {
  vgr_v2::TriangleMesh three;
  // Each mesh breaks one condition alone: this one has enough faces but too few vertices, the next
  // enough vertices but one face, and the last is large enough but holds a NaN.
  three.vertices = Points::Random(3, 3);
  three.faces.resize(2, 3);
  three.faces << 0, 1, 2, 0, 2, 1;
  vgr_v2::TriangleMesh one_face;
  one_face.vertices = Points::Random(4, 3);
  one_face.faces.resize(1, 3);
  one_face.faces << 0, 1, 2;
  vgr_v2::TriangleMesh not_finite = testing::nodal_gyroid_mesh(3, vgr_v2::CellMatrix::Identity());
  not_finite.vertices(1, 2) = std::numeric_limits<double>::quiet_NaN();
  // Finite but not invertible. Paired with a bad mesh it fixes the order of the checks: the
  // complaint about the mesh must come first.
  const vgr_v2::CellMatrix flat = vgr_v2::CellMatrix::Zero();
  const struct {
    const vgr_v2::TriangleMesh* mesh;
    const vgr_v2::CellMatrix cell;
    const char* message;
  } cases[] = {
      {&three, vgr_v2::CellMatrix::Identity(), "The smoothed surface is too small for Fourier fitting."},
      {&one_face, vgr_v2::CellMatrix::Identity(), "The smoothed surface is too small for Fourier fitting."},
      {&not_finite, vgr_v2::CellMatrix::Identity(), "The smoothed surface or its unit cell has non-finite coordinates."},
      {&one_face, flat, "The smoothed surface is too small for Fourier fitting."},
      {&not_finite, flat, "The smoothed surface or its unit cell has non-finite coordinates."},
  };
  for (const auto& c : cases) {
    try {
      fit_periodic_fourier(*c.mesh, c.cell, {});
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(FourierFormulaTest, CancellationStopsAtEachOfItsThreePoints) {
  const vgr_v2::CellMatrix cell = vgr_v2::CellMatrix::Identity() * 10.0;
  const vgr_v2::TriangleMesh mesh = testing::nodal_gyroid_mesh(4, cell);
  // The question is asked once after each of the first three progress reports. A stop at question
  // n therefore leaves exactly n reports, and the later 72 and 100 never appear.
  const std::vector<std::vector<int>> progress_before{{5}, {5, 18}, {5, 18, 38}};
  for (int stop_at = 1; stop_at <= 3; ++stop_at) {
    SCOPED_TRACE(stop_at);
    int asked = 0;
    std::vector<int> progress;
    EXPECT_THROW(fit_periodic_fourier(mesh, cell, {"compact", false}, vgr_v2::Point::Zero(),
                                      vgr_v2::Point::Constant(-0.5), vgr_v2::Point::Constant(0.5), "s.lqx", "s",
                                      [&](int value) { progress.push_back(value); },
                                      [&] { return ++asked == stop_at; }),
                 Interrupted);
    // After a yes the question must not be asked again.
    EXPECT_EQ(asked, stop_at);
    EXPECT_EQ(progress, progress_before[static_cast<std::size_t>(stop_at - 1)]);
  }
  int asked = 0;
  // A fourth question would be answered with yes and throw, so a normal return proves there are
  // only three. The empty progress callback must be accepted as well.
  fit_periodic_fourier(mesh, cell, {"compact", false}, vgr_v2::Point::Zero(), vgr_v2::Point::Constant(-0.5),
                       vgr_v2::Point::Constant(0.5), "s.lqx", "s", {}, [&] { return ++asked > 3; });
  EXPECT_EQ(asked, 3);
}

TEST(FourierFormulaTest, VerdictFollowsTheRelativeErrorsAndAlignment) {
  struct Case {
    double rms_mm, maximum_mm, alignment;
    const char* quality;
    const char* level;
    const char* label;
  };
  // Cell with shortest vector 20 mm: RMS 0.05 mm is 0.0025.
  const Case cases[] = {
      {0.05, 0.5, 0.995, "balanced", "good", "Good fit"},
      {0.1, 1.0, 0.99, "balanced", "good", "Good fit"},
      {0.1, 1.0, 0.9899, "balanced", "acceptable", "Acceptable fit"},
      {0.2, 2.0, 0.98, "compact", "acceptable", "Acceptable fit"},
      {0.21, 1.0, 0.999, "balanced", "poor", "Poor fit — try Detailed"},
      {0.01, 2.01, 0.999, "detailed", "poor", "Poor fit — Fourier model unsuitable"},
      {0.01, 0.1, 0.97, "unknown", "poor", "Poor fit — try Detailed"},
  };
  for (const auto& c : cases) {
    FourierFormulaModel model;
    // The shortest vector is the middle row, so taking the first one, or the mean length, would
    // shift the verdicts that sit on a limit.
    model.cell_matrix << 30, 0, 0, 0, 20, 0, 0, 0, 25;
    model.rms_error_mm = c.rms_mm;
    model.maximum_error_mm = c.maximum_mm;
    model.median_normal_alignment = c.alignment;
    model.quality = c.quality;
    EXPECT_EQ(model.quality_level(), c.level) << c.rms_mm << " " << c.maximum_mm << " " << c.alignment;
    EXPECT_EQ(model.quality_label(), c.label);
  }
  FourierFormulaModel model;
  model.cell_matrix = vgr_v2::CellMatrix::Identity() * 20.0;
  model.rms_error_mm = 0.05;
  EXPECT_DOUBLE_EQ(model.relative_rms_error(), 0.0025);

  model.wave_vectors = _wave_vectors(3);
  model.maximum_order = 3;
  model.coefficient_count = 343;
  model.rms_error_mm = 0.0123456789;
  model.maximum_error_mm = 0.1;
  model.median_normal_alignment = 0.99912;
  // The double nearest to 0.5125 lies slightly below it, so three decimals give 0.512 and not
  // 0.513.
  model.elapsed_seconds = 0.5125;
  EXPECT_EQ(formula_basis_text(model), "Order 3; 171 harmonic pairs; 343 real coefficients");
  EXPECT_EQ(formula_error_text(model), "RMS 0.0123457 mm; maximum 0.1 mm");
  EXPECT_EQ(formula_alignment_text(model), "Median |cos θ| 0.9991");
  EXPECT_EQ(formula_time_text(model), "0.512 s");
}

}  // namespace
}  // namespace vgr_app
