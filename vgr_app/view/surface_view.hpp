#pragma once
// The 3D view of the current structure: the source, smoothed and solid
// surface layers, the unit-cell boxes, CAD boundaries, tiling and cropping,
// palette or curvature colouring with a legend, camera hand-out and restore,
// and PNG screenshots. Everything runs on the GUI thread.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/view/tiled_layer_geometry.hpp"
#include "vgr_app/view/visualization_palette.hpp"
#include "vgr_v2/record.hpp"
#include "vgr_v2/triangle_mesh.hpp"

class vtkActor;
class vtkAxesActor;
class vtkLookupTable;
class vtkOrientationMarkerWidget;
class vtkRenderer;

namespace vgr_app {

class VtkHostWidget;
class _VtkCurvatureLegend;

inline constexpr const char* ORIGINAL_LAYER = "original";
inline constexpr const char* SMOOTHED_LAYER = "smoothed";
inline constexpr const char* SOLID_LAYER = "solid";

class SurfaceView : public QWidget {
  Q_OBJECT

 public:
  using MeshPtr = std::shared_ptr<const vgr_v2::TriangleMesh>;

  explicit SurfaceView(const VisualizationPalette& palette = {}, QWidget* parent = nullptr);
  ~SurfaceView() override;

  // Layers: "original", "smoothed", "solid". The mesh is only read; a shared
  // mesh is kept by reference. `normals`, when given, are the mesh's vertex
  // normals prepared elsewhere (e.g. on a worker): uncut copies in solid
  // colour use them instead of shading the mesh here. The layer converts
  // its mesh once and reuses the data set for later rebuilds.
  void set_surface(const std::string& name, MeshPtr mesh, bool visible = true, bool rebuild = true,
                   std::shared_ptr<const vgr_v2::Points> normals = nullptr);
  void set_surface(const std::string& name, const vgr_v2::TriangleMesh& mesh, bool visible = true,
                   bool rebuild = true);
  // Geometry of a tiled layer ("original" or "smoothed") prepared elsewhere,
  // e.g. on a worker, for the arrangement about to be set: a rebuild whose
  // layer mesh, origins, crop and colouring match it uses it instead of
  // cropping here. Kept until the layer's mesh changes.
  void set_prepared_geometry(const std::string& name, TiledLayerGeometryPtr geometry);
  // The tiled geometry the layer's actors were last built from, if any.
  TiledLayerGeometryPtr tiled_geometry(const std::string& name) const;
  void remove_surface(const std::string& name);
  void set_visible(const std::string& name, bool visible);

  void set_cell(const vgr_v2::TriangleMesh& cell_mesh, bool visible = true);
  void set_cell_visible(bool visible);
  void set_edges_visible(bool visible);
  // True CAD face boundaries (n x 3 Cartesian polylines) in place of the
  // solid's triangle edges.
  void set_cad_patch_boundaries(const std::vector<vgr_v2::Points>& boundaries);
  void clear_cad_patch_boundaries(bool render = true);

  // Cartesian origins of the tiled surface copies and of the cell boxes (the
  // surface origins when absent).
  void set_translation_origins(const vgr_v2::Points& surface_origins,
                               const std::optional<vgr_v2::Points>& cell_origins = std::nullopt);
  void set_periodic_preview(const vgr_v2::Points& surface_origins, const vgr_v2::Points& cell_origins,
                            const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                            const FractionalBound& fractional_upper);
  void set_fractional_clip_bounds(const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                                  const FractionalBound& upper);
  std::int64_t translation_instance_count() const { return surface_origins_.rows(); }

  void apply_palette(const VisualizationPalette& palette);
  // factor = millimetres per display unit, symbol = the unit's symbol.
  void set_curvature_units(double factor, const std::string& symbol);

  // position, focal_point, view_up, clipping_range, parallel_projection,
  // parallel_scale, view_angle of the scene camera.
  vgr_v2::Record camera_state() const;
  // A null or empty record fits instead.
  void restore_camera_state(const vgr_v2::Record& state);
  void fit();
  // Runs `action` once the scene as set up so far is on screen (see
  // VtkHostWidget::when_presented).
  void when_shown(QObject* context, std::function<void()> action);
  void render();
  // The whole render window, overlays included, as a PNG file.
  void save_screenshot(const QString& output_path);
  void clear();

  // Read access for the application and tests.
  const VisualizationPalette& palette() const { return palette_; }
  VtkHostWidget* vtk_widget() const { return vtk_widget_; }
  vtkRenderer* renderer() const;
  vtkRenderer* overlay_renderer() const;
  vtkLookupTable* lookup_table() const;
  const _VtkCurvatureLegend& legend() const { return *legend_; }
  vtkOrientationMarkerWidget* orientation() const;
  std::vector<vtkActor*> actors(const std::string& name) const;
  const vgr_v2::Vector* curvature_values(const std::string& name) const;
  vtkActor* cell_actor() const;
  vtkActor* cad_boundary_actor() const;
  bool edges_visible() const { return edges_visible_; }
  const std::optional<ClipState>& clip_state() const { return clip_; }
  double curvature_unit_factor() const { return curvature_unit_factor_; }
  const std::string& curvature_unit_symbol() const { return curvature_unit_symbol_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Layer {
    std::vector<vtkSmartPointer<vtkActor>> actors;
    MeshPtr mesh;
    std::shared_ptr<const vgr_v2::Points> normals;
    // The uncut mesh converted and shaded, built on first use.
    vtkSmartPointer<vtkPolyData> shaded_mesh;
    // Tiled geometry handed in, and the one the actors were built from.
    TiledLayerGeometryPtr prepared;
    TiledLayerGeometryPtr geometry;
    std::optional<bool> visible;
    std::optional<vgr_v2::Vector> values;
  };

  Layer& _layer(const std::string& name);
  const std::string& _layer_color(const std::string& name) const;
  bool _curvature_mode() const;
  bool _edges_for(const std::string& name) const;
  void _remove_actors(Layer& layer);
  void _rebuild_layer(const std::string& name);
  void _rebuild_tiled_layers();
  void _refresh_curvature_range();
  void _update_legend_visibility();
  void _layout_legend();
  void _set_cell_instances(const vgr_v2::Points& cell_origins);
  void _remove_cad_actor();
  void _teardown();

  VisualizationPalette palette_;
  VtkHostWidget* vtk_widget_ = nullptr;
  vtkSmartPointer<vtkRenderer> renderer_;
  vtkSmartPointer<vtkRenderer> overlay_;
  vtkSmartPointer<vtkOrientationMarkerWidget> orientation_;
  vtkSmartPointer<vtkAxesActor> axes_;
  std::unique_ptr<_VtkCurvatureLegend> legend_;
  vtkSmartPointer<vtkLookupTable> lookup_table_;
  std::map<std::string, Layer> layers_;
  double curvature_unit_factor_ = 1.0;
  std::string curvature_unit_symbol_ = "mm";
  vtkSmartPointer<vtkActor> cell_actor_;
  vtkSmartPointer<vtkActor> cad_actor_;
  bool edges_visible_ = false;
  vgr_v2::Points surface_origins_;
  vgr_v2::Points cell_origins_;
  vtkSmartPointer<vtkPolyData> cell_instances_;
  std::optional<ClipState> clip_;
  bool torn_down_ = false;
};

// The legend title for a unit symbol, "µ" written "u" and "Å" written "A".
std::string _curvature_legend_title(const std::string& symbol);
// Value at position q (n - 1) of the sorted values, linear between ranks.
double _percentile(std::vector<double> values, double q);

}  // namespace vgr_app
