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

    // Written into a format 1 ring by buildRing, one after each of its first
    // key records (and that record's delta), 5 s after it.
    QVector<SSimModel7Event> ringEvents;
    // Every n-th key record of a format 1 ring marks its values signed (0: none).
    int signedEvery = 0;

    // Fills the ring: every sector (when wrapped) or sectors 0 to current,
    // oldest first, records 10 s apart from the start time.
    void buildRing(int format, quint32 sectorsCount, quint16 sectorSize, quint32 currentSector, bool wrapped,
                   const QDateTime &start);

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
    bool m_wrapped = false;
    QMap<quint32, QByteArray> m_sectors;
    QVector<SSimModel7Record> m_records;
    int m_readCount = 0;
};

} // namespace OXTSim
