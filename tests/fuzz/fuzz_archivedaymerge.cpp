// A new day merged into a stored blob as the store finds it: whatever the
// stored bytes hold, the merge either fails or gives a blob that reads back.

#include <QScopedPointer>

#include "archiveseeds.h"
#include "fuzzsupport.h"

using namespace OXTCore;

namespace {

COXTKVT80ArchiveDataDayItem *s_newDay = nullptr;

void readBack(const QByteArray &merged)
{
    if (merged.isNull())
        return;
    COXTKVT80ArchiveDataDayItem back;
    back.setChannelsData(1, merged, false);
}

} // namespace

void fuzzInitialize()
{
    s_newDay = OXTFuzz::sampleDay(1);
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
    readBack(s_newDay->getChannelsData(sourceType, version, stored, compressed, false));
    const QByteArray codes = s_newDay->getCodesData(version, stored, compressed, false);
    if (!codes.isNull()) {
        COXTKVT80ArchiveDataDayItem back;
        back.setCodesData(1, codes, false);
    }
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
