/*
 * Builds the strip of file tabs and translates between tab positions, which change when the user
 * drags a tab, and session ids, which do not. The id is stored as the tab's data, and lookups read
 * it back through session_id(). A click on a close button only emits a signal; the tab stays until
 * remove_session() is called.
 */
#include "vgr_app/workspace/document_tabs.hpp"

#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>

#include "vgr_app/chrome/icons.hpp"

namespace vgr_app {

DocumentTabStrip::DocumentTabStrip(QWidget* parent) : QFrame(parent) {
  setObjectName("DocumentTabStrip");
  setFixedHeight(39);

  tab_bar = new QTabBar(this);
  tab_bar->setObjectName("DocumentTabBar");
  tab_bar->setDocumentMode(true);
  tab_bar->setDrawBase(false);
  tab_bar->setMovable(true);
  tab_bar->setExpanding(false);
  tab_bar->setElideMode(Qt::ElideRight);
  tab_bar->setUsesScrollButtons(true);

  new_button = new QToolButton(this);
  new_button->setObjectName("NewDocumentTabButton");
  new_button->setIcon(ui_icon("plus"));
  new_button->setIconSize(QSize(16, 16));
  new_button->setToolTip("Open another LQX file");
  new_button->setAccessibleName("Open another LQX file");

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(5, 3, 5, 0);
  layout->setSpacing(4);
  layout->addWidget(tab_bar, 0, Qt::AlignBottom);
  layout->addWidget(new_button, 0, Qt::AlignVCenter);
  layout->addStretch(1);

  // The bar reports index -1 once its last tab is gone; session_id() turns that into an empty
  // optional.
  connect(tab_bar, &QTabBar::currentChanged, this, [this](int index) { emit current_session_changed(session_id(index)); });
  connect(new_button, &QToolButton::clicked, this, &DocumentTabStrip::new_document_requested);
}

int DocumentTabStrip::add_session(int id, const QString& title, const QString& tooltip) {
  // The first tab of an empty bar becomes current inside addTab(), before its id is stored, so
  // listeners would be told of no session. The earlier blocking state is put back afterwards, in
  // case the caller had blocked the bar.
  const bool blocked = tab_bar->blockSignals(true);
  const int index = tab_bar->addTab(ui_icon("open"), title);
  tab_bar->setTabData(index, id);
  tab_bar->setTabToolTip(index, tooltip);
  auto* close = new QToolButton(tab_bar);
  close->setObjectName("DocumentTabCloseButton");
  close->setIcon(ui_icon("tab_close"));
  close->setIconSize(QSize(14, 14));
  close->setToolTip("Close " + title);
  close->setAutoRaise(true);
  // The button finds its tab when clicked: tabs can be moved meanwhile.
  connect(close, &QToolButton::clicked, this, [this, close] { _close_clicked(close); });
  tab_bar->setTabButton(index, QTabBar::RightSide, close);
  tab_bar->blockSignals(blocked);
  return index;
}

void DocumentTabStrip::_close_clicked(QToolButton* button) {
  for (int index = 0; index < tab_bar->count(); ++index) {
    if (tab_bar->tabButton(index, QTabBar::RightSide) != button) continue;
    if (const auto id = session_id(index)) emit close_session_requested(*id);
    return;
  }
}

std::optional<int> DocumentTabStrip::session_id(int index) const {
  if (index < 0 || index >= tab_bar->count()) return std::nullopt;
  const QVariant data = tab_bar->tabData(index);
  if (!data.isValid()) return std::nullopt;
  return data.toInt();
}

int DocumentTabStrip::index_for_session(int id) const {
  for (int index = 0; index < tab_bar->count(); ++index) {
    // An empty optional never equals an int, so a tab without data is passed over.
    if (session_id(index) == id) return index;
  }
  return -1;
}

void DocumentTabStrip::set_current_session(int id) {
  const int index = index_for_session(id);
  // If another tab was current, this emits current_session_changed just as a click does.
  if (index >= 0) tab_bar->setCurrentIndex(index);
}

void DocumentTabStrip::remove_session(int id) {
  const int index = index_for_session(id);
  // Removing the current tab makes another one current, which is announced through
  // current_session_changed.
  if (index >= 0) tab_bar->removeTab(index);
}

QList<int> DocumentTabStrip::session_ids() const {
  QList<int> ids;
  for (int index = 0; index < tab_bar->count(); ++index) {
    if (const auto id = session_id(index)) ids.append(*id);
  }
  return ids;
}

}  // namespace vgr_app
