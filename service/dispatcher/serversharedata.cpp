/*
 * Holds what the service's threads share: the table of client sessions and the file of archive
 * data not yet saved. The session registry is one object made on first use; a mutex guards its
 * creation and release, and its own lock guards the entries. Archive data is kept in a map with
 * one archive per device, guarded by a lock the caller passes in. Saving writes that map first and
 * the unstored archives after it, and loading relies on this order when a device occurs twice.
 */
#include "serversharedata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include "archive/unstoredarchives.h"
#include "archive/kvt80archivedata.h"
#include "model/archivedata.h"
#include "model/jsongraph.h"
#include "model/object.h"
#include "platform/savefile.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

CClientSessionRegistry *s_sessions = nullptr;
QBasicMutex s_sessionsMutex;

// isArray tells an unreadable or malformed file from one that holds an empty array, since the
// returned array is empty in both cases.
QJsonArray readJsonArrayFile(const QString &path, bool &isArray)
{
    isArray = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The way through QString replaces invalid UTF-8 sequences, so one damaged byte inside a text
    // does not make the parser reject the whole file.
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    isArray = document.isArray();
    return document.array();
}

// The caller owns the result. An archive of another kind is deleted here, as nobody else holds it.
COXTKVT80ArchiveData *archiveFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return nullptr;
    COXTBaseArchiveData *data = archiveDataFromJson(value.toObject());
    auto *kvt80 = objectCast<COXTKVT80ArchiveData>(data);
    if (!kvt80)
        delete data;
    return kvt80;
}

// The map owns its archives, so the one replaced is deleted, unless it is the very object being
// inserted again.
void replaceEntry(TPendingArchiveMap &map, COXTKVT80ArchiveData *data)
{
    COXTBaseArchiveData *old = map.value(data->deviceGuid(), nullptr);
    if (old != data)
        delete old;
    map.insert(data->deviceGuid(), data);
}

QJsonArray pendingArchivesToJson(QReadWriteLock *lock, const TPendingArchiveMap &map)
{
    if (lock)
        lock->lockForRead();
    QJsonArray array;
    // The copy shares the pointers, not the archives behind them, so the lock has to stay held
    // until the last toJson().
    const TPendingArchiveMap copy = map;
    for (const COXTBaseArchiveData *data : copy) {
        if (const auto *kvt80 = objectCast<COXTKVT80ArchiveData>(data))
            array.append(kvt80->toJson());
    }
    if (lock)
        lock->unlock();
    return array;
}

bool writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return OXTPlatform::writeFileAtomically(path, bytes, nullptr, true);
}

} // namespace

// ---------------------------------------------------------------- sessions

CClientSessionRegistry *CClientSessionRegistry::instance()
{
    // The mutex lets concurrent first calls create one registry only. It no longer protects the
    // pointer once returned, so release() must wait until nobody uses the registry.
    QMutexLocker locker(&s_sessionsMutex);
    if (!s_sessions)
        s_sessions = new CClientSessionRegistry;
    return s_sessions;
}

void CClientSessionRegistry::release()
{
    QMutexLocker locker(&s_sessionsMutex);
    delete s_sessions;
    s_sessions = nullptr;
}

// Replaces the whole entry, which clears the user name and address. It must come before their
// setters, which ignore an unknown session.
void CClientSessionRegistry::insert(const QUuid &interactionGuid, const QString &login, const QUuid &subdivisionGuid)
{
    QWriteLocker locker(&m_lock);
    SEntry entry;
    entry.login = login;
    entry.subdivisionGuid = subdivisionGuid;
    m_entries.insert(interactionGuid, entry);
}

void CClientSessionRegistry::remove(const QUuid &interactionGuid)
{
    QWriteLocker locker(&m_lock);
    m_entries.remove(interactionGuid);
}

bool CClientSessionRegistry::contains(const QUuid &interactionGuid) const
{
    QReadLocker locker(&m_lock);
    return m_entries.contains(interactionGuid);
}

void CClientSessionRegistry::setClientUserName(const QUuid &interactionGuid, const QString &text)
{
    setField(interactionGuid, &SEntry::clientUserName, text);
}

void CClientSessionRegistry::setClientAddress(const QUuid &interactionGuid, const QString &text)
{
    setField(interactionGuid, &SEntry::clientAddress, text);
}

void CClientSessionRegistry::setSubdivisionGuid(const QUuid &interactionGuid, const QUuid &subdivisionGuid)
{
    QWriteLocker locker(&m_lock);
    auto it = m_entries.find(interactionGuid);
    if (it != m_entries.end())
        it->subdivisionGuid = subdivisionGuid;
}

QString CClientSessionRegistry::login(const QUuid &interactionGuid) const
{
    return field(interactionGuid, &SEntry::login);
}

QString CClientSessionRegistry::clientUserName(const QUuid &interactionGuid) const
{
    return field(interactionGuid, &SEntry::clientUserName);
}

QString CClientSessionRegistry::clientAddress(const QUuid &interactionGuid) const
{
    return field(interactionGuid, &SEntry::clientAddress);
}

QString CClientSessionRegistry::clientDescription(const QUuid &interactionGuid) const
{
    // All three texts are read under one lock, so a concurrent change cannot mix old and new
    // values as three separate getter calls could.
    QReadLocker locker(&m_lock);
    const auto it = m_entries.constFind(interactionGuid);
    if (it == m_entries.constEnd())
        return QString();
    return it->login + QStringLiteral(" | ") + it->clientUserName + QStringLiteral(" | ") + it->clientAddress;
}

bool CClientSessionRegistry::isSubdivisionLoggedIn(const QUuid &subdivisionGuid) const
{
    QReadLocker locker(&m_lock);
    for (const SEntry &entry : m_entries) {
        if (entry.subdivisionGuid == subdivisionGuid)
            return true;
    }
    return false;
}

QString CClientSessionRegistry::field(const QUuid &interactionGuid, QString SEntry::*member) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_entries.constFind(interactionGuid);
    return it == m_entries.constEnd() ? QString() : (*it).*member;
}

// Never creates an entry, so a setter that comes after remove() does not bring the session back.
void CClientSessionRegistry::setField(const QUuid &interactionGuid, QString SEntry::*member, const QString &text)
{
    QWriteLocker locker(&m_lock);
    auto it = m_entries.find(interactionGuid);
    if (it != m_entries.end())
        (*it).*member = text;
}

// --------------------------------------------------------- unsaved archives

bool loadUnsavedArchiveData(const QString &path, QReadWriteLock *lock, TPendingArchiveMap &map,
                            QList<OXTCore::COXTKVT80ArchiveData *> *further)
{
    // On false the map is untouched; an empty array counts as loaded.
    if (!QFileInfo::exists(path))
        return false;
    bool isArray = false;
    const QJsonArray elements = readJsonArrayFile(path, isArray);
    if (!isArray)
        return false;
    QList<COXTKVT80ArchiveData *> loaded;
    for (const QJsonValue &value : elements) {
        if (COXTKVT80ArchiveData *data = archiveFromJson(value))
            loaded.append(data);
    }
    // The file is read and parsed before this point, so the lock is held just for the merge.
    if (lock)
        lock->lockForWrite();
    // Covers this file only, not what the map held before. For archives a of D1, b of D2 and c of
    // D1, the map gets a and b, and c goes to further, whose caller then owns it. Without further,
    // c replaces a, which is deleted.
    QSet<QUuid> seen;
    for (COXTKVT80ArchiveData *data : loaded) {
        const bool again = seen.contains(data->deviceGuid());
        seen.insert(data->deviceGuid());
        if (again && further)
            further->append(data);
        else
            replaceEntry(map, data);
    }
    if (lock)
        lock->unlock();
    return true;
}

bool saveUnsavedArchiveData(const QString &path, QReadWriteLock *lock, const TPendingArchiveMap &map)
{
    // What the store was handed but has not written yet follows the pending
    // data: a crash before it is written then loses nothing. Both are read
    // under the pending lock, under which the analyzers hand data over, so
    // a hand-over falls wholly before or after this picture.
    if (lock)
        lock->lockForRead();
    // Passes no lock because it is already held here; taking it a second time could deadlock with
    // a waiting writer.
    QJsonArray array = pendingArchivesToJson(nullptr, map);
    for (const QJsonValue &value : CUnstoredArchives::list())
        array.append(value);
    if (lock)
        lock->unlock();
    // The array holds its own values by now, so the slow disk write runs without blocking the
    // analyzers.
    return writeOwnerOnly(path, QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace OXTServer
