#pragma once

#include <QMenu>
#include <QPointer>
#include <QVariant>

#include "directories/abstracttree.h"

class QAction;

namespace OXTCore {
class COXTDevice;
}

namespace OXTGui {

// The KVT-80 instruments of one connection, by their code (the serial
// number), name and description; the operator changes a device's name and
// description, which the service then reports back.
class CDevicesTree : public CAbstractTree
{
    Q_OBJECT

public:
    enum EColumn { ColumnCode, ColumnName, ColumnDescription, ColumnCount };

    CDevicesTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent = nullptr);
    ~CDevicesTree() override;

    void fillTree() override;
    void createModel() override;

    QAction *changeAction() const { return m_changeAction; }
    QMenu *menu() const { return m_menu; }

signals:
    void signalChangeTreeSelection(OXTGui::ETypeOfStuffItem typeOfStuffItem);

public slots:
    void slotChangeTriggered();
    void slotChangeDevice();
    void slotGetChangedOXTObjectFromServer(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                           uint offset, const QVariant &additionalInfo, const QVariant &oldValue);

    void slotTreeViewContextMenuRequested(const QPoint &pos) override;
    void slotTreeViewDoubleClicked(const QModelIndex &proxyIndex) override;
    void slotTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void appendDeviceRow(const OXTCore::COXTDevice *device);
    void updateDeviceRow(QStandardItem *first, const OXTCore::COXTDevice *device, uint offset);

    QAction *m_changeAction = nullptr;
    // A child of the view, which may go first.
    QPointer<QMenu> m_menu;
};

} // namespace OXTGui
