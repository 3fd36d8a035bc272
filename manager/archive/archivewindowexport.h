#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace OXTGui {

struct SChannelCurveData;

// The archive window's CSV export of a chart's visible curves.
class CArchiveWindowExport
{
public:
    // Its error box is the window's.
    explicit CArchiveWindowExport(QWidget &window)
        : m_parent(window)
    {
    }

    // The CSV export of a chart's visible curves.
    static void alignCurvesForExport(const QList<SChannelCurveData *> &curves, QList<quint64> &rowTimes,
                                     QList<QList<double>> &columns);
    // The whole file text (line ends "\n"; the writer makes them CR LF).
    static QString chartCsvText(const QList<SChannelCurveData *> &curves);
    // The error box of a file that could not be written.
    void showWriteErrorMessage(const QString &reason);

private:
    QWidget &m_parent;
};

} // namespace OXTGui
