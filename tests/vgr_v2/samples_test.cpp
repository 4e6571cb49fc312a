// The generated samples: every file reads, and every structure is one closed
// periodic surface of the genus its cell holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vgr_v2/parser.hpp"
#include "vgr_v2/periodic_mesh.hpp"

namespace {

namespace fs = std::filesystem;

// Genus per cell: 3 per primitive cell of the P, D and gyroid surfaces and of
// the Petrie-Coxeter polyhedron; the cubic cell of the D surface holds four
// primitive cells (genus 1 + 4 x 2), that of the gyroid two (1 + 2 x 2).
const std::map<std::string, std::int64_t> EXPECTED_GENUS{
    {"schwarz_p", 3}, {"schwarz_d", 9}, {"gyroid", 5}, {"oblique_gyroid", 5}, {"large_gyroid", 5},
    {"petrie_coxeter", 3},
};

TEST(SamplesTest, EveryStructureIsOneClosedPeriodicSurface) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(VGR_SAMPLES_DIR)) {
    if (entry.path().extension() != ".lqx") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const vgr_v2::Parser parser(entry.path().string());
    ASSERT_FALSE(parser.surfaces.empty());
    for (const auto& surface : parser.surfaces) {
      SCOPED_TRACE(surface.name);
      const std::string base = surface.name.substr(0, surface.name.rfind("_#"));
      ASSERT_TRUE(EXPECTED_GENUS.contains(base)) << "no expectation for " << base;
      const auto& topology = surface.topology_info;
      EXPECT_EQ(topology["periodic_manifold"], true);
      EXPECT_EQ(topology["connected_components"], 1);
      EXPECT_EQ(topology["genus"], EXPECTED_GENUS.at(base));
      EXPECT_EQ(topology["euler_characteristic"], 2 - 2 * EXPECTED_GENUS.at(base));
      // The cut to the centred cell keeps the surface: no face lost.
      const auto cell_mesh = vgr_v2::PeriodicMesh::from_surface(surface).to_cell_mesh();
      EXPECT_GE(cell_mesh.face_count(), surface.facets.rows());
    }
  }
  EXPECT_GE(files, 7);
}

// Rings with a corner squeezed against a grid vertex give the smoothed
// surface curvature spikes; the sampled rings keep every edge within a small
// factor of the typical one.
TEST(SamplesTest, RingEdgesHaveNoTinyOutliers) {
  for (const auto& entry : fs::directory_iterator(VGR_SAMPLES_DIR)) {
    if (entry.path().extension() != ".lqx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    for (const auto& surface : vgr_v2::Parser(entry.path().string()).surfaces) {
      SCOPED_TRACE(surface.name);
      // Fan triangle (v_j, centre, v_j+1) holds ring edge (v_j, v_j+1).
      std::vector<double> lengths;
      for (Eigen::Index f = 0; f < surface.periodic_facets.rows(); ++f) {
        const auto a = surface.vertices.row(surface.periodic_facets(f, 0));
        const auto b = surface.vertices.row(surface.periodic_facets(f, 2));
        lengths.push_back((a - b).norm());
      }
      ASSERT_FALSE(lengths.empty());
      std::sort(lengths.begin(), lengths.end());
      EXPECT_GE(lengths.front(), 0.25 * lengths[lengths.size() / 2]);
    }
  }
}

TEST(SamplesTest, TwoStructuresFileHoldsPAndD) {
  const vgr_v2::Parser parser((fs::path(VGR_SAMPLES_DIR) / "two_structures.lqx").string());
  ASSERT_EQ(parser.surfaces.size(), 2u);
  EXPECT_EQ(parser.surfaces[0].name, "schwarz_p_#1");
  EXPECT_EQ(parser.surfaces[1].name, "schwarz_d_#2");
}

}  // namespace
