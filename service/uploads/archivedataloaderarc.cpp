// ARC files: a raw copy of a KVT-80 model 14 device archive with a header and
// a channel table, decoded one 0x20000-byte cluster per step.

#include "archivedataloader.h"

#include <QTextCodec>
#include <QTimer>
#include <QtEndian>

#include "model/bytefields.h"
#include "archive/kvt80archivedata.h"
#include "kernels/kvt80model14decoding.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/logger.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr int ArcTextSize = 22;
constexpr int ArcTitleSize = 28;
constexpr int ArcResyncLimitWide = 0x4000;
constexpr int ArcResyncLimitNarrow = 0x800;
constexpr int ArcResyncFirstStep = 6;
constexpr int ArcAbsoluteRecordMinSize = 10;
constexpr unsigned long OracleHandOverPauseMs = 5000;

QString textUpToZero(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

// The record given by the leader at c, when it lies wholly inside the valid data.
bool recordAt(const QByteArray &window, int validSize, int c, QByteArray &record)
{
    if (c < 0 || c + 2 > validSize)
        return false;
    const int length = model14RecordWord(window, c) & Model14RecordLengthMask;
    if (length == 0 || c + length > validSize)
        return false;
    record = window.mid(c, length);
    return true;
}

bool goodRecordAt(const QByteArray &window, int validSize, int c)
{
    QByteArray record;
    return recordAt(window, validSize, c, record) && checkArchiveRecord(record);
}

} // namespace

void CArchiveDataLoader::processHeaderStateArc()
{
    QByteArray header;
    SPosition end;
    if (!gather({0, 0}, ArcHeaderSize, header, end)) {
        waitOrEnd(QStringLiteral("processHeaderStateArc"), &CArchiveDataLoader::signalProcessDataEnded);
        return;
    }
    m_model = u16At(header, 0);
    m_number = u16At(header, 2);
    m_release = u16At(header, 4);
    m_serial = u16At(header, 6);
    m_channelCount = u16At(header, 8);
    m_headerText = textUpToZero(header.mid(10, ArcTextSize));
    if (m_channelCount > UploadMaxChannels) {
        endBroken(QStringLiteral("processHeaderStateArc"),
                  QStringLiteral("channel count ") + QString::number(m_channelCount) + QStringLiteral(" too large"));
        return;
    }
    moveReadPosition(end);
    m_processState = StateChannels;
    processChannelsStateArc();
}

void CArchiveDataLoader::processChannelsStateArc()
{
    QByteArray table;
    SPosition end;
    if (!gather(readPosition(), int(m_channelCount) * ArcChannelEntrySize, table, end)) {
        waitOrEnd(QStringLiteral("processChannelsStateArc"), &CArchiveDataLoader::signalProcessDataEnded);
        return;
    }
    auto *holder = new COXTChannelHolder;
    m_uploadChannels.clear();
    for (int k = 0; k < m_channelCount; ++k) {
        const QByteArray entry = table.mid(k * ArcChannelEntrySize, ArcChannelEntrySize);
        QString name, unit;
        splitChannelNameAndUnit(fromWindows1251UpToZero(entry.left(ArcTitleSize)), name, unit);
        SUploadChannel row;
        row.Number = u16At(entry, 29);
        row.Name = name;
        row.Measure = unit;
        row.Point = short(quint8(entry.at(28)) & 7);
        m_uploadChannels.append(row);
        auto *channel = new COXTBaseChannel;
        channel->setCode(quint32(row.Number));
        channel->setName(name);
        channel->setMeasure(unit);
        holder->insertChannel(channel);
        holder->setChannelPosition(k, channel->objectGuid());
    }
    replaceChannelHolder(holder);
    moveReadPosition(end);
    m_processState = StateData;
    processDataStateArc();
}

void CArchiveDataLoader::processDataStateArc()
{
    // Nothing after the table, with the whole file here: an archive without records.
    if (allPacketsArrived() && !hasBytesAt(readPosition())) {
        m_ended = true;
        emit signalProcessAllDataEnded();
        return;
    }
    QByteArray window;
    int validSize = 0;
    bool last = false;
    bool beganAtPacket0 = false;
    if (!assembleArcWindow(window, validSize, last, beganAtPacket0)) {
        waitOrEnd(QStringLiteral("processDataStateArc"), &CArchiveDataLoader::signalProcessDataEnded);
        return;
    }
    // The wide search belongs to a window that began in packet 0 and ends with a packet.
    const bool endsWithPacket = m_offset == 0;
    walkArcCluster(window, validSize, beganAtPacket0 && endsWithPacket ? ArcResyncLimitWide : ArcResyncLimitNarrow);
    endArcCluster(last);
}

bool CArchiveDataLoader::assembleArcWindow(QByteArray &window, int &validSize, bool &last, bool &beganAtPacket0)
{
    const SPosition from = readPosition();
    SPosition end;
    QByteArray bytes;
    if (!gather(from, ArcClusterSize, bytes, end, true))
        return false;
    validSize = bytes.size();
    window = bytes;
    window.append(QByteArray(ArcClusterSize - validSize, '\0'));
    last = quint32(end.packet) >= m_packetCount;
    beganAtPacket0 = from.packet == 0;
    moveReadPosition(end);
    return true;
}

void CArchiveDataLoader::walkArcCluster(const QByteArray &window, int validSize, int resyncLimit)
{
    int p = 0;
    while (p + 2 <= validSize) {
        const quint16 leader = model14RecordWord(window, p);
        if (leader == 0)
            return;
        const int length = leader & Model14RecordLengthMask;
        if (p + length > validSize)
            return;
        const QByteArray record = window.mid(p, length);
        if (length > 0 && checkArchiveRecord(record)) {
            if ((leader & Model14KeyFrameFlag) && length < ArcAbsoluteRecordMinSize)
                return;
            decodeArcRecord(record, p);
            p += length;
            continue;
        }
        int next = 0;
        if (!resyncArc(window, validSize, p, length, resyncLimit, next))
            return;
        p = next;
    }
}

bool CArchiveDataLoader::resyncArc(const QByteArray &window, int validSize, int p, int length, int limit, int &next)
{
    int tryCount = 0;
    bool found = length > 0 && goodRecordAt(window, validSize, p + length);
    if (found) {
        next = p + length;
    } else {
        // Never past the valid data, whatever the limit says.
        const int stop = qMin(p + limit, validSize - 1);
        for (int c = p + ArcResyncFirstStep; c < stop; ++c) {
            ++tryCount;
            if (model14RecordWord(window, c) == 0)
                return false;
            if (goodRecordAt(window, validSize, c)) {
                next = c;
                found = true;
                break;
            }
        }
    }
    if (!found)
        return false;
    const QString sn = QString::number(m_serial, 16).toUpper() + QString::number(m_release, 16).toUpper()
                       + QString::number(m_number, 16).toUpper() + QString::number(m_model, 16).toUpper();
    CLogger::instance()->writeLog(QStringLiteral("processDataStateArc. sn: ") + sn + QStringLiteral(" | tryCount = ")
                                      + QString::number(tryCount),
                                  CLogger::Main);
    return true;
}

void CArchiveDataLoader::decodeArcRecord(const QByteArray &record, int position)
{
    const quint16 leader = model14RecordWord(record, 0);
    const bool event = leader & Model14EventFlag;
    const quint32 sector = quint32(position >> 9) + 256u * m_clusterCounter;
    const quint64 index = (quint64(sector) << 32) | quint32(position & 0x1FF);
    if (leader & Model14KeyFrameFlag)
        decodeArcAbsoluteRecord(record, event, index);
    else
        decodeArcRelativeRecord(record, event, index);
}

void CArchiveDataLoader::decodeArcAbsoluteRecord(const QByteArray &record, bool event, quint64 index)
{
    quint32 number = 0;
    quint8 extra = 0;
    QDateTime time;
    if (!kernelParseRecordHeader(record, number, time, extra) || !time.isValid())
        return;
    qint32 code = 0;
    QList<quint32> parameters;
    if (event) {
        kernelParseRecordFieldsC(record, code, parameters);
    } else {
        // A full parameter set: it becomes the last one, for this record and
        // the relative records that follow.
        SModel14RecordTexts texts;
        m_lastValues.clear();
        kernelParseRecordTexts(record, texts, m_lastValues);
        m_lastBrigade = texts.brigade;
        m_lastWork = texts.work;
        m_lastField = texts.field;
        m_lastCluster = texts.cluster;
        m_lastWell = texts.well;
    }
    fileArcRecord(time, index, event, code, parameters);
    m_lastAbsoluteTime = time;
}

void CArchiveDataLoader::decodeArcRelativeRecord(const QByteArray &record, bool event, quint64 index)
{
    QDateTime time;
    kernelRecordTime(record, m_lastAbsoluteTime, time);
    // Before the first absolute record there is no date to file the record under.
    if (!time.isValid())
        return;
    qint32 code = 0;
    QList<quint32> parameters;
    if (event) {
        kernelParseRecordFieldsA(record, code, parameters);
    } else {
        QList<QPair<int, qint32>> changes;
        kernelParseRecordFieldsB(record, m_lastValues.size(), changes);
        for (const auto &change : qAsConst(changes)) {
            if (change.first >= 0 && change.first < m_lastValues.size())
                m_lastValues[change.first] = change.second;
        }
    }
    fileArcRecord(time, index, event, code, parameters);
}

void CArchiveDataLoader::fileArcRecord(const QDateTime &time, quint64 index, bool event, qint32 code,
                                       const QList<quint32> &parameters)
{
    ensureArchiveData();
    for (COXTKVT80ArchiveData *target : {m_archiveData, m_oracleArchiveData}) {
        if (!target)
            continue;
        COXTKVT80ArchiveDataDayItem *day = target->findOrAddDayItem(time.date());
        COXTKVT80ArchiveDataStream *stream = day->findOrAddStream(qint32(ArchiveUploadStreamIndexArc));
        if (event) {
            auto *block = stream->findOrAddBlock<COXTKVT80Model14ArchiveEventDataBlock>(index);
            block->setTime(time.time());
            block->setEvent(code);
            block->setParameters(block->parameters() + parameters);
            continue;
        }
        auto *block = stream->findOrAddBlock<COXTKVT80Model14ArchiveParametersDataBlock>(index);
        block->setTime(time.time());
        addArchiveDataCodesInfo(day, block, m_lastBrigade, m_lastWork, m_lastField, m_lastCluster, m_lastWell);
        fillArchiveDataChannelsInfo(m_channelHolder, day, block, m_lastValues);
    }
}

void CArchiveDataLoader::endArcCluster(bool last)
{
    ++m_clusterCounter;
    bool pause = false;
    if (m_clusterCounter >= m_clustersPerHandOver) {
        const bool withOracle = m_oracleArchiveData != nullptr;
        if (m_archiveData) {
            handOver(DeviceTypeKvt80Model14);
            pause = withOracle;
        }
        m_clusterCounter = 0;
    }
    if (last)
        m_ended = true;
    const auto signal = last ? &CArchiveDataLoader::signalProcessAllDataEnded
                             : &CArchiveDataLoader::signalProcessClusterEnded;
    // The export's pause after a hand-over keeps this upload waiting, not
    // the thread that other uploads share.
    if (pause)
        QTimer::singleShot(int(OracleHandOverPauseMs), this, signal);
    else
        emit(this->*signal)();
}

} // namespace OXTServer
