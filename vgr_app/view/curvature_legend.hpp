#pragma once
// The curvature legend: a rounded translucent panel with the colour bar and
// four value labels, drawn by VTK in the view's overlay renderer.
#include <array>
#include <string>

#include <vtkActor2D.h>
#include <vtkCoordinate.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>

namespace vgr_app {

struct LegendGeometry {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const LegendGeometry&) const = default;
};

class _VtkCurvatureLegend {
 public:
  static constexpr double RADIUS = 12.0;
  static constexpr double BACKGROUND_OPACITY = 0.44;
  static constexpr int _GRADIENT_STEPS = 128;
  static constexpr int LABEL_COUNT = 4;

  explicit _VtkCurvatureLegend(vtkRenderer* renderer);
  ~_VtkCurvatureLegend();
  _VtkCurvatureLegend(const _VtkCurvatureLegend&) = delete;
  _VtkCurvatureLegend& operator=(const _VtkCurvatureLegend&) = delete;

  // Lays the legend out in the top right corner, `margin` pixels from the
  // top and right edges (widget pixels, origin at the top left).
  void set_geometry(int viewport_width, int viewport_height, int legend_width, int legend_height, int margin);
  void set_title(const std::string& title);
  void set_range(double lower, double upper);
  void set_visible(bool visible);
  bool is_visible() const { return visible_; }
  const LegendGeometry& geometry() const { return geometry_; }

  vtkRenderer* renderer() const { return renderer_; }
  double lower() const { return _lower; }
  double upper() const { return _upper; }

  // The parts, for inspection.
  vtkPolyData* background_polydata() const { return background_; }
  vtkPolyData* outline_polydata() const { return outline_; }
  vtkPolyData* gradient_polydata() const { return gradient_; }
  vtkActor2D* background_actor() const { return background_actor_; }
  vtkActor2D* outline_actor() const { return outline_actor_; }
  vtkActor2D* gradient_actor() const { return gradient_actor_; }
  vtkTextActor* title_actor() const { return title_; }
  vtkTextActor* label_actor(int index) const { return labels_[static_cast<std::size_t>(index)]; }
  vtkLookupTable* gradient_lookup_table() const { return gradient_table_; }

 private:
  void _update_labels();

  vtkRenderer* renderer_;
  bool visible_ = false;
  double _lower = 0.0;
  double _upper = 1.0;
  LegendGeometry geometry_;
  vtkSmartPointer<vtkCoordinate> coordinate_;
  vtkSmartPointer<vtkPolyData> background_;
  vtkSmartPointer<vtkPolyData> outline_;
  vtkSmartPointer<vtkPolyData> gradient_;
  vtkSmartPointer<vtkActor2D> background_actor_;
  vtkSmartPointer<vtkActor2D> outline_actor_;
  vtkSmartPointer<vtkActor2D> gradient_actor_;
  vtkSmartPointer<vtkLookupTable> gradient_table_;
  vtkSmartPointer<vtkTextActor> title_;
  std::array<vtkSmartPointer<vtkTextActor>, LABEL_COUNT> labels_;
};

// The label texts for a range, top to bottom: lower + f (upper - lower) for
// f = 1, 2/3, 1/3, 0, each as printf "%.3g".
std::array<std::string, 4> _legend_label_texts(double lower, double upper);

}  // namespace vgr_app
