/*
 * Builds an empty page whose object name lets it be found among its parent's children.
 */
#include "deviceconnectionswidget.h"

namespace OXTGui {

CDeviceConnectionsWidget::CDeviceConnectionsWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DeviceConnectionsWidget"));
}

} // namespace OXTGui
