#pragma once

#include <QItemSelection>
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QUuid>
#include <QVariant>

#include "widgets/managerdialog.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace OXTClient {
class CClientConnection;
}

namespace OXTCore {
class COXTAccount;
class COXTStuffHolder;
} // namespace OXTCore

namespace OXTGui {

class CFormAddChangeUser;

// The "Users" window: the accounts of one connected service whose account
// may edit users. Every change goes to the service as a message; the rows
// change only when the service's broadcast comes back.
class CFormUsers : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    enum { SortRole = 256, GuidRole = 257, TypeRole = 258 };
    enum EColumn { ColumnUser, ColumnType, ColumnPassword, ColumnSubdivision, ColumnDescription, ColumnCount };
    enum EAction { ActionAdd, ActionChange, ActionRemove, ActionCount };

    explicit CFormUsers(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormUsers() override;

    QString formName() const override;
    QAction *action(EAction which) const { return m_actions[which]; }

public slots:
    void slotComboBoxServerConnectionsIndexChanged(int index);
    void slotTreeViewUsersContextMenuRequested(const QPoint &pos);
    void slotTreeViewUsersSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void slotTreeViewUsersDoubleClicked(const QModelIndex &index);
    void slotSelectFirstRow();
    void slotActionAddUser();
    void slotActionChangeUser();
    void slotActionRemoveUser();
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionAddedUser(const QUuid &connectionGuid, const QUuid &accountGuid);
    void slotConnectionRemovedUser(const QUuid &connectionGuid, const QUuid &accountGuid);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);
    void slotLoadSettings() override;
    void slotFinished() override;

private:
    void buildForm();
    void showEveryColumn();
    void fillServerConnections(const QUuid &leaving = QUuid());
    void fillUsers();
    QList<QStandardItem *> userRow(const OXTCore::COXTAccount *account,
                                   const OXTCore::COXTStuffHolder *stuff) const;
    // The source row of the account, or -1.
    int rowOfAccount(const QUuid &accountGuid) const;
    QUuid currentConnectionGuid() const;
    // The current connection while it is connected; null otherwise.
    OXTClient::CClientConnection *currentConnection() const;
    // The account GUID (and type) of the first selected row; null without one.
    QUuid selectedAccount(int *accountType = nullptr) const;
    void postSelectFirstRow();
    struct SAccountCopy;
    bool copyAccount(OXTClient::CClientConnection *connection, const QUuid &accountGuid, SAccountCopy *copy) const;
    // Sends what the accepted dialog changed; gives whether a password went.
    bool sendChanges(OXTClient::CClientConnection *connection, const QUuid &accountGuid,
                     const CFormAddChangeUser &dialog, const SAccountCopy &copy);
    void showWarning(const QString &text);

    QComboBox *m_comboBoxServerConnections = nullptr;
    QTreeView *m_treeViewUsers = nullptr;
    QPushButton *m_pushButtonAdd = nullptr;
    QPushButton *m_pushButtonChange = nullptr;
    QPushButton *m_pushButtonRemove = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QAction *m_actions[ActionCount] = {};
    QMenu *m_menu = nullptr;
    QPersistentModelIndex m_rememberedCell;
};

} // namespace OXTGui
