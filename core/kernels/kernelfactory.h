#pragma once

#include <QString>
#include <QUuid>
#include <QVariantList>

#include <functional>

#include "model/kernelinfo.h"

namespace OXTCore {

class CBaseConnection;
class CBaseKernel;
class CBaseKernelResponceAnalyzer;
class COXTBaseConnectionInfo;

// A new connection (owned by the caller) bound to a private copy of the info;
// null for an info of no known class.
CBaseConnection *createConnection(const COXTBaseConnectionInfo *info);

// True when createKernel with this info and version would store the version
// in the info itself (a plain base kernel info), so that the caller must hold
// the project's write lock rather than its read lock.
bool createKernelStoresVersion(const COXTBaseKernelInfo *info, const QString &versionDevice);

// A new kernel (owned by the caller) of the info's device family, with its own
// copy of the info, the connection (which it takes) and the tasks of the kind.
// A kind the family does not serve, or arguments that do not fit it, give no
// task: such a job is refused with a log line and null is returned.
CBaseKernel *createKernel(COXTBaseKernelInfo *info, const QUuid &deviceGuid, EKernelType kind,
                          const QVariantList &args, CBaseConnection *connection, const QString &versionDevice);

// A new analyzer (owned by the caller) for the info's device family.
CBaseKernelResponceAnalyzer *createResponceAnalyzer(const COXTBaseKernelInfo *info, const QUuid &deviceGuid);

// One device family of the factory, keyed by its kernel info's ClassID. The
// most derived row found in the info's class chain serves it.
struct SKernelFactoryRow
{
    int kernelInfoClassId = 0;
    // The info's copy (same class, settings of the family copied).
    std::function<COXTBaseKernelInfo *(const COXTBaseKernelInfo &info, const QString &versionDevice)> copyInfo;
    std::function<CBaseKernel *(const QUuid &deviceGuid, EKernelType kind)> newKernel;
    // Queues the tasks of the kind on the new kernel.
    std::function<void(CBaseKernel &kernel, const COXTBaseKernelInfo &copy, EKernelType kind,
                       const QVariantList &args)> queueTasks;
    std::function<CBaseKernelResponceAnalyzer *(const QUuid &deviceGuid)> newAnalyzer;
    // Run on the new kernel after the copy and connection are given (10.XX's link format).
    std::function<void(CBaseKernel &kernel, const COXTBaseKernelInfo &info)> configureKernel;
};

// Adds or replaces the row of a family; the families whose kernels live
// elsewhere (model 7, portable memory unit) register theirs from their own files.
void registerKernelFactoryRow(const SKernelFactoryRow &row);

// The copy common to every family: same class, Timeout and SendAttempt.
COXTBaseKernelInfo *copyBaseKernelInfo(const COXTBaseKernelInfo &info);
// The KVT-80 copy: the common copy plus NetAddress, NetCode, ReadPtr and the version.
COXTBaseKernelInfo *copyKvt80KernelInfo(const COXTBaseKernelInfo &info, const QString &versionDevice);

// The row of a family whose kernel and analyzer take the device GUID (and the
// kind), with the KVT-80 copy of the kernel info.
template <typename Kernel, typename Analyzer>
SKernelFactoryRow kvt80FactoryRow(int kernelInfoClassId, decltype(SKernelFactoryRow::queueTasks) queueTasks)
{
    SKernelFactoryRow row;
    row.kernelInfoClassId = kernelInfoClassId;
    row.copyInfo = copyKvt80KernelInfo;
    row.newKernel = [](const QUuid &deviceGuid, EKernelType kind) -> CBaseKernel * { return new Kernel(deviceGuid, kind); };
    row.queueTasks = std::move(queueTasks);
    row.newAnalyzer = [](const QUuid &deviceGuid) -> CBaseKernelResponceAnalyzer * { return new Analyzer(deviceGuid); };
    return row;
}

// The archive reads that every KVT-80 family queues alike: triples of
// arguments for kinds 6 (blocks, any number of triples), 7, 8 and 15 (one each).
void queueArchiveTriples(CBaseKernel &kernel, EKernelType kind, const QVariantList &args);

// The model 14 task lists, exposed for the kinds that need cutting.
void queueModel14Tasks(CBaseKernel &kernel, const COXTBaseKernelInfo &copy, EKernelType kind,
                       const QVariantList &args);

} // namespace OXTCore
