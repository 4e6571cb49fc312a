/*
 * Keeps the structures of one document paired with their preview meshes and remembers which is
 * active. Access by index goes through one range check that throws before anything is read or
 * changed.
 */
#include "vgr_app/documents/surface_collection.hpp"

#include <stdexcept>

namespace vgr_app {

SurfaceDocument::SurfaceDocument(std::vector<vgr_v2::TPS> surfaces, std::vector<vgr_v2::TriangleMesh> source_meshes) {
  if (surfaces.empty()) throw std::invalid_argument("The LQX file does not contain any structures.");
  // Compared before anything is moved, because the loop pairs both lists by position.
  if (surfaces.size() != source_meshes.size()) {
    throw std::invalid_argument("Structure and preview-mesh counts do not match.");
  }
  entries_.reserve(surfaces.size());
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    entries_.emplace_back(std::move(surfaces[i]), std::move(source_meshes[i]));
  }
}

// The index is signed, so a negative one is caught here before the cast to size_t would make it
// huge.
void SurfaceDocument::_check_index(std::int64_t index) const {
  if (index < 0 || index >= size()) throw std::out_of_range("Structure index is outside the LQX document.");
}

SurfaceEntry& SurfaceDocument::entry(std::int64_t index) {
  _check_index(index);
  return entries_[static_cast<std::size_t>(index)];
}

const SurfaceEntry& SurfaceDocument::entry(std::int64_t index) const {
  _check_index(index);
  return entries_[static_cast<std::size_t>(index)];
}

// The check comes first, so a bad index leaves the active structure as it was.
SurfaceEntry& SurfaceDocument::set_active(std::int64_t index) {
  _check_index(index);
  active_index_ = index;
  return entries_[static_cast<std::size_t>(index)];
}

void SurfaceDocument::mark_smoothed(std::int64_t index, double elapsed) { entry(index).smoothing_seconds = elapsed; }

}  // namespace vgr_app
