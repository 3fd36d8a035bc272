#pragma once

#include <QFile>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include "dispatcher/dispatcherhandler.h"

namespace OXTServer {

// One recorded file of a device's media archive fetched by a manager
// (code 40), sent a window of chunks at a time as the client acknowledges
// them.
class CMediaHandler : public CDispatcherHandler
{
public:
    using CDispatcherHandler::CDispatcherHandler;
    ~CMediaHandler() override;

    THandler handlerFor(int code) override;
    void forgetInteraction(const QUuid &interactionGuid) override;

    // The client took what was queued for it: its transfers go on.
    void sendQueueDrained(const QUuid &interactionGuid);

private:
    struct SMediaTransfer
    {
        uint requestId = 0;
        QUuid deviceGuid;
        quint8 camera = 0;
        QString fileName;
        QFile file;
        qint64 size = 0;
        quint32 chunkCount = 0;
        quint32 nextChunk = 0;
    };

    void processGetMediaFile(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void sendMediaChunks(const QUuid &interactionGuid);

    // The media files being sent, by the interaction they go to.
    QHash<QUuid, QList<SMediaTransfer *>> m_mediaTransfers;
    // Conversations whose drained queue is answered by a call already posted.
    QSet<QUuid> m_mediaRefillsPosted;
};

} // namespace OXTServer
