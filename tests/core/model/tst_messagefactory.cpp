/*
 * Checks what the message factory functions write: type with routing, operation, parameters and
 * carried objects. One table pairs builders with the expected outline of their messages;
 * factories() picks a row by name, runs the builder and also compares the result with the
 * catalogue entry for its code. The remaining tests look at exact parameter values and order,
 * where the outline alone would not show a mistake, and at ownership, routing and a round trip
 * through encoding. A message deletes its objects with it, so the tests free the message and never
 * a carried object.
 */
#include "model/changeinfo.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/objectregistry.h"

#include <QtTest>

#include <functional>

using namespace OXTCore;

namespace {

using Builder = std::function<COXTMessage *()>;

// As a map key kDevice sorts before kOther, and watchTrendsLayout() depends on that. Having
// distinct ids also lets a test notice swapped arguments.
const QUuid kDevice("{11111111-2222-3333-4444-555555555555}");
const QUuid kOther("{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
const QUuid kThird("{01234567-89ab-cdef-0123-456789abcdef}");

// Any persistent object stands in for the objects a message carries.
COXTObject *carried()
{
    // Each call makes a new object, which then belongs to the message it is given to. One shared
    // object would be destroyed along with the first message.
    return new COXTChangeInfo;
}

// Gives the meta-type ids short names as plain ints, the type userType() returns, so that expected
// and actual lists can be compared directly.
enum : int {
    Bool = QMetaType::Bool,
    Int = QMetaType::Int,
    UInt = QMetaType::UInt,
    Text = QMetaType::QString,
    Texts = QMetaType::QStringList,
    Bytes = QMetaType::QByteArray,
    Date = QMetaType::QDate,
    DateTime = QMetaType::QDateTime,
    Point = QMetaType::QPointF,
    Guid = QMetaType::QUuid,
};

// Lists the exact type of each parameter in order. QVariant can treat an int and a uint of the
// same value as equal, so comparing values alone could miss a wrong type.
QList<int> typesOf(const COXTMessage *message)
{
    QList<int> types;
    for (const QVariant &parameter : message->parameters())
        types.append(parameter.userType());
    return types;
}

// Holds one factory call and the outline its message must have. The call is stored rather than a
// finished message, so each run builds a new message with its own objects.
struct SFactoryCase
{
    // Serves as the row name and as the key for findCase(), so it must be unique: with a
    // duplicate, the first case would run twice and the second not at all.
    const char *name;
    Builder build;
    // Routing and code together: 0x20000F is the broadcast bit 0x200000 plus code 15, while a
    // plain 16 is code 16 without routing.
    qint32 messageType;
    int operation;
    // Types in the order written, counts included. For createChannelsChangedMessage, lists of one
    // and two ids give the device Guid, an Int count of 1, one Guid, an Int count of 2 and two
    // Guids.
    QList<int> types;
    // Objects are counted apart from the parameters: createAddDeviceMessage has no parameters and
    // one object.
    int objects;
};

// Types and operations are written out here and not read from the catalogue, so a mistake made in
// both the factory and the catalogue still fails. A new row must agree with the catalogue too,
// because factories() checks both.
QList<SFactoryCase> factoryCases()
{
    // Captured by value in the builders below, since they run after this function has returned and
    // a reference to this local would dangle.
    const QDate day(2024, 5, 17);
    return {
        {"createLoginMessage", [] { return createLoginMessage("admin", "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8"); },
         1, 1, {Text, Text}, 0},
        {"createChangeMessage", [] { return createChangeMessage(RouteToAllClients, 19); }, 0x200004, 19, {}, 0},
        {"createGetComPortsMessage", [] { return createGetComPortsMessage(kOther); }, 5, 1, {Guid}, 0},
        {"createAddDeviceMessage", [] { return createAddDeviceMessage(carried()); }, 0x200007, 10, {}, 1},
        {"createSetDeviceInterviewMessage", [] { return createSetDeviceInterviewMessage(kDevice, true); }, 0x200008,
         12, {Guid, Bool}, 0},
        {"createDeleteDeviceMessage", [] { return createDeleteDeviceMessage({kDevice}); }, 0x200009, 14, {Guid}, 0},
        {"createSetDeviceTimeMessage",
         [day] { return createSetDeviceTimeMessage(kDevice, QDateTime(day, QTime(10, 0)), false); }, 10, 15,
         {Guid, DateTime, Bool}, 0},
        {"createChangeChannelSettingsMessage",
         [] { return createChangeChannelSettingsMessage(kDevice, TObjectList{carried(), carried()}); }, 11, 16,
         {Guid}, 2},
        {"createSetDeviceCodesMessage",
         [] { return createSetDeviceCodesMessage(kDevice, "12", "3", "101", "7", "1507"); }, 12, 17,
         {Guid, Text, Text, Text, Text, Text}, 0},
        {"createChannelsChangedMessage",
         [] { return createChannelsChangedMessage(kDevice, {kOther}, {kOther, kThird}, TObjectList{carried()}); },
         13, 1, {Guid, Int, Guid, Int, Guid, Guid}, 1},
        {"createRunKernelType2Message", [] { return createRunKernelType2Message(kDevice); }, 14, 18, {Guid}, 0},
        {"createAddSubdivisionMessage", [] { return createAddSubdivisionMessage(carried(), kOther); }, 0x20000F, 19,
         {Guid}, 1},
        {"createRemoveSubdivisionMessage", [] { return createRemoveSubdivisionMessage(kDevice, QUuid()); }, 16, 19,
         {Guid, Guid}, 0},
        {"createAddBrigadeMessage", [] { return createAddBrigadeMessage(carried(), kOther); }, 0x200011, 19, {Guid},
         1},
        {"createRemoveBrigadeMessage", [] { return createRemoveBrigadeMessage(kDevice, kOther); }, 0x200012, 19,
         {Guid, Guid}, 0},
        {"createAddWorkMessage", [] { return createAddWorkMessage(carried(), kOther); }, 0x200013, 19, {Guid}, 1},
        {"createRemoveWorkMessage", [] { return createRemoveWorkMessage(kDevice, kOther); }, 0x200014, 19,
         {Guid, Guid}, 0},
        {"createAddFieldMessage", [] { return createAddFieldMessage(carried()); }, 0x200015, 19, {}, 1},
        {"createRemoveFieldMessage", [] { return createRemoveFieldMessage(kOther); }, 0x200016, 19, {Guid}, 0},
        {"createAddClusterMessage", [] { return createAddClusterMessage(carried(), QUuid()); }, 0x200017, 19, {Guid},
         1},
        {"createRemoveClusterMessage", [] { return createRemoveClusterMessage(kDevice, kOther); }, 0x200018, 19,
         {Guid, Guid}, 0},
        {"createAddWellMessage", [] { return createAddWellMessage(carried(), kOther, 1); }, 0x200019, 19,
         {Guid, Int}, 1},
        {"createRemoveWellMessage", [] { return createRemoveWellMessage(kDevice, kOther, 0); }, 0x20001A, 19,
         {Guid, Guid, Int}, 0},
        {"createSetGeoObjectCoordinatesMessage",
         [] { return createSetGeoObjectCoordinatesMessage(kOther, {QPointF(1, 2), QPointF(3, 4)}, 0); }, 0x20001B,
         19, {Guid, Int, Point, Point}, 0},
        {"createWatchTrendsMessage",
         [] { return createWatchTrendsMessage({{kDevice, 3000u}}, {kOther}, {{kThird, 1000u}}); }, 28, 21,
         {Int, Guid, UInt, Int, Guid, Int, Guid, UInt}, 0},
        {"createGetArchiveCodesMessage", [day] { return createGetArchiveCodesMessage(7u, day, day.addDays(3)); }, 29,
         20, {UInt, Date, Date}, 0},
        {"createGetArchiveChannelsMessage",
         [] { return createGetArchiveChannelsMessage(8u, kDevice, {"2024-05-17"}); }, 31, 20, {UInt, Guid, Texts},
         0},
        {"createSetCodesIndicatingAbsenceMessage",
         [] { return createSetCodesIndicatingAbsenceMessage(3, {"0", "999"}); }, 0x200021, 19, {Int, Texts}, 0},
        {"createAddUserMessage", [] { return createAddUserMessage(carried()); }, 0x200024, 22, {}, 1},
        {"createRemoveUserMessage", [] { return createRemoveUserMessage(kOther); }, 0x200025, 22, {Guid}, 0},
        {"createChangeUserMessage", [] { return createChangeUserMessage(kOther, {{10, true}, {22, false}}); },
         0x200026, 22, {Guid, Int, Bool, Int, Bool}, 0},
        {"createGetMediaFileMessage", [] { return createGetMediaFileMessage(9u, kDevice, "clip.mp4", 2); }, 40, 20,
         {UInt, Guid, Text, Int}, 0},
        {"createUploadBeginMessage", [] { return createUploadBeginMessage(3u, 12u, kDevice, "day.arc"); }, 43, 25,
         {UInt, UInt, Guid, Text}, 0},
        {"createUploadArcPacketMessage", [] { return createUploadArcPacketMessage(3u, 0u, "abc"); }, 44, 25,
         {UInt, UInt, Bytes}, 0},
        {"createUploadCancelMessage", [] { return createUploadCancelMessage(3u); }, 45, 25, {UInt}, 0},
        {"createUploadJsonPacketMessage", [] { return createUploadJsonPacketMessage(3u, 1u, "{}"); }, 46, 25,
         {UInt, UInt, Bytes}, 0},
        {"createUploadVideoPacketMessage",
         [] { return createUploadVideoPacketMessage(3u, 2u, "cam.mp4", "data", "serial", 1); }, 47, 25,
         {UInt, UInt, Text, Bytes, Bytes, Int}, 0},
        {"createDeleteDayDataMessage", [day] { return createDeleteDayDataMessage(kDevice, day); }, 0x200030, 26,
         {Guid, Date}, 0},
        {"createDeleteBrigadeDataMessage", [] { return createDeleteBrigadeDataMessage("12"); }, 0x200031, 26, {Text},
         0},
        {"createUploadOxt3PacketMessage", [] { return createUploadOxt3PacketMessage(3u, 4u, "x"); }, 50, 25,
         {UInt, UInt, Bytes}, 0},
        {"createMoveSubdivisionMessage", [] { return createMoveSubdivisionMessage(kDevice, kOther, kThird); }, 53, 19,
         {Guid, Guid, Guid}, 0},
        {"createGetArchiveChannelsForExportMessage",
         [] { return createGetArchiveChannelsForExportMessage(10u, kDevice, {"2024-05-17", "2024-05-18"}); }, 54, 1,
         {UInt, Guid, Texts}, 0},
        {"createLinkCheckMessage", [] { return createLinkCheckMessage(); }, 56, 1, {}, 0},
        {"createClientIdentificationMessage", [] { return createClientIdentificationMessage("ivanov", "10.0.0.5"); },
         57, 1, {Text, Text}, 0},
        {"createArchiveRequestLogMessage", [] { return createArchiveRequestLogMessage(1, "a", "b", "c"); }, 58, 1,
         {Int, Text, Text, Text}, 0},
        {"createGetArchiveChannelsForSelectEventsMessage",
         [day] { return createGetArchiveChannelsForSelectEventsMessage(11u, kDevice, day, QDate()); }, 59, 20,
         {UInt, Guid, Date, Date}, 0},
        {"createChangeCodesMessage",
         [day] { return createChangeCodesMessage(kDevice, day, "codes", {"1", "2"}, {"3", "4"}); }, 61, 26,
         {Guid, Date, Bytes, Texts, Texts}, 0},
        {"createDeleteArchiveLogMessage", [] { return createDeleteArchiveLogMessage(2, "title", "days"); }, 62, 1,
         {Int, Text, Text}, 0},
        {"createMakeBackupMessage", [] { return createMakeBackupMessage(); }, 63, 1, {}, 0},
        {"createRunKernelType14Message", [] { return createRunKernelType14Message(kDevice); }, 65, 14, {Guid}, 0},
        {"createReloadArchiveMessage", [day] { return createReloadArchiveMessage(kDevice, day, day.addDays(1)); }, 66,
         25, {Guid, Date, Date}, 0},
        {"createCamerasChangedMessage",
         [] { return createCamerasChangedMessage(kDevice, {kOther, kThird}, TObjectList{carried()}); }, 67, 1,
         {Guid, Int, Guid, Guid}, 1},
    };
}

const SFactoryCase *findCase(const QString &name)
{
    // Built once and kept for the whole run, so the returned pointer stays valid. A local list
    // would be destroyed on return.
    static const QList<SFactoryCase> cases = factoryCases();
    for (const SFactoryCase &c : cases) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

// QtTest runs the private slots as tests and takes those ending in _data as sources of rows. The
// class has no fields, so no test depends on another having run before it.
class tst_MessageFactory : public QObject
{
    Q_OBJECT

private slots:
    void factories_data();
    void factories();
    void deleteDevicesOneParameterEach();
    void wellWithoutCoordinates();
    void watchTrendsWithNothingToChange();
    void watchTrendsLayout();
    void channelsChangedLayout();
    void camerasChangedLayout();
    void changeUserInOperationOrder();
    void byteParametersAreInts_data();
    void byteParametersAreInts();
    void changeMessageRouting_data();
    void changeMessageRouting();
    void objectsBecomeTheMessages();
    void typedObjectLists();
    void parametersSurviveEncoding();
};

void tst_MessageFactory::factories_data()
{
    QTest::addColumn<QString>("name");
    // Just the name goes into the row, so SFactoryCase needs no meta-type declaration; findCase()
    // turns the name back into the full case.
    for (const SFactoryCase &c : factoryCases())
        QTest::newRow(c.name) << QString::fromLatin1(c.name);
}

void tst_MessageFactory::factories()
{
    QFETCH(QString, name);
    const SFactoryCase *c = findCase(name);
    QVERIFY(c);
    // A failing check returns from the function at once, and the scoped pointer still frees the
    // message and its objects.
    QScopedPointer<COXTMessage> message(c->build());
    QVERIFY(message);
    // Compares the whole type, so a missing routing bit fails just as a wrong code does.
    QCOMPARE(message->messageType(), c->messageType);
    QCOMPARE(message->operation(), c->operation);
    QCOMPARE(typesOf(message.data()), c->types);
    QCOMPARE(message->objectCount(), c->objects);
    QVERIFY(message->parameterWeb().isEmpty());

    // What the catalogue says of the code is what the factory writes.
    const SMessageCodeInfo *info = findMessageCodeInfo(message->code());
    QVERIFY(info);
    // Codes 13 and 67 go from the service to clients and still have factories, so they are exempt.
    // Other codes built here must be ones the service can receive.
    QVERIFY(info->sentToService() || message->code() == 13 || message->code() == 67);
    // For code 4 the caller supplies both routing and operation, so the catalogue has no fixed
    // values to compare. changeMessageRouting() covers that code.
    if (message->code() != 4) {
        QCOMPARE(message->operation(), info->operation);
        // The routing part excludes the code: for type 0x200007 it must be 0x200000, and for type
        // 16 it must be 0.
        QCOMPARE(message->routing(), info->broadcast ? qint32(RouteToAllClients) : 0);
    }
}

void tst_MessageFactory::deleteDevicesOneParameterEach()
{
    QScopedPointer<COXTMessage> message(createDeleteDeviceMessage({kDevice, kOther, kThird}));
    // No count is written before the ids, so three devices give exactly three parameters.
    QCOMPARE(message->parameterCount(), 3);
    QCOMPARE(message->parameters(), (QList<QVariant>{QVariant(kDevice), QVariant(kOther), QVariant(kThird)}));
}

void tst_MessageFactory::wellWithoutCoordinates()
{
    QScopedPointer<COXTMessage> message(createSetGeoObjectCoordinatesMessage(kOther, {}, 2));
    // Two points give four parameters in factoryCases(). With none, the id and the number after it
    // are still written, and nothing takes the place of the points.
    QCOMPARE(message->parameterCount(), 2);
    QCOMPARE(message->parameter(0), QVariant(kOther));
    QCOMPARE(message->parameter(1), QVariant(2));
}

void tst_MessageFactory::watchTrendsWithNothingToChange()
{
    QScopedPointer<COXTMessage> message(createWatchTrendsMessage({}, {}, {}));
    // Each of the three sections starts with its count, and an empty section is still written as
    // 0. Leaving one out would shift the sections after it.
    QCOMPARE(message->parameters(), (QList<QVariant>{QVariant(0), QVariant(0), QVariant(0)}));
}

void tst_MessageFactory::watchTrendsLayout()
{
    // Maps are walked in key order, whatever the order of insertion.
    QMap<QUuid, uint> added;
    // The larger key goes in first; inserted in ascending order, the two entries could not show
    // which order the factory follows.
    added.insert(kOther, 5000u);
    added.insert(kDevice, 3000u);
    QScopedPointer<COXTMessage> message(createWatchTrendsMessage(added, {kThird}, {{kOther, 1000u}}));
    // Reads as three sections: 2 with the pairs kDevice, 3000 and kOther, 5000; then 1 with kThird
    // alone; then 1 with the pair kOther, 1000. The middle section has ids without numbers.
    const QList<QVariant> expected{QVariant(2),     QVariant(kDevice), QVariant(3000u), QVariant(kOther),
                                   QVariant(5000u), QVariant(1),       QVariant(kThird), QVariant(1),
                                   QVariant(kOther), QVariant(1000u)};
    QCOMPARE(message->parameters(), expected);
}

void tst_MessageFactory::channelsChangedLayout()
{
    COXTObject *channel = carried();
    QScopedPointer<COXTMessage> message(createChannelsChangedMessage(kDevice, {}, {kOther, kThird}, {channel}));
    // The empty first list leaves a 0 behind, which keeps kOther and kThird from being read as
    // part of it.
    const QList<QVariant> expected{QVariant(kDevice), QVariant(0), QVariant(2), QVariant(kOther), QVariant(kThird)};
    QCOMPARE(message->parameters(), expected);
    // Compares pointers, so the message must hold the very object passed in and not a copy.
    QCOMPARE(message->objects(), (TObjectList{channel}));
}

void tst_MessageFactory::camerasChangedLayout()
{
    // Here one counted list follows the device id, where the channels message has two. An empty
    // object list changes nothing in the parameters.
    QScopedPointer<COXTMessage> message(createCamerasChangedMessage(kDevice, {kOther}, TObjectList{}));
    QCOMPARE(message->parameters(), (QList<QVariant>{QVariant(kDevice), QVariant(1), QVariant(kOther)}));
    QCOMPARE(message->objectCount(), 0);
}

void tst_MessageFactory::changeUserInOperationOrder()
{
    // Filled as 27, 10, 19; QMap sorts by key, so the message must have 10, 19, 27.
    QMap<int, bool> access;
    access.insert(27, true);
    access.insert(10, false);
    access.insert(19, true);
    QScopedPointer<COXTMessage> message(createChangeUserMessage(kOther, access));
    // The user id is followed by pairs of operation and flag, with no count: three entries make 1
    // + 3 * 2 = 7 parameters. An entry set to false is written too, not skipped.
    const QList<QVariant> expected{QVariant(kOther), QVariant(10), QVariant(false), QVariant(19),
                                   QVariant(true),   QVariant(27), QVariant(true)};
    QCOMPARE(message->parameters(), expected);
}

void tst_MessageFactory::byteParametersAreInts_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0;
    // Shows that the byte is widened as unsigned; read as signed, it would become -1.
    QTest::newRow("255") << 255;
    QTest::newRow("low byte of 257") << 257;
}

void tst_MessageFactory::byteParametersAreInts()
{
    QFETCH(int, value);
    // Matches the quint8 casts below, which keep the low eight bits: 257 & 0xFF is 1.
    const int expected = value & 0xFF;
    // The null object leaves the parameters as they are, so the byte is still at index 1, after
    // the id.
    QScopedPointer<COXTMessage> well(createAddWellMessage(nullptr, kOther, quint8(value)));
    QCOMPARE(well->parameter(1), QVariant(expected));
    QScopedPointer<COXTMessage> media(createGetMediaFileMessage(1u, kDevice, "a.jpg", quint8(value)));
    QCOMPARE(media->parameter(3), QVariant(expected));
    QScopedPointer<COXTMessage> video(createUploadVideoPacketMessage(1u, 0u, "v.mp4", {}, {}, quint8(value)));
    QCOMPARE(video->parameter(5), QVariant(expected));
    QScopedPointer<COXTMessage> absence(createSetCodesIndicatingAbsenceMessage(quint8(value), {}));
    QCOMPARE(absence->parameter(0), QVariant(expected));
}

void tst_MessageFactory::changeMessageRouting_data()
{
    QTest::addColumn<qint32>("routing");
    QTest::addColumn<int>("operation");
    QTest::addColumn<qint32>("messageType");
    // With routing 0 the type is the bare code 4.
    QTest::newRow("service's own") << qint32(0) << 1 << qint32(4);
    QTest::newRow("device edit") << qint32(RouteToAllClients) << 13 << qint32(0x200004);
    QTest::newRow("map move") << qint32(RouteToAllClients) << 11 << qint32(0x200004);
    // The low bits given by the caller must be dropped before the code is put in. Merely combining
    // them would give 0x200007, because 4 | 7 is 7, and the message would pass for code 7.
    QTest::newRow("code bits ignored") << qint32(RouteToAllClients | 0x7) << 24 << qint32(0x200004);
}

void tst_MessageFactory::changeMessageRouting()
{
    QFETCH(qint32, routing);
    QFETCH(int, operation);
    QFETCH(qint32, messageType);
    QScopedPointer<COXTMessage> message(createChangeMessage(routing, operation));
    QCOMPARE(message->messageType(), messageType);
    QCOMPARE(message->code(), 4);
    QCOMPARE(message->operation(), operation);
    QCOMPARE(message->parameterCount(), 0);
    QCOMPARE(message->objectCount(), 0);
}

void tst_MessageFactory::objectsBecomeTheMessages()
{
    COXTObject *first = carried();
    COXTObject *second = carried();
    // The ids are read now because the objects go with the message and cannot be asked after the
    // delete.
    const QUuid firstGuid = first->objectGuid();
    const QUuid secondGuid = second->objectGuid();
    // A plain pointer, since the test deletes the message partway through to see what becomes of
    // its objects.
    auto *message = createChangeChannelSettingsMessage(kDevice, TObjectList{first, nullptr, second});
    // A null object is left out rather than sent as a null reference.
    QCOMPARE(message->objects(), (TObjectList{first, second}));
    delete message;
    // Looks the objects up by id, as first and second dangle from here on and must not be used.
    QVERIFY(!CObjectRegistry::instance()->object(firstGuid));
    QVERIFY(!CObjectRegistry::instance()->object(secondGuid));

    QScopedPointer<COXTMessage> empty(createAddDeviceMessage(nullptr));
    QCOMPARE(empty->objectCount(), 0);
}

void tst_MessageFactory::typedObjectLists()
{
    // A QList of a derived pointer type does not convert to TObjectList, so this call shows that
    // the factory takes such a list as well. The order and the pointers must stay the same.
    QList<COXTChangeInfo *> settings{new COXTChangeInfo, new COXTChangeInfo};
    QScopedPointer<COXTMessage> message(createChangeChannelSettingsMessage(kDevice, settings));
    QCOMPARE(message->objectCount(), 2);
    QCOMPARE(message->object(0), settings.at(0));
    QCOMPARE(message->object(1), settings.at(1));
}

void tst_MessageFactory::parametersSurviveEncoding()
{
    // Values that a wrong width or sign would change: 4294967295 is the largest 32-bit unsigned
    // number and would read as -1 if signed, and 200 does not fit a signed byte. The explicit
    // length 2 keeps the leading zero byte, which would otherwise end the string.
    QScopedPointer<COXTMessage> message(createUploadVideoPacketMessage(4294967295u, 2u, "cam.mp4",
                                                                       QByteArray("\x00\x01", 2), "serial", 200));
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(message->encode()));
    // Stops here if decoding gave no message, before the lines below use it.
    QVERIFY(copy);
    QCOMPARE(copy->messageType(), message->messageType());
    QCOMPARE(copy->operation(), message->operation());
    // Checked apart from the values, so that a uint coming back as an int is noticed even when the
    // number is the same.
    QCOMPARE(typesOf(copy.data()), typesOf(message.data()));
    QCOMPARE(copy->parameters(), message->parameters());
}

// Starts the tests under QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_GUILESS_MAIN(tst_MessageFactory)
#include "tst_messagefactory.moc"
