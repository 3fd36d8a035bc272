// The Events, Works, Time and Analysis tables under the charts, and the
// copies of their column texts that go to the printed report.
#include "archive/archivewindowdisplay.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include "archive/archiveeventstable.h"
#include "archive/formarchive.h"

namespace OXTGui {

namespace {

// The role under which a cell keeps its typed value, such as a QDate or a number of milliseconds,
// next to the text it shows.
const int RawRole = Qt::UserRole + 1;

// Without a raw value the role stays unset, as in the cells of the analysis table.
QStandardItem *cell(const QString &text, const QVariant &raw = QVariant())
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    if (raw.isValid())
        item->setData(raw, RawRole);
    return item;
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

// The date of a row, left empty where it repeats the row before.
QString rowDateText(int row, const QDate &date, QDate &previous)
{
    // The first row shows its date whatever previous holds. Rows of the 1st, 1st and 2nd give a
    // date, an empty text and a date.
    const bool show = row == 0 || date != previous;
    previous = date;
    return show ? dateText(date) : QString();
}

// The time of [from, to) that the Time table's intervals (start, finish
// pairs; an open one without a finish counts nothing) cover, so that a work
// counts only the time shown for it and the works add up to the total.
qint64 coveredTime(const QDateTime &from, const QDateTime &to, const QList<QDateTime> &bounds)
{
    // The result is in milliseconds. A work from 10:00 to 12:00 against the intervals 09:00 to
    // 10:30 and 11:00 to 13:00 gets 30 + 60 minutes, 5400000.
    qint64 covered = 0;
    for (int l = 0; l + 1 < bounds.size(); l += 2) {
        const QDateTime &start = bounds.at(l);
        const QDateTime &finish = bounds.at(l + 1);
        if (!start.isValid() || !finish.isValid())
            continue;
        const QDateTime begin = qMax(start, from);
        const QDateTime end = qMin(finish, to);
        // An interval that lies outside the work gives a begin at or after its end, and would
        // otherwise subtract time.
        if (begin < end)
            covered += begin.msecsTo(end);
    }
    return covered;
}

} // namespace

void CArchiveWindowDisplay::fillEventsTable(const QList<QDateTime> &times, const QStringList &texts)
{
    // Without a model the report's copies stay as they were, since they are changed after this
    // check.
    if (!m_widgets.eventsModel)
        return;
    m_printReport.eventTexts = texts;
    m_printReport.eventDates.clear();
    m_printReport.eventTimes.clear();
    fillArchiveEventRows(m_widgets.eventsModel, times, texts, &m_printReport.eventDates, &m_printReport.eventTimes);
    fitArchiveDateColumns(m_widgets.eventsView, {0});
}

// The names come from m_markers.workNames and are matched to the starts by index, so the markers
// must be set before this call. Screen rows and report lists are built in the same loop and stay
// in step.
void CArchiveWindowDisplay::fillWorksTable(const QList<QDateTime> &starts, const QDateTime &end,
                                           const QList<QDateTime> &timeBounds)
{
    if (!m_worksModel)
        return;
    m_worksModel->removeRows(0, m_worksModel->rowCount());
    m_printReport.workNames = m_markers.workNames;
    m_printReport.workStarts = starts;
    m_printReport.workDates.clear();
    m_printReport.workDurations.clear();
    QDate previous;
    for (int i = 0; i < starts.size(); ++i) {
        const QDateTime start = starts.at(i);
        // A work lasts until the next one starts, the last one until end: starts at 08:00 and
        // 11:00 with an end at 15:00 give 08:00 to 11:00 and 11:00 to 15:00, before the cut to the
        // shown intervals.
        const QDateTime finish = i + 1 < starts.size() ? starts.at(i + 1) : end;
        // A view of one work sees only its starts: the other works' time
        // between them lies outside the shown intervals.
        const qint64 duration = coveredTime(start, finish, timeBounds);
        const QString date = rowDateText(i, start.date(), previous);
        const QString name = m_markers.workNames.value(i);
        const QString durationString = CArchiveWindowGrid::durationText(duration);
        m_printReport.workDates.append(date);
        m_printReport.workDurations.append(durationString);
        // The date cell keeps its date as the raw value even where its text is empty because it
        // repeats the row before.
        m_worksModel->appendRow({cell(date, start.date()), cell(timeText(start.time()), start.time()), cell(name, name),
                               cell(durationString, duration)});
    }
    fitArchiveDateColumns(m_widgets.worksView, {0});
}

// The bounds alternate between start and finish, two to a row. The durations are added to total,
// which is not reset here, so the caller sets its starting value.
void CArchiveWindowDisplay::fillTimeTable(const QList<QDateTime> &bounds, const QList<bool> &startFlags, quint64 &total)
{
    if (!m_timeModel)
        return;
    m_timeModel->removeRows(0, m_timeModel->rowCount());
    m_printReport.timeStartDates.clear();
    m_printReport.timeFinishDates.clear();
    m_printReport.timeStartTimes.clear();
    m_printReport.timeFinishTimes.clear();
    m_printReport.timeDurations.clear();
    // value() gives an invalid time where the list is too short, so empty bounds pass here and
    // simply produce no rows.
    QDate previousStart = bounds.value(0).date();
    QDate previousFinish = bounds.value(1).date();
    for (int row = 0, l = 0; l < bounds.size(); l += 2, ++row) {
        const QDateTime start = bounds.value(l);
        const QDateTime finish = bounds.value(l + 1);
        QString startDate;
        QString finishDate;
        // If the first flag is false, row 0 takes the other branch, where the previous dates are
        // already its own, and so it shows no dates.
        if (row == 0 && !startFlags.isEmpty() && startFlags.first()) {
            startDate = dateText(start.date());
            finishDate = dateText(finish.date());
            previousStart = start.date();
            previousFinish = finish.date();
        } else {
            // Start and finish dates are compared separately. After a row from 22:00 on the 1st to
            // 02:00 on the 2nd, a row within the 2nd shows its start date but not its finish date.
            if (start.date() != previousStart) {
                startDate = dateText(start.date());
                previousStart = start.date();
            }
            if (finish.date() != previousFinish) {
                finishDate = dateText(finish.date());
                previousFinish = finish.date();
            }
        }
        // An interval still open has no finish and adds nothing.
        const qint64 duration = finish.isValid() ? start.msecsTo(finish) : 0;
        // total is unsigned, and a negative duration cast to it would become a huge number.
        if (duration > 0)
            total += quint64(duration);
        const QString startTime = timeText(start.time());
        const QString finishTime = timeText(finish.time());
        const QString durationString = CArchiveWindowGrid::durationText(duration);
        m_printReport.timeStartDates.append(startDate);
        m_printReport.timeFinishDates.append(finishDate);
        m_printReport.timeStartTimes.append(startTime);
        m_printReport.timeFinishTimes.append(finishTime);
        m_printReport.timeDurations.append(durationString);
        m_timeModel->appendRow({cell(startTime, start.time()), cell(startDate, start.date()),
                              cell(finishTime, finish.time()), cell(finishDate, finish.date()),
                              cell(durationString, duration)});
    }
    fitArchiveDateColumns(m_widgets.timeView, {1, 3});
}

void CArchiveWindowDisplay::setReportHeading(const QString &date, const QString &brigade, const QString &field,
                                             const QString &cluster, const QString &well)
{
    m_printReport.dateText = date;
    m_printReport.brigade = brigade;
    m_printReport.field = field;
    m_printReport.cluster = cluster;
    m_printReport.well = well;
}

// The tables are emptied through their own fill methods, so that the models and the report's
// copies are cleared together.
void CArchiveWindowDisplay::clearTables()
{
    fillEventsTable({}, {});
    // fillWorksTable() copies the marker names into the report. They are taken away for that call
    // so the report's names end up empty, then put back because the markers still need them.
    const QStringList works = m_markers.workNames;
    m_markers.workNames.clear();
    fillWorksTable({}, QDateTime(), {});
    m_markers.workNames = works;
    quint64 total = 0;
    fillTimeTable({}, {}, total);
    if (m_analysisModel)
        m_analysisModel->removeRows(0, m_analysisModel->rowCount());
    m_printReport.analysisValues.clear();
}

void CArchiveWindowDisplay::fillAnalysisTable(quint64 total, quint64 unproductive)
{
    if (!m_analysisModel)
        return;
    m_analysisModel->removeRows(0, m_analysisModel->rowCount());
    // The subtraction is unsigned and would wrap below zero: a total of 5000 with 6000
    // unproductive gives 0 productive.
    const quint64 productive = total >= unproductive ? total - unproductive : 0;
    const QList<QPair<QString, quint64>> rows{{QObject::tr("Total time", "FormArchive"), total},
                                              {QObject::tr("Productive time", "FormArchive"), productive},
                                              {QObject::tr("Unproductive time", "FormArchive"), unproductive}};
    // The report receives the values without their names, so their order carries the meaning:
    // total, productive, unproductive.
    m_printReport.analysisValues.clear();
    for (const auto &row : rows) {
        const QString value = CArchiveWindowGrid::durationText(qint64(row.second));
        m_printReport.analysisValues.append(value);
        m_analysisModel->appendRow({cell(row.first), cell(value)});
    }
    // The parameter names are longer than the column's 200 pixels in some languages.
    fitArchiveDateColumns(m_widgets.analysisView, {0});
}

} // namespace OXTGui
