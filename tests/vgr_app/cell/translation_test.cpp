/*
 * Pins the arithmetic that turns counts, a fractional offset and the centring flag into copies of
 * a unit cell. The offset is first folded into [-0.5, 0.5), and the folded value decides how many
 * source copies are needed. The lattice origins ignore that phase and mark the output cells, while
 * the fractional origins include it and place the source copies that fill the same box. Cartesian
 * variants multiply either set by the cell matrix. The expected values are mostly compared
 * exactly, so row order and signs matter.
 */
#include "vgr_app/cell/translation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace vgr_app {
namespace {

TranslationState make_state(std::array<int, 3> counts, std::array<double, 3> offset, bool centered = true) {
  TranslationState state;
  state.counts = counts;
  state.offset = offset;
  state.centered = centered;
  return state;
}

TEST(TranslationState, DefaultIsOneCellOneCopyAndTheIdentity) {
  const TranslationState state;
  EXPECT_EQ(state.instance_count(), 1);
  EXPECT_EQ(state.periodic_source_count(), 1);
  EXPECT_EQ(state.effective_offset(), (std::array<double, 3>{0.0, 0.0, 0.0}));
  EXPECT_TRUE(state.is_identity());
  const auto [lower, upper] = state.fractional_bounds();
  EXPECT_EQ(lower, vgr_v2::Point(-0.5, -0.5, -0.5));
  EXPECT_EQ(upper, vgr_v2::Point(0.5, 0.5, 0.5));
  EXPECT_EQ(state.fractional_origins(), vgr_v2::Points::Zero(1, 3));
}

TEST(TranslationState, EffectiveOffsetFoldsIntoHalfOpenRange) {
  struct Case {
    double offset;
    double folded;
  };
  // Whole cells are added or removed until the value fits: 0.75 - 1 = -0.25 and -0.75 + 1 = 0.25.
  // The upper end is excluded, so 0.5 becomes -0.5.
  for (const Case& c : {Case{0.25, 0.25}, Case{0.5, -0.5}, Case{-0.5, -0.5}, Case{0.75, -0.25}, Case{-0.75, 0.25},
                        Case{1.0, 0.0}, Case{-2.0, 0.0}, Case{1e-13, 0.0}, Case{-1e-13, 0.0}, Case{1.3, 0.3}}) {
    SCOPED_TRACE(c.offset);
    const auto folded = make_state({1, 1, 1}, {c.offset, 0.0, 0.0}).effective_offset()[0];
    EXPECT_NEAR(folded, c.folded, 1e-12);
    // EXPECT_NEAR cannot tell -0.0 from 0.0, nor -1e-13 from zero within its tolerance, so the
    // sign bit is checked separately.
    if (c.folded == 0.0) {
      EXPECT_FALSE(std::signbit(folded)) << "folded zero must be exactly +0";
    }
  }
}

TEST(TranslationState, IdentityNeedsOneCellAndAFoldedZeroOffset) {
  // Whole-cell shifts fold to zero, and 5e-9 counts as zero too. The 2e-8 below does not, so the
  // tolerance lies between the two.
  EXPECT_TRUE(make_state({1, 1, 1}, {1.0, -1.0, 5e-9}).is_identity());
  EXPECT_FALSE(make_state({1, 1, 1}, {0.0, 0.0, 2e-8}).is_identity());
  EXPECT_FALSE(make_state({2, 1, 1}, {0.0, 0.0, 0.0}).is_identity());
}

TEST(TranslationState, QuarterOffsetNeedsTwoCopiesInAFixedBox) {
  const auto state = make_state({1, 1, 1}, {0.25, 0.0, 0.0});
  vgr_v2::Points expected(2, 3);
  // The copy at 0.25 spans -0.25 to 0.75 and leaves -0.5 to -0.25 of the box empty. The copy one
  // cell lower, at -0.75, ends at -0.25 and fills that gap.
  expected << 0.25 - 1.0, 0.0, 0.0,  //
      0.25, 0.0, 0.0;
  EXPECT_EQ(state.fractional_origins(), expected);
  EXPECT_EQ(state.periodic_source_count(), 2);
  EXPECT_EQ(state.fractional_bounds().first, vgr_v2::Point(-0.5, -0.5, -0.5));
  EXPECT_EQ(state.fractional_bounds().second, vgr_v2::Point(0.5, 0.5, 0.5));
}

TEST(TranslationState, HalfOffsetIsTreatedAsMinusHalf) {
  const auto state = make_state({1, 1, 1}, {0.0, 0.5, 0.0});
  vgr_v2::Points expected(2, 3);
  // Each copy covers one half of the box: the one at -0.5 ends at 0, where the one at 0.5 begins.
  expected << 0.0, -0.5, 0.0,  //
      0.0, 0.5, 0.0;
  EXPECT_EQ(state.fractional_origins(), expected);
}

TEST(TranslationState, LatticeAndBoundsCentredOrGrowingFromTheFirstCell) {
  const auto centred = make_state({3, 1, 1}, {0.0, 0.0, 0.0}, true);
  // Centring shifts the origins by (3 - 1) / 2 = 1, and the bounds lie half a cell beyond the
  // outermost origins.
  EXPECT_EQ(centred.lattice_fractional_origins().col(0), Eigen::Vector3d(-1.0, 0.0, 1.0));
  EXPECT_EQ(centred.fractional_bounds().first, vgr_v2::Point(-1.5, -0.5, -0.5));
  EXPECT_EQ(centred.fractional_bounds().second, vgr_v2::Point(1.5, 0.5, 0.5));

  const auto growing = make_state({3, 1, 1}, {0.0, 0.0, 0.0}, false);
  EXPECT_EQ(growing.lattice_fractional_origins().col(0), Eigen::Vector3d(0.0, 1.0, 2.0));
  EXPECT_EQ(growing.fractional_bounds().first, vgr_v2::Point(-0.5, -0.5, -0.5));
  EXPECT_EQ(growing.fractional_bounds().second, vgr_v2::Point(2.5, 0.5, 0.5));
  // Without a phase the source copies are the lattice itself.
  EXPECT_EQ(growing.fractional_origins(), growing.lattice_fractional_origins());
}

TEST(TranslationState, OriginsRunWithAxisASlowestAndCFastest) {
  const auto state = make_state({2, 1, 2}, {0.0, 0.0, 0.0}, false);
  vgr_v2::Points expected(4, 3);
  // The row of cell (a, b, c) is (a × count_b + b) × count_c + c, so (1, 0, 0) lands in row (1 × 1
  // + 0) × 2 + 0 = 2.
  expected << 0, 0, 0,  //
      0, 0, 1,          //
      1, 0, 0,          //
      1, 0, 1;
  EXPECT_EQ(state.lattice_fractional_origins(), expected);
}

// Every copy's cell overlaps the box in more than a boundary, and together
// they cover it: n copies along an axis without phase, n + 1 with one.
TEST(TranslationState, SourceCopiesExactlyFillTheOutputBox) {
  for (int n : {1, 2, 3, 4}) {
    // These phases are already inside the folded range, so p == 0.0 is enough to predict the row
    // count. 0.4999 comes close to the excluded upper end.
    for (double p : {0.0, 0.1, -0.3, 0.4999, -0.5}) {
      for (bool centered : {true, false}) {
        SCOPED_TRACE(testing::Message() << "n=" << n << " p=" << p << " centred=" << centered);
        const auto state = make_state({n, 1, 1}, {p, 0.0, 0.0}, centered);
        const auto origins = state.fractional_origins();
        const auto [lower, upper] = state.fractional_bounds();
        ASSERT_EQ(origins.rows(), p == 0.0 ? n : n + 1);
        EXPECT_EQ(state.periodic_source_count(), origins.rows());
        double covered = 0.0;
        for (Eigen::Index i = 0; i < origins.rows(); ++i) {
          // Intersects the unit interval around the origin with the box. For n = 1, p = 0.4999 and
          // centring on, the copies at -0.5001 and 0.4999 contribute 0.4999 and 0.5001, which add
          // up to the box width of 1.
          const double overlap = std::min(origins(i, 0) + 0.5, upper[0]) - std::max(origins(i, 0) - 0.5, lower[0]);
          EXPECT_GT(overlap, 1e-9);
          covered += overlap;
        }
        EXPECT_NEAR(covered, upper[0] - lower[0], 1e-9);
      }
    }
  }
}

TEST(TranslationState, CartesianOriginsUseTheCellRows) {
  const auto state = make_state({2, 1, 1}, {0.0, 0.0, 0.0}, false);
  Eigen::Matrix3d cell;
  cell << 2, 0, 0,  //
      1, 3, 0,      //
      0, 0, 4;
  // The rows of the matrix are the lattice vectors, so one step along the first axis is (2, 0, 0).
  // Reading columns by mistake would give (2, 1, 0).
  vgr_v2::Points expected(2, 3);
  expected << 0, 0, 0,  //
      2, 0, 0;
  EXPECT_EQ(state.lattice_cartesian_origins(cell), expected);
  const auto shifted = make_state({1, 1, 1}, {0.0, 0.5, 0.0});
  vgr_v2::Points shifted_expected(2, 3);
  // The phase folds to -0.5, giving copies at ±0.5 along the second row (1, 3, 0), hence ±(0.5,
  // 1.5, 0).
  shifted_expected << -0.5, -1.5, 0,  //
      0.5, 1.5, 0;
  EXPECT_EQ(shifted.cartesian_origins(cell), shifted_expected);
}

TEST(TranslationState, NonSquareCellMatrixIsRejected) {
  const TranslationState state;
  // EXPECT_THROW checks only the exception type; catching it by hand lets the message be compared
  // as well.
  try {
    state.cartesian_origins(Eigen::MatrixXd::Identity(2, 3));
    FAIL() << "expected std::invalid_argument";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "The cell matrix must have shape (3, 3).");
  }
  // Being square is not enough: a 4 × 4 matrix is refused too.
  EXPECT_THROW(state.lattice_cartesian_origins(Eigen::MatrixXd::Identity(4, 4)), std::invalid_argument);
}

TEST(TranslationState, TooManyOutputCellsAreCounted) {
  // The count is reported as it is, not clamped to the limit; callers compare it with
  // MAX_PREVIEW_INSTANCES, which is itself an allowed value.
  EXPECT_EQ(make_state({10, 10, 11}, {0, 0, 0}).instance_count(), 1100);
  EXPECT_GT(make_state({10, 10, 11}, {0, 0, 0}).instance_count(), MAX_PREVIEW_INSTANCES);
  EXPECT_EQ(make_state({10, 10, 10}, {0, 0, 0}).instance_count(), MAX_PREVIEW_INSTANCES);
}

TEST(FormatBytes, UsesBinaryUnitsWithOneDecimalUpToTiB) {
  struct Case {
    double bytes;
    const char* text;
  };
  // The unit is chosen before rounding, so 1048575, one byte short of a MiB, reads 1024.0 KiB.
  // Plain bytes carry no decimal, and TiB is the last unit, so larger values keep growing in it.
  for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KiB"}, Case{1536, "1.5 KiB"},
                        Case{1048575, "1024.0 KiB"}, Case{1048576, "1.0 MiB"},
                        Case{84 + 50.0 * 1000 * 8, "390.7 KiB"}, Case{std::pow(1024.0, 4) * 3, "3.0 TiB"},
                        Case{std::pow(1024.0, 5), "1024.0 TiB"}}) {
    EXPECT_EQ(_format_bytes(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace vgr_app
