#pragma once

#include <QComboBox>
#include <QModelIndex>
#include <QPersistentModelIndex>

class QTreeView;

namespace OXTGui {

// A combo box whose pop-up is the whole tree of its QStandardItemModel, so
// that a node at any depth can be chosen; the closed combo shows that node.
// A click on a branch arrow or in the indentation keeps the pop-up open.
// Only a choice (a click on a row, Enter) changes the node: a pop-up closed
// with Escape or a click elsewhere keeps it, wherever the mouse passed.
// A node's text longer than the field ends in an ellipsis, and shows whole
// in the combo's tooltip.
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
    // The text as the field shows it: whole, or cut with an ellipsis.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followCurrentIndex(int row);
    void showChosenNode();

    QTreeView *m_treeView = nullptr;
    // The node shown and returned; the pop-up's highlighted row follows the
    // mouse and becomes this only when it is chosen.
    QPersistentModelIndex m_chosen;
    bool m_skipNextHide = false;
    bool m_popupOpen = false;
    // From a hide until the event loop runs again: a choice of the pop-up
    // arrives in that time, after the hide.
    bool m_justHidden = false;
    bool m_settingIndex = false;
};

} // namespace OXTGui
