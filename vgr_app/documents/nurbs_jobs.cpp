/*
 * Gives callers plain functions over the NURBS workers and CAD models, so that they need neither
 * the worker classes nor the model definitions. The two factory functions unpack a
 * TranslationState into origins and window bounds for a new worker, and connect_nurbs_generated
 * then attaches a handler to whichever worker was made. The remaining functions read parts of a
 * finished model, by reference, shared pointer or copy.
 */
#include "vgr_app/documents/nurbs_jobs.hpp"

#include <stdexcept>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/nurbs_inversion.hpp"
#include "vgr_app/documents/nurbs_workers.hpp"

namespace vgr_app {
namespace {

// Splits the translation's window into the two FractionalBound values that the workers and the
// arrangement test take.
std::pair<FractionalBound, FractionalBound> _bounds(const TranslationState& translation) {
  const auto [lower, upper] = translation.fractional_bounds();
  return {FractionalBound{lower[0], lower[1], lower[2]}, FractionalBound{upper[0], upper[1], upper[2]}};
}

}  // namespace

ProcessingWorker* new_nurbs_surface_worker(const vgr_v2::TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                           const TranslationState& translation,
                                           std::optional<PeriodicPatchSource> periodic_source) {
  const auto [lower, upper] = _bounds(translation);
  return new NurbsSurfaceWorker(mesh, translation.fractional_origins(), cell_matrix, lower, upper,
                                std::move(periodic_source));
}

ProcessingWorker* new_nurbs_transform_worker(NurbsSurfaceCadModelPtr canonical_model,
                                             const vgr_v2::CellMatrix& canonical_cell_matrix,
                                             const vgr_v2::CellMatrix& target_cell_matrix,
                                             const TranslationState& translation, QVariant request_token) {
  const auto [lower, upper] = _bounds(translation);
  return new NurbsTransformWorker(std::move(canonical_model), canonical_cell_matrix, target_cell_matrix,
                                  translation.fractional_origins(), lower, upper, std::move(request_token));
}

// Forwards to the overload declared with the workers; the different parameter list keeps this from
// calling itself.
bool is_canonical_arrangement(const TranslationState& translation) {
  const auto [lower, upper] = _bounds(translation);
  return is_canonical_arrangement(translation.fractional_origins(), lower, upper);
}

// Finds the concrete class at run time, because each worker declares its own generated signal. A
// null worker fails both casts and ends in the exception. With context as the receiver, Qt drops
// the connection once that object is destroyed.
void connect_nurbs_generated(ProcessingWorker* worker, QObject* context,
                             std::function<void(const NurbsSurfaceGenerationPtr&)> handler) {
  if (auto* fit = qobject_cast<NurbsSurfaceWorker*>(worker)) {
    QObject::connect(fit, &NurbsSurfaceWorker::generated, context, std::move(handler));
  } else if (auto* transform = qobject_cast<NurbsTransformWorker*>(worker)) {
    QObject::connect(transform, &NurbsTransformWorker::generated, context, std::move(handler));
  } else {
    throw std::invalid_argument("connect_nurbs_generated: not a NURBS Surface worker");
  }
}

// The reference points into the model, so the caller must keep the model alive while using it.
const std::vector<vgr_v2::Points>& nurbs_patch_boundaries(const NurbsSurfaceCadModel& model) {
  return model.patch_boundaries;
}

std::int64_t nurbs_patch_count(const NurbsSurfaceCadModel& model) { return model.patch_count; }

const vgr_v2::Record& nurbs_surface_info(const NurbsSurfaceCadModel& model) { return model.info; }

const std::vector<vgr_v2::Points>& nurbs_solid_patch_boundaries(const NurbsCadModel& model) {
  return model.patch_boundaries;
}

NurbsSurfaceCadModelPtr nurbs_solid_source_surface(const NurbsCadModel& model) { return model.source_surface; }

std::shared_ptr<const vgr_v2::TriangleMesh> nurbs_surface_preview(const NurbsSurfaceCadModel& model) {
  if (!model.preview) return nullptr;
  return std::make_shared<const vgr_v2::TriangleMesh>(*model.preview);
}

const std::vector<vgr_v2::TriangleMesh>& nurbs_solid_part_previews(const NurbsCadModel& model) {
  return model.component_previews;
}

// Returned by value, so the points do not depend on how long the component model obtained here
// lives.
std::vector<vgr_v2::Points> nurbs_solid_part_patch_boundaries(const NurbsCadModel& model, int index) {
  return nurbs_component_model(model, index)->patch_boundaries;
}

}  // namespace vgr_app
