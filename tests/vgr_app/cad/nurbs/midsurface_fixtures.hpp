#pragma once
// Smoothed, centred-cell midsurfaces of samples with their ring atlas, as the
// NURBS surface fit receives them: each sample is read, smoothed and clipped
// once per test process, on first use.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cell/geometry.hpp"
#include "vgr_v2/parser.hpp"

namespace vgr_app::testing {

// A cubic surface whose openings lie inside the cell faces, a gyroid in a
// triclinic cell whose border runs through the cell's edges, and a flat
// polyhedron of square rings.
inline const std::vector<std::string> MIDSURFACE_SAMPLES{"schwarz_p", "oblique_gyroid", "petrie_coxeter"};

inline constexpr FractionalBound CANONICAL_LOWER{-0.5, -0.5, -0.5};
inline constexpr FractionalBound CANONICAL_UPPER{0.5, 0.5, 0.5};

struct Midsurface {
  std::string sample;
  vgr_v2::CellMatrix cell_matrix;
  vgr_v2::TriangleMesh mesh;  // the smoothed surface clipped to [-0.5, 0.5]^3
  PeriodicPatchSource source;
  std::int64_t ring_count = 0;
};

inline const Midsurface& smoothed_midsurface(const std::string& sample) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Midsurface>> cache;
  const std::lock_guard lock(mutex);
  auto& entry = cache[sample];
  if (!entry) {
    vgr_v2::Parser parser(std::string(VGR_SAMPLES_DIR) + "/" + sample + ".lqx");
    vgr_v2::TPS& surface = parser.surfaces.front();
    surface.smooth_no_pce();
    entry = std::make_unique<Midsurface>();
    entry->sample = sample;
    entry->cell_matrix = surface.ocs;
    entry->mesh = materialize_periodic_mesh(*surface.s_mesh, vgr_v2::Points::Zero(1, 3), surface.ocs, CANONICAL_LOWER,
                                            CANONICAL_UPPER);
    entry->source = *periodic_patch_source(surface);
    entry->ring_count = static_cast<std::int64_t>(surface.ring_sizes.size());
  }
  return *entry;
}

// The midsurface's patch numbers.
inline vgr_v2::IndexVector midsurface_patch_ids(const Midsurface& mid) {
  return _connected_patch_ids(mid.mesh.faces, _classify_mid_surface_patches(mid.mesh, mid.source, mid.cell_matrix));
}

// Sample names as test parameter names.
inline std::string sample_name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace vgr_app::testing
