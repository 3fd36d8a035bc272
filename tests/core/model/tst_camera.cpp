/*
 * Checks the camera objects, the holder that keeps them by guid, and reconcileCameras, which
 * brings a holder in line with a fresh list of cameras. Fresh cameras are matched by content, not
 * by guid. A match that differs in availability gives a change record; a held camera without a
 * match is removed, and a fresh one without a match is added. Removals and additions travel
 * together in a message of code 67, which applyCamerasChanged plays onto a second holder. Fixed
 * guids let the tests predict the holder's order and ask the registry about deleted objects.
 */
#include "model/camera.h"
#include "model/changeinfo.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/objectregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

namespace {

// Turns a small number into a fixed guid by writing it as the first eight hex digits: 0x10 gives
// {00000010-0000-4000-8000-000000000000}. As just these digits differ, the guids sort in the order
// of n, which the expected lists rely on.
QUuid guid(int n)
{
    return QUuid(QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 16, QLatin1Char('0')));
}

// With n left at 0 the camera keeps the guid it was built with, which matches none in the fixture.
// The caller owns the camera until a holder or reconcileCameras takes it.
COXTBaseCameraInfo *camera(int channel, const QString &name, const QList<QString> &links, bool available,
                           int n = 0)
{
    auto *c = new COXTBaseCameraInfo;
    if (n)
        c->setObjectGuid(guid(n));
    c->setChannel(channel);
    c->setName(name);
    c->setThreadLinkList(links);
    c->setAvailable(available);
    return c;
}

// Asks by guid whether an object still exists, so a test need not follow a pointer that may
// already be deleted.
bool isLive(const QUuid &id)
{
    return CObjectRegistry::instance()->object(id) != nullptr;
}

// Cameras 0x10 (channel 1 "Gate"), 0x20 (channel 2 "Yard"), 0x30 (channel 3 "Pump").
COXTBaseCameraHolder *fixture()
{
    auto *holder = new COXTBaseCameraHolder;
    // Added out of order; the holder lists them by guid all the same, as 0x10, 0x20, 0x30.
    holder->addCamera(camera(3, "Pump", {"rtsp://u/3"}, true, 0x30));
    holder->addCamera(camera(1, "Gate", {"rtsp://u/1", "rtsp://u/1s"}, true, 0x10));
    holder->addCamera(camera(2, "Yard", {"rtsp://u/2"}, false, 0x20));
    return holder;
}

// What the unit reports for the fixture, unchanged.
QList<COXTBaseCameraInfo *> sameAsFixture()
{
    // Index 0 is Gate, 1 is Yard and 2 is Pump, and the tests alter single entries by these
    // positions. No guid is passed, so these can match the held cameras by content alone.
    return {camera(1, "Gate", {"rtsp://u/1", "rtsp://u/1s"}, true), camera(2, "Yard", {"rtsp://u/2"}, false),
            camera(3, "Pump", {"rtsp://u/3"}, true)};
}

// The receiver's side of code 67: remove the listed cameras, take the carried ones.
void applyCamerasChanged(COXTBaseCameraHolder *mirror, COXTMessage *message)
{
    // Parameter 0 is the device, 1 the number of removed cameras, and their guids follow from 2
    // on.
    const int count = message->parameter(1).toInt();
    for (int i = 0; i < count; ++i)
        mirror->removeCamera(message->parameter(2 + i).toUuid());
    while (message->objectCount() > 0) {
        // Taking an object hands it to this function and shortens the list, so index 0 is right
        // each time and the loop ends. An object that is no camera has no other owner by now and
        // must be deleted here.
        COXTObject *object = message->takeObject(0);
        if (COXTBaseCameraInfo *info = objectCast<COXTBaseCameraInfo>(object))
            mirror->addCamera(info);
        else
            delete object;
    }
}

} // namespace

class tst_Camera : public QObject
{
    Q_OBJECT

private slots:
    void cameraStartsEmpty();
    void isEqual_data();
    void isEqual();
    void displayName_data();
    void displayName();
    void addCameraReplacesSameGuid();
    void camerasByChannelLaterGuidWins();
    void removeCamerasExcept_data();
    void removeCamerasExcept();
    void roundTrip();
    void availabilityChangeOnly();
    void renamedCameraReplaced();
    void emptyListRemovesAll();
    void newCameraAdded();
    void mirrorFollowsMessages();
    void availabilityChangeRecordApplies();

private:
    // Not a slot, so Qt Test does not run it by itself. A failed check inside returns from this
    // helper alone and not from the calling test; the callers use it as their last step, so
    // nothing runs on after a failure.
    void checkMessage(COXTMessage *message, const QUuid &device, const QList<QUuid> &removed,
                      const QList<COXTBaseCameraInfo *> &added);
};

void tst_Camera::cameraStartsEmpty()
{
    const SClassInfo *info = findClassInfo(COXTBaseCameraInfo::ClassID);
    QVERIFY(info);
    // The object comes from the factory registered for the class id and not from a constructor
    // call, so the registration is covered as well.
    QScopedPointer<COXTObject> object(info->factory());
    auto *c = objectCast<COXTBaseCameraInfo>(object.data());
    QVERIFY(c);
    QCOMPARE(c->channel(), 0);
    QVERIFY(c->name().isEmpty() && c->threadLinkList().isEmpty() && !c->isAvailable());
}

// Each row is compared with an available camera on channel 1 named Gate with two links. Channel,
// exact name and the order of the links count; case and a trailing blank make a difference.
// Availability is left out, which lets reconcileCameras see a camera that merely went off as the
// same one.
void tst_Camera::isEqual_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QString>>("links");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("equal");
    const QList<QString> links{"rtsp://a", "rtsp://b"};
    QTest::newRow("availability ignored") << 1 << "Gate" << links << false << true;
    QTest::newRow("other channel") << 2 << "Gate" << links << true << false;
    QTest::newRow("name case") << 1 << "gate" << links << true << false;
    QTest::newRow("name blank") << 1 << "Gate " << links << true << false;
    QTest::newRow("links order") << 1 << "Gate" << QList<QString>{"rtsp://b", "rtsp://a"} << true << false;
    QTest::newRow("fewer links") << 1 << "Gate" << QList<QString>{"rtsp://a"} << true << false;
}

void tst_Camera::isEqual()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(QList<QString>, links);
    QFETCH(bool, available);
    QFETCH(bool, equal);
    QScopedPointer<COXTBaseCameraInfo> held(camera(1, "Gate", {"rtsp://a", "rtsp://b"}, true));
    QScopedPointer<COXTBaseCameraInfo> other(camera(channel, name, links, available));
    QCOMPARE(held->isEqual(other.data()), equal);
    QCOMPARE(other->isEqual(held.data()), equal);
    QVERIFY(!held->isEqual(nullptr));
}

void tst_Camera::displayName_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("named") << 3 << "Gate" << "Channel 3 (Gate)";
    // An empty name takes its parentheses with it.
    QTest::newRow("unnamed") << 3 << "" << "Channel 3";
    QTest::newRow("two digits") << 12 << "Yard" << "Channel 12 (Yard)";
}

void tst_Camera::displayName()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QScopedPointer<COXTBaseCameraInfo> c(camera(channel, name, {}, true));
    QCOMPARE(c->displayName(), text);
}

void tst_Camera::addCameraReplacesSameGuid()
{
    QScopedPointer<COXTBaseCameraHolder> holder(new COXTBaseCameraHolder);
    COXTBaseCameraInfo *first = camera(1, "A", {}, true, 0x10);
    holder->addCamera(first);
    // Adding the held pointer again must leave it alone. A holder that simply deleted the entry
    // with the same guid first would be left with a dangling pointer.
    holder->addCamera(first);
    holder->addCamera(nullptr);
    QCOMPARE(holder->cameraList().size(), 1);
    QCOMPARE(CObjectRegistry::instance()->object(guid(0x10)), static_cast<COXTObject *>(first));

    COXTBaseCameraInfo *second = camera(2, "B", {}, true, 0x10);
    // The holder deletes first here, so from now on that pointer may be compared but not followed.
    // As second was made while first was still alive, their addresses are sure to differ.
    holder->addCamera(second);
    QCOMPARE(holder->cameraList().size(), 1);
    QCOMPARE(holder->camera(guid(0x10)), second);
    // The replaced camera was deleted: its registry entry is gone.
    QVERIFY(CObjectRegistry::instance()->object(guid(0x10)) != static_cast<COXTObject *>(first));
    QVERIFY(holder->removeCamera(guid(0x10)));
    QVERIFY(!holder->removeCamera(guid(0x10)));
    QVERIFY(holder->cameraList().isEmpty());
}

// When two cameras share a channel, the one with the greater guid wins, whenever it was added. On
// channel 1, 0x15 beats 0x10; on channel 2, 0x20 beats 0x05 although 0x05 came last.
void tst_Camera::camerasByChannelLaterGuidWins()
{
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    holder->addCamera(camera(1, "Other", {}, true, 0x15));
    holder->addCamera(camera(2, "Other", {}, true, 0x05));
    const QMap<int, QUuid> byChannel = holder->camerasByChannel();
    QCOMPARE(byChannel.size(), 3);
    QCOMPARE(byChannel.value(1), guid(0x15));
    QCOMPARE(byChannel.value(2), guid(0x20));
    QCOMPARE(byChannel.value(3), guid(0x30));
}

void tst_Camera::removeCamerasExcept_data()
{
    QTest::addColumn<QList<QUuid>>("keep");
    QTest::addColumn<QList<QUuid>>("removed");
    const QList<QUuid> all{guid(0x10), guid(0x20), guid(0x30)};
    QTest::newRow("keep none") << QList<QUuid>{} << all;
    QTest::newRow("keep all") << all << QList<QUuid>{};
    // A guid to keep that the holder does not know, 0x99 here, has no effect. The removed guids
    // come back in ascending order.
    QTest::newRow("keep one") << QList<QUuid>{guid(0x20), guid(0x99)} << QList<QUuid>{guid(0x10), guid(0x30)};
}

void tst_Camera::removeCamerasExcept()
{
    QFETCH(QList<QUuid>, keep);
    QFETCH(QList<QUuid>, removed);
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    QCOMPARE(holder->removeCamerasExcept(keep), removed);
    QCOMPARE(holder->cameraList().size(), 3 - removed.size());
    for (const QUuid &id : removed) {
        QVERIFY(!holder->camera(id));
        QVERIFY(!isLive(id));
    }
}

void tst_Camera::roundTrip()
{
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    const QByteArray json = objectToJson(holder.data());
    const QUuid holderGuid = holder->objectGuid();
    // The first set of objects has to go before the document is read, because the loaded ones take
    // the same guids and the registry finds objects by guid.
    holder.reset();
    QScopedPointer<COXTBaseCameraHolder> back(objectFromJsonAs<COXTBaseCameraHolder>(json, ReadCallAfterDeserialize));
    QVERIFY(back);
    QCOMPARE(back->objectGuid(), holderGuid);
    QCOMPARE(back->cameraList().keys(), (QList<QUuid>{guid(0x10), guid(0x20), guid(0x30)}));
    const COXTBaseCameraInfo *gate = back->camera(guid(0x10));
    QCOMPARE(gate->threadLinkList(), (QList<QString>{"rtsp://u/1", "rtsp://u/1s"}));
    QCOMPARE(gate->name(), QStringLiteral("Gate"));
    QVERIFY(!back->camera(guid(0x20))->isAvailable());

    // The cameras are entries of the top-level array, so Gate is picked out by its ObjectGuid. A
    // string list is written as objects with the index as Key and the text as Value; the second
    // link thus has key 1.
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject entry = value.toObject();
        if (QUuid(entry.value("ObjectGuid").toString()) == guid(0x10)) {
            QCOMPARE(entry.value("ThreadLinkList").toArray().at(1).toObject(),
                     (QJsonObject{{"Key", 1}, {"Value", "rtsp://u/1s"}}));
            QCOMPARE(entry.value("IsAvailable"), QJsonValue(true));
            QCOMPARE(entry.value("Channel"), QJsonValue(1));
        }
    }
}

// Expects two parameters plus one for each removed camera, so one removal gives 3 and three give
// 5. Guids and objects must come in the same order as in the lists passed in.
void tst_Camera::checkMessage(COXTMessage *message, const QUuid &device, const QList<QUuid> &removed,
                              const QList<COXTBaseCameraInfo *> &added)
{
    QVERIFY(message);
    QCOMPARE(message->code(), 67);
    QCOMPARE(message->operation(), 1);
    QCOMPARE(message->parameterCount(), 2 + removed.size());
    QCOMPARE(message->parameter(0).toUuid(), device);
    QCOMPARE(message->parameter(1).toInt(), removed.size());
    for (int i = 0; i < removed.size(); ++i)
        QCOMPARE(message->parameter(2 + i).toUuid(), removed.at(i));
    QCOMPARE(message->objectCount(), added.size());
    for (int i = 0; i < added.size(); ++i) {
        const COXTBaseCameraInfo *copy = objectCast<COXTBaseCameraInfo>(message->object(i));
        QVERIFY(copy);
        // The message has to carry copies: the cameras in added belong to the holder, and the
        // message would otherwise be a second owner.
        QVERIFY(copy != added.at(i));
        QCOMPARE(copy->objectGuid(), added.at(i)->objectGuid());
        QCOMPARE(copy->channel(), added.at(i)->channel());
        QCOMPARE(copy->name(), added.at(i)->name());
        QCOMPARE(copy->threadLinkList(), added.at(i)->threadLinkList());
        QCOMPARE(copy->isAvailable(), added.at(i)->isAvailable());
    }
}

// Yard goes from unavailable to available. The held camera is updated in place and keeps its guid,
// and since nothing was added or removed there is no message, so createCamerasChangedMessage gives
// null.
void tst_Camera::availabilityChangeOnly()
{
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    const QUuid device = QUuid::createUuid();
    QList<COXTBaseCameraInfo *> fresh = sameAsFixture();
    fresh[1]->setAvailable(true);
    // Noted now because reconcileCameras takes over the fresh cameras and deletes the matched
    // ones.
    const QUuid freshGuid = fresh[1]->objectGuid();
    SCameraReconciliation result = reconcileCameras(holder.data(), fresh, device);
    QVERIFY(!result.camerasChanged());
    QVERIFY(result.removed.isEmpty());
    QVERIFY(result.added.isEmpty());
    QVERIFY(!result.createCamerasChangedMessage(device));
    QCOMPARE(result.changes.size(), 1);
    // The change records belong to the caller, who has to delete them.
    QScopedPointer<COXTChangeInfo> change(result.changes.first());
    QCOMPARE(change->oxtObjectGuid(), guid(0x20));
    QCOMPARE(change->declaringClassId(), 102);
    // The offset is the id of the availability property; availabilityChangeRecordApplies shows
    // such a record setting the flag.
    QCOMPARE(change->offset(), 36);
    QCOMPARE(change->value(), QVariant(true));
    QCOMPARE(change->additionalInfo().toUuid(), device);
    QVERIFY(holder->camera(guid(0x20))->isAvailable());
    QCOMPARE(holder->cameraList().keys(), (QList<QUuid>{guid(0x10), guid(0x20), guid(0x30)}));
    // The fresh objects were discarded.
    QVERIFY(!isLive(freshGuid));
}

// A new name makes isEqual fail, so this is no update: the held Pump is removed and the fresh
// object itself, with its own guid, takes its place.
void tst_Camera::renamedCameraReplaced()
{
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    const QUuid device = QUuid::createUuid();
    QList<COXTBaseCameraInfo *> fresh = sameAsFixture();
    fresh[2]->setName("Pump house");
    COXTBaseCameraInfo *renamed = fresh[2];
    SCameraReconciliation result = reconcileCameras(holder.data(), fresh, device);
    QVERIFY(result.changes.isEmpty());
    QCOMPARE(result.removed, QList<QUuid>{guid(0x30)});
    // The pointers in added are cameras the holder now owns, so they must not be deleted through
    // the result.
    QCOMPARE(result.added, QList<COXTBaseCameraInfo *>{renamed});
    QCOMPARE(holder->camera(renamed->objectGuid()), renamed);
    QVERIFY(!holder->camera(guid(0x30)));
    QCOMPARE(holder->cameraList().size(), 3);
    QScopedPointer<COXTMessage> message(result.createCamerasChangedMessage(device));
    checkMessage(message.data(), device, {guid(0x30)}, {renamed});
}

// An empty list means that the unit has no cameras left, so the holder is cleared rather than left
// as it was.
void tst_Camera::emptyListRemovesAll()
{
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    const QUuid device = QUuid::createUuid();
    SCameraReconciliation result = reconcileCameras(holder.data(), {}, device);
    QCOMPARE(result.removed, (QList<QUuid>{guid(0x10), guid(0x20), guid(0x30)}));
    QVERIFY(holder->cameraList().isEmpty());
    QScopedPointer<COXTMessage> message(result.createCamerasChangedMessage(device));
    checkMessage(message.data(), device, result.removed, {});
}

void tst_Camera::newCameraAdded()
{
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    const QUuid device = QUuid::createUuid();
    QList<COXTBaseCameraInfo *> fresh = sameAsFixture();
    COXTBaseCameraInfo *added = camera(4, "Gate two", {"rtsp://u/4"}, false);
    // Inserting in front moves the others up by one, so fresh[3] is Pump, which the fixture holds
    // as available.
    fresh.insert(0, added);
    fresh[3]->setAvailable(false);
    SCameraReconciliation result = reconcileCameras(holder.data(), fresh, device);
    // The availability of Pump comes out as a change record and the new camera as an addition. The
    // message has just the addition, so checkMessage expects one object.
    QCOMPARE(result.changes.size(), 1);
    qDeleteAll(result.changes);
    QVERIFY(result.removed.isEmpty());
    QCOMPARE(result.added, QList<COXTBaseCameraInfo *>{added});
    QCOMPARE(holder->cameraList().size(), 4);
    QScopedPointer<COXTMessage> message(result.createCamerasChangedMessage(device));
    checkMessage(message.data(), device, {}, {added});
}

void tst_Camera::mirrorFollowsMessages()
{
    // The service's holder and a client's mirror of it, read from its JSON.
    QScopedPointer<COXTBaseCameraHolder> service(fixture());
    QScopedPointer<COXTBaseCameraHolder> mirror(
        objectFromJsonAs<COXTBaseCameraHolder>(objectToJson(service.data()), ReadPlain));
    QVERIFY(mirror);
    const QUuid device = QUuid::createUuid();

    QList<COXTBaseCameraInfo *> fresh = sameAsFixture();
    // Losing its second link makes Gate a different camera. The message therefore removes 0x10 and
    // carries two objects, the new Gate and Roof.
    fresh[0]->setThreadLinkList({"rtsp://u/1"});
    fresh.append(camera(5, "Roof", {}, true));
    SCameraReconciliation result = reconcileCameras(service.data(), fresh, device);
    QScopedPointer<COXTMessage> sent(result.createCamerasChangedMessage(device));
    QVERIFY(sent);
    // Goes through the encoded bytes, so the mirror gets objects made by decode and shares none
    // with the service.
    QScopedPointer<COXTMessage> received(COXTMessage::decode(sent->encode()));
    QVERIFY(received);
    applyCamerasChanged(mirror.data(), received.data());

    // The guids must agree as well as the contents, since later messages name the cameras to
    // remove by guid.
    QCOMPARE(mirror->cameraList().keys(), service->cameraList().keys());
    for (const COXTBaseCameraInfo *held : service->cameraList()) {
        const COXTBaseCameraInfo *copy = mirror->camera(held->objectGuid());
        QVERIFY(copy && copy->isEqual(held));
        QCOMPARE(copy->isAvailable(), held->isAvailable());
    }
}

void tst_Camera::availabilityChangeRecordApplies()
{
    QScopedPointer<COXTBaseCameraHolder> holder(fixture());
    QList<COXTBaseCameraInfo *> fresh = sameAsFixture();
    fresh[0]->setAvailable(false);
    SCameraReconciliation result = reconcileCameras(holder.data(), fresh, QUuid::createUuid());
    QCOMPARE(result.changes.size(), 1);
    QScopedPointer<COXTChangeInfo> change(result.changes.first());
    // Applied to a camera that still says available (as a mirror would).
    holder->camera(guid(0x10))->setAvailable(true);
    // The result is the value before the change, true. Without the reset above it would be false,
    // because reconcileCameras had already updated the held camera.
    QCOMPARE(applyChangeInfo(change.data()), QVariant(true));
    QVERIFY(!holder->camera(guid(0x10))->isAvailable());
}

QTEST_GUILESS_MAIN(tst_Camera)
#include "tst_camera.moc"
