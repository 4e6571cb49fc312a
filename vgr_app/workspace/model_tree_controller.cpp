/*
 * Keeps the model tree, the information page and the processing report in step with the current
 * document, and turns clicks on tree rows into actions. A document change from the session
 * controller leads to refresh(), which rebuilds everything from the workspace model or clears it
 * all. Each tree item carries its kind, and where it has one its reset target, as item data. The
 * click handler reads that data back and passes the request to a panel, the loading controller or
 * a signal.
 */
#include "vgr_app/workspace/model_tree_controller.hpp"

#include <QAction>
#include <QDockWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "vgr_app/cell/cell_parameters_panel.hpp"
#include "vgr_app/cell/translation_panel.hpp"
#include "vgr_app/chrome/icons.hpp"
#include "vgr_app/documents/processing_details_dialog.hpp"
#include "vgr_app/documents/reporting.hpp"
#include "vgr_app/solids/thickness_panel.hpp"
#include "vgr_app/view/surface_view.hpp"
#include "vgr_app/workspace/display_file_name.hpp"
#include "vgr_app/workspace/information_page.hpp"
#include "vgr_app/workspace/information_texts.hpp"
#include "vgr_app/workspace/loading_controller.hpp"
#include "vgr_app/workspace/message_boxes.hpp"
#include "vgr_app/workspace/model_tree_rows.hpp"
#include "vgr_app/workspace/model_tree_widget.hpp"
#include "vgr_app/workspace/ring_summary_widget.hpp"
#include "vgr_app/workspace/session_controller.hpp"
#include "vgr_app/workspace/workspace_frame.hpp"
#include "vgr_app/workspace/workspace_model.hpp"
#include "vgr_app/workspace/workspace_widgets.hpp"

namespace vgr_app {
namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

// The kind of a row under the user role: ("structure", i) and
// ("solid_component", i) as a two-entry list, the other kinds as a string.
QVariant kind_data(const ModelTreeRow& row) {
  // A row without a kind gives an invalid QVariant, and _add_row then stores nothing, so clicking
  // it does nothing. Index 0 is a real index: ("structure", 0) becomes a list, while a negative
  // index gives the bare string.
  if (row.kind.empty()) return {};
  if (row.index >= 0) return QVariantList{qt_text(row.kind), row.index};
  return qt_text(row.kind);
}

}  // namespace

// Only references are kept, so the model, widgets, frame and both controllers must outlive this
// object. Because it is the receiver, Qt drops the connections when it is destroyed.
ModelTreeController::ModelTreeController(WorkspaceModel& model, WorkspaceWidgets& widgets, WorkspaceFrame& frame,
                                         SessionController& sessions, LoadingController& loading, QObject* parent)
    : QObject(parent), model_(model), ui_(widgets), frame_(frame), sessions_(sessions), loading_(loading) {
  connect(ui_.model_tree, &QTreeWidget::itemClicked, this, &ModelTreeController::_model_item_activated);
  connect(ui_.details_button, &QPushButton::clicked, this, &ModelTreeController::_show_processing_details);
  connect(&sessions_, &SessionController::document_changed, this, &ModelTreeController::refresh);
}

// The update methods dereference the surface and the source path without further checks and rely
// on this test. The smoothed mesh is not part of it and may still be null.
bool ModelTreeController::_has_document() const {
  const LiveDocumentState& live = model_.live;
  return live.surface != nullptr && live.source_display_mesh != nullptr && model_.source_path.has_value();
}

void ModelTreeController::_clear() {
  ui_.model_tree->clear();
  ui_.info_page->clear();
  // The text lives in the model, not in a widget. Once it is empty, _show_processing_details
  // returns without opening a dialog.
  model_.live.processing_report_text.clear();
  ui_.details_button->setEnabled(false);
}

void ModelTreeController::refresh() {
  run_guarded(
      "Updating the model tree",
      [&] {
        if (!_has_document()) {
          _clear();
          return;
        }
        _update_model_tree();
        _update_information();
      },
      [this](const QString& message, const QString& trace) {
        // Clears before the box opens, so a tree or page left half filled by the failure is not on
        // display behind the message.
        _clear();
        show_message(QMessageBox::Critical, frame_.frame_widget(), "Vugra 3D error", message, trace);
      });
}

QTreeWidgetItem* ModelTreeController::_add_row(QTreeWidgetItem* parent, const ModelTreeRow& row) {
  // An item built with a parent is attached to it and owned by it. The root has none and belongs
  // to nobody until _update_model_tree adds it to the tree.
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem();
  item->setText(0, qt_text(row.text));
  if (!row.tooltip.empty()) item->setToolTip(0, qt_text(row.tooltip));
  if (!row.icon.empty()) item->setIcon(0, ui_icon(qt_text(row.icon)));
  if (row.bold) {
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
  }
  const QVariant kind = kind_data(row);
  if (kind.isValid()) item->setData(0, Qt::UserRole, kind);
  if (!row.reset_target.empty()) {
    _set_model_reset_action(item, qt_text(row.reset_tooltip), qt_text(row.reset_target), row.reset_possible);
  }
  // One item per child row, in the same order; the expansion step in _update_model_tree pairs
  // items and rows by index and depends on this.
  for (const ModelTreeRow& child : row.children) _add_row(item, child);
  return item;
}

// Column 1 acts as the reset button. The target and the enabled flag are stored as data on that
// column, where _model_item_activated looks them up on a click.
void ModelTreeController::_set_model_reset_action(QTreeWidgetItem* item, const QString& tooltip,
                                                  const QString& target, bool enabled) {
  item->setText(1, QString());
  item->setIcon(1, ui_icon("reset"));
  item->setToolTip(1, tooltip);
  item->setData(1, Qt::UserRole, target);
  item->setData(1, RESET_POSSIBLE_ROLE, enabled);
}

void ModelTreeController::_update_model_tree() {
  QTreeWidget* tree = ui_.model_tree;
  // Deletes all items, so no QTreeWidgetItem pointer may be kept across a refresh.
  tree->clear();
  if (!_has_document()) return;
  const ModelTreeInput input =
      model_tree_input(display_file_name(*model_.source_path).toStdString(), model_.live, model_.current_mode(),
                       model_.work_mode, ui_.cell_panel->state());
  const ModelTreeRow root_row = model_tree_rows(input);
  QTreeWidgetItem* root = _add_row(nullptr, root_row);
  tree->addTopLevelItem(root);
  root->setFirstColumnSpanned(true);
  // Expansion only takes once the items are in the tree.
  const auto expand = [](const auto& self, QTreeWidgetItem* item, const ModelTreeRow& row) -> void {
    item->setExpanded(row.expanded);
    for (int i = 0; i < item->childCount(); ++i) self(self, item->child(i), row.children[static_cast<std::size_t>(i)]);
  };
  expand(expand, root, root_row);
  if (auto* responsive = qobject_cast<ResponsiveTreeWidget*>(tree)) responsive->fit_content_column();
}

void ModelTreeController::_update_information() {
  if (!_has_document()) return;
  const LiveDocumentState& live = model_.live;
  InformationInput input;
  input.file_name = display_file_name(*model_.source_path).toStdString();
  // These are borrowed pointers; the model's own pointers keep the objects alive during the call
  // that uses them.
  input.surface = live.surface.get();
  input.source_mesh = live.source_display_mesh.get();
  input.smoothed_mesh = live.smoothed_display_mesh.get();
  input.surface_count = live.surface_count;
  input.display_unit = ui_.cell_panel->display_unit().toStdString();
  input.absolute_mean_curvature = live.current_absolute_mean_curvature;
  input.rms_curvature = live.current_rms_curvature;
  input.cell_matrix = live.current_cell_matrix;
  ui_.info_page->set_values(information_texts(input));
  ui_.info_page->ring_summary->set_surface(*live.surface);

  std::string report =
      format_processing_report(*live.surface, live.parse_seconds, live.centering_seconds, live.smoothing_seconds);
  // The extra section appears only if a document is present and its active entry holds minimal
  // surface data.
  if (live.document != nullptr && !live.document->active().minimal_surface_info.is_null()) {
    report += format_minimal_surface_section(live.document->active().minimal_surface_info);
  }
  // Written through model_ because live is a const reference to the same object. The button state
  // is then taken from the stored text.
  model_.live.processing_report_text = qt_text(report);
  ui_.details_button->setEnabled(!model_.live.processing_report_text.isEmpty());
}

void ModelTreeController::_model_item_activated(QTreeWidgetItem* item, int column) {
  if (item == nullptr) return;
  // A click in the reset column never falls through to the row's own action, even when the reset
  // is not possible or a job is running. Rows without a reset have no flag, which reads as false.
  if (column == 1) {
    if (!item->data(1, RESET_POSSIBLE_ROLE).toBool() || model_.jobs.is_busy()) return;
    const QString target = item->data(1, Qt::UserRole).toString();
    if (target == "solid") {
      _remove_generated_geometry();
    } else if (target == "cell") {
      _reset_model_cell();
    } else if (target == "translation") {
      _reset_model_translation();
    }
    return;
  }
  const QVariant kind = item->data(0, Qt::UserRole);
  // Two-entry lists are the indexed kinds. Anything else is read as a string, and a missing kind
  // becomes an empty one that matches no branch.
  if (kind.typeId() == QMetaType::QVariantList) {
    const QVariantList pair = kind.toList();
    if (pair.size() != 2) return;
    const QString name = pair[0].toString();
    const int index = pair[1].toInt();
    if (name == "structure") {
      loading_._select_structure(index);
    } else if (name == "solid_component") {
      // The panel is brought up first, then told which part to select.
      _show_thickness_panel();
      _select_solid_component(index);
    }
    return;
  }
  const QString name = kind.toString();
  if (name == "translation") {
    _show_translation_panel();
  } else if (name == "thickness") {
    _show_thickness_panel();
  } else if (name == "cell") {
    _show_details_tab("Cell");
  }
}

void ModelTreeController::_reset_model_cell() {
  if (model_.live.surface == nullptr || model_.jobs.is_busy()) return;
  ui_.cell_panel->reset();
}

void ModelTreeController::_reset_model_translation() {
  if (model_.live.surface == nullptr || model_.jobs.is_busy()) return;
  ui_.translation_panel->reset();
}

// Finds the page by its visible label, so the titles passed in must equal the tab texts exactly.
// The dock is shown and raised even when no tab matches.
void ModelTreeController::_show_details_tab(const QString& title) {
  ui_.details_dock->show();
  ui_.details_dock->raise();
  for (int i = 0; i < ui_.details_tabs->count(); ++i) {
    if (ui_.details_tabs->tabText(i) == title) {
      ui_.details_tabs->setCurrentIndex(i);
      return;
    }
  }
}

void ModelTreeController::_show_translation_panel() { _show_details_tab("Translation"); }

void ModelTreeController::_show_thickness_panel() { _show_details_tab("Solid"); }

// The thickness panel selects the part and reports it back; the solid
// controller shows it.
void ModelTreeController::_select_solid_component(int index) { ui_.thickness_panel->set_selected_component(index); }

// Only announces the request; removing the geometry is up to whoever is connected to the signal.
void ModelTreeController::_remove_generated_geometry() { emit remove_generated_geometry_requested(); }

void ModelTreeController::_show_processing_details() {
  const LiveDocumentState& live = model_.live;
  // The text is produced by _update_information, so there is nothing to show before a document has
  // been processed there.
  if (live.processing_report_text.isEmpty()) return;
  QString name = live.surface ? qt_text(live.surface->name) : QString("Current surface");
  if (model_.source_path) name = display_file_name(*model_.source_path) + " · " + name;
  ProcessingDetailsDialog dialog(name, live.processing_report_text, frame_.dialog_owner());
  dialog.exec();
}

}  // namespace vgr_app
