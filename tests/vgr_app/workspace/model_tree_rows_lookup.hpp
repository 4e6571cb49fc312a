#pragma once
// Finds rows of the model tree by the user data the tree gives them.
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVariant>

namespace vgr_app {

// The first item whose column-0 user data is `kind` (a string or the first
// entry of a (kind, index) pair), with the index when given.
inline QTreeWidgetItem* find_row(QTreeWidget* tree, const QString& kind, int index = -1) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    const QVariant data = (*it)->data(0, Qt::UserRole);
    if (data.typeId() == QMetaType::QVariantList) {
      const QVariantList pair = data.toList();
      if (pair[0].toString() == kind && pair[1].toInt() == index) return *it;
    } else if (index < 0 && data.toString() == kind) {
      return *it;
    }
  }
  return nullptr;
}

}  // namespace vgr_app
