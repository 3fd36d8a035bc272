#include "passwordhash.h"

#include "corefunctions.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace OXTCore {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kHashBytes = 32;
// A stored value comes from a file: its work factor is bounded so that a
// tampered configuration cannot stall every login.
constexpr int kMaxIterations = 10 * 1000 * 1000;
constexpr int kMaxSaltBytes = 1024;

struct SStoredHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

bool decodeBase64(const QString &text, QByteArray &out)
{
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    out = result.decoded;
    return true;
}

bool parseStoredHash(const QString &stored, SStoredHash &parsed)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return false;
    bool ok = false;
    parsed.iterations = parts.at(1).toInt(&ok);
    if (!ok || parsed.iterations < 1 || parsed.iterations > kMaxIterations)
        return false;
    if (!decodeBase64(parts.at(2), parsed.salt) || !decodeBase64(parts.at(3), parsed.hash))
        return false;
    return !parsed.salt.isEmpty() && parsed.salt.size() <= kMaxSaltBytes && parsed.hash.size() == kHashBytes;
}

// PBKDF2-HMAC-SHA256 through OpenSSL's libcrypto, which the manager's secrets
// at rest use too: the same keys as QPasswordDigestor gives, in about a fifth
// of the processor time (70-100 ms instead of 400-450 ms at the default work
// factor), so that a login holds the service for less. QPasswordDigestor
// serves if libcrypto refuses.
QByteArray derive(const QString &loginDigest, const QByteArray &salt, int iterations)
{
    const QByteArray key = loginDigest.toUtf8();
    QByteArray derived(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(key.constData(), key.size(), reinterpret_cast<const unsigned char *>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), derived.size(),
                          reinterpret_cast<unsigned char *>(derived.data()))
        == 1)
        return derived;
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, key, salt, iterations, kHashBytes);
}

QString format(int iterations, const QByteArray &salt, const QByteArray &hash)
{
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
           + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

// Equal-length comparison whose time does not depend on where bytes differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

QString hashLoginDigest(const QString &loginDigest, int iterations)
{
    iterations = qBound(1, iterations, kMaxIterations);
    const QByteArray salt = randomBytes(kPasswordSaltBytes);
    return format(iterations, salt, derive(loginDigest, salt, iterations));
}

bool verifyLoginDigest(const QString &loginDigest, const QString &storedPassword)
{
    SStoredHash stored;
    if (!parseStoredHash(storedPassword, stored))
        return false;
    return constantTimeEquals(derive(loginDigest, stored.salt, stored.iterations), stored.hash);
}

bool isPasswordHash(const QString &storedPassword)
{
    SStoredHash stored;
    return parseStoredHash(storedPassword, stored);
}

bool isClearPasswordFromOlderFile(const QString &storedPassword)
{
    return !isPasswordHash(storedPassword);
}

QString hashClearPassword(const QString &clearPassword, int iterations)
{
    return hashLoginDigest(sha1Hash(clearPassword), iterations);
}

QString unusablePasswordHash()
{
    // Random bytes in place of a derived key: finding a digest that derives
    // to them is as hard as inverting the hash.
    return format(kPasswordHashIterations, randomBytes(kPasswordSaltBytes), randomBytes(kHashBytes));
}

} // namespace OXTCore
