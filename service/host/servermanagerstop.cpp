// The server manager's stop chain (states 14 to 28), run slot by slot in the
// manager's own thread.

#include "servermanager.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QThread>
#include <QTimer>

#include "archive/dbmanager.h"
#include "archive/unstoredarchives.h"
#include "archive/oracleexport.h"
#include "dispatcher/changejournal.h"
#include "dispatcher/serverdispatcher.h"
#include "dispatcher/serversharedata.h"
#include "host/channelsdescription.h"
#include "host/kernelmanager.h"
#include "host/serverconfiguration.h"
#include "kernels/kvt80model7decoder.h"
#include "archive/pendingarchivestorage.h"
#include "model/devicetypes.h"
#include "model/interactionaccountregistry.h"
#include "model/logger.h"
#include "model/objectregistry.h"
#include "model/shareddatastorage.h"
#include "platform/folders.h"
#include "transport/kvt80tcpinteractionmanager.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// A worker thread that has not ended by then is left alone rather than
// waited for without end; a timer thread may first finish a running save.
constexpr int kWorkerThreadEndMs = 30000;
constexpr int kTimerThreadEndMs = 120000;

void log(const QString &text)
{
    CLogger::instance()->writeLog(text, CLogger::Main);
}

QString oracleBacklogPath(const QString &databaseFolder)
{
    return OXTPlatform::joinPath(databaseFolder, COXTDatabaseOracle::backlogFileName());
}

// Ends a thread with a bound; true when it has ended and may be deleted.
bool endThread(QThread *thread, int boundMs)
{
    if (!thread)
        return true;
    thread->quit();
    if (thread->wait(boundMs))
        return true;
    log(QStringLiteral("CServerManager: thread \"%1\" did not end in %2 ms and is left running")
            .arg(thread->objectName())
            .arg(boundMs));
    return false;
}

void endAndDeleteThread(QThread *&thread)
{
    if (endThread(thread, kWorkerThreadEndMs))
        delete thread;
    thread = nullptr;
}

} // namespace

// ------------------------------------------------------------ states

bool CServerManager::waitForStopped(int timeoutMs, const std::function<void(EState, EState)> &observer)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_stateMutex);
    for (;;) {
        while (!m_stopChanges.isEmpty()) {
            const TStateChange change = m_stopChanges.takeFirst();
            if (observer) {
                locker.unlock();
                observer(change.first, change.second);
                locker.relock();
            }
        }
        if (state() == StateStopped)
            return true;
        if (!m_stateCondition.wait(&m_stateMutex, deadline) && m_stopChanges.isEmpty())
            return state() == StateStopped;
    }
}

// ------------------------------------------------------------ stop

void CServerManager::slotStopFromService()
{
    if (state() != StateWorking)
        return;
    m_stopStartTime = QDateTime::currentDateTime();
    setState(StateInitiatedStop);
    setState(StateStoppingCheckMediaDataTimer);
    stopCheckMediaDataTimer();
    setState(StateStoppingAutoSaveTimer);
    stopAutoSaveTimer();
    setState(StateStoppingDispatcher);
    CServerDispatcher::instance()->stop();
}

void CServerManager::stopCheckMediaDataTimer()
{
    QMetaObject::invokeMethod(m_checkMediaDataTimer, "stop");
}

void CServerManager::stopAutoSaveTimer()
{
    QMetaObject::invokeMethod(m_autoSaveTimer, "stop");
    QMetaObject::invokeMethod(m_changeSaveTimer, "stop");
}

void CServerManager::slotServerDispatcherStopped()
{
    if (state() != StateStoppingDispatcher)
        return;
    setState(StateDeletingKernelManager);
    emit CKernelManager::instance()->signalInitializeDeleting();
}

void CServerManager::slotKernelManagerBeforeDelete()
{
    if (state() != StateDeletingKernelManager)
        return;
    setState(StateDeletingKVT80TcpInteractionManager);
    emit CKVT80TcpInteractionManager::instance()->signalInitializeDeleting();
}

void CServerManager::slotKVT80TcpInteractionManagerBeforeDelete()
{
    if (state() != StateDeletingKVT80TcpInteractionManager)
        return;
    setState(StateStoppingDbProcessing);
    saveUnsavedArchiveData();
    emit CDBManager::instance()->signalSetWaitFlag();
}

void CServerManager::slotDbManagerWaitEnd()
{
    if (state() != StateStoppingDbProcessing)
        return;
    setState(StateDeletingDbManager);
    emit CDBManager::instance()->signalInitializeDeleting();
}

void CServerManager::slotDbManagerBeforeDelete()
{
    if (state() != StateDeletingDbManager)
        return;
    setState(StateDeletingDispatcher);
    emit CServerDispatcher::instance()->signalInitializeDeleting();
}

// The Oracle export is not part of the stop: it has no wait request and lives
// until the process ends; what it still holds is saved as its backlog at
// state 26. Its announcements therefore change no state.
void CServerManager::slotDbOracleManagerBeforeDelete() {}

void CServerManager::slotDbOracleManagerWaitEnd() {}

void CServerManager::slotServerDispatcherBeforeDelete()
{
    if (state() != StateDeletingDispatcher)
        return;
    setState(StateStoppingThreads);
    stopAndDeleteThreads();
    setState(StateSavingProject);
    saveProject(false);
    saveOracleBacklog();
    setState(StateReleasingSingletons);
    releaseSingletons();
    setState(StateStopped);
    CLogger::instance()->writeLog(
        QStringLiteral("MSEC FOR STOP: %1").arg(m_stopStartTime.msecsTo(QDateTime::currentDateTime())), CLogger::Main);
}

// Each timer thread stops its timer, sends it home and ends by itself, once
// a save it runs has finished: told to quit from here, it could end before
// its timer was stopped, which then could only be stopped from elsewhere.
void CServerManager::stopAndDeleteThreads()
{
    emit signalStopThreads();
    for (QThread *thread : qAsConst(m_timerThreads)) {
        if (thread->wait(kTimerThreadEndMs))
            delete thread;
        else
            log(QStringLiteral("CServerManager: thread \"%1\" did not end in %2 ms and is left running")
                    .arg(thread->objectName())
                    .arg(kTimerThreadEndMs));
    }
    m_timerThreads.clear();
    endAndDeleteThread(m_dispatcherThread);
    endAndDeleteThread(m_kernelManagerThread);
    endAndDeleteThread(m_kvt80TcpThread);
    endAndDeleteThread(m_dbThread);
    endAndDeleteThread(m_dbOracleThread);
}

// The export's thread has ended, so its queue can be read from here.
void CServerManager::saveOracleBacklog()
{
    if (m_databaseFolder.isEmpty())
        return;
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    COXTKVT80PendingArchiveStorage *pending = COXTKVT80PendingArchiveStorage::instance();
    // Its connections finish what they run, so that the batches left are
    // exactly those the database has not taken.
    COXTDatabaseOracle::instance()->stopConnections();
    if (!COXTDatabaseOracle::instance()->saveBacklog(oracleBacklogPath(m_databaseFolder), lock,
                                                     pending->pendingForExport()))
        log(QStringLiteral("CServerManager: the Oracle export backlog could not be saved"));
}

void CServerManager::releaseSingletons()
{
    // The save of state 26 holds every change: nothing is journaled any more.
    CChangeJournal::instance()->close();
    COXTKVT80PendingArchiveStorage::destroyInstance();
    CUnstoredArchives::release();
    CInteractionAccountRegistry::destroy();
    CClientSessionRegistry::release();
    CSystemSingleton::destroyInstance();
    setKVT80ChannelLookup(nullptr);
    releaseChannelsDescriptionRegistry();
    setConfigurationLoadedHook(nullptr);
    CServerSharedDataStorage::destroyInstance();
    CObjectRegistry::destroy();
}

} // namespace OXTServer
