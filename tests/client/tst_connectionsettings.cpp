/*
 * Checks that connection records and their passwords survive being written to a JSON document and
 * read back. The tests build a record, turn it into a document with documentOf, sometimes edit the
 * raw JSON through entryOf and replaceEntry, and load it again with readSingle. Each test works in
 * its own temporary APPDATA folder, where the password key file is kept. Keys are also remembered
 * in the process, so a test that moves or replaces the key file must call forgetPasswordKeys
 * before the change shows.
 */
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "connectionsettings.h"
#include "model/jsongraph.h"
#include "passwordprotector.h"

using namespace OXTCore;
using namespace OXTClient;

namespace {

// The entry of the document whose ClassID is the given one.
QJsonObject entryOf(const QByteArray &document, int classId)
{
    // The document is one flat array of objects, told apart by ClassID. Text that does not parse
    // gives an empty array, so it ends in the same empty object as an ID that is not found.
    for (const QJsonValue &value : QJsonDocument::fromJson(document).array()) {
        if (value.toObject().value(QStringLiteral("ClassID")).toInt() == classId)
            return value.toObject();
    }
    return QJsonObject();
}

QByteArray replaceEntry(const QByteArray &document, int classId, const QJsonObject &entry)
{
    QJsonArray array = QJsonDocument::fromJson(document).array();
    // Replacing in place keeps the position of the other entries. An ID that is not found leaves
    // the content as it was.
    for (int i = 0; i < array.size(); ++i) {
        if (array.at(i).toObject().value(QStringLiteral("ClassID")).toInt() == classId)
            array.replace(i, entry);
    }
    return QJsonDocument(array).toJson();
}

// The caller owns the returned record. Null means that the document did not give a holder or that
// its map is empty.
COXTConnectionCore *readSingle(const QByteArray &document)
{
    COXTConnectionHolderCore *holder = objectFromJsonAs<COXTConnectionHolderCore>(document, ReadCallAfterDeserialize);
    if (!holder)
        return nullptr;
    COXTConnectionCore *record = holder->connectionsMap().isEmpty() ? nullptr : holder->connectionsMap().first();
    delete holder;   // the map does not own the record
    return record;
}

// The record stays with the caller: the holder here lives only for the call, and the tests go on
// to use or delete the record afterwards.
QByteArray documentOf(COXTConnectionCore *record)
{
    COXTConnectionHolderCore holder;
    holder.insertConnection(record->objectGuid(), record);
    return objectToJsonIndented(&holder);
}

} // namespace

// Qt Test runs init and cleanup around each test function, and around each row of a data-driven
// one, so every row starts with an empty folder and no remembered key. A function with the _data
// suffix fills the table for the test of the same name.
class tst_ConnectionSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void roundTrip();
    void passwordIsStoredProtected();
    void keyFileIsOwnerOnly();
    void clearPasswordIsReadAsItIs();
    void alteredPasswordOpensToNothing_data();
    void alteredPasswordOpensToNothing();
    void missingOrMistypedKeysKeepDefaults_data();
    void missingOrMistypedKeysKeepDefaults();
    void emptyPasswordStaysEmpty();
    void unopenedPasswordIsKept();
    void passwordIsSealedWhenSet();

private:
    // Made in init and deleted in cleanup; passwordIsSealedWhenSet also reads its path to put
    // APPDATA back.
    QTemporaryDir *m_appData = nullptr;
};

void tst_ConnectionSettings::init()
{
    m_appData = new QTemporaryDir;
    qputenv("APPDATA", m_appData->path().toUtf8());
    // No keyring in the test: the key file takes its place.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A key remembered from the test before would be used without a key file being written to the
    // new folder.
    OXTClient::forgetPasswordKeys();
}

void tst_ConnectionSettings::cleanup()
{
    OXTClient::forgetPasswordKeys();
    delete m_appData;
    m_appData = nullptr;
}

void tst_ConnectionSettings::defaults()
{
    COXTConnectionCore record;
    QVERIFY(!record.objectGuid().isNull());
    // These class IDs mark the entries in the document: the other tests find the record under 28
    // and the holder under 29.
    QCOMPARE(record.classId(), 28);
    QCOMPARE(record.baseClassId(), 1);
    QCOMPARE(record.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(record.port(), quint16(1335));
    QVERIFY(record.name().isEmpty() && record.login().isEmpty() && record.getPassword().isEmpty());
    QCOMPARE(record.autoConnection(), false);
    QCOMPARE(record.askPassword(), true);
    QCOMPARE(record.autoReconnection(), false);
    QCOMPARE(record.reconnectTimeout(), 60000u);
    QCOMPARE(record.connectionTimeout(), 10000u);
    QCOMPARE(record.waitAnswerTimeout(), 10000u);
    QCOMPARE(record.waitWriteDataTimeout(), 3000u);
    QCOMPARE(record.attemptsOfResendData(), quint16(3));
    COXTConnectionHolderCore holder;
    QCOMPARE(holder.classId(), 29);
    QVERIFY(holder.connectionsMap().isEmpty());
}

void tst_ConnectionSettings::roundTrip()
{
    // Every value set below differs from the one checked in defaults(), so a field lost on the way
    // would come back as its default and fail.
    auto *record = new COXTConnectionCore;
    record->setName(QStringLiteral("Field office"));
    record->setHost(QStringLiteral("oxt.example"));
    record->setPort(4242);
    record->setLogin(QStringLiteral("Operator"));
    record->setPassword(QStringLiteral("pässwörd"));
    record->setAutoConnection(true);
    record->setAskPassword(false);
    record->setAutoReconnection(true);
    record->setReconnectTimeout(1234);
    record->setConnectionTimeout(2345);
    record->setWaitAnswerTimeout(3456);
    record->setWaitWriteDataTimeout(4567);
    record->setAttemptsOfResendData(9);
    const QUuid guid = record->objectGuid();
    const QByteArray document = documentOf(record);
    delete record;

    QScopedPointer<COXTConnectionCore> read(readSingle(document));
    QVERIFY(read);
    // A new record makes a GUID of its own, so equality shows that the stored one was read.
    QCOMPARE(read->objectGuid(), guid);
    QCOMPARE(read->name(), QStringLiteral("Field office"));
    QCOMPARE(read->host(), QStringLiteral("oxt.example"));
    QCOMPARE(read->port(), quint16(4242));
    QCOMPARE(read->login(), QStringLiteral("Operator"));
    QCOMPARE(read->getPassword(), QStringLiteral("pässwörd"));
    QCOMPARE(read->autoConnection(), true);
    QCOMPARE(read->askPassword(), false);
    QCOMPARE(read->autoReconnection(), true);
    QCOMPARE(read->reconnectTimeout(), 1234u);
    QCOMPARE(read->connectionTimeout(), 2345u);
    QCOMPARE(read->waitAnswerTimeout(), 3456u);
    QCOMPARE(read->waitWriteDataTimeout(), 4567u);
    QCOMPARE(read->attemptsOfResendData(), quint16(9));
    // The map entry: record GUID to record GUID, the record its own entry.
    const QJsonArray map = entryOf(document, 29).value(QStringLiteral("ConnectionsMap")).toArray();
    QCOMPARE(map.size(), 1);
    QCOMPARE(QUuid(map.first().toObject().value(QStringLiteral("Value")).toString()), guid);
}

void tst_ConnectionSettings::passwordIsStoredProtected()
{
    auto *record = new COXTConnectionCore;
    record->setPassword(QStringLiteral("top secret"));
    const QByteArray document = documentOf(record);
    delete record;
    // This searches the whole document, not just the Password key.
    QVERIFY(!document.contains("top secret"));
    const QString stored = entryOf(document, 28).value(QStringLiteral("Password")).toString();
    QVERIFY(OXTClient::isProtectedPassword(stored));
    // The prefix has eight characters; the letter at index 6 names the store of the key, here the
    // key file, as init leaves no keyring to reach.
    QVERIFY(stored.startsWith(QStringLiteral("prot1:f:")));
    // A fresh nonce each time: equal passwords do not look alike.
    QVERIFY(OXTClient::protectPassword(QStringLiteral("top secret")) != stored);
}

void tst_ConnectionSettings::keyFileIsOwnerOnly()
{
    // The folder is empty at this point, so sealing the first password is what creates the key
    // file.
    QVERIFY(!OXTClient::protectPassword(QStringLiteral("x")).isEmpty());
    const QFileInfo key(OXTClient::passwordKeyFilePath());
    QVERIFY(key.exists());
    QCOMPARE(key.size(), qint64(32));
    // Qt reports the rights of the current user next to those of the owner, so the User bits are
    // masked out. For mode 0600 just the two Owner bits remain; any group or other bit would break
    // the equality.
    QCOMPARE(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The key survives the process: a later run opens what this one sealed.
    const QString sealed = OXTClient::protectPassword(QStringLiteral("again"));
    // With the key gone from memory, opening the value has to read the file again.
    OXTClient::forgetPasswordKeys();
    bool ok = false;
    QCOMPARE(OXTClient::unprotectPassword(sealed, &ok), QStringLiteral("again"));
    QVERIFY(ok);
}

void tst_ConnectionSettings::clearPasswordIsReadAsItIs()
{
    auto *record = new COXTConnectionCore;
    const QByteArray protectedDocument = documentOf(record);
    delete record;
    QJsonObject entry = entryOf(protectedDocument, 28);
    // The clear text goes straight into the JSON, because setPassword would have sealed it.
    entry.insert(QStringLiteral("Password"), QStringLiteral("legacy"));
    QScopedPointer<COXTConnectionCore> read(readSingle(replaceEntry(protectedDocument, 28, entry)));
    QVERIFY(read);
    QCOMPARE(read->getPassword(), QStringLiteral("legacy"));
    // The next save protects it.
    COXTConnectionCore *again = read.take();
    // take() has released the record from the scoped pointer, hence the delete by hand below.
    const QByteArray saved = documentOf(again);
    delete again;
    QVERIFY(!saved.contains("legacy"));
}

void tst_ConnectionSettings::alteredPasswordOpensToNothing_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("one byte flipped") << 0;
    QTest::newRow("key file replaced") << 1;
    QTest::newRow("unknown store") << 2;
}

void tst_ConnectionSettings::alteredPasswordOpensToNothing()
{
    QFETCH(int, damage);
    QString sealed = OXTClient::protectPassword(QStringLiteral("secret"));
    if (damage == 0) {
        QByteArray bytes = QByteArray::fromBase64(sealed.mid(8).toLatin1());
        // Flipping the lowest bit always changes the byte and keeps the length, and the result is
        // encoded as valid base64 again, so the refusal has to come from the content.
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
        sealed = sealed.left(8) + QString::fromLatin1(bytes.toBase64());
    } else if (damage == 1) {
        // The order matters: with both the file and the remembered key gone, the next seal makes a
        // new key file, and the second forget makes the opening below read that file.
        QFile::remove(OXTClient::passwordKeyFilePath());
        OXTClient::forgetPasswordKeys();
        QVERIFY(!OXTClient::protectPassword(QStringLiteral("other")).isEmpty());
        OXTClient::forgetPasswordKeys();
    } else {
        // Index 6 is the store letter, so "prot1:f:" becomes "prot1:z:" and the rest stays intact.
        sealed.replace(6, 1, QStringLiteral("z"));
    }
    // Starts as true, so a call that fails without setting it would be noticed.
    bool ok = true;
    QCOMPARE(OXTClient::unprotectPassword(sealed, &ok), QString());
    QVERIFY(!ok);
}

void tst_ConnectionSettings::missingOrMistypedKeysKeepDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");   // undefined: the key is removed
    QTest::newRow("no Port") << QStringLiteral("Port") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no AskPassword") << QStringLiteral("AskPassword") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("Port as text") << QStringLiteral("Port") << QJsonValue(QStringLiteral("77"));
    // Zero read as false would match the false saved in the record; the test expects the default,
    // true, so a number must not be converted.
    QTest::newRow("AskPassword as number") << QStringLiteral("AskPassword") << QJsonValue(0);
    QTest::newRow("unknown key") << QStringLiteral("Colour") << QJsonValue(QStringLiteral("red"));
}

void tst_ConnectionSettings::missingOrMistypedKeysKeepDefaults()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    auto *record = new COXTConnectionCore;
    // Both values differ from the defaults, 1335 and true, so a stored value and a default cannot
    // be confused.
    record->setPort(1400);
    record->setAskPassword(false);
    const QByteArray document = documentOf(record);
    delete record;
    QJsonObject entry = entryOf(document, 28);
    if (value.isUndefined())
        entry.remove(key);
    else
        entry.insert(key, value);
    QScopedPointer<COXTConnectionCore> read(readSingle(replaceEntry(document, 28, entry)));
    QVERIFY(read);
    // In the row "Port as text" the port falls back to 1335, neither 77 nor 1400, while
    // askPassword keeps its stored false. The unknown key changes neither.
    QCOMPARE(read->port(), key == QLatin1String("Port") ? quint16(1335) : quint16(1400));
    QCOMPARE(read->askPassword(), key == QLatin1String("AskPassword"));
}

void tst_ConnectionSettings::emptyPasswordStaysEmpty()
{
    auto *record = new COXTConnectionCore;
    const QByteArray document = documentOf(record);
    delete record;
    QCOMPARE(entryOf(document, 28).value(QStringLiteral("Password")).toString(), QString());
    QScopedPointer<COXTConnectionCore> read(readSingle(document));
    QCOMPARE(read->getPassword(), QString());
    // An empty password is not sealed, so no key file is made for it.
    QVERIFY(!QFile::exists(OXTClient::passwordKeyFilePath()));
}

// The key is not to be had at start (keyring not reachable, say): the
// stored value cannot be opened, and the next save writes it back as it was
// until the user sets a new password.
void tst_ConnectionSettings::unopenedPasswordIsKept()
{
    auto *record = new COXTConnectionCore;
    record->setPassword(QStringLiteral("secret"));
    const QByteArray document = documentOf(record);
    delete record;
    const QString sealed = entryOf(document, 28).value(QStringLiteral("Password")).toString();
    QVERIFY(OXTClient::isProtectedPassword(sealed));
    const QString keyFile = OXTClient::passwordKeyFilePath();
    // Renamed rather than deleted, because the same key has to return later.
    QVERIFY(QFile::rename(keyFile, keyFile + QStringLiteral(".away")));
    OXTClient::forgetPasswordKeys();

    QScopedPointer<COXTConnectionCore> read(readSingle(document));
    QVERIFY(read);
    QCOMPARE(read->getPassword(), QString());
    COXTConnectionCore *again = read.take();
    const QByteArray saved = documentOf(again);
    // Sealing uses a fresh nonce, so an identical string means the old value was carried over, not
    // sealed again.
    QCOMPARE(entryOf(saved, 28).value(QStringLiteral("Password")).toString(), sealed);

    // The key is back: the kept value opens to the password.
    QFile::remove(keyFile);
    // QFile::rename does not overwrite, so a key file made in the meantime has to be removed
    // first.
    QVERIFY(QFile::rename(keyFile + QStringLiteral(".away"), keyFile));
    OXTClient::forgetPasswordKeys();
    QScopedPointer<COXTConnectionCore> later(readSingle(saved));
    QCOMPARE(later->getPassword(), QStringLiteral("secret"));
    // A password set anew replaces it.
    again->setPassword(QStringLiteral("other"));
    // The record still held the unopened value until setPassword, so this covers the change from
    // kept to new.
    const QString replaced = entryOf(documentOf(again), 28).value(QStringLiteral("Password")).toString();
    delete again;
    QVERIFY(replaced != sealed);
    QCOMPARE(OXTClient::unprotectPassword(replaced), QStringLiteral("other"));
}

// The password is sealed when it is set; writing the file needs no key.
void tst_ConnectionSettings::passwordIsSealedWhenSet()
{
    auto *record = new COXTConnectionCore;
    record->setPassword(QStringLiteral("secret"));
    const QString sealed = record->storedPassword();
    QVERIFY(OXTClient::isProtectedPassword(sealed));
    // No key can be had now: the folder of the key file is a file.
    const QString keyFile = OXTClient::passwordKeyFilePath();
    // The path was taken before APPDATA changes below, since it depends on that variable.
    QVERIFY(QFile::rename(keyFile, keyFile + QStringLiteral(".away")));
    OXTClient::forgetPasswordKeys();
    QTemporaryDir elsewhere;
    const QString blocked = elsewhere.filePath(QStringLiteral("blocked"));
    QFile block(blocked);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    qputenv("APPDATA", blocked.toUtf8());
    // Proves that the blocking works: without a key, sealing gives an empty string. The value
    // written next can therefore only be the one sealed by setPassword.
    QVERIFY(OXTClient::protectPassword(QStringLiteral("x")).isEmpty());
    const QByteArray document = documentOf(record);
    delete record;
    // The folder and the key file are put back before the keys are forgotten, so that the opening
    // below finds the original key.
    qputenv("APPDATA", m_appData->path().toUtf8());
    QVERIFY(QFile::rename(keyFile + QStringLiteral(".away"), keyFile));
    OXTClient::forgetPasswordKeys();
    const QString stored = entryOf(document, 28).value(QStringLiteral("Password")).toString();
    QCOMPARE(stored, sealed);
    QCOMPARE(OXTClient::unprotectPassword(stored), QStringLiteral("secret"));
}

// The tests need no display, just a QCoreApplication.
QTEST_GUILESS_MAIN(tst_ConnectionSettings)
#include "tst_connectionsettings.moc"
