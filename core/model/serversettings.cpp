/*
 * Gives a new settings object its two default folders and tells the property system which fields
 * it has. The constructor fills only the folder paths, since the other defaults stand beside the
 * fields in the header. createClassInfo ties a text name and a numeric id to each field through a
 * member pointer, not through the setters, so a check placed in a setter would not be seen in this
 * table. A new setting therefore needs a field, an id and a line here.
 */
#include "serversettings.h"

#include "platform/folders.h"
#include "properties.h"

namespace OXTCore {

// Both helpers are static, so calling them before the object is fully built is sound: they read
// none of its fields.
COXTServerSettings::COXTServerSettings()
    : m_dbFolderPath(defaultDbFolderPath())
    , m_mediaArchiveFolderPath(defaultMediaArchiveFolderPath())
{
}

// The folders come from the platform helper, which never gives an empty
// root, so a missing system value cannot send the store to "/R-7092".
QString COXTServerSettings::defaultMediaArchiveFolderPath()
{
    // Called without a name, the helper gives the root folder itself, so by default the media
    // archive sits directly in the service's folder.
    return OXTPlatform::serviceFolder();
}

// By default the database folder lies inside the media archive folder, as ".../R-7092/DBData" does
// in ".../R-7092". After construction the two paths are independent strings: setting one does not
// move the other.
QString COXTServerSettings::defaultDbFolderPath()
{
    return OXTPlatform::serviceFolder(QStringLiteral("DBData"));
}

// Adds one property for each id of EPropertyId. EChange::Yes is what opens a field to change
// records.
void COXTServerSettings::createClassInfo()
{
    using S = COXTServerSettings;
    SClassInfo *info = newClassInfo<S>("COXTServerSettings");
    // The member pointer carries the field's type, so widening a field in the header changes what
    // is registered without an edit to its line here.
    addProperty(info, "ConfigAutoSaveTimeout", ConfigAutoSaveTimeoutPropertyId, &S::m_configAutoSaveTimeout, EChange::Yes);
    addProperty(info, "ConfigMaxBackupsCount", ConfigMaxBackupsCountPropertyId, &S::m_configMaxBackupsCount, EChange::Yes);
    addProperty(info, "ConfigAutoSaveTimeoutLong", ConfigAutoSaveTimeoutLongPropertyId, &S::m_configAutoSaveTimeoutLong, EChange::Yes);
    addProperty(info, "ConfigMaxBackupsCountLong", ConfigMaxBackupsCountLongPropertyId, &S::m_configMaxBackupsCountLong, EChange::Yes);
    addProperty(info, "JournalsMaxSizeOfOXTObjectStatistic", JournalsMaxSizeOfOXTObjectStatisticPropertyId, &S::m_journalsMaxSizeOfOXTObjectStatistic, EChange::Yes);
    addProperty(info, "JournalsMaxSizeOfCheckMediaArchive", JournalsMaxSizeOfCheckMediaArchivePropertyId, &S::m_journalsMaxSizeOfCheckMediaArchive, EChange::Yes);
    addProperty(info, "JournalsInterviewLogs", JournalsInterviewLogsPropertyId, &S::m_journalsInterviewLogs, EChange::Yes);
    addProperty(info, "ClientsPort", ClientsPortPropertyId, &S::m_clientsPort, EChange::Yes);
    addProperty(info, "ClientsTryStartTimeout", ClientsTryStartTimeoutPropertyId, &S::m_clientsTryStartTimeout, EChange::Yes);
    addProperty(info, "ClientsWaitAnswerTimeout", ClientsWaitAnswerTimeoutPropertyId, &S::m_clientsWaitAnswerTimeout, EChange::Yes);
    addProperty(info, "ClientsWaitWriteDataTimeout", ClientsWaitWriteDataTimeoutPropertyId, &S::m_clientsWaitWriteDataTimeout, EChange::Yes);
    addProperty(info, "ClientsAttemptsOfResendData", ClientsAttemptsOfResendDataPropertyId, &S::m_clientsAttemptsOfResendData, EChange::Yes);
    addProperty(info, "ClientsCountForOneThread", ClientsCountForOneThreadPropertyId, &S::m_clientsCountForOneThread, EChange::Yes);
    addProperty(info, "KernelMaxThreadsInPool", KernelMaxThreadsInPoolPropertyId, &S::m_kernelMaxThreadsInPool, EChange::Yes);
    // These six lines mirror the Clients group. Name, id and member must all be changed in a
    // copied line: &S::m_clientsPort would compile here too, as both ports are quint16, and the
    // wrong field would be bound.
    addProperty(info, "Kvt80Port", Kvt80PortPropertyId, &S::m_kvt80Port, EChange::Yes);
    addProperty(info, "Kvt80TryStartTimeout", Kvt80TryStartTimeoutPropertyId, &S::m_kvt80TryStartTimeout, EChange::Yes);
    addProperty(info, "Kvt80WaitAnswerTimeout", Kvt80WaitAnswerTimeoutPropertyId, &S::m_kvt80WaitAnswerTimeout, EChange::Yes);
    addProperty(info, "Kvt80WaitWriteDataTimeout", Kvt80WaitWriteDataTimeoutPropertyId, &S::m_kvt80WaitWriteDataTimeout, EChange::Yes);
    addProperty(info, "Kvt80AttemptsOfResendData", Kvt80AttemptsOfResendDataPropertyId, &S::m_kvt80AttemptsOfResendData, EChange::Yes);
    addProperty(info, "Kvt80CountForOneThread", Kvt80CountForOneThreadPropertyId, &S::m_kvt80CountForOneThread, EChange::Yes);
    addProperty(info, "Kvt80MaxArchiveReadBlocksInOneAnalize", Kvt80MaxArchiveReadBlocksInOneAnalizePropertyId, &S::m_kvt80MaxArchiveReadBlocksInOneAnalize, EChange::Yes);
    addProperty(info, "Kvt80MaxGetSectorDataRequestInOneTask", Kvt80MaxGetSectorDataRequestInOneTaskPropertyId, &S::m_kvt80MaxGetSectorDataRequestInOneTask, EChange::Yes);
    addProperty(info, "SaveArchiveData", SaveArchiveDataPropertyId, &S::m_saveArchiveData, EChange::Yes);
    addProperty(info, "DbFolderPath", DbFolderPathPropertyId, &S::m_dbFolderPath, EChange::Yes);
    addProperty(info, "DbMaxCountOfDbConnections", DbMaxCountOfDbConnectionsPropertyId, &S::m_dbMaxCountOfDbConnections, EChange::Yes);
    addProperty(info, "DbUsingConnectionTimeout", DbUsingConnectionTimeoutPropertyId, &S::m_dbUsingConnectionTimeout, EChange::Yes);
    addProperty(info, "MediaArchiveFolderPath", MediaArchiveFolderPathPropertyId, &S::m_mediaArchiveFolderPath, EChange::Yes);
    addProperty(info, "MediaArchiveMaxSizeForDevice", MediaArchiveMaxSizeForDevicePropertyId, &S::m_mediaArchiveMaxSizeForDevice, EChange::Yes);
    addProperty(info, "MediaArchiveCheckTimeout", MediaArchiveCheckTimeoutPropertyId, &S::m_mediaArchiveCheckTimeout, EChange::Yes);
    addProperty(info, "NewSerialNumbers", NewSerialNumbersPropertyId, &S::m_newSerialNumbers, EChange::Yes);
    // Kept last with the highest id, 128, although it belongs with the journals, so the ids before
    // it keep their values.
    addProperty(info, "JournalsMaxDaysOfLogs", JournalsMaxDaysOfLogsPropertyId, &S::m_journalsMaxDaysOfLogs, EChange::Yes);
    // Comes after the last addProperty, so the description is complete when it is registered.
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTServerSettings)

} // namespace OXTCore
