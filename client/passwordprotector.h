#pragma once

#include <QByteArray>
#include <QString>

// Saved connection passwords never reach the disk in the clear. A protected
// value is "prot1:<store>:<base64 of nonce | ciphertext | tag>", sealed with
// AES-256-GCM under a per-user key kept in the user's keyring ('k') or, where
// no keyring is reachable, in an owner-only key file ('f') beside the
// manager's data.
namespace OXTClient {

// The protected form of a clear password; an empty password stays empty.
// Empty too when no key can be had (nothing is ever written in the clear).
QString protectPassword(const QString &clearPassword);
// The clear password of a stored value. A value without the protected prefix
// is an older clear password and comes back as it is; a protected value that
// cannot be opened (key lost, value altered) gives an empty text and ok false.
QString unprotectPassword(const QString &storedValue, bool *ok = nullptr);
bool isProtectedPassword(const QString &storedValue);

// Fetches the keys the calls above need, so that they run no keyring job
// (and no event loop) later: before a file with passwords is read (create
// false: only keys that exist) or written (create true).
void preparePasswordKeys(bool create);

// The key file of the fallback store.
QString passwordKeyFilePath();
// Forgets the keys held in memory (tests that move %APPDATA%).
void forgetPasswordKeys();

} // namespace OXTClient
