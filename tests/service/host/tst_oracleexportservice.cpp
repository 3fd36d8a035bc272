// The service started in-process with its archive export on, the export's
// connections reaching a real database server (a private PostgreSQL server
// with the central database's stand-in schema) through Qt's PostgreSQL
// driver. A simulated model 14 is polled over loopback TCP, and archive files
// are uploaded as a manager does: what the upload hands to the export reaches
// the tables, and a wrong password or a missing procedure costs the export
// its rows, with the Oracle log's line, but leaves the service's own SQLite
// store and its polling at work.
//
// The workers are process-wide, so the service starts once per process and
// with one configuration: wrongPasswordLeavesTheServiceAtWork runs in a process
// of its own (CMakeLists.txt registers it apart).

#include "eventwait.h"
#include "host/serverservice.h"

#include "archivedataloaderfixtures.h"
#include "clientconversation.h"
#include "dbfixtures.h"
#include "kernelharness.h"
#include "oraclestandin.h"
#include "serviceprocess.h"

#include "archive/oracleconfig.h"
#include "archive/oracleconnector.h"
#include "model/device.h"
#include "model/messagefactory.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"

#include <QReadLocker>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;
using OXTSim::CSimModel14Records;

namespace {

constexpr int kWaitMs = 60000;
// The ARC file names its instrument: model 14, number 1, release 2, serial 0x1234.
const QString ArcSerial = QStringLiteral("123400020001000e");

qint32 packed(qint32 value, int point)
{
    return qint32(quint32(value) << 4) | point;
}

QString timeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// One day of one channel (code 3, number 2): a key frame every 10 s with
// its value, and an event 5 (parameter1 = its first parameter) now and then.
struct SArcDay
{
    explicit SArcDay(const QDate &date)
    {
        SArcChannel channel;
        channel.title = QStringLiteral("Pressure, MPa");
        channel.point = 2;
        channel.number = 0x0203;
        const QString listcode = ArcSerial + QLatin1Char('|') + QStringLiteral("3.2|")
                                 + date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("|12|34|F2|K1|W7");
        QByteArray records;
        for (int i = 0; i < 30; ++i) {
            const QDateTime time(date, QTime(9, 0).addSecs(10 * i));
            const qint32 value = packed(1000 + 7 * i, 2);
            records += CSimModel14Records::keyFrameParameters(time, arcCodes(), {value});
            values.append(listcode + QLatin1Char('|') + timeText(time) + QLatin1Char('|')
                          + COracleStandIn::number((1000 + 7 * i) / 100.0));
            if (i % 9 == 4) {
                records += CSimModel14Records::keyFrameEvent(time.addSecs(5), 5, {40 + i});
                events.append(QStringList{listcode, QStringLiteral("5"), COracleStandIn::number(40 + i),
                                          COracleStandIn::number(0), COracleStandIn::number(0),
                                          timeText(time.addSecs(5)), QStringLiteral("14")}
                                  .join(QLatin1Char('|')));
            }
        }
        file = arcFile({channel}, {records});
        std::sort(values.begin(), values.end());
        std::sort(events.begin(), events.end());
    }

    QByteArray file;
    QStringList values;
    QStringList events;
};

} // namespace

class tst_OracleExportService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploadedArcFileReachesTheTables();
    void missingProcedureLeavesTheServiceAtWork();
    void wrongPasswordLeavesTheServiceAtWork();

private:
    // Starts the service once, its export configured with the password;
    // answers what went wrong, or nothing.
    QString ensureService(const QString &password);
    QUuid addPolledDevice();
    bool upload(uint uploadId, const QByteArray &file, const QString &name);
    int storedDays(const QDate &date) const;
    // The service polls the instrument again after the moment the line was there.
    bool pollingGoesOn();
    void checkServiceAtWork(const QDate &date);

    QTemporaryDir m_root;
    QTemporaryDir m_configFolder;
    COracleStandIn m_db;
    char m_programName[16] = "OXTService";
    char *m_argv[2] = {m_programName, nullptr};
    CServerService *m_service = nullptr;
    QString m_servicePassword;
    quint16 m_clientsPort = 0;
    CClientConversation *m_client = nullptr;
    QUuid m_device;

    OXTSim::CSimInstrument m_instrument;
    OXTSim::CSimModel14 m_sim{&m_instrument, 64, 8};
    OXTSim::CSimTcpListenLink m_link{&m_instrument};
    int m_interviews = 0;
};

void tst_OracleExportService::initTestCase()
{
    const QString reason = COracleStandIn::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    QVERIFY(m_root.isValid() && m_configFolder.isValid());
    QVERIFY2(m_db.start(), qPrintable(m_db.error()));
    m_instrument.setAddress(1);
    QVERIFY(m_link.listen(QHostAddress::LocalHost, 0));
    connect(&m_instrument, &OXTSim::CSimInstrument::requestReceived, this, [this](quint8 command) {
        if (command == OXTSim::CSimInstrument::CommandGetSerialNumber)
            ++m_interviews;
    });
    m_clientsPort = CServiceProcess::reservedPort();
    qputenv("OXT_DATA_DIR", m_root.path().toUtf8());
    qputenv("OXT_CLIENTS_PORT", QByteArray::number(m_clientsPort));
    qputenv("OXT_KVT80_PORT", QByteArray::number(CServiceProcess::reservedPort()));
    qputenv("OXT_ADMIN_PASSWORD", CServiceProcess::adminPassword().toUtf8());
    COXTConfigOracle::setFolder(m_configFolder.path());
    setOracleConnectorFactory(COracleStandIn::factory());
}

void tst_OracleExportService::cleanupTestCase()
{
    delete m_client;
    m_client = nullptr;
    if (m_service) {
        QVERIFY(m_service->stop());
        delete m_service;
        m_service = nullptr;
    }
    setOracleConnectorFactory({});
    COXTConfigOracle::setFolder(QString());
}

QString tst_OracleExportService::ensureService(const QString &password)
{
    if (m_service)
        return m_servicePassword == password ? QString() : QStringLiteral("the service runs with another password");
    const QJsonObject settings = m_db.configuration({{QStringLiteral("password"), password},
                                                     {QStringLiteral("vng"), 1},
                                                     {QStringLiteral("countPoints"), 100},
                                                     {QStringLiteral("countBlocks"), 1},
                                                     {QStringLiteral("path"), m_configFolder.path()}});
    if (!COracleStandIn::writeConfiguration(m_configFolder.path(), settings))
        return QStringLiteral("the export configuration was not written");
    m_servicePassword = password;
    m_service = new CServerService(1, m_argv);
    m_service->start();
    if (m_service->manager()->state() != CServerManager::StateWorking)
        return QStringLiteral("the service did not start");
    // The clients' listener opens in its own thread, maybe after start() is back.
    const bool accepted = OXTTest::waitFor(
        [this] {
            delete m_client;
            m_client = new CClientConversation(m_clientsPort);
            return m_client->isConnected();
        },
        kWaitMs);
    if (!accepted)
        return QStringLiteral("the clients' port does not accept");
    m_client->login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    // Logged in once both the account (3) and the identification request (56) are in.
    if (!m_client->waitFor(56, kWaitMs))
        return QStringLiteral("no identification request after the login");
    if (!m_client->waitFor(3, kWaitMs))
        return QStringLiteral("no account after the login");
    m_device = addPolledDevice();
    if (!m_device.isNull())
        return QString();
    QStringList types;
    for (qint32 type : m_client->receivedTypes())
        types.append(QString::number(type));
    QReadLocker locker(CServerSharedDataStorage::lock());
    return QStringLiteral("the instrument was not added; subdivisions %1, received %2")
        .arg(CServerSharedDataStorage::instance()->system()->stuffHolder()->subdivisions().size())
        .arg(types.join(QLatin1Char(' ')));
}

// The instrument as a manager adds it: reached over TCP, polled every 300 ms.
QUuid tst_OracleExportService::addPolledDevice()
{
    QUuid subdivision;
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        subdivision = CServerSharedDataStorage::instance()->system()->stuffHolder()->subdivisions().firstKey();
    }
    COXTDevice *device = newPolledModel14Device(subdivision, m_link.port());
    const QUuid guid = device->objectGuid();
    m_client->send(createAddDeviceMessage(device));
    const bool added = OXTTest::waitFor(
        [guid] {
            QReadLocker locker(CServerSharedDataStorage::lock());
            return CServerSharedDataStorage::instance()->system()->device(guid) != nullptr;
        },
        kWaitMs);
    return added ? guid : QUuid();
}

bool tst_OracleExportService::upload(uint uploadId, const QByteArray &file, const QString &name)
{
    const QList<QByteArray> packets = splitEvery(file, 102400);
    m_client->clear();
    m_client->send(createUploadBeginMessage(uploadId, uint(packets.size()), m_device, name));
    for (int i = 0; i < packets.size(); ++i)
        m_client->send(createUploadArcPacketMessage(uploadId, uint(i), packets.at(i)));
    return m_client->waitFor(52, kWaitMs);
}

int tst_OracleExportService::storedDays(const QDate &date) const
{
    CDbFile file(QDir(m_root.path()).filePath(QStringLiteral("R-7092/DBData/OXTDB")));
    return file.rows(QStringLiteral("SELECT C.F_ID FROM T_CHANNEL C JOIN T_DEVICE D ON D.F_ID = C.F_ID_DEVICE "
                                    "WHERE D.F_GUID = ? AND C.F_DATE = ?"),
                     {m_device.toString(), date})
        .size();
}

bool tst_OracleExportService::pollingGoesOn()
{
    const int seen = m_interviews;
    return OXTTest::waitFor([this, seen] { return m_interviews >= seen + 2; }, kWaitMs);
}

// The upload is in the service's own store, whatever the export met.
void tst_OracleExportService::checkServiceAtWork(const QDate &date)
{
    QVERIFY(OXTTest::waitFor([this, date] { return storedDays(date) > 0; }, kWaitMs));
    QVERIFY(pollingGoesOn());
    QCOMPARE(m_service->manager()->state(), CServerManager::StateWorking);
}

void tst_OracleExportService::uploadedArcFileReachesTheTables()
{
    QCOMPARE(ensureService(m_db.server().password()), QString());
    const SArcDay day(QDate(2024, 4, 2));
    QVERIFY(upload(1, day.file, QStringLiteral("day.arc")));
    QVERIFY(OXTTest::waitFor(
        [&] { return m_db.count(QStringLiteral("channels_values")) >= day.values.size(); }, kWaitMs));
    QVERIFY(OXTTest::waitFor([&] { return m_db.count(QStringLiteral("events")) >= day.events.size(); }, kWaitMs));
    QCOMPARE(m_db.valueRows(), day.values);
    QCOMPARE(m_db.eventRows(), day.events);
    QCOMPARE(m_db.channelRows(), QStringList{QStringLiteral("3.2|Pressure|_|MPa")});
    QVERIFY(OXTTest::waitFor([&] { return storedDays(QDate(2024, 4, 2)) > 0; }, kWaitMs));
}

// Without ADDINTOLISTCODE the day gets no list code and so no rows; the
// failure is the Oracle log's prepare line.
void tst_OracleExportService::missingProcedureLeavesTheServiceAtWork()
{
    QCOMPARE(ensureService(m_db.server().password()), QString());
    QVERIFY(m_db.server().exec(QStringLiteral("DROP FUNCTION addintolistcode")));
    const int valuesBefore = m_db.count(QStringLiteral("channels_values"));
    const QDate date(2024, 4, 3);
    const COracleLogTail log;
    QVERIFY(upload(2, SArcDay(date).file, QStringLiteral("second.arc")));
    QVERIFY(OXTTest::waitFor(
        [&log] {
            return !log.lines({QStringLiteral(" performQuery()-query.prepare(): "), QStringLiteral("addintolistcode")})
                        .isEmpty();
        },
        kWaitMs));
    checkServiceAtWork(date);
    QCOMPARE(m_db.count(QStringLiteral("channels_values")), valuesBefore);
}

void tst_OracleExportService::wrongPasswordLeavesTheServiceAtWork()
{
    const QString wrong = QStringLiteral("not-") + m_db.server().password();
    if (m_service && m_servicePassword != wrong)
        QSKIP("the service of this process runs with the right password: run this case alone");
    QCOMPARE(ensureService(wrong), QString());
    const QDate date(2024, 4, 4);
    QVERIFY(upload(3, SArcDay(date).file, QStringLiteral("third.arc")));
    const QStringList failure{QStringLiteral(" open()._sqlDb.open(): "), QStringLiteral("password authentication failed"),
                              m_db.server().socketFolder()};
    QVERIFY(OXTTest::waitFor([&failure] { return !COracleLogTail(false).lines(failure).isEmpty(); }, kWaitMs));
    checkServiceAtWork(date);
    QCOMPARE(m_db.count(QStringLiteral("channels_values")), 0);
    QVERIFY(COracleLogTail(false).lines({wrong}).isEmpty());
}

QTEST_GUILESS_MAIN(tst_OracleExportService)
#include "tst_oracleexportservice.moc"
