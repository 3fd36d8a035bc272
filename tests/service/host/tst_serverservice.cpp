// The service program's start as a site sees it: the export's settings are
// taken from the site's configuration folder, and when every user of the
// machine may read them (they hold the database password) the journal says so.

#include "serviceprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_ServerService : public QObject
{
    Q_OBJECT

private slots:
    void readableExportSettingsAreWarnedOf_data();
    void readableExportSettingsAreWarnedOf();
};

void tst_ServerService::readableExportSettingsAreWarnedOf_data()
{
    QTest::addColumn<bool>("readableByOthers");
    QTest::newRow("0644, as the default umask leaves it") << true;
    QTest::newRow("0640, root:oxt") << false;
}

void tst_ServerService::readableExportSettingsAreWarnedOf()
{
    QFETCH(bool, readableByOthers);
    QTemporaryDir site;
    QVERIFY(site.isValid());
    const QString path = site.filePath(QStringLiteral("ConfigurationOracle"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"host\": \"oracle.invalid\", \"user\": \"oxt\", \"password\": \"secret-of-the-test\"}");
    file.close();
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                     | QFileDevice::WriteUser | QFileDevice::ReadGroup;
    if (readableByOthers)
        permissions |= QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(path, permissions));

    CServiceProcess service;
    service.setEnvironment(QStringLiteral("OXT_SITE_DIR"), site.path());
    service.useAnyFreePorts();
    QVERIFY2(service.start(), qPrintable(service.log()));
    const QString log = service.log();
    QCOMPARE(service.stop(), 0);
    const QString warning = QStringLiteral("\"%1\" holds the Oracle password and every user of this machine may read it")
                                .arg(path);
    QVERIFY2(log.contains(warning) == readableByOthers, qPrintable(log));
    QVERIFY(!log.contains(QLatin1String("secret-of-the-test")));
}

QTEST_GUILESS_MAIN(tst_ServerService)
#include "tst_serverservice.moc"
