// Model 7 archive decoding speed: format 2 LZ decompression of whole
// sectors, and the record walk with decoding into archive data, in MB/s of
// plain sector bytes.

#include "benchmemory.h"
#include "model7sectors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace OXTCore;

namespace {

// Packed sectors and their expected plain bytes are built first, outside the timing. One timed
// pass unpacks the sectors over several rounds and checks the output; a second walks the expected
// plain bytes once, so its figure holds no LZ cost. Only mismatches in the first pass decide the
// exit code.
constexpr int kSectors = 2000;
constexpr int kSectorSize = OXTBench::kModel7SectorSize;

double mbPerSecond(qint64 bytes, qint64 nanoseconds)
{
    // A zero interval gives 0 instead of a division by zero; 1048576 bytes in 500000000 ns give
    // 2.0.
    return nanoseconds > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9) : 0.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QVector<QByteArray> plains;
    const QVector<QByteArray> sectors = OXTBench::model7PackedSectors(kSectors, plains);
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
            // The comparison runs inside the timed loop, so its cost is part of the LZ figure. A
            // sector that fails in every round adds 20 to the count.
            if (!CKVT80Model7ArchiveDecoder::decompressSector(sectors.at(s), plain) || plain != plains.at(s))
                ++failures;
        }
    }
    const qint64 lzNs = clock.nsecsElapsed();

    COXTKVT80ArchiveData data;
    clock.restart();
    const int records = OXTBench::walkModel7Sectors(plains, data);
    const qint64 decodeNs = clock.nsecsElapsed();

    out << "sectors: " << sectors.size() << " of " << kSectorSize << " bytes, plain "
        << plainBytes / sectors.size() << " bytes each\n";
    // The bytes are multiplied by the rounds because the clock covered all of them.
    out << "format 2 LZ decompression: " << QString::number(mbPerSecond(plainBytes * kRounds, lzNs), 'f', 1)
        << " MB/s (plain output), failures " << failures << "\n";
    out << "record walk and decoding: " << QString::number(mbPerSecond(plainBytes, decodeNs), 'f', 1)
        << " MB/s, " << records << " records\n";
    out.flush();
    OXTBench::printPeakResident();
    return failures == 0 ? 0 : 1;
}
