/*
 * Builds the look of the application from two sources and installs both on the QApplication. The
 * palette takes most of its colours by name through theme_color(), while the style sheet spells
 * its colours out as hex text, so a colour used in both has to be changed in both.
 * application_style_sheet() turns the template into a usable sheet by filling in icon paths, and
 * apply_application_theme() then installs the style, palette, sheet and window icon in that order.
 * A dynamic property on the application object records that this has happened and makes later
 * calls return at once.
 */
#include "vgr_app/chrome/theme.hpp"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

#include "vgr_app/chrome/colors.hpp"
#include "vgr_app/chrome/icons.hpp"

namespace vgr_app {

// Template rather than finished sheet: the url(@...@) tokens name no real file until
// application_style_sheet() fills them in. Selectors with # match object names and those in square
// brackets match dynamic properties, so both are contracts with the widget code: BrandLabel is set
// by WindowTitleBar and fieldLabel by field_label(), and renaming one side silently drops the
// styling. Between rules of equal weight the later one wins. Spin boxes, for instance, first get
// 8px of side padding from the shared input rule and then 4px from the rule after it, so moving
// rules around can change the result.
const char* const STYLE_SHEET = R"css(
QWidget {
    color: #F7F7F5;
    font-family: "Segoe UI Variable", "Segoe UI";
    font-size: 13px;
    selection-background-color: #FFC107;
    selection-color: #211700;
    dialogbuttonbox-buttons-have-icons: 0;
}
QMainWindow, QDialog, QMessageBox, QFileDialog, QWidget#WorkspaceHost, QMainWindow#WorkspaceWindow, QWidget#HomePage {
    background: #202020;
}
QLabel {
    background: transparent;
}
QLabel#BrandLabel {
    color: #F7F7F5;
    font-size: 13px;
    font-weight: 600;
    padding-right: 8px;
}
QLabel#HomeEyebrow {
    color: #FFC107;
    font-size: 11px;
    font-weight: 700;
}
QLabel#HomeHeading {
    color: #FFFFFF;
    font-size: 32px;
    font-weight: 700;
}
QLabel#HomeDescription, QLabel[muted="true"] {
    color: #BDBDBD;
}
QLabel[fieldLabel="true"] {
    color: #AFAFAC;
    font-size: 11px;
    font-weight: 600;
    padding-top: 2px;
}
QLabel#StatusMessage {
    color: #BDBDBD;
    font-size: 12px;
    padding: 0 9px;
}
QMenuBar {
    background: transparent;
    color: #E9E9E6;
    spacing: 2px;
}
QMenuBar::item {
    background: transparent;
    border-radius: 6px;
    padding: 7px 10px;
    margin: 3px 1px;
}
QMenuBar::item:selected {
    background: #383838;
    color: #FFFFFF;
}
QMenu {
    background: #2A2A2A;
    border: 1px solid #454545;
    border-radius: 8px;
    padding: 6px;
}
QMenu::item {
    border-radius: 5px;
    padding: 7px 28px 7px 10px;
}
QMenu::item:selected {
    background: #414141;
    color: #FFFFFF;
}
QMenuBar::item:disabled, QMenu::item:disabled, QMenu::item:disabled:selected {
    background: transparent;
    color: #777777;
}
QMenu::separator {
    height: 1px;
    background: #454545;
    margin: 5px 8px;
}
QDockWidget {
    background: #2A2A2A;
    border: 1px solid #383838;
    border-radius: 8px;
    font-weight: 600;
    titlebar-close-icon: url(@DOCK_CLOSE_ICON@);
    titlebar-normal-icon: url(@DOCK_FLOAT_ICON@);
}
QDockWidget::title {
    background: #2A2A2A;
    border-bottom: 1px solid #383838;
    padding: 9px 10px;
    text-align: left;
}
QDockWidget::close-button, QDockWidget::float-button {
    background: transparent;
    border: none;
    border-radius: 5px;
    padding: 3px;
    width: 18px;
    height: 18px;
    margin: 4px 2px;
}
/* Placed explicitly: otherwise the buttons get the base style's small rect, and
   their padding and margin leave no room for the icon. */
QDockWidget::close-button {
    subcontrol-origin: margin;
    subcontrol-position: right center;
    position: absolute;
    right: 4px;
}
QDockWidget::float-button {
    subcontrol-origin: margin;
    subcontrol-position: right center;
    position: absolute;
    right: 32px;
}
QDockWidget::close-button:hover, QDockWidget::float-button:hover {
    background: #414141;
}
QTreeView, QListView, QTableView, QPlainTextEdit, QTextEdit {
    background: #2A2A2A;
    alternate-background-color: #2E2E2E;
    border: none;
    outline: none;
}
QTreeView::item, QListView::item, QTableView::item {
    min-height: 24px;
    border-radius: 5px;
    padding: 5px;
    margin: 1px 3px;
}
QTreeView::item:hover, QListView::item:hover, QTableView::item:hover {
    background: #383838;
}
QTreeView::item:selected, QListView::item:selected, QTableView::item:selected {
    background: #4A4124;
    color: #FFFFFF;
    border-left: 3px solid #FFC107;
}
QTreeWidget#ModelTree {
    padding: 4px 4px 6px 6px;
}
QTreeWidget#ModelTree::item {
    padding: 6px 7px;
    margin: 1px;
}
QHeaderView::section {
    background: #2A2A2A;
    color: #BDBDBD;
    border: none;
    border-bottom: 1px solid #454545;
    padding: 7px 9px;
}
QTabWidget::pane {
    border: 1px solid #383838;
    border-radius: 8px;
}
QScrollArea#DetailsScrollArea {
    background: transparent;
    border: none;
}
QScrollArea#DetailsScrollArea > QWidget#qt_scrollarea_viewport {
    background: transparent;
}
QTabBar {
    background: transparent;
}
QTabBar::tab {
    background: transparent;
    color: #BDBDBD;
    border: none;
    border-bottom: 2px solid transparent;
    padding: 8px 9px;
}
QTabBar::tab:hover {
    background: #333333;
    color: #FFFFFF;
}
QTabBar::tab:selected {
    color: #FFFFFF;
    border-bottom: 2px solid #FFC107;
}
QTabBar#WorkModeTabs {
    background: #202020;
    border-bottom: 1px solid #383838;
    padding: 6px 6px 0 6px;
}
QTabBar#WorkModeTabs::tab {
    min-height: 28px;
    margin: 0 3px 6px 3px;
    padding: 2px 12px;
    background: #292929;
    border: 1px solid #3D3D3D;
    border-radius: 7px;
    color: #BDBDBD;
}
QTabBar#WorkModeTabs::tab:hover {
    background: #333333;
    color: #FFFFFF;
}
QTabBar#WorkModeTabs::tab:selected {
    background: #3A3421;
    border: 1px solid #FFC107;
    color: #FFFFFF;
}
QFrame#NurbsModeActionBar {
    background: #202020;
    border: none;
    border-bottom: 1px solid #383838;
}
QPushButton#NurbsSurfaceModeButton {
    min-height: 32px;
}
QFrame#DocumentTabStrip {
    background: #202020;
    border: none;
    border-bottom: 1px solid #383838;
}
QTabBar#DocumentTabBar {
    background: transparent;
}
QTabBar#DocumentTabBar::tab {
    background: #292929;
    color: #BDBDBD;
    border: 1px solid #383838;
    border-bottom: none;
    border-top-left-radius: 8px;
    border-top-right-radius: 8px;
    min-width: 125px;
    max-width: 220px;
    min-height: 30px;
    padding: 0 7px 0 9px;
    margin-right: 2px;
}
QTabBar#DocumentTabBar::tab:hover {
    background: #333333;
    color: #FFFFFF;
}
QTabBar#DocumentTabBar::tab:selected {
    background: #383838;
    color: #FFFFFF;
    border-color: #4A4A4A;
    border-top: 2px solid #FFC107;
}
QToolButton#DocumentTabCloseButton, QToolButton#NewDocumentTabButton {
    background: transparent;
    border: none;
    border-radius: 5px;
    padding: 0;
}
QToolButton#DocumentTabCloseButton {
    min-width: 20px;
    max-width: 20px;
    min-height: 20px;
    max-height: 20px;
}
QToolButton#NewDocumentTabButton {
    min-width: 30px;
    max-width: 30px;
    min-height: 30px;
    max-height: 30px;
}
QToolButton#DocumentTabCloseButton:hover, QToolButton#NewDocumentTabButton:hover {
    background: #4A4A4A;
}
QGroupBox {
    background: #262626;
    border: 1px solid #414141;
    border-radius: 8px;
    font-weight: 600;
    margin-top: 13px;
    padding: 11px 9px 9px 9px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 5px;
}
QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    background: #333333;
    border: 1px solid #4A4A4A;
    border-radius: 6px;
    min-height: 28px;
    padding: 3px 8px;
    combobox-popup: 0;
}
QSpinBox, QDoubleSpinBox {
    padding-left: 4px;
    padding-right: 4px;
}
QLineEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QComboBox:hover {
    border-color: #6A6A6A;
}
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus {
    border: 1px solid #FFC107;
}
QLineEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QComboBox:disabled {
    background: #292929;
    color: #777777;
    border-color: #383838;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 25px;
    border: none;
    border-left: 1px solid #454545;
}
QComboBox::down-arrow {
    image: url(@SPIN_DOWN_ICON@);
    width: 12px;
    height: 8px;
}
QComboBox QAbstractItemView {
    background: #2A2A2A;
    border: 1px solid #454545;
    selection-background-color: #4A4124;
    selection-color: #FFFFFF;
}
QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-origin: border;
    width: 20px;
    background: #3B3B3B;
    border: none;
    border-left: 1px solid #4A4A4A;
}
QSpinBox::up-button, QDoubleSpinBox::up-button {
    subcontrol-position: top right;
    border-top-right-radius: 5px;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-position: bottom right;
    border-bottom-right-radius: 5px;
}
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover {
    background: #4A4A4A;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
    image: url(@SPIN_UP_ICON@);
    width: 12px;
    height: 8px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
    image: url(@SPIN_DOWN_ICON@);
    width: 12px;
    height: 8px;
}
QPushButton {
    background: #333333;
    border: 1px solid #4A4A4A;
    border-radius: 7px;
    min-height: 30px;
    padding: 4px 13px;
    font-weight: 600;
}
QPushButton:hover {
    background: #414141;
    border-color: #626262;
}
QPushButton:pressed {
    background: #2A2A2A;
}
QPushButton:default, QPushButton[primary="true"] {
    background: #FFC107;
    color: #211700;
    border-color: #FFC107;
}
QPushButton:default:hover, QPushButton[primary="true"]:hover {
    background: #FFD044;
    border-color: #FFD044;
}
QPushButton:default:pressed, QPushButton[primary="true"]:pressed {
    background: #D9A400;
    border-color: #D9A400;
}
QPushButton:disabled, QPushButton:default:disabled, QPushButton[primary="true"]:disabled {
    background: #292929;
    color: #707070;
    border-color: #383838;
}
QCheckBox {
    spacing: 8px;
    color: #E4E4DF;
}
QCheckBox::indicator {
    width: 17px;
    height: 17px;
}
QProgressBar {
    background: #333333;
    border: none;
    border-radius: 5px;
    min-height: 16px;
    text-align: center;
    font-size: 11px;
}
QProgressBar::chunk {
    background: #FFC107;
    border-radius: 5px;
}
QStatusBar {
    background: #202020;
    color: #BDBDBD;
    border-top: 1px solid #383838;
}
QStatusBar::item {
    border: none;
}
QPushButton#StatusDetailsButton {
    min-height: 25px;
    padding: 2px 10px;
    margin: 0 2px;
}
QScrollBar:vertical {
    background: transparent;
    width: 10px;
    margin: 3px 2px;
}
QScrollBar:horizontal {
    background: transparent;
    height: 10px;
    margin: 2px 3px;
}
QScrollBar::handle:vertical {
    background: #555555;
    border-radius: 4px;
    min-height: 28px;
}
QScrollBar::handle:horizontal {
    background: #555555;
    border-radius: 4px;
    min-width: 28px;
}
QScrollBar::handle:hover {
    background: #6A6A6A;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0;
    height: 0;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: transparent;
}
QToolTip {
    background: #333333;
    color: #F7F7F5;
    border: 1px solid #555555;
    border-radius: 5px;
    padding: 5px 7px;
}
)css";

namespace {

// Turns a named theme colour into a QColor by parsing the text that theme_color() returns for it.
// Text that QColor cannot parse yields an invalid colour, not an error, so a wrong name would show
// up only on screen.
QColor _color(std::string_view name) {
  // A view does not own its characters, so it is used up at once in the next statement and not
  // kept.
  const std::string_view hex = theme_color(name);
  // The length is passed explicitly because a string_view need not end in a null character. The
  // cast is there because Qt counts sizes with a signed type.
  return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

// Fills the roles that Fusion and plain Qt painting read where no style sheet rule decides the
// colour. setColor() without a group writes the active, inactive and disabled groups together,
// which is why the disabled exceptions have to come last.
QPalette _application_palette() {
  QPalette palette;
  palette.setColor(QPalette::Window, _color("window"));
  palette.setColor(QPalette::WindowText, _color("text"));
  palette.setColor(QPalette::Base, _color("panel"));
  // Same literal as alternate-background-color in STYLE_SHEET; change both together so that
  // striped rows match whichever of the two paints them.
  palette.setColor(QPalette::AlternateBase, QColor("#2E2E2E"));
  // Tooltips share the "control" colour with buttons, so changing that name moves both.
  palette.setColor(QPalette::ToolTipBase, _color("control"));
  palette.setColor(QPalette::ToolTipText, _color("text"));
  palette.setColor(QPalette::Text, _color("text"));
  palette.setColor(QPalette::Button, _color("control"));
  palette.setColor(QPalette::ButtonText, _color("text"));
  palette.setColor(QPalette::BrightText, QColor("#FFFFFF"));
  // Highlight and HighlightedText belong together: the second is the text drawn on top of the
  // first and must stay readable on it. STYLE_SHEET sets its own selection-background-color and
  // selection-color, so a new accent has to be entered there as well.
  palette.setColor(QPalette::Highlight, _color("accent"));
  palette.setColor(QPalette::HighlightedText, _color("accent_text"));
  palette.setColor(QPalette::Link, _color("accent"));
  // Hint text in empty inputs has a role of its own; it is muted here so that it is not mistaken
  // for an entered value.
  palette.setColor(QPalette::PlaceholderText, _color("text_muted"));
  // Must follow the general Text and ButtonText calls. Text, for example, first becomes "text" in
  // all three groups, then its disabled entry alone becomes #777777; in the opposite order the
  // general call would overwrite the grey. The same grey is written out in STYLE_SHEET for
  // disabled menu items and inputs.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#777777"));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#777777"));
  return palette;
}

}  // namespace

// Works on a fresh QString made from the template, so STYLE_SHEET itself stays unchanged and each
// call looks the asset paths up again. A new placeholder in the template needs its own replace()
// here, otherwise the raw token stays inside url() and the icon is not found.
QString application_style_sheet() {
  QString sheet = QString::fromUtf8(STYLE_SHEET);
  sheet.replace("@DOCK_CLOSE_ICON@", asset_path("dock_close"));
  sheet.replace("@DOCK_FLOAT_ICON@", asset_path("dock_float"));
  sheet.replace("@SPIN_UP_ICON@", asset_path("spin_up"));
  // replace() substitutes every occurrence, which matters here: this token stands in the sheet
  // twice, once for the combo box arrow and once for the down arrow of the spin boxes.
  sheet.replace("@SPIN_DOWN_ICON@", asset_path("spin_down"));
  return sheet;
}

// Needs an existing QApplication, since style, palette and icon are application-wide state. The
// null test comes first so that the property is read only from a real object. A property that was
// never set reads as an invalid QVariant, whose toBool() is false, so the first call passes the
// guard.
void apply_application_theme(QApplication* application) {
  if (application == nullptr || application->property("vgrThemeApplied").toBool()) return;
  // Marked before the work starts, so a call that arrives while the styling is still under way
  // also stops at the guard.
  application->setProperty("vgrThemeApplied", true);
  // The style goes first because the palette and the sheet build on it. Fusion comes with Qt and
  // paints from the palette, which native styles may partly ignore. QApplication takes ownership
  // of the style object, so nothing has to be deleted here.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  // Set after the style, so that these colours and not the style's own standard palette are in
  // force.
  QApplication::setPalette(_application_palette());
  // Where a sheet rule and the palette both give a colour, the rule wins; the palette covers what
  // the rules leave open.
  application->setStyleSheet(application_style_sheet());
  const QIcon icon = application_icon();
  // Setting a null icon would wipe out an icon the application already has, so a failed load
  // leaves the current one alone.
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

}  // namespace vgr_app
