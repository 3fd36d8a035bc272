#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QVector>

#include "simwaveform.h"

namespace OXTSim {

class CSimInstrument;

// An event as a model 7 records it.
struct SSimModel7Event
{
    quint16 event = 0;
    quint16 tag1 = 0;
    quint32 tag2 = 0;
    quint16 tag3 = 0;
    quint16 brigade = 12;
};

// One archive record of the simulated ring as the instrument means it: its
// sector, its offset there and its bytes (for format 1 deltas, the key
// record as patched by the delta), and what it holds.
struct SSimModel7Record
{
    quint32 sector = 0;
    quint16 offset = 0;
    QByteArray bytes;
    QDateTime time;
    bool isEvent = false;
    SSimModel7Event event;
    // Channel records: the raw values of channels 0 and 1 and whether the
    // flag byte marks them signed.
    quint16 raw0 = 0;
    quint16 raw1 = 0;
    bool signedValues = false;
};

// The instrument's clock packing, also that of a record's header.
QByteArray simModel7PackedTime(const QDateTime &time);
// Sets a record's last byte to the sum of the bytes before it.
void simModel7SealRecord(QByteArray &record);

// Builds model 7 archive records: channel records of two channels with the
// record header's time packing and checksum.
QByteArray simModel7ChannelRecord(const QDateTime &time, quint16 raw0, quint16 raw1, bool key,
                                  bool signedValues = false);
// An event record (no channels) of 24 bytes.
QByteArray simModel7EventRecord(const QDateTime &time, const SSimModel7Event &event);

// One channel of the simulated model 7: its code in the channel table, its
// raw limit, alarm and decimal point, and its raw current value.
struct SSimModel7Channel
{
    quint16 code = 0;
    quint16 limit = 0;
    quint16 alarm = 0;
    quint16 point = 0;
    qint16 raw = 0x7FFF;     // 0x7FFF: no value
    // When set, the value follows it and raw is not used.
    SSimWaveform waveform;
};

// A KVT-80 model 7: identity, codes, clock, two channels, and its archive
// ring of format 1 (key records with deltas) or format 2 (LZ-compressed) sectors.
// The write commands (clock 0x0C, clock mode 0x06, limits 0x16, alarms 0x18,
// codes 0x87) change what the read commands answer afterwards.
class CSimModel7
{
public:
    static constexpr quint8 CommandArchiveState = 0xED;
    static constexpr quint8 CommandReadMemory = 0xEE;

    // Installs its command handlers on the instrument (not owned).
    explicit CSimModel7(CSimInstrument *instrument);

    QVector<SSimModel7Channel> channels{{1, 1000, 100, 1, 123, {}}, {2, 2000, 200, 2, -1, {}}};
    // Brigade, cluster, well, work and field: the instrument's own order.
    QVector<quint16> codes{12, 5, 6, 3, 4};
    QDateTime clock = QDateTime(QDate(2018, 10, 17), QTime(6, 21, 45));
    bool summerTime = false;
    CSimWaveClock waveClock;

    // The raw value the instrument reports for the channel now.
    qint16 currentRaw(int channel) const;
    // The same at a time on the waveforms' clock, as the archive records it.
    qint16 rawAt(int channel, double seconds) const;

    // A running clock goes on from what it was set to, as a real
    // instrument's does; otherwise clock stays put.
    bool runningClock = false;
    qint64 clockOffsetMs = 0;
    QDateTime currentClock() const;

    // Written into a format 1 ring by buildRing, one after each of its first
    // key records (and that record's delta), 5 s after it.
    QVector<SSimModel7Event> ringEvents;
    // Every n-th key record of a format 1 ring marks its values signed (0: none).
    int signedEvery = 0;

    // Fills the ring: every sector (when wrapped) or sectors 0 to current,
    // oldest first, records 10 s apart from the start time.
    void buildRing(int format, quint32 sectorsCount, quint16 sectorSize, quint32 currentSector, bool wrapped,
                   const QDateTime &start);

    // An empty ring of the format that a recording instrument then writes
    // sector by sector (every sector reads as erased flash until written).
    void setRingShape(int format, quint32 sectorsCount, quint16 sectorSize);
    void setSectorBytes(quint32 sector, const QByteArray &bytes) { m_sectors.insert(sector, bytes); }
    void setWritePosition(quint32 sector, quint16 offset, bool wrapped);
    int format() const { return m_format; }
    quint32 sectorsCount() const { return m_sectorsCount; }
    quint16 sectorSize() const { return m_sectorSize; }
    bool isWrapped() const { return m_wrapped; }

    const QVector<SSimModel7Record> &records() const { return m_records; }
    QByteArray sectorBytes(quint32 sector) const { return m_sectors.value(sector); }
    quint32 currentSector() const { return m_currentSector; }
    int readCount() const { return m_readCount; }

private:
    void installHandlers(CSimInstrument *instrument);
    void installWriteHandlers(CSimInstrument *instrument);
    QByteArray channelWords(quint16 SSimModel7Channel::*field) const;
    void setChannelWords(const QByteArray &data, quint16 SSimModel7Channel::*field);
    QByteArray archiveState() const;
    QByteArray readMemory(const QByteArray &request);
    void buildFormat1Sector(quint32 sector, QDateTime &time);
    void buildFormat2Sector(quint32 sector, QDateTime &time);

    void appendRingEvent(quint32 sector, QByteArray &bytes, const QDateTime &keyTime);

    int m_format = 1;
    int m_keyRecords = 0;
    quint32 m_sectorsCount = 0;
    quint16 m_sectorSize = 512;
    quint32 m_currentSector = 0;
    quint16 m_currentOffset = 0;
    bool m_wrapped = false;
    QMap<quint32, QByteArray> m_sectors;
    QVector<SSimModel7Record> m_records;
    int m_readCount = 0;
};

} // namespace OXTSim
