/*
 * Builds a solid wall around a fitted NURBS Surface: each shell is offset half the thickness to
 * both sides, the free boundary loops are closed with walls, and the faces become valid solids.
 * generate_nurbs_surface_solid fits a surface if none is passed;
 * _direct_nurbs_surface_offset_solid then measures, meshes and describes what _offset_shell_solids
 * made shell by shell. The tolerances derive from thickness and surface diagonal in one Lengths
 * value. Joined offsets fall back to simple ones, and sewing falls back to higher tolerances, the
 * volume maker and ruled walls. A shell that exhausts these fails the whole operation.
 */
#include "vgr_app/cad/nurbs/nurbs_solid.hpp"

#include <BOPAlgo_MakerVolume.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepLib.hxx>
#include <BRepTools_Modifier.hxx>
#include <BRepTools_NurbsConvertModification.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepFill.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_Shell.hxx>
#include <ShapeFix_Solid.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vgr_app/cad/nurbs/cad_models.hpp"
#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/linear_assignment.hpp"
#include "vgr_app/cad/nurbs/nurbs_surface.hpp"
#include "vgr_app/cad/nurbs/occt_break.hpp"
#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_app/cad/nurbs/offset_solids.hpp"
#include "vgr_app/cad/nurbs/shape_display.hpp"
#include "vgr_app/cad/nurbs/shape_measures.hpp"
#include "vgr_app/cad/nurbs/solid_validity_keys.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

using vgr_v2::Record;

namespace {

void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

int rounded(double value) { return static_cast<int>(vgr_v2::round_half_even(value)); }

double seconds_from(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sewing with the options of the patch sewing: degenerated shapes analysed,
// free edges cut, no non-manifold mode.
BRepBuilderAPI_Sewing make_sewing(double tolerance) {
  return BRepBuilderAPI_Sewing(tolerance, Standard_True, Standard_True, Standard_True, Standard_False);
}

// The analyser's verdict; an OpenCASCADE exception inside it counts as
// invalid.
bool valid(const TopoDS_Shape& shape) {
  // Null counts as invalid, so callers can pass the result of a failed step straight in without a
  // test of their own.
  if (shape.IsNull()) return false;
  try {
    // The parallel check gives the same verdict as the serial one, several
    // times faster on the many faces of an offset shell.
    return BRepCheck_Analyzer(shape, Standard_True, Standard_True).IsValid() == Standard_True;
  } catch (const Standard_Failure&) {
    return false;
  }
}

// The sign of a solid's volume, for its orientation: the fixed-order
// integration is several times faster and, though it can miss the amount by
// 15 %, not the sign.
double orientation_volume(const TopoDS_Shape& shape) {
  // The mass is signed: it is negative when the faces point into the material, and the callers
  // answer that by reversing the solid.
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

// Takes a single edge as well as a wire; ordered_edges measures its edges with it.
double wire_length(const TopoDS_Shape& wire) {
  GProp_GProps properties;
  BRepGProp::LinearProperties(wire, properties);
  return properties.Mass();
}

// The faces keep the orientation they have inside the shape, which matters to solidify_shell when
// it reverses one side.
std::vector<TopoDS_Face> faces_of(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) faces.push_back(TopoDS::Face(face.Current()));
  return faces;
}

// The lengths the offset works with (t the thickness, D the diagonal of the
// surface's preview).
struct Lengths {
  double thickness = 0.0;
  double diagonal = 0.0;
  // Goes to the joined offset only; the simple offset takes no tolerance.
  double offset_tolerance = 0.0;
  // The base tolerance: first sewing, free-boundary search and loft precision use it as it is, and
  // the recovery steps multiply it.
  double sewing = 0.0;            // s
  // The upper limit for every raised sewing tolerance, and the fuzzy value of the volume maker.
  double largest_recovery = 0.0;  // r
};

// Relative lengths with an absolute floor of 1e-7. For thickness 1 and diagonal 20 the offset
// tolerance is 1e-6, sewing is max(2e-6, 1e-6, 1e-7) = 2e-6 and the largest recovery is max(2e-6,
// 2e-4, 1e-4) = 2e-4, a hundred times the sewing. A diagonal of 0 (no preview mesh) leaves the
// thickness terms in charge.
Lengths lengths_for(double thickness, double diagonal) {
  Lengths l;
  l.thickness = thickness;
  l.diagonal = diagonal;
  l.offset_tolerance = std::max(1e-7, thickness * 1e-6);
  l.sewing = std::max({diagonal * 1e-7, thickness * 1e-6, 1e-7});
  // Sewing is one of the terms so that the limit can't fall below the base tolerance, even for
  // tiny parts where the 1e-7 floor decides.
  l.largest_recovery = std::max({l.sewing, diagonal * 1e-5, thickness * 1e-4});
  return l;
}

// ---- offsets ----

// Wall-clock budget of one joined offset attempt. A join that fails on a
// large shell typically does so only after minutes of surface intersection,
// and the simple offset is tried afterwards anyway; stopping the attempt at
// the budget keeps the fallback order while bounding the time lost.
constexpr double joined_attempt_budget_seconds = 20.0;

// One joined offset of the shell, or a null shape when the attempt failed or
// ran out of its budget; a cancellation throws Interrupted.
TopoDS_Shape joined_offset(const TopoDS_Shell& shell, double distance, double tolerance, GeomAbs_JoinType join,
                           const vgr_v2::CancellationQuery& cancelled) {
  TopoDS_Shape shape;
  try {
    // Each attempt makes its own indicator and so restarts the budget. One shell can spend it up
    // to six times, about 120 s: two joins on each of two sides, then two conversions.
    Handle(OcctBreak) indicator = new OcctBreak(cancelled, joined_attempt_budget_seconds);
    BRepOffsetAPI_MakeOffsetShape offset;
    // Skin mode without a solid result yields the offset faces alone; solidify_shell adds the side
    // walls itself.
    offset.PerformByJoin(shell, distance, tolerance, BRepOffset_Skin, Standard_False, Standard_False, join,
                         Standard_True, indicator->Start());
    if (offset.IsDone() && valid(offset.Shape())) shape = offset.Shape();
  } catch (const Standard_Failure&) {
    shape.Nullify();
  }
  // Asked outside the try block because an attempt that was broken off leaves a null shape whether
  // the budget ran out or the user cancelled. Only this check tells the two apart; without it a
  // cancellation would look like a failed join and start the next one.
  vgr_v2::throw_if_interrupted(cancelled);
  return shape;
}

// The joined offset with Arc joins, else with Intersection joins; throws
// when neither gives a valid shape.
TopoDS_Shape joined_offset(const TopoDS_Shell& shell, double distance, double tolerance, const char* label,
                           const vgr_v2::CancellationQuery& cancelled) {
  // Each side goes through this loop by itself, so the inner offset may end with Arc joins and the
  // outer one with Intersection joins.
  for (const GeomAbs_JoinType join : {GeomAbs_Arc, GeomAbs_Intersection}) {
    TopoDS_Shape shape = joined_offset(shell, distance, tolerance, join, cancelled);
    if (!shape.IsNull()) return shape;
  }
  throw std::runtime_error(std::string("OpenCascade could not construct the joined ") + label +
                           " NURBS offset using Arc or Intersection joins.");
}

// Offsets without intersecting neighbouring faces, which makes it the fallback when the joins
// fail. The result is only tested for being done and not null, not with valid(); whether it is
// good enough shows later, when the sewn solids are checked.
TopoDS_Shape simple_offset(const TopoDS_Shell& shell, double distance, const char* label) {
  const std::string failed = std::string("OpenCascade could not construct the simple ") + label + " NURBS offset.";
  return _with_occt_failure_as(failed, [&] {
    BRepOffsetAPI_MakeOffsetShape offset;
    offset.PerformBySimple(shell, distance);
    if (!offset.IsDone() || offset.Shape().IsNull()) throw std::runtime_error(failed);
    return offset.Shape();
  });
}

// The B-Spline conversion of a joined offset, bounded like the offset
// attempt itself: converting the offset faces of a large shell can take
// minutes and still give an invalid shape, after which the simple offsets
// are used anyway. The modifier does what BRepBuilderAPI_NurbsConvert does
// on a copy, but accepts a progress range; the vertex tolerances are then
// brought up to those of their edges.
TopoDS_Shape nurbs_converted(const TopoDS_Shape& shape, const vgr_v2::CancellationQuery& cancelled) {
  const char* failed = "Joined offset shells could not be converted to valid NURBS.";
  Handle(OcctBreak) indicator = new OcctBreak(cancelled, joined_attempt_budget_seconds);
  TopoDS_Shape converted = _with_occt_failure_as(failed, [&] {
    BRepBuilderAPI_Copy copy(shape);
    const TopoDS_Shape copied = copy.Shape();
    BRepTools_Modifier modifier(copied);
    modifier.Perform(new BRepTools_NurbsConvertModification(), indicator->Start());
    // Work that was broken off comes back as null, so that a half-converted shape can't reach the
    // validity check.
    if (!modifier.IsDone() || indicator->UserBreak()) return TopoDS_Shape();
    TopoDS_Shape result = modifier.ModifiedShape(copied);
    if (!result.IsNull()) BRepLib::UpdateTolerances(result);
    return result;
  });
  // Must come before the validity test: a cancelled conversion is null too and would otherwise be
  // reported as a failed one, which sends offsets_of on to the simple offsets.
  vgr_v2::throw_if_interrupted(cancelled);
  if (!valid(converted)) throw std::runtime_error(failed);
  return converted;
}

// The two sides of one shell. The flag holds for both, since offsets_of does not mix a joined side
// with a simple one.
struct ShellOffsets {
  TopoDS_Shape inner, outer;
  bool joined = false;
};

// Gives both sides at plus and minus half the thickness, so the surface stays in the middle of the
// wall: thickness 1 offsets by -0.5 and +0.5. Joined offsets are taken only if both sides join and
// both convert to B-Splines; any runtime error on the way redoes both sides with the simple
// offset.
ShellOffsets offsets_of(const TopoDS_Shell& shell, const Lengths& l, const vgr_v2::CancellationQuery& cancelled,
                        bool try_joined) {
  ShellOffsets offsets;
  // Overwrites both sides and the flag, so nothing of a failed joined attempt survives in the
  // result.
  const auto simple = [&] {
    offsets.inner = simple_offset(shell, -l.thickness / 2.0, "inner");
    offsets.outer = simple_offset(shell, l.thickness / 2.0, "outer");
    offsets.joined = false;
    return offsets;
  };
  if (!try_joined) return simple();
  try {
    // When the inner side fails the outer one is not tried: both sides are
    // then redone with the simple offset anyway.
    offsets.inner = joined_offset(shell, -l.thickness / 2.0, l.offset_tolerance, "inner", cancelled);
    offsets.outer = joined_offset(shell, l.thickness / 2.0, l.offset_tolerance, "outer", cancelled);
  } catch (const std::runtime_error&) {
    return simple();
  }
  try {
    offsets.inner = nurbs_converted(offsets.inner, cancelled);
    offsets.outer = nurbs_converted(offsets.outer, cancelled);
  } catch (const std::runtime_error& conversion) {
    // Joined offsets whose B-Spline conversion breaks them are no better than
    // a failed join: the simple offsets still make the solid. Only when
    // those fail too does the conversion's failure end the operation.
    try {
      return simple();
    } catch (const std::runtime_error&) {
      // Names the outer exception on purpose: a bare rethrow at this point would pass on the
      // failure of the simple offset instead of the conversion's.
      throw conversion;
    }
  }
  // Set last, once both conversions have passed; solidify_shell copies it into the counts and
  // texts of the info record.
  offsets.joined = true;
  return offsets;
}

// ---- free boundary loops ----

struct Loop {
  TopoDS_Wire wire;
  Eigen::Matrix<double, Eigen::Dynamic, 3> vertices;  // distinct vertex positions
  double length = 0.0;
};

// Joins free edges within the tolerance into wires and returns the closed ones. Open wires are
// left out, so a boundary with a gap wider than the tolerance shows up as a missing loop, and
// solidify_shell then rejects the shell or finds unequal counts.
std::vector<TopoDS_Wire> closed_free_wires(const TopoDS_Shape& shape, double tolerance) {
  ShapeAnalysis_FreeBounds bounds(shape, tolerance, Standard_False, Standard_True);
  std::vector<TopoDS_Wire> wires;
  for (TopExp_Explorer wire(bounds.GetClosedWires(), TopAbs_WIRE); wire.More(); wire.Next()) {
    wires.push_back(TopoDS::Wire(wire.Current()));
  }
  return wires;
}

// Collects what the loop matching needs. A loop without vertices is refused because mean_nearest
// divides by the vertex count and takes a minimum over the rows.
Loop describe_loop(const TopoDS_Wire& wire) {
  Loop loop;
  loop.wire = wire;
  // The map holds a vertex shared by two edges once, so shared corners don't weigh double in the
  // mean distance. Its indices start at 1, the matrix rows at 0.
  TopTools_IndexedMapOfShape vertices;
  TopExp::MapShapes(wire, TopAbs_VERTEX, vertices);
  if (vertices.Extent() == 0) throw std::runtime_error("A joined offset contains an empty boundary wire.");
  loop.vertices.resize(vertices.Extent(), 3);
  for (int i = 1; i <= vertices.Extent(); ++i) {
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
    loop.vertices.row(i - 1) << p.X(), p.Y(), p.Z();
  }
  loop.length = wire_length(wire);
  return loop;
}

// Mean distance from each vertex of `from` to the nearest vertex of `to`.
double mean_nearest(const Loop& from, const Loop& to) {
  // The measure is one-sided: with points at 0 and 4 on one loop and a single point at 0 on the
  // other, it is 2 in one direction and 0 in the other. The caller therefore averages both
  // directions, here to 1.
  double sum = 0.0;
  for (Eigen::Index i = 0; i < from.vertices.rows(); ++i) {
    sum += std::sqrt((to.vertices.rowwise() - from.vertices.row(i)).rowwise().squaredNorm().minCoeff());
  }
  return sum / static_cast<double>(from.vertices.rows());
}

}  // namespace

// Matches inner loops to outer loops as one assignment of least total cost, so two inner loops
// can't claim the same outer one as a nearest-loop search could allow. Entry i of the result is
// the outer loop for inner loop i. Each length vector must be as long as its vertex vector, and
// each loop needs at least one vertex.
std::vector<int> _paired_boundary_loops(const std::vector<Eigen::MatrixX3d>& inner_vertices,
                                        const std::vector<double>& inner_lengths,
                                        const std::vector<Eigen::MatrixX3d>& outer_vertices,
                                        const std::vector<double>& outer_lengths, double thickness_mm,
                                        double diagonal_mm) {
  const Lengths l = lengths_for(thickness_mm, diagonal_mm);
  const auto n = static_cast<Eigen::Index>(inner_vertices.size());
  // Unequal counts have no one-to-one pairing, and the square cost matrix below depends on them
  // being equal.
  if (outer_vertices.size() != inner_vertices.size()) {
    throw std::runtime_error("Joined offsets do not contain matching free boundary loops.");
  }
  // Turns the relative length difference into a distance, so both cost terms share one unit.
  const double scale = std::max({l.diagonal, l.thickness, l.sewing});
  const auto loop = [](const Eigen::MatrixX3d& vertices, double length) {
    Loop described;
    described.vertices = vertices;
    described.length = length;
    return described;
  };
  Eigen::MatrixXd cost(n, n);
  for (Eigen::Index a = 0; a < n; ++a) {
    const auto ia = static_cast<std::size_t>(a);
    const Loop A = loop(inner_vertices[ia], inner_lengths[ia]);
    for (Eigen::Index b = 0; b < n; ++b) {
      const auto ib = static_cast<std::size_t>(b);
      const Loop B = loop(outer_vertices[ib], outer_lengths[ib]);
      const double distance = 0.5 * (mean_nearest(A, B) + mean_nearest(B, A));
      // Runs from 0 for equal lengths towards 1; the sewing tolerance in the divisor prevents a
      // division by zero for two loops of no length.
      const double length = std::fabs(A.length - B.length) / std::max({A.length, B.length, l.sewing});
      // Distance leads and length mostly settles near ties. With scale 20, loops of length 10 and
      // 8 differ by 2/10 = 0.2, which adds 0.1 * 20 * 0.2 = 0.4 to their mean distance.
      cost(a, b) = distance + 0.1 * scale * length;
    }
  }
  return _minimum_cost_assignment(cost);
}

namespace {

// Inner loop i is paired with outer loop result[i].
std::vector<int> paired_loops(const std::vector<Loop>& inner, const std::vector<Loop>& outer, const Lengths& l) {
  // Unpacks the loops into the plain arrays that _paired_boundary_loops takes; the order is kept,
  // so the returned indices also fit the Loop vectors.
  std::vector<Eigen::MatrixX3d> iv, ov;
  std::vector<double> il, ol;
  for (const Loop& loop : inner) {
    iv.push_back(loop.vertices);
    il.push_back(loop.length);
  }
  for (const Loop& loop : outer) {
    ov.push_back(loop.vertices);
    ol.push_back(loop.length);
  }
  return _paired_boundary_loops(iv, il, ov, ol, l.thickness, l.diagonal);
}

// Lofts one smooth wall between a matched loop pair and returns its loose faces, to be sewn with
// the offset faces. An invalid face throws instead of giving an empty result, so a failed loft
// ends the shell before any of the recoveries in solidify_shell is reached.
std::vector<TopoDS_Face> lofted_wall(const TopoDS_Wire& inner, const TopoDS_Wire& outer, double precision) {
  const char* failed = "OpenCascade could not loft a joined NURBS boundary wall.";
  const TopoDS_Shape wall = _with_occt_failure_as(failed, [&] {
    // The two flags ask for a shell rather than a solid, and for a smooth loft rather than a ruled
    // one.
    BRepOffsetAPI_ThruSections loft(Standard_False, Standard_False, precision);
    // The free-boundary wires start at an arbitrary vertex (the analysis
    // walks maps ordered by shape addresses) and may run either way; without
    // the compatibility check the loft joins them as given and twists the
    // wall, which still checks valid but encloses a wrong volume.
    loft.CheckCompatibility(Standard_True);
    loft.SetSmoothing(Standard_True);
    loft.SetContinuity(GeomAbs_C1);
    loft.SetMaxDegree(8);
    loft.AddWire(inner);
    loft.AddWire(outer);
    loft.Build();
    if (!loft.IsDone() || loft.Shape().IsNull()) throw std::runtime_error(failed);
    return loft.Shape();
  });
  std::vector<TopoDS_Face> faces = faces_of(wall);
  for (const TopoDS_Face& face : faces) {
    if (!valid(face)) throw std::runtime_error("A joined NURBS boundary wall is invalid.");
  }
  return faces;
}

// ---- solids from a sewing ----

std::string status_name(BRepCheck_Status status) {
  std::ostringstream text;
  // The printed status ends with a line break, which has to go before the name is placed inside a
  // one-line diagnostic.
  BRepCheck::Print(status, text);
  std::string name = text.str();
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  return name;
}

// Adds each status name once, however many subshapes report it, and leaves out the entry that
// stands for no error.
void append_statuses(const BRepCheck_ListOfStatus& statuses, std::vector<std::string>& names) {
  for (BRepCheck_ListOfStatus::Iterator it(statuses); it.More(); it.Next()) {
    if (it.Value() == BRepCheck_NoError) continue;
    const std::string name = status_name(it.Value());
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
}

// The analyser's statuses of `shape` itself and those reported for it in
// the context of its parents.
std::vector<std::string> statuses_of(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape) {
  std::vector<std::string> names;
  const Handle(BRepCheck_Result)& result = analyzer.Result(shape);
  // The analyser may hold no result for a shape; it then counts as having nothing to report.
  if (result.IsNull()) return names;
  append_statuses(result->Status(), names);
  for (result->InitContextIterator(); result->MoreShapeInContext(); result->NextShapeInContext()) {
    append_statuses(result->StatusOnShape(), names);
  }
  return names;
}

// Writes the separator only once some text exists, so there is none in front of the first part,
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// Writes the diagnostic for one failed shell. Free wires still present after sewing point to gaps
// in the shell, while statuses on the solid or its subshapes point to bad geometry or orientation.
std::string invalid_shell_line(const std::string& tolerance_text, int shell_number, const TopoDS_Shell& fixed,
                               double tolerance, const TopoDS_Shape& solid) {
  int closed = 0, open = 0;
  // An OpenCASCADE failure while counting is swallowed and the counts stay as far as they got:
  // this text only explains another failure and must not replace it with its own.
  try {
    ShapeAnalysis_FreeBounds bounds(fixed, tolerance, Standard_False, Standard_False);
    for (TopExp_Explorer w(bounds.GetClosedWires(), TopAbs_WIRE); w.More(); w.Next()) ++closed;
    for (TopExp_Explorer w(bounds.GetOpenWires(), TopAbs_WIRE); w.More(); w.Next()) ++open;
  } catch (const Standard_Failure&) {
  }
  std::ostringstream line;
  line << "tolerance " << tolerance_text << ": shell " << shell_number << " invalid (" << closed << " closed and "
       << open << " open free-wire groups; ";
  // The analyser below needs a shape, so a missing solid ends the line here.
  if (solid.IsNull()) {
    line << "no solid could be made from the shell)";
    return line.str();
  }
  std::vector<std::string> solid_statuses, subshapes;
  try {
    const BRepCheck_Analyzer analyzer(solid);
    solid_statuses = statuses_of(analyzer, solid);
    const std::pair<TopAbs_ShapeEnum, const char*> kinds[] = {
        {TopAbs_SHELL, "shell"}, {TopAbs_FACE, "face"}, {TopAbs_WIRE, "wire"}, {TopAbs_EDGE, "edge"}};
    for (const auto& [kind, name] : kinds) {
      TopTools_IndexedMapOfShape map;
      TopExp::MapShapes(solid, kind, map);
      // At most eight entries over all four kinds together. Shells and faces are visited before
      // wires and edges, so the coarser findings are the ones that survive the limit.
      for (int i = 1; i <= map.Extent() && subshapes.size() < 8; ++i) {
        const std::vector<std::string> names = statuses_of(analyzer, map(i));
        if (!names.empty()) subshapes.push_back(std::string(name) + ":" + joined(names, ","));
      }
    }
  } catch (const Standard_Failure&) {
    solid_statuses.push_back("analysis failed");
  }
  line << "solid status [" << joined(solid_statuses, ", ") << "]; subshapes [" << joined(subshapes, ", ") << "])";
  return line.str();
}

// A valid solid from one sewn shell, or a null shape; `fixed` receives the
// shell with its face orientation fixed.
TopoDS_Shape solid_from_shell(const TopoDS_Shell& shell, TopoDS_Shell& fixed) {
  // Preset to the input so that the caller has a shell to describe even when the orientation fix
  // fails or throws.
  fixed = shell;
  TopoDS_Shape solid;
  try {
    ShapeFix_Shell fix_shell;
    fix_shell.FixFaceOrientation(shell, Standard_False, Standard_False);
    if (!fix_shell.Shell().IsNull()) fixed = fix_shell.Shell();
    ShapeFix_Solid from_shell;
    solid = from_shell.SolidFromShell(fixed);
    // First attempt: the solid made directly from the shell, repaired only if the check rejects
    // it, since a repair may alter a shape that was already good.
    if (!solid.IsNull() && !valid(solid)) {
      ShapeFix_Solid fix(TopoDS::Solid(solid));
      fix.Perform();
      solid = fix.Solid();
    }
    // Second attempt, for a missing solid or one that the repair could not mend: a plain solid
    // around the same shell, then the repair once more.
    if (solid.IsNull() || !valid(solid)) {
      BRepBuilderAPI_MakeSolid make(fixed);
      if (make.IsDone()) {
        ShapeFix_Solid fix(make.Solid());
        fix.Perform();
        solid = fix.Solid();
      }
    }
  } catch (const Standard_Failure&) {
    solid.Nullify();
  }
  // The outcome of the second attempt is not checked here. The caller tests it and, if it is
  // invalid, hands it to invalid_shell_line, which needs the bad solid to list its statuses.
  return solid;
}

// Sews the faces at `tolerance` and makes every shell of the result a valid
// solid of positive volume; a shell that cannot be made one fails the whole
// attempt (empty result, a diagnostic line appended).
std::vector<TopoDS_Solid> solids_from_sewing(const std::vector<TopoDS_Face>& faces, double tolerance,
                                             std::vector<std::string>& diagnostics) {
  const std::string tolerance_text = vgr_v2::format_general(tolerance, 6);
  TopoDS_Shape sewn;
  try {
    BRepBuilderAPI_Sewing sewing = make_sewing(tolerance);
    for (const TopoDS_Face& face : faces) sewing.Add(face);
    sewing.Perform();
    sewn = sewing.SewedShape();
  } catch (const Standard_Failure& failure) {
    diagnostics.push_back("tolerance " + tolerance_text + ": sewing failed (" + failure.DynamicType()->Name() + ")");
    return {};
  }
  std::vector<TopoDS_Solid> solids;
  int shell_number = 0;
  // Every shell must succeed. Returning just the good ones would silently drop part of the wall,
  // and the next recovery step would not run because the list is not empty.
  for (TopExp_Explorer explorer(sewn, TopAbs_SHELL); explorer.More(); explorer.Next()) {
    ++shell_number;
    TopoDS_Shell fixed;
    TopoDS_Shape solid = solid_from_shell(TopoDS::Shell(explorer.Current()), fixed);
    // The repair may return a compound around the solid; the first solid inside it is taken, and a
    // result without one becomes null and fails below.
    if (!solid.IsNull() && solid.ShapeType() != TopAbs_SOLID) {
      TopExp_Explorer inside(solid, TopAbs_SOLID);
      solid = inside.More() ? inside.Current() : TopoDS_Shape();
    }
    if (solid.IsNull() || !valid(solid)) {
      diagnostics.push_back(invalid_shell_line(tolerance_text, shell_number, fixed, tolerance, solid));
      return {};
    }
    // A negative volume means the faces point inwards. Reversing the solid turns them outwards,
    // and the result is checked again because its orientation has changed.
    if (orientation_volume(solid) < 0.0) {
      solid.Reverse();
      if (!valid(solid)) return {};
    }
    solids.push_back(TopoDS::Solid(solid));
  }
  // Without this line an empty sewing result would leave no trace in the final error message, as
  // the loop above never ran.
  if (shell_number == 0) diagnostics.push_back("tolerance " + tolerance_text + ": no shells produced");
  return solids;
}

// ---- recoveries ----

std::vector<TopoDS_Solid> volume_maker_solids(const std::vector<TopoDS_Face>& faces, double fuzzy) {
  std::vector<TopoDS_Solid> solids;
  try {
    BOPAlgo_MakerVolume maker;
    TopTools_ListOfShape arguments;
    for (const TopoDS_Face& face : faces) arguments.Append(face);
    maker.SetArguments(arguments);
    // The faces are intersected with each other first, so walls and offsets that cross or miss
    // each other slightly can still bound a volume; sewing only joins edges that already lie close
    // together.
    maker.SetIntersect(Standard_True);
    maker.SetFuzzyValue(fuzzy);
    maker.Perform();
    if (maker.HasErrors()) return {};
    for (TopExp_Explorer explorer(maker.Shape(), TopAbs_SOLID); explorer.More(); explorer.Next()) {
      TopoDS_Shape solid = explorer.Current();
      // Invalid volumes are skipped one by one, unlike in solids_from_sewing, where one bad shell
      // rejects the whole attempt.
      if (!valid(solid)) continue;
      if (orientation_volume(solid) < 0.0) solid.Reverse();
      solids.push_back(TopoDS::Solid(solid));
    }
  } catch (const Standard_Failure&) {
    return {};
  }
  return solids;
}

// An edge with its end points in the direction in which the wire runs through it, plus its length,
// as ruled_walls compares them.
struct EdgeEnds {
  TopoDS_Edge edge;
  Eigen::Vector3d first, last;
  double length = 0.0;
};

std::vector<EdgeEnds> ordered_edges(const TopoDS_Wire& wire) {
  std::vector<EdgeEnds> edges;
  for (BRepTools_WireExplorer explorer(wire); explorer.More(); explorer.Next()) {
    EdgeEnds e;
    e.edge = explorer.Current();
    // The flag makes the vertices follow the edge's orientation. Without it a reversed edge would
    // give its ends swapped, and the straight and crossed distances would be mixed up.
    const gp_Pnt first = BRep_Tool::Pnt(TopExp::FirstVertex(e.edge, Standard_True));
    const gp_Pnt last = BRep_Tool::Pnt(TopExp::LastVertex(e.edge, Standard_True));
    e.first = {first.X(), first.Y(), first.Z()};
    e.last = {last.X(), last.Y(), last.Z()};
    e.length = wire_length(e.edge);
    edges.push_back(e);
  }
  return edges;
}

// Ruled faces between the paired edges of each matched loop pair, or empty
// when some pair cannot be ruled.
std::vector<TopoDS_Face> ruled_walls(const std::vector<Loop>& inner, const std::vector<Loop>& outer,
                                     const std::vector<int>& pairs) {
  // Sum of the end distances when both edges run the same way; the next helper does the same for
  // edges running in opposite directions.
  const auto straight = [](const EdgeEnds& i, const EdgeEnds& o) {
    return (i.first - o.first).norm() + (i.last - o.last).norm();
  };
  const auto crossed = [](const EdgeEnds& i, const EdgeEnds& o) {
    return (i.first - o.last).norm() + (i.last - o.first).norm();
  };
  std::vector<TopoDS_Face> walls;
  try {
    for (std::size_t a = 0; a < inner.size(); ++a) {
      const std::vector<EdgeEnds> i_edges = ordered_edges(inner[a].wire);
      const std::vector<EdgeEnds> o_edges = ordered_edges(outer[static_cast<std::size_t>(pairs[a])].wire);
      // The edges are paired one to one, so loops split into different numbers of edges can't be
      // ruled; the whole recovery is then given up rather than leaving one loop open.
      if (i_edges.empty() || i_edges.size() != o_edges.size()) return {};
      const auto n = static_cast<Eigen::Index>(i_edges.size());
      Eigen::MatrixXd cost(n, n);
      for (Eigen::Index p = 0; p < n; ++p) {
        for (Eigen::Index q = 0; q < n; ++q) {
          const EdgeEnds& i = i_edges[static_cast<std::size_t>(p)];
          const EdgeEnds& o = o_edges[static_cast<std::size_t>(q)];
          // Half the smaller end-distance sum is the mean gap between the ends, whichever way the
          // edges run. The length term, at a tenth of its weight, separates candidates whose ends
          // lie equally close.
          cost(p, q) = 0.5 * std::min(straight(i, o), crossed(i, o)) + 0.1 * std::fabs(i.length - o.length);
        }
      }
      const std::vector<int> edge_pairs = _minimum_cost_assignment(cost);
      for (std::size_t p = 0; p < i_edges.size(); ++p) {
        const EdgeEnds& i = i_edges[p];
        const EdgeEnds& o = o_edges[static_cast<std::size_t>(edge_pairs[p])];
        // Turns the outer edge if that brings the ends together. For an inner edge from (0,0,0) to
        // (1,0,0) and an outer one from (1,0,1) to (0,0,1), straight is about 2.83 and crossed is
        // 2, so the outer edge is reversed; otherwise the ruled face would cross itself.
        const TopoDS_Edge other = crossed(i, o) < straight(i, o) ? TopoDS::Edge(o.edge.Reversed()) : o.edge;
        const TopoDS_Face face = BRepFill::Face(i.edge, other);
        if (face.IsNull() || !valid(face)) return {};
        walls.push_back(face);
      }
    }
  } catch (const Standard_Failure&) {
    return {};
  }
  return walls;
}

// ---- one shell ----

struct ShellSolids {
  std::vector<TopoDS_Solid> solids;
  bool joined = false;
  // At most one of the three recovery flags is set, since each step runs only while there are
  // still no solids. A ruled wall sewn at a raised tolerance counts as ruled only.
  bool raised_tolerance = false;
  bool volume_maker = false;
  bool ruled = false;
};

// Turns one open shell into solids: offset both sides, find and pair the free loops, loft the
// walls, sew. The recoveries run from the mildest change to the strongest and stop at the first
// that gives solids. When all fail, the error carries the diagnostics gathered from every sewing
// attempt.
ShellSolids solidify_shell(const TopoDS_Shell& shell, const Lengths& l, const vgr_v2::CancellationQuery& cancelled,
                           bool try_joined) {
  ShellSolids result;
  const ShellOffsets offsets = offsets_of(shell, l, cancelled, try_joined);
  result.joined = offsets.joined;

  std::vector<TopoDS_Face> offset_faces;
  // The normals of the inner side point into the wall, towards the outer side. Reversing these
  // faces makes both sides point out of the material, as a closed solid needs.
  for (const TopoDS_Face& face : faces_of(offsets.inner)) offset_faces.push_back(TopoDS::Face(face.Reversed()));
  for (const TopoDS_Face& face : faces_of(offsets.outer)) offset_faces.push_back(face);

  const char* unmatched = "Joined offsets do not contain matching free boundary loops.";
  const auto inner_wires = _with_occt_failure_as(unmatched, [&] { return closed_free_wires(offsets.inner, l.sewing); });
  const auto outer_wires = _with_occt_failure_as(unmatched, [&] { return closed_free_wires(offsets.outer, l.sewing); });
  // A shell whose offsets leave no closed free loop is refused too: with no boundary to wall up,
  // the two sides can't be joined into one wall.
  if (inner_wires.empty() || inner_wires.size() != outer_wires.size()) throw std::runtime_error(unmatched);
  std::vector<Loop> inner, outer;
  _with_occt_failure_as("A joined offset contains an empty boundary wire.", [&] {
    for (const auto& wire : inner_wires) inner.push_back(describe_loop(wire));
    for (const auto& wire : outer_wires) outer.push_back(describe_loop(wire));
  });
  const std::vector<int> pairs = paired_loops(inner, outer, l);

  // The offset faces are kept apart from the lofts because the ruled recovery starts again from
  // them with other walls.
  std::vector<TopoDS_Face> faces = offset_faces;
  for (std::size_t a = 0; a < inner.size(); ++a) {
    for (const TopoDS_Face& face : lofted_wall(inner[a].wire, outer[static_cast<std::size_t>(pairs[a])].wire, l.sewing)) {
      faces.push_back(face);
    }
  }

  std::vector<std::string> diagnostics;
  result.solids = solids_from_sewing(faces, l.sewing, diagnostics);
  double last = l.sewing;
  // Both raised tolerances are tried on the same unsewn faces, so a failed attempt leaves nothing
  // behind for the next.
  for (const double factor : {10.0, 100.0}) {
    if (!result.solids.empty()) break;
    const double tolerance = std::min(l.sewing * factor, l.largest_recovery);
    // Skips a tolerance that is no larger than the last one tried, which happens when the limit
    // cuts it off. With thickness 0.0005 and diagonal 0.005 both sewing and limit are 1e-7, so
    // neither factor gives anything new and the code goes straight to the volume maker.
    if (!(tolerance > last)) continue;
    last = tolerance;
    result.solids = solids_from_sewing(faces, tolerance, diagnostics);
    result.raised_tolerance = !result.solids.empty();
  }
  if (result.solids.empty()) {
    // Works on the same faces as the sewing, lofts included, with the largest recovery tolerance
    // as its fuzzy value.
    result.solids = volume_maker_solids(faces, l.largest_recovery);
    result.volume_maker = !result.solids.empty();
  }
  if (result.solids.empty()) {
    // Last resort: replaces the smooth lofts with one ruled face per edge pair, reusing the loop
    // pairing found above. An empty list means that some pair could not be ruled, and the error
    // below follows.
    const std::vector<TopoDS_Face> walls = ruled_walls(inner, outer, pairs);
    if (!walls.empty()) {
      std::vector<TopoDS_Face> ruled_faces = offset_faces;
      ruled_faces.insert(ruled_faces.end(), walls.begin(), walls.end());
      // Starts again at the base tolerance, since the new walls share their edges with the offset
      // boundary more directly than the lofts and may sew without raising it.
      for (const double factor : {1.0, 10.0, 100.0}) {
        result.solids = solids_from_sewing(ruled_faces, std::min(l.sewing * factor, l.largest_recovery), diagnostics);
        if (!result.solids.empty()) break;
      }
      result.ruled = !result.solids.empty();
    }
  }
  if (result.solids.empty()) {
    throw std::runtime_error(
        "Joined NURBS offsets did not sew into a valid solid, even after adaptive tolerance recovery (" +
        joined(diagnostics, "; ") + ").");
  }
  return result;
}

// Gathers the shells of all shapes into one list in order, skipping null shapes. Each shell is
// later offset and closed on its own.
std::vector<TopoDS_Shell> shells_of(const std::vector<TopoDS_Shape>& shapes) {
  std::vector<TopoDS_Shell> shells;
  for (const TopoDS_Shape& shape : shapes) {
    if (shape.IsNull()) continue;
    for (TopExp_Explorer shell(shape, TopAbs_SHELL); shell.More(); shell.Next()) {
      shells.push_back(TopoDS::Shell(shell.Current()));
    }
  }
  return shells;
}

// Diagonal of the axis-aligned box around the vertices: a box of 3 by 4 by 12 gives 13. An empty
// mesh gives 0, because the column minima and maxima need at least one row.
double bounding_diagonal(const vgr_v2::TriangleMesh& mesh) {
  if (mesh.vertices.rows() == 0) return 0.0;
  return (mesh.vertices.colwise().maxCoeff() - mesh.vertices.colwise().minCoeff()).norm();
}

// Reads an optional entry of the surface's info record. A record that is not an object, a missing
// or null entry and a value of another type all give the fallback, so an incomplete record can't
// make a finished solid fail.
template <typename T>
T value_or(const Record& info, const char* key, T fallback) {
  if (!info.is_object()) return fallback;
  const auto found = info.find(key);
  if (found == info.end() || found->is_null()) return fallback;
  try {
    return found->template get<T>();
  } catch (const std::exception&) {
    return fallback;
  }
}

// Rejects zero, negative, infinite and NaN values. The lengths, offsets and mesh deflection are
// all computed from the thickness and would carry such a value on.
void check_thickness(double thickness_mm) {
  if (!std::isfinite(thickness_mm) || !(thickness_mm > 0.0)) {
    throw std::invalid_argument("NURBS Solid thickness must be positive.");
  }
}

}  // namespace

// Closes every shell of the surface and adds up which kind of offset and which recovery each one
// needed. Any shell that fails throws and discards the solids made so far, so a returned result
// covers the whole surface. The progress callback receives fractions that end at 1.
NurbsOffsetSolids _offset_shell_solids(const NurbsSurfaceCadModel& surface, double thickness_mm,
                                       const std::function<void(double)>& shell_done,
                                       const vgr_v2::CancellationQuery& cancelled, bool try_joined) {
  check_thickness(thickness_mm);
  const std::vector<TopoDS_Shell> shells = shells_of(surface.shapes);
  if (shells.empty()) throw std::runtime_error("The NURBS Surface does not contain an open shell.");
  // One set of lengths serves all shells, taken from the diagonal of the whole preview and not of
  // the single shell, so that all parts are sewn to the same tolerance.
  const Lengths l = lengths_for(thickness_mm, surface.preview ? bounding_diagonal(*surface.preview) : 0.0);
  NurbsOffsetSolids result;
  for (std::size_t i = 0; i < shells.size(); ++i) {
    vgr_v2::throw_if_interrupted(cancelled);
    const ShellSolids closed = solidify_shell(shells[i], l, cancelled, try_joined);
    result.solids.insert(result.solids.end(), closed.solids.begin(), closed.solids.end());
    // Each shell counts in exactly one of the two, so their sum is the number of shells.
    ++(closed.joined ? result.joined_shells : result.simple_shells);
    result.recovery.raised_tolerance_shells += closed.raised_tolerance ? 1 : 0;
    result.recovery.volume_maker_shells += closed.volume_maker ? 1 : 0;
    result.recovery.ruled_wall_shells += closed.ruled ? 1 : 0;
    if (shell_done) shell_done(static_cast<double>(i + 1) / static_cast<double>(shells.size()));
  }
  vgr_v2::throw_if_interrupted(cancelled);
  return result;
}

// Builds the wall from an existing surface and fills the mesh, the model and the info record. The
// solids are validated and measured before the meshing, so an unusable result fails before that
// work is spent on it. Progress goes to 55 for the offsets, 60 after measuring, 95 after meshing
// and 100 at the end.
NurbsSolidResult _direct_nurbs_surface_offset_solid(const NurbsSurfaceCadModelPtr& surface_model,
                                                    double thickness_mm,
                                                    const vgr_v2::ProgressCallback& progress_callback,
                                                    const vgr_v2::CancellationQuery& cancelled) {
  check_thickness(thickness_mm);
  if (!surface_model) throw std::runtime_error("The NURBS Surface does not contain an open shell.");
  const NurbsSurfaceCadModel& surface = *surface_model;
  const double diagonal = surface.preview ? bounding_diagonal(*surface.preview) : 0.0;
  // Shell fractions are stretched over the first 55 points: after the first of five shells, 55 *
  // 0.2 reports 11.
  NurbsOffsetSolids offset = _offset_shell_solids(
      surface, thickness_mm, [&](double done) { report(progress_callback, rounded(55.0 * done)); }, cancelled);
  std::vector<TopoDS_Solid> solids = std::move(offset.solids);
  const NurbsRecoverySteps steps = offset.recovery;
  const std::int64_t joined_shells = offset.joined_shells, simple_shells = offset.simple_shells;

  std::int64_t faces = 0, b_spline_faces = 0, offset_faces = 0;
  double volume = 0.0;
  double area = 0.0;
  _with_occt_failure_as("OpenCascade could not measure the NURBS solid.", [&] {
    for (const TopoDS_Solid& solid : solids) {
      const BSplineFaceCount counted = _count_b_spline_faces(solid);
      faces += counted.faces;
      b_spline_faces += counted.b_spline_faces;
      offset_faces += _count_exact_offset_faces(solid);
      // Absolute values per solid, so that one solid with reversed orientation can't cancel out
      // the volume of another in the sum.
      volume += std::fabs(_volume_properties(solid).Mass());
      area += std::fabs(_surface_properties(solid).Mass());
    }
  });
  // Each face must be either a B-Spline or an exact offset surface. Any other kind, or no face at
  // all, is an error here, because the counts and the model written below describe just these two
  // kinds.
  if (faces == 0 || b_spline_faces + offset_faces != faces) {
    throw std::runtime_error("Direct offset validation found unsupported CAD faces (" +
                             vgr_v2::format_count(b_spline_faces) + " B-Spline + " +
                             vgr_v2::format_count(offset_faces) + " exact offset of " + vgr_v2::format_count(faces) +
                             " total).");
  }
  // Written as a negated comparison so that a NaN volume fails as well.
  if (!(volume > std::numeric_limits<double>::epsilon())) {
    throw std::runtime_error("Direct NURBS offset produced a zero-volume solid.");
  }
  report(progress_callback, 60);

  // One percent of the thickness, until the part is more than 50 times as large as it is thick.
  // For thickness 1 a diagonal of 20 gives max(0.01, 0.004) = 0.01, and a diagonal of 100 gives
  // 0.02, which keeps the triangle count of large thin walls in check. The patch boundaries are
  // sampled at half this value.
  const double deflection = std::max(thickness_mm * 0.01, std::max(diagonal, thickness_mm) * 0.0002);
  vgr_v2::TriangleMesh mesh = _tessellate_solids(solids, deflection);
  vgr_v2::throw_if_interrupted(cancelled);
  std::vector<Polyline> boundaries = _sample_patch_boundaries(solids, deflection / 2.0);
  // Both tests look at the display mesh only. A failure does not reject the solid, which has
  // already been checked as a B-Rep; it just puts an explanatory note into the record.
  const bool preview_watertight = vgr_v2::is_watertight(mesh.faces);
  const bool preview_winding = vgr_v2::has_consistent_winding(mesh.faces);
  report(progress_callback, 95);

  const Record& surface_info = surface.info;
  const std::int64_t surface_patches = surface.patch_count;
  const std::int64_t volume_maker_shells = steps.volume_maker_shells, ruled_shells = steps.ruled_wall_shells;
  Record info = Record::object();
  info["method_key"] = "nurbs_surface_solid";
  info["method"] = joined_shells > 0 ? "joined symmetric CAD offset of the NURBS Surface"
                                     : "direct symmetric CAD offset of the NURBS Surface";
  info["thickness_mm"] = thickness_mm;
  info["vertex_count"] = mesh.vertex_count();
  info["triangle_count"] = mesh.face_count();
  info["nurbs_patch_count"] = faces;
  info["b_spline_face_count"] = b_spline_faces;
  info["exact_offset_face_count"] = offset_faces;
  info["patch_edge_count"] = static_cast<std::int64_t>(boundaries.size());
  info["surface_patch_count"] = surface_patches;
  info["outer_patch_count"] = surface_patches;
  info["inner_patch_count"] = surface_patches;
  // What remains once both offset sides are taken off: 30 faces from 12 surface patches leave 6
  // wall faces. Clamped at 0, since a rebuilt solid may have fewer faces than two full sides.
  info["boundary_patch_count"] = std::max<std::int64_t>(0, faces - 2 * surface_patches);
  info["construction_mesh_triangles"] = surface.construction_mesh_faces;
  // The strongest recovery used on any shell decides the text for the whole solid, so a single
  // shell from the volume maker outweighs joined offsets elsewhere.
  info["continuity"] = volume_maker_shells > 0 ? "boolean-reconstructed exact offset and NURBS boundary volume"
                       : ruled_shells > 0     ? "edge-ruled exact NURBS boundary walls"
                       : joined_shells > 0    ? "joined neighboring offsets with whole-loop boundary lofts"
                                              : "exact NURBS offsets with whole-loop smoothed boundary lofts";
  info["source_solidification"] = volume_maker_shells > 0 ? "OpenCascade MakerVolume NURBS Surface offset"
                                  : joined_shells > 0     ? "joined NURBS Surface offset"
                                                          : "direct NURBS Surface offset";
  info["direct_nurbs_offset"] = true;
  info["smooth_boundary_loft"] = true;
  info["ruled_boundary_shell_count"] = ruled_shells;
  info["maker_volume_shell_count"] = volume_maker_shells;
  info["boundary_loop_matching"] = "full boundary proximity and length";
  info["joined_nurbs_offset"] = joined_shells > 0;
  info["joined_offset_shell_count"] = joined_shells;
  info["simple_offset_shell_count"] = simple_shells;
  info["adaptive_ring_patches"] = true;
  info["volume_mm3"] = volume;
  info["component_count"] = static_cast<std::int64_t>(solids.size());
  set_closed_solid_validity_keys(info);
  info["preview_watertight"] = preview_watertight;
  info["preview_winding_consistent"] = preview_winding;
  // Null when the display mesh passes both tests, so readers can take any text here as a note
  // worth showing.
  info["preview_topology_note"] =
      preview_watertight && preview_winding
          ? Record()
          : Record("The VTK face tessellation contains display-only seams; the exact OpenCascade B-Rep is a valid "
                   "closed Solid.");
  // The fit quality and the cell boundary figures are carried over from the surface, because the
  // solid inherits them and no step here measures them again.
  info["surface_approximation_max_mm"] = value_or<double>(surface_info, "approximation_max_mm", 0.0);
  info["surface_approximation_rms_mm"] = value_or<double>(surface_info, "approximation_rms_mm", 0.0);
  info["cell_boundary_segment_count"] = value_or<std::int64_t>(surface_info, "cell_boundary_segment_count", 0);
  info["cell_boundary_corner_count"] = value_or<std::int64_t>(surface_info, "cell_boundary_corner_count", 0);
  info["cell_boundary_unsplit_count"] = value_or<std::int64_t>(surface_info, "cell_boundary_unsplit_count", 0);
  info["sharp_cell_boundary_corners"] = value_or<bool>(surface_info, "sharp_cell_boundary_corners", false);
  // Holds the place of the key; generate_nurbs_surface_solid writes the real time, which includes
  // the fit.
  info["elapsed_seconds"] = 0.0;

  auto model = std::make_shared<NurbsCadModel>();
  // The solids and boundaries are moved out here, so everything that reads them, such as the
  // counts in the record, has to stand above.
  model->solids = std::move(solids);
  model->patch_count = faces;
  model->b_spline_face_count = b_spline_faces;
  model->construction_mesh_faces = surface.construction_mesh_faces;
  model->patch_boundaries = std::move(boundaries);
  // Shares ownership of the surface, so it stays alive as long as the solid model refers to it.
  model->source_surface = surface_model;
  model->exact_offset_face_count = offset_faces;
  report(progress_callback, 100);
  return {std::move(mesh), std::move(model), std::move(info), steps, area};
}

// Entry point from a mid-surface mesh or a ready surface model. With a model passed in, the mesh,
// the periodic source and the window bounds are not used, as they only feed the fit. Failures of
// the thickness check and of the offset carry the common prefix, while errors of the fit pass
// through unchanged.
NurbsSolidResult generate_nurbs_surface_solid(const vgr_v2::TriangleMesh& mid_surface, double thickness_mm,
                                              const PeriodicPatchSource* periodic_source,
                                              const vgr_v2::CellMatrix& cell_matrix,
                                              const std::optional<FractionalBound>& fractional_lower,
                                              const std::optional<FractionalBound>& fractional_upper,
                                              const vgr_v2::ProgressCallback& progress_callback,
                                              const NurbsSurfaceCadModelPtr& surface_model,
                                              const vgr_v2::CancellationQuery& cancelled) {
  const auto start = std::chrono::steady_clock::now();
  try {
    check_thickness(thickness_mm);  // before any fit: a bad thickness fails at once
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument(NURBS_OFFSET_FAILURE_PREFIX + std::string(error.what()));
  }
  NurbsSurfaceCadModelPtr surface = surface_model;
  // The fit fills the first 35 points of the progress and the solid the other 65: at 60 percent of
  // its own work the fit reports 21 and the solid 35 + 39 = 74. With a ready surface the bar
  // starts at 35.
  if (!surface) {
    surface = generate_nurbs_surface(mid_surface, periodic_source, cell_matrix, fractional_lower, fractional_upper,
                                     [&](int p) { report(progress_callback, rounded(35.0 * p / 100.0)); })
                  .model;
  }
  // A cancellation during the fit takes effect here at the latest, before the much longer offset
  // work begins.
  vgr_v2::throw_if_interrupted(cancelled);

  NurbsSolidResult result;
  try {
    // The preview supplies the diagonal for all tolerances and for the mesh deflection. Without it
    // the lengths would rest on the thickness alone, so a surface lacking it is refused.
    if (!surface->preview) throw std::runtime_error("The cached NURBS Surface has no display geometry.");
    result = _direct_nurbs_surface_offset_solid(
        surface, thickness_mm, [&](int p) { report(progress_callback, 35 + rounded(65.0 * p / 100.0)); },
        cancelled);
  } catch (const std::invalid_argument& error) {
    // Adds the prefix but keeps the exception type, so callers can still tell a bad argument from
    // a failed construction; the original error stays attached as the nested one.
    std::throw_with_nested(std::invalid_argument(NURBS_OFFSET_FAILURE_PREFIX + std::string(error.what())));
  } catch (const std::runtime_error& error) {
    std::throw_with_nested(std::runtime_error(NURBS_OFFSET_FAILURE_PREFIX + std::string(error.what())));
  }
  // Counted from the entry of the function, so the time covers the surface fit as well when one
  // was needed.
  result.info["elapsed_seconds"] = seconds_from(start);
  return result;
}

}  // namespace vgr_app
