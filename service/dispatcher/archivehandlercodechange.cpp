// An operator's correction of the codes recorded in a stored day: every data
// block of the day's channels row that carries the old codes gets the new
// ones, and the row goes back to the store.

#include "archivehandler.h"

#include <QBuffer>
#include <QDataStream>
#include <QReadLocker>

#include "archive/archiveblockstream.h"
#include "archive/archivedatablock.h"
#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "dispatcher/dispatcherjournal.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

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
    const SCodeChange change = m_codeChanges.value(interactionGuid);
    QByteArray rewritten;
    if (change.fromCodes.isEmpty()
        || !rewriteChannels(compressData, version, codeRewrite(change.fromCodes, change.toCodes), rewritten)) {
        abandonRow(deviceId);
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

} // namespace OXTServer
