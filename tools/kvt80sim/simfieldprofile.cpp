#include "simfieldprofile.h"

#include <QtMath>

namespace OXTSim {

namespace {

SSimWaveform wave(const char *text)
{
    SSimWaveform waveform;
    SSimWaveform::fromText(QString::fromLatin1(text), waveform);
    return waveform;
}

// Name and unit as the channel table carries them, with the thresholds in the channel's units.
SSimChannel channel14(const QString &text, quint16 code, quint8 point, const char *waveform, double limitLow,
                      double limitHigh, double alarmLow, double alarmHigh)
{
    SSimChannel channel;
    channel.text = text;
    channel.code = code;
    channel.point = point;
    channel.limitLow = simModel14ThresholdWord(limitLow, point);
    channel.limitHigh = simModel14ThresholdWord(limitHigh, point);
    channel.alarmLow = simModel14ThresholdWord(alarmLow, point);
    channel.alarmHigh = simModel14ThresholdWord(alarmHigh, point);
    channel.waveform = wave(waveform);
    return channel;
}

SSimModel7Channel channel7(quint16 code, quint16 point, const char *waveform, double limit, double alarm)
{
    SSimModel7Channel channel;
    channel.code = code;
    channel.point = point;
    channel.limit = quint16(qRound(limit * qPow(10.0, point)));
    channel.alarm = quint16(qRound(alarm * qPow(10.0, point)));
    channel.waveform = wave(waveform);
    return channel;
}

} // namespace

qint32 simModel14ThresholdWord(double value, int point)
{
    const qint32 raw = qint32(qRound64(value * qPow(10.0, point)));
    return qint32(quint32(raw) << 4) | 0x8 | (point & 0x7);
}

// Every channel has a fast swing (periods of 23 s to 173 s, none dividing or
// divided by 10 s or 60 s), so that its value moves between two polls of the
// default 60 s and of the shortest 10 s; the slow ones (half an hour to half
// a day) bring a channel past its limit only now and then, past its alarm a
// few times a week. A crew sets the alarm some 5 % beyond the limit, so that
// a crossing is warned of before it alarms; the slowest swing is the widest,
// so that a channel past its limit stays there for a while rather than
// coming and going with every medium swing. The rotor speed and the
// flow stay within their limits.
void applyFieldProfile(CSimModel14 &model)
{
    model.version = "KVT-80/14 2.03";
    model.channels = {
        channel14(QStringLiteral("Вес на крюке, т"), 1, 1,
                  "square:28:16:197+sine:0:4:1933+sine:0:3:7211+sine:0:3.5:31013+sine:0:0.3:23", 1.0, 52.0, 0.5, 54.5),
        channel14(QStringLiteral("Давление на манифольде, МПа"), 2, 2,
                  "sine:6.5:1.5:47+sine:0:0.3:1301+sine:0:2.3:16411", 1.0, 10.0, 0.5, 10.5),
        channel14(QStringLiteral("Момент на ключе, кН·м"), 3, 1, "triangle:7:4:131+sine:0:1:3607+sine:0:2:20011",
                  -1.0, 13.2, -2.0, 13.9),
        channel14(QStringLiteral("Обороты ротора, об/мин"), 4, 1, "square:40:25:283+sine:0:8:2711+sine:0:1.5:37", -1.0,
                  76.0, -2.0, 80.0),
    };
    model.codes.brigade = 123;
    model.codes.work = 3;
    model.codes.field = "SAM";
    model.codes.cluster = "12";
    model.codes.well = "1044";
}

void applyFieldProfile(CSimModel7 &model)
{
    model.channels = {
        channel7(1, 1, "triangle:22:13:173+sine:0:2:2203+sine:0:4:26017", 38.8, 40.8),
        channel7(2, 2, "sine:4.2:2.5:71+sine:0:0.5:1777+sine:0:1.2:14009", 7.8, 8.2),
        channel7(6, 1, "square:12:6:251+sine:0:1.5:3121+sine:0:0.4:37", 20.5, 22.0),
    };
    // Brigade, cluster, well, work and field.
    model.codes = {15, 21, 2107, 2, 4};
}

SSimCrewSchedule fieldSchedule14()
{
    SSimCrewSchedule schedule;
    schedule.works = {{QTime(6, 0), 3}, {QTime(9, 30), 7}, {QTime(13, 0), 5},
                      {QTime(14, 30), 7}, {QTime(19, 0), 3}, {QTime(22, 0), 5}};
    schedule.brigades = {123, 124};
    schedule.brigadeDays = 4;
    schedule.wells = {"1044", "1045", "1051"};
    schedule.wellDays = 3;
    return schedule;
}

SSimCrewSchedule fieldSchedule7()
{
    SSimCrewSchedule schedule;
    schedule.works = {{QTime(7, 0), 2}, {QTime(12, 0), 4}, {QTime(16, 0), 2}, {QTime(20, 0), 6}};
    schedule.brigades = {15, 16};
    schedule.brigadeDays = 5;
    schedule.wells = {"2107", "2111"};
    schedule.wellDays = 4;
    return schedule;
}

} // namespace OXTSim
