// Model 7 archive decoding speed: format 2 LZ decompression of whole
// sectors, and the record walk with decoding into archive data, in MB/s of
// plain sector bytes.

#include "archive/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kernels/kvt80model7decoder.h"
#include "simlz.h"
#include "simmodel7.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace OXTCore;

namespace {

constexpr int kSectors = 2000;
constexpr int kSectorSize = 512;

// Sectors as the instrument writes them: complete records whose compressed
// form fills the sector.
QVector<QByteArray> packedSectors(QVector<QByteArray> &plains)
{
    QVector<QByteArray> sectors;
    QDateTime time(QDate(2024, 3, 5), QTime(0, 0));
    for (int s = 0; s < kSectors; ++s) {
        QByteArray plain;
        QByteArray packed;
        for (quint16 raw = 0;; ++raw) {
            const QByteArray record = OXTSim::simModel7ChannelRecord(time, quint16(raw * 7 + s), raw, raw == 0);
            if (s == 0 || plain.size() < plains.first().size()) {
                const QByteArray longer = OXTSim::simLzCompress(plain + record);
                if (longer.size() > kSectorSize)
                    break;
                packed = longer;
            }
            plain += record;
            time = time.addSecs(1);
            if (s > 0 && plain.size() >= plains.first().size()) {
                packed = OXTSim::simLzCompress(plain);
                break;
            }
        }
        packed.append(QByteArray(kSectorSize - qMin(kSectorSize, packed.size()), '\0'));
        plains.append(plain);
        sectors.append(packed);
    }
    return sectors;
}

double mbPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9) : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QVector<QByteArray> plains;
    const QVector<QByteArray> sectors = packedSectors(plains);
    qint64 plainBytes = 0;
    for (const QByteArray &plain : plains)
        plainBytes += plain.size();

    QElapsedTimer clock;
    int failures = 0;
    clock.start();
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        for (int s = 0; s < sectors.size(); ++s) {
            QByteArray plain;
            if (!CKVT80Model7ArchiveDecoder::decompressSector(sectors.at(s), plain) || plain != plains.at(s))
                ++failures;
        }
    }
    const qint64 lzNs = clock.nsecsElapsed();

    COXTKVT80ArchiveData data;
    int records = 0;
    clock.restart();
    for (int s = 0; s < sectors.size(); ++s) {
        COXTKVT80Model7ArchiveSector sector;
        sector.setData(plains.at(s));
        CKVT80Model7ArchiveDecoder::walkFormat2Sector(sector, [&](const QByteArray &bytes, quint16 offset) {
            SKVT80Model7Record record;
            if (CKVT80Model7ArchiveDecoder::parseRecord(bytes, record)
                && CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, quint32(s), offset))
                ++records;
        });
    }
    const qint64 decodeNs = clock.nsecsElapsed();

    out << "sectors: " << sectors.size() << " of " << kSectorSize << " bytes, plain "
        << plainBytes / sectors.size() << " bytes each\n";
    out << "format 2 LZ decompression: " << QString::number(mbPerSecond(plainBytes * kRounds, lzNs), 'f', 1)
        << " MB/s (plain output), failures " << failures << "\n";
    out << "record walk and decoding: " << QString::number(mbPerSecond(plainBytes, decodeNs), 'f', 1)
        << " MB/s, " << records << " records\n";
    return failures == 0 ? 0 : 1;
}
