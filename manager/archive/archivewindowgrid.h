#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "model/corefunctions.h"

class QGroupBox;
class QSplitter;
class QWidget;

namespace OXTClient {
class CClientConnection;
} // namespace OXTClient

namespace OXTCore {
class COXTDevice;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

class CFormArchive;
class CChannelsChart;
class COXTFrontDisplayArchiveChartStateHolder;
struct SChannelCurveData;

// The archive window's chart area: the grid of charts with their cells,
// splitters and marker buttons, and the header above it.
class CArchiveWindowGrid
{
public:
    explicit CArchiveWindowGrid(CFormArchive &owner)
        : w(owner)
    {
    }

    // The chart grid. createChartPanel takes over the records it places or
    // merges and returns their channel ids; every other record of curves
    // stays the caller's. With keepLoaded or loadGiven it refreshes the
    // charts there are (only the decoded channels), else it builds the grid
    // anew from the device's stored layout (chartStateHolder may be null).
    QSet<quint16> createChartPanel(bool keepLoaded, bool loadGiven,
                                   COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                   QMap<quint16, SChannelCurveData *> curves, QSet<quint16> decodedChannels);
    // The six marker button states in the order addChannel takes them:
    // grid, every hour, dates, geo objects, works, warnings.
    QList<bool> markerFlags() const;
    // The chart area header.
    void buildChartHeader(OXTCore::COXTSubdivision *deviceSubdivision, OXTCore::TMapKVT80CodeTypeString codes,
                          QStringList brigades, QStringList fields, QStringList clusters, QStringList wells,
                          OXTCore::COXTDevice *device, OXTClient::CClientConnection *connection);
    void setHeaderTexts(QString date, QString brigade, QString work, QString field, QString cluster, QString well);
    void adjustHeaderWidths();
    static QString formatDateList(QList<QDate> dates);
    static QString joinNames(QStringList names);
    // Hours, minutes and seconds of a span of milliseconds, "00:00:05",
    // hours unbounded ("25:01:01"); a negative span reads "00:00:00".
    static QString durationText(qint64 milliseconds);
    // Grid steps.
    void buildChartGrid(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder);
    QSet<quint16> fillNewCharts(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                const QMap<quint16, SChannelCurveData *> &curves,
                                const QSet<quint16> &decodedChannels);
    QSet<quint16> refreshCharts(bool loadGiven, const QMap<quint16, SChannelCurveData *> &curves,
                                const QSet<quint16> &decodedChannels);
    CChannelsChart *createGridChart();
    void connectChart(CChannelsChart *chart);
    void connectMarkerButtons(CChannelsChart *chart);
    void addWindowMarkers(CChannelsChart *chart);
    QGroupBox *createChartCell(CChannelsChart *chart, int index, bool forceEnabled);
    QSplitter *createRowSplitter();
    static void styleLastHandle(QSplitter *splitter);
    void deleteGridChart(CChannelsChart *chart);
    void deleteGridCell(QGroupBox *cell);
    // A cell whose button runs a dialog: a rebuild meanwhile leaves it (and
    // its chart) to the dialog, and it is deleted once the dialog has ended.
    void holdCellForDialog(int index);
    void releaseCellOfDialog();
    QWidget *mainContent() const;
    QDateTime chartIntervalEnd() const;
    void sendArchiveRequestLog(int type, const QString &brigadeFull, const QString &serialFull,
                               const QString &brigadeName, const QString &workText, const QString &fieldText,
                               const QString &clusterText, const QString &wellText, const QString &dateText,
                               OXTClient::CClientConnection *connection);

private:
    CFormArchive &w;
};

} // namespace OXTGui
