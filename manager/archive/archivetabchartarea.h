#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "archive/archiverequests.h"
#include "archive/archivetabdecoder.h"

class QGroupBox;
class QPushButton;
class QSplitter;
class QStandardItem;
class QStandardItemModel;
class QWidget;

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
class COXTGeoObjectsHolder;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

class CChannelsChart;
class COXTFrontDisplayArchiveChartStateHolder;
class CTableSizeSelector;
class ManagerSettingsArchive;
struct SArchiveTabWidgetUi;
struct SChannelCurveData;

// What the chart area asks of the tab that holds it: the chosen connection,
// the media player's part of the work, the tab's slots for what the grid's
// widgets tell, and the tab's layout while one chart is shown alone.
class IArchiveTabChartOwner
{
public:
    virtual QUuid currentConnectionGuid() const = 0;
    // The chart states of the record shown so far are kept before another
    // record is asked for.
    virtual void saveChartStates() = 0;
    virtual void hideMediaPlayer() = 0;
    virtual void listenToGridChart(CChannelsChart *chart) = 0;
    virtual void listenToCellButtons(QPushButton *settings, QPushButton *print) = 0;
    virtual void listenToTableSize(CTableSizeSelector *selector, bool listen) = 0;
    virtual void listenToRowSplitter(QSplitter *rowSplitter, bool listen) = 0;
    virtual void takeOutMainContent() = 0;
    virtual void putBackMainContent() = 0;

protected:
    ~IArchiveTabChartOwner() = default;
};

// The archive tab's chart area: the channels request of the chosen rows, the
// display of its answer (decoded days, header, chart grid, events table) and
// the day of the shown record an export may write.
class CArchiveTabChartArea
{
public:
    // The tab is the parent of the widgets the area makes; its form holds
    // the header labels, the grid's place and the events view.
    CArchiveTabChartArea(IArchiveTabChartOwner &owner, QWidget &tab, const SArchiveTabWidgetUi &form);
    ~CArchiveTabChartArea();
    CArchiveTabChartArea(const CArchiveTabChartArea &) = delete;
    CArchiveTabChartArea &operator=(const CArchiveTabChartArea &) = delete;

    void sendChannelsRequest(bool update);
    // The record of a selected device row, or of the chosen day rows of one
    // device, after the chart states of the one shown so far are kept.
    void requestChannelsForDeviceItem(QStandardItem *deviceRow);
    void requestChannelsForDateItems(const QList<QStandardItem *> &dayRows);
    // A selection change leaves group mode until day rows ask again.
    void setGroupMode(bool on) { m_groupMode = on; }
    // The header of the chart area: date, brigade, work, field, cluster, well.
    void setHeaderLabels(const QStringList &texts);
    // The answer to the pending channels request is displayed; false when it
    // answers something else. Whether it was a refresh tells update.
    bool takeChannelsAnswer(uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, const QUuid &mediaDevice,
                            bool &update);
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
    // The date of the day row the menu was opened on (null for another row),
    // and the complete day of the shown record under it: what the export
    // writes, null when there is none.
    void setExportDate(const QDate &date) { m_exportDate = date; }
    const SArchiveTabRecordDay *dayToExport() const;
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
    // Another table size: the cells there are are kept, new ones get copies
    // of the first chart.
    void resizeGrid(int columns, int rows);
    // A chart takes the whole tab, or goes back to its cell.
    void setChartAlone(CChannelsChart *chart, bool alone);
    // The chart shown alone, if any, goes back to its cell.
    void leaveFullScreen();
    // The settings dialog of the cell's chart, made for the tab to run and
    // then close; null without such a chart.
    ManagerSettingsArchive *openChartSettings(int cellIndex);
    void closeChartSettings();
    void applyChartSettings(const QList<bool> &listChannelsVisible, const QMap<int, QVariant> &chartSettings,
                            bool applyToAll);

    // The record chosen in the tree, and the request sent for it last whose
    // answer the area waits for. Set here, neither sends anything.
    const SArchiveChannelsRequest &currentRequest() const { return m_currentRequest; }
    void setCurrentRequest(const SArchiveChannelsRequest &request) { m_currentRequest = request; }
    const SArchiveChannelsPendingRequest &pendingRequest() const { return m_pendingRequest; }
    void setPendingRequest(const SArchiveChannelsPendingRequest &pending) { m_pendingRequest = pending; }
    bool groupMode() const { return m_groupMode; }
    const QStringList &workCodes() const { return m_workCodes; }
    QStandardItemModel *eventsModel() const { return m_eventsModel; }
    const QList<CChannelsChart *> &charts() const { return m_charts; }
    const QList<QGroupBox *> &chartCells() const { return m_chartCells; }
    const QList<QSplitter *> &rowSplitters() const { return m_rowSplitters; }
    QSplitter *chartsSplitter() const { return m_chartsSplitter; }
    CTableSizeSelector *tableSizeSelector() const { return m_tableSizeSelector; }
    ManagerSettingsArchive *lastSettingsDialog() const { return m_lastSettingsDialog; }
    CChannelsChart *chartChosenForSettings() const { return m_chartChosenForSettings; }
    // The .oxt3 header of one day of the shown device; with the shown
    // record, what the export writes.
    const QByteArray &exportBuffer() const { return m_exportBuffer; }
    const SArchiveTabRecord &shownRecord() const { return m_shownRecord; }

private:
    QStringList headerLabelsOf(const SArchiveChannelsRequest &request, const CArchiveTabDecoder &decoder,
                               OXTCore::COXTSubdivision *subdivision, OXTCore::COXTGeoObjectsHolder *geoObjects) const;
    void askForRecord(const QUuid &deviceGuid, const QList<QDate> &dates,
                      const OXTCore::TMapKVT80CodeTypeString &codes);
    void followShowCheckBoxes(CChannelsChart *chart);

    IArchiveTabChartOwner &m_owner;
    QWidget &m_tab;
    const SArchiveTabWidgetUi &m_form;
    SArchiveChannelsRequest m_currentRequest;
    SArchiveChannelsPendingRequest m_pendingRequest;
    QStringList m_workCodes;
    bool m_groupMode = false;
    QStandardItemModel *m_eventsModel = nullptr;
    QList<CChannelsChart *> m_charts;
    QList<QGroupBox *> m_chartCells;
    QList<QSplitter *> m_rowSplitters;
    QSplitter *m_chartsSplitter = nullptr;
    CTableSizeSelector *m_tableSizeSelector = nullptr;
    QList<int> m_fullScreenRowSizes;
    CChannelsChart *m_chartChosenForSettings = nullptr;
    ManagerSettingsArchive *m_lastSettingsDialog = nullptr;
    QByteArray m_exportBuffer;
    SArchiveTabRecord m_shownRecord;
    QDate m_exportDate;
};

} // namespace OXTGui
