/*
 * Checks the stored form of a login password, scheme, iterations, salt and key joined by '$'. A
 * clear password first becomes a digest text through sha1Hash; hashLoginDigest derives a salted
 * key from that text, and verifyLoginDigest checks an attempt's digest against the stored value.
 * isPasswordHash tells this form from the clear passwords of older files, which hashClearPassword
 * converts. Most tests pass a small iteration count, because the cost of a derivation grows with
 * it.
 */
#include "model/corefunctions.h"
#include "model/passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QStringList>
#include <QtTest>

using namespace OXTCore;

class tst_PasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void textForm();
    void defaultWorkFactor();
    void derivedFromDigestText();
    void publishedVectors_data();
    void publishedVectors();
    void verify_data();
    void verify();
    void saltsDiffer();
    void recognition_data();
    void recognition();
    void clearPasswordUpgrade();
    void unusableHashMatchesNothing();
};

void tst_PasswordHash::textForm()
{
    // Base64 never contains '$', so splitting always gives the four fields. The salt decodes to 16
    // bytes and the key to 32, the length of a SHA-256 result.
    const QString stored = hashLoginDigest(sha1Hash("secret"), 7);
    const QStringList parts = stored.split('$');
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.at(0), QStringLiteral("pbkdf2-sha256"));
    QCOMPARE(parts.at(1), QStringLiteral("7"));
    QCOMPARE(QByteArray::fromBase64(parts.at(2).toLatin1()).size(), 16);
    QCOMPARE(QByteArray::fromBase64(parts.at(3).toLatin1()).size(), 32);
}

void tst_PasswordHash::defaultWorkFactor()
{
    QVERIFY(kPasswordHashIterations >= 100000);
    // Without a second argument the default work factor applies, and it is written into the value.
    // Values made with another count can therefore still be verified.
    const QString stored = hashLoginDigest(sha1Hash("secret"));
    QCOMPARE(stored.section('$', 1, 1).toInt(), kPasswordHashIterations);
    QVERIFY(verifyLoginDigest(sha1Hash("secret"), stored));
}

void tst_PasswordHash::derivedFromDigestText()
{
    // The key is PBKDF2-HMAC-SHA256 over the UTF-8 bytes of the digest text.
    const QString digest = sha1Hash(QString::fromUtf8("пароль"));
    const QString stored = hashLoginDigest(digest, 5);
    // The salt is new on each call, so the expected key can only be computed after reading the
    // salt back from the stored value.
    const QByteArray salt = QByteArray::fromBase64(stored.section('$', 2, 2).toLatin1());
    const QByteArray expected =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, digest.toUtf8(), salt, 5, 32);
    QCOMPARE(QByteArray::fromBase64(stored.section('$', 3, 3).toLatin1()), expected);
}

// A stored value made from the published PBKDF2-HMAC-SHA256 vectors (the
// password "password", the salt "salt", 32 bytes), and from Qt's own
// derivation for keys and salts longer than a block: it verifies with its
// password and only with it.
void tst_PasswordHash::publishedVectors_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("1 iteration") << "password" << QByteArray("salt") << 1
                                 << QByteArray::fromHex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    QTest::newRow("2 iterations") << "password" << QByteArray("salt") << 2
                                  << QByteArray::fromHex("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    QTest::newRow("4096 iterations") << "password" << QByteArray("salt") << 4096
                                     << QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    // HMAC-SHA256 works in blocks of 64 bytes and hashes a longer key first. The 100-byte key
    // takes that path, and the 300-byte salt spans several blocks.
    const QString longKey(100, QLatin1Char('k'));
    const QByteArray longSalt(300, 's');
    QTest::newRow("a key longer than a block")
        << longKey << QByteArray("salt") << 3
        << QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, longKey.toUtf8(), "salt", 3, 32);
    QTest::newRow("a salt longer than a block, the default work factor")
        << sha1Hash("secret") << longSalt << kPasswordHashIterations
        << QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, sha1Hash("secret").toUtf8(), longSalt,
                                              kPasswordHashIterations, 32);
}

void tst_PasswordHash::publishedVectors()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);
    // The password stands here where a digest text normally would, without sha1Hash, because the
    // vectors give the direct input of PBKDF2.
    const QString stored = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                               .arg(iterations)
                               .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
    // Salts of 4 and 300 bytes are both accepted, so the 16 bytes that hashLoginDigest writes are
    // not a requirement for reading.
    QVERIFY(isPasswordHash(stored));
    QVERIFY(verifyLoginDigest(password, stored));
    QVERIFY(!verifyLoginDigest(password + QLatin1Char('x'), stored));
}

void tst_PasswordHash::verify_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<bool>("expected");
    QTest::newRow("right") << "Secret1" << "Secret1" << true;
    QTest::newRow("case matters") << "Secret1" << "secret1" << false;
    QTest::newRow("wrong") << "Secret1" << "Secret2" << false;
    // An empty password is hashed like any other and matches an empty attempt; it does not stand
    // for a missing password.
    QTest::newRow("empty password") << "" << "" << true;
    QTest::newRow("empty attempt") << "Secret1" << "" << false;
    QTest::newRow("cyrillic") << QString::fromUtf8("Пароль") << QString::fromUtf8("Пароль") << true;
}

void tst_PasswordHash::verify()
{
    QFETCH(QString, password);
    QFETCH(QString, attempt);
    QFETCH(bool, expected);
    // Both sides go through sha1Hash, since hashing and verifying expect the digest text and not
    // the clear password.
    const QString stored = hashLoginDigest(sha1Hash(password), 3);
    QCOMPARE(verifyLoginDigest(sha1Hash(attempt), stored), expected);
}

// Two hashes of one digest differ through their salts, so stored values cannot be compared with
// each other to check a password; verifyLoginDigest has to do it.
void tst_PasswordHash::saltsDiffer()
{
    const QString digest = sha1Hash("same");
    const QString first = hashLoginDigest(digest, 2);
    const QString second = hashLoginDigest(digest, 2);
    QVERIFY(first != second);
    QVERIFY(verifyLoginDigest(digest, first));
    QVERIFY(verifyLoginDigest(digest, second));
}

void tst_PasswordHash::recognition_data()
{
    // The salt and key have the lengths hashLoginDigest writes but arbitrary content. Recognition
    // judges the form only, not whether a password fits.
    const QString salt = QString::fromLatin1(QByteArray(16, 'a').toBase64());
    const QString hash = QString::fromLatin1(QByteArray(32, 'b').toBase64());
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isHash");
    QTest::newRow("hash form") << "pbkdf2-sha256$100000$" + salt + "$" + hash << true;
    QTest::newRow("clear text") << "secret" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other scheme") << "pbkdf2-sha1$100000$" + salt + "$" + hash << false;
    QTest::newRow("zero iterations") << "pbkdf2-sha256$0$" + salt + "$" + hash << false;
    QTest::newRow("iterations not a number") << "pbkdf2-sha256$x$" + salt + "$" + hash << false;
    // 2000000000 still fits a 32-bit int, whose maximum is 2147483647, so this row needs an upper
    // limit on the count and not just a failed number conversion.
    QTest::newRow("excessive iterations") << "pbkdf2-sha256$2000000000$" + salt + "$" + hash << false;
    QTest::newRow("salt not base64") << "pbkdf2-sha256$1000$***$" + hash << false;
    // Two adjacent '$' leave an empty field, so the number of fields is right and only the salt's
    // length is wrong.
    QTest::newRow("empty salt") << "pbkdf2-sha256$1000$$" + hash << false;
    // The 16-byte salt stands in the key's place: valid Base64, but shorter than the required 32
    // bytes.
    QTest::newRow("short hash") << "pbkdf2-sha256$1000$" + salt + "$" + salt << false;
    // The trailing '$' adds a fifth, empty field.
    QTest::newRow("extra field") << "pbkdf2-sha256$1000$" + salt + "$" + hash + "$" << false;
}

void tst_PasswordHash::recognition()
{
    QFETCH(QString, stored);
    QFETCH(bool, isHash);
    QCOMPARE(isPasswordHash(stored), isHash);
    // The two checks are exact opposites in every row, so a damaged hash and the empty string both
    // count as clear passwords.
    QCOMPARE(isClearPasswordFromOlderFile(stored), !isHash);
    if (!isHash) {
        // A value that is no hash never verifies, not even against itself.
        QVERIFY(!verifyLoginDigest(stored, stored));
        // Even the right password's digest fails against a clear value; such a value has to be
        // converted before it can be used for a login.
        QVERIFY(!verifyLoginDigest(sha1Hash(stored), stored));
    }
}

void tst_PasswordHash::clearPasswordUpgrade()
{
    // hashClearPassword applies sha1Hash itself, so it takes the clear text. The result verifies
    // with the digest and not with the clear password.
    const QString upgraded = hashClearPassword("older-secret", 4);
    QVERIFY(isPasswordHash(upgraded));
    QVERIFY(!isClearPasswordFromOlderFile(upgraded));
    QVERIFY(verifyLoginDigest(sha1Hash("older-secret"), upgraded));
    QVERIFY(!verifyLoginDigest("older-secret", upgraded));
}

// The value has the form of a hash, so it is not taken for an old clear password, yet neither an
// empty password nor a null digest matches it. Each call gives a different value.
void tst_PasswordHash::unusableHashMatchesNothing()
{
    const QString stored = unusablePasswordHash();
    QVERIFY(isPasswordHash(stored));
    QVERIFY(stored != unusablePasswordHash());
    QVERIFY(!verifyLoginDigest(sha1Hash(""), stored));
    QVERIFY(!verifyLoginDigest(QString(), stored));
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_passwordhash.moc"
