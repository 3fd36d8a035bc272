/*
 * Moves the project between its file and the shared storage, and keeps the journal of object
 * counts. A load parses and prepares the objects while nobody else can see them, and takes the
 * write lock only to install them. A save goes the other way: under one hold of that lock it
 * brings the project into its file form, copies the values and puts the project back, then builds
 * and writes the text without the lock. Saves are serialized by their own mutex, taken before the
 * storage lock. The hooks have another mutex, which is not held while they run.
 */
#include "serverconfiguration.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QReadWriteLock>

#include "archive/archivereadcoverage.h"
#include "dispatcher/serversharedata.h"
#include "model/archivestate.h"
#include "model/accountholder.h"
#include "model/archivestateholder.h"
#include "model/device.h"
#include "model/devicecandidate.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"
#include "model/kernelinfo.h"
#include "model/logger.h"
#include "model/objectregistry.h"
#include "model/message.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/savefile.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Held for the whole save, the file writing included, so that two saves neither write at the same
// time nor replace a newer file with an older copy.
QMutex s_saveMutex;
QMutex s_hookMutex;
TConfigurationLoadedHook s_loadedHook;

void log(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

QReadWriteLock *storageLock() { return CServerSharedDataStorage::lockIfAlive(); }

// Write and read lockers that skip a lock gone at exit.
struct SWriteLock
{
    // Looked up once, so the destructor unlocks the same lock the constructor took, or does
    // nothing when there was none.
    QReadWriteLock *lock = storageLock();
    SWriteLock() { if (lock) lock->lockForWrite(); }
    ~SWriteLock() { if (lock) lock->unlock(); }
};
struct SReadLock
{
    QReadWriteLock *lock = storageLock();
    SReadLock() { if (lock) lock->lockForRead(); }
    ~SReadLock() { if (lock) lock->unlock(); }
};

// ------------------------------------------------------------------ load

bool readConfigurationText(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.exists()) {
        log(QStringLiteral("File ServerConfiguration not exists, return false from loadConfiguration"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        log(QStringLiteral("File ServerConfiguration not open, return false from loadConfiguration"));
        return false;
    }
    // The round trip through QString replaces invalid UTF-8, so the JSON parser gets well-formed
    // text.
    bytes = QString::fromUtf8(file.readAll()).toUtf8();
    return true;
}

COXTMessage *readConfigurationMessage(const QByteArray &bytes)
{
    // A document that does not parse is only logged here; the cast below decides the result. The
    // caller owns the returned message, while a root object of another class is deleted.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isNull())
        log(QStringLiteral("jsonDoc is NULL in loadConfiguration"));
    COXTObject *root = objectFromJsonDocument(document, ReadCallAfterDeserialize);
    auto *message = objectCast<COXTMessage>(root);
    if (!message) {
        delete root;
        log(QStringLiteral("loadMessage is NULL in loadConfiguration, return false"));
    }
    return message;
}

// The object leaves the message in either case: it passes to the caller, or is deleted here when
// its class is wrong. Both a missing and a wrong object come back as null, which
// takeProjectObjects answers with a default.
template <class T>
T *takeObjectAs(COXTMessage *message, int index)
{
    COXTObject *object = message->takeObject(index);
    T *typed = objectCast<T>(object);
    if (!typed)
        delete object;
    return typed;
}

// Plain pointers without a destructor: between takeProjectObjects and installLoadedProject nothing
// else holds these objects, so a return added in between would leak them.
struct SLoadedProject
{
    COXTAccountHolder *accountHolder = nullptr;
    COXTSystem *system = nullptr;
    COXTServerSettings *serverSettings = nullptr;
    COXTArchiveStateHolder *archiveStateHolder = nullptr;
};

// The three objects in order (taken from the back so the indexes hold);
// each missing one gets its default.
SLoadedProject takeProjectObjects(COXTMessage *message)
{
    SLoadedProject project;
    project.serverSettings = takeObjectAs<COXTServerSettings>(message, 2);
    project.system = takeObjectAs<COXTSystem>(message, 1);
    project.accountHolder = takeObjectAs<COXTAccountHolder>(message, 0);
    if (!project.accountHolder) {
        log(QStringLiteral("Create Default OXTAccountHolder in loadConfiguration"));
        project.accountHolder = COXTAccountHolder::createDefault();
    }
    if (!project.system) {
        log(QStringLiteral("Create Default OXTSystem in loadConfiguration"));
        project.system = COXTSystem::createDefault();
    }
    if (!project.serverSettings) {
        log(QStringLiteral("Create Default OXTServerSettings in loadConfiguration"));
        project.serverSettings = new COXTServerSettings;
    }
    return project;
}

// Devices without a kernel info or a device state are passed over and keep what they were loaded
// with.
void copyDeviceVersionsToKernelInfos(COXTSystem *system)
{
    if (!system->deviceHolder())
        return;
    for (COXTDevice *device : system->deviceHolder()->devices()) {
        if (device && device->kernelInfo() && device->deviceState())
            device->kernelInfo()->setVersionDevice(device->deviceState()->version());
    }
}

void prepareLoadedProject(SLoadedProject &project)
{
    // Clear passwords of older files are stored as hashes from now on.
    project.accountHolder->hashClearPasswords();
    // In the file the archive states lie on the devices; in memory they are kept apart in this
    // holder. A save reverses this step for as long as it copies.
    project.archiveStateHolder = new COXTArchiveStateHolder;
    project.archiveStateHolder->separateArchiveStates(project.system);
    copyDeviceVersionsToKernelInfos(project.system);
}

// The caller must hold the write lock across the four calls, or a reader could meet the accounts
// of one project with the system of another.
void installLoadedProject(const SLoadedProject &project)
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    storage->setAccountHolder(project.accountHolder);
    storage->setSystem(project.system);
    storage->setServerSettings(project.serverSettings);
    storage->setArchiveStateHolder(project.archiveStateHolder);
}

TConfigurationSaveStepHook s_saveStepHook;
TConfigurationSaveStepHook s_saveUnlockedHook;

// Copied under the mutex, run without it.
void runHook(const std::function<void()> &installed)
{
    // The argument refers to one of the hook variables, so it may be read only under the mutex.
    // Running a copy outside it lets a hook call the setters without a deadlock.
    std::function<void()> hook;
    {
        QMutexLocker locker(&s_hookMutex);
        hook = installed;
    }
    if (hook)
        hook();
}

void runSaveStepHook()
{
    runHook(s_saveStepHook);
}

void runLoadedHook()
{
    runHook(s_loadedHook);
}

// ------------------------------------------------------------------ save

// What a save takes out of the project and puts back afterwards.
struct SSaveRecord
{
    // The availability of each device by its guid, as it was before the save set it to false.
    QHash<QUuid, bool> available;
    // Owned by the record alone between prepareForWriting and restoreAfterWriting, which must hand
    // them back or delete them.
    QMap<QUuid, COXTKVT80DeviceCandidate *> candidates;
};

// Logs each missing object rather than stopping at the first. The device holder is required as
// well, since the steps after this use it unchecked. A missing archive state holder does not fail
// the check by itself and is logged only beside another missing object.
bool checkProjectObjects(const CServerSharedDataStorage *storage)
{
    const bool missing = !storage->system() || !storage->accountHolder() || !storage->serverSettings();
    if (!storage->system())
        log(QStringLiteral("oxtSystem is NULL, return false from saveConfiguration"));
    if (!storage->accountHolder())
        log(QStringLiteral("accountHolder is NULL, return false from saveConfiguration"));
    if (!storage->serverSettings())
        log(QStringLiteral("serverSettings is NULL, return false from saveConfiguration"));
    if (missing && !storage->archiveStateHolder())
        log(QStringLiteral("archiveStateHolder is NULL, return false from saveConfiguration"));
    return !missing && storage->system()->deviceHolder();
}

SSaveRecord prepareForWriting(CServerSharedDataStorage *storage)
{
    SSaveRecord record;
    COXTSystem *system = storage->system();
    // The archive states must be on the devices before the copy, as the file has no separate
    // object for them.
    storage->restoreArchiveStates(system);
    COXTDeviceHolder *holder = system->deviceHolder();
    for (COXTDevice *device : holder->devices()) {
        if (device && device->interviewInfo()) {
            // The value is noted before it is overwritten. The file thus says false for each
            // device with an interview info, whatever the running state is, and the restore brings
            // the real value back.
            record.available.insert(device->objectGuid(), device->interviewInfo()->available());
            device->interviewInfo()->setAvailable(false);
        }
    }
    record.candidates = holder->takeDeviceCandidates();
    return record;
}

void restoreAfterWriting(CServerSharedDataStorage *storage, const SSaveRecord &record)
{
    COXTSystem *system = storage->system();
    if (!system || !system->deviceHolder()) {
        // Without a holder to take them back the candidates would have no owner left.
        qDeleteAll(record.candidates);
        return;
    }
    COXTDeviceHolder *holder = system->deviceHolder();
    for (COXTDevice *device : holder->devices()) {
        // A device without an entry is left alone: value() would give false for it and make it
        // unavailable by mistake.
        if (device && device->interviewInfo() && record.available.contains(device->objectGuid()))
            device->interviewInfo()->setAvailable(record.available.value(device->objectGuid()));
    }
    for (COXTKVT80DeviceCandidate *candidate : record.candidates)
        holder->insertDeviceCandidate(candidate);
    // Undoes the first step of prepareForWriting. Until then the devices carry the full archive
    // states, which is what takeReadCoverage reads.
    storage->separateArchiveStates(system);
}

// The full read states, on the devices while the project is prepared.
void takeReadCoverage(const CServerSharedDataStorage *storage, CArchiveReadCoverage &coverage)
{
    for (const COXTDevice *device : storage->system()->deviceHolder()->devices()) {
        const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        // The state is null for a null device as well as for one of another kind, so the lines
        // below may use the device unchecked.
        if (!state)
            continue;
        // Zeros until the instrument has told its number.
        const QByteArray serial = state->serialNumber() ? state->serialNumber()->toByteArray() : QByteArray();
        // True when each byte is zero, and for an empty array too, as 0 equals 0. Such a device
        // goes in by its guid, since a serial of zeros could stand for several devices; with one
        // other byte the serial in hex is the key.
        if (serial.count('\0') == serial.size())
            coverage.addUnidentifiedDevice(device->objectGuid(), device->archiveState());
        else
            coverage.addDevice(QString::fromLatin1(serial.toHex()), device->archiveState());
    }
}

// The project's values as they are now; the objects stay the storage's.
std::unique_ptr<CJsonGraphSnapshot> copyConfiguration(CServerSharedDataStorage *storage)
{
    COXTMessage message;
    // The order is part of the file format: takeProjectObjects expects the accounts at 0, the
    // system at 1 and the settings at 2.
    message.appendObject(storage->accountHolder());
    message.appendObject(storage->system());
    message.appendObject(storage->serverSettings());
    auto snapshot = std::make_unique<CJsonGraphSnapshot>(&message);
    // The message only borrowed the objects. It is emptied before it goes out of scope, so that
    // the storage stays their owner.
    while (message.objectCount() > 0)
        message.takeObject(message.objectCount() - 1);
    return snapshot;
}

// Needs no lock, as it works on the copy alone. Empty bytes mean failure, and saveConfiguration
// then leaves the file as it is.
QByteArray buildConfigurationDocument(const CJsonGraphSnapshot &snapshot)
{
    const QJsonDocument document = snapshot.document();
    if (document.isNull()) {
        log(QStringLiteral("jsonDoc is NULL in saveConfiguration"));
        return QByteArray();
    }
    return document.toJson(QJsonDocument::Indented);
}

bool writeConfigurationFile(const QString &path, const QByteArray &bytes)
{
    switch (OXTPlatform::saveFileAtomically(path, bytes, nullptr, true)) {
    case OXTPlatform::ESaveFailure::None:
        return true;
    case OXTPlatform::ESaveFailure::Open:
        log(QStringLiteral("File ServerConfiguration dont't open, return false from saveConfiguration"));
        return false;
    case OXTPlatform::ESaveFailure::Write:
        break;
    }
    log(QStringLiteral("File ServerConfiguration not written, return false from saveConfiguration"));
    return false;
}

// Copies the project's values between preparing and restoring it, all under
// one hold of the write lock: no one sees the project prepared for writing
// (devices unavailable, candidates out, full archive states on the devices),
// and no change made meanwhile is undone by the restore. The document is
// built from the copy after the lock is let go, so that requests and kernels
// wait only for the copy.
QByteArray snapshotConfiguration(SConfigurationSaveStats &stats, CArchiveReadCoverage *coverage)
{
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    QElapsedTimer timer;
    std::unique_ptr<CJsonGraphSnapshot> snapshot;
    {
        // Declared before the locker and so destroyed after it: the containers are freed once the
        // lock is released.
        SSaveRecord record;
        // Started before the lock is asked for, so writeLockNs includes the wait for it.
        timer.start();
        SWriteLock locker;
        // Checked before anything is changed, so this return needs no restore. Past
        // prepareForWriting there may be no return until restoreAfterWriting has run, or the
        // project would stay in its file form.
        if (!checkProjectObjects(storage))
            return QByteArray();
        record = prepareForWriting(storage);
        runSaveStepHook();
        const qint64 lap = timer.nsecsElapsed();
        snapshot = copyConfiguration(storage);
        if (coverage)
            takeReadCoverage(storage, *coverage);
        // The times are added up, so a caller that passes the same stats to several saves gets
        // their sum. The lap starts after the hook, which keeps the hook's own time out of copyNs.
        stats.copyNs += timer.nsecsElapsed() - lap;
        runSaveStepHook();
        restoreAfterWriting(storage, record);
        stats.writeLockNs += timer.nsecsElapsed();
    }
    runHook(s_saveUnlockedHook);
    timer.restart();
    const QByteArray bytes = buildConfigurationDocument(*snapshot);
    // Freed inside the measured time, so documentNs covers the release of the copy too.
    snapshot.reset();
    stats.documentNs += timer.nsecsElapsed();
    return bytes;
}

// -------------------------------------------------------------- journal

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    return QString::fromUtf8(file.readAll()).toUtf8();
}

// Every live object of the process, not only those of the project: objects
// that nobody frees any more show in the journal as a growing count.
QByteArray objectStatisticEntry()
{
    // The map is sorted by class id, so entries list their classes in the same order and can be
    // compared line by line. Twelve objects of class 3 give the line "3: 12".
    const QMap<int, int> counts = CObjectRegistry::instance()->countByClassId();
    QString entry = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh.mm.ss")) + QLatin1Char('\n');
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        entry += QString::number(it.key()) + QStringLiteral(": ") + QString::number(it.value()) + QLatin1Char('\n');
    entry += QStringLiteral("\n-----------------------\n\n");
    return entry.toUtf8();
}

bool rewriteFile(const QString &path, const QByteArray &bytes)
{
    return OXTPlatform::writeFileAtomically(path, bytes);
}

} // namespace

// Neither the first part nor the text of the third is compared, only their number counts: a name
// ending in "_" after the time has an empty third part and passes as long. The time has no "_" in
// its format, so it stays one part. BackupModeAny meets neither half of the mode test and lets
// both forms through. On false the time is left untouched.
bool parseBackupName(const QString &baseName, int mode, QDateTime *time)
{
    const QStringList parts = baseName.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    if ((mode == BackupModeShort && parts.size() == 3) || (mode == BackupModeLong && parts.size() == 2))
        return false;
    const QDateTime parsed = QDateTime::fromString(parts.at(1), backupTimeFormat());
    if (!parsed.isValid())
        return false;
    if (time)
        *time = parsed;
    return true;
}

bool loadConfiguration(const QString &path)
{
    log(QStringLiteral("Start loadConfiguration"));
    QByteArray bytes;
    if (!readConfigurationText(path, bytes))
        return false;
    COXTMessage *message = readConfigurationMessage(bytes);
    if (!message)
        return false;
    // A wrong number of objects fails the load, while an object of a wrong class among the three
    // is replaced by its default. The storage is untouched on each return of false.
    if (message->parameterCount() != 0 || message->objectCount() != 3) {
        log(QStringLiteral("Incorrect countObjects or countParameters in loadMessage, return false"));
        delete message;
        return false;
    }
    SLoadedProject project = takeProjectObjects(message);
    // The objects to keep have been taken out by now, so only the empty message goes.
    delete message;
    prepareLoadedProject(project);
    // Reading, parsing and preparing are done, so others wait only for the installation and the
    // hook.
    SWriteLock locker;
    installLoadedProject(project);
    log(QStringLiteral("Exit from loadConfiguration, return true"));
    // Still under the write lock: a hook that waits for another thread needing the storage would
    // never return.
    runLoadedHook();
    return true;
}

bool saveConfiguration(const QString &path, SConfigurationSaveStats *stats, CArchiveReadCoverage *coverage)
{
    QMutexLocker saveLocker(&s_saveMutex);
    SConfigurationSaveStats local;
    // Without stats from the caller the times go into a local that is thrown away, so the steps
    // below need no null checks.
    SConfigurationSaveStats &times = stats ? *stats : local;
    const QByteArray bytes = snapshotConfiguration(times, coverage);
    if (bytes.isEmpty())
        return false;
    QElapsedTimer timer;
    timer.start();
    const bool written = writeConfigurationFile(path, bytes);
    times.fileNs += timer.nsecsElapsed();
    // Set rather than added, unlike the times: it is the size of the last file written, or 0 when
    // the writing failed.
    times.bytes = written ? bytes.size() : 0;
    return written;
}

void createDefaults()
{
    // The objects are made before the lock is taken, which is then held only for the four setters.
    COXTAccountHolder *accounts = COXTAccountHolder::createDefault();
    COXTSystem *system = COXTSystem::createDefault();
    auto *settings = new COXTServerSettings;
    auto *states = new COXTArchiveStateHolder;
    SWriteLock locker;
    CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    storage->setAccountHolder(accounts);
    storage->setSystem(system);
    storage->setServerSettings(settings);
    storage->setArchiveStateHolder(states);
}

bool appendObjectStatisticJournal(const QString &path)
{
    QByteArray bytes = readWholeFile(path);
    // Held to the end, the file writing included, so the settings cannot be replaced between the
    // null check and the reading of the limit. Without settings the journal stays as it is.
    SReadLock locker;
    const CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
    if (!storage->serverSettings())
        return false;
    bytes += objectStatisticEntry();
    const int limit = int(qMin<quint32>(storage->serverSettings()->journalsMaxSizeOfOXTObjectStatistic(), INT_MAX));
    // The oldest bytes go first: with a limit of 1000, a journal of 900 and an entry of 300, the
    // first 200 are dropped. The cut may fall inside an entry.
    if (bytes.size() > limit)
        bytes = bytes.right(limit);
    return rewriteFile(path, bytes);
}

// An empty function removes the hook, as runHook tests it before the call. A save that has already
// copied the former hook may still run it after this returns; the same holds for the two setters
// below.
void setConfigurationSaveStepHook(TConfigurationSaveStepHook hook)
{
    QMutexLocker locker(&s_hookMutex);
    s_saveStepHook = std::move(hook);
}

void setConfigurationSaveUnlockedHook(TConfigurationSaveStepHook hook)
{
    QMutexLocker locker(&s_hookMutex);
    s_saveUnlockedHook = std::move(hook);
}

void setConfigurationLoadedHook(TConfigurationLoadedHook hook)
{
    QMutexLocker locker(&s_hookMutex);
    s_loadedHook = std::move(hook);
}

} // namespace OXTServer
