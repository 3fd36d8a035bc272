#include "archiveeventstable.h"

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
    for (int i = 0; i < texts.size(); ++i) {
        const QDateTime t = times.value(i);
        const bool showDate = i == 0 || t.date() != previous;
        previous = t.date();
        const QString date = showDate ? t.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
        const QString time = t.time().toString(QStringLiteral("hh:mm:ss"));
        if (dateTexts)
            dateTexts->append(date);
        if (timeTexts)
            timeTexts->append(time);
        // A text longer than its column is read whole from its tooltip.
        QStandardItem *text = eventCell(texts.at(i), texts.at(i));
        text->setToolTip(texts.at(i));
        model->appendRow({eventCell(date, t.date()), eventCell(time, t.time()), text});
    }
}

void fitArchiveDateColumns(QTreeView *view, const QList<int> &columns)
{
    if (!view)
        return;
    for (int column : columns) {
        const int before = view->columnWidth(column);
        view->resizeColumnToContents(column);
        if (view->columnWidth(column) < before)
            view->setColumnWidth(column, before);
    }
}

} // namespace OXTGui
