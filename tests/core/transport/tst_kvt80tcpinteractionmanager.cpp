#include "eventwait.h"
#include <QtTest>

#include <algorithm>

#include <QTcpSocket>

#include "hangbound.h"
#include "transport/kvt80frame.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "transport/kvt80tcpinteractionmanager.h"

using namespace OXTCore;
using namespace OXTSim;

namespace {
// Bounds a hang; every wait ends at its event.
constexpr int kWaitMs = OXTTest::kHangMs;
}

class CAddress7;

// The instrument listener against simulated instruments that dial it.
class tst_kvt80tcpinteractionmanager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void identifiesAndRelays();
    void silentPeerFailsAfterThreeRequests();
    void wrongAnswersIgnored_data();
    void wrongAnswersIgnored();
    void sameAddressReachesLastIdentified();
    void reconnectReplacesOldConversation();
    void sendsBeforeListeningDropped();
    void busyPortRetried();
    void answerAfterJunkIdentifies_data();
    void answerAfterJunkIdentifies();
    void streamingPeerIsCutOff();
    void unidentifiedConnectionsAreBounded();
    void identifiedPastTheCapAreClosed();
    void peersClaimingAProjectAddressShareItsSlot_data();
    void peersClaimingAProjectAddressShareItsSlot();
    void aClaimantOfALiveInstrumentsAddressWaitsAmongTheStrays();
    void aClaimantTakesTheAddressOfASilentHolder();
    void aClaimTakesTheAddressOfAHolderGoneSilent();
    void peersThatCloseAtOnceLeaveNothing();
    void aBurstWaitsInTheSystemsQueueForTheListener();

private:
    CSimInstrument *instrument(quint32 address, quint16 serial);
    CSimTcpClientLink *dial(CSimInstrument *instrument);
    // A raw peer on the instrument port; the test owns it.
    QTcpSocket *rawPeer();
    bool nothingLeft() const;
    bool interview(CSimInstrument *expected, CAddress7 &address);
    // An instrument at address 7 that dials once; null when it is not identified.
    CSimInstrument *identifiedAt7(quint16 serial, const CAddress7 &address);
    static quint64 serial64(quint16 serial) { return (quint64(serial) << 48) | (0x56ull << 32) | (7ull << 16) | 14; }

    CKVT80TcpInteractionManager *m_manager = nullptr;
    QList<QObject *> m_objects;
};

void tst_kvt80tcpinteractionmanager::init()
{
    m_manager = new CKVT80TcpInteractionManager;
    emit m_manager->signalSetWaitAnswerTimeout(100);
    emit m_manager->signalSetWaitWriteDataTimeout(500);
    QSignalSpy started(m_manager, &CKVT80TcpInteractionManager::signalStarted);
    emit m_manager->signalStart(QHostAddress::LocalHost, 0);
    QCOMPARE(started.count(), 1);
    QCOMPARE(m_manager->state(), int(CKVT80TcpInteractionManager::Started));
}

void tst_kvt80tcpinteractionmanager::cleanup()
{
    qDeleteAll(m_objects);
    m_objects.clear();
    delete m_manager;
    m_manager = nullptr;
}

CSimInstrument *tst_kvt80tcpinteractionmanager::instrument(quint32 address, quint16 serial)
{
    auto *result = new CSimInstrument;
    result->setAddress(address);
    result->setSerialNumber({14, 7, 0x56, serial});
    m_objects.append(result);
    return result;
}

CSimTcpClientLink *tst_kvt80tcpinteractionmanager::dial(CSimInstrument *instrument)
{
    auto *link = new CSimTcpClientLink(instrument, QStringLiteral("127.0.0.1"), m_manager->server()->serverPort(),
                                       instrument);
    link->start();
    return link;
}

void tst_kvt80tcpinteractionmanager::identifiesAndRelays()
{
    QSignalSpy added(m_manager, &CKVT80TcpInteractionManager::signalInteractionAdded);
    QSignalSpy identified(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    QSignalSpy received(m_manager, &CKVT80TcpInteractionManager::signalInteractionDataReceived);
    CSimInstrument *sim = instrument(9, 0x1234);
    dial(sim);
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, kWaitMs);
    QCOMPARE(added.count(), 1);
    const QUuid guid = identified.at(0).at(0).toUuid();
    QCOMPARE(added.at(0).at(0).toUuid(), guid);
    QCOMPARE(identified.at(0).at(1).toUInt(), 9u);
    QCOMPARE(identified.at(0).at(2).toULongLong(), Q_UINT64_C(0x123400560007000E));

    const QByteArray request = buildKvt80Frame(9, QByteArray(1, char(0x01)));
    m_manager->send(Q_UINT64_C(0x123400560007000E), request);
    m_manager->send(9u, request);
    emit m_manager->signalSend(guid, request);
    OXT_TRY_COMPARE_WITH_TIMEOUT(sim->requestCount(), 4, kWaitMs);

    QByteArray buffer;
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QList<QVariant> &arguments : qAsConst(received))
                buffer += arguments.at(3).toByteArray();
            received.clear();
            return buffer.count(char(0xC1)) >= 3;
        }(),
        OXTTest::kHangMs);
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(parseKvt80Frame(9, buffer, data, address, command));
    QCOMPARE(data, sim->identificationData());
}

void tst_kvt80tcpinteractionmanager::silentPeerFailsAfterThreeRequests()
{
    QSignalSpy failed(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyFailed);
    QSignalSpy removed(m_manager, &CKVT80TcpInteractionManager::signalInteractionRemoved);
    CSimInstrument *sim = instrument(9, 1);
    sim->setSilent(true);
    CSimTcpClientLink *link = dial(sim);
    link->setRedialInterval(60000);
    QSignalSpy dropped(link, &CSimTcpClientLink::disconnected);
    QElapsedTimer clock;
    clock.start();
    OXT_TRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitMs);
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(sim->requestCount(), 3);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0), failed.at(0).at(0));
    OXT_TRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, kWaitMs);
}

void tst_kvt80tcpinteractionmanager::wrongAnswersIgnored_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("7 data bytes") << buildKvt80Frame(3, QByteArray::fromHex("0101020304050607"));
    QTest::newRow("9 data bytes") << buildKvt80Frame(3, QByteArray::fromHex("01010203040506070809"));
    QTest::newRow("other command") << buildKvt80Frame(3, QByteArray::fromHex("020102030405060708"));
}

void tst_kvt80tcpinteractionmanager::wrongAnswersIgnored()
{
    QFETCH(QByteArray, answer);
    QSignalSpy identified(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    QSignalSpy failed(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyFailed);
    QTcpSocket peer;
    int requests = 0;
    connect(&peer, &QTcpSocket::readyRead, &peer, [&] {
        requests += peer.readAll().count(char(0xC1));
        peer.write(answer);
    });
    peer.connectToHost(QHostAddress::LocalHost, m_manager->server()->serverPort());
    OXT_TRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kWaitMs);
    QCOMPARE(identified.count(), 0);
    QCOMPARE(requests, 3);
}

void tst_kvt80tcpinteractionmanager::sameAddressReachesLastIdentified()
{
    QSignalSpy identified(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    QSignalSpy removed(m_manager, &CKVT80TcpInteractionManager::signalInteractionRemoved);
    CSimInstrument *first = instrument(5, 1);
    dial(first);
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, kWaitMs);
    CSimInstrument *second = instrument(5, 2);
    CSimTcpClientLink *secondLink = dial(second);
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 2, kWaitMs);

    const QByteArray request = buildKvt80Frame(5, QByteArray::fromHex("00"));
    m_manager->send(5u, request);
    OXT_TRY_COMPARE_WITH_TIMEOUT(second->requestCount(), 2, kWaitMs);
    QCOMPARE(first->requestCount(), 1);

    secondLink->stop();
    OXT_TRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, kWaitMs);
    m_manager->send(5u, request);
    OXT_TRY_COMPARE_WITH_TIMEOUT(first->requestCount(), 2, kWaitMs);
}

void tst_kvt80tcpinteractionmanager::reconnectReplacesOldConversation()
{
    QList<QString> order;
    connect(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed, this,
            [&](QUuid guid) { order.append(QStringLiteral("identified ") + guid.toString()); });
    connect(m_manager, &CKVT80TcpInteractionManager::signalInteractionRemoved, this,
            [&](QUuid guid) { order.append(QStringLiteral("removed ") + guid.toString()); });
    CSimInstrument *sim = instrument(4, 0x77);
    dial(sim);
    OXT_TRY_COMPARE_WITH_TIMEOUT(order.size(), 1, kWaitMs);
    const QString oldGuid = order.at(0).mid(11);
    // The same instrument on a second socket, the first still open.
    CSimInstrument *again = instrument(4, 0x77);
    CSimTcpClientLink *link = dial(again);
    link->setRedialInterval(60000);
    OXT_TRY_COMPARE_WITH_TIMEOUT(order.size(), 3, kWaitMs);
    QCOMPARE(order.at(1), QStringLiteral("removed ") + oldGuid);
    QVERIFY(order.at(2).startsWith(QStringLiteral("identified ")));
    QVERIFY(!order.at(2).endsWith(oldGuid));

    m_manager->send(serial64(0x77), buildKvt80Frame(4, QByteArray::fromHex("00")));
    OXT_TRY_COMPARE_WITH_TIMEOUT(again->requestCount(), 2, kWaitMs);
}

void tst_kvt80tcpinteractionmanager::sendsBeforeListeningDropped()
{
    CKVT80TcpInteractionManager idle;
    QCOMPARE(idle.state(), int(CKVT80TcpInteractionManager::Stopped));
    idle.send(5u, QByteArray("x"));
    idle.send(Q_UINT64_C(1), QByteArray("x"));
    emit idle.signalSend(QUuid::createUuid(), QByteArray("x"));
    QSignalSpy stopped(&idle, &CKVT80TcpInteractionManager::signalStopped);
    emit idle.signalStop();
    QCOMPARE(stopped.count(), 0); // nothing to stop
}

void tst_kvt80tcpinteractionmanager::busyPortRetried()
{
    CKVT80TcpInteractionManager second;
    emit second.signalSetTryStartTimeout(50);
    QSignalSpy failed(&second, &CKVT80TcpInteractionManager::signalStartedFailed);
    QSignalSpy restarting(&second, &CKVT80TcpInteractionManager::signalRestarting);
    QSignalSpy started(&second, &CKVT80TcpInteractionManager::signalStarted);
    emit second.signalStart(QHostAddress::LocalHost, m_manager->server()->serverPort());
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    OXT_TRY_VERIFY_WITH_TIMEOUT(restarting.count() >= 2, kWaitMs);
    QCOMPARE(restarting.at(0).at(0).toInt(), 1);
    QCOMPARE(restarting.at(1).at(0).toInt(), 2);
    // Freed, the port is taken at the next try.
    emit m_manager->signalStop();
    OXT_TRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kWaitMs);
    QCOMPARE(second.state(), int(CKVT80TcpInteractionManager::Started));
    QSignalSpy stopped(&second, &CKVT80TcpInteractionManager::signalStopped);
    emit second.signalStop();
    QCOMPARE(stopped.count(), 1);
}

QTcpSocket *tst_kvt80tcpinteractionmanager::rawPeer()
{
    auto *peer = new QTcpSocket;
    m_objects.append(peer);
    peer->connectToHost(QHostAddress::LocalHost, m_manager->server()->serverPort());
    return peer;
}

bool tst_kvt80tcpinteractionmanager::nothingLeft() const
{
    return m_manager->interactionCount() == 0 && m_manager->server()->socketThreads().isEmpty()
        && !m_manager->server()->hasPendingConnections();
}

// Bytes before the answer are dropped, a frame start that leads nowhere too.
void tst_kvt80tcpinteractionmanager::answerAfterJunkIdentifies_data()
{
    QTest::addColumn<QByteArray>("junk");
    QTest::newRow("no frame start") << QByteArray(3000, 'x');
    QTest::newRow("frame starts without end") << QByteArray(3000, char(0xC0));
    QTest::newRow("broken frame") << QByteArray::fromHex("C00102").append(QByteArray(600, 'y'));
}

void tst_kvt80tcpinteractionmanager::answerAfterJunkIdentifies()
{
    QFETCH(QByteArray, junk);
    QSignalSpy identified(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    CSimInstrument *sim = instrument(4, 0x77);
    const QByteArray answer = buildKvt80Frame(4, QByteArray(1, char(0x01)) + sim->identificationData());
    QTcpSocket *peer = rawPeer();
    connect(peer, &QTcpSocket::readyRead, peer, [peer, junk, answer] {
        peer->readAll();
        peer->write(junk);
        peer->write(answer);
    });
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, kWaitMs);
    QCOMPARE(identified.at(0).at(1).toUInt(), 4u);
}

// A peer that streams junk while it is asked who it is does not keep its
// connection for the whole identification window.
void tst_kvt80tcpinteractionmanager::streamingPeerIsCutOff()
{
    emit m_manager->signalSetWaitAnswerTimeout(10000);
    QSignalSpy failed(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyFailed);
    QTcpSocket *peer = rawPeer();
    QVERIFY(peer->waitForConnected(kWaitMs));
    QSignalSpy dropped(peer, &QTcpSocket::disconnected);
    // Counted in bytes, not in time: a few kilobytes of junk are enough, far
    // less than the window lets through.
    qint64 written = 0;
    QElapsedTimer clock;
    clock.start();
    while (failed.isEmpty() && written < 1024 * 1024 && clock.elapsed() < kWaitMs) {
        if (peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() == 0) {
            peer->write(QByteArray(4096, 'z'));
            written += 4096;
        }
        QTest::qWait(5);
    }
    QCOMPARE(failed.count(), 1);
    QVERIFY2(written < 1024 * 1024, qPrintable(QString::number(written)));
    OXT_TRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(nothingLeft(), kWaitMs);
}

// Silent peers: no more of them are kept than the pending limit allows; the
// others are closed as they come, and room is made again as peers go.
void tst_kvt80tcpinteractionmanager::unidentifiedConnectionsAreBounded()
{
    emit m_manager->signalSetWaitAnswerTimeout(10000);
    m_manager->server()->setMaxPendingConnections(10);
    QList<QTcpSocket *> peers;
    for (int i = 0; i < 15; ++i)
        peers.append(rawPeer());
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_manager->interactionCount(), 10, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(
        int(std::count_if(peers.cbegin(), peers.cend(),
                          [](const QTcpSocket *peer) { return peer->state() == QAbstractSocket::UnconnectedState; })),
        5, OXTTest::kHangMs);
    QTest::qWait(50);
    QCOMPARE(m_manager->interactionCount(), 10);
    for (QTcpSocket *peer : qAsConst(peers)) {
        m_objects.removeAll(peer);
        delete peer;
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(nothingLeft(), kWaitMs);
    QSignalSpy identified(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    dial(instrument(6, 0x66));
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, kWaitMs);
}

// Three held: the fourth and fifth instruments are closed once they say who
// they are, and never announced; one that comes back on a second socket
// replaces its own conversation and is not one too many.
void tst_kvt80tcpinteractionmanager::identifiedPastTheCapAreClosed()
{
    m_manager->setMaxIdentifiedInteractions(3);
    QCOMPARE(m_manager->listeningPort(), m_manager->server()->serverPort());
    QSignalSpy identified(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    QSignalSpy removed(m_manager, &CKVT80TcpInteractionManager::signalInteractionRemoved);
    int closed = 0;
    for (quint16 serial = 1; serial <= 5; ++serial) {
        CSimTcpClientLink *link = dial(instrument(serial, serial));
        link->setRedialInterval(600000);
        connect(link, &CSimTcpClientLink::disconnected, this, [&closed] { ++closed; });
        if (serial <= 3)
            OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), int(serial), kWaitMs);
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(closed, 2, kWaitMs);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(identified.count(), 3);
    QCOMPARE(m_manager->interactionCount(), 3);

    CSimInstrument *again = instrument(2, 2);
    CSimTcpClientLink *link = dial(again);
    link->setRedialInterval(600000);
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), 4, kWaitMs);
    QCOMPARE(removed.count(), 3);
    QCOMPARE(m_manager->interactionCount(), 3);
    m_manager->send(serial64(2), buildKvt80Frame(2, QByteArray::fromHex("00")));
    OXT_TRY_COMPARE_WITH_TIMEOUT(again->requestCount(), 2, kWaitMs);
}

void tst_kvt80tcpinteractionmanager::peersClaimingAProjectAddressShareItsSlot_data()
{
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("held");
    // A cap of 5 and one device of the project found by address 7: the
    // others get the 4 slots it leaves, at least 5 (the least the strays
    // keep, bounded by the cap): one holds the address, 5 wait beside it.
    QTest::newRow("fewer than the strays' slots") << 4 << 4;
    QTest::newRow("as many as the address and the strays") << 6 << 6;
    QTest::newRow("twice as many") << 12 << 6;
}

// Instruments with serials of their own all say they have the address a
// device of the project is found by: the first one to say so keeps the
// address's slot while it is not silent, the later ones wait among the
// strays, and past them they are closed. The project's instrument, by
// serial, is served all the same.
void tst_kvt80tcpinteractionmanager::peersClaimingAProjectAddressShareItsSlot()
{
    QFETCH(int, peers);
    QFETCH(int, held);
    constexpr quint16 kProjectSerial = 0x700;
    m_manager->setMaxIdentifiedInteractions(5);
    m_manager->setProjectInstrumentsSource([] {
        SProjectInstruments project;
        project.netAddresses.insert(7);
        project.serialNumbers.insert(serial64(kProjectSerial));
        project.count = 2;
        return project;
    });
    QSignalSpy identified(m_manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed);
    int closed = 0;
    QList<CSimInstrument *> claimants;
    for (int i = 0; i < peers; ++i) {
        claimants.append(instrument(7, quint16(0x100 + i)));
        CSimTcpClientLink *link = dial(claimants.last());
        link->setRedialInterval(600000);
        connect(link, &CSimTcpClientLink::disconnected, this, [&closed] { ++closed; });
        // One after the other: the first to claim the address is known. One
        // past the strays is closed once it says who it is, never announced.
        OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count() + closed, i + 1, kWaitMs);
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(closed, peers - held, kWaitMs);
    QCOMPARE(m_manager->interactionCount(), held);
    QCOMPARE(m_manager->strayCount(), held - 1);

    // The address reaches its first claimant.
    m_manager->send(7u, buildKvt80Frame(7, QByteArray::fromHex("00")));
    OXT_TRY_COMPARE_WITH_TIMEOUT(claimants.first()->requestCount(), 2, kWaitMs);
    // The instrument the project names by its serial still gets in.
    CSimInstrument *own = instrument(7, kProjectSerial);
    dial(own)->setRedialInterval(600000);
    OXT_TRY_COMPARE_WITH_TIMEOUT(identified.count(), held + 1, kWaitMs);
    QCOMPARE(m_manager->interactionCount(), held + 1);
    QTest::qWait(100);
    QCOMPARE(closed, peers - held);
    for (int i = 1; i < claimants.size(); ++i)
        QCOMPARE(claimants.at(i)->requestCount(), 1);
}

namespace {

// The project's one device, found by network address 7.
SProjectInstruments deviceAtAddress7()
{
    SProjectInstruments project;
    project.netAddresses.insert(7);
    project.count = 1;
    return project;
}

// A request every instrument at address 7 answers: its serial number.
const QByteArray kRequest = buildKvt80Frame(7, QByteArray(1, char(0x01)));

} // namespace

// The manager serving the project's one device, found by address 7: what
// that device's connection hears (the serial of the instrument each frame
// comes from), and the manager's announcements.
class CAddress7 : public QObject
{
public:
    CAddress7(CKVT80TcpInteractionManager *manager, int maxIdentified)
        : identified(manager, &CKVT80TcpInteractionManager::signalInteractionIdentifyed)
        , removed(manager, &CKVT80TcpInteractionManager::signalInteractionRemoved)
        , m_manager(manager)
    {
        manager->setMaxIdentifiedInteractions(maxIdentified);
        manager->setProjectInstrumentsSource(deviceAtAddress7);
        manager->addFrameRouteByAddress(7, this,
                                        [this](QUuid, uint, quint64 serial, const QByteArray &) { heard.append(serial); });
    }
    ~CAddress7() override { m_manager->removeFrameRoutes(this); }
    QList<quint64> heard;
    QSignalSpy identified;
    QSignalSpy removed;

private:
    CKVT80TcpInteractionManager *m_manager;
};

// One request to the address, as the polling sends it, answered by the
// instrument expected: true once its answer has come back.
bool tst_kvt80tcpinteractionmanager::interview(CSimInstrument *expected, CAddress7 &address)
{
    const int asked = expected->requestCount();
    const int heard = address.heard.size();
    m_manager->send(7u, kRequest);
    return OXTTest::waitFor([&] { return expected->requestCount() > asked && address.heard.size() > heard; },
                            kWaitMs);
}

CSimInstrument *tst_kvt80tcpinteractionmanager::identifiedAt7(quint16 serial, const CAddress7 &address)
{
    const int before = address.identified.count();
    CSimInstrument *sim = instrument(7, serial);
    dial(sim)->setRedialInterval(600000);
    return OXTTest::waitFor([&] { return address.identified.count() > before; }, kWaitMs) ? sim : nullptr;
}

// The instrument at address 7 answers its interviews; peers of other serials
// then claim its address. They wait among the strays, every interview still
// reaches the instrument, and what a claimant sends is not heard as the
// device's answer.
void tst_kvt80tcpinteractionmanager::aClaimantOfALiveInstrumentsAddressWaitsAmongTheStrays()
{
    constexpr int kClaimants = 3;
    CAddress7 address7(m_manager, 10);
    QSignalSpy received(m_manager, &CKVT80TcpInteractionManager::signalInteractionDataReceived);
    CSimInstrument *own = identifiedAt7(0x700, address7);
    QVERIFY(own);
    QVERIFY(interview(own, address7));
    QList<CSimInstrument *> claimants;
    for (int i = 0; i < kClaimants; ++i) {
        claimants.append(identifiedAt7(quint16(0x100 + i), address7));
        QVERIFY(claimants.last());
    }
    QCOMPARE(m_manager->strayCount(), kClaimants);
    for (int round = 0; round < 3; ++round)
        QVERIFY2(interview(own, address7), qPrintable(QString::number(round)));
    for (CSimInstrument *claimant : qAsConst(claimants))
        QCOMPARE(claimant->requestCount(), 1);
    // A claimant asked by its own serial answers; its device hears it, the address's does not.
    received.clear();
    m_manager->send(serial64(0x100), kRequest);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), kWaitMs);
    QCOMPARE(received.last().at(2).toULongLong(), serial64(0x100));
    QVERIFY(interview(own, address7));
    QCOMPARE(QSet<quint64>(address7.heard.cbegin(), address7.heard.cend()), QSet<quint64>{serial64(0x700)});
    QCOMPARE(m_manager->strayCount(), kClaimants);
}

// The instrument at address 7 answers, and a claimant waits beside it. Then
// the instrument falls silent: once an interview has gone unanswered for the
// answer time, the claimant takes the address, and the silent one waits
// among the strays. The instrument dials again on a new connection: it
// takes its address back at once, and its old connection goes.
void tst_kvt80tcpinteractionmanager::aClaimantTakesTheAddressOfASilentHolder()
{
    CAddress7 address7(m_manager, 10);
    CSimInstrument *own = identifiedAt7(0x700, address7);
    QVERIFY(own);
    const QUuid ownGuid = address7.identified.last().at(0).toUuid();
    CSimInstrument *claimant = identifiedAt7(0x101, address7);
    QVERIFY(claimant);
    QVERIFY(interview(own, address7));
    QCOMPARE(claimant->requestCount(), 1);

    own->setSilent(true);
    // Interviews as the polling sends them: the next once the last one's answer time is over.
    QElapsedTimer sinceLast;
    sinceLast.start();
    m_manager->send(7u, kRequest);
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (sinceLast.elapsed() >= 100) {
                m_manager->send(7u, kRequest);
                sinceLast.restart();
            }
            return claimant->requestCount() > 1;
        }(),
        kWaitMs);
    QCOMPARE(m_manager->strayCount(), 1);
    const int silentAsked = own->requestCount();
    QVERIFY(interview(claimant, address7));
    QCOMPARE(own->requestCount(), silentAsked);
    const int claimantAsked = claimant->requestCount();

    CSimInstrument *again = identifiedAt7(0x700, address7);
    QVERIFY(again);
    QVERIFY(address7.removed.contains(QList<QVariant>{ownGuid}));
    QVERIFY(interview(again, address7));
    QCOMPARE(claimant->requestCount(), claimantAsked);
    QCOMPARE(m_manager->strayCount(), 1);
}

// Peers that connect and close at once, many before their conversation is
// taken in: none leaves a socket, a conversation or a thread behind.
void tst_kvt80tcpinteractionmanager::peersThatCloseAtOnceLeaveNothing()
{
    emit m_manager->signalSetWaitAnswerTimeout(10000);
    for (int batch = 0; batch < 10; ++batch) {
        QList<QTcpSocket *> peers;
        for (int i = 0; i < 20; ++i) {
            auto *peer = new QTcpSocket;
            peer->connectToHost(QHostAddress::LocalHost, m_manager->server()->serverPort());
            peers.append(peer);
        }
        for (int i = 0; i < peers.size(); ++i) {
            peers.at(i)->waitForConnected(1000);
            if (i % 2)
                peers.at(i)->abort();
            else
                peers.at(i)->disconnectFromHost();
        }
        qDeleteAll(peers);
        QTest::qWait(5);
    }
    OXT_TRY_VERIFY_WITH_TIMEOUT(nothingLeft(), kWaitMs);
}

// Instruments that dial together while the manager's thread is busy, as
// after the service's restart: more than Qt's own queue of 50 all complete
// their connections in the system's queue, and each is taken in and asked
// who it is once the thread is free. With a queue of 50 the system drops
// the handshakes past it, and answers later ones statelessly, so that an
// instrument can hold a connection the listener never hears of.
void tst_kvt80tcpinteractionmanager::aBurstWaitsInTheSystemsQueueForTheListener()
{
    // Past 50, within the 100 that are identified at once.
    constexpr int kBurst = 80;
    emit m_manager->signalSetWaitAnswerTimeout(10000);
    QSignalSpy added(m_manager, &CKVT80TcpInteractionManager::signalInteractionAdded);
    QList<QTcpSocket *> peers;
    for (int i = 0; i < kBurst; ++i) {
        peers.append(rawPeer());
        // A wait on its own socket alone: this thread, the manager's, takes in none meanwhile.
        QVERIFY2(peers.last()->waitForConnected(kWaitMs), qPrintable(QString::number(i)));
    }
    QCOMPARE(added.count(), 0);
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), kBurst, kWaitMs);
    const QByteArray request = QByteArray::fromHex("c0ff0100c1");
    for (QTcpSocket *peer : qAsConst(peers))
        OXT_TRY_VERIFY_WITH_TIMEOUT(peer->bytesAvailable() >= request.size(), kWaitMs);
    for (QTcpSocket *peer : qAsConst(peers))
        QCOMPARE(peer->read(request.size()), request);
}

// The strays hold one instrument, and one waits there. A peer that claims
// the address of the instrument at 7 while it answers is closed, the strays
// being full. Then the instrument is asked once and never answers. Peers of
// other serials claim its address one after the other: each is closed until
// the instrument has been silent for the answer time; the next claim then
// takes the address at once, and the silent instrument is closed.
void tst_kvt80tcpinteractionmanager::aClaimTakesTheAddressOfAHolderGoneSilent()
{
    CAddress7 address7(m_manager, 1);
    QSignalSpy &identified = address7.identified;
    QSignalSpy &removed = address7.removed;
    CSimInstrument *own = identifiedAt7(0x700, address7);
    QVERIFY(own);
    const QUuid ownGuid = identified.last().at(0).toUuid();
    QVERIFY(identifiedAt7(0x100, address7));
    QCOMPARE(m_manager->strayCount(), 1);
    QVERIFY(interview(own, address7));
    dial(instrument(7, 0x1FF))->setRedialInterval(600000);
    OXT_TRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, kWaitMs);
    QCOMPARE(identified.count(), 2);
    QVERIFY(!removed.contains(QList<QVariant>{ownGuid}));
    own->setSilent(true);
    m_manager->send(7u, kRequest);
    OXT_TRY_COMPARE_WITH_TIMEOUT(own->requestCount(), 3, kWaitMs);
    CSimInstrument *taker = nullptr;
    int refused = 0;
    quint16 serial = 0x101;
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (taker)
                return true;
            const int before = identified.count();
            const int closedBefore = removed.count();
            CSimInstrument *claimant = instrument(7, serial++);
            dial(claimant)->setRedialInterval(600000);
            if (!OXTTest::waitFor([&] { return identified.count() > before || removed.count() > closedBefore; },
                                  kWaitMs))
                return false;
            if (identified.count() > before)
                taker = claimant;
            else
                ++refused;
            return taker != nullptr;
        }(),
        kWaitMs);
    qInfo("%d claims closed before the instrument was silent for the answer time", refused);
    QVERIFY(removed.contains(QList<QVariant>{ownGuid}));
    QVERIFY(interview(taker, address7));
    QCOMPARE(own->requestCount(), 3);
}

QTEST_GUILESS_MAIN(tst_kvt80tcpinteractionmanager)
#include "tst_kvt80tcpinteractionmanager.moc"
