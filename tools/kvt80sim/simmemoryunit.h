#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QVector>

#include "simmodel7.h"

namespace OXTSim {

class CSimInstrument;

// A portable memory unit: numbered 512-byte sectors of model 7 format 1
// records, its bounds, sector reads and the clear command.
class CSimMemoryUnit
{
public:
    static constexpr int SectorSize = 512;

    explicit CSimMemoryUnit(CSimInstrument *instrument);

    // Sectors 0 to last, records 10 s apart from the start time.
    void fill(quint16 lastSector, const QDateTime &start);
    const QVector<SSimModel7Record> &records() const { return m_records; }
    bool isCleared() const { return m_sectors.isEmpty(); }
    int readCount() const { return m_readCount; }

private:
    QByteArray bounds() const;
    QByteArray sector(const QByteArray &request);

    QMap<quint16, QByteArray> m_sectors;
    QVector<SSimModel7Record> m_records;
    quint16 m_lastSector = 0;
    int m_readCount = 0;
};

} // namespace OXTSim
