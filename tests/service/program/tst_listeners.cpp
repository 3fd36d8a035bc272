// The real OXTService program's two listeners: a port that something else
// holds when the service starts (the service says so, in its log and its
// journal, tries again on its configured timeout and says when it listens),
// and more instruments dialling in than the service holds.

#include "eventwait.h"
#include "serviceprocess.h"
#include "clientconversation.h"
#include "hangbound.h"
#include "processtasks.h"
#include "silentpeers.h"
#include "model/account.h"
#include "model/accountoperations.h"
#include "model/messagecatalogue.h"

#include "clientconnection.h"
#include "managerburst.h"
#include "dispatcher/serverinteractionmanager.h"
#include "host/serverconfiguration.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QWriteLocker>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace OXTTest;

namespace {

// The retry pause the test configures, far from the listeners' own 60 s.
constexpr int kRetryMs = 2000;

// Sets every member of that name, wherever it is in the configuration.
QJsonValue withMember(const QJsonValue &value, const QString &name, const QJsonValue &replacement)
{
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            array[i] = withMember(array.at(i), name, replacement);
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = it.key() == name ? replacement : withMember(it.value(), name, replacement);
    return object;
}

bool setRetryPauses(const QString &configuration, int ms)
{
    QFile file(configuration);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonValue value = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    const QByteArray before = QJsonDocument(value.toArray()).toJson();
    for (const char *name : {"ClientsTryStartTimeout", "Kvt80TryStartTimeout"})
        value = withMember(value, QLatin1String(name), ms);
    const QByteArray after = QJsonDocument(value.toArray()).toJson();
    if (after == before || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(after) == after.size();
}

// Simulated instruments dialling the instruments' listener, net addresses
// from the first on (the same for all with a span of 1), serials of this run
// alone; a closed one stays away for the test's time.
struct SDialling
{
    SDialling(quint16 port, int count, int firstAddress, quint16 run, int redialMs = 10 * kHangMs,
              int addressSpan = 200)
    {
        for (int i = 0; i < count; ++i) {
            auto instrument = std::make_unique<OXTSim::CSimInstrument>();
            instrument->setAddress(quint32(firstAddress + i % addressSpan));
            instrument->setSerialNumber({14, 7, quint16(i), run});
            auto link =
                std::make_unique<OXTSim::CSimTcpClientLink>(instrument.get(), QStringLiteral("127.0.0.1"), port);
            link->setRedialInterval(redialMs);
            QObject::connect(link.get(), &OXTSim::CSimTcpClientLink::disconnected, [this] { ++closed; });
            link->start();
            instruments.push_back(std::move(instrument));
            links.push_back(std::move(link));
        }
    }
    ~SDialling() { links.clear(); }

    int closed = 0;
    std::vector<std::unique_ptr<OXTSim::CSimInstrument>> instruments;
    std::vector<std::unique_ptr<OXTSim::CSimTcpClientLink>> links;
};

// A model 14 of the subdivision that dials in with that network address.
OXTCore::COXTDevice *dialingDevice(const QUuid &subdivision, quint32 netAddress)
{
    using namespace OXTCore;
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    auto *connection = new COXTKVT80TcpConnectionInfo;
    connection->afterDeserialize();
    connection->setNetAddress(netAddress);
    device->setConnectionInfo(connection);
    return device;
}

// The lines of the service's own log about this port, in order.
QStringList mainLogLines(const CServiceProcess &service, const QString &about)
{
    QFile file(service.mainLogPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.contains(about))
            lines.append(line);
    }
    return lines;
}

// The time stamp the service's log gave the line, by the service's clock.
QDateTime stampOf(const QString &line)
{
    return QDateTime::fromString(line.left(19), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

} // namespace

class tst_Listeners : public QObject
{
    Q_OBJECT

private slots:
    void portsHeldByOthersAreRetriedAndReported_data();
    void portsHeldByOthersAreRetriedAndReported();
    void portZeroTakesAFreePortAndNamesIt();
    void instrumentsPastTheCapAreClosed();
    void connectionsWithoutLoginAreBounded();
    void aLoginGetsInPastAThousandSilentPeers();
    void fortyManagersFromOneAddressAllGetIn();
    void framesBeforeALoginShutNoLoginOut_data();
    void framesBeforeALoginShutNoLoginOut();
    void oneAccountsSessionsLeaveDescriptorsForTheOthers();
    void projectInstrumentsKeepTheirSlots();
    void floodsUnderFewDescriptorsNeverEndTheService_data();
    void floodsUnderFewDescriptorsNeverEndTheService();
};

void tst_Listeners::portsHeldByOthersAreRetriedAndReported_data()
{
    QTest::addColumn<QString>("listener");
    QTest::newRow("clients") << QString::fromLatin1(CServiceProcess::ClientsListenerText);
    QTest::newRow("instruments") << QString::fromLatin1(CServiceProcess::InstrumentListenerText);
}

void tst_Listeners::portsHeldByOthersAreRetriedAndReported()
{
    QFETCH(QString, listener);
    const bool clients = listener == QLatin1String(CServiceProcess::ClientsListenerText);
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    QVERIFY(setRetryPauses(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration")), kRetryMs));

    const quint16 port = clients ? service.clientsPort() : service.kvt80Port();
    auto holder = std::make_unique<QTcpServer>();
    QVERIFY(holder->listen(QHostAddress::Any, port));
    service.setWaitForListeners(false);
    QVERIFY2(service.start(), qPrintable(service.log()));
    const QString cannot = QStringLiteral("CServerManager: %1 cannot listen on port %2 ").arg(listener).arg(port);
    // The journal names the port, the error and the configured pause, twice.
    QVERIFY2(service.waitForLog(cannot + QStringLiteral("(try 2): "), kHangMs), qPrintable(service.log()));
    const QRegularExpression failure(QRegularExpression::escape(cannot)
                                     + QStringLiteral("\\(try 1\\): .+; next try in %1 ms\\n").arg(kRetryMs));
    QVERIFY2(failure.match(service.log()).hasMatch(), qPrintable(service.log()));
    holder.reset();
    const QString listens = QStringLiteral("CServerManager: %1 listens on port %2\n").arg(listener).arg(port);
    QVERIFY2(service.waitForLog(listens, kHangMs), qPrintable(service.log()));
    if (clients)
        QVERIFY(CClientConversation(port).isConnected());

    // The log has the same lines; its stamps show the pause between the
    // tries as the service's clock saw it. The log is shared with every run
    // of the day, and an earlier one may have had this port: this run's
    // tries are those after the line of its first start, which listened.
    const QString listened = listens.trimmed();
    QStringList lines;
    for (const QString &line : mainLogLines(service, QStringLiteral(" on port %1").arg(port))) {
        if (line.contains(cannot) || line.endsWith(listened))
            lines.append(line);
    }
    const QString shown = lines.join(QLatin1Char('\n'));
    QVERIFY2(!lines.isEmpty() && lines.last().endsWith(listened), qPrintable(shown));
    int first = lines.size() - 1;
    while (first > 0 && lines.at(first - 1).contains(cannot))
        --first;
    QVERIFY2(first > 0, qPrintable(shown));
    const QStringList tries = lines.mid(first, lines.size() - 1 - first);
    QVERIFY2(tries.size() >= 2, qPrintable(shown));
    for (int i = 0; i < tries.size(); ++i)
        QVERIFY2(tries.at(i).contains(cannot + QStringLiteral("(try %1): ").arg(i + 1)), qPrintable(shown));
    const qint64 pause = stampOf(tries.at(0)).secsTo(stampOf(tries.at(1)));
    // A second of the stamps' rounding either way; far below the 60 s the
    // listeners wait when the configured pause does not reach them.
    QVERIFY2(pause >= kRetryMs / 1000 - 1 && pause < 30, qPrintable(tries.join(QLatin1Char('\n'))));
    QCOMPARE(service.stop(), 0);
}

// OXT_CLIENTS_PORT=0 and OXT_KVT80_PORT=0: the listeners take free ports and
// their lines name them.
void tst_Listeners::portZeroTakesAFreePortAndNamesIt()
{
    CServiceProcess service;
    service.useAnyFreePorts();
    QVERIFY2(service.start(), qPrintable(service.log()));
    QVERIFY(service.clientsPort() != 0);
    QVERIFY(service.kvt80Port() != 0);
    QVERIFY(service.clientsPort() != service.kvt80Port());
    CClientConversation manager(service.clientsPort());
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(manager.waitFor(3, kHangMs));
    QTcpSocket instrument;
    instrument.connectToHost(QHostAddress::LocalHost, service.kvt80Port());
    QVERIFY(instrument.waitForConnected(kHangMs));
    // The service asks who it is.
    QVERIFY(instrument.waitForReadyRead(kHangMs));
    QCOMPARE(instrument.readAll().toHex(), QByteArray("c0ff0100c1"));
    QCOMPARE(service.stop(), 0);
}

// A third of the descriptors the process may open: with 210, 70 instruments.
void tst_Listeners::instrumentsPastTheCapAreClosed()
{
    constexpr int kDescriptors = 210;
    constexpr int kHeld = kDescriptors / 3;
    constexpr int kDialling = kHeld + 8;
    CServiceProcess service;
    service.setLauncher(QStringLiteral("prlimit"), {QStringLiteral("--nofile=%1:%1").arg(kDescriptors)});
    QVERIFY2(service.start(), qPrintable(service.log()));
    CClientConversation manager(service.clientsPort());
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(manager.waitFor(3, kHangMs));

    // Serials of this run alone: the log beside the program is shared.
    const quint16 run = quint16(QRandomGenerator::global()->bounded(0x1000, 0xF000));
    SDialling dialling(service.kvt80Port(), kDialling, 1, run);
    const int &closed = dialling.closed;
    // Each is asked who it is; those past the cap are closed once they say.
    OXT_TRY_COMPARE_WITH_TIMEOUT(manager.countOf(34), kHeld, kHangMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(closed, kDialling - kHeld, kHangMs);
    QTest::qWait(500);
    QCOMPARE(manager.countOf(34), kHeld);
    const QString serialPart = QStringLiteral("%1").arg(run, 4, 16, QLatin1Char('0'));
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        !mainLogLines(service, QStringLiteral("%1 instruments the project does not name are connected, the most "
                                              "served for them; instrument %2")
                                   .arg(kHeld)
                                   .arg(serialPart))
             .isEmpty(),
        kHangMs);
    // The service goes on serving.
    CClientConversation other(service.clientsPort());
    other.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(other.waitFor(3, kHangMs));
    dialling.links.clear();
    QCOMPARE(service.stop(), 0);
}

// The descriptors serve 70 instruments; the project names 60 by address.
// Strays dialling first get what the project leaves (at least 16), the
// project's 60 are all served after them, past the descriptors' 70, and so
// is an instrument whose device is added while the service runs.
void tst_Listeners::projectInstrumentsKeepTheirSlots()
{
    constexpr int kDescriptors = 210;
    constexpr int kConfigured = 60;
    constexpr int kStraySlots = 16;
    constexpr int kStrays = 30;
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    const QString configuration = service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    QVERIFY(OXTServer::loadConfiguration(configuration));
    QUuid subdivision;
    {
        using namespace OXTCore;
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTSystem *system = CServerSharedDataStorage::instance()->system();
        QVERIFY(system && !system->stuffHolder()->subdivisions().isEmpty());
        subdivision = system->stuffHolder()->subdivisions().first()->objectGuid();
        for (int i = 0; i < kConfigured; ++i)
            system->deviceHolder()->insertDevice(dialingDevice(subdivision, quint32(1 + i)));
    }
    QVERIFY(OXTServer::saveConfiguration(configuration));
    OXTCore::CServerSharedDataStorage::destroyInstance();

    service.setLauncher(QStringLiteral("prlimit"), {QStringLiteral("--nofile=%1:%1").arg(kDescriptors)});
    QVERIFY2(service.start(), qPrintable(service.log()));
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        !mainLogLines(service, QStringLiteral("Instruments the project does not name served at most: %1 (%2 in the "
                                              "project, always served; descriptors: %3)")
                                   .arg(kStraySlots)
                                   .arg(kConfigured)
                                   .arg(kDescriptors))
             .isEmpty(),
        kHangMs);
    CClientConversation manager(service.clientsPort());
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(manager.waitFor(3, kHangMs));
    // Serials of this run alone, one range for each group.
    const quint16 run = quint16(QRandomGenerator::global()->bounded(0x1000, 0xF000));
    SDialling strays(service.kvt80Port(), kStrays, 150, run);
    OXT_TRY_COMPARE_WITH_TIMEOUT(strays.closed, kStrays - kStraySlots, kHangMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(manager.countOf(34), kStraySlots, kHangMs);
    SDialling project(service.kvt80Port(), kConfigured, 1, quint16(run + 1));
    OXT_TRY_COMPARE_WITH_TIMEOUT(manager.countOf(34), kStraySlots + kConfigured, kHangMs);

    // A device added now: its instrument is served too, however many strays wait.
    manager.send(OXTCore::createAddDeviceMessage(dialingDevice(subdivision, quint32(kConfigured + 1))));
    QVERIFY(manager.waitFor(OXTCore::MsgAddDevice, kHangMs));
    SDialling more(service.kvt80Port(), kStrays, 300, quint16(run + 2));
    OXT_TRY_COMPARE_WITH_TIMEOUT(more.closed, kStrays, kHangMs);
    // Redials soon: an instrument the listener did not know a moment ago is
    // looked for in the project again after 0.1 s at most.
    SDialling added(service.kvt80Port(), 1, kConfigured + 1, quint16(run + 3), 200);
    OXT_TRY_COMPARE_WITH_TIMEOUT(manager.countOf(34), kStraySlots + kConfigured + 1, kHangMs);
    QTest::qWait(500);
    QCOMPARE(project.closed, 0);
    QCOMPARE(manager.countOf(34), kStraySlots + kConfigured + 1);
    strays.links.clear();
    project.links.clear();
    more.links.clear();
    added.links.clear();
    QCOMPARE(service.stop(), 0);
}

namespace {

// A connection to the clients port from its own loopback address.
std::unique_ptr<QTcpSocket> connectFrom(const QString &address, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(QHostAddress(address)))
        return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(kHangMs))
        return nullptr;
    return socket;
}

int connectedCount(const std::vector<std::unique_ptr<QTcpSocket>> &sockets)
{
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [](const std::unique_ptr<QTcpSocket> &socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    }));
}

} // namespace

// With 12 connections without login in all and 8 per address, 6 s for one
// that has sent nothing valid and 12 s for one logging in: the ninth silent
// connection of an address closes the oldest of them once they are past
// their grace, a connection past the 12 closes the oldest silent one of any
// address, and only a connection past the caps while every other has sent
// a login frame is refused. Those that sent nothing, or a start byte and
// junk, are closed after 6 s, those that sent a login frame after 12 s; a
// manager logs in meanwhile. The log says which and why. The steps up to the silent
// ones' closing take a good part of a second, and several on a loaded
// machine: the time-outs leave them room past the grace.
void tst_Listeners::connectionsWithoutLoginAreBounded()
{
    constexpr int kLoginSeconds = 12;
    constexpr int kSilentSeconds = 6;
    constexpr int kPerAddress = 8;
    constexpr int kInAll = 12;
    CServiceProcess service;
    QVERIFY(QDir().mkpath(service.serviceFolder(QStringLiteral("Configurations"))));
    {
        QSettings bounds(service.serviceFolder(QStringLiteral("Configurations/Listeners.ini")), QSettings::IniFormat);
        bounds.setValue(QStringLiteral("Clients/LoginTimeout"), kLoginSeconds);
        bounds.setValue(QStringLiteral("Clients/SilentTimeout"), kSilentSeconds);
        bounds.setValue(QStringLiteral("Clients/MaxWithoutLogin"), kInAll);
        bounds.setValue(QStringLiteral("Clients/MaxWithoutLoginPerAddress"), kPerAddress);
    }
    QVERIFY2(service.start(), qPrintable(service.log()));
    // Addresses of this run alone: the log beside the program is shared.
    const QString run = QStringLiteral("127.%1.%2.")
                            .arg(QRandomGenerator::global()->bounded(1, 255))
                            .arg(QRandomGenerator::global()->bounded(1, 255));
    const QString silent = run + QLatin1Char('1');
    const QString talking = run + QLatin1Char('2');
    const QString junk = run + QLatin1Char('3');
    std::vector<std::unique_ptr<QTcpSocket>> silentOnes;
    for (int i = 0; i < kPerAddress + 2; ++i) {
        // Those of the address's cap are silent past their grace when more come.
        if (i == kPerAddress)
            QTest::qWait(OXTServer::SLoginBounds().youngGraceMs + 100);
        std::unique_ptr<QTcpSocket> socket = connectFrom(silent, service.clientsPort());
        QVERIFY(socket);
        // One after the other, as fast as they connect: the service counts
        // those it has taken in and not yet announced as well.
        silentOnes.push_back(std::move(socket));
    }
    // The two oldest made room for the two newest.
    OXT_TRY_VERIFY_WITH_TIMEOUT(silentOnes.at(0)->state() == QAbstractSocket::UnconnectedState
                                    && silentOnes.at(1)->state() == QAbstractSocket::UnconnectedState,
                                kHangMs);
    for (std::size_t i = 2; i < silentOnes.size(); ++i)
        QCOMPARE(silentOnes.at(i)->state(), QAbstractSocket::ConnectedState);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!mainLogLines(service, QStringLiteral("from %1 closed: the oldest of those that sent "
                                                                      "nothing, for a new one from %1")
                                                           .arg(silent))
                                     .isEmpty(),
                                kHangMs);

    // Four that send a frame (a login that does not match): they are logging in.
    std::vector<std::unique_ptr<QTcpSocket>> talkers;
    std::vector<std::unique_ptr<OXTCore::CInteraction>> talks;
    const QByteArray wrongLogin = OXTCore::objectToJson(
        std::unique_ptr<OXTCore::COXTMessage>(
            OXTCore::createLoginMessage(QStringLiteral("nobody"), OXTCore::sha1Hash(QString())))
            .get());
    // A talker that the service acknowledged, when it waits for it.
    const auto talk = [&](bool acknowledged) {
        std::unique_ptr<QTcpSocket> socket = connectFrom(talking, service.clientsPort());
        if (!socket)
            return false;
        auto interaction = std::make_unique<OXTCore::CInteraction>(socket.get());
        interaction->sendCommand(wrongLogin);
        const bool ok = !acknowledged || OXTTest::waitFor([&] { return !interaction->hasPendingPacket(); }, kHangMs);
        talkers.push_back(std::move(socket));
        talks.push_back(std::move(interaction));
        return ok;
    };
    for (int i = 0; i < 4; ++i)
        QVERIFY(talk(true));
    QElapsedTimer talkersSince;
    talkersSince.start();
    // Twelve wait now: a junk one from a third address closes the oldest silent one.
    std::unique_ptr<QTcpSocket> junky = connectFrom(junk, service.clientsPort());
    QVERIFY(junky);
    junky->write(QByteArray("\xc0 no frame at all"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(silentOnes.at(2)->state(), QAbstractSocket::UnconnectedState, kHangMs);
    QTest::qWait(100);
    QCOMPARE(connectedCount(silentOnes), kPerAddress - 1);
    QCOMPARE(connectedCount(talkers), 4);
    QCOMPARE(junky->state(), QAbstractSocket::ConnectedState);
    // Eight talkers of one address: the fifth of them closes a silent one, the ninth is refused.
    for (int i = 4; i < kPerAddress + 1; ++i)
        QVERIFY(talk(i < kPerAddress));
    OXT_TRY_COMPARE_WITH_TIMEOUT(talkers.back()->state(), QAbstractSocket::UnconnectedState, kHangMs);
    QCOMPARE(connectedCount(talkers), kPerAddress);

    // The manager gets in past the full caps.
    CClientConversation manager(service.clientsPort());
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(manager.waitFor(3, kHangMs));

    // The silent ones and the junk go after 4 s, the talkers after 12. Each
    // closing's line is read as soon as it is made: the log is shared with
    // every service the suite runs, and trimmed at its bound while they write.
    const QString noFrame = QStringLiteral(" closed: no frame within %1 s").arg(kSilentSeconds);
    const QString noLogin = QStringLiteral(" closed: no login within %1 s").arg(kLoginSeconds);
    OXT_TRY_VERIFY_WITH_TIMEOUT(connectedCount(silentOnes) == 0 && junky->state() == QAbstractSocket::UnconnectedState,
                                kHangMs + kSilentSeconds * 1000);
    QVERIFY2(talkersSince.elapsed() < kLoginSeconds * 1000, qPrintable(QString::number(talkersSince.elapsed())));
    QCOMPARE(connectedCount(talkers), kPerAddress);
    OXT_TRY_COMPARE_WITH_TIMEOUT(mainLogLines(service, QStringLiteral("from %1%2").arg(junk, noFrame)).size(), 1,
                                 kHangMs);
    // The silent ones not closed for a newcomer went at their time-out.
    QVERIFY(!mainLogLines(service, QStringLiteral("from %1%2").arg(silent, noFrame)).isEmpty());
    OXT_TRY_COMPARE_WITH_TIMEOUT(connectedCount(talkers), 0, kHangMs + kLoginSeconds * 1000);
    QVERIFY2(talkersSince.elapsed() >= (kLoginSeconds - 1) * 1000, qPrintable(QString::number(talkersSince.elapsed())));
    OXT_TRY_COMPARE_WITH_TIMEOUT(mainLogLines(service, QStringLiteral("from %1%2").arg(talking, noLogin)).size(),
                                 kPerAddress, kHangMs);

    // The manager that logged in is still served.
    manager.send(OXTCore::createGetComPortsMessage(QUuid::createUuid()));
    QVERIFY(manager.waitFor(OXTCore::MsgComPorts, kHangMs));
    QCOMPARE(service.stop(), 0);
}

// 1 000 peers from 5 addresses connect, send nothing and connect again as
// soon as they are closed: the slots of connections without a login stay
// full. A manager's correct login gets in within 5 s all the same.
void tst_Listeners::aLoginGetsInPastAThousandSilentPeers()
{
    constexpr int kPeers = 1000;
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    const QString run = QStringLiteral("127.%1.%2.")
                            .arg(QRandomGenerator::global()->bounded(1, 255))
                            .arg(QRandomGenerator::global()->bounded(1, 255));
    QStringList addresses;
    for (int i = 1; i <= 5; ++i)
        addresses.append(run + QString::number(i));
    CSilentPeers peers(addresses, kPeers, service.clientsPort());
    // The slots are full and the peers keep coming.
    OXT_TRY_VERIFY_WITH_TIMEOUT(peers.connects >= 4 * kPeers, 10 * kHangMs);
    const qint64 before = peers.connects;
    QElapsedTimer took;
    took.start();
    CClientConversation manager(service.clientsPort());
    QVERIFY(manager.isConnected());
    const qint64 connectedAfter = took.elapsed();
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    const bool answered = manager.waitFor(3, kHangMs);
    const qint64 elapsed = took.elapsed();
    const qint64 meanwhile = peers.connects - before;
    qInfo("connected after %lld ms, login answered after %lld ms; the peers connected %lld times meanwhile",
          connectedAfter, elapsed, meanwhile);
    QVERIFY(answered);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QVERIFY(meanwhile > 0);
    peers.stop();
    QCOMPARE(service.stop(), 0);
}

// Forty managers behind one address connect at once, as after the
// service's restart, each with the manager's default settings (no
// automatic reconnection): each is still writing its login as the next
// come, and every one is logged in within 5 s, none told of a drop.
void tst_Listeners::fortyManagersFromOneAddressAllGetIn()
{
    using OXTClient::CClientConnection;
    constexpr int kManagers = 40;
    constexpr int kAllInMs = 5000;
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    CManagerBurst managers(service.clientsPort(), kManagers);
    QVERIFY(!managers.connections().front()->autoReconnection());
    QElapsedTimer since;
    since.start();
    managers.connectAll();
    OXT_TRY_COMPARE_WITH_TIMEOUT(managers.countIn(CClientConnection::Connected), kManagers, kHangMs);
    const qint64 took = since.elapsed();
    qInfo("%d managers from one address connected after %lld ms; closed during their login %d times", kManagers,
          took, managers.closesDuringLogin());
    QVERIFY2(took < kAllInMs, qPrintable(QString::number(took)));
    QVERIFY2(managers.errors().isEmpty(), qPrintable(managers.errors().join(QLatin1Char('\n'))));
    managers.disconnectAll();
    OXT_TRY_COMPARE_WITH_TIMEOUT(managers.countIn(CClientConnection::Disconnected), kManagers, kHangMs);
    QCOMPARE(service.stop(), 0);
}

namespace {

enum EFlood { ClaimsOfTheProjectAddress, SilentInstruments, SilentClients, HalfOpenUploads };

// The raw peers of a flood that send nothing.
struct SSilentSockets
{
    SSilentSockets(quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        }
    }
    // Every one connected, or refused.
    bool settled() const
    {
        return std::all_of(sockets.cbegin(), sockets.cend(), [](const std::unique_ptr<QTcpSocket> &socket) {
            return socket->state() == QAbstractSocket::ConnectedState
                   || socket->state() == QAbstractSocket::UnconnectedState;
        });
    }
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
};

// The candidates the service announced and has not withdrawn.
int heldCandidates(const CClientConversation &manager)
{
    return manager.countOf(OXTCore::MsgCandidateAdded) - manager.countOf(OXTCore::MsgCandidateRemoved);
}

bool servedNow(CClientConversation &manager)
{
    const int before = manager.countOf(OXTCore::MsgComPorts);
    manager.send(OXTCore::createGetComPortsMessage(QUuid::createUuid()));
    return OXTTest::waitFor([&] { return manager.countOf(OXTCore::MsgComPorts) > before; }, kHangMs);
}

} // namespace

void tst_Listeners::floodsUnderFewDescriptorsNeverEndTheService_data()
{
    QTest::addColumn<int>("flood");
    QTest::addColumn<bool>("runsShort");
    QTest::newRow("140 instruments claiming the address of the project's device") << int(ClaimsOfTheProjectAddress)
                                                                                 << false;
    QTest::newRow("300 instruments that never answer") << int(SilentInstruments) << true;
    QTest::newRow("300 silent clients that connect again") << int(SilentClients) << false;
    QTest::newRow("100 logins that begin 4 uploads and send one packet of each") << int(HalfOpenUploads) << false;
}

// The service may open 150 descriptors; its project has one device that
// dials in, found by its network address 7. Peers flood one port or the
// other: the service never ends, it keeps serving a manager logged in
// before, and a manager's login after the flood is accepted. A third of the
// descriptors serve identified instruments: the project's address has one
// slot, and the instruments the project does not name get 49. While fewer
// than the reserve are free, new peers are refused, and the log says so.
void tst_Listeners::floodsUnderFewDescriptorsNeverEndTheService()
{
    QFETCH(int, flood);
    QFETCH(bool, runsShort);
    constexpr int kDescriptors = 150;
    constexpr int kStraySlots = kDescriptors / 3 - 1;
    constexpr uint kProjectAddress = 7;
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    const QString configuration = service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    QVERIFY(OXTServer::loadConfiguration(configuration));
    QUuid deviceGuid;
    {
        using namespace OXTCore;
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTSystem *system = CServerSharedDataStorage::instance()->system();
        QVERIFY(system && !system->stuffHolder()->subdivisions().isEmpty());
        COXTDevice *device =
            dialingDevice(system->stuffHolder()->subdivisions().first()->objectGuid(), kProjectAddress);
        deviceGuid = device->objectGuid();
        system->deviceHolder()->insertDevice(device);
    }
    QVERIFY(OXTServer::saveConfiguration(configuration));
    OXTCore::CServerSharedDataStorage::destroyInstance();
    service.setLauncher(QStringLiteral("prlimit"), {QStringLiteral("--nofile=%1:%1").arg(kDescriptors)});
    QVERIFY2(service.start(), qPrintable(service.log()));
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        !mainLogLines(service, QStringLiteral("Instruments the project does not name served at most: %1 (1 in the "
                                              "project, always served; descriptors: %2)")
                                   .arg(kStraySlots)
                                   .arg(kDescriptors))
             .isEmpty(),
        kHangMs);
    const qint64 pid = service.processId();
    CClientConversation manager(service.clientsPort());
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(manager.waitFor(3, kHangMs));
    const QString shortLine = QStringLiteral("CMultiThreadTcpServer: port %1: the service is short of descriptors")
                                  .arg(flood == SilentInstruments ? service.kvt80Port() : service.clientsPort());
    const int shortBefore = mainLogLines(service, shortLine).size();

    switch (EFlood(flood)) {
    case ClaimsOfTheProjectAddress: {
        constexpr int kClaimants = 140;
        const quint16 run = quint16(QRandomGenerator::global()->bounded(0x1000, 0xF000));
        SDialling claims(service.kvt80Port(), kClaimants, int(kProjectAddress), run, 10 * kHangMs, 1);
        // Each one is held or closed, once the service is through with them.
        OXT_TRY_VERIFY_WITH_TIMEOUT(heldCandidates(manager) + claims.closed == kClaimants, 3 * kHangMs);
        qInfo("%d of %d held, %d closed", heldCandidates(manager), kClaimants, claims.closed);
        QVERIFY2(heldCandidates(manager) <= 1 + kStraySlots, qPrintable(QString::number(heldCandidates(manager))));
        QVERIFY(servedNow(manager));
        claims.links.clear();
        break;
    }
    case SilentInstruments: {
        SSilentSockets silent(service.kvt80Port(), 300);
        OXT_TRY_VERIFY_WITH_TIMEOUT(silent.settled(), 3 * kHangMs);
        QCOMPARE(service.processId(), pid);
        QVERIFY(servedNow(manager));
        OXT_TRY_VERIFY_WITH_TIMEOUT(mainLogLines(service, shortLine).size() > shortBefore, kHangMs);
        break;
    }
    case SilentClients: {
        const QString run = QStringLiteral("127.%1.%2.")
                                .arg(QRandomGenerator::global()->bounded(1, 255))
                                .arg(QRandomGenerator::global()->bounded(1, 255));
        CSilentPeers peers({run + QLatin1Char('1'), run + QLatin1Char('2')}, 300, service.clientsPort());
        OXT_TRY_VERIFY_WITH_TIMEOUT(peers.connects >= 1000, 6 * kHangMs);
        QVERIFY(servedNow(manager));
        peers.stop();
        break;
    }
    case HalfOpenUploads: {
        auto *uploader = new OXTCore::COXTAccount;
        uploader->setLogin(QStringLiteral("uploader"));
        uploader->setPassword(QStringLiteral("pw"));
        OXTCore::COXTAccessTable *rights = OXTCore::COXTAccessTable::createNoAccessTable();
        rights->setValues({{OXTCore::OperationLoadData, true}});
        uploader->setAccessTable(rights);
        manager.send(OXTCore::createAddUserMessage(uploader));
        QVERIFY(manager.waitFor(OXTCore::MsgAddUser, kHangMs));
        std::vector<std::unique_ptr<CClientConversation>> uploaders;
        int loggedIn = 0;
        uint uploadId = 1;
        for (int i = 0; i < 100; ++i) {
            auto client = std::make_unique<CClientConversation>(service.clientsPort());
            if (!client->isConnected())
                continue;
            client->login(QStringLiteral("uploader"), QStringLiteral("pw"));
            const bool answered = OXTTest::waitFor(
                [&] { return client->first(3) || client->first(2) || !client->isOpen(); }, kHangMs);
            if (!answered || !client->first(3))
                continue;
            ++loggedIn;
            for (int b = 0; b < 4; ++b, ++uploadId) {
                client->send(OXTCore::createUploadBeginMessage(uploadId, 3, deviceGuid,
                                                               QStringLiteral("half-%1.oxt3").arg(uploadId)));
                client->send(OXTCore::createUploadOxt3PacketMessage(uploadId, 0, QByteArray(100 * 1024, 'x')));
            }
            uploaders.push_back(std::move(client));
        }
        qInfo("%d of 100 logged in; %d threads, %d descriptors", loggedIn, threadNames(pid).size(),
              openDescriptors(pid));
        QVERIFY(loggedIn > 0);
        QVERIFY(servedNow(manager));
        break;
    }
    }
    if (runsShort)
        QVERIFY(mainLogLines(service, shortLine).size() > shortBefore);
    QCOMPARE(service.processId(), pid);

    // The flood is over: a manager gets in. While the service is still short
    // of descriptors it may close the connection at once; then it is tried
    // again. A connection it keeps is answered, however long the login takes
    // on a loaded machine. Each try is a login of its own: the wait looks at
    // its outcome once, and a try after the one answered is never made.
    std::unique_ptr<CClientConversation> after;
    int closedTries = 0;
    const auto loggedIn = [&] {
        after = std::make_unique<CClientConversation>(service.clientsPort());
        after->login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
        (void)OXTTest::waitFor([&] { return after->first(3) || !after->isOpen(); }, kHangMs);
        closedTries += after->first(3) ? 0 : 1;
        return after->first(3) != nullptr;
    };
    QVERIFY2(OXTTest::waitFor(loggedIn, 3 * kHangMs),
             qPrintable(QStringLiteral("%1 tries closed by the service").arg(closedTries)));
    QVERIFY(servedNow(manager));
    QCOMPARE(service.stop(), 0);
}

namespace {

// Peers that connect from their addresses, each send one frame and wait for
// its acknowledgement, and never log in; a peer the service closes connects
// again at once and does the same.
class CFramingPeers : public QObject
{
public:
    CFramingPeers(const QStringList &addresses, int count, quint16 port, const QByteArray &frame)
        : m_port(port)
        , m_frame(frame)
    {
        for (int i = 0; i < count; ++i) {
            auto peer = std::make_unique<SPeer>();
            peer->from = QHostAddress(addresses.at(i % addresses.size()));
            SPeer *raw = peer.get();
            connect(&raw->socket, &QAbstractSocket::connected, this, [this, raw] {
                raw->interaction = std::make_unique<OXTCore::CInteraction>(&raw->socket);
                raw->interaction->sendCommand(m_frame);
            });
            connect(&raw->socket, &QAbstractSocket::disconnected, this, [this, raw] { redialSoon(raw); });
            connect(&raw->socket, &QAbstractSocket::errorOccurred, this, [this, raw] {
                if (raw->socket.state() == QAbstractSocket::UnconnectedState)
                    redialSoon(raw);
            });
            m_peers.push_back(std::move(peer));
            dial(raw);
        }
    }
    ~CFramingPeers() override { stop(); }

    // Each has had its frame acknowledged at least once.
    bool allAcknowledged()
    {
        return std::all_of(m_peers.begin(), m_peers.end(), [](const std::unique_ptr<SPeer> &peer) {
            peer->acknowledged = peer->acknowledged || acknowledgedNow(*peer);
            return peer->acknowledged;
        });
    }
    // Those connected now whose frame the service acknowledged.
    int holding() const
    {
        return int(std::count_if(m_peers.cbegin(), m_peers.cend(),
                                 [](const std::unique_ptr<SPeer> &peer) { return acknowledgedNow(*peer); }));
    }
    void stop()
    {
        m_stopped = true;
        for (auto &peer : m_peers) {
            peer->interaction.reset();
            peer->socket.abort();
        }
    }

private:
    struct SPeer
    {
        QHostAddress from;
        QTcpSocket socket;
        std::unique_ptr<OXTCore::CInteraction> interaction;
        bool acknowledged = false;
    };

    static bool acknowledgedNow(const SPeer &peer)
    {
        return peer.socket.state() == QAbstractSocket::ConnectedState && peer.interaction
               && !peer.interaction->hasPendingPacket();
    }
    // Out of the socket's own signal, which its conversation may still be in.
    void redialSoon(SPeer *peer)
    {
        QMetaObject::invokeMethod(this, [this, peer] { dial(peer); }, Qt::QueuedConnection);
    }
    void dial(SPeer *peer)
    {
        if (m_stopped || peer->socket.state() != QAbstractSocket::UnconnectedState)
            return;
        peer->interaction.reset();
        peer->socket.bind(peer->from);
        peer->socket.connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port = 0;
    QByteArray m_frame;
    bool m_stopped = false;
    std::vector<std::unique_ptr<SPeer>> m_peers;
};

enum EFrameBeforeLogin { RequestBeforeLogin, NoMessage, RefusedLogin };

// The frame a peer sends before any login: a request the service refuses
// before a login, acknowledged all the same, bytes that hold no message, or
// a login of an account that does not exist.
QByteArray frameBeforeLogin(EFrameBeforeLogin kind)
{
    if (kind == NoMessage)
        return QByteArrayLiteral("xyz");
    const std::unique_ptr<OXTCore::COXTMessage> message(
        kind == RefusedLogin ? OXTCore::createLoginMessage(QStringLiteral("nobody"), OXTCore::sha1Hash(QString()))
                             : OXTCore::createGetArchiveCodesMessage(1, QDate(2024, 5, 1), QDate(2024, 5, 2)));
    return OXTCore::objectToJson(message.get());
}

} // namespace

void tst_Listeners::framesBeforeALoginShutNoLoginOut_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("fromAFloodingAddress");
    QTest::newRow("1 address x 64, one acknowledged code-29 frame each") << 1 << int(RequestBeforeLogin) << true;
    QTest::newRow("4 addresses x 16, the same") << 4 << int(RequestBeforeLogin) << true;
    QTest::newRow("1 address x 64, one frame holding no message") << 1 << int(NoMessage) << true;
    // An address whose logins keep failing has each of its next ones wait.
    QTest::newRow("1 address x 64, one refused login each") << 1 << int(RefusedLogin) << false;
}

// 64 peers, as many as the service holds without a login, each send one
// valid frame and keep their connections, connecting again when closed.
// Only a login frame earns a connection the login's time and keeps it from
// making room, and what one address holds past its cap goes first, logins
// or not: a manager from another address is logged in at its first try
// within 1 s, and one from an address that floods with frames that are no
// login within 5 s.
void tst_Listeners::framesBeforeALoginShutNoLoginOut()
{
    QFETCH(int, addresses);
    QFETCH(int, frame);
    QFETCH(bool, fromAFloodingAddress);
    constexpr int kFlood = 64;
    constexpr qint64 kOtherAddressMs = 1000;
    constexpr qint64 kFloodingAddressMs = 5000;
    QCOMPARE(OXTServer::SLoginBounds().maxWithoutLogin, kFlood);
    CServiceProcess service;
    // The flood's connections are not closed for their silence while the row runs.
    QVERIFY(QDir().mkpath(service.serviceFolder(QStringLiteral("Configurations"))));
    {
        QSettings bounds(service.serviceFolder(QStringLiteral("Configurations/Listeners.ini")), QSettings::IniFormat);
        bounds.setValue(QStringLiteral("Clients/SilentTimeout"), OXTServer::SLoginBounds().loginTimeoutMs / 1000);
    }
    QVERIFY2(service.start(), qPrintable(service.log()));
    CClientConversation manager(service.clientsPort());
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(manager.waitFor(3, kHangMs));
    const QString run = QStringLiteral("127.%1.%2.")
                            .arg(QRandomGenerator::global()->bounded(1, 255))
                            .arg(QRandomGenerator::global()->bounded(1, 255));
    QStringList flooding;
    for (int i = 1; i <= addresses; ++i)
        flooding.append(run + QString::number(i));
    CFramingPeers flood(flooding, kFlood, service.clientsPort(), frameBeforeLogin(EFrameBeforeLogin(frame)));
    OXT_TRY_VERIFY_WITH_TIMEOUT(flood.allAcknowledged(), 3 * kHangMs);
    // Those of the flood are past their grace.
    QTest::qWait(OXTServer::SLoginBounds().youngGraceMs + 200);
    const int held = flood.holding();

    // Each try is a login of its own, looked at once, with the answer or the close awaited.
    QElapsedTimer took;
    const auto loggedInFrom = [&](const QString &address) {
        CClientConversation login(service.clientsPort(), QHostAddress(address));
        login.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
        (void)OXTTest::waitFor([&] { return login.first(3) || !login.isOpen(); }, kHangMs);
        return login.first(3) != nullptr;
    };
    took.start();
    const bool otherIn = loggedInFrom(run + QStringLiteral("200"));
    const qint64 otherMs = took.elapsed();
    qInfo("the flood held %d; another address logged in after %lld ms (%s)", held, otherMs, otherIn ? "in" : "closed");
    QVERIFY2(otherIn, "another address's login was closed");
    QVERIFY2(otherMs < kOtherAddressMs, qPrintable(QString::number(otherMs)));
    if (fromAFloodingAddress) {
        int tries = 0;
        took.restart();
        const bool floodingIn = OXTTest::waitFor(
            [&] {
                ++tries;
                return loggedInFrom(flooding.first());
            },
            kHangMs);
        const qint64 floodingMs = took.elapsed();
        qInfo("a flooding address logged in after %lld ms and %d tries (%s)", floodingMs, tries,
              floodingIn ? "in" : "not in");
        QVERIFY2(floodingIn, qPrintable(QStringLiteral("%1 tries closed").arg(tries)));
        QVERIFY2(floodingMs < kFloodingAddressMs, qPrintable(QString::number(floodingMs)));
    }
    QVERIFY(servedNow(manager));
    flood.stop();
    QCOMPARE(service.stop(), 0);
}

// The service may open 256 descriptors, fewer than one account's sessions
// could fill without a bound. An account that may upload logs in 150 times,
// one after the other, and keeps every session it is given, as a peer
// would: it holds 64, and each later login is told why and refused, none
// closed for want of descriptors. The administrator and another account
// then still get in.
void tst_Listeners::oneAccountsSessionsLeaveDescriptorsForTheOthers()
{
    constexpr int kDescriptors = 256;
    constexpr int kTries = 150;
    constexpr int kBound = 64;
    CServiceProcess service;
    service.setLauncher(QStringLiteral("prlimit"), {QStringLiteral("--nofile=%1:%1").arg(kDescriptors)});
    QVERIFY2(service.start(), qPrintable(service.log()));
    CClientConversation manager(service.clientsPort());
    manager.login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    QVERIFY(manager.waitFor(3, kHangMs));
    for (const auto &[login, right] : {std::pair<QString, int>{QStringLiteral("uploader"), OXTCore::OperationLoadData},
                                       std::pair<QString, int>{QStringLiteral("viewer"), OXTCore::OperationBrowseArchive}}) {
        auto *account = new OXTCore::COXTAccount;
        account->setLogin(login);
        account->setPassword(QStringLiteral("pw"));
        OXTCore::COXTAccessTable *rights = OXTCore::COXTAccessTable::createNoAccessTable();
        rights->setValues({{right, true}});
        account->setAccessTable(rights);
        const int added = manager.countOf(OXTCore::MsgAddUser);
        manager.send(OXTCore::createAddUserMessage(account));
        OXT_TRY_VERIFY_WITH_TIMEOUT(manager.countOf(OXTCore::MsgAddUser) > added, kHangMs);
    }
    const qint64 pid = service.processId();
    std::vector<std::unique_ptr<CClientConversation>> sessions;
    QStringList refusals;
    int closed = 0;
    for (int i = 0; i < kTries; ++i) {
        auto client = std::make_unique<CClientConversation>(service.clientsPort());
        client->login(QStringLiteral("uploader"), QStringLiteral("pw"));
        (void)OXTTest::waitFor([&] { return client->first(3) || client->first(2) || !client->isOpen(); }, kHangMs);
        if (client->first(3))
            sessions.push_back(std::move(client));
        else if (client->first(2))
            refusals.append(client->first(64) ? client->first(64)->parameter<QString>(0) : QString());
        else
            ++closed;
    }
    qInfo("%d sessions, %d refused, %d closed; %d descriptors open", int(sessions.size()), int(refusals.size()),
          closed, openDescriptors(pid));
    QCOMPARE(int(sessions.size()), kBound);
    QCOMPARE(closed, 0);
    QCOMPARE(refusals.size(), kTries - kBound);
    // The service speaks Russian.
    QCOMPARE(QSet<QString>(refusals.cbegin(), refusals.cend()),
             QSet<QString>{QStringLiteral("Вход отклонён: у этой учётной записи уже открыты сеансы: 64.")});
    for (const auto &[login, password] :
         {std::pair<QString, QString>{CServiceProcess::adminLogin(), CServiceProcess::adminPassword()},
          std::pair<QString, QString>{QStringLiteral("viewer"), QStringLiteral("pw")}}) {
        CClientConversation other(service.clientsPort());
        other.login(login, password);
        QVERIFY2(OXTTest::waitFor([&] { return other.first(3) || other.first(2) || !other.isOpen(); }, kHangMs)
                     && other.first(3),
                 qPrintable(login));
    }
    QVERIFY(servedNow(manager));
    QCOMPARE(service.processId(), pid);
    QCOMPARE(service.stop(), 0);
}

QTEST_GUILESS_MAIN(tst_Listeners)
#include "tst_listeners.moc"
