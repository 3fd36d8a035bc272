// An operator's correction of the codes recorded in a stored day: every data
// block of the day's channels row that carries the old codes gets the new
// ones, and the row goes back to the store.

#include "archivehandler.h"

#include <QBuffer>
#include <QDataStream>
#include <QReadLocker>
#include <QWriteLocker>

#include "archive/archiveblockstream.h"
#include "archive/archivedatablock.h"
#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "archive/pendingarchivestorage.h"
#include "dispatcher/dispatcherjournal.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "serverreplyfactory.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr int kCodeKinds = 5;
constexpr int kLogIndentBeyondDescription = 22;

bool ok(const QDataStream &stream)
{
    return stream.status() == QDataStream::Ok;
}

// A number read in the row's byte order and written little-endian.
template <class T>
T copyNumber(QDataStream &in, QDataStream &out)
{
    T value = 0;
    in >> value;
    if (ok(in))
        out << value;
    return value;
}

// The change of one request: kind -> code to look for (only kinds with a
// code), and the codes to put in, by kind.
struct SCodeRewrite
{
    QMap<int, QString> match;
    QStringList toCodes;

    QString toCode(int kind) const { return toCodes.value(kind); }
};

SCodeRewrite codeRewrite(const QStringList &fromCodes, const QStringList &toCodes)
{
    SCodeRewrite rewrite;
    for (int kind = 0; kind < kCodeKinds; ++kind) {
        if (!fromCodes.value(kind).isEmpty())
            rewrite.match.insert(kind, fromCodes.value(kind));
    }
    rewrite.toCodes = toCodes;
    return rewrite;
}

// Rewrites one channels blob, reading in its own byte order and writing the
// current (little-endian) form.
class CCodeRewriter
{
public:
    CCodeRewriter(QDataStream &in, QDataStream &out, const SCodeRewrite &rewrite)
        : m_in(in), m_out(out), m_rewrite(rewrite)
    {
    }

    bool copyBlob() { return copyChannelInfos() && copyStreams(); }

private:
    bool copyChannelInfos()
    {
        const quint16 count = copyNumber<quint16>(m_in, m_out);
        if (!ok(m_in) || !countFits(m_in, count, kMinStoredChannelInfoBytes))
            return false;
        for (int i = 0; i < count && ok(m_in); ++i) {
            copyNumber<quint16>(m_in, m_out);
            for (int text = 0; text < 3 && ok(m_in); ++text)
                copyLengthPrefixedBytes(m_in, m_out);
        }
        return ok(m_in);
    }

    bool copyStreams()
    {
        const quint32 count = copyNumber<quint32>(m_in, m_out);
        if (!ok(m_in) || !countFits(m_in, count, kMinStoredStreamBytes))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!copyStream())
                return false;
        }
        return true;
    }

    bool copyStream()
    {
        copyNumber<quint32>(m_in, m_out);
        const quint32 blocks = copyNumber<quint32>(m_in, m_out);
        if (!ok(m_in) || !countFits(m_in, blocks, kMinStoredBlockBytes))
            return false;
        for (quint32 i = 0; i < blocks; ++i) {
            if (!copyBlock())
                return false;
        }
        return true;
    }

    bool copyBlock()
    {
        copyNumber<quint64>(m_in, m_out);
        const quint8 type = copyNumber<quint8>(m_in, m_out);
        copyNumber<quint32>(m_in, m_out);
        if (!ok(m_in))
            return false;
        switch (type) {
        case COXTKVT80BaseArchiveDataBlock::BaseBlock: return true;
        case COXTKVT80BaseArchiveDataBlock::Model7CommonBlock:
            copyNumber<quint32>(m_in, m_out);
            return ok(m_in) && copyCodes() && copyValues(5);
        case COXTKVT80BaseArchiveDataBlock::Model7EventsBlock: return copyModel7Event();
        case COXTKVT80BaseArchiveDataBlock::Model14ParametersBlock: return copyCodes() && copyValues(6);
        case COXTKVT80BaseArchiveDataBlock::Model14EventBlock: return copyModel14Event();
        default:
            // The body length of an unknown type is unknown: the rest cannot be read.
            return false;
        }
    }

    // Event, Tag1, Tag2, Tag3 and the brigade code, all kept.
    bool copyModel7Event()
    {
        copyNumber<quint16>(m_in, m_out);
        copyNumber<quint16>(m_in, m_out);
        copyNumber<quint32>(m_in, m_out);
        copyNumber<quint16>(m_in, m_out);
        if (ok(m_in))
            copyLengthPrefixedBytes(m_in, m_out);
        return ok(m_in);
    }

    bool copyModel14Event()
    {
        copyNumber<quint32>(m_in, m_out);
        const quint8 count = copyNumber<quint8>(m_in, m_out);
        if (!ok(m_in) || !countFits(m_in, count, 4))
            return false;
        for (int i = 0; i < count && ok(m_in); ++i)
            copyNumber<quint32>(m_in, m_out);
        return ok(m_in);
    }

    // model 7 values: channel id, raw value, mode; model 14: channel id, packed value.
    bool copyValues(int recordBytes)
    {
        const quint16 count = copyNumber<quint16>(m_in, m_out);
        if (!ok(m_in) || !countFits(m_in, count, recordBytes))
            return false;
        for (int i = 0; i < count && ok(m_in); ++i) {
            copyNumber<quint16>(m_in, m_out);
            if (recordBytes == 5) {
                copyNumber<quint16>(m_in, m_out);
                copyNumber<quint8>(m_in, m_out);
            } else {
                copyNumber<quint32>(m_in, m_out);
            }
        }
        return ok(m_in);
    }

    // Codes that are not replaced keep their bytes as stored.
    bool copyCodes()
    {
        QByteArray codes[kCodeKinds];
        for (int kind = 0; kind < kCodeKinds && ok(m_in); ++kind)
            codes[kind] = readLengthPrefixedBytes(m_in);
        if (!ok(m_in))
            return false;
        const bool matches = blockMatches(codes);
        for (int kind = 0; kind < kCodeKinds; ++kind) {
            const QString to = m_rewrite.toCode(kind);
            writeLengthPrefixedBytes(m_out, matches && !to.isEmpty() ? to.toUtf8() : codes[kind]);
        }
        return true;
    }

    bool blockMatches(const QByteArray codes[]) const
    {
        for (auto it = m_rewrite.match.constBegin(); it != m_rewrite.match.constEnd(); ++it) {
            if (QString::fromUtf8(codes[it.key()]) != it.value())
                return false;
        }
        return true;
    }

    QDataStream &m_in;
    QDataStream &m_out;
    const SCodeRewrite &m_rewrite;
};

void prepareStream(QDataStream &stream, QDataStream::ByteOrder order)
{
    stream.setVersion(QDataStream::Qt_5_2);   // stream version 15
    stream.setByteOrder(order);
}

// The rewritten plain stream; false when the stored row cannot be read.
bool rewriteChannels(const QByteArray &compressData, int version, const SCodeRewrite &rewrite, QByteArray &result)
{
    const QByteArray plain = uncompressBlob(compressData);
    if (plain.isEmpty())
        return false;
    QDataStream in(plain);
    prepareStream(in, byteOrderOfVersion(version));
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    prepareStream(out, QDataStream::LittleEndian);
    return CCodeRewriter(in, out, rewrite).copyBlob();
}

// ------------------------------------------------------------ log line

// Display texts of the five codes, in kind order; a kind without a code has none.
QStringList codeTexts(const QStringList &codes, const COXTSubdivision *subdivision,
                      const COXTGeoObjectsHolder *geo)
{
    const QString brigade = codes.value(KVT80CodeBrigade);
    const QString work = codes.value(KVT80CodeWork);
    const QString field = codes.value(KVT80CodeField);
    const QString cluster = codes.value(KVT80CodeCluster);
    const QString well = codes.value(KVT80CodeWell);
    QString fieldText, clusterText, wellText;
    geoJournalTexts(geo, field, cluster, well, fieldText, clusterText, wellText);
    QStringList texts;
    texts << (brigade.isEmpty() ? QString() : brigadeJournalText(subdivision, brigade))
          << (work.isEmpty() ? QString() : workJournalText(subdivision, work))
          << (field.isEmpty() ? QString() : fieldText) << (cluster.isEmpty() ? QString() : clusterText)
          << (well.isEmpty() ? QString() : wellText);
    return texts;
}

QString codesListText(const QStringList &texts)
{
    const QString form = QStringLiteral("(") + codesJournalForm() + QStringLiteral(")");
    return form.arg(CLogger::escaped(texts.value(0)), CLogger::escaped(texts.value(1)), CLogger::escaped(texts.value(2)),
                    CLogger::escaped(texts.value(3)), CLogger::escaped(texts.value(4)));
}

// The event text of the change; false when the device or its KVT-80 state is
// not in the project. The caller holds the storage's read lock.
bool codeChangeEvent(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date,
                     const QStringList &fromCodes, const QStringList &toCodes, QString &event)
{
    const COXTSystem *system = CServerSharedDataStorage::instance()->system();
    const COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    if (!state)
        return false;
    const COXTStuffHolder *stuff = system->stuffHolder();
    const COXTSubdivision *subdivision = stuff ? stuff->findSubdivision(device->subDivisionGuid()) : nullptr;
    const COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    // The following lines are indented past the head of the line.
    const QString indent(clientEventHead(interactionGuid).size() + kLogIndentBeyondDescription, QLatin1Char(' '));
    event = QObject::tr("Change of the codes. Device: %1. Dates: %2\n%5from %3\n%6to   %4", "LogEvent")
                .arg(deviceJournalText(state, subdivision), date.toString(QStringLiteral("dd.MM.yyyy")),
                     codesListText(codeTexts(fromCodes, subdivision, geo)),
                     codesListText(codeTexts(toCodes, subdivision, geo)), indent, indent);
    return true;
}

// ------------------------------------------------------------ pending days

bool codesMatch(const SCodeRewrite &rewrite, const QByteArray codes[])
{
    for (auto it = rewrite.match.constBegin(); it != rewrite.match.constEnd(); ++it) {
        if (QString::fromUtf8(codes[it.key()]) != it.value())
            return false;
    }
    return true;
}

// The codes of a block, or of a codes info, by kind, rewritten in place when
// they match; whether they did.
bool rewriteCodes(const SCodeRewrite &rewrite, QByteArray codes[])
{
    if (!codesMatch(rewrite, codes))
        return false;
    for (int kind = 0; kind < kCodeKinds; ++kind) {
        const QString to = rewrite.toCode(kind);
        if (!to.isEmpty())
            codes[kind] = to.toUtf8();
    }
    return true;
}

template <class Block>
bool rewriteBlockCodes(const SCodeRewrite &rewrite, COXTKVT80BaseArchiveDataBlock *base)
{
    auto *block = objectCast<Block>(base);
    if (!block)
        return false;
    const SKVT80BlockCodes old = block->codes();
    QByteArray codes[kCodeKinds] = {old.brigade, old.work, old.field, old.cluster, old.well};
    if (!rewriteCodes(rewrite, codes))
        return false;
    block->setCodes(SKVT80BlockCodes{codes[0], codes[1], codes[2], codes[3], codes[4]});
    return true;
}

// The day's blocks and its list of codes, each set of codes once.
void rewriteDayCodes(COXTKVT80ArchiveDataDayItem *day, const SCodeRewrite &rewrite)
{
    for (COXTKVT80ArchiveDataStream *stream : day->streams()) {
        for (COXTKVT80BaseArchiveDataBlock *block : stream->blocks()) {
            if (!rewriteBlockCodes<COXTKVT80Model7ArchiveCommonDataBlock>(rewrite, block))
                rewriteBlockCodes<COXTKVT80Model14ArchiveParametersDataBlock>(rewrite, block);
        }
    }
    for (COXTKVT80ArchiveDataCodesInfo *info : day->takeArchiveDataCodesInfos()) {
        QByteArray codes[kCodeKinds];
        for (int kind = 0; kind < kCodeKinds; ++kind)
            codes[kind] = info->getCodeValue(kind);
        if (rewriteCodes(rewrite, codes)) {
            for (int kind = 0; kind < kCodeKinds; ++kind)
                info->setCodeValue(kind, codes[kind]);
        }
        if (day->findArchiveDataCodesInfo(info->codeValues()))
            delete info;
        else
            day->addArchiveDataCodesInfo(info);
    }
}

// The day of the device still waiting for the store, in the database's copy
// and in the export's, re-coded; whether the database's copy holds the day.
bool rewritePendingDayCodes(const QUuid &deviceGuid, const QDate &date, const SCodeRewrite &rewrite)
{
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return false;
    QWriteLocker locker(lock);
    COXTKVT80PendingArchiveStorage *store = COXTKVT80PendingArchiveStorage::instance();
    const auto dayOf = [&](const COXTKVT80PendingArchiveStorage::TPendingMap &map) {
        const auto *data = objectCast<COXTKVT80ArchiveData>(map.value(deviceGuid, nullptr));
        return data ? data->getDayItem(date) : nullptr;
    };
    COXTKVT80ArchiveDataDayItem *stored = dayOf(store->pendingForDatabase());
    if (stored)
        rewriteDayCodes(stored, rewrite);
    if (COXTKVT80ArchiveDataDayItem *exported = dayOf(store->pendingForExport()))
        rewriteDayCodes(exported, rewrite);
    return stored != nullptr;
}

void abandonRow(int channelRowId)
{
    CDBManager *db = CDBManager::instance();
    QMetaObject::invokeMethod(db, [db, channelRowId]() { db->abandonChangeChannels(channelRowId); },
                              Qt::QueuedConnection);
}

} // namespace

// The stored row is read in the byte order its version gives, so an older
// big-endian row is rewritten whole in the current form, never reinterpreted.
void CArchiveHandler::changeCodes(const QUuid &interactionGuid, int deviceId, const QUuid &deviceGuid,
                                  const QDate &date, const QByteArray &compressData, int version)
{
    const bool pending = takeCodeChangeUnderway(interactionGuid, deviceGuid, date);
    const SCodeChange change = m_codeChanges.value(interactionGuid);
    QByteArray rewritten;
    if (change.fromCodes.isEmpty()) {
        abandonRow(deviceId);
        return;
    }
    if (!rewriteChannels(compressData, version, codeRewrite(change.fromCodes, change.toCodes), rewritten)) {
        abandonRow(deviceId);
        tellCodesNotChanged(interactionGuid, deviceGuid, date,
                            pending ? QObject::tr("the stored part of the day could not be read", "ChangeCodes")
                                    : QObject::tr("the stored day could not be read", "ChangeCodes"));
        return;
    }
    QString event;
    QByteArray compressed;
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        if (!codeChangeEvent(interactionGuid, deviceGuid, date, change.fromCodes, change.toCodes, event)) {
            abandonRow(deviceId);
            return;
        }
        writeClientEvent(interactionGuid, event);
        compressed = qCompress(rewritten);
    }
    CDBManager *db = CDBManager::instance();
    QMetaObject::invokeMethod(db, [db, deviceId, date, compressed]() { db->changeChannels(deviceId, date, compressed); },
                              Qt::QueuedConnection);
}

void CArchiveHandler::codesChangedWithoutStoredDay(const QUuid &interactionGuid, const QUuid &deviceGuid,
                                                   const QDate &date)
{
    if (!takeCodeChangeUnderway(interactionGuid, deviceGuid, date)) {
        tellCodesNotChanged(interactionGuid, deviceGuid, date,
                            QObject::tr("the service holds no archive of that day", "ChangeCodes"));
        return;
    }
    // Only the day waiting for the store was re-coded: its journal line.
    const SCodeChange change = m_codeChanges.value(interactionGuid);
    QReadLocker locker(CServerSharedDataStorage::lock());
    QString event;
    if (codeChangeEvent(interactionGuid, deviceGuid, date, change.fromCodes, change.toCodes, event))
        writeClientEvent(interactionGuid, event);
}

// Re-codes the day where it waits for the store, and notes for the store's
// answer whether it did.
void CArchiveHandler::rewritePendingCodes(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date,
                                          const QStringList &fromCodes, const QStringList &toCodes)
{
    const bool pending = !fromCodes.isEmpty()
                         && rewritePendingDayCodes(deviceGuid, date, codeRewrite(fromCodes, toCodes));
    m_codeChangesUnderway[codeChangeKey(interactionGuid, deviceGuid, date)].append(pending);
}

QString CArchiveHandler::codeChangeKey(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date)
{
    return interactionGuid.toString() + deviceGuid.toString() + date.toString(Qt::ISODate);
}

bool CArchiveHandler::takeCodeChangeUnderway(const QUuid &interactionGuid, const QUuid &deviceGuid,
                                             const QDate &date)
{
    const QString key = codeChangeKey(interactionGuid, deviceGuid, date);
    auto it = m_codeChangesUnderway.find(key);
    if (it == m_codeChangesUnderway.end() || it->isEmpty())
        return false;
    const bool pending = it->takeFirst();
    if (it->isEmpty())
        m_codeChangesUnderway.erase(it);
    return pending;
}

void CArchiveHandler::tellCodesNotChanged(const QUuid &interactionGuid, const QUuid &deviceGuid, const QDate &date,
                                          const QString &reason) const
{
    CLogger::instance()->writeLog(QStringLiteral("Change Codes not applied. Date:")
                                      + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(". DeviceGuid: ")
                                      + deviceGuid.toString() + QStringLiteral(". ") + reason,
                                  CLogger::Main);
    // The device is named: a change over several devices' days is refused one day of one device at a time.
    QString device;
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        const COXTSystem *system = CServerSharedDataStorage::instance()->system();
        device = noteNameOf(system ? system->device(deviceGuid) : nullptr);
    }
    sendToOne(createPopUpNoteMessage(QObject::tr("The codes of %1 of the device %2 were not changed: %3.", "ChangeCodes")
                                         .arg(date.toString(QStringLiteral("dd.MM.yyyy")), device, reason)),
              interactionGuid);
}

} // namespace OXTServer
