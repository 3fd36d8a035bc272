#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

#include "archive/dbarchiveinfo.h"
#include "dispatcher/dispatcherhandler.h"

namespace OXTServer {

// The archive: codes and channel data of recorded days asked of the store
// (codes 29, 31, 54, 59) and its answers, days and brigades deleted (48, 49),
// the codes of a recorded day changed (61), and the journal lines of archive
// requests and deletions (58, 62).
class CArchiveHandler : public CDispatcherHandler
{
public:
    using CDispatcherHandler::CDispatcherHandler;

    THandler handlerFor(int code) override;
    void forgetInteraction(const QUuid &interactionGuid) override;

    // The store's answers, each turned into a reply to the client that
    // asked; these own the infos they receive.
    void codesAnswered(const QUuid &interactionGuid, uint clientDbRequestId, const QDate &beginDate,
                       const QDate &endDate, QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> archiveCodesInfos);
    void channelsAnswered(const QUuid &interactionGuid, uint clientDbRequestId, const QStringList &dateList,
                          OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo,
                          OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo2);
    void channelsForExportAnswered(const QUuid &interactionGuid, uint clientDbRequestId, const QStringList &dateList,
                                   OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo);
    void channelsForSelectEventsAnswered(const QUuid &interactionGuid, uint clientDbRequestId,
                                         OXTCore::COXTDBKVT80ArchiveChannelsInfo *archiveChannelsInfo);
    // Rewrites the stored channels row (in the byte order of its version) with
    // the client's code change and hands it back to the store.
    void changeCodes(const QUuid &interactionGuid, int deviceId, const QUuid &deviceGuid, const QDate &date,
                     const QByteArray &compressData, int version);
    // The store holds no channels row of the re-coded day: the change stands
    // when it applied to the day waiting for the store, else the client is told.
    void codesChangedWithoutStoredDay(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date);
    // The store's devices whose days hold a deleted brigade's code: the
    // brigade's notices go out.
    void brigadeDevicesAnswered(uint requestId, const QString &brigade, const QList<QUuid> &deviceGuids);

private:
    void processGetArchiveCodes(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetArchiveChannels(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetArchiveChannelsForExport(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processGetArchiveChannelsForSelectEvents(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void requestArchiveChannels(const QUuid &interactionGuid, const OXTCore::COXTMessage *message, bool forExport);
    SHandlerOutcome processDeleteDayData(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processDeleteBrigadeData(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processChangeCodes(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processArchiveRequestLog(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processDeleteArchiveLog(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // The device is in the sender's reach, or (for a deletion) no longer in the project at all.
    static bool deviceDataReachable(const QUuid &interactionGuid, const QUuid &deviceGuid);
    // The subdivisions whose sessions hear of a deletion: the device's (none
    // but the top level for a device that left the project).
    static QList<QUuid> deviceAudience(const QUuid &deviceGuid);
    // The subdivisions of the devices, as deviceAudience; the caller holds
    // the storage's lock.
    static void addDeviceSubdivisions(const QList<QUuid> &deviceGuids, QList<QUuid> &audience);
    // What the service holds in memory of a brigade code: the subdivisions of
    // its brigades in the directory, and of the devices whose instrument
    // reports it now, whose days waiting for the store hold it, or whose
    // days the sender deleted since its last brigade deletion.
    QList<QUuid> brigadeAudienceInMemory(const QUuid &interactionGuid, const QString &brigade) const;
    // Sends the notice to those sessions and deletes it.
    void sendNotice(OXTCore::COXTMessage *notice, const QList<QUuid> &audience) const;

    // A brigade deletion waiting for the store's devices of the code.
    struct SBrigadeNotice
    {
        QUuid sender;
        // The sender's subdivision when it asked; null for an unbound account.
        QUuid senderScope;
        QList<QUuid> audience;
        // The notice with the broadcast flag, and the received message with
        // its bare code; either may be null.
        QSharedPointer<OXTCore::COXTMessage> notice;
        QSharedPointer<OXTCore::COXTMessage> forwarded;
    };
    // One query of the store per brigade code at a time: deletions of a code
    // already asked for join that query. By request id, and the request id
    // of each code asked for.
    QHash<uint, QList<SBrigadeNotice>> m_brigadeNotices;
    QHash<QString, uint> m_brigadeQueries;
    uint m_lastBrigadeQuery = 0;
    // The devices whose days each session deleted without a notice (a plain
    // 48) since its last brigade deletion: the managers delete a brigade's
    // days one by one so before they announce the brigade, and the store no
    // longer holds the code then.
    QHash<QUuid, QSet<QUuid>> m_deletedDayDevices;

    struct SCodeChange
    {
        QStringList fromCodes;
        QStringList toCodes;
    };
    // The last code change each interaction asked for (code 61).
    QHash<QUuid, SCodeChange> m_codeChanges;
    // Code changes on their way through the store, by interaction, device and
    // day, in the order asked: whether each applied to a day waiting for the
    // store.
    QHash<QString, QList<bool>> m_codeChangesUnderway;
    static QString codeChangeKey(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date);
    void rewritePendingCodes(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date,
                             const QStringList &fromCodes, const QStringList &toCodes);
    bool takeCodeChangeUnderway(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date);
    void tellCodesNotChanged(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date,
                             const QString &reason) const;
};

} // namespace OXTServer
