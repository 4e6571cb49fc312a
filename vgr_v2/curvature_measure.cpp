#include "vgr_v2/curvature_measure.hpp"

#include <algorithm>
#include <cmath>

namespace vgr_v2 {
namespace {

struct Vec3 {
  double x, y, z;
};

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 neg(const Vec3& a) { return {-a.x, -a.y, -a.z}; }

// Fractional row vector times the cell matrix, in the same order as the
// mesh's own corner positions.
inline Vec3 to_cartesian(double x, double y, double z, const CellMatrix& m) {
  return {x * m(0, 0) + y * m(1, 0) + z * m(2, 0), x * m(0, 1) + y * m(1, 1) + z * m(2, 1),
          x * m(0, 2) + y * m(1, 2) + z * m(2, 2)};
}

inline Vec3 load(const double* p) { return {p[0], p[1], p[2]}; }

// Four interleaved running sums added up in a fixed order: shorter dependency
// chains than a single running sum, and the same result on every run.
struct PartialSums {
  double lane[4] = {0.0, 0.0, 0.0, 0.0};
  void add(std::size_t i, double x) { lane[i & 3u] += x; }
  double total() const { return (lane[0] + lane[1]) + (lane[2] + lane[3]); }
};

template <typename T>
std::size_t bytes_of(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

}  // namespace

CurvatureMeasure::CurvatureMeasure(const PeriodicMesh& periodic, const Topology& topology)
    : cell_(periodic.cell_matrix), masters_(periodic.master_count()), faces_(periodic.face_count()) {
  const auto F = static_cast<std::size_t>(faces_);
  corners_.resize(3 * F);
  shift_slot_.assign(F, -1);
  for (std::size_t f = 0; f < F; ++f) {
    bool shifted = false;
    for (int k = 0; k < 3; ++k) {
      corners_[3 * f + static_cast<std::size_t>(k)] =
          static_cast<std::int32_t>(periodic.faces(static_cast<Eigen::Index>(f), k));
    }
    for (int c = 0; c < 9; ++c) shifted = shifted || periodic.face_shifts(static_cast<Eigen::Index>(f), c) != 0;
    if (shifted) {
      shift_slot_[f] = static_cast<std::int32_t>(shift_table_.size() / 9);
      for (int c = 0; c < 9; ++c) {
        shift_table_.push_back(static_cast<double>(periodic.face_shifts(static_cast<Eigen::Index>(f), c)));
      }
    }
  }

  // Manifold edges in ascending id order; each slot knows its manifold edge,
  // and the slot of the edge's first occurrence supplies its length.
  manifold_edges_ = topology.manifold_edge_ids.size();
  const auto K = static_cast<std::size_t>(manifold_edges_);
  std::vector<std::int32_t> manifold_index(static_cast<std::size_t>(topology.edge_counts.size()), -1);
  edge_faces_.resize(2 * K);
  for (std::size_t k = 0; k < K; ++k) {
    manifold_index[static_cast<std::size_t>(topology.manifold_edge_ids(static_cast<Eigen::Index>(k)))] =
        static_cast<std::int32_t>(k);
    edge_faces_[2 * k] = static_cast<std::int32_t>(topology.adjacency(static_cast<Eigen::Index>(k), 0));
    edge_faces_[2 * k + 1] = static_cast<std::int32_t>(topology.adjacency(static_cast<Eigen::Index>(k), 1));
  }
  slot_manifold_.resize(3 * F);
  length_slots_.assign(F, 0);
  for (std::size_t f = 0; f < F; ++f) {
    for (int s = 0; s < 3; ++s) {
      const auto edge = topology.face_edge_ids(static_cast<Eigen::Index>(f), s);
      slot_manifold_[3 * f + static_cast<std::size_t>(s)] = manifold_index[static_cast<std::size_t>(edge)];
    }
  }
  for (std::size_t k = 0; k < K; ++k) {
    const auto edge = topology.manifold_edge_ids(static_cast<Eigen::Index>(k));
    const auto occurrence = topology.first_occurrences(edge);
    length_slots_[static_cast<std::size_t>(occurrence / 3)] |= static_cast<std::uint8_t>(1u << (occurrence % 3));
  }

  cartesian_.resize(3 * static_cast<std::size_t>(masters_));
  accumulated_.resize(5 * static_cast<std::size_t>(masters_));
  normal_area_.resize(4 * F);
  edge_length_.resize(K);
  edge_jump_.resize(K);
  normal_error_.resize(F);
}

std::size_t CurvatureMeasure::working_bytes() const {
  return bytes_of(corners_) + bytes_of(shift_slot_) + bytes_of(shift_table_) + bytes_of(slot_manifold_) +
         bytes_of(length_slots_) + bytes_of(edge_faces_) + bytes_of(cartesian_) + bytes_of(accumulated_) + bytes_of(normal_area_) +
         bytes_of(edge_length_) + bytes_of(edge_jump_) + bytes_of(normal_error_);
}

void CurvatureMeasure::measure(const Points& master_vertices, CurvatureAndError& out) {
  const auto M = static_cast<std::size_t>(masters_);
  const auto F = static_cast<std::size_t>(faces_);
  const auto K = static_cast<std::size_t>(manifold_edges_);
  out.laplacian.resize(masters_, 3);
  out.weight_sum.resize(masters_);
  out.vertex_area.resize(masters_);
  out.vertex_curvature.resize(masters_);
  out.face_score.resize(faces_);

  const double* fractional = master_vertices.data();
  for (std::size_t i = 0; i < M; ++i) {
    const Vec3 p = to_cartesian(fractional[3 * i], fractional[3 * i + 1], fractional[3 * i + 2], cell_);
    cartesian_[3 * i] = p.x;
    cartesian_[3 * i + 1] = p.y;
    cartesian_[3 * i + 2] = p.z;
  }

  std::fill(accumulated_.begin(), accumulated_.end(), 0.0);
  double* acc = accumulated_.data();
  const double* cart = cartesian_.data();

  // Faces: cotangent weights, Laplacian, areas, unit normals, edge lengths.
  for (std::size_t f = 0; f < F; ++f) {
    const std::size_t m0 = static_cast<std::size_t>(corners_[3 * f]);
    const std::size_t m1 = static_cast<std::size_t>(corners_[3 * f + 1]);
    const std::size_t m2 = static_cast<std::size_t>(corners_[3 * f + 2]);
    Vec3 p0, p1, p2;
    const std::int32_t slot = shift_slot_[f];
    if (slot < 0) {
      p0 = load(cart + 3 * m0);
      p1 = load(cart + 3 * m1);
      p2 = load(cart + 3 * m2);
    } else {
      const double* s = shift_table_.data() + 9 * static_cast<std::size_t>(slot);
      const double* q0 = fractional + 3 * m0;
      const double* q1 = fractional + 3 * m1;
      const double* q2 = fractional + 3 * m2;
      p0 = to_cartesian(q0[0] + s[0], q0[1] + s[1], q0[2] + s[2], cell_);
      p1 = to_cartesian(q1[0] + s[3], q1[1] + s[4], q1[2] + s[5], cell_);
      p2 = to_cartesian(q2[0] + s[6], q2[1] + s[7], q2[2] + s[8], cell_);
    }
    const Vec3 d01 = sub(p1, p0);  // p1 - p0
    const Vec3 d12 = sub(p2, p1);  // p2 - p1
    const Vec3 d20 = sub(p0, p2);  // p0 - p2
    const Vec3 e2 = neg(d20);      // p2 - p0, exactly
    const Vec3 n = cross(d01, e2);
    const double a2 = std::sqrt(dot(n, n));
    const double third_area = a2 / 6.0;
    double* na = normal_area_.data() + 4 * f;
    double w0 = 0.0, w1 = 0.0, w2 = 0.0;
    if (a2 > EPS) {
      w0 = dot(d01, e2) / a2;
      w1 = dot(d12, neg(d01)) / a2;
      w2 = dot(d20, neg(d12)) / a2;
      na[0] = n.x / a2;
      na[1] = n.y / a2;
      na[2] = n.z / a2;
    } else {
      // A degenerate face has zero weights (the divisor is infinite).
      na[0] = na[1] = na[2] = 0.0;
    }
    // Corner 0 weighs edge (1, 2), corner 1 edge (2, 0), corner 2 edge (0, 1);
    // each master takes its two terms of this face at once.
    const double a0 = std::fabs(w0), a1 = std::fabs(w1), a2w = std::fabs(w2);
    double* s0 = acc + 5 * m0;
    s0[0] += w2 * d01.x - w1 * d20.x;
    s0[1] += w2 * d01.y - w1 * d20.y;
    s0[2] += w2 * d01.z - w1 * d20.z;
    s0[3] += a1 + a2w;
    s0[4] += third_area;
    double* s1 = acc + 5 * m1;
    s1[0] += w0 * d12.x - w2 * d01.x;
    s1[1] += w0 * d12.y - w2 * d01.y;
    s1[2] += w0 * d12.z - w2 * d01.z;
    s1[3] += a0 + a2w;
    s1[4] += third_area;
    double* s2 = acc + 5 * m2;
    s2[0] += w1 * d20.x - w0 * d12.x;
    s2[1] += w1 * d20.y - w0 * d12.y;
    s2[2] += w1 * d20.z - w0 * d12.z;
    s2[3] += a0 + a1;
    s2[4] += third_area;
    na[3] = a2 / 2.0;
    const std::uint8_t lengths = length_slots_[f];
    if (lengths != 0) {
      const std::int32_t* edges = slot_manifold_.data() + 3 * f;
      if (lengths & 1u) edge_length_[static_cast<std::size_t>(edges[0])] = std::sqrt(dot(d01, d01));
      if (lengths & 2u) edge_length_[static_cast<std::size_t>(edges[1])] = std::sqrt(dot(d12, d12));
      if (lengths & 4u) edge_length_[static_cast<std::size_t>(edges[2])] = std::sqrt(dot(d20, d20));
    }
  }

  // Masters: |H| and the area-weighted mean and RMS over the valid ones.
  double* lap = out.laplacian.data();
  double* weight_sum = out.weight_sum.data();
  double* area = out.vertex_area.data();
  double* curvature = out.vertex_curvature.data();
  PartialSums total_area, weighted, weighted_squares;
  for (std::size_t i = 0; i < M; ++i) {
    const double* a = acc + 5 * i;
    lap[3 * i] = a[0];
    lap[3 * i + 1] = a[1];
    lap[3 * i + 2] = a[2];
    weight_sum[i] = a[3];
    area[i] = a[4];
    double h = 0.0;
    if (a[4] > EPS) {
      h = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) / (4.0 * a[4]);
      total_area.add(i, a[4]);
      weighted.add(i, a[4] * h);
      weighted_squares.add(i, a[4] * (h * h));
    }
    curvature[i] = h;
  }
  const double area_sum = total_area.total();
  if (area_sum > EPS) {
    out.mean_absolute_curvature = weighted.total() / area_sum;
    out.rms_curvature = std::sqrt(weighted_squares.total() / area_sum);
  } else {
    out.mean_absolute_curvature = 0.0;
    out.rms_curvature = 0.0;
  }

  // Manifold edges: normal jump, weighted by the edge length.
  PartialSums total_length, weighted_jump;
  for (std::size_t k = 0; k < K; ++k) {
    const double* na = normal_area_.data() + 4 * static_cast<std::size_t>(edge_faces_[2 * k]);
    const double* nb = normal_area_.data() + 4 * static_cast<std::size_t>(edge_faces_[2 * k + 1]);
    const double c = std::clamp(na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2], -1.0, 1.0);
    const double jump = 1.0 - std::fabs(c);
    edge_jump_[k] = jump;
    const double length = edge_length_[k];
    weighted_jump.add(k, length * jump);
    total_length.add(k, length);
  }
  const double length_sum = total_length.total();
  out.normal_jump_rms = length_sum > EPS ? std::sqrt(2.0 * weighted_jump.total() / length_sum) : 0.0;

  // Faces: curvature error and normal error, then their shares.
  double* score = out.face_score.data();
  PartialSums curvature_totals, normal_totals;
  for (std::size_t f = 0; f < F; ++f) {
    const double face_area = normal_area_[4 * f + 3];
    const double h0 = curvature[corners_[3 * f]];
    const double h1 = curvature[corners_[3 * f + 1]];
    const double h2 = curvature[corners_[3 * f + 2]];
    const double curvature_error = face_area * ((h0 * h0 + h1 * h1 + h2 * h2) / 3.0);
    double jumps = 0.0;
    int count = 0;
    for (int s = 0; s < 3; ++s) {
      const std::int32_t k = slot_manifold_[3 * f + static_cast<std::size_t>(s)];
      if (k >= 0) {
        jumps += edge_jump_[static_cast<std::size_t>(k)];
        ++count;
      }
    }
    const double normal_error = count > 0 ? face_area * (jumps / count) : 0.0;
    score[f] = curvature_error;
    normal_error_[f] = normal_error;
    curvature_totals.add(f, curvature_error);
    normal_totals.add(f, normal_error);
  }
  const double curvature_total = curvature_totals.total(), normal_total = normal_totals.total();
  const bool use_curvature = curvature_total > EPS;
  const bool use_normal = normal_total > EPS;
  for (std::size_t f = 0; f < F; ++f) {
    double s = 0.0;
    if (use_curvature) s = score[f] / curvature_total;
    if (use_normal) s += normal_error_[f] / normal_total;
    score[f] = s;
  }
}

CurvatureAndError _curvature_and_error(const PeriodicMesh& periodic, const Topology& topology) {
  CurvatureMeasure measure(periodic, topology);
  CurvatureAndError result;
  measure.measure(periodic.master_vertices, result);
  return result;
}

CurvatureAndError _curvature_and_error(const PeriodicMesh& periodic) {
  return _curvature_and_error(periodic, periodic.topology());
}

}  // namespace vgr_v2
