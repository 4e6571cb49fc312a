/*
 * Subtracts a NURBS wall from the solid of the cell window and returns what is left as measured,
 * checked and tessellated CAD solids. Cell volume minus wall volume gives a target, and the pieces
 * of the Boolean cut are kept or dropped so that their sum comes closest to it. The cut is tried
 * first with a wall built on the larger cutting surface, if there is one, and then with the wall
 * model itself. Kept pieces are repaired where needed, and their order is shared by the solids,
 * the previews and the info record. A single part can afterwards be taken out as a model of its
 * own.
 */
#include "vgr_app/cad/nurbs/nurbs_inversion.hpp"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "vgr_app/cad/nurbs/cad_components.hpp"
#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/offset_solids.hpp"
#include "vgr_app/cad/nurbs/occt_break.hpp"
#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_app/cad/nurbs/shape_display.hpp"
#include "vgr_app/cad/nurbs/shape_measures.hpp"
#include "vgr_app/cad/nurbs/solid_validity_keys.hpp"
#include "vgr_app/cad/nurbs/surface_transform.hpp"
#include "vgr_v2/number_format.hpp"

namespace vgr_app {

using vgr_v2::Record;

namespace {

// Two subset errors closer than this count as equal, so that summation noise does not decide
// between subsets; the one with more parts then wins.
constexpr double SUBSET_TIE = 1e-12;

void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

// A null shape and a check that itself fails inside OpenCASCADE both count as invalid, so callers
// need no handling of their own.
bool valid(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return false;
  try {
    return BRepCheck_Analyzer(shape, Standard_True, Standard_True).IsValid() == Standard_True;
  } catch (const Standard_Failure&) {
    return false;
  }
}

// Keeps differences far below 1e-12 from deciding the sort order, except where two values straddle
// a rounding step.
double rounded12(double value) { return std::round(value * 1e12) / 1e12; }

double volume_sum(const std::vector<CadComponent>& records) {
  double sum = 0.0;
  for (const auto& record : records) sum += record.volume_mm3;
  return sum;
}

// How far the kept parts may miss the target volume.
double balance_tolerance(double target_volume) { return std::max(0.02 * std::fabs(target_volume), 1e-5); }

// The solid a failed check can be repaired into, or a null shape.
TopoDS_Shape repaired(const TopoDS_Solid& solid) {
  // A solid that passes is handed back itself, which lets the caller recognise an unrepaired part
  // by IsSame.
  if (valid(solid)) return solid;
  try {
    // The solid fixer goes first and the general shape fixer second. Either result counts only if
    // it is a single solid that passes the check, because the caller casts it to a solid; a
    // compound is refused.
    ShapeFix_Solid fix(solid);
    fix.Perform();
    const TopoDS_Shape fixed = fix.Solid();
    if (!fixed.IsNull() && fixed.ShapeType() == TopAbs_SOLID && valid(fixed)) return fixed;
  } catch (const Standard_Failure&) {
  }
  try {
    ShapeFix_Shape fix(solid);
    fix.Perform();
    const TopoDS_Shape fixed = fix.Shape();
    if (!fixed.IsNull() && fixed.ShapeType() == TopAbs_SOLID && valid(fixed)) return fixed;
  } catch (const Standard_Failure&) {
  }
  return {};
}

// The wall of the cutting surface, offset as the wall model was; nullopt when
// it cannot be built.
std::optional<std::vector<TopoDS_Solid>> cutting_wall(const NurbsCadModel& wall, double thickness_mm,
                                                      const NurbsSurfaceCadModel& cutting_surface,
                                                      const vgr_v2::ProgressCallback& progress,
                                                      const vgr_v2::CancellationQuery& cancelled) {
  // The offset's own progress from 0 to 1 fills the range 8 to 40 of the whole job, so half done
  // reports 24. A runtime error ends in nullopt, not in a failed inversion, since the wall model
  // can still do the cut.
  try {
    // A wall with exact offset faces was offset simply: the joins failed on
    // the same surface, and would fail again on its continuation.
    NurbsOffsetSolids grown = _offset_shell_solids(
        cutting_surface, thickness_mm,
        [&](double done) { report(progress, 8 + static_cast<int>(std::lround(32.0 * done))); }, cancelled,
        wall.exact_offset_face_count == 0);
    // An offset that succeeds without yielding a solid is treated like a failed one.
    if (!grown.solids.empty()) return std::move(grown.solids);
  } catch (const std::runtime_error&) {
  }
  return std::nullopt;
}

}  // namespace

// The integral is signed by the orientation of the faces, so an inside-out solid would come out
// negative without the absolute value.
double _shape_volume(const TopoDS_Shape& shape) {
  return std::fabs(_volume_properties(shape).Mass());
}

// The volume enters the key negated, so that one ascending comparison puts the largest part first
// and then orders equal volumes by centre. Part indexes in the results follow from this order.
void _sort_components(std::vector<CadComponent>& records) {
  const auto key = [](const CadComponent& c) {
    return std::make_tuple(-rounded12(c.volume_mm3), rounded12(c.centre[0]), rounded12(c.centre[1]),
                           rounded12(c.centre[2]));
  };
  std::stable_sort(records.begin(), records.end(),
                   [&](const CadComponent& a, const CadComponent& b) { return key(a) < key(b); });
}

std::vector<CadComponent> _cad_component_statistics(const std::vector<TopoDS_Solid>& solids) {
  std::vector<CadComponent> records;
  // A failure in any one solid abandons the whole measurement; no partial list is returned.
  _with_occt_failure_as("OpenCascade could not measure the NURBS Inversion parts.", [&] {
    for (const TopoDS_Solid& solid : solids) {
      CadComponent c;
      c.solid = solid;
      const GProp_GProps volume = _volume_properties(solid);
      const GProp_GProps surface = _surface_properties(solid);
      c.volume_mm3 = std::fabs(volume.Mass());
      c.area_mm2 = std::fabs(surface.Mass());
      const gp_Pnt centre = volume.CentreOfMass();
      c.centre = {centre.X(), centre.Y(), centre.Z()};
      // The three kinds are counted separately from the total, which lets generate_nurbs_inversion
      // notice faces that belong to none of them.
      const BSplineFaceCount counted = _count_b_spline_faces(solid);
      c.face_count = counted.faces;
      c.b_spline_face_count = counted.b_spline_faces;
      c.exact_offset_face_count = _count_exact_offset_faces(solid);
      c.planar_face_count = _count_planar_faces(solid);
      records.push_back(c);
    }
  });
  _sort_components(records);
  return records;
}

std::pair<std::vector<CadComponent>, std::vector<CadComponent>> _select_cut_components(
    const std::vector<CadComponent>& records, double target_volume) {
  // With one record there is nothing to choose, so its error is not looked at here;
  // generate_nurbs_inversion does that itself where it matters.
  if (records.size() <= 1) return {records, {}};
  std::vector<bool> keep(records.size(), true);
  double best_error = std::fabs(volume_sum(records) - target_volume);
  if (records.size() <= MAX_EXHAUSTIVE_COMPONENTS) {
    // Bit i of a mask stands for record i. The search starts from the full set, and 18 records
    // mean at most 262143 masks, well within 32 bits.
    std::uint32_t best_mask = (1u << records.size()) - 1u;
    int best_count = static_cast<int>(records.size());
    for (std::uint32_t mask = 1; mask < (1u << records.size()); ++mask) {
      double sum = 0.0;
      int count = 0;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (mask & (1u << i)) {
          sum += records[i].volume_mm3;
          ++count;
        }
      }
      const double error = std::fabs(sum - target_volume);
      // With volumes 6, 4 and 0.3 and a target of 10, the full set misses by 0.3 and the mask for
      // 6 and 4 by 0, so the 0.3 piece is dropped. On a tie the subset with more parts wins, which
      // avoids discarding material without gain.
      if (error < best_error - SUBSET_TIE || (std::fabs(error - best_error) <= SUBSET_TIE && count > best_count)) {
        best_error = error;
        best_mask = mask;
        best_count = count;
      }
    }
    for (std::size_t i = 0; i < records.size(); ++i) keep[i] = (best_mask & (1u << i)) != 0;
  } else {
    // Holds the indexes of the records still kept, in their original order; `sum` must stay the
    // total of exactly these.
    std::vector<std::size_t> current(records.size());
    for (std::size_t i = 0; i < current.size(); ++i) current[i] = i;
    double sum = volume_sum(records);
    bool removed = true;
    // At least one part always remains. Each removal must lower the error strictly, so the loop
    // ends.
    while (removed && current.size() > 1) {
      removed = false;
      for (std::size_t k = 0; k < current.size(); ++k) {
        // If the sum is too large by 0.3, removing a part of 0.5 leaves an error of 0.2 and is
        // accepted, while a part of 0.7 would leave 0.4 and stays. If the sum is already below the
        // target, no removal helps.
        const double error = std::fabs(sum - records[current[k]].volume_mm3 - target_volume);
        if (error < best_error) {
          sum -= records[current[k]].volume_mm3;
          best_error = error;
          keep[current[k]] = false;
          current.erase(current.begin() + static_cast<std::ptrdiff_t>(k));
          removed = true;
          // The first improving part is taken, not the best one, and the scan restarts from the
          // front. Records sorted by decreasing volume are therefore tried largest first.
          break;
        }
      }
    }
  }
  // Even the best choice can be far off when the cut went wrong, for example when a piece of the
  // wall was left in the window.
  if (best_error > balance_tolerance(target_volume)) {
    throw std::runtime_error("NURBS Inversion failed the unit-cell volume balance check (error " +
                             vgr_v2::format_general(best_error, 6) + " mm^3).");
  }
  std::vector<CadComponent> kept, discarded;
  for (std::size_t i = 0; i < records.size(); ++i) (keep[i] ? kept : discarded).push_back(records[i]);
  return {std::move(kept), std::move(discarded)};
}

// Works in stages that report rising progress: window and target volume, optional larger wall (to
// 40), cut and selection (55 to 65), repair and measurement, previews (70 to 95), and finally the
// records. Cancellation is polled between stages and inside the cut.
NurbsSolidResult generate_nurbs_inversion(const NurbsCadModelPtr& cad_model, double thickness_mm,
                                          const vgr_v2::CellMatrix& cell_matrix,
                                          const FractionalBound& fractional_lower,
                                          const FractionalBound& fractional_upper,
                                          const vgr_v2::ProgressCallback& progress_callback,
                                          const vgr_v2::CancellationQuery& cancelled,
                                          const NurbsSurfaceCadModelPtr& cutting_surface) {
  const auto start = std::chrono::steady_clock::now();
  if (!cad_model || cad_model->solids.empty()) {
    throw std::invalid_argument("The NURBS Solid to invert does not contain a solid.");
  }
  const CellSolid window = _fractional_cell_solid(cell_matrix, fractional_lower, fractional_upper);
  report(progress_callback, 8);
  vgr_v2::throw_if_interrupted(cancelled);

  const char* cut_failed = "OpenCascade could not subtract the NURBS Solid from the unit cell.";
  const double cell_volume = _with_occt_failure_as(cut_failed, [&] { return _shape_volume(window.solid); });
  double wall_volume = 0.0;
  _with_occt_failure_as(cut_failed, [&] {
    // Volumes are added solid by solid, so a region shared by two overlapping solids would count
    // twice and lower the target.
    for (const TopoDS_Solid& solid : cad_model->solids) wall_volume += _shape_volume(solid);
  });
  // A cell of 1000 with a wall of 300 gives a target of 700, and the kept parts may miss it by 14.
  // A wall measured larger than the cell gives 0, not a negative target.
  const double target = std::max(cell_volume - wall_volume, 0.0);

  // The window's pieces after the cut by `tools`, sorted, and the selection
  // that balances the wall model's volume. `checked` applies the balance to
  // a single piece too: a cut by another wall than the model's own must
  // prove it removed that wall.
  const auto cut_and_select = [&](const std::vector<TopoDS_Solid>& tools, bool checked) {
    const TopoDS_Shape cut = _with_occt_failure_as(cut_failed, [&] {
      BRepAlgoAPI_Cut operation;
      TopTools_ListOfShape arguments, tool_list;
      arguments.Append(window.solid);
      for (const TopoDS_Solid& solid : tools) tool_list.Append(solid);
      operation.SetArguments(arguments);
      operation.SetTools(tool_list);
      // The solids belong to shared models that must stay unmodified, so the cut has to work
      // without altering its arguments.
      operation.SetNonDestructive(Standard_True);
      operation.SetRunParallel(Standard_True);
      // Lets faces that nearly coincide with the window's planes be treated as touching, which
      // helps avoid slivers between them.
      operation.SetFuzzyValue(10.0 * window.tolerance);
      Handle(OcctBreak) indicator = new OcctBreak(cancelled);
      operation.Build(indicator->Start());
      // Asked before the result is examined: a cancelled build is also not done, and would
      // otherwise be reported as a failed cut.
      vgr_v2::throw_if_interrupted(cancelled);
      if (!operation.IsDone() || operation.HasErrors() || operation.Shape().IsNull()) {
        throw std::runtime_error(cut_failed);
      }
      return operation.Shape();
    });
    report(progress_callback, 55);
    vgr_v2::throw_if_interrupted(cancelled);
    std::vector<TopoDS_Solid> pieces;
    // The cut may return a compound, so its solids are gathered one by one; anything in it that is
    // not part of a solid is dropped.
    for (TopExp_Explorer solid(cut, TopAbs_SOLID); solid.More(); solid.Next()) {
      pieces.push_back(TopoDS::Solid(solid.Current()));
    }
    if (pieces.empty()) throw std::runtime_error("NURBS Inversion is empty. Reduce the thickness.");
    auto selected = _select_cut_components(_cad_component_statistics(pieces), target);
    // Several pieces have already passed this test in the selection, so it decides only for a
    // single piece, which the selection lets through unchecked.
    if (checked && std::fabs(volume_sum(selected.first) - target) > balance_tolerance(target)) {
      throw std::runtime_error("The cut by the cutting surface's wall does not balance the wall.");
    }
    return selected;
  };

  std::optional<std::vector<TopoDS_Solid>> grown;
  if (cutting_surface) {
    grown = cutting_wall(*cad_model, thickness_mm, *cutting_surface, progress_callback, cancelled);
    // Reported whether or not the larger wall could be built, so that progress goes on from the
    // same value on both paths.
    report(progress_callback, 40);
  }
  std::pair<std::vector<CadComponent>, std::vector<CadComponent>> selection;
  if (grown) {
    try {
      // The target still comes from the wall model, so this cut is accepted only if it removes the
      // same volume as that wall would.
      selection = cut_and_select(*grown, true);
    } catch (const std::runtime_error&) {
      // Where the cut by the cutting surface's wall fails, the wall model's
      // own cut may still give its complement.
      selection = cut_and_select(cad_model->solids, false);
    }
  } else {
    // Without the larger wall a single remaining piece is taken as it is, with no balance test.
    selection = cut_and_select(cad_model->solids, false);
  }
  const auto& [kept, discarded] = selection;
  report(progress_callback, 65);

  std::vector<TopoDS_Solid> solids;
  bool any_repaired = false;
  for (const CadComponent& record : kept) {
    const TopoDS_Shape fixed = repaired(record.solid);
    if (fixed.IsNull()) throw std::runtime_error("NURBS Inversion produced a CAD Solid that could not be repaired.");
    // IsSame ignores orientation and compares the underlying shape and its location, so only a
    // part replaced by a fixer counts as repaired.
    any_repaired = any_repaired || !fixed.IsSame(record.solid);
    solids.push_back(TopoDS::Solid(fixed));
  }
  // Unrepaired parts keep their records (measuring them again would give
  // the same ones, at the cost of a second integration over every face).
  const std::vector<CadComponent> parts = any_repaired ? _cad_component_statistics(solids) : kept;
  // Refilled from `parts`, because measuring repaired solids sorts them again and may change their
  // order. Solids, component entries and previews must agree index by index.
  solids.clear();
  double volume = 0.0, area = 0.0;
  std::int64_t faces = 0, b_spline = 0, offset = 0, planar = 0;
  for (const CadComponent& part : parts) {
    solids.push_back(part.solid);
    volume += part.volume_mm3;
    area += part.area_mm2;
    faces += part.face_count;
    b_spline += part.b_spline_face_count;
    offset += part.exact_offset_face_count;
    planar += part.planar_face_count;
  }
  // Each face has to be a B-Spline or Bezier, an offset or a planar one: 40 faces pass as 30, 4
  // and 6, whereas a cylindrical face would leave the sum one short.
  if (faces != b_spline + offset + planar) {
    throw std::runtime_error("NURBS Inversion contains unsupported CAD surface types.");
  }
  vgr_v2::throw_if_interrupted(cancelled);

  // The length of the longest cell vector, at least 1, scales the sampling: a 10 mm cell gives
  // 0.002 for the previews and 0.001 for the boundary curves.
  const double extent = std::max(cell_matrix.rowwise().norm().maxCoeff(), 1.0);
  std::vector<vgr_v2::TriangleMesh> previews;
  Record components = Record::array();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Each part is tessellated alone, so that its preview can be shown or handed on separately;
    // the full mesh is joined from these afterwards.
    previews.push_back(_tessellate_solids(std::vector<TopoDS_Solid>{parts[i].solid}, extent * 0.0002));
    const CadComponent& part = parts[i];
    Record entry = Record::object();
    entry["index"] = static_cast<std::int64_t>(i);
    entry["volume_mm3"] = part.volume_mm3;
    entry["area_mm2"] = part.area_mm2;
    entry["cad_face_count"] = part.face_count;
    entry["b_spline_face_count"] = part.b_spline_face_count;
    entry["exact_offset_face_count"] = part.exact_offset_face_count;
    entry["planar_face_count"] = part.planar_face_count;
    entry["vertex_count"] = previews.back().vertex_count();
    entry["triangle_count"] = previews.back().face_count();
    components.push_back(entry);
    // Integer division rounds down: four parts report 76, 82, 88 and 95.
    report(progress_callback, 70 + static_cast<int>(25 * (i + 1) / parts.size()));
    vgr_v2::throw_if_interrupted(cancelled);
  }
  vgr_v2::TriangleMesh mesh = vgr_v2::concatenate(previews);
  std::vector<Polyline> boundaries = _sample_patch_boundaries(solids, extent * 0.0001);

  Record info = Record::object();
  info["method_key"] = "nurbs_surface_solid";
  info["method"] = "exact unit-cell Boolean inversion of NURBS Surface + Solid";
  info["inversion"] = true;
  info["boolean_engine"] = "OpenCascade BRepAlgoAPI_Cut";
  info["thickness_mm"] = thickness_mm;
  info["vertex_count"] = mesh.vertex_count();
  info["triangle_count"] = mesh.face_count();
  info["volume_mm3"] = volume;
  info["area_mm2"] = area;
  info["component_count"] = static_cast<std::int64_t>(parts.size());
  info["components"] = components;
  info["cell_volume_mm3"] = cell_volume;
  info["source_solid_volume_mm3"] = wall_volume;
  // Taken from the final parts, so a repair that changed a volume shows up here although the
  // selection was made before it.
  info["volume_balance_error_mm3"] = std::fabs(volume - target);
  // Counts the pieces the volume selection left out, which are in neither the solids nor the mesh.
  info["discarded_boolean_artifacts"] = static_cast<std::int64_t>(discarded.size());
  info["nurbs_patch_count"] = faces;
  info["b_spline_face_count"] = b_spline;
  info["exact_offset_face_count"] = offset;
  info["planar_face_count"] = planar;
  info["patch_edge_count"] = static_cast<std::int64_t>(boundaries.size());
  info["direct_nurbs_offset"] = true;
  set_closed_solid_validity_keys(info);
  info["elapsed_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  auto model = std::make_shared<NurbsCadModel>();
  // Solids and previews are moved out only now, after the boundaries, the mesh and the counts have
  // been taken from them.
  model->solids = std::move(solids);
  model->patch_count = faces;
  model->b_spline_face_count = b_spline;
  model->construction_mesh_faces = cad_model->construction_mesh_faces;
  model->patch_boundaries = std::move(boundaries);
  model->source_surface = cad_model->source_surface;
  model->exact_offset_face_count = offset;
  model->planar_face_count = planar;
  model->component_previews = std::move(previews);
  report(progress_callback, 100);
  return {std::move(mesh), std::move(model), std::move(info), {}};
}

// Gives one part the form of a complete model, sharing the solid's shape and the source surface
// with the model it came from.
NurbsCadModelPtr nurbs_component_model(const NurbsCadModel& cad_model, int component_index) {
  if (component_index < 0 || static_cast<std::size_t>(component_index) >= cad_model.solids.size()) {
    throw std::out_of_range("NURBS component index is out of range.");
  }
  const auto index = static_cast<std::size_t>(component_index);
  const TopoDS_Solid& solid = cad_model.solids[index];
  auto model = std::make_shared<NurbsCadModel>();
  model->solids = {solid};
  // The counts in the given model are totals over all its solids, so they are taken afresh for
  // this one.
  _with_occt_failure_as("OpenCascade could not measure the NURBS Inversion part.", [&] {
    const BSplineFaceCount counted = _count_b_spline_faces(solid);
    model->patch_count = counted.faces;
    model->b_spline_face_count = counted.b_spline_faces;
    model->exact_offset_face_count = _count_exact_offset_faces(solid);
    model->planar_face_count = _count_planar_faces(solid);
  });
  // Describes the surface the whole model was built from, so it is passed on undivided.
  model->construction_mesh_faces = cad_model.construction_mesh_faces;
  model->source_surface = cad_model.source_surface;
  model->patch_boundaries = _sample_patch_boundaries(model->solids, 0.001);
  // Models that are not inversions carry no previews; the list then stays empty and the part is
  // still usable.
  if (index < cad_model.component_previews.size()) model->component_previews = {cad_model.component_previews[index]};
  return model;
}

}  // namespace vgr_app
