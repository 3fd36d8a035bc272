#pragma once

#include <QFile>
#include <QHash>
#include <QList>
#include <QQueue>
#include <QSet>
#include <QString>

#include "dispatcher/dispatcherhandler.h"

namespace OXTServer {

// Recorded files of a device's media archive fetched by a manager (code 40),
// sent a window of chunks at a time as the client acknowledges them. One
// window serves all the files a client has on their way, a few files of a
// client are sent at once and the next ones wait their turn without an open
// file, so that no client makes the service hold more for it by asking again.
class CMediaHandler : public CDispatcherHandler
{
public:
    // Chunks of one client queued at a time, whatever number of its files
    // are on their way.
    static constexpr int WindowChunks = 16;
    // Files of one client sent at once, taking turns in its window.
    static constexpr int SendingFilesPerClient = 2;
    // Files one client may have asked for and not yet received, those being
    // sent included; a request beyond it is answered as a missing file.
    static constexpr int RequestedFilesPerClient = 16;

    using CDispatcherHandler::CDispatcherHandler;
    ~CMediaHandler() override;

    THandler handlerFor(int code) override;
    void forgetInteraction(const QUuid &interactionGuid) override;

    // The client took what was queued for it: its transfers go on.
    void sendQueueDrained(const QUuid &interactionGuid);

private:
    struct SMediaRequest
    {
        uint requestId = 0;
        QUuid deviceGuid;
        QString fileName;
        quint8 camera = 0;
        QString path;
    };
    struct SMediaTransfer
    {
        SMediaRequest request;
        QFile file;
        qint64 size = 0;
        quint32 chunkCount = 0;
        quint32 nextChunk = 0;
    };
    // What one client has on its way: the files being sent, in turn, and
    // the requests waiting for one of them to end.
    struct SClientMedia
    {
        QList<SMediaTransfer *> sending;
        QQueue<SMediaRequest> waiting;
        int turn = 0;
    };

    void processGetMediaFile(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    // Finds the requested file; false when there is nothing to send (a file
    // that is not there answered 41 already, a device without a media folder
    // gets no answer).
    bool resolveRequest(const QUuid &interactionGuid, SMediaRequest &request) const;
    void refuse(const QUuid &interactionGuid, const SMediaRequest &request) const;
    // Opens the file and announces it; false (after 41) when it cannot be read.
    bool startTransfer(const QUuid &interactionGuid, SClientMedia &client, const SMediaRequest &request);
    void startWaitingTransfers(const QUuid &interactionGuid, SClientMedia &client);
    // One chunk of the transfer; true when the transfer is done with (its
    // last chunk went, or its file came up short).
    bool sendNextChunk(const QUuid &interactionGuid, SMediaTransfer *transfer);
    // Chunks of the client's files in turn, until the conversation holds a
    // window of packets.
    void sendMediaChunks(const QUuid &interactionGuid);
    int packetsOnTheirWay(const QUuid &interactionGuid) const;

    QHash<QUuid, SClientMedia> m_clients;
    // Conversations whose drained queue is answered by a call already posted.
    QSet<QUuid> m_mediaRefillsPosted;
};

} // namespace OXTServer
