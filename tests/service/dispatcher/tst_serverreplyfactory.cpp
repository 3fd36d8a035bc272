/*
 * Checks the messages the server builds for its clients by reading back their type code,
 * operation, parameters and attached objects. One data-driven test covers the replies that are all
 * checked alike; the others build a single reply and look at what is particular to it. Each test
 * puts its reply in a QScopedPointer, because a failed QCOMPARE returns at once and would
 * otherwise leak it.
 */
#include <QtTest>

#include "dispatcher/serverreplyfactory.h"
#include "model/devicecandidate.h"
#include "model/message.h"
#include "model/serversettings.h"

using namespace OXTCore;
using namespace OXTServer;

class tst_ServerReplyFactory : public QObject
{
    Q_OBJECT

private slots:
    void bareCodeAndOperation1_data();
    void bareCodeAndOperation1();
    void comPortsWithoutPortsCarriesGuidAndZero();
    void comPortsListsTheNames();
    void archiveCodesSkipNullEntries();
    void systemInfoTravelsAsParameterWeb();
    void mediaChunkParameters();
    void removeObjectKeepsTheObject();
};

void tst_ServerReplyFactory::bareCodeAndOperation1_data()
{
    // QMetaType knows void * already, so the column needs no declaration of the message type. The
    // test casts the pointer back with static_cast, which is valid only if a COXTMessage * was
    // stored.
    QTest::addColumn<void *>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("parameters");
    QTest::newRow("2") << static_cast<void *>(createLoginRefusedMessage()) << 2 << 0;
    QTest::newRow("3") << static_cast<void *>(createLoginAcceptedMessage(nullptr, nullptr, nullptr, nullptr)) << 3 << 0;
    QTest::newRow("35") << static_cast<void *>(createKvt80DeviceCandidateRemovedMessage(QUuid::createUuid())) << 35 << 1;
    QTest::newRow("39") << static_cast<void *>(createSubdivisionNotRemovedMessage(QUuid::createUuid())) << 39 << 1;
    QTest::newRow("41") << static_cast<void *>(createMediaFileMissingMessage(1, QUuid(), "a.mp4")) << 41 << 3;
    QTest::newRow("51") << static_cast<void *>(createMediaFileBeginMessage(1, 9)) << 51 << 2;
    QTest::newRow("52") << static_cast<void *>(createUploadProcessedMessage("a.arc")) << 52 << 1;
    // The null second argument adds no parameter: only the 4 counts, so the row expects 1.
    QTest::newRow("55") << static_cast<void *>(createArchiveChannelsForExportMessage(4, nullptr)) << 55 << 1;
    QTest::newRow("56") << static_cast<void *>(createIdentificationRequestMessage()) << 56 << 0;
    QTest::newRow("60") << static_cast<void *>(createArchiveChannelsForSelectEventsMessage(4, nullptr)) << 60 << 1;
}

void tst_ServerReplyFactory::bareCodeAndOperation1()
{
    QFETCH(void *, message);
    QFETCH(int, code);
    QFETCH(int, parameters);
    QScopedPointer<COXTMessage> reply(static_cast<COXTMessage *>(message));
    QCOMPARE(reply->messageType(), code);
    QCOMPARE(reply->operation(), 1);
    QCOMPARE(reply->parameterCount(), parameters);
}

// Two parameters are fixed, the request's guid at 0 and the number of ports at 1, so an empty list
// still gives a count of 2.
void tst_ServerReplyFactory::comPortsWithoutPortsCarriesGuidAndZero()
{
    const QUuid request = QUuid::createUuid();
    QScopedPointer<COXTMessage> reply(createComPortsMessage(request, {}));
    QCOMPARE(reply->parameterCount(), 2);
    QCOMPARE(reply->parameter<QUuid>(0), request);
    // The stored type matters as well as the value: a zero kept as another number type fails here.
    QCOMPARE(reply->parameter(1).userType(), int(QMetaType::Int));
    QCOMPARE(reply->parameter<int>(1), 0);
}

void tst_ServerReplyFactory::comPortsListsTheNames()
{
    QScopedPointer<COXTMessage> reply(createComPortsMessage(QUuid(), {"ttyS0", "ttyUSB1"}));
    // The names follow the guid and the number: two ports give 2 + 2 = 4 parameters, and index 3
    // is the second name.
    QCOMPARE(reply->parameterCount(), 4);
    QCOMPARE(reply->parameter<int>(1), 2);
    QCOMPARE(reply->parameter<QString>(3), QStringLiteral("ttyUSB1"));
}

void tst_ServerReplyFactory::archiveCodesSkipNullEntries()
{
    QScopedPointer<COXTMessage> reply(
        createArchiveCodesMessage(7, {new COXTServerSettings, nullptr, new COXTServerSettings}));
    // The 7 is stored unsigned, unlike the signed 200 in mediaChunkParameters.
    QCOMPARE(reply->parameter(0).userType(), int(QMetaType::UInt));
    QCOMPARE(reply->objectCount(), 2);
}

void tst_ServerReplyFactory::systemInfoTravelsAsParameterWeb()
{
    QScopedPointer<COXTMessage> reply(createSystemInfoMessage(QStringLiteral("[]")));
    QCOMPARE(reply->messageType(), 101);
    // The text travels beside the numbered parameters, so it does not raise their count.
    QCOMPARE(reply->parameterCount(), 0);
    QCOMPARE(reply->parameterWeb(), QStringLiteral("[]"));
}

void tst_ServerReplyFactory::mediaChunkParameters()
{
    QScopedPointer<COXTMessage> reply(createMediaFileChunkMessage(1, 2, QUuid(), 200, "f", QByteArray("ab")));
    QCOMPARE(reply->parameterCount(), 6);
    QCOMPARE(reply->parameter(3).userType(), int(QMetaType::Int));
    QCOMPARE(reply->parameter<int>(3), 200);
    QCOMPARE(reply->parameter<QByteArray>(5), QByteArray("ab"));
}

void tst_ServerReplyFactory::removeObjectKeepsTheObject()
{
    auto *settings = new COXTServerSettings;
    auto *candidate = new COXTKVT80DeviceCandidate;
    // The settings go in twice and the null is left out, which makes three objects.
    QScopedPointer<COXTMessage> reply(createLoginAcceptedMessage(settings, nullptr, candidate, settings));
    QCOMPARE(reply->objectCount(), 3);
    QVERIFY(removeMessageObject(reply.data(), settings));
    // One call takes out both entries of the settings, 3 - 2 = 1, so a second call finds nothing
    // and returns false.
    QVERIFY(!removeMessageObject(reply.data(), settings));
    QCOMPARE(reply->objectCount(), 1);
    // Removal hands the object back undeleted, so the test must delete it. The candidate stays in
    // the reply and is left to it.
    delete settings;
}

QTEST_GUILESS_MAIN(tst_ServerReplyFactory)
#include "tst_serverreplyfactory.moc"
