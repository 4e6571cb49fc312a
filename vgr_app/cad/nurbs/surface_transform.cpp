/*
 * Places translated copies of a periodic NURBS surface at the requested cell origins, cuts them to
 * the output window and packs the result with its preview mesh, edge polylines and info record.
 * The surface is fitted anew first if the target cell differs from the source cell, since the
 * copying step refuses a linear part other than the identity. Trimming builds the window as a
 * closed, outward solid, keeps the common with it and sews the remaining faces. That stage is
 * skipped for the standard window with one origin at zero. Display data is derived last, from the
 * final shapes.
 */
#include "vgr_app/cad/nurbs/surface_transform.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>

#include <Eigen/LU>
#include <Eigen/SVD>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "vgr_app/cad/nurbs/face_types.hpp"
#include "vgr_app/cad/nurbs/occt_failure.hpp"
#include "vgr_app/cad/nurbs/shape_display.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

using vgr_v2::Record;

namespace {

// Relative and absolute tolerances for deciding that two cells, windows or origins are the same.
// For a bound of 0.5 they allow a deviation of 1e-8 + 0.5e-5 = 5.01e-6.
constexpr double CELL_RTOL = 1e-5;
constexpr double CELL_ATOL = 1e-8;

void report(const vgr_v2::ProgressCallback& progress, int value) {
  if (progress) progress(value);
}

int rounded(double value) { return static_cast<int>(vgr_v2::round_half_even(value)); }

// Element-wise |a - b| <= atol + rtol |b|.
template <typename A, typename B>
bool all_close(const A& a, const B& b, double rtol, double atol) {
  // The relative part scales with b, so the argument order matters: where b is zero only atol
  // counts. A NaN in either operand makes the comparison false, hence the result too.
  return ((a - b).array().abs() <= atol + rtol * b.array().abs()).all();
}

// True when the window runs from -0.5 to 0.5 on all three axes within tolerance, the condition
// under which the caller may leave out the Boolean cut.
bool is_canonical_window(const FractionalBound& lower, const FractionalBound& upper) {
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(lower[k] + 0.5) > CELL_ATOL + CELL_RTOL * 0.5) return false;
    if (std::fabs(upper[k] - 0.5) > CELL_ATOL + CELL_RTOL * 0.5) return false;
  }
  return true;
}

// Sewing with the options of the patch sewing: degenerated shapes analysed,
// free edges cut, no non-manifold mode.
BRepBuilderAPI_Sewing make_sewing(double tolerance) {
  return BRepBuilderAPI_Sewing(tolerance, Standard_True, Standard_True, Standard_True, Standard_False);
}

// The common of the copies with the window solid, sewn into one shape.
TopoDS_Shape trimmed(const std::vector<TopoDS_Shape>& copies, const vgr_v2::CellMatrix& cell_matrix,
                     const FractionalBound& lower, const FractionalBound& upper) {
  // Gathering the copies in one compound makes them a single argument of the common, with the
  // window solid as the tool. The copies are not sewn to each other until after the cut.
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Shape& copy : copies) builder.Add(compound, copy);
  const CellSolid window = _fractional_cell_solid(cell_matrix, lower, upper);

  const char* trim_failed = "OpenCascade could not trim the translated NURBS Surface.";
  const TopoDS_Shape common = _with_occt_failure_as(trim_failed, [&] {
    BRepAlgoAPI_Common operation;
    TopTools_ListOfShape arguments, tools;
    arguments.Append(compound);
    tools.Append(window.solid);
    operation.SetArguments(arguments);
    operation.SetTools(tools);
    // The fuzzy value and the sewing tolerance below grow with the tolerance the window was sewn
    // at. A window tolerance of 2e-7 gives 8e-7 for the common and 1.6e-6 for the sewing; the
    // floor of 1e-7 applies to both.
    operation.SetFuzzyValue(std::max(4.0 * window.tolerance, 1e-7));
    operation.Build();
    if (!operation.IsDone() || operation.HasErrors()) throw std::runtime_error(trim_failed);
    return operation.Shape();
  });

  const char* empty_crop = "The translated NURBS crop does not contain any surface patches.";
  return _with_occt_failure_as(trim_failed, [&] {
    BRepBuilderAPI_Sewing sewing = make_sewing(std::max(8.0 * window.tolerance, 1e-7));
    bool any = false;
    // Only faces are passed on, so a common that leaves nothing but edges or vertices counts as an
    // empty crop.
    for (TopExp_Explorer face(common, TopAbs_FACE); face.More(); face.Next()) {
      sewing.Add(face.Current());
      any = true;
    }
    if (!any) throw std::runtime_error(empty_crop);
    sewing.Perform();
    const TopoDS_Shape sewn = sewing.SewedShape();
    if (sewn.IsNull() || !TopExp_Explorer(sewn, TopAbs_FACE).More()) throw std::runtime_error(empty_crop);
    return sewn;
  });
}

}  // namespace

// The linear part is checked but never applied: diagonal entries may be off by about 1e-5,
// off-diagonal ones by no more than 1e-12. Only the translation enters the transformation.
TopoDS_Shape _affine_shape(const TopoDS_Shape& shape, const Eigen::Matrix3d& linear_matrix,
                           const Eigen::Vector3d& translation) {
  if (!all_close(linear_matrix, Eigen::Matrix3d::Identity(), CELL_RTOL, 1e-12)) {
    throw std::runtime_error("A changed unit cell must rebuild the stored fractional NURBS patches.");
  }
  const char* failed = "OpenCascade could not translate the NURBS Surface.";
  return _with_occt_failure_as(failed, [&] {
    gp_Trsf transformation;
    transformation.SetTranslation(gp_Vec(translation.x(), translation.y(), translation.z()));
    BRepBuilderAPI_Transform transform(shape, transformation, Standard_True);  // geometry copied
    if (!transform.IsDone()) throw std::runtime_error(failed);
    return transform.Shape();
  });
}

CellSolid _fractional_cell_solid(const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& l,
                                 const FractionalBound& u) {
  // Corners 0 to 3 go round the lower face of the window and 4 to 7 round the upper one in the
  // same order. QUADS indexes into this order, so the two must be changed together.
  const std::array<Eigen::RowVector3d, 8> fractional{
      Eigen::RowVector3d(l[0], l[1], l[2]), Eigen::RowVector3d(u[0], l[1], l[2]),
      Eigen::RowVector3d(u[0], u[1], l[2]), Eigen::RowVector3d(l[0], u[1], l[2]),
      Eigen::RowVector3d(l[0], l[1], u[2]), Eigen::RowVector3d(u[0], l[1], u[2]),
      Eigen::RowVector3d(u[0], u[1], u[2]), Eigen::RowVector3d(l[0], u[1], u[2])};
  std::array<gp_Pnt, 8> corners;
  Eigen::RowVector3d low = Eigen::RowVector3d::Constant(INFINITY), high = Eigen::RowVector3d::Constant(-INFINITY);
  for (std::size_t i = 0; i < 8; ++i) {
    // Points are row vectors, so the rows of the cell matrix are the cell's basis vectors and the
    // product gives Cartesian coordinates.
    const Eigen::RowVector3d p = fractional[i] * cell_matrix;
    corners[i] = gp_Pnt(p.x(), p.y(), p.z());
    low = low.cwiseMin(p);
    high = high.cwiseMax(p);
  }
  // The size is the diagonal of the corners' bounding box, taken as at least 1. The relative term
  // takes over above a size of 10: at 50 the tolerance is 5e-7, at 5 it stays at 1e-7.
  const double size = std::max((high - low).norm(), 1.0);
  const double tolerance = std::max(1e-8 * size, 1e-7);
  // Each loop runs so that its normal points outward in a right-handed cell; {0, 3, 2, 1}, for
  // instance, turns the lower face downward.
  static constexpr int QUADS[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                      {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

  const char* sew_failed = "OpenCascade could not sew the translated unit cell.";
  const char* solid_failed = "OpenCascade could not create the unit-cell Solid.";
  const TopoDS_Shape sewn = _with_occt_failure_as(sew_failed, [&] {
    BRepBuilderAPI_Sewing sewing = make_sewing(tolerance);
    for (const auto& quad : QUADS) {
      BRepBuilderAPI_MakePolygon polygon(corners[quad[0]], corners[quad[1]], corners[quad[2]], corners[quad[3]],
                                         Standard_True);
      if (!polygon.IsDone()) throw std::runtime_error(sew_failed);
      // Standard_True demands a planar face, which the four corners of a parallelepiped side
      // always allow up to rounding.
      BRepBuilderAPI_MakeFace face(polygon.Wire(), Standard_True);
      if (!face.IsDone()) throw std::runtime_error(sew_failed);
      sewing.Add(face.Face());
    }
    sewing.Perform();
    return sewing.SewedShape();
  });
  TopExp_Explorer shell(sewn, TopAbs_SHELL);
  if (sewn.IsNull() || !shell.More()) throw std::runtime_error(sew_failed);
  TopoDS_Solid solid = _with_occt_failure_as(solid_failed, [&] {
    BRepBuilderAPI_MakeSolid make(TopoDS::Shell(shell.Current()));
    if (!make.IsDone()) throw std::runtime_error(solid_failed);
    return make.Solid();
  });
  // A cell given with a left-handed basis would make the solid inside out,
  // and the common would then keep what lies outside the window.
  _with_occt_failure_as(solid_failed, [&] { BRepLib::OrientClosedSolid(solid); });
  const bool valid = _with_occt_failure_as("The translated unit-cell Solid is invalid.",
                                           [&] { return BRepCheck_Analyzer(solid).IsValid() == Standard_True; });
  if (!valid) throw std::runtime_error("The translated unit-cell Solid is invalid.");
  return {solid, tolerance};
}

// Steps run in a fixed order: check the input, re-fit if the cell changed, copy, trim, count the
// faces, then build the preview and the record. Failures are thrown, so no partial result is
// returned.
NurbsSurfaceResult transform_nurbs_surface(const NurbsSurfaceCadModelPtr& canonical_model,
                                           const vgr_v2::CellMatrix& source_cell_matrix,
                                           const vgr_v2::CellMatrix& target_cell_matrix,
                                           const vgr_v2::Points& fractional_origins,
                                           const FractionalBound& fractional_lower,
                                           const FractionalBound& fractional_upper,
                                           const vgr_v2::ProgressCallback& progress_callback) {
  const auto start = std::chrono::steady_clock::now();
  if (!canonical_model) throw std::invalid_argument("The NURBS Surface to transform is missing.");
  if (fractional_origins.rows() == 0) throw std::runtime_error("The NURBS translation does not contain any cells.");
  for (int k = 0; k < 3; ++k) {
    // Written as a negated comparison so that a NaN bound is rejected along with an empty or
    // reversed window.
    if (!(fractional_upper[k] > fractional_lower[k])) {
      throw std::runtime_error("The NURBS translation bounds are invalid.");
    }
  }

  NurbsSurfaceCadModelPtr canonical = canonical_model;
  vgr_v2::CellMatrix source = source_cell_matrix;
  const bool refit = !all_close(source_cell_matrix, target_cell_matrix, CELL_RTOL, CELL_ATOL);
  if (refit) {
    // The re-fit covers the standard cell bounds, not the requested window, which is only applied
    // when the copies are trimmed.
    const FractionalBound lower = CELL_LOWER, upper = CELL_UPPER;
    canonical = rebuild_nurbs_surface_cell(*canonical_model, target_cell_matrix, lower, upper, [&](int p) {
                  report(progress_callback, rounded(0.35 * p));
                }).model;
    // From here on the model belongs to the target cell. Without this update the linear part below
    // would still hold the cell change and _affine_shape would throw.
    source = target_cell_matrix;
  }
  // Row coordinates map from source to target as p * source^-1 * target; the transpose turns this
  // into the matrix for column vectors. After a re-fit it is the identity up to rounding.
  const Eigen::Matrix3d linear = (source.inverse() * target_cell_matrix).transpose();

  const auto origins = static_cast<std::size_t>(fractional_origins.rows());
  const std::size_t total = std::max<std::size_t>(1, origins * canonical->shapes.size());
  std::vector<TopoDS_Shape> copies;
  for (std::size_t o = 0; o < origins; ++o) {
    // The origin is in units of the target cell: (1, 0, 0) in a cubic 10 mm cell shifts the copy
    // by (10, 0, 0).
    const Eigen::Vector3d shift = (fractional_origins.row(static_cast<Eigen::Index>(o)) * target_cell_matrix).transpose();
    for (const TopoDS_Shape& shape : canonical->shapes) {
      copies.push_back(_affine_shape(shape, linear, shift));
      // With 2 origins and 3 shapes the total is 6, so the third copy reports 17.5 rounded half to
      // even, which is 18.
      report(progress_callback, rounded(35.0 * static_cast<double>(copies.size()) / static_cast<double>(total)));
    }
  }

  // Against a zero row the relative tolerance vanishes, so each origin coordinate must lie within
  // 1e-8 of zero.
  const bool single_origin_at_zero =
      origins == 1 && all_close(fractional_origins.row(0), Eigen::RowVector3d::Zero(), CELL_RTOL, CELL_ATOL);
  std::vector<TopoDS_Shape> shapes;
  // In this case the copies are kept as separate shapes. Any other window, or a shifted or
  // additional origin, goes through the cut and gives one sewn shape.
  if (is_canonical_window(fractional_lower, fractional_upper) && single_origin_at_zero) {
    shapes = std::move(copies);
  } else {
    shapes.push_back(trimmed(copies, target_cell_matrix, fractional_lower, fractional_upper));
  }
  report(progress_callback, 65);

  BSplineFaceCount counted;
  for (const TopoDS_Shape& shape : shapes) {
    const BSplineFaceCount c = _count_b_spline_faces(shape);
    counted.faces += c.faces;
    counted.b_spline_faces += c.b_spline_faces;
  }
  // Counting after the cut makes sure that each face that remains still lies on a B-Spline
  // surface, and that there is at least one.
  if (counted.faces == 0 || counted.b_spline_faces != counted.faces) {
    throw std::runtime_error("The transformed NURBS model contains invalid or non-B-Spline patches.");
  }

  const Record& canonical_info = canonical->info;
  // The window's diagonal in Cartesian coordinates; its length sets the scale of the display
  // tolerances.
  const Eigen::RowVector3d span =
      (Eigen::RowVector3d(fractional_upper[0], fractional_upper[1], fractional_upper[2]) -
       Eigen::RowVector3d(fractional_lower[0], fractional_lower[1], fractional_lower[2])) *
      target_cell_matrix;
  const double extent = std::max(span.norm(), 1e-9);
  // Reads a number from the canonical record and falls back when the record is no object, the key
  // is absent or its value is not numeric.
  const auto number = [&](const char* key, double fallback) {
    return canonical_info.is_object() && canonical_info.contains(key) && canonical_info[key].is_number()
               ? canonical_info[key].get<double>()
               : fallback;
  };
  const double base_tolerance = number("fit_tolerance_mm", extent * 1e-6);
  // The largest singular value is the greatest stretch of the linear part, and so bounds how much
  // a length error can grow. It is close to 1 here, as the copies passed the identity check.
  const double scale = Eigen::JacobiSVD<Eigen::Matrix3d>(linear).singularValues()(0);
  // The preview is not made finer than twice the fit tolerance. A full cubic 10 mm cell has an
  // extent of 17.32, giving 0.00433; a fit tolerance of 0.005 raises the deflection to 0.01, and
  // the boundaries are then sampled at 0.005.
  const double deflection = std::max(extent * 0.00025, 2.0 * base_tolerance * scale);
  vgr_v2::TriangleMesh preview = _tessellate_solids(shapes, deflection);
  std::vector<Polyline> boundaries = _sample_patch_boundaries(shapes, deflection / 2.0);
  report(progress_callback, 90);

  // Starts from a copy of the canonical record, so keys not overwritten below carry over. The
  // errors are scaled from canonical_info, not from this copy.
  Record info = canonical_info.is_object() ? canonical_info : Record::object();
  info["method_key"] = "nurbs_surface";
  info["method"] = "transformed periodic NURBS midsurface atlas";
  _record_shape_counts(info, preview, counted.faces, counted.b_spline_faces, boundaries.size());
  info["periodic_instance_count"] = static_cast<std::int64_t>(origins);
  info["affine_cell_transform"] = refit;
  info["approximation_max_mm"] = number("approximation_max_mm", 0.0) * scale;
  info["approximation_rms_mm"] = number("approximation_rms_mm", 0.0) * scale;
  info["brep_valid"] = true;
  info["elapsed_seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  auto model = std::make_shared<NurbsSurfaceCadModel>();
  model->shapes = std::move(shapes);
  model->patch_count = counted.faces;
  model->b_spline_face_count = counted.b_spline_faces;
  model->construction_mesh_faces = canonical->construction_mesh_faces;
  model->patch_boundaries = std::move(boundaries);
  // The model gets copies of the preview and the record because the originals are moved into the
  // returned result at the end.
  model->preview = preview;
  model->info = info;
  model->source_fractional_vertices = canonical->source_fractional_vertices;
  model->source_faces = canonical->source_faces;
  model->source_patch_ids = canonical->source_patch_ids;
  // These two must stay a pair: after a re-fit they hold the re-fitted model and the target cell.
  // Passing both to a later call with the same target cell then needs no new fit.
  model->canonical_model = canonical;
  model->canonical_cell_matrix = source;
  report(progress_callback, 100);
  return {std::move(preview), std::move(model), std::move(info)};
}

}  // namespace vgr_app
