/*
 * Checks the connection descriptions: the type word of each class, the defaults, the JSON form,
 * the login rules and property changes by number. Many tests get their object from the class table
 * through findClassInfo() and its factory, so that one test function serves a whole table of
 * classes. Login defaults are kept in CUnitLoginSettings and shared by the objects of a class, so
 * a test that loads others affects later ones until reset() is called.
 */
#include "devicefixture.h"

#include "model/connectioninfo.h"
#include "model/kvt80serialnumber.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

class tst_ConnectionInfo : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls the slot of this name after each test function and each data row, also after a
    // failure. Logins loaded by loginsAreSettings() therefore can't leak into the next test, even
    // if that one stops halfway.
    void cleanup() { CUnitLoginSettings::reset(); }

    void typeWords_data();
    void typeWords();
    void comDefaults();
    void otherDefaults();
    void kvt80TcpWithoutSerialNumber();
    void kvt80TcpRoundTrip();
    void defaultLoginOfTheClass_data();
    void defaultLoginOfTheClass();
    void ownLoginWithoutDefault();
    void newInstanceKeepsClass();
    void loginsAreSettings();
    void changeRecords_data();
    void changeRecords();
};

void tst_ConnectionInfo::typeWords_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("typeWord");
    QTest::newRow("base") << 20 << "COXTBaseConnectionInfo" << 0;
    QTest::newRow("COM") << 25 << "COXTComConnectionInfo" << 1;
    QTest::newRow("TCP server") << 43 << "COXTKVT80TcpConnectionInfo" << 2;
    QTest::newRow("TCP client") << 67 << "COXTTcpConnectionInfo" << 3;
    QTest::newRow("files") << 45 << "COXTKVT80FilesConnectionInfo" << 4;
    QTest::newRow("receiver") << 91 << "COXTTcpConnectionThroughReceiverInfo" << 5;
    // The login class has type word 0 like the base. The SSH and API classes have words of their
    // own.
    QTest::newRow("login") << 96 << "COXTAuthRequestConnectionInfo" << 0;
    QTest::newRow("SSH") << 94 << "COXTSSHConnectionInfo" << 6;
    QTest::newRow("API") << 97 << "COXTAPIConnectionInfo" << 7;
}

// The type word comes from the class: never written, restored when read.
void tst_ConnectionInfo::typeWords()
{
    QFETCH(int, classId);
    QFETCH(QString, className);
    QFETCH(int, typeWord);
    COXTObject *created = findClassInfo(classId)->factory();
    // Ownership passes to the scoped pointer here. The factory returns the general object type, so
    // the cast has to succeed before anything else is asked.
    QScopedPointer<COXTBaseConnectionInfo> info(objectCast<COXTBaseConnectionInfo>(created));
    QVERIFY(info);
    QCOMPARE(info->connectionType(), typeWord);
    const QJsonObject entry = rootEntry(info.data());
    QCOMPARE(entry.value("ClassName").toString(), className);
    // Only the class's own properties and the entry's header are written.
    QStringList expected{"ClassID", "ClassName", "ObjectGuid", "RootObject"};
    // Walks the class and its bases, so inherited properties are expected as well. A property
    // added to a class table is thus checked without a change here.
    for (const SClassInfo *classInfo : classChain(classId)) {
        for (const SPropertyInfo *property : classInfo->properties)
            expected << property->name;
    }
    // The guid can be named both in the header list and in the property tables, but a JSON object
    // holds a key once. Removing each mention and adding one back leaves exactly one.
    expected.removeAll("ObjectGuid");
    expected << "ObjectGuid";
    QStringList keys = entry.keys();
    // Both lists are sorted because only the set of keys matters, not their order.
    keys.sort();
    expected.sort();
    QCOMPARE(keys, expected);
    QScopedPointer<COXTBaseConnectionInfo> back(roundTrip(info.data()));
    QVERIFY(back);
    QCOMPARE(back->classId(), classId);
    QCOMPARE(back->connectionType(), typeWord);
}

void tst_ConnectionInfo::comDefaults()
{
    COXTComConnectionInfo com;
    QCOMPARE(com.connectionType(), 1);
    QVERIFY(com.portName().isEmpty());
    QCOMPARE(com.baudRate(), 115200);
    QCOMPARE(com.dataBits(), 8);
    QCOMPARE(com.direction(), 3);
    QCOMPARE(com.flowControl(), 0);
    QCOMPARE(com.parity(), 0);
    QCOMPARE(com.stopBits(), 1);
}

void tst_ConnectionInfo::otherDefaults()
{
    COXTKVT80TcpConnectionInfo kvt;
    QCOMPARE(kvt.netAddress(), 255u);
    QVERIFY(!kvt.useSerialNumber());
    // An object built in code starts without a serial number, so the pointer must be checked. One
    // read from JSON behaves differently, as the next test shows.
    QVERIFY(!kvt.serialNumber());
    COXTKVT80FilesConnectionInfo files;
    QCOMPARE(files.folder(), QStringLiteral("Folder"));
    COXTTcpConnectionThroughReceiverInfo receiver;
    QCOMPARE(receiver.hostAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(receiver.port(), quint16(502));
    QCOMPARE(receiver.connectionTimeout(), 10000u);
    COXTAuthRequestConnectionInfo login;
    QVERIFY(login.hostAddress().isEmpty());
    QVERIFY(!login.defaultAuthSettings());
    QVERIFY(login.user().isEmpty());
    QVERIFY(login.password().isEmpty());
}

void tst_ConnectionInfo::kvt80TcpWithoutSerialNumber()
{
    QScopedPointer<COXTKVT80TcpConnectionInfo> info(
        readOne<COXTKVT80TcpConnectionInfo>(QJsonObject{{"NetAddress", 12}}, "COXTKVT80TcpConnectionInfo"));
    QVERIFY(info);
    QCOMPARE(info->netAddress(), 12u);
    // The JSON has only a net address, yet reading supplies a serial number object, whose packed
    // value is 0.
    QVERIFY(info->serialNumber());
    QCOMPARE(info->serialNumber()->toUInt64(), quint64(0));
}

void tst_ConnectionInfo::kvt80TcpRoundTrip()
{
    COXTKVT80TcpConnectionInfo info;
    info.setUseSerialNumber(true);
    auto *serial = new COXTKVT80SerialNumber;
    // Four different words, so that a lost or swapped one can show in the packed number compared
    // at the end.
    serial->setModel(14);
    serial->setNumber(321);
    serial->setRelease(2);
    serial->setSerial(7);
    info.setSerialNumber(serial);
    QScopedPointer<COXTKVT80TcpConnectionInfo> back(roundTrip(&info));
    QVERIFY(back);
    QVERIFY(back->useSerialNumber());
    QVERIFY(back->serialNumber());
    QCOMPARE(back->serialNumber()->toUInt64(), serial->toUInt64());
}

// The plain login class has no default login and gives empty strings. SSH and API each bring their
// own.
void tst_ConnectionInfo::defaultLoginOfTheClass_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("login") << 96 << "" << "";
    QTest::newRow("SSH") << 94 << "r-7092" << "5802";
    QTest::newRow("API") << 97 << "admin" << "Quartz97k&";
}

void tst_ConnectionInfo::defaultLoginOfTheClass()
{
    QFETCH(int, classId);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QScopedPointer<COXTAuthRequestConnectionInfo> info(
        objectCast<COXTAuthRequestConnectionInfo>(findClassInfo(classId)->factory()));
    QVERIFY(info);
    // With this flag on, user() and password() answer with the defaults of the class. The own
    // values set below stay without effect, whether empty or not.
    info->setDefaultAuthSettings(true);
    info->setUser(QString());
    info->setPassword("own");
    QCOMPARE(info->defaultUser(), user);
    QCOMPARE(info->defaultPassword(), password);
    QCOMPARE(info->user(), user);
    QCOMPARE(info->password(), password);
}

void tst_ConnectionInfo::ownLoginWithoutDefault()
{
    COXTSSHConnectionInfo info;
    // The default-login flag is off in a new object, so the own values come back unchanged.
    info.setUser("operator");
    info.setPassword("secret");
    QCOMPARE(info.user(), QStringLiteral("operator"));
    QCOMPARE(info.password(), QStringLiteral("secret"));
}

void tst_ConnectionInfo::newInstanceKeepsClass()
{
    COXTAPIConnectionInfo api;
    api.setHostAddress("10.0.0.5");
    // Gives an empty object of the same class, not a copy: class 97 and type word 7 stay, while
    // the host address set above is not taken over. The caller owns it.
    QScopedPointer<COXTAuthRequestConnectionInfo> fresh(api.newInstance());
    QCOMPARE(fresh->classId(), 97);
    QCOMPARE(fresh->connectionType(), 7);
    QVERIFY(fresh->hostAddress().isEmpty());
    QCOMPARE(fresh->defaultUser(), QStringLiteral("admin"));
}

void tst_ConnectionInfo::loginsAreSettings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("oxt.ini");
    {
        // The inner scope destroys this object before the file is opened again, and the QSettings
        // destructor writes pending changes to disk.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("UnitLogins/SshUser", "field");
        settings.setValue("UnitLogins/SshPassword", "s3cret");
        settings.setValue("UnitLogins/ApiPassword", "other");
    }
    QSettings settings(path, QSettings::IniFormat);
    CUnitLoginSettings::load(settings);
    COXTSSHConnectionInfo ssh;
    COXTAPIConnectionInfo api;
    QCOMPARE(ssh.defaultUser(), QStringLiteral("field"));
    QCOMPARE(ssh.defaultPassword(), QStringLiteral("s3cret"));
    // The file has no entry for the API user, so the built-in one stays although the password was
    // replaced. Each entry falls back by itself.
    QCOMPARE(api.defaultUser(), QStringLiteral("admin"));
    QCOMPARE(api.defaultPassword(), QStringLiteral("other"));
    CUnitLoginSettings::reset();
    // The same object now answers with the built-in value again, so defaults are looked up at each
    // call and not stored when the object is made.
    QCOMPARE(ssh.defaultPassword(), QStringLiteral("5802"));
}

// Property numbers count only together with the class: 32 is the baud rate in class 25 but the
// port in class 67.
void tst_ConnectionInfo::changeRecords_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("COM port name") << 25 << 28 << QVariant("/dev/ttyS0") << true;
    QTest::newRow("COM baud") << 25 << 32 << QVariant(9600) << true;
    QTest::newRow("TCP port") << 67 << 32 << QVariant(4001) << true;
    // A port is a quint16 and ends at 65535. 70000 must be refused, not wrapped to 4464.
    QTest::newRow("TCP port out of range") << 67 << 32 << QVariant(70000) << false;
    // The serial number is an object of its own, and a plain number is refused for it.
    QTest::newRow("KVT-80 serial number") << 43 << 36 << QVariant(1) << false;
    QTest::newRow("SSH password") << 94 << 40 << QVariant("x") << true;
    QTest::newRow("files folder") << 45 << 28 << QVariant("/data") << true;
}

void tst_ConnectionInfo::changeRecords()
{
    QFETCH(int, classId);
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    QScopedPointer<COXTObject> info(findClassInfo(classId)->factory());
    QVariant old;
    QCOMPARE(info->changeProperty(propertyId, value, old), applied);
}

QTEST_GUILESS_MAIN(tst_ConnectionInfo)
#include "tst_connectioninfo.moc"
