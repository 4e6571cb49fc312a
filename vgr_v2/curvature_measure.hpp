#pragma once
// The curvature and faceting measure of a periodic mesh: cotangent Laplacian,
// absolute mean curvature |H| per master, its area-weighted mean and RMS, the
// normal-jump RMS and the per-face error score.
#include <cstdint>
#include <memory>
#include <vector>

#include "vgr_v2/periodic_mesh.hpp"
#include "vgr_v2/thread_pool.hpp"
#include "vgr_v2/types.hpp"

namespace vgr_v2 {

// Faces per chunk of the measure's passes (a multiple of 64).
inline constexpr std::size_t CURVATURE_MEASURE_FACE_CHUNK = 512;

// The measure's result; the fields are the record's keys.
struct CurvatureAndError {
  Points laplacian;         // M x 3, cotangent Laplacian vector (Cartesian)
  Vector weight_sum;        // M, sum of the absolute cotangent weights
  Vector vertex_area;       // M, one third of the area of the master's faces
  Vector vertex_curvature;  // M, |H|
  double mean_absolute_curvature = 0.0;
  double rms_curvature = 0.0;
  double normal_jump_rms = 0.0;
  Vector face_score;  // F, share of curvature error plus share of faceting error
};

// The measure for one connectivity. Everything that depends only on faces,
// shifts and topology is prepared once; `measure` then costs one linear pass
// per array and allocates nothing once `out` has the right sizes.
//
// Internally the masters are renumbered in the order the faces first use
// them, so that the per-face passes touch master data close to the previous
// face's; every sum is still formed in the order of the original indices, so
// the results do not depend on the renumbering.
//
// The passes run on up to `thread_count()` threads, one per 8192 faces (a
// pool made once per object), over chunks of a fixed size, so the work is
// split the same way whatever the thread count. Each master still receives its faces' contributions in
// face order: a chunk adds directly to the masters it uses first, and keeps
// its contributions to earlier chunks' masters apart, to be added in order
// afterwards. The sums run over the whole arrays in one fixed order. So the
// results are bit-identical for every thread count, and to a serial measure.
class CurvatureMeasure {
 public:
  CurvatureMeasure(const PeriodicMesh& periodic, const Topology& topology);
  // `threads` in place of thread_count() (1 = no pool and a single chunk),
  // and another chunk size (rounded up to a multiple of 64); neither changes
  // any result.
  CurvatureMeasure(const PeriodicMesh& periodic, const Topology& topology, int threads,
                   std::size_t face_chunk = CURVATURE_MEASURE_FACE_CHUNK);

  // Measures the connectivity with the masters at `master_vertices`
  // (fractional, M x 3) under the mesh's cell matrix.
  void measure(const Points& master_vertices, CurvatureAndError& out);

  std::int64_t master_count() const { return masters_; }
  std::int64_t face_count() const { return faces_; }
  // Threads the passes run on.
  int threads() const { return pool_ ? pool_->threads() : 1; }
  // Bytes held by the prepared connectivity and the scratch arrays.
  std::size_t working_bytes() const;

 private:
  template <typename Body>
  void parallel(std::size_t tasks, Body&& body);
  void position_chunk(std::size_t chunk, const double* fractional);
  void face_chunk(std::size_t chunk, const double* fractional);
  void master_chunk(std::size_t chunk, CurvatureAndError& out);
  void edge_chunk(std::size_t chunk);
  void error_chunk(std::size_t chunk, CurvatureAndError& out);
  void master_and_edge_totals(CurvatureAndError& out);
  void scores(CurvatureAndError& out);

  CellMatrix cell_;
  std::int64_t masters_ = 0;
  std::int64_t faces_ = 0;
  std::int64_t manifold_edges_ = 0;

  // Connectivity, prepared once per level.
  std::vector<std::int32_t> external_of_;    // M: original index of each internal master
  std::vector<std::int32_t> internal_of_;    // M: internal index of each original master
  std::vector<std::int32_t> corners_;        // 3 F: internal corner masters
  std::vector<std::int32_t> shifted_faces_;  // ascending faces with a non-zero corner shift
  std::vector<double> shift_table_;          // 9 per shifted face: fractional corner shifts
  std::vector<std::int32_t> length_occurrences_;  // ascending first occurrences 3 f + s of manifold edges
  std::vector<std::int32_t> length_edges_;        // the manifold edge of each of them
  std::vector<std::int32_t> slot_edges_;          // 3 F: manifold edge of each slot, or K (a zero jump)
  std::vector<std::uint8_t> manifold_slots_;      // F: number of manifold slots
  std::vector<std::int32_t> edge_faces_;          // 2 K: the two faces of each manifold edge

  // The fixed split into chunks, and what each face chunk adds to masters
  // that an earlier chunk uses first ("deferred" contributions, one record
  // each after the M master records).
  std::size_t face_chunk_ = CURVATURE_MEASURE_FACE_CHUNK;
  std::size_t face_chunks_ = 0, master_chunks_ = 0, edge_chunks_ = 0;
  std::vector<std::int32_t> targets_;           // 3 F: record each corner adds to (its master, or M + d)
  std::vector<std::int32_t> deferred_begin_;    // face chunks + 1: first deferred record of each chunk
  std::vector<std::int32_t> deferred_offsets_;  // M + 1 (internal order): each master's deferred records
  std::vector<std::int32_t> deferred_records_;  // ascending d per master
  std::vector<std::int32_t> shifted_begin_;     // face chunks + 1: first entry of shifted_faces_
  std::vector<std::int32_t> length_begin_;      // face chunks + 1: first entry of length_occurrences_
  std::unique_ptr<ThreadPool> pool_;

  // Scratch, overwritten by every measure.
  std::vector<double> master_data_;  // 8 (M + D): Laplacian, weight sum, Cartesian position, area (internal order)
  std::vector<double> master_terms_;  // 3 M: valid area, area |H|, area |H|^2 (original order)
  std::vector<double> edge_terms_;    // K: length x jump
  std::vector<double> curvature_;    // M: |H| (internal order)
  std::vector<double> face_data_;    // 4 F: unit normal and area
  std::vector<double> edge_length_;  // K
  std::vector<double> edge_jump_;    // K + 1, the last entry stays 0
  std::vector<double> normal_error_;  // F
  double area_total_ = 0.0, weighted_total_ = 0.0, weighted_squares_total_ = 0.0;
  double length_total_ = 0.0, weighted_jump_total_ = 0.0;
};

// The measure of `periodic` with its topology (computed when not given).
CurvatureAndError _curvature_and_error(const PeriodicMesh& periodic, const Topology& topology);
CurvatureAndError _curvature_and_error(const PeriodicMesh& periodic);

}  // namespace vgr_v2
