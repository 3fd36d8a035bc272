// The server manager started and stopped in-process, as the service does it:
// the listeners it brings up, what a disconnect leaves behind, port changes
// while it runs, and a stop that meets running saves. One start and one stop
// per process, since the workers are process-wide singletons.

#include "eventwait.h"
#include "hangbound.h"
#include "host/serverservice.h"

#include "devicefixture.h"
#include "clientconversation.h"
#include "serviceprocess.h"

#include "dispatcher/serverdispatcher.h"
#include "dispatcher/serverinteractionmanager.h"
#include "dispatcher/serversharedata.h"
#include "model/interactionaccountregistry.h"
#include "model/logger.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "platform/folders.h"
#include "transport/kvt80tcpinteractionmanager.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QWriteLocker>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace OXTCore;
using namespace OXTServer;

namespace {

// Bounds a hang; every wait ends at its event.
constexpr int kWaitMs = OXTTest::kHangMs;

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(500);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QUuid> connectedClients()
{
    QList<QUuid> guids;
    CServerDispatcher *dispatcher = CServerDispatcher::instance();
    QMetaObject::invokeMethod(dispatcher, [&guids, dispatcher] {
        guids = dispatcher->serverInteractionManager()->interactionGuids();
    }, Qt::BlockingQueuedConnection);
    return guids;
}

// The session the service holds for that user; null until it has one. Port
// probes leave short sessions of their own, which come and go as the service
// notices them, so a client is found by its user and not by counting.
QUuid sessionOf(const QString &user)
{
    for (const QUuid &guid : connectedClients()) {
        if (CClientSessionRegistry::instance()->clientUserName(guid) == user)
            return guid;
    }
    return QUuid();
}

// Logs the client in as a user of its own and returns its session.
QUuid identifiedSession(OXTTest::CClientConversation &client, const QString &user)
{
    client.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    if (!client.waitFor(3))
        return QUuid();
    client.send(createClientIdentificationMessage(user, QStringLiteral("10.1.2.3")));
    QUuid guid;
    if (!OXTTest::waitFor(
            [&]() {
                guid = sessionOf(user);
                return !guid.isNull();
            },
            kWaitMs))
        return QUuid();
    return guid;
}

QString uniqueUser()
{
    return QStringLiteral("crew-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class tst_ServerManagerLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startReachesWorkingWithBothListeners();
    void disconnectWritesItsLinesAndFreesTheSession();
    void clientsPortChangeRestartsTheListener();
    void kvt80PortChangeRestartsTheInstrumentListener();
    void autosavesRunWhileTheStopComes();
    void anUploadRunsWhenTheStopComes();

private:
    OXTTest::CClientConversation *m_uploader = nullptr;
    QTemporaryDir m_root;
    char m_programName[16] = "OXTService";
    char *m_argv[2] = {m_programName, nullptr};
    CServerService *m_service = nullptr;
    quint16 m_clientsPort = 0;
    quint16 m_kvt80Port = 0;
};

void tst_ServerManagerLifecycle::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_clientsPort = CServiceProcess::reservedPort();
    m_kvt80Port = CServiceProcess::reservedPort();
    qputenv("OXT_DATA_DIR", m_root.path().toUtf8());
    qputenv("OXT_CLIENTS_PORT", QByteArray::number(m_clientsPort));
    qputenv("OXT_KVT80_PORT", QByteArray::number(m_kvt80Port));
    qputenv("OXT_ADMIN_PASSWORD", CServiceProcess::adminPassword().toUtf8());
    m_service = new CServerService(1, m_argv);
    m_service->start();
}

// The stop passes every stop state, and saves a configuration that loads.
void tst_ServerManagerLifecycle::cleanupTestCase()
{
    QList<int> seen;
    connect(m_service->manager(), &CServerManager::signalStateChanged, this,
            [&seen](CServerManager::EState state) { seen.append(state); }, Qt::DirectConnection);
    QPointer<CServerManager> manager = m_service->manager();
    QVERIFY(m_service->stop());
    QVERIFY(!m_service->manager());
    // Deleted in its own thread before that thread ended.
    QVERIFY(manager.isNull());
    delete m_uploader;
    QCOMPARE(seen, QList<int>({14, 16, 15, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28}));
    const QByteArray saved = readAll(OXTPlatform::serviceFolder(QStringLiteral("Configurations/ServerConfiguration")));
    QVERIFY(QJsonDocument::fromJson(saved).isArray());
    delete m_service;
}

void tst_ServerManagerLifecycle::startReachesWorkingWithBothListeners()
{
    QCOMPARE(m_service->manager()->state(), CServerManager::StateWorking);
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(m_clientsPort), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(m_kvt80Port), kWaitMs);
    QCOMPARE(CServerDispatcher::instance()->thread()->objectName(), QStringLiteral("DispatcherThread"));
    QCOMPARE(CKVT80TcpInteractionManager::instance()->thread()->objectName(),
             QStringLiteral("KVT80TcpInteractionManagerThread"));
}

void tst_ServerManagerLifecycle::disconnectWritesItsLinesAndFreesTheSession()
{
    const QString user = uniqueUser();
    QUuid guid;
    {
        OXTTest::CClientConversation client(m_clientsPort);
        QVERIFY(client.isConnected());
        guid = identifiedSession(client, user);
        QVERIFY(!guid.isNull());
        QVERIFY(CInteractionAccountRegistry::instance()->contains(guid));
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(!connectedClients().contains(guid), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!CClientSessionRegistry::instance()->contains(guid), kWaitMs);
    QVERIFY(!CInteractionAccountRegistry::instance()->contains(guid));
    const QString journal = QString::fromUtf8(readAll(
        OXTPlatform::joinPath(OXTPlatform::programDataFolder(), QStringLiteral("OXTClientStatisticJournal"))));
    QVERIFY(journal.contains(QStringLiteral(": Disconnect admin, ") + user + QStringLiteral(", 10.1.2.3\n")));
    const QString extended = QString::fromUtf8(readAll(CLogger::logFilePath(CLogger::Extended)));
    QVERIFY(extended.contains(QStringLiteral("admin | ") + user + QStringLiteral(" | 10.1.2.3 Disconnection")));
}

void tst_ServerManagerLifecycle::clientsPortChangeRestartsTheListener()
{
    const quint16 newPort = CServiceProcess::reservedPort();
    OXTTest::CClientConversation client(m_clientsPort);
    QVERIFY(client.isConnected());
    const QUuid guid = identifiedSession(client, uniqueUser());
    QVERIFY(!guid.isNull());
    emit CServerDispatcher::instance()->signalSetNewClientsPort(newPort);
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(newPort), kWaitMs);
    QVERIFY(!accepts(m_clientsPort));
    // The connection on the old port ended with the old listener.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!connectedClients().contains(guid), kWaitMs);
    emit CServerDispatcher::instance()->signalSetNewClientsPort(m_clientsPort);
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(m_clientsPort), kWaitMs);
    QCOMPARE(m_service->manager()->state(), CServerManager::StateWorking);
}

void tst_ServerManagerLifecycle::kvt80PortChangeRestartsTheInstrumentListener()
{
    const quint16 newPort = CServiceProcess::reservedPort();
    emit CServerDispatcher::instance()->signalSetNewKVT80Port(newPort);
    OXT_TRY_VERIFY_WITH_TIMEOUT(accepts(newPort), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!accepts(m_kvt80Port), kWaitMs);
}

// Saves run back to back in the timer thread; the stop in cleanupTestCase
// must still end, after the running save, with a sound file.
void tst_ServerManagerLifecycle::autosavesRunWhileTheStopComes()
{
    CServerManager *manager = m_service->manager();
    QMetaObject::invokeMethod(manager, [manager] { manager->slotChangedConfigAutoSaveTimeout(1); },
                              Qt::BlockingQueuedConnection);
    const QString journal = CServerManager::objectStatisticJournalPath();
    const QByteArray before = readAll(journal);
    OXT_TRY_VERIFY_WITH_TIMEOUT(readAll(journal).size() > before.size(), kWaitMs);
}

// Half an ARC file is in; the stop in cleanupTestCase asks the upload to stop
// and goes on once it has reported its end.
void tst_ServerManagerLifecycle::anUploadRunsWhenTheStopComes()
{
    COXTDevice *device = OXTTest::fullDevice(DeviceTypeKvt80Model14, 1);
    const QUuid deviceGuid = device->objectGuid();
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage::instance()->system()->deviceHolder()->insertDevice(device);
    }
    m_uploader = new OXTTest::CClientConversation(m_clientsPort);
    QVERIFY(m_uploader->isConnected());
    m_uploader->login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(m_uploader->waitFor(3));
    m_uploader->send(createUploadBeginMessage(7, 2, deviceGuid, QStringLiteral("half.arc")));
    m_uploader->send(createUploadArcPacketMessage(7, 0, QByteArray(1024, '\x01')));
    // The service answers a connection's requests in order: once a later one
    // is answered, the upload has begun and holds its first packet.
    m_uploader->send(createGetComPortsMessage(QUuid::createUuid()));
    QVERIFY(m_uploader->waitFor(MsgComPorts, kWaitMs));
}

QTEST_GUILESS_MAIN(tst_ServerManagerLifecycle)
#include "tst_servermanagerlifecycle.moc"
