// The CSV export of a chart: the visible curves on one time axis, a value
// carried on where a curve has no sample, "-" where it has no data (also
// from a curve's last sample on when a gap ends it), rows
// that repeat the row before dropped, and the date only where it changes.
#include "archivewindowexport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <set>

#include "archive/archivewindowgrid.h"
#include "charts/channelcurvedata.h"

namespace OXTGui {

namespace {

// "No data" inside the aligned table.
constexpr double kAbsent = 2147483647.0;

// A spreadsheet takes a field that begins like a formula for one, and a
// separator or quote breaks the line: such a header is written quoted, as
// text.
QString headerField(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString field = text;
    field.replace(QLatin1Char('\n'), QLatin1Char(' '));
    field.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const bool plain = (field.isEmpty() || !formulaStarts.contains(field.at(0))) && !field.contains(QLatin1Char(';'))
                       && !field.contains(QLatin1Char('"'));
    if (plain)
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("\"'") + field + QLatin1Char('"');
}

QString cellText(double value)
{
    return value == kAbsent ? QStringLiteral("-") : QString::number(value, 'g', 6);
}

} // namespace

void CArchiveWindowExport::alignCurvesForExport(const QList<SChannelCurveData *> &curves, QList<quint64> &rowTimes,
                                        QList<QList<double>> &columns)
{
    if (curves.isEmpty())
        return;
    // Every sample time once, and the instant just after every sample that a
    // gap follows: data is missing from there to the next sample.
    std::set<quint64> times;
    for (const SChannelCurveData *curve : curves) {
        const int count = std::min(curve->xValues.size(), curve->yValues.size());
        for (int k = 0; k < count; ++k)
            times.insert(quint64(curve->xValues.at(k)));
        // A gap after the last sample: data is missing from there on.
        for (int gap : curve->gapIndexes) {
            if (gap < 1 || gap > count)
                continue;
            const quint64 after = quint64(curve->xValues.at(gap - 1)) + 1;
            if (gap == count || after < quint64(curve->xValues.at(gap)))
                times.insert(after);
        }
    }
    const QVector<quint64> allTimes(times.begin(), times.end());

    QList<QList<double>> allColumns;
    for (const SChannelCurveData *curve : curves) {
        const int count = std::min(curve->xValues.size(), curve->yValues.size());
        const QSet<int> gaps(curve->gapIndexes.cbegin(), curve->gapIndexes.cend());
        QList<double> column;
        column.reserve(allTimes.size());
        double carried = kAbsent;
        int k = 0;
        for (quint64 time : allTimes) {
            const double t = double(time);
            while (k < count && curve->xValues.at(k) < t)
                ++k;
            if (k < count && curve->xValues.at(k) == t) {
                column.append(curve->yValues.at(k));
                carried = gaps.contains(k + 1) ? kAbsent : curve->yValues.at(k);
                ++k;
            } else {
                column.append(carried);
            }
        }
        allColumns.append(column);
    }

    // Thinning: a row equal in every column to the row kept before it goes;
    // the first and the last row stay.
    const int rows = allTimes.size();
    rowTimes.clear();
    columns.clear();
    for (int c = 0; c < allColumns.size(); ++c)
        columns.append(QList<double>());
    int kept = -1;
    for (int row = 0; row < rows; ++row) {
        bool repeats = row > 0 && row < rows - 1;
        for (int c = 0; repeats && c < allColumns.size(); ++c)
            repeats = allColumns.at(c).at(row) == allColumns.at(c).at(kept);
        if (repeats)
            continue;
        kept = row;
        rowTimes.append(allTimes.at(row));
        for (int c = 0; c < allColumns.size(); ++c)
            columns[c].append(allColumns.at(c).at(row));
    }
}

QString CArchiveWindowExport::chartCsvText(const QList<SChannelCurveData *> &curves)
{
    QString text = QStringLiteral("       ") + QObject::tr("Date", "FormArchive") + QLatin1Char(';') + QObject::tr("Time", "FormArchive") + QStringLiteral("; ");
    for (const SChannelCurveData *curve : curves)
        text += headerField(curve->name + QStringLiteral(" (") + curve->unit + QLatin1Char(')')) + QLatin1Char(';');
    text += QObject::tr("Duration", "FormArchive") + QStringLiteral(";\n");

    QList<quint64> rowTimes;
    QList<QList<double>> columns;
    alignCurvesForExport(curves, rowTimes, columns);
    QString lastDate;
    for (int row = 0; row < rowTimes.size(); ++row) {
        const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(rowTimes.at(row)));
        const QString date = moment.date().toString(QStringLiteral("dd.MM.yyyy"));
        if (row == 0 || date != lastDate) {
            text += date;
            lastDate = date;
        }
        text += QLatin1Char(';') + moment.time().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(';');
        for (const QList<double> &column : qAsConst(columns))
            text += QStringLiteral("=\"") + cellText(column.at(row)) + QStringLiteral("\";");
        // A row lasts from its written second to the next row's, so that the
        // rows hold every second once: a gap row that starts a moment after
        // its record ends where the next row begins.
        text += row + 1 < rowTimes.size()
                    ? CArchiveWindowGrid::durationText(qint64(rowTimes.at(row + 1) / 1000 - rowTimes.at(row) / 1000) * 1000)
                    : QStringLiteral("-");
        text += QStringLiteral(";\n");
    }
    return text;
}

void CArchiveWindowExport::showWriteErrorMessage(const QString &reason)
{
    QMessageBox box(QMessageBox::Critical, QObject::tr("Error", "MessageBox"),
                    QObject::tr("Error writing data to file", "FormArchive"), QMessageBox::Ok, &m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(reason);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

} // namespace OXTGui
