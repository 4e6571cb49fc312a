/*
 * Draws a colour bar with a title and four values as 2D VTK actors on one renderer. The
 * constructor builds the whole topology once, with every point at zero, and adds the actors
 * hidden; laying out the panel later only moves points and text positions, so set_geometry must
 * run before the panel is shown. All positions are fractions of the viewport, obtained by dividing
 * pixels by its size. A new value range changes just the label texts, because the bar is coloured
 * by its own fixed scalars. Nothing here renders, so the caller has to do that after a change.
 */
#include "vgr_app/view/curvature_legend.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCoordinate.h>
#include <vtkDoubleArray.h>
#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include "vgr_app/view/vtk_polydata.hpp"
#include "vgr_app/view/vtk_scene.hpp"
#include "vgr_v2/number_format.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

namespace {

constexpr int ARC_SAMPLES = 7;
constexpr int ROUNDED_POINTS = 4 * ARC_SAMPLES;
// Heights along the bar, from top to bottom. The texts and the label positions both index this
// array, which keeps each value beside its own colour.
constexpr std::array<double, 4> LABEL_FRACTIONS = {1.0, 2.0 / 3.0, 1.0 / 3.0, 0.0};

// SetNumberOfPoints does not initialise the coordinates, so they are zeroed here and stay that way
// until the first layout.
vtkSmartPointer<vtkPoints> _zero_points(vtkIdType count) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(count);
  for (vtkIdType i = 0; i < count; ++i) points->SetPoint(i, 0.0, 0.0, 0.0);
  return points;
}

// The rounded rectangle's outline, four corner arcs of 7 samples each,
// counter-clockwise from the bottom left.
void _set_rounded_points(vtkPoints* points, double x, double y, double w, double h, double rx, double ry) {
  constexpr double pi = std::numbers::pi;
  // Each row holds the arc's centre x and y, then its start and end angle.
  const std::array<std::array<double, 4>, 4> arcs = {{
      {x + rx, y + ry, pi, 1.5 * pi},
      {x + w - rx, y + ry, 1.5 * pi, 2.0 * pi},
      {x + w - rx, y + h - ry, 0.0, 0.5 * pi},
      {x + rx, y + h - ry, 0.5 * pi, pi},
  }};
  vtkIdType id = 0;
  for (const auto& arc : arcs) {
    // Each quarter circle is cut into 7 steps of about 12.86 degrees and its end is left out: the
    // last sample of the first quadrant lies near 77.1 degrees. The straight segment to the next
    // arc's first point closes the gap.
    const double step = (arc[3] - arc[2]) / ARC_SAMPLES;
    for (int k = 0; k < ARC_SAMPLES; ++k) {
      const double angle = arc[2] + k * step;
      // The radii differ per axis because the coordinates are viewport fractions. In a 1000 by 800
      // viewport 12 pixels are 0.012 across and 0.015 up, which looks round on screen.
      points->SetPoint(id++, arc[0] + rx * std::cos(angle), arc[1] + ry * std::sin(angle), 0.0);
    }
  }
  // SetPoint does not update the modification time, so without this call VTK could keep drawing
  // the old positions.
  points->Modified();
}

// Scalars are switched off so that the actor's property colour applies. A caller that wants scalar
// colouring takes the mapper through mapper_out and turns them on again.
vtkSmartPointer<vtkActor2D> _actor_2d(vtkPolyData* polydata, vtkCoordinate* coordinate,
                                      vtkSmartPointer<vtkPolyDataMapper2D>* mapper_out = nullptr) {
  auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
  mapper->SetInputData(polydata);
  mapper->SetTransformCoordinate(coordinate);
  mapper->ScalarVisibilityOff();
  auto actor = vtkSmartPointer<vtkActor2D>::New();
  actor->SetMapper(mapper);
  if (mapper_out) *mapper_out = mapper;
  return actor;
}

vtkSmartPointer<vtkTextActor> _text_actor(const char* text, int font_size, bool bold, bool centered) {
  auto actor = vtkSmartPointer<vtkTextActor>::New();
  actor->SetInput(text);
  actor->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
  vtkTextProperty* property = actor->GetTextProperty();
  property->SetColor(0.95, 0.97, 0.99);
  property->SetFontSize(font_size);
  property->SetBold(bold);
  // Centring vertically makes the given y the middle of the text, so a label lines up with its
  // height on the bar.
  property->SetVerticalJustificationToCentered();
  if (centered) {
    property->SetJustificationToCentered();
  } else {
    property->SetJustificationToLeft();
  }
  return actor;
}

}  // namespace

// For the range 0 to 1 this gives "1", "0.667", "0.333" and "0".
std::array<std::string, 4> _legend_label_texts(double lower, double upper) {
  std::array<std::string, 4> texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = vgr_v2::format_general(lower + LABEL_FRACTIONS[i] * (upper - lower), 3);
  }
  return texts;
}

// The renderer is held as a raw pointer and used again by the destructor, so it must outlive this
// object.
_VtkCurvatureLegend::_VtkCurvatureLegend(vtkRenderer* renderer) : renderer_(renderer) {
  coordinate_ = vtkSmartPointer<vtkCoordinate>::New();
  coordinate_->SetCoordinateSystemToNormalizedViewport();

  // Background polygon and outline over the same 28 points.
  background_ = vtkSmartPointer<vtkPolyData>::New();
  background_->SetPoints(_zero_points(ROUNDED_POINTS));
  auto polygon = vtkSmartPointer<vtkCellArray>::New();
  polygon->InsertNextCell(ROUNDED_POINTS);
  for (vtkIdType i = 0; i < ROUNDED_POINTS; ++i) polygon->InsertCellPoint(i);
  background_->SetPolys(polygon);

  outline_ = vtkSmartPointer<vtkPolyData>::New();
  outline_->SetPoints(_zero_points(ROUNDED_POINTS));
  auto polyline = vtkSmartPointer<vtkCellArray>::New();
  // One id more than there are points: the first point is repeated to close the line.
  polyline->InsertNextCell(ROUNDED_POINTS + 1);
  for (vtkIdType i = 0; i < ROUNDED_POINTS; ++i) polyline->InsertCellPoint(i);
  polyline->InsertCellPoint(0);
  outline_->SetLines(polyline);

  // Colour bar: 129 rows of two points, 128 quads with one scalar each.
  gradient_ = vtkSmartPointer<vtkPolyData>::New();
  gradient_->SetPoints(_zero_points(2 * (_GRADIENT_STEPS + 1)));
  auto quads = vtkSmartPointer<vtkCellArray>::New();
  auto scalars = vtkSmartPointer<vtkDoubleArray>::New();
  scalars->SetName(LEGEND_GRADIENT_ARRAY_NAME);
  scalars->SetNumberOfValues(_GRADIENT_STEPS);
  for (vtkIdType k = 0; k < _GRADIENT_STEPS; ++k) {
    // The ids run around the quad, lower left, lower right, upper right, upper left; for the first
    // one 0, 1, 3, 2. Plain ascending order would make the quad cross itself.
    const vtkIdType ids[4] = {2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2};
    quads->InsertNextCell(4, ids);
    // Dividing by 127 rather than 128 lets the first quad get exactly 0 and the last exactly 1, so
    // both ends of the colour map appear.
    scalars->SetValue(k, static_cast<double>(k) / (_GRADIENT_STEPS - 1));
  }
  gradient_->SetPolys(quads);
  gradient_->GetCellData()->SetScalars(scalars);

  background_actor_ = _actor_2d(background_, coordinate_);
  background_actor_->GetProperty()->SetColor(0.165, 0.165, 0.165);
  background_actor_->GetProperty()->SetOpacity(BACKGROUND_OPACITY);

  outline_actor_ = _actor_2d(outline_, coordinate_);
  outline_actor_->GetProperty()->SetColor(0.88, 0.91, 0.96);
  outline_actor_->GetProperty()->SetOpacity(0.28);
  outline_actor_->GetProperty()->SetLineWidth(1.0f);

  // The bar always shows the whole colour map, whatever range the scene uses.
  gradient_table_ = _curvature_lookup_table();
  vtkSmartPointer<vtkPolyDataMapper2D> gradient_mapper;
  gradient_actor_ = _actor_2d(gradient_, coordinate_, &gradient_mapper);
  gradient_mapper->SetLookupTable(gradient_table_);
  gradient_mapper->SetScalarModeToUseCellData();
  gradient_mapper->SetScalarRange(0.0, 1.0);
  // The mapper keeps its own range of 0 to 1 instead of taking the one stored in the table.
  gradient_mapper->UseLookupTableScalarRangeOff();
  gradient_mapper->ScalarVisibilityOn();

  title_ = _text_actor("Mean |H| [1/mm]", 10, true, true);
  for (auto& label : labels_) label = _text_actor("", 9, false, false);
  _update_labels();

  // The background goes in first, so that the outline, bar and text added after it are drawn on
  // top.
  for (vtkActor2D* actor : {background_actor_.Get(), outline_actor_.Get(), gradient_actor_.Get()}) {
    actor->SetVisibility(false);
    renderer_->AddActor2D(actor);
  }
  title_->SetVisibility(false);
  renderer_->AddActor2D(title_);
  for (auto& label : labels_) {
    label->SetVisibility(false);
    renderer_->AddActor2D(label);
  }
}

// The renderer holds its own references to the actors, so they would stay on screen if they were
// not removed here.
_VtkCurvatureLegend::~_VtkCurvatureLegend() {
  if (!renderer_) return;
  for (vtkActor2D* actor : {background_actor_.Get(), outline_actor_.Get(), gradient_actor_.Get(),
                            static_cast<vtkActor2D*>(title_.Get())}) {
    renderer_->RemoveActor2D(actor);
  }
  for (auto& label : labels_) renderer_->RemoveActor2D(label);
}

// In a 1000 by 800 viewport, a 142 by 232 legend with margin 14 gets left 844 and bottom 554. The
// bar is then 17 wide and runs from y 565 to 756.
void _VtkCurvatureLegend::set_geometry(int viewport_width, int viewport_height, int legend_width, int legend_height,
                                       int margin) {
  const double vw = std::max(1, viewport_width);
  const double vh = std::max(1, viewport_height);
  const int left = static_cast<int>(vw) - legend_width - margin;
  const int bottom = static_cast<int>(vh) - legend_height - margin;
  // The stored geometry counts y down from the top, so its top is simply the margin, while the VTK
  // coordinates below count up from the bottom.
  geometry_ = {left, margin, legend_width, legend_height};

  _set_rounded_points(background_->GetPoints(), left / vw, bottom / vh, legend_width / vw, legend_height / vh,
                      RADIUS / vw, RADIUS / vh);
  _set_rounded_points(outline_->GetPoints(), left / vw, bottom / vh, legend_width / vw, legend_height / vh,
                      RADIUS / vw, RADIUS / vh);
  background_->Modified();
  outline_->Modified();

  const double bar_width = std::min(17.0, std::max(11.0, vgr_v2::round_half_even(legend_width * 0.13)));
  const double bar_left = left + (legend_width - bar_width) / 2.0;
  const double bar_bottom = bottom + 11.0;
  const double bar_top = bottom + legend_height - 30.0;
  // A very low panel would give a zero or negative height and turn the bar over, hence the minimum
  // of one pixel.
  const double bar_height = std::max(1.0, bar_top - bar_bottom);

  vtkPoints* points = gradient_->GetPoints();
  // The loop includes the last index because 128 quads need 129 rows. Even ids are the left edge
  // and odd ids the right, as the quads expect.
  for (int j = 0; j <= _GRADIENT_STEPS; ++j) {
    const double y = (bar_bottom + j * bar_height / _GRADIENT_STEPS) / vh;
    points->SetPoint(2 * j, bar_left / vw, y, 0.0);
    points->SetPoint(2 * j + 1, (bar_left + bar_width) / vw, y, 0.0);
  }
  points->Modified();
  gradient_->Modified();

  const int font_size =
      static_cast<int>(std::min(11.0, std::max(9.0, vgr_v2::round_half_even(legend_height / 22.0))));
  title_->GetPositionCoordinate()->SetValue((left + legend_width / 2.0) / vw, (bottom + legend_height - 13.0) / vh);
  title_->GetTextProperty()->SetFontSize(font_size);

  const double label_x = bar_left + bar_width + 7.0;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    labels_[i]->GetPositionCoordinate()->SetValue(label_x / vw, (bar_bottom + LABEL_FRACTIONS[i] * bar_height) / vh);
    labels_[i]->GetTextProperty()->SetFontSize(std::max(9, font_size - 1));
  }
}

void _VtkCurvatureLegend::set_title(const std::string& title) { title_->SetInput(title.c_str()); }

// The bar itself needs no change, since its scalars are fractions of the range and not curvature
// values.
void _VtkCurvatureLegend::set_range(double lower, double upper) {
  _lower = lower;
  _upper = upper;
  _update_labels();
}

void _VtkCurvatureLegend::_update_labels() {
  const auto texts = _legend_label_texts(_lower, _upper);
  for (std::size_t i = 0; i < labels_.size(); ++i) labels_[i]->SetInput(texts[i].c_str());
}

void _VtkCurvatureLegend::set_visible(bool visible) {
  visible_ = visible;
  for (vtkActor2D* actor : {background_actor_.Get(), outline_actor_.Get(), gradient_actor_.Get(),
                            static_cast<vtkActor2D*>(title_.Get())}) {
    actor->SetVisibility(visible);
  }
  for (auto& label : labels_) label->SetVisibility(visible);
}

}  // namespace vgr_app
