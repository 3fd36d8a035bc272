#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;
class QAction;
class QItemSelection;
class QMenu;
class QModelIndex;
class QPoint;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;

namespace OXTClient {
class CClientConnection;
}

namespace OXTGui {

// The controller behind a list of server connections: attached to a view of
// the main window's connections model, it puts a sort proxy in between, gives
// the view its context menu and adds, changes, removes, connects and
// disconnects connections, asking for a connection's password first when the
// connection wants it.
class CConnectionsTree : public QObject
{
    Q_OBJECT

public:
    enum EColumn { ColumnName, ColumnState, ColumnHost, ColumnPort, ColumnLogin, ColumnAutoConnection,
                   ColumnAutoReconnection, ColumnCount };
    enum EAction { ActionAdd, ActionChange, ActionRemove, ActionConnect, ActionDisconnect, ActionCount };
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int GuidRole = Qt::UserRole + 1;

    CConnectionsTree(QAbstractItemView *view, QObject *parent = nullptr);
    ~CConnectionsTree() override;

    OXTClient::CClientConnection *selectedConnection(QModelIndex *sourceIndex = nullptr) const;
    bool confirmPassword(OXTClient::CClientConnection *connection, int action) const;
    // Whether actions on the connection are guarded by its password: asked
    // for, and a stored password to compare with. Without one there is
    // nothing to guard; its login is refused and asks for the password.
    static bool guardedByPassword(const OXTClient::CClientConnection *connection);
    void selectFirstRow();

    QAction *action(EAction which) const { return m_actions[which]; }
    QMenu *menu() const { return m_menu; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }

    // One row of the connections model for a connection.
    static QList<QStandardItem *> connectionRow(const OXTClient::CClientConnection *connection);

signals:
    void signalChangeTreeSelection(bool selected);

public slots:
    void slotAddConnection();
    void slotChangeConnection();
    void slotRemoveConnection();
    void slotConnect();
    void slotDisconnect();

    void slotActionTriggered(bool checked);
    void slotActionTriggered();
    void slotConnectionsTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void slotConnectionsTreeViewDoubleClicked(const QModelIndex &index);
    void slotConnectionsTreeViewContextMenuRequested(const QPoint &position);
    void slotConnectionsTreeViewModelItemChanged(QStandardItem *item);

private:
    bool ready() const { return m_view && m_proxy && m_model; }
    int rowOf(const QUuid &guid) const;
    void rewriteRow(int row, const OXTClient::CClientConnection *connection);

    QAbstractItemView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actions[ActionCount] = {};
    QPersistentModelIndex m_rememberedCell;
};

} // namespace OXTGui
