#pragma once

#include <QByteArray>
#include <QDate>

#include "model/kvt80serialnumber.h"

// The .oxt3 archive file: a 10-byte header (the four serial-number words,
// the day count in 8 bits, the device type), then one record per day: the
// compressed day body framed by its length twice (a quint32, then the
// length prefix of a byte array). Everything little-endian, data stream
// version 15. The service's upload reader takes the same layout back.
namespace OXTGui {

constexpr int Oxt3HeaderBytes = 10;

// The header; more than 255 days write 255 in byte 8 (readers count the
// records, not that byte).
QByteArray oxt3Header(quint16 model, quint16 number, quint16 release, quint16 serial, int dayCount,
                      quint8 deviceType);

// The uncompressed day body of a stored day (qCompress'ed channels data
// as the archive store keeps it): the channel table with a trailing zero
// byte per entry, the stream count, the date, then the streams with their
// blocks copied field by field. False when the stored data cannot be read
// to its end.
bool oxt3DayBody(const QByteArray &storedCompressed, const QDate &date, QByteArray &body);

// One record of a body: its compressed form framed as the file holds it.
QByteArray oxt3Record(const QByteArray &body);

} // namespace OXTGui
