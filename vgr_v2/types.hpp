#pragma once
// Array types shared by the engine and the application.
#include <Eigen/Core>
#include <cstdint>

namespace vgr_v2 {

// Rows are the cell vectors a, b, c: Cartesian = fractional x M for row vectors.
using CellMatrix = Eigen::Matrix3d;
// N x 3 points, one row per point.
using Points = Eigen::Matrix<double, Eigen::Dynamic, 3, Eigen::RowMajor>;
// M x 3 indexes (faces) or integer rows (lattice shifts).
using Indices = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 3, Eigen::RowMajor>;
using IndexVector = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 1>;
using Vector = Eigen::VectorXd;
using Point = Eigen::RowVector3d;

// The double machine epsilon, the base of every tolerance of the engine.
inline constexpr double EPS = 2.220446049250313e-16;

}  // namespace vgr_v2

#include <functional>

namespace vgr_v2 {
// Integer percentage 0..100; empty means no progress.
using ProgressCallback = std::function<void(int)>;
// Per face, the lattice shifts of its three corners: columns 3k..3k+2 are corner k.
using FaceShifts = Eigen::Matrix<std::int64_t, Eigen::Dynamic, 9, Eigen::RowMajor>;
// Per face, the three corner positions: columns 3k..3k+2 are corner k.
using FaceTriangles = Eigen::Matrix<double, Eigen::Dynamic, 9, Eigen::RowMajor>;
}  // namespace vgr_v2
