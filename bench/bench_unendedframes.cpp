// What peers that never end their frames cost the real service program in
// memory, against the bound that their kind of connection holds in all: 64
// connections without a login (8 addresses, 8 each), 10 logged-in
// connections of an account without any right, and 64 of an account that
// may upload files. Each sends a start byte and then up to 127 MiB without
// an end byte, and connects (and logs in) again whenever the service closes
// it. For each kind, with a service of its own, it prints the service's
// resident size before, its peak while they send (sampled every 100 ms, and
// the kernel's own peak) and that peak's growth against the bound, what
// stays once they are gone, and how often the service closed them. It exits
// with 5 when a peak passes its bound by more than the margin.
//   bench_unendedframes [seconds a kind, default 20]
//   BENCH_ONLY=withoutlogin|rightless|uploading runs one kind.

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
#include "model/accountoperations.h"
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

// What the service holds besides the frames for each connection that sends
// (its socket, its conversation, the slice being read), and its own heap's
// noise: the peak may pass the bound by this much.
constexpr qint64 kMarginBytes = 16 * 1024 * 1024;

struct SKind
{
    const char *name;
    const char *description;
    int connections;
    // Empty: the connections do not log in.
    QString login;
    QString password;
    QList<int> rights;
    // What the service lets them hold together: the bounds it is built with.
    qint64 bound;
};

OXTCore::COXTMessage *addAccountMessage(const SKind &kind)
{
    auto *account = new COXTAccount;
    account->setLogin(kind.login);
    account->setPassword(kind.password);
    COXTAccessTable *table = COXTAccessTable::createNoAccessTable();
    QMap<int, bool> values;
    for (int right : kind.rights)
        values.insert(right, true);
    table->setValues(values);
    account->setAccessTable(table);
    return createAddUserMessage(account);
}

// One kind against a service of its own; false when its peak passed the bound.
bool runKind(const SKind &kind, int seconds, bool &failed)
{
    CServiceProcess service;
    if (!service.start()) {
        std::fprintf(stderr, "the service did not start:\n%s\n", qPrintable(service.log()));
        failed = true;
        return false;
    }
    const qint64 pid = service.processId();
    if (!kind.login.isEmpty()) {
        CClientConversation admin(service.clientsPort());
        admin.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
        if (!admin.waitFor(3, kHangMs)) {
            failed = true;
            return false;
        }
        admin.send(addAccountMessage(kind));
        if (!admin.waitFor(MsgAddUser, kHangMs)) {
            failed = true;
            return false;
        }
    }
    (void)OXTTest::waitFor([] { return false; }, 2000);
    const qint64 baseline = statusBytes(pid, "VmRSS:");
    resetPeak(pid);

    const QString run = QStringLiteral("127.%1.%2.")
                            .arg(QRandomGenerator::global()->bounded(1, 255))
                            .arg(QRandomGenerator::global()->bounded(1, 255));
    std::vector<std::unique_ptr<CPeer>> peers;
    for (int i = 0; i < kind.connections; ++i) {
        const QString address = kind.login.isEmpty() ? run + QString::number(1 + i % 8) : QString();
        peers.push_back(std::make_unique<CPeer>(service.clientsPort(), address, kind.login, kind.password));
    }
    qint64 peak = baseline;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < seconds * 1000) {
        (void)OXTTest::waitFor([] { return false; }, 100);
        peak = qMax(peak, statusBytes(pid, "VmRSS:"));
    }
    const qint64 kernelPeak = statusBytes(pid, "VmHWM:");
    int closed = 0;
    qint64 sent = 0;
    for (auto &peer : peers) {
        closed += peer->closings;
        sent += peer->sentInAll;
        peer->stop();
    }
    (void)OXTTest::waitFor([] { return false; }, 5000);
    const qint64 after = statusBytes(pid, "VmRSS:");
    const qint64 grown = qMax(peak, kernelPeak) - baseline;
    const bool holds = grown <= kind.bound + kMarginBytes;
    const QString verdict = holds ? QStringLiteral("within the bound and the margin")
                                  : QStringLiteral("past the bound by %1 MB, more than the margin")
                                        .arg(mb(grown - kind.bound), 0, 'f', 1);
    std::printf("  %d %s (bound %.1f MB in all): before %.1f MB, peak %.1f MB (kernel's peak %.1f MB), grown by "
                "%.1f MB: %s; 5 s after %.1f MB (+%.1f MB); closed %d times, %.0f MB handed to the system to send\n",
                kind.connections, kind.description, mb(kind.bound), mb(baseline), mb(peak), mb(kernelPeak), mb(grown),
                qPrintable(verdict), mb(after), mb(after - baseline), closed, mb(sent));
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("BENCH_SHOW_LOG")) {
        QFile log(service.mainLogPath());
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray &line : log.readAll().split('\n'))
                if (line.contains("closed") || line.contains("ogin"))
                    std::printf("%s\n", line.left(300).constData());
    }
    failed = failed || service.stop() != 0;
    return holds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 20;
    // The service's own bounds (SReceiveBounds' defaults).
    const QList<SKind> kinds{
        {"withoutlogin", "connections without a login", 64, QString(), QString(), {}, 256 * 1024},
        {"rightless", "logged-in connections of an account without rights", 10, QStringLiteral("rightless"),
         QStringLiteral("nothing"), {}, 8 * 1024 * 1024},
        {"uploading", "logged-in connections of an account that may upload", 64, QStringLiteral("uploading"),
         QStringLiteral("files"), {OperationLoadData}, 128 * 1024 * 1024},
    };
    const QByteArray only = qgetenv("BENCH_ONLY");
    std::printf("bench_unendedframes: unended frames for %d s a kind; a peak may pass its bound by %.1f MB\n",
                seconds, mb(kMarginBytes));
    bool failed = false;
    bool allHold = true;
    for (const SKind &kind : kinds) {
        if (!only.isEmpty() && only != kind.name)
            continue;
        allHold = runKind(kind, seconds, failed) && allHold;
    }
    if (failed)
        return 4;
    return allHold ? 0 : 5;
}
