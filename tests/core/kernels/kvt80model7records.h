/*
 * Builds byte arrays for model 7 archive records, with numbers stored low byte first. Each record
 * builder allocates the full length zeroed, fills fields at offsets that depend on the channel
 * count, and calls seal() last because the checksum covers everything before it. The put helpers
 * overwrite bytes in place and expect the array to be long enough.
 */
#pragma once

// Builders of model 7 archive records and sectors for the tests.
#include <QByteArray>
#include <QDateTime>
#include <QVector>

namespace Model7Records {

inline void putU16(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

inline void putU32(QByteArray &b, int at, quint32 v)
{
    putU16(b, at, v & 0xFFFF);
    putU16(b, at + 2, v >> 16);
}

// Packs the time into two words. For 15 March 2024, 13:45:30 the first is 15 + (24 << 5) + (13 <<
// 11) = 27407 and the second 3 + (45 << 4) + (30 << 10) = 31443. The year has six bits, so it must
// lie in 2000 to 2063.
inline void putTime(QByteArray &b, const QDateTime &t)
{
    putU16(b, 2, quint32(t.date().day()) | (quint32(t.date().year() - 2000) << 5) | (quint32(t.time().hour()) << 11));
    putU16(b, 4, quint32(t.date().month()) | (quint32(t.time().minute()) << 4) | (quint32(t.time().second()) << 10));
}

// Writes the flag into the last byte but one before summing, so the sum modulo 256 in the last
// byte includes it.
inline void seal(QByteArray &b, quint8 flag)
{
    b[b.size() - 2] = char(flag);
    quint8 sum = 0;
    for (int i = 0; i < b.size() - 1; ++i)
        sum = quint8(sum + quint8(b.at(i)));
    b[b.size() - 1] = char(sum);
}

struct SCodes
{
    quint32 brigade = 12, work = 3, field = 4, cluster = 5, well = 6;
};

// With two channels the record has 32 bytes: values at 6 to 9, modes at 10 and 11, codes at 12 and
// 13, status at 14. The length must fit its single byte, so at most 57 channels are possible.
// Codes missing from a shorter list become 0.
inline QByteArray channelRecord(const QDateTime &t, const QVector<quint16> &raws, const QVector<quint8> &codes,
                                quint16 status = 0, SCodes c = {}, bool key = true, bool signedValues = false,
                                quint8 mode = 1)
{
    const int n = raws.size();
    QByteArray b(24 + 4 * n, '\0');
    b[0] = char(b.size());
    b[1] = char(n);
    putTime(b, t);
    for (int i = 0; i < n; ++i) {
        putU16(b, 6 + 2 * i, raws.at(i));
        b[6 + 2 * n + i] = char(mode);
        b[6 + 3 * n + i] = char(codes.value(i));
    }
    putU16(b, 4 * n + 6, status);
    putU16(b, 4 * n + 8, c.brigade);
    putU16(b, 4 * n + 10, c.cluster);
    putU16(b, 4 * n + 12, c.well);
    putU16(b, 4 * n + 14, c.work);
    putU16(b, 4 * n + 16, c.field);
    seal(b, quint8((key ? 0x80 : 0) | (signedValues ? 1 : 0)));
    return b;
}

// Differs from channelRecord() in giving cluster, well and field 32 bits each, in a different
// order, and in marking the channels with mode 2.
inline QByteArray extendedRecord(const QDateTime &t, const QVector<quint16> &raws, const QVector<quint8> &codes,
                                 SCodes c)
{
    const int n = raws.size();
    QByteArray b(30 + 4 * n, '\0');
    b[0] = char(b.size());
    b[1] = char(n);
    putTime(b, t);
    for (int i = 0; i < n; ++i) {
        putU16(b, 6 + 2 * i, raws.at(i));
        b[6 + 2 * n + i] = char(2);
        b[6 + 3 * n + i] = char(codes.value(i));
    }
    putU16(b, 4 * n + 8, c.brigade);
    putU16(b, 4 * n + 10, c.work);
    putU32(b, 4 * n + 12, c.cluster);
    putU32(b, 4 * n + 16, c.well);
    putU32(b, 4 * n + 20, c.field);
    seal(b, 0x80);
    return b;
}

inline QByteArray eventRecord(const QDateTime &t, quint16 event, quint16 tag1, quint32 tag2, quint16 tag3,
                              quint16 brigade)
{
    QByteArray b(24, '\0');
    b[0] = char(24);
    putTime(b, t);
    putU16(b, 6, event);
    putU16(b, 8, tag1);
    putU32(b, 10, tag2);
    putU16(b, 14, tag3);
    putU16(b, 16, brigade);
    seal(b, 0x80);
    return b;
}

// A delta patch: up to 4 bytes at a position of the working copy.
inline QByteArray patch(int position, const QByteArray &bytes)
{
    // The top two bits hold the length less one and the low six the position: three bytes at
    // position 10 start with (2 << 6) | 10 = 138. So bytes must hold 1 to 4 entries and the
    // position must be below 64.
    return QByteArray(1, char(((bytes.size() - 1) << 6) | position)) + bytes;
}

} // namespace Model7Records
