/*
 * Holds the service's settings as plain values, with a default, a getter, a setter and a property
 * id for each. A value starts from its initialiser or, for the two folders, from the constructor,
 * and is later replaced through a setter or by a change record that names its id. The setters
 * store what they are given: they check no range, start nothing and take no lock, so limits and
 * access from several threads are the caller's concern. Periods are brought into range by
 * boundedPeriod, which is a separate call.
 */
#pragma once

#include "object.h"

#include <QString>

namespace OXTCore {

// Every tunable setting of the service; each can be set by a change record.
class COXTServerSettings : public COXTObject
{
    // The first number is this class's id and the second that of its base. The device states show
    // the pattern: COXTBaseDeviceState has 41, and the classes derived from it give 41 as their
    // second number.
    OXT_OBJECT(COXTServerSettings, 87, 1)

public:
    // The property ids, named for the change records that set them.
    enum EPropertyId : int {
        // Change records refer to settings by these numbers, so a value must not be altered or
        // reused once records carry it. The steps are uneven (48, 50, 52, 56), which is why every
        // id is written out instead of being left to the enum's own counting.
        ConfigAutoSaveTimeoutPropertyId = 24,
        ConfigMaxBackupsCountPropertyId = 28,
        ConfigAutoSaveTimeoutLongPropertyId = 32,
        ConfigMaxBackupsCountLongPropertyId = 36,
        JournalsMaxSizeOfOXTObjectStatisticPropertyId = 40,
        JournalsMaxSizeOfCheckMediaArchivePropertyId = 44,
        JournalsInterviewLogsPropertyId = 48,
        ClientsPortPropertyId = 50,
        ClientsTryStartTimeoutPropertyId = 52,
        ClientsWaitAnswerTimeoutPropertyId = 56,
        ClientsWaitWriteDataTimeoutPropertyId = 60,
        ClientsAttemptsOfResendDataPropertyId = 64,
        ClientsCountForOneThreadPropertyId = 66,
        KernelMaxThreadsInPoolPropertyId = 68,
        Kvt80PortPropertyId = 70,
        Kvt80TryStartTimeoutPropertyId = 72,
        Kvt80WaitAnswerTimeoutPropertyId = 76,
        Kvt80WaitWriteDataTimeoutPropertyId = 80,
        Kvt80AttemptsOfResendDataPropertyId = 84,
        Kvt80CountForOneThreadPropertyId = 86,
        Kvt80MaxArchiveReadBlocksInOneAnalizePropertyId = 88,
        Kvt80MaxGetSectorDataRequestInOneTaskPropertyId = 90,
        SaveArchiveDataPropertyId = 92,
        DbFolderPathPropertyId = 96,
        DbMaxCountOfDbConnectionsPropertyId = 100,
        DbUsingConnectionTimeoutPropertyId = 104,
        MediaArchiveFolderPathPropertyId = 108,
        // The next id is 120, not 116; this is also the one setting held in 64 bits.
        MediaArchiveMaxSizeForDevicePropertyId = 112,
        MediaArchiveCheckTimeoutPropertyId = 120,
        NewSerialNumbersPropertyId = 124,
        // Out of its group on purpose of numbering: an id placed among the journal ones would have
        // to fit between values already taken.
        JournalsMaxDaysOfLogsPropertyId = 128,
    };

    // A month of logs: the day files older than that are removed.
    static constexpr quint16 DefaultJournalsMaxDaysOfLogs = 31;

    // The longest period a timer runs, in ms: timers count signed 32-bit
    // milliseconds (596 h 31 min), and a longer 32-bit value would be written
    // to the configuration as a negative number. The periods of the settings
    // stay within it, in the manager's fields, the file and the timers.
    static constexpr quint32 LongestPeriod = 2147483647;
    // Clamps to the limit instead of wrapping. 600000 comes back unchanged, while 3000000000
    // becomes 2147483647; read as a signed 32-bit number it would have been -1294967296. Zero
    // passes through, so a caller for whom 0 is no valid period must handle it separately.
    static quint32 boundedPeriod(quint32 ms) { return ms < LongestPeriod ? ms : LongestPeriod; }

    // Every default, the two folders from the platform's data folder.
    COXTServerSettings();

    quint32 configAutoSaveTimeout() const { return m_configAutoSaveTimeout; }
    // Stores the period as given. The bound is not applied here or in the other period setters, so
    // a value that may exceed LongestPeriod goes through boundedPeriod first.
    void setConfigAutoSaveTimeout(quint32 v) { m_configAutoSaveTimeout = v; }
    quint16 configMaxBackupsCount() const { return m_configMaxBackupsCount; }
    void setConfigMaxBackupsCount(quint16 v) { m_configMaxBackupsCount = v; }
    quint32 configAutoSaveTimeoutLong() const { return m_configAutoSaveTimeoutLong; }
    void setConfigAutoSaveTimeoutLong(quint32 v) { m_configAutoSaveTimeoutLong = v; }
    quint16 configMaxBackupsCountLong() const { return m_configMaxBackupsCountLong; }
    void setConfigMaxBackupsCountLong(quint16 v) { m_configMaxBackupsCountLong = v; }
    quint32 journalsMaxSizeOfOXTObjectStatistic() const { return m_journalsMaxSizeOfOXTObjectStatistic; }
    void setJournalsMaxSizeOfOXTObjectStatistic(quint32 v) { m_journalsMaxSizeOfOXTObjectStatistic = v; }
    quint32 journalsMaxSizeOfCheckMediaArchive() const { return m_journalsMaxSizeOfCheckMediaArchive; }
    void setJournalsMaxSizeOfCheckMediaArchive(quint32 v) { m_journalsMaxSizeOfCheckMediaArchive = v; }
    bool journalsInterviewLogs() const { return m_journalsInterviewLogs; }
    void setJournalsInterviewLogs(bool v) { m_journalsInterviewLogs = v; }
    // The days of log files kept; 0 keeps them all.
    quint16 journalsMaxDaysOfLogs() const { return m_journalsMaxDaysOfLogs; }
    // Takes 0 to 65535, and 0 has its own meaning, so it must not be used for "keep nothing".
    void setJournalsMaxDaysOfLogs(quint16 v) { m_journalsMaxDaysOfLogs = v; }

    quint16 clientsPort() const { return m_clientsPort; }
    void setClientsPort(quint16 v) { m_clientsPort = v; }
    quint32 clientsTryStartTimeout() const { return m_clientsTryStartTimeout; }
    void setClientsTryStartTimeout(quint32 v) { m_clientsTryStartTimeout = v; }
    quint32 clientsWaitAnswerTimeout() const { return m_clientsWaitAnswerTimeout; }
    void setClientsWaitAnswerTimeout(quint32 v) { m_clientsWaitAnswerTimeout = v; }
    quint32 clientsWaitWriteDataTimeout() const { return m_clientsWaitWriteDataTimeout; }
    void setClientsWaitWriteDataTimeout(quint32 v) { m_clientsWaitWriteDataTimeout = v; }
    quint16 clientsAttemptsOfResendData() const { return m_clientsAttemptsOfResendData; }
    void setClientsAttemptsOfResendData(quint16 v) { m_clientsAttemptsOfResendData = v; }
    quint8 clientsCountForOneThread() const { return m_clientsCountForOneThread; }
    // The parameter has 8 bits, so a larger integer is cut down before the body runs: 256 arrives
    // as 0 and 258 as 2. Check the range while the value is still wide. The same holds for the
    // other quint8 setters.
    void setClientsCountForOneThread(quint8 v) { m_clientsCountForOneThread = v; }

    quint16 kernelMaxThreadsInPool() const { return m_kernelMaxThreadsInPool; }
    void setKernelMaxThreadsInPool(quint16 v) { m_kernelMaxThreadsInPool = v; }

    quint16 kvt80Port() const { return m_kvt80Port; }
    void setKvt80Port(quint16 v) { m_kvt80Port = v; }
    quint32 kvt80TryStartTimeout() const { return m_kvt80TryStartTimeout; }
    void setKvt80TryStartTimeout(quint32 v) { m_kvt80TryStartTimeout = v; }
    quint32 kvt80WaitAnswerTimeout() const { return m_kvt80WaitAnswerTimeout; }
    void setKvt80WaitAnswerTimeout(quint32 v) { m_kvt80WaitAnswerTimeout = v; }
    quint32 kvt80WaitWriteDataTimeout() const { return m_kvt80WaitWriteDataTimeout; }
    void setKvt80WaitWriteDataTimeout(quint32 v) { m_kvt80WaitWriteDataTimeout = v; }
    quint16 kvt80AttemptsOfResendData() const { return m_kvt80AttemptsOfResendData; }
    void setKvt80AttemptsOfResendData(quint16 v) { m_kvt80AttemptsOfResendData = v; }
    quint8 kvt80CountForOneThread() const { return m_kvt80CountForOneThread; }
    void setKvt80CountForOneThread(quint8 v) { m_kvt80CountForOneThread = v; }
    quint16 kvt80MaxArchiveReadBlocksInOneAnalize() const { return m_kvt80MaxArchiveReadBlocksInOneAnalize; }
    void setKvt80MaxArchiveReadBlocksInOneAnalize(quint16 v) { m_kvt80MaxArchiveReadBlocksInOneAnalize = v; }
    quint16 kvt80MaxGetSectorDataRequestInOneTask() const { return m_kvt80MaxGetSectorDataRequestInOneTask; }
    void setKvt80MaxGetSectorDataRequestInOneTask(quint16 v) { m_kvt80MaxGetSectorDataRequestInOneTask = v; }
    bool saveArchiveData() const { return m_saveArchiveData; }
    void setSaveArchiveData(bool v) { m_saveArchiveData = v; }

    QString dbFolderPath() const { return m_dbFolderPath; }
    // Changes the stored path only; no folder is created and no data is moved.
    void setDbFolderPath(const QString &v) { m_dbFolderPath = v; }
    quint8 dbMaxCountOfDbConnections() const { return m_dbMaxCountOfDbConnections; }
    void setDbMaxCountOfDbConnections(quint8 v) { m_dbMaxCountOfDbConnections = v; }
    quint32 dbUsingConnectionTimeout() const { return m_dbUsingConnectionTimeout; }
    void setDbUsingConnectionTimeout(quint32 v) { m_dbUsingConnectionTimeout = v; }

    QString mediaArchiveFolderPath() const { return m_mediaArchiveFolderPath; }
    void setMediaArchiveFolderPath(const QString &v) { m_mediaArchiveFolderPath = v; }
    quint64 mediaArchiveMaxSizeForDevice() const { return m_mediaArchiveMaxSizeForDevice; }
    // Needs the 64-bit type to go past 4294967295, the most a quint32 can hold. A product such as
    // 8 * 1024 * 1024 * 1024 must be computed in 64 bits before it is passed, or it overflows int.
    void setMediaArchiveMaxSizeForDevice(quint64 v) { m_mediaArchiveMaxSizeForDevice = v; }
    quint32 mediaArchiveCheckTimeout() const { return m_mediaArchiveCheckTimeout; }
    void setMediaArchiveCheckTimeout(quint32 v) { m_mediaArchiveCheckTimeout = v; }

    quint8 newSerialNumbers() const { return m_newSerialNumbers; }
    void setNewSerialNumbers(quint8 v) { m_newSerialNumbers = v; }

    // The default folders: the service's data folder ".../R-7092" and its "DBData".
    static QString defaultMediaArchiveFolderPath();
    // Static, so the default can be had without a settings object, for instance to compare it with
    // a configured path.
    static QString defaultDbFolderPath();

private:
    // Ten minutes in milliseconds: 10 * 60 * 1000.
    quint32 m_configAutoSaveTimeout = 600000;
    quint16 m_configMaxBackupsCount = 15;
    // Twelve hours, 12 * 60 * 60 * 1000. The long pair has its own period and its own count,
    // independent of the short pair above.
    quint32 m_configAutoSaveTimeoutLong = 43200000;
    quint16 m_configMaxBackupsCountLong = 30;
    // This is 100 * 1024; the next limit is 1024 * 1024.
    quint32 m_journalsMaxSizeOfOXTObjectStatistic = 102400;
    quint32 m_journalsMaxSizeOfCheckMediaArchive = 1048576;
    bool m_journalsInterviewLogs = true;
    quint16 m_clientsPort = 1335;
    quint32 m_clientsTryStartTimeout = 60000;
    quint32 m_clientsWaitAnswerTimeout = 10000;
    quint32 m_clientsWaitWriteDataTimeout = 3000;
    quint16 m_clientsAttemptsOfResendData = 3;
    quint8 m_clientsCountForOneThread = 2;
    quint16 m_kernelMaxThreadsInPool = 100;
    // Apart from the port, the defaults of this group's first six fields equal those of the
    // Clients group, but they are separate fields and changing one group leaves the other alone.
    quint16 m_kvt80Port = 1338;
    quint32 m_kvt80TryStartTimeout = 60000;
    quint32 m_kvt80WaitAnswerTimeout = 10000;
    quint32 m_kvt80WaitWriteDataTimeout = 3000;
    quint16 m_kvt80AttemptsOfResendData = 3;
    quint8 m_kvt80CountForOneThread = 2;
    quint16 m_kvt80MaxArchiveReadBlocksInOneAnalize = 100;
    quint16 m_kvt80MaxGetSectorDataRequestInOneTask = 1;
    bool m_saveArchiveData = true;
    // Has no initialiser because the constructor sets it. A further constructor would have to do
    // the same, or both folder paths would start empty.
    QString m_dbFolderPath;
    quint8 m_dbMaxCountOfDbConnections = 5;
    quint32 m_dbUsingConnectionTimeout = 300000;
    QString m_mediaArchiveFolderPath;
    // This is 1024 * 1024 * 1024, so it would fit 32 bits; the wider type is for larger configured
    // values.
    quint64 m_mediaArchiveMaxSizeForDevice = 1073741824;
    quint32 m_mediaArchiveCheckTimeout = 3600000;
    quint8 m_newSerialNumbers = 0;
    // Uses the named constant, so that other code can refer to the same default.
    quint16 m_journalsMaxDaysOfLogs = DefaultJournalsMaxDaysOfLogs;
};

} // namespace OXTCore
