/*
 * Switches an action's check state silently, then restores whatever signal blocking was there
 * before.
 */
#include "vgr_app/workspace/workspace_widgets.hpp"

#include <QAction>

namespace vgr_app {

void set_action_checked(QAction* action, bool checked) {
  const bool blocked = action->blockSignals(true);
  action->setChecked(checked);
  action->blockSignals(blocked);
}

}  // namespace vgr_app
