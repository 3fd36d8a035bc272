/*
 * Checks the defaults of the server settings, their JSON form, the range of their fields and their
 * change functions. The default folders derive from OXT_DATA_DIR, so initTestCase points it at a
 * temporary folder before the first settings object is built. The tests then compare the JSON
 * entry of a settings object, or an object read back from JSON, with the expected values. Objects
 * returned by readOne and roundTrip are deleted by the tests that asked for them.
 */
#include "devicefixture.h"

#include "model/serversettings.h"
#include "platform/folders.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

class tst_ServerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void defaults_data();
    void defaults();
    void defaultFolders();
    void readOneSettingKeepsTheOthers();
    void sizeWrittenAsDecimalText();
    void sizeThatIsNoNumberReadsZero();
    void fieldWidths_data();
    void fieldWidths();
    void everyPropertyIsChangeable();
    void roundTrip();

private:
    // Lives as long as the test object, because the environment variable names this folder during
    // all tests; the folder is removed with it.
    QTemporaryDir m_dataDir;
};

void tst_ServerSettings::initTestCase()
{
    QVERIFY(m_dataDir.isValid());
    // This has to come before any settings object is made, since its folder defaults would
    // otherwise come from elsewhere.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_ServerSettings::defaults_data()
{
    // The two folder paths are left out because they depend on the data folder; defaultFolders
    // checks them.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("ConfigAutoSaveTimeout") << "ConfigAutoSaveTimeout" << QJsonValue(600000);
    QTest::newRow("ConfigMaxBackupsCount") << "ConfigMaxBackupsCount" << QJsonValue(15);
    QTest::newRow("ConfigAutoSaveTimeoutLong") << "ConfigAutoSaveTimeoutLong" << QJsonValue(43200000);
    QTest::newRow("ConfigMaxBackupsCountLong") << "ConfigMaxBackupsCountLong" << QJsonValue(30);
    QTest::newRow("JournalsMaxSizeOfOXTObjectStatistic") << "JournalsMaxSizeOfOXTObjectStatistic" << QJsonValue(102400);
    QTest::newRow("JournalsMaxSizeOfCheckMediaArchive") << "JournalsMaxSizeOfCheckMediaArchive" << QJsonValue(1048576);
    QTest::newRow("JournalsInterviewLogs") << "JournalsInterviewLogs" << QJsonValue(true);
    QTest::newRow("ClientsPort") << "ClientsPort" << QJsonValue(1335);
    QTest::newRow("ClientsTryStartTimeout") << "ClientsTryStartTimeout" << QJsonValue(60000);
    QTest::newRow("ClientsWaitAnswerTimeout") << "ClientsWaitAnswerTimeout" << QJsonValue(10000);
    QTest::newRow("ClientsWaitWriteDataTimeout") << "ClientsWaitWriteDataTimeout" << QJsonValue(3000);
    QTest::newRow("ClientsAttemptsOfResendData") << "ClientsAttemptsOfResendData" << QJsonValue(3);
    QTest::newRow("ClientsCountForOneThread") << "ClientsCountForOneThread" << QJsonValue(2);
    QTest::newRow("KernelMaxThreadsInPool") << "KernelMaxThreadsInPool" << QJsonValue(100);
    QTest::newRow("Kvt80Port") << "Kvt80Port" << QJsonValue(1338);
    QTest::newRow("Kvt80TryStartTimeout") << "Kvt80TryStartTimeout" << QJsonValue(60000);
    QTest::newRow("Kvt80WaitAnswerTimeout") << "Kvt80WaitAnswerTimeout" << QJsonValue(10000);
    QTest::newRow("Kvt80WaitWriteDataTimeout") << "Kvt80WaitWriteDataTimeout" << QJsonValue(3000);
    QTest::newRow("Kvt80AttemptsOfResendData") << "Kvt80AttemptsOfResendData" << QJsonValue(3);
    QTest::newRow("Kvt80CountForOneThread") << "Kvt80CountForOneThread" << QJsonValue(2);
    QTest::newRow("Kvt80MaxArchiveReadBlocksInOneAnalize") << "Kvt80MaxArchiveReadBlocksInOneAnalize" << QJsonValue(100);
    QTest::newRow("Kvt80MaxGetSectorDataRequestInOneTask") << "Kvt80MaxGetSectorDataRequestInOneTask" << QJsonValue(1);
    QTest::newRow("SaveArchiveData") << "SaveArchiveData" << QJsonValue(true);
    QTest::newRow("DbMaxCountOfDbConnections") << "DbMaxCountOfDbConnections" << QJsonValue(5);
    QTest::newRow("DbUsingConnectionTimeout") << "DbUsingConnectionTimeout" << QJsonValue(300000);
    // This 64-bit size is written as text, so the row holds a string. A QJsonValue with the number
    // 1073741824 would not compare equal.
    QTest::newRow("MediaArchiveMaxSizeForDevice") << "MediaArchiveMaxSizeForDevice" << QJsonValue("1073741824");
    QTest::newRow("MediaArchiveCheckTimeout") << "MediaArchiveCheckTimeout" << QJsonValue(3600000);
    QTest::newRow("NewSerialNumbers") << "NewSerialNumbers" << QJsonValue(0);
    QTest::newRow("JournalsMaxDaysOfLogs") << "JournalsMaxDaysOfLogs" << QJsonValue(31);
}

// Every default, as the settings write it.
void tst_ServerSettings::defaults()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    COXTServerSettings settings;
    // A missing key gives an undefined value, which equals none of the rows, so a renamed or
    // dropped setting fails here too.
    QCOMPARE(rootEntry(&settings).value(key), value);
}

// The folders come from the platform's data folder, never from an empty
// system value (which would give "/R-7092").
void tst_ServerSettings::defaultFolders()
{
    COXTServerSettings settings;
    const QString root = QDir(m_dataDir.path()).filePath("R-7092");
    QCOMPARE(settings.mediaArchiveFolderPath(), root);
    QCOMPARE(settings.dbFolderPath(), QDir(root).filePath("DBData"));
    QCOMPARE(settings.mediaArchiveFolderPath(), OXTPlatform::serviceFolder());
    QVERIFY(settings.dbFolderPath() != QStringLiteral("/R-7092/DBData"));
    const QJsonObject entry = rootEntry(&settings);
    // The class has 31 properties of its own, as everyPropertyIsChangeable counts them, and the
    // entry holds four more values. A new property changes the number in both tests.
    QCOMPARE(entry.size(), 31 + 4);
}

void tst_ServerSettings::readOneSettingKeepsTheOthers()
{
    // The JSON names a single setting. The others must keep their constructor defaults instead of
    // turning into zero or empty values.
    QScopedPointer<COXTServerSettings> settings(
        readOne<COXTServerSettings>(QJsonObject{{"ClientsPort", 2000}}, "COXTServerSettings"));
    QVERIFY(settings);
    QCOMPARE(settings->clientsPort(), quint16(2000));
    COXTServerSettings defaults;
    QJsonObject expected = rootEntry(&defaults);
    QJsonObject actual = rootEntry(settings.data());
    // Each object has its own GUID, so it is taken out of both sides. After the port is set to
    // 2000 in the expected entry, the rest must match exactly.
    expected.remove("ObjectGuid");
    actual.remove("ObjectGuid");
    expected.insert("ClientsPort", 2000);
    QCOMPARE(actual, expected);
}

void tst_ServerSettings::sizeWrittenAsDecimalText()
{
    COXTServerSettings settings;
    QCOMPARE(rootEntry(&settings).value("MediaArchiveMaxSizeForDevice").toString(), QStringLiteral("1073741824"));
    // 5000000000 is above the 32-bit maximum of 4294967295. A value cut to 32 bits on the way
    // would come back as 705032704.
    settings.setMediaArchiveMaxSizeForDevice(5000000000ull);
    // The namespace is needed: inside the class, the plain name would find the test slot roundTrip
    // instead of the helper.
    QScopedPointer<COXTServerSettings> back(OXTTest::roundTrip(&settings));
    QCOMPARE(back->mediaArchiveMaxSizeForDevice(), 5000000000ull);
}

// Text that is no number does not make reading fail. The object is still created, and the size
// becomes 0 rather than keeping the default of 1073741824.
void tst_ServerSettings::sizeThatIsNoNumberReadsZero()
{
    QScopedPointer<COXTServerSettings> settings(readOne<COXTServerSettings>(
        QJsonObject{{"MediaArchiveMaxSizeForDevice", "a lot"}}, "COXTServerSettings"));
    QVERIFY(settings);
    QCOMPARE(settings->mediaArchiveMaxSizeForDevice(), quint64(0));
}

void tst_ServerSettings::fieldWidths_data()
{
    QTest::addColumn<int>("propertyId");
    // A 64-bit column, so that one more than the largest 32-bit value, 4294967296, can be passed
    // without wrapping.
    QTest::addColumn<qlonglong>("largest");
    QTest::newRow("ClientsCountForOneThread") << 66 << 255LL;
    QTest::newRow("Kvt80CountForOneThread") << 86 << 255LL;
    QTest::newRow("DbMaxCountOfDbConnections") << 100 << 255LL;
    QTest::newRow("NewSerialNumbers") << 124 << 255LL;
    QTest::newRow("ClientsPort") << 50 << 65535LL;
    QTest::newRow("Kvt80Port") << 70 << 65535LL;
    QTest::newRow("ClientsAttemptsOfResendData") << 64 << 65535LL;
    QTest::newRow("Kvt80AttemptsOfResendData") << 84 << 65535LL;
    QTest::newRow("JournalsMaxDaysOfLogs") << 128 << 65535LL;
    QTest::newRow("ConfigAutoSaveTimeout") << 24 << 4294967295LL;
}

// A change record beyond the field's width is refused and keeps the value.
void tst_ServerSettings::fieldWidths()
{
    QFETCH(int, propertyId);
    QFETCH(qlonglong, largest);
    COXTServerSettings settings;
    QVariant old;
    QVERIFY(settings.changeProperty(propertyId, largest, old));
    // For an 8-bit field this passes 256, which must be refused and not wrapped to 0. The refusal
    // also clears the old value that the accepted change returned just before.
    QVERIFY(!settings.changeProperty(propertyId, largest + 1, old));
    QVERIFY(!old.isValid());
}

void tst_ServerSettings::everyPropertyIsChangeable()
{
    const SClassInfo *info = findClassInfo(COXTServerSettings::ClassID);
    QVERIFY(info);
    // Only the class's own properties are listed here. The inherited ObjectGuid, which has no
    // change function, is not among them and so does not break the loop below.
    QCOMPARE(info->properties.size(), 31);
    for (const SPropertyInfo *property : info->properties)
        QVERIFY2(property->change, qPrintable(property->name));
}

void tst_ServerSettings::roundTrip()
{
    COXTServerSettings settings;
    // Each value differs from its default, for example 4000 against 1338 and false against true. A
    // field lost in writing or reading would come back as the default and be noticed.
    settings.setKvt80Port(4000);
    settings.setDbFolderPath("/srv/oxt/db");
    settings.setSaveArchiveData(false);
    settings.setNewSerialNumbers(1);
    QScopedPointer<COXTServerSettings> back(OXTTest::roundTrip(&settings));
    QVERIFY(back);
    QCOMPARE(back->kvt80Port(), quint16(4000));
    QCOMPARE(back->dbFolderPath(), QStringLiteral("/srv/oxt/db"));
    QVERIFY(!back->saveArchiveData());
    QCOMPARE(back->newSerialNumbers(), quint8(1));
    // Comparing the whole JSON also covers the settings that were not changed above.
    QCOMPARE(objectToJson(back.data()), objectToJson(&settings));
}

QTEST_GUILESS_MAIN(tst_ServerSettings)
#include "tst_serversettings.moc"
