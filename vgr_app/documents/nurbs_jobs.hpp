#pragma once
// The NURBS Surface jobs and models as the window sees them: the workers made
// for the current arrangement, their result signal, and the parts of a
// surface model the view and the panels show. The window's files do not
// compile against OpenCASCADE, so this header names the models only.
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/cell/translation.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/documents/nurbs_generation.hpp"

namespace vgr_app {

struct NurbsCadModel;

// The fit of the canonical surface of `mesh`, placed in the translation's
// arrangement. The inputs are copied.
ProcessingWorker* new_nurbs_surface_worker(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                           const TranslationState& translation,
                                           std::optional<PeriodicPatchSource> periodic_source);
// The re-placement of a fitted canonical surface in the target cell and the
// translation's arrangement, without a new fit of the mesh.
ProcessingWorker* new_nurbs_transform_worker(NurbsSurfaceCadModelPtr canonical_model,
                                             const vgr_v2::CellMatrix& canonical_cell_matrix,
                                             const vgr_v2::CellMatrix& target_cell_matrix,
                                             const TranslationState& translation, QVariant request_token);
// Whether the translation's arrangement is the canonical one the NURBS
// Surface is fitted on (one origin at 0, window -0.5 to 0.5 on every axis).
bool is_canonical_arrangement(const TranslationState& translation);
// Connects the result signal of a worker made above to `handler`, called
// on `context`'s thread.
void connect_nurbs_generated(ProcessingWorker* worker, QObject* context,
                             std::function<void(const NurbsSurfaceGenerationPtr&)> handler);

// Sampled CAD edges of the surface's patches (n x 3 Cartesian points each).
const std::vector<vgr_v2::Points>& nurbs_patch_boundaries(const NurbsSurfaceCadModel& model);

// Of a NURBS solid: its sampled CAD edges; the NURBS Surface it was offset
// from (null when none); the preview mesh of each part of an inversion
// (empty otherwise); and the sampled CAD edges of part `index` alone (a
// measurement with OpenCASCADE: not for the GUI thread).
const std::vector<vgr_v2::Points>& nurbs_solid_patch_boundaries(const NurbsCadModel& model);
NurbsSurfaceCadModelPtr nurbs_solid_source_surface(const NurbsCadModel& model);
// A copy of the surface's preview mesh; null when it has none.
std::shared_ptr<const vgr_v2::TriangleMesh> nurbs_surface_preview(const NurbsSurfaceCadModel& model);
const std::vector<vgr_v2::TriangleMesh>& nurbs_solid_part_previews(const NurbsCadModel& model);
std::vector<vgr_v2::Points> nurbs_solid_part_patch_boundaries(const NurbsCadModel& model, int index);
std::int64_t nurbs_patch_count(const NurbsSurfaceCadModel& model);
// The fit's or the transformation's result record; null when absent.
const vgr_v2::Record& nurbs_surface_info(const NurbsSurfaceCadModel& model);

}  // namespace vgr_app
