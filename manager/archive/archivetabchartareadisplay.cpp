// The archive tab's display of a channels answer: the days decoded into one
// curve per channel and the events, the header with the record's codes, the
// chart grid laid out as the device's persisted chart state keeps it (or the
// charts already there given the new samples), and the events table.
#include "archivetabchartarea.h"

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "archive/archiveeventstable.h"
#include "archive/archivetabdecoder.h"
#include "archive/archivetabwidgetui.h"
#include "archive/channeldisplaystate.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/oxt3file.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "devices/connectedmirror.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/mediainfo.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "state/chartdisplaystate.h"
#include "state/frontsystem.h"
#include "widgets/tablesizeselector.h"

// The library is static: the cells' pictures are registered by hand.
static void initArchiveTabResources()
{
    // The macro declares a function where it is used, so it cannot stand inside a namespace; this
    // wrapper therefore sits outside OXTGui and is called from the code within.
    Q_INIT_RESOURCE(archive);
}

namespace OXTGui {

namespace {

// The bound for both directions of the grid: the size selector is made with it and a stored table
// size is clamped to 1..4 by it.
constexpr int kGridSize = 4;

// The stored shares of a length, truncated, or count equal parts of it.
QList<int> gridSizes(const COXTFrontDisplayArchiveSplitterState *state, int length, int count)
{
    QList<int> sizes;
    if (state) {
        // Each share is cut to whole pixels: a factor of 0.25 of 905 pixels gives 226. The list
        // gets one size per stored factor; count plays no part here.
        for (double factor : state->sizeFactors())
            sizes << int(length * factor);
    } else {
        // Integer division drops the remainder: 1000 pixels in 3 parts gives 333 each. The lower
        // bound of 1 keeps a count of 0 from dividing by zero and yields an empty list.
        sizes = QVector<int>(count, length / qMax(1, count)).toList();
    }
    return sizes;
}

QString timingLine(const char *prefix)
{
    return QLatin1String(prefix) + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

} // namespace

// ------------------------------------------------------------------ answer


// ------------------------------------------------------------------- build

void CArchiveTabChartArea::buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool update)
{
    if (!info)
        return;
    qDebug().noquote() << timingLine("Start build: ");
    const QUuid connectionGuid = m_owner.currentConnectionGuid();
    // Held for reading until the header is set, so that the mirrored tree
    // cannot change under the build.
    std::optional<CConnectedMirror> mirror;
    mirror.emplace(connectionGuid);
    if (!mirror->isValid())
        return;
    OXTCore::COXTSystem *system = mirror->system();
    OXTCore::COXTGeoObjectsHolder *geoObjects = system->geoObjectsHolder();
    if (!system->stuffHolder() || !geoObjects)
        return;
    // A copy, so that the header, the grid and the shown record all describe the same request even
    // if another one becomes pending later.
    const SArchiveChannelsRequest request = m_pendingRequest.request;
    OXTCore::COXTDevice *device = system->device(request.deviceGuid);
    COXTFrontDevice *frontDevice = mirror->frontSystem()->frontDevice(request.deviceGuid);
    // The device supplies the state, serial number and decoding input, the front device the
    // persisted chart layout; with either one gone nothing on screen is touched.
    if (!device || !frontDevice)
        return;
    OXTCore::COXTSubdivision *subdivision = system->stuffHolder()->findSubdivision(device->subDivisionGuid());
    const COXTFrontDisplayArchiveChartStateHolder *holder = frontDevice->displayArchiveChartStateHolder();
    if (!subdivision || !holder)
        return;
    auto *state = OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState());
    const OXTCore::COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
    if (!serial)
        return;
    // Kept in a local until the display is complete; the member an export reads is replaced only
    // at the end.
    const QByteArray header = oxt3Header(serial->model(), serial->number(), serial->release(), serial->serial(), 1,
                                         quint8(device->deviceType()));

    // Decoded apart: a build that fails leaves what is shown, and what an
    // export writes, as they were.
    CArchiveTabDecoder decoder(request, m_groupMode);
    // Has to be set before the decoder runs.
    decoder.unreadStretches = CUnreadArchiveStretches::ofDevice(device);
    if (decoder.runEvents(info) != CArchiveTabDecoder::Decoded)
        return;
    // Must come before the header labels: in group mode headerLabelsOf reads the works from this
    // member, not from the decoder.
    m_workCodes = decoder.workCodes;

    setHeaderLabels(headerLabelsOf(request, decoder, subdivision, geoObjects));
    mirror.reset();

    // The table while the curves' points are still being decoded.
    fillEventsTable(decoder.eventTimes, decoder.eventTexts);
    // From here the raw pointers need a taker: whichever branch follows hands each curve to a
    // chart or, if there is none, deletes it.
    const QList<SChannelCurveData *> curves = decoder.takeCurves();
    // A refresh keeps the charts and their layout. Without charts there is nothing to merge into,
    // so a refresh of an empty area builds the grid like a first display.
    if (update && !m_charts.isEmpty()) {
        updateCharts(curves);
    } else {
        // The grid comes first, because fillNewCharts works on the charts it leaves in m_charts.
        // An empty date list gives a null date here instead of an out-of-range access.
        buildChartGrid(holder, request.dates.value(0), decoder.dayCount);
        fillNewCharts(holder, curves);
    }
    // The header, the connection, the device and the days are replaced together, after every early
    // return, so an export never mixes one record's header with another's days.
    m_exportBuffer = header;
    m_shownRecord.connectionGuid = connectionGuid;
    m_shownRecord.deviceGuid = request.deviceGuid;
    m_shownRecord.days = decoder.days;
    qDebug().noquote() << timingLine("Finish build: ");
}

// The header's date, brigade, works and geo objects of the shown record;
// in group mode the works of all its days and the geo objects of the last.
QStringList CArchiveTabChartArea::headerLabelsOf(const SArchiveChannelsRequest &request,
                                                 const CArchiveTabDecoder &decoder,
                                                 OXTCore::COXTSubdivision *subdivision,
                                                 OXTCore::COXTGeoObjectsHolder *geoObjects) const
{
    const QString code = [&request](OXTCore::EKVT80CodeType type) { return request.codes.value(type); }(
        OXTCore::KVT80CodeBrigade);
    bool found = false;
    QUuid brigadeSubdivisionGuid;
    QUuid brigadeGuid;
    // Besides the name this fills in the subdivision guid, which the work lookup below and the
    // bracketed subdivision name both depend on, so it has to run first.
    const QString brigadeName = subdivision->brigadeNameByCode(code, found, brigadeSubdivisionGuid, brigadeGuid);
    // Works are looked up within the brigade's subdivision. The found flag is not passed on;
    // whatever name the lookup returns goes into the header.
    auto workName = [&](const QString &workCode) {
        bool workFound = false;
        QUuid workGuid;
        return subdivision->workNameByCode(workCode, brigadeSubdivisionGuid, workFound, workGuid);
    };
    QString work;
    QString fieldCode = request.codes.value(OXTCore::KVT80CodeField);
    QString clusterCode = request.codes.value(OXTCore::KVT80CodeCluster);
    QString wellCode = request.codes.value(OXTCore::KVT80CodeWell);
    if (m_groupMode) {
        // Each work once, in the order first met.
        QStringList works;
        for (const QString &workCode : qAsConst(m_workCodes))
            works << workName(workCode);
        // Duplicates are dropped by name, not by code: two codes that resolve to the same name
        // appear once, so A, B, A becomes "A, B".
        works.removeDuplicates();
        work = works.join(QStringLiteral(", "));
        // The request's codes read above are replaced, since the chosen days may have been
        // recorded at different places.
        fieldCode = decoder.lastGeoCodes.value(OXTCore::KVT80CodeField);
        clusterCode = decoder.lastGeoCodes.value(OXTCore::KVT80CodeCluster);
        wellCode = decoder.lastGeoCodes.value(OXTCore::KVT80CodeWell);
    } else {
        work = workName(request.codes.value(OXTCore::KVT80CodeWork));
    }
    QString field;
    QString cluster;
    QString well;
    geoObjects->geoNamesByCodes(fieldCode, clusterCode, wellCode, field, cluster, well);
    const OXTCore::COXTSubdivision *brigadeSubdivision =
        brigadeSubdivisionGuid.isNull() ? nullptr
        : subdivision->objectGuid() == brigadeSubdivisionGuid ? subdivision
                                                              : subdivision->findSubdivision(brigadeSubdivisionGuid);
    // Gives "Name [Subdivision]" when the brigade's subdivision was found, and the plain name
    // otherwise.
    const QString brigade = brigadeSubdivision
                                ? brigadeName + QStringLiteral(" [") + brigadeSubdivision->name() + QStringLiteral("]")
                                : brigadeName;
    // Only the first requested date is shown, also when several days were asked for.
    const QString date = request.dates.isEmpty() ? QString()
                                                 : request.dates.first().toString(QStringLiteral("dd.MM.yyyy"));
    // The order is a contract with setHeaderLabels: date, brigade, work, field, cluster, well.
    return {date, brigade, work, field, cluster, well};
}

void CArchiveTabChartArea::fillEventsTable(const QList<QDateTime> &times, const QStringList &texts)
{
    // The rows go in before the column is fitted, so that the width can follow the new texts.
    fillArchiveEventRows(m_eventsModel, times, texts);
    fitArchiveDateColumns(m_form.treeViewEvents, {0});
}

// -------------------------------------------------------------------- grid

void CArchiveTabChartArea::buildChartGrid(const COXTFrontDisplayArchiveChartStateHolder *holder, const QDate &firstDate,
                                       int dayCount)
{
    // Has to precede createChartCell, which loads the button pictures and sizes the buttons by
    // them.
    initArchiveTabResources();
    // Made at the first display and reused by later ones, so the header layout receives a single
    // selector.
    if (!m_tableSizeSelector) {
        m_tableSizeSelector = new CTableSizeSelector(kGridSize, kGridSize, 2, &m_tab);
        m_tableSizeSelector->setObjectName(QStringLiteral("tableSizeSelector"));
        m_form.horizontalLayoutHeaderChart->addWidget(m_tableSizeSelector);
    }
    // Clearing the display after a deletion hid it; every grid offers it again.
    m_tableSizeSelector->show();
    // A device without a stored layout starts with a single chart.
    const QPoint stored = holder ? holder->chartsTableSize() : QPoint(1, 1);
    // Set without coming back into the tab.
    m_owner.listenToTableSize(m_tableSizeSelector, false);
    // Clamped before the cast to uchar: a stored 6 by 0 becomes 4 by 1, while casting first would
    // turn 300 into 44.
    m_tableSizeSelector->setCurrentSize(uchar(qBound(1, stored.x(), kGridSize)), uchar(qBound(1, stored.y(), kGridSize)));
    m_owner.listenToTableSize(m_tableSizeSelector, true);
    // Read back from the selector because setChartAlone later derives a cell's row and column from
    // its width; grid and selector must agree.
    const int columns = m_tableSizeSelector->currentWidth();
    const int rows = m_tableSizeSelector->currentHeight();

    // The lists must be empty before the loop, so that a chart's position in m_charts equals the
    // index given to its cell.
    deleteChartGrid();

    const int height = m_form.scrollAreaChartsTableWidgetContents->height();
    const int width = m_form.scrollAreaChartsTableWidgetContents->width();
    const QList<int> rowHeights =
        gridSizes(holder ? holder->displayArchiveVerticalSplitterState() : nullptr, height, rows);
    // Every day of the answer, one after the other from the first date.
    const QDateTime begin(firstDate, QTime(0, 0));
    // The interval ends with the last millisecond of the last day: 3 days from 10 March end on 12
    // March at 23:59:59.999. A day count of 0 still spans one day.
    const QDateTime end(firstDate.addDays(qMax(1, dayCount) - 1), QTime(23, 59, 59, 999));
    // Runs on across the rows: with 3 columns, row 1 column 2 is index 5. The cell's buttons carry
    // it as their tag, and the stored chart states are looked up by it.
    int index = 0;
    for (int row = 0; row < rows; ++row) {
        // The splitter adds itself to m_rowSplitters and to the charts splitter, so nothing is
        // appended here.
        QSplitter *rowSplitter = createRowSplitter();
        // A row without a stored state gets equal column widths.
        const COXTFrontDisplayArchiveSplitterState *rowState =
            holder ? holder->displayArchiveHorizontalSplitterStates().value(row, nullptr) : nullptr;
        const QList<int> columnWidths = gridSizes(rowState, width, columns);
        for (int column = 0; column < columns; ++column, ++index) {
            CChannelsChart *chart = createGridChart();
            chart->setTimeInterval(begin, end);
            m_charts.append(chart);
            QGroupBox *cell = createChartCell(chart, index);
            m_chartCells.append(cell);
            rowSplitter->addWidget(cell);
            // The handle belonging to the cell just added; it exists only once the widget is in
            // the splitter.
            if (QSplitterHandle *handle = rowSplitter->handle(rowSplitter->count() - 1))
                handle->setStyleSheet(QStringLiteral("background-color: black"));
        }
        // Sizes apply to the widgets already in a splitter, so they are set after the row's last
        // cell, and the row heights after the last row.
        rowSplitter->setSizes(columnWidths);
    }
    m_chartsSplitter->setSizes(rowHeights);
    for (QSplitter *rowSplitter : qAsConst(m_rowSplitters))
        m_owner.listenToRowSplitter(rowSplitter, true);
}

void CArchiveTabChartArea::fillNewCharts(const COXTFrontDisplayArchiveChartStateHolder *holder,
                                      const QList<SChannelCurveData *> &curves)
{
    const int last = m_charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = m_charts.at(index);
        followShowCheckBoxes(chart);
        // The state is found by the chart's position in the grid, and within it each channel's
        // state by the channel's title.
        const COXTFrontDisplayChartState *state = holder ? holder->getDisplayChartState(index) : nullptr;
        if (state) {
            chart->setLegendVisible(state->legendVisible());
            chart->setLegendLocation(state->legendPosition());
            chart->setOrientation(Qt::Orientation(state->orientation()));
        }
        QList<SChannelCurveData *> records;
        for (SChannelCurveData *curve : curves) {
            // Each chart needs records of its own: with 4 charts, the first three get clones and
            // the last takes the originals. Keeping the originals for the last pass also means the
            // clones are made before any stored state is written into them.
            SChannelCurveData *record = index == last ? curve : curve->clone();
            if (state)
                copyChannelDisplayState(record, state->displayChannelState(record->title()));
            records << record;
        }
        // A stored state may hide every channel; the first is then shown so that the chart does
        // not come up empty.
        if (!records.isEmpty()
            && std::none_of(records.cbegin(), records.cend(), [](const SChannelCurveData *r) { return r->visible; }))
            records.first()->visible = true;
        for (SChannelCurveData *record : qAsConst(records))
            chart->addChannel(record, {true});
        // The curves take their samples.
        chart->refreshCurves(0, true);
    }
    // Without a chart the records are nobody's.
    if (m_charts.isEmpty())
        qDeleteAll(curves);
    // The first item is null when the record has no events; there is then nothing to scroll to.
    if (QStandardItem *first = m_eventsModel->item(0, 0))
        m_form.treeViewEvents->scrollTo(first->index(), QAbstractItemView::PositionAtTop);
}

// Needs at least one chart, as the caller checks: the last chart takes the original curves and the
// others clones, so without charts nobody would own them.
void CArchiveTabChartArea::updateCharts(const QList<SChannelCurveData *> &curves)
{
    const int last = m_charts.size() - 1;
    for (int index = 0; index <= last; ++index) {
        CChannelsChart *chart = m_charts.at(index);
        for (SChannelCurveData *curve : curves) {
            // A new channel keeps the builder's colour and the record's
            // defaults.
            chart->mergeChannel(index == last ? curve : curve->clone(), {true});
        }
        // Once per chart, after all its channels are merged.
        chart->refreshCurves(0, true);
    }
}

// ------------------------------------------------------------------ export

} // namespace OXTGui
