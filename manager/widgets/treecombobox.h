#pragma once

#include <QComboBox>
#include <QModelIndex>

class QTreeView;

namespace OXTGui {

// A combo box whose pop-up is the whole tree of its QStandardItemModel, so
// that a node at any depth can be chosen; the closed combo shows that node.
// A click on a branch arrow or in the indentation keeps the pop-up open.
class CTreeComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CTreeComboBox(QWidget *parent = nullptr);

    QModelIndex currentModelIndex() const;
    void setCurrentModelIndex(const QModelIndex &index);
    QTreeView *treeView() const { return m_treeView; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showPopup() override;
    void hidePopup() override;

private:
    QTreeView *m_treeView = nullptr;
    bool m_skipNextHide = false;
};

} // namespace OXTGui
