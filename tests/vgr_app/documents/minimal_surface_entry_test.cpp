// The refinement of a document entry: the refined meshes take the smoothed
// ones' place, the smoothing's record stays, failures leave the entry as it was.
#include "vgr_app/documents/minimal_surface_entry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "vgr_v2/parser.hpp"

namespace vgr_app {
namespace {

// Builds the entry from the sample's first surface, copied out so that it outlives the local
// parser, with an empty preview mesh. `smoothed` decides whether smooth() has run; without it the
// refinement throws std::invalid_argument.
SurfaceEntry petrie_coxeter_entry(bool smoothed) {
  vgr_v2::Parser parser((std::filesystem::path(VGR_SAMPLES_DIR) / "petrie_coxeter.lqx").string());
  vgr_v2::TPS surface = parser.surfaces.at(0);
  if (smoothed) surface.smooth();
  return SurfaceEntry(std::move(surface), vgr_v2::TriangleMesh());
}

TEST(MinimalSurfaceEntry, RefinedMeshesReplaceTheSmoothedOnesAndFailuresChangeNothing) {
  vgr_v2::MinimalSurfaceOptions options;
  options.target_faces = 0;
  options.max_iterations = 4;

  SurfaceEntry unsmoothed = petrie_coxeter_entry(false);
  EXPECT_THROW(apply_minimal_surface(unsmoothed, {}, options), std::invalid_argument);

  SurfaceEntry entry = petrie_coxeter_entry(true);
  // Taken by value, since the refinement replaces the meshes inside the entry and the later
  // comparisons need the state from before it.
  const vgr_v2::Record smoothing = entry.surface.smoothing_info;
  const vgr_v2::Points masters = *entry.surface._smoothed_periodic_vertices;
  // A stop callback that answers true ends the run with Interrupted. The same entry is refined
  // again below, so it must come out of this with no record and its old vertices.
  EXPECT_THROW(apply_minimal_surface(entry, [] { return true; }, options), vgr_v2::Interrupted);
  EXPECT_TRUE(entry.minimal_surface_info.is_null());
  EXPECT_EQ(*entry.surface._smoothed_periodic_vertices, masters);

  apply_minimal_surface(entry, {}, options);
  const vgr_v2::Record& record = entry.minimal_surface_info;
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(entry.surface.smoothing_info, smoothing);
  EXPECT_TRUE(entry.is_smoothed());
  // Two meshes with separate counts: `output_faces` describes s_mesh, `working_faces` the periodic
  // mesh.
  EXPECT_EQ(entry.surface.s_mesh->face_count(), record["output_faces"].get<std::int64_t>());
  EXPECT_EQ(entry.surface._smoothed_periodic_faces->rows(), record["working_faces"].get<std::int64_t>());
  // Regions run parallel to the periodic faces, one per row, so both have to be replaced together.
  EXPECT_EQ(entry.surface._smoothed_periodic_regions->size(), entry.surface._smoothed_periodic_faces->rows());
  EXPECT_NE(*entry.surface._smoothed_periodic_vertices, masters);
}

}  // namespace
}  // namespace vgr_app
