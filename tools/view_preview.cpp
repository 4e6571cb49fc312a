// Shows an LQX file in the 3D view as the workspace does: the source surface
// and the smoothed surface, the cell boxes, tiling with a phase offset and
// curvature colouring, and saves screenshots of several states.
//
//   vugra3d-view-preview [FILE.lqx] [--out DIR] [--interactive]
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSurfaceFormat>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "vgr_app/cell/geometry.hpp"
#include "vgr_app/cell/translation.hpp"
#include "vgr_app/view/curvature_legend.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/view/visualization_palette.hpp"
#include "vgr_app/view/vtk_host_widget.hpp"
#include "vgr_v2/curvature_fields.hpp"
#include "vgr_v2/parser.hpp"

namespace {

vgr_app::FractionalBound _bound(const vgr_v2::Point& point) { return {point(0), point(1), point(2)}; }

// Derives the copy origins, the lattice origins and the clip bounds from one state and one cell,
// so the three agree. The view is handed results and not the state, so each change to a
// TranslationState needs another call.
void _apply_translation(vgr_app::SurfaceView& view, const vgr_app::TranslationState& state,
                        const vgr_v2::CellMatrix& cell) {
  const auto [lower, upper] = state.fractional_bounds();
  view.set_periodic_preview(state.cartesian_origins(cell), state.lattice_cartesian_origins(cell), cell,
                            _bound(lower), _bound(upper));
}

}  // namespace

int main(int argc, char** argv) {
  // The default format applies to OpenGL contexts created after it is set, so it comes before the
  // application and the view: 4 samples for smooth edges, 24 bits of depth.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setSamples(4);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);

  std::string path = std::string(VGR_SAMPLES_DIR) + "/gyroid.lqx";
  QString out_dir = QDir::tempPath();
  bool interactive = false;
  // QApplication has already removed the Qt options it recognises from argc and argv. Stepping i
  // past the directory keeps it from being read as the file path; of several paths the last one
  // counts.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--interactive") {
      interactive = true;
    } else if (arg == "--out" && i + 1 < argc) {
      out_dir = QString::fromLocal8Bit(argv[++i]);
    } else {
      path = arg;
    }
  }

  try {
    vgr_v2::Parser parser(path);
    // A reference into the parser, which must therefore outlive every use of the surface. An empty
    // list makes at(0) throw, which ends in the handler below with exit code 1.
    vgr_v2::TPS& surface = parser.surfaces.at(0);
    const auto source = std::make_shared<const vgr_v2::TriangleMesh>(vgr_app::centered_source_mesh(surface));
    // The clock starts after the source mesh is built, so the printed time covers the smoothing
    // alone.
    const auto start = std::chrono::steady_clock::now();
    const auto smoothed = std::make_shared<const vgr_v2::TriangleMesh>(surface.smooth());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %lld source faces, %lld smoothed faces, smoothed in %.3f s\n", surface.name.c_str(),
                static_cast<long long>(source->face_count()), static_cast<long long>(smoothed->face_count()),
                seconds);
    for (const auto& [label, mesh] : {std::pair{"source", source}, std::pair{"smoothed", smoothed}}) {
      const auto it = mesh->point_data.find("absolute_mean_curvature");
      if (it == mesh->point_data.end()) continue;
      // Copied out of the attribute because the percentile helper works on a std::vector; the 1.0
      // percentile is the maximum.
      std::vector<double> values(it->second.data(), it->second.data() + it->second.size());
      std::printf("  %s |H| [1/mm]: median %.4g, 99th percentile %.4g, max %.4g\n", label,
                  vgr_app::_percentile(values, 0.5), vgr_app::_percentile(values, 0.99),
                  vgr_app::_percentile(values, 1.0));
    }
    {
      // The same field measured afresh on the smoothed mesh (no stored attribute).
      vgr_v2::TriangleMesh bare(smoothed->vertices, smoothed->faces);
      // These figures can be held against the stored ones printed above for the smoothed mesh: a
      // clear difference means that the attribute does not match the geometry it travels with.
      const vgr_v2::Vector field = vgr_v2::absolute_mean_curvature_field(bare, surface.ocs);
      std::vector<double> values(field.data(), field.data() + field.size());
      std::printf("  smoothed, measured afresh |H| [1/mm]: median %.4g, 99th percentile %.4g, max %.4g\n",
                  vgr_app::_percentile(values, 0.5), vgr_app::_percentile(values, 0.99),
                  vgr_app::_percentile(values, 1.0));
    }

    vgr_app::VisualizationPalette palette;
    vgr_app::SurfaceView view(palette);
    view.setWindowTitle("Vugra 3D view preview");
    view.resize(1000, 760);
    view.show();
    QApplication::processEvents();

    // The sequence of a newly read file, then the smoothing result.
    const vgr_v2::CellMatrix& cell = surface.ocs;
    // The default state stands for the untiled scene; the tiled states below start from their own
    // objects, so this one stays unchanged.
    vgr_app::TranslationState identity;
    view.clear();
    view.set_translation_origins(vgr_v2::Points::Zero(1, 3));
    view.set_surface("original", source);
    view.set_cell(surface.cell);
    _apply_translation(view, identity, cell);
    view.set_surface("smoothed", smoothed);
    view.fit();

    // Handles pending events first, so that state changes queued by the caller reach the view
    // before the picture is saved. The name fills %1: "1_solid" gives vugra_view_1_solid.png. The
    // actor count adds up both surfaces.
    auto shot = [&](const char* name) {
      QApplication::processEvents();
      const QString file = QDir(out_dir).filePath(QString("vugra_view_%1.png").arg(name));
      view.save_screenshot(file);
      std::printf("wrote %s (legend %s, %lld actors)\n", file.toLocal8Bit().constData(),
                  view.legend().is_visible() ? "shown" : "hidden",
                  static_cast<long long>(view.actors("original").size() + view.actors("smoothed").size()));
    };

    shot("1_solid");
    // What Qt shows on screen, to compare with the VTK screenshot.
    view.vtk_widget()->grabFramebuffer().save(QDir(out_dir).filePath("vugra_view_1_solid_screen.png"));

    // A copy, so that the untouched palette can bring the solid colours back for the fifth
    // picture.
    vgr_app::VisualizationPalette curvature = palette;
    curvature.coloring_mode = vgr_app::CURVATURE_COLORING;
    view.apply_palette(curvature);
    shot("2_curvature");

    vgr_app::TranslationState tiled;
    // Two cells along each axis, 2 x 2 x 2 = 8 in all, which is why the view is fitted again
    // before the picture.
    tiled.counts = {2, 2, 2};
    _apply_translation(view, tiled, cell);
    view.fit();
    shot("3_tiled");

    vgr_app::TranslationState shifted = tiled;
    // The counts carry over from the tiled state. The three offsets differ, so mixed-up axes would
    // show in the picture.
    shifted.offset = {0.25, 0.1, 0.0};
    _apply_translation(view, shifted, cell);
    shot("4_tiled_offset");

    view.apply_palette(palette);
    view.set_edges_visible(true);
    shot("5_edges_solid_colors");

    view.set_edges_visible(false);
    view.set_visible("original", false);
    view.apply_palette(curvature);
    // The curvature is in 1/mm and one angstrom is 1e-7 mm, so 5 per mm becomes 5e-7 per angstrom.
    // The label is spelled as UTF-8 bytes, independent of the source file's encoding.
    view.set_curvature_units(1e-7, "\xC3\x85");
    shot("6_smoothed_only_angstrom");

    // Runs inside the try block, while the parser, the meshes and the view are still alive; the
    // window opens in the state of the last picture.
    if (interactive) return QApplication::exec();
    view.close();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "view preview failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
