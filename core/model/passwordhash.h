#pragma once

#include <QString>

namespace OXTCore {

// Account passwords are stored as a salted slow hash of the login digest
// (sha1Hash of the clear password, the text a login request carries), in the
// text form "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
constexpr int kPasswordHashIterations = 100000;
constexpr int kPasswordSaltBytes = 16;

// The stored form of a login digest. Tests may pass fewer iterations.
QString hashLoginDigest(const QString &loginDigest, int iterations = kPasswordHashIterations);

// Whether the digest matches the stored hash; the hashes are compared in
// constant time. A stored value that is not a hash never matches.
bool verifyLoginDigest(const QString &loginDigest, const QString &storedPassword);

// Whether the stored value is in the hash form above.
bool isPasswordHash(const QString &storedPassword);

// A stored value not in the hash form is a clear password from an older file.
bool isClearPasswordFromOlderFile(const QString &storedPassword);

// The stored form of a clear password (from an older file or typed by a user).
QString hashClearPassword(const QString &clearPassword, int iterations = kPasswordHashIterations);

// A value in the hash form that no password matches: for an account that has
// no usable password yet.
QString unusablePasswordHash();

} // namespace OXTCore
