// The factory rows of the model 7 and the portable memory unit: their kernel
// info copies, kernels, task lists per kind and analyzers.
#include "kernelfactory.h"
#include "kerneltask.h"
#include "kvt80model7kernel.h"
#include "kvt80model7responceanalyzer.h"
#include "memoryunitkernel.h"
#include "memoryunitresponceanalyzer.h"

namespace OXTCore {

namespace {

// The channel description comes before the limits, alarms, points and current values because the
// analyzer stores those by channel position and skips a position that has no channel. The points
// also have to precede the current values, which are scaled by them. The archive state closes the
// interview, and its answer is what starts the archive reads.
void queueModel7MainInterview(CBaseKernel &kernel)
{
    for (CKernelTask *task : {CKernelTask::createGetVersionTask(), CKernelTask::createGetSerialNumberTask(),
                              CKernelTask::createGetCodesTask(), CKernelTask::createGetTimeTask(),
                              CKernelTask::createGetSummerTimeTask(), CKernelTask::createGetChannelsDescriptionTask(),
                              CKernelTask::createGetChannelsLimitTask(), CKernelTask::createGetChannelsAlarmTask(),
                              CKernelTask::createGetChannelsPointTask(), CKernelTask::createGetAllCurrentValuesTask(),
                              CKernelTask::createGetArchiveStateTask()})
        kernel.addTask(task);
}

// Kinds with a fixed argument count queue nothing when the count is wrong, so no half-filled
// request goes out. A kind without a case here is handed on as an archive kind, whose arguments
// are triples of sector, offset and length.
void queueModel7Tasks(CBaseKernel &kernel, const COXTBaseKernelInfo &, EKernelType kind, const QVariantList &args)
{
    switch (kind) {
    case MainInterview:
        queueModel7MainInterview(kernel);
        return;
    case BrigadeCall:
        kernel.addTask(CKernelTask::createModel7Command1DTask());
        return;
    case TimeSetting:
        // The clock and the summer time flag are read back after setting. The analyzer has no case
        // for the set tasks, so the device state follows only from the answers to these reads.
        if (args.size() == 2) {
            kernel.addTask(CKernelTask::createSetTimeTask(args.at(0).toDateTime()));
            kernel.addTask(CKernelTask::createSetSummerTimeTask(args.at(1).toBool()));
            kernel.addTask(CKernelTask::createGetTimeTask());
            kernel.addTask(CKernelTask::createGetSummerTimeTask());
        }
        return;
    case ChannelsSetting:
        // The first argument holds the limits and the second the alarms, both listed by channel
        // position; the reads after them bring the new values into the channels.
        if (args.size() == 2) {
            kernel.addTask(CKernelTask::createSetChannelsLimitTask(args.at(0)));
            kernel.addTask(CKernelTask::createSetChannelsAlarmTask(args.at(1)));
            kernel.addTask(CKernelTask::createGetChannelsLimitTask());
            kernel.addTask(CKernelTask::createGetChannelsAlarmTask());
        }
        return;
    case CodesSetting:
        // The arguments stand as brigade, work, field, cluster, well. The kernel puts them into
        // the instrument's order when it builds the payload.
        if (args.size() == 5) {
            kernel.addTask(CKernelTask::createSetCodesTask(args.at(0), args.at(1), args.at(2), args.at(3), args.at(4)));
            kernel.addTask(CKernelTask::createGetCodesTask());
        }
        return;
    case TrendInterview:
        kernel.addTask(CKernelTask::createGetAllCurrentValuesTask());
        return;
    default:
        queueArchiveTriples(kernel, kind, args);
        return;
    }
}

// A kind without a case queues nothing here, whereas the model 7 passes such kinds on as archive
// reads.
void queueMemoryUnitTasks(CBaseKernel &kernel, const COXTBaseKernelInfo &, EKernelType kind,
                          const QVariantList &args)
{
    switch (kind) {
    case MainInterview:
        kernel.addTask(CKernelTask::createGetVersionTask());
        kernel.addTask(CKernelTask::createGetVersionTask());
        kernel.addTask(CKernelTask::createGetMemoryBoundsTask());
        return;
    case MemorySectorsRead:
        for (const QVariant &sector : args)
            kernel.addTask(CKernelTask::createReadMemorySectorTask(sector));
        return;
    case MemoryCommand02Run:
        kernel.addTask(CKernelTask::createMemoryCommand02Task());
        return;
    case MemoryCommand01Run:
        if (args.size() == 1)
            kernel.addTask(CKernelTask::createMemoryCommand01Task(args.at(0)));
        return;
    case MemoryClear:
        kernel.addTask(CKernelTask::createClearMemoryTask());
        return;
    default:
        return;
    }
}

SKernelFactoryRow model7Row()
{
    return kvt80FactoryRow<CKVT80Model7Kernel, CKVT80Model7ResponceAnalyzer>(COXTKVT80Model7KernelInfo::ClassID,
                                                                             queueModel7Tasks);
}

SKernelFactoryRow memoryUnitRow()
{
    return kvt80FactoryRow<COXTPortableMemoryUnitKernel, COXTPortableMemoryUnitResponceAnalyzer>(
        COXTPortableMemoryUnitKernelInfo::ClassID, queueMemoryUnitTasks);
}

// Registered when the library loads, like the persistent classes.
const bool g_rowsRegistered = [] {
    // This runs while the namespace constant is initialised; the returned bool exists just to give
    // the lambda something to initialise.
    registerKernelFactoryRow(model7Row());
    registerKernelFactoryRow(memoryUnitRow());
    return true;
}();

} // namespace

} // namespace OXTCore
