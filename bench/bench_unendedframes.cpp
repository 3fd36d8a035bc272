// What peers that never end their frames cost the real service program in
// memory: 64 connections without a login (8 addresses, 8 each) and 10
// logged-in connections of an account without any right, each sending a
// start byte and then up to 127 MiB without an end byte, and connecting
// (and logging in) again whenever the service closes them. It prints the
// service's resident size before, its peak while they send (sampled every
// 100 ms, and the kernel's own peak), what stays once they are gone, and how
// often the service closed each kind.
//   bench_unendedframes [seconds, default 20]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "clientconversation.h"
#include "eventwait.h"
#include "model/account.h"
#include "model/messagecatalogue.h"
#include "processmemory.h"
#include "serviceprocess.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr qint64 kFrameBytes = qint64(127) * 1024 * 1024;
constexpr int kChunkBytes = 1024 * 1024;
constexpr int kRedialMs = 200;

// One peer: it connects (from its address, when given), logs in when it has
// a login, then sends a start byte and its frame's bytes as fast as the
// service takes them, and starts again once it is closed.
class CPeer : public QObject
{
public:
    CPeer(quint16 port, const QString &address, const QString &login, const QString &password)
        : m_port(port)
        , m_address(address)
        , m_login(login)
        , m_password(password)
        , m_chunk(kChunkBytes, 'a')
    {
        connect(&m_socket, &QAbstractSocket::connected, this, [this] { connected(); });
        connect(&m_socket, &QIODevice::bytesWritten, this, [this] { pump(); });
        connect(&m_socket, &QAbstractSocket::disconnected, this, [this] { closedByService(); });
        connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_socket.state() == QAbstractSocket::UnconnectedState)
                closedByService();
        });
        dial();
    }
    void stop()
    {
        m_stopped = true;
        m_socket.abort();
    }

    int closings = 0;
    qint64 sentInAll = 0;

private:
    void dial()
    {
        if (m_stopped)
            return;
        m_interaction.reset();
        m_sent = 0;
        m_sending = false;
        m_socket.abort();
        if (!m_address.isEmpty())
            m_socket.bind(QHostAddress(m_address));
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
    }
    void connected()
    {
        if (m_login.isEmpty()) {
            startFrame();
            return;
        }
        m_interaction = std::make_unique<CInteraction>(&m_socket);
        connect(m_interaction.get(), &CInteraction::signalCommandReceived, this,
                [this](const QUuid &, const QByteArray &data) {
                    std::unique_ptr<COXTMessage> message(COXTMessage::decode(data));
                    if (message && message->messageType() == 3 && !m_sending)
                        QTimer::singleShot(0, this, [this] { startFrame(); });
                });
        std::unique_ptr<COXTMessage> login(createLoginMessage(m_login, sha1Hash(m_password)));
        m_interaction->sendCommand(objectToJson(login.get()));
    }
    void startFrame()
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return;
        // Nothing else goes into the stream from now on: an acknowledgement
        // would end the frame.
        m_interaction.reset();
        m_sending = true;
        m_socket.write(QByteArray(1, char(CInteraction::FrameStart)));
        pump();
    }
    void pump()
    {
        while (m_sending && m_sent < kFrameBytes && m_socket.bytesToWrite() < 2 * kChunkBytes
               && m_socket.state() == QAbstractSocket::ConnectedState) {
            m_socket.write(m_chunk);
            m_sent += m_chunk.size();
            sentInAll += m_chunk.size();
        }
    }
    void closedByService()
    {
        if (m_stopped || m_redialing)
            return;
        ++closings;
        m_redialing = true;
        QTimer::singleShot(kRedialMs, this, [this] {
            m_redialing = false;
            dial();
        });
    }

    quint16 m_port = 0;
    QString m_address;
    QString m_login;
    QString m_password;
    QByteArray m_chunk;
    QTcpSocket m_socket;
    std::unique_ptr<CInteraction> m_interaction;
    qint64 m_sent = 0;
    bool m_sending = false;
    bool m_stopped = false;
    bool m_redialing = false;
};

double mb(qint64 bytes)
{
    return double(bytes) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 20;
    CServiceProcess service;
    if (!service.start()) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.log()));
        return 1;
    }
    const qint64 pid = service.processId();
    {
        CClientConversation admin(service.clientsPort());
        admin.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
        if (!admin.waitFor(3, kHangMs))
            return 2;
        auto *rightless = new COXTAccount;
        rightless->setLogin(QStringLiteral("rightless"));
        rightless->setPassword(QStringLiteral("nothing"));
        admin.send(createAddUserMessage(rightless));
        if (!admin.waitFor(MsgAddUser, kHangMs))
            return 3;
    }
    (void)OXTTest::waitFor([] { return false; }, 2000);
    const qint64 baseline = statusBytes(pid, "VmRSS:");
    resetPeak(pid);

    const QString run = QStringLiteral("127.%1.%2.")
                            .arg(QRandomGenerator::global()->bounded(1, 255))
                            .arg(QRandomGenerator::global()->bounded(1, 255));
    std::vector<std::unique_ptr<CPeer>> withoutLogin;
    std::vector<std::unique_ptr<CPeer>> loggedIn;
    const QByteArray only = qgetenv("BENCH_ONLY");
    for (int i = 0; i < (only == "loggedin" ? 0 : 64); ++i)
        withoutLogin.push_back(
            std::make_unique<CPeer>(service.clientsPort(), run + QString::number(1 + i % 8), QString(), QString()));
    for (int i = 0; i < (only == "withoutlogin" ? 0 : 10); ++i)
        loggedIn.push_back(std::make_unique<CPeer>(service.clientsPort(), QString(), QStringLiteral("rightless"),
                                                   QStringLiteral("nothing")));
    qint64 peak = baseline;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < seconds * 1000) {
        (void)OXTTest::waitFor([] { return false; }, 100);
        peak = qMax(peak, statusBytes(pid, "VmRSS:"));
    }
    const qint64 kernelPeak = statusBytes(pid, "VmHWM:");
    int closedWithoutLogin = 0;
    int closedLoggedIn = 0;
    qint64 sentWithoutLogin = 0;
    qint64 sentLoggedIn = 0;
    for (auto &peer : withoutLogin) {
        closedWithoutLogin += peer->closings;
        sentWithoutLogin += peer->sentInAll;
        peer->stop();
    }
    for (auto &peer : loggedIn) {
        closedLoggedIn += peer->closings;
        sentLoggedIn += peer->sentInAll;
        peer->stop();
    }
    (void)OXTTest::waitFor([] { return false; }, 5000);
    const qint64 after = statusBytes(pid, "VmRSS:");
    std::printf("bench_unendedframes: 64 connections without login and 10 of an account without rights send "
                "unended frames for %d s\n",
                seconds);
    std::printf("  service resident: before %.1f MB, peak %.1f MB (+%.1f MB; kernel's peak %.1f MB), 5 s after "
                "%.1f MB (+%.1f MB)\n",
                mb(baseline), mb(peak), mb(peak - baseline), mb(kernelPeak), mb(after), mb(after - baseline));
    std::printf("  closed by the service: %d without login, %d logged in; handed to the system to send: %.0f MB "
                "without login, %.0f MB logged in\n",
                closedWithoutLogin, closedLoggedIn, mb(sentWithoutLogin), mb(sentLoggedIn));
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("BENCH_SHOW_LOG")) {
        QFile log(service.mainLogPath());
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray &line : log.readAll().split('\n'))
                if (line.contains("closed") || line.contains("ogin"))
                    std::printf("%s\n", line.left(300).constData());
    }
    return service.stop() == 0 ? 0 : 4;
}
