#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QTime>
#include <QTimer>
#include <QVector>

#include "simmodel14.h"
#include "simmodel7.h"

namespace OXTSim {

// The codes a crew keys into its instrument: which brigade, at which work,
// on which field, cluster and well. Model 7 keeps them as numbers, so its
// texts are decimal numbers.
struct SSimCrewCodes
{
    quint32 brigade = 0;
    quint32 work = 0;
    QByteArray field, cluster, well;

    bool operator==(const SSimCrewCodes &other) const
    {
        return brigade == other.brigade && work == other.work && field == other.field && cluster == other.cluster
               && well == other.well;
    }
    bool operator!=(const SSimCrewCodes &other) const { return !(*this == other); }
};

// How a crew's codes change over the days: works by the time of day, crews
// taking turns every few days, the rig moving from well to well. An empty
// list keeps that code as the instrument has it.
struct SSimCrewSchedule
{
    QVector<QPair<QTime, quint32>> works; // the work from each time of day on, earliest first
    QVector<quint32> brigades;            // each for brigadeDays days, taking over at shiftTime
    int brigadeDays = 4;
    QVector<QByteArray> wells;            // each for wellDays days, moving at shiftTime
    int wellDays = 5;
    QTime shiftTime = QTime(8, 0);

    SSimCrewCodes codesAt(const QDateTime &time, const SSimCrewCodes &own) const;
};

// An instrument that records what it measures, every rhythm from its own
// clock: the archive of the days before it was switched on is written at
// once, then it goes on live. The values are its channels' waveforms at the
// record times, so the archive is what the live values were.
class CSimRecorder : public QObject
{
    Q_OBJECT

public:
    int rhythmMs() const { return m_rhythmMs; }
    void setRhythmMs(int ms) { m_rhythmMs = qMax(100, ms); }
    SSimCrewSchedule schedule;

    // Writes the records from the time on up to the instrument's clock now.
    void recordHistory(const QDateTime &from);
    // Goes on recording as the clock runs.
    void start();
    // Records every time step up to the time (the history and the live ticks use it).
    void recordUntil(const QDateTime &time);
    int recordsWritten() const { return m_records; }

protected:
    explicit CSimRecorder(QObject *parent = nullptr);
    virtual QDateTime instrumentClock() const = 0;
    virtual qint64 clockOffsetMs() const = 0;
    // One record time: values, codes and the events they give.
    virtual void recordAt(const QDateTime &time) = 0;
    // The clock was set from outside since the last record.
    virtual void clockWasSet(const QDateTime &time) = 0;
    // The live records so far reach the instrument's memory.
    virtual void flush() {}
    bool isFirstRecord() const { return m_records == 0; }
    // Live: recording as the clock runs, after the history.
    bool isLive() const { return m_live; }
    // The schedule's codes at the time when they differ from those of the
    // record before (the crew keyed them in); false otherwise.
    bool scheduleChanged(const QDateTime &time, const SSimCrewCodes &own, SSimCrewCodes &changed);

private:
    void tick();

    int m_rhythmMs = 1000;
    qint64 m_nextMs = 0;
    qint64 m_seenOffsetMs = 0;
    int m_records = 0;
    bool m_live = false;
    bool m_haveScheduled = false;
    SSimCrewCodes m_scheduled;
    QTimer m_timer;
};

// A channel's signalling state as the instrument sees it: 0 normal, 1 past a
// limit, 2 past an alarm.
int simModel14ChannelState(const SSimChannel &channel, qint32 raw);
int simModel7ChannelState(const SSimModel7Channel &channel, qint16 raw);

// A channel's state as the instrument records it. A higher state is taken
// at once; a lower one only after the value has stayed below the state it
// is in for DwellSeconds, and then the state the value shows at that moment.
// So a value swinging about a threshold is recorded crossing it once, not
// at every swing, as a real instrument with its settling time does, and
// every recorded state is one its value shows.
class CSimStateLatch
{
public:
    static constexpr qint64 DwellSeconds = 300;

    explicit CSimStateLatch(int state = 0) : m_state(state) {}
    // Takes the state the value shows at the time (seconds, rising); true
    // when the recorded state changed.
    bool update(int shown, qint64 seconds);
    int state() const { return m_state; }

private:
    int m_state = 0;
    bool m_calming = false;
    qint64 m_calmSince = 0;
};

// An event as a recorder wrote it, with the brigade of the record of its
// moment (a code keyed in belongs to the records it brings).
struct SSimWrittenEvent
{
    QDateTime time;
    qint32 code = 0;
    QList<qint32> parameters;
    quint32 brigade = 0;
};

// Records a model 14: each cluster of its flash ring begins with a key frame
// of all values and codes, then deltas of the values that changed, events
// where a value crosses a limit or an alarm or comes back, code changes as
// the change-settings event followed by a key frame with the new codes.
class CSimModel14Recorder : public CSimRecorder
{
    Q_OBJECT

public:
    explicit CSimModel14Recorder(CSimModel14 *model, QObject *parent = nullptr);

    static constexpr int EventSwitchingOn = 0;
    static constexpr int EventChangeSettings = 7;
    static constexpr int EventAlarm = 23;
    static constexpr int EventLimit = 24;
    static constexpr int EventNormal = 25;

    // Every event written, oldest first.
    const QList<SSimWrittenEvent> &writtenEvents() const { return m_events; }

protected:
    QDateTime instrumentClock() const override { return m_model->currentClock(); }
    qint64 clockOffsetMs() const override { return m_model->clockOffsetMs; }
    void recordAt(const QDateTime &time) override;
    void clockWasSet(const QDateTime &time) override;

private:
    SSimCrewCodes ownCodes() const;
    void takeCodes(const SSimCrewCodes &codes);
    QList<qint32> valuesAt(const QDateTime &time) const;
    void writeKeyFrame(const QDateTime &time, const QList<qint32> &values);
    void writeValues(const QDateTime &time, const QList<qint32> &values);
    void writeEvent(const QDateTime &time, qint32 code, const QList<qint32> &parameters);
    void writeStateEvents(const QDateTime &time, const QList<qint32> &values);
    quint16 sinceKeyFrame(const QDateTime &time) const;

    CSimModel14 *m_model;
    QDateTime m_keyFrameTime; // invalid until the head's cluster has one
    quint32 m_keyFrameCluster = 0;
    QList<qint32> m_lastValues;
    SSimCrewCodes m_writtenCodes;
    QVector<CSimStateLatch> m_states;
    QList<SSimWrittenEvent> m_events;
};

// Records a model 7 into its sector ring, format 1 (key records with delta
// records patching them) or format 2 (LZ-compressed complete records):
// channel records of all channels, event records where a channel's alarm
// switches its lock relay, where the crew changes codes and where the clock
// is set.
class CSimModel7Recorder : public CSimRecorder
{
    Q_OBJECT

public:
    explicit CSimModel7Recorder(CSimModel7 *model, QObject *parent = nullptr);

    static constexpr int EventStartDevice = 1;
    static constexpr int EventLockRelayOfChannel = 8;
    static constexpr int EventRemoteTimeChange = 61;
    static constexpr int EventRemoteCodesChange = 70;
    static constexpr int EventBrigadeCode = 76;
    static constexpr int EventFieldCode = 77;
    static constexpr int EventClusterCode = 78;
    static constexpr int EventWellCode = 79;

    // A channel record as the instrument writes it: header, raw values,
    // modes (decimals), channel codes, status word, the five codes
    // (brigade, cluster, well, work, field) and the flag byte.
    static QByteArray channelRecord(const QDateTime &time, const QVector<SSimModel7Channel> &channels,
                                    const QVector<qint16> &raws, const QVector<quint16> &codes, bool key);

protected:
    QDateTime instrumentClock() const override { return m_model->currentClock(); }
    qint64 clockOffsetMs() const override { return m_model->clockOffsetMs; }
    void recordAt(const QDateTime &time) override;
    void clockWasSet(const QDateTime &time) override;
    void flush() override;

private:
    SSimCrewCodes ownCodes() const;
    void takeCodes(const SSimCrewCodes &codes, const QDateTime &time);
    void writeEvent(const QDateTime &time, quint16 event, quint16 tag1 = 0, quint32 tag2 = 0, quint16 tag3 = 0);
    void writeChannels(const QDateTime &time, const QVector<qint16> &raws);
    void writeRecord(const QByteArray &record, bool key);
    // Format 1: a key record, or the delta that turns the working copy into the record.
    void writeFormat1(const QByteArray &record, bool key);
    void writeFormat2(const QByteArray &record);
    void packOrSplit();
    QByteArray deltaTo(const QByteArray &record) const;
    void nextSector();
    void storeSector();

    CSimModel7 *m_model;
    quint32 m_sector = 0;
    bool m_wrapped = false;
    // Format 1: the sector's bytes so far and the record the deltas patch.
    QByteArray m_bytes;
    QByteArray m_working;
    bool m_keyNeeded = true;
    // Format 2: the sector's complete records and their packed form.
    QVector<QByteArray> m_plainRecords;
    QByteArray m_plain;
    QByteArray m_packed;
    int m_lastFullPlain = 0;
    SSimCrewCodes m_writtenCodes;
    QVector<CSimStateLatch> m_states;
};

} // namespace OXTSim
