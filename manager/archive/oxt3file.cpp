/*
 * Turns stored archive days into the parts of an .oxt3 file: the header, a day body and the record
 * that frames it. A day is inflated and then copied field by field from an input stream to an
 * output stream with the same settings, because the two layouts differ in places. Counts are
 * tested against the input before their loops run, and a failed read ends the copy with false. The
 * resulting body is what oxt3Record() compresses.
 */
#include "oxt3file.h"

#include <QBuffer>
#include <QDataStream>

#include "archive/archiveblockstream.h"
#include "model/corefunctions.h"

namespace OXTGui {

namespace {

constexpr int kStreamVersion = 15;
// Size of one value in a type 1 block; the next constant is that of a type 3 block. Each serves
// both the count test and the copying.
constexpr int kModel7ValueBytes = 5;
constexpr int kModel14ValueBytes = 6;

// Needed on every stream here: QDataStream is big-endian by default, and the version settles how
// Qt types such as QDate are written.
void prepare(QDataStream &stream)
{
    stream.setVersion(kStreamVersion);
    stream.setByteOrder(QDataStream::LittleEndian);
}

// A stream keeps its first error until it is reset, so one test after several reads covers them
// all.
bool ok(const QDataStream &in)
{
    return in.status() == QDataStream::Ok;
}

// A short byte string decoded from UTF-8 and encoded again; the writer keeps
// at most 255 bytes.
void copyText(QDataStream &in, QDataStream &out)
{
    const QByteArray text = OXTCore::readShortByteArray(in);
    // Bytes that are not valid UTF-8 come out as the replacement character, which takes three
    // bytes, so the text may grow. Channel names in oxt3DayBody() are passed on undecoded.
    OXTCore::writeLengthPrefixedBytes(out, QString::fromUtf8(text).toUtf8());
}

bool copyRaw(QDataStream &in, QDataStream &out, int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    if (in.readRawData(raw.data(), bytes) != bytes) {
        // readRawData() reports a short read only by its result; setting the status lets ok() see
        // it as well.
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    out.writeRawData(raw.constData(), bytes);
    return true;
}

// The five codes, then the values of a type 1 or 3 block; every value read is
// checked before the next.
bool copyCodesAndValues(QDataStream &in, QDataStream &out, int valueBytes)
{
    for (int code = 0; code < 5; ++code)
        copyText(in, out);
    const quint16 count = OXTCore::readUInt16(in);
    // Tested before the count is written or looped over, so a damaged count does not start a long
    // loop.
    if (!ok(in) || !OXTCore::countFits(in, count, valueBytes))
        return false;
    out << count;
    for (quint16 i = 0; i < count; ++i) {
        if (!copyRaw(in, out, valueBytes))
            return false;
    }
    return true;
}

// Copies the index, type and time shared by all blocks, then the fields that the type calls for.
// Any other type is taken to end after the time.
bool copyBlock(QDataStream &in, QDataStream &out)
{
    const quint64 index = OXTCore::readUInt64(in);
    const quint8 type = OXTCore::readUInt8(in);
    const QTime time = OXTCore::readTime(in);
    if (!ok(in))
        return false;
    out << index << type << time;
    switch (type) {
    case 1:
        out << OXTCore::readUInt32(in);
        return copyCodesAndValues(in, out, kModel7ValueBytes) && ok(in);
    case 2: {
        // Read into locals one by one, which fixes the order of the reads; the fields are written
        // in that same order.
        const quint16 event = OXTCore::readUInt16(in);
        const quint16 tag1 = OXTCore::readUInt16(in);
        const quint32 tag2 = OXTCore::readUInt32(in);
        const quint16 tag3 = OXTCore::readUInt16(in);
        out << event << tag1 << tag2 << tag3;
        copyText(in, out);
        return ok(in);
    }
    case 3:
        return copyCodesAndValues(in, out, kModel14ValueBytes) && ok(in);
    case 4: {
        const quint32 event = OXTCore::readUInt32(in);
        const QList<quint32> parameters = OXTCore::readUInt32List(in);
        out << event << qint32(parameters.size());
        for (quint32 parameter : parameters)
            out << parameter;
        return ok(in);
    }
    default:
        return true;
    }
}

} // namespace

QByteArray oxt3Header(quint16 model, quint16 number, quint16 release, quint16 serial, int dayCount,
                      quint8 deviceType)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    prepare(out);
    // Four words of 2 bytes and two single bytes make the 10 bytes of Oxt3HeaderBytes. A negative
    // day count is written as 0.
    out << model << number << release << serial << quint8(qBound(0, dayCount, 255)) << deviceType;
    return header;
}

// Use the body only when the result is true: after a failure it may hold the part copied so far,
// or its former content if nothing could be inflated.
bool oxt3DayBody(const QByteArray &storedCompressed, const QDate &date, QByteArray &body)
{
    const QByteArray stored = OXTCore::uncompressBlob(storedCompressed);
    if (stored.isEmpty())
        return false;
    QDataStream in(stored);
    prepare(in);
    body.clear();
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    prepare(out);

    const quint16 channels = OXTCore::readUInt16(in);
    if (!ok(in) || !OXTCore::countFits(in, channels, OXTCore::kMinStoredChannelInfoBytes))
        return false;
    out << channels;
    for (quint16 i = 0; i < channels; ++i) {
        const quint16 id = OXTCore::readUInt16(in);
        const QByteArray name = OXTCore::readShortByteArray(in);
        const QByteArray symbol = OXTCore::readShortByteArray(in);
        const QByteArray measure = OXTCore::readShortByteArray(in);
        if (!ok(in))
            return false;
        out << id;
        OXTCore::writeLengthPrefixedBytes(out, name);
        OXTCore::writeLengthPrefixedBytes(out, symbol);
        OXTCore::writeLengthPrefixedBytes(out, measure);
        out << quint8(0);
    }
    const quint32 streams = OXTCore::readUInt32(in);
    if (!ok(in) || !OXTCore::countFits(in, streams, OXTCore::kMinStoredStreamBytes))
        return false;
    // The date comes from the caller; the stored data has none at this place and goes straight on
    // to the first stream.
    out << streams << date;
    for (quint32 s = 0; s < streams; ++s) {
        const quint32 index = OXTCore::readUInt32(in);
        // A stored count of 2147483648 or more turns negative here and is refused below;
        // 4294967295, for example, becomes -1.
        const qint32 blocks = qint32(OXTCore::readUInt32(in));
        if (!ok(in) || blocks < 0 || !OXTCore::countFits(in, blocks, OXTCore::kMinStoredBlockBytes))
            return false;
        out << index << blocks;
        for (qint32 b = 0; b < blocks; ++b) {
            if (!copyBlock(in, out))
                return false;
        }
    }
    return true;
}

QByteArray oxt3Record(const QByteArray &body)
{
    const QByteArray compressed = qCompress(body);
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    prepare(out);
    // The byte array operator writes its own length first, hence the size appears twice: 100
    // compressed bytes make a record of 108.
    out << quint32(compressed.size()) << compressed;
    return record;
}

} // namespace OXTGui
