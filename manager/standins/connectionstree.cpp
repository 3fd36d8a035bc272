/*
 * Turns a double click in the view into a connect or disconnect request for the connection of that
 * row. The row carries only a guid, and the connection itself is looked up in the shared holder at
 * each click, so no connection pointer is kept here.
 */
#include "connectionstree.h"

#include <QTreeView>
#include <QUuid>

#include "clientconnection.h"
#include "connectionholder.h"

namespace OXTGui {

using OXTClient::CClientConnection;

CConnectionsTree::CConnectionsTree(QTreeView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    if (m_view)
        connect(m_view, &QTreeView::doubleClicked, this, &CConnectionsTree::slotDoubleClicked);
}

void CConnectionsTree::slotDoubleClicked(const QModelIndex &index)
{
    // The guid is read from column 0 of the clicked row, so a double click in another column works
    // too. A row without a guid yields a null one.
    const QUuid guid = index.sibling(index.row(), 0).data(Qt::UserRole + 1).toUuid();
    CClientConnection *connection = OXTClient::CClientConnectionHolder::instance()->getConnection(guid);
    if (!connection)
        return;
    if (connection->state() == CClientConnection::Disconnected)
        connection->connectToServer();
    else
        connection->disconnectFromServer();
}

} // namespace OXTGui
