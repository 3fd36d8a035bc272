#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QUuid>
#include <QVector>
#include <functional>

#include "archive/archivedatablock.h"
#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"

namespace OXTCore {

// Texts of one channel code from the service's channel dictionary.
struct SKVT80ChannelText
{
    QByteArray name;
    QByteArray symbol;
    QByteArray measure;
};
// The dictionary lives with the service; it installs its lookup here. Without
// one every code is unknown.
using TKVT80ChannelLookup = std::function<bool(quint32 code, SKVT80ChannelText &text)>;
void setKVT80ChannelLookup(const TKVT80ChannelLookup &lookup);
bool lookupKVT80Channel(quint32 code, SKVT80ChannelText &text);
// The dictionary's texts of the code; a code it does not know is named by
// itself, "<" code ">", with no symbol or unit, so that charts and trends
// still tell the channels apart.
SKVT80ChannelText kvt80ChannelTextOrCode(quint32 code);

// How decoded records reach the pending archive store.
struct SKVT80Model7HandOver
{
    QUuid deviceGuid;
    QString serialHex;   // the Oracle export's key of the instrument
    bool exportCopy = true;      // the memory unit fills only the database copy
    bool saveArchiveData = true; // else due database data is dropped
    bool logAddInDb = true;      // "AddInDB" lines to the brigade's log
    bool writeInterviewLogs = true;
};

// One model 7 archive record, taken apart.
struct SKVT80Model7Record
{
    enum EKind { Ignored, Event, Channel, ExtendedChannel };

    EKind kind = Ignored;
    QDateTime time;
    quint8 channelCount = 0;
    bool signedValues = false;
    // Channel records.
    QVector<quint16> raws;
    QVector<quint8> modes;
    QVector<quint8> codes;
    quint16 status = 0;
    quint32 brigade = 0;
    quint32 work = 0;
    quint32 field = 0;
    quint32 cluster = 0;
    quint32 well = 0;
    // Event records.
    quint16 event = 0;
    quint16 tag1 = 0;
    quint32 tag2 = 0;
    quint16 tag3 = 0;
};

// The model 7 archive format: sector decompression, the incremental walks of
// format 1 and format 2 sectors, and the filling of archive data from records.
// The portable memory unit writes the same records.
class CKVT80Model7ArchiveDecoder
{
public:
    static constexpr int MinRecordLength = 24;
    enum EStorageFormat { PlainWithDeltas = 1, Compressed = 2 };

    // Called with each record to decode and its offset in the sector.
    using TRecordSink = std::function<void(const QByteArray &record, quint16 offset)>;

    static bool decompressSector(const QByteArray &input, QByteArray &output);

    // A record of at least 24 bytes lying within the data with a right
    // checksum (and the key flag when asked for).
    static bool isValidRecordAt(const QByteArray &data, int position, bool keyRequired);
    static QDateTime recordTime(const QByteArray &record);

    // Both go on from the sector's decode positions and move them on. True
    // when the records reached the end of the data.
    static bool walkFormat2Sector(COXTKVT80Model7ArchiveSector &sector, const TRecordSink &sink);
    static bool walkFormat1Sector(COXTKVT80Model7ArchiveSector &sector, const TRecordSink &sink);

    // False for a record that fits no layout or whose layout would reach past its bytes.
    static bool parseRecord(const QByteArray &bytes, SKVT80Model7Record &record);

    // The block of that class at the index, or a new one replacing whatever
    // was stored there; null only for a null stream.
    static COXTKVT80Model7ArchiveCommonDataBlock *commonBlock(COXTKVT80ArchiveDataStream *stream, quint64 index);
    static COXTKVT80Model7ArchiveEventsDataBlock *eventsBlock(COXTKVT80ArchiveDataStream *stream, quint64 index);
    static COXTKVT80Model7ArchiveCommonDataBlock *commonBlock(COXTKVT80ArchiveDataStream *stream, quint32 sector,
                                                              quint32 offset);
    static COXTKVT80Model7ArchiveEventsDataBlock *eventsBlock(COXTKVT80ArchiveDataStream *stream, quint32 sector,
                                                              quint32 offset);
    static void setBlockCodes(COXTKVT80ArchiveDataDayItem *day, COXTKVT80Model7ArchiveCommonDataBlock *block,
                              const SKVT80BlockCodes &codes);
    static void setBlockChannelValues(COXTKVT80ArchiveDataDayItem *day, COXTKVT80Model7ArchiveCommonDataBlock *block,
                                      const SKVT80Model7Record &record);
    static qint32 compactEvents(quint16 status);
    static QByteArray codeText(quint32 code) { return QByteArray::number(code); }

    // Writes the record into the archive data (its day, the pass's stream,
    // the block of sector and offset). False for an ignored record.
    static bool applyRecord(COXTKVT80ArchiveData *data, const SKVT80Model7Record &record, quint32 passIndex,
                            quint32 sector, quint32 offset);

    // Decodes the record into the device's pending data under the store's
    // lock, then hands what is due to the store and the export.
    static void decodeIntoPending(const QByteArray &bytes, quint32 passIndex, quint32 sector, quint16 offset,
                                  const SKVT80Model7HandOver &handOver);

private:
    static void handOverDue(const SKVT80Model7Record &record, quint32 sector, const SKVT80Model7HandOver &handOver);
    static bool decodeGroups(const QByteArray &input, int expected, QByteArray &output);
    static bool parseChannelArea(const QByteArray &bytes, int count, SKVT80Model7Record &record);
    static void parseCodes(const QByteArray &bytes, int count, bool extended, SKVT80Model7Record &record);
    static void parseEvent(const QByteArray &bytes, SKVT80Model7Record &record);
};

} // namespace OXTCore
