/*
 * Declares a dialog that shows a model it is given and leaves the commands to a CConnectionsTree
 * it owns. Its slots follow the tree's selection and the connections' states, which together
 * decide what the buttons offer.
 */
#pragma once

#include <QUuid>

#include "clientconnection.h"
#include "widgets/managerdialog.h"

class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace OXTGui {

class CConnectionsTree;

// The "Connections" window: the main window's connections model in a tree
// of its own, with buttons for the connections tree's commands.
class CFormConnections : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    // The model stays the caller's: a view takes no ownership of the model set on it.
    CFormConnections(QStandardItemModel *model, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormConnections() override;

    // The dialog keeps ownership, so the pointer is valid only as long as the dialog exists.
    CConnectionsTree *connectionsTree() const { return m_tree; }
    QString formName() const override;

public slots:
    void slotChangeTreeSelection(bool selectionFlag);
    void slotSelectFirstRow();
    void slotConnectDisconnect();
    void slotConnectionChangedState(const QUuid &connectionGuid,
                                    OXTClient::CClientConnection::EConnectionState newState,
                                    OXTClient::CClientConnection::EConnectionState oldState,
                                    const QString &additionalInfo);
    void slotLoadSettings() override;
    void slotFinished() override;

private:
    void captionConnectDisconnect(const OXTClient::CClientConnection *connection);

    QTreeView *m_view = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_change = nullptr;
    QPushButton *m_connectDisconnect = nullptr;
    QPushButton *m_remove = nullptr;
    // Created in the constructor and deleted explicitly in the destructor.
    CConnectionsTree *m_tree = nullptr;
};

} // namespace OXTGui
