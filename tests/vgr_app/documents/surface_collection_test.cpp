// The structures of one file: pairing, the active entry and smoothing state.
#include "vgr_app/documents/surface_collection.hpp"

#include <gtest/gtest.h>

namespace {

// A flat square ring in a cubic cell of edge 10. The name is the one thing that varies, so it
// identifies a structure in the checks.
vgr_v2::TPS square_surface(const std::string& name) {
  vgr_v2::Points ring(4, 3);
  ring << -0.25, -0.25, 0.0, 0.25, -0.25, 0.0, 0.25, 0.25, 0.0, -0.25, 0.25, 0.0;
  return vgr_v2::TPS("test.lqx", name, "1", {10.0, 10.0, 10.0}, {90.0, 90.0, 90.0}, {ring});
}

// Names follow the positions: surfaces(3) yields s0, s1 and s2.
std::vector<vgr_v2::TPS> surfaces(int count) {
  std::vector<vgr_v2::TPS> result;
  for (int i = 0; i < count; ++i) result.push_back(square_surface("s" + std::to_string(i)));
  return result;
}

// Checks the type and the exact text. FAIL() records a failure and returns rather than throwing,
// so the catch does not see it; an exception of an unrelated type passes through and fails the
// test by itself.
template <typename Error, typename F>
void expect_failure(F&& action, const char* message) {
  try {
    action();
    FAIL() << "no failure";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), message);
  }
}

}  // namespace

TEST(SurfaceDocument, ConstructionPairsSurfacesWithPreviewMeshes) {
  // Both lists are empty and their counts agree, so the refusal has to come from a check for
  // emptiness, not from the comparison of counts.
  expect_failure<std::invalid_argument>([] { vgr_app::SurfaceDocument({}, {}); },
                                        "The LQX file does not contain any structures.");
  expect_failure<std::invalid_argument>([] { vgr_app::SurfaceDocument(surfaces(2), {vgr_v2::TriangleMesh()}); },
                                        "Structure and preview-mesh counts do not match.");

  vgr_app::SurfaceDocument one(surfaces(1), {vgr_v2::TriangleMesh()});
  EXPECT_EQ(one.size(), 1);
  EXPECT_EQ(one.active_index(), 0);

  std::vector<vgr_v2::TriangleMesh> meshes(3);
  // Just the third mesh gets vertices, so finding 5 of them in entry 2 shows that meshes and
  // surfaces are paired by position.
  meshes[2].vertices = vgr_v2::Points::Zero(5, 3);
  vgr_app::SurfaceDocument document(surfaces(3), meshes);
  EXPECT_EQ(document.size(), 3);
  EXPECT_EQ(document.entries()[2].surface.name, "s2");
  EXPECT_EQ(document.entries()[2].source_mesh.vertex_count(), 5);
  EXPECT_FALSE(document.entries()[0].smoothing_seconds.has_value());
}

TEST(SurfaceDocument, SetActiveRejectsIndexesOutsideTheDocument) {
  vgr_app::SurfaceDocument document(surfaces(3), std::vector<vgr_v2::TriangleMesh>(3));
  EXPECT_EQ(document.set_active(2).surface.name, "s2");
  EXPECT_EQ(document.active().surface.name, "s2");
  // The nearest values on either side of the valid range 0 to 2. A refused index must leave the
  // earlier choice, 2, in force.
  for (std::int64_t bad : {std::int64_t{-1}, std::int64_t{3}}) {
    expect_failure<std::out_of_range>([&] { document.set_active(bad); },
                                      "Structure index is outside the LQX document.");
    EXPECT_EQ(document.active_index(), 2);
  }
}

TEST(SurfaceDocument, SmoothedNeedsBothMeshAndReport) {
  vgr_app::SurfaceDocument document(surfaces(2), std::vector<vgr_v2::TriangleMesh>(2));
  vgr_app::SurfaceEntry& entry = document.entry(1);
  EXPECT_FALSE(entry.is_smoothed());
  // An empty mesh is enough: its presence counts, not its contents.
  entry.surface.s_mesh = vgr_v2::TriangleMesh();
  EXPECT_FALSE(entry.is_smoothed());  // smoothing_info still null
  entry.surface.smoothing_info = vgr_v2::Record::object({{"accepted_steps", 3}});
  EXPECT_TRUE(entry.is_smoothed());

  // Stores the duration for the given index; entry 0 must stay without one.
  document.mark_smoothed(1, 0.25);
  EXPECT_EQ(document.entries()[1].smoothing_seconds, 0.25);
  EXPECT_FALSE(document.entries()[0].smoothing_seconds.has_value());
}
