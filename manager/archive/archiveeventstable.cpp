/*
 * Builds the rows of an events table and lays out its columns. The row filler turns each event
 * into three cells that hold both a shown text and a raw value, the date fitter widens columns to
 * their contents, and the delegate wraps the text column by giving painting and measuring the same
 * wrapping option.
 */
#include "archiveeventstable.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

namespace OXTGui {

namespace {

constexpr int RawRole = Qt::UserRole + 1;

QStandardItem *eventCell(const QString &text, const QVariant &raw)
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(raw, RawRole);
    return item;
}

} // namespace

void fillArchiveEventRows(QStandardItemModel *model, const QList<QDateTime> &times, const QStringList &texts,
                          QStringList *dateTexts, QStringList *timeTexts)
{
    if (!model)
        return;
    model->removeRows(0, model->rowCount());
    QDate previous;
    // The texts decide the row count; a shorter list of times yields invalid ones, whose date and
    // time show as empty text.
    for (int i = 0; i < texts.size(); ++i) {
        const QDateTime t = times.value(i);
        const bool showDate = i == 0 || t.date() != previous;
        previous = t.date();
        const QString date = showDate ? t.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
        const QString time = t.time().toString(QStringLiteral("hh:mm:ss"));
        // A repeated date is appended as an empty string, so the lists keep one entry per row.
        if (dateTexts)
            dateTexts->append(date);
        if (timeTexts)
            timeTexts->append(time);
        // The raw date is stored even where its text is left blank. The model takes ownership of
        // the cells.
        model->appendRow({eventCell(date, t.date()), eventCell(time, t.time()), eventCell(texts.at(i), texts.at(i))});
    }
}

void fitArchiveDateColumns(QTreeView *view, const QList<int> &columns)
{
    if (!view)
        return;
    for (int column : columns) {
        const int before = view->columnWidth(column);
        view->resizeColumnToContents(column);
        // Fitting may also shrink a column; its earlier width is then put back.
        if (view->columnWidth(column) < before)
            view->setColumnWidth(column, before);
    }
}

CEventTextDelegate::CEventTextDelegate(QTreeView *view, int column)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    view->setItemDelegateForColumn(column, this);
    view->setWordWrap(true);
    // With uniform heights the view would measure one row for all, and longer texts would be cut.
    view->setUniformRowHeights(false);
    connect(view->header(), &QHeaderView::sectionResized, view, [view, column](int resized, int, int) {
        if (resized == column)
            view->doItemsLayout();
    });
}

void CEventTextDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::WrapText;
}

QSize CEventTextDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The style wraps the text within the rectangle given: the column's.
    QStyleOptionViewItem wrapped = option;
    initStyleOption(&wrapped, index);
    wrapped.rect = QRect(0, 0, m_view->columnWidth(index.column()), 1);
    const QStyle *style = m_view->style() ? m_view->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &wrapped, QSize(), m_view);
}

} // namespace OXTGui
