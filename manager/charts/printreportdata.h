#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace OXTGui {

// What the archive window hands to the report dialog: the header texts and
// the rows of the four tables, all as the window shows them ("dd.MM.yyyy",
// "hh:mm:ss"). The dialog prints the texts as they are; within one table
// the lists run parallel, one entry a row.
struct SPrintReportData
{
    QString brigade;
    QString field;
    QString well;
    QString cluster;
    QList<QDate> dates;
    QString dateText;
    // Works: rows counted from workStarts.
    QStringList workNames;
    QList<QDateTime> workStarts;
    QStringList workDates;
    QStringList workDurations;
    // Time: rows counted from timeStartTimes.
    QStringList timeStartDates;
    QStringList timeFinishDates;
    QStringList timeStartTimes;
    QStringList timeFinishTimes;
    QStringList timeDurations;
    // Events: rows counted from eventTimes.
    QStringList eventTexts;
    QStringList eventDates;
    QStringList eventTimes;
    // Analysis: total, productive and unproductive time.
    QStringList analysisValues;
};

} // namespace OXTGui
