/*
 * Shows one device's trends in a dialog split into sectors, each a chart of the same channels with
 * its own choice of visible ones. The header's device goes through
 * slotApplyCurrentDeviceFrontDisplayStateHolder and applyHeaderDevice to
 * slotTrendsTableSizeSelectorCurrentSizeChanged, which takes the rows apart, adjusts the sectors
 * and builds new rows. m_layoutState tells these steps why they run, and so whether sectors are
 * kept, deleted or filled. Layout and channel choices live in the state holder of a connected
 * device, while the chosen device itself goes to the settings file. The registry must let go of a
 * sector before it is deleted.
 */
#include "formsingletrends.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QScopedPointer>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVector>

#include <cmath>

#include "charts/channelcurvedata.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "state/chartdisplaystate.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "trends/trendsheader.h"
#include "trends/trendswidget.h"
#include "trends/trendwatches.h"
#include "widgets/tablesizeselector.h"
#include "widgets/screenfit.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace OXTGui {

namespace {

const char kGroup[] = "SingleTrends";
const char kHandleStyle[] = "background-color: gray";
const char kRotatePixmap[] = ":/OXTManager/Images/sectorRotate.png";
constexpr int kNoHolderTimeout = 10000;
// Keys of the chart settings map that slotApplySettingsToAllCharts also writes to the stored
// states. They must stay the keys the sectors use, since the same map is handed on to the sectors
// unchanged.
constexpr int kOrientationSetting = 3;
constexpr int kValueAxisSizeSetting = 6;

bool isConnected(const QUuid &connectionGuid)
{
    const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    return connection && connection->state() == CClientConnection::Connected;
}

// Qt::Vertical for sectors side by side, Qt::Horizontal for stacked ones.
int orientationFor(int sectorsDirection)
{
    // In numbers, direction 1 gives Qt::Vertical (2) and direction 2 gives Qt::Horizontal (1);
    // slotRotateChartsAndGrid relies on this crossing.
    return sectorsDirection == 1 ? int(Qt::Vertical) : int(Qt::Horizontal);
}

} // namespace

// Nests two layouts: the outer one belongs to the dialog, the inner one holds the header's row and
// the scroll area. This lets full screen take the whole inner layout out of the dialog and put a
// single sector in its place.
void SDialogSingleTrendsForm::setupUi(QDialog *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("DialogSingleTrends"));
    resizeWithinScreen(form, QSize(1024, 400));
    form->setMinimumSize(900, 400);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    const QMargins margins = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(margins.left(), 9, margins.right(), margins.bottom());
    verticalLayoutMain = new QVBoxLayout;
    verticalLayoutMain->setObjectName(QStringLiteral("verticalLayoutMain"));
    verticalLayoutMain->setSpacing(0);
    horizontalLayoutNote = new QHBoxLayout;
    horizontalLayoutNote->setObjectName(QStringLiteral("horizontalLayoutNote"));
    horizontalLayoutNote->setSizeConstraint(QLayout::SetMinimumSize);
    const QMargins note = horizontalLayoutNote->contentsMargins();
    horizontalLayoutNote->setContentsMargins(note.left(), 0, note.right(), note.bottom());
    verticalLayoutMain->addLayout(horizontalLayoutNote);
    scrollAreaTrends = new QScrollArea(form);
    scrollAreaTrends->setObjectName(QStringLiteral("scrollAreaTrends"));
    scrollAreaTrends->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    scrollAreaTrends->setFrameShape(QFrame::NoFrame);
    scrollAreaTrends->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    // Makes the contents follow the viewport, so the width and height that buildRows and
    // saveLayoutState work with change with the window.
    scrollAreaTrends->setWidgetResizable(true);
    scrollAreaTrends->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 1004, 190);
    scrollAreaWidgetContents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    scrollAreaWidgetContents->setMinimumSize(0, 10);
    verticalLayoutSplitter = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayoutSplitter->setObjectName(QStringLiteral("verticalLayoutSplitter"));
    verticalLayoutSplitter->setContentsMargins(0, 0, 0, 0);
    scrollAreaTrends->setWidget(scrollAreaWidgetContents);
    verticalLayoutMain->addWidget(scrollAreaTrends);
    verticalLayout->addLayout(verticalLayoutMain);
    form->setWindowTitle(QCoreApplication::translate("DialogSingleTrends", "Trends"));
}

// ------------------------------------------------------------ construction

CFormSingleTrends::CFormSingleTrends(QWidget *parent, Qt::WindowFlags flags,
                                     const SFullChannelAddressForTrends &address)
    : CManagerSavedGeometryDialog(parent, flags)
{
    m_ui.setupUi(this);
    m_registry = new CTrendWatchRegistry(KeptWindowMs, true, this);
    // OpeningChannel makes the window skip the stored device and start with a single sector.
    // Without an address the stored device is loaded below and its sectors wait for the first
    // show.
    if (!isEmptyAddress(address))
        m_layoutState = OpeningChannel;

    m_header = new CTrendsHeader(4, this);
    m_ui.horizontalLayoutNote->addWidget(m_header);

    m_tableSizeFrame = new QFrame(this);
    m_tableSizeFrame->setFrameShape(QFrame::Box);
    m_tableSizeFrame->setFixedSize(95, 30);
    m_tableSizeSelector = new CTableSizeSelector(6, 1, 4, m_tableSizeFrame);
    m_tableSizeSelector->move(10, 10);
    m_header->insertWidget(1, m_tableSizeFrame);

    m_rotateButton = new QPushButton(this);
    // Push buttons in a dialog are auto-default, so Enter could otherwise rotate the sectors.
    m_rotateButton->setAutoDefault(false);
    const QPixmap pixmap(QString::fromLatin1(kRotatePixmap));
    m_rotateButton->setIcon(QIcon(pixmap));
    m_rotateButton->setIconSize(pixmap.size());
    m_rotateButton->setToolTip(QObject::tr("Change the direction of the sectors", "FormSingleTrends"));
    m_rotateButton->setFixedSize(int(std::lround(pixmap.width() * 1.5)), int(std::lround(pixmap.height() * 1.5)));
    m_rotateButton->setFlat(true);
    m_rotateButton->setCursor(Qt::PointingHandCursor);
    m_rotateButton->setStyleSheet(QStringLiteral("border: 1px solid black"));
    m_header->insertWidget(2, m_rotateButton);

    m_mainSplitter = new QSplitter(Qt::Vertical, this);
    m_mainSplitter->setChildrenCollapsible(false);
    m_mainSplitter->setHandleWidth(1);
    m_ui.verticalLayoutSplitter->addWidget(m_mainSplitter);

    m_tableSizeSelector->setEnabled(false);
    connectSelector(true);
    connect(m_rotateButton, &QPushButton::clicked, this, &CFormSingleTrends::slotRotateChartsAndGrid);

    if (m_layoutState == Created) {
        slotLoadSettings();
    } else {
        CManagerSavedGeometryDialog::slotLoadSettings();
        setDevice(address);
    }
    // Connected after the first selection, so neither the stored device nor setDevice above starts
    // a rebuild through the header's signal. The stored device gets its sectors in showEvent, and
    // setDevice calls the slot itself.
    connect(m_header, &CTrendSourceSelection::signalTrendsChanged, this,
            &CFormSingleTrends::slotApplyCurrentDeviceFrontDisplayStateHolder);
    connect(m_header, &CTrendsHeader::signalOpenSettings, this, &CFormSingleTrends::slotOpenSettings);
}

CFormSingleTrends::~CFormSingleTrends()
{
    // The server hears "removed" (for what no other view still shows) before
    // any sector goes.
    m_registry->unwatchAllTrends();
    connectSelector(false);
    connectSplitters(false);
    delete m_tableSizeSelector;
    m_tableSizeSelector = nullptr;
    delete m_tableSizeFrame;
    m_tableSizeFrame = nullptr;
    delete m_header;
    m_header = nullptr;
    // Sectors kept outside the layout have no parent.
    qDeleteAll(m_trendWidgets);
    m_trendWidgets.clear();
    // Rows go after the sectors: a splitter deletes the widgets still in it, and m_trendWidgets
    // would then hold dangling pointers for qDeleteAll.
    qDeleteAll(m_rowSplitters);
    m_rowSplitters.clear();
    delete m_mainSplitter;
    m_mainSplitter = nullptr;
}

bool CFormSingleTrends::isEmptyAddress(const SFullChannelAddressForTrends &address)
{
    return address.connectionGuid.isNull() && address.deviceGuid.isNull() && address.codeType == 0
        && address.channelName.isEmpty();
}

QString CFormSingleTrends::formName() const
{
    return QStringLiteral("FormSingleTrends");
}

const QMap<QUuid, STrendConnectionWatch *> &CFormSingleTrends::trendWatches() const
{
    return m_registry->trendWatches();
}

// Switched off while code sets the size, so that such a change does not start a second rebuild.
void CFormSingleTrends::connectSelector(bool on)
{
    followSizeChanges(m_tableSizeSelector, on, this, &CFormSingleTrends::slotTrendsTableSizeSelectorCurrentSizeChanged);
}

// Switched off while applyHeaderDevice loads a period, which could otherwise come back as the
// operator's change and be written to the holder.
void CFormSingleTrends::connectHeaderTimeout(bool on)
{
    if (on)
        connect(m_header, &CTrendSourceSelection::signalTimeoutChanged, this,
                &CFormSingleTrends::slotTrendsWidgetTimeoutChanged, Qt::UniqueConnection);
    else
        disconnect(m_header, &CTrendSourceSelection::signalTimeoutChanged, this,
                   &CFormSingleTrends::slotTrendsWidgetTimeoutChanged);
}

// The row splitters and the main one share one slot, because a drag on any of them saves the whole
// layout. Rows made after this call are not covered, which is why buildRows switches on last.
void CFormSingleTrends::connectSplitters(bool on)
{
    QList<QSplitter *> splitters = m_rowSplitters;
    if (m_mainSplitter)
        splitters.append(m_mainSplitter);
    for (QSplitter *splitter : qAsConst(splitters)) {
        if (on)
            connect(splitter, &QSplitter::splitterMoved, this, &CFormSingleTrends::slotTrendsHorizontalSplitterMoved,
                    Qt::UniqueConnection);
        else
            disconnect(splitter, &QSplitter::splitterMoved, this,
                       &CFormSingleTrends::slotTrendsHorizontalSplitterMoved);
    }
}

// Must agree with how slotTrendsTableSizeSelectorCurrentSizeChanged reads the selector. A size of
// 3 by 1 means one row of three in direction 1 and three rows of one in direction 2. Full screen
// divides a sector's index by this count to find its row.
int CFormSingleTrends::chartsPerRow() const
{
    return m_sectorsDirection == 1 ? m_tableSizeSelector->currentWidth() : m_tableSizeSelector->currentHeight();
}

// ------------------------------------------------------------ state holder

COXTFrontDisplaySingleTrendsChartStateHolder *CFormSingleTrends::stateHolder(bool useHeader, QUuid connectionGuid,
                                                                             QUuid deviceGuid) const
{
    // Finds the stored layout record of the header's device or of the given pair. The result is
    // null for a connection that is not Connected, a mirror that is gone or a device without a
    // front record; callers then save nothing and fall back to defaults such as a table size of 0
    // by 0.
    if (useHeader) {
        connectionGuid = m_header->connectionGuid();
        deviceGuid = m_header->deviceGuid();
    }
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return nullptr;
    // Front systems belong to the GUI thread; the lock only makes sure the
    // conversation's mirror is still there while the record is found.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage())
        return nullptr;
    const COXTFrontSystem *front = frontSystemOf(connection);
    const COXTFrontDevice *device = front ? front->frontDevice(deviceGuid) : nullptr;
    return device ? device->displaySingleTrendsChartStateHolder() : nullptr;
}

// ------------------------------------------------------------ device changes

void CFormSingleTrends::slotApplyCurrentDeviceFrontDisplayStateHolder(QUuid newConnectionGuid, QUuid newDeviceGuid,
                                                                      QUuid oldConnectionGuid, QUuid oldDeviceGuid)
{
    // Null old identifiers, as showEvent and setDevice pass them, force a rebuild for a device
    // already shown, unless the new pair is null too.
    if (newConnectionGuid == oldConnectionGuid && newDeviceGuid == oldDeviceGuid)
        return;
    const bool connected = isConnected(newConnectionGuid);
    if (connected) {
        // Sectors kept since the connection was lost are reused when the first one's saved
        // connection and device match the new ones and the header accepts its saved trend.
        // Otherwise Rebuilding lets applyHeaderDevice delete them.
        if (m_layoutState == Detached) {
            m_layoutState = Rebuilding;
            const CTrendsWidget *first = m_trendWidgets.value(0, nullptr);
            if (first && first->savedTrendConnectionGuid() == newConnectionGuid
                && first->savedTrendDeviceGuid() == newDeviceGuid
                && m_header->selectTrend(newConnectionGuid, first->savedTrendCodeType(), newDeviceGuid))
                m_layoutState = Reattaching;
        }
    } else if (m_layoutState == Idle) {
        // The connection went while the window was settled, so its sectors are kept for a return.
        // A further change without a connection finds the state Detached, and applyHeaderDevice
        // then deletes them.
        m_layoutState = Detaching;
    }
    m_tableSizeSelector->setEnabled(connected && !newDeviceGuid.isNull());
    applyHeaderDevice();
}

// Moves the window from the device its sectors show to the one in the header. The order matters:
// the old layout is saved while its rows, direction and table size still stand, sectors leave the
// registry before deletion, and only then are the new device's values loaded.
void CFormSingleTrends::applyHeaderDevice()
{
    if (m_layoutState == Idle)
        m_layoutState = Rebuilding;
    m_header->updateMaximumHeight();
    m_header->settingsButton()->setEnabled(false);
    m_rotateButton->setEnabled(false);
    // The header already names the new device, so the record to save into is found by the sectors'
    // own pair.
    if (!m_trendWidgets.isEmpty())
        saveLayoutState(false);
    // Out of every watch by the pair each sector was registered with.
    for (CTrendsWidget *chart : qAsConst(m_trendWidgets))
        m_registry->detachTrend(chart);
    if (m_layoutState != Detaching && m_layoutState != Reattaching) {
        qDeleteAll(m_trendWidgets);
        m_trendWidgets.clear();
    }

    const COXTFrontDisplaySingleTrendsChartStateHolder *holder = stateHolder(true);
    connectHeaderTimeout(false);
    m_header->setTimeout(holder ? int(holder->mainTimeout()) : kNoHolderTimeout);
    connectHeaderTimeout(true);
    // The first stored chart state speaks for the whole window: Qt::Horizontal gives direction 2
    // and another value direction 1, the reverse of orientationFor. Without a state the sectors
    // are stacked.
    if (holder && !holder->displayChartStates().isEmpty() && holder->displayChartStates().first())
        m_sectorsDirection = holder->displayChartStates().first()->orientation() == Qt::Horizontal ? 2 : 1;
    else
        m_sectorsDirection = 2;

    const quint8 oldWidth = m_tableSizeSelector->currentWidth();
    const quint8 oldHeight = m_tableSizeSelector->currentHeight();
    QPoint size = holder ? holder->chartsTableSize() : QPoint(0, 0);
    // A single channel is to be shown, so the stored table size is set aside, and the size slot
    // then stores 1 by 1 in its place.
    if (m_layoutState == OpeningChannel)
        size = QPoint(1, 1);
    // With the signal off and the slot called directly below, the layout is built once, even when
    // the size stays the same.
    connectSelector(false);
    // Bounded before the cast, which would turn 300 into 44 where the bound gives 255.
    m_tableSizeSelector->setCurrentSize(quint8(qBound(0, size.x(), 255)), quint8(qBound(0, size.y(), 255)));
    connectSelector(true);
    // The selector's own range: a stored size beyond it never makes more
    // sectors than the window can show.
    slotTrendsTableSizeSelectorCurrentSizeChanged(m_tableSizeSelector->currentWidth(),
                                                  m_tableSizeSelector->currentHeight(), oldWidth, oldHeight);
}

// ------------------------------------------------------------ sectors

CTrendsWidget *CFormSingleTrends::createSector()
{
    auto *chart = new CTrendsWidget(4, this);
    chart->setMinimumSize(20, 20);
    m_trendWidgets.append(chart);
    connect(chart, &CTrendsWidget::signalChartChangedCurrentPickerPosition, m_registry,
            &CTrendWatchRegistry::slotTrendsWidgetChartChangedCurrentPickerPosition);
    connect(chart, &CTrendsWidget::signalChartChangedCurrentPickerActivity, m_registry,
            &CTrendWatchRegistry::slotTrendsWidgetChartChangedCurrentPickerActivity);
    connect(chart, &CTrendsWidget::signalChartFullScreenModeChanged, this,
            &CFormSingleTrends::slotTrendsWidgetChartFullScreenModeChanged);
    connect(chart, &CTrendsWidget::signalApplySettingsToAllCharts, this,
            &CFormSingleTrends::slotApplySettingsToChartsFromTrendsWidget);
    connect(chart, &CTrendsWidget::signalChangedVisibleChannel, this, &CFormSingleTrends::slotChangedVisibleChannel);
    return chart;
}

void CFormSingleTrends::deleteSector(CTrendsWidget *sector)
{
    m_registry->detachTrend(sector);
    m_trendWidgets.removeAll(sector);
    delete sector;
}

// Rebuilds the rows for a size that comes from the operator, from applyHeaderDevice or from a
// rotation. A call that finds the window Idle is a pick or a rotation and counts as Resizing,
// which keeps the sectors that fit and gives them equal shares.
void CFormSingleTrends::slotTrendsTableSizeSelectorCurrentSizeChanged(quint8 newWidth, quint8 newHeight,
                                                                      quint8 oldWidth, quint8 oldHeight)
{
    Q_UNUSED(oldWidth)
    Q_UNUSED(oldHeight)
    if (m_layoutState == Idle)
        m_layoutState = Resizing;
    if (int(newWidth) * int(newHeight) > 0) {
        m_header->settingsButton()->setEnabled(true);
        m_rotateButton->setEnabled(true);
    }
    // A full-screen sector sits outside its row, so it has to return before the rows are taken
    // apart.
    leaveFullScreen();
    // Direction 1 reads the height as rows, direction 2 the width: 3 by 2 gives two rows of three,
    // or three rows of two.
    const int rows = m_sectorsDirection == 1 ? newHeight : newWidth;
    const int perRow = m_sectorsDirection == 1 ? newWidth : newHeight;
    takeRowsApart();
    COXTFrontDisplaySingleTrendsChartStateHolder *holder = stateHolder(true);
    adjustSectors(rows * perRow, holder);
    buildRows(rows, perRow, holder);
    if (holder)
        holder->setChartsTableSize(QPoint(newWidth, newHeight));

    // Created and OpeningChannel stay as they are, because showEvent and setDevice end them once
    // their own steps are done. Detaching ends in Detached, where the sectors wait for the
    // connection.
    switch (m_layoutState) {
    case Detaching:
        m_layoutState = Detached;
        break;
    case Resizing:
    case Rebuilding:
    case Reattaching:
        m_layoutState = Idle;
        break;
    default:
        break;
    }
    // Put off to the event loop, so the axes are measured after the whole call chain is done,
    // including the channel choice that setDevice applies last.
    QTimer::singleShot(0, this, &CFormSingleTrends::slotShotAfterSelectorSizeChanged);
}

// Empties each row before deleting it, since a splitter deletes its children. Losing its parent
// also hides a sector, which is why buildRows shows it again.
void CFormSingleTrends::takeRowsApart()
{
    connectSplitters(false);
    for (QSplitter *row : qAsConst(m_rowSplitters)) {
        while (row->count() > 0)
            row->widget(0)->setParent(nullptr);
        delete row;
    }
    m_rowSplitters.clear();
}

// Brings the number of sectors to total, or registers the kept ones again when reattaching. In
// Detaching and Detached it changes nothing, so a table size of zero does not delete sectors that
// are meant to wait.
void CFormSingleTrends::adjustSectors(int total, const COXTFrontDisplaySingleTrendsChartStateHolder *holder)
{
    switch (m_layoutState) {
    case Created:
    case Resizing:
    case Rebuilding:
    case OpeningChannel:
        break;
    case Reattaching:
        // The kept sectors come back with their curves.
        for (CTrendsWidget *chart : qAsConst(m_trendWidgets))
            watchTrend(chart);
        return;
    default:
        return;
    }
    // Deletes at index total until the count fits, so the first sectors stay: going from 4 to 2
    // removes index 2 twice.
    while (m_trendWidgets.size() > total)
        deleteSector(m_trendWidgets.at(total));
    if (m_trendWidgets.size() >= total)
        return;
    const QUuid connectionGuid = m_header->connectionGuid();
    const int codeType = m_header->codeType();
    const QUuid deviceGuid = m_header->deviceGuid();
    const int timeout = m_header->timeout();
    while (m_trendWidgets.size() < total) {
        CTrendsWidget *chart = createSector();
        const int index = m_trendWidgets.size() - 1;
        COXTFrontDisplayChartState *chartState = holder ? holder->getDisplayChartState(index) : nullptr;
        // Every new sector runs at the period the header shows.
        chart->setTimeout(timeout);
        // Curves are built before the watch starts. buildTrendCurves copies from the first sector
        // in the device's watch, and a sector that found itself there would get no channels at
        // all.
        if (chart->selectTrend(connectionGuid, codeType, deviceGuid, true)) {
            buildTrendCurves(chart, chartState);
            watchTrend(chart);
        }
    }
}

// Puts the sectors into new row splitters by index: with three per row, sector 5 is the last one
// in row 1, counted from 0. Lengths come from the saved shares of the contents area, or are equal
// where there are none or useSaved is false.
void CFormSingleTrends::buildRows(int rows, int perRow, const COXTFrontDisplaySingleTrendsChartStateHolder *holder)
{
    const int height = m_ui.scrollAreaWidgetContents->height();
    const int width = m_ui.scrollAreaWidgetContents->width();
    const int rowHeight = rows > 0 ? height / rows : 0;
    const int chartWidth = perRow > 0 ? width / perRow : 0;
    // A size the operator has just picked gets equal shares.
    const bool useSaved = m_layoutState != Resizing;
    // A share of 0.25 over a length of 800 gives 200. The cast may drop a pixel here and there,
    // which the splitter spreads out itself.
    auto scaled = [](const COXTFrontDisplayArchiveSplitterState *state, int length) {
        QList<int> sizes;
        for (double factor : state->sizeFactors())
            sizes.append(int(length * factor));
        return sizes;
    };
    for (int r = 0; r < rows; ++r) {
        auto *row = new QSplitter(Qt::Horizontal, this);
        row->setChildrenCollapsible(false);
        row->setHandleWidth(1);
        m_rowSplitters.append(row);
        m_mainSplitter->addWidget(row);
        m_mainSplitter->handle(m_mainSplitter->count() - 1)->setStyleSheet(QLatin1String(kHandleStyle));
        for (int p = 0; p < perRow; ++p) {
            CTrendsWidget *chart = m_trendWidgets.value(r * perRow + p, nullptr);
            if (!chart)
                continue;
            row->addWidget(chart);
            chart->show();
            row->handle(row->count() - 1)->setStyleSheet(QLatin1String(kHandleStyle));
        }
        const COXTFrontDisplayArchiveSplitterState *saved =
            holder ? holder->displayArchiveHorizontalSplitterStates().value(r, nullptr) : nullptr;
        row->setSizes(saved && useSaved ? scaled(saved, width) : QVector<int>(row->count(), chartWidth).toList());
    }
    const COXTFrontDisplayArchiveSplitterState *vertical =
        holder ? holder->displayArchiveVerticalSplitterState() : nullptr;
    m_mainSplitter->setSizes(vertical && useSaved ? scaled(vertical, height) : QVector<int>(rows, rowHeight).toList());
    connectSplitters(true);
}

void CFormSingleTrends::slotShotAfterSelectorSizeChanged()
{
    updateTimeAxes();
    alignValueAxes();
}

// One time axis serves the whole window: sectors side by side show it on the first, stacked ones
// on the last, so index 3 of four.
void CFormSingleTrends::updateTimeAxes()
{
    const int shown = m_sectorsDirection == 1 ? 0 : m_trendWidgets.size() - 1;
    for (int i = 0; i < m_trendWidgets.size(); ++i)
        if (CTrendsWidget *chart = m_trendWidgets.at(i))
            chart->setTimeAxisVisible(i == shown);
}

// Lines up the plots by padding each sector to the widest value axes: widths of 40, 65 and 50 give
// margins of 25, 0 and 15. The padding goes on top for sectors side by side and on the left for
// stacked ones.
void CFormSingleTrends::alignValueAxes()
{
    int widest = 0;
    QList<int> widths;
    for (const CTrendsWidget *chart : qAsConst(m_trendWidgets)) {
        const int width = chart ? chart->valueAxesWidth() : 0;
        widths.append(width);
        widest = std::max(widest, width);
    }
    for (int i = 0; i < m_trendWidgets.size(); ++i) {
        CTrendsWidget *chart = m_trendWidgets.at(i);
        if (!chart)
            continue;
        const int shift = widest - widths.at(i);
        if (m_sectorsDirection == 1)
            chart->setContentsMargins(0, shift, 0, 0);
        else
            chart->setContentsMargins(shift, 0, 0, 0);
    }
}

void CFormSingleTrends::slotRotateChartsAndGrid()
{
    if (!isConnected(m_header->connectionGuid()) || m_header->deviceGuid().isNull())
        return;
    TMapChartSettings settings;
    // The direction before the turn doubles as the orientation after it: from direction 1 the
    // stored value is 1, Qt::Horizontal, which is what orientationFor gives for the new direction
    // 2. The map must therefore be filled before the flip below.
    settings.insert(kOrientationSetting, m_sectorsDirection);
    slotApplySettingsToAllCharts(QList<QList<bool>>(), settings);
    m_sectorsDirection = m_sectorsDirection == 1 ? 2 : 1;
    // The size is the same and only the direction is new, so the sectors stay and their rows are
    // made again with equal shares.
    slotTrendsTableSizeSelectorCurrentSizeChanged(m_tableSizeSelector->currentWidth(),
                                                  m_tableSizeSelector->currentHeight(),
                                                  m_tableSizeSelector->currentWidth(),
                                                  m_tableSizeSelector->currentHeight());
}

void CFormSingleTrends::slotTrendsHorizontalSplitterMoved(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    saveLayoutState(true);
}

// Stores splitter positions as shares of the contents area, so that they fit a window of another
// size: a row 200 high in an area of 800 is kept as 0.25. The main splitter gives the row heights,
// each row splitter the widths inside its row.
void CFormSingleTrends::saveLayoutState(bool useHeader)
{
    // A row whose sector is in full screen has one size too few, so the sector goes back first.
    leaveFullScreen();
    QUuid connectionGuid;
    QUuid deviceGuid;
    if (useHeader) {
        connectionGuid = m_header->connectionGuid();
        deviceGuid = m_header->deviceGuid();
    } else {
        const CTrendsWidget *first = nullptr;
        for (const CTrendsWidget *chart : qAsConst(m_trendWidgets))
            if (chart) {
                first = chart;
                break;
            }
        if (!first)
            return;
        connectionGuid = first->connectionGuid();
        deviceGuid = first->deviceGuid();
    }
    COXTFrontDisplaySingleTrendsChartStateHolder *holder = stateHolder(false, connectionGuid, deviceGuid);
    if (!holder)
        return;
    // An area not laid out yet has no proportions to keep.
    const double height = m_ui.scrollAreaWidgetContents->height();
    const double width = m_ui.scrollAreaWidgetContents->width();
    if (height <= 0 || width <= 0)
        return;
    if (!holder->displayArchiveVerticalSplitterState())
        holder->setDisplayArchiveVerticalSplitterState(new COXTFrontDisplayArchiveSplitterState);
    QList<double> factors;
    for (int size : m_mainSplitter->sizes())
        factors.append(size / height);
    holder->displayArchiveVerticalSplitterState()->setSizeFactors(factors);
    // Taken by reference, so states appended here land in the holder. Entries past the current
    // rows stay as they were.
    QList<COXTFrontDisplayArchiveSplitterState *> &rows = holder->displayArchiveHorizontalSplitterStates();
    for (int r = 0; r < m_rowSplitters.size(); ++r) {
        COXTFrontDisplayArchiveSplitterState *state = rows.value(r, nullptr);
        if (!state) {
            state = new COXTFrontDisplayArchiveSplitterState;
            if (r < rows.size())
                rows[r] = state;
            else
                rows.append(state);
        }
        QList<double> sizes;
        for (int size : m_rowSplitters.at(r)->sizes())
            sizes.append(size / width);
        state->setSizeFactors(sizes);
    }
}

// ------------------------------------------------------------ full screen

void CFormSingleTrends::slotTrendsWidgetChartFullScreenModeChanged(bool fullScreenMode)
{
    // Works on the sector that sent the signal, so a direct call does nothing. With three per row,
    // index 5 belongs to row 5 / 3 = 1 at position 5 % 3 = 2, the place it later returns to.
    auto *chart = qobject_cast<CTrendsWidget *>(sender());
    const int index = chart ? m_trendWidgets.lastIndexOf(chart) : -1;
    if (index < 0)
        return;
    const int n = chartsPerRow();
    if (n == 0)
        return;
    const int position = index % n;
    QSplitter *row = m_rowSplitters.value(index / n, nullptr);
    if (!row)
        return;
    if (fullScreenMode) {
        // A sector already outside its row must not overwrite m_savedRowSizes with the sizes of an
        // incomplete row.
        if (chart->parentWidget() != row)
            return;
        m_savedRowSizes = row->sizes();
        m_ui.verticalLayout->removeItem(m_ui.verticalLayoutMain);
        m_header->hide();
        m_ui.scrollAreaTrends->hide();
        chart->setAutoFillBackground(true);
        m_ui.verticalLayout->addWidget(chart);
        // Alone in the window, the sector needs a time axis of its own and no alignment margin.
        // updateTimeAxes and alignValueAxes set both again on the way back.
        chart->setTimeAxisVisible(true);
        chart->setContentsMargins(0, 0, 0, 0);
        return;
    }
    if (chart->parentWidget() == row)
        return;
    // No splitterMoved may reach saveLayoutState until the row has its sector and sizes back, or a
    // half-restored layout would be stored.
    disconnect(row, &QSplitter::splitterMoved, this, &CFormSingleTrends::slotTrendsHorizontalSplitterMoved);
    disconnect(m_mainSplitter, &QSplitter::splitterMoved, this, &CFormSingleTrends::slotTrendsHorizontalSplitterMoved);
    m_ui.verticalLayout->removeWidget(chart);
    chart->setAutoFillBackground(false);
    row->insertWidget(position, chart);
    chart->show();
    row->handle(position)->setStyleSheet(QLatin1String(kHandleStyle));
    // The saved sizes fit only now, when the row again has as many widgets as when they were
    // taken.
    row->setSizes(m_savedRowSizes);
    m_ui.verticalLayout->addLayout(m_ui.verticalLayoutMain);
    m_header->show();
    m_ui.scrollAreaTrends->show();
    connect(row, &QSplitter::splitterMoved, this, &CFormSingleTrends::slotTrendsHorizontalSplitterMoved,
            Qt::UniqueConnection);
    connect(m_mainSplitter, &QSplitter::splitterMoved, this, &CFormSingleTrends::slotTrendsHorizontalSplitterMoved,
            Qt::UniqueConnection);
    updateTimeAxes();
    alignValueAxes();
}

// Asks the first sector in full screen to leave the mode. Putting it back into its row is the work
// of slotTrendsWidgetChartFullScreenModeChanged.
void CFormSingleTrends::leaveFullScreen()
{
    for (CTrendsWidget *chart : qAsConst(m_trendWidgets))
        if (chart && chart->isFullScreenMode()) {
            chart->setFullScreenMode(false);
            break;
        }
}

// ------------------------------------------------------------ chart feed

void CFormSingleTrends::buildTrendCurves(CTrendsWidget *chart, COXTFrontDisplayChartState *chartState)
{
    if (!chart)
        return;
    const QUuid connectionGuid = chart->connectionGuid();
    const QUuid deviceGuid = chart->deviceGuid();
    if (connectionGuid.isNull() || deviceGuid.isNull())
        return;
    // Past this block chartState is never null. A new state is appended to the holder's list or,
    // without a holder, lives in transient until this method returns.
    QScopedPointer<COXTFrontDisplayChartState> transient;
    if (!chartState) {
        chartState = new COXTFrontDisplayChartState;
        if (COXTFrontDisplaySingleTrendsChartStateHolder *holder = stateHolder(true))
            holder->displayChartStates().append(chartState);
        else
            transient.reset(chartState);
    }
    // A curve without a state of its own starts hidden, and the state says so.
    auto applyOrCapture = [chartState](SChannelCurveData *curve) {
        if (const COXTFrontDisplayChannelState *state = chartState->displayChannelState(curve->title())) {
            applyChannelState(state, curve);
            return;
        }
        curve->visible = false;
        // slotChangedVisibleChannel finds channels only through these states, by title, so without
        // one the operator's later choice could not be recorded.
        auto *state = new COXTFrontDisplayChannelState;
        captureChannelState(curve, state);
        chartState->addDisplayChannelState(state);
    };

    // The device is watched already, so the sector copies curves, time window and looks from the
    // first watched sector instead of reading the mirror, and starts with the same data as its
    // neighbours.
    if (STrendDeviceWatch *watch = m_registry->deviceWatch(connectionGuid, deviceGuid)) {
        CTrendsWidget *source = nullptr;
        for (CTrendsWidget *cell : qAsConst(watch->trendsWidgets))
            if (cell) {
                source = cell;
                break;
            }
        if (source && source != chart) {
            chart->setTimeout(m_header->timeout());
            chart->setFirstTime(source->firstTime());
            chart->setCurrentTime(source->currentTime());
            // The window the source has slid to, so every sector shows one.
            chart->setTimeInterval(source->beginTime(), source->endTime());
            chart->setLegendLocation(source->legendLocation());
            chart->setOrientation(source->orientation());
            chart->setStandardValueAxisSize(source->standardValueAxisSize());
            for (int i = 0; i < source->channelsCount(); ++i) {
                const SChannelCurveData *curve = source->channelDataAt(i);
                if (!curve)
                    continue;
                // The sector gets a curve object of its own, because its visibility comes from
                // this sector's state and not from the source's.
                SChannelCurveData *copy = curve->clone();
                applyOrCapture(copy);
                chart->addChannel(copy);
            }
        }
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        chart->setCurrentTime(now);
        QMap<QString, SChannelCurveData *> curves;
        if (CTrendWatchRegistry::curvesFromMirror(connectionGuid, deviceGuid, now, curves)) {
            for (SChannelCurveData *curve : qAsConst(curves)) {
                applyOrCapture(curve);
                chart->addChannel(curve);
            }
            chart->setOrientation(chartState->orientation());
            chart->setStandardValueAxisSize(chartState->standardValueAxisSize());
            chart->setLegendVisible(false);
        }
    }
    // Replaces the orientation copied from the source or read from the state, as the window's
    // direction holds for all sectors alike.
    chart->setOrientation(orientationFor(m_sectorsDirection));
    chart->setLegendVisible(false);
    chart->refreshCurves(0, true);
}

void CFormSingleTrends::watchTrend(CTrendsWidget *chart)
{
    if (!chart)
        return;
    if (m_layoutState == Reattaching)
        m_registry->watchTrend(chart, chart->savedTrendConnectionGuid(), chart->savedTrendDeviceGuid(), true);
    else
        m_registry->watchTrend(chart, chart->connectionGuid(), chart->deviceGuid(), false);
}

void CFormSingleTrends::slotTrendsWidgetTimeoutChanged(uint timeout)
{
    if (!qobject_cast<CTrendsHeader *>(sender()))
        return;
    const QUuid connectionGuid = m_header->connectionGuid();
    // The period belongs to the device's watch, not to single sectors. Without a watch it is not
    // stored either.
    STrendDeviceWatch *watch = m_registry->deviceWatch(connectionGuid, m_header->deviceGuid());
    if (!watch)
        return;
    m_registry->setWatchPeriod(connectionGuid, watch, timeout);
    // applyHeaderDevice gives this value back to the header when the device is chosen again.
    if (COXTFrontDisplaySingleTrendsChartStateHolder *holder = stateHolder(true))
        holder->setMainTimeout(timeout);
}

// ------------------------------------------------------------ show, hide

void CFormSingleTrends::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show after a hide finds the sectors and their watches still in place, so nothing is
    // rebuilt.
    if (m_hiddenSinceShow) {
        m_hiddenSinceShow = false;
        return;
    }
    slotApplyCurrentDeviceFrontDisplayStateHolder(m_header->connectionGuid(), m_header->deviceGuid(), QUuid(),
                                                  QUuid());
    m_layoutState = Idle;
}

void CFormSingleTrends::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hiddenSinceShow = true;
}

// ------------------------------------------------------------ settings

void CFormSingleTrends::slotLoadSettings()
{
    // A window opened for a channel is past this state and keeps its own device.
    if (m_layoutState != Created)
        return;
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    const QUuid connectionGuid = settings.value(QStringLiteral("ConnectionGuid")).toUuid();
    bool ok = false;
    const uint code = settings.value(QStringLiteral("CodeType"), 0).toUInt(&ok);
    const int codeType = ok ? int(quint8(code)) : 0;
    const QUuid deviceGuid = settings.value(QStringLiteral("DeviceGuid")).toUuid();
    settings.endGroup();
    m_header->selectTrend(connectionGuid, codeType, deviceGuid);
}

void CFormSingleTrends::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    {
        const QString path = settingsPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The block ends the life of this object, which writes the file out, before the layout is
        // saved.
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QLatin1String(kGroup));
        settings.remove(QString());
        settings.setValue(QStringLiteral("ConnectionGuid"), m_header->connectionGuid());
        settings.setValue(QStringLiteral("CodeType"), m_header->codeType());
        settings.setValue(QStringLiteral("DeviceGuid"), m_header->deviceGuid());
        settings.endGroup();
    }
    // Splitter shares go to the device's state holder and not to the file, so they are saved only
    // if the device is still connected.
    saveLayoutState(true);
}

// Shows one channel of the given device in a single sector. It is accepted in a settled window or
// during construction; a request in the midst of another layout change is dropped.
void CFormSingleTrends::setDevice(const SFullChannelAddressForTrends &address)
{
    if (m_layoutState != Idle && m_layoutState != OpeningChannel)
        return;
    const ELayoutState before = m_layoutState;
    m_layoutState = OpeningChannel;
    const QUuid previousConnection = m_header->connectionGuid();
    const int previousType = m_header->codeType();
    const QUuid previousDevice = m_header->deviceGuid();
    const bool same = address.connectionGuid == previousConnection && address.codeType == previousType
        && address.deviceGuid == previousDevice;
    // A device the header does not list is refused as well.
    const bool selected = same
        || (m_header->selectTrend(address.connectionGuid, address.codeType, address.deviceGuid)
            && m_header->deviceGuid() == address.deviceGuid);
    if (!selected) {
        // The header goes back to what it showed, and a settled window
        // stays settled.
        m_header->selectTrend(previousConnection, previousType, previousDevice);
        // A refusal during construction leaves OpeningChannel in place, and the first show then
        // ends it.
        if (before == Idle)
            m_layoutState = Idle;
        return;
    }
    slotApplyCurrentDeviceFrontDisplayStateHolder(m_header->connectionGuid(), m_header->deviceGuid(), QUuid(),
                                                  QUuid());
    QList<bool> visible;
    if (const CTrendsWidget *first = m_trendWidgets.value(0, nullptr)) {
        bool found = false;
        // Only the first curve of that name is marked: if the third of four matches, visible
        // becomes false, false, true, false. With no match every entry is false.
        for (int i = 0; i < std::max(0, first->channelsCount()); ++i) {
            const SChannelCurveData *curve = first->channelDataAt(i);
            const bool match = !found && curve && curve->name == address.channelName;
            found = found || match;
            visible.append(match);
        }
    }
    slotApplySettingsToAllCharts(QList<QList<bool>>() << visible, TMapChartSettings());
    m_layoutState = Idle;
}

void CFormSingleTrends::slotOpenSettings()
{
    const CTrendsWidget *first = m_trendWidgets.value(0, nullptr);
    if (!first)
        return;
    QStringList texts;
    QList<QColor> colours;
    QList<bool> firstVisible;
    first->getChannelsLegendInfo(texts, colours, firstVisible);
    const TMapChartSettings settings = first->getChartSettings();
    QList<QList<bool>> visibles;
    for (const CTrendsWidget *chart : qAsConst(m_trendWidgets)) {
        QStringList chartTexts;
        QList<QColor> chartColours;
        QList<bool> visible;
        if (chart)
            chart->getChannelsLegendInfo(chartTexts, chartColours, visible);
        // Appended for a null sector too, so that entry i still stands for sector i when
        // slotApplySettingsToAllCharts reads the dialog's answer.
        visibles.append(visible);
    }
    // The one answered before goes: a dialog per click would pile up.
    delete m_settingsDialog;
    m_settingsDialog = new CManagerSettingsSingleTrends(this, texts, colours, visibles, settings);
    connect(m_settingsDialog, &CManagerSettingsSingleTrends::signalSettingsChannelChart, this,
            &CFormSingleTrends::slotApplySettingsToAllCharts);
    m_settingsDialog->setModal(true);
    m_settingsDialog->exec();
}

void CFormSingleTrends::slotApplySettingsToAllCharts(QList<QList<bool>> listListVisible,
                                                     TMapChartSettings chartSettings)
{
    // Settings go to the charts even without a holder; only the record in the device's states is
    // then left out. Callers that leave visibility alone pass an empty list, for which value(i) is
    // empty and no channel state changes.
    COXTFrontDisplaySingleTrendsChartStateHolder *holder = stateHolder(true);
    for (int i = 0; i < m_trendWidgets.size(); ++i) {
        CTrendsWidget *chart = m_trendWidgets.at(i);
        if (!chart)
            continue;
        const QList<bool> visible = listListVisible.value(i);
        chart->applyChartSettings(visible, chartSettings);
        COXTFrontDisplayChartState *state = holder ? holder->getDisplayChartState(i) : nullptr;
        if (!state)
            continue;
        for (int j = 0; j < visible.size() && j < chart->channelsCount(); ++j) {
            const SChannelCurveData *curve = chart->channelDataAt(j);
            if (COXTFrontDisplayChannelState *channel = curve ? state->displayChannelState(curve->title()) : nullptr)
                channel->setVisible(visible.at(j));
        }
        // Written only when the map has the key, as a missing one would read 0 and overwrite the
        // stored value.
        if (chartSettings.contains(kOrientationSetting))
            state->setOrientation(quint8(chartSettings.value(kOrientationSetting).toInt()));
        if (chartSettings.contains(kValueAxisSizeSetting))
            state->setStandardValueAxisSize(chartSettings.value(kValueAxisSizeSetting).toBool());
    }
    // Other visible channels or another orientation can change the width of the value axes.
    alignValueAxes();
}

void CFormSingleTrends::slotApplySettingsToChartsFromTrendsWidget(QList<bool> listListVisible,
                                                                  TMapChartSettings chartSettings)
{
    Q_UNUSED(listListVisible)
    if (chartSettings.contains(kOrientationSetting)) {
        // A sector cannot turn alone: whatever orientation it sends, the whole window rotates, and
        // other settings in the same map are dropped.
        slotRotateChartsAndGrid();
        return;
    }
    slotApplySettingsToAllCharts(QList<QList<bool>>(), chartSettings);
}

// Records the choice in the sending sector's state, so it returns when the sectors are rebuilt.
// The title must match a state stored by buildTrendCurves; otherwise nothing is recorded and the
// axes are not aligned again.
void CFormSingleTrends::slotChangedVisibleChannel(QString title, bool visible)
{
    auto *chart = qobject_cast<CTrendsWidget *>(sender());
    const int index = chart ? m_trendWidgets.indexOf(chart) : -1;
    if (index < 0)
        return;
    COXTFrontDisplaySingleTrendsChartStateHolder *holder = stateHolder(true);
    COXTFrontDisplayChartState *state = holder ? holder->getDisplayChartState(index) : nullptr;
    COXTFrontDisplayChannelState *channel = state ? state->displayChannelState(title) : nullptr;
    if (!channel)
        return;
    channel->setVisible(visible);
    alignValueAxes();
}

} // namespace OXTGui
