#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include "simwaveform.h"

namespace OXTSim {

class CSimInstrument;

// One channel of the simulated table and its current value word.
struct SSimChannel
{
    QString text;            // "name, unit", Windows-1251 on the wire
    quint8 point = 0;
    quint16 code = 0;
    qint32 limitLow = 0;
    qint32 limitHigh = 0;
    qint32 alarmLow = 0;
    qint32 alarmHigh = 0;
    quint32 valueWord = 0x7FFFFFFF;
    // When set, the value follows it and valueWord is not used.
    SSimWaveform waveform;
};

// The model 14 archive record layout, written with the simulator's own code.
class CSimModel14Records
{
public:
    struct SCodes
    {
        quint32 brigade = 0;
        quint32 work = 0;
        QByteArray cluster, well, field; // up to 8 ASCII bytes each
    };

    static QByteArray keyFrameParameters(const QDateTime &time, const SCodes &codes, const QList<qint32> &values);
    static QByteArray keyFrameEvent(const QDateTime &time, qint32 event, const QList<qint32> &parameters);
    // Time since the cluster's last key frame, in 100 ms.
    static QByteArray deltaEvent(quint16 sinceKeyFrame, qint32 event, const QList<qint32> &parameters);
    // Changed values as (channel index, value); lastCount sizes the index bits.
    static QByteArray deltaParameters(quint16 sinceKeyFrame, const QList<QPair<int, qint32>> &changes,
                                      int lastCount);
    static quint8 checksum(const QByteArray &bytes);
    static quint16 crc16Modbus(const QByteArray &bytes);
    static int indexWidth(int lastCount);
};

// A KVT-80 model 14 instrument on top of CSimInstrument: identity, codes,
// clock, channel table and values, position, and the flash archive ring.
class CSimModel14 : public QObject
{
    Q_OBJECT

public:
    static constexpr int SectorSize = 512;

    explicit CSimModel14(CSimInstrument *instrument, quint32 sectorsCount = 4096, quint16 sectorsPerCluster = 8,
                         QObject *parent = nullptr);

    QByteArray version = "KVT-80/14 2.03";
    CSimModel14Records::SCodes codes;
    QDateTime clock = QDateTime(QDate(2024, 3, 15), QTime(12, 0));
    QVector<SSimChannel> channels;
    QByteArray position = "+5545.500000,N,03730.000000,E";
    // The time the channels' waveforms are read at.
    CSimWaveClock waveClock;

    // The value word the instrument reports for the channel now: the value
    // times 10^point shifted left by 4, the valid bit 3 and the point in bits
    // 0 to 2; or the fixed valueWord.
    quint32 currentValueWord(int channel) const;
    // The same word at a time on the waveforms' clock; the archive records
    // values in this form too.
    quint32 valueWordAt(int channel, double seconds) const;

    // A running clock goes on from what it was set to (its offset from the
    // local time), as a real instrument's does; otherwise clock stays put.
    bool runningClock = false;
    qint64 clockOffsetMs = 0;
    QDateTime currentClock() const;

    // The ring. Head is the sector being written; tail the first sector of the oldest cluster.
    quint32 sectorsCount() const { return m_sectorsCount; }
    quint16 sectorsPerCluster() const { return m_sectorsPerCluster; }
    quint32 tail() const { return m_tail; }
    quint32 head() const { return m_head; }
    int headOffset() const { return m_headOffset; }
    // Bytes a record may still take in the head's cluster.
    int roomInHeadCluster() const;
    // Places the ring's ends, e.g. for a fresh instrument past a wrap.
    void setRing(quint32 tail, quint32 head, int headOffset = 0);
    // Writes the record at the head, crossing sectors as needed; a full ring
    // erases its oldest cluster when the head enters it.
    void appendRecord(const QByteArray &record);
    // Ends the head's cluster with the 00 00 mark; the head moves to the next cluster.
    void closeCluster();
    QByteArray sectorData(quint32 sector) const;
    void setSectorData(quint32 sector, const QByteArray &data);
    // The next reads of the sector answer with a damaged checksum.
    void damageReads(quint32 sector, int count) { m_damagedReads[sector] = count; }
    // Damages one written record in flash (its sector checksums stay right):
    // every bit of its byte at is flipped, the record's checksum byte when at
    // is -1. False when there is no such record or byte.
    bool corruptRecord(int index, int at = -1);
    // Every record written and not erased, with the sector it starts in.
    struct SWritten
    {
        quint32 sector;
        int offset;
        QByteArray record;
    };
    QList<SWritten> writtenRecords() const { return m_written; }
    // An instrument that records for days need not remember every record it
    // wrote (writtenRecords and corruptRecord then know only the later ones).
    void setKeepWrittenRecords(bool keep) { m_keepWritten = keep; }
    int sectorReads() const { return m_sectorReads; }
    // Every sector a read asked for.
    const QSet<quint32> &sectorsAskedFor() const { return m_sectorsAskedFor; }

private:
    void installHandlers(CSimInstrument *instrument);
    QByteArray archiveState() const;
    bool sectorAnswer(const QByteArray &request, QByteArray &answer);
    void advanceHead();
    void eraseCluster(quint32 first);
    QByteArray channelRecord(const SSimChannel &channel) const;

    quint32 m_sectorsCount;
    quint16 m_sectorsPerCluster;
    quint32 m_tail = 0;
    quint32 m_head = 0;
    int m_headOffset = 0;
    QHash<quint32, QByteArray> m_sectors;
    QHash<quint32, int> m_damagedReads;
    QList<SWritten> m_written;
    bool m_keepWritten = true;
    int m_sectorReads = 0;
    QSet<quint32> m_sectorsAskedFor;
};

} // namespace OXTSim
