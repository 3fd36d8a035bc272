/*
 * Turns the mirrored directory of a connection into an XML file, after checking that the code page
 * can hold its texts. exportDirectories drives the run: it checks that a system is there, asks for
 * a file name with no lock held, then locks the mirror again and writes. writeDirectories flattens
 * the subdivision tree into a list that the division, brigade and work sections share, then adds
 * geo objects and meters. It runs twice in a full export, first into a string that
 * unencodableEntries reads back, then into the file, with one read lock held across both passes.
 */
#include "directoriesexport.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QTextCodec>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "directories/directoryaccess.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTGui {

using OXTCore::COXTSubdivision;

namespace {

using TSubdivisionList = QList<QPair<QUuid, const COXTSubdivision *>>;

// Walks depth first and puts each child just ahead of its own descendants, paired with the
// parent's GUID. For A holding B and C, with D under B, the pairs run (A,B), (B,D), (A,C).
// writeDivisionDirectory depends on this order to rebuild the nesting from the flat list.
void appendDescendants(TSubdivisionList &list, const COXTSubdivision *subdivision)
{
    for (const COXTSubdivision *child : OXTCore::presentObjects(subdivision->subdivisions())) {
        list.append({subdivision->objectGuid(), child});
        appendDescendants(list, child);
    }
}

// Packs two 16-bit GUID parts into one 32-bit number, the entry's own data2 in the upper half and
// its holder's in the lower. With 2 and 3 the result is 2 * 65536 + 3 = 131075. The largest case,
// 65535 in both, gives 4294967295 and still fits quint32.
QString combinedIndex(const QUuid &own, const QUuid &holder)
{
    return QString::number(quint32(own.data2) * 65536u + quint32(holder.data2));
}

// Leaves the element open so that the caller can nest children in it; the caller must call
// writeEndElement. The Code attribute has to come before the name, because a stream writer accepts
// attributes only until the element gets its first content.
void writeGeoObject(QXmlStreamWriter &xml, const char *element, const OXTCore::COXTGeoObject *object)
{
    xml.writeStartElement(QLatin1String(element));
    xml.writeAttribute(QStringLiteral("Code"), object->code());
    xml.writeCharacters(object->name());
}

// Closes what writeGeoObject opened: each well before the next begins, and the cluster after its
// last well.
void writeCluster(QXmlStreamWriter &xml, const OXTCore::COXTCluster *cluster)
{
    writeGeoObject(xml, "Cluster", cluster);
    for (const OXTCore::COXTWell *well : OXTCore::presentObjects(cluster->wells())) {
        writeGeoObject(xml, "Well", well);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The subdivisions nested as they are in the tree.
void writeDivisionDirectory(QXmlStreamWriter &xml, const TSubdivisionList &subdivisions)
{
    xml.writeStartElement(QStringLiteral("DivisionDirectory"));
    // GUIDs of the Division elements still open, outermost first, above a null GUID that stands
    // for the top level. Top subdivisions carry that same null GUID as their parent.
    QList<QUuid> open{QUuid()};
    for (const auto &pair : qAsConst(subdivisions)) {
        // Closes elements until the parent of this entry is the innermost one. For (null,A),
        // (A,B), (B,D), (A,C) with C and D childless, the stack is null, A, B when C arrives: B is
        // closed and C goes inside A. The loop needs the parent to be on the stack, which the
        // depth-first order of the list ensures.
        while (open.last() != pair.first) {
            xml.writeEndElement();
            open.removeLast();
        }
        xml.writeStartElement(QStringLiteral("Division"));
        xml.writeAttribute(QStringLiteral("Idx"), QString::number(pair.second->objectGuid().data2));
        xml.writeAttribute(QStringLiteral("Name"), pair.second->name());
        // A childless subdivision is closed at once and stays off the stack. The test looks at the
        // unfiltered list, so a subdivision for which presentObjects yields no child is still
        // pushed, and is closed by a later round or by the loop below.
        if (pair.second->subdivisions().isEmpty())
            xml.writeEndElement();
        else
            open.append(pair.second->objectGuid());
    }
    // Closes the branch that the last entries left open. The null GUID at the bottom ends the
    // loop, also when there were no subdivisions.
    while (!open.last().isNull()) {
        xml.writeEndElement();
        open.removeLast();
    }
    xml.writeEndElement();
}

// Goes through the flat list twice because brigades and works belong in separate elements. Nesting
// does not show which subdivision an entry belongs to; the lower half of its Idx does, being equal
// to the Idx of the Division: 131075 % 65536 = 3.
void writeBrigadeAndWorkDirectories(QXmlStreamWriter &xml, const TSubdivisionList &subdivisions)
{
    xml.writeStartElement(QStringLiteral("BrigadeDirectory"));
    for (const auto &pair : qAsConst(subdivisions)) {
        for (const OXTCore::COXTBrigade *brigade : OXTCore::presentObjects(pair.second->brigades())) {
            xml.writeStartElement(QStringLiteral("Brigade"));
            xml.writeAttribute(QStringLiteral("Idx"), combinedIndex(brigade->objectGuid(), pair.second->objectGuid()));
            xml.writeAttribute(QStringLiteral("Code"), brigade->code());
            xml.writeCharacters(brigade->name());
            xml.writeEndElement();
        }
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("WorkDirectory"));
    for (const auto &pair : qAsConst(subdivisions)) {
        for (const OXTCore::COXTWork *work : OXTCore::presentObjects(pair.second->works())) {
            xml.writeStartElement(QStringLiteral("Work"));
            xml.writeAttribute(QStringLiteral("Idx"), combinedIndex(work->objectGuid(), pair.second->objectGuid()));
            xml.writeAttribute(QStringLiteral("Code"), work->code());
            xml.writeAttribute(QStringLiteral("Time"), QString::number(work->standartTime()));
            xml.writeCharacters(work->name());
            xml.writeEndElement();
        }
    }
    xml.writeEndElement();
}

// The fields with their clusters and wells, then the clusters and wells of
// no field.
void writeObjectDirectory(QXmlStreamWriter &xml, const OXTCore::COXTGeoObjectsHolder *geo)
{
    xml.writeStartElement(QStringLiteral("ObjectDirectory"));
    for (const OXTCore::COXTField *field : OXTCore::presentObjects(geo->fields())) {
        writeGeoObject(xml, "Field", field);
        for (const OXTCore::COXTCluster *cluster : OXTCore::presentObjects(field->clusters()))
            writeCluster(xml, cluster);
        // These wells sit directly in the Field element, after its clusters, so their depth tells
        // them from the wells of a cluster.
        for (const OXTCore::COXTWell *well : OXTCore::presentObjects(field->wells())) {
            writeGeoObject(xml, "Well", well);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    for (const OXTCore::COXTCluster *cluster : OXTCore::presentObjects(geo->clusters()))
        writeCluster(xml, cluster);
    for (const OXTCore::COXTWell *well : OXTCore::presentObjects(geo->wells())) {
        writeGeoObject(xml, "Well", well);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The devices that told their serial number.
void writeMeters(QXmlStreamWriter &xml, const OXTCore::COXTDeviceHolder *devices)
{
    for (const OXTCore::COXTDevice *device : OXTCore::presentObjects(devices->devices())) {
        const auto *state = OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState());
        // Either the state or the serial number in it can be null. The device is then skipped
        // before its element is started, so no Meter is written without a Number.
        const OXTCore::COXTKVT80SerialNumber *serial = state ? state->serialNumber() : nullptr;
        if (!serial)
            continue;
        xml.writeStartElement(QStringLiteral("Meter"));
        // The lower half comes from the device's subdivision. A null subdivision GUID makes that
        // half 0, so an own part of 2 gives 131072.
        xml.writeAttribute(QStringLiteral("Idx"), combinedIndex(device->objectGuid(), device->subDivisionGuid()));
        xml.writeAttribute(QStringLiteral("Number"), serial->toUpperHex());
        xml.writeAttribute(QStringLiteral("Description"), device->deviceDescription());
        xml.writeCharacters(device->deviceName());
        xml.writeEndElement();
    }
}

} // namespace

// Expects the caller to have opened the root element, and on success closes it together with the
// document. When a holder is missing it returns at once and leaves started elements open, so the
// caller must cope with partial output: exportDirectories cancels the file, and unencodableEntries
// reads as far as the text goes.
bool writeDirectories(QXmlStreamWriter &xml, const OXTCore::COXTSystem *system)
{
    const OXTCore::COXTStuffHolder *stuff = system->stuffHolder();
    if (!stuff)
        return false;
    TSubdivisionList subdivisions;
    for (const COXTSubdivision *top : OXTCore::presentObjects(stuff->subdivisions())) {
        subdivisions.append({QUuid(), top});
        appendDescendants(subdivisions, top);
    }

    writeDivisionDirectory(xml, subdivisions);
    writeBrigadeAndWorkDirectories(xml, subdivisions);

    const OXTCore::COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    if (!geo)
        return false;
    writeObjectDirectory(xml, geo);

    xml.writeStartElement(QStringLiteral("MeterDirectory"));
    const OXTCore::COXTDeviceHolder *devices = system->deviceHolder();
    if (!devices)
        return false;
    writeMeters(xml, devices);
    // This call closes MeterDirectory and the next one closes the root element that the caller
    // opened.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return true;
}

// The extension may stand anywhere in the name: "a" becomes "a.lst", while "a.LST" and "a.lst.bak"
// stay as they are.
QString directoriesExportFileName(const QString &chosen)
{
    return chosen.contains(QLatin1String(".lst"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".lst");
}

namespace {

// What the operator calls the entry of an element of the file.
QString entryKind(const QString &element)
{
    // The table is built once and therefore holds the untranslated literals; translating at each
    // call follows the language in force at that time.
    static const QHash<QString, const char *> kinds{
        {QStringLiteral("Division"), QT_TRANSLATE_NOOP("FormDirectories", "Subdivision")},
        {QStringLiteral("Brigade"), QT_TRANSLATE_NOOP("FormDirectories", "Brigade")},
        {QStringLiteral("Work"), QT_TRANSLATE_NOOP("FormDirectories", "Work")},
        {QStringLiteral("Field"), QT_TRANSLATE_NOOP("FormDirectories", "Field")},
        {QStringLiteral("Cluster"), QT_TRANSLATE_NOOP("FormDirectories", "Cluster")},
        {QStringLiteral("Well"), QT_TRANSLATE_NOOP("FormDirectories", "Well")},
        {QStringLiteral("Meter"), QT_TRANSLATE_NOOP("FormDirectories", "Device")}};
    // An element that is not in the table yields a null pointer, and its own tag is then returned
    // untranslated.
    const char *kind = kinds.value(element);
    return kind ? QCoreApplication::translate("FormDirectories", kind) : element;
}

} // namespace

QStringList unencodableEntries(const OXTCore::COXTSystem *system, QTextCodec *codec)
{
    // The same writer as the file's, into text the code page plays no part
    // in; then every attribute and text of it is tried against the code page.
    QString text;
    {
        QXmlStreamWriter xml(&text);
        xml.writeStartElement(QStringLiteral("Directories"));
        // The result can be ignored: what was written before a missing holder is still checked,
        // and exportDirectories meets the same failure when it writes the file.
        writeDirectories(xml, system);
    }
    // One element being read: its tag, the name to show the operator, and its attribute values and
    // own text run together. The values are tested letter by letter, so they need no separator.
    struct SEntry
    {
        QString element;
        QString name;
        QString values;
    };
    // Elements begun but not yet ended, innermost last, so that a text is credited to the element
    // it stands in.
    QList<SEntry> open;
    QStringList entries;
    // Tests whole code points rather than QChars, since a letter outside the basic plane takes two
    // QChars that mean nothing alone. A failing letter is listed once per entry: with a codec that
    // lacks Ω, the text "Ω1Ω" reports a single Ω. Entries are closed from the inside out, so a
    // well is listed before its cluster, and the cluster before its field.
    const auto close = [&entries, codec](const SEntry &entry) {
        QString letters;
        for (const uint letter : entry.values.toUcs4()) {
            const QString one = QString::fromUcs4(&letter, 1);
            if (!codec->canEncode(one) && !letters.contains(one))
                letters += one;
        }
        if (!letters.isEmpty())
            entries.append(QStringLiteral("%1 \u00ab%2\u00bb: %3").arg(entryKind(entry.element), entry.name, letters));
    };
    QXmlStreamReader reader(text);
    // atEnd also becomes true after a parse error, so text cut short by a missing holder ends the
    // loop.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // A Division has its name in an attribute. Elements without that attribute start with
            // an empty name, which their first text that is not blank fills in below.
            SEntry entry{reader.name().toString(), reader.attributes().value(QStringLiteral("Name")).toString(), {}};
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                entry.values += attribute.value();
            open.append(entry);
            break;
        }
        case QXmlStreamReader::Characters:
            if (!open.isEmpty() && !reader.isWhitespace()) {
                open.last().values += reader.text();
                if (open.last().name.isEmpty())
                    open.last().name = reader.text().toString().trimmed();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty())
                close(open.takeLast());
            break;
        default:
            break;
        }
    }
    return entries;
}

EDirectoriesExportResult exportDirectories(const QUuid &connectionGuid, const std::function<QString()> &askFileName,
                                           QStringList *unwritable)
{
    if (!connectedConnection(connectionGuid))
        return EDirectoriesExportResult::Nothing;
    {
        // The block ends this reader, and with it the read lock, before askFileName runs, so the
        // mirror is not held while the operator chooses a name. Looking here first spares the
        // operator the question when there is nothing to export.
        CDirectoryReader reader(connectionGuid);
        if (!reader.storage())
            return EDirectoriesExportResult::Nothing;
        if (!reader.system())
            return EDirectoriesExportResult::Failed;
    }
    const QString chosen = askFileName();
    if (chosen.isEmpty())
        return EDirectoriesExportResult::Nothing;
    // Looks everything up afresh, because pointers taken under the first lock may not be used
    // after its release. The false lets the export go on when the connection is no longer
    // connected, provided its system is still held. This lock lasts until the function returns.
    CDirectoryReader reader(connectionGuid, false);
    const OXTCore::COXTSystem *system = reader.system();
    if (!system)
        return EDirectoriesExportResult::Failed;
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    // A name the code page cannot hold would be written as nothing: the
    // file is not touched, and the operator is told which names to mend.
    const QStringList unencodable = unencodableEntries(system, codec);
    if (!unencodable.isEmpty()) {
        if (unwritable)
            *unwritable = unencodable;
        return EDirectoriesExportResult::Unencodable;
    }
    // Written beside and renamed into place only when whole, so that a
    // failed export never leaves a broken file where a good one was.
    QSaveFile file(directoriesExportFileName(chosen));
    if (!file.open(QIODevice::WriteOnly))
        return EDirectoriesExportResult::Failed;
    QXmlStreamWriter xml(&file);
    // Has to precede writeStartDocument, which names the encoding in the XML declaration.
    xml.setCodec(codec);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Directories"));
    // hasError is asked after the last write, so a failure at an earlier point of the output is
    // caught too.
    const bool whole = writeDirectories(xml, system) && !xml.hasError();
    if (!whole) {
        file.cancelWriting();
        return EDirectoriesExportResult::Failed;
    }
    // The target is replaced at this call; if that does not succeed, the result is Failed although
    // the content was complete.
    return file.commit() ? EDirectoriesExportResult::Saved : EDirectoriesExportResult::Failed;
}

} // namespace OXTGui
