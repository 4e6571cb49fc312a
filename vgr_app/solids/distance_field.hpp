#pragma once
// The unsigned distance to a triangle mesh sampled on a regular grid, in a
// narrow band: each triangle writes its distance into the samples of its
// bounding box grown by the maximum distance; samples farther than that from
// every triangle take the cap value. Single precision, x varying fastest
// (the layout of vtkImageData). The grid is split into slabs of z planes
// that the threads take in turn; a sample's value is the minimum over the
// same set of exactly computed distances whichever thread writes it, so the
// field does not depend on the number of threads.
#include <array>
#include <cstdint>
#include <vector>

#include "vgr_v2/errors.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

struct DistanceGrid {
  std::array<std::int64_t, 3> dimensions{};  // samples per axis
  std::array<double, 3> origin{};            // position of sample (0, 0, 0)
  std::array<double, 3> spacing{};           // distance between samples per axis

  std::int64_t sample_count() const { return dimensions[0] * dimensions[1] * dimensions[2]; }
};

// The number of threads the distance field uses by default: the program's
// thread-count setting (vgr_v2::thread_count).
int _distance_field_threads();

// Samples the distance on `grid`: min over the triangles of the Euclidean
// distance from the sample to the triangle where that is at most
// `maximum_distance`, else `cap_value`. `thread_count` <= 0 means
// `_distance_field_threads()`. The cancellation query is asked between slabs.
std::vector<float> unsigned_distance_field(const vgr_v2::TriangleMesh& mesh, const DistanceGrid& grid,
                                           double maximum_distance, double cap_value, int thread_count = 0,
                                           const vgr_v2::CancellationQuery& cancelled = {});

}  // namespace vgr_app
