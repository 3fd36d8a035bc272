/*
 * Builds one live-trend cell: a row of source combo boxes above a chart of the chosen device, with
 * a settings button and a speed slider. A change of selection runs createTrendChart, which
 * replaces the chart and announces the new and the previous source through signalTrendsChanged.
 * When the only listed connection goes away, the chart can be set aside with its saved selection
 * and put back once that source is offered again. At most one chart is shown (m_chart) and one set
 * aside (m_stashedChart), and the relays to the cell's own signals are tied to the shown one. The
 * plain getters and setters at the end act on the shown chart and fall back to a default, or do
 * nothing, without one.
 */
#include "trends/trendswidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>


#include "charts/channelcurve.h"
#include "charts/chartsettingsdialogs.h"

namespace OXTGui {

namespace {

// The settings travel in the cell's signals, also to queued receivers.
const int kChartSettingsTypeId = qRegisterMetaType<TMapChartSettings>("OXTGui::TMapChartSettings");

// Keys of the chart-wide settings that spread to every chart of a container.
constexpr int kOrientationKey = 3;
constexpr int kStandardValueAxisKey = 6;

} // namespace

// Builds the widgets top down: the header line with the scrolling row and the fixed top layout,
// then the chart area. The chart layout stays empty here; createTrendChart fills it.
void SWidgetTrendsForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("WidgetTrends"));
    form->resize(971, 340);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    form->setMinimumSize(200, 200);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    scrollArea = new QScrollArea(form);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The contents are at most 40 high inside an area of at most 60, which leaves 20 for a
    // horizontal scroll bar below the row.
    scrollArea->setMaximumHeight(60);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    // Made without a parent; setWidget below hands it over to the scroll area.
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 971, 40);
    scrollAreaWidgetContents->setMaximumHeight(40);
    horizontalLayout_3 = new QHBoxLayout(scrollAreaWidgetContents);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // The row's texts are whole: its sides keep only a little room, so that
    // the Russian row fits a cell of a 2 x 2 grid without scrolling.
    const QMargins margins = horizontalLayout_3->contentsMargins();
    horizontalLayout_3->setContentsMargins(3, margins.top(), 3, margins.bottom());

    horizontalLayoutMain = new QHBoxLayout;
    horizontalLayoutMain->setObjectName(QStringLiteral("horizontalLayoutMain"));
    setupRow(scrollAreaWidgetContents, horizontalLayoutMain);
    spacerAfterChoice = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutMain->addItem(spacerAfterChoice);
    horizontalLayout_3->addLayout(horizontalLayoutMain);

    // QScrollArea needs the contents to have their layout before this call, so it comes after the
    // row is complete.
    scrollArea->setWidget(scrollAreaWidgetContents);
    // The settings button and the speed slider stand beside the row, out of
    // its scrolling: a row wider than its cell then reads from its start,
    // and they stay in view.
    auto *headerLine = new QHBoxLayout;
    headerLine->setObjectName(QStringLiteral("horizontalLayoutHeader"));
    headerLine->setSpacing(0);
    // Stretch 1 against the top layout's 0 gives the spare width to the row.
    headerLine->addWidget(scrollArea, 1);
    horizontalLayoutTop = new QHBoxLayout;
    horizontalLayoutTop->setObjectName(QStringLiteral("horizontalLayoutTop"));
    // At the row's height, whether or not the row scrolls below.
    horizontalLayoutTop->setContentsMargins(0, margins.top(), 3, margins.bottom());
    headerLine->addLayout(horizontalLayoutTop);
    // setAlignment finds a layout only once it has been added to the line, so it has to follow
    // addLayout.
    headerLine->setAlignment(horizontalLayoutTop, Qt::AlignTop);
    verticalLayout->addLayout(headerLine);

    widgetTrendsChart = new QWidget(form);
    widgetTrendsChart->setObjectName(QStringLiteral("widgetTrendsChart"));
    // Expanding upwards and downwards, so that the chart takes the height the header line leaves
    // over.
    widgetTrendsChart->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayoutTrendsChart = new QVBoxLayout(widgetTrendsChart);
    verticalLayoutTrendsChart->setObjectName(QStringLiteral("verticalLayoutTrendsChart"));
    verticalLayoutTrendsChart->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(widgetTrendsChart);

    retranslateUi(form);
}

void SWidgetTrendsForm::retranslateUi(QWidget *form)
{
    retranslateRow(form, "WidgetTrends");
}

// ------------------------------------------------------------------- cell

CTrendsWidget::CTrendsWidget(int ownerKind, QWidget *parent, Qt::WindowFlags flags)
    : CTrendSourceSelection(parent, flags)
    , m_ui(new SWidgetTrendsForm)
    , m_ownerKind(ownerKind)
{
    // The constant exists for its initialiser, which registers the settings map with Qt's
    // meta-type system; naming it here keeps it from counting as unused.
    Q_UNUSED(kChartSettingsTypeId)
    m_ui->setupUi(this);
    // The combo boxes must be built before they are filled, and filled before createTrendChart,
    // which gives up when the connection or the information box is empty.
    buildSelection(*m_ui, m_ui->horizontalLayoutTop);
    fillServerConnections();
    fillInformation();
    // Deferred, because nobody can be connected to signalTrendsChanged while the constructor still
    // runs; the announcement waits for the event loop.
    createTrendChart(true);
    // For this owner kind the choice is hidden but still there: the combo boxes keep holding the
    // selection and can be set from code through selectTrend.
    if (m_ownerKind == 4) {
        m_ui->scrollArea->hide();
        settingsButton()->hide();
        speedSlider()->hide();
    }
    // Comes last, so that the filling above does not run the selection handlers.
    connectSelection();
}

// The handlers go first, so that nothing reacts to the parts going away. Both charts are deleted
// while the cell is still whole, rather than later by QWidget's destructor as child widgets.
CTrendsWidget::~CTrendsWidget()
{
    disconnectSelection();
    delete m_chart;
    m_chart = nullptr;
    delete m_stashedChart;
    m_stashedChart = nullptr;
    delete m_ui;
    m_ui = nullptr;
}

bool CTrendsWidget::hasSavedTrend() const
{
    return hasSavedTrendChoice();
}

// Returns false, with chart and announcement untouched, when the connection or type is not
// offered. With recreateChart false the caller must supply the chart and announce the trend
// itself, as slotConnectionSystemInitialized does when it puts the stashed chart back.
bool CTrendsWidget::selectTrend(const QUuid &connectionGuid, int codeType, const QUuid &deviceGuid,
                                bool recreateChart)
{
    if (!selectTrendQuietly(connectionGuid, codeType, deviceGuid))
        return false;
    if (recreateChart)
        createTrendChart(false);
    return true;
}

void CTrendsWidget::selectionChanged(ESelectionChange change)
{
    // All kinds of change are treated alike: a new chart and an immediate announcement.
    Q_UNUSED(change)
    createTrendChart(false);
}

// ------------------------------------------------------------ chart life

void CTrendsWidget::connectChartRelays(CChannelsChart *chart)
{
    // The list is overwritten, so the relays of an earlier chart must be cut by
    // disconnectChartRelays beforehand, or their handles are lost.
    m_chartRelays = {
        connect(chart, &CChannelsChart::signalChangedCurrentPickerPosition, this,
                &CTrendsWidget::signalChartChangedCurrentPickerPosition),
        connect(chart, &CChannelsChart::signalChangedCurrentPickerActivity, this,
                &CTrendsWidget::signalChartChangedCurrentPickerActivity),
        connect(chart, &CChannelsChart::signalFullScreenModeChanged, this,
                &CTrendsWidget::signalChartFullScreenModeChanged),
        connect(chart, &CChannelsChart::signalChangedOrientation, this, &CTrendsWidget::slotChangedOrientation),
        connect(chart, &CChannelsChart::signalChangedVisibleChannel, this,
                &CTrendsWidget::signalChangedVisibleChannel),
        connect(chart, &CChannelsChart::signalChangedStandardValueAxisSize, this,
                &CTrendsWidget::slotChangedStandardValueAxisSize),
    };
}

// Needed above all for a chart that lives on in the stash: its signals would otherwise still leave
// the cell as if it were the shown chart.
void CTrendsWidget::disconnectChartRelays()
{
    for (const QMetaObject::Connection &relay : qAsConst(m_chartRelays))
        disconnect(relay);
    m_chartRelays.clear();
}

void CTrendsWidget::createTrendChart(bool deferred)
{
    // With nothing to choose from, the present chart stays as it is and nothing is announced.
    if (serverConnectionComboBox()->count() == 0 || informationComboBox()->count() == 0)
        return;
    // Made before the old chart is deleted, since the legend's visibility and place and the
    // orientation are read from the old one. After a loss m_chart is null, and the stashed chart
    // serves as the model instead. The curves are not carried over.
    auto *chart = new CChannelsChart(1, m_ownerKind, this);
    const CChannelsChart *previous = m_chart ? m_chart : m_stashedChart;
    if (previous) {
        const bool legendShown = previous->isLegendVisible();
        const int legendPosition = previous->legendLocation();
        const int chartOrientation = previous->chartOrientation();
        chart->setLegendVisible(legendShown);
        chart->setLegendLocation(legendPosition);
        chart->setOrientation(Qt::Orientation(chartOrientation));
    }
    if (m_chart) {
        disconnectChartRelays();
        delete m_chart;
    }
    m_chart = chart;
    m_ui->verticalLayoutTrendsChart->addWidget(chart);
    chart->setAutoFillBackground(true);
    connectChartRelays(chart);
    // Not one of the relays: disconnectChartRelays leaves this connection alone, so a stashed
    // chart keeps it and needs no new one when it is shown again.
    connect(this, &CTrendsWidget::signalSettingsChannelChart, chart, &CChannelsChart::slotSettingsChannelChart);
    announceTrend(deferred);
}

// Sets the shown chart and its selection aside. It must run before the connections are refilled,
// while the combo boxes still show the lost trend.
void CTrendsWidget::stashTrendChart()
{
    // An earlier stash is dropped first, so that the saved selection and the stashed chart belong
    // to the same loss. Without a shown chart only the selection is saved.
    clearSavedTrend();
    delete m_stashedChart;
    m_stashedChart = nullptr;
    saveCurrentTrend();
    if (!m_chart)
        return;
    disconnectChartRelays();
    // Removing the chart from the layout does not hide it or change its parent, hence the explicit
    // hide.
    m_ui->verticalLayoutTrendsChart->removeWidget(m_chart);
    m_chart->hide();
    m_stashedChart = m_chart;
    m_chart = nullptr;
}

// Announces at once, or from the event loop when deferred. An immediate announcement makes a
// pending deferred one superfluous. For example, the constructor defers one and the owner calls
// selectTrend before the event loop runs: that call emits, and the timer then only clears the
// flags, so the first selection is never announced.
void CTrendsWidget::announceTrend(bool deferred)
{
    if (deferred) {
        m_announcePending = true;
        QTimer::singleShot(0, this, &CTrendsWidget::slotCreateTrendChannelChartTimeout);
        return;
    }
    if (m_announcePending)
        m_skipPendingAnnounce = true;
    emitAnnouncement();
}

void CTrendsWidget::slotCreateTrendChannelChartTimeout()
{
    m_announcePending = false;
    if (m_skipPendingAnnounce) {
        m_skipPendingAnnounce = false;
        return;
    }
    emitAnnouncement();
}

void CTrendsWidget::emitAnnouncement()
{
    // The last GUIDs are updated after the signal, as it carries them as the old source. Going
    // from connection A, device 1 to connection B, device 2 emits (B, 2, A, 1), and only then do B
    // and 2 become the last ones.
    emit signalTrendsChanged(connectionGuid(), deviceGuid(), lastConnectionGuid, lastDeviceGuid);
    lastConnectionGuid = connectionGuid();
    lastDeviceGuid = deviceGuid();
}

// ------------------------------------------------------ connection changes

void CTrendsWidget::slotConnectionSystemDeinitialized(QUuid connectionGuid)
{
    QComboBox *connections = serverConnectionComboBox();
    if (connections->count() == 0)
        return;
    // Only the loss of the connection the chart shows sets the chart aside;
    // another connection going away leaves it in place.
    if (keepsChartOverLoss() && connections->count() == 1 && this->connectionGuid() == connectionGuid)
        stashTrendChart();
    // True means the connection chosen before is still listed, so the chart stays and the handler
    // is already connected again.
    if (refillServerConnections(false))
        return;
    // The handler is off while the items are refilled, so that the changing index does not build a
    // chart for each step; one is built explicitly afterwards.
    disconnectInformationCombo();
    fillInformation();
    createTrendChart(false);
    connectInformationCombo();
    // refillServerConnections(false) left this handler off when the former connection was gone, so
    // it is made again here.
    connectServerConnectionCombo();
}

void CTrendsWidget::slotConnectionSystemInitialized(QUuid connectionGuid)
{
    Q_UNUSED(connectionGuid)
    QComboBox *connections = serverConnectionComboBox();
    if (connections->count() == 0)
        return;
    // Has to be worked out before the refill, which replaces the single entry with a null GUID
    // that marks the time without a connection.
    const bool restoreAllowed = keepsChartOverLoss() && connections->count() == 1
        && connections->itemData(0, Qt::UserRole).toUuid().isNull() && hasSavedTrend();
    refillServerConnections(true);
    // Restoring is meant for a single listed connection; with any other number the selection stays
    // as the refill left it.
    if (connections->count() != 1)
        return;

    disconnectInformationCombo();
    fillInformation();
    connectInformationCombo();
    // The saved selection is tried without a new chart, since the stashed one is to be shown. If
    // the connection or type is not offered, or no chart was stashed, a new chart is created
    // below.
    if (restoreAllowed && m_stashedChart
        && selectTrend(savedConnectionGuid, savedCodeType, savedDeviceGuid, false)) {
        // This is the chart that stood in during the loss; it gives way to the stashed one.
        if (m_chart) {
            disconnectChartRelays();
            delete m_chart;
        }
        m_chart = m_stashedChart;
        m_stashedChart = nullptr;
        m_ui->verticalLayoutTrendsChart->addWidget(m_chart);
        m_chart->show();
        connectChartRelays(m_chart);
        // selectTrend was told not to create a chart, so nothing has been announced yet for the
        // restored source.
        announceTrend(false);
    } else {
        createTrendChart(false);
    }
    // Comes after both branches: selectTrend reads the saved values by reference, and
    // createTrendChart may copy the look of the stashed chart. After a successful restore the
    // stash pointer is already null and the delete has no effect.
    clearSavedTrend();
    delete m_stashedChart;
    m_stashedChart = nullptr;
}

// --------------------------------------------------------------- settings

void CTrendsWidget::slotClickedSettings()
{
    if (!m_chart)
        return;
    QStringList texts;
    QList<QColor> colours;
    QList<bool> visible;
    // The dialog works on copies of the legend and settings; its answer comes back through the
    // signal connected below, not through the result of exec.
    m_chart->getChannelsLegendInfo(texts, colours, visible);
    const TMapChartSettings settings = m_chart->getChartSettings();
    auto *dialog = new ManagerSettingsArchive(this, texts, colours, visible, settings, true);
    m_lastDialog = dialog;
    connect(dialog, &ManagerSettingsArchive::signalSettingsChannelChart, this,
            &CTrendsWidget::slotSettingsChannelChart);
    dialog->setModal(true);
    dialog->exec();
    // One dialog per click; it goes once it has been answered.
    dialog->deleteLater();
}

void CTrendsWidget::slotSettingsChannelChart(QList<bool> listChannelsVisible, TMapChartSettings chartSettings,
                                             bool applyToAll)
{
    // With applyToAll the cell's own chart is not addressed here; the settings go out to the
    // receivers of the signal, and applyChartSettings is the way by which settings are passed in
    // to a cell's chart.
    if (applyToAll)
        emit signalApplySettingsToAllCharts(listChannelsVisible, chartSettings);
    else
        emit signalSettingsChannelChart(listChannelsVisible, chartSettings);
}

void CTrendsWidget::applyChartSettings(QList<bool> visible, TMapChartSettings settings)
{
    emit signalSettingsChannelChart(visible, settings);
}

void CTrendsWidget::slotChangedOrientation(Qt::Orientation chartOrientation)
{
    // The map holds just the changed key, and the list of visible channels is empty. Turning a
    // chart to Qt::Vertical, which is 2, sends {3: 2}.
    TMapChartSettings settings;
    settings.insert(kOrientationKey, int(chartOrientation));
    emit signalApplySettingsToAllCharts(QList<bool>(), settings);
}

void CTrendsWidget::slotChangedStandardValueAxisSize(bool standardValueAxisSize)
{
    TMapChartSettings settings;
    settings.insert(kStandardValueAxisKey, standardValueAxisSize);
    emit signalApplySettingsToAllCharts(QList<bool>(), settings);
}

// The order matters: the information items depend on the connection and the type, so the brigade
// is looked up last. A name without an exact match gives -1, which leaves that combo box without a
// selection.
void CTrendsWidget::slotShowChannel(QString brigadeName, QString connectionName)
{
    serverConnectionComboBox()->setCurrentIndex(exactTextIndex(serverConnectionComboBox(), connectionName));
    typeOfInformationComboBox()->setCurrentIndex(0);
    informationComboBox()->setCurrentIndex(exactTextIndex(informationComboBox(), brigadeName));
}

// ------------------------------------------------------------ forwarding

void CTrendsWidget::addChannel(SChannelCurveData *data)
{
    // Without a chart the data is not passed on to anyone and stays with the caller; the same
    // holds for insertChannel.
    if (m_chart)
        m_chart->addChannel(data, {true});
}

void CTrendsWidget::insertChannel(int index, SChannelCurveData *data)
{
    if (m_chart)
        m_chart->insertChannel(index, data);
}

bool CTrendsWidget::containsChannel(const QString &title) const
{
    return m_chart ? m_chart->containsChannel(title) : false;
}

SChannelCurveData *CTrendsWidget::channelData(const QString &title) const
{
    return m_chart ? m_chart->channelData(title) : nullptr;
}

SChannelCurveData *CTrendsWidget::channelDataAt(int index) const
{
    return m_chart ? m_chart->channelDataAt(index) : nullptr;
}

int CTrendsWidget::channelsCount() const
{
    // -1 tells a missing chart apart from a chart without channels, which gives 0.
    return m_chart ? m_chart->channelCurves().count() : -1;
}

QStringList CTrendsWidget::channelTitles() const
{
    // While a chart is set aside, its titles are the ones reported, not those of the chart
    // standing in for it.
    if (m_stashedChart)
        return m_stashedChart->channelTitles();
    return m_chart ? m_chart->channelTitles() : QStringList();
}

// Without a chart the three lists are left as the caller passed them, not cleared.
void CTrendsWidget::getChannelsLegendInfo(QStringList &texts, QList<QColor> &colours, QList<bool> &visible) const
{
    if (m_chart)
        m_chart->getChannelsLegendInfo(texts, colours, visible);
}

TMapChartSettings CTrendsWidget::getChartSettings() const
{
    return m_chart ? m_chart->getChartSettings() : TMapChartSettings();
}

bool CTrendsWidget::legendVisible() const
{
    return m_chart ? m_chart->isLegendVisible() : false;
}

int CTrendsWidget::legendLocation() const
{
    return m_chart ? m_chart->legendLocation() : 1;
}

int CTrendsWidget::orientation() const
{
    return m_chart ? m_chart->chartOrientation() : int(Qt::Horizontal);
}

bool CTrendsWidget::standardValueAxisSize() const
{
    return m_chart ? m_chart->isStandardValueAxisSize() : true;
}

bool CTrendsWidget::isFullScreenMode() const
{
    return m_chart ? m_chart->isFullScreenMode() : false;
}

QDateTime CTrendsWidget::beginTime() const
{
    return m_chart ? m_chart->beginTime() : QDateTime();
}

QDateTime CTrendsWidget::endTime() const
{
    return m_chart ? m_chart->endTime() : QDateTime();
}

QDateTime CTrendsWidget::currentTime() const
{
    return m_chart ? m_chart->chartCurrentTime() : QDateTime();
}

QDateTime CTrendsWidget::firstTime() const
{
    return m_chart ? m_chart->chartFirstTime() : QDateTime();
}

void CTrendsWidget::setLegendVisible(bool visible)
{
    if (m_chart)
        m_chart->setLegendVisible(visible);
}

void CTrendsWidget::setLegendLocation(int location)
{
    if (m_chart)
        m_chart->setLegendLocation(location);
}

void CTrendsWidget::setOrientation(int orientation)
{
    if (m_chart)
        m_chart->setOrientation(Qt::Orientation(orientation));
}

void CTrendsWidget::setTimeInterval(const QDateTime &from, const QDateTime &to)
{
    if (m_chart)
        m_chart->setTimeInterval(from, to);
}

void CTrendsWidget::setCurrentTime(const QDateTime &time)
{
    if (m_chart)
        m_chart->setCurrentTime(time);
}

void CTrendsWidget::setFirstTime(const QDateTime &time)
{
    if (m_chart)
        m_chart->setFirstTime(time);
}

void CTrendsWidget::setFullScreenMode(bool on)
{
    if (m_chart)
        m_chart->setFullScreenMode(on);
}

void CTrendsWidget::setPickerMarkerPosition(const QDateTime &time)
{
    if (m_chart)
        m_chart->setPickerMarkerPosition(time);
}

void CTrendsWidget::setPickerMarkerVisible(bool visible)
{
    if (m_chart)
        m_chart->setPickerMarkerVisible(visible);
}

void CTrendsWidget::setStandardValueAxisSize(bool standard)
{
    if (m_chart)
        m_chart->setStandardValueAxisSize(standard);
}

void CTrendsWidget::setTimeAxisVisible(bool visible)
{
    if (m_chart)
        m_chart->setTimeAxisVisible(visible);
}

void CTrendsWidget::refreshCurves(int shiftMs, bool rescale)
{
    if (m_chart)
        m_chart->refreshCurves(shiftMs, rescale);
}

int CTrendsWidget::valueAxesWidth() const
{
    return m_chart ? m_chart->chartAxes().valueAxesWidth() : 0;
}

} // namespace OXTGui
