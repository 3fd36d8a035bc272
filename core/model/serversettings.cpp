#include "serversettings.h"

#include "platform/folders.h"
#include "properties.h"

namespace OXTCore {

COXTServerSettings::COXTServerSettings()
    : m_dbFolderPath(defaultDbFolderPath())
    , m_mediaArchiveFolderPath(defaultMediaArchiveFolderPath())
{
}

// The folders come from the platform helper, which never gives an empty
// root, so a missing system value cannot send the store to "/R-7092".
QString COXTServerSettings::defaultMediaArchiveFolderPath()
{
    return OXTPlatform::serviceFolder();
}

QString COXTServerSettings::defaultDbFolderPath()
{
    return OXTPlatform::serviceFolder(QStringLiteral("DBData"));
}

void COXTServerSettings::createClassInfo()
{
    using S = COXTServerSettings;
    SClassInfo *info = newClassInfo<S>("COXTServerSettings");
    addProperty(info, "ConfigAutoSaveTimeout", 24, &S::m_configAutoSaveTimeout, EChange::Yes);
    addProperty(info, "ConfigMaxBackupsCount", 28, &S::m_configMaxBackupsCount, EChange::Yes);
    addProperty(info, "ConfigAutoSaveTimeoutLong", 32, &S::m_configAutoSaveTimeoutLong, EChange::Yes);
    addProperty(info, "ConfigMaxBackupsCountLong", 36, &S::m_configMaxBackupsCountLong, EChange::Yes);
    addProperty(info, "JournalsMaxSizeOfOXTObjectStatistic", 40, &S::m_journalsMaxSizeOfOXTObjectStatistic, EChange::Yes);
    addProperty(info, "JournalsMaxSizeOfCheckMediaArchive", 44, &S::m_journalsMaxSizeOfCheckMediaArchive, EChange::Yes);
    addProperty(info, "JournalsInterviewLogs", 48, &S::m_journalsInterviewLogs, EChange::Yes);
    addProperty(info, "ClientsPort", 50, &S::m_clientsPort, EChange::Yes);
    addProperty(info, "ClientsTryStartTimeout", 52, &S::m_clientsTryStartTimeout, EChange::Yes);
    addProperty(info, "ClientsWaitAnswerTimeout", 56, &S::m_clientsWaitAnswerTimeout, EChange::Yes);
    addProperty(info, "ClientsWaitWriteDataTimeout", 60, &S::m_clientsWaitWriteDataTimeout, EChange::Yes);
    addProperty(info, "ClientsAttemptsOfResendData", 64, &S::m_clientsAttemptsOfResendData, EChange::Yes);
    addProperty(info, "ClientsCountForOneThread", 66, &S::m_clientsCountForOneThread, EChange::Yes);
    addProperty(info, "KernelMaxThreadsInPool", 68, &S::m_kernelMaxThreadsInPool, EChange::Yes);
    addProperty(info, "Kvt80Port", 70, &S::m_kvt80Port, EChange::Yes);
    addProperty(info, "Kvt80TryStartTimeout", 72, &S::m_kvt80TryStartTimeout, EChange::Yes);
    addProperty(info, "Kvt80WaitAnswerTimeout", 76, &S::m_kvt80WaitAnswerTimeout, EChange::Yes);
    addProperty(info, "Kvt80WaitWriteDataTimeout", 80, &S::m_kvt80WaitWriteDataTimeout, EChange::Yes);
    addProperty(info, "Kvt80AttemptsOfResendData", 84, &S::m_kvt80AttemptsOfResendData, EChange::Yes);
    addProperty(info, "Kvt80CountForOneThread", 86, &S::m_kvt80CountForOneThread, EChange::Yes);
    addProperty(info, "Kvt80MaxArchiveReadBlocksInOneAnalize", 88, &S::m_kvt80MaxArchiveReadBlocksInOneAnalize, EChange::Yes);
    addProperty(info, "Kvt80MaxGetSectorDataRequestInOneTask", 90, &S::m_kvt80MaxGetSectorDataRequestInOneTask, EChange::Yes);
    addProperty(info, "SaveArchiveData", 92, &S::m_saveArchiveData, EChange::Yes);
    addProperty(info, "DbFolderPath", 96, &S::m_dbFolderPath, EChange::Yes);
    addProperty(info, "DbMaxCountOfDbConnections", 100, &S::m_dbMaxCountOfDbConnections, EChange::Yes);
    addProperty(info, "DbUsingConnectionTimeout", 104, &S::m_dbUsingConnectionTimeout, EChange::Yes);
    addProperty(info, "MediaArchiveFolderPath", 108, &S::m_mediaArchiveFolderPath, EChange::Yes);
    addProperty(info, "MediaArchiveMaxSizeForDevice", 112, &S::m_mediaArchiveMaxSizeForDevice, EChange::Yes);
    addProperty(info, "MediaArchiveCheckTimeout", 120, &S::m_mediaArchiveCheckTimeout, EChange::Yes);
    addProperty(info, "NewSerialNumbers", 124, &S::m_newSerialNumbers, EChange::Yes);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTServerSettings)

} // namespace OXTCore
