/*
 * Runs a dispatcher, an instrument manager and one client in a single process over loopback TCP,
 * and follows an instrument from connecting to dropping its link. The manager's identified and
 * removed signals are wired to the dispatcher's slots, and the client is expected to receive
 * message 34 for the first and 35 for the second. The shared data storage is checked alongside, so
 * the client's view and the server's candidate list are compared at both points. Storage has to be
 * filled before the dispatcher starts, and the client logged in before an instrument dials.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "clientconversation.h"
#include "dispatcher/serverdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/devicecandidate.h"
#include "model/kvt80serialnumber.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "transport/kvt80tcpinteractionmanager.h"

using namespace OXTCore;
using OXTServer::CServerDispatcher;
using OXTTest::CClientConversation;

// Simulated instruments dial the instrument port and become candidates that
// every logged-in manager hears of.
class tst_DeviceCandidates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectedInstrumentBecomesCandidate();

private:
    QTemporaryDir *m_dir = nullptr;
    CServerDispatcher *m_dispatcher = nullptr;
    CKVT80TcpInteractionManager *m_instruments = nullptr;
    CClientConversation *m_client = nullptr;
};

void tst_DeviceCandidates::init()
{
    m_dir = new QTemporaryDir;
    // Set before the storage instance is asked for, so whatever reads the variable from here on
    // gets the temporary directory.
    qputenv("OXT_DATA_DIR", m_dir->path().toUtf8());
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    auto *holder = new COXTAccountHolder;
    // The stored hash is built from the SHA-1 of "pw", while the client logs in with the plain
    // password. The account gets a no-access table, and the test still expects it to receive the
    // candidate messages.
    holder->insertUserDefinedAccount(COXTAccount::create(QStringLiteral("op"),
                                                         hashLoginDigest(sha1Hash(QStringLiteral("pw")), 1000),
                                                         AccountTypeCustom, COXTAccessTable::createNoAccessTable(),
                                                         QUuid(), QString()));
    data->setAccountHolder(holder);
    data->setSystem(COXTSystem::createDefault());
    data->setServerSettings(new COXTServerSettings);

    m_dispatcher = new CServerDispatcher;
    QSignalSpy started(m_dispatcher, &CServerDispatcher::signalStarted);
    // Port 0 lets the system pick a free port; the first argument of signalStarted tells the
    // client which one it was.
    m_dispatcher->start(QHostAddress::LocalHost, 0);
    // The count is tested first because wait() only notices a new emission: a signal sent during
    // start() would otherwise be waited for in vain.
    QVERIFY(started.count() == 1 || started.wait(OXTTest::kHangMs));
    m_client = new CClientConversation(quint16(started.first().first().toInt()));
    m_client->login(QStringLiteral("op"), QStringLiteral("pw"));
    QVERIFY(m_client->waitFor(56));

    m_instruments = new CKVT80TcpInteractionManager;
    connect(m_instruments, &CKVT80TcpInteractionManager::signalInteractionIdentifyed, m_dispatcher,
            &CServerDispatcher::slotKvt80TcpInteractionManagerInteractionIdentifyed);
    connect(m_instruments, &CKVT80TcpInteractionManager::signalInteractionRemoved, m_dispatcher,
            &CServerDispatcher::slotKvt80TcpInteractionManagerInteractionRemoved);
    // The manager is driven by emitting its own signals. The answer timeout goes in before the
    // start.
    emit m_instruments->signalSetWaitAnswerTimeout(100);
    QSignalSpy instrumentsStarted(m_instruments, &CKVT80TcpInteractionManager::signalStarted);
    emit m_instruments->signalStart(QHostAddress::LocalHost, 0);
    // There is no wait here, so signalStarted has to arrive while signalStart is still being
    // emitted. The test reads the server's port later on.
    QCOMPARE(instrumentsStarted.count(), 1);
}

// Tears down from the outside in: the instruments and the client go first, the short event loop
// run lets the dispatcher handle what they left pending, and the storage is destroyed only once
// the dispatcher is gone.
void tst_DeviceCandidates::cleanup()
{
    delete m_instruments;
    delete m_client;
    QTest::qWait(20);
    delete m_dispatcher;
    CServerSharedDataStorage::destroyInstance();
    delete m_dir;
}

void tst_DeviceCandidates::connectedInstrumentBecomesCandidate()
{
    OXTSim::CSimInstrument sim;
    sim.setAddress(9);
    // The first value comes back as the model, 14, and the last as the serial, 0x1234; the two
    // between are not checked.
    sim.setSerialNumber({14, 7, 0x56, 0x1234});
    auto *link = new OXTSim::CSimTcpClientLink(&sim, QStringLiteral("127.0.0.1"),
                                               m_instruments->server()->serverPort(), &sim);
    link->start();
    QVERIFY(m_client->waitFor(34, OXTTest::kHangMs));
    // Read from the client's message rather than from the server's list, so the checks below cover
    // what was sent over the connection.
    auto *candidate = objectCast<COXTKVT80DeviceCandidate>(m_client->first(34)->object(0));
    QVERIFY(candidate);
    QCOMPARE(candidate->newAddress(), quint32(9));
    QCOMPARE(candidate->serialNumber()->model(), quint16(14));
    QCOMPARE(candidate->serialNumber()->serial(), quint16(0x1234));
    QVERIFY(!candidate->usingFlag());
    QCOMPARE(CServerSharedDataStorage::instance()->system()->deviceHolder()->kvt80DeviceCandidates().size(), 1);
    // Dropping the link stands for the instrument disconnecting. Message 35 must then carry the
    // same GUID as the candidate announced in message 34, and the server's list must be empty
    // again.
    delete link;
    QVERIFY(m_client->waitFor(35, OXTTest::kHangMs));
    QCOMPARE(m_client->first(35)->parameter<QUuid>(0), candidate->intercationGuid());
    QVERIFY(CServerSharedDataStorage::instance()->system()->deviceHolder()->kvt80DeviceCandidates().isEmpty());
}

QTEST_GUILESS_MAIN(tst_DeviceCandidates)
#include "tst_devicecandidates.moc"
