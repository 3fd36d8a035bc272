#pragma once

#include <QString>

class QAction;

namespace OXTGui {

// An entry of a command that needs a right: enabled with its own tooltip
// while some connected server's account has the right; otherwise (refused
// names the missing right) disabled, the refusal as its tooltip, so that a
// menu showing tooltips tells why.
void enableUnlessRefused(QAction *action, const QString &refused, const QString &ownToolTip = QString());

} // namespace OXTGui
