// Instrument JSON files: the readings of one device as channel values over
// time, one whole file per packet.

#include "archivedataloader.h"
#include "model/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <cmath>

#include "archive/kvt80archivedata.h"
#include "kernels/kvt80model14decoding.h"
#include "model/channel.h"
#include "model/device.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr qint32 InvalidChannelValue = 0x7FFFFFFF;
constexpr int MaxJsonDecimals = 7;
// Bits 4-31 hold the signed value; the largest magnitude stays clear of the invalid marker.
constexpr double MaxPackedMagnitude = double((1 << 27) - 2);

// Numbers that may be missing or of another type read as 0.
qint64 jsonInteger(const QJsonValue &value)
{
    const double d = value.toDouble();
    return std::fabs(d) < 9.0e18 ? qint64(d) : 0;
}

quint32 jsonUnsigned(const QJsonValue &value)
{
    const qint64 v = jsonInteger(value);
    return v < 0 ? 0 : quint32(v);
}

// Decimal places as the number is written in its shortest exact form.
int decimalsOf(double value)
{
    const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : text.size() - point - 1;
}

QDateTime readingTime(const QJsonValue &date)
{
    return QDateTime::fromMSecsSinceEpoch(jsonInteger(date));
}

quint64 blockIndexOf(quint32 low)
{
    return quint64(low);
}

QList<qint32> readingValues(const QJsonArray &data, int channelCount, int version)
{
    const int count = qMax(channelCount, data.size());
    QList<qint32> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i >= data.size() || i >= channelCount) {
            values.append(InvalidChannelValue);
            continue;
        }
        const QJsonValue value = data.at(i);
        values.append(version > 1 ? packJsonValue(value.toDouble()) : qint32(jsonInteger(value)));
    }
    return values;
}

struct SJsonCodes
{
    QByteArray brigade, work, field, cluster, well;
};

SJsonCodes codesOf(const QJsonObject &position)
{
    SJsonCodes codes;
    codes.brigade = QByteArray::number(jsonUnsigned(position.value(QStringLiteral("brigade"))));
    codes.work = QByteArray::number(jsonUnsigned(position.value(QStringLiteral("work"))));
    codes.field = position.value(QStringLiteral("field")).toString().toUtf8();
    codes.cluster = position.value(QStringLiteral("cluster")).toString().toUtf8();
    codes.well = position.value(QStringLiteral("well")).toString().toUtf8();
    return codes;
}

void storeReading(const COXTChannelHolder *holder, COXTKVT80ArchiveDataDayItem *day,
                  COXTKVT80ArchiveDataStream *stream, const QDateTime &time, const SJsonCodes &codes,
                  const QList<qint32> &values)
{
    auto *block = stream->findOrAddBlock<COXTKVT80Model14ArchiveParametersDataBlock>(
        blockIndexOf(quint32(time.time().msecsSinceStartOfDay())));
    block->setTime(time.time());
    addArchiveDataCodesInfo(day, block, codes.brigade, codes.work, codes.field, codes.cluster, codes.well);
    fillArchiveDataChannelsInfo(holder, day, block, values);
    // Positions without a channel keep the invalid marker rather than a zero reading.
    QVector<SKVT80Model14ChannelValue> &stored = block->valuesRef();
    const int channels = holder ? holder->channelsPositions().size() : 0;
    for (int i = channels; i < stored.size(); ++i)
        stored[i].packed = InvalidChannelValue;
}

// What a file's readings expand to: one stored value per channel or value position.
bool withinLimits(const QJsonObject &file)
{
    const int channels = file.value(QStringLiteral("info")).toArray().size();
    if (channels > UploadMaxChannels)
        return false;
    qint64 stored = 0;
    for (const QJsonValue &reading : file.value(QStringLiteral("values")).toArray()) {
        const int values = reading.toObject().value(QStringLiteral("data")).toArray().size();
        stored += qMax(channels, values);
        if (stored > UploadMaxJsonValues)
            return false;
    }
    return true;
}

} // namespace

qint32 packJsonValue(double value)
{
    if (!std::isfinite(value))
        return InvalidChannelValue;
    int decimals = qMin(decimalsOf(value), MaxJsonDecimals);
    double scaled = std::round(value * std::pow(10.0, decimals));
    while (decimals > 0 && std::fabs(scaled) > MaxPackedMagnitude) {
        --decimals;
        scaled = std::round(value * std::pow(10.0, decimals));
    }
    if (std::fabs(scaled) > MaxPackedMagnitude)
        return InvalidChannelValue;
    return qint32(qint64(scaled) * 16 + 8 + decimals);
}

void CArchiveDataLoader::processDeviceStateJson()
{
    const uint index = uint(m_currentPacketIndex);
    QString error;
    const QJsonDocument document = parseJsonText(m_packets.value(index), &error);
    if (document.isNull() || !document.isObject()) {
        endBroken(QStringLiteral("processDeviceStateJson"),
                  QStringLiteral("packet ") + QString::number(index) + QStringLiteral(" is not a JSON document: ")
                      + error);
        return;
    }
    const QJsonObject file = document.object();
    if (!withinLimits(file)) {
        endBroken(QStringLiteral("processDeviceStateJson"),
                  QStringLiteral("packet ") + QString::number(index)
                      + QStringLiteral(" holds too many channels or values"));
        return;
    }
    const QJsonObject device = file.value(QStringLiteral("device")).toObject();
    m_model = quint16(jsonUnsigned(device.value(QStringLiteral("model"))));
    m_number = quint16(jsonUnsigned(device.value(QStringLiteral("number"))));
    m_release = quint16(jsonUnsigned(device.value(QStringLiteral("release"))));
    m_serial = quint16(jsonUnsigned(device.value(QStringLiteral("serial"))));
    processChannelsStateJson(file);
    m_packets.remove(index);
}

void CArchiveDataLoader::processChannelsStateJson(const QJsonObject &file)
{
    const QJsonArray info = file.value(QStringLiteral("info")).toArray();
    m_channelCount = quint16(info.size());
    auto *holder = new COXTChannelHolder;
    m_uploadChannels.clear();
    for (int g = 0; g < info.size(); ++g) {
        const QJsonObject entry = info.at(g).toObject();
        SUploadChannel row;
        row.Number = int(jsonInteger(entry.value(QStringLiteral("id"))));
        splitChannelNameAndUnit(entry.value(QStringLiteral("name")).toString(), row.Name, row.Measure);
        row.Point = short(jsonInteger(entry.value(QStringLiteral("point"))));
        m_uploadChannels.append(row);
        auto *channel = new COXTBaseChannel;
        channel->setCode(quint32(row.Number));
        channel->setName(row.Name);
        channel->setMeasure(row.Measure);
        holder->insertChannel(channel);
        holder->setChannelPosition(g, channel->objectGuid());
    }
    replaceChannelHolder(holder);
    processDataStateJson(file);
}

void CArchiveDataLoader::processDataStateJson(const QJsonObject &file)
{
    const int version = int(quint16(jsonUnsigned(file.value(QStringLiteral("ver")))));
    const QJsonArray readings = file.value(QStringLiteral("values")).toArray();
    const SJsonCodes codes = codesOf(file.value(QStringLiteral("position")).toObject());
    const QDateTime base = readingTime(readings.isEmpty() ? QJsonValue(0)
                                                          : readings.at(0).toObject().value(QStringLiteral("date")));
    const int baseMs = base.time().msecsSinceStartOfDay();
    ensureArchiveData();

    // The start marker, just before the first reading.
    COXTKVT80ArchiveDataDayItem *baseDay = m_archiveData->findOrAddDayItem(base.date());
    auto *marker = baseDay->findOrAddStream(qint32(ArchiveUploadStreamIndexJson))
                       ->findOrAddBlock<COXTKVT80Model14ArchiveEventDataBlock>(blockIndexOf(quint32(baseMs - 1)));
    marker->setTime(base.time());
    marker->setEvent(0);
    marker->setParameters(marker->parameters() + QList<quint32>{100, 200});
    if (m_oracleArchiveData)
        m_oracleArchiveData->findOrAddDayItem(base.date());

    for (const QJsonValue &entry : readings) {
        const QJsonObject reading = entry.toObject();
        const QDateTime time = readingTime(reading.value(QStringLiteral("date")));
        const QList<qint32> values =
            readingValues(reading.value(QStringLiteral("data")).toArray(), m_channelCount, version);
        // Each reading is filed under its own day, also after midnight.
        COXTKVT80ArchiveDataDayItem *day = m_archiveData->findOrAddDayItem(time.date());
        storeReading(m_channelHolder, day, day->findOrAddStream(qint32(ArchiveUploadStreamIndexJson)), time,
                     codes, values);
        if (m_oracleArchiveData) {
            COXTKVT80ArchiveDataDayItem *copyDay = m_oracleArchiveData->findOrAddDayItem(time.date());
            storeReading(m_channelHolder, copyDay, copyDay->findOrAddStream(baseMs), time, codes, values);
        }
    }
    handOver(DeviceTypeKvt80Model14);
    m_processedJsonPackets.insert(uint(m_currentPacketIndex));
    emit signalProcessDataEndedJson();
    // The upload ends once every file of it has been read, whatever order they came in.
    if (quint32(m_processedJsonPackets.size()) >= m_packetCount) {
        m_ended = true;
        emit signalProcessAllDataEnded();
    }
}

} // namespace OXTServer
