#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "model/corefunctions.h"

class QGroupBox;
class QSplitter;
class QStandardItemModel;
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
class CManagerPrintDialog;
class ManagerSettingsArchive;
class COXTFrontDisplayArchiveChartStateHolder;
class CTableSizeSelector;
struct SArchiveChannelsRequest;
struct SChannelCurveData;
struct SDialogArchiveUi;
struct SPrintReportData;

// The charts of the grid, their cells, the row splitters and the size
// selector, as the grid lays them out.
struct SArchiveGridCells
{
    QList<CChannelsChart *> &charts;
    QList<QGroupBox *> &cells;
    QList<QSplitter *> &rowSplitters;
    CTableSizeSelector *&sizeSelector;
};

// The marker lines of the shown days, as the display decoded them.
struct SArchiveWindowMarkers
{
    const QList<QDateTime> &dateTimes;
    const QList<QString> &dateTexts;
    const QList<QDateTime> &workTimes;
    const QStringList &workNames;
    const QList<QDateTime> &geoTimes;
    const QList<QString> &geoTexts;
    const QList<QDateTime> &warningTimes;
    const QList<QString> &warningTexts;
    const QList<quint16> &warningChannelIds;
};

// What the grid asks of the window that holds it.
class IArchiveWindowGridOwner
{
public:
    virtual ~IArchiveWindowGridOwner() = default;

    virtual SArchiveWindowMarkers windowMarkers() const = 0;
    // The request whose days the charts show, and whether it asked for a
    // shift's window rather than whole days.
    virtual const SArchiveChannelsRequest &shownChannelsRequest() const = 0;
    virtual bool shiftWindowShown() const = 0;
    // While the warnings button is forced on, new cells' buttons are off and
    // no channel is made visible for want of one.
    virtual bool warningsForced() const = 0;
    virtual bool codesTreeMinimized() const = 0;
    virtual int typeOfInformation() const = 0;
    // The print report's heading, as the header above the charts shows it.
    virtual void setReportHeading(const QString &date, const QString &brigade, const QString &field,
                                  const QString &cluster, const QString &well) = 0;
};

// The widgets the window builds and hands to its grid.
struct SArchiveGridWidgets
{
    CFormArchive *window = nullptr;
    SDialogArchiveUi *ui = nullptr;
    QSplitter *gridSplitter = nullptr;
    QStandardItemModel *eventsModel = nullptr;
};

// The archive window's chart area: the grid of charts with their cells,
// splitters and marker buttons, and the header above it.
class CArchiveWindowGrid
{
public:
    explicit CArchiveWindowGrid(IArchiveWindowGridOwner &owner)
        : m_owner(owner)
    {
    }
    CArchiveWindowGrid(const CArchiveWindowGrid &) = delete;
    CArchiveWindowGrid &operator=(const CArchiveWindowGrid &) = delete;

    // The window hands its widgets over once it has built them, before any
    // other call.
    void setWidgets(const SArchiveGridWidgets &widgets);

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
    // Once the chart frame's width has changed since the last call.
    void adjustHeaderWidthsOnResize();
    static QString formatDateList(QList<QDate> dates);
    static QString joinNames(QStringList names);
    // Hours, minutes and seconds of a span of milliseconds, "00:00:05",
    // hours unbounded ("25:01:01"); a negative span reads "00:00:00".
    static QString durationText(qint64 milliseconds);

    // The size selector's new size: cells taken away from the end, or new
    // cells that copy the first chart, laid out in rows again.
    void resizeGrid(int columns, int rows);
    // A row's splitter moved: the other rows follow.
    void followRowSizes(QSplitter *moved);
    // The cell of chart takes the whole window, or goes back to its place.
    void setChartFullScreen(CChannelsChart *chart, bool fullScreenMode);

    CChannelsChart *createGridChart();
    void deleteGridChart(CChannelsChart *chart);
    void deleteGridCell(QGroupBox *cell);
    // The charts of the grid, in cell order, their cells, the rows' splitters
    // in the grid's splitter, and the size selector (null before the first grid).
    const QList<CChannelsChart *> &charts() const { return m_charts; }
    const QList<QGroupBox *> &cells() const { return m_cells; }
    const QList<QSplitter *> &rowSplitters() const { return m_rowSplitters; }
    QSplitter *gridSplitter() const { return m_gridSplitter; }
    CTableSizeSelector *sizeSelector() const { return m_sizeSelector; }
    // The window's end: the charts, cells, size selector and splitters go.
    void deleteGridWidgets();
    void hideSizeSelector();
    // Every chart, cell and row splitter goes; a cell whose dialog is still
    // open outlives the grid until the dialog ends.
    void clearGrid();
    // A cell whose button runs a dialog: a rebuild meanwhile leaves it (and
    // its chart) to the dialog, and it is deleted once the dialog has ended.
    void holdCellForDialog(int index);
    void releaseCellOfDialog();
    // The settings dialog of a cell's chart; what it applies goes to that
    // chart, or to every chart, through the window's slot.
    void runSettingsDialog(int index);
    void applyDialogSettings(const QList<bool> &listChannelsVisible, const QMap<int, QVariant> &chartSettings,
                             bool applyToAll);
    // The chart whose settings dialog was opened last.
    CChannelsChart *settingsChart() const;
    // The print dialog of a cell's chart with the report of the shown days;
    // null while none is open.
    void runPrintDialog(int index, const SPrintReportData &report);
    CManagerPrintDialog *printDialog() const;
    QWidget *mainContent() const;
    QDateTime chartIntervalEnd() const;

private:
    SArchiveGridCells gridCells() { return {m_charts, m_cells, m_rowSplitters, m_sizeSelector}; }
    void buildChartGrid(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder);
    QSet<quint16> fillNewCharts(COXTFrontDisplayArchiveChartStateHolder *chartStateHolder,
                                const QMap<quint16, SChannelCurveData *> &curves,
                                const QSet<quint16> &decodedChannels);
    QSet<quint16> refreshCharts(bool loadGiven, const QMap<quint16, SChannelCurveData *> &curves,
                                const QSet<quint16> &decodedChannels);
    void connectChart(CChannelsChart *chart);
    void connectMarkerButtons(CChannelsChart *chart);
    void addWindowMarkers(CChannelsChart *chart);
    QGroupBox *createChartCell(CChannelsChart *chart, int index, bool forceEnabled);
    QSplitter *createRowSplitter();
    void connectRowSplitters();
    static void styleLastHandle(QSplitter *splitter);
    void sendArchiveRequestLog(int type, const QString &brigadeFull, const QString &serialFull,
                               const QString &brigadeName, const QString &workText, const QString &fieldText,
                               const QString &clusterText, const QString &wellText, const QString &dateText,
                               OXTClient::CClientConnection *connection);

    IArchiveWindowGridOwner &m_owner;
    CFormArchive *m_window = nullptr;
    SDialogArchiveUi *m_ui = nullptr;
    QSplitter *m_gridSplitter = nullptr;
    QStandardItemModel *m_eventsModel = nullptr;
    QList<CChannelsChart *> m_charts;
    QList<QGroupBox *> m_cells;
    QList<QSplitter *> m_rowSplitters;
    CTableSizeSelector *m_sizeSelector = nullptr;
    // A cell left to a running dialog (see holdCellForDialog).
    QPointer<QGroupBox> m_dialogCell;
    // Guarded: a nested event loop (a dialog's exec) may see the grid rebuilt.
    QPointer<ManagerSettingsArchive> m_settingsDialog;
    QPointer<CChannelsChart> m_settingsChart;
    QPointer<CManagerPrintDialog> m_printDialog;
    // The row's sizes while one of its cells takes the whole window.
    QList<int> m_fullScreenRowSizes;
    int m_lastChartFrameWidth = 0;
};

} // namespace OXTGui
