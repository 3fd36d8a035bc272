/*
 * Checks how COXTConfigOracle finds, reads and judges its JSON settings file. Before each test or
 * data row, init() makes an empty temporary folder and points the class at it; a test then writes
 * the file it needs and reads it through a config object. The folder setting is static and shared
 * by the whole process, so cleanup() has to reset it. The tests cover value conversion, missing
 * and damaged files, the search order for the file and the warning about its permissions.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "archive/oracleconfig.h"
#include "model/logger.h"

using namespace OXTCore;

class tst_OracleConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsSettings_data();
    void readsSettings();
    void connectionLimit_data();
    void connectionLimit();
    void missingFileIsDisabled();
    void damagedFileIsDisabledWithLogLine();
    void absentKeyResetsSetting();
    void siteFileBeforeTheProgramFolder();
    void exposureWarning_data();
    void exposureWarning();

private:
    void writeFile(const QByteArray &content);

    // Lives from init() to cleanup(); deleting it also removes the folder and the files in it, so
    // no row sees the file of another.
    QTemporaryDir *m_dir = nullptr;
};

void tst_OracleConfig::init()
{
    m_dir = new QTemporaryDir;
    COXTConfigOracle::setFolder(m_dir->path());
}

void tst_OracleConfig::cleanup()
{
    // An empty folder name returns the class to its own search. Otherwise it would keep pointing
    // at a folder about to be deleted.
    COXTConfigOracle::setFolder(QString());
    delete m_dir;
}

void tst_OracleConfig::writeFile(const QByteArray &content)
{
    // WriteOnly truncates, so a second call replaces the earlier settings completely. The file is
    // flushed and closed when this object goes out of scope, before the caller reads it.
    QFile file(m_dir->filePath(QStringLiteral("ConfigurationOracle")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Values of the wrong JSON type are converted, not refused: text "15" becomes 15, the number 10
// becomes "10", true becomes "true" or 1, while "many" and null become 0. Too large numbers keep
// their low bits: 65537 is 65536 + 1 and leaves 1 in 16 bits, 257 is 256 + 1 and leaves 1 in 8.
void tst_OracleConfig::readsSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("countConnections");
    QTest::addColumn<int>("checkTimeout");
    QTest::addColumn<int>("countPoints");
    QTest::addColumn<int>("vng");
    QTest::newRow("typical") << QByteArray("{\"host\": \"ora1\", \"dataBaseName\": \"XE\", \"user\": \"u\", "
                                           "\"password\": \"p\", \"countConnections\": 3, \"path\": \"/tmp\", "
                                           "\"countBlocks\": 50, \"countPoints\": 1000, \"checkTimeout\": 2, \"vng\": 1}")
                             << "ora1" << 3 << 2 << 1000 << 1;
    QTest::newRow("empty object") << QByteArray("{}") << QString() << 0 << 0 << 0 << 0;
    // The setting itself keeps 300; the cut to 8 bits happens in connectionLimit().
    QTest::newRow("countConnections 300") << QByteArray("{\"countConnections\": 300}") << QString() << 300 << 0 << 0 << 0;
    QTest::newRow("checkTimeout as text") << QByteArray("{\"checkTimeout\": \"15\"}") << QString() << 0 << 15 << 0 << 0;
    QTest::newRow("numeric host") << QByteArray("{\"host\": 10}") << "10" << 0 << 0 << 0 << 0;
    QTest::newRow("boolean host and vng") << QByteArray("{\"host\": true, \"vng\": true}") << "true" << 0 << 0 << 0 << 1;
    QTest::newRow("not a number") << QByteArray("{\"countPoints\": \"many\", \"vng\": null}") << QString() << 0 << 0 << 0 << 0;
    QTest::newRow("cut to 16 bits") << QByteArray("{\"countPoints\": 65537}") << QString() << 0 << 0 << 1 << 0;
    QTest::newRow("vng cut to 8 bits") << QByteArray("{\"vng\": 257}") << QString() << 0 << 0 << 0 << 1;
    QTest::newRow("keys are case-sensitive") << QByteArray("{\"Host\": \"x\", \"VNG\": 1}") << QString() << 0 << 0 << 0 << 0;
}

void tst_OracleConfig::readsSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, host);
    QFETCH(int, countConnections);
    QFETCH(int, checkTimeout);
    QFETCH(int, countPoints);
    QFETCH(int, vng);
    writeFile(content);
    COXTConfigOracle config;
    // An object without a single known key still counts as read: only the file and its JSON form
    // decide the result.
    QVERIFY(config.read());
    QCOMPARE(config.host(), host);
    QCOMPARE(int(config.countConnections()), countConnections);
    QCOMPARE(int(config.checkTimeout()), checkTimeout);
    QCOMPARE(int(config.countPoints()), countPoints);
    QCOMPARE(int(config.vng()), vng);
    QCOMPARE(config.usesPlainInserts(), vng == 1);
}

// The limit is the low byte of the setting, with 10 in place of 0. So 300 = 256 + 44 gives 44,
// while 256 and 512 have an empty low byte and give 10, as a plain 0 does.
void tst_OracleConfig::connectionLimit_data()
{
    QTest::addColumn<int>("countConnections");
    QTest::addColumn<int>("limit");
    QTest::newRow("0 means 10") << 0 << 10;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("300 keeps the low 8 bits") << 300 << 44;
    QTest::newRow("256 would be 0: clamped") << 256 << 10;
    QTest::newRow("512 would be 0: clamped") << 512 << 10;
}

void tst_OracleConfig::connectionLimit()
{
    QFETCH(int, countConnections);
    QFETCH(int, limit);
    QCOMPARE(int(COXTConfigOracle::connectionLimit(quint16(countConnections))), limit);
}

void tst_OracleConfig::missingFileIsDisabled()
{
    COXTConfigOracle config;
    QVERIFY(!config.read());
    // filePath() names the place where the file is expected even when nothing is there.
    QCOMPARE(config.filePath(), m_dir->filePath(QStringLiteral("ConfigurationOracle")));
    QVERIFY(config.host().isEmpty());
}

void tst_OracleConfig::damagedFileIsDisabledWithLogLine()
{
    // The text breaks off after host and password are complete. Both must stay empty all the same:
    // a damaged file sets nothing, not even the part before the break.
    writeFile("{\"host\": \"ora1\", \"password\": \"secret\", ");
    COXTConfigOracle config;
    QVERIFY(!config.read());
    QVERIFY(config.host().isEmpty());
    QVERIFY(config.password().isEmpty());
    QFile log(CLogger::logFilePath(CLogger::Main));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("Oracle export disabled"));
    // The log line may tell of the failure but must not quote the file, which holds the password.
    QVERIFY(!text.contains("secret"));
}

void tst_OracleConfig::absentKeyResetsSetting()
{
    writeFile("{\"host\": \"a\", \"countBlocks\": 5}");
    COXTConfigOracle config;
    QVERIFY(config.read());
    QCOMPARE(int(config.countBlocks()), 5);
    // The same object reads again. A key gone from the file returns to its default, so countBlocks
    // falls from 5 to 0 and does not linger from the first read.
    writeFile("{\"host\": \"b\"}");
    QVERIFY(config.read());
    QCOMPARE(config.host(), QStringLiteral("b"));
    QCOMPARE(int(config.countBlocks()), 0);
}

void tst_OracleConfig::siteFileBeforeTheProgramFolder()
{
    // Drops the folder set by init(), which would otherwise be used before the site folder and the
    // program's own.
    COXTConfigOracle::setFolder(QString());
    QTemporaryDir site;
    QVERIFY(site.isValid());
    const QByteArray previous = qgetenv("OXT_SITE_DIR");
    qputenv("OXT_SITE_DIR", site.path().toUtf8());
    // No site file: the one beside the program, as a build or a hand install has it.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ConfigurationOracle"));
    QCOMPARE(COXTConfigOracle::filePath(), beside);
    QFile file(site.filePath(QStringLiteral("ConfigurationOracle")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"host\": \"site-host\", \"vng\": 1}");
    file.close();
    // The same call gave the other path a moment ago: the search looks at the disk each time, and
    // a site file counts as soon as it exists.
    QCOMPARE(COXTConfigOracle::filePath(), site.filePath(QStringLiteral("ConfigurationOracle")));
    COXTConfigOracle config;
    const bool read = config.read();
    // Put back before the result is checked, because a failing QVERIFY leaves the function at
    // once.
    qputenv("OXT_SITE_DIR", previous);
    QVERIFY(read);
    QCOMPARE(config.host(), QStringLiteral("site-host"));
    QCOMPARE(int(config.vng()), 1);
}

// What counts is the read bit for others, 0004. 0604 has it without group access and is warned
// about; 0640 has group access only and is not. A missing file gives no warning.
void tst_OracleConfig::exposureWarning_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    QTest::newRow("missing") << false << 0 << false;
    QTest::newRow("0644, the default umask's") << true << 0644 << true;
    QTest::newRow("0604") << true << 0604 << true;
    QTest::newRow("0640, root:oxt") << true << 0640 << false;
    QTest::newRow("0600") << true << 0600 << false;
}

void tst_OracleConfig::exposureWarning()
{
    QFETCH(bool, exists);
    QFETCH(int, mode);
    QFETCH(bool, warned);
    const QString path = m_dir->filePath(QStringLiteral("ConfigurationOracle"));
    if (exists) {
        writeFile("{\"password\": \"secret\"}");
        // Mode bits as chmod gives them: owner, group, others.
        QFile::Permissions permissions;
        // Translates the octal mode bit by bit: 0640 has 0400, 0200 and 0040, which gives the
        // owner reading and writing and the group reading.
        if (mode & 0400) permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
        if (mode & 0200) permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
        if (mode & 0040) permissions |= QFileDevice::ReadGroup;
        if (mode & 0004) permissions |= QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(path, permissions));
    }
    const QString warning = COXTConfigOracle::exposureWarning(path);
    QCOMPARE(!warning.isEmpty(), warned);
    if (warned) {
        QVERIFY(warning.contains(path));
        QVERIFY(!warning.contains(QLatin1String("secret")));
    }
}

QTEST_GUILESS_MAIN(tst_OracleConfig)
#include "tst_oracleconfig.moc"
