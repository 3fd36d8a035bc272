#pragma once


#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include "archive/archivedirectorychange.h"
#include "archive/archiverequests.h"
#include "archive/archivetabdecoder.h"
#include "model/corefunctions.h"

class QAction;
class QFrame;
class QGroupBox;
class QPrinter;
class QItemSelectionModel;
class QMenu;
class QProgressDialog;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;

namespace OXTCore {
class COXTDBKVT80ArchiveCodesInfo;
class COXTDBKVT80ArchiveChannelsInfo;
class COXTMediaInfo;
class COXTSubdivision;
class COXTSystem;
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
    CArchiveTabWidget &w;
};

} // namespace OXTGui
