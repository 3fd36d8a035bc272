#pragma once

#include <QObject>

class QModelIndex;
class QTreeView;

namespace OXTGui {

// Stand-in for the server-connections tree's controller. Until its add,
// change and remove commands exist, a double click on a row connects a
// disconnected connection and disconnects any other.
class CConnectionsTree : public QObject
{
    Q_OBJECT

public:
    explicit CConnectionsTree(QTreeView *view, QObject *parent = nullptr);

private slots:
    void slotDoubleClicked(const QModelIndex &index);

private:
    QTreeView *m_view = nullptr;
};

} // namespace OXTGui
