#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include "archive/archivetabdecoder.h"

class QGroupBox;
class QSplitter;
class QStandardItem;

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
class COXTGeoObjectsHolder;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

class CArchiveTabWidget;
class CChannelsChart;
class COXTFrontDisplayArchiveChartStateHolder;
struct SChannelCurveData;

// The archive tab's chart area: the channels request of the chosen rows, the
// display of its answer (decoded days, header, chart grid, events table) and
// the day of the shown record an export may write.
class CArchiveTabChartArea
{
public:
    explicit CArchiveTabChartArea(CArchiveTabWidget &owner)
        : w(owner)
    {
    }

    void sendChannelsRequest(bool update);
    void requestChannelsForDateItems(const QList<QStandardItem *> &dayRows);
    // The header of the chart area: date, brigade, work, field, cluster, well.
    void setHeaderLabels(const QStringList &texts);
    // The display of a channels answer: the decoded days, the header above
    // the charts, the chart grid and the events table; and the day of the
    // shown record an export may write.
    void buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool update);
    void fillEventsTable(const QList<QDateTime> &times, const QStringList &texts);
    void buildChartGrid(const COXTFrontDisplayArchiveChartStateHolder *holder, const QDate &firstDate, int dayCount);
    void fillNewCharts(const COXTFrontDisplayArchiveChartStateHolder *holder, const QList<SChannelCurveData *> &curves);
    void updateCharts(const QList<SChannelCurveData *> &curves);
    // The complete stored day of the shown record for the clicked day row:
    // of the current connection, listing the shown device; else null.
    const SArchiveTabRecordDay *exportableDay(const QStandardItem *dayRow) const;
    // Empties the chart area; the request and the header labels stay.
    void clearArchiveDisplay();
    // Deletes the rows with their cells and charts, then any cell or chart
    // outside them, and empties the three lists.
    void deleteChartGrid();
    // The chart grid: a chart and its cell as the display builder makes
    // them, and a row splitter appended to the charts splitter.
    CChannelsChart *createGridChart();
    QGroupBox *createChartCell(CChannelsChart *chart, int index);
    QSplitter *createRowSplitter();

private:
    QStringList headerLabelsOf(const SArchiveChannelsRequest &request, const CArchiveTabDecoder &decoder,
                               OXTCore::COXTSubdivision *subdivision, OXTCore::COXTGeoObjectsHolder *geoObjects) const;

    CArchiveTabWidget &w;
};

} // namespace OXTGui
