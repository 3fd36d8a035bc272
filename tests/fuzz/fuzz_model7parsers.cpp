// Model 7 (and portable memory unit) sector answers: decompression, the
// walks of format 1 and format 2 sectors, record parsing and the filling of
// archive data from the records.

#include <QScopedPointer>

#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "fuzzsupport.h"
#include "kernels/kvt80model7decoder.h"
#include "siminstrument.h"
#include "simmodel7.h"

using namespace OXTCore;

namespace {

// Bit 0 of the first input byte decides the path: compressed bytes are unpacked and walked as a
// format 2 sector, others are walked as format 1 as they are. Each record the walker finds goes to
// the sink, which parses it and adds it to one archive data object shared by both walks. The same
// bytes are then probed for record starts, and no result is compared.
void walkSector(const QByteArray &bytes, bool compressedFormat)
{
    COXTKVT80Model7ArchiveSector sector;
    sector.setIndex(3);
    sector.setData(bytes);
    QScopedPointer<COXTKVT80ArchiveData> data(new COXTKVT80ArchiveData);
    int records = 0;
    auto sink = [&](const QByteArray &record, quint16 offset) {
        // The count runs on through both walks. Past the limit the sink only ignores records; it
        // cannot stop the walker.
        if (++records > bytes.size() + 1)
            return;
        SKVT80Model7Record parsed;
        // A record that parses but has no valid time is kept out of the archive data.
        if (CKVT80Model7ArchiveDecoder::parseRecord(record, parsed) && parsed.time.isValid())
            CKVT80Model7ArchiveDecoder::applyRecord(data.data(), parsed, 1, sector.index(), offset);
        // Runs for refused records too, so the time reader also meets bytes that parseRecord
        // turned down.
        CKVT80Model7ArchiveDecoder::recordTime(record);
    };
    if (compressedFormat)
        CKVT80Model7ArchiveDecoder::walkFormat2Sector(sector, sink);
    else
        CKVT80Model7ArchiveDecoder::walkFormat1Sector(sector, sink);
    // A second walk goes on from where the first stopped.
    if (compressedFormat)
        CKVT80Model7ArchiveDecoder::walkFormat2Sector(sector, sink);
    else
        CKVT80Model7ArchiveDecoder::walkFormat1Sector(sector, sink);
}

} // namespace

void fuzzInitialize() {}

// The first byte: bit 0 compressed (format 2) storage.
void fuzzOne(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const bool compressed = input.at(0) & 1;
    QByteArray bytes = input.mid(1);
    if (compressed) {
        QByteArray plain;
        if (!CKVT80Model7ArchiveDecoder::decompressSector(bytes, plain))
            return;
        bytes = plain;
    }
    walkSector(bytes, compressed);
    // Probes at most the first 64 offsets, with the last argument false at even ones and true at
    // odd ones.
    for (int at = 0; at < qMin(bytes.size(), 64); ++at)
        CKVT80Model7ArchiveDecoder::isValidRecordAt(bytes, at, at & 1);
}

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (int format : {1, 2}) {
        OXTSim::CSimInstrument instrument;
        OXTSim::CSimModel7 model(&instrument);
        model.buildRing(format, 4, 256, 2, false, QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
        // The leading byte must agree with the format the ring was built in, or fuzzOne would take
        // the wrong path.
        for (quint32 sector = 0; sector < 3; ++sector)
            seeds << (QByteArray(1, char(format == 2 ? 1 : 0)) + model.sectorBytes(sector));
    }
    seeds << (QByteArray(1, char(0)) + OXTSim::simModel7ChannelRecord(QDateTime(QDate(2026, 3, 14), QTime(9, 0)), 100, 200, true));
    return seeds;
}
