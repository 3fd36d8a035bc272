#include "eventwait.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>


#include "hangbound.h"
#include "adminconnection.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "connectionsettings.h"
#include "mirrorlocker.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/corefunctions.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/archivestate.h"
#include "model/camera.h"
#include "model/channel.h"
#include "model/devicecandidate.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/jsongraph.h"
#include "model/variantcodec.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "scriptedservice.h"
#include "serviceprocess.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "state/frontsystemsregistry.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simfieldprofile.h"
#include "simmodel14.h"
#include "simrecorder.h"
#include "talkingpeers.h"
#include "transport/interaction.h"
#include "dispatcher/serverreplyfactory.h"
#include "model/serversettings.h"
#include "unithttpserver.h"

using namespace OXTCore;
using namespace OXTClient;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
using State = CClientConnection::EConnectionState;

// Another manager editing the project: it sends, and never reads what comes
// back, so that the only live copies of the project's objects in this
// process are the connection's mirror.
class CEditor
{
public:
    explicit CEditor(quint16 port)
    {
        m_interaction = new CInteraction(&m_socket, nullptr);
        QObject::connect(m_interaction, &CInteraction::signalCommandReceived, m_interaction,
                         [this](const QUuid &, const QByteArray &) { ++m_received; });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(OXTTest::kHangMs);
    }
    ~CEditor()
    {
        m_socket.abort();
        delete m_interaction;
    }
    // Sends and deletes the message.
    void send(COXTMessage *message)
    {
        m_interaction->sendCommand(objectToJson(message));
        delete message;
    }
    // The login answer and the identification request.
    bool login()
    {
        send(createLoginMessage(CServiceProcess::adminLogin(), sha1Hash(CServiceProcess::adminPassword())));
        return OXTTest::waitFor([&]() { return m_received >= 2; }, kWaitMs);
    }
    QString stateText() const
    {
        return QStringLiteral("socket state %1, peer port %2, commands received %3")
            .arg(int(m_socket.state()))
            .arg(m_socket.peerPort())
            .arg(m_received);
    }

private:
    QTcpSocket m_socket;
    CInteraction *m_interaction = nullptr;
    int m_received = 0;
};

// A model 14 at address 5 behind the port on loopback, added by the editor
// and polled; its GUID.
QUuid addPolledModel14(CEditor &editor, const QUuid &subdivision, quint16 port)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    auto *tcp = new COXTTcpConnectionInfo;
    tcp->setHostAddress(QStringLiteral("127.0.0.1"));
    tcp->setPort(port);
    tcp->setConnectionTimeout(1000);
    device->setConnectionInfo(tcp);
    auto *kernelInfo = new COXTKVT80Model14KernelInfo;
    kernelInfo->setNetAddress(5);
    kernelInfo->setTimeout(1000);
    kernelInfo->setSendAttempt(1);
    device->setKernelInfo(kernelInfo);
    device->interviewInfo()->setTimeout(300);
    const QUuid guid = device->objectGuid();
    editor.send(createAddDeviceMessage(device));
    editor.send(createSetDeviceInterviewMessage(guid, true));
    return guid;
}

// The events of a type that reach an object or its children, counted at
// the application.
class CEventCounter : public QObject
{
public:
    CEventCounter(QObject *watched, QEvent::Type type)
        : m_watched(watched)
        , m_type(type)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return m_count; }
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == m_type && (receiver == m_watched || receiver->parent() == m_watched))
            ++m_count;
        return false;
    }

private:
    QObject *m_watched;
    QEvent::Type m_type;
    int m_count = 0;
};

QList<int> newStates(const QSignalSpy &spy)
{
    QList<int> states;
    for (const QList<QVariant> &call : spy)
        states.append(call.at(0).value<State>());
    return states;
}

QStringList texts(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &call : spy)
        list.append(call.at(0).toString());
    return list;
}

// The text of a login answer that accepts the administrator, to a project
// of model 14 devices of these serial numbers, their GUIDs in that order.
QByteArray acceptedLoginText(const QList<QByteArray> &serials = {}, QList<QUuid> *deviceGuids = nullptr)
{
    COXTSystem *system = COXTSystem::createDefault();
    for (const QByteArray &serial : serials) {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        if (!system->stuffHolder()->subdivisions().isEmpty())
            device->setSubDivisionGuid(system->stuffHolder()->subdivisions().firstKey());
        device->afterDeserialize();
        objectCast<COXTKVT80DeviceState>(device->deviceState())->serialNumber()->fromByteArray(serial);
        if (deviceGuids)
            deviceGuids->append(device->objectGuid());
        system->deviceHolder()->insertDevice(device);
    }
    auto *current = new COXTCurrentAccount;
    current->setLogin(CServiceProcess::adminLogin());
    current->setAccessTable(COXTAccessTable::createFullAccessTable());
    QScopedPointer<COXTMessage> answer(
        OXTServer::createLoginAcceptedMessage(current, new COXTAccountHolder, system, new COXTServerSettings));
    return objectToJson(answer.data());
}

} // namespace

class tst_ClientConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void goodLoginThenDisconnect();
    void refusedLogin();
    void serviceStopsThenComesBack();
    void connectRetriesUntilTheServiceRuns();
    void secondConnectionToTheSameServiceIsRefused_data();
    void secondConnectionToTheSameServiceIsRefused();
    void connectTwiceDoesNothing();
    void lostLinkComesBack();
    void unansweredLoginIsDropped();
    void aLoginAnswerIsBoundByItsPausesNotItsLength_data();
    void aLoginAnswerIsBoundByItsPausesNotItsLength();
    void serviceThatStopsAnsweringIsDropped();
    void aSlowMessageKeepsAnAnsweringServiceConnected();
    void acknowledgementsAloneAreNoAnswer();
    void serviceThatNeverAnswersChecksStaysConnected();
    void clearPasswordFromTheFileLogsIn();
    void frontSystemIsSavedAndReadBack();
    void mirrorFollowsAnotherManager();
    void mirrorFollowsDevices();
    void aBurstOfNoticesWakesTheGuiThreadAFewTimesInItsOrder();
    void mirrorFollowsAnInstrument();
    void mirrorFollowsPolledChannels();
    void aNewLoginShowsTheArchiveLoadAsItIsNow();
    void mediaFileArrivesInChunks();
    void onlyWholeMediaFilesAskedForAreWritten_data();
    void onlyWholeMediaFilesAskedForAreWritten();
    void aMediaAnswerIsWrittenOnlyWhereItsRequestAsked_data();
    void aMediaAnswerIsWrittenOnlyWhereItsRequestAsked();
    void mirrorFollowsAVideoUnit();
    void unknownHostIsAFailedConnect();
    void loginClosedByTheServiceIsTriedAgain();
    void disconnectWhileWaitingToTryAgain();
    void aClosedLoginsStateNamesTheNextTry();
    void sessionsDroppedAfterTheirLoginAreTriedLaterEachTime();

private:
    CClientConnection *makeConnection(const QString &password = CServiceProcess::adminPassword(),
                                      const QString &host = QStringLiteral("127.0.0.1"));
    bool connectAndWait(CClientConnection *connection);
    bool disconnectAndWait(CClientConnection *connection);
    CClientConnection *connectToAnAnsweringService(CScriptedService &service);
    QUuid topSubdivision(CClientConnection *connection) const;

    QTemporaryDir *m_appData = nullptr;
    CServiceProcess *m_service = nullptr;
};

void tst_ClientConnection::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void tst_ClientConnection::init()
{
    m_appData = new QTemporaryDir;
    qputenv("APPDATA", m_appData->path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
}

void tst_ClientConnection::cleanup()
{
    CClientConnectionHolder::destroyInstance();
    // A test that failed while the service was paused must not leave it so.
    m_service->resume();
    m_service->stop();
    delete m_service;
    m_service = nullptr;
    delete m_appData;
    m_appData = nullptr;
}

CClientConnection *tst_ClientConnection::makeConnection(const QString &password, const QString &host)
{
    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Test"));
    connection->setHost(host);
    connection->setPort(m_service->clientsPort());
    connection->setLogin(CServiceProcess::adminLogin());
    connection->setPassword(password);
    connection->setReconnectTimeout(300);
    connection->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(connection);
    return connection;
}

bool tst_ClientConnection::connectAndWait(CClientConnection *connection)
{
    connection->connectToServer();
    return OXTTest::waitFor([&]() { return connection->state() == CClientConnection::Connected; }, kWaitMs);
}

bool tst_ClientConnection::disconnectAndWait(CClientConnection *connection)
{
    connection->disconnectFromServer();
    return OXTTest::waitFor([&]() { return connection->state() == CClientConnection::Disconnected; }, kWaitMs);
}

QUuid tst_ClientConnection::topSubdivision(CClientConnection *connection) const
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage())
        return QUuid();
    return mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
}

// ------------------------------------------------------------ states

void tst_ClientConnection::goodLoginThenDisconnect()
{
    CClientConnection *connection = makeConnection();
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QSignalSpy initialized(connection, &CClientConnection::signalSystemInitialized);
    QSignalSpy deinitialized(connection, &CClientConnection::signalSystemDeinitialized);
    QSignalSpy reconnect(connection, &CClientConnection::signalAutoReconnectToServer);
    QVERIFY(connectAndWait(connection));
    QCOMPARE(newStates(states), (QList<int>{1, 4, 5}));
    QCOMPARE(states.at(1).at(1).value<State>(), CClientConnection::Connecting);
    QCOMPARE(states.at(2).at(1).value<State>(), CClientConnection::Autorization);
    QCOMPARE(initialized.count(), 1);
    const QUuid interaction = connection->interactionGuid();
    {
        CMirrorLocker mirror(interaction, CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage() && mirror.storage()->system() && mirror.storage()->accountHolder());
    }
    QVERIFY(frontSystemOf(connection));
    QCOMPARE(connection->stateText(), QStringLiteral("Connected"));

    QVERIFY(disconnectAndWait(connection));
    QCOMPARE(newStates(states), (QList<int>{1, 4, 5, 7, 0}));
    QCOMPARE(states.last().at(1).value<State>(), CClientConnection::Disconnecting);
    QVERIFY(errors.isEmpty());
    QCOMPARE(deinitialized.count(), 1);
    QCOMPARE(reconnect.count(), 1);
    QVERIFY(connection->interactionGuid().isNull());
    // The mirror is gone, its lock stays until the next conversation ends.
    QVERIFY(!CClientSharedDataStorageHolder::instance()->storage(interaction));
    QVERIFY(CClientSharedDataStorageHolder::instance()->lock(interaction));
    QVERIFY(connectAndWait(connection));
    QVERIFY(disconnectAndWait(connection));
    QVERIFY(!CClientSharedDataStorageHolder::instance()->lock(interaction));
}

void tst_ClientConnection::refusedLogin()
{
    CClientConnection *connection = makeConnection(QStringLiteral("wrong"));
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(newStates(states), (QList<int>{1, 4, 7, 0}), kWaitMs);
    QCOMPARE(texts(errors), QStringList{QStringLiteral("Autorization failed. Connection will be disconnected.")});
    QVERIFY(!frontSystemOf(connection));
}

void tst_ClientConnection::serviceStopsThenComesBack()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QSignalSpy deinitialized(connection, &CClientConnection::signalSystemDeinitialized);
    QSignalSpy reconnect(connection, &CClientConnection::signalAutoReconnectToServer);
    // The error text comes before the reconnect request: the shell decides on it.
    QStringList order;
    connect(connection, &CClientConnection::signalConnectionError, this,
            [&order](const QString &text) { order.append(text); });
    connect(connection, &CClientConnection::signalAutoReconnectToServer, this,
            [&order]() { order.append(QStringLiteral("reconnect")); });
    QCOMPARE(m_service->stop(), 0);
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
    QCOMPARE(newStates(states), QList<int>{0});
    QCOMPARE(states.first().at(1).value<State>(), CClientConnection::Connected);
    QCOMPARE(texts(errors), QStringList{QStringLiteral("Server disconnects.")});
    QCOMPARE(order, (QStringList{QStringLiteral("Server disconnects."), QStringLiteral("reconnect")}));
    QCOMPARE(deinitialized.count(), 1);
    QCOMPARE(reconnect.count(), 1);
    // The shell's reconnect is a new connect.
    QVERIFY(m_service->start());
    QVERIFY(connectAndWait(connection));
}

void tst_ClientConnection::connectRetriesUntilTheServiceRuns()
{
    QCOMPARE(m_service->stop(), 0);
    CClientConnection *connection = makeConnection();
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    connection->connectToServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(newStates(states).contains(3), kWaitMs);
    QVERIFY(newStates(states).contains(2));
    const int retry = newStates(states).indexOf(3);
    QCOMPARE(states.at(retry).at(1).value<State>(), CClientConnection::Connecting);
    QCOMPARE(states.at(retry).at(2).toString(), QStringLiteral("1"));
    QVERIFY(m_service->start());
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kWaitMs);
    QVERIFY(disconnectAndWait(connection));
}

void tst_ClientConnection::secondConnectionToTheSameServiceIsRefused_data()
{
    QTest::addColumn<QString>("firstHost");
    QTest::addColumn<QString>("secondHost");
    QTest::newRow("same text") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
    QTest::newRow("case and blanks") << QStringLiteral("localhost") << QStringLiteral("  LocalHost ");
}

void tst_ClientConnection::secondConnectionToTheSameServiceIsRefused()
{
    QFETCH(QString, firstHost);
    QFETCH(QString, secondHost);
    CClientConnection *first = makeConnection(CServiceProcess::adminPassword(), firstHost);
    CClientConnection *second = makeConnection(CServiceProcess::adminPassword(), secondHost);
    QVERIFY(connectAndWait(first));
    QSignalSpy errors(second, &CClientConnection::signalConnectionError);
    QSignalSpy states(second, &CClientConnection::signalChangedConnectionState);
    second->connectToServer();
    QCOMPARE(texts(errors), QStringList{QStringLiteral("You can not make the connection. Connection with such host "
                                                       "and port are already active.")});
    QVERIFY(states.isEmpty());
    QCOMPARE(second->state(), CClientConnection::Disconnected);
    QCOMPARE(CClientConnectionHolder::instance()->findActiveConnection(secondHost, first->port()), first);
    QVERIFY(disconnectAndWait(first));
    QVERIFY(!CClientConnectionHolder::instance()->findActiveConnection(secondHost, first->port()));
    QVERIFY(connectAndWait(second));
}

void tst_ClientConnection::connectTwiceDoesNothing()
{
    CClientConnection *connection = makeConnection();
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    connection->connectToServer();
    connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kWaitMs);
    QCOMPARE(newStates(states), (QList<int>{1, 4, 5}));
    QVERIFY(errors.isEmpty());
}

// A service that stops answering: the unacknowledged frame reports the link
// lost (state 6), the late acknowledgement brings the state back.
void tst_ClientConnection::lostLinkComesBack()
{
    CClientConnection *connection = makeConnection();
    // Set before connecting, so that the link starts with them: a change
    // made later crosses two threads, which a loaded machine can delay past
    // the stop below.
    connection->setWaitAnswerTimeout(300);
    connection->setAttemptsOfResendData(2);
    QVERIFY(connectAndWait(connection));
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QTest::qWait(100);
    QVERIFY(m_service->pause());
    QScopedPointer<COXTMessage> request(createGetComPortsMessage(QUuid::createUuid()));
    connection->sendMessage(request.data());
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::NoConnection, kWaitMs);
    m_service->resume();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kWaitMs);
    QCOMPARE(newStates(states), (QList<int>{6, 5}));
    QCOMPARE(states.at(0).at(1).value<State>(), CClientConnection::Connected);
    QCOMPARE(states.at(1).at(1).value<State>(), CClientConnection::NoConnection);
}

// A login whose answer does not come within its bound ends the conversation
// as a service that dropped it: the error says why, the reconnection
// setting decides what follows.
void tst_ClientConnection::unansweredLoginIsDropped()
{
    CClientConnection *connection = makeConnection();
    connection->setLoginAnswerTimeout(1500);
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QSignalSpy reconnect(connection, &CClientConnection::signalAutoReconnectToServer);
    // The paused service's socket still takes the connection; nothing answers.
    QVERIFY(m_service->pause());
    connection->connectToServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(newStates(states).contains(CClientConnection::Autorization), kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
    QCOMPARE(texts(errors), QStringList{QStringLiteral("The service sent nothing of its login answer for 2 s. "
                                                       "Server disconnects.")});
    QCOMPARE(reconnect.count(), 1);
    m_service->resume();
    // The resumed service checks each login's digest with a slow hash, the
    // dropped one's too, and on a loaded machine that alone can take longer
    // than the short bound above: the login that comes back is held to the
    // hang bound.
    connection->setLoginAnswerTimeout(kWaitMs);
    errors.clear();
    QVERIFY2(connectAndWait(connection), qPrintable(texts(errors).join(QLatin1Char('\n'))));
}

void tst_ClientConnection::aLoginAnswerIsBoundByItsPausesNotItsLength_data()
{
    // The answer's frame goes in 21 pieces 300 ms apart: whole, it takes
    // 6 s, one and a half times the 4 s bound on a pause.
    QTest::addColumn<int>("piecesSent");
    QTest::addColumn<bool>("opens");
    QTest::newRow("whole, over one and a half bounds") << 21 << true;
    QTest::newRow("half of it, then nothing") << 10 << false;
    QTest::newRow("nothing at all") << 0 << false;
}

// A login answer over a slow link takes as long as it takes while it keeps
// coming; a service that stops sending it, or never starts, is dropped once
// the bound has passed since the last byte, not before.
void tst_ClientConnection::aLoginAnswerIsBoundByItsPausesNotItsLength()
{
    QFETCH(int, piecesSent);
    QFETCH(bool, opens);
    constexpr int kBoundMs = 4000;
    m_service->stop();
    CScriptedService service;
    if (piecesSent > 0) {
        service.setLoginAnswer(acceptedLoginText());
        service.setLoginAnswerPace(21, 300, piecesSent);
    }
    CClientConnection *connection = makeConnection();
    connection->setPort(service.port());
    connection->setLoginAnswerTimeout(kBoundMs);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    connection->connectToServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(connection->state() == CClientConnection::Connected || service.closedAfterLoginMs() >= 0,
                                kWaitMs);
    if (opens) {
        QCOMPARE(connection->state(), CClientConnection::Connected);
        QVERIFY2(service.lastPieceAfterLoginMs() >= kBoundMs, qPrintable(QString::number(service.lastPieceAfterLoginMs())));
        QVERIFY(errors.isEmpty());
        QVERIFY(disconnectAndWait(connection));
        return;
    }
    // Closed one bound after the last byte (or after the login, when none
    // came), within a look at the clock and a loaded machine's delay; the
    // login request itself reached the service a little after the watch began.
    const qint64 quietMs = service.closedAfterLoginMs() - qMax<qint64>(0, service.lastPieceAfterLoginMs());
    QVERIFY2(quietMs >= kBoundMs - 500 && quietMs < kBoundMs * 3 / 2,
             qPrintable(QStringLiteral("closed %1 ms after the last byte").arg(quietMs)));
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
    QVERIFY2(texts(errors).join(QLatin1Char(' ')).startsWith(QStringLiteral("The service sent nothing of its login answer for 4 s.")),
             qPrintable(texts(errors).join(QLatin1Char('\n'))));
}

// On an idle link the manager asks (56) and the service answers (57); a
// service that answered once and then lets the bound pass is dropped.
void tst_ClientConnection::serviceThatStopsAnsweringIsDropped()
{
    CClientConnection *connection = makeConnection();
    connection->setIdleCheckInterval(300);
    connection->setIdleCheckAnswerTimeout(1000);
    QVERIFY(connectAndWait(connection));
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QSignalSpy reconnect(connection, &CClientConnection::signalAutoReconnectToServer);
    // A quiet service that answers stays connected through many checks.
    QTest::qWait(3000);
    QCOMPARE(connection->state(), CClientConnection::Connected);
    QVERIFY(errors.isEmpty());
    QVERIFY(m_service->pause());
    QElapsedTimer clock;
    clock.start();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(texts(errors), QStringList{QStringLiteral("The service has not answered for 2 s. Server disconnects.")});
    QCOMPARE(newStates(states).last(), int(CClientConnection::Disconnected));
    QCOMPARE(reconnect.count(), 1);
    m_service->resume();
    QVERIFY(connectAndWait(connection));
}

// A connection with short check bounds (300 ms of quiet, then 1 s for the
// answer) to a scripted service that answers its checks: connected, its
// first check answered and the next one asked; null when it is not.
CClientConnection *tst_ClientConnection::connectToAnAnsweringService(CScriptedService &service)
{
    service.setLoginAnswer(acceptedLoginText());
    service.setAnswersChecks(true);
    CClientConnection *connection = makeConnection();
    connection->setPort(service.port());
    connection->setIdleCheckInterval(300);
    connection->setIdleCheckAnswerTimeout(1000);
    if (!connectAndWait(connection)
        || !OXTTest::waitFor([&service] { return service.receivedCodes().count(56) >= 2; }, kWaitMs))
        return nullptr;
    return connection;
}

// A service that answers checks sends a message that takes longer to come
// than a check's whole bound, its 57 waiting behind it as a real service's
// would: its bytes keep coming, and that is life.
void tst_ClientConnection::aSlowMessageKeepsAnAnsweringServiceConnected()
{
    m_service->stop();
    CScriptedService service;
    CClientConnection *connection = connectToAnAnsweringService(service);
    QVERIFY(connection);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QSignalSpy notes(connection, &CClientConnection::signalDispatcherPopUpMessage);
    // 12 pieces 300 ms apart: 3.3 s, against 1.3 s of quiet and check.
    QScopedPointer<COXTMessage> note(OXTServer::createPopUpNoteMessage(QString(200000, QLatin1Char('n'))));
    service.sendPaced(note->encode(), 12, 300);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty() || connection->state() != CClientConnection::Connected, kWaitMs);
    QCOMPARE(connection->state(), CClientConnection::Connected);
    QVERIFY2(errors.isEmpty(), qPrintable(texts(errors).join(QLatin1Char('\n'))));
    QCOMPARE(notes.first().at(0).toString().size(), 200000);
    QVERIFY(disconnectAndWait(connection));
}

// A service whose transport still acknowledges every packet while nothing
// behind it answers (its dispatcher stuck) is dropped as a silent one: an
// acknowledgement is no answer.
void tst_ClientConnection::acknowledgementsAloneAreNoAnswer()
{
    m_service->stop();
    CScriptedService service;
    CClientConnection *connection = connectToAnAnsweringService(service);
    QVERIFY(connection);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    service.setAnswersChecks(false);
    const int checksBefore = service.receivedCodes().count(56);
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Disconnected, kWaitMs);
    // Its checks were taken, acknowledged and left unanswered.
    QVERIFY(service.receivedCodes().count(56) > checksBefore);
    QCOMPARE(texts(errors), QStringList{QStringLiteral("The service has not answered for 2 s. Server disconnects.")});
}

// A service that never answers a check (one built before the checks) is
// not dropped for it: the manager still asks, the transport still watches.
void tst_ClientConnection::serviceThatNeverAnswersChecksStaysConnected()
{
    m_service->stop();
    CScriptedService service;
    service.setLoginAnswer(acceptedLoginText());
    CClientConnection *connection = makeConnection();
    connection->setPort(service.port());
    connection->setIdleCheckInterval(200);
    connection->setIdleCheckAnswerTimeout(300);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QVERIFY(connectAndWait(connection));
    // Two checks asked, then long past their answer bound, many more.
    OXT_TRY_VERIFY_WITH_TIMEOUT(service.receivedCodes().count(56) >= 2, OXTTest::kHangMs);
    QTest::qWait(2000);
    QCOMPARE(connection->state(), CClientConnection::Connected);
    QVERIFY(errors.isEmpty());
    QVERIFY(service.receivedCodes().count(56) >= 2);
    QVERIFY(disconnectAndWait(connection));
}

// An older file with the password in the clear still logs in.
void tst_ClientConnection::clearPasswordFromTheFileLogsIn()
{
    COXTConnectionHolderCore core;
    auto *record = new COXTConnectionCore;
    record->setPort(m_service->clientsPort());
    record->setLogin(CServiceProcess::adminLogin());
    core.insertConnection(record->objectGuid(), record);
    const QUuid guid = record->objectGuid();
    QJsonArray document = QJsonDocument::fromJson(objectToJsonIndented(&core)).array();
    delete record;
    for (int i = 0; i < document.size(); ++i) {
        QJsonObject entry = document.at(i).toObject();
        if (entry.value(QStringLiteral("ClassID")).toInt() == COXTConnectionCore::ClassID) {
            entry.insert(QStringLiteral("Password"), CServiceProcess::adminPassword());
            document.replace(i, entry);
        }
    }
    const QString path = QDir(m_appData->path()).filePath(QStringLiteral("Connections"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(document).toJson());
    file.close();
    CClientConnectionHolder::instance()->loadConnections(path);
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(guid);
    QVERIFY(connection);
    QVERIFY(connectAndWait(connection));
}

// ------------------------------------------------------------ front systems

void tst_ClientConnection::frontSystemIsSavedAndReadBack()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    COXTFrontSystem *front = frontSystemOf(connection);
    QVERIFY(front);
    const QString path = CFrontSystemsRegistry::frontSystemFilePath(front->oxtSystemGuid());
    QVERIFY(path.startsWith(QDir(m_appData->path()).filePath(QStringLiteral("R-7092/FrontSystems/{"))));
    QVERIFY(!QFile::exists(path));
    front->setZoomSimpleGraphics(4);
    connection->saveFrontSystem(false);
    QVERIFY(QFile::exists(path));
    QCOMPARE(frontSystemOf(connection), front);
    front->setZoomSimpleGraphics(7);
    const QUuid systemGuid = front->oxtSystemGuid();
    const QUuid frontGuid = front->objectGuid();
    QVERIFY(disconnectAndWait(connection));
    QVERIFY(!CFrontSystemsRegistry::instance()->frontSystem(connection->interactionGuid()));
    // The drop's write is the registry's writer's: the file is whole once it
    // is settled.
    OXT_TRY_COMPARE_WITH_TIMEOUT(CFrontSystemsRegistry::instance()->writesInProgress(), 0, kWaitMs);
    {
        std::unique_ptr<COXTFrontSystem> stored(CFrontSystemsRegistry::readFrontSystemFile(systemGuid));
        QCOMPARE(stored->objectGuid(), frontGuid);
        QCOMPARE(stored->zoomSimpleGraphics(), quint8(7));
    }
    QVERIFY(connectAndWait(connection));
    QVERIFY(frontSystemOf(connection));
    QCOMPARE(frontSystemOf(connection)->zoomSimpleGraphics(), quint8(7));
}

// ------------------------------------------------------------ the mirror

void tst_ClientConnection::mirrorFollowsAnotherManager()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    const QUuid top = topSubdivision(connection);
    QVERIFY(!top.isNull());
    CEditor editor(m_service->clientsPort());
    QVERIFY2(editor.login(), qPrintable(editor.stateText()));

    QSignalSpy addedSubdivision(holder, &CClientConnectionHolder::signalConnectionAddedSubdivision);
    QSignalSpy removedSubdivision(holder, &CClientConnectionHolder::signalConnectionRemovedSubdivision);
    QSignalSpy addedBrigade(holder, &CClientConnectionHolder::signalConnectionAddedBrigade);
    QSignalSpy removedBrigade(holder, &CClientConnectionHolder::signalConnectionRemovedBrigade);
    QSignalSpy addedWork(holder, &CClientConnectionHolder::signalConnectionAddedWork);
    QSignalSpy removedWork(holder, &CClientConnectionHolder::signalConnectionRemovedWork);
    QSignalSpy changed(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject);
    QSignalSpy addedField(holder, &CClientConnectionHolder::signalConnectionAddedField);
    QSignalSpy addedCluster(holder, &CClientConnectionHolder::signalConnectionAddedCluster);
    QSignalSpy addedWell(holder, &CClientConnectionHolder::signalConnectionAddedWell);
    QSignalSpy coordinates(holder, &CClientConnectionHolder::signalConnectionEditedCoordinatesOfGeoObject);
    QSignalSpy removedWell(holder, &CClientConnectionHolder::signalConnectionRemovedWell);
    QSignalSpy removedCluster(holder, &CClientConnectionHolder::signalConnectionRemovedCluster);
    QSignalSpy removedField(holder, &CClientConnectionHolder::signalConnectionRemovedField);
    QSignalSpy codes(holder, &CClientConnectionHolder::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject);
    QSignalSpy addedUser(holder, &CClientConnectionHolder::signalConnectionAddedUser);
    QSignalSpy removedUser(holder, &CClientConnectionHolder::signalConnectionRemovedUser);

    auto *subdivision = new COXTSubdivision;
    subdivision->setName(QStringLiteral("Workshop"));
    const QUuid sub = subdivision->objectGuid();
    editor.send(createAddSubdivisionMessage(subdivision, top));
    OXT_TRY_COMPARE_WITH_TIMEOUT(addedSubdivision.count(), 1, kWaitMs);
    QCOMPARE(addedSubdivision.first().at(0).toUuid(), connection->guid());
    QCOMPARE(addedSubdivision.first().at(1).toUuid(), sub);

    auto *brigade = new COXTBrigade;
    brigade->setCode(QStringLiteral("31"));
    const QUuid brigadeGuid = brigade->objectGuid();
    editor.send(createAddBrigadeMessage(brigade, sub));
    auto *work = new COXTWork;
    const QUuid workGuid = work->objectGuid();
    editor.send(createAddWorkMessage(work, sub));
    OXT_TRY_COMPARE_WITH_TIMEOUT(addedWork.count(), 1, kWaitMs);
    QCOMPARE(addedBrigade.count(), 1);

    COXTMessage *rename = createChangeMessage(0, OperationEditDirectories);
    rename->appendObject(new COXTChangeInfo(brigadeGuid, COXTBrigade::ClassID, 24, QStringLiteral("Night crew")));
    editor.send(rename);
    OXT_TRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kWaitMs);
    QCOMPARE(changed.first().at(1).toUuid(), brigadeGuid);
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        COXTSubdivision *held = mirror.storage()->system()->stuffHolder()->findSubdivision(sub);
        QVERIFY(held);
        QCOMPARE(held->brigades().value(brigadeGuid)->name(), QStringLiteral("Night crew"));
    }

    auto *field = new COXTField;
    field->setCode(QStringLiteral("40"));
    const QUuid fieldGuid = field->objectGuid();
    editor.send(createAddFieldMessage(field));
    auto *cluster = new COXTCluster;
    cluster->setCode(QStringLiteral("41"));
    const QUuid clusterGuid = cluster->objectGuid();
    editor.send(createAddClusterMessage(cluster, fieldGuid));
    auto *well = new COXTWell;
    well->setCode(QStringLiteral("42"));
    const QUuid wellGuid = well->objectGuid();
    editor.send(createAddWellMessage(well, clusterGuid, 1));
    editor.send(createSetGeoObjectCoordinatesMessage(wellGuid, {QPointF(55.5, 37.5)}, 2));
    OXT_TRY_COMPARE_WITH_TIMEOUT(coordinates.count(), 1, kWaitMs);
    QCOMPARE(addedField.count(), 1);
    QCOMPARE(addedCluster.count(), 1);
    QCOMPARE(addedWell.count(), 1);
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        COXTWell *held = mirror.storage()->system()->geoObjectsHolder()->findWell(wellGuid);
        QVERIFY(held);
        QCOMPARE(held->coordinates(), QList<QPointF>{QPointF(55.5, 37.5)});
    }

    editor.send(createSetCodesIndicatingAbsenceMessage(KVT80CodeWell, {QStringLiteral("999")}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(codes.count(), 1, kWaitMs);

    auto *account = new COXTAccount;
    account->setLogin(QStringLiteral("newcomer"));
    account->setPassword(QStringLiteral("initial"));
    account->setAccountType(AccountTypeCustom);
    account->setAccessTable(COXTAccessTable::createNoAccessTable());
    const QUuid accountGuid = account->objectGuid();
    editor.send(createAddUserMessage(account));
    OXT_TRY_COMPARE_WITH_TIMEOUT(addedUser.count(), 1, kWaitMs);
    editor.send(createChangeUserMessage(accountGuid, {{OperationBrowseArchive, true}}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            COXTAccount *held = mirror.storage()->accountHolder()->account(accountGuid);
            return held && held->accessTable()->value(OperationBrowseArchive);
        }(),
        kWaitMs);
    editor.send(createRemoveUserMessage(accountGuid));
    OXT_TRY_COMPARE_WITH_TIMEOUT(removedUser.count(), 1, kWaitMs);

    editor.send(createMoveSubdivisionMessage(sub, top, QUuid()));
    OXT_TRY_COMPARE_WITH_TIMEOUT(addedSubdivision.count(), 2, kWaitMs);
    QCOMPARE(removedSubdivision.count(), 1);
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage()->system()->stuffHolder()->subdivisions().contains(sub));
    }

    editor.send(createRemoveWellMessage(wellGuid, clusterGuid, 1));
    editor.send(createRemoveClusterMessage(clusterGuid, fieldGuid));
    editor.send(createRemoveFieldMessage(fieldGuid));
    editor.send(createRemoveWorkMessage(workGuid, sub));
    editor.send(createRemoveBrigadeMessage(brigadeGuid, sub));
    editor.send(createRemoveSubdivisionMessage(sub, QUuid()));
    OXT_TRY_COMPARE_WITH_TIMEOUT(removedSubdivision.count(), 2, kWaitMs);
    QCOMPARE(removedWell.count(), 1);
    QCOMPARE(removedCluster.count(), 1);
    QCOMPARE(removedField.count(), 1);
    QCOMPARE(removedWork.count(), 1);
    QCOMPARE(removedBrigade.count(), 1);
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    QVERIFY(!mirror.storage()->system()->stuffHolder()->findSubdivision(sub));
    QVERIFY(mirror.storage()->system()->geoObjectsHolder()->fields().isEmpty());
}

void tst_ClientConnection::mirrorFollowsDevices()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    QSignalSpy added(holder, &CClientConnectionHolder::signalConnectionAddedDevice);
    QSignalSpy interview(holder, &CClientConnectionHolder::signalConnectionChangedInterviewState);
    QSignalSpy deleted(holder, &CClientConnectionHolder::signalConnectionDeletedDevice);
    CEditor editor(m_service->clientsPort());
    QVERIFY2(editor.login(), qPrintable(editor.stateText()));

    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->setSubDivisionGuid(topSubdivision(connection));
    device->afterDeserialize();
    const QUuid guid = device->objectGuid();
    editor.send(createAddDeviceMessage(device));
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
    QCOMPARE(added.first().at(1).toUuid(), guid);
    // The shell's display record of the new device: its icon, placement pending.
    COXTFrontDevice *front = frontSystemOf(connection)->frontDevice(guid);
    QVERIFY(front);
    QCOMPARE(front->graphicsState()->iconIndex(), 0);
    QVERIFY(front->graphicsState()->placementPending());

    editor.send(createSetDeviceInterviewMessage(guid, false));
    OXT_TRY_COMPARE_WITH_TIMEOUT(interview.count(), 1, kWaitMs);
    editor.send(createDeleteDeviceMessage({guid}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, kWaitMs);
    QVERIFY(!frontSystemOf(connection)->frontDevice(guid));
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    QVERIFY(!mirror.storage()->system()->device(guid));
}

// The service's notices of many devices added and one deleted, all waiting
// for the GUI thread at once: they reach it in far fewer wake-ups than
// notices, in the order the service sent them.
void tst_ClientConnection::aBurstOfNoticesWakesTheGuiThreadAFewTimesInItsOrder()
{
    constexpr int kDevices = 300;
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    const QUuid top = topSubdivision(connection);
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    QStringList told;
    connect(holder, &CClientConnectionHolder::signalConnectionAddedDevice, this,
            [&told](const QUuid &, const QUuid &device) { told.append(QLatin1String("+") + device.toString()); });
    connect(holder, &CClientConnectionHolder::signalConnectionDeletedDevice, this,
            [&told](const QUuid &, const QUuid &device) { told.append(QLatin1String("-") + device.toString()); });
    const auto newDevice = [top] {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model7);
        device->setSubDivisionGuid(top);
        device->afterDeserialize();
        return device;
    };

    // The editor on a thread of its own, so that what it sends goes out
    // while this thread is kept from its events.
    QThread editorThread;
    editorThread.start();
    QObject inEditorThread;
    inEditorThread.moveToThread(&editorThread);
    std::unique_ptr<CEditor> editor;
    const auto inEditor = [&](const std::function<void()> &step) {
        QMetaObject::invokeMethod(&inEditorThread, step, Qt::BlockingQueuedConnection);
    };
    const auto stopEditor = qScopeGuard([&] {
        inEditor([&] { editor.reset(); });
        editorThread.quit();
        editorThread.wait();
    });
    bool loggedIn = false;
    COXTDevice *veteran = newDevice();
    const QUuid veteranGuid = veteran->objectGuid();
    inEditor([&] {
        editor = std::make_unique<CEditor>(m_service->clientsPort());
        loggedIn = editor->login();
        editor->send(createAddDeviceMessage(veteran));
    });
    QVERIFY(loggedIn);
    OXT_TRY_COMPARE_WITH_TIMEOUT(told.size(), 1, kWaitMs);
    told.clear();

    // The new devices, then the one told before them deleted.
    QStringList sent;
    QUuid last;
    inEditor([&] {
        for (int i = 0; i < kDevices; ++i) {
            COXTDevice *device = newDevice();
            last = device->objectGuid();
            sent.append(QLatin1String("+") + last.toString());
            editor->send(createAddDeviceMessage(device));
        }
        sent.append(QLatin1String("-") + veteranGuid.toString());
        editor->send(createDeleteDeviceMessage({veteranGuid}));
    });

    // Until the worker has taken the last of them into the mirror, this
    // thread runs no event: every notice waits for it.
    const auto mirrored = [&] {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        return system && system->device(last) && !system->device(veteranGuid);
    };
    QDeadlineTimer bound(kWaitMs);
    while (!mirrored() && !bound.hasExpired())
        QThread::msleep(1);
    QVERIFY(mirrored());

    // Wake-ups of the GUI thread for the connection: queued calls to it or
    // to the objects it owns.
    CEventCounter wakeUps(connection, QEvent::MetaCall);
    OXT_TRY_COMPARE_WITH_TIMEOUT(told.size(), kDevices + 1, kWaitMs);
    QCOMPARE(told, sent);
    QVERIFY2(wakeUps.count() <= kDevices / 10, qPrintable(QString::number(wakeUps.count())));
}

void tst_ClientConnection::mirrorFollowsAnInstrument()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    QSignalSpy added(holder, &CClientConnectionHolder::signalConnectionAddedKvt80DeviceCandidate);
    QSignalSpy removed(holder, &CClientConnectionHolder::signalConnectionRemovedKvt80DeviceCandidate);
    OXTSim::CSimInstrument sim;
    sim.setAddress(9);
    OXTSim::SSimSerialNumber serial;
    QVERIFY(OXTSim::SSimSerialNumber::fromHex(QStringLiteral("123400560007000e"), serial));
    sim.setSerialNumber(serial);
    auto link = std::make_unique<OXTSim::CSimTcpClientLink>(&sim, QStringLiteral("127.0.0.1"), m_service->kvt80Port());
    link->start();
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
    const QUuid instrument = added.first().at(1).toUuid();
    {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const auto candidates = mirror.storage()->system()->deviceHolder()->kvt80DeviceCandidates();
        QCOMPARE(candidates.count(), 1);
        QCOMPARE(candidates.first()->intercationGuid(), instrument);
        // The instrument dock finds the candidate by the GUID the signal carries.
        const COXTKVT80DeviceCandidate *found = mirror.storage()->system()->deviceHolder()->deviceCandidate(instrument);
        QVERIFY(found);
        QCOMPARE(found, candidates.first());
        QCOMPARE(candidates.first()->newAddress(), 9u);
        QCOMPARE(candidates.first()->serialNumber()->toHex(), QStringLiteral("123400560007000e"));
    }
    link->stop();
    link.reset();
    OXT_TRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, kWaitMs);
    QCOMPARE(removed.first().at(1).toUuid(), instrument);
}

// The service polls a simulated model 14 and announces the channels it reports.
void tst_ClientConnection::mirrorFollowsPolledChannels()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    QSignalSpy channels(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedChannelHolder);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    CEditor editor(m_service->clientsPort());
    QVERIFY2(editor.login(), qPrintable(editor.stateText()));

    OXTSim::CSimInstrument sim;
    sim.setAddress(5);
    OXTSim::CSimModel14 model(&sim);
    OXTSim::SSimChannel pressure;
    pressure.text = QStringLiteral("Pressure, MPa");
    pressure.code = 1;
    model.channels = {pressure};
    OXTSim::CSimTcpListenLink link(&sim);
    QVERIFY(link.listen(QHostAddress::LocalHost, 0));

    const QUuid guid = addPolledModel14(editor, topSubdivision(connection), link.port());
    QVERIFY(!guid.isNull());
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!channels.isEmpty(), OXTTest::kHangMs);
    QCOMPARE(channels.first().at(1).toUuid(), guid);
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTChannelHolder *holder = mirror.storage()->system()->device(guid)->deviceState()->channelHolder();
    QCOMPARE(holder->channels().count(), 1);
    QCOMPARE(holder->channelsPositions().count(), 1);
}

// The manager logs in again after the service has read a simulated model
// 14's whole ring: its mirror tells the load the service has now, 100 %,
// from the login's answer on, not the one of the service's last save of its
// project.
void tst_ClientConnection::aNewLoginShowsTheArchiveLoadAsItIsNow()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    CEditor editor(m_service->clientsPort());
    QVERIFY2(editor.login(), qPrintable(editor.stateText()));

    // Half a day a record a second, and nothing after: a ring of some
    // hundreds of sectors the service reads over several polls.
    OXTSim::CSimInstrument sim;
    sim.setAddress(5);
    OXTSim::CSimModel14 model(&sim);
    OXTSim::applyFieldProfile(model);
    OXTSim::CSimModel14Recorder recorder(&model);
    recorder.recordHistory(QDateTime::currentDateTime().addSecs(-12 * 3600));
    model.closeCluster();
    QVERIFY(model.head() > model.tail() + 200);
    OXTSim::CSimTcpListenLink link(&sim);
    QVERIFY(link.listen(QHostAddress::LocalHost, 0));

    const QUuid guid = addPolledModel14(editor, topSubdivision(connection), link.port());
    QVERIFY(!guid.isNull());
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);

    // The instrument's own record: every sector of its ring before the head
    // asked for.
    const auto ringAskedFor = [&] {
        for (quint32 sector = model.tail(); sector < model.head(); ++sector)
            if (!model.sectorsAskedFor().contains(sector))
                return false;
        return true;
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(ringAskedFor(), 4 * OXTTest::kHangMs);
    const auto load = [&] {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTDevice *mirrored = mirror.storage() ? mirror.storage()->system()->device(guid) : nullptr;
        const auto *state = mirrored ? objectCast<COXTKVT80BaseArchiveState>(mirrored->archiveState()) : nullptr;
        return state ? state->archiveLoad() : -1.0;
    };
    // The session that heard every read.
    OXT_TRY_COMPARE_WITH_TIMEOUT(load(), 100.0, kWaitMs);

    QVERIFY(disconnectAndWait(connection));
    QVERIFY(connectAndWait(connection));
    QCOMPARE(load(), 100.0);
}

// A media file of three chunks, asked for with the first request id.
void tst_ClientConnection::mediaFileArrivesInChunks()
{
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    QSignalSpy added(holder, &CClientConnectionHolder::signalConnectionAddedDevice);
    QSignalSpy got(holder, &CClientConnectionHolder::signalConnectionGetMediaFile);
    QSignalSpy missing(holder, &CClientConnectionHolder::signalConnectionNoMediaFile);
    CEditor editor(m_service->clientsPort());
    QVERIFY2(editor.login(), qPrintable(editor.stateText()));
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(topSubdivision(connection));
    device->afterDeserialize();
    objectCast<COXTKVT80DeviceState>(device->deviceState())
        ->serialNumber()
        ->fromByteArray(QByteArray::fromHex("123400560007000e"));
    const QUuid guid = device->objectGuid();
    editor.send(createAddDeviceMessage(device));
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);

    const QString name = QStringLiteral("2024-03-15T12.00.00_1_2_3_4_5.mp4");
    const QString serviceFolder =
        OXTPlatform::mediaFolderForWriting(m_service->serviceFolder(), QStringLiteral("123400560007000e"), 1);
    QVERIFY(QDir().mkpath(serviceFolder));
    QByteArray content;
    for (int i = 0; i < 250000; ++i)
        content.append(char(i * 7));
    QFile source(QDir(serviceFolder).filePath(name));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(content);
    source.close();

    CClientDbRequestIdGenerator::destroyInstance();
    const uint requestId = CClientDbRequestIdGenerator::instance()->nextId();
    QCOMPARE(requestId, 1u);
    QScopedPointer<COXTMessage> request(createGetMediaFileMessage(requestId, guid, name, 1));
    connection->sendMessage(request.data());
    OXT_TRY_COMPARE_WITH_TIMEOUT(got.count(), 1, kWaitMs);
    QCOMPARE(got.first().at(1).toUInt(), requestId);
    QCOMPARE(got.first().at(3).toString(), name);
    const QString folder =
        OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), QStringLiteral("123400560007000e"), 1);
    QVERIFY(folder.startsWith(QDir(m_appData->path()).filePath(QStringLiteral("R-7092/MediaArchive/"))));
    QFile received(QDir(folder).filePath(name));
    QVERIFY(received.open(QIODevice::ReadOnly));
    QCOMPARE(received.readAll(), content);

    QScopedPointer<COXTMessage> absent(createGetMediaFileMessage(2, guid, QStringLiteral("2024-03-15T12.00.00_1_2_3_4_6.mp4"), 1));
    connection->sendMessage(absent.data());
    OXT_TRY_COMPARE_WITH_TIMEOUT(missing.count(), 1, kWaitMs);
    QCOMPARE(missing.first().at(1).toUInt(), 2u);
}

namespace {

// The text of a 42 whose bytes are sent as a streamed variant giving a
// length of declared bytes while it carries the chunk's bytes alone.
QByteArray chunkTextDeclaring(const COXTMessage &chunk, const QByteArray &bytes, quint32 declared)
{
    QByteArray text = chunk.encode();
    const QByteArray whole = variantToBytes(QVariant(bytes)).toBase64();
    QByteArray shorter;
    QDataStream out(&shorter, QIODevice::WriteOnly);
    out << quint32(QMetaType::QByteArray) << qint8(0) << declared;
    shorter.append(bytes);
    if (!text.contains(whole))
        return QByteArray();
    return text.replace(whole, shorter.toBase64());
}

} // namespace

void tst_ClientConnection::onlyWholeMediaFilesAskedForAreWritten_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<quint32>("declared");
    QTest::addColumn<bool>("written");
    // The chunk's 10 bytes as they are, then declared longer than they are.
    QTest::newRow("asked for, whole") << true << 10u << true;
    QTest::newRow("never asked for") << false << 10u << false;
    QTest::newRow("asked for, its bytes shorter than they say") << true << 1000u << false;
}

// A media file reaches the media folder only as the answer to a request
// the manager sent, and only with every byte each chunk says it carries,
// whatever the service sends: a file of another request's name is never
// written over. Each row's answers come before those of a last request,
// whose file arrives whole: the row's were handled by then.
void tst_ClientConnection::onlyWholeMediaFilesAskedForAreWritten()
{
    QFETCH(bool, asked);
    QFETCH(quint32, declared);
    QFETCH(bool, written);
    m_service->stop();
    const QByteArray serial = QByteArray::fromHex("123400560007000e");
    QList<QUuid> guids;
    CScriptedService service;
    service.setLoginAnswer(acceptedLoginText({serial}, &guids));
    const QUuid deviceGuid = guids.value(0);
    CClientConnection *connection = makeConnection();
    connection->setPort(service.port());
    QVERIFY(connectAndWait(connection));
    QSignalSpy got(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionGetMediaFile);

    const QString name = QStringLiteral("v.mp4");
    const QByteArray bytes("0123456789");
    const QString folder = OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), QString::fromLatin1(serial.toHex()), 1);
    const QString path = QDir(folder).filePath(name);
    const uint requestId = 7;
    if (asked) {
        QScopedPointer<COXTMessage> request(createGetMediaFileMessage(requestId, deviceGuid, name, 1));
        connection->sendMessage(request.data());
        OXT_TRY_VERIFY_WITH_TIMEOUT(service.receivedCodes().contains(40), kWaitMs);
    }
    QScopedPointer<COXTMessage> begin(OXTServer::createMediaFileBeginMessage(requestId, 1));
    QScopedPointer<COXTMessage> chunk(OXTServer::createMediaFileChunkMessage(requestId, 0, deviceGuid, 1, name, bytes));
    const QByteArray chunkText = chunkTextDeclaring(*chunk, bytes, declared);
    QVERIFY(!chunkText.isEmpty());
    service.send(begin->encode());
    service.send(chunkText);

    const QString last = QStringLiteral("w.mp4");
    const uint lastId = 8;
    QScopedPointer<COXTMessage> lastRequest(createGetMediaFileMessage(lastId, deviceGuid, last, 1));
    connection->sendMessage(lastRequest.data());
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.receivedCodes().count(40), asked ? 2 : 1, kWaitMs);
    QScopedPointer<COXTMessage> lastBegin(OXTServer::createMediaFileBeginMessage(lastId, 1));
    QScopedPointer<COXTMessage> lastChunk(
        OXTServer::createMediaFileChunkMessage(lastId, 0, deviceGuid, 1, last, QByteArray("last")));
    service.send(lastBegin->encode());
    service.send(lastChunk->encode());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!got.isEmpty() && got.last().at(1).toUInt() == lastId, kWaitMs);
    QFile lastFile(QDir(folder).filePath(last));
    QVERIFY(lastFile.open(QIODevice::ReadOnly));
    QCOMPARE(lastFile.readAll(), QByteArray("last"));

    QCOMPARE(got.count(), written ? 2 : 1);
    QCOMPARE(QFile::exists(path), written);
    if (written) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
    QVERIFY(disconnectAndWait(connection));
}

namespace {

int linesContaining(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(file.readAll()).count(text);
}

} // namespace

void tst_ClientConnection::aMediaAnswerIsWrittenOnlyWhereItsRequestAsked_data()
{
    // What the answer names instead of a.mp4 of device D, camera 1; that
    // file is there already and must stay as it is.
    QTest::addColumn<bool>("otherDevice");
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("name");
    QTest::newRow("another file of another device") << true << 1 << QStringLiteral("b.mp4");
    QTest::newRow("another file of the same device") << false << 1 << QStringLiteral("b.mp4");
    QTest::newRow("the same name of another device") << true << 1 << QStringLiteral("a.mp4");
    QTest::newRow("the same name of another camera") << false << 2 << QStringLiteral("a.mp4");
}

// A service answers a media request with the file it likes: the chunks name
// another file, device or camera than the request did. Nothing is written,
// neither the file they name nor the one asked for; the form hears that its
// file failed, and the log says so once.
void tst_ClientConnection::aMediaAnswerIsWrittenOnlyWhereItsRequestAsked()
{
    QFETCH(bool, otherDevice);
    QFETCH(int, camera);
    QFETCH(QString, name);
    m_service->stop();
    const QByteArray serialD = QByteArray::fromHex("123400560007000e");
    const QByteArray serialE = QByteArray::fromHex("6543002100090007");
    QList<QUuid> guids;
    CScriptedService service;
    service.setLoginAnswer(acceptedLoginText({serialD, serialE}, &guids));
    CClientConnection *connection = makeConnection();
    connection->setPort(service.port());
    QVERIFY(connectAndWait(connection));
    QSignalSpy got(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionGetMediaFile);
    QSignalSpy failed(connection, &CClientConnection::signalDispatcherMediaFileFailed);

    const QString askedName = QStringLiteral("a.mp4");
    const QString askedPath = QDir(OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(),
                                                                       QString::fromLatin1(serialD.toHex()), 1))
                                  .filePath(askedName);
    const QByteArray targetSerial = otherDevice ? serialE : serialD;
    const QString targetFolder =
        OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), QString::fromLatin1(targetSerial.toHex()), camera);
    QVERIFY(QDir().mkpath(targetFolder));
    const QString targetPath = QDir(targetFolder).filePath(name);
    QVERIFY(targetPath != askedPath);
    const QByteArray kept("the operator's own video");
    {
        QFile target(targetPath);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(kept);
    }
    const QString logPath = CLogger::logFilePath(CLogger::Main);
    const QString logText = QStringLiteral("media request 11 asked for a.mp4");
    const int logLinesBefore = linesContaining(logPath, logText);

    const uint requestId = 11;
    QScopedPointer<COXTMessage> request(createGetMediaFileMessage(requestId, guids.at(0), askedName, 1));
    connection->sendMessage(request.data());
    OXT_TRY_VERIFY_WITH_TIMEOUT(service.receivedCodes().contains(40), kWaitMs);
    QScopedPointer<COXTMessage> begin(OXTServer::createMediaFileBeginMessage(requestId, 2));
    const QUuid namedDevice = guids.at(otherDevice ? 1 : 0);
    QScopedPointer<COXTMessage> first(
        OXTServer::createMediaFileChunkMessage(requestId, 0, namedDevice, quint8(camera), name, QByteArray("hostile ")));
    QScopedPointer<COXTMessage> second(
        OXTServer::createMediaFileChunkMessage(requestId, 1, namedDevice, quint8(camera), name, QByteArray("bytes")));
    service.send(begin->encode());
    service.send(first->encode());
    service.send(second->encode());

    // A file asked for afterwards, answered as asked, still arrives: the
    // hostile chunks were all handled before it.
    const uint lastId = 12;
    const QString last = QStringLiteral("w.mp4");
    QScopedPointer<COXTMessage> lastRequest(createGetMediaFileMessage(lastId, guids.at(0), last, 1));
    connection->sendMessage(lastRequest.data());
    OXT_TRY_COMPARE_WITH_TIMEOUT(service.receivedCodes().count(40), 2, kWaitMs);
    QScopedPointer<COXTMessage> lastBegin(OXTServer::createMediaFileBeginMessage(lastId, 1));
    QScopedPointer<COXTMessage> lastChunk(
        OXTServer::createMediaFileChunkMessage(lastId, 0, guids.at(0), 1, last, QByteArray("last")));
    service.send(lastBegin->encode());
    service.send(lastChunk->encode());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!got.isEmpty() && got.last().at(1).toUInt() == lastId, kWaitMs);

    QFile target(targetPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), kept);
    QVERIFY(!QFile::exists(askedPath));
    QCOMPARE(QDir(targetFolder).entryList(QDir::Files | QDir::Hidden).size(), targetFolder == QFileInfo(askedPath).path() ? 2 : 1);
    QCOMPARE(got.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toUInt(), requestId);
    QCOMPARE(failed.first().at(1).toUuid(), guids.at(0));
    QCOMPARE(failed.first().at(2).toString(), askedName);
    QCOMPARE(linesContaining(logPath, logText), logLinesBefore + 1);
    QVERIFY(disconnectAndWait(connection));
}

// The service polls a video unit 11 and announces its cameras. The unit's
// HTTP port is the service's fixed one.
void tst_ClientConnection::mirrorFollowsAVideoUnit()
{
    CUnitHttpServer unit;
    if (!unit.listen(QHostAddress::LocalHost, 8000))
        QSKIP("port 8000 is taken on this machine");
    unit.pages = {{"/Camera/GetAll",
                   "[{\"channel\": 1, \"name\": \"Gate\", \"streams\": [{\"rtsp\": \"rtsp://u/1\"}], \"isAvailable\": true},"
                   " {\"channel\": 2, \"name\": \"Yard\", \"streams\": [], \"isAvailable\": false}]"},
                  {"/Device/GetTrends", "{}"}};
    CClientConnection *connection = makeConnection();
    QVERIFY(connectAndWait(connection));
    QSignalSpy cameras(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedCameraHolder);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    CEditor editor(m_service->clientsPort());
    QVERIFY2(editor.login(), qPrintable(editor.stateText()));
    COXTDevice *device = makeVideoUnit11(topSubdivision(connection), QStringLiteral("127.0.0.1"));
    const QUuid guid = device->objectGuid();
    editor.send(createAddDeviceMessage(device));
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
    editor.send(createSetDeviceInterviewMessage(guid, true));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!cameras.isEmpty(), OXTTest::kHangMs);
    QCOMPARE(cameras.first().at(1).toUuid(), guid);
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const auto *state = objectCast<COXTBaseVideoregState>(mirror.storage()->system()->device(guid)->deviceState());
    QCOMPARE(state->cameraHolder()->cameraList().count(), 2);
}

void tst_ClientConnection::unknownHostIsAFailedConnect()
{
    CClientConnection *connection = makeConnection(CServiceProcess::adminPassword(), QStringLiteral("no-such-host.invalid"));
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    connection->connectToServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(newStates(states).contains(3), kWaitMs);
    QVERIFY(newStates(states).contains(2));
    QVERIFY(disconnectAndWait(connection));
    QCOMPARE(newStates(states).last(), 0);
}

// ------------------------------------------------------------ closed during the login

namespace {

// As many peers as the service lets wait for a login, each holding its slot
// with a request it sent: a newcomer from their address is closed as soon
// as it is taken. Those of one address's cap at least get in.
constexpr int kSlotsWithoutLogin = 64;
constexpr int kSlotsOfAnAddress = 16;

// How often the service closed the conversation during its login: the
// connection went back from "Autorization" to "Connecting".
int closesDuringLogin(const QSignalSpy &states)
{
    int closes = 0;
    for (const QList<QVariant> &call : states) {
        if (call.at(0).value<State>() == CClientConnection::Connecting
            && call.at(1).value<State>() == CClientConnection::Autorization)
            ++closes;
    }
    return closes;
}

} // namespace

// Without automatic reconnection, a conversation the service closes during
// its login is tried again by itself, a little later each time: the
// connection goes back to "Connecting", never to "Disconnected", and tells
// no error; once the service has room it is connected.
void tst_ClientConnection::loginClosedByTheServiceIsTriedAgain()
{
    OXTTest::CTalkingPeers peers(m_service->clientsPort(), kSlotsWithoutLogin);
    QVERIFY(peers.holding() >= kSlotsOfAnAddress);
    CClientConnection *connection = makeConnection();
    QVERIFY(!connection->autoReconnection());
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QSignalSpy reconnect(connection, &CClientConnection::signalAutoReconnectToServer);
    connection->connectToServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(closesDuringLogin(states) >= 2, kWaitMs);
    QVERIFY(!newStates(states).contains(CClientConnection::Disconnected));
    peers.close();
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kWaitMs);
    QVERIFY2(errors.isEmpty(), qPrintable(texts(errors).join(QLatin1Char('\n'))));
    QCOMPARE(reconnect.count(), 0);
    QVERIFY(!newStates(states).contains(CClientConnection::Disconnected));
    QCOMPARE(newStates(states).first(), int(CClientConnection::Connecting));
    QCOMPARE(newStates(states).last(), int(CClientConnection::Connected));
    QVERIFY(frontSystemOf(connection));
}

// The operator's disconnect while the connection waits to try again ends
// it there: "Disconnecting", then "Disconnected", and no try follows. A
// connect after it starts afresh.
void tst_ClientConnection::disconnectWhileWaitingToTryAgain()
{
    OXTTest::CTalkingPeers peers(m_service->clientsPort(), kSlotsWithoutLogin);
    QVERIFY(peers.holding() >= kSlotsOfAnAddress);
    CClientConnection *connection = makeConnection();
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    QSignalSpy errors(connection, &CClientConnection::signalConnectionError);
    QSignalSpy reconnect(connection, &CClientConnection::signalAutoReconnectToServer);
    connection->connectToServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(closesDuringLogin(states) == 1, kWaitMs);
    QCOMPARE(connection->state(), CClientConnection::Connecting);
    states.clear();
    QVERIFY(disconnectAndWait(connection));
    QCOMPARE(newStates(states), (QList<int>{CClientConnection::Disconnecting, CClientConnection::Disconnected}));
    QCOMPARE(reconnect.count(), 1);
    // Past the first pause and the transport's own before its connect.
    QTest::qWait(2500);
    QCOMPARE(newStates(states), (QList<int>{CClientConnection::Disconnecting, CClientConnection::Disconnected}));
    QVERIFY(errors.isEmpty());
    peers.close();
    QVERIFY(connectAndWait(connection));
}

// Each login the service closes makes the connection wait: its state text
// says why and in how many seconds the next try comes, the seconds of the
// pause it is in.
void tst_ClientConnection::aClosedLoginsStateNamesTheNextTry()
{
    CScriptedService service;
    service.setClosesLoginsAfter(0);
    CClientConnection *connection = makeConnection();
    connection->setPort(service.port());
    QSignalSpy states(connection, &CClientConnection::signalChangedConnectionState);
    // The text as the state is told, before anything else could change it.
    QStringList told;
    connect(connection, &CClientConnection::signalChangedConnectionState, this,
            [&told, connection]() { told.append(connection->stateText()); });
    connection->connectToServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(closesDuringLogin(states) >= 3, kWaitMs);
    const QRegularExpression shape(QStringLiteral("^Connecting: closed by the service, next try in (\\d+) s$"));
    // The pauses of the first three closes: at most 0.5, 1 and 2 s.
    const QList<int> mostSeconds{1, 1, 2};
    int close = 0;
    for (int i = 0; i < states.size() && close < mostSeconds.size(); ++i) {
        if (states.at(i).at(0).value<State>() != CClientConnection::Connecting
            || states.at(i).at(1).value<State>() != CClientConnection::Autorization)
            continue;
        const QRegularExpressionMatch match = shape.match(told.at(i));
        QVERIFY2(match.hasMatch(), qPrintable(told.at(i)));
        const int seconds = match.captured(1).toInt();
        QVERIFY2(seconds >= 1 && seconds <= mostSeconds.at(close), qPrintable(told.at(i)));
        ++close;
    }
    QCOMPARE(close, mostSeconds.size());
    // Not while a try runs, nor once the operator has stopped the tries.
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->stateText(), QStringLiteral("Connecting"), kWaitMs);
    QVERIFY(!connection->waitingToTryAgain());
    QVERIFY(disconnectAndWait(connection));
    QCOMPARE(connection->stateText(), QStringLiteral("Disconnected"));
}

// A service that accepts each login and drops the session at once: the
// shell reconnects on each "Server disconnects.", and each reconnect waits
// longer than the one before, at least half of 0.5, 1, 2 and 4 s, as a
// closed login does (besides the transport's own second before it
// connects); the connection says so while it waits. The operator's
// disconnect starts afresh: the next connect goes at once.
void tst_ClientConnection::sessionsDroppedAfterTheirLoginAreTriedLaterEachTime()
{
    CScriptedService service;
    service.setLoginAnswer(acceptedLoginText());
    service.setClosesLoginsAfter(100);
    CClientConnection *connection = makeConnection();
    connection->setPort(service.port());
    connection->setAutoReconnection(true);
    // The shell's reconnect: a connect on the reconnect request that follows
    // the server's drop.
    bool dropped = false;
    connect(connection, &CClientConnection::signalConnectionError, this,
            [&dropped](const QString &text) { dropped = text == QLatin1String("Server disconnects."); });
    QElapsedTimer clock;
    clock.start();
    QList<qint64> drops;
    QList<qint64> opens;
    QStringList waiting;
    connect(connection, &CClientConnection::signalAutoReconnectToServer, this, [&]() {
        if (!std::exchange(dropped, false))
            return;
        drops.append(clock.elapsed());
        connection->connectToServer();
        waiting.append(connection->stateText());
    });
    connect(connection, &CClientConnection::signalChangedConnectionState, this,
            [&](State newState) {
                if (newState == CClientConnection::Autorization)
                    opens.append(clock.elapsed());
            });
    connection->connectToServer();
    constexpr qint64 kPauseBeforeConnectMs = 1000;
    const QList<qint64> leastPauseMs{250, 500, 1000, 2000};
    OXT_TRY_VERIFY_WITH_TIMEOUT(opens.size() > leastPauseMs.size(), kWaitMs);
    for (int i = 0; i < leastPauseMs.size(); ++i) {
        const qint64 pause = opens.at(i + 1) - drops.at(i);
        // The transport's own second before each connect, and a timer that
        // may come a little early.
        QVERIFY2(pause >= kPauseBeforeConnectMs + leastPauseMs.at(i) * 9 / 10,
                 qPrintable(QStringLiteral("pause %1: %2 ms").arg(i + 1).arg(pause)));
        QVERIFY2(waiting.at(i).startsWith(QStringLiteral("Connecting: closed by the service, next try in ")),
                 qPrintable(waiting.at(i)));
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(connection->waitingToTryAgain(), kWaitMs);
    QVERIFY(disconnectAndWait(connection));
    const int before = opens.size();
    connection->setAutoReconnection(false);
    service.setClosesLoginsAfter(-1);
    connection->connectToServer();
    QVERIFY(!connection->waitingToTryAgain());
    OXT_TRY_COMPARE_WITH_TIMEOUT(connection->state(), CClientConnection::Connected, kWaitMs);
    QCOMPARE(opens.size(), before + 1);
}

QTEST_GUILESS_MAIN(tst_ClientConnection)
#include "tst_clientconnection.moc"
