// The storing path of one device-day: 16 channels sampled once a second,
// handed over in pieces of 409 600 accounted bytes, each piece merged into
// the stored blob (decompress, merge, recompress), against compressing the
// whole day once; then decoding the final blob against zlib alone.

#include "archive/kvt80archivedata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <zlib.h>

using namespace OXTCore;

namespace {

constexpr int kChannels = 16;
constexpr int kSecondsPerDay = 86400;
constexpr qint64 kHandOverBytes = 409600;
constexpr int kRecordsPerAnalysis = 100;   // the pending store is checked after each analysis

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // Hand-over and merge, as the pending store and the SQLite store do it.
    QByteArray stored;
    qint64 mergeNs = 0;
    qint64 bytesCompressed = 0;
    int pieces = 0;
    QScopedPointer<COXTKVT80ArchiveDataDayItem> whole(newDayItem());
    QScopedPointer<COXTKVT80ArchiveDataDayItem> piece(newDayItem());
    auto handOver = [&] {
        QElapsedTimer timer;
        timer.start();
        const QByteArray plain = piece->getChannelsData(0, 1, stored, true, false);
        stored = qCompress(plain, -1);
        mergeNs += timer.nsecsElapsed();
        bytesCompressed += plain.size();
        ++pieces;
        piece.reset(newDayItem());
    };
    for (int second = 0; second < kSecondsPerDay; ++second) {
        piece->stream(1)->addArchiveDataBlock(record(second));
        whole->stream(1)->addArchiveDataBlock(record(second));
        if ((second + 1) % kRecordsPerAnalysis == 0 && piece->dataSize() >= kHandOverBytes)
            handOver();
    }
    if (piece->stream(1)->blockCount() > 0)
        handOver();

    QElapsedTimer timer;
    timer.start();
    const QByteArray plainDay = whole->channelsData(false);
    const QByteArray once = qCompress(plainDay, -1);
    const qint64 onceNs = timer.nsecsElapsed();

    out << "device-day: " << kChannels << " channels x " << kSecondsPerDay << " s, accounted "
        << whole->dataSize() << " bytes, blob " << plainDay.size() << " bytes\n";
    out << "merged in " << pieces << " pieces: " << mergeNs / 1000000 << " ms, " << bytesCompressed
        << " bytes compressed, final blob " << stored.size() << " bytes\n";
    out << "compressed once: " << onceNs / 1000000 << " ms, " << plainDay.size() << " bytes compressed, blob "
        << once.size() << " bytes\n";
    out << "merged blob equals the day compressed once: "
        << (qUncompress(stored) == plainDay ? "yes" : "no") << "\n";

    // Decoding the final blob into objects, against zlib's own decompression.
    timer.restart();
    COXTKVT80ArchiveDataDayItem decoded;
    decoded.setChannelsData(1, stored, true);
    const qint64 decodeNs = timer.nsecsElapsed();

    QByteArray inflated(plainDay.size(), '\0');
    uLongf inflatedSize = uLongf(inflated.size());
    timer.restart();
    const int zlibResult = uncompress(reinterpret_cast<Bytef *>(inflated.data()), &inflatedSize,
                                      reinterpret_cast<const Bytef *>(stored.constData()) + 4, uLong(stored.size() - 4));
    const qint64 zlibNs = timer.nsecsElapsed();

    out << "decode: " << QString::number(megabytesPerSecond(plainDay.size(), decodeNs), 'f', 1) << " MB/s ("
        << decoded.stream(1)->blockCount() << " blocks), zlib uncompress: "
        << QString::number(megabytesPerSecond(qint64(inflatedSize), zlibNs), 'f', 1) << " MB/s"
        << (zlibResult == Z_OK ? "" : " (zlib error)") << "\n";
    return 0;
}
