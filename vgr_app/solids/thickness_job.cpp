/*
 * Runs a thickness job from the mesh of one cell to a finished solid, or to the largest safe
 * thickness. The overloads of the solid job narrow down to the one that takes origins, bounds and
 * a NURBS source. It checks the size, finds the method in a table, copies the surface over the
 * arrangement and calls the method's generator through a function pointer. Each stage maps its own
 * progress into a share of the job's 0 to 100, and a cancel is looked for between the stages. The
 * safe-thickness search prepares its surface the same way but needs no table.
 */
#include "vgr_app/solids/thickness_job.hpp"

#include <array>
#include <chrono>
#include <stdexcept>

#include "vgr_app/cad/nurbs/cutting_surface.hpp"
#include "vgr_app/cad/nurbs/nurbs_inversion.hpp"
#include "vgr_app/cad/nurbs/nurbs_solid.hpp"
#include "vgr_app/documents/background_worker.hpp"
#include "vgr_app/solids/faceted_solid.hpp"
#include "vgr_app/solids/mesh_solidification.hpp"
#include "vgr_app/solids/print_metrics.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

namespace {

using vgr_v2::TriangleMesh;

// `periodic` is the cell mesh and origins the mid-surface was materialised from.
using Generate = SolidResult (*)(const TriangleMesh& mid_surface, const ThicknessSettings& settings,
                                 const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                                 const FractionalBound& upper, const PeriodicSurfaceSource& periodic,
                                 const NurbsSolidSource& nurbs, const vgr_v2::ProgressCallback& progress,
                                 const CancellationQuery& cancelled);

// The NURBS wall (up to 70 with an inversion, else 100), then its inversion.
SolidResult nurbs_surface_solid(const TriangleMesh& mid, const ThicknessSettings& settings,
                                const vgr_v2::CellMatrix& cell, const FractionalBound& lower,
                                const FractionalBound& upper, const PeriodicSurfaceSource& periodic,
                                const NurbsSolidSource& nurbs, const vgr_v2::ProgressCallback& progress,
                                const CancellationQuery& cancelled) {
  // With an inversion the wall fills 0 to 70 and the cut 70 to 100, so a wall at 50 reports 35 and
  // a cut at 50 reports 85. The job then maps these into its own range: 85 becomes 25 + round(75 x
  // 0.85) = 89.
  const int wall_share = settings.inversion ? 70 : 100;
  NurbsSolidResult wall = generate_nurbs_surface_solid(
      mid, settings.thickness_mm, nurbs.periodic_source, cell, lower, upper,
      [&](int value) {
        if (progress) progress(static_cast<int>(vgr_v2::round_to_int64(wall_share * value / 100.0)));
      },
      nurbs.surface_model, cancelled);
  const double window_volume = window_volume_mm3(cell, lower, upper);
  if (!settings.inversion) {
    // The metrics must be in the record before the next line moves it out.
    append_print_metrics(wall.info, wall.info.value("volume_mm3", 0.0), wall.area_mm2, window_volume);
    return {std::move(wall.mesh), std::move(wall.info), std::move(wall.model), wall.recovery};
  }
  // The cut subtracts the wall of the surface fitted over the grown window.
  const auto cutting =
      _nurbs_cutting_surface(periodic, nurbs.periodic_source, settings.thickness_mm, cell, lower, upper);
  // The cutting surface is computed without a cancellation query, so a cancel raised meanwhile is
  // caught here, before the inversion starts.
  throw_if_interrupted(cancelled);
  NurbsSolidResult parts = generate_nurbs_inversion(
      wall.model, settings.thickness_mm, cell, lower, upper,
      [&](int value) {
        if (progress) progress(70 + static_cast<int>(vgr_v2::round_to_int64(30 * value / 100.0)));
      },
      cancelled, cutting);
  // The wall's record is the base and the inversion's keys are laid over it: a key in both takes
  // the inversion's value, and a key only the wall has survives.
  vgr_v2::Record info = std::move(wall.info);
  for (const auto& [key, value] : parts.info.items()) info[key] = value;
  // Each part is measured against the whole window, not against its share of it, so the fractions
  // can be added: parts of 200 and 300 in a window of 1000 give 0.2 and 0.3.
  for (auto& part : info["components"]) {
    append_print_metrics(part, part.value("volume_mm3", 0.0), part.value("area_mm2", 0.0), window_volume);
  }
  // This has to follow the merge, so that the volume and area read here are the inversion's
  // wherever it supplies them.
  append_print_metrics(info, info.value("volume_mm3", 0.0), info.value("area_mm2", 0.0), window_volume);
  return {std::move(parts.mesh), std::move(info), std::move(parts.model), wall.recovery};
}

// One runnable method: its generator's progress v (0 to 100) becomes the
// job's first + round(span x v / 100).
struct SolidGenerator {
  std::string_view key;
  bool supports_inversion;
  // The materialisation ends at 25, so a generator starts there. first + span is 100 in each row,
  // which lets a generator's own 100 finish the job's bar.
  int first;
  int span;
  Generate generate;
};

// The lookup, the list of runnable methods and the inversion query all read this table. A new
// method needs a row here to run and one in SOLID_METHODS to appear in the panel. The lambdas must
// stay without captures to convert to the function pointer, so whatever a generator needs has to
// come through the parameters of Generate.
const std::array SOLID_GENERATORS{
    SolidGenerator{MESH_SOLIDIFICATION, true, 25, 75,
                   [](const TriangleMesh& mid, const ThicknessSettings& settings, const vgr_v2::CellMatrix& cell,
                      const FractionalBound& lower, const FractionalBound& upper,
                      const PeriodicSurfaceSource& periodic, const NurbsSolidSource&,
                      const vgr_v2::ProgressCallback& progress, const CancellationQuery&) {
                     return generate_mesh_solidification(mid, settings.thickness_mm, cell, lower, upper, progress,
                                                         settings.inversion, periodic);
                   }},
    SolidGenerator{FACETED_SOLID, false, 25, 75,
                   [](const TriangleMesh& mid, const ThicknessSettings& settings, const vgr_v2::CellMatrix& cell,
                      const FractionalBound& lower, const FractionalBound& upper, const PeriodicSurfaceSource&,
                      const NurbsSolidSource&, const vgr_v2::ProgressCallback& progress, const CancellationQuery&) {
                     auto [mesh, info] = generate_faceted_solid(mid, settings.thickness_mm, cell, lower, upper, progress);
                     // The empty braces leave the CAD model null, and the NURBS recovery keeps its
                     // default of nullopt.
                     return SolidResult{std::move(mesh), std::move(info), {}};
                   }},
    SolidGenerator{NURBS_SURFACE_SOLID, true, 25, 75, nurbs_surface_solid},
};

// Returns a pointer into the constant table, so it stays valid and nobody frees it. An unknown key
// gives null, which callers must test.
const SolidGenerator* _find_generator(std::string_view method) {
  for (const auto& generator : SOLID_GENERATORS) {
    if (generator.key == method) return &generator;
  }
  return nullptr;
}

// Maps a share of 0 to 1 into a stretch of the job's progress: first 2, span 23 and share 0.4 give
// 2 + round(9.2) = 11.
int _mapped(int first, int span, double share) {
  return first + static_cast<int>(vgr_v2::round_to_int64(span * share));
}

FractionalBound _bound(const vgr_v2::Point& point) { return {point[0], point[1], point[2]}; }

}  // namespace

std::vector<std::string_view> available_solid_methods() {
  std::vector<std::string_view> keys;
  for (const auto& generator : SOLID_GENERATORS) keys.push_back(generator.key);
  return keys;
}

bool solid_method_supports_inversion(std::string_view method) {
  const SolidGenerator* generator = _find_generator(method);
  return generator && generator->supports_inversion;
}

SolidResult generate_thickness_solid(const TriangleMesh& mesh, const vgr_v2::Points& fractional_origins,
                                     const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                     const FractionalBound& fractional_upper, const ThicknessSettings& settings,
                                     const vgr_v2::ProgressCallback& progress, const CancellationQuery& cancelled) {
  return generate_thickness_solid(mesh, fractional_origins, cell_matrix, fractional_lower, fractional_upper, settings,
                                  NurbsSolidSource{}, progress, cancelled);
}

SolidResult generate_thickness_solid(const TriangleMesh& mesh, const vgr_v2::Points& fractional_origins,
                                     const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                     const FractionalBound& fractional_upper, const ThicknessSettings& settings,
                                     const NurbsSolidSource& nurbs, const vgr_v2::ProgressCallback& progress,
                                     const CancellationQuery& cancelled) {
  // Started before the checks and the materialisation, so the elapsed time covers the whole job
  // and not just the generator.
  const auto start = std::chrono::steady_clock::now();
  auto report = [&](int value) {
    if (progress) progress(value);
  };
  report(2);
  // Refused before a single copy is made. 60,000 triangles at 25 origins make exactly 1,500,000
  // and pass; at 27 origins they make 1,620,000 and throw.
  check_mid_surface_size(mesh.face_count(), fractional_origins.rows());
  // Looked up ahead of the materialisation, so that a wrong method name fails at once and not
  // after the costly step.
  const SolidGenerator* generator = _find_generator(settings.method);
  if (!generator) throw std::invalid_argument("Unknown solidification method: " + settings.method);
  throw_if_interrupted(cancelled);

  const TriangleMesh mid_surface =
      materialize_periodic_mesh(mesh, fractional_origins, cell_matrix, fractional_lower, fractional_upper,
                                [&](double fraction) { report(_mapped(2, 23, fraction)); });
  throw_if_interrupted(cancelled);

  // PeriodicSurfaceSource holds the addresses of the caller's mesh and origins, so it is good only
  // for the length of this call and a generator must not keep it.
  SolidResult result = generator->generate(
      mid_surface, settings, cell_matrix, fractional_lower, fractional_upper,
      PeriodicSurfaceSource{&mesh, &fractional_origins}, nurbs,
      [&](int value) { report(_mapped(generator->first, generator->span, value / 100.0)); }, cancelled);
  // Added after the generator has returned, so these values replace any that it wrote under the
  // same keys.
  result.info["mid_surface_vertices"] = mid_surface.vertex_count();
  result.info["mid_surface_triangles"] = mid_surface.face_count();
  result.info["elapsed_seconds"] = seconds_since(start);
  return result;
}

SolidResult generate_thickness_solid(const TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                     const TranslationState& translation, const ThicknessSettings& settings,
                                     const vgr_v2::ProgressCallback& progress, const CancellationQuery& cancelled) {
  return generate_thickness_solid(mesh, cell_matrix, translation, settings, NurbsSolidSource{}, progress, cancelled);
}

SolidResult generate_thickness_solid(const TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                     const TranslationState& translation, const ThicknessSettings& settings,
                                     const NurbsSolidSource& nurbs, const vgr_v2::ProgressCallback& progress,
                                     const CancellationQuery& cancelled) {
  // The count alone is enough for this first check. The callee repeats it on the rows of the
  // origins it receives, since it can also be called directly.
  check_mid_surface_size(mesh.face_count(), translation.periodic_source_count());
  const auto [lower, upper] = translation.fractional_bounds();
  return generate_thickness_solid(mesh, translation.fractional_origins(), cell_matrix, _bound(lower), _bound(upper),
                                  settings, nurbs, progress, cancelled);
}

SafeThicknessResult evaluate_thickness_limit(const TriangleMesh& mesh, const vgr_v2::Points& fractional_origins,
                                             const vgr_v2::CellMatrix& cell_matrix,
                                             const FractionalBound& fractional_lower,
                                             const FractionalBound& fractional_upper,
                                             const vgr_v2::ProgressCallback& progress,
                                             const CancellationQuery& cancelled) {
  auto report = [&](int value) {
    if (progress) progress(value);
  };
  report(2);
  throw_if_interrupted(cancelled);
  // No progress callback goes in here, so the bar rests at 2 until the surface is ready and then
  // steps to 7.
  const TriangleMesh mid_surface =
      materialize_periodic_mesh(mesh, fractional_origins, cell_matrix, fractional_lower, fractional_upper);
  throw_if_interrupted(cancelled);
  report(7);
  // The search reports straight to the caller's callback, without any mapping.
  return maximum_safe_thickness(mid_surface, cell_matrix, fractional_lower, fractional_upper, progress, cancelled);
}

SafeThicknessResult evaluate_thickness_limit(const TriangleMesh& mesh, const vgr_v2::CellMatrix& cell_matrix,
                                             const vgr_v2::ProgressCallback& progress,
                                             const CancellationQuery& cancelled) {
  return evaluate_thickness_limit(mesh, vgr_v2::Points::Zero(1, 3), cell_matrix, CELL_LOWER, CELL_UPPER,
                                  progress, cancelled);
}

}  // namespace vgr_app
