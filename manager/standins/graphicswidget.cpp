/*
 * Builds an empty page with an object name, and its slots accept device icon and visibility
 * changes without acting on them.
 */
#include "graphicswidget.h"

namespace OXTGui {

CGraphicsWidget::CGraphicsWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GraphicsWidget"));
}

void CGraphicsWidget::slotChangedDeviceIcon(const QUuid &connectionGuid, const QUuid &deviceGuid, int iconIndex)
{
    Q_UNUSED(connectionGuid)
    Q_UNUSED(deviceGuid)
    Q_UNUSED(iconIndex)
}

void CGraphicsWidget::slotActionShowHideDevices(bool flag)
{
    Q_UNUSED(flag)
}

} // namespace OXTGui
