#pragma once
// Minimum-total-cost assignment on a square cost matrix (the Hungarian
// method with potentials, O(n^3)): pairs the free boundary loops and the
// edges of the NURBS solid's walls.
#include <Eigen/Core>

#include <vector>

namespace vgr_app {

// For each row i, the column assigned to it; the sum of cost(i, result[i])
// is minimal. Ties go to the lower column index of the first row reached.
// Costs must be finite; an empty matrix gives an empty assignment. Throws
// std::invalid_argument for a non-square matrix or a non-finite cost.
std::vector<int> _minimum_cost_assignment(const Eigen::MatrixXd& cost);

}  // namespace vgr_app
