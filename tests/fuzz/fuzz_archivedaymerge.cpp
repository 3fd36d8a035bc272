// A new day merged into a stored blob as the store finds it: whatever the
// stored bytes hold, the merge either fails or gives a blob that reads back
// to its end and still holds every channel and code set of the new day.

#include <algorithm>

#include <QScopeGuard>
#include <QScopedPointer>

#include "archiveseeds.h"
#include "fuzzsupport.h"

using namespace OXTCore;

namespace {

COXTKVT80ArchiveDataDayItem *s_newDay = nullptr;

// The merged blob walked as the store walks it: channel infos, then every
// stream's blocks, and nothing left over. The channel infos are kept as
// written: a damaged stored row may repeat an Id.
bool mergedBlobReads(const QByteArray &merged, QList<COXTKVT80ArchiveDataChannelInfo *> &channels)
{
    QDataStream in(merged);
    in.setVersion(QDataStream::Qt_5_2);
    in.setByteOrder(byteOrderOfVersion(1));
    quint16 channelCount = 0;
    in >> channelCount;
    for (int i = 0; i < channelCount; ++i) {
        COXTKVT80ArchiveDataChannelInfo *info = COXTKVT80ArchiveDataChannelInfo::readFromStream(in);
        if (!info)
            return false;
        channels.append(info);
    }
    quint32 streamCount = 0;
    in >> streamCount;
    for (quint32 i = 0; i < streamCount && in.status() == QDataStream::Ok; ++i) {
        quint32 index = 0;
        in >> index;
        TStoredBlockIndex blocks;
        if (!indexStoredArchiveDataBlocks(in, blocks))
            return false;
    }
    return in.status() == QDataStream::Ok && in.atEnd();
}

void checkChannels(const QByteArray &merged, const QByteArray &input)
{
    if (merged.isNull())
        return;
    QList<COXTKVT80ArchiveDataChannelInfo *> back;
    auto release = qScopeGuard([&back] { qDeleteAll(back); });
    if (!mergedBlobReads(merged, back))
        OXTFuzz::fail("merged channels blob does not read back", input);
    for (const COXTKVT80ArchiveDataChannelInfo *info : s_newDay->channelInfos()) {
        const bool present = std::any_of(back.cbegin(), back.cend(), [info](const auto *written) {
            return written->getName() == info->getName() && written->getSymbol() == info->getSymbol()
                   && written->getMeasure() == info->getMeasure();
        });
        if (!present)
            OXTFuzz::fail("a channel of the new day is missing from the merge", input);
    }
}

void checkCodes(const QByteArray &codes, const QByteArray &input)
{
    if (codes.isNull())
        return;
    QDataStream in(codes);
    in.setByteOrder(byteOrderOfVersion(1));
    quint16 written = 0;
    in >> written;
    COXTKVT80ArchiveDataDayItem back;
    back.setCodesData(1, codes, false);
    if (back.codesInfos().size() != written)
        OXTFuzz::fail("merged codes blob does not read back", input);
    for (const COXTKVT80ArchiveDataCodesInfo *info : s_newDay->codesInfos()) {
        if (!back.findArchiveDataCodesInfo(info->codeValues()))
            OXTFuzz::fail("a code set of the new day is missing from the merge", input);
    }
}

} // namespace

void fuzzInitialize()
{
    s_newDay = OXTFuzz::sampleDay(1);
    auto *codes = new COXTKVT80ArchiveDataCodesInfo;
    codes->setCodeValues({{1, "12"}, {2, "345"}});
    s_newDay->addArchiveDataCodesInfo(codes);
}

// The first byte: bit 0 the stored version, bit 1 compressed, bits 2-3 the
// source type of the new day.
void fuzzOne(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const int version = input.at(0) & 1;
    const bool compressed = input.at(0) & 2;
    const int sourceType = (quint8(input.at(0)) >> 2) & 3;
    const QByteArray stored = input.mid(1);
    checkChannels(s_newDay->getChannelsData(sourceType, version, stored, compressed, false), input);
    checkCodes(s_newDay->getCodesData(version, stored, compressed, false), input);
}

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (int variant : {0, 1, 2}) {
        QScopedPointer<COXTKVT80ArchiveDataDayItem> day(OXTFuzz::sampleDay(variant));
        const QByteArray channels = OXTFuzz::channelsBlobOf(*day);
        seeds << (QByteArray(1, char(1 | (variant << 2))) + channels)
              << (QByteArray(1, char(3)) + qCompress(channels)) << (QByteArray(1, char(1)) + OXTFuzz::codesBlobOf(*day));
    }
    return seeds;
}
