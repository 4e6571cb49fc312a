/*
 * Samples the unsigned distance from a triangle mesh on a regular grid, looking no further than a
 * maximum distance. Each triangle is first reduced to the index box of samples it can reach, then
 * listed under each z plane that box crosses. Threads take whole planes from an atomic counter,
 * keep the smallest squared distance per sample, and turn a plane into capped distances once its
 * list is done. A plane belongs to one thread, so the field needs no locks and its values do not
 * depend on the thread count.
 */
#include "vgr_app/solids/distance_field.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "vgr_v2/threads.hpp"

namespace vgr_app {
namespace {

// One triangle prepared for repeated distance queries.
struct PreparedTriangle {
  vgr_v2::Point corner[3];
  double normal[3];  // unit normal, zero for a collapsed triangle
  // Both ends are inclusive and clipped to the grid, so the loops over them need no further bounds
  // checks.
  std::int64_t lower[3], upper[3];  // sample index range of the grown bounding box
};

inline double dot3(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Triangles whose grown box misses the grid are left out, so positions in the result are not face
// numbers; the plane lists index this result.
std::vector<PreparedTriangle> prepare_triangles(const vgr_v2::TriangleMesh& mesh, const DistanceGrid& grid,
                                                double maximum_distance) {
  std::vector<PreparedTriangle> triangles;
  triangles.reserve(static_cast<std::size_t>(mesh.face_count()));
  for (Eigen::Index f = 0; f < mesh.faces.rows(); ++f) {
    PreparedTriangle t{};
    double lo[3], hi[3], ab[3], ac[3];
    for (int axis = 0; axis < 3; ++axis) {
      const double a = mesh.vertices(mesh.faces(f, 0), axis);
      const double b = mesh.vertices(mesh.faces(f, 1), axis);
      const double c = mesh.vertices(mesh.faces(f, 2), axis);
      ab[axis] = b - a;
      ac[axis] = c - a;
      lo[axis] = std::min({a, b, c}) - maximum_distance;
      hi[axis] = std::max({a, b, c}) + maximum_distance;
    }
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis) {
      const double s = grid.spacing[axis];
      const std::int64_t last = grid.dimensions[axis] - 1;
      // Without a positive spacing there is nothing to divide by, so the triangle is kept for all
      // samples of this axis.
      if (!(s > 0.0)) {
        t.lower[axis] = 0;
        t.upper[axis] = last;
        continue;
      }
      // Rounding outwards keeps samples at the edge of reach: origin 0, spacing 0.5 and a grown
      // box from 1.2 to 2.1 give floor(2.4) = 2 and ceil(4.2) = 5.
      const double first = std::floor((lo[axis] - grid.origin[axis]) / s);
      const double end = std::ceil((hi[axis] - grid.origin[axis]) / s);
      if (!(end >= 0.0) || !(first <= static_cast<double>(last))) {
        inside = false;  // also drops triangles with non-finite corners
        break;
      }
      t.lower[axis] = std::max<std::int64_t>(0, static_cast<std::int64_t>(first));
      t.upper[axis] = std::min<std::int64_t>(last, static_cast<std::int64_t>(end));
    }
    if (!inside) continue;
    const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double length = std::sqrt(dot3(n, n));
    // Otherwise the normal keeps the zeros of t{}, which makes rasterise_plane skip its plane test
    // and rely on the exact distance alone.
    if (length > 0.0 && std::isfinite(length)) {
      for (int axis = 0; axis < 3; ++axis) t.normal[axis] = n[axis] / length;
    }
    for (int c = 0; c < 3; ++c) t.corner[c] = mesh.vertices.row(mesh.faces(f, c));
    triangles.push_back(t);
  }
  return triangles;
}

// Writes the squared distances of one triangle into plane k of the field.
void rasterise_plane(const PreparedTriangle& t, std::int64_t k, const DistanceGrid& grid, double maximum_squared,
                     float* squared) {
  const std::int64_t nx = grid.dimensions[0], ny = grid.dimensions[1];
  const bool has_plane = t.normal[0] != 0.0 || t.normal[1] != 0.0 || t.normal[2] != 0.0;
  double p[3];
  p[2] = grid.origin[2] + static_cast<double>(k) * grid.spacing[2];
  for (std::int64_t j = t.lower[1]; j <= t.upper[1]; ++j) {
    p[1] = grid.origin[1] + static_cast<double>(j) * grid.spacing[1];
    // x runs fastest, then y, then z: with nx = 4 and ny = 3, sample (1, 2, 1) lies at (1 * 3 + 2)
    // * 4 + 1 = 21.
    float* row = squared + (k * ny + j) * nx;
    for (std::int64_t i = t.lower[0]; i <= t.upper[0]; ++i) {
      p[0] = grid.origin[0] + static_cast<double>(i) * grid.spacing[0];
      if (has_plane) {
        // The distance to the triangle is at least that to its plane.
        const double h = (p[0] - t.corner[0](0)) * t.normal[0] + (p[1] - t.corner[0](1)) * t.normal[1] +
                         (p[2] - t.corner[0](2)) * t.normal[2];
        // h is signed, hence the square: with a maximum distance of 2, h = -3 gives 9 > 4 and the
        // costlier exact query is skipped.
        if (h * h > maximum_squared) continue;
      }
      const double d2 =
          vgr_v2::point_triangle_squared_distance(vgr_v2::Point(p[0], p[1], p[2]), t.corner[0], t.corner[1], t.corner[2]);
      if (d2 <= maximum_squared) {
        const float value = static_cast<float>(d2);
        // Keeping the minimum makes the order of triangles irrelevant. The plain read and write
        // rely on no other thread working on plane k.
        if (value < row[i]) row[i] = value;
      }
    }
  }
}

}  // namespace

int _distance_field_threads() { return vgr_v2::thread_count(); }

std::vector<float> unsigned_distance_field(const vgr_v2::TriangleMesh& mesh, const DistanceGrid& grid,
                                           double maximum_distance, double cap_value, int thread_count,
                                           const vgr_v2::CancellationQuery& cancelled) {
  // This also keeps nz at 1 or more, which the clamp of the thread count needs for its upper
  // bound.
  for (int axis = 0; axis < 3; ++axis) {
    if (grid.dimensions[axis] < 1) throw std::invalid_argument("The distance grid needs at least one sample per axis.");
  }
  // Written as a negated comparison so that NaN is rejected too.
  if (!(maximum_distance >= 0.0) || !std::isfinite(maximum_distance)) {
    throw std::invalid_argument("The maximum distance must be a non-negative finite value.");
  }
  const std::int64_t nz = grid.dimensions[2];
  const std::int64_t plane_size = grid.dimensions[0] * grid.dimensions[1];
  // Infinity marks a sample that no triangle has reached; the final pass turns it into the cap.
  std::vector<float> field(static_cast<std::size_t>(grid.sample_count()), std::numeric_limits<float>::infinity());
  const std::vector<PreparedTriangle> triangles = prepare_triangles(mesh, grid, maximum_distance);

  // Triangles per z plane (compressed rows), in face order.
  std::vector<std::int64_t> start(static_cast<std::size_t>(nz) + 1, 0);
  // Counting into k + 1 lets the running sum turn counts into offsets. Two triangles over planes
  // 0-1 and 1-2 of three give start = 0, 1, 3, 4 and members = 0, 0, 1, 1.
  for (const auto& t : triangles) {
    for (std::int64_t k = t.lower[2]; k <= t.upper[2]; ++k) ++start[static_cast<std::size_t>(k) + 1];
  }
  for (std::int64_t k = 0; k < nz; ++k) start[k + 1] += start[k];
  std::vector<std::uint32_t> members(static_cast<std::size_t>(start[nz]));
  {
    // A moving write position per plane; `start` itself must stay intact because the workers read
    // their ranges from it.
    std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
    for (std::size_t index = 0; index < triangles.size(); ++index) {
      const auto& t = triangles[index];
      for (std::int64_t k = t.lower[2]; k <= t.upper[2]; ++k) members[fill[k]++] = static_cast<std::uint32_t>(index);
    }
  }

  const double maximum_squared = maximum_distance * maximum_distance;
  const float cap = static_cast<float>(cap_value);
  std::atomic<std::int64_t> next_plane{0};
  std::atomic<bool> stop{false};
  // A cancellation query may be tied to the calling thread (a worker's
  // interruption flag), so only the caller's thread asks it.
  auto work = [&](bool ask) {
    for (;;) {
      // Asked once before each plane, so a plane already begun is finished before its thread
      // stops.
      if (ask && cancelled && cancelled()) stop = true;
      if (stop.load(std::memory_order_relaxed)) return;
      const std::int64_t k = next_plane.fetch_add(1, std::memory_order_relaxed);
      if (k >= nz) return;
      for (std::int64_t m = start[k]; m < start[k + 1]; ++m) {
        rasterise_plane(triangles[members[m]], k, grid, maximum_squared, field.data());
      }
      // The plane is final: squared distances become capped distances.
      float* plane = field.data() + k * plane_size;
      for (std::int64_t i = 0; i < plane_size; ++i) {
        // The cap also lowers distances that were found: with a cap of 2, a squared distance of
        // 6.25 becomes 2.5 and then 2.
        plane[i] = std::isinf(plane[i]) ? cap : std::min(cap, static_cast<float>(std::sqrt(static_cast<double>(plane[i]))));
      }
    }
  };
  // A count of zero or less selects the default; more threads than planes would find no work.
  const std::int64_t wanted = thread_count > 0 ? thread_count : _distance_field_threads();
  const int threads = static_cast<int>(std::clamp<std::int64_t>(wanted, 1, nz));
  std::vector<std::jthread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) pool.emplace_back(work, false);
  work(true);
  // The helpers must have finished before `stop` is tested and the field returned. After a stop
  // some planes may still hold squared distances or infinity, so the field is dropped by throwing.
  pool.clear();  // joins
  if (stop) throw vgr_v2::Interrupted();
  return field;
}

}  // namespace vgr_app
