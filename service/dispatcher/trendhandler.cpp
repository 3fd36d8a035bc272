// Trend watching: one trend interviewer per watched device, at the shortest
// period any client asked for.

#include "trendhandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include "dispatcher/dispatcherjournal.h"
#include "dispatcher/kernelcontrol.h"
#include "model/device.h"
#include "model/jsontext.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// The JSON request names devices without periods, so each device it requires is watched at this
// one.
constexpr quint32 kJsonWatchPeriodMs = 1000;

// Counts and positions come from the sender: every read past the end is a
// default value, and no count makes the handler read more than the message
// holds (one read past the end gives the same defaults as any number).
template <class T>
T parameterAt(const COXTMessage *message, qint64 index)
{
    // The range check works on the 64-bit index, so only an index below the parameter count is
    // ever narrowed to int.
    return index >= 0 && index < message->parameterCount() ? message->parameter<T>(int(index)) : T();
}

// Limits a claimed count to the items that can start inside the message, plus one. With 7
// parameters, pairs and a claimed 1000, the result is 7 / 2 + 1 = 4: the fourth pair would sit at
// 7 and 8, past the end, and reads as a null GUID with period 0.
qint64 boundedCount(const COXTMessage *message, qint64 count, qint64 itemSize)
{
    if (count <= 0)
        return 0;
    return qMin(count, message->parameterCount() / itemSize + 1);
}

struct SWatchLists
{
    QMap<QUuid, quint32> watch;
    QList<QUuid> stop;
    QMap<QUuid, quint32> newPeriods;
};

// Watch and new-period lists keep the last period of a repeated device; the
// stop list keeps its order and its repeats.
SWatchLists readWatchLists(const COXTMessage *message)
{
    // The layout is a count n with n pairs of device and period, a count m with m devices, and a
    // count k with k pairs. With n = 2 and m = 1, the second count is at 5, its device at 6 and
    // the third count at 7.
    SWatchLists lists;
    const qint64 n = parameterAt<int>(message, 0);
    const qint64 watchCount = boundedCount(message, n, 2);
    for (qint64 i = 0; i < watchCount; ++i)
        lists.watch.insert(parameterAt<QUuid>(message, 1 + 2 * i), parameterAt<uint>(message, 2 + 2 * i));
    // The position follows from the claimed count, not the bounded one, so a count that runs past
    // the message puts the later counts past its end too, where they read as 0. A negative count
    // takes up no room. The 64-bit arithmetic keeps the doubling from overflowing.
    const qint64 secondAt = 2 * qMax<qint64>(n, 0) + 1;
    const qint64 m = parameterAt<int>(message, secondAt);
    const qint64 stopCount = boundedCount(message, m, 1);
    for (qint64 j = 0; j < stopCount; ++j)
        lists.stop.append(parameterAt<QUuid>(message, secondAt + 1 + j));
    const qint64 thirdAt = secondAt + qMax<qint64>(m, 0) + 1;
    const qint64 k = parameterAt<int>(message, thirdAt);
    const qint64 periodCount = boundedCount(message, k, 2);
    for (qint64 i = 0; i < periodCount; ++i)
        lists.newPeriods.insert(parameterAt<QUuid>(message, thirdAt + 1 + 2 * i),
                                parameterAt<uint>(message, thirdAt + 2 + 2 * i));
    return lists;
}

// The analyzers read the flag; devices without a KVT-80 state have none.
void setTrendsWatched(const QUuid &deviceGuid, bool watched)
{
    // One write lock covers both the lookup and the change, so the pointers are used only while it
    // is held. It is released on return, before the callers reach writeTrendLine(), which takes
    // the same lock for reading.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    if (auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr)
        state->setTrendsWatched(watched);
}

// An empty array passes, so a request may leave out either of its lists.
bool allStrings(const QJsonArray &array)
{
    for (const QJsonValue &value : array) {
        if (!value.isString())
            return false;
    }
    return true;
}

} // namespace

CDispatcherHandler::THandler CTrendHandler::handlerFor(int code)
{
    switch (code) {
    case MsgWatchTrends: return bind(&CTrendHandler::processWatchTrends);
    case MsgWatchTrendsJson: return bind(&CTrendHandler::processWatchTrendsJson);
    default: return THandler();
    }
}

// ------------------------------------------------------------ code 28

void CTrendHandler::processWatchTrends(const QUuid &interactionGuid, const COXTMessage *message)
{
    // The shortest accepted message holds just the three counts, all of them 0.
    if (message->parameterCount() <= 2 || message->objectCount() != 0)
        return;
    // The order decides when a device stands in several lists: a watch followed by a stop leaves
    // it unwatched by the sender, and a new period counts only if the sender still watches it
    // after the stops. A device watched at 500 ms with a new period of 2000 ends at 2000.
    const SWatchLists lists = readWatchLists(message);
    for (auto it = lists.watch.cbegin(); it != lists.watch.cend(); ++it) {
        // Only devices the sender may reach are polled on its behalf.
        if (deviceReachable(interactionGuid, it.key()))
            startTrendWatch(interactionGuid, it.key(), CTrendWatchTable::clampedPeriod(it.value()));
    }
    for (const QUuid &deviceGuid : lists.stop)
        stopTrendWatch(interactionGuid, deviceGuid, true);
    for (auto it = lists.newPeriods.cbegin(); it != lists.newPeriods.cend(); ++it)
        changeTrendPeriod(interactionGuid, it.key(), CTrendWatchTable::clampedPeriod(it.value()));
}

void CTrendHandler::startTrendWatch(const QUuid &interactionGuid, const QUuid &deviceGuid, quint32 period)
{
    STrendWatchEntry &entry = m_trendWatchTable.entry(deviceGuid);
    // Must be read before the insert, after which the entry has at least one watcher. It tells the
    // first watch, which adds an interviewer, from a further one, which may only adjust it.
    const bool hadWatchers = !entry.watchers.isEmpty();
    entry.watchers.insert(interactionGuid, period);
    if (!hadWatchers) {
        entry.interviewerPeriod = period;
        kernels().addDeviceTrendInterviewer(deviceGuid, pollingInterval(period));
        setTrendsWatched(deviceGuid, true);
    } else if (entry.minimumPeriod() < entry.interviewerPeriod) {
        // A watch only ever shortens the period.
        followMinimumPeriod(entry);
    }
    writeTrendLine(interactionGuid, deviceGuid, true);
}

void CTrendHandler::stopTrendWatch(const QUuid &interactionGuid, const QUuid &deviceGuid, bool writeLine)
{
    STrendWatchEntry *entry = m_trendWatchTable.find(deviceGuid);
    // An entry outlives its watchers, so one without watchers has no interviewer to remove.
    // Repeating the last stop therefore changes nothing and writes no line.
    if (!entry || entry->watchers.isEmpty())
        return;
    entry->watchers.remove(interactionGuid);
    if (entry->watchers.isEmpty()) {
        // The emptied entry stays in the table; the next watch finds it without watchers and adds
        // an interviewer again.
        entry->interviewerPeriod = 0;
        kernels().removeDeviceTrendInterviewer(deviceGuid);
        setTrendsWatched(deviceGuid, false);
    } else if (entry->minimumPeriod() != entry->interviewerPeriod) {
        // Here the period can also grow: with watchers at 200 and 1000 ms, the loss of the first
        // moves the interviewer from 200 to 1000.
        followMinimumPeriod(*entry);
    }
    if (writeLine)
        writeTrendLine(interactionGuid, deviceGuid, false);
}

// A new period of a watcher moves the interviewer either way.
void CTrendHandler::changeTrendPeriod(const QUuid &interactionGuid, const QUuid &deviceGuid, quint32 period)
{
    STrendWatchEntry *entry = m_trendWatchTable.find(deviceGuid);
    // A new period never begins a watch, so reachability is not asked again; it was checked when
    // the watch started.
    if (!entry || !entry->watchers.contains(interactionGuid))
        return;
    entry->watchers.insert(interactionGuid, period);
    // With watchers at 500 and 1000 ms, moving the first to 3000 makes the minimum 1000, and the
    // interviewer slows from 500 to 1000.
    if (entry->minimumPeriod() != entry->interviewerPeriod)
        followMinimumPeriod(*entry);
}

// Needs at least one watcher: without any, the minimum is NoWatcherPeriod, and the interviewer
// would be set to the longest interval instead of being removed.
void CTrendHandler::followMinimumPeriod(STrendWatchEntry &entry)
{
    entry.interviewerPeriod = entry.minimumPeriod();
    kernels().changeDeviceTrendInterviewer(entry.deviceGuid, pollingInterval(entry.interviewerPeriod));
}

// Entries of devices that left the project end like any other: the kernel
// manager ignores unknown devices and there is no flag to clear.
void CTrendHandler::removeTrendWatcher(const QUuid &interactionGuid)
{
    // The table has no index by client, so the walk covers all its devices. The stops write no
    // journal lines.
    for (const QUuid &deviceGuid : m_trendWatchTable.deviceGuids())
        stopTrendWatch(interactionGuid, deviceGuid, false);
}

// A device without a KVT-80 state has no texts: its watch is kept without a line.
void CTrendHandler::writeTrendLine(const QUuid &interactionGuid, const QUuid &deviceGuid, bool start) const
{
    QString device, brigade, work, field, cluster, well;
    if (deviceTexts(deviceGuid, device, brigade, work, field, cluster, well))
        return;
    const QString event = start ? QObject::tr("Start watching Trends. Device: %1, %2", "LogEvent")
                                : QObject::tr("Stop watching Trends. Device: %1, %2", "LogEvent");
    // Each arg() call takes its values together, so a "%1" inside a device or brigade text is not
    // replaced by a later value.
    const QString text = event.arg(device, codesJournalForm().arg(brigade, work, field, cluster, well));
    writeClientEvent(interactionGuid, CLogger::escaped(text));
}

// ------------------------------------------------------------ code 102

void CTrendHandler::processWatchTrendsJson(const QUuid &interactionGuid, COXTMessage *message)
{
    // The lists are appended to this same message below and read from index 0, so it must arrive
    // without parameters.
    if (message->parameterCount() != 0 || message->parameterWeb().isEmpty())
        return;
    const QJsonObject request = parseJsonText(message->parameterWeb().toUtf8()).object();
    const QJsonArray required = request.value(QLatin1String("RequiredGuids")).toArray();
    const QJsonArray unnecessary = request.value(QLatin1String("UnnecessaryGuids")).toArray();
    // One entry that is not a string refuses the whole request, before the message is changed.
    if (!allStrings(required) || !allStrings(unnecessary))
        return;
    // Rebuilds the request in the layout of code 28. One required and one unnecessary device give
    // six parameters: 1, device, 1000, 1, device, 0.
    message->appendParameter(int(required.size()));
    for (const QJsonValue &value : required) {
        message->appendParameter(QUuid(value.toString()));
        message->appendParameter(uint(kJsonWatchPeriodMs));
    }
    message->appendParameter(int(unnecessary.size()));
    for (const QJsonValue &value : unnecessary)
        message->appendParameter(QUuid(value.toString()));
    // The third count must be present even though JSON requests carry no new periods.
    message->appendParameter(int(0));
    processWatchTrends(interactionGuid, message);
}

// ------------------------------------------------------------ device texts

bool CTrendHandler::deviceTexts(const QUuid &deviceGuid, QString &deviceText, QString &brigadeText,
                                    QString &workText, QString &fieldText, QString &clusterText,
                                    QString &wellText)
{
    // Held until return, because the texts are made from objects inside the shared storage.
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    const COXTDevice *device = stuff ? system->device(deviceGuid) : nullptr;
    const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    // Leaves before any output is assigned, so the caller's strings keep what they held.
    if (!state)
        return true;
    const COXTSubdivision *subdivision = stuff->findSubdivision(device->subDivisionGuid());
    deviceText = deviceJournalText(state, subdivision);
    brigadeText = brigadeJournalText(subdivision, state->brigadeCode());
    workText = workJournalText(subdivision, state->workCode());
    geoJournalTexts(system->geoObjectsHolder(), state->fieldCode(), state->clusterCode(), state->wellCode(), fieldText,
                    clusterText, wellText);
    return false;
}

} // namespace OXTServer
