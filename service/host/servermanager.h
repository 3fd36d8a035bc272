#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

class QTimer;

namespace OXTServer {

// Brings the service up and takes it down. So far it holds the project's
// configuration cycle: saves with rotating backups, log trimming and the
// timers that drive them.
class CServerManager : public QObject
{
    Q_OBJECT

public:
    enum EState : qint32 {
        StateInitiatedStart = 0,
        StateLoadingChannelsDescription = 1,
        StateRegistrationMetatypes = 2,
        StateLoadingProject = 3,
        StateLoadingArchiveData = 4,
        StateStartingDispatcher = 5,
        StateStartingKernelManager = 6,
        StateStartingKVT80TcpInteractionManager = 7,
        StateStartingDbManager = 8,
        StateStartingDbOracleManager = 9,
        StateStartingExistDeviceKernels = 10,
        StateStartingAutoSaveTimer = 11,
        StateStartingCheckMediaDataTimer = 12,
        StateWorking = 13,
        StateInitiatedStop = 14,
        StateStoppingAutoSaveTimer = 15,
        StateStoppingCheckMediaDataTimer = 16,
        StateStoppingDispatcher = 17,
        StateDeletingKernelManager = 18,
        StateDeletingKVT80TcpInteractionManager = 19,
        StateStoppingDbProcessing = 20,
        StateDeletingDbManager = 21,
        StateStoppingDbOracleProcessing = 22,
        StateDeletingDbOracleManager = 23,
        StateDeletingDispatcher = 24,
        StateStoppingThreads = 25,
        StateSavingProject = 26,
        StateReleasingSingletons = 27,
        StateStopped = 28,
    };
    Q_ENUM(EState)

    explicit CServerManager(QObject *parent = nullptr);
    ~CServerManager() override;

    EState state() const { return EState(m_state.loadAcquire()); }
    // The English text of a state; empty outside 0..28.
    static QString stateText(int state);

    QString configurationsFolder() const { return m_configurationsFolder; }
    QString configurationFile() const { return m_configurationFile; }
    QTimer *autoSaveTimer() const { return m_autoSaveTimer; }
    QTimer *autoSaveTimerLong() const { return m_autoSaveTimerLong; }
    QTimer *checkMediaDataTimer() const { return m_checkMediaDataTimer; }

    // A backup of the file as last saved, then the save, then a journal entry.
    // One save cycle runs at a time, whichever thread calls.
    void saveProject(bool longBackup);
    void makeBackup(bool longBackup);
    // Cuts every "*.log" file of the log folder to its last limit bytes.
    void trimLogs(qint64 limit);

    // The backups of a mode in the configurations folder, by backup time.
    QMap<QDateTime, QString> backups(int mode) const;
    // Where the logs go, and the statistics journal.
    static QString logsFolder();
    static QString objectStatisticJournalPath();

signals:
    void signalStateChanged(OXTServer::CServerManager::EState newState, OXTServer::CServerManager::EState oldState);
    void signalShowInfoMessage(QString msg);
    void signalStopThreads();
    void signalStopFromService();
    void signalInitializeDeleting();

public slots:
    void slotAutoSaveTimerTimeout();
    void slotAutoSaveTimerTimeoutLong();
    void slotCheckMediaDataTimerTimeout();
    void slotChangedMediaArchiveCheckTimeout(uint timeout);
    void slotChangedConfigAutoSaveTimeout(uint timeout);
    void slotChangedConfigAutoSaveTimeoutLong(uint timeout);
    // The dispatcher's backup request: a save that starts the short period anew.
    void slotMakeConfigBackup();
    void slotInitializeDeleting();

protected:
    void setState(EState state);

private:
    void makeLongBackupWhenDue();
    void rotateBackups(int mode, int limit);
    bool backupLimit(bool longBackup, int &limit) const;
    QString newBackupPath(bool longBackup, const QDateTime &time) const;
    int copyToBackup(const QString &backupPath) const;
    void saveConfigurationWithRetries();
    void appendJournal();
    static void changeTimerInterval(QTimer *timer, uint timeout);

    QString m_configurationsFolder;
    QString m_configurationFile;
    QTimer *m_autoSaveTimer = nullptr;
    QTimer *m_autoSaveTimerLong = nullptr;
    QTimer *m_checkMediaDataTimer = nullptr;
    QAtomicInt m_state{StateStopped};
    // Files of the configuration (the file, its backups, the journal) are
    // touched by one save at a time.
    QRecursiveMutex m_fileMutex;
};

} // namespace OXTServer
