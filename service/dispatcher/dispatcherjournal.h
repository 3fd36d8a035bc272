#pragma once

#include <QString>
#include <QUuid>

namespace OXTCore {
class COXTGeoObjectsHolder;
class COXTKVT80DeviceState;
class COXTSubdivision;
} // namespace OXTCore

// The dispatcher's journal lines: the client statistics journal, the client
// event lines of the extended log and the texts that name a device in them.
namespace OXTServer {

// "OXTClientStatisticJournal" in the program's data folder; trimmed with the logs.
QString clientJournalPath();
// Appends the line as given (the caller ends it) to the client journal, as UTF-8 text.
void appendClientJournalLine(const QString &line);

// The interaction's client description, escaped: it heads every client event line.
QString clientEventHead(const QUuid &interactionGuid);
// Writes the head, a blank and the text (as given) to the extended log.
void writeClientEvent(const QUuid &interactionGuid, const QString &text);

// The serial in upper-case hex, then " [subdivision]" when there is one.
QString deviceJournalText(const OXTCore::COXTKVT80DeviceState *state, const OXTCore::COXTSubdivision *subdivision);
// The brigade's or the work's name in the subdivision; "<code>" without one.
QString brigadeJournalText(const OXTCore::COXTSubdivision *subdivision, const QString &code);
QString workJournalText(const OXTCore::COXTSubdivision *subdivision, const QString &code);
// The names of field, cluster and well; "<code>" each without the holder.
void geoJournalTexts(const OXTCore::COXTGeoObjectsHolder *geo, const QString &fieldCode, const QString &clusterCode,
                     const QString &wellCode, QString &fieldText, QString &clusterText, QString &wellText);
// "Brigade: %1, Work: %2, Field: %3, Cluster: %4, Well: %5" with the words translated.
QString codesJournalForm();

} // namespace OXTServer
