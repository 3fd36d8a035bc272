#pragma once

#include <QMap>
#include <QString>

namespace OXTCore {

// The access rights an account may hold, one per operation a message needs.
enum EOperation : int {
    OperationAddDevice = 10,
    OperationChangeDeviceLocation = 11,
    OperationChangeDeviceInterviewState = 12,
    OperationEditDeviceParameters = 13,
    OperationDeleteDevice = 14,
    OperationSetTime = 15,
    OperationChangeDeviceChannelsSettings = 16,
    OperationSetCodes = 17,
    OperationCallBrigade = 18,
    OperationEditDirectories = 19,
    OperationBrowseArchive = 20,
    OperationBrowseTrends = 21,
    OperationEditUsers = 22,
    OperationBrowseKvt80Connections = 23,
    OperationSetServerSettings = 24,
    OperationLoadData = 25,
    OperationDeleteData = 26,
    OperationChangeCodes = 27,
};

constexpr int kFirstAccessOperation = OperationAddDevice;
constexpr int kLastAccessOperation = OperationChangeCodes;

struct SOperationInfo
{
    int operation = 0;
    QString displayName;
};

// The display names of the access rights, translated once on first use.
class COperationHolder
{
public:
    static COperationHolder *instance();
    static void destroyInstance();

    // Operation id -> record, walked in ascending id.
    const QMap<int, SOperationInfo *> &operations() const { return m_operations; }
    const SOperationInfo *operation(int id) const { return m_operations.value(id, nullptr); }

private:
    COperationHolder();
    ~COperationHolder();
    COperationHolder(const COperationHolder &) = delete;
    COperationHolder &operator=(const COperationHolder &) = delete;

    QMap<int, SOperationInfo *> m_operations;
};

} // namespace OXTCore
