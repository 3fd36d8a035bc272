/*
 * Plays a portable memory unit through command handlers that capture this object, so it must
 * outlive their use. fill() builds the sectors and, beside them, the list of records a reader
 * should recover; sector reads then serve the stored bytes. The clear command empties the sectors
 * but leaves that list.
 */
#include "simmemoryunit.h"

#include "siminstrument.h"

namespace OXTSim {

CSimMemoryUnit::CSimMemoryUnit(CSimInstrument *instrument)
{
    instrument->setHandler(0x00, [](const QByteArray &, QByteArray &answer) {
        answer = QByteArray("PBP 2.0\0", 8);
        return true;
    });
    instrument->setHandler(0x09, [this](const QByteArray &, QByteArray &answer) {
        answer = bounds();
        return true;
    });
    instrument->setHandler(0x08, [this](const QByteArray &request, QByteArray &answer) {
        answer = sector(request);
        return true;
    });
    instrument->setHandler(0x0D, [this](const QByteArray &, QByteArray &answer) {
        m_sectors.clear();
        m_lastSector = 0;
        answer.clear();
        return true;
    });
}

void CSimMemoryUnit::fill(quint16 lastSector, const QDateTime &start)
{
    m_sectors.clear();
    m_records.clear();
    m_lastSector = lastSector;
    QDateTime time = start;
    for (quint16 s = 0; s <= lastSector; ++s) {
        QByteArray bytes;
        // Key records only: the unit's reader walks them like model 7 format 1.
        while (bytes.size() + 33 <= SectorSize) {
            // The sector number and the record's offset serve as the two raw values, so a record
            // shows where it belongs. At 33 bytes each, 15 fit and the last 17 bytes are 0xFF.
            const QByteArray record = simModel7ChannelRecord(time, quint16(s), quint16(bytes.size()), true);
            m_records.append({s, quint16(bytes.size()), record});
            bytes += record + char(0xFF);
            time = time.addSecs(10);
        }
        bytes.append(QByteArray(SectorSize - bytes.size(), char(0xFF)));
        m_sectors.insert(s, bytes);
    }
}

QByteArray CSimMemoryUnit::bounds() const
{
    QByteArray b(4, '\0');
    b[2] = char(m_lastSector & 0xFF);
    b[3] = char(m_lastSector >> 8);
    return b;
}

QByteArray CSimMemoryUnit::sector(const QByteArray &request)
{
    ++m_readCount;
    if (request.size() < 2)
        return QByteArray();
    const quint16 number = quint16(quint8(request.at(0)) | (quint8(request.at(1)) << 8));
    // An unknown sector, or any sector after a clear, gives an empty answer.
    return m_sectors.value(number);
}

} // namespace OXTSim
