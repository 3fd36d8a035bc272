#include "frontsystemsregistry.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "frontsystem.h"
#include "jsonfile.h"
#include "model/jsongraph.h"
#include "model/logger.h"
#include "model/system.h"
#include "platform/allocator.h"
#include "platform/folders.h"
#include "platform/savefile.h"

namespace OXTGui {

using namespace OXTCore;

CFrontSystemsRegistry *CFrontSystemsRegistry::s_instance = nullptr;

// One thread that writes front systems handed over to it, and copies of
// front systems that stay, one at a time in the order given, and keeps each
// with its outcome until the GUI thread takes them back. Serialising 20 000
// devices' display state took seconds.
class CFrontSystemsRegistry::CWriter
{
public:
    struct SDone
    {
        // Null for a copy (its front system stays in the registry) and for a
        // dropped one written (the writer freed it).
        COXTFrontSystem *frontSystem = nullptr;
        QUuid systemGuid;
        bool written = false;
    };

    ~CWriter()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        // Only what destroy() did not wait for: nothing in a normal exit.
        for (const SJob &job : m_queue)
            delete job.frontSystem;
        for (const SDone &done : m_done)
            delete done.frontSystem;
    }

    void write(COXTFrontSystem *frontSystem)
    {
        SJob job;
        job.frontSystem = frontSystem;
        job.systemGuid = frontSystem->oxtSystemGuid();
        push(std::move(job));
    }

    void write(std::unique_ptr<CJsonGraphSnapshot> copy, const QUuid &systemGuid)
    {
        SJob job;
        job.copy = std::move(copy);
        job.systemGuid = systemGuid;
        push(std::move(job));
    }

    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

    std::deque<SDone> takeDone()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_inProgress -= int(m_done.size());
        return std::exchange(m_done, {});
    }

    int inProgress() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_inProgress;
    }

private:
    struct SJob
    {
        COXTFrontSystem *frontSystem = nullptr;  // owned, for a dropped link
        std::unique_ptr<CJsonGraphSnapshot> copy; // for a link that stays
        QUuid systemGuid;
    };

    void push(SJob job)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(job));
            ++m_inProgress;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    static bool writeJob(const SJob &job)
    {
        if (job.frontSystem)
            return writeFrontSystemFile(job.frontSystem);
        // The copy's document is the one the front system gave when copied.
        return writeFrontSystemDocument(job.systemGuid, job.copy->document().toJson(QJsonDocument::Compact));
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            SJob job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            const bool written = writeJob(job);
            // A copy is freed here, off the GUI thread, like it was written,
            // and so is a dropped link's front system once on disk; the
            // heap they spread over goes back to the system (a dropped
            // project of 100 000 devices left a gigabyte resident).
            job.copy.reset();
            if (written) {
                delete job.frontSystem;
                job.frontSystem = nullptr;
            }
            OXTPlatform::releaseFreeMemory();
            lock.lock();
            m_busy = false;
            m_done.push_back({job.frontSystem, job.systemGuid, written});
            m_idle.notify_all();
            // The GUI thread settles it at its next turn, or when it waits.
            if (QCoreApplication *application = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    application,
                    [] {
                        if (s_instance)
                            s_instance->settleWrites();
                    },
                    Qt::QueuedConnection);
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<SJob> m_queue;
    std::deque<SDone> m_done;
    int m_inProgress = 0;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

CFrontSystemsRegistry *CFrontSystemsRegistry::instance()
{
    if (!s_instance)
        s_instance = new CFrontSystemsRegistry;
    return s_instance;
}

void CFrontSystemsRegistry::destroy()
{
    if (s_instance) {
        // The manager's close waits for the writes of dropped links.
        s_instance->waitForWrites();
        s_instance->saveUnsaved();
        for (const COXTFrontSystem *lost : qAsConst(s_instance->m_unsaved))
            CLogger::instance()->writeLog(QStringLiteral("Front system ") + lost->oxtSystemGuid().toString()
                                          + QStringLiteral(" is lost: its file could not be written"));
    }
    delete s_instance;
    s_instance = nullptr;
}

CFrontSystemsRegistry::CFrontSystemsRegistry()
    : m_writer(new CWriter)
{
}

CFrontSystemsRegistry::~CFrontSystemsRegistry()
{
    m_writer.reset();
    qDeleteAll(m_frontSystems);
    qDeleteAll(m_unsaved);
}

COXTFrontSystem *CFrontSystemsRegistry::frontSystem(const QUuid &interactionGuid) const
{
    return m_frontSystems.value(interactionGuid, nullptr);
}

void CFrontSystemsRegistry::insertFrontSystem(const QUuid &interactionGuid, COXTFrontSystem *frontSystem)
{
    COXTFrontSystem *previous = m_frontSystems.value(interactionGuid, nullptr);
    if (previous != frontSystem)
        delete previous;
    m_frontSystems.insert(interactionGuid, frontSystem);
}

COXTFrontSystem *CFrontSystemsRegistry::takeFrontSystem(const QUuid &interactionGuid)
{
    return m_frontSystems.take(interactionGuid);
}

void CFrontSystemsRegistry::removeFrontSystem(const QUuid &interactionGuid)
{
    delete m_frontSystems.take(interactionGuid);
}

COXTFrontSystem *CFrontSystemsRegistry::loadFrontSystem(const QUuid &interactionGuid, const COXTSystem *system)
{
    if (!system)
        return nullptr;
    // A dropped link's write of this system may still be on its way.
    waitForWrites();
    // What could not be written last time is newer than the file.
    COXTFrontSystem *frontSystem = m_unsaved.take(system->objectGuid());
    if (!frontSystem)
        frontSystem = readFrontSystemFile(system->objectGuid());
    frontSystem->synchronizeDevices(system);
    insertFrontSystem(interactionGuid, frontSystem);
    return frontSystem;
}

bool CFrontSystemsRegistry::saveFrontSystem(const QUuid &interactionGuid, bool drop)
{
    // Never older than a write asked for before.
    waitForWrites();
    saveUnsaved();
    COXTFrontSystem *frontSystem = this->frontSystem(interactionGuid);
    if (!frontSystem)
        return false;
    const bool written = writeFrontSystemFile(frontSystem);
    if (!written)
        logNotSaved(frontSystem->oxtSystemGuid());
    if (!drop)
        return written;
    m_frontSystems.remove(interactionGuid);
    if (written) {
        delete frontSystem;
        return true;
    }
    keepUnsaved(frontSystem);
    return false;
}

bool CFrontSystemsRegistry::dropFrontSystemLater(const QUuid &interactionGuid)
{
    COXTFrontSystem *frontSystem = m_frontSystems.take(interactionGuid);
    if (!frontSystem)
        return false;
    writeUnsavedLater();
    m_writer->write(frontSystem);
    return true;
}

bool CFrontSystemsRegistry::saveFrontSystemLater(const QUuid &interactionGuid)
{
    const COXTFrontSystem *frontSystem = this->frontSystem(interactionGuid);
    if (!frontSystem)
        return false;
    writeUnsavedLater();
    // The values alone, copied in a fraction of the time their document
    // takes to build and write.
    const CStoredFrontDevices stored(frontSystem);
    m_writer->write(std::make_unique<CJsonGraphSnapshot>(frontSystem), frontSystem->oxtSystemGuid());
    return true;
}

void CFrontSystemsRegistry::writeUnsavedLater()
{
    // What was kept aside gets its next try first, so that a newer state of
    // the same system is written after it.
    for (COXTFrontSystem *unsaved : qAsConst(m_unsaved))
        m_writer->write(unsaved);
    m_unsaved.clear();
}

void CFrontSystemsRegistry::waitForWrites()
{
    m_writer->waitForAll();
    settleWrites();
}

int CFrontSystemsRegistry::writesInProgress() const
{
    return m_writer->inProgress();
}

void CFrontSystemsRegistry::settleWrites()
{
    // In the order written: each is newer than what is kept aside of its
    // system.
    for (const CWriter::SDone &done : m_writer->takeDone()) {
        if (done.written) {
            delete m_unsaved.take(done.systemGuid);
            delete done.frontSystem;
            continue;
        }
        logNotSaved(done.systemGuid);
        // A copy's front system is still in the registry, to be written at
        // its next save or drop.
        if (done.frontSystem)
            keepUnsaved(done.frontSystem);
    }
}

void CFrontSystemsRegistry::logNotSaved(const QUuid &systemGuid)
{
    CLogger::instance()->writeLog(QStringLiteral("Front system ") + systemGuid.toString()
                                  + QStringLiteral(" not saved: its file could not be written in ")
                                  + frontSystemsFolder());
}

void CFrontSystemsRegistry::keepUnsaved(COXTFrontSystem *frontSystem)
{
    delete m_unsaved.value(frontSystem->oxtSystemGuid(), nullptr);
    m_unsaved.insert(frontSystem->oxtSystemGuid(), frontSystem);
}

void CFrontSystemsRegistry::saveUnsaved()
{
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();) {
        if (writeFrontSystemFile(it.value())) {
            delete it.value();
            it = m_unsaved.erase(it);
        } else {
            ++it;
        }
    }
}

QString CFrontSystemsRegistry::frontSystemsFolder()
{
    return OXTPlatform::managerFolder(QStringLiteral("FrontSystems"));
}

QString CFrontSystemsRegistry::frontSystemFilePath(const QUuid &systemGuid)
{
    // Always the braced GUID text: a name of 38 characters, never a path.
    return QDir(frontSystemsFolder()).filePath(systemGuid.toString(QUuid::WithBraces));
}

COXTFrontSystem *CFrontSystemsRegistry::readFrontSystemFile(const QUuid &systemGuid)
{
    if (COXTFrontSystem *stored = readStoredFrontSystem(frontSystemFilePath(systemGuid)))
        return stored;
    return COXTFrontSystem::create(systemGuid);
}

COXTFrontSystem *CFrontSystemsRegistry::readStoredFrontSystem(const QString &path)
{
    QByteArray bytes;
    if (!readJsonFileBytes(path, bytes))
        return nullptr;
    return objectFromJsonAs<COXTFrontSystem>(bytes, ReadCallAfterDeserialize);
}

bool CFrontSystemsRegistry::writeFrontSystemFile(const COXTFrontSystem *frontSystem)
{
    if (!frontSystem)
        return false;
    const CStoredFrontDevices stored(frontSystem);
    return writeFrontSystemDocument(frontSystem->oxtSystemGuid(), objectToJson(frontSystem));
}

bool CFrontSystemsRegistry::writeFrontSystemDocument(const QUuid &systemGuid, const QByteArray &document)
{
    if (document.isEmpty() || !QDir().mkpath(frontSystemsFolder()))
        return false;
    // Written aside and renamed into place, so a crash never leaves half a file.
    return OXTPlatform::writeFileAtomically(frontSystemFilePath(systemGuid), document);
}

} // namespace OXTGui
