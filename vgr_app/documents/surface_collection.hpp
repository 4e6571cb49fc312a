#pragma once
// The structures of one open LQX file: each surface with its centred preview
// mesh and, once smoothed, how long its smoothing took; one of them active.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vgr_app/view/tiled_layer_geometry.hpp"
#include "vgr_v2/tps.hpp"
#include "vgr_v2/triangle_mesh.hpp"

namespace vgr_app {

// Arrays shared between the document, the live state, sessions and jobs;
// never changed once made.
using PointsPtr = std::shared_ptr<const vgr_v2::Points>;
using IndicesPtr = std::shared_ptr<const vgr_v2::Indices>;
// Unit vertex normals of a mesh for smooth shading, one row per vertex.
using NormalsPtr = PointsPtr;

struct SurfaceEntry {
  SurfaceEntry(vgr_v2::TPS surface, vgr_v2::TriangleMesh source_mesh)
      : surface(std::move(surface)), source_mesh(std::move(source_mesh)) {}

  vgr_v2::TPS surface;
  // The unsmoothed rings cut to the centred cell, with `absolute_mean_curvature`.
  vgr_v2::TriangleMesh source_mesh;
  std::optional<double> smoothing_seconds;
  // Prepared by the reading workers so that the GUI thread neither measures
  // nor shades large meshes: the vertex normals and the fractional vertices
  // (in the file's cell) of the source and smoothed meshes, and the smoothed
  // mesh's (mean |H|, RMS) under the file's cell. Empty until prepared.
  NormalsPtr source_normals;
  NormalsPtr smoothed_normals;
  PointsPtr source_fractional;
  PointsPtr smoothed_fractional;
  // Both meshes cropped for the view in the file's cell and the default
  // arrangement, in the colouring the file was opened with; null when that
  // could not be prepared (the view then reports it).
  TiledLayerGeometryPtr source_tiling;
  TiledLayerGeometryPtr smoothed_tiling;
  std::optional<std::pair<double, double>> smoothed_curvature_metrics;
  // The minimal-surface refinement's record when the smoothed surface was
  // refined (its mesh then replaces the smoothed one); null otherwise.
  vgr_v2::Record minimal_surface_info;

  // Both results of the smoothing are present.
  bool is_smoothed() const { return surface.s_mesh.has_value() && !surface.smoothing_info.is_null(); }
};

// Built once per file on the reading worker, then owned by the GUI thread.
// While a worker smooths one entry it writes only that entry's surface fields
// and `smoothing_seconds`; the GUI thread reads the entry after the worker
// reports, so there is no lock.
class SurfaceDocument {
 public:
  // Pairs the surfaces with their preview meshes, first entry active.
  SurfaceDocument(std::vector<vgr_v2::TPS> surfaces, std::vector<vgr_v2::TriangleMesh> source_meshes);

  const std::vector<SurfaceEntry>& entries() const { return entries_; }
  SurfaceEntry& entry(std::int64_t index);
  const SurfaceEntry& entry(std::int64_t index) const;
  std::int64_t active_index() const { return active_index_; }
  SurfaceEntry& active() { return entries_[static_cast<std::size_t>(active_index_)]; }
  const SurfaceEntry& active() const { return entries_[static_cast<std::size_t>(active_index_)]; }
  std::int64_t size() const { return static_cast<std::int64_t>(entries_.size()); }

  // Makes the entry active and returns it; an index outside the document
  // fails and leaves the active entry unchanged.
  SurfaceEntry& set_active(std::int64_t index);
  // Records the wall-clock duration of the entry's smoothing, in seconds.
  void mark_smoothed(std::int64_t index, double elapsed);

 private:
  void _check_index(std::int64_t index) const;

  std::vector<SurfaceEntry> entries_;
  std::int64_t active_index_ = 0;
};

}  // namespace vgr_app
