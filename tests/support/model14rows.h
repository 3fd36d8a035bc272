#pragma once

// The rows the central tables must hold for what a simulated model 14 wrote,
// decoded here from its flash records (CSimModel14::writtenRecords) by the
// record layout and the rules for value and event rows, never from the
// export. Values: every channel's value after each parameter record, under
// the list code of its channel, day and the key frame's codes. Events: under
// the first channel's list code with the codes in force at the event, those
// of the parameter record the instrument wrote before it (at the same
// instant too: the codes change in a key frame, the change-settings events
// come before it and the limit events after it); the limit (24), alarm (23)
// and back-to-normal (25) events name their channel and carry point values.
// Header only: the tests that use it link the simulator.

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>

#include "oraclestandin.h"
#include "simmodel14.h"

namespace OXTTest {

namespace Model14RecordLayout {

inline double pointValue(qint32 word)
{
    return double(word >> 4) / std::pow(10.0, word & 7);
}

class CBitReader
{
public:
    explicit CBitReader(const QByteArray &bytes) : m_bytes(bytes) {}
    int remaining() const { return m_bytes.size() * 8 - m_position; }
    quint32 bits(int width)
    {
        quint32 value = 0;
        for (int i = 0; i < width; ++i, ++m_position) {
            if (quint8(m_bytes.at(m_position / 8)) & (1u << (m_position % 8)))
                value |= 1u << i;
        }
        return value;
    }
    // A field: 5 bits of width, a sign bit, the value's bits.
    qint32 field()
    {
        const int width = int(bits(5));
        const bool negative = bits(1) != 0;
        quint32 value = bits(width);
        if (negative && width < 32)
            value |= ~0u << width;
        return qint32(value);
    }

private:
    QByteArray m_bytes;
    int m_position = 0;
};

inline quint16 word16(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes.at(at)) | (quint8(bytes.at(at + 1)) << 8));
}

inline QByteArray text(qint32 first, qint32 second)
{
    QByteArray bytes;
    for (qint32 word : {first, second}) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char((quint32(word) >> (8 * i)) & 0xFF));
    }
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

struct SCodes
{
    quint32 brigade = 0, work = 0;
    QByteArray cluster, well, field;
    // As the stand-in's rows show them: brigade|work|field|cluster|well.
    QString text() const
    {
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(brigade)
            .arg(work)
            .arg(QString::fromUtf8(field), QString::fromUtf8(cluster), QString::fromUtf8(well));
    }
};

struct SRecord
{
    QDateTime time;
    bool event = false;
    qint32 code = 0;
    QList<qint32> parameters;
    QList<qint32> values; // every channel's value after the record
    SCodes codes;         // of the key frame the record belongs to
};

// Every record in the order the instrument wrote it.
inline QList<SRecord> decodeRecords(const QList<OXTSim::CSimModel14::SWritten> &written, int channels)
{
    QList<SRecord> records;
    QDateTime keyTime;
    SCodes codes;
    QList<qint32> values;
    int width = 1;
    while ((1 << width) < channels)
        ++width;
    for (const OXTSim::CSimModel14::SWritten &entry : written) {
        const QByteArray &r = entry.record;
        const quint16 header = word16(r, 0);
        const int length = header & 0x3FFF;
        const bool key = header & 0x8000;
        SRecord record;
        record.event = header & 0x4000;
        int bodyAt = 4;
        if (key) {
            const quint16 date = word16(r, 6);
            const quint32 tenths = (quint32(quint8(r.at(8))) | (quint32(quint8(r.at(9))) << 8)
                                    | (quint32(quint8(r.at(10))) << 16)) & 0xFFFFF;
            keyTime = QDateTime(QDate(2000 + (date >> 9), (date >> 5) & 0xF, date & 0x1F),
                                QTime(0, 0).addMSecs(int(tenths) * 100));
            record.time = keyTime;
            bodyAt = 11;
        } else {
            record.time = keyTime.addMSecs(qint64(word16(r, 2)) * 100);
        }
        CBitReader body(r.mid(bodyAt, length - 1 - bodyAt));
        if (record.event) {
            record.code = body.field();
            while (body.remaining() >= 6)
                record.parameters.append(body.field());
        } else if (key) {
            codes.brigade = quint32(body.field());
            codes.work = quint32(body.field());
            const qint32 c1 = body.field(), c2 = body.field();
            const qint32 w1 = body.field(), w2 = body.field();
            const qint32 f1 = body.field(), f2 = body.field();
            codes.cluster = text(c1, c2);
            codes.well = text(w1, w2);
            codes.field = text(f1, f2);
            values.clear();
            for (int i = 0; i < channels; ++i)
                values.append(body.field());
        } else {
            while (body.remaining() >= width + 6) {
                const int index = int(body.bits(width));
                const qint32 value = body.field();
                if (index < values.size())
                    values[index] = value;
            }
        }
        record.values = values;
        record.codes = codes;
        records.append(record);
    }
    return records;
}

} // namespace Model14RecordLayout

struct SModel14Rows
{
    QStringList values;
    QStringList events;
    // An event the rules here do not know, when the simulator wrote one.
    QString unknownEvent;
};

// The rows of the written records, sorted as COracleStandIn gives them; the
// channels in the model's order, with the Oracle id the server gave each.
inline SModel14Rows model14Rows(const QList<OXTSim::CSimModel14::SWritten> &written,
                                const QVector<OXTSim::SSimChannel> &channels, const QString &serial,
                                const QStringList &channelIds)
{
    using namespace Model14RecordLayout;
    SModel14Rows rows;
    const auto listcode = [&](int channel, const QDate &date, const SCodes &codes) {
        const quint16 code = channels.value(channel).code;
        return QStringList{serial, QStringLiteral("%1.%2").arg(code & 0xFF).arg(code >> 8),
                           date.toString(QStringLiteral("dd.MM.yyyy")), codes.text()}
            .join(QLatin1Char('|'));
    };
    const auto time = [](const QDateTime &at) { return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")); };
    SCodes inForce;
    for (const SRecord &record : decodeRecords(written, channels.size())) {
        if (!record.event) {
            inForce = record.codes;
            for (int c = 0; c < record.values.size(); ++c) {
                if (quint32(record.values.at(c)) == 0x7FFFFFFF)
                    continue;
                rows.values.append(listcode(c, record.time.date(), record.codes) + QLatin1Char('|')
                                   + time(record.time) + QLatin1Char('|')
                                   + COracleStandIn::number(pointValue(record.values.at(c))));
            }
            continue;
        }
        const quint32 e = quint32(record.code);
        const qint32 p0 = record.parameters.value(0), p1 = record.parameters.value(1);
        const int type = int(e & 0xFF);
        const int k = int(e >> 8);
        double parameter1 = 0, parameter2 = 0, parameter3 = 0;
        if (e == 0 || e == 7) {
            parameter1 = double(quint32(p0));
        } else if (type == 23 || type == 24) {
            parameter1 = channelIds.value(k).toDouble();
            parameter2 = pointValue(p0);
            parameter3 = pointValue(p1);
        } else if (type == 25) {
            parameter1 = channelIds.value(k).toDouble();
            parameter2 = pointValue(p0);
        } else {
            rows.unknownEvent = QString::number(e);
            continue;
        }
        rows.events.append(QStringList{listcode(0, record.time.date(), inForce),
                                       QString::number(e == 0 || e == 7 ? e : type),
                                       COracleStandIn::number(parameter1), COracleStandIn::number(parameter2),
                                       COracleStandIn::number(parameter3), time(record.time), QStringLiteral("14")}
                               .join(QLatin1Char('|')));
    }
    std::sort(rows.values.begin(), rows.values.end());
    std::sort(rows.events.begin(), rows.events.end());
    return rows;
}

} // namespace OXTTest
