// The real OXTService program: its start and stop states, the project it
// loads, and what it saves when it stops.

#include "hangbound.h"
#include "serviceprocess.h"

#include "clientconversation.h"
#include "documentedits.h"
#include "dbfixtures.h"

#include "archive/kvt80archivedata.h"
#include "dispatcher/serversharedata.h"
#include "host/servermanager.h"
#include "model/changeinfo.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/serversettings.h"
#include "model/stuff.h"
#include "model/system.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QSet>
#include <QtTest>

#include <memory>

using namespace OXTCore;
using namespace OXTServer;

namespace {

// A state's text as the program logs it (translated when it has the Russian file).
QString logged(int state)
{
    // The bytes of toUtf8() are a temporary that lives until the whole call ends, so the pointer
    // is good here but must not be kept in a variable first.
    return CServiceProcess::loggedText(CServerManager::stateText(state).toUtf8().constData(),
                                       QStringLiteral(OXT_SERVICE_BINARY));
}

// Keeps the order of the states given, because appearInOrder takes the list as the expected
// sequence.
QStringList stateTexts(const QList<int> &states)
{
    QStringList texts;
    for (int state : states)
        texts.append(logged(state));
    return texts;
}

// Whether the texts appear in the log in this order.
bool appearInOrder(const QString &log, const QStringList &texts)
{
    // Position in the log from which the next text is searched; whatever lies before it is already
    // used up by earlier matches.
    int from = 0;
    for (const QString &text : texts) {
        const int at = log.indexOf(text, from);
        if (at < 0) {
            // The text named here may still stand in the log, but before the match of the text
            // preceding it in the list.
            qWarning() << "missing in order:" << text;
            return false;
        }
        // Going on past the whole match lets other lines stand in between, and makes a text listed
        // twice need two separate occurrences.
        from = at + text.size();
    }
    return true;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers check the
// content they expect.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder first, since opening a QFile does not. A failed open marks the test as failed
// but returns from this helper alone; the calling test function runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The ObjectGuid of the project's system in a configuration file.
QString systemGuidOf(const QByteArray &configuration)
{
    // The configuration is a JSON array of objects told apart by ClassName. Text that does not
    // parse gives an empty array, so the loop is skipped and the result is a null string.
    for (const QJsonValue &value : QJsonDocument::fromJson(configuration).array()) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("ClassName")).toString() == QLatin1String("COXTSystem"))
            return object.value(QStringLiteral("ObjectGuid")).toString();
    }
    return QString();
}

// A property of the configuration's server settings.
QJsonValue serverSetting(const QByteArray &configuration, const QString &name)
{
    // Takes the first settings entry. A property it lacks comes back as undefined, and a
    // configuration without such an entry as null; toInt() turns both into 0, while a comparison
    // with a number fails.
    for (const QJsonValue &value : QJsonDocument::fromJson(configuration).array()) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("ClassName")).toString() == QLatin1String("COXTServerSettings"))
            return object.value(name);
    }
    return QJsonValue();
}

// The configuration with one property of its server settings replaced.
QByteArray withServerSetting(const QByteArray &configuration, const QString &name, const QJsonValue &value)
{
    QJsonArray entries = QJsonDocument::fromJson(configuration).array();
    for (int i = 0; i < entries.size(); ++i) {
        QJsonObject object = entries.at(i).toObject();
        if (object.value(QStringLiteral("ClassName")).toString() != QLatin1String("COXTServerSettings"))
            continue;
        // Overwrites the property when it is there and adds it when it is not.
        object.insert(name, value);
        // at() returned a copy, so the changed object has to be put back into the array or the
        // edit would be lost.
        entries.replace(i, object);
    }
    return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

// The message is dereferenced at once and must not be null. The result points at an object listed
// in the message, so the caller does not delete it.
const COXTServerSettings *serverSettingsOf(const COXTMessage *message)
{
    for (const COXTObject *object : message->objects()) {
        if (const auto *settings = objectCast<COXTServerSettings>(object))
            return settings;
    }
    return nullptr;
}

// The rows come back as a list, so that comparing it with a list of one GUID checks the number of
// rows and the value together.
QStringList projectRows(const QString &databasePath)
{
    QStringList guids;
    for (const QVariantList &row : OXTTest::CDbFile(databasePath).rows(QStringLiteral("SELECT F_GUID FROM T_PROJECT")))
        guids.append(row.first().toString());
    return guids;
}

// Works on its own copy, as the array is passed by value. All occurrences are replaced, so places
// that refer to the system by its GUID go on matching the entry itself.
QByteArray withSystemGuid(QByteArray configuration, const QString &from, const QString &to)
{
    return configuration.replace(from.toLatin1(), to.toLatin1());
}

// The pairs of a document's maps whose value names no object: the null
// GUID, or a GUID that no entry of the document holds.
int unresolvedMapValues(const QByteArray &document)
{
    // Two passes are needed, because a pair may name an object whose entry comes later in the
    // array. Text that is no JSON array counts 0, the same as a sound document, so callers also
    // check that the expected content is there.
    const QJsonArray entries = QJsonDocument::fromJson(document).array();
    QSet<QString> guids;
    for (const QJsonValue &value : entries)
        guids.insert(QUuid(value.toObject().value(QStringLiteral("ObjectGuid")).toString()).toString());
    // Going through QUuid gives one spelling, so a GUID written with braces matches the same one
    // without them.
    int unresolved = 0;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        for (const QString &key : {QStringLiteral("Subdivisions"), QStringLiteral("Brigades"), QStringLiteral("Works")}) {
            for (const QJsonValue &pair : entry.value(key).toArray()) {
                const QUuid guid(pair.toObject().value(QStringLiteral("Value")).toString());
                // The null test stands by itself because an entry without a readable ObjectGuid
                // puts the null GUID into the set, and a null value would then seem to be found.
                // With entries A and B, a pair with value B adds nothing, while one naming C and
                // one with the null GUID add 2.
                if (guid.isNull() || !guids.contains(guid.toString()))
                    ++unresolved;
            }
        }
    }
    return unresolved;
}

// The administrator logged in; null when the login was not answered.
std::unique_ptr<OXTTest::CClientConversation> adminConversation(const CServiceProcess &service)
{
    // Callers must test the result before using it. Once it is not null, message 3, the answer to
    // the login, has arrived, so first(3) can be read for the system and the server settings.
    auto conversation = std::make_unique<OXTTest::CClientConversation>(service.clientsPort());
    if (!conversation->isConnected())
        return nullptr;
    conversation->login(CServiceProcess::adminLogin(), CServiceProcess::adminPassword());
    if (!conversation->waitFor(3, OXTTest::kHangMs))
        return nullptr;
    return conversation;
}

// Like serverSettingsOf, needs a message that is not null and gives a pointer to an object listed
// in it.
const COXTSystem *systemOf(const COXTMessage *message)
{
    for (const COXTObject *object : message->objects()) {
        if (const auto *system = objectCast<COXTSystem>(object))
            return system;
    }
    return nullptr;
}

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared, calling a slot once
// for each row of its _data partner. Every test starts its own CServiceProcess; what they share
// are the two members below, filled once by initTestCase and not changed afterwards. Should
// initTestCase fail, the tests do not run.
class tst_OXTService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startAndStopPassEveryStateInOrder();
    void loadingFallsBackToBackupsNewestFirst_data();
    void loadingFallsBackToBackupsNewestFirst();
    void unsavedArchiveDataSurvivesARestart();
    void sigtermDuringTheStartStopsOnceWorking();
    void defaultProjectGetsItsDatabaseRow();
    void oracleBacklogIsSavedAtStopAndTakenAtStart();
    void foreignSubdivisionsLeaveNoHoleAfterARestart();
    void periodsLongerThanATimerRunsAreBoundedAtLoad_data();
    void periodsLongerThanATimerRunsAreBoundedAtLoad();
    void periodsLongerThanATimerRunsAreBoundedWhenChanged_data();
    void periodsLongerThanATimerRunsAreBoundedWhenChanged();

private:
    // The configuration as a stopped service left it; tests write altered copies of it into the
    // folder of their own service.
    QByteArray m_baseConfiguration;
    // The system GUID inside m_baseConfiguration, which withSystemGuid looks for to swap it for
    // another.
    QString m_baseGuid;
};

// One first run gives a configuration to vary.
void tst_OXTService::initTestCase()
{
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    // Read after the stop, so that the file holds what the service saved on its way out.
    m_baseConfiguration = readAll(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration")));
    m_baseGuid = systemGuidOf(m_baseConfiguration);
    // An empty GUID would leave withSystemGuid nothing to search for, and the variants could not
    // be told apart.
    QVERIFY(!m_baseGuid.isEmpty());
}

// Any warning of Qt's ends the program here (a timer stopped from another
// thread among them), so that the stop then fails.
void tst_OXTService::startAndStopPassEveryStateInOrder()
{
    CServiceProcess service;
    // Has to be set before the start, because a process receives its environment when it is
    // launched.
    service.setEnvironment(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
    QVERIFY2(service.start(), qPrintable(service.log()));
    QVERIFY(appearInOrder(service.log(), stateTexts({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})));
    QVERIFY(QFile::exists(service.serviceFolder(QStringLiteral("OXTService.pid"))));
    QCOMPARE(service.stop(), 0);
    const QString log = service.log();
    QVERIFY2(!log.contains(QLatin1String("QObject::")), qPrintable(log));
    // This is the order of the log, not of the numbers: 16 comes before 15. Sorting the list would
    // make the test fail.
    QVERIFY2(appearInOrder(log, stateTexts({14, 16, 15, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28})), qPrintable(log));
    // The Oracle export takes no part in the stop.
    QVERIFY(!log.contains(logged(22)));
    QVERIFY(!log.contains(logged(23)));
    const QByteArray saved = readAll(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration")));
    QVERIFY(!systemGuidOf(saved).isEmpty());
    // The ports of this run were not written into the configuration; the
    // serial number repair was marked done.
    QCOMPARE(serverSetting(saved, QStringLiteral("ClientsPort")).toInt(), 1335);
    QCOMPARE(serverSetting(saved, QStringLiteral("Kvt80Port")).toInt(), 1338);
    QCOMPARE(serverSetting(saved, QStringLiteral("NewSerialNumbers")).toInt(), 123);
    // The file is written even though this test hands the service no archive data.
    QVERIFY(QFile::exists(service.serviceFolder(QStringLiteral("DBData/ArchiveUnsavedData"))));
    QVERIFY(!QFile::exists(service.serviceFolder(QStringLiteral("OXTService.pid"))));
    QVERIFY(!QFile::exists(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration.saving"))));
}

void tst_OXTService::loadingFallsBackToBackupsNewestFirst_data()
{
    QTest::addColumn<bool>("mainLoads");
    QTest::addColumn<bool>("newestLoads");
    QTest::addColumn<bool>("olderLoads");
    QTest::addColumn<QString>("expected");  // main, newest, older or defaults

    // Going down the rows, one more file is broken each time, starting from the preferred one; the
    // last column names the variant whose GUID must be in the configuration saved at the stop.
    QTest::newRow("the configuration itself") << true << true << true << "main";
    QTest::newRow("a corrupt configuration: the newest backup") << false << true << true << "newest";
    QTest::newRow("the newest backup corrupt too: the older one") << false << false << true << "older";
    QTest::newRow("nothing loads: a default project") << false << false << false << "defaults";
}

void tst_OXTService::loadingFallsBackToBackupsNewestFirst()
{
    QFETCH(bool, mainLoads);
    QFETCH(bool, newestLoads);
    QFETCH(bool, olderLoads);
    QFETCH(QString, expected);
    // The variants differ in nothing but this GUID, so the one found in the saved configuration
    // tells which file was loaded.
    const QMap<QString, QString> guids{{"main", QUuid::createUuid().toString()},
                                       {"newest", QUuid::createUuid().toString()},
                                       {"older", QUuid::createUuid().toString()}};
    auto variant = [&](const QString &which, bool loads) {
        return loads ? withSystemGuid(m_baseConfiguration, m_baseGuid, guids.value(which)) : QByteArray("{ broken");
    };
    CServiceProcess service;
    const QString folder = service.serviceFolder(QStringLiteral("Configurations"));
    // All files must be in place before the start, since that is when the service chooses among
    // them.
    writeAll(folder + "/ServerConfiguration", variant("main", mainLoads));
    // The long backup is the newest: short and long ones count alike.
    writeAll(folder + "/ServerConfiguration_2024-05-06-07-08-09_long", variant("newest", newestLoads));
    // The age stands in the name. This older backup is written after the newer one, so a choice by
    // file time would favour the wrong file.
    writeAll(folder + "/ServerConfiguration_2023-01-02-03-04-05", variant("older", olderLoads));
    // A name without a date, with content that would load. It carries the GUID of the newest
    // variant, so in the rows expecting the older backup or the defaults, taking this file would
    // show up as a wrong GUID.
    writeAll(folder + "/ServerConfiguration_bad", variant("newest", true));
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    const QString saved = systemGuidOf(readAll(folder + "/ServerConfiguration"));
    // Checked first, because an empty GUID would pass both inequalities of the defaults case.
    QVERIFY(!saved.isEmpty());
    if (expected == QLatin1String("defaults")) {
        QVERIFY(!guids.values().contains(saved));
        QVERIFY(saved != m_baseGuid);
    } else {
        QCOMPARE(saved, guids.value(expected));
    }
}

// Decoded data not yet stored is read back at start and written again at stop.
void tst_OXTService::unsavedArchiveDataSurvivesARestart()
{
    CServiceProcess service;
    const QString file = service.serviceFolder(QStringLiteral("DBData/ArchiveUnsavedData"));
    const QUuid device = QUuid::createUuid();
    // The map holds plain pointers, so this test frees the data itself once the file is written.
    TPendingArchiveMap pending;
    auto *data = new COXTKVT80ArchiveData;
    data->setDeviceGuid(device);
    data->addArchiveDataDayItem(OXTTest::day(
        {OXTTest::channelInfo(0, "P")},
        {OXTTest::stream(1, {OXTTest::eventBlock(OXTTest::blockIndex(3, 16), 1000, 7)})}));
    pending.insert(device, data);
    // The service has not run yet, so its data folder may not exist.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Nothing else uses the map here; the lock is there because saveUnsavedArchiveData takes one.
    QReadWriteLock lock;
    QVERIFY(saveUnsavedArchiveData(file, &lock, pending));
    qDeleteAll(pending);
    QVERIFY2(service.start(), qPrintable(service.log()));
    // Removed after the start has read it, so a file found after the stop can only be one the
    // service wrote again, not the one prepared above.
    QFile::remove(file);
    QCOMPARE(service.stop(), 0);
    const QByteArray saved = readAll(file);
    QVERIFY(QJsonDocument::fromJson(saved).isArray());
    // Accepts the GUID with or without braces, as the test does not depend on the spelling.
    QVERIFY(saved.contains(device.toString().toLatin1()) || saved.contains(device.toString(QUuid::WithoutBraces).toLatin1()));
}

// The signal waits for the start sequence, which always ends working.
void tst_OXTService::sigtermDuringTheStartStopsOnceWorking()
{
    CServiceProcess service;
    QProcess &process = service.process();
    // setProcessEnvironment replaces the environment as a whole, so the current one is taken as
    // the base and the service's folder and ports are added to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OXT_DATA_DIR"), service.dataRoot());
    environment.insert(QStringLiteral("OXT_CLIENTS_PORT"), QString::number(service.clientsPort()));
    environment.insert(QStringLiteral("OXT_KVT80_PORT"), QString::number(service.kvt80Port()));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OXT_SERVICE_BINARY), {QStringLiteral("-e")});
    QVERIFY(process.waitForStarted(OXTTest::hangBound(10000)));
    // Waiting for the first state alone makes sure the program is up, yet lets the stop be asked
    // for without waiting for state 13.
    QVERIFY(service.waitForLog(logged(0)));
    QCOMPARE(service.stop(), 0);
    // State 13 ends the start and 14 begins the stop. Finding 13 before 14 shows that the start
    // ran to its end before the stop took over.
    QVERIFY2(appearInOrder(service.log(), stateTexts({0, 13, 14, 28})), qPrintable(service.log()));
}

void tst_OXTService::defaultProjectGetsItsDatabaseRow()
{
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    const QString guid = systemGuidOf(readAll(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration"))));
    // The database is read while the service is stopped. The row must carry the GUID that was
    // saved in the configuration.
    QCOMPARE(projectRows(service.serviceFolder(QStringLiteral("DBData/OXTDB"))), QStringList{guid});
    // A second start loads the project and adds no second row.
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    // Compares with the GUID of the first run, so a project created anew at the second start would
    // fail here as well as a second row.
    QCOMPARE(projectRows(service.serviceFolder(QStringLiteral("DBData/OXTDB"))), QStringList{guid});
}

void tst_OXTService::oracleBacklogIsSavedAtStopAndTakenAtStart()
{
    CServiceProcess service;
    const QString backlog = service.serviceFolder(QStringLiteral("DBData/ArchiveUnsavedDataOracle"));
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    // This backlog is a JSON object, unlike ArchiveUnsavedData, which is an array. A missing or
    // empty file fails here too.
    QVERIFY(QJsonDocument::fromJson(readAll(backlog)).isObject());
    QVERIFY2(service.start(), qPrintable(service.log()));
    // The start takes the file away, so the one found after the next stop must be newly written.
    QVERIFY(!QFile::exists(backlog));
    QCOMPARE(service.stop(), 0);
    QVERIFY(QFile::exists(backlog));
}

// A timer counts signed 32-bit milliseconds, 2 147 483 647 at most (596 h
// 31 min); the configuration writes a 32-bit number as signed, so 1 193 h,
// 4 294 800 000 ms, stands there as 4 294 800 000 - 2^32 = -167 296. Such a
// period is loaded as the longest a timer runs: the managers see it at their
// login and the stop saves it.
void tst_OXTService::periodsLongerThanATimerRunsAreBoundedAtLoad_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("loaded");
    // Each row gives the signed number in the file and the period expected after loading. 596 h
    // are 2 145 600 000 ms, just under the bound, and so must stay unchanged.
    QTest::newRow("1 193 h of long autosave") << "ConfigAutoSaveTimeoutLong" << qint64(-167296) << qint64(2147483647);
    QTest::newRow("596 h of long autosave stay") << "ConfigAutoSaveTimeoutLong" << qint64(2145600000)
                                                 << qint64(2145600000);
    // Read as unsigned, -1 is 2^32 - 1 = 4 294 967 295 ms.
    QTest::newRow("the largest 32-bit autosave") << "ConfigAutoSaveTimeout" << qint64(-1) << qint64(2147483647);
    // Read as unsigned this is 2 147 483 648, the first value past the bound. It is written as a
    // subtraction because 2147483648 does not fit an int before the minus sign is applied.
    QTest::newRow("one past the longest media check") << "MediaArchiveCheckTimeout" << qint64(-2147483647 - 1)
                                                      << qint64(2147483647);
}

void tst_OXTService::periodsLongerThanATimerRunsAreBoundedAtLoad()
{
    QFETCH(QString, setting);
    QFETCH(qint64, stored);
    QFETCH(qint64, loaded);
    CServiceProcess service;
    const QString file = service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    // JSON numbers are doubles, which hold all 32-bit integers exactly, so the conversion loses
    // nothing.
    writeAll(file, withServerSetting(m_baseConfiguration, setting, QJsonValue(double(stored))));
    QVERIFY2(service.start(), qPrintable(service.log()));
    std::unique_ptr<OXTTest::CClientConversation> admin = adminConversation(service);
    QVERIFY(admin);
    const COXTServerSettings *settings = serverSettingsOf(admin->first(3));
    QVERIFY(settings);
    // Finds the received value by the name in the data row. A row for another setting needs an
    // entry here too, or the lookup gives 0.
    const QMap<QString, quint32> sent{{"ConfigAutoSaveTimeout", settings->configAutoSaveTimeout()},
                                      {"ConfigAutoSaveTimeoutLong", settings->configAutoSaveTimeoutLong()},
                                      {"MediaArchiveCheckTimeout", settings->mediaArchiveCheckTimeout()}};
    QCOMPARE(qint64(sent.value(setting)), loaded);
    // The settings pointer came from this conversation's message and is not used after this point.
    admin.reset();
    QCOMPARE(service.stop(), 0);
    QCOMPARE(serverSetting(readAll(file), setting), QJsonValue(double(loaded)));
    // The log says so (the main log may be shared with other runs: the line
    // names this run's value).
    const QString line = QStringLiteral("CServerManager: ") + setting + QStringLiteral(" ")
                         + QString::number(quint32(stored)) + QStringLiteral(" ms is longer than a timer runs");
    // The line must be there exactly when the period was cut. For -167 296 it names 4294800000,
    // the unsigned reading; for 596 h stored and loaded are equal, so the line must be absent.
    QCOMPARE(QString::fromUtf8(readAll(service.mainLogPath())).contains(line), loaded != stored);
}

void tst_OXTService::periodsLongerThanATimerRunsAreBoundedWhenChanged_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("property");
    QTest::addColumn<qint64>("asked");
    QTest::addColumn<qint64>("applied");
    // 2^31 - 1 ms is 596 h 31 min 23.647 s.
    QTest::newRow("1 193 h of long autosave") << "ConfigAutoSaveTimeoutLong"
                                             << int(COXTServerSettings::ConfigAutoSaveTimeoutLongPropertyId)
                                             << qint64(1193) * 3600000 << qint64(2147483647);
    // 1 440 h are 5 184 000 000 ms. Cut to 32 bits this would be 889 032 704 ms, about 247 h,
    // which looks like a valid period, so the bound has to be applied before any narrowing. The
    // product is formed in qint64 because it overflows an int.
    QTest::newRow("1 440 h, past 32 bits") << "ConfigAutoSaveTimeoutLong"
                                          << int(COXTServerSettings::ConfigAutoSaveTimeoutLongPropertyId)
                                          << qint64(1440) * 3600000 << qint64(2147483647);
    QTest::newRow("596 h stay") << "ConfigAutoSaveTimeoutLong"
                                << int(COXTServerSettings::ConfigAutoSaveTimeoutLongPropertyId)
                                << qint64(596) * 3600000 << qint64(596) * 3600000;
    QTest::newRow("the autosave 1 ms past the bound")
        << "ConfigAutoSaveTimeout" << int(COXTServerSettings::ConfigAutoSaveTimeoutPropertyId) << qint64(2147483648)
        << qint64(2147483647);
    // 700 h are 2 520 000 000 ms, which fits 32 bits unsigned but not signed.
    QTest::newRow("the media check of 700 h") << "MediaArchiveCheckTimeout"
                                             << int(COXTServerSettings::MediaArchiveCheckTimeoutPropertyId)
                                             << qint64(700) * 3600000 << qint64(2147483647);
}

// A manager that asks for a period longer than a timer runs: the service
// applies the longest a timer runs, tells the managers that, and stores it.
void tst_OXTService::periodsLongerThanATimerRunsAreBoundedWhenChanged()
{
    QFETCH(QString, setting);
    QFETCH(int, property);
    QFETCH(qint64, asked);
    QFETCH(qint64, applied);
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    std::unique_ptr<OXTTest::CClientConversation> admin = adminConversation(service);
    QVERIFY(admin);
    const COXTServerSettings *settings = serverSettingsOf(admin->first(3));
    QVERIFY(settings);
    COXTMessage *change = createChangeMessage(RouteToAllClients, OperationSetServerSettings);
    // The record names the object by GUID, then its class and property. The value travels as a
    // double, so that periods past 32 bits reach the service whole.
    change->appendObject(
        new COXTChangeInfo(settings->objectGuid(), COXTServerSettings::ClassID, property, QVariant(double(asked))));
    admin->send(change);
    // The manager that asked is itself told of the change, so one conversation is enough to see
    // the applied value.
    QVERIFY(admin->waitFor(MsgChange));
    const COXTMessage *told = admin->first(MsgChange);
    // One property was asked for, so one record must come back, carrying the applied period rather
    // than the one asked for.
    QCOMPARE(told->objectCount(), 1);
    const auto *record = objectCast<COXTChangeInfo>(told->object(0));
    QVERIFY(record);
    QCOMPARE(record->value().toLongLong(), applied);
    admin.reset();
    QCOMPARE(service.stop(), 0);
    QCOMPARE(serverSetting(readAll(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration"))), setting),
             QJsonValue(double(applied)));
}

// A code 15 whose subdivision names a subdivision the message does not hold,
// and one that adds the top subdivision again: what the service keeps,
// saves and sends at the next login after a restart names only objects, and
// the manager's reader has nothing to leave out of it.
void tst_OXTService::foreignSubdivisionsLeaveNoHoleAfterARestart()
{
    CServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.log()));
    std::unique_ptr<OXTTest::CClientConversation> admin = adminConversation(service);
    QVERIFY(admin);
    const COXTSystem *system = systemOf(admin->first(3));
    QVERIFY(system && system->stuffHolder() && !system->stuffHolder()->subdivisions().isEmpty());
    // firstKey() needs a map that is not empty, which the check above has made sure of.
    const QUuid top = system->stuffHolder()->subdivisions().firstKey();

    auto *added = new COXTSubdivision;
    added->setName(QStringLiteral("Added"));
    // Kept now, since the GUID is needed for the checks after the message and its objects are
    // gone.
    const QUuid addedGuid = added->objectGuid();
    // The message stays owned here, because its JSON text is sent in place of the object.
    QScopedPointer<COXTMessage> message(createAddSubdivisionMessage(added, top));
    QJsonArray document = QJsonDocument::fromJson(objectToJson(message.data())).array();
    const QUuid missing = QUuid::createUuid();
    // The pair is added to the finished JSON, under the new subdivision's entry. Its GUID was just
    // created, so no entry of the document can have it.
    OXTTest::appendPair(document, addedGuid, QStringLiteral("Subdivisions"), missing, missing);
    admin->sendText(QJsonDocument(document).toJson(QJsonDocument::Compact));
    // The bad reference does not make the service refuse the whole message: the addition itself is
    // still passed on.
    QVERIFY(admin->waitFor(15));
    auto *again = new COXTSubdivision;
    // Taking the GUID of the existing top subdivision makes this a repeated addition, sent with a
    // null parent.
    again->setObjectGuid(top);
    again->setName(QStringLiteral("Again"));
    admin->send(createAddSubdivisionMessage(again, QUuid()));
    // A message that must not come cannot be waited for, so the test gives it a fixed time; the
    // count must then still be 1, from the first addition.
    QTest::qWait(300);
    QCOMPARE(admin->countOf(15), 1);
    admin.reset();
    QCOMPARE(service.stop(), 0);
    const QByteArray saved = readAll(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration")));
    // Shows that the addition was saved, so the 0 below cannot come from an empty or unreadable
    // file.
    QVERIFY(saved.contains(addedGuid.toString().toLatin1()));
    QCOMPARE(unresolvedMapValues(saved), 0);

    QVERIFY2(service.start(), qPrintable(service.log()));
    admin = adminConversation(service);
    QVERIFY(admin);
    // The raw text is checked before decoding, because the reader leaves out references it cannot
    // resolve and would hide a hole.
    const QByteArray login = admin->firstText(3);
    QCOMPARE(unresolvedMapValues(login), 0);
    SJsonReadReport report;
    QScopedPointer<COXTMessage> read(COXTMessage::decode(login, nullptr, &report));
    QVERIFY(read);
    // The reader's own count must agree with the check of the raw text.
    QCOMPARE(report.droppedReferences, 0);
    const COXTSystem *restarted = systemOf(read.data());
    QVERIFY(restarted);
    // Still a single top subdivision: the repeated one made no second entry, and the added one did
    // not land at the top level.
    QCOMPARE(restarted->stuffHolder()->subdivisions().keys(), QList<QUuid>{top});
    const COXTSubdivision *topAfter = restarted->stuffHolder()->subdivisions().value(top);
    QVERIFY(topAfter && topAfter->subdivisions().contains(addedGuid));
    // The pair naming the missing subdivision is gone, while the subdivision that carried it was
    // kept.
    QVERIFY(topAfter->subdivisions().value(addedGuid)->subdivisions().isEmpty());
    // The repeated addition must not have renamed the existing subdivision either.
    QVERIFY(topAfter->name() != QStringLiteral("Again"));
    admin.reset();
    QCOMPARE(service.stop(), 0);
}

// Runs the tests on a QCoreApplication, which needs no display but gives the event loop used by
// qWait. The moc file is included because the class with Q_OBJECT is defined in this source file,
// not in a header.
QTEST_GUILESS_MAIN(tst_OXTService)
#include "tst_oxtservice.moc"
