// Smoothing gives the same bits on one thread and on several: every sample's
// report record and smoothed mesh, and the measure itself on a larger mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "smoothing_fixtures.hpp"
#include "vgr_v2/curvature_measure.hpp"
#include "vgr_v2/parser.hpp"
#include "vgr_v2/threads.hpp"

namespace vgr_v2 {
namespace {

namespace fs = std::filesystem;

// Restores the default thread count however the test ends.
struct ThreadCountScope {
  explicit ThreadCountScope(int threads) { set_thread_count(threads); }
  ~ThreadCountScope() { set_thread_count(0); }
};

TPS smoothed(const TPS& surface, int threads) {
  const ThreadCountScope scope(threads);
  TPS copy = surface;
  copy.smooth_no_pce();
  return copy;
}

template <typename A>
bool same_bits(const A& a, const A& b) {
  return a.rows() == b.rows() && a.cols() == b.cols() &&
         std::memcmp(a.data(), b.data(), sizeof(typename A::Scalar) * static_cast<std::size_t>(a.size())) == 0;
}

class SmoothingThreads : public ::testing::TestWithParam<std::string> {};

TEST_P(SmoothingThreads, OneAndSeveralThreadsGiveIdenticalResults) {
  const Parser parser((fs::path(VGR_SAMPLES_DIR) / GetParam()).string());
  for (const auto& surface : parser.surfaces) {
    SCOPED_TRACE(surface.name);
    const TPS one = smoothed(surface, 1);
    const TPS several = smoothed(surface, 5);
    // The record's text holds every double to the last bit.
    EXPECT_EQ(one.smoothing_info.dump(), several.smoothing_info.dump());
    ASSERT_TRUE(one.s_mesh && several.s_mesh);
    EXPECT_TRUE(same_bits(one.s_mesh->vertices, several.s_mesh->vertices));
    EXPECT_TRUE(same_bits(one.s_mesh->faces, several.s_mesh->faces));
    EXPECT_TRUE(same_bits(one.s_mesh->point_data.at("absolute_mean_curvature"),
                          several.s_mesh->point_data.at("absolute_mean_curvature")));
    EXPECT_TRUE(same_bits(*one._smoothed_periodic_vertices, *several._smoothed_periodic_vertices));
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SmoothingThreads,
                         ::testing::Values("schwarz_p.lqx", "schwarz_d.lqx", "gyroid.lqx", "oblique_gyroid.lqx",
                                           "petrie_coxeter.lqx", "large_gyroid.lqx"),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

TEST(CurvatureMeasureThreads, EveryFieldIsBitIdenticalForAnyThreadCountAndSplit) {
  // A sheet straight from its rings: rows of rings, so many masters are first
  // used far from their later faces and take contributions from other chunks.
  // One chunk of all faces is the plain serial measure.
  PeriodicMesh mesh = PeriodicMesh::from_surface(testing::wavy_sheet(60, 0.1));
  mesh.master_vertices.col(2).array() += 0.01 * mesh.master_vertices.col(0).array().square();
  const Topology topology = mesh.topology();
  CurvatureAndError reference;
  CurvatureMeasure(mesh, topology, 1, std::size_t(mesh.face_count())).measure(mesh.master_vertices, reference);
  for (const auto& [threads, chunk] : std::vector<std::pair<int, std::size_t>>{
           {1, CURVATURE_MEASURE_FACE_CHUNK}, {2, 64}, {3, CURVATURE_MEASURE_FACE_CHUNK}, {8, 1000}}) {
    CurvatureMeasure measure(mesh, topology, threads, chunk);
    EXPECT_EQ(measure.threads(), threads);
    CurvatureAndError out;
    measure.measure(mesh.master_vertices, out);
    measure.measure(mesh.master_vertices, out);  // scratch reused
    SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(chunk));
    EXPECT_TRUE(same_bits(out.laplacian, reference.laplacian));
    EXPECT_TRUE(same_bits(out.weight_sum, reference.weight_sum));
    EXPECT_TRUE(same_bits(out.vertex_area, reference.vertex_area));
    EXPECT_TRUE(same_bits(out.vertex_curvature, reference.vertex_curvature));
    EXPECT_TRUE(same_bits(out.face_score, reference.face_score));
    EXPECT_EQ(out.mean_absolute_curvature, reference.mean_absolute_curvature);
    EXPECT_EQ(out.rms_curvature, reference.rms_curvature);
    EXPECT_EQ(out.normal_jump_rms, reference.normal_jump_rms);
  }
}

}  // namespace
}  // namespace vgr_v2
