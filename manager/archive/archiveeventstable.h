#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>

class QStandardItemModel;
class QTreeView;

namespace OXTGui {

// The events table of the archive views: every row of the model replaced by
// one row per event (Date "dd.MM.yyyy", shown only on the first row and where
// it changes; Time "hh:mm:ss"; the text), read-only, each cell carrying its
// value (QDate, QTime, text) in the first user role plus 1. The texts shown
// in the two first columns are appended to the lists given.
void fillArchiveEventRows(QStandardItemModel *model, const QList<QDateTime> &times, const QStringList &texts,
                          QStringList *dateTexts = nullptr, QStringList *timeTexts = nullptr);

// Date columns at least as wide as their dates, so that none is cut short.
void fitArchiveDateColumns(QTreeView *view, const QList<int> &columns);

// The text column of an events table: a text longer than the column goes on
// to further lines at its word breaks, its row as high as they need, laid
// out again when the column's width changes.
class CEventTextDelegate : public QStyledItemDelegate
{
public:
    CEventTextDelegate(QTreeView *view, int column);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QTreeView *m_view;
};

} // namespace OXTGui
