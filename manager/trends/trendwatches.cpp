/*
 * Keeps the charts of live trends filled from the local mirrors of connected systems. A watch
 * groups the cells that show one device of one connection, and has one timer for them all.
 * Registering a cell first builds its curves, copied from a cell already on that watch or taken
 * from the mirror, and then joins or creates the watch. Each timer tick copies the device's
 * channels under the mirror's lock, releases it, and adds one point per defined channel to the
 * curves of each cell. Period and picker changes in one cell are passed on to the others of its
 * watch. Watches are announced to and withdrawn from a shared set, with the watch's own address as
 * the holder.
 */
#include "trendwatches.h"

#include <QElapsedTimer>
#include <QHash>
#include <QVector>
#include <QScopedPointer>
#include <QTimer>

#include "charts/channelcurvedata.h"
#include "charts/curvedrawingstate.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "state/channeltitle.h"
#include "mirrorlocker.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/system.h"
#include "state/channelscolors.h"
#include "state/chartdisplaystate.h"
#include "trends/trendswidget.h"
#include "trends/trendwatchset.h"
#include "widgets/colorgenerator.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using namespace OXTCore;

namespace OXTGui {

namespace {

// A device's channel holder reached through a connection's mirror, with the
// mirror's lock held for reading until release() or the end of the scope.
class CMirroredDevice
{
public:
    CMirroredDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
    {
        // Each step that fails leaves the holder null, and holder() is the one test callers make.
        // A connection that exists but is not in the Connected state counts as no device, so its
        // mirror is not even locked.
        CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
        if (!connection || connection->state() != CClientConnection::Connected)
            return;
        // The lock must be taken before the system is looked up, because the device and holder
        // pointers found below belong to the mirror and are used only while it is held.
        m_mirror.reset(new CMirrorLocker(connection->interactionGuid(), CMirrorLocker::EMode::Read));
        COXTSystem *system = m_mirror->storage() ? m_mirror->storage()->system() : nullptr;
        m_device = system ? system->device(deviceGuid) : nullptr;
        COXTBaseDeviceState *state = m_device ? m_device->deviceState() : nullptr;
        // A device without a channel holder gives the lock back at once, so a null holder also
        // means that no lock is held.
        m_holder = state ? state->channelHolder() : nullptr;
        if (!m_holder)
            release();
    }
    COXTChannelHolder *holder() const { return m_holder; }
    // Active and available; a device without interview info is not.
    bool polled() const
    {
        // Reads through the device pointer, so it has to be asked before release(); afterwards the
        // device is null and the answer is false.
        const COXTBaseInterviewInfo *info = m_device ? m_device->interviewInfo() : nullptr;
        return info && info->active() && info->available();
    }
    void release()
    {
        // The pointers are cleared along with the lock so that nothing reached through the mirror
        // can be used once it is unlocked. A second call does no harm.
        m_mirror.reset();
        m_holder = nullptr;
        m_device = nullptr;
    }

private:
    QScopedPointer<CMirrorLocker> m_mirror;
    COXTDevice *m_device = nullptr;
    COXTChannelHolder *m_holder = nullptr;
};

// Must agree with the title a curve gives for the same name, symbol and unit: the ticks find a
// channel's curve by comparing the two, both trimmed.
QString curveKey(const COXTBaseChannel *channel)
{
    return formatChannelTitle(channel->name(), channel->symbol(), channel->measure());
}

// What a tick needs of one channel, copied under the mirror's lock.
struct SChannelSample
{
    QString key;
    QString name;
    QString symbol;
    QString measure;
    double value = 0;
    int point = -1; // KVT-80 channels only
    bool defined = false;
};

// Needs the mirror's lock, as it reads the live channel. The const_cast only serves objectCast;
// the result is read, not changed. A channel of another type keeps point at -1, which leaves the
// curve's precision alone.
SChannelSample sampleOf(const COXTBaseChannel *channel)
{
    SChannelSample sample;
    sample.key = curveKey(channel);
    sample.name = channel->name();
    sample.symbol = channel->symbol();
    sample.measure = channel->measure();
    sample.value = channel->value();
    sample.defined = channel->isDefinedValue();
    if (const auto *kvt = objectCast<COXTKVT80BaseChannel>(const_cast<COXTBaseChannel *>(channel)))
        sample.point = COXTKVT80BaseChannel::shownDecimals(kvt->point());
    return sample;
}

// Precision only grows: a curve at 2 goes to 3 for a sample with point 3 and stays at 3 when a
// later sample has 1, so labels do not switch back and forth.
void raisePrecision(SChannelCurveData *curve, const SChannelSample &sample)
{
    if (sample.point > curve->precision)
        curve->precision = quint8(sample.point);
}

// The colour registered for the channel's name wins, then the one for its symbol, and only then is
// one drawn from the shared generator. Visibility is left at the curve's default; the callers
// decide which curves show.
SChannelCurveData *newCurve(const SChannelSample &sample)
{
    auto *curve = new SChannelCurveData;
    curve->name = sample.name;
    curve->symbol = sample.symbol;
    curve->unit = sample.measure;
    curve->dataLoaded = true;
    CChannelsColorsSingleton *colours = CChannelsColorsSingleton::instance();
    QColor colour = colours->colorByName(sample.name);
    if (!colour.isValid())
        colour = colours->colorBySymbol(sample.symbol);
    if (!colour.isValid())
        colour = CColorGenerator::instance()->nextColor();
    curve->color = colour;
    raisePrecision(curve, sample);
    return curve;
}

// Gives the cell whose window and curves a newcomer copies, or null when the list has no cell.
CTrendsWidget *firstCell(const STrendDeviceWatch *watch)
{
    for (CTrendsWidget *cell : watch->trendsWidgets)
        if (cell)
            return cell;
    return nullptr;
}

// The slots pass in their own sender(), which is valid only while a signal is being delivered. A
// direct call, or a sender of another class, gives null and the slots then do nothing.
CTrendsWidget *senderCell(QObject *sender)
{
    return qobject_cast<CTrendsWidget *>(sender);
}

} // namespace

// ------------------------------------------------------------ watches

STrendDeviceWatch::STrendDeviceWatch(const QUuid &device)
    : deviceGuid(device)
    , timer(new QTimer)
{
}

// The timer was created without a parent, so the watch is its only owner and must delete it.
STrendDeviceWatch::~STrendDeviceWatch()
{
    if (timer->isActive())
        timer->stop();
    delete timer;
}

// ------------------------------------------------------------ chart states

void captureChannelState(const SChannelCurveData *curve, COXTFrontDisplayChannelState *state)
{
    if (!curve || !state)
        return;
    // Title and visibility are set here and the rest of the look is copied by the shared helper.
    // The title matters most, since it is the key by which the state is found again when a chart
    // is rebuilt.
    state->setTitle(curve->title());
    state->setVisible(curve->visible);
    copyCurveDrawing(*curve, *state);
}

void applyChannelState(const COXTFrontDisplayChannelState *state, SChannelCurveData *curve)
{
    // A null state is an ordinary case: a channel with no entry in the saved chart state keeps the
    // look it was created with.
    if (!curve || !state)
        return;
    curve->visible = state->visible();
    curve->automaticAdjustment = state->axisAutomaticAdjustment();
    curve->maximum = state->axisMaximum();
    curve->minimum = state->axisMinimum();
    // An axis needs both its ends marked, so a stored count of 0 or 1 becomes 2, while 5 stays 5.
    curve->majorTicksCount = std::max<quint8>(state->axisMajorTicksCount(), 2);
    curve->mediumTicksCount = state->axisMediumTicksCount();
    curve->minorTicksCount = state->axisMinorTicksCount();
    curve->color = state->color();
    curve->thickness = state->lineThickness();
    curve->showLinePoints = state->showLinePoints();
    curve->pointSymbol = state->pointSymbol();
    curve->pointSymbolSize = state->pointSymbolSize();
}

// Stores the look of the chart and of its curves, not their points. The value axis size is written
// only on request, matching the registry's own switch for restoring it.
QByteArray captureChartState(const CTrendsWidget *cell, bool withValueAxisSize)
{
    COXTFrontDisplayChartState state;
    state.setLegendVisible(cell->legendVisible());
    state.setLegendPosition(quint8(cell->legendLocation()));
    state.setOrientation(quint8(cell->orientation()));
    if (withValueAxisSize)
        state.setStandardValueAxisSize(cell->standardValueAxisSize());
    for (int i = 0; i < cell->channelsCount(); ++i) {
        const SChannelCurveData *curve = cell->channelDataAt(i);
        if (!curve)
            continue;
        auto *channel = new COXTFrontDisplayChannelState;
        captureChannelState(curve, channel);
        state.addDisplayChannelState(channel);
    }
    return objectToJson(&state);
}

COXTFrontDisplayChartState *chartStateFromBytes(const QByteArray &bytes)
{
    // No bytes means no saved state. The null result can be handed straight to the building of
    // curves, which then uses the defaults or the look of the cell it copies.
    if (bytes.isEmpty())
        return nullptr;
    return objectFromJsonAs<COXTFrontDisplayChartState>(bytes, 1);
}

// ------------------------------------------------------------ registry

CTrendWatchRegistry::CTrendWatchRegistry(qint64 keptWindowMs, bool withValueAxisSize, QObject *parent)
    : QObject(parent)
    , m_keptWindowMs(keptWindowMs)
    , m_withValueAxisSize(withValueAxisSize)
{
    CTrendWatchSet::instance();
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CTrendWatchRegistry::slotConnectionSystemInitialized);
}

CTrendWatchRegistry::~CTrendWatchRegistry()
{
    // Without this the shared set would go on listing holders whose registry is gone.
    unwatchAllTrends();
}

// Null when either the connection or the device is not watched; nothing is created by asking.
STrendDeviceWatch *CTrendWatchRegistry::deviceWatch(const QUuid &connectionGuid, const QUuid &deviceGuid) const
{
    const STrendConnectionWatch *connection = m_watches.value(connectionGuid, nullptr);
    return connection ? connection->deviceWatches.value(deviceGuid, nullptr) : nullptr;
}

// A linear search over all watches, since a cell does not know its watch. The connection's id is
// written only when a watch is found, so on null the caller's variable keeps its former value.
STrendDeviceWatch *CTrendWatchRegistry::watchOf(const CTrendsWidget *cell, QUuid *connectionGuid) const
{
    for (const STrendConnectionWatch *connection : m_watches)
        for (STrendDeviceWatch *watch : connection->deviceWatches)
            if (watch->trendsWidgets.contains(const_cast<CTrendsWidget *>(cell))) {
                if (connectionGuid)
                    *connectionGuid = connection->connectionGuid;
                return watch;
            }
    return nullptr;
}

void CTrendWatchRegistry::registerTrend(CTrendsWidget *cell, const COXTFrontDisplayChartState *chartState)
{
    // Building must come before watching. Once the cell is on the watch it could be found as its
    // own source and get no curves, and a new watch takes its list of gap flags from the titles
    // the chart has by then.
    buildTrendCurves(cell, chartState);
    watchTrend(cell);
}

void CTrendWatchRegistry::buildTrendCurves(CTrendsWidget *cell, const COXTFrontDisplayChartState *chartState)
{
    // Either copies a cell that already shows this device, history included, or starts a fresh
    // chart from the mirror. A chart state, when given, overrides the look in both cases but not
    // the time window.
    if (!cell || cell->connectionGuid().isNull() || cell->deviceGuid().isNull())
        return;
    const QUuid connectionGuid = cell->connectionGuid();
    const QUuid deviceGuid = cell->deviceGuid();
    if (STrendDeviceWatch *watch = deviceWatch(connectionGuid, deviceGuid)) {
        CTrendsWidget *source = firstCell(watch);
        // There is nothing to copy when the watch has no cell, or when the first one is the very
        // cell being built.
        if (!source || source == cell)
            return;
        // All cells of a watch are driven by one timer, so the newcomer takes over the period in
        // force instead of bringing its own.
        cell->setTimeout(source->timeout());
        cell->setFirstTime(source->firstTime());
        cell->setCurrentTime(source->currentTime());
        // The same window as the cell it copies, wherever that has slid to.
        cell->setTimeInterval(source->beginTime(), source->endTime());
        cell->setLegendVisible(chartState ? chartState->legendVisible() : source->legendVisible());
        cell->setLegendLocation(chartState ? chartState->legendPosition() : source->legendLocation());
        cell->setOrientation(chartState ? chartState->orientation() : source->orientation());
        if (m_withValueAxisSize)
            cell->setStandardValueAxisSize(chartState ? chartState->standardValueAxisSize()
                                                      : source->standardValueAxisSize());
        for (int i = 0; i < source->channelsCount(); ++i) {
            const SChannelCurveData *curve = source->channelDataAt(i);
            if (!curve)
                continue;
            // Each chart needs curves of its own: a tick appends the point to every cell's curve
            // separately, and looks may differ from cell to cell.
            SChannelCurveData *copy = curve->clone();
            if (chartState)
                applyChannelState(chartState->displayChannelState(copy->title()), copy);
            cell->addChannel(copy);
        }
        return;
    }

    // A new trend: its window starts now and slides on with the ticks.
    const QDateTime now = QDateTime::currentDateTime();
    cell->setFirstTime(now);
    cell->setCurrentTime(now);
    // Leaves before any curve is allocated, because a cell reporting a negative count is not given
    // channels; the ticks make the same test.
    if (cell->channelsCount() < 0)
        return;
    QMap<QString, SChannelCurveData *> curves;
    // When the device is not mirrored yet the cell keeps its window and stays without curves. The
    // ticks create them once the channels can be read.
    if (!curvesFromMirror(connectionGuid, deviceGuid, now, curves))
        return;
    if (chartState)
        for (SChannelCurveData *curve : qAsConst(curves))
            applyChannelState(chartState->displayChannelState(curve->title()), curve);
    // A channel name chosen for showing outranks the saved visibility. Names are compared without
    // case, and several curves may match, for instance one name with two units; with no match all
    // are hidden.
    if (!m_shownChannelName.isEmpty()) {
        for (SChannelCurveData *curve : curves)
            curve->visible = curve->name.compare(m_shownChannelName, Qt::CaseInsensitive) == 0;
    } else if (!curves.isEmpty()) {
        bool anyVisible = false;
        for (const SChannelCurveData *curve : curves)
            anyVisible = anyVisible || curve->visible;
        // A chart with everything hidden would look empty, so the first curve in title order is
        // shown.
        if (!anyVisible)
            curves.first()->visible = true;
    }
    // The map hands the curves over in title order, which later insertions of new channels rely
    // on.
    for (SChannelCurveData *curve : curves)
        cell->addChannel(curve);
    if (chartState) {
        cell->setLegendVisible(chartState->legendVisible());
        cell->setLegendLocation(chartState->legendPosition());
        cell->setOrientation(chartState->orientation());
        if (m_withValueAxisSize)
            cell->setStandardValueAxisSize(chartState->standardValueAxisSize());
    }
    // The window has just been set to start now, so there is no time to shift by.
    cell->refreshCurves(0, true);
}

bool CTrendWatchRegistry::curvesFromMirror(const QUuid &connectionGuid, const QUuid &deviceGuid, const QDateTime &now,
                                           QMap<QString, SChannelCurveData *> &curves)
{
    // The lock is held until the function returns, as the channels are read directly here. False
    // means no device could be reached, while a device without channels gives true and an empty
    // map.
    CMirroredDevice mirror(connectionGuid, deviceGuid);
    if (!mirror.holder())
        return false;
    // The generator is shared by all charts; starting it afresh keeps fallback colours from
    // depending on the charts built before.
    CColorGenerator::instance()->reset();
    const double x = double(now.toMSecsSinceEpoch());
    for (const COXTBaseChannel *channel : OXTCore::presentObjects(mirror.holder()->channels())) {
        if (!channel || curveKey(channel).trimmed().isEmpty())
            continue;
        SChannelCurveData *curve = newCurve(sampleOf(channel));
        if (channel->isDefinedValue())
            curve->appendPoint(x, channel->value(), false, false);
        const QString key = curveKey(channel);
        // Two channels may have the same title. The later one wins, and the curve it displaces is
        // deleted first, since after the insert nothing would point to it.
        delete curves.value(key, nullptr);
        curves.insert(key, curve);
    }
    return true;
}

void CTrendWatchRegistry::watchTrend(CTrendsWidget *cell)
{
    if (!cell)
        return;
    // A cell that still has a saved choice kept its old curves over a loss, so its first new
    // points must be marked as gaps instead of being joined to the old ones.
    watchTrend(cell, cell->connectionGuid(), cell->deviceGuid(), cell->hasSavedTrend());
}

void CTrendWatchRegistry::watchTrend(CTrendsWidget *cell, const QUuid &connectionGuid, const QUuid &deviceGuid,
                                     bool gapsPending)
{
    if (!cell || connectionGuid.isNull() || deviceGuid.isNull())
        return;
    // A cell is on one watch at most; otherwise it would get two points per tick and be left
    // behind on the old watch.
    if (watchOf(cell))
        detachTrend(cell);
    // Looked up only after the detaching, which may have deleted this very connection entry along
    // with its last device.
    STrendConnectionWatch *connection = m_watches.value(connectionGuid, nullptr);
    if (!connection) {
        connection = new STrendConnectionWatch(connectionGuid);
        m_watches.insert(connectionGuid, connection);
    }
    if (STrendDeviceWatch *watch = connection->deviceWatches.value(deviceGuid, nullptr)) {
        // Joining an existing watch neither restarts its timer nor announces it again. The list
        // holds plain pointers, so a cell must be taken off before it is destroyed.
        watch->trendsWidgets.append(cell);
        return;
    }
    auto *watch = new STrendDeviceWatch(deviceGuid);
    watch->lastUpdateTime = cell->currentTime().isValid() ? cell->currentTime() : QDateTime::currentDateTime();
    // Each known title gets an entry here. A channel with an entry and no defined value is passed
    // over in a tick, and its next point then becomes a gap.
    for (const QString &title : cell->channelTitles())
        watch->pendingGaps.insert(title.trimmed(), gapsPending);
    if (!CTrendWatchSet::instance()->acquire(connectionGuid, deviceGuid, watch, uint(cell->timeout()))) {
        // Never kept silent: a watch the server does not know of would look
        // live while nothing is polled.
        delete watch;
        if (connection->deviceWatches.isEmpty()) {
            m_watches.remove(connectionGuid);
            delete connection;
        }
        return;
    }
    watch->timer->setInterval(cell->timeout());
    connect(watch->timer, &QTimer::timeout, this, &CTrendWatchRegistry::slotUpdateTimerTimeout);
    watch->timer->start();
    connection->deviceWatches.insert(deviceGuid, watch);
    watch->trendsWidgets.append(cell);
}

void CTrendWatchRegistry::removeDeviceWatch(const QUuid &connectionGuid, STrendDeviceWatch *watch)
{
    STrendConnectionWatch *connection = m_watches.value(connectionGuid, nullptr);
    if (!connection)
        return;
    connection->deviceWatches.remove(watch->deviceGuid);
    // Released before the deletion, because the set knows the holder by the watch's address and
    // the device id is read from the watch.
    CTrendWatchSet::instance()->release(connectionGuid, watch->deviceGuid, watch);
    delete watch;
    if (connection->deviceWatches.isEmpty()) {
        m_watches.remove(connectionGuid);
        delete connection;
    }
}

// The ids are passed in because the cell may already have moved to another choice. The last cell
// to leave takes the watch, its timer and its place in the set with it.
void CTrendWatchRegistry::unregisterTrend(CTrendsWidget *cell, const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    if (!cell)
        return;
    STrendDeviceWatch *watch = deviceWatch(connectionGuid, deviceGuid);
    if (!watch)
        return;
    watch->trendsWidgets.removeAll(cell);
    if (watch->trendsWidgets.isEmpty())
        removeDeviceWatch(connectionGuid, watch);
}

void CTrendWatchRegistry::detachTrend(CTrendsWidget *cell)
{
    QUuid connectionGuid;
    // The search is repeated after each removal, since that may delete the watch and the
    // connection entry being looked at.
    while (STrendDeviceWatch *watch = watchOf(cell, &connectionGuid))
        unregisterTrend(cell, connectionGuid, watch->deviceGuid);
}

void CTrendWatchRegistry::unwatchAllTrends()
{
    const QMap<QUuid, STrendConnectionWatch *> watches = m_watches;
    // The registry is emptied first, so a lookup made while the holders are being released finds
    // no watch that is about to go.
    m_watches.clear();
    for (STrendConnectionWatch *connection : watches) {
        // One message per connection, however many devices it watched.
        QList<QPair<QUuid, const void *>> holders;
        for (STrendDeviceWatch *watch : connection->deviceWatches)
            holders.append({watch->deviceGuid, watch});
        CTrendWatchSet::instance()->releaseAll(connection->connectionGuid, holders);
        delete connection;
    }
}

void CTrendWatchRegistry::slotConnectionSystemInitialized(const QUuid &connectionGuid)
{
    // Runs when a system becomes available, possibly again after a loss, and asks for polling of
    // each device still watched on it, with the period its timer has now.
    STrendConnectionWatch *connection = m_watches.value(connectionGuid, nullptr);
    if (!connection)
        return;
    // A holder the set still knows of is not announced twice.
    for (STrendDeviceWatch *watch : connection->deviceWatches)
        CTrendWatchSet::instance()->acquire(connectionGuid, watch->deviceGuid, watch, uint(watch->timer->interval()));
}

void CTrendWatchRegistry::insertInOrder(CTrendsWidget *cell, SChannelCurveData *curve)
{
    // With titles A and C present, B goes in at index 1. A title equal to an existing one goes
    // after it, and an empty chart or one with only smaller titles gets the curve at the end.
    const QString key = curve->title().trimmed();
    const int count = cell->channelsCount();
    for (int i = 0; i < count; ++i) {
        const SChannelCurveData *other = cell->channelDataAt(i);
        if (other && other->title().trimmed() > key) {
            cell->insertChannel(i, curve);
            return;
        }
    }
    cell->addChannel(curve);
}

void CTrendWatchRegistry::slotUpdateTimerTimeout()
{
    auto *timer = qobject_cast<QTimer *>(sender());
    if (!timer)
        return;
    // The timer carries no ids, so the watch is found by comparing pointers, and the connection's
    // id is noted with it because the watch knows only its device.
    STrendDeviceWatch *watch = nullptr;
    QUuid connectionGuid;
    for (const STrendConnectionWatch *connection : qAsConst(m_watches)) {
        for (STrendDeviceWatch *candidate : connection->deviceWatches)
            if (candidate->timer == timer) {
                watch = candidate;
                connectionGuid = connection->connectionGuid;
                break;
            }
        if (watch)
            break;
    }
    if (watch)
        updateWatch(connectionGuid, watch);
}

namespace {

// The lock is held only to copy the channels; the curves are the GUI
// thread's own and are fed after it is released. False, and no time held,
// when the device is not mirrored.
bool copyDeviceSamples(const QUuid &connectionGuid, const QUuid &deviceGuid, QVector<SChannelSample> &samples,
                       bool &polled, qint64 &lockHeldNs)
{
    CMirroredDevice mirror(connectionGuid, deviceGuid);
    if (!mirror.holder()) {
        lockHeldNs = 0;
        return false;
    }
    // Started after the lock has been obtained, so time spent waiting for it is not counted. The
    // time is read after the release and therefore covers the whole hold.
    QElapsedTimer locked;
    locked.start();
    polled = mirror.polled();
    samples.reserve(mirror.holder()->channels().size());
    for (const COXTBaseChannel *channel : OXTCore::presentObjects(mirror.holder()->channels()))
        if (channel)
            samples.append(sampleOf(channel));
    mirror.release();
    lockHeldNs = locked.nsecsElapsed();
    return true;
}

} // namespace

void CTrendWatchRegistry::updateWatch(const QUuid &connectionGuid, STrendDeviceWatch *watch)
{
    const QDateTime previous = watch->lastUpdateTime;
    const QDateTime now = QDateTime::currentDateTime();
    watch->lastUpdateTime = now;
    // A tick at 10:00:01.200 after one at 10:00:00.000 moves the charts by 1200 ms, so the window
    // follows the real time passed and not the nominal period. Without an earlier time the shift
    // is 0.
    const int shift = previous.isNull() ? 0 : int(previous.msecsTo(now));

    QVector<SChannelSample> samples;
    bool polled = false;
    if (!copyDeviceSamples(connectionGuid, watch->deviceGuid, samples, polled, m_lastLockHeldNs))
        return;

    const double x = double(now.toMSecsSinceEpoch());
    // Both are milliseconds since the epoch, the unit of the curves' x values. With a kept window
    // of 60000, points more than a minute older than this tick are dropped.
    const double oldest = double(now.toMSecsSinceEpoch() - m_keptWindowMs);
    // Each cell's curves by key, looked up once a tick.
    QVector<QHash<QString, SChannelCurveData *>> curvesByKey(watch->trendsWidgets.size());
    // Cells that had no curve yet show the first one they get.
    QList<CTrendsWidget *> withoutCurves;
    for (int i = 0; i < watch->trendsWidgets.size(); ++i) {
        CTrendsWidget *cell = watch->trendsWidgets.at(i);
        if (!cell)
            continue;
        // Only a count of exactly 0 marks a cell as waiting for its first curve; a negative count
        // is left out here and again below.
        const int count = cell->channelsCount();
        if (count == 0)
            withoutCurves.append(cell);
        for (int c = 0; c < count; ++c)
            if (SChannelCurveData *curve = cell->channelDataAt(c))
                curvesByKey[i].insert(curve->title().trimmed(), curve);
    }
    for (const SChannelSample &sample : qAsConst(samples)) {
        // A channel the instrument has not named yet has nothing to show.
        const QString key = sample.key.trimmed();
        if (key.isEmpty())
            continue;
        // An undefined channel that already has an entry only has its flag raised, and its curves
        // are not touched. Without an entry it goes on, so that an empty curve can be created for
        // it.
        auto pending = watch->pendingGaps.find(key);
        if (!sample.defined && pending != watch->pendingGaps.end()) {
            *pending = true;
            continue;
        }
        // Read once for all cells and reset only after them, so each cell's curve gets the same
        // break. For values 5, undefined, 7 the point for 7 is marked as a gap.
        const bool gap = pending != watch->pendingGaps.end() && *pending;
        for (int i = 0; i < watch->trendsWidgets.size(); ++i) {
            CTrendsWidget *cell = watch->trendsWidgets.at(i);
            if (!cell || cell->channelsCount() < 0)
                continue;
            if (SChannelCurveData *curve = curvesByKey.at(i).value(key, nullptr)) {
                raisePrecision(curve, sample);
                curve->removePointsBefore(oldest);
                // While the device is not polled its mirrored value may be old, so each such point
                // is marked as a gap whatever the flag says.
                if (sample.defined)
                    curve->appendPoint(x, sample.value, polled ? gap : true, false);
                continue;
            }
            // A channel the chart has not seen: a hidden curve in title order;
            // without a defined value it starts empty, its first point a gap.
            CColorGenerator::instance()->setCounter(uchar(std::max(0, cell->channelsCount())));
            SChannelCurveData *curve = newCurve(sample);
            if (sample.defined)
                curve->appendPoint(x, sample.value, !polled, false);
            insertInOrder(cell, curve);
            // Keeps a second sample with the same title in this tick from creating another curve.
            // The hash holds pointers, so curves that moved to a higher index are still found.
            curvesByKey[i].insert(key, curve);
        }
        // Settles the flag for the next tick: cleared once a defined value was drawn, raised when
        // the channel was new and had none.
        watch->pendingGaps.insert(key, !sample.defined);
    }
    for (CTrendsWidget *cell : qAsConst(withoutCurves))
        if (SChannelCurveData *first = cell->channelDataAt(0))
            first->visible = true;
    // A device that is not polled but has channels passes false, so its charts move on without
    // rescaling. One without channels counts as available.
    const bool allAvailable = polled || samples.isEmpty();
    // The loop runs over a copy, so a change to the watch's own list during a refresh does not
    // upset it.
    const QList<CTrendsWidget *> cells = watch->trendsWidgets;
    for (CTrendsWidget *cell : cells)
        if (cell)
            cell->refreshCurves(shift, allAvailable);
}

void CTrendWatchRegistry::slotTrendsWidgetTimeoutChanged(uint timeout)
{
    CTrendsWidget *cell = senderCell(sender());
    QUuid connectionGuid;
    STrendDeviceWatch *watch = cell ? watchOf(cell, &connectionGuid) : nullptr;
    if (!watch)
        return;
    setWatchPeriod(connectionGuid, watch, timeout, cell);
}

void CTrendWatchRegistry::setWatchPeriod(const QUuid &connectionGuid, STrendDeviceWatch *watch, uint timeout,
                                         const CTrendsWidget *skip)
{
    if (!watch)
        return;
    // The cell that announced the change already has the new period and is skipped.
    for (CTrendsWidget *other : qAsConst(watch->trendsWidgets))
        if (other && other != skip)
            other->setTimeout(int(timeout));
    // A timer that was stopped stays stopped and only takes the new interval; a running one counts
    // it from now.
    const bool active = watch->timer->isActive();
    if (active)
        watch->timer->stop();
    watch->timer->setInterval(int(timeout));
    if (active)
        watch->timer->start();
    CTrendWatchSet::instance()->changePeriod(connectionGuid, watch->deviceGuid, watch, timeout);
}

void CTrendWatchRegistry::slotTrendsWidgetTrendsChanged(QUuid newConnectionGuid, QUuid newDeviceGuid,
                                                        QUuid oldConnectionGuid, QUuid oldDeviceGuid)
{
    Q_UNUSED(newConnectionGuid)
    Q_UNUSED(newDeviceGuid)
    CTrendsWidget *cell = senderCell(sender());
    if (!cell)
        return;
    // The old ids remove the cell directly in the usual case; the search after it catches a watch
    // registered under other ids.
    unregisterTrend(cell, oldConnectionGuid, oldDeviceGuid);
    detachTrend(cell);
    // A cell with a saved choice keeps its curves for the return of the connection, and building
    // again would replace that history. Otherwise the curves must exist before the cell is
    // watched.
    if (!cell->hasSavedTrend())
        buildTrendCurves(cell, nullptr);
    watchTrend(cell);
}

void CTrendWatchRegistry::slotTrendsWidgetChartChangedCurrentPickerPosition(QDateTime dateTime)
{
    CTrendsWidget *cell = senderCell(sender());
    STrendDeviceWatch *watch = cell ? watchOf(cell) : nullptr;
    if (!watch)
        return;
    // The position goes only to the other cells of the watch, since they show the same device; the
    // sender has its own picker there.
    for (CTrendsWidget *other : qAsConst(watch->trendsWidgets))
        if (other && other != cell)
            other->setPickerMarkerPosition(dateTime);
}

void CTrendWatchRegistry::slotTrendsWidgetChartChangedCurrentPickerActivity(bool active)
{
    CTrendsWidget *cell = senderCell(sender());
    if (!cell)
        return;
    // A cell in which the picker is active shows no marker of its own. This is done before the
    // watch is looked up, so it also holds for a cell that is not watched.
    if (active)
        cell->setPickerMarkerVisible(false);
    STrendDeviceWatch *watch = watchOf(cell);
    if (!watch)
        return;
    // With cells A, B and C on a watch, a picker becoming active in A shows the markers in B and
    // C, and its end hides them again.
    for (CTrendsWidget *other : qAsConst(watch->trendsWidgets))
        if (other && other != cell)
            other->setPickerMarkerVisible(active);
}

} // namespace OXTGui
