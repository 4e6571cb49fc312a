#include "vgr_v2/curvature_measure.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vgr_v2/threads.hpp"

// The arithmetic below is written as straight-line loops over small blocks so
// that the compiler can run several faces per instruction. The file is built
// without floating-point contraction, so every vector lane performs exactly
// the operations of the scalar code, in the same order: all clones give the
// same bits. Where the target supports it, an AVX2 clone is chosen at run time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(VGR_MEASURE_BASELINE_ONLY)
#define VGR_MEASURE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VGR_MEASURE_CLONES
#endif

namespace vgr_v2 {
namespace {

// Faces, masters and edges are processed in blocks of this many.
constexpr std::size_t B = 64;

// Record of one internal master: Cartesian position, Laplacian, weight sum, area.
constexpr std::size_t R = 8;
constexpr std::size_t kLap = 0, kWeight = 3, kPos = 4, kArea = 7;

// Fractional row vector times the cell matrix, in the same order as the
// mesh's own corner positions.
inline void to_cartesian(double x, double y, double z, const CellMatrix& m, double* out) {
  out[0] = x * m(0, 0) + y * m(1, 0) + z * m(2, 0);
  out[1] = x * m(0, 1) + y * m(1, 1) + z * m(2, 1);
  out[2] = x * m(0, 2) + y * m(1, 2) + z * m(2, 2);
}

// Chunks of the fixed split (multiples of B): the split depends only on the
// mesh, never on the thread count. Faces go in chunks of
// CURVATURE_MEASURE_FACE_CHUNK unless the constructor is told otherwise.
constexpr std::size_t MASTER_CHUNK = 1024;
constexpr std::size_t EDGE_CHUNK = 2048;

std::size_t chunks_of(std::size_t n, std::size_t chunk) { return (n + chunk - 1) / chunk; }

template <typename T>
std::size_t bytes_of(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// One block of faces: per-corner contributions and per-face values.
struct FaceBlock {
  double lap[9][B];  // Laplacian contribution to the master of corner 0, 1, 2
  double weight[3][B];
  double third[B];   // A2 / 6
  double half[B];    // A2 / 2
  double normal[3][B];
  double squared[3][B];  // squared slot lengths
};

// The arithmetic of face i of a block from its corner positions p (x, y, z
// of corners 0, 1, 2). The vector loop and the scalar path for faces across
// the cell boundary share it, so both give the same bits.
inline void face_values(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2,
                        double z2, FaceBlock& b, std::size_t i) {
  const double ax = x1 - x0, ay = y1 - y0, az = z1 - z0;  // p1 - p0
  const double bx = x2 - x1, by = y2 - y1, bz = z2 - z1;  // p2 - p1
  const double cx = x0 - x2, cy = y0 - y2, cz = z0 - z2;  // p0 - p2
  const double ex = -cx, ey = -cy, ez = -cz;               // p2 - p0, exactly
  const double nx = ay * ez - az * ey, ny = az * ex - ax * ez, nz = ax * ey - ay * ex;
  const double a2 = std::sqrt(nx * nx + ny * ny + nz * nz);
  // A degenerate face has zero weights and normal (the divisor is infinite);
  // the quotients are formed anyway and dropped, which keeps the loop free
  // of branches.
  const bool valid = a2 > EPS;
  const double q0 = (ax * ex + ay * ey + az * ez) / a2;
  const double q1 = (bx * -ax + by * -ay + bz * -az) / a2;
  const double q2 = (cx * -bx + cy * -by + cz * -bz) / a2;
  const double qx = nx / a2, qy = ny / a2, qz = nz / a2;
  const double w0 = valid ? q0 : 0.0, w1 = valid ? q1 : 0.0, w2 = valid ? q2 : 0.0;
  b.normal[0][i] = valid ? qx : 0.0;
  b.normal[1][i] = valid ? qy : 0.0;
  b.normal[2][i] = valid ? qz : 0.0;
  // Corner 0 weighs edge (1, 2), corner 1 edge (2, 0), corner 2 edge (0, 1);
  // each master takes its two terms of this face at once.
  b.lap[0][i] = w2 * ax - w1 * cx;
  b.lap[1][i] = w2 * ay - w1 * cy;
  b.lap[2][i] = w2 * az - w1 * cz;
  b.lap[3][i] = w0 * bx - w2 * ax;
  b.lap[4][i] = w0 * by - w2 * ay;
  b.lap[5][i] = w0 * bz - w2 * az;
  b.lap[6][i] = w1 * cx - w0 * bx;
  b.lap[7][i] = w1 * cy - w0 * by;
  b.lap[8][i] = w1 * cz - w0 * bz;
  const double f0 = std::fabs(w0), f1 = std::fabs(w1), f2 = std::fabs(w2);
  b.weight[0][i] = f1 + f2;
  b.weight[1][i] = f0 + f2;
  b.weight[2][i] = f0 + f1;
  b.third[i] = a2 / 6.0;
  b.half[i] = a2 / 2.0;
  b.squared[0][i] = ax * ax + ay * ay + az * az;
  b.squared[1][i] = bx * bx + by * by + bz * bz;
  b.squared[2][i] = cx * cx + cy * cy + cz * cz;
}

// Faces of one block at the stored positions of their masters (records of
// R doubles); faces with shifted corners are redone afterwards.
VGR_MEASURE_CLONES void face_kernel(const double (&p)[9][B], std::size_t n, FaceBlock& b) {
  for (std::size_t i = 0; i < n; ++i) {
    face_values(p[0][i], p[1][i], p[2][i], p[3][i], p[4][i], p[5][i], p[6][i], p[7][i], p[8][i], b, i);
  }
}

// Adds each face's contributions to its three masters, in face order and
// corner order. Laplacian and weight sum of a master are one 4-vector; the
// lanes are added independently, exactly as four scalar additions.
typedef double Double4 __attribute__((vector_size(32)));

VGR_MEASURE_CLONES void scatter_kernel(const FaceBlock& b, const std::int32_t* __restrict corners, std::size_t n,
                                       double* __restrict md, double* __restrict fd) {
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      double* r = md + R * static_cast<std::size_t>(corners[3 * i + k]);
      const Double4 add = {b.lap[3 * k][i], b.lap[3 * k + 1][i], b.lap[3 * k + 2][i], b.weight[k][i]};
      Double4 sum;
      std::memcpy(&sum, r + kLap, sizeof sum);
      sum += add;
      std::memcpy(r + kLap, &sum, sizeof sum);
      r[kArea] += b.third[i];
    }
    fd[4 * i] = b.normal[0][i];
    fd[4 * i + 1] = b.normal[1][i];
    fd[4 * i + 2] = b.normal[2][i];
    fd[4 * i + 3] = b.half[i];
  }
}

VGR_MEASURE_CLONES void sqrt_kernel(double* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) x[i] = std::sqrt(x[i]);
}

// One block of masters in original order: the output arrays, |H| for the
// caller to place in internal order, and the terms of the three sums.
VGR_MEASURE_CLONES void master_kernel(const double* __restrict md, const std::int32_t* __restrict internal,
                                      std::size_t n, double* __restrict lap, double* __restrict weight_sum,
                                      double* __restrict area, double* __restrict curvature,
                                      double* __restrict valid_area, double* __restrict weighted,
                                      double* __restrict weighted_squares) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = R * static_cast<std::size_t>(internal[i]);
    const double lx = md[r + kLap], ly = md[r + kLap + 1], lz = md[r + kLap + 2], a = md[r + kArea];
    lap[3 * i] = lx;
    lap[3 * i + 1] = ly;
    lap[3 * i + 2] = lz;
    weight_sum[i] = md[r + kWeight];
    area[i] = a;
    const bool valid = a > EPS;
    const double q = std::sqrt(lx * lx + ly * ly + lz * lz) / (4.0 * a);
    const double h = valid ? q : 0.0;
    curvature[i] = h;
    valid_area[i] = valid ? a : 0.0;
    weighted[i] = valid ? a * h : 0.0;
    weighted_squares[i] = valid ? a * (h * h) : 0.0;
  }
}

// Manifold edges: the normal jump and the length-weighted jump.
VGR_MEASURE_CLONES void edge_kernel(const double* __restrict fd, const std::int32_t* __restrict faces,
                                    const double* __restrict length, std::size_t n, double* __restrict jumps,
                                    double* __restrict weighted) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = 4 * static_cast<std::size_t>(faces[2 * i]);
    const std::size_t c = 4 * static_cast<std::size_t>(faces[2 * i + 1]);
    const double d = fd[a] * fd[c] + fd[a + 1] * fd[c + 1] + fd[a + 2] * fd[c + 2];
    const double clamped = std::min(std::max(d, -1.0), 1.0);
    const double jump = 1.0 - std::fabs(clamped);
    jumps[i] = jump;
    weighted[i] = length[i] * jump;
  }
}

// Faces: curvature error and normal error.
VGR_MEASURE_CLONES void error_kernel(const double* __restrict fd, const double* __restrict curvature,
                                     const double* __restrict jump, const std::int32_t* __restrict corners,
                                     const std::int32_t* __restrict slots, const std::uint8_t* __restrict counts,
                                     std::size_t n, double* __restrict curvature_error,
                                     double* __restrict normal_error) {
  for (std::size_t i = 0; i < n; ++i) {
    const double area = fd[4 * i + 3];
    const double h0 = curvature[corners[3 * i]], h1 = curvature[corners[3 * i + 1]],
                 h2 = curvature[corners[3 * i + 2]];
    curvature_error[i] = area * ((h0 * h0 + h1 * h1 + h2 * h2) / 3.0);
    // Slots without a manifold edge carry a jump of +0, which leaves the
    // sum of the others unchanged.
    const double jumps = jump[slots[3 * i]] + jump[slots[3 * i + 1]] + jump[slots[3 * i + 2]];
    const double count = static_cast<double>(counts[i]);
    const double q = area * (jumps / count);
    normal_error[i] = count > 0.0 ? q : 0.0;
  }
}

// The sums of the measure: entry i goes to running sum i mod 4, the four are
// added up as (0 + 1) + (2 + 3). Four chains are shorter than one, and the
// order is fixed, so every run and every thread count gives the same bits.
// Two and three arrays at once keep more chains in flight.
VGR_MEASURE_CLONES void lane_totals(const double* __restrict a, const double* __restrict b, std::size_t n,
                                    double* totals) {
  double la[4] = {0.0, 0.0, 0.0, 0.0}, lb[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (std::size_t l = 0; l < 4; ++l) {
      la[l] += a[i + l];
      lb[l] += b[i + l];
    }
  }
  for (; i < n; ++i) {
    la[i % 4] += a[i];
    lb[i % 4] += b[i];
  }
  totals[0] = (la[0] + la[1]) + (la[2] + la[3]);
  totals[1] = (lb[0] + lb[1]) + (lb[2] + lb[3]);
}

VGR_MEASURE_CLONES void lane_totals(const double* __restrict a, const double* __restrict b,
                                    const double* __restrict c, std::size_t n, double* totals) {
  double la[4] = {0.0, 0.0, 0.0, 0.0}, lb[4] = {0.0, 0.0, 0.0, 0.0}, lc[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (std::size_t l = 0; l < 4; ++l) {
      la[l] += a[i + l];
      lb[l] += b[i + l];
      lc[l] += c[i + l];
    }
  }
  for (; i < n; ++i) {
    la[i % 4] += a[i];
    lb[i % 4] += b[i];
    lc[i % 4] += c[i];
  }
  totals[0] = (la[0] + la[1]) + (la[2] + la[3]);
  totals[1] = (lb[0] + lb[1]) + (lb[2] + lb[3]);
  totals[2] = (lc[0] + lc[1]) + (lc[2] + lc[3]);
}

VGR_MEASURE_CLONES void score_kernel(double* score, const double* normal_error, std::size_t n,
                                     double curvature_total, double normal_total, bool use_curvature,
                                     bool use_normal) {
  if (use_curvature && use_normal) {
    for (std::size_t f = 0; f < n; ++f) score[f] = score[f] / curvature_total + normal_error[f] / normal_total;
  } else if (use_curvature) {
    for (std::size_t f = 0; f < n; ++f) score[f] = score[f] / curvature_total;
  } else if (use_normal) {
    for (std::size_t f = 0; f < n; ++f) score[f] = 0.0 + normal_error[f] / normal_total;
  } else {
    for (std::size_t f = 0; f < n; ++f) score[f] = 0.0;
  }
}

}  // namespace

// Below this many faces per thread, waking the threads of a pool costs more
// than they save (a measure of 8192 faces takes about 0.2 ms on one thread).
constexpr std::int64_t MIN_FACES_PER_THREAD = 8192;

CurvatureMeasure::CurvatureMeasure(const PeriodicMesh& periodic, const Topology& topology)
    : CurvatureMeasure(periodic, topology,
                       static_cast<int>(std::clamp<std::int64_t>(periodic.face_count() / MIN_FACES_PER_THREAD, 1,
                                                                 thread_count()))) {}

CurvatureMeasure::CurvatureMeasure(const PeriodicMesh& periodic, const Topology& topology, int threads,
                                   std::size_t face_chunk)
    : cell_(periodic.cell_matrix), masters_(periodic.master_count()), faces_(periodic.face_count()) {
  const auto F = static_cast<std::size_t>(faces_);
  const auto M = static_cast<std::size_t>(masters_);
  // One thread needs no split: a single chunk keeps nothing apart.
  const std::size_t requested_chunk = std::max<std::size_t>(1, chunks_of(face_chunk, B)) * B;
  const std::size_t useful = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                   chunks_of(F, requested_chunk));
  const std::size_t FACE_CHUNK = useful > 1 ? requested_chunk : std::max<std::size_t>(1, chunks_of(F, B)) * B;
  face_chunk_ = FACE_CHUNK;
  face_chunks_ = chunks_of(F, FACE_CHUNK);
  master_chunks_ = chunks_of(M, MASTER_CHUNK);

  // Internal master order: first use by the faces, unused masters last. The
  // chunk of its first face owns a master: that chunk adds to it directly.
  internal_of_.assign(M, -1);
  external_of_.reserve(M);
  std::vector<std::int32_t> owner;
  owner.reserve(M);
  for (std::size_t f = 0; f < F; ++f) {
    for (int k = 0; k < 3; ++k) {
      const auto m = static_cast<std::size_t>(periodic.faces(static_cast<Eigen::Index>(f), k));
      if (internal_of_[m] < 0) {
        internal_of_[m] = static_cast<std::int32_t>(external_of_.size());
        external_of_.push_back(static_cast<std::int32_t>(m));
        owner.push_back(static_cast<std::int32_t>(f / FACE_CHUNK));
      }
    }
  }
  for (std::size_t m = 0; m < M; ++m) {
    if (internal_of_[m] < 0) {
      internal_of_[m] = static_cast<std::int32_t>(external_of_.size());
      external_of_.push_back(static_cast<std::int32_t>(m));
      owner.push_back(-1);
    }
  }

  corners_.resize(3 * F);
  targets_.resize(3 * F);
  deferred_begin_.assign(face_chunks_ + 1, 0);
  deferred_offsets_.assign(M + 1, 0);
  shifted_begin_.assign(face_chunks_ + 1, 0);
  std::int32_t deferred = 0;
  for (std::size_t f = 0; f < F; ++f) {
    const auto chunk = static_cast<std::int32_t>(f / FACE_CHUNK);
    if (f % FACE_CHUNK == 0) {
      deferred_begin_[static_cast<std::size_t>(chunk)] = deferred;
      shifted_begin_[static_cast<std::size_t>(chunk)] = static_cast<std::int32_t>(shifted_faces_.size());
    }
    bool shifted = false;
    for (int k = 0; k < 3; ++k) {
      const auto m = static_cast<std::size_t>(periodic.faces(static_cast<Eigen::Index>(f), k));
      const std::int32_t j = internal_of_[m];
      corners_[3 * f + static_cast<std::size_t>(k)] = j;
      if (owner[static_cast<std::size_t>(j)] == chunk) {
        targets_[3 * f + static_cast<std::size_t>(k)] = j;
      } else {
        targets_[3 * f + static_cast<std::size_t>(k)] = static_cast<std::int32_t>(M) + deferred++;
        ++deferred_offsets_[static_cast<std::size_t>(j) + 1];
      }
    }
    for (int c = 0; c < 9; ++c) shifted = shifted || periodic.face_shifts(static_cast<Eigen::Index>(f), c) != 0;
    if (shifted) {
      shifted_faces_.push_back(static_cast<std::int32_t>(f));
      for (int c = 0; c < 9; ++c) {
        shift_table_.push_back(static_cast<double>(periodic.face_shifts(static_cast<Eigen::Index>(f), c)));
      }
    }
  }
  deferred_begin_[face_chunks_] = deferred;
  shifted_begin_[face_chunks_] = static_cast<std::int32_t>(shifted_faces_.size());
  // Each master's deferred records in face and corner order.
  for (std::size_t j = 0; j < M; ++j) deferred_offsets_[j + 1] += deferred_offsets_[j];
  deferred_records_.resize(static_cast<std::size_t>(deferred));
  {
    std::vector<std::int32_t> fill(deferred_offsets_.begin(), deferred_offsets_.end() - 1);
    for (std::size_t o = 0; o < 3 * F; ++o) {
      const std::int32_t t = targets_[o];
      if (t >= static_cast<std::int32_t>(M)) {
        deferred_records_[static_cast<std::size_t>(fill[static_cast<std::size_t>(corners_[o])]++)] = t;
      }
    }
  }

  // Manifold edges in ascending id order; each slot knows its manifold edge,
  // and the slot of the edge's first occurrence supplies its length.
  manifold_edges_ = topology.manifold_edge_ids.size();
  const auto K = static_cast<std::size_t>(manifold_edges_);
  edge_chunks_ = chunks_of(K, EDGE_CHUNK);
  std::vector<std::int32_t> manifold_index(static_cast<std::size_t>(topology.edge_counts.size()), -1);
  edge_faces_.resize(2 * K);
  for (std::size_t k = 0; k < K; ++k) {
    manifold_index[static_cast<std::size_t>(topology.manifold_edge_ids(static_cast<Eigen::Index>(k)))] =
        static_cast<std::int32_t>(k);
    edge_faces_[2 * k] = static_cast<std::int32_t>(topology.adjacency(static_cast<Eigen::Index>(k), 0));
    edge_faces_[2 * k + 1] = static_cast<std::int32_t>(topology.adjacency(static_cast<Eigen::Index>(k), 1));
  }
  slot_edges_.resize(3 * F);
  manifold_slots_.assign(F, 0);
  for (std::size_t f = 0; f < F; ++f) {
    for (int s = 0; s < 3; ++s) {
      const auto edge = topology.face_edge_ids(static_cast<Eigen::Index>(f), s);
      const std::int32_t k = manifold_index[static_cast<std::size_t>(edge)];
      slot_edges_[3 * f + static_cast<std::size_t>(s)] = k < 0 ? static_cast<std::int32_t>(K) : k;
      if (k >= 0) ++manifold_slots_[f];
    }
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> occurrences(K);
  for (std::size_t k = 0; k < K; ++k) {
    const auto edge = topology.manifold_edge_ids(static_cast<Eigen::Index>(k));
    occurrences[k] = {static_cast<std::int32_t>(topology.first_occurrences(edge)), static_cast<std::int32_t>(k)};
  }
  std::sort(occurrences.begin(), occurrences.end());
  length_occurrences_.resize(K);
  length_edges_.resize(K);
  for (std::size_t k = 0; k < K; ++k) {
    length_occurrences_[k] = occurrences[k].first;
    length_edges_[k] = occurrences[k].second;
  }
  length_begin_.resize(face_chunks_ + 1);
  for (std::size_t c = 0; c <= face_chunks_; ++c) {
    const auto first_occurrence = static_cast<std::int32_t>(3 * std::min(F, c * FACE_CHUNK));
    length_begin_[c] = static_cast<std::int32_t>(
        std::lower_bound(length_occurrences_.begin(), length_occurrences_.end(), first_occurrence) -
        length_occurrences_.begin());
  }

  master_data_.resize(R * (M + static_cast<std::size_t>(deferred)));
  master_terms_.resize(3 * M);
  curvature_.resize(M);
  face_data_.resize(4 * F);
  edge_length_.resize(K);
  edge_terms_.resize(K);
  edge_jump_.assign(K + 1, 0.0);
  normal_error_.resize(F);

  // More threads than face chunks would have nothing to do.
  if (useful > 1) pool_ = std::make_unique<ThreadPool>(static_cast<int>(useful));
}

std::size_t CurvatureMeasure::working_bytes() const {
  return bytes_of(external_of_) + bytes_of(internal_of_) + bytes_of(corners_) + bytes_of(shifted_faces_) +
         bytes_of(shift_table_) + bytes_of(length_occurrences_) + bytes_of(length_edges_) + bytes_of(slot_edges_) +
         bytes_of(manifold_slots_) + bytes_of(edge_faces_) + bytes_of(targets_) + bytes_of(deferred_begin_) +
         bytes_of(deferred_offsets_) + bytes_of(deferred_records_) + bytes_of(shifted_begin_) +
         bytes_of(length_begin_) + bytes_of(master_data_) + bytes_of(master_terms_) + bytes_of(curvature_) +
         bytes_of(face_data_) + bytes_of(edge_length_) + bytes_of(edge_terms_) + bytes_of(edge_jump_) +
         bytes_of(normal_error_);
}

template <typename Body>
void CurvatureMeasure::parallel(std::size_t tasks, Body&& body) {
  if (pool_) {
    pool_->run(tasks, body);
  } else {
    for (std::size_t t = 0; t < tasks; ++t) body(t);
  }
}

void CurvatureMeasure::position_chunk(std::size_t chunk, const double* fractional) {
  const std::size_t end = std::min(static_cast<std::size_t>(masters_), (chunk + 1) * MASTER_CHUNK);
  double* md = master_data_.data();
  for (std::size_t j = chunk * MASTER_CHUNK; j < end; ++j) {
    const auto i = static_cast<std::size_t>(external_of_[j]);
    double* r = md + R * j;
    for (std::size_t c = 0; c < R; ++c) r[c] = 0.0;
    to_cartesian(fractional[3 * i], fractional[3 * i + 1], fractional[3 * i + 2], cell_, r + kPos);
  }
}

void CurvatureMeasure::face_chunk(std::size_t chunk, const double* fractional) {
  const auto F = static_cast<std::size_t>(faces_);
  const std::size_t begin = chunk * face_chunk_, end = std::min(F, begin + face_chunk_);
  double* md = master_data_.data();
  const std::size_t first_deferred = static_cast<std::size_t>(masters_) +
                                     static_cast<std::size_t>(deferred_begin_[chunk]);
  const std::size_t last_deferred = static_cast<std::size_t>(masters_) +
                                    static_cast<std::size_t>(deferred_begin_[chunk + 1]);
  std::fill(md + R * first_deferred, md + R * last_deferred, 0.0);

  FaceBlock b{};
  double p[9][B];
  double lengths[3 * B];
  const std::int32_t* corners = corners_.data();
  auto next_shifted = static_cast<std::size_t>(shifted_begin_[chunk]);
  auto next_length = static_cast<std::size_t>(length_begin_[chunk]);
  for (std::size_t f0 = begin; f0 < end; f0 += B) {
    const std::size_t n = std::min(B, end - f0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t* c = corners + 3 * (f0 + i);
      for (std::size_t k = 0; k < 3; ++k) {
        const double* r = md + R * static_cast<std::size_t>(c[k]) + kPos;
        p[3 * k][i] = r[0];
        p[3 * k + 1][i] = r[1];
        p[3 * k + 2][i] = r[2];
      }
    }
    face_kernel(p, n, b);
    // Faces across the cell boundary: corner position = (master + shift) x cell.
    for (; next_shifted < shifted_faces_.size() && static_cast<std::size_t>(shifted_faces_[next_shifted]) < f0 + n;
         ++next_shifted) {
      const auto f = static_cast<std::size_t>(shifted_faces_[next_shifted]);
      const double* s = shift_table_.data() + 9 * next_shifted;
      double c[9];
      for (std::size_t k = 0; k < 3; ++k) {
        const auto m = static_cast<std::size_t>(external_of_[static_cast<std::size_t>(corners[3 * f + k])]);
        const double* q = fractional + 3 * m;
        to_cartesian(q[0] + s[3 * k], q[1] + s[3 * k + 1], q[2] + s[3 * k + 2], cell_, c + 3 * k);
      }
      face_values(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], b, f - f0);
    }

    scatter_kernel(b, targets_.data() + 3 * f0, n, md, face_data_.data() + 4 * f0);

    // Lengths of the manifold edges whose first occurrence is in this block.
    const std::size_t first_length = next_length;
    std::size_t count = 0;
    const auto end_occurrence = static_cast<std::int32_t>(3 * (f0 + n));
    for (; next_length < length_occurrences_.size() && length_occurrences_[next_length] < end_occurrence;
         ++next_length) {
      const auto o = static_cast<std::size_t>(length_occurrences_[next_length]);
      lengths[count++] = b.squared[o % 3][o / 3 - f0];
    }
    sqrt_kernel(lengths, count);
    for (std::size_t l = 0; l < count; ++l) {
      edge_length_[static_cast<std::size_t>(length_edges_[first_length + l])] = lengths[l];
    }
  }
}

void CurvatureMeasure::master_chunk(std::size_t chunk, CurvatureAndError& out) {
  const auto M = static_cast<std::size_t>(masters_);
  const std::size_t begin = chunk * MASTER_CHUNK, end = std::min(M, begin + MASTER_CHUNK);
  double* md = master_data_.data();
  // The contributions kept apart by later chunks, in face order.
  for (std::size_t i = begin; i < end; ++i) {
    const auto j = static_cast<std::size_t>(internal_of_[i]);
    double* r = md + R * j;
    for (auto d = deferred_offsets_[j]; d < deferred_offsets_[j + 1]; ++d) {
      const double* x = md + R * static_cast<std::size_t>(deferred_records_[static_cast<std::size_t>(d)]);
      r[kLap] += x[kLap];
      r[kLap + 1] += x[kLap + 1];
      r[kLap + 2] += x[kLap + 2];
      r[kWeight] += x[kWeight];
      r[kArea] += x[kArea];
    }
  }
  double curvature[B];
  double* terms = master_terms_.data();
  for (std::size_t i0 = begin; i0 < end; i0 += B) {
    const std::size_t n = std::min(B, end - i0);
    master_kernel(md, internal_of_.data() + i0, n, out.laplacian.data() + 3 * i0, out.weight_sum.data() + i0,
                  out.vertex_area.data() + i0, curvature, terms + i0, terms + M + i0, terms + 2 * M + i0);
    for (std::size_t i = 0; i < n; ++i) curvature_[static_cast<std::size_t>(internal_of_[i0 + i])] = curvature[i];
    std::copy(curvature, curvature + n, out.vertex_curvature.data() + i0);
  }
}

void CurvatureMeasure::edge_chunk(std::size_t chunk) {
  const auto K = static_cast<std::size_t>(manifold_edges_);
  const std::size_t begin = chunk * EDGE_CHUNK, end = std::min(K, begin + EDGE_CHUNK);
  for (std::size_t k0 = begin; k0 < end; k0 += B) {
    const std::size_t n = std::min(B, end - k0);
    edge_kernel(face_data_.data(), edge_faces_.data() + 2 * k0, edge_length_.data() + k0, n,
                edge_jump_.data() + k0, edge_terms_.data() + k0);
  }
}

void CurvatureMeasure::error_chunk(std::size_t chunk, CurvatureAndError& out) {
  const auto F = static_cast<std::size_t>(faces_);
  const std::size_t begin = chunk * face_chunk_, end = std::min(F, begin + face_chunk_);
  for (std::size_t f0 = begin; f0 < end; f0 += B) {
    const std::size_t n = std::min(B, end - f0);
    error_kernel(face_data_.data() + 4 * f0, curvature_.data(), edge_jump_.data(), corners_.data() + 3 * f0,
                 slot_edges_.data() + 3 * f0, manifold_slots_.data() + f0, n, out.face_score.data() + f0,
                 normal_error_.data() + f0);
  }
}

void CurvatureMeasure::master_and_edge_totals(CurvatureAndError& out) {
  const auto M = static_cast<std::size_t>(masters_);
  double totals[3];
  lane_totals(master_terms_.data(), master_terms_.data() + M, master_terms_.data() + 2 * M, M, totals);
  const double area_sum = totals[0];
  if (area_sum > EPS) {
    out.mean_absolute_curvature = totals[1] / area_sum;
    out.rms_curvature = std::sqrt(totals[2] / area_sum);
  } else {
    out.mean_absolute_curvature = 0.0;
    out.rms_curvature = 0.0;
  }
  lane_totals(edge_length_.data(), edge_terms_.data(), static_cast<std::size_t>(manifold_edges_), totals);
  const double length_sum = totals[0];
  out.normal_jump_rms = length_sum > EPS ? std::sqrt(2.0 * totals[1] / length_sum) : 0.0;
}

void CurvatureMeasure::scores(CurvatureAndError& out) {
  // face_score holds the curvature errors until their shares replace them.
  const auto F = static_cast<std::size_t>(faces_);
  double totals[2];
  lane_totals(out.face_score.data(), normal_error_.data(), F, totals);
  const double curvature_total = totals[0], normal_total = totals[1];
  parallel(face_chunks_, [&](std::size_t chunk) {
    const std::size_t begin = chunk * face_chunk_, n = std::min(F, begin + face_chunk_) - begin;
    score_kernel(out.face_score.data() + begin, normal_error_.data() + begin, n, curvature_total, normal_total,
                 curvature_total > EPS, normal_total > EPS);
  });
}

void CurvatureMeasure::measure(const Points& master_vertices, CurvatureAndError& out) {
  out.laplacian.resize(masters_, 3);
  out.weight_sum.resize(masters_);
  out.vertex_area.resize(masters_);
  out.vertex_curvature.resize(masters_);
  out.face_score.resize(faces_);
  const double* fractional = master_vertices.data();
  parallel(master_chunks_, [&](std::size_t chunk) { position_chunk(chunk, fractional); });
  parallel(face_chunks_, [&](std::size_t chunk) { face_chunk(chunk, fractional); });
  // Masters and edges are independent of each other.
  parallel(master_chunks_ + edge_chunks_, [&](std::size_t task) {
    if (task < master_chunks_) {
      master_chunk(task, out);
    } else {
      edge_chunk(task - master_chunks_);
    }
  });
  // The master and edge sums are serial; one task forms them while the
  // others compute the face errors.
  parallel(1 + face_chunks_, [&](std::size_t task) {
    if (task == 0) {
      master_and_edge_totals(out);
    } else {
      error_chunk(task - 1, out);
    }
  });
  scores(out);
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
