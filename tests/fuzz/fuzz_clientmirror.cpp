// What a service sends to a manager: one frame sequence, a message a line
// (the login answer first, then anything), goes through the client
// dispatcher into its mirror; the mirror is then walked as the windows walk
// it: the subdivision filter and the dialogs' subdivision trees, the rows of
// the devices tab and the directories export. Nothing is shown.

#include <QBuffer>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopedPointer>
#include <QStandardItem>
#include <QXmlStreamWriter>

#include "clientdispatcher.h"
#include "clientshareddata.h"
#include "devices/devicerowcells.h"
#include "directories/directoriesexport.h"
#include "dispatcher/serverreplyfactory.h"
#include "documentedits.h"
#include "fuzzsupport.h"
#include "mirrorlocker.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/serversettings.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "state/frontsystem.h"
#include "widgets/subdivisionitems.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientDispatcher;
using OXTClient::CClientSharedDataStorageHolder;
using OXTClient::CMirrorLocker;
using OXTTest::named;

namespace {

// The messages of one input; a service never sends more in a test of this size.
constexpr int kMaxMessages = 64;

// Hook run for items of the filter tree in walkSubdivisionTrees; the picker tree there gets a
// lambda that only turns editing off.
void makeCheckable(QStandardItem *item)
{
    // setFlags replaces the whole set rather than adding to it, so the item also stops being
    // selectable and editable.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // The flag alone draws no check box: a view shows one only once the item has a check state.
    item->setCheckState(Qt::Unchecked);
}

// Builds two trees from the same subdivisions, with different roles and item hooks. The root items
// live on the stack and own their child rows, so nothing has to be freed by hand.
void walkSubdivisionTrees(const COXTStuffHolder *stuff)
{
    QStandardItem filter;
    appendSubdivisionItemTrees(&filter, stuff->subdivisions(), Qt::UserRole, makeCheckable);
    QStandardItem picker;
    // firstKey() must not be called on an empty map, so a null GUID is passed as the excluded one
    // when there are no subdivisions.
    const QUuid excluded = stuff->subdivisions().isEmpty() ? QUuid() : stuff->subdivisions().firstKey();
    appendSubdivisionItemTrees(
        &picker, stuff->subdivisions(), Qt::UserRole + 2, [](QStandardItem *item) { item->setEditable(false); },
        excluded);
}

// Takes each device down one of two paths: video units go through their own cell functions, the
// others through readDeviceRow. The results are dropped; running the calls is the point.
void walkDeviceRows(const COXTSystem *system)
{
    const COXTDeviceHolder *devices = system->deviceHolder();
    if (!devices)
        return;
    // Created with the system's own GUID and synchronized before the loop, because the loop looks
    // up a front device for each row.
    QScopedPointer<COXTFrontSystem> front(COXTFrontSystem::create(system->objectGuid()));
    front->synchronizeDevices(system);
    const QFont font;
    for (const COXTDevice *device : presentObjects(devices->devices())) {
        if (device->deviceType() == DeviceTypeVideoreg10 || device->deviceType() == DeviceTypeVideoreg11) {
            DeviceRowCells::videoUnitHost(device);
            DeviceRowCells::videoUnitBrigadeCell(device, font);
            DeviceRowCells::videoUnitDeviceCell(device, font);
            DeviceRowCells::videoUnitInterviewCell(device);
            continue;
        }
        // A new row for each device, so no cell carries over from the one before.
        DeviceRowCells::SDeviceRow row;
        DeviceRowCells::readDeviceRow(device, front->frontDevice(device->objectGuid()), system->stuffHolder(),
                                      system->geoObjectsHolder(), QStringLiteral("Service"), font, true, row);
    }
}

void walkDirectoriesExport(const COXTSystem *system)
{
    // The writer keeps a pointer to this buffer, so the buffer is declared first and outlives it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Directories"));
    writeDirectories(xml, system);
}

// Does all its reading while the locker is in scope; the system pointer comes from its storage and
// must not be kept past the return. With no storage or no system there is nothing to walk.
void walkMirror(const QUuid &interaction)
{
    CMirrorLocker mirror(interaction, CMirrorLocker::EMode::Read);
    const COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    if (!system)
        return;
    if (const COXTStuffHolder *stuff = system->stuffHolder())
        walkSubdivisionTrees(stuff);
    walkDeviceRows(system);
    walkDirectoriesExport(system);
}

// ------------------------------------------------------------ seeds

struct SSeedProject
{
    // The GUIDs are filled in by seedSystem and let later messages name objects that the login
    // answer already holds.
    QUuid top;
    QUuid child;
    QUuid device;
};

// The caller gets an unowned device and has to hand it to a holder or a message. afterDeserialize
// comes last, once the type, subdivision and name are set.
COXTDevice *newModel14(const QUuid &subdivision, const QString &name)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->setDeviceName(name);
    device->afterDeserialize();
    return device;
}

COXTSystem *seedSystem(SSeedProject &p)
{
    COXTSystem *system = COXTSystem::createDefault();
    // Relies on the default system having at least one subdivision, since first() needs a
    // non-empty map.
    COXTSubdivision *top = system->stuffHolder()->subdivisions().first();
    p.top = top->objectGuid();
    auto *child = new COXTSubdivision;
    child->setName(QStringLiteral("Crew base"));
    child->insertBrigade(named<COXTBrigade>(QStringLiteral("Crew 4"), QStringLiteral("4")));
    child->insertWork(named<COXTWork>(QStringLiteral("Drilling"), QStringLiteral("2")));
    p.child = child->objectGuid();
    top->insertSubdivision(child);
    auto *field = named<COXTField>(QStringLiteral("North"), QStringLiteral("1"));
    auto *cluster = named<COXTCluster>(QStringLiteral("Pad A"), QStringLiteral("2"));
    cluster->insertWell(named<COXTWell>(QStringLiteral("W1"), QStringLiteral("3")));
    field->insertCluster(cluster);
    system->geoObjectsHolder()->insertField(field);
    COXTDevice *device = newModel14(p.top, QStringLiteral("Rig 1"));
    p.device = device->objectGuid();
    system->deviceHolder()->insertDevice(device);
    // A second device of a video type, so that the seeds reach both branches of walkDeviceRows.
    auto *video = new COXTDevice;
    video->setDeviceType(DeviceTypeVideoreg11);
    video->setSubDivisionGuid(p.top);
    video->afterDeserialize();
    system->deviceHolder()->insertDevice(video);
    return system;
}

// Takes the message over: it is deleted once its text is made, so callers must not touch it
// afterwards.
QByteArray textOf(COXTMessage *message)
{
    const QByteArray text = objectToJson(message);
    delete message;
    return text;
}

// Also fills p, through seedSystem, so it has to run before anything reads those GUIDs.
QByteArray loginAnswer(SSeedProject &p)
{
    auto *accounts = new COXTAccountHolder;
    auto *user = new COXTAccount;
    user->setLogin(QStringLiteral("operator"));
    user->setAccessTable(COXTAccessTable::createNoAccessTable());
    accounts->insertUserDefinedAccount(user);
    auto *current = new COXTCurrentAccount;
    current->setLogin(QStringLiteral("admin"));
    current->setAccessTable(COXTAccessTable::createFullAccessTable());
    return textOf(OXTServer::createLoginAcceptedMessage(current, accounts, seedSystem(p), new COXTServerSettings));
}

// The login answer with one more child of the top subdivision, named by a
// GUID that no entry of the document holds.
QByteArray withDanglingChild(const QByteArray &answer, const QUuid &top)
{
    QJsonArray document = QJsonDocument::fromJson(answer).array();
    const QUuid dangling = QUuid::createUuid();
    OXTTest::appendPair(document, top, QStringLiteral("Subdivisions"), dangling, dangling);
    // Compact keeps the message on one line; indented JSON would be cut into pieces where fuzzOne
    // splits at newlines.
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

} // namespace

void fuzzInitialize() {}

void fuzzOne(const QByteArray &input)
{
    // Empty parts are kept and count too: 63 newlines give 64 lines and pass, 64 newlines give 65
    // and the input is skipped.
    const QList<QByteArray> lines = input.split('\n');
    if (lines.size() > kMaxMessages)
        return;
    // A new GUID for each input keeps its mirror apart from those of earlier inputs.
    const QUuid interaction = QUuid::createUuid();
    {
        CClientDispatcher dispatcher;
        for (const QByteArray &line : lines)
            dispatcher.slotReceivedCommand(interaction, line);
        // The walk has to come before slotFreeRelatedObjects, while the mirror built from the
        // messages is still in place.
        walkMirror(interaction);
        dispatcher.slotFreeRelatedObjects(interaction);
    }
    // Runs after the inner block, so the dispatcher is already destroyed when the lock is taken
    // out and deleted.
    delete CClientSharedDataStorageHolder::instance()->removeLock(interaction);
}

QList<QByteArray> fuzzSeeds()
{
    SSeedProject p;
    // Must come first: p is empty until this call, and the messages below take their GUIDs from
    // it.
    const QByteArray login = loginAnswer(p);
    COXTMessage *change = createChangeMessage(0, OperationEditDeviceParameters);
    change->appendObject(new COXTChangeInfo(p.device, COXTDevice::ClassID, 72, QStringLiteral("Rig 1, renamed")));
    const QByteArray changed = textOf(change);
    const QByteArray added = textOf(createAddDeviceMessage(newModel14(p.child, QStringLiteral("Rig 2"))));
    auto *subdivision = new COXTSubdivision;
    subdivision->setName(QStringLiteral("Second base"));
    subdivision->insertBrigade(named<COXTBrigade>(QStringLiteral("Crew 7"), QStringLiteral("7")));
    const QByteArray addedSubdivision = textOf(createAddSubdivisionMessage(subdivision, p.top));
    const QByteArray removedSubdivision = textOf(createRemoveSubdivisionMessage(p.child, p.top));
    const QByteArray nl("\n");
    return {login,
            login + nl + changed,
            login + nl + added,
            login + nl + addedSubdivision,
            login + nl + removedSubdivision,
            login + nl + changed + nl + added + nl + addedSubdivision + nl + removedSubdivision,
            withDanglingChild(login, p.top)};
}
