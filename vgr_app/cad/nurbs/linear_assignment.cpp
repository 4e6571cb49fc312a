/*
 * Solves the square assignment problem by adding one row at a time. Each new row grows a search
 * over reduced costs until it reaches a free column, then the pairs along the path found are
 * switched.
 */
#include "vgr_app/cad/nurbs/linear_assignment.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vgr_app {

std::vector<int> _minimum_cost_assignment(const Eigen::MatrixXd& cost) {
  if (cost.rows() != cost.cols()) throw std::invalid_argument("The assignment cost matrix must be square.");
  if (!cost.allFinite()) throw std::invalid_argument("The assignment costs must be finite.");
  const int n = static_cast<int>(cost.rows());
  constexpr double INF = std::numeric_limits<double>::infinity();
  // 1-based rows and columns; column 0 is the virtual start of each
  // augmenting path. u, v are the row and column potentials.
  std::vector<double> u(n + 1, 0.0), v(n + 1, 0.0);
  std::vector<int> row_of(n + 1, 0), way(n + 1, 0);
  for (int i = 1; i <= n; ++i) {
    row_of[0] = i;
    int column = 0;
    std::vector<double> slack(n + 1, INF);
    std::vector<bool> used(n + 1, false);
    do {
      used[column] = true;
      const int row = row_of[column];
      double delta = INF;
      int next = 0;
      for (int j = 1; j <= n; ++j) {
        if (used[j]) continue;
        const double reduced = cost(row - 1, j - 1) - u[row] - v[j];
        if (reduced < slack[j]) {
          slack[j] = reduced;
          way[j] = column;
        }
        if (slack[j] < delta) {
          delta = slack[j];
          next = j;
        }
      }
      // Shifting both potentials by delta keeps the reduced cost of matched pairs at zero and that
      // of the others non-negative.
      for (int j = 0; j <= n; ++j) {
        if (used[j]) {
          u[row_of[j]] += delta;
          v[j] -= delta;
        } else {
          slack[j] -= delta;
        }
      }
      column = next;
    } while (row_of[column] != 0);
    // Walks back to column 0, handing each column the row of its predecessor. With costs {1, 2}
    // and {1, 5}, row 2 takes column 1 and row 1 moves to column 2, for a total of 3.
    do {
      const int previous = way[column];
      row_of[column] = row_of[previous];
      column = previous;
    } while (column != 0);
  }
  std::vector<int> assignment(static_cast<std::size_t>(n), -1);
  for (int j = 1; j <= n; ++j) assignment[static_cast<std::size_t>(row_of[j] - 1)] = j - 1;
  return assignment;
}

}  // namespace vgr_app
