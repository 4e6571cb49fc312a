/*
 * Runs the thickness jobs in the background: the search for the largest safe thickness, the
 * building of a solid from given settings, and the search for the thickness that meets a volume
 * fraction. The last two end in the same preparation step, which turns a SolidResult into shared
 * meshes, normals and, for an inversion, separate parts. Heavy shading and edge sampling thus
 * happen before the result signal is emitted. The limit worker tags its signals with a request id,
 * while the other two report a finished ThicknessGeneration.
 */
#include "vgr_app/documents/thickness_workers.hpp"

#include <QThread>
#include <algorithm>
#include <stdexcept>

#include "vgr_app/cad/nurbs/patch_atlas.hpp"
#include "vgr_app/documents/nurbs_jobs.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/solids/volume_fraction_search.hpp"
#include "vgr_app/view/crease_shading.hpp"

namespace vgr_app {

namespace {

// The CAD edges of one part; none when they cannot be sampled (the part
// is then drawn without them rather than the solid lost).
std::shared_ptr<const std::vector<vgr_v2::Points>> _part_edges(const NurbsCadModel& cad, int index) {
  try {
    return std::make_shared<const std::vector<vgr_v2::Points>>(nurbs_solid_part_patch_boundaries(cad, index));
  } catch (const std::exception&) {
    // An empty list instead of null keeps the edge lists in step with the parts, one entry per
    // part.
    return std::make_shared<const std::vector<vgr_v2::Points>>();
  }
}

// The solid with its shading copies and, for an inversion, its parts.
std::shared_ptr<ThicknessGeneration> _prepare_for_display(SolidResult solid, const CancellationQuery& cancelled) {
  auto result = std::make_shared<ThicknessGeneration>();
  // Fills a display mesh and its normals from one shading result; the two belong together, and the
  // normals are not meant for the unshaded mesh.
  const auto shade = [](const vgr_v2::TriangleMesh& mesh, MeshPtr& display, NormalsPtr& normals) {
    CreaseShading shading = crease_shading(mesh);
    display = std::make_shared<const vgr_v2::TriangleMesh>(std::move(shading.mesh));
    normals = std::make_shared<const vgr_v2::Points>(std::move(shading.normals));
  };
  shade(solid.mesh, result->display_mesh, result->normals);
  // The is_object test comes first, so a missing info record simply counts as no inversion.
  const bool inversion = solid.info.is_object() && solid.info.value("inversion", false);
  if (inversion) {
    // A NURBS inversion's parts are its CAD solids, in the order of the
    // info's components; a mesh inversion's its connected pieces.
    const NurbsCadModel* cad = solid.cad_model.get();
    std::vector<vgr_v2::TriangleMesh> parts;
    if (cad != nullptr && !nurbs_solid_part_previews(*cad).empty()) {
      // This is a copy, because the model is shared and the loop below moves the meshes out of
      // parts.
      parts = nurbs_solid_part_previews(*cad);
    } else {
      // Needs solid.mesh intact, which is one reason why that mesh is moved into the result only
      // after this block.
      parts = split_solid_components(solid.mesh);
    }
    // The lists filled here share one index: entry i of the display meshes, normals and components
    // describes the same part. Edge lists are added only when there is a CAD model.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      throw_if_interrupted(cancelled);
      MeshPtr display;
      NormalsPtr normals;
      shade(parts[i], display, normals);
      result->component_display_meshes.push_back(std::move(display));
      result->component_normals.push_back(std::move(normals));
      // Must follow the shading of the same part, since the move empties parts[i].
      result->components.push_back(std::make_shared<const vgr_v2::TriangleMesh>(std::move(parts[i])));
      if (cad != nullptr) result->component_patch_boundaries.push_back(_part_edges(*cad, static_cast<int>(i)));
    }
  }
  result->mesh = std::make_shared<const vgr_v2::TriangleMesh>(std::move(solid.mesh));
  result->info = std::move(solid.info);
  result->cad_model = std::move(solid.cad_model);
  if (result->cad_model) {
    // The surface is shared with the CAD model, while its preview is a copy and stays null when
    // the surface has none.
    result->source_surface = nurbs_solid_source_surface(*result->cad_model);
    if (result->source_surface) result->source_surface_preview = nurbs_surface_preview(*result->source_surface);
  }
  return result;
}

}  // namespace

ThicknessLimitWorker::ThicknessLimitWorker(int request_id, MeshPtr mesh, vgr_v2::Points fractional_origins,
                                           const vgr_v2::CellMatrix& cell_matrix,
                                           const FractionalBound& fractional_lower,
                                           const FractionalBound& fractional_upper)
    : BackgroundWorker("Calculating the maximum safe thickness"),
      request_id_(request_id),
      mesh_(std::move(mesh)),
      origins_(std::move(fractional_origins)),
      cell_matrix_(cell_matrix),
      lower_(fractional_lower),
      upper_(fractional_upper) {
  qRegisterMetaType<ThicknessLimitAnswerPtr>();
}

// Passes the request id with each progress value and with the answer, so that a receiver can tell
// the replies of several requests apart. When interrupted after the search it returns without
// emitting an answer.
void ThicknessLimitWorker::execute() {
  set_step("searching the limit");
  SafeThicknessResult result = evaluate_thickness_limit(
      *mesh_, origins_, cell_matrix_, lower_, upper_, [this](int value) { emit progress(request_id_, value); },
      cancellation_query());
  // A stop asked for after the last check still makes the answer unwanted.
  if (interruption_requested()) return;
  emit evaluated(request_id_,
                 std::make_shared<const ThicknessLimitAnswer>(
                     ThicknessLimitAnswer{result.maximum_safe_mm, std::move(result.info)}));
}

// Replaces the default report with a signal that carries the request id; the second text is
// dropped.
void ThicknessLimitWorker::report_failure(const QString& message, const QString&) { emit failed(request_id_, message); }

ThicknessWorker::ThicknessWorker(MeshPtr mesh, const vgr_v2::CellMatrix& cell_matrix, TranslationState translation,
                                 ThicknessSettings settings, std::shared_ptr<const vgr_v2::TPS> surface,
                                 std::shared_ptr<const NurbsSurfaceCadModel> nurbs_surface)
    : ProcessingWorker("Generating a solid"),
      mesh_(std::move(mesh)),
      cell_matrix_(cell_matrix),
      translation_(std::move(translation)),
      settings_(std::move(settings)),
      surface_(std::move(surface)),
      nurbs_surface_(std::move(nurbs_surface)) {
  qRegisterMetaType<ThicknessGenerationPtr>();
}

// Chooses the NURBS inputs, builds the solid, prepares it for display and emits it. A stop request
// leaves by exception, so generated is not emitted for a cancelled job.
void ThicknessWorker::execute() {
  set_step("building the solid");
  NurbsSolidSource nurbs;
  // Declared outside the branch because nurbs.periodic_source points into it and must stay valid
  // until the solid has been generated.
  std::optional<PeriodicPatchSource> rings;
  // For other methods the source stays empty. For this one a given surface without inversion is
  // passed alone, a given surface with inversion is joined by the ring data, and with no surface
  // the ring data stands alone. Ring data is left out when surface_ is null or yields none.
  if (settings_.method == NURBS_SURFACE_SOLID) {
    nurbs.surface_model = nurbs_surface_;
    // An inversion fits the surface continued past the window from the
    // ring data even when the user's NURBS Surface is given.
    if ((!nurbs_surface_ || settings_.inversion) && surface_) {
      rings = periodic_patch_source(*surface_);
      if (rings) nurbs.periodic_source = &*rings;
    }
  }
  SolidResult solid = generate_thickness_solid(*mesh_, cell_matrix_, translation_, settings_, nurbs, progress_sink(),
                                               cancellation_query());
  // Catches a stop requested after the generator's last check, before time is spent on shading.
  throw_if_interrupted(cancellation_query());

  set_step("preparing the solid for display");
  const std::shared_ptr<ThicknessGeneration> result = _prepare_for_display(std::move(solid), cancellation_query());
  // A surface the job fitted itself (none was given) on the canonical
  // arrangement is a canonical fit, reusable for other arrangements; a fit
  // over any other window covers that window only.
  if (!nurbs_surface_ && result->source_surface && is_canonical_arrangement(translation_)) {
    // Kept with its cell matrix, because a later transform needs the cell the surface was fitted
    // in as well as the target cell.
    result->canonical_surface = result->source_surface;
    result->canonical_cell_matrix = cell_matrix_;
  }
  emit generated(result);
}

VolumeFractionWorker::VolumeFractionWorker(MeshPtr mesh, const vgr_v2::CellMatrix& cell_matrix,
                                           TranslationState translation, double target_volume_fraction,
                                           bool inversion)
    : ProcessingWorker("Finding the thickness for a volume fraction"),
      mesh_(std::move(mesh)),
      cell_matrix_(cell_matrix),
      translation_(std::move(translation)),
      target_(target_volume_fraction),
      inversion_(inversion) {
  qRegisterMetaType<ThicknessGenerationPtr>();
}

// The search returns the solid along with the thickness it found, so that solid is displayed
// directly and nothing is built a second time.
void VolumeFractionWorker::execute() {
  set_step("searching the thickness");
  VolumeFractionSearchResult search = find_thickness_for_volume_fraction(
      *mesh_, cell_matrix_, translation_, target_, inversion_, progress_sink(), cancellation_query());
  throw_if_interrupted(cancellation_query());
  set_step("preparing the solid for display");
  const ThicknessGenerationPtr result = _prepare_for_display(std::move(search.solid), cancellation_query());
  // Thickness and solid travel in one signal, so the receiver cannot pair a value with the wrong
  // solid.
  emit found(search.thickness_mm, result);
}

}  // namespace vgr_app
