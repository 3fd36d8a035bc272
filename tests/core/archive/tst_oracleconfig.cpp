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

private:
    void writeFile(const QByteArray &content);

    QTemporaryDir *m_dir = nullptr;
};

void tst_OracleConfig::init()
{
    m_dir = new QTemporaryDir;
    COXTConfigOracle::setFolder(m_dir->path());
}

void tst_OracleConfig::cleanup()
{
    COXTConfigOracle::setFolder(QString());
    delete m_dir;
}

void tst_OracleConfig::writeFile(const QByteArray &content)
{
    QFile file(m_dir->filePath(QStringLiteral("ConfigurationOracle")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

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
    QVERIFY(config.read());
    QCOMPARE(config.host(), host);
    QCOMPARE(int(config.countConnections()), countConnections);
    QCOMPARE(int(config.checkTimeout()), checkTimeout);
    QCOMPARE(int(config.countPoints()), countPoints);
    QCOMPARE(int(config.vng()), vng);
    QCOMPARE(config.usesPlainInserts(), vng == 1);
}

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
    QCOMPARE(config.filePath(), m_dir->filePath(QStringLiteral("ConfigurationOracle")));
    QVERIFY(config.host().isEmpty());
}

void tst_OracleConfig::damagedFileIsDisabledWithLogLine()
{
    writeFile("{\"host\": \"ora1\", \"password\": \"secret\", ");
    COXTConfigOracle config;
    QVERIFY(!config.read());
    QVERIFY(config.host().isEmpty());
    QVERIFY(config.password().isEmpty());
    QFile log(CLogger::logFilePath(CLogger::Main));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("Oracle export disabled"));
    QVERIFY(!text.contains("secret"));
}

void tst_OracleConfig::absentKeyResetsSetting()
{
    writeFile("{\"host\": \"a\", \"countBlocks\": 5}");
    COXTConfigOracle config;
    QVERIFY(config.read());
    QCOMPARE(int(config.countBlocks()), 5);
    writeFile("{\"host\": \"b\"}");
    QVERIFY(config.read());
    QCOMPARE(config.host(), QStringLiteral("b"));
    QCOMPARE(int(config.countBlocks()), 0);
}

QTEST_GUILESS_MAIN(tst_OracleConfig)
#include "tst_oracleconfig.moc"
