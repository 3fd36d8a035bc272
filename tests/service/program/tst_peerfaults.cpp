// The real OXTService program facing peers that misbehave: a client or an
// instrument that drops its connection in the middle of a frame, a client
// that keeps half a frame open, and a client that stops reading (and so
// stops acknowledging). Everyone else must still be served.

#include "eventwait.h"
#include "hangbound.h"
#include "serviceprocess.h"
#include "clientconversation.h"

#include "model/corefunctions.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "transport/interaction.h"

#include <QTcpSocket>
#include <QtTest>

#include <memory>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// Bound a hang; each wait ends at its answer.
constexpr int kLoginMs = OXTTest::kHangMs;
constexpr int kIdentifyMs = OXTTest::kHangMs;
// Five logins while a client stalls: each is answered in a fraction of a
// second alone, in seconds on a loaded machine, never after the stall.
constexpr int kFiveLoginsMs = 25000;

// The whole frame of a login as a manager sends it first.
QByteArray loginFrame()
{
    std::unique_ptr<COXTMessage> login(
        createLoginMessage(CServiceProcess::adminLogin(), sha1Hash(CServiceProcess::adminPassword())));
    CInteractionPacket packet;
    packet.id = 1;
    packet.data = objectToJson(login.get());
    return CInteraction::makeDataFrame(packet);
}

// An identification answer frame cut short, as a dropping modem leaves it.
QByteArray halfInstrumentFrame() { return QByteArray::fromHex("0501100e00"); }

bool logsIn(quint16 port)
{
    CClientConversation client(port);
    if (!client.isConnected())
        return false;
    client.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    return client.waitFor(3, kLoginMs);
}

// A raw connection that writes the bytes and, when asked, drops at once.
std::unique_ptr<QTcpSocket> peerWriting(quint16 port, const QByteArray &bytes, bool drop)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(kLoginMs))
        return nullptr;
    socket->write(bytes);
    socket->waitForBytesWritten(kLoginMs);
    if (drop)
        socket->abort();
    return socket;
}

} // namespace

class tst_PeerFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clientDroppingMidFrame_data();
    void clientDroppingMidFrame();
    void clientThatStopsReading();
    void instrumentDroppingMidFrame_data();
    void instrumentDroppingMidFrame();

private:
    std::unique_ptr<CServiceProcess> m_service;
};

void tst_PeerFaults::initTestCase()
{
    m_service = std::make_unique<CServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    QVERIFY(logsIn(m_service->clientsPort()));
}

void tst_PeerFaults::cleanupTestCase()
{
    QCOMPARE(m_service->stop(), 0);
}

void tst_PeerFaults::clientDroppingMidFrame_data()
{
    const QByteArray frame = loginFrame();
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("drop");
    QTest::newRow("the start byte, dropped") << frame.left(1) << true;
    QTest::newRow("half a login, dropped") << frame.left(frame.size() / 2) << true;
    QTest::newRow("all but the end byte, dropped") << frame.left(frame.size() - 1) << true;
    QTest::newRow("half a login, left open") << frame.left(frame.size() / 2) << false;
    QTest::newRow("noise without frame bytes, left open") << QByteArray(4096, 'x') << false;
}

void tst_PeerFaults::clientDroppingMidFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, drop);
    CClientConversation earlier(m_service->clientsPort());
    earlier.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(earlier.waitFor(3, kLoginMs));
    const auto peer = peerWriting(m_service->clientsPort(), bytes, drop);
    QVERIFY(peer);
    QVERIFY(logsIn(m_service->clientsPort()));
    // The conversation from before is still served: a second login on it is answered.
    earlier.clear();
    earlier.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(earlier.waitFor(3, kLoginMs));
    QCOMPARE(m_service->process().state(), QProcess::Running);
}

// The silent client's socket fills (it reads one byte at most), its answers
// stay unacknowledged; logins of others go on being answered meanwhile.
void tst_PeerFaults::clientThatStopsReading()
{
    QTcpSocket silent;
    silent.setReadBufferSize(1);
    silent.connectToHost(QHostAddress::LocalHost, m_service->clientsPort());
    QVERIFY(silent.waitForConnected(kLoginMs));
    for (int i = 0; i < 20; ++i)
        silent.write(loginFrame());
    QVERIFY(silent.waitForBytesWritten(kLoginMs));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i)
        QVERIFY2(logsIn(m_service->clientsPort()), qPrintable(QStringLiteral("login %1").arg(i)));
    QVERIFY2(clock.elapsed() < kFiveLoginsMs, qPrintable(QString::number(clock.elapsed())));
}

void tst_PeerFaults::instrumentDroppingMidFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("drop");
    QTest::newRow("half an answer, dropped") << halfInstrumentFrame() << true;
    QTest::newRow("half an answer, left open") << halfInstrumentFrame() << false;
    QTest::newRow("noise, left open") << QByteArray(2048, '\xff') << false;
}

// A simulated instrument dialling in after the faulty one is still asked who it is.
void tst_PeerFaults::instrumentDroppingMidFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, drop);
    const auto peer = peerWriting(m_service->kvt80Port(), bytes, drop);
    QVERIFY(peer);
    OXTSim::CSimInstrument instrument;
    instrument.setAddress(5);
    bool identified = false;
    connect(&instrument, &OXTSim::CSimInstrument::requestReceived, this, [&identified](quint8 command) {
        identified = identified || command == OXTSim::CSimInstrument::CommandGetSerialNumber;
    });
    OXTSim::CSimTcpClientLink link(&instrument, QStringLiteral("127.0.0.1"), m_service->kvt80Port());
    link.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(identified, kIdentifyMs);
    link.stop();
    QVERIFY(logsIn(m_service->clientsPort()));
}

QTEST_GUILESS_MAIN(tst_PeerFaults)
#include "tst_peerfaults.moc"
