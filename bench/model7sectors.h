// Model 7 archive sectors for the benchmarks: complete records whose format 2
// LZ form fills a 512-byte sector, and the record walk that decodes them.

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVector>

#include "model/archivestate.h"
#include "archive/kvt80archivedata.h"
#include "kernels/kvt80model7decoder.h"
#include "simlz.h"
#include "simmodel7.h"

namespace OXTBench {

constexpr int kModel7SectorSize = 512;

// packed sectors, and their plain bytes in plains.
inline QVector<QByteArray> model7PackedSectors(int count, QVector<QByteArray> &plains)
{
    QVector<QByteArray> sectors;
    QDateTime time(QDate(2024, 3, 5), QTime(0, 0));
    for (int s = 0; s < count; ++s) {
        QByteArray plain;
        QByteArray packed;
        for (quint16 raw = 0;; ++raw) {
            const QByteArray record = OXTSim::simModel7ChannelRecord(time, quint16(raw * 7 + s), raw, raw == 0);
            if (s == 0 || plain.size() < plains.first().size()) {
                const QByteArray longer = OXTSim::simLzCompress(plain + record);
                if (longer.size() > kModel7SectorSize)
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
        packed.append(QByteArray(kModel7SectorSize - qMin(kModel7SectorSize, packed.size()), '\0'));
        plains.append(plain);
        sectors.append(packed);
    }
    return sectors;
}

// The record walk and decoding of the plain sectors into data; the number of
// records applied.
inline int walkModel7Sectors(const QVector<QByteArray> &plains, OXTCore::COXTKVT80ArchiveData &data)
{
    using namespace OXTCore;
    int records = 0;
    for (int s = 0; s < plains.size(); ++s) {
        COXTKVT80Model7ArchiveSector sector;
        sector.setData(plains.at(s));
        CKVT80Model7ArchiveDecoder::walkFormat2Sector(sector, [&](const QByteArray &bytes, quint16 offset) {
            SKVT80Model7Record record;
            if (CKVT80Model7ArchiveDecoder::parseRecord(bytes, record)
                && CKVT80Model7ArchiveDecoder::applyRecord(&data, record, 0, quint32(s), offset))
                ++records;
        });
    }
    return records;
}

} // namespace OXTBench
