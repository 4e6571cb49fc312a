/*
 * Checks the matrix built from three cell lengths and three angles, whose rows are the cell
 * vectors. Valid cells are measured back from the matrix, and invalid ones must throw
 * LQXParseError with the message of the first check that fails. The table of bad input thus fixes
 * the order of the checks as well as their limits, and a separate test keeps the flatness limit
 * from refusing thin but real cells.
 */
#include "vgr_v2/unit_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "vgr_v2/errors.hpp"

namespace vgr_v2 {
namespace {

// NaN compares false with any number, so a plain test such as x <= 0 would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double angle_between(const Eigen::RowVector3d& u, const Eigen::RowVector3d& v) {
  return std::acos(u.dot(v) / (u.norm() * v.norm())) * 180.0 / std::numbers::pi;
}

TEST(CellMatrixFromParameters, RightAnglesGiveAnExactlyDiagonalMatrix) {
  // The comparison is exact: the cosine of 90 degrees computed in doubles is about 6e-17, and such
  // a remainder off the diagonal would fail it.
  const CellMatrix m = cell_matrix_from_parameters(std::array{2.0, 3.0, 5.0}, std::array{90.0, 90.0, 90.0});
  CellMatrix expected = CellMatrix::Zero();
  expected.diagonal() << 2.0, 3.0, 5.0;
  EXPECT_EQ(m, expected);
}

TEST(CellMatrixFromParameters, ObliqueCellsReproduceLengthsAndAngles) {
  struct Case {
    std::array<double, 3> lengths, angles;
  };
  for (const Case& c : {Case{{4.0, 4.0, 7.0}, {90.0, 90.0, 120.0}}, Case{{3.0, 5.0, 7.0}, {70.0, 80.0, 100.0}},
                        Case{{1.0, 2.0, 1.5}, {60.0, 60.0, 60.0}}}) {
    const CellMatrix m = cell_matrix_from_parameters(c.lengths, c.angles);
    const Eigen::RowVector3d a = m.row(0), b = m.row(1), cv = m.row(2);
    // The zeros fix the orientation: the first vector lies along x and the second in the xy plane.
    EXPECT_EQ(a(1), 0.0);
    EXPECT_EQ(a(2), 0.0);
    EXPECT_EQ(b(2), 0.0);
    EXPECT_GT(cv(2), 0.0);  // right-handed
    EXPECT_NEAR(a.norm(), c.lengths[0], 1e-12);
    EXPECT_NEAR(b.norm(), c.lengths[1], 1e-12);
    EXPECT_NEAR(cv.norm(), c.lengths[2], 1e-12);
    // Each angle lies between the two vectors it does not share an index with: angles[0] is
    // between rows 1 and 2.
    EXPECT_NEAR(angle_between(b, cv), c.angles[0], 1e-9);
    EXPECT_NEAR(angle_between(a, cv), c.angles[1], 1e-9);
    EXPECT_NEAR(angle_between(a, b), c.angles[2], 1e-9);
  }
}

TEST(CellMatrixFromParameters, ChecksRunInOrderWithTheirMessages) {
  struct Case {
    std::vector<double> lengths, angles;
    const char* message;
  };
  const char* lengths_count = "Параметры a, b, c должны содержать три числа.";
  const char* angles_count = "Параметры alpha, beta, gamma должны содержать три числа.";
  const char* positive = "Длины векторов ячейки должны быть положительными.";
  const char* angle_range = "Углы ячейки должны лежать строго между 0 и 180 градусами.";
  // 1e-15 and 180 - 1e-13 degrees pass the range check, but their sines are near 1.7e-17 and
  // 1.7e-15, so the first two vectors are almost parallel.
  const char* gamma_flat = "Угол gamma задаёт вырожденную ячейку.";
  // No corner closes when one angle exceeds the sum of the others, as 90 > 30 + 30, or when all
  // three exceed 360 in sum, as 100 + 100 + 170 = 370.
  const char* impossible = "Длины и углы задают невозможную кристаллографическую ячейку.";
  // Equality in those rules is the flat case: 60 + 60 = 120, or 3 * 120 = 360. A determinant limit
  // alone would not do: with lengths of 1e4 the rounding error in the height still gives a
  // determinant above 1e4.
  const char* singular = "Матрица ячейки вырождена.";
  const std::vector<double> ok_lengths{1, 1, 1}, ok_angles{90, 90, 90};
  const Case cases[] = {
      {{1, 1}, ok_angles, lengths_count},
      {{1, 1, 1, 1}, ok_angles, lengths_count},
      {{1, kNaN, 1}, ok_angles, lengths_count},
      {{1, 1, kInf}, {0, 0}, lengths_count},  // lengths are checked before angles
      {ok_lengths, {90, 90}, angles_count},
      {ok_lengths, {90, -kInf, 90}, angles_count},
      {{-1, 1, 1}, {90, kNaN, 90}, angles_count},  // count checks precede the range checks
      {{1, 0, 1}, {0, 90, 90}, positive},
      {{1, 1, -2}, ok_angles, positive},
      {ok_lengths, {0, 90, 90}, angle_range},
      {ok_lengths, {90, 180, 90}, angle_range},
      {ok_lengths, {90, 90, 180}, angle_range},  // not the gamma check
      {ok_lengths, {90, 90, -10}, angle_range},
      {ok_lengths, {90, 90, 1e-15}, gamma_flat},
      {ok_lengths, {90, 90, 180 - 1e-13}, gamma_flat},
      {ok_lengths, {30, 30, 90}, impossible},
      {ok_lengths, {100, 100, 170}, impossible},
      {{1e-6, 1e-6, 1e-6}, ok_angles, singular},
      {ok_lengths, {60, 60, 120}, singular},  // flat: c lies in the plane of a and b
      {ok_lengths, {45, 45, 90}, singular},   // flat, V2 a rounding error below 0
      // Flat with V2 a rounding error above 0 (c's height 3.2e-8 of its
      // length), at any size.
      {ok_lengths, {120, 120, 120}, singular},
      {{10, 10, 10}, {120, 120, 120}, singular},
      {{1e4, 1e4, 1e4}, {120, 120, 120}, singular},
      {ok_lengths, {30, 30, 60}, singular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      cell_matrix_from_parameters(c.lengths, c.angles);
      // Reached when the call returns; the failure is recorded and the loop goes on to the next
      // case.
      ADD_FAILURE() << "no error";
    } catch (const LQXParseError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(CellMatrixFromParameters, StronglyObliqueCellsThatAreNotFlatAreKept) {
  const CellMatrix m = cell_matrix_from_parameters(std::vector<double>{1, 1, 1}, std::vector<double>{1, 1, 1});
  // With three angles of 1 degree the third vector still rises about 0.015 above the plane of the
  // others. The next cell is 1 degree short of flat, 119 + 120 + 120 = 359, and has a height of
  // about 0.17.
  EXPECT_GT(m(2, 2), 1e-4);
  EXPECT_NO_THROW(cell_matrix_from_parameters(std::vector<double>{1, 1, 1}, std::vector<double>{119, 120, 120}));
}

TEST(CellMatrixFromParameters, ErrorIsAnInvalidArgument) {
  // Callers may catch the standard type without knowing the parser's own exception.
  EXPECT_THROW(cell_matrix_from_parameters(std::array{1.0, 1.0, 0.0}, std::array{90.0, 90.0, 90.0}),
               std::invalid_argument);
}

}  // namespace
}  // namespace vgr_v2
