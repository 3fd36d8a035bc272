#include "treecombobox.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeView>

namespace OXTGui {

CTreeComboBox::CTreeComboBox(QWidget *parent)
    : QComboBox(parent)
{
    m_treeView = new QTreeView;
    m_treeView->header()->hide();
    setView(m_treeView);
    m_treeView->viewport()->installEventFilter(this);
}

bool CTreeComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == m_treeView->viewport()) {
        const QPoint position = static_cast<QMouseEvent *>(event)->pos();
        const QModelIndex index = m_treeView->indexAt(position);
        if (!m_treeView->visualRect(index).contains(position))
            m_skipNextHide = true;
    }
    return false;
}

void CTreeComboBox::showPopup()
{
    // Without a standard item model there is no tree to open at its root.
    if (auto *standard = qobject_cast<QStandardItemModel *>(model()))
        setRootModelIndex(standard->invisibleRootItem()->index());
    m_treeView->expandAll();
    QComboBox::showPopup();
}

void CTreeComboBox::hidePopup()
{
    if (m_skipNextHide) {
        m_skipNextHide = false;
        return;
    }
    const QModelIndex current = m_treeView->currentIndex();
    setRootModelIndex(current.parent());
    setCurrentIndex(current.row());
    QComboBox::hidePopup();
}

QModelIndex CTreeComboBox::currentModelIndex() const
{
    return m_treeView->currentIndex();
}

void CTreeComboBox::setCurrentModelIndex(const QModelIndex &index)
{
    // The node first: a slot on the change signal reads it back.
    m_treeView->setCurrentIndex(index);
    setRootModelIndex(index.parent());
    setCurrentIndex(index.row());
}

} // namespace OXTGui
