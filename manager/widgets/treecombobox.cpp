#include "treecombobox.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

namespace OXTGui {

CTreeComboBox::CTreeComboBox(QWidget *parent)
    : QComboBox(parent)
{
    m_treeView = new QTreeView;
    m_treeView->header()->hide();
    setView(m_treeView);
    m_treeView->viewport()->installEventFilter(this);
    if (QWidget *popup = m_treeView->parentWidget())
        popup->installEventFilter(this);
    // Connected before anyone else: a slot on these signals reads the new node.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CTreeComboBox::followCurrentIndex);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this]() {
        // A choice from the pop-up leaves the combo on the chosen row of
        // another level: its level becomes the combo's again.
        if (!m_popupOpen)
            showChosenNode();
    });
}

bool CTreeComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == m_treeView->viewport()) {
        const QPoint position = static_cast<QMouseEvent *>(event)->pos();
        const QModelIndex index = m_treeView->indexAt(position);
        if (!m_treeView->visualRect(index).contains(position))
            m_skipNextHide = true;
    }
    // A pop-up closed by its own means (the platform) ends the same way.
    if (event->type() == QEvent::Hide && m_popupOpen && watched == m_treeView->parentWidget()) {
        m_popupOpen = false;
        showChosenNode();
    }
    return false;
}

void CTreeComboBox::followCurrentIndex(int row)
{
    if (m_settingIndex)
        return;
    // From the pop-up the combo takes the row the view offers; closed, it
    // moves among the rows of the shown level (keys, wheel, model changes).
    if (m_popupOpen || m_justHidden)
        m_chosen = m_treeView->currentIndex();
    else
        m_chosen = row < 0 || !model() ? QModelIndex() : model()->index(row, modelColumn(), rootModelIndex());
}

void CTreeComboBox::showPopup()
{
    m_skipNextHide = false;
    m_popupOpen = true;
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
    m_popupOpen = false;
    showChosenNode();
    m_justHidden = true;
    QTimer::singleShot(0, this, [this]() { m_justHidden = false; });
    QComboBox::hidePopup();
}

void CTreeComboBox::showChosenNode()
{
    const QModelIndex chosen = m_chosen;
    m_settingIndex = true;
    setRootModelIndex(chosen.parent());
    setCurrentIndex(chosen.isValid() ? chosen.row() : -1);
    m_settingIndex = false;
}

QString CTreeComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label a pixel in from either side, after the icon.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight, qMax(room, 0));
}

bool CTreeComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString whole = currentText();
        if (!whole.isEmpty() && shownText() != whole)
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               Qt::convertFromPlainText(whole, Qt::WhiteSpaceNormal), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QComboBox::event(event);
}

void CTreeComboBox::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    // QComboBox's own paint, with the label cut to the field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    } else {
        option.currentText = shownText();
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QModelIndex CTreeComboBox::currentModelIndex() const
{
    return m_chosen;
}

void CTreeComboBox::setCurrentModelIndex(const QModelIndex &index)
{
    // The node first: a slot on the change signal reads it back.
    m_chosen = index;
    m_treeView->setCurrentIndex(index);
    m_settingIndex = true;
    setRootModelIndex(index.parent());
    setCurrentIndex(index.isValid() ? index.row() : -1);
    // An open pop-up keeps showing the whole tree.
    if (m_popupOpen)
        setRootModelIndex(QModelIndex());
    m_settingIndex = false;
}

} // namespace OXTGui
