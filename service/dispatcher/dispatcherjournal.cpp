/*
 * Builds the texts of the dispatcher's journal lines and writes them to two destinations: the
 * client journal, a shared file in the data folder, and the extended log. The text functions turn
 * codes and objects into readable names and fall back to the code in angle brackets when there is
 * nothing to look it up in. They only read the objects passed in, so the caller keeps those alive
 * and unchanged during the call.
 */
#include "dispatcherjournal.h"

#include <QObject>

#include "dispatcher/serversharedata.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/states.h"
#include "model/stuff.h"
#include "platform/folders.h"
#include "platform/sharedfile.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

QString notFoundText(const QString &code)
{
    return QStringLiteral("<") + code + QStringLiteral(">");
}

} // namespace

QString clientJournalPath()
{
    return OXTPlatform::joinPath(OXTPlatform::programDataFolder(), QStringLiteral("OXTClientStatisticJournal"));
}

void appendClientJournalLine(const QString &line)
{
    // The service trims the journal with its logs; the lock keeps this line.
    OXTPlatform::appendToSharedFile(clientJournalPath(), line.toUtf8());
}

// The client reports its user name and address: escaped, so the line stays one entry.
QString clientEventHead(const QUuid &interactionGuid)
{
    return CLogger::escaped(CClientSessionRegistry::instance()->clientDescription(interactionGuid));
}

void writeClientEvent(const QUuid &interactionGuid, const QString &text)
{
    // Only the head is escaped; the text reaches writeLog unchanged.
    CLogger::instance()->writeLog(clientEventHead(interactionGuid) + QStringLiteral(" ") + text, CLogger::Extended);
}

QString deviceJournalText(const COXTKVT80DeviceState *state, const COXTSubdivision *subdivision)
{
    // The state itself must not be null; only its serial number may be missing. The text then
    // starts with the blank: a subdivision North gives " [North]".
    QString text = state->serialNumber() ? state->serialNumber()->toUpperHex() : QString();
    if (subdivision)
        text += QStringLiteral(" [") + subdivision->name() + QStringLiteral("]");
    return text;
}

QString brigadeJournalText(const COXTSubdivision *subdivision, const QString &code)
{
    if (!subdivision)
        return notFoundText(code);
    // The lookup requires these outputs, but they are dropped: its returned text is used whatever
    // found says, so the lookup decides how an unknown code reads.
    bool found = false;
    QUuid subdivisionGuid, brigadeGuid;
    return subdivision->brigadeNameByCode(code, found, subdivisionGuid, brigadeGuid);
}

QString workJournalText(const COXTSubdivision *subdivision, const QString &code)
{
    if (!subdivision)
        return notFoundText(code);
    bool found = false;
    QUuid workGuid;
    return subdivision->ownWorkNameByCode(code, found, workGuid);
}

void geoJournalTexts(const COXTGeoObjectsHolder *geo, const QString &fieldCode, const QString &clusterCode,
                     const QString &wellCode, QString &fieldText, QString &clusterText, QString &wellText)
{
    // With a holder, all three texts are left to its lookup. Without one, each is still assigned:
    // codes 3, 12 and 7 give "<3>", "<12>" and "<7>".
    if (geo) {
        geo->geoNamesByCodes(fieldCode, clusterCode, wellCode, fieldText, clusterText, wellText);
        return;
    }
    fieldText = notFoundText(fieldCode);
    clusterText = notFoundText(clusterCode);
    wellText = notFoundText(wellCode);
}

QString codesJournalForm()
{
    // The placeholders stand outside the translated words, so no translation can lose or reorder
    // them; the values go in as brigade, work, field, cluster, well.
    return QObject::tr("Brigade", "KVT80CodeType") + QStringLiteral(": %1, ") + QObject::tr("Work", "KVT80CodeType")
           + QStringLiteral(": %2, ") + QObject::tr("Field", "KVT80CodeType") + QStringLiteral(": %3, ")
           + QObject::tr("Cluster", "KVT80CodeType") + QStringLiteral(": %4, ") + QObject::tr("Well", "KVT80CodeType")
           + QStringLiteral(": %5");
}

} // namespace OXTServer
