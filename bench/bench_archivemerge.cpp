// The storing path of one device-day: 16 channels sampled once a second,
// handed over in pieces of 409 600 accounted bytes, each piece merged into
// the stored blob as the SQLite store does it, against compressing the whole
// day once; decoding the final blob into blocks against zlib alone; the
// model 7 record walk against the LZ decompression of the same sectors; and
// a week of such days decoded into per-channel arrays for a chart; and a day
// of 86 400 and of 864 000 records decoded, time per record. Each
// figure comes with its baseline from the same run, as a ratio, since the
// machine may be shared.

#include "benchmemory.h"
#include "benchpairs.h"
#include "archive/archivechannelarrays.h"
#include "archive/kvt80archivedata.h"
#include "model7sectors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QTextStream>
#include <QtEndian>

#include <zlib.h>

#include <ctime>

using namespace OXTCore;

namespace {

constexpr int kChannels = 16;
constexpr int kSecondsPerDay = 86400;
constexpr qint64 kHandOverBytes = 409600;
constexpr int kRecordsPerAnalysis = 100;   // the pending store is checked after each analysis
constexpr int kModel7Sectors = 2000;
constexpr int kWeekDays = 7;
constexpr int kBestOf = 3;

COXTKVT80ArchiveDataDayItem *newDayItem()
{
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(QDate(2024, 3, 5));
    for (quint16 id = 0; id < kChannels; ++id) {
        auto *info = new COXTKVT80ArchiveDataChannelInfo;
        info->setId(id);
        info->setName("Channel_" + QByteArray::number(id));
        info->setSymbol("Ch_" + QByteArray::number(id));
        info->setMeasure("MPa");
        day->addArchiveDataChannelInfo(info);
    }
    auto *stream = new COXTKVT80ArchiveDataStream;
    stream->setIndex(1);
    day->addArchiveDataStream(stream);
    return day;
}

// One record a second; about three records fill a 512-byte sector.
COXTKVT80BaseArchiveDataBlock *record(int second)
{
    auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
    block->setIndex((quint64(second / 3) << 32) | quint64((second % 3) * 160));
    block->setTime(QTime::fromMSecsSinceStartOfDay(second * 1000));
    block->setCodes({"12", "3", "101", "7", "1234"});
    QVector<SKVT80Model14ChannelValue> values(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        values[c].channelId = quint16(c);
        values[c].packed = qint32(((1000 * c + (second * (c + 1)) % 5000) << 4) | 2);
    }
    block->setValues(values);
    return block;
}

double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds > 0 ? (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9) : 0.0;
}

QString fixed(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

// CPU time of this thread, in ns: on a shared machine the wall clock also
// counts the time the thread waited for a core.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One run of work, in ns.
template <class Work>
qint64 timedNs(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

// The shortest of kBestOf runs of work, in ns.
template <class Work>
qint64 bestOf(Work work)
{
    qint64 best = -1;
    for (int run = 0; run < kBestOf; ++run) {
        const qint64 ns = timedNs(work);
        best = best < 0 ? ns : qMin(best, ns);
    }
    return best;
}


// A stored day of kChannels channels and `records` parameter blocks spread
// evenly over the day, written as the stored form lays it out, compressed.
QByteArray storedDayOfRecords(int records)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto writeShort = [&out](const QByteArray &text) {
        out << quint8(text.size());
        out.writeRawData(text.constData(), text.size());
    };
    out << quint16(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        out << quint16(c);
        writeShort("Channel_" + QByteArray::number(c));
        writeShort("Ch_" + QByteArray::number(c));
        writeShort("MPa");
    }
    out << quint32(1) << quint32(1) << qint32(records);
    for (int r = 0; r < records; ++r) {
        out << quint64(r + 1) << quint8(3) << quint32(qint64(r) * kSecondsPerDay * 1000 / records);
        for (const char *code : {"12", "3", "101", "7", "1234"})
            writeShort(code);
        out << quint16(kChannels);
        for (int c = 0; c < kChannels; ++c)
            out << quint16(c) << qint32(((1000 * c + (r * (c + 1)) % 5000) << 4) | 2);
    }
    return qCompress(bytes, -1);
}

// Time per record of a day's decode into blocks and into per-channel arrays,
// at a day of one record a second and at ten times as many, each from the
// inflated row, against zlib's inflate of the same row; CPU time of this
// thread, in alternating pairs.
void decodePerRecord(QTextStream &out)
{
    double perRecordBefore[2] = {0, 0};
    for (const int records : {kSecondsPerDay, 10 * kSecondsPerDay}) {
        const QByteArray row = storedDayOfRecords(records);
        const QByteArray plain = qUncompress(row);
        QByteArray inflated(plain.size(), '\0');
        const auto cpuNs = [](auto work) {
            const qint64 start = threadCpuNs();
            work();
            return threadCpuNs() - start;
        };
        const auto inflate = [&] {
            return cpuNs([&] {
                uLongf size = uLongf(inflated.size());
                uncompress(reinterpret_cast<Bytef *>(inflated.data()), &size,
                           reinterpret_cast<const Bytef *>(row.constData()) + 4, uLong(row.size() - 4));
            });
        };
        int blocks = 0;
        qint64 deleteNs = -1;
        const OXTBench::SPairedTimes toBlocks = OXTBench::alternate(
            kBestOf,
            [&] {
                auto *decoded = new COXTKVT80ArchiveDataDayItem;
                const qint64 ns = cpuNs([&] { decoded->setChannelsData(1, plain, false); });
                blocks = decoded->stream(1) ? decoded->stream(1)->blockCount() : 0;
                const qint64 gone = cpuNs([&] { delete decoded; });
                deleteNs = deleteNs < 0 ? gone : qMin(deleteNs, gone);
                return ns;
            },
            inflate);
        qint64 readings = 0;
        const OXTBench::SPairedTimes toArrays = OXTBench::alternate(
            kBestOf,
            [&] {
                CArchiveChannelArrays arrays;
                const qint64 ns = cpuNs([&] { arrays.appendDay(1, plain, false, 0); });
                readings = 0;
                for (const SArchiveChannelArrays &channel : arrays.channels())
                    readings += channel.values.size();
                return ns;
            },
            inflate);
        const auto perRecord = [records](double ns) { return ns / records; };
        out << "a day of " << records << " records (" << plain.size() << " bytes, " << row.size()
            << " stored), ns of CPU a record: into blocks " << fixed(perRecord(toBlocks.bestA), 0) << " ("
            << blocks << " blocks; deleting them " << fixed(perRecord(double(deleteNs)), 0) << "), into arrays "
            << fixed(perRecord(toArrays.bestA), 0) << " (" << readings << " readings), inflating the row "
            << fixed(perRecord(toBlocks.bestB), 0) << "\n";
        out << "  decode / inflate: blocks " << fixed(toBlocks.medianRatio, 2) << ", arrays "
            << fixed(toArrays.medianRatio, 2) << " (medians of the pairs)\n";
        if (records > kSecondsPerDay) {
            out << "  a record at " << records << " / a record at " << kSecondsPerDay << ": blocks "
                << fixed(perRecord(toBlocks.bestA) / perRecordBefore[0], 2) << ", arrays "
                << fixed(perRecord(toArrays.bestA) / perRecordBefore[1], 2) << " (goal about 1)\n";
        }
        perRecordBefore[0] = perRecord(toBlocks.bestA);
        perRecordBefore[1] = perRecord(toArrays.bestA);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // bench_archivemerge records: only the decode at two sizes of a day.
    if (argc > 2 && qstrcmp(argv[1], "records") == 0) {
        // bench_archivemerge records blocks|arrays: the large day alone, for perf record.
        const QByteArray plain = qUncompress(storedDayOfRecords(10 * kSecondsPerDay));
        for (int i = 0; i < 20; ++i) {
            if (qstrcmp(argv[2], "blocks") == 0) {
                COXTKVT80ArchiveDataDayItem decoded;
                decoded.setChannelsData(1, plain, false);
            } else {
                CArchiveChannelArrays arrays;
                arrays.appendDay(1, plain, false, 0);
            }
        }
        return 0;
    }
    if (argc > 1 && qstrcmp(argv[1], "records") == 0) {
        decodePerRecord(out);
        out.flush();
        OXTBench::printPeakResident();
        return 0;
    }

    // Hand-over and merge, as the pending store and the SQLite store do it:
    // the stored row in, the merged and compressed row out; against
    // compressing the whole day once, in alternating pairs.
    QByteArray stored;
    qint64 bytesMerged = 0;
    int pieces = 0;
    QScopedPointer<COXTKVT80ArchiveDataDayItem> whole(newDayItem());
    for (int second = 0; second < kSecondsPerDay; ++second)
        whole->stream(1)->addArchiveDataBlock(record(second));
    const QByteArray plainDay = whole->channelsData(false);
    QByteArray once;
    // bench_archivemerge decode: decoding the day written once alone, for
    // perf record.
    if (argc > 1 && qstrcmp(argv[1], "decode") == 0) {
        const QByteArray row = qCompress(plainDay, -1);
        for (int i = 0; i < 40; ++i) {
            COXTKVT80ArchiveDataDayItem decoded;
            decoded.setChannelsData(1, row, true);
        }
        return 0;
    }
    const auto storeInPieces = [&] {
        stored.clear();
        bytesMerged = 0;
        pieces = 0;
        qint64 mergeNs = 0;
        QScopedPointer<COXTKVT80ArchiveDataDayItem> piece(newDayItem());
        auto handOver = [&] {
            QElapsedTimer timer;
            timer.start();
            stored = piece->getChannelsData(0, 1, stored, true, true);
            mergeNs += timer.nsecsElapsed();
            bytesMerged += piece->dataSize();
            ++pieces;
            piece.reset(newDayItem());
        };
        for (int second = 0; second < kSecondsPerDay; ++second) {
            piece->stream(1)->addArchiveDataBlock(record(second));
            if ((second + 1) % kRecordsPerAnalysis == 0 && piece->dataSize() >= kHandOverBytes)
                handOver();
        }
        if (piece->stream(1)->blockCount() > 0)
            handOver();
        return mergeNs;
    };
    const OXTBench::SPairedTimes storing = OXTBench::alternate(
        kBestOf, storeInPieces, [&] { return timedNs([&] { once = qCompress(whole->channelsData(false), -1); }); });
    const qint64 mergeNs = qint64(storing.bestA);
    const qint64 onceNs = qint64(storing.bestB);

    out << "device-day: " << kChannels << " channels x " << kSecondsPerDay << " s, accounted "
        << whole->dataSize() << " bytes, blob " << plainDay.size() << " bytes\n";
    out << "stored in " << pieces << " hand-overs (merge and compress each): " << mergeNs / 1000000
        << " ms, final row " << stored.size() << " bytes\n";
    out << "compressing the whole day once: " << onceNs / 1000000 << " ms, " << once.size() << " bytes\n";
    out << "  hand-overs / compressing once: " << fixed(storing.medianRatio, 2)
        << " (median of the pairs; goal <= 3)\n";
    out << "stored row reads back as the day written once: " << (qUncompress(stored) == plainDay ? "yes" : "no")
        << "\n";

    // Decoding the final row into objects, against zlib's own decompression,
    // in alternating pairs.
    int blocks = 0;
    QByteArray inflated(plainDay.size(), '\0');
    uLongf inflatedSize = uLongf(inflated.size());
    int zlibResult = Z_OK;
    const OXTBench::SPairedTimes decoding = OXTBench::alternate(
        kBestOf,
        [&] {
            COXTKVT80ArchiveDataDayItem decoded;
            QElapsedTimer clock;
            clock.start();
            decoded.setChannelsData(1, stored, true);
            const qint64 ns = clock.nsecsElapsed();
            blocks = decoded.stream(1) ? decoded.stream(1)->blockCount() : 0;
            return ns;
        },
        [&] {
            return timedNs([&] {
                inflatedSize = uLongf(inflated.size());
                zlibResult = uncompress(reinterpret_cast<Bytef *>(inflated.data()), &inflatedSize,
                                        reinterpret_cast<const Bytef *>(stored.constData()) + 4,
                                        uLong(stored.size() - 4));
            });
        });
    const double decodeMbs = megabytesPerSecond(plainDay.size(), qint64(decoding.bestA));
    const double zlibMbs = megabytesPerSecond(qint64(inflatedSize), qint64(decoding.bestB));
    out << "decode of the stored row into blocks: " << fixed(decodeMbs) << " MB/s (" << blocks
        << " blocks; the objects' deletion not counted), zlib uncompress of the same row: " << fixed(zlibMbs)
        << " MB/s" << (zlibResult == Z_OK ? "" : " (zlib error)") << "\n";
    // Rates of the same bytes: the inverse of the times' ratio.
    out << "  decode / zlib: " << fixed(1.0 / qMax(0.001, decoding.medianRatio), 2)
        << " (median of the pairs; goal >= 0.6)\n";

    // The model 7 record walk, against the LZ decompression of the same
    // sectors, in alternating pairs.
    QVector<QByteArray> plains;
    const QVector<QByteArray> sectors = OXTBench::model7PackedSectors(kModel7Sectors, plains);
    qint64 sectorBytes = 0;
    for (const QByteArray &plain : qAsConst(plains))
        sectorBytes += plain.size();
    int records = 0;
    const OXTBench::SPairedTimes walking = OXTBench::alternate(
        kBestOf,
        [&] {
            return timedNs([&] {
                COXTKVT80ArchiveData data;
                records = OXTBench::walkModel7Sectors(plains, data);
            });
        },
        [&] {
            return timedNs([&] {
                for (const QByteArray &sector : sectors) {
                    QByteArray plain;
                    CKVT80Model7ArchiveDecoder::decompressSector(sector, plain);
                }
            });
        });
    const double walkMbs = megabytesPerSecond(sectorBytes, qint64(walking.bestA));
    const double lzMbs = megabytesPerSecond(sectorBytes, qint64(walking.bestB));
    out << "model 7 record walk and decoding: " << fixed(walkMbs) << " MB/s (" << records
        << " records), LZ decompression of the same sectors: " << fixed(lzMbs) << " MB/s\n";
    out << "  walk / LZ: " << fixed(1.0 / qMax(0.001, walking.medianRatio), 3) << " (median of the pairs)\n";

    // A week of such days, from stored rows to per-channel arrays.
    const QDate monday(2024, 3, 4);
    int channels = 0;
    qint64 readings = 0;
    qint64 weekCpuNs = -1;
    const qint64 weekNs = bestOf([&] {
        const qint64 cpuStart = threadCpuNs();
        CArchiveChannelArrays arrays;
        arrays.expectDays(kWeekDays);
        for (int d = 0; d < kWeekDays; ++d)
            arrays.appendDay(1, stored, true, double(QDateTime(monday.addDays(d), QTime(0, 0)).toMSecsSinceEpoch()));
        channels = arrays.channels().size();
        readings = 0;
        for (const SArchiveChannelArrays &channel : arrays.channels())
            readings += channel.values.size();
        const qint64 cpu = threadCpuNs() - cpuStart;
        weekCpuNs = weekCpuNs < 0 ? cpu : qMin(weekCpuNs, cpu);
    });
    out << "a week of 16 channels, from stored blobs to per-channel arrays: " << weekCpuNs / 1000000
        << " ms of CPU on one core, " << weekNs / 1000000 << " ms wall (" << channels << " channels, " << readings
        << " readings; goal < 1000 ms)\n";
    decodePerRecord(out);
    out.flush();
    OXTBench::printPeakResident();
    return 0;
}
