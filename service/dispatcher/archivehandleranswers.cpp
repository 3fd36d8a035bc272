// The archive store's answers turned into replies: the stored days completed
// with the days still waiting for the store, and the media files of the days.

#include "archivehandler.h"

#include <QReadLocker>
#include <QSet>

#include "archive/kvt80archivedata.h"
#include "dispatcher/accountscopedview.h"
#include "dispatcher/devicemediafolder.h"
#include "archive/pendingarchivestorage.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/interactionaccountregistry.h"
#include "model/mediainfo.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/mediafolders.h"
#include "serverreplyfactory.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// The version passed with the stored bytes whenever a pending day is merged into a stored one, for
// channels and codes alike, so both merges read their input the same way.
constexpr int kStoredVersion = 1;

// Pending days are matched to the client's dateList as text, so this form has to equal the list's
// entries exactly: 5 March 2024 becomes "2024-03-05" and would not match "2024-3-5".
// buildMediaInfo parses the list with the same pattern.
QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// ------------------------------------------------------------ pending days

// The pending data of the device, under the pending store's lock.
const COXTKVT80ArchiveData *pendingDataOf(const QUuid &deviceGuid)
{
    // Null when the device has nothing pending; callers test for it. The pointer leads into the
    // pending store, so it may be used only while the caller still holds the lock.
    return objectCast<COXTKVT80ArchiveData>(
        COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase().value(deviceGuid, nullptr));
}

// Completes one day of the answer in place. The caller holds the pending store's lock, since day
// belongs to that store.
void addPendingChannelsDay(COXTDBKVT80ArchiveChannelsInfo *info, const COXTKVT80ArchiveDataDayItem *day,
                           int sourceType)
{
    COXTDBKVT80ArchiveChannelsDateItem *item = info->getDateItem(day->date());
    if (!item) {
        // A day the store does not hold yet is the pending day alone.
        item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(day->date());
        item->setData(day->channelsData(true));
        info->insertDateItem(item);
        return;
    }
    // A null result leaves the stored bytes as they were. The test is isNull and not isEmpty, so
    // an empty but non-null result would replace them.
    const QByteArray merged = day->getChannelsData(sourceType, kStoredVersion, item->getData(), true, true);
    if (!merged.isNull())
        item->setData(merged);
}

// filter: only the days of dateList (all when it is empty).
void addPendingChannelsDays(COXTDBKVT80ArchiveChannelsInfo *info, const QStringList &dateList, bool filter)
{
    // Without a pending store there is no lock, and the answer goes out with the stored days
    // alone. The null check on info lets channelsAnswered pass its second info unchecked.
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!info || !lock)
        return;
    // Held to the end of the function, because data and each day in the loop point into the
    // pending store.
    QReadLocker locker(lock);
    const COXTKVT80ArchiveData *data = pendingDataOf(info->deviceGuid());
    if (!data)
        return;
    for (const COXTKVT80ArchiveDataDayItem *day : data->dayItems()) {
        // With dateList holding only "2024-05-01", a pending 2 May is skipped. With an empty list
        // or filter off, each non-null day passes.
        if (!day || (filter && !dateList.isEmpty() && !dateList.contains(dayText(day->date()))))
            continue;
        addPendingChannelsDay(info, day, data->sourceType());
    }
}

// Dereferences each entry unchecked, so null entries must be gone from the list; codesAnswered
// runs keepVisibleInfos first for that reason.
COXTDBKVT80ArchiveCodesInfo *codesInfoOf(const QList<COXTDBKVT80ArchiveCodesInfo *> &infos, const QUuid &deviceGuid)
{
    for (COXTDBKVT80ArchiveCodesInfo *info : infos) {
        if (info->deviceGuid() == deviceGuid)
            return info;
    }
    return nullptr;
}

COXTDBKVT80ArchiveCodesDateItem *newCodesItem(const COXTKVT80ArchiveDataDayItem *day)
{
    auto *item = new COXTDBKVT80ArchiveCodesDateItem;
    item->setDate(day->date());
    item->setData(day->codesData(true));
    return item;
}

// Three cases: the device has no info yet, the info lacks this day, or both exist and the bytes
// are merged. The list is taken by reference because the first case appends to it, so a device
// with nothing but pending days still appears in the answer.
void addPendingCodesDay(QList<COXTDBKVT80ArchiveCodesInfo *> &infos, const QUuid &deviceGuid,
                        const COXTKVT80ArchiveDataDayItem *day)
{
    COXTDBKVT80ArchiveCodesInfo *info = codesInfoOf(infos, deviceGuid);
    if (!info) {
        info = new COXTDBKVT80ArchiveCodesInfo;
        info->setDeviceGuid(deviceGuid);
        info->insertDateItem(newCodesItem(day));
        infos.append(info);
        return;
    }
    COXTDBKVT80ArchiveCodesDateItem *item = info->getDateItem(day->date());
    if (!item) {
        info->insertDateItem(newCodesItem(day));
        return;
    }
    // As with channels, a null merge keeps the stored codes.
    const QByteArray merged = day->getCodesData(kStoredVersion, item->getData(), true, true);
    if (!merged.isNull())
        item->setData(merged);
}

void addPendingCodesDays(QList<COXTDBKVT80ArchiveCodesInfo *> &infos, const QSet<QUuid> &visible,
                         const QDate &begin, const QDate &end)
{
    // No pending store means nothing to add; the stored infos stay as they are.
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return;
    QReadLocker locker(lock);
    // Both bounds must be valid for the range to apply; if either is invalid, all pending days of
    // the visible devices are added. Both ends are inclusive: for 1 May to 3 May, 3 May is added
    // and 4 May is not.
    const bool range = begin.isValid() && end.isValid();
    const auto &pending = COXTKVT80PendingArchiveStorage::instance()->pendingForDatabase();
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        const auto *data = objectCast<COXTKVT80ArchiveData>(it.value());
        // The pending store is walked whole, so its devices need the same visibility check that
        // the stored infos went through.
        if (!data || !visible.contains(it.key()))
            continue;
        for (const COXTKVT80ArchiveDataDayItem *day : data->dayItems()) {
            if (day && (!range || (day->date() >= begin && day->date() <= end)))
                addPendingCodesDay(infos, it.key(), day);
        }
    }
}

// ------------------------------------------------------------ visibility

// The devices the interaction's account may see; false when its
// subdivision is gone or the project lacks its holders.
bool visibleDevices(const QUuid &interactionGuid, QSet<QUuid> &visible)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTStuffHolder *stuff = system ? system->stuffHolder() : nullptr;
    const COXTDeviceHolder *devices = system ? system->deviceHolder() : nullptr;
    if (!stuff || !devices)
        return false;
    // A null scope skips the subdivision lookup; a non-null one must still exist in the project,
    // or the caller gets false.
    const QUuid scope = CInteractionAccountRegistry::instance()->subdivisionGuid(interactionGuid);
    if (!scope.isNull() && !stuff->findSubdivision(scope))
        return false;
    for (const COXTDevice *device : devices->devices()) {
        if (device && isDeviceInScope(stuff, scope, device))
            visible.insert(device->objectGuid());
    }
    // True even when no device is in scope: the client then gets an empty answer, while false
    // makes codesAnswered send none.
    return true;
}

void keepVisibleInfos(QList<COXTDBKVT80ArchiveCodesInfo *> &infos, const QSet<QUuid> &visible)
{
    // Runs backwards so that removeAt shifts only entries already checked. A removed info is
    // deleted here, as the list owns it; null entries are dropped too.
    for (int i = infos.size() - 1; i >= 0; --i) {
        COXTDBKVT80ArchiveCodesInfo *info = infos.at(i);
        if (!info || !visible.contains(info->deviceGuid())) {
            delete info;
            infos.removeAt(i);
        }
    }
}

// ------------------------------------------------------------ media files

struct SMediaFile
{
    // One parsed media file; first and last are the days it touches, both inclusive.
    QString name;
    quint8 camera = 0;
    QDate first;
    QDate last;
};

// A file below <device>/<camera>/ whose name the media name parser accepts.
bool readMediaFile(const QString &path, SMediaFile &file)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return false;
    bool cameraOk = false;
    // The camera is the folder directly above the file: a path ending in "2/name" gives camera 2.
    // Numbers above 255 are refused, because the cast to quint8 below would turn 256 into 0.
    const uint camera = parts.at(parts.size() - 2).toUInt(&cameraOk, 10);
    QDateTime start;
    uint seconds = 0;
    if (!cameraOk || camera > 0xFF || !parseMediaFileName(parts.last(), start, seconds))
        return false;
    file.name = parts.last();
    file.camera = quint8(camera);
    file.first = start.date();
    // The end is start plus length, so a file from 23:30 lasting 1800 seconds ends at 00:00 and
    // counts for the next day as well.
    file.last = start.addSecs(qint64(seconds)).date();
    return true;
}

// Finds or creates the entry for the date, then appends without looking for duplicates;
// buildMediaInfo relies on that for its repeated listings.
void addMediaItem(COXTMediaInfo *info, const QDate &date, const SMediaFile &file)
{
    COXTMediaInfoDateItem *dateItem = info->dateItem(date);
    if (!dateItem) {
        dateItem = new COXTMediaInfoDateItem;
        dateItem->setDate(date);
        info->insertDateItem(dateItem);
    }
    auto *item = new COXTMediaInfoItem;
    item->setFilename(file.name);
    item->setCameraNumber(file.camera);
    dateItem->appendItem(item);
}

// For each requested date in turn, each file that covers it is listed under
// every date it covers: a file from 23:30 to 00:30 asked for on both its days
// is listed twice under each, as the managers that read this answer expect.
COXTMediaInfo *buildMediaInfo(const QUuid &deviceGuid, const QStringList &dateList)
{
    // The result is never null: when the device's folder can't be determined or found, it carries
    // the device guid and no files.
    auto *info = new COXTMediaInfo;
    info->setDeviceGuid(deviceGuid);
    SDeviceMediaFolder folder;
    if (!deviceMediaFolder(deviceGuid, folder))
        return info;
    const QString deviceFolder = OXTPlatform::findMediaFolder(folder.root, folder.serialHex);
    if (deviceFolder.isEmpty())
        return info;
    QList<SMediaFile> files;
    // The folder is read once, before the loop over dates, and files that readMediaFile refuses
    // are left out.
    for (const QString &path : recursiveFileList(deviceFolder)) {
        SMediaFile file;
        if (readMediaFile(path, file))
            files.append(file);
    }
    for (const QString &text : dateList) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        for (const SMediaFile &file : qAsConst(files)) {
            // Text that doesn't parse gives an invalid date, which matches no file.
            if (!date.isValid() || date < file.first || date > file.last)
                continue;
            // Runs over the file's days, not the requested ones: a file from 1 May 23:30 to 2 May
            // 00:30, asked for on 2 May only, is also listed under 1 May.
            for (QDate d = file.first; d <= file.last; d = d.addDays(1))
                addMediaItem(info, d, file);
        }
    }
    return info;
}

} // namespace

// ------------------------------------------------------------ slots

void CArchiveHandler::codesAnswered(const QUuid &interactionGuid, uint clientDbRequestId, const QDate &beginDate,
                                    const QDate &endDate, QList<COXTDBKVT80ArchiveCodesInfo *> archiveCodesInfos)
{
    QSet<QUuid> visible;
    if (!visibleDevices(interactionGuid, visible)) {
        // No reply is sent on this path, so the infos are freed here.
        qDeleteAll(archiveCodesInfos);
        return;
    }
    // Filtering comes before the pending days are added: it removes the null entries that the
    // lookup by device would dereference, and spares merging days that would be dropped.
    keepVisibleInfos(archiveCodesInfos, visible);
    addPendingCodesDays(archiveCodesInfos, visible, beginDate, endDate);
    QList<COXTObject *> objects;
    for (COXTDBKVT80ArchiveCodesInfo *info : qAsConst(archiveCodesInfos))
        objects.append(info);
    sendToOne(createArchiveCodesMessage(clientDbRequestId, objects), interactionGuid, true);
}

void CArchiveHandler::channelsAnswered(const QUuid &interactionGuid, uint clientDbRequestId,
                                       const QStringList &dateList,
                                       COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
                                       COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo2)
{
    // The first info names the device for the media search, so without it there is no reply and
    // the second is freed.
    if (!archiveChannelsInfo) {
        delete archiveChannelsInfo2;
        return;
    }
    addPendingChannelsDays(archiveChannelsInfo, dateList, true);
    addPendingChannelsDays(archiveChannelsInfo2, dateList, true);
    // The pending store's lock was released when the calls above returned, so the scan of the
    // media folder doesn't keep writers of that store waiting.
    COXTMediaInfo *media = buildMediaInfo(archiveChannelsInfo->deviceGuid(), dateList);
    sendToOne(createArchiveChannelsMessage(clientDbRequestId, archiveChannelsInfo, archiveChannelsInfo2, media),
              interactionGuid, true);
}

void CArchiveHandler::channelsForExportAnswered(const QUuid &interactionGuid, uint clientDbRequestId,
                                                const QStringList &dateList,
                                                COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo)
{
    // A null info ends the request without a reply. Unlike channelsAnswered, this answer carries
    // one info and no media list.
    if (!archiveChannelsInfo)
        return;
    addPendingChannelsDays(archiveChannelsInfo, dateList, true);
    sendToOne(createArchiveChannelsForExportMessage(clientDbRequestId, archiveChannelsInfo), interactionGuid, true);
}

void CArchiveHandler::channelsForSelectEventsAnswered(const QUuid &interactionGuid, uint clientDbRequestId,
                                                      COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo)
{
    if (!archiveChannelsInfo)
        return;
    // No date list comes with this answer, so the filter is off and all pending days of the device
    // are merged in.
    addPendingChannelsDays(archiveChannelsInfo, QStringList(), false);
    sendToOne(createArchiveChannelsForSelectEventsMessage(clientDbRequestId, archiveChannelsInfo), interactionGuid,
              true);
}

} // namespace OXTServer
