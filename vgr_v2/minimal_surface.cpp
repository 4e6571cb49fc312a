#include "vgr_v2/minimal_surface.hpp"

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/detail/cell_cut.hpp"
#include "vgr_v2/periodic_edge_flips.hpp"
#include "vgr_v2/tps.hpp"

namespace vgr_v2 {
namespace {

using SparseMatrix = Eigen::SparseMatrix<double>;
using Triplet = Eigen::Triplet<double>;

// Per face corner, the Cartesian offset of its lattice image (shift x cell).
FaceTriangles corner_offsets(const PeriodicMesh& mesh) {
  FaceTriangles offsets(mesh.face_count(), 9);
  for (std::int64_t f = 0; f < mesh.face_count(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const Eigen::RowVector3d shift(static_cast<double>(mesh.face_shifts(f, 3 * k)),
                                     static_cast<double>(mesh.face_shifts(f, 3 * k + 1)),
                                     static_cast<double>(mesh.face_shifts(f, 3 * k + 2)));
      offsets.block<1, 3>(f, 3 * k) = shift * mesh.cell_matrix;
    }
  }
  return offsets;
}

// The faces' corner positions for Cartesian masters `x`.
struct Corners {
  Eigen::RowVector3d p[3];
};
Corners corners(const PeriodicMesh& mesh, const FaceTriangles& offsets, const Points& x, std::int64_t f) {
  Corners c;
  for (int k = 0; k < 3; ++k) c.p[k] = x.row(mesh.faces(f, k)) + offsets.block<1, 3>(f, 3 * k);
  return c;
}

double total_area(const PeriodicMesh& mesh, const FaceTriangles& offsets, const Points& x) {
  double area = 0.0;
  for (std::int64_t f = 0; f < mesh.face_count(); ++f) {
    const Corners c = corners(mesh, offsets, x, f);
    area += 0.5 * (c.p[1] - c.p[0]).cross(c.p[2] - c.p[0]).norm();
  }
  return area;
}

// Volume swept behind the faces while the masters move linearly from `x` to
// `y` (exact for the linear motion, and independent of the faces' images).
double swept_volume(const PeriodicMesh& mesh, const FaceTriangles& offsets, const Points& x, const Points& y) {
  double volume = 0.0;
  for (std::int64_t f = 0; f < mesh.face_count(); ++f) {
    const Corners c = corners(mesh, offsets, x, f);
    const Eigen::RowVector3d d0 = y.row(mesh.faces(f, 0)) - x.row(mesh.faces(f, 0));
    const Eigen::RowVector3d d1 = y.row(mesh.faces(f, 1)) - x.row(mesh.faces(f, 1));
    const Eigen::RowVector3d d2 = y.row(mesh.faces(f, 2)) - x.row(mesh.faces(f, 2));
    const Eigen::RowVector3d e1 = c.p[1] - c.p[0], e2 = c.p[2] - c.p[0], g1 = d1 - d0, g2 = d2 - d0;
    const Eigen::RowVector3d mean_normal = e1.cross(e2) + 0.5 * (e1.cross(g2) + g1.cross(e2)) + g1.cross(g2) / 3.0;
    volume += (d0 + d1 + d2).dot(mean_normal) / 6.0;
  }
  return volume;
}

constexpr double _MAX_NORMAL_MOVE = 0.5;
// A master whose area is below this share of its neighbours' mean is moved
// to their centroid.
constexpr double _SMALL_MASTER_SHARE = 0.25;
// The same after faces were split (a split face's children have a quarter
// of its area, its closure's halves and quarters).
constexpr double _SPLIT_SMALL_MASTER_SHARE = 0.25 * _SMALL_MASTER_SHARE;

// A sparse LDLT whose symbolic analysis (fill-reducing ordering and
// elimination tree) is kept while the matrices it factorises keep their
// sparsity pattern: the pattern only changes when edge flips change the
// mesh's edges, so most iterations and every retried step reuse it.
class PatternCachedLDLT {
 public:
  bool factorize(const SparseMatrix& matrix) {
    if (!same_pattern(matrix)) {
      solver_.analyzePattern(matrix);
      outer_.assign(matrix.outerIndexPtr(), matrix.outerIndexPtr() + matrix.outerSize() + 1);
      inner_.assign(matrix.innerIndexPtr(), matrix.innerIndexPtr() + matrix.nonZeros());
    }
    solver_.factorize(matrix);
    factorized_ = solver_.info() == Eigen::Success;
    return factorized_;
  }
  std::int64_t size() const { return factorized_ ? static_cast<std::int64_t>(outer_.size()) - 1 : -1; }
  template <typename Rhs>
  bool solve(const Rhs& rhs, Eigen::MatrixXd& solution) {
    solution = solver_.solve(rhs);
    return solver_.info() == Eigen::Success && solution.allFinite();
  }

 private:
  bool same_pattern(const SparseMatrix& matrix) const {
    if (!matrix.isCompressed() || outer_.size() != static_cast<std::size_t>(matrix.outerSize()) + 1 ||
        inner_.size() != static_cast<std::size_t>(matrix.nonZeros())) {
      return false;
    }
    return std::equal(outer_.begin(), outer_.end(), matrix.outerIndexPtr()) &&
           std::equal(inner_.begin(), inner_.end(), matrix.innerIndexPtr());
  }
  Eigen::SimplicialLDLT<SparseMatrix> solver_;
  bool factorized_ = false;
  std::vector<SparseMatrix::StorageIndex> outer_, inner_;
};

// One damped Newton step of the area along the vertex normals. With u the
// normal offsets of the masters, the area's second variation is
//   sum over edges of w (u_a - u_b)^2-like terms: the cotangent form with the
//   normals' inner products, minus twice |dn|^2 (the discrete |sigma|^2 term),
// so the step solves (H + M / tau) u = -G under the linearised volume
// constraint h . u = volume_target, where G is the area gradient along the
// normals, h the normal components of the volume gradient and M the lumped
// (barycentric) mass. Moving along normals only leaves the triangles' shapes
// as they are; tau damps the step (large tau: Newton).
class NormalNewtonStep {
 public:
  NormalNewtonStep(const PeriodicMesh& mesh, const FaceTriangles& offsets, const Points& x,
                   double small_master_share = _SMALL_MASTER_SHARE)
      : small_master_share_(small_master_share), masters_(mesh.master_count()), normals_(Points::Zero(masters_, 3)), gradient_(Vector::Zero(masters_)),
        volume_gradient_(Vector::Zero(masters_)), mass_(Vector::Zero(masters_)) {
    const std::int64_t face_total = mesh.face_count();
    Points area_gradient = Points::Zero(masters_, 3);
    std::vector<double> weights(static_cast<std::size_t>(3 * face_total));
    for (std::int64_t f = 0; f < face_total; ++f) {
      const Corners c = corners(mesh, offsets, x, f);
      const Eigen::RowVector3d n = (c.p[1] - c.p[0]).cross(c.p[2] - c.p[0]);
      const double a2 = n.norm();
      for (int k = 0; k < 3; ++k) {
        const std::int64_t m = mesh.faces(f, k);
        normals_.row(m) += n / 6.0;  // the volume gradient for now
        mass_(m) += a2 / 6.0;
      }
      for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;
        // Half the cotangent at k: the weight of the opposite edge in the area's gradient.
        const double w = a2 > EPS ? 0.5 * (c.p[a] - c.p[k]).dot(c.p[b] - c.p[k]) / a2 : 0.0;
        weights[static_cast<std::size_t>(3 * f + k)] = w;
        const Eigen::RowVector3d edge = c.p[a] - c.p[b];
        area_gradient.row(mesh.faces(f, a)) += w * edge;
        area_gradient.row(mesh.faces(f, b)) -= w * edge;
      }
    }
    for (std::int64_t m = 0; m < masters_; ++m) {
      const double length = normals_.row(m).norm();
      volume_gradient_(m) = length;
      if (length > 0.0) normals_.row(m) /= length;
      gradient_(m) = normals_.row(m).dot(area_gradient.row(m));
    }
    // Uniform (umbrella) centroid of each master's edge neighbours, once per slot.
    centroid_offset_ = Points::Zero(masters_, 3);
    Vector neighbours = Vector::Zero(masters_);
    neighbour_mass_ = Vector::Zero(masters_);
    for (std::int64_t f = 0; f < face_total; ++f) {
      const Corners c = corners(mesh, offsets, x, f);
      for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3;
        const std::int64_t ma = mesh.faces(f, k), mb = mesh.faces(f, a);
        centroid_offset_.row(ma) += c.p[a] - c.p[k];
        centroid_offset_.row(mb) += c.p[k] - c.p[a];
        neighbours(ma) += 1.0;
        neighbours(mb) += 1.0;
        neighbour_mass_(ma) += mass_(mb);
        neighbour_mass_(mb) += mass_(ma);
      }
    }
    for (std::int64_t m = 0; m < masters_; ++m) {
      if (neighbours(m) > 0.0) {
        centroid_offset_.row(m) /= neighbours(m);
        neighbour_mass_(m) /= neighbours(m);
      }
    }
    // The Hessian is assembled only when a step needs a new factorisation.
    edges_.reserve(static_cast<std::size_t>(3 * face_total));
    for (std::int64_t f = 0; f < face_total; ++f) {
      for (int k = 0; k < 3; ++k) {
        const double w = weights[static_cast<std::size_t>(3 * f + k)];
        if (w != 0.0) edges_.push_back({mesh.faces(f, (k + 1) % 3), mesh.faces(f, (k + 2) % 3), w});
      }
    }
  }

  // `x` moved along the vertex normals by one common distance that sweeps
  // `volume` behind the faces to first order (a parallel surface: its area
  // changes only by the mean curvature's integral to first order).
  double volume_per_distance() const { return volume_gradient_.sum(); }
  // The area's derivative along the parallel shift (minus twice the integral of H).
  double parallel_area_slope() const { return gradient_.sum(); }

  bool parallel_shift(const Points& x, double volume, Points& y) const {
    const double volume_per_distance = volume_gradient_.sum();
    if (!(volume_per_distance > 0.0)) return false;
    y = x + (volume / volume_per_distance) * normals_;
    return y.allFinite();
  }

  bool solve(const Points& x, double tau, double volume_target, double factor, double relaxation,
             PatternCachedLDLT& solver, Points& y) {
    std::vector<Triplet> triplets;
    triplets.reserve(4 * edges_.size() + static_cast<std::size_t>(masters_));
    for (const EdgeWeight& e : edges_) {
      const double c = normals_.row(e.a).dot(normals_.row(e.b));
      triplets.emplace_back(e.a, e.a, e.w * (2.0 * c - 1.0));
      triplets.emplace_back(e.b, e.b, e.w * (2.0 * c - 1.0));
      triplets.emplace_back(e.a, e.b, -e.w * c);
      triplets.emplace_back(e.b, e.a, -e.w * c);
    }
    SparseMatrix system(masters_, masters_);
    system.setFromTriplets(triplets.begin(), triplets.end());
    for (std::int64_t m = 0; m < masters_; ++m) system.coeffRef(m, m) += mass_(m) / tau;
    system.makeCompressed();
    if (!solver.factorize(system)) return false;
    return solve_factorized(x, volume_target, factor, relaxation, solver, y);
  }

  // The step with the factorisation `solver` holds, which may be an earlier
  // iteration's (a chord step: the system changes little from one iteration
  // to the next, and a solve costs a small part of a factorisation).
  bool solve_factorized(const Points& x, double volume_target, double factor, double relaxation,
                        PatternCachedLDLT& solver, Points& y) {
    if (solver.size() != masters_) return false;
    Eigen::MatrixXd rhs(masters_, 2);
    rhs.col(0) = -gradient_;
    rhs.col(1) = volume_gradient_;
    Eigen::MatrixXd solution;
    if (!solver.solve(rhs, solution)) return false;
    const double h_z = volume_gradient_.dot(solution.col(1));
    const double mu = std::abs(h_z) > 0.0 ? (volume_gradient_.dot(solution.col(0)) - volume_target) / h_z : 0.0;
    Vector u = factor * (solution.col(0) - mu * solution.col(1));
    // Far from the minimal surface the model is poor: no master moves by more
    // than _MAX_NORMAL_MOVE of the size of its triangles, or of its
    // neighbours' where those are larger (a tiny master has to follow them),
    // in one step (a clamp per master, so that one spike does not hold back
    // the rest).
    for (std::int64_t m = 0; m < masters_; ++m) {
      const double limit = _MAX_NORMAL_MOVE * std::sqrt(std::max({mass_(m), neighbour_mass_(m), 0.0}));
      u(m) = std::clamp(u(m), -limit, limit);
    }
    // The masters also slide towards their neighbours' centroid within the
    // tangent plane, by `relaxation` of the way, and all the way where the
    // master's triangles are much smaller than its neighbours' (the spikes
    // of tiny input rings): this keeps the triangles well shaped.
    y = x;
    for (std::int64_t m = 0; m < masters_; ++m) {
      Eigen::RowVector3d slide = centroid_offset_.row(m);
      slide -= slide.dot(normals_.row(m)) * normals_.row(m);
      const double share = mass_(m) < small_master_share_ * neighbour_mass_(m) ? 1.0 : relaxation;
      y.row(m) += u(m) * normals_.row(m) + (factor * share) * slide;
    }
    return y.allFinite();
  }

 private:
  double small_master_share_;
  std::int64_t masters_;
  Points normals_;
  Vector gradient_, volume_gradient_, mass_, neighbour_mass_;
  Points centroid_offset_;
  struct EdgeWeight {
    std::int64_t a, b;
    double w;
  };
  std::vector<EdgeWeight> edges_;
};

// True when no face turns over or loses its area between `x` and `y`.
bool keeps_orientation(const PeriodicMesh& mesh, const FaceTriangles& offsets, const Points& x, const Points& y) {
  for (std::int64_t f = 0; f < mesh.face_count(); ++f) {
    const Corners a = corners(mesh, offsets, x, f), b = corners(mesh, offsets, y, f);
    const Eigen::RowVector3d na = (a.p[1] - a.p[0]).cross(a.p[2] - a.p[0]);
    const Eigen::RowVector3d nb = (b.p[1] - b.p[0]).cross(b.p[2] - b.p[0]);
    if (na.squaredNorm() > 0.0 && !(na.dot(nb) > 0.0)) return false;
  }
  return true;
}

// A share of the way, within each master's tangent plane, to the place that
// would make the tangential part of its area gradient vanish with its
// neighbours held (a damped Jacobi sweep on the cotangent energy of the
// current triangles, which bounds the area from above and equals it here).
// Moving along the normals leaves the triangles' layout as it came, and
// that part of the area gradient (the faceting that the mean |H| measure
// reads at badly shaped triangles) only falls by such moves.
Points tangential_sweep(const PeriodicMesh& mesh, const FaceTriangles& offsets, const Points& x, double share) {
  const std::int64_t masters = mesh.master_count();
  Points gradient = Points::Zero(masters, 3), normals = Points::Zero(masters, 3);
  Vector diagonal = Vector::Zero(masters), reach = Vector::Zero(masters);
  for (std::int64_t f = 0; f < mesh.face_count(); ++f) {
    const Corners c = corners(mesh, offsets, x, f);
    const Eigen::RowVector3d n = (c.p[1] - c.p[0]).cross(c.p[2] - c.p[0]);
    const double a2 = n.norm();
    for (int k = 0; k < 3; ++k) {
      const std::int64_t m = mesh.faces(f, k);
      normals.row(m) += n;
      reach(m) += a2;
      if (!(a2 > EPS)) continue;
      const int a = (k + 1) % 3, b = (k + 2) % 3;
      const double w = 0.5 * (c.p[a] - c.p[k]).dot(c.p[b] - c.p[k]) / a2;
      const Eigen::RowVector3d edge = c.p[a] - c.p[b];
      const std::int64_t ma = mesh.faces(f, a), mb = mesh.faces(f, b);
      gradient.row(ma) += w * edge;
      gradient.row(mb) -= w * edge;
      diagonal(ma) += w;
      diagonal(mb) += w;
    }
  }
  Points y = x;
  for (std::int64_t m = 0; m < masters; ++m) {
    const double length = normals.row(m).norm();
    if (!(diagonal(m) > 0.0) || !(length > 0.0)) continue;
    const Eigen::RowVector3d n = normals.row(m) / length;
    Eigen::RowVector3d move = -gradient.row(m) / diagonal(m);
    move -= move.dot(n) * n;
    // No further than a fifth of the size of the master's triangles.
    const double limit = 0.2 * std::sqrt(reach(m) / 6.0), size = move.norm();
    if (size > limit) move *= limit / size;
    y.row(m) += share * move;
  }
  return y;
}

// Uniform subdivision with each new master lifted off its edge's chord to
// where a curve with the end points' normals passes (the middle of the arc
// for a circle, to second order): the final mesh then starts on the surface
// the coarser level converged to, not on its flat facets, and its first
// Newton system is already a good one for the chord steps that follow.
// With `marked` faces, only their edges are split (the refinement closes the
// mesh around them), and the new masters follow the split edges' order.
void subdivide_onto_surface(PeriodicMesh& mesh, const Points& x,
                            const std::optional<std::vector<std::int64_t>>& marked = std::nullopt) {
  const Topology topology = mesh.topology();
  std::vector<char> split(static_cast<std::size_t>(topology.edge_descriptors.rows()), marked ? 0 : 1);
  if (marked) {
    for (const std::int64_t f : *marked) {
      for (int s = 0; s < 3; ++s) split[static_cast<std::size_t>(topology.face_edge_ids(f, s))] = 1;
    }
  }
  const std::int64_t old_masters = mesh.master_count();
  Points normals = Points::Zero(old_masters, 3);
  for (std::int64_t f = 0; f < mesh.face_count(); ++f) {
    Eigen::RowVector3d p[3];
    for (int k = 0; k < 3; ++k) {
      const Eigen::RowVector3d shift(static_cast<double>(mesh.face_shifts(f, 3 * k)),
                                     static_cast<double>(mesh.face_shifts(f, 3 * k + 1)),
                                     static_cast<double>(mesh.face_shifts(f, 3 * k + 2)));
      p[k] = x.row(mesh.faces(f, k)) + shift * mesh.cell_matrix;
    }
    const Eigen::RowVector3d n = (p[1] - p[0]).cross(p[2] - p[0]);
    for (int k = 0; k < 3; ++k) normals.row(mesh.faces(f, k)) += n;
  }
  for (std::int64_t m = 0; m < old_masters; ++m) {
    const double length = normals.row(m).norm();
    if (length > 0.0) normals.row(m) /= length;
  }
  mesh.master_vertices = transform_points(x, mesh.inverse_cell_matrix);
  mesh.refine(marked);
  std::int64_t target = old_masters;
  for (Eigen::Index e = 0; e < topology.edge_descriptors.rows(); ++e) {
    if (!split[static_cast<std::size_t>(e)]) continue;
    const std::int64_t new_master = target++;
    const std::int64_t lo = topology.edge_descriptors(e, 0), hi = topology.edge_descriptors(e, 1);
    const Eigen::RowVector3d shift(static_cast<double>(topology.edge_descriptors(e, 2)),
                                   static_cast<double>(topology.edge_descriptors(e, 3)),
                                   static_cast<double>(topology.edge_descriptors(e, 4)));
    const Eigen::RowVector3d chord = x.row(hi) + shift * mesh.cell_matrix - x.row(lo);
    const Eigen::RowVector3d n_lo = normals.row(lo), n_hi = normals.row(hi);
    Eigen::RowVector3d mean_normal = n_lo + n_hi;
    const double length = mean_normal.norm();
    if (!(length > 0.0)) continue;
    mean_normal /= length;
    const Eigen::RowVector3d lift = ((n_hi - n_lo).dot(chord) / 8.0) * mean_normal;
    mesh.master_vertices.row(new_master) += lift * mesh.inverse_cell_matrix;
  }
}

// The `count` faces where the flat facets stand furthest from the smooth
// surface: the face's area times the squared turn of the vertex normals
// along its edges (about area x |II|^2 h^2, the order of the area a facet
// misses), ties broken by index.
std::vector<std::int64_t> faces_to_split(const PeriodicMesh& mesh, const FaceTriangles& offsets, const Points& x,
                                         std::int64_t count) {
  const std::int64_t face_total = mesh.face_count();
  Points normals = Points::Zero(mesh.master_count(), 3);
  Vector areas(face_total);
  for (std::int64_t f = 0; f < face_total; ++f) {
    const Corners c = corners(mesh, offsets, x, f);
    const Eigen::RowVector3d n = (c.p[1] - c.p[0]).cross(c.p[2] - c.p[0]);
    areas(f) = 0.5 * n.norm();
    for (int k = 0; k < 3; ++k) normals.row(mesh.faces(f, k)) += n;
  }
  for (std::int64_t m = 0; m < mesh.master_count(); ++m) {
    const double length = normals.row(m).norm();
    if (length > 0.0) normals.row(m) /= length;
  }
  std::vector<std::pair<double, std::int64_t>> ranked(static_cast<std::size_t>(face_total));
  for (std::int64_t f = 0; f < face_total; ++f) {
    double turn = 0.0;
    for (int k = 0; k < 3; ++k) {
      turn += (normals.row(mesh.faces(f, k)) - normals.row(mesh.faces(f, (k + 1) % 3))).squaredNorm();
    }
    ranked[static_cast<std::size_t>(f)] = {-areas(f) * turn, f};
  }
  count = std::clamp<std::int64_t>(count, 0, face_total);
  std::partial_sort(ranked.begin(), ranked.begin() + count, ranked.end());
  std::vector<std::int64_t> marked(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) marked[static_cast<std::size_t>(i)] = ranked[static_cast<std::size_t>(i)].second;
  std::sort(marked.begin(), marked.end());
  return marked;
}

// The mean |H| of the working mesh, with the measure prepared once per
// connectivity (flips and subdivisions change it; steps only move masters).
class WorkingMeasure {
 public:
  void forget() { measure_.reset(); }
  double mean(const PeriodicMesh& mesh, const Points& fractional) {
    if (!measure_) measure_.emplace(mesh, mesh.topology());
    measure_->measure(fractional, result_);
    return result_.mean_absolute_curvature;
  }
  // The largest |H| of the last measure.
  double last_max() const { return result_.vertex_curvature.size() > 0 ? result_.vertex_curvature.maxCoeff() : 0.0; }

 private:
  std::optional<CurvatureMeasure> measure_;
  CurvatureAndError result_;
};

struct CurvatureFigures {
  double mean = 0.0;
  double max = 0.0;
};
CurvatureFigures curvature_figures(const CurvatureAndError& measure) {
  return {measure.mean_absolute_curvature,
          measure.vertex_curvature.size() > 0 ? measure.vertex_curvature.maxCoeff() : 0.0};
}

std::int64_t unmatched_edges(const Topology& topology) {
  std::int64_t unmatched = 0;
  for (Eigen::Index e = 0; e < topology.edge_counts.size(); ++e) {
    if (topology.edge_counts(e) != 2) ++unmatched;
  }
  return unmatched;
}

// Step factors relative to the cell's squared length: the first step is
// nearly the pure Dirichlet-energy step; a rejected step is retried with a
// quarter of the factor, an accepted one lets the next double it.
constexpr double _INITIAL_STEP = 1.0;
constexpr double _LARGEST_STEP = 100.0;
constexpr double _SMALLEST_STEP = 1e-8;
// At most this many parallel shifts per level change the volume.
constexpr int _MAX_VOLUME_SHIFTS = 8;
// Largest volume, as a share of the cell, one balancing shift of a free
// volume moves, and the smallest difference a shift is made for.
constexpr double _MAX_VOLUME_STEP_SHARE = 0.01;
constexpr double _FREE_VOLUME_TOLERANCE = 1e-5;
// The relative area change per iteration below which the steps count as
// settled for a volume shift (the layout within the surface may still be
// settling); they count so from half the level's iterations on as well.
constexpr double _SETTLED_CHANGE = 1e-5;
// Largest relative rise of the mean |H| an accepted step may bring, on the
// final mesh and on a coarser level (whose small rises, mostly in the
// layout within the surface, the final level's steps and sweeps settle).
constexpr double _MEAN_CURVATURE_SLACK = 0.01;
constexpr double _COARSE_MEAN_CURVATURE_SLACK = 0.03;
// Tangential sweeps after each step, and the share of the way each goes.
constexpr int _TANGENTIAL_SWEEPS = 1;
constexpr double _SWEEP_SHARE = 0.5;
// Trials of one iteration that may crease the mesh before the level stops.
constexpr int _MAX_CREASED_TRIALS = 3;
// Rounds of splitting the faces that miss the most area after the last
// uniform level.
constexpr int _MAX_ADAPTIVE_ROUNDS = 1;
// Largest growth of the largest |H| a split level may bring (its finer
// triangles read slightly larger values of a surface that did not change;
// a spike left at a fold reads many times more).
constexpr double _SPLIT_SPIKE_GROWTH = 2.0;

}  // namespace

double periodic_area(const PeriodicMesh& periodic) {
  return total_area(periodic, corner_offsets(periodic), transform_points(periodic.master_vertices, periodic.cell_matrix));
}

std::int64_t periodic_euler_characteristic(const PeriodicMesh& periodic) {
  std::vector<char> used(static_cast<std::size_t>(periodic.master_count()));
  for (Eigen::Index i = 0; i < periodic.faces.size(); ++i) used[static_cast<std::size_t>(periodic.faces.data()[i])] = 1;
  const auto vertices = static_cast<std::int64_t>(std::count(used.begin(), used.end(), 1));
  return vertices - periodic.topology().edge_descriptors.rows() + periodic.face_count();
}

MinimalSurfaceResult refine_minimal_surface(const PeriodicMesh& periodic, const MinimalSurfaceOptions& options,
                                            const ProgressCallback& progress, const CancellationQuery& cancelled) {
  if (!(options.area_tolerance > 0.0) || !std::isfinite(options.area_tolerance)) {
    throw std::invalid_argument("area_tolerance must be a positive number");
  }
  if (!std::isfinite(options.volume_change)) throw std::invalid_argument("volume_change must be a finite number");
  if (options.max_iterations < 0) throw std::invalid_argument("max_iterations must not be negative");
  if (!(options.tangential_relaxation >= 0.0 && options.tangential_relaxation <= 1.0)) {
    throw std::invalid_argument("tangential_relaxation must lie between 0 and 1");
  }
  if (options.target_faces < 0 || options.target_faces > _MAX_WORKING_FACES_FOR_MINIMAL) {
    throw std::invalid_argument("target_faces must lie between 0 and " +
                                std::to_string(_MAX_WORKING_FACES_FOR_MINIMAL));
  }
  if (options.adaptive_faces < 0 || options.adaptive_faces > _MAX_WORKING_FACES_FOR_MINIMAL) {
    throw std::invalid_argument("adaptive_faces must lie between 0 and " +
                                std::to_string(_MAX_WORKING_FACES_FOR_MINIMAL));
  }
  const auto start = std::chrono::steady_clock::now();
  auto emit = [&](int percent) {
    if (progress) progress(percent);
  };
  emit(0);

  PeriodicMesh mesh = periodic.copy();
  const CurvatureFigures before = curvature_figures(_curvature_and_error(mesh));
  const std::int64_t euler_before = periodic_euler_characteristic(mesh);
  // The subdivisions are made up front but the last one: the Newton steps
  // first converge on the mesh a quarter the size (where a factorisation is
  // several times cheaper), and the final mesh, whose new masters start on
  // the arcs of their edges, then needs few steps.
  int subdivisions = 0;
  int planned_subdivisions = 0;
  for (std::int64_t faces = mesh.face_count(); faces > 0 && 2 * faces <= options.target_faces; faces *= 4) {
    ++planned_subdivisions;
  }
  while (subdivisions + 1 < planned_subdivisions) {
    throw_if_interrupted(cancelled);
    mesh.refine();
    ++subdivisions;
  }
  emit(5);

  FaceTriangles offsets = corner_offsets(mesh);
  Points x = transform_points(mesh.master_vertices, mesh.cell_matrix);
  const double area_before = total_area(mesh, offsets, x);
  double area = area_before;
  const double cell_scale2 = std::pow(std::abs(mesh.cell_matrix.determinant()), 2.0 / 3.0);
  double step = _INITIAL_STEP;
  double volume_difference = 0.0;
  std::int64_t flips = 0;
  int iterations = 0;
  std::string stop_reason = mesh.face_count() == 0 ? "no_faces" : "iteration_limit";
  if (options.edge_flips && mesh.face_count() > 0) {
    const EdgeFlipResult flipped = flip_edges_to_delaunay(mesh);
    flips += flipped.flips;
    volume_difference += flipped.volume_change;
    area += flipped.area_change;
    if (flipped.flips > 0) offsets = corner_offsets(mesh);
  }
  // The mean |H| no accepted step may raise (flips may change it: it is
  // measured again after them).
  WorkingMeasure working_measure;
  double current_mean = working_measure.mean(mesh, mesh.master_vertices);

  // The volume is changed by parallel shifts, in small enough shares that no
  // face turns over, once the steps settle (a shift of the unrefined surface
  // would carry its spikes along), and the steps then hold the volume
  // reached (a step towards another volume may raise the area, which they
  // would not accept). A requested change is made so; with a free volume,
  // the shift is the Newton step towards where the area's slope along the
  // parallel surfaces (twice the integral of H) vanishes, on their area
  // A - 2 d int H + d^2 int K, whose curvature int K = 2 pi chi is known;
  // only surfaces of negative Euler characteristic are balanced so. True
  // when a shift was made.
  double held_volume = 0.0;  // the volume difference the steps hold
  int volume_shifts = 0;
  bool chord = false;
  const double cell_volume = std::abs(mesh.cell_matrix.determinant());
  // A new level after the connectivity changed (subdivision or split): the
  // positions, area and curvature measure start again from the mesh.
  auto start_level = [&]() {
    offsets = corner_offsets(mesh);
    x = transform_points(mesh.master_vertices, mesh.cell_matrix);
    area = total_area(mesh, offsets, x);
    working_measure.forget();
    current_mean = working_measure.mean(mesh, mesh.master_vertices);
    step = _INITIAL_STEP;
    stop_reason = "iteration_limit";
  };
  auto shift_volume = [&]() {
    if (volume_shifts >= _MAX_VOLUME_SHIFTS || mesh.face_count() == 0) return false;
    const NormalNewtonStep system(mesh, offsets, x);
    double shift = 0.0;
    if (options.free_volume) {
      const double per_distance = system.volume_per_distance();
      if (euler_before >= 0 || !(per_distance > 0.0)) return false;
      const double slope = system.parallel_area_slope() / per_distance;
      const double curvature = 4.0 * std::numbers::pi * static_cast<double>(euler_before);
      const double limit = _MAX_VOLUME_STEP_SHARE * cell_volume;
      shift = std::clamp(-slope * per_distance * per_distance / curvature, -limit, limit);
      if (!(std::abs(shift) > _FREE_VOLUME_TOLERANCE * cell_volume)) return false;
    } else {
      // The steps themselves make up for small differences (the drift of
      // flips and sweeps among them).
      shift = options.volume_change - volume_difference;
      if (options.volume_change == 0.0 || !(std::abs(shift) > _FREE_VOLUME_TOLERANCE * cell_volume)) return false;
    }
    Points y;
    double share = 1.0;
    while (share > 1e-3 && !(system.parallel_shift(x, share * shift, y) && keeps_orientation(mesh, offsets, x, y))) {
      share *= 0.5;
    }
    if (!(share > 1e-3)) return false;
    ++volume_shifts;
    volume_difference += swept_volume(mesh, offsets, x, y);
    held_volume = options.free_volume ? volume_difference : options.volume_change;
    x = std::move(y);
    area = total_area(mesh, offsets, x);
    current_mean = working_measure.mean(mesh, transform_points(x, mesh.inverse_cell_matrix));
    chord = false;
    return true;
  };
  // Tangential sweeps, each taken only when it lowers the area; returns the
  // relative area change.
  auto sweep_layout = [&](int sweeps) {
    double change = 0.0;
    for (int sweep = 0; sweep < sweeps && options.tangential_sweeps; ++sweep) {
      Points z = tangential_sweep(mesh, offsets, x, _SWEEP_SHARE);
      if (!keeps_orientation(mesh, offsets, x, z)) break;
      const double swept_area = total_area(mesh, offsets, z);
      if (!(swept_area < area)) break;
      volume_difference += swept_volume(mesh, offsets, x, z);
      change += (area - swept_area) / area;
      area = swept_area;
      x = std::move(z);
    }
    return change;
  };
  PatternCachedLDLT solver;
  int adaptive_rounds = 0;
  // A split mesh is graded: its small masters beside larger triangles are no
  // spikes, and sliding them to their neighbours' centroid folds faces.
  double small_master_share = _SMALL_MASTER_SHARE;
  struct SplitState {
    PeriodicMesh mesh;
    Points x;
    double area, volume_difference, max_curvature;
    std::int64_t flips;
    int iterations;
    std::string stop_reason;
  };
  std::optional<SplitState> before_split;
  int level_iterations = 0;
  while (true) {
    level_iterations = 0;
    bool confirmed = false;
    chord = false;
    volume_shifts = 0;
    while (mesh.face_count() > 0 && level_iterations < options.max_iterations) {
      throw_if_interrupted(cancelled);
      NormalNewtonStep system(mesh, offsets, x, small_master_share);
      Points y;
      bool accepted = false, stationary = false, used_chord = false;
      double candidate_area = area;
      const double volume_target = held_volume - volume_difference;
      // A candidate is taken when it lowers the area without raising the
      // mean |H| (a step that lowers the area by creasing the mesh, spikes
      // at badly shaped triangles, raises it).
      enum class Verdict { accepted, stationary, creased, rejected };
      auto judge = [&](bool solved) {
        if (!solved || !keeps_orientation(mesh, offsets, x, y)) return Verdict::rejected;
        candidate_area = total_area(mesh, offsets, y);
        if (candidate_area < area) {
          const double candidate_mean = working_measure.mean(mesh, transform_points(y, mesh.inverse_cell_matrix));
          const double slack =
              subdivisions < planned_subdivisions ? _COARSE_MEAN_CURVATURE_SLACK : _MEAN_CURVATURE_SLACK;
          if (candidate_mean <= current_mean * (1.0 + slack)) {
            current_mean = candidate_mean;
            return Verdict::accepted;
          }
          return Verdict::creased;
        }
        // A surface the step leaves in place (to rounding) is converged.
        return candidate_area - area <= options.area_tolerance * area ? Verdict::stationary : Verdict::rejected;
      };
      // After an accepted step the last factorisation is tried first.
      if (chord && judge(system.solve_factorized(x, volume_target, 1.0, options.tangential_relaxation, solver, y)) ==
                       Verdict::accepted) {
        accepted = true;
        used_chord = true;
      }
      int creased = 0;
      while (!accepted && step >= _SMALLEST_STEP) {
        throw_if_interrupted(cancelled);
        const Verdict verdict =
            judge(system.solve(x, step * cell_scale2, volume_target, 1.0, options.tangential_relaxation, solver, y));
        if (verdict == Verdict::accepted) {
          accepted = true;
          break;
        }
        if (verdict == Verdict::stationary) {
          stationary = true;
          break;
        }
        // Shorter steps crease the mesh as well (the mean |H| they bring
        // hardly depends on the step): the level has done what it can.
        if (verdict == Verdict::creased && ++creased >= _MAX_CREASED_TRIALS) break;
        step *= 0.25;
      }
      chord = accepted;
      if (!accepted) {
        if (shift_volume()) continue;
        stop_reason = stationary ? "area_converged" : "step_not_improving";
        break;
      }
      ++iterations;
      ++level_iterations;
      volume_difference += swept_volume(mesh, offsets, x, y);
      double change = (area - candidate_area) / area;
      x = std::move(y);
      area = candidate_area;
      step = std::min(step * 2.0, _LARGEST_STEP);
      // The layout within the surface follows.
      change += sweep_layout(_TANGENTIAL_SWEEPS);
      // Flips follow a step with a new factorisation (the large moves) and
      // the converged surface; chord steps in between move little. A flip
      // pass that still lowers the area noticeably lets the steps go on.
      bool converged = change < options.area_tolerance;
      if (options.edge_flips && (!used_chord || converged)) {
        mesh.master_vertices = transform_points(x, mesh.inverse_cell_matrix);
        const EdgeFlipResult flipped = flip_edges_to_delaunay(mesh, 1);
        if (-flipped.area_change > options.area_tolerance * area) converged = false;
        if (flipped.flips > 0) {
          flips += flipped.flips;
          volume_difference += flipped.volume_change;
          area += flipped.area_change;
          offsets = corner_offsets(mesh);
          working_measure.forget();
          current_mean = working_measure.mean(mesh, mesh.master_vertices);
        }
      }
      emit(5 + std::min(90, static_cast<int>(90.0 * iterations / std::max(2 * options.max_iterations, 1))));
      // Chord steps settle the area long before the last masters settle
      // (their residual hardly shows in it): on the final mesh, a surface
      // that chord steps call converged gets one step with a new
      // factorisation before the refinement ends.
      if (converged && used_chord && subdivisions == planned_subdivisions && !confirmed) {
        converged = false;
        chord = false;
        confirmed = true;
      }
      if ((converged || change < _SETTLED_CHANGE || 2 * level_iterations >= options.max_iterations) &&
          shift_volume()) {
        continue;
      }
      if (converged) {
        stop_reason = "area_converged";
        break;
      }
    }
    // A split level whose steps took nothing, or ended above the area or
    // with a much larger |H| spike than before the split (the new masters still
    // off the surface), is undone: the surface before it is the better one.
    if (before_split) {
      working_measure.mean(mesh, transform_points(x, mesh.inverse_cell_matrix));
    }
    if (before_split && (level_iterations == 0 || !(area < before_split->area) ||
                         working_measure.last_max() > _SPLIT_SPIKE_GROWTH * before_split->max_curvature)) {
      mesh = std::move(before_split->mesh);
      x = std::move(before_split->x);
      offsets = corner_offsets(mesh);
      area = before_split->area;
      volume_difference = before_split->volume_difference;
      flips = before_split->flips;
      iterations = before_split->iterations;
      stop_reason = before_split->stop_reason;
      working_measure.forget();
      current_mean = working_measure.mean(mesh, transform_points(x, mesh.inverse_cell_matrix));
      adaptive_rounds = _MAX_ADAPTIVE_ROUNDS;
      small_master_share = _SMALL_MASTER_SHARE;
    }
    before_split.reset();
    if (subdivisions >= planned_subdivisions && adaptive_rounds < _MAX_ADAPTIVE_ROUNDS &&
        mesh.face_count() > 0 && 10 * mesh.face_count() < 9 * options.adaptive_faces) {
      // A split face makes about four and a half faces with its closure.
      const std::int64_t count =
          std::min(mesh.face_count() * 2 / 3, (2 * (options.adaptive_faces - mesh.face_count())) / 9);
      const std::vector<std::int64_t> marked = faces_to_split(mesh, offsets, x, count);
      if (!marked.empty()) {
        throw_if_interrupted(cancelled);
        ++adaptive_rounds;
        small_master_share = _SPLIT_SMALL_MASTER_SHARE;
        working_measure.mean(mesh, transform_points(x, mesh.inverse_cell_matrix));
        before_split.emplace(SplitState{mesh.copy(), x, area, volume_difference, working_measure.last_max(), flips,
                                        iterations, stop_reason});
        subdivide_onto_surface(mesh, x, marked);
        if (options.edge_flips) {
          const EdgeFlipResult flipped = flip_edges_to_delaunay(mesh);
          flips += flipped.flips;
          volume_difference += flipped.volume_change;
        }
        start_level();
        continue;
      }
    }
    if (subdivisions >= planned_subdivisions) {
      // A requested volume the steps never settled enough to reach.
      volume_shifts = 0;
      if (!options.free_volume) {
        while (shift_volume()) {
        }
      }
      break;
    }
    throw_if_interrupted(cancelled);
    subdivide_onto_surface(mesh, x);
    ++subdivisions;
    start_level();
  }
  mesh.master_vertices = transform_points(x, mesh.inverse_cell_matrix);

  const CurvatureAndError measure = _curvature_and_error(mesh);
  const CurvatureFigures after = curvature_figures(measure);
  TriangleMesh output = mesh.to_cell_mesh();
  output.point_data["absolute_mean_curvature"] = _map_periodic_field_to_mesh(mesh, measure.vertex_curvature, output);
  if (!has_consistent_winding(output.faces)) output.faces = _orient_indexed_faces(output.faces);
  const std::int64_t unmatched = unmatched_edges(PeriodicMesh::from_mesh(output, mesh.cell_matrix).topology());
  const std::int64_t euler_after = periodic_euler_characteristic(mesh);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  Record record;
  record["method"] = MINIMAL_SURFACE_METHOD;
  record["iterations"] = iterations;
  record["subdivisions"] = subdivisions;
  record["edge_flips"] = flips;
  record["area_before"] = area_before;
  record["area_after"] = area;
  record["mean_absolute_curvature_before"] = before.mean;
  record["mean_absolute_curvature_after"] = after.mean;
  record["max_absolute_curvature_before"] = before.max;
  record["max_absolute_curvature_after"] = after.max;
  record["volume_difference"] = volume_difference;
  record["euler_characteristic_before"] = euler_before;
  record["euler_characteristic_after"] = euler_after;
  record["working_faces"] = mesh.face_count();
  record["working_periodic_vertices"] = mesh.master_count();
  record["output_vertices"] = output.vertex_count();
  record["output_faces"] = output.face_count();
  record["unmatched_periodic_edges"] = unmatched;
  record["elapsed_seconds"] = elapsed;
  record["stop_reason"] = stop_reason;
  emit(100);
  return {std::move(mesh), std::move(output), std::move(record)};
}

MinimalSurfaceResult refine_minimal_surface(const TPS& surface, const MinimalSurfaceOptions& options,
                                            const ProgressCallback& progress, const CancellationQuery& cancelled) {
  if (!surface.is_smoothed() || !surface._smoothed_periodic_vertices || !surface._smoothed_periodic_faces ||
      !surface._smoothed_periodic_shifts) {
    throw std::invalid_argument("the surface must be smoothed before its minimal-surface refinement");
  }
  std::optional<IndexVector> regions = surface._smoothed_periodic_regions;
  if (regions && regions->size() != surface._smoothed_periodic_faces->rows()) regions.reset();
  const PeriodicMesh working(*surface._smoothed_periodic_vertices, *surface._smoothed_periodic_faces,
                             *surface._smoothed_periodic_shifts, surface.ocs, std::move(regions));
  return refine_minimal_surface(working, options, progress, cancelled);
}

}  // namespace vgr_v2
