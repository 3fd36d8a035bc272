/*
 * Turns connection passwords into sealed text for storage and back again. Both directions get
 * their key from keyOfStore, which answers from a cache in memory and otherwise turns to the
 * keyring or the key file; seal and openSealed then do the AES-256-GCM work. The cache and the two
 * flags about the keyring are shared by the whole process and used under one mutex. Sealing may
 * create a key, opening does not, and the store letter inside a protected value leads back to the
 * store whose key sealed it.
 */
#include "passwordprotector.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QSharedPointer>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <qt5keychain/keychain.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"

namespace OXTClient {

namespace {

// Part of the stored format: with another prefix, values protected earlier would no longer be
// recognised and would come back as if they were clear passwords.
const QString kPrefix = QStringLiteral("prot1:");
const QString kKeyringService = QStringLiteral("OXTManager");
const QString kKeyringKey = QStringLiteral("ConnectionsPasswordKey");
// Not stored with the value but covered by its tag: opening has to feed the same bytes, so a
// change here makes existing values fail to open.
const QByteArray kAssociatedData = QByteArrayLiteral("OXTConnectionPassword");
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kKeyringTimeoutMs = 3000;
constexpr char kStoreKeyring = 'k';
constexpr char kStoreFile = 'f';

QMutex s_keysMutex;
// Holds only keys that were found; an empty result is not entered.
QHash<QString, QByteArray> s_keys;   // store id -> key
// A keyring that failed once is not asked again in this process: each
// attempt may cost the whole time-out.
bool s_keyringFailed = false;
// No key in the keyring when it was last read: not read again until a key
// is to be created.
bool s_keyringKeyMissing = false;

QByteArray randomBytes(int count)
{
    // The buffer starts uninitialized and is handed out only if RAND_bytes filled it; an empty
    // array means failure, which callers must check.
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return QByteArray();
    return bytes;
}

// ---------------------------------------------------------------- keyring

bool keyringReachable()
{
    // Without a session bus the keyring backends would only fail slowly.
    return QCoreApplication::instance()
           && !QProcessEnvironment::systemEnvironment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty();
}

// Runs a keychain job to its end or to the time-out; the job deletes itself.
bool runKeychainJob(QKeychain::Job *job)
{
    auto done = QSharedPointer<bool>::create(false);
    auto good = QSharedPointer<bool>::create(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [done, good, &loop](QKeychain::Job *finished) {
        *done = true;
        *good = finished->error() == QKeychain::NoError;
        loop.quit();
    });
    // The loop is the receiver, so a time-out still pending when the job ends early goes away with
    // it.
    QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    // A job that finished inside start() has already called quit(), which does nothing to a loop
    // not yet running; entering it then would wait out the whole time-out.
    if (!*done)
        loop.exec();
    // The lambda refers to the local loop, so a job that outlives the time-out must not reach it.
    if (!*done)
        QObject::disconnect(job, &QKeychain::Job::finished, &loop, nullptr);
    return *done && *good;
}

QByteArray readKeyringKey()
{
    auto *job = new QKeychain::ReadPasswordJob(kKeyringService);
    job->setKey(kKeyringKey);
    QByteArray key;
    QObject::connect(job, &QKeychain::Job::finished, job, [&key, job]() {
        if (job->error() == QKeychain::NoError)
            key = job->binaryData();
    });
    // An entry of any other length counts as no key, since the cipher reads exactly 32 bytes from
    // it.
    if (!runKeychainJob(job) || key.size() != kKeyBytes)
        return QByteArray();
    return key;
}

bool writeKeyringKey(const QByteArray &key)
{
    auto *job = new QKeychain::WritePasswordJob(kKeyringService);
    job->setKey(kKeyringKey);
    job->setBinaryData(key);
    return runKeychainJob(job);
}

QByteArray keyringKey(bool create)
{
    if (!keyringReachable())
        return QByteArray();
    QByteArray key = readKeyringKey();
    if (key.isEmpty() && create) {
        key = randomBytes(kKeyBytes);
        // The new key is read back before use: a password sealed under a key the keyring did not
        // keep could not be opened after a restart.
        if (key.isEmpty() || !writeKeyringKey(key) || readKeyringKey() != key)
            return QByteArray();
    }
    return key;
}

// ---------------------------------------------------------------- key file

QByteArray readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Asks for one byte more than a key has, so that a longer file shows: one of 40 bytes yields
    // 33 here and is refused, as is a short one.
    const QByteArray key = file.read(kKeyBytes + 1);
    if (key.size() != kKeyBytes)
        return QByteArray();
    // Someone widened the file: take it back to the owner only.
    if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                              | QFileDevice::WriteOther))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

// Created owner-only from the first byte on, and only once (O_EXCL): two
// writers never end up with different keys.
bool createKeyFile(const QString &path, const QByteArray &key)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    // Only a complete write that fsync confirms counts, so no password is sealed under a key that
    // may not have reached the disk.
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    ::close(fd);
    // A partial file left behind would block every later O_EXCL creation and be refused by
    // readKeyFile for its size.
    if (!written)
        ::unlink(native.constData());
    return written;
}

QByteArray fileKey(bool create)
{
    const QString path = passwordKeyFilePath();
    QByteArray key = readKeyFile(path);
    // A file that exists but yields no key is left as it is, not replaced; the caller then gets an
    // empty key.
    if (key.isEmpty() && create && !QFileInfo::exists(path)) {
        const QByteArray fresh = randomBytes(kKeyBytes);
        if (!fresh.isEmpty() && createKeyFile(path, fresh))
            key = fresh;
        else
            key = readKeyFile(path);   // another writer was first
    }
    return key;
}

// ---------------------------------------------------------------- keys

QString storeId(char store)
{
    // The path is part of the file store's id, so a key cached for one data folder is not used
    // after the folder changes.
    return store == kStoreFile ? QStringLiteral("f:") + passwordKeyFilePath() : QStringLiteral("k");
}

QByteArray keyOfStore(char store, bool create)
{
    const QString id = storeId(store);
    QMutexLocker locker(&s_keysMutex);
    QByteArray key = s_keys.value(id);
    if (!key.isEmpty())
        return key;
    if (store == kStoreKeyring) {
        // After a failed creation the keyring stays out of use until forgetPasswordKeys(); after a
        // mere miss, only look-ups that may not create are cut short.
        if (s_keyringFailed || (s_keyringKeyMissing && !create))
            return QByteArray();
        key = keyringKey(create);
        // A miss with create false sets only the second flag, so a later call with create true
        // still tries the keyring. If that fails as well, both are set.
        s_keyringFailed = key.isEmpty() && create;
        s_keyringKeyMissing = key.isEmpty();
    } else {
        key = fileKey(create);
    }
    if (!key.isEmpty())
        s_keys.insert(id, key);
    return key;
}

// ---------------------------------------------------------------- sealing

QByteArray seal(const QByteArray &key, const QByteArray &plain)
{
    const QByteArray nonce = randomBytes(kNonceBytes);
    if (nonce.isEmpty())
        return QByteArray();
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return QByteArray();
    // GCM ciphertext is as long as its plaintext, and the tag goes right behind it. A password of
    // 8 bytes needs 24 here and gives 36 with the nonce in front.
    QByteArray cipher(plain.size() + kTagBytes, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    auto *out = reinterpret_cast<unsigned char *>(cipher.data());
    // The order matters: cipher first, then the nonce length, then key and nonce. The update
    // without an output buffer feeds the associated data and has to precede the text; the tag
    // exists only after the final step.
    const bool ok =
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_EncryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(kAssociatedData.constData()),
                             kAssociatedData.size()) == 1
        && EVP_EncryptUpdate(ctx, out, &length, reinterpret_cast<const unsigned char *>(plain.constData()),
                             plain.size()) == 1
        && EVP_EncryptFinal_ex(ctx, out + length, &finalLength) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, out + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? nonce + cipher : QByteArray();
}

bool openSealed(const QByteArray &key, const QByteArray &sealed, QByteArray &plain)
{
    // 28 bytes are the least a nonce and a tag take, so the lengths below cannot become negative.
    if (sealed.size() < kNonceBytes + kTagBytes)
        return false;
    const QByteArray nonce = sealed.left(kNonceBytes);
    // What lies between nonce and tag: 36 sealed bytes leave 8.
    const int cipherBytes = sealed.size() - kNonceBytes - kTagBytes;
    const QByteArray cipher = sealed.mid(kNonceBytes, cipherBytes);
    QByteArray tag = sealed.right(kTagBytes);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    plain = QByteArray(cipherBytes, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    // Mirrors the steps in seal(), except that the expected tag is supplied before the final call,
    // which does the comparison and fails on a wrong key or altered bytes.
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_DecryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(kAssociatedData.constData()),
                             kAssociatedData.size()) == 1
        && EVP_DecryptUpdate(ctx, out, &length, reinterpret_cast<const unsigned char *>(cipher.constData()),
                             cipherBytes) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx, out + length, &finalLength) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // The update has already written decrypted bytes before the tag was checked, so they are
    // dropped on failure.
    if (!ok)
        plain.clear();
    return ok;
}

} // namespace

QString passwordKeyFilePath()
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")),
                                 QStringLiteral("ConnectionsKey"));
}

void forgetPasswordKeys()
{
    QMutexLocker locker(&s_keysMutex);
    s_keys.clear();
    s_keyringFailed = false;
    s_keyringKeyMissing = false;
}

void preparePasswordKeys(bool create)
{
    // Stored values may name either store, so reading fetches both keys. For writing, the file is
    // a fallback and is created only when the keyring gives no key.
    if (keyOfStore(kStoreKeyring, create).isEmpty() || !create)
        keyOfStore(kStoreFile, create);
}

bool isProtectedPassword(const QString &storedValue)
{
    return storedValue.startsWith(kPrefix);
}

QString protectPassword(const QString &clearPassword)
{
    if (clearPassword.isEmpty())
        return QString();
    // The letter follows the store that really supplied the key, because it is written into the
    // value.
    char store = kStoreKeyring;
    QByteArray key = keyOfStore(store, true);
    if (key.isEmpty()) {
        store = kStoreFile;
        key = keyOfStore(store, true);
    }
    if (key.isEmpty())
        return QString();
    // Each call draws a new nonce, so the same password gives a different value every time.
    const QByteArray sealed = seal(key, clearPassword.toUtf8());
    if (sealed.isEmpty())
        return QString();
    return kPrefix + QLatin1Char(store) + QLatin1Char(':') + QString::fromLatin1(sealed.toBase64());
}

QString unprotectPassword(const QString &storedValue, bool *ok)
{
    if (ok)
        *ok = true;
    if (!isProtectedPassword(storedValue))
        return storedValue;
    const QString rest = storedValue.mid(kPrefix.size());
    QByteArray plain;
    bool opened = false;
    // The rest must start with a store letter and a colon, as in "k:" or "f:"; anything else
    // leaves opened false.
    if (rest.size() >= 2 && rest.at(1) == QLatin1Char(':')) {
        const char store = rest.at(0).toLatin1();
        if (store == kStoreKeyring || store == kStoreFile) {
            // Never creates a key: a fresh one could not open a value sealed earlier.
            const QByteArray key = keyOfStore(store, false);
            const QByteArray sealed = QByteArray::fromBase64(rest.mid(2).toLatin1());
            opened = !key.isEmpty() && openSealed(key, sealed, plain);
        }
    }
    if (ok)
        *ok = opened;
    return opened ? QString::fromUtf8(plain) : QString();
}

} // namespace OXTClient
