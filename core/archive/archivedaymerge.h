#pragma once

#include <QDataStream>

#include "archivedatablock.h"

namespace OXTCore {

class COXTKVT80ArchiveDataStream;

// What the stream-level merge did with the stored stream it met.
enum class EStoredStreamMerge {
    Matched,        // blocks matched by key: both merged, stored stream consumed
    CopiedStored,   // the stored stream copied unchanged
    WroteNew,       // the new stream's blocks written, the stored stream left unread
    Failed,         // the stored data is damaged
};

// Merges one stored stream body (count and blocks at in's position; the
// caller has written the Index) with one new stream.
EStoredStreamMerge mergeStoredArchiveDataStreams(QDataStream &out, QDataStream &in,
                                                 const COXTKVT80ArchiveDataStream *newStream,
                                                 const TKVT80ChannelMap &channelMap, bool storedIndexInArcRange,
                                                 bool upload, bool &matched);

// Interleaves the blocks of one stored stream with those of a new stream by
// Index; a block present on both sides keeps the stored copy. Without a new
// stream the stored blocks are copied. False when the stored data is damaged.
bool mergeStoredArchiveDataBlocks(QDataStream &out, QDataStream &in, const COXTKVT80ArchiveDataStream *newStream,
                                  const TKVT80ChannelMap &channelMap, quint64 storedIndexOffset,
                                  quint64 newIndexOffset);

// The Time (ms since midnight, 0 for null) of the first block of the stored
// stream at in's position; the position is put back.
int peekStoredStreamFirstBlockTime(QDataStream &in);

} // namespace OXTCore
