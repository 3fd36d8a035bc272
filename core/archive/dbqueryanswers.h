#pragma once

namespace OXTCore {

class CDBManager;
class CDBSqlResponce;
class CDBSqlResponceWaiter;
class COXTDBKVT80ArchiveChannelsInfo;

// The answers of the archive queries (codes, channels, channels for the
// event search, camera links): the rows read back into the answer objects,
// handed on by the archive manager's signals.
class CDBQueryAnswers
{
public:
    explicit CDBQueryAnswers(CDBManager &manager) : m_manager(manager) {}
    CDBQueryAnswers(const CDBQueryAnswers &) = delete;
    CDBQueryAnswers &operator=(const CDBQueryAnswers &) = delete;

    void processKvt80ArchiveCodesInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);
    void processKvt80ArchiveChannelsInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);
    void processKvt80ArchiveChannelsInfoForSelectEventsResponce(CDBSqlResponceWaiter *waiter,
                                                                CDBSqlResponce *responce);
    void processCameraInfoResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);
    void processBrigadeDevicesResponce(CDBSqlResponceWaiter *waiter, CDBSqlResponce *responce);

private:
    static void fillChannelsInfo(COXTDBKVT80ArchiveChannelsInfo *info, const CDBSqlResponce *responce,
                                 bool logShort);

    CDBManager &m_manager;
};

} // namespace OXTCore
