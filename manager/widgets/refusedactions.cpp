/*
 * Derives an action's enabled state and tooltip together from whether a refusal is given.
 */
#include "refusedactions.h"

#include <QAction>

namespace OXTGui {

void enableUnlessRefused(QAction *action, const QString &refused, const QString &ownToolTip)
{
    action->setEnabled(refused.isEmpty());
    action->setToolTip(refused.isEmpty() ? ownToolTip : refused);
}

} // namespace OXTGui
