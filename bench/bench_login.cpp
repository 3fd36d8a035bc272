// A login to a service whose project holds 20 000 KVT-80 model 14 devices of
// 8 channels, on loopback to the real dispatcher in this process: how long the
// project's lock is closed to its writers while the login is answered, how
// long another manager, logged in already, waits for the answer to each of
// its requests meanwhile, and the login's whole time, for the administrator
// (whose scope prunes nothing) and for an account of a subdivision holding a
// tenth of the devices. The baseline is one compact text of the project
// written under the read lock, in the same run. The clients take frames as
// large as the manager does: at 100 000 devices the administrator's answer is
// about 600 MB (goals: the login at most 1.5 times the baseline, the
// process's peak memory at most 10 times the answer, the lock at most 50 ms).
//
//   bench_login [devices] [runs]     (bench_login 100000 1: the large row)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "benchdevices.h"
#include "benchmemory.h"
#include "dispatcher/serverdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/archivestateholder.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/corefunctions.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"
#include "dispatcher/serverreplyfactory.h"
#include "transport/clientinteractionmanager.h"
#include "transport/interaction.h"

using namespace OXTCore;
using namespace OXTServer;

namespace {

constexpr int kChannels = 8;
constexpr int kHashIterations = 1000;
constexpr int kScopeShare = 10;  // one device in ten lies in the scoped account's subdivision
constexpr qint64 kAnswerMs = 300000;

COXTAccount *newAccount(const QString &login, COXTAccessTable *rights, const QUuid &subdivisionGuid)
{
    const QString digest = hashLoginDigest(sha1Hash(login), kHashIterations);
    return COXTAccount::create(login, digest, AccountTypeCustom, rights, subdivisionGuid, QString());
}

// The scoped account's subdivision. The watcher's holds no device.
QUuid installProject(int devices)
{
    COXTSystem *system = COXTSystem::createDefault();
    COXTSubdivision *top = system->stuffHolder()->subdivisions().first();
    auto *crew = new COXTSubdivision;
    crew->setName(QStringLiteral("Crew"));
    top->insertSubdivision(crew);
    auto *watch = new COXTSubdivision;
    watch->setName(QStringLiteral("Watch"));
    top->insertSubdivision(watch);
    for (int i = 0; i < devices; ++i)
        {
        COXTDevice *device = OXTBench::newBenchDevice(i, kChannels);
        device->setSubDivisionGuid(i % kScopeShare ? top->objectGuid() : crew->objectGuid());
        system->deviceHolder()->insertDevice(device);
    }
    auto *accounts = new COXTAccountHolder;
    accounts->insertUserDefinedAccount(newAccount(QStringLiteral("chief"), COXTAccessTable::createFullAccessTable(),
                                                  QUuid()));
    accounts->insertUserDefinedAccount(newAccount(QStringLiteral("crew"), COXTAccessTable::createFullAccessTable(),
                                                  crew->objectGuid()));
    accounts->insertUserDefinedAccount(newAccount(QStringLiteral("watcher"), COXTAccessTable::createFullAccessTable(),
                                                  watch->objectGuid()));
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    data->setAccountHolder(accounts);
    data->setSystem(system);
    data->setServerSettings(new COXTServerSettings);
    data->setArchiveStateHolder(new COXTArchiveStateHolder);
    return crew->objectGuid();
}

// Waits for the thread's next events, 5 ms at most: the waiting threads
// leave the processors to the service's.
void waitForEvents()
{
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(5);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A writer that takes the project's lock again and again while it runs, and
// keeps the longest it had to wait for it.
class CLockProbe
{
public:
    void start()
    {
        m_running = true;
        m_longestNs = 0;
        m_thread.reset(QThread::create([this] {
            QElapsedTimer clock;
            while (m_running) {
                clock.start();
                CServerSharedDataStorage::lock()->lockForWrite();
                const qint64 waited = clock.nsecsElapsed();
                CServerSharedDataStorage::lock()->unlock();
                m_longestNs = std::max<qint64>(m_longestNs, waited);
                QThread::usleep(500);
            }
        }));
        m_thread->start();
    }
    qint64 stop()
    {
        m_running = false;
        m_thread->wait();
        return m_longestNs;
    }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<qint64> m_longestNs{0};
};

// Another manager in a thread of its own: logged in before, it asks the
// service whether it answers, again and again, and keeps the longest it
// waited for an answer while it ran.
class CAnswerProbe
{
public:
    explicit CAnswerProbe(quint16 port)
        : m_port(port)
    {
    }
    // False when the watcher could not log in.
    bool start()
    {
        m_running = true;
        m_longestNs = 0;
        m_measuring = false;
        m_clock.start();
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
        // The dispatcher lives in this thread: it answers the login meanwhile.
        while (!m_ready && !m_failed)
            waitForEvents();
        return !m_failed;
    }
    // The waits count from here, a request asked before as if asked now.
    void measure()
    {
        m_longestNs = 0;
        m_measuredFrom = m_clock.nsecsElapsed();
        m_measuring = true;
    }
    // A request still unanswered counts with its wait so far.
    qint64 longestNs()
    {
        m_measuring = false;
        const qint64 asked = m_askedAt;
        qint64 longest = m_longestNs;
        if (asked >= 0)
            longest = std::max(longest, m_clock.nsecsElapsed() - std::max(asked, m_measuredFrom.load()));
        return longest;
    }
    void stop()
    {
        m_running = false;
        if (m_thread)
            m_thread->wait();
    }

private:
    void run()
    {
        QTcpSocket socket;
        auto *interaction = new CInteraction(&socket, &socket);
        bool identified = false;
        int answers = 0;
        QObject::connect(interaction, &CInteraction::signalCommandReceived, &socket,
                         [&](const QUuid &, const QByteArray &data) {
                             COXTMessage *message = COXTMessage::decode(data);
                             if (message && message->messageType() == MsgIdentifyClient)
                                 identified = true;
                             if (message && message->messageType() == MsgClientIdentification)
                                 ++answers;
                             delete message;
                         });
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(10000)) {
            m_failed = true;
            return;
        }
        COXTMessage *login = createLoginMessage(QStringLiteral("watcher"), sha1Hash(QStringLiteral("watcher")));
        interaction->sendCommand(objectToJson(login));
        delete login;
        QElapsedTimer clock;
        clock.start();
        while (!identified && clock.elapsed() < kAnswerMs)
            waitForEvents();
        if (!identified) {
            m_failed = true;
            return;
        }
        m_ready = true;
        COXTMessage *ask = createIdentificationRequestMessage();
        const QByteArray request = objectToJson(ask);
        delete ask;
        while (m_running) {
            const int before = answers;
            const qint64 asked = m_clock.nsecsElapsed();
            m_askedAt = asked;
            interaction->sendCommand(request);
            while (answers == before && m_running)
                waitForEvents();
            m_askedAt = -1;
            if (m_measuring) {
                const qint64 waited = m_clock.nsecsElapsed() - std::max(asked, m_measuredFrom.load());
                m_longestNs = std::max<qint64>(m_longestNs, waited);
            }
            QThread::msleep(2);
        }
        socket.abort();
    }

    quint16 m_port = 0;
    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_measuring{false};
    std::atomic<qint64> m_longestNs{0};
    // Read by both threads; QElapsedTimer's reading is thread-safe once started.
    QElapsedTimer m_clock;
    std::atomic<qint64> m_measuredFrom{0};
    std::atomic<qint64> m_askedAt{-1};
};

struct SLoginRun
{
    qint64 lockNs = -1;
    qint64 answerWaitNs = -1;
    qint64 totalNs = -1;
    int answerBytes = 0;
};

// Logs in on a fresh connection and waits for the identification request
// that follows the answer; only the small messages are decoded. The
// dispatcher runs in another thread.
SLoginRun clientLogin(quint16 port, const QString &login, CAnswerProbe &other)
{
    SLoginRun run;
    QTcpSocket socket;
    auto *interaction = new CInteraction(&socket, &socket);
    // As large a frame as the manager takes from its service.
    interaction->setReceiveLimit(kServiceFrameBytes);
    bool identified = false;
    QObject::connect(interaction, &CInteraction::signalCommandReceived, &socket,
                     [&](const QUuid &, const QByteArray &data) {
                         if (data.size() > (1 << 16)) {
                             run.answerBytes = data.size();
                             return;
                         }
                         COXTMessage *message = COXTMessage::decode(data);
                         if (message && message->messageType() == MsgIdentifyClient)
                             identified = true;
                         delete message;
                     });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return run;
    CLockProbe probe;
    probe.start();
    other.measure();
    QElapsedTimer clock;
    clock.start();
    COXTMessage *request = createLoginMessage(login, sha1Hash(login));
    interaction->sendCommand(objectToJson(request));
    delete request;
    while (!identified && clock.elapsed() < kAnswerMs)
        waitForEvents();
    run.totalNs = clock.nsecsElapsed();
    run.lockNs = probe.stop();
    run.answerWaitNs = other.longestNs();
    if (!identified)
        run.totalNs = -1;
    socket.abort();
    return run;
}

// The client in a thread of its own, as a manager on another machine: the
// dispatcher's thread is not the one that takes the large answer in.
SLoginRun timeLogin(quint16 port, const QString &login, CAnswerProbe &other)
{
    SLoginRun run;
    std::unique_ptr<QThread> client(QThread::create([&] { run = clientLogin(port, login, other); }));
    client->start();
    while (!client->isFinished())
        waitForEvents();
    client->wait();
    return run;
}

qint64 timeProjectText()
{
    QElapsedTimer clock;
    clock.start();
    QReadLocker locker(CServerSharedDataStorage::lock());
    const QByteArray text = objectToJson(CServerSharedDataStorage::instance()->system());
    return text.isEmpty() ? -1 : clock.nsecsElapsed();
}

void printRow(const char *what, QVector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    std::printf("  %-44s %10.1f / %.1f / %.1f ms\n", what, ns.first() / 1e6, ns.at(ns.size() / 2) / 1e6,
                ns.last() / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int devices = args.size() > 1 ? args.at(1).toInt() : 20000;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 3;
    QTemporaryDir dir;
    qputenv("OXT_DATA_DIR", dir.path().toUtf8());
    installProject(devices);

    auto *dispatcher = new CServerDispatcher;
    dispatcher->slotSetCountSocketsForOneThread(1);
    QSignalSpy started(dispatcher, &CServerDispatcher::signalStarted);
    dispatcher->start(QHostAddress::LocalHost, 0);
    if (started.isEmpty() && !started.wait(30000)) {
        std::fprintf(stderr, "the dispatcher did not start\n");
        return 1;
    }
    const quint16 port = quint16(started.first().first().toInt());

    CAnswerProbe other(port);
    if (!other.start()) {
        std::fprintf(stderr, "the other manager did not log in\n");
        return 1;
    }
    std::printf("bench_login: %d devices of %d channels, %d runs\n", devices, kChannels, runs);
    const double projectMb = OXTBench::residentMb();
    std::printf("resident memory with the project loaded: %.1f MB\n", projectMb);
    QVector<qint64> text, chiefLock, chiefWait, chiefTotal, crewLock, crewWait, crewTotal;
    int chiefBytes = 0, crewBytes = 0;
    for (int run = 0; run < runs; ++run) {
        text.append(timeProjectText());
        if (run == 0)
            std::printf("peak resident memory after the baseline's text: %.1f MB\n", OXTBench::peakResidentMb());
        const SLoginRun chief = timeLogin(port, QStringLiteral("chief"), other);
        const SLoginRun crew = timeLogin(port, QStringLiteral("crew"), other);
        if (chief.totalNs < 0 || crew.totalNs < 0) {
            std::fprintf(stderr, "a login was not answered\n");
            return 1;
        }
        chiefLock.append(chief.lockNs);
        chiefWait.append(chief.answerWaitNs);
        chiefTotal.append(chief.totalNs);
        crewLock.append(crew.lockNs);
        crewWait.append(crew.answerWaitNs);
        crewTotal.append(crew.totalNs);
        chiefBytes = chief.answerBytes;
        crewBytes = crew.answerBytes;
        std::printf("  run %d: lock %.1f / %.1f ms, other's wait %.1f / %.1f ms, login %.0f / %.0f ms"
                    " (administrator / subdivision)\n",
                    run + 1, chief.lockNs / 1e6, crew.lockNs / 1e6, chief.answerWaitNs / 1e6, crew.answerWaitNs / 1e6,
                    chief.totalNs / 1e6, crew.totalNs / 1e6);
        std::fflush(stdout);
    }
    std::printf("min / median / max of %d runs:\n", runs);
    printRow("baseline: the project's compact text", text);
    printRow("administrator: writers kept from the lock", chiefLock);
    printRow("administrator: another manager's longest wait", chiefWait);
    printRow("administrator: login answered", chiefTotal);
    printRow("subdivision: writers kept from the lock", crewLock);
    printRow("subdivision: another manager's longest wait", crewWait);
    printRow("subdivision: login answered", crewTotal);
    std::printf("  answer sizes: %.1f MB / %.1f MB (goal: the lock at most 50 ms)\n", chiefBytes / 1e6,
                crewBytes / 1e6);
    OXTBench::printPeakResident("this process, the project and both clients with it");
    // The goals of a large project's login, from the medians.
    std::sort(text.begin(), text.end());
    std::sort(chiefTotal.begin(), chiefTotal.end());
    std::printf("administrator's login / compact text: %.2f (goal at most 1.5); peak memory / answer: %.1f "
                "(goal at most 10)\n",
                double(chiefTotal.at(runs / 2)) / double(text.at(runs / 2)),
                OXTBench::peakResidentMb() * 1024.0 * 1024.0 / double(qMax(1, chiefBytes)));
    other.stop();
    delete dispatcher;
    CServerSharedDataStorage::destroyInstance();
    return 0;
}
