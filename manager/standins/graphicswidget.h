#pragma once

#include <QUuid>
#include <QWidget>

namespace OXTGui {

// Stand-in for the map tab's widget: an empty page with the slots the main
// window connects, which do nothing yet.
class CGraphicsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CGraphicsWidget(QWidget *parent = nullptr);

public slots:
    void slotChangedDeviceIcon(const QUuid &connectionGuid, const QUuid &deviceGuid, int iconIndex);
    void slotActionShowHideDevices(bool flag);
    void slotSetCenter() {}
};

} // namespace OXTGui
