/*
 * Turns a directories XML file into edit messages for one connected service and sends them. One
 * reader streams through the file once under the mirror's read lock, and its methods share the
 * position in the XML: each starts on a start element and has to leave the stream at that
 * element's end, or the caller's loop loses its place. Geo-objects and meters become messages as
 * they are met. Subdivisions stay in trees until the end of the file, so that brigades and works
 * read after them can still be put in; an entry whose subdivision has not been read yet is
 * dropped.
 */
#include "directoriesimport.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMessageBox>
#include <QXmlStreamReader>

#include <functional>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTCore::COXTMessage;
using OXTCore::COXTSubdivision;

namespace {

// Stands in for a Time that is present but zero or not a number; a work with no Time at all gets
// 0.
constexpr uint kDefaultWorkTime = 60;
// Deeper subdivision trees are not a directory but a broken or hostile file.
constexpr int kMaxSubdivisionDepth = 64;

const QLatin1String kIdx("Idx");
const QLatin1String kName("Name");
const QLatin1String kCode("Code");

// One pass over a directories file.
class CDirectoriesFileReader
{
public:
    // Keeps a reference to the mirrored system, not a copy, so the system must stay locked and
    // alive until read() returns.
    CDirectoriesFileReader(QIODevice *file, const QBitArray &groups, const OXTCore::COXTSystem &mirror)
        : m_xml(file), m_groups(groups), m_mirror(mirror)
    {
    }

    SDirectoriesImport read();

private:
    // A group past the end of the bit array counts as not ticked, so an empty array loads nothing;
    // testBit() must not be asked beyond the size.
    bool groupTicked(int group) const { return m_groups.size() > group && m_groups.testBit(group); }
    void readDivisions();
    void readSubdivision(COXTSubdivision *parent, bool parentKept, int depth);
    void readStuff(bool works);
    void readObjects();
    OXTCore::COXTField *readField();
    OXTCore::COXTCluster *readCluster();
    OXTCore::COXTWell *readWell();
    bool readMeters();
    void readMeter(const QHash<QByteArray, const OXTCore::COXTDevice *> &devices);
    // The character data of the current element before its first child;
    // each child goes to `child`, which reads it to its end.
    QString leadingText(const std::function<void()> &child = {});
    COXTSubdivision *subdivisionOf(const QString &idx) const;
    // Takes ownership of the message; the order of the calls is the order of sending.
    void plan(COXTMessage *message) { m_messages.emplace_back(message); }

    QXmlStreamReader m_xml;
    QBitArray m_groups;
    const OXTCore::COXTSystem &m_mirror;
    std::vector<std::unique_ptr<COXTMessage>> m_messages;
    // Owns the top-level trees until read() hands them to their messages.
    std::vector<std::unique_ptr<COXTSubdivision>> m_topSubdivisions;
    // Subdivisions of every level by their number, pointing into the trees without owning them.
    // When a number is repeated the later subdivision replaces the earlier one here, though both
    // stay in their trees.
    QMap<uint, COXTSubdivision *> m_subdivisions;
    bool m_dropSubdivisions = false;
};

SDirectoriesImport CDirectoriesFileReader::read()
{
    bool stopped = false;
    while (!stopped && !m_xml.atEnd()) {
        // Elements that are not directories are entered, not skipped, so a directory is found
        // under whatever root or wrapper element holds it.
        if (m_xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = m_xml.name();
        int group = -1;
        std::function<void()> directory;
        if (name == QLatin1String("DivisionDirectory")) {
            group = DirectoriesStuff;
            directory = [this]() { readDivisions(); };
        } else if (name == QLatin1String("BrigadeDirectory") || name == QLatin1String("WorkDirectory")) {
            group = DirectoriesStuff;
            const bool works = name == QLatin1String("WorkDirectory");
            // `works` is captured by value because it is out of scope by the time the function is
            // called below.
            directory = [this, works]() { readStuff(works); };
        } else if (name == QLatin1String("ObjectDirectory")) {
            group = DirectoriesGeoObjects;
            directory = [this]() { readObjects(); };
        } else if (name == QLatin1String("MeterDirectory")) {
            group = DirectoriesDevices;
            directory = [this, &stopped]() { stopped = !readMeters(); };
        }
        if (group < 0)
            continue;
        // An unticked directory is skipped whole; going on into it would look for directories
        // among its entries.
        if (groupTicked(group))
            directory();
        else
            m_xml.skipCurrentElement();
    }

    SDirectoriesImport result;
    // Covers malformed XML and the nesting error raised in readSubdivision(). The messages planned
    // so far are freed with the reader, so a broken file never gives a partial import.
    if (m_xml.hasError()) {
        qDebug() << "ERROR: Invalid XML";
        result.failed = true;
        result.line = m_xml.lineNumber();
        result.column = m_xml.columnNumber();
        result.error = m_xml.errorString();
        return result;
    }
    result.messages = std::move(m_messages);
    // The trees become messages only now, because a brigade or work may follow anywhere after the
    // divisions and has to travel inside its subdivision's message.
    if (!m_dropSubdivisions) {
        for (std::unique_ptr<COXTSubdivision> &top : m_topSubdivisions)
            result.messages.emplace_back(OXTCore::createAddSubdivisionMessage(top.release(), QUuid()));
    }
    return result;
}

// Called on a start element, returns on its end element. For `<Field Code="7">North<Well
// Code="1"/>tail</Field>` the result is "North": text after the first child is ignored. The text
// is not trimmed here.
QString CDirectoriesFileReader::leadingText(const std::function<void()> &child)
{
    QString text;
    bool childSeen = false;
    while (!m_xml.atEnd()) {
        m_xml.readNext();
        // Children are read to their own ends below, so an end element seen here is that of the
        // element the call began with. An XML error makes atEnd() true and ends the loop as well.
        if (m_xml.isEndElement())
            break;
        if (m_xml.isCharacters() && !childSeen) {
            // The parser may deliver one text in several pieces, so they are joined.
            text += m_xml.text();
        } else if (m_xml.isStartElement()) {
            childSeen = true;
            if (child)
                child();
            else
                m_xml.skipCurrentElement();
        }
    }
    return text;
}

// ------------------------------------------------------------ subdivisions, brigades, works

void CDirectoriesFileReader::readDivisions()
{
    // A null parent with `parentKept` true means the top level; a null parent with it false means
    // that an ancestor was left out.
    while (m_xml.readNextStartElement())
        readSubdivision(nullptr, true, 1);
}

// Every element here is a subdivision; one without a number or a name is
// left out together with everything under it.
void CDirectoriesFileReader::readSubdivision(COXTSubdivision *parent, bool parentKept, int depth)
{
    // Bounds the recursion: level 64 is still read, level 65 raises the error. After that
    // readNextStartElement() returns false at every level, so the calls unwind and read() reports
    // the place.
    if (depth > kMaxSubdivisionDepth) {
        m_xml.raiseError(QObject::tr("Subdivisions are nested too deeply", "DirectoriesImport"));
        return;
    }
    const QXmlStreamAttributes attributes = m_xml.attributes();
    // A missing Idx converts as an empty text and fails; "0" is a valid number.
    bool numbered = false;
    const uint idx = attributes.value(kIdx).toUInt(&numbered);
    const QString name = attributes.value(kName).toString();
    COXTSubdivision *subdivision = nullptr;
    if (parentKept && numbered && !name.isEmpty()) {
        subdivision = new COXTSubdivision;
        subdivision->setName(name);
        if (parent)
            parent->insertSubdivision(subdivision);
        else
            m_topSubdivisions.emplace_back(subdivision);
        m_subdivisions.insert(idx, subdivision);
    }
    // The children are read even when this subdivision was left out, to move the stream past them.
    // They are not entered in the map either, so brigades and works that name them are dropped
    // too.
    while (m_xml.readNextStartElement())
        readSubdivision(subdivision, subdivision != nullptr, depth + 1);
}

// The export names a brigade's or work's subdivision in the low 16 bits of
// its number, above them the entry's own.
COXTSubdivision *CDirectoriesFileReader::subdivisionOf(const QString &idx) const
{
    bool numbered = false;
    const uint number = idx.toUInt(&numbered);
    if (!numbered)
        return nullptr;
    // The whole number is tried first, then its low half. With Idx 131077 (0x20005) and no
    // subdivision of that number, the entry goes to subdivision 5.
    if (COXTSubdivision *subdivision = m_subdivisions.value(number, nullptr))
        return subdivision;
    return m_subdivisions.value(number & 0xFFFFu, nullptr);
}

void CDirectoriesFileReader::readStuff(bool works)
{
    const QLatin1String entry(works ? "Work" : "Brigade");
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() != entry) {
            m_xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const QString idx = attributes.value(kIdx).toString();
        // Both attributes must be present, but an empty Code is accepted.
        const bool coded = attributes.hasAttribute(kCode) && attributes.hasAttribute(kIdx);
        const QString code = attributes.value(kCode).toString();
        // No Time gives 0, "90" gives 90, "0" or "abc" gives 60.
        uint time = 0;
        if (attributes.hasAttribute(QLatin1String("Time"))) {
            bool numbered = false;
            time = attributes.value(QLatin1String("Time")).toUInt(&numbered);
            if (!numbered || time == 0)
                time = kDefaultWorkTime;
        }
        // Read before the entry is judged, since this also moves the stream to the entry's end;
        // leaving earlier would make the loop take the entry's children for entries.
        const QString name = leadingText();
        COXTSubdivision *subdivision = coded && !name.isEmpty() ? subdivisionOf(idx) : nullptr;
        if (!subdivision)
            continue;
        if (works) {
            auto *work = new OXTCore::COXTWork;
            work->setName(name);
            work->setCode(code);
            work->setStandartTime(time);
            subdivision->insertWork(work);
        } else {
            auto *brigade = new OXTCore::COXTBrigade;
            brigade->setName(name);
            brigade->setCode(code);
            brigade->setNumber(code);
            subdivision->insertBrigade(brigade);
        }
    }
}

// ------------------------------------------------------------ geo-objects

void CDirectoriesFileReader::readObjects()
{
    // Only objects standing directly in the directory get messages of their own; clusters and
    // wells nested in a field or cluster go inside its message.
    while (m_xml.readNextStartElement()) {
        const QStringRef name = m_xml.name();
        if (name == QLatin1String("Field")) {
            if (OXTCore::COXTField *field = readField())
                plan(OXTCore::createAddFieldMessage(field));
        } else if (name == QLatin1String("Cluster")) {
            if (OXTCore::COXTCluster *cluster = readCluster())
                plan(OXTCore::createAddClusterMessage(cluster, QUuid()));
        } else if (name == QLatin1String("Well")) {
            if (OXTCore::COXTWell *well = readWell())
                plan(OXTCore::createAddWellMessage(well, QUuid(), 0));
        } else {
            m_xml.skipCurrentElement();
        }
    }
}

// Null, with the element and everything in it skipped, without a code.
OXTCore::COXTField *CDirectoriesFileReader::readField()
{
    if (!m_xml.attributes().hasAttribute(kCode)) {
        m_xml.skipCurrentElement();
        return nullptr;
    }
    // Made before its content is read, because the nested clusters and wells are inserted while
    // leadingText() is still running. The name can be set only afterwards, and unlike a
    // subdivision's it may be empty.
    auto field = std::make_unique<OXTCore::COXTField>();
    field->setCode(m_xml.attributes().value(kCode).toString());
    const QString name = leadingText([this, &field]() {
        if (m_xml.name() == QLatin1String("Cluster")) {
            if (OXTCore::COXTCluster *cluster = readCluster())
                field->insertCluster(cluster);
        } else if (m_xml.name() == QLatin1String("Well")) {
            if (OXTCore::COXTWell *well = readWell())
                field->insertWell(well);
        } else {
            m_xml.skipCurrentElement();
        }
    });
    field->setName(name.trimmed());
    return field.release();
}

// Works as readField() does, but takes only wells as children.
OXTCore::COXTCluster *CDirectoriesFileReader::readCluster()
{
    if (!m_xml.attributes().hasAttribute(kCode)) {
        m_xml.skipCurrentElement();
        return nullptr;
    }
    auto cluster = std::make_unique<OXTCore::COXTCluster>();
    cluster->setCode(m_xml.attributes().value(kCode).toString());
    const QString name = leadingText([this, &cluster]() {
        if (m_xml.name() == QLatin1String("Well")) {
            if (OXTCore::COXTWell *well = readWell())
                cluster->insertWell(well);
        } else {
            m_xml.skipCurrentElement();
        }
    });
    cluster->setName(name.trimmed());
    return cluster.release();
}

OXTCore::COXTWell *CDirectoriesFileReader::readWell()
{
    if (!m_xml.attributes().hasAttribute(kCode)) {
        m_xml.skipCurrentElement();
        return nullptr;
    }
    auto *well = new OXTCore::COXTWell;
    well->setCode(m_xml.attributes().value(kCode).toString());
    // With no child function given, leadingText() skips whatever elements the well contains.
    well->setName(leadingText().trimmed());
    return well;
}

// ------------------------------------------------------------ meters

// False when the mirror has no devices: the import ends there, without its
// subdivisions.
bool CDirectoriesFileReader::readMeters()
{
    const OXTCore::COXTDeviceHolder *holder = m_mirror.deviceHolder();
    if (!holder) {
        // What was planned before this point is still sent, but nothing after it in the file is
        // read.
        m_dropSubdivisions = true;
        return false;
    }
    // Indexed once by serial number, so that each meter costs one lookup. Devices without a KVT80
    // state or a serial number cannot be matched, and of two with the same number the later one is
    // kept.
    QHash<QByteArray, const OXTCore::COXTDevice *> devices;
    for (const OXTCore::COXTDevice *device : OXTCore::presentObjects(holder->devices())) {
        const auto *state = device ? OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        if (state && state->serialNumber())
            devices.insert(state->serialNumber()->toByteArray(), device);
    }
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() == QLatin1String("Meter"))
            readMeter(devices);
        else
            m_xml.skipCurrentElement();
    }
    return true;
}

void CDirectoriesFileReader::readMeter(const QHash<QByteArray, const OXTCore::COXTDevice *> &devices)
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    const bool numbered = attributes.hasAttribute(QLatin1String("Number"));
    // fromHex() ignores letter case and skips characters that are not hex digits, so "0A1F" and
    // "0a 1f" both give the bytes 0A 1F.
    const QByteArray serial = QByteArray::fromHex(attributes.value(QLatin1String("Number")).toLatin1());
    const bool described = attributes.hasAttribute(QLatin1String("Description"));
    const QString description = attributes.value(QLatin1String("Description")).toString();
    const QString name = leadingText();
    // A meter with no Number, no name text or no matching device changes nothing, even if it has a
    // Description.
    const OXTCore::COXTDevice *device = numbered && !name.isEmpty() ? devices.value(serial, nullptr) : nullptr;
    if (!device)
        return;
    const QUuid guid = device->objectGuid();
    // One message per device carries up to two changes, each added only where the file differs
    // from the mirror.
    auto message = std::unique_ptr<COXTMessage>(
        OXTCore::createChangeMessage(OXTCore::RouteToAllClients, OXTCore::OperationEditDirectories));
    if (device->deviceName() != name)
        message->appendObject(new OXTCore::COXTChangeInfo(guid, OXTCore::COXTDevice::ClassID, OXTCore::COXTDevice::DeviceNamePropertyId,
                                                          name, QVariant::fromValue(guid)));
    // A missing Description leaves the device's own alone, while one present but empty replaces it
    // with an empty text.
    if (described && device->deviceDescription() != description)
        message->appendObject(new OXTCore::COXTChangeInfo(guid, OXTCore::COXTDevice::ClassID,
                                                          OXTCore::COXTDevice::DeviceDescriptionPropertyId, description,
                                                          QVariant::fromValue(guid)));
    // With nothing to change, the empty message is freed here and never planned.
    if (message->objectCount() > 0)
        plan(message.release());
}

} // namespace

SDirectoriesImport readDirectoriesFile(QIODevice *file, const QBitArray &groups, const OXTCore::COXTSystem &mirror)
{
    CDirectoriesFileReader reader(file, groups, mirror);
    return reader.read();
}

QString directoriesImportErrorText(const SDirectoriesImport &import)
{
    // The error text is put in last, so that a "%1" inside it is not taken for a place to fill.
    return QObject::tr("Error in the directories file at line %1, column %2: %3", "DirectoriesImport")
        .arg(import.line)
        .arg(import.column)
        .arg(import.error);
}

int sendDirectoriesImport(CClientConnection *connection, const SDirectoriesImport &import)
{
    int sent = 0;
    for (const std::unique_ptr<COXTMessage> &message : import.messages) {
        // Checked before each message, so a connection lost midway ends the sending. The count
        // covers messages handed to the connection, not those the service accepted.
        if (!connection || connection->state() != CClientConnection::Connected)
            break;
        connection->sendMessage(message.get());
        ++sent;
    }
    return sent;
}

void importDirectories(QWidget *parent, const QString &path, const QUuid &connectionGuid, const QBitArray &groups)
{
    CClientConnection *connection = OXTClient::CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qDebug() << "ERROR open file";
    // Declared outside the block, so that the planned messages outlive the lock.
    SDirectoriesImport import;
    {
        // Read under the mirror's lock, sent after it is released, so the
        // connection can apply the service's answers meanwhile.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        const OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        // Required whichever groups are ticked; returning from here also releases the lock.
        if (!system || !system->stuffHolder())
            return;
        import = readDirectoriesFile(&file, groups, *system);
    }
    if (import.failed) {
        QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                        directoriesImportErrorText(import), QMessageBox::Ok, parent);
        // Keeps characters such as "<" in the error text from being shown as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    sendDirectoriesImport(connection, import);
}

} // namespace OXTGui
