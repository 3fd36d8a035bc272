// A stored day blob read back: the channel and stream blob (and the codes
// blob) into a day, the stored-block walks over the same bytes, and the day
// written out again must read back to the same bytes.

#include <QScopedPointer>

#include "archiveseeds.h"
#include "fuzzsupport.h"

using namespace OXTCore;

namespace {

void checkChannelsRoundTrip(const COXTKVT80ArchiveDataDayItem &day, const QByteArray &input)
{
    const QByteArray first = OXTFuzz::channelsBlobOf(day);
    COXTKVT80ArchiveDataDayItem back;
    back.setChannelsData(1, first, false);
    if (OXTFuzz::channelsBlobOf(back) != first)
        OXTFuzz::fail("channels blob changed on the way back", input);
    const QByteArray codes = OXTFuzz::codesBlobOf(day);
    COXTKVT80ArchiveDataDayItem codesBack;
    codesBack.setCodesData(1, codes, false);
    if (OXTFuzz::codesBlobOf(codesBack) != codes)
        OXTFuzz::fail("codes blob changed on the way back", input);
}

void walkStoredBlocks(const QByteArray &bytes, QDataStream::ByteOrder order)
{
    {
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_2);
        in.setByteOrder(order);
        TStoredBlockIndex index;
        indexStoredArchiveDataBlocks(in, index);
    }
    {
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_2);
        in.setByteOrder(order);
        QByteArray copy;
        QDataStream out(&copy, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_2);
        out.setByteOrder(order);
        copyStoredArchiveDataBlocks(out, in);
    }
    {
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_2);
        in.setByteOrder(order);
        delete readArchiveDataStream(in, true);
    }
}

} // namespace

void fuzzInitialize() {}

// The first byte: bit 0 the blob's version (byte order), bit 1 compressed.
void fuzzOne(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const int version = input.at(0) & 1;
    const bool compressed = input.at(0) & 2;
    const QByteArray blob = input.mid(1);
    COXTKVT80ArchiveDataDayItem day;
    day.setChannelsData(version, blob, compressed);
    day.setCodesData(version, blob, compressed);
    checkChannelsRoundTrip(day, input);
    walkStoredBlocks(compressed ? uncompressBlob(blob) : blob, byteOrderOfVersion(version));
}

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (int variant : {0, 1}) {
        QScopedPointer<COXTKVT80ArchiveDataDayItem> day(OXTFuzz::sampleDay(variant));
        const QByteArray channels = OXTFuzz::channelsBlobOf(*day);
        seeds << (QByteArray(1, char(1)) + channels) << (QByteArray(1, char(3)) + qCompress(channels))
              << (QByteArray(1, char(1)) + OXTFuzz::codesBlobOf(*day));
    }
    return seeds;
}
