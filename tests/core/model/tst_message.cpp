/*
 * Checks the message that peers exchange as JSON: a type number with routing bits, an operation, a
 * text field, a list of parameters and a list of carried objects. Parameters travel as Base64 of a
 * typed variant stream, so the tests compare fixed texts, send many types there and back, and feed
 * in damaged streams. Carried objects belong to the message until they are taken out, which is
 * checked by looking up their GUIDs in the object registry. Decoding returns a new message for the
 * caller to delete, or null with an error text when the root is not a message.
 */
#include "model/changeinfo.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/objectregistry.h"
#include "model/variantcodec.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

namespace {

// The code-5 example exactly as peers write it.
const char kCode5Example[] =
    R"([{"ClassID":2,"ClassName":"COXTMessage","MessageType":5,"ObjectGuid":"{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}",)"
    R"("Objects":[],"Operation":1,"ParameterWeb":"","Parameters":[{"Key":0,"Value":"AAAAHgArHG4KTT9KjpxxXg89KpsU"}],)"
    R"("RootObject":true}])";

// A received message of code 5 whose one parameter has the given JSON value.
QByteArray messageWithParameterValue(const QJsonValue &value)
{
    // The value goes in as raw JSON, so a test can also pass a number where text is expected. A
    // new GUID for each call keeps the messages apart.
    QJsonObject entry{{"ClassID", 2},
                      {"ClassName", "COXTMessage"},
                      {"MessageType", 5},
                      {"Operation", 1},
                      {"ObjectGuid", QUuid::createUuid().toString()},
                      {"RootObject", true},
                      {"Objects", QJsonArray()},
                      {"Parameters", QJsonArray{QJsonObject{{"Key", 0}, {"Value", value}}}}};
    return QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact);
}

QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A variant stream header followed by the given tail.
QByteArray streamed(quint32 typeId, const std::function<void(QDataStream &)> &tail)
{
    // The stream version is set before the first write, since it decides how Qt lays out what
    // follows. The type number comes first, and the callback writes the rest, which lets a test
    // promise more data than it delivers.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kVariantStreamVersion);
    out << typeId;
    tail(out);
    return bytes;
}

} // namespace

class tst_Message : public QObject
{
    Q_OBJECT

private slots:
    void newMessageIsEmpty();
    void workedExampleDecodes();
    void parameterEncoding_data();
    void parameterEncoding();
    void parametersRoundTrip_data();
    void parametersRoundTrip();
    void routing_data();
    void routing();
    void routingSurvivesEncoding();
    void operationZeroTravels();
    void parameterWebTravels();
    void takeObject_data();
    void takeObject();
    void objectsDeletedWithMessage();
    void decodedObjectsDeletedWithMessage();
    void nonMessageRootGivesNull_data();
    void nonMessageRootGivesNull();
    void badParameterIsInvalid_data();
    void badParameterIsInvalid();
    void typedParameters();
    void messageTypeRegistered();
};

void tst_Message::newMessageIsEmpty()
{
    COXTMessage message;
    QCOMPARE(message.messageType(), 0);
    QCOMPARE(message.operation(), 0);
    QCOMPARE(message.parameterCount(), 0);
    QCOMPARE(message.objectCount(), 0);
    QVERIFY(message.parameterWeb().isEmpty());
    // A new message already has its own GUID, although its other fields are empty or zero.
    QVERIFY(!message.objectGuid().isNull());
    QCOMPARE(message.classId(), 2);
    QCOMPARE(message.baseClassId(), 1);
    // Asking for a parameter that isn't there gives an invalid variant, so callers can test the
    // result without checking the count.
    QVERIFY(!message.parameter(0).isValid());
}

void tst_Message::workedExampleDecodes()
{
    QScopedPointer<COXTMessage> message(COXTMessage::decode(QByteArray(kCode5Example)));
    QVERIFY(message);
    QCOMPARE(message->messageType(), 5);
    // The type number 5 has no routing bits, so code and type are equal and the routing is 0.
    QCOMPARE(message->code(), 5);
    QCOMPARE(message->routing(), 0);
    QCOMPARE(message->operation(), 1);
    QCOMPARE(message->objectGuid(), QUuid("{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}"));
    QCOMPARE(message->objectCount(), 0);
    QVERIFY(message->parameterWeb().isEmpty());
    QCOMPARE(message->parameterCount(), 1);
    const QVariant request = message->parameter(0);
    // The type is checked apart from the value, because a GUID held as text would convert and
    // compare well too.
    QCOMPARE(request.userType(), int(QMetaType::QUuid));
    QCOMPARE(request.toUuid(), QUuid("{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}"));

    // Written again, the parameter keeps its text.
    const QJsonArray document = QJsonDocument::fromJson(message->encode()).array();
    // With no carried objects, the message is the only entry of the array.
    QCOMPARE(document.size(), 1);
    const QJsonObject root = document.at(0).toObject();
    QCOMPARE(root.value("Parameters").toArray().at(0).toObject().value("Value").toString(),
             QStringLiteral("AAAAHgArHG4KTT9KjpxxXg89KpsU"));
    QCOMPARE(root.value("RootObject").toBool(), true);
    QCOMPARE(root.value("ParameterWeb").toString(), QString());
}

// The texts are fixed because peers depend on them. A round trip alone would not notice a change
// made to writer and reader together.
void tst_Message::parameterEncoding_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("base64");
    QTest::newRow("int 5") << QVariant(5) << "AAAAAgAAAAAF";
    QTest::newRow("uuid") << QVariant(QUuid("{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}"))
                          << "AAAAHgArHG4KTT9KjpxxXg89KpsU";
    QTest::newRow("bool true") << QVariant(true) << "AAAAAQAB";
}

void tst_Message::parameterEncoding()
{
    QFETCH(QVariant, value);
    QFETCH(QString, base64);
    COXTMessage message(5, 1);
    message.appendParameter(value);
    // The last entry of the array is the message itself.
    const QJsonObject root = QJsonDocument::fromJson(message.encode()).array().last().toObject();
    const QJsonObject parameter = root.value("Parameters").toArray().at(0).toObject();
    QCOMPARE(parameter.value("Key").toInt(), 0);
    QCOMPARE(parameter.value("Value").toString(), base64);
}

void tst_Message::parametersRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bool") << QVariant(false);
    QTest::newRow("int") << QVariant(-123456);
    // The largest uint does not fit into a signed int, so a mix-up of the two types would show.
    QTest::newRow("uint") << QVariant(4294967295u);
    QTest::newRow("text") << QVariant(QStringLiteral("Скважина 7"));
    QTest::newRow("texts") << QVariant(QStringList{"2024-01-02", "2024-01-03"});
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff", 3));
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29));
    // The 250 milliseconds would be lost if the time were sent in whole seconds.
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15, 250)));
    QTest::newRow("point") << QVariant(QPointF(55.75, 37.62));
    QTest::newRow("guid") << QVariant(QUuid::createUuid());
}

void tst_Message::parametersRoundTrip()
{
    QFETCH(QVariant, value);
    COXTMessage message(29, 20);
    message.appendParameter(value);
    // A second parameter shows that order and count survive whatever type comes first.
    message.appendParameter(QVariant(7));
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(message.encode()));
    QVERIFY(copy);
    QCOMPARE(copy->parameterCount(), 2);
    // QVariant may convert before comparing, so an int and a uint can be equal; the type is
    // therefore compared by itself.
    QCOMPARE(copy->parameter(0).userType(), value.userType());
    QCOMPARE(copy->parameter(0), value);
    QCOMPARE(copy->parameter(1), QVariant(7));
}

void tst_Message::routing_data()
{
    QTest::addColumn<qint32>("messageType");
    QTest::addColumn<int>("code");
    QTest::addColumn<qint32>("routing");
    QTest::newRow("plain") << qint32(7) << 7 << qint32(0);
    // The low 20 bits are the code and the bits above choose the route. 0x200007 splits into
    // 0x200000, to all clients, and code 7.
    QTest::newRow("to all clients") << qint32(0x200007) << 7 << qint32(RouteToAllClients);
    QTest::newRow("to sender") << qint32(0x100005) << 5 << qint32(RouteToSender);
    // The two route bits together name no single target, so the routing is 0; the low 20 bits are
    // empty, so the code is 0 as well.
    QTest::newRow("both bits") << qint32(0x300000) << 0 << qint32(0);
    QTest::newRow("both bits with code") << qint32(0x300007) << 7 << qint32(0);
    QTest::newRow("other high bit") << qint32(0x400007) << 7 << qint32(0);
    // 0x600007 is 0x400000 plus 0x200000 plus 7. The extra high bit cancels the route to all
    // clients, but the code is still 7.
    QTest::newRow("broadcast and other bit") << qint32(0x600007) << 7 << qint32(0);
    // 0xFFFFF fills the 20 code bits exactly; one more would be 0x100000, the bit that routes to
    // the sender.
    QTest::newRow("highest code") << qint32(0xFFFFF) << 0xFFFFF << qint32(0);
}

void tst_Message::routing()
{
    QFETCH(qint32, messageType);
    QFETCH(int, code);
    QFETCH(qint32, routing);
    COXTMessage message(messageType, 19);
    QCOMPARE(message.code(), code);
    QCOMPARE(message.routing(), routing);
}

void tst_Message::routingSurvivesEncoding()
{
    COXTMessage message(0x200007, 10);
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(message.encode()));
    QVERIFY(copy);
    // The routing bits travel inside the type number, so encoding has to keep the full value and
    // not just the code.
    QCOMPARE(copy->messageType(), 0x200007);
    QCOMPARE(copy->code(), 7);
    QCOMPARE(copy->routing(), qint32(RouteToAllClients));
    QCOMPARE(copy->operation(), 10);
    // The forwarded copy carries the bare code and the same Operation.
    copy->setMessageType(copy->code());
    // Setting the type to the bare code drops the route bits, so 0x200007 becomes 7 and a
    // forwarded copy isn't routed again.
    QCOMPARE(copy->messageType(), 7);
    QCOMPARE(copy->routing(), 0);
}

void tst_Message::operationZeroTravels()
{
    // Operation 0 tells the receiver to drop the message; the message itself
    // just carries it.
    COXTMessage message(0x200007, 0);
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(message.encode()));
    QVERIFY(copy);
    QCOMPARE(copy->operation(), 0);
    QCOMPARE(copy->messageType(), 0x200007);
}

void tst_Message::parameterWebTravels()
{
    COXTMessage message(101, 1);
    // The text is itself JSON with quotes in it. It has to travel as one string and come back
    // unchanged, not as a nested array.
    const QString description = QStringLiteral(R"([{"Serial":"0E00000C00010159","Type":1}])");
    message.setParameterWeb(description);
    const QByteArray bytes = message.encode();
    const QJsonObject root = QJsonDocument::fromJson(bytes).array().last().toObject();
    QCOMPARE(root.value("ParameterWeb").toString(), description);
    QScopedPointer<COXTMessage> copy(COXTMessage::decode(bytes));
    QVERIFY(copy);
    QCOMPARE(copy->parameterWeb(), description);
}

void tst_Message::takeObject_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("taken");
    QTest::newRow("first") << 0 << true;
    // With three carried objects, 2 is the last valid index and 3 the first one past the end.
    QTest::newRow("last") << 2 << true;
    QTest::newRow("past the end") << 3 << false;
    QTest::newRow("negative") << -1 << false;
}

void tst_Message::takeObject()
{
    QFETCH(int, index);
    QFETCH(bool, taken);
    COXTMessage message(4, 13);
    // The list keeps plain pointers to compare identity and order; the message owns the objects.
    QList<COXTObject *> carried;
    for (int i = 0; i < 3; ++i) {
        carried.append(new COXTChangeInfo(QUuid::createUuid(), 21, 24 + i, QVariant(i)));
        message.appendObject(carried.last());
    }
    // A taken object belongs to the caller, so the scoped pointer deletes it. For a refused index
    // it holds null and deletes nothing.
    QScopedPointer<COXTObject> object(message.takeObject(index));
    if (!taken) {
        QVERIFY(!object);
        QCOMPARE(message.objectCount(), 3);
        // A refused call has to leave the same objects in the same order, not just the same count.
        QCOMPARE(message.objects(), carried);
        return;
    }
    QCOMPARE(object.data(), carried.at(index));
    QCOMPARE(message.objectCount(), 2);
    QVERIFY(!message.objects().contains(object.data()));
}

void tst_Message::objectsDeletedWithMessage()
{
    auto *message = new COXTMessage(4, 13);
    // GUIDs are kept instead of pointers, so that after the delete the registry can be asked
    // without touching freed memory.
    QList<QUuid> guids;
    for (int i = 0; i < 3; ++i) {
        auto *change = new COXTChangeInfo;
        guids.append(change->objectGuid());
        message->appendObject(change);
    }
    // Null is passed as well; index 1 below still has to be the second change record.
    message->appendObject(nullptr);
    QScopedPointer<COXTObject> kept(message->takeObject(1));
    // Taking an object out of the message does not remove it from the registry.
    for (const QUuid &guid : guids)
        QVERIFY(CObjectRegistry::instance()->object(guid));
    delete message;
    QVERIFY(!CObjectRegistry::instance()->object(guids.at(0)));
    QVERIFY(!CObjectRegistry::instance()->object(guids.at(2)));
    // The object taken out belongs to the caller and lives on.
    QCOMPARE(CObjectRegistry::instance()->object(guids.at(1)), kept.data());
}

void tst_Message::decodedObjectsDeletedWithMessage()
{
    QByteArray bytes;
    QUuid changeGuid;
    {
        // The original message and its object die at the end of this block, which frees their
        // GUIDs before the bytes are decoded. Only the bytes and the GUID outlive it.
        COXTMessage message(4, 19);
        auto *change = new COXTChangeInfo(QUuid::createUuid(), 8, 24, QVariant(QStringLiteral("Field 1")));
        message.appendObject(change);
        bytes = message.encode();
        changeGuid = change->objectGuid();
    }
    // Makes sure the original is gone, so a later hit in the registry can only be the decoded
    // object.
    QVERIFY(!CObjectRegistry::instance()->object(changeGuid));
    COXTMessage *copy = COXTMessage::decode(bytes);
    QVERIFY(copy);
    QCOMPARE(copy->objectCount(), 1);
    const auto *change = objectCast<COXTChangeInfo>(copy->object(0));
    QVERIFY(change);
    QCOMPARE(change->objectGuid(), changeGuid);
    QCOMPARE(change->value(), QVariant(QStringLiteral("Field 1")));
    QCOMPARE(CObjectRegistry::instance()->object(changeGuid), copy->object(0));
    // Deleting the decoded message has to delete the object that decoding created for it.
    delete copy;
    QVERIFY(!CObjectRegistry::instance()->object(changeGuid));
}

void tst_Message::nonMessageRootGivesNull_data()
{
    QTest::addColumn<QByteArray>("bytes");
    COXTChangeInfo change;
    // This is a valid document with a proper root, just of another class. The record is turned
    // into bytes here, so it need not outlive this function.
    QTest::newRow("change record root") << objectToJson(&change);
    QTest::newRow("not JSON") << QByteArray("{not json");
    QTest::newRow("object, not array") << QByteArray(R"({"ClassID":2,"RootObject":true})");
    // The entry is a message, but since it isn't marked as root there is nothing to return.
    QTest::newRow("no root entry") << QByteArray(
        R"([{"ClassID":2,"ClassName":"COXTMessage","ObjectGuid":"{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}","RootObject":false}])");
    QTest::newRow("unknown class") << QByteArray(
        R"([{"ClassID":9999,"ObjectGuid":"{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}","RootObject":true}])");
    QTest::newRow("empty") << QByteArray();
}

void tst_Message::nonMessageRootGivesNull()
{
    QFETCH(QByteArray, bytes);
    QString error;
    COXTMessage *message = COXTMessage::decode(bytes, &error);
    QVERIFY(!message);
    // Each row has to give a reason as well, so a caller can report why nothing was decoded.
    QVERIFY(!error.isEmpty());
}

void tst_Message::badParameterIsInvalid_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("not Base64") << QJsonValue("@@@@");
    // Four Base64 characters give three bytes, while the type number alone takes four.
    QTest::newRow("too short for a type") << QJsonValue("AAAA");
    // Eight characters give six bytes. An int needs nine: four for the type, one for the null flag
    // and four for the value.
    QTest::newRow("truncated int") << QJsonValue("AAAAAgAA");
    QTest::newRow("number, not text") << QJsonValue(5);
    // This and the next two rows are well formed, but map, list and hash are not among the types a
    // parameter may have.
    QTest::newRow("variant map") << QJsonValue(variantToBase64(QVariantMap{{"a", 1}}));
    QTest::newRow("variant list") << QJsonValue(variantToBase64(QVariantList{1, 2}));
    QTest::newRow("hash") << QJsonValue(variantToBase64(QVariantHash{{"a", 1}}));
    // The count promises 2147483647 texts and none follow, so a reader that reserved space by the
    // count would ask for far too much memory.
    QTest::newRow("text list longer than its bytes") << QJsonValue(base64Of(streamed(QMetaType::QStringList, [](QDataStream &out) {
        out << qint8(0) << quint32(0x7FFFFFFF);
    })));
    // The first of two texts is complete; the second claims 40 bytes and the stream ends there.
    QTest::newRow("text list cut short") << QJsonValue(base64Of(streamed(QMetaType::QStringList, [](QDataStream &out) {
        out << qint8(0) << quint32(2) << QString("one") << quint32(40);
    })));
    QTest::newRow("unaccepted user type") << QJsonValue(base64Of(streamed(QMetaType::User, [](QDataStream &out) {
        out << QByteArray("QList<int>") << qint8(0) << quint32(1) << qint32(5);
    })));
    QTest::newRow("unknown type number") << QJsonValue(base64Of(streamed(999, [](QDataStream &out) {
        out << qint8(0) << quint32(1);
    })));
    // Qt streams a text as two-byte units after a length in bytes, so a length of 3 can't be right
    // even though three bytes follow.
    QTest::newRow("text of odd length") << QJsonValue(base64Of(streamed(QMetaType::QString, [](QDataStream &out) {
        out << qint8(0) << quint32(3) << quint8(1) << quint8(2) << quint8(3);
    })));
    // This length is even, so only a comparison with the bytes that are left can reject it.
    QTest::newRow("text longer than its bytes") << QJsonValue(base64Of(streamed(QMetaType::QString, [](QDataStream &out) {
        out << qint8(0) << quint32(0x7FFFFFFE);
    })));
}

void tst_Message::badParameterIsInvalid()
{
    QFETCH(QJsonValue, value);
    // A bad parameter does not spoil the message. It still decodes, and the parameter keeps its
    // place, so later ones would not move to another index.
    QScopedPointer<COXTMessage> message(COXTMessage::decode(messageWithParameterValue(value)));
    QVERIFY(message);
    QCOMPARE(message->parameterCount(), 1);
    QVERIFY(!message->parameter(0).isValid());
}

void tst_Message::typedParameters()
{
    const QUuid device = QUuid::createUuid();
    COXTMessage message(40, 20);
    message.appendParameter(7u);
    message.appendParameter(device);
    message.appendParameter(QStringLiteral("clip.mp4"));
    message.appendParameter(2);
    // An invalid variant still takes a place, here index 4.
    message.appendParameter(QVariant());
    QCOMPARE(message.parameter<uint>(0), 7u);
    QCOMPARE(message.parameter<QUuid>(1), device);
    QCOMPARE(message.parameter<QString>(2), QStringLiteral("clip.mp4"));
    // Index 3 was stored as an int, so this read has to convert it to the narrower type.
    QCOMPARE(message.parameter<unsigned char>(3), static_cast<unsigned char>(2));
    QCOMPARE(message.parameter<int>(0), 7);
    // Out of range, not convertible or invalid: the type's default value.
    QCOMPARE(message.parameter<int>(9), 0);
    QCOMPARE(message.parameter<int>(-1), 0);
    QCOMPARE(message.parameter<QUuid>(3), QUuid());
    // Text can be turned into a number in principle, but this one doesn't parse, so the result is
    // the default 0.
    QCOMPARE(message.parameter<int>(2), 0);
    QCOMPARE(message.parameter<bool>(4), false);
    QVERIFY(!message.parameter<QDate>(2).isValid());
    QCOMPARE(message.parameter<QStringList>(1), QStringList());
}

void tst_Message::messageTypeRegistered()
{
    QVERIFY(QMetaType::type("OXTCore::COXTMessage*") != QMetaType::UnknownType);
    // Types are looked up by their written name, so the short and the qualified spelling each have
    // to be registered.
    QVERIFY(QMetaType::type("COXTMessage*") != QMetaType::UnknownType);
    COXTMessage message(5, 1);
    const QVariant carried = QVariant::fromValue(&message);
    QCOMPARE(carried.value<COXTMessage *>(), &message);
}

QTEST_GUILESS_MAIN(tst_Message)
#include "tst_message.moc"
