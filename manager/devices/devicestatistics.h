#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

class QWidget;

namespace OXTGui {

// The statistics export of the devices tab: one semicolon-separated line per
// KVT-80 instrument of every connected service (brigade code, archive size,
// archive load, serial number), read from the connections' mirrors.

// "Statistic_dd.MM.yyyy_hh.mm.csv" of that moment.
QString deviceStatisticsFileName(const QDateTime &moment);

// The header and the devices' lines. subdivisionFilter: the subdivisions
// whose devices are listed; empty lists every subdivision. A device without a
// KVT-80 archive state is left out.
QString deviceStatisticsText(const QSet<QUuid> &subdivisionFilter);

// Appends the statistics to that minute's file in the user's private
// temporary folder; its path, or empty with the reason.
QString writeDeviceStatistics(const QSet<QUuid> &subdivisionFilter, QString *error,
                              const QDateTime &moment = QDateTime::currentDateTime());

// What the devices tab's P key and the main window's Ctrl+P run: writes the
// file and opens it with the desktop's handler for CSV files; a file that
// cannot be written is reported over parent and not opened.
void exportDeviceStatistics(QWidget *parent, const QSet<QUuid> &subdivisionFilter);

} // namespace OXTGui
