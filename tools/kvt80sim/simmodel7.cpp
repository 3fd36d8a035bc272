#include "simmodel7.h"

#include "siminstrument.h"
#include "simlz.h"

namespace OXTSim {

namespace {

void putU16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void putU32(QByteArray &b, int at, quint32 v)
{
    putU16(b, at, v & 0xFFFF);
    putU16(b, at + 2, v >> 16);
}

quint32 u32At(const QByteArray &b, int at)
{
    return quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8) | (quint8(b.at(at + 2)) << 16)
           | (quint32(quint8(b.at(at + 3))) << 24);
}

quint16 u16At(const QByteArray &b, int at)
{
    return quint16(quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8));
}

void sealRecord(QByteArray &b)
{
    quint8 sum = 0;
    for (int i = 0; i < b.size() - 1; ++i)
        sum = quint8(sum + quint8(b.at(i)));
    b[b.size() - 1] = char(sum);
}

} // namespace

QByteArray simModel7ChannelRecord(const QDateTime &time, quint16 raw0, quint16 raw1, bool key)
{
    QByteArray b(32, '\0'); // 24 + 4 * 2 channels
    b[0] = char(32);
    b[1] = char(2);
    putU16(b, 2, quint32(time.date().day()) | (quint32(time.date().year() - 2000) << 5)
                     | (quint32(time.time().hour()) << 11));
    putU16(b, 4, quint32(time.date().month()) | (quint32(time.time().minute()) << 4)
                     | (quint32(time.time().second()) << 10));
    putU16(b, 6, raw0);
    putU16(b, 8, raw1);
    b[10] = char(1);
    b[11] = char(2);
    b[12] = char(1); // channel codes
    b[13] = char(2);
    putU16(b, 14, 0x0011); // status
    putU16(b, 16, 12);     // brigade
    putU16(b, 18, 5);      // cluster
    putU16(b, 20, 6);      // well
    putU16(b, 22, 3);      // work
    putU16(b, 24, 4);      // field
    b[30] = char(key ? 0x80 : 0x00);
    sealRecord(b);
    return b;
}

CSimModel7::CSimModel7(CSimInstrument *instrument)
{
    installHandlers(instrument);
}

void CSimModel7::installHandlers(CSimInstrument *instrument)
{
    auto fixed = [](const QByteArray &data) {
        return [data](const QByteArray &, QByteArray &answer) {
            answer = data;
            return true;
        };
    };
    instrument->setHandler(0x00, fixed(QByteArray("M7 1.0\0\0", 8)));
    instrument->setHandler(0x86, fixed(QByteArray::fromHex("0c00 0500 0600 0300 0400")));
    instrument->setHandler(0xD0, fixed(QByteArray::fromHex("5136 5ab5"))); // a fixed date and time
    instrument->setHandler(0x06, fixed(QByteArray(1, '\0')));
    instrument->setHandler(0x21, fixed(QByteArray::fromHex("0100 0200")));
    instrument->setHandler(0x15, fixed(QByteArray::fromHex("e803 d007")));
    instrument->setHandler(0x17, fixed(QByteArray::fromHex("6400 c800")));
    instrument->setHandler(0x19, fixed(QByteArray::fromHex("0100 0200")));
    instrument->setHandler(0x07, fixed(QByteArray::fromHex("7b00 ffff")));
    instrument->setHandler(CommandArchiveState, [this](const QByteArray &, QByteArray &answer) {
        answer = archiveState();
        return true;
    });
    instrument->setHandler(CommandReadMemory, [this](const QByteArray &request, QByteArray &answer) {
        answer = readMemory(request);
        return true;
    });
}

QByteArray CSimModel7::archiveState() const
{
    QByteArray b(48, '\0');
    putU16(b, 2, m_sectorSize);
    putU32(b, 4, m_sectorsCount);
    putU32(b, 8, m_currentSector);
    b[47] = char((m_wrapped ? 0x02 : 0x00) | (m_format << 2));
    return b;
}

QByteArray CSimModel7::readMemory(const QByteArray &request)
{
    ++m_readCount;
    if (request.size() < 10)
        return QByteArray();
    const quint32 sector = u32At(request, 0);
    const quint16 offset = u16At(request, 4);
    const quint16 length = u16At(request, 6);
    QByteArray header(10, '\0');
    header[1] = request.at(8);
    putU32(header, 2, sector);
    return header + m_sectors.value(sector).mid(offset, length);
}

void CSimModel7::buildRing(int format, quint32 sectorsCount, quint16 sectorSize, quint32 currentSector, bool wrapped,
                           const QDateTime &start)
{
    m_format = format;
    m_sectorsCount = sectorsCount;
    m_sectorSize = sectorSize;
    m_currentSector = currentSector;
    m_wrapped = wrapped;
    m_sectors.clear();
    m_records.clear();
    QList<quint32> order;
    if (wrapped) {
        for (quint32 s = currentSector + 1; s < sectorsCount; ++s)
            order.append(s);
    }
    for (quint32 s = 0; s <= currentSector; ++s)
        order.append(s);
    QDateTime time = start;
    for (quint32 sector : order) {
        if (format == 2)
            buildFormat2Sector(sector, time);
        else
            buildFormat1Sector(sector, time);
    }
}

void CSimModel7::buildFormat1Sector(quint32 sector, QDateTime &time)
{
    // Each key record is followed by one delta record (the first raw value
    // rises by one) and the end of its deltas.
    QByteArray bytes;
    quint16 raw = 100;
    while (true) {
        const QByteArray key = simModel7ChannelRecord(time, raw, 7, true);
        const QByteArray delta = QByteArray(1, char((1 << 6) | 6)) + char((raw + 1) & 0xFF)
                                 + char(((raw + 1) >> 8) & 0xFF) + char(0x3F);
        if (bytes.size() + key.size() + delta.size() + 1 > m_sectorSize)
            break;
        m_records.append({sector, quint16(bytes.size()), key});
        bytes += key;
        QByteArray patched = key;
        patched[6] = char((raw + 1) & 0xFF);
        patched[7] = char(((raw + 1) >> 8) & 0xFF);
        m_records.append({sector, quint16(bytes.size()), patched});
        bytes += delta + char(0xFF);
        time = time.addSecs(10);
        raw = quint16(raw + 2);
    }
    bytes.append(QByteArray(m_sectorSize - bytes.size(), char(0xFF)));
    m_sectors.insert(sector, bytes);
}

void CSimModel7::buildFormat2Sector(quint32 sector, QDateTime &time)
{
    // Complete records as long as their compressed form fits the sector.
    QByteArray plain;
    QByteArray packed = simLzCompress(plain);
    QVector<SSimModel7Record> records;
    quint16 raw = 100;
    while (true) {
        const QByteArray record = simModel7ChannelRecord(time, raw, quint16(raw / 3), records.isEmpty());
        const QByteArray longer = simLzCompress(plain + record);
        if (longer.size() > m_sectorSize || plain.size() + record.size() > 0xFFFF)
            break;
        records.append({sector, quint16(plain.size()), record});
        plain += record;
        packed = longer;
        time = time.addSecs(10);
        ++raw;
    }
    m_records += records;
    packed.append(QByteArray(m_sectorSize - packed.size(), '\0'));
    m_sectors.insert(sector, packed);
}

} // namespace OXTSim
