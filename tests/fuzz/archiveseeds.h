#pragma once

// Archive days as the tests build them, written as stored blobs, for the
// archive fuzz targets' seeds and merges.

#include "archivefixtures.h"

namespace OXTFuzz {

inline OXTCore::COXTKVT80ArchiveDataDayItem *sampleDay(int variant)
{
    using namespace OXTTest;
    auto *model7 = new OXTCore::COXTKVT80Model7ArchiveCommonDataBlock;
    model7->setIndex(blockIndex(4, 16));
    model7->setTime(QTime(8, 0));
    return day({channelInfo(1, "Pressure"), channelInfo(2, "Flow", "Q", "l/s")},
               {stream(1, {eventBlock(blockIndex(1, 2), 1000 * variant, 7, {1, 2, 3}),
                           parametersBlock(blockIndex(1, 40), 2000 + variant, {{1, 15}, {2, -4}})}),
                stream(0x7FFF0000 + variant, {eventBlock(blockIndex(2, 2), 5000, 9)}),
                stream(5, {model7})});
}

inline QByteArray channelsBlobOf(const OXTCore::COXTKVT80ArchiveDataDayItem &day)
{
    return OXTTest::bytesOf([&day](QDataStream &out) { day.writeChannelsBlob(out); });
}

inline QByteArray codesBlobOf(const OXTCore::COXTKVT80ArchiveDataDayItem &day)
{
    return OXTTest::bytesOf([&day](QDataStream &out) { day.writeCodesBlob(out); });
}

} // namespace OXTFuzz
