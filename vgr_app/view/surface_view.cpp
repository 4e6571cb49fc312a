/*
 * Shows the triangle surfaces, the unit cell and the curvature legend in a Qt widget through two
 * stacked VTK renderers. Setters store meshes, origins, clip bounds or colours, and a layer's
 * actors are then rebuilt from that stored state. A rebuild picks or prepares the clipped
 * geometry, makes the actors, and finally updates the curvature range, which sets the shared
 * lookup table and the legend together. Expensive results are kept per layer and reused while
 * their inputs still match. Some setters can skip the rebuild, so that several changes end in a
 * single one.
 */
#include "vgr_app/view/surface_view.hpp"

#include <QCloseEvent>
#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkGlyph3DMapper.h>
#include <vtkLookupTable.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPNGWriter.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include "vgr_app/view/curvature_legend.hpp"
#include "vgr_app/view/vtk_host_widget.hpp"
#include "vgr_app/view/vtk_scene.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/numeric.hpp"

namespace vgr_app {

namespace {

// The only names _layer accepts; apply_palette also walks the layers in this order.
const std::array<std::string, 3> LAYER_NAMES = {ORIGINAL_LAYER, SMOOTHED_LAYER, SOLID_LAYER};

// One row of zeros stands for a single copy without any shift.
vgr_v2::Points _single_origin() { return vgr_v2::Points::Zero(1, 3); }

// VTK marks empty bounds by a minimum above the maximum, which fails the comparison here. A flat
// object with equal minimum and maximum passes.
bool _valid_bounds(const double bounds[6]) {
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(bounds[i])) return false;
  }
  return bounds[0] <= bounds[1] && bounds[2] <= bounds[3] && bounds[4] <= bounds[5];
}

void _set_color(vtkProperty* property, const std::string& color) {
  const Rgb rgb = _rgb(color);
  property->SetColor(rgb[0], rgb[1], rgb[2]);
}

void _set_edge_color(vtkProperty* property, const std::string& color) {
  const Rgb rgb = _rgb(color);
  property->SetEdgeColor(rgb[0], rgb[1], rgb[2]);
}

std::array<double, 3> _triple(const vgr_v2::Record& state, const char* key) {
  const auto& value = state.at(key);
  return {value.at(0).get<double>(), value.at(1).get<double>(), value.at(2).get<double>()};
}

// Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int _round_int(double value) { return static_cast<int>(vgr_v2::round_half_even(value)); }

}  // namespace

// Replaces the UTF-8 sequences for micro and angstrom by plain letters and copies other bytes
// unchanged, so "µm" gives "Mean |H| [1/um]". Near the end of the string compare() simply sees
// fewer bytes and does not match.
std::string _curvature_legend_title(const std::string& symbol) {
  std::string ascii;
  for (std::size_t i = 0; i < symbol.size();) {
    if (symbol.compare(i, 2, "\xC2\xB5") == 0 || symbol.compare(i, 2, "\xCE\xBC") == 0) {  // µ (micro, mu)
      ascii += 'u';
      i += 2;
    } else if (symbol.compare(i, 2, "\xC3\x85") == 0) {  // Å
      ascii += 'A';
      i += 2;
    } else if (symbol.compare(i, 3, "\xE2\x84\xAB") == 0) {  // Å (angstrom sign)
      ascii += 'A';
      i += 3;
    } else {
      ascii += symbol[i++];
    }
  }
  return "Mean |H| [1/" + ascii + "]";
}

// Interpolates linearly between the two nearest sorted values. For 1, 2, 3, 4 and q = 0.5 the
// position is 1.5 and the result 2.5. The argument is a copy because it gets sorted, and q must
// lie between 0 and 1.
double _percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const auto lower = static_cast<std::size_t>(std::floor(position));
  // With q = 1 the lower index is already the last one, so the upper index is held inside the
  // array.
  const auto upper = std::min(values.size() - 1, lower + 1);
  return values[lower] + (values[upper] - values[lower]) * (position - static_cast<double>(lower));
}

SurfaceView::SurfaceView(const VisualizationPalette& palette, QWidget* parent)
    : QWidget(parent), palette_(palette) {
  _install_vtk_output_window();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  vtk_widget_ = new VtkHostWidget(this);
  layout->addWidget(vtk_widget_);
  setMinimumSize(320, 240);
  // Resize events of the inner widget reach eventFilter this way, which keeps the legend in its
  // corner.
  vtk_widget_->installEventFilter(this);

  vtkGenericOpenGLRenderWindow* window = vtk_widget_->render_window();
  // The overlay sits on layer 1, which the window draws only if it has at least two layers.
  window->SetNumberOfLayers(2);

  renderer_ = vtkSmartPointer<vtkRenderer>::New();
  renderer_->SetLayer(0);
  renderer_->GradientBackgroundOn();
  const Rgb bottom = _rgb(palette_.background_bottom);
  const Rgb top = _rgb(palette_.background_top);
  // With the gradient on, VTK uses the first background colour at the bottom and the second at the
  // top.
  renderer_->SetBackground(bottom[0], bottom[1], bottom[2]);
  renderer_->SetBackground2(top[0], top[1], top[2]);
  window->AddRenderer(renderer_);

  // The overlay draws the legend over the scene and takes no input.
  overlay_ = vtkSmartPointer<vtkRenderer>::New();
  overlay_->SetLayer(1);
  overlay_->SetBackgroundAlpha(0.0);
  // Keeps the scene's pixels in place, so the overlay adds to them instead of wiping them.
  overlay_->PreserveColorBufferOn();
  overlay_->InteractiveOff();
  window->AddRenderer(overlay_);
  legend_ = std::make_unique<_VtkCurvatureLegend>(overlay_);

  axes_ = vtkSmartPointer<vtkAxesActor>::New();
  axes_->SetTotalLength(0.8, 0.8, 0.8);
  orientation_ = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
  orientation_->SetOrientationMarker(axes_);
  // The marker widget cannot be enabled without an interactor, so this has to come before
  // SetEnabled.
  orientation_->SetInteractor(vtk_widget_->interactor());
  orientation_->SetDefaultRenderer(renderer_);
  orientation_->SetViewport(0.0, 0.0, 0.16, 0.16);
  orientation_->SetEnabled(1);
  orientation_->InteractiveOff();

  // The curvature actors of all layers share this one table, so a single SetRange recolours them
  // together.
  lookup_table_ = _curvature_lookup_table();
  surface_origins_ = _single_origin();
  cell_origins_ = _single_origin();
  cell_instances_ = _instance_polydata(cell_origins_);

  vtk_widget_->initialize();
  _layout_legend();
}

SurfaceView::~SurfaceView() { _teardown(); }

// The flag makes a second call do nothing. The marker is switched off and detached first, while
// the interactor and window still work, and only then is the host widget finalized.
void SurfaceView::_teardown() {
  if (torn_down_) return;
  torn_down_ = true;
  // The marker widget keeps a raw pointer to the interactor.
  orientation_->SetEnabled(0);
  orientation_->SetInteractor(nullptr);
  vtk_widget_->finalize();
}

// Closing does not set the teardown flag, so the destructor still detaches the marker and calls
// finalize again. That function therefore has to accept repeated calls.
void SurfaceView::closeEvent(QCloseEvent* event) {
  vtk_widget_->finalize();
  QWidget::closeEvent(event);
}

// Only reacts to the event and passes it on, so the inner widget still handles its own resize.
bool SurfaceView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == vtk_widget_ && event->type() == QEvent::Resize) _layout_legend();
  return QWidget::eventFilter(watched, event);
}

vtkRenderer* SurfaceView::renderer() const { return renderer_; }
vtkRenderer* SurfaceView::overlay_renderer() const { return overlay_; }
vtkLookupTable* SurfaceView::lookup_table() const { return lookup_table_; }
vtkOrientationMarkerWidget* SurfaceView::orientation() const { return orientation_; }
vtkActor* SurfaceView::cell_actor() const { return cell_actor_; }
vtkActor* SurfaceView::cad_boundary_actor() const { return cad_actor_; }

// The pointers do not own the actors, and the next rebuild of the layer replaces them. An unknown
// name gives an empty list.
std::vector<vtkActor*> SurfaceView::actors(const std::string& name) const {
  std::vector<vtkActor*> result;
  const auto it = layers_.find(name);
  if (it == layers_.end()) return result;
  for (const auto& actor : it->second.actors) result.push_back(actor);
  return result;
}

// Points into the layer itself, so it must not be kept across a rebuild or removal. The result is
// null unless the layer was last built in curvature mode.
const vgr_v2::Vector* SurfaceView::curvature_values(const std::string& name) const {
  const auto it = layers_.find(name);
  if (it == layers_.end() || !it->second.values) return nullptr;
  return &*it->second.values;
}

// A valid name without an entry gets an empty one, so calling this can add a layer. Any other name
// throws before the map is touched.
SurfaceView::Layer& SurfaceView::_layer(const std::string& name) {
  if (std::find(LAYER_NAMES.begin(), LAYER_NAMES.end(), name) == LAYER_NAMES.end()) {
    throw std::invalid_argument("Unknown surface layer: " + name);
  }
  return layers_[name];
}

const std::string& SurfaceView::_layer_color(const std::string& name) const {
  if (name == ORIGINAL_LAYER) return palette_.original;
  if (name == SMOOTHED_LAYER) return palette_.smoothed;
  return palette_.solid;
}

bool SurfaceView::_curvature_mode() const { return palette_.coloring_mode == CURVATURE_COLORING; }

// While patch boundaries are shown, the solid's triangle edges stay off, whatever the user's edge
// setting.
bool SurfaceView::_edges_for(const std::string& name) const {
  return edges_visible_ && !(name == SOLID_LAYER && cad_actor_);
}

void SurfaceView::_remove_actors(Layer& layer) {
  for (const auto& actor : layer.actors) renderer_->RemoveActor(actor);
  layer.actors.clear();
}

// Replacing the mesh drops everything derived from the old one. Prepared geometry survives only if
// it was made for this very mesh object, so it may be handed over before this call. With rebuild
// off, the old actors stay in the scene until a later rebuild.
void SurfaceView::set_surface(const std::string& name, MeshPtr mesh, bool visible, bool rebuild,
                              std::shared_ptr<const vgr_v2::Points> normals) {
  Layer& layer = _layer(name);
  layer.mesh = std::move(mesh);
  // Normals belong to the vertices of a mesh, so without a mesh they are discarded.
  layer.normals = layer.mesh ? std::move(normals) : nullptr;
  layer.shaded_mesh = nullptr;
  if (layer.prepared && layer.prepared->mesh != layer.mesh) layer.prepared = nullptr;
  layer.geometry = nullptr;
  layer.visible = visible;
  if (rebuild) {
    _rebuild_layer(name);
    render();
  }
}

// Copies the mesh into a new shared object. Since meshes are compared by pointer, geometry
// prepared earlier cannot match it, even when the contents are equal.
void SurfaceView::set_surface(const std::string& name, const vgr_v2::TriangleMesh& mesh, bool visible,
                              bool rebuild) {
  set_surface(name, std::make_shared<const vgr_v2::TriangleMesh>(mesh), visible, rebuild);
}

// Turns the stored state of one layer into actors. The solid is a single copy, a clipped layer
// comes from tiled geometry, and a layer without a clip is repeated whole at each origin. The old
// actors go first, so a layer that has lost its mesh also disappears from the scene.
void SurfaceView::_rebuild_layer(const std::string& name) {
  Layer& layer = _layer(name);
  _remove_actors(layer);
  if (!layer.mesh) {
    layer.values.reset();
    _refresh_curvature_range();
    return;
  }
  // Curvature values come with the tiled geometry, so without clip bounds the layer falls back to
  // its plain colour.
  const bool curvature = _curvature_mode() && name != SOLID_LAYER && clip_.has_value();

  // Groups of copies with, per group, the vertex normals of a cut variant.
  std::vector<PeriodicPreviewGroup> groups;
  std::vector<std::shared_ptr<const vgr_v2::Points>> group_normals;
  if (name == SOLID_LAYER) {
    groups.push_back({layer.mesh, _single_origin(), std::nullopt, false});
  } else if (clip_) {
    TiledLayerGeometryPtr geometry;
    // The geometry handed in from outside is tried first, then the one from the last build. Either
    // is used only if mesh, origins, clip and the need for curvature all agree.
    for (const TiledLayerGeometryPtr& candidate : {layer.prepared, layer.geometry}) {
      if (candidate && candidate->matches(layer.mesh, surface_origins_, *clip_, curvature)) {
        geometry = candidate;
        break;
      }
    }
    // With no match the geometry is computed right here, and the caller waits for it. Passing it
    // in beforehand through set_prepared_geometry avoids that.
    if (!geometry) geometry = prepare_tiled_layer_geometry(layer.mesh, surface_origins_, *clip_, curvature);
    layer.geometry = geometry;
    groups = geometry->groups;
    group_normals = geometry->normals;
  } else {
    groups.push_back({layer.mesh, surface_origins_, std::nullopt, false});
  }
  if (curvature) {
    // The geometry keeps unscaled values and the unit factor is applied to a copy, so a change of
    // units can reuse the same geometry.
    layer.values = *layer.geometry->values * curvature_unit_factor_;
  } else {
    layer.values.reset();
  }
  // The branches without tiled geometry leave this list empty; resizing fills it with null
  // pointers so that it can be indexed alongside the groups.
  group_normals.resize(groups.size());

  const double opacity = name == ORIGINAL_LAYER ? 0.35 : 1.0;
  std::vector<vtkSmartPointer<vtkActor>> built;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const PeriodicPreviewGroup& group = groups[i];
    // A group that points to the layer's own mesh uses the layer's normals. A cut group has a
    // different mesh with other vertices, so it needs the normals listed for that group.
    const bool uncut = group.mesh == layer.mesh;
    const vgr_v2::Points* normals = uncut ? layer.normals.get() : group_normals[i].get();
    if (curvature) {
      auto actors = _curvature_surface_actors(*group.mesh, group.origins, *group.values * curvature_unit_factor_,
                                              opacity, lookup_table_, normals);
      built.insert(built.end(), actors.begin(), actors.end());
    } else {
      // The uncut mesh is converted once per mesh.
      vtkSmartPointer<vtkPolyData> shaded;
      // The cached polydata stays correct because set_surface clears it whenever mesh or normals
      // change. New origins or a new clip leave the uncut mesh as it was.
      if (uncut && layer.shaded_mesh) {
        shaded = layer.shaded_mesh;
      } else {
        shaded = normals ? _surface_polydata(*group.mesh, nullptr, normals) : _shaded_surface_polydata(*group.mesh);
        if (uncut) layer.shaded_mesh = shaded;
      }
      built.push_back(_surface_actor(shaded, _instance_polydata(group.origins), _layer_color(name), opacity));
    }
  }
  const bool visible = layer.visible.value_or(true);
  const bool edges = _edges_for(name);
  for (const auto& actor : built) {
    actor->SetVisibility(visible);
    actor->GetProperty()->SetEdgeVisibility(edges);
    _set_edge_color(actor->GetProperty(), palette_.mesh_edges);
    renderer_->AddActor(actor);
  }
  // The actors must be stored before the range is refreshed, because the legend appears only if a
  // visible layer has actors.
  layer.actors = std::move(built);
  _refresh_curvature_range();
}

// Only stores the pointer. Whether it fits is checked at the next rebuild, and set_surface drops
// it if the mesh differs.
void SurfaceView::set_prepared_geometry(const std::string& name, TiledLayerGeometryPtr geometry) {
  _layer(name).prepared = std::move(geometry);
}

TiledLayerGeometryPtr SurfaceView::tiled_geometry(const std::string& name) const {
  const auto it = layers_.find(name);
  return it == layers_.end() ? nullptr : it->second.geometry;
}

// The solid is left out because neither the origins nor the clip affect it.
void SurfaceView::_rebuild_tiled_layers() {
  _rebuild_layer(ORIGINAL_LAYER);
  _rebuild_layer(SMOOTHED_LAYER);
}

void SurfaceView::remove_surface(const std::string& name) {
  Layer& layer = _layer(name);
  _remove_actors(layer);
  layers_.erase(name);
  _refresh_curvature_range();
  // The boundaries belong to the solid and go with it. Passing false leaves the drawing to the
  // single render below.
  if (name == SOLID_LAYER) clear_cad_patch_boundaries(false);
  render();
}

// The flag is stored even when there are no actors yet. With actors, the curvature range is
// computed again too, since hidden layers do not count towards it and the colours of the remaining
// ones may shift.
void SurfaceView::set_visible(const std::string& name, bool visible) {
  Layer& layer = _layer(name);
  layer.visible = visible;
  if (layer.actors.empty()) return;
  for (const auto& actor : layer.actors) actor->SetVisibility(visible);
  if (name == SOLID_LAYER && cad_actor_) cad_actor_->SetVisibility(visible);
  _refresh_curvature_range();
  render();
}

// Draws the cell mesh once at each point of cell_instances_. Orientation and scaling are off, so
// each copy is only moved. A previous cell actor is replaced.
void SurfaceView::set_cell(const vgr_v2::TriangleMesh& cell_mesh, bool visible) {
  if (cell_actor_) renderer_->RemoveActor(cell_actor_);
  auto mapper = vtkSmartPointer<vtkGlyph3DMapper>::New();
  mapper->SetInputData(cell_instances_);
  mapper->SetSourceData(_cell_polydata(cell_mesh));
  mapper->OrientOff();
  mapper->ScalingOff();
  mapper->ScalarVisibilityOff();
  cell_actor_ = vtkSmartPointer<vtkActor>::New();
  cell_actor_->SetMapper(mapper);
  _set_color(cell_actor_->GetProperty(), palette_.cell);
  cell_actor_->GetProperty()->SetLineWidth(2.0f);
  cell_actor_->SetVisibility(visible);
  renderer_->AddActor(cell_actor_);
  render();
}

void SurfaceView::set_cell_visible(bool visible) {
  if (!cell_actor_) return;
  cell_actor_->SetVisibility(visible);
  render();
}

void SurfaceView::set_edges_visible(bool visible) {
  edges_visible_ = visible;
  for (const auto& [name, layer] : layers_) {
    const bool edges = _edges_for(name);
    for (const auto& actor : layer.actors) actor->GetProperty()->SetEdgeVisibility(edges);
  }
  render();
}

void SurfaceView::_remove_cad_actor() {
  if (!cad_actor_) return;
  renderer_->RemoveActor(cad_actor_);
  cad_actor_ = nullptr;
}

void SurfaceView::set_cad_patch_boundaries(const std::vector<vgr_v2::Points>& boundaries) {
  _remove_cad_actor();
  cad_actor_ = _patch_boundary_actor(boundaries, palette_.mesh_edges);
  // The boundary list may yield no actor, in which case the solid keeps its current edges.
  if (cad_actor_) {
    const auto solid = layers_.find(SOLID_LAYER);
    // The boundaries follow the solid's visibility and are shown if there is no solid yet.
    const bool visible = solid != layers_.end() ? solid->second.visible.value_or(true) : true;
    cad_actor_->SetVisibility(visible);
    renderer_->AddActor(cad_actor_);
    if (solid != layers_.end()) {
      for (const auto& actor : solid->second.actors) actor->GetProperty()->SetEdgeVisibility(false);
    }
  }
  render();
}

void SurfaceView::clear_cad_patch_boundaries(bool render_now) {
  _remove_cad_actor();
  if (render_now) render();
}

void SurfaceView::_set_cell_instances(const vgr_v2::Points& cell_origins) {
  cell_origins_ = cell_origins;
  cell_instances_ = _instance_polydata(cell_origins_);
  // The cast holds because set_cell is where the cell actor gets its mapper, and it always creates
  // this type.
  if (cell_actor_) static_cast<vtkGlyph3DMapper*>(cell_actor_->GetMapper())->SetInputData(cell_instances_);
}

void SurfaceView::set_translation_origins(const vgr_v2::Points& surface_origins,
                                          const std::optional<vgr_v2::Points>& cell_origins) {
  surface_origins_ = surface_origins;
  // Without separate cell origins, the cells are drawn at the surface origins.
  cell_origins_ = cell_origins.value_or(surface_origins);
  cell_instances_ = _instance_polydata(cell_origins_);
  _rebuild_tiled_layers();
  if (cell_actor_) static_cast<vtkGlyph3DMapper*>(cell_actor_->GetMapper())->SetInputData(cell_instances_);
  render();
}

void SurfaceView::set_periodic_preview(const vgr_v2::Points& surface_origins, const vgr_v2::Points& cell_origins,
                                       const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& fractional_lower,
                                       const FractionalBound& fractional_upper) {
  // The whole state first, so that no layer is built from half of it.
  surface_origins_ = surface_origins;
  clip_ = ClipState{cell_matrix, fractional_lower, fractional_upper};
  cell_origins_ = cell_origins;
  _rebuild_tiled_layers();
  _set_cell_instances(cell_origins);
  render();
}

void SurfaceView::set_fractional_clip_bounds(const vgr_v2::CellMatrix& cell_matrix, const FractionalBound& lower,
                                             const FractionalBound& upper) {
  // The origins stay as they were, so the caller must make sure they still cover the new bounds.
  clip_ = ClipState{cell_matrix, lower, upper};
  _rebuild_tiled_layers();
  render();
}

// Collects the finite values of the visible layers and gives the table and the legend the same
// range, so the labels match the colours. The range starts at 0 and ends at the 99th percentile,
// so a few extreme values do not squeeze the rest into the lowest colours. For 101 values from 0
// to 100 the upper end is 99.
void SurfaceView::_refresh_curvature_range() {
  std::vector<double> gathered;
  for (const auto& [name, layer] : layers_) {
    if (!layer.values || layer.values->size() == 0 || !layer.visible.value_or(false)) continue;
    for (const double value : *layer.values) {
      if (std::isfinite(value)) gathered.push_back(value);
    }
  }
  if (gathered.empty()) {
    legend_->set_visible(false);
    return;
  }
  const double lower = 0.0;
  double upper = _percentile(gathered, 0.99);
  // On a nearly flat surface the percentile can be about 0. The maximum then takes over, with
  // 1e-12 as the least value, so the range never has zero width.
  if (upper <= vgr_v2::EPS) upper = std::max(*std::max_element(gathered.begin(), gathered.end()), 1e-12);
  lookup_table_->SetRange(lower, upper);
  legend_->set_range(lower, upper);
  _update_legend_visibility();
}

void SurfaceView::_update_legend_visibility() {
  bool any_values = false;
  for (const auto& [name, layer] : layers_) any_values = any_values || layer.values.has_value();
  bool shown_layer = false;
  for (const char* name : {ORIGINAL_LAYER, SMOOTHED_LAYER}) {
    const auto it = layers_.find(name);
    if (it != layers_.end() && it->second.visible.value_or(false) && !it->second.actors.empty()) shown_layer = true;
  }
  const bool visible = _curvature_mode() && any_values && shown_layer;
  // The position is worked out again before showing, so the panel appears in the right place for
  // the current widget size.
  if (visible) _layout_legend();
  legend_->set_visible(visible);
}

void SurfaceView::_layout_legend() {
  const int w = std::max(1, vtk_widget_->width());
  const int h = std::max(1, vtk_widget_->height());
  // A 640 by 480 widget gives 0.017 * 480 = 8.16, rounded to 8 and raised to 9. The width becomes
  // 118 (from 96) and the height 150 (from 139).
  const int margin = std::min(15, std::max(9, _round_int(std::min(w, h) * 0.017)));
  int legend_width = std::min(142, std::max(118, _round_int(w * 0.15)));
  // This second limit keeps the legend inside a narrow widget, but never below 98 pixels; the
  // height has the same kind of limit at 118.
  legend_width = std::min(legend_width, std::max(98, w - 2 * margin));
  int legend_height = std::min(236, std::max(150, _round_int(h * 0.29)));
  legend_height = std::min(legend_height, std::max(118, h - 2 * margin));
  legend_->set_geometry(w, h, legend_width, legend_height, margin);
}

void SurfaceView::apply_palette(const VisualizationPalette& palette) {
  const bool mode_changed = palette.coloring_mode != palette_.coloring_mode;
  palette_ = palette;
  const Rgb bottom = _rgb(palette_.background_bottom);
  const Rgb top = _rgb(palette_.background_top);
  renderer_->SetBackground(bottom[0], bottom[1], bottom[2]);
  renderer_->SetBackground2(top[0], top[1], top[2]);
  // The mode decides whether a layer is built with curvature values, so switching it needs new
  // actors and not just new colours. Layers without a mesh have nothing to rebuild.
  if (mode_changed) {
    for (const std::string& name : LAYER_NAMES) {
      const auto it = layers_.find(name);
      if (it != layers_.end() && it->second.mesh) _rebuild_layer(name);
    }
  } else {
    // Only the actors' colours change: no rebuild.
    for (const std::string& name : LAYER_NAMES) {
      const auto it = layers_.find(name);
      if (it == layers_.end()) continue;
      for (const auto& actor : it->second.actors) {
        _set_color(actor->GetProperty(), _layer_color(name));
        _set_edge_color(actor->GetProperty(), palette_.mesh_edges);
      }
    }
  }
  if (cell_actor_) _set_color(cell_actor_->GetProperty(), palette_.cell);
  if (cad_actor_) _set_color(cad_actor_->GetProperty(), palette_.mesh_edges);
  _update_legend_visibility();
  render();
}

// Factors count as equal within a relative 1e-5 or an absolute 1e-8: 1.0 and 1.000005 are the
// same, 1.0 and 1.001 are not. The symbol must match as well before the rebuild is skipped.
void SurfaceView::set_curvature_units(double factor, const std::string& symbol) {
  const bool close = std::fabs(factor - curvature_unit_factor_) <=
                     std::max(1e-5 * std::max(std::fabs(factor), std::fabs(curvature_unit_factor_)), 1e-8);
  if (close && symbol == curvature_unit_symbol_) return;
  curvature_unit_factor_ = factor;
  curvature_unit_symbol_ = symbol;
  legend_->set_title(_curvature_legend_title(symbol));
  // In plain colouring the new factor is only stored; the next build in curvature mode applies it.
  if (_curvature_mode()) {
    for (const char* name : {ORIGINAL_LAYER, SMOOTHED_LAYER}) {
      const auto it = layers_.find(name);
      if (it != layers_.end() && it->second.mesh) _rebuild_layer(name);
    }
    render();
  }
}

// The keys must stay the same as those read by restore_camera_state.
vgr_v2::Record SurfaceView::camera_state() const {
  vtkCamera* camera = renderer_->GetActiveCamera();
  double position[3], focal[3], up[3], range[2];
  camera->GetPosition(position);
  camera->GetFocalPoint(focal);
  camera->GetViewUp(up);
  camera->GetClippingRange(range);
  vgr_v2::Record state = vgr_v2::Record::object();
  state["position"] = {position[0], position[1], position[2]};
  state["focal_point"] = {focal[0], focal[1], focal[2]};
  state["view_up"] = {up[0], up[1], up[2]};
  state["clipping_range"] = {range[0], range[1]};
  state["parallel_projection"] = camera->GetParallelProjection() != 0;
  state["parallel_scale"] = camera->GetParallelScale();
  state["view_angle"] = camera->GetViewAngle();
  return state;
}

void SurfaceView::restore_camera_state(const vgr_v2::Record& state) {
  // An empty state means that no view was saved, so the scene is framed afresh.
  if (state.is_null() || state.empty()) {
    fit();
    return;
  }
  vtkCamera* camera = renderer_->GetActiveCamera();
  const auto position = _triple(state, "position");
  const auto focal = _triple(state, "focal_point");
  const auto up = _triple(state, "view_up");
  camera->SetPosition(position.data());
  camera->SetFocalPoint(focal.data());
  camera->SetViewUp(up.data());
  camera->SetParallelProjection(state.at("parallel_projection").get<bool>());
  // The scale matters only in parallel projection and the view angle only in perspective, but both
  // are restored so that switching later gives the saved view.
  camera->SetParallelScale(state.at("parallel_scale").get<double>());
  camera->SetViewAngle(state.at("view_angle").get<double>());
  const auto& range = state.at("clipping_range");
  camera->SetClippingRange(range.at(0).get<double>(), range.at(1).get<double>());
  camera->ComputeViewPlaneNormal();
  // The stored clipping range is replaced by one that fits the scene.
  renderer_->ResetCameraClippingRange();
  render();
}

void SurfaceView::fit() {
  double bounds[6];
  bool have_bounds = false;
  // A visible cell decides the framing, so surfaces reaching beyond it do not change the view.
  // Otherwise everything visible in the scene is used.
  if (cell_actor_ && cell_actor_->GetVisibility()) {
    cell_actor_->GetBounds(bounds);
    have_bounds = _valid_bounds(bounds);
  }
  if (!have_bounds) {
    renderer_->ComputeVisiblePropBounds(bounds);
    have_bounds = _valid_bounds(bounds);
  }
  vtkCamera* camera = renderer_->GetActiveCamera();
  if (have_bounds) {
    const double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                              (bounds[4] + bounds[5]) / 2.0};
    // The minimum of 1 keeps the camera away from its focal point when the object is tiny or a
    // single point.
    const double span = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4], 1.0});
    camera->SetFocalPoint(centre);
    // For a cube from 0 to 10 the centre is 5 and the span 10, so the camera starts at (19, -11,
    // 16). ResetCamera keeps this direction and changes only the distance to fit the bounds.
    camera->SetPosition(centre[0] + span * 1.4, centre[1] - span * 1.6, centre[2] + span * 1.1);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer_->ResetCamera(bounds);
  } else {
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    camera->SetPosition(1.4, -1.6, 1.1);
    camera->SetViewUp(0.0, 0.0, 1.0);
    renderer_->ResetCamera();
  }
  renderer_->ResetCameraClippingRange();
  render();
}

void SurfaceView::render() { vtk_widget_->render(); }

void SurfaceView::when_shown(QObject* context, std::function<void()> action) {
  vtk_widget_->when_presented(context, std::move(action));
}

// Draws and writes inside the host widget's render context. Both outcomes are checked after the
// callback, and the missing context comes first because nothing is written in that case either.
void SurfaceView::save_screenshot(const QString& output_path) {
  bool written = false;
  const bool rendered = vtk_widget_->with_render_context([&] {
    vtk_widget_->render_window()->Render();
    auto capture = vtkSmartPointer<vtkWindowToImageFilter>::New();
    capture->SetInput(vtk_widget_->render_window());
    // The image is read from the back buffer, which holds the frame just rendered; the filter
    // therefore need not render again.
    capture->ReadFrontBufferOff();
    capture->SetInputBufferTypeToRGB();
    capture->ShouldRerenderOff();
    capture->Update();
    auto writer = vtkSmartPointer<vtkPNGWriter>::New();
    // The byte array is a named variable so that the pointer from constData stays valid while the
    // writer uses it.
    const QByteArray path = output_path.toLocal8Bit();
    writer->SetFileName(path.constData());
    writer->SetInputConnection(capture->GetOutputPort());
    writer->Write();
    written = writer->GetErrorCode() == 0;
  });
  if (!rendered) throw std::runtime_error("The 3D view cannot render before it is shown.");
  if (!written) throw std::runtime_error("Could not write the screenshot " + output_path.toStdString() + ".");
}

// Removes the layers with their cached geometry, the clip, the cell and the boundaries. The
// translation origins, palette and curvature units stay, so surfaces set afterwards are drawn
// whole at the old origins until new bounds arrive.
void SurfaceView::clear() {
  for (auto& [name, layer] : layers_) _remove_actors(layer);
  layers_.clear();
  legend_->set_visible(false);
  clip_.reset();
  if (cell_actor_) renderer_->RemoveActor(cell_actor_);
  cell_actor_ = nullptr;
  _remove_cad_actor();
  render();
}

}  // namespace vgr_app
