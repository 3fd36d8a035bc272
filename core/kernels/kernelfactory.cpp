/*
 * Builds what one interview of a device needs: a connection, a kernel loaded with tasks, and an
 * analyzer for the responses. Device families are rows in a mutex-guarded map keyed by kernel info
 * class, and both createKernel and createResponceAnalyzer find theirs by walking the info's class
 * chain. createKernel then calls the row's functions in a fixed order: copy the info, make the
 * kernel, hand it the copy and the connection, configure it, queue the tasks. The task functions
 * signal an unsuitable kind or unsuitable arguments simply by queueing nothing, which createKernel
 * turns into a refusal.
 */
#include "kernelfactory.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include "authrequestconnection.h"
#include "baseconnection.h"
#include "basekernel.h"
#include "basekernelresponceanalyzer.h"
#include "comconnection.h"
#include "kvt80basekernel.h"
#include "kvt80model14kernel.h"
#include "kvt80model14responceanalyzer.h"
#include "kvt80model14vckernel.h"
#include "kvt80tcpconnection.h"
#include "tcpconnection.h"
#include "videoreg10kernel.h"
#include "videoreg11kernel.h"
#include "model/connectioninfo.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/objectcreation.h"

namespace OXTCore {

// ---- connections ----

namespace {

// Copies setting by setting, as the helpers below do. A setting added to an info class must be
// added to its helper too, or the connection will run with the default.
CBaseConnection *comConnection(const COXTComConnectionInfo &info)
{
    auto *copy = new COXTComConnectionInfo;
    copy->setPortName(info.portName());
    copy->setBaudRate(info.baudRate());
    copy->setDataBits(info.dataBits());
    copy->setDirection(info.direction());
    copy->setFlowControl(info.flowControl());
    copy->setParity(info.parity());
    copy->setStopBits(info.stopBits());
    return new CComConnection(copy);
}

CBaseConnection *kvt80TcpConnection(const COXTKVT80TcpConnectionInfo &info)
{
    auto *copy = new COXTKVT80TcpConnectionInfo;
    copy->setNetAddress(info.netAddress());
    copy->setUseSerialNumber(info.useSerialNumber());
    // The copy gets a serial number object of its own even when the info has none; it then keeps
    // the words it was constructed with.
    auto *serial = new COXTKVT80SerialNumber;
    if (info.serialNumber())
        serial->copyWordsFrom(*info.serialNumber());
    copy->setSerialNumber(serial);
    return new CKVT80TcpConnection(copy);
}

CBaseConnection *filesConnection(const COXTKVT80FilesConnectionInfo &info)
{
    auto *copy = new COXTKVT80FilesConnectionInfo;
    copy->setFolder(info.folder());
    return new CKVT80FilesConnection(copy);
}

// Through a receiver the device is still reached over plain TCP.
CBaseConnection *tcpConnection(const COXTTcpConnectionInfo &info)
{
    auto *copy = new COXTTcpConnectionInfo;
    copy->setHostAddress(info.hostAddress());
    copy->setPort(info.port());
    copy->setConnectionTimeout(info.connectionTimeout());
    return new CTcpConnection(copy);
}

// The copy keeps the class, hence the class's default login.
CBaseConnection *authRequestConnection(const COXTAuthRequestConnectionInfo &info)
{
    COXTAuthRequestConnectionInfo *copy = info.newInstance();
    copy->setHostAddress(info.hostAddress());
    copy->setDefaultAuthSettings(info.defaultAuthSettings());
    copy->setUser(info.storedUser());
    copy->setPassword(info.storedPassword());
    return new CAuthRequestConnection(copy);
}

} // namespace

// The copies of a kernel's infos are its own, made at every interview and
// looked up by nobody: no random GUID, no registry entry.
CBaseConnection *createConnection(const COXTBaseConnectionInfo *info)
{
    if (!info)
        return nullptr;
    // Stays in force until the function returns, so it covers the infos created in the helpers
    // called below.
    SUnregisteredCreationScope unregistered;
    // The first cast that matches decides, so an info class derived from another one tested here
    // has to come before its base.
    if (const auto *com = objectCast<COXTComConnectionInfo>(info))
        return comConnection(*com);
    if (const auto *kvt80 = objectCast<COXTKVT80TcpConnectionInfo>(info))
        return kvt80TcpConnection(*kvt80);
    if (const auto *files = objectCast<COXTKVT80FilesConnectionInfo>(info))
        return filesConnection(*files);
    if (const auto *tcp = objectCast<COXTTcpConnectionInfo>(info))
        return tcpConnection(*tcp);
    if (const auto *auth = objectCast<COXTAuthRequestConnectionInfo>(info))
        return authRequestConnection(*auth);
    // Compares the exact class, because a cast to the common base would accept any info. A derived
    // class not handled above thus gives null instead of a bare base connection.
    if (info->classId() == COXTBaseConnectionInfo::ClassID)
        return new CBaseConnection(new COXTBaseConnectionInfo);
    return nullptr;
}

// ---- kernel info copies ----

COXTBaseKernelInfo *copyBaseKernelInfo(const COXTBaseKernelInfo &info)
{
    const SClassInfo *classInfo = findClassInfo(info.classId());
    COXTObject *object = classInfo && classInfo->factory ? classInfo->factory() : nullptr;
    auto *copy = objectCast<COXTBaseKernelInfo>(object);
    // Reached when the class is not found, has no factory, or its factory makes something other
    // than a kernel info. The caller then gets a plain base info, so the result is not null but
    // may be of another class than the source.
    if (!copy) {
        delete object;
        copy = new COXTBaseKernelInfo;
    }
    copy->setTimeout(info.timeout());
    copy->setSendAttempt(info.sendAttempt());
    return copy;
}

COXTBaseKernelInfo *copyKvt80KernelInfo(const COXTBaseKernelInfo &info, const QString &versionDevice)
{
    COXTBaseKernelInfo *copy = copyBaseKernelInfo(info);
    const auto *source = objectCast<COXTKVT80BaseKernelInfo>(&info);
    auto *target = objectCast<COXTKVT80BaseKernelInfo>(copy);
    // Both sides are tested, since copyBaseKernelInfo may have fallen back to a plain base info
    // that lacks these settings.
    if (source && target) {
        target->setNetAddress(source->netAddress());
        target->setNetCode(source->netCode());
        target->setReadPtr(source->readPtr());
    }
    // This flag has to reach the copy: queueModel14MainInterview reads it there when it decides on
    // the geo position task.
    const auto *source14 = objectCast<COXTKVT80Model14KernelInfo>(&info);
    if (auto *target14 = objectCast<COXTKVT80Model14KernelInfo>(copy); source14 && target14)
        target14->setAskGeoInformation(source14->askGeoInformation());
    // The version comes from the argument, not from the source info, whose stored value may
    // differ.
    copy->setVersionDevice(versionDevice);
    return copy;
}

// ---- model 14 task lists ----

namespace {

// The edit dialog passes typed lists; a list of variants is taken too.
template<typename T>
QList<T> listOf(const QVariant &value)
{
    // A list of exactly the wanted type is returned as it is; otherwise each element is converted.
    // One element that fails empties the whole result: {1, "2"} gives [1, 2], while {1, "x"} gives
    // an empty list, which the size check in SChannelsSettingsLists::read then rejects.
    if (value.userType() == qMetaTypeId<QList<T>>())
        return value.value<QList<T>>();
    QList<T> result;
    // Taken by value because convert changes the variant in place.
    for (QVariant element : value.toList()) {
        if (!element.convert(qMetaTypeId<T>()))
            return {};
        result.append(element.value<T>());
    }
    return result;
}

void queueModel14MainInterview(CBaseKernel &kernel, const COXTBaseKernelInfo &copy)
{
    kernel.addTask(CKernelTask::createGetCurrentValuesTask(0, 0));
    kernel.addTask(CKernelTask::createGetVersionTask());
    kernel.addTask(CKernelTask::createGetSerialNumberTask());
    kernel.addTask(CKernelTask::createGetCodesTask());
    kernel.addTask(CKernelTask::createGetTimeTask());
    kernel.addTask(CKernelTask::createGetChannelsCountTask());
    const auto *info14 = objectCast<COXTKVT80Model14KernelInfo>(&copy);
    if (info14 && info14->askGeoInformation())
        kernel.addTask(CKernelTask::createGetGeoPositionTask());
    kernel.addTask(CKernelTask::createGetArchiveStateTask());
}

// Eight parallel lists: the same index in each describes one channel. They may be used only after
// read has returned true.
struct SChannelsSettingsLists
{
    QList<int> numbers;
    QStringList texts;
    QList<uchar> points;
    QList<uint> codes;
    QList<int> lowLimits, highLimits, lowAlarms, highAlarms;

    // Expects exactly eight arguments; queueModel14ChannelsSetting checks that first, since at
    // does not tolerate a missing index.
    bool read(const QVariantList &args)
    {
        numbers = listOf<int>(args.at(0));
        texts = args.at(1).toStringList();
        points = listOf<uchar>(args.at(2));
        codes = listOf<uint>(args.at(3));
        lowLimits = listOf<int>(args.at(4));
        highLimits = listOf<int>(args.at(5));
        lowAlarms = listOf<int>(args.at(6));
        highAlarms = listOf<int>(args.at(7));
        const int n = numbers.size();
        // Equal sizes are what lets setTask cut the same slice from each list. No channels at all
        // also counts as a failure.
        return n > 0 && texts.size() == n && points.size() == n && codes.size() == n && lowLimits.size() == n
               && highLimits.size() == n && lowAlarms.size() == n && highAlarms.size() == n;
    }

    // Only the first channel number goes into the task, so the slice must cover consecutive
    // numbers. The runs built below ensure this and keep length within 1 to 8.
    CKernelTask *setTask(int start, int length) const
    {
        return CKernelTask::createSetChannelsSettingsTask(
            quint16(numbers.at(start)), quint8(length), texts.mid(start, length), points.mid(start, length),
            codes.mid(start, length), lowLimits.mid(start, length), highLimits.mid(start, length),
            lowAlarms.mid(start, length), highAlarms.mid(start, length));
    }
};

struct SRun
{
    int start; // index into the lists
    int length;
};

// Consecutive channel numbers, at most 8 to a run.
QList<SRun> consecutiveRuns(const QList<int> &numbers)
{
    QList<SRun> runs;
    for (int i = 0; i < numbers.size(); ++i) {
        if (!runs.isEmpty()) {
            SRun &run = runs.last();
            // Compares with the number the run would reach next. Numbers 3, 4, 5, 9 give the runs
            // {0, 3} and {3, 1}, as 9 is not 3 + 3. Ten consecutive numbers give 8 and 2. The
            // input is not sorted, so a duplicate or a step backwards starts a new run.
            if (numbers.at(i) == numbers.at(run.start) + run.length && run.length < 8) {
                ++run.length;
                continue;
            }
        }
        runs.append({i, 1});
    }
    return runs;
}

bool fitsInFrame(const CBaseKernel &kernel, const CKernelTask &task)
{
    // Kernels of other classes have no frame check here, so their runs stay uncut.
    const auto *model14 = qobject_cast<const CKVT80Model14Kernel *>(&kernel);
    return !model14 || model14->fitsInFrame(task);
}

// Escaping can double bytes, so a run whose frame would pass the frame limit is
// cut into the longest prefixes that fit; one channel always fits.
QList<SRun> runsThatFit(const CBaseKernel &kernel, const SChannelsSettingsLists &lists, const QList<SRun> &runs)
{
    QList<SRun> result;
    // A working copy: the inner loop moves its start forward and shortens it until nothing is
    // left.
    for (SRun run : runs) {
        while (run.length > 0) {
            int length = run.length;
            // Tries the full remainder first and drops one channel at a time. If at most 5 of a
            // run {0, 8} fit, the result is {0, 5} followed by a fresh try with {5, 3}. A length
            // of 1 is accepted without a probe, so each round makes progress and the outer loop
            // ends.
            while (length > 1) {
                // A throwaway task, built only to be measured; the tasks that are sent are created
                // later from the final runs.
                QScopedPointer<CKernelTask> probe(lists.setTask(run.start, length));
                if (fitsInFrame(kernel, *probe))
                    break;
                --length;
            }
            result.append({run.start, length});
            run.start += length;
            run.length -= length;
        }
    }
    return result;
}

void queueModel14ChannelsSetting(CBaseKernel &kernel, const QVariantList &args)
{
    SChannelsSettingsLists lists;
    if (args.size() != 8 || !lists.read(args))
        return;
    // The same runs serve both loops: first all the writes are queued, then a read of each written
    // range, so the run ends with the device's own view of the settings.
    const QList<SRun> runs = runsThatFit(kernel, lists, consecutiveRuns(lists.numbers));
    for (const SRun &run : runs)
        kernel.addTask(lists.setTask(run.start, run.length));
    for (const SRun &run : runs)
        kernel.addTask(CKernelTask::createGetChannelsSettingsTask(quint16(lists.numbers.at(run.start)),
                                                                  quint8(run.length)));
}

void queueModel14ChannelsTableRead(CBaseKernel &kernel, const QVariantList &args)
{
    if (args.size() != 1)
        return;
    // The count is cut to 16 bits but kept in a 32-bit variable, as is first. With a count of
    // 65535 the last step takes first from 65528 to 65536, which ends the loop; a 16-bit counter
    // would wrap to 0 and never finish.
    const quint32 count = quint16(args.at(0).toUInt());
    for (quint32 first = 0; first < count; first += 8) {
        // The last block may be shorter: a count of 20 gives blocks of 8, 8 and 4, starting at 0,
        // 8 and 16. A count of 0 queues nothing.
        const quint32 n = qMin<quint32>(8, count - first);
        kernel.addTask(CKernelTask::createGetChannelsSettingsTask(quint16(first), quint8(n)));
        kernel.addTask(CKernelTask::createGetCurrentValuesTask(quint16(first), quint8(n)));
    }
}

} // namespace

void queueArchiveTriples(CBaseKernel &kernel, EKernelType kind, const QVariantList &args)
{
    switch (kind) {
    case ArchiveBlocksRead:
        // An incomplete last triple rejects the whole list, so no part of such a job is run.
        if (args.isEmpty() || args.size() % 3 != 0)
            return;
        // Each step consumes one triple: six arguments give two tasks, in the order given.
        for (int i = 0; i < args.size(); i += 3)
            kernel.addTask(CKernelTask::createReadArchiveBlockTask(args.at(i), args.at(i + 1), args.at(i + 2)));
        return;
    case ArchiveCrcRead:
        if (args.size() == 3)
            kernel.addTask(CKernelTask::createReadArchiveCrcTask(args.at(0), args.at(1), args.at(2)));
        return;
    case ArchiveSectorRead:
        if (args.size() == 3)
            kernel.addTask(CKernelTask::createGetSectorTask(args.at(0), args.at(1), args.at(2)));
        return;
    case ArchiveReload:
        if (args.size() == 3)
            kernel.addTask(CKernelTask::createReloadArchiveTask(args.at(0), args.at(1), args.at(2)));
        return;
    // Also the end of the road for kinds that queueModel14Tasks does not know: nothing is queued,
    // and createKernel refuses the job.
    default:
        return;
    }
}

// The setting kinds queue a write followed by a read of the same data, so the responses carry the
// value the device really holds. A wrong number of arguments queues neither.
void queueModel14Tasks(CBaseKernel &kernel, const COXTBaseKernelInfo &copy, EKernelType kind,
                       const QVariantList &args)
{
    switch (kind) {
    case MainInterview:
        queueModel14MainInterview(kernel, copy);
        return;
    case TimeSetting:
        if (args.size() == 2) {
            kernel.addTask(CKernelTask::createSetTimeTask(args.at(0).toDateTime()));
            kernel.addTask(CKernelTask::createGetTimeTask());
        }
        return;
    case ChannelsSetting:
        queueModel14ChannelsSetting(kernel, args);
        return;
    case CodesSetting:
        if (args.size() == 5) {
            kernel.addTask(CKernelTask::createSetCodesTask(args.at(0), args.at(1), args.at(2), args.at(3), args.at(4)));
            kernel.addTask(CKernelTask::createGetCodesTask());
        }
        return;
    case TrendInterview:
        kernel.addTask(CKernelTask::createGetCurrentValuesTask(0, 0));
        return;
    case ChannelsTableRead:
        queueModel14ChannelsTableRead(kernel, args);
        return;
    default:
        queueArchiveTriples(kernel, kind, args);
        return;
    }
}

// ---- the rows ----

namespace {

// For rows that serve no kind of job. createKernel refuses a kernel left without tasks, but such a
// row still supplies an analyzer.
void queueNothing(CBaseKernel &, const COXTBaseKernelInfo &, EKernelType, const QVariantList &) {}

// Fits the copyInfo signature for families whose copy does not receive the device version; the
// argument is dropped on purpose.
COXTBaseKernelInfo *copyWithoutVersion(const COXTBaseKernelInfo &info, const QString &)
{
    return copyBaseKernelInfo(info);
}

// Needs an analyzer that can be constructed from the device GUID alone.
template<typename Analyzer>
CBaseKernelResponceAnalyzer *newAnalyzer(const QUuid &deviceGuid)
{
    return new Analyzer(deviceGuid);
}

template<typename Kernel>
CBaseKernel *newKernel(const QUuid &deviceGuid, EKernelType kind)
{
    return new Kernel(deviceGuid, kind);
}

SKernelFactoryRow baseRow()
{
    SKernelFactoryRow row;
    row.kernelInfoClassId = COXTBaseKernelInfo::ClassID;
    // The version goes into the copy here; for an info of exactly this class createKernel also
    // stores it in the info itself.
    row.copyInfo = [](const COXTBaseKernelInfo &info, const QString &version) {
        COXTBaseKernelInfo *copy = copyBaseKernelInfo(info);
        copy->setVersionDevice(version);
        return copy;
    };
    row.newKernel = newKernel<CBaseKernel>;
    row.queueTasks = queueNothing;
    row.newAnalyzer = newAnalyzer<CBaseKernelResponceAnalyzer>;
    return row;
}

SKernelFactoryRow kvt80BaseRow()
{
    return kvt80FactoryRow<CKVT80BaseKernel, CBaseKernelResponceAnalyzer>(COXTKVT80BaseKernelInfo::ClassID,
                                                                          queueNothing);
}

SKernelFactoryRow model14Row()
{
    return kvt80FactoryRow<CKVT80Model14Kernel, CKVT80Model14ResponceAnalyzer>(COXTKVT80Model14KernelInfo::ClassID,
                                                                               queueModel14Tasks);
}

SKernelFactoryRow model14VCRow()
{
    SKernelFactoryRow row;
    row.kernelInfoClassId = COXTKVT80Model14VCKernelInfo::ClassID;
    row.copyInfo = copyWithoutVersion;
    row.newKernel = newKernel<CKVT80Model14VCKernel>;
    // Serves the main interview only; for other kinds the list stays empty.
    row.queueTasks = [](CBaseKernel &kernel, const COXTBaseKernelInfo &, EKernelType kind, const QVariantList &) {
        if (kind == MainInterview)
            kernel.addTask(CKernelTask::createGetArchiveStateTask());
    };
    row.newAnalyzer = newAnalyzer<CKVT80Model14VCResponceAnalyzer>;
    return row;
}

// The main interview asks for the cameras and then the trends, a trend interview for the trends
// alone. Other kinds queue nothing, and the arguments are not used.
void queueVideoTasks(CBaseKernel &kernel, const COXTBaseKernelInfo &, EKernelType kind, const QVariantList &)
{
    if (kind == MainInterview) {
        kernel.addTask(CKernelTask::createGetCamerasTask());
        kernel.addTask(CKernelTask::createGetTrendsTask());
    } else if (kind == TrendInterview) {
        kernel.addTask(CKernelTask::createGetTrendsTask());
    }
}

// The copy is a fresh object, so its LinkFormat stays 0; the kernel gets the info's own.
SKernelFactoryRow videoreg10Row()
{
    SKernelFactoryRow row;
    row.kernelInfoClassId = COXTVideoreg10KernelInfo::ClassID;
    row.copyInfo = copyWithoutVersion;
    row.newKernel = newKernel<CVideoreg10Kernel>;
    row.queueTasks = queueVideoTasks;
    row.newAnalyzer = newAnalyzer<CVideoreg10ResponceAnalyzer>;
    row.configureKernel = [](CBaseKernel &kernel, const COXTBaseKernelInfo &info) {
        auto *video = qobject_cast<CVideoreg10Kernel *>(&kernel);
        const auto *info10 = objectCast<COXTVideoreg10KernelInfo>(&info);
        if (video && info10)
            video->setLinkFormat(info10->linkFormat());
    };
    return row;
}

SKernelFactoryRow videoreg11Row()
{
    SKernelFactoryRow row;
    row.kernelInfoClassId = COXTVideoreg11KernelInfo::ClassID;
    row.copyInfo = copyWithoutVersion;
    row.newKernel = newKernel<CVideoreg11Kernel>;
    row.queueTasks = queueVideoTasks;
    row.newAnalyzer = newAnalyzer<CVideoreg11ResponceAnalyzer>;
    return row;
}

// The model 7 (ClassID 23) and portable memory unit (ClassID 92) rows are
// registered by their kernels' files through registerKernelFactoryRow; until
// then their infos fall back to the KVT-80 base row.
struct SFactoryRows
{
    QMutex mutex;
    QMap<int, SKernelFactoryRow> rows;

    SFactoryRows()
    {
        // Each row is stored under its own class ID, so two rows with the same ID would leave only
        // the later one.
        for (const SKernelFactoryRow &row :
             {baseRow(), kvt80BaseRow(), model14Row(), model14VCRow(), videoreg10Row(), videoreg11Row()})
            rows.insert(row.kernelInfoClassId, row);
    }
};

SFactoryRows &factoryRows()
{
    // Built on first use, and C++ makes that initialization thread-safe. Another file may
    // therefore register a row during static initialization: the built-in rows are already in
    // place and cannot overwrite it later.
    static SFactoryRows rows;
    return rows;
}

// Gives the first row met along the class chain, so an info class without a row of its own is
// served by an ancestor's. When nothing matches, row is left unchanged and the result is false.
bool findRow(const COXTBaseKernelInfo &info, SKernelFactoryRow &row)
{
    SFactoryRows &all = factoryRows();
    QMutexLocker locker(&all.mutex);
    for (const SClassInfo *classInfo : classChain(info.classId())) {
        auto it = all.rows.constFind(classInfo->classId);
        if (it != all.rows.constEnd()) {
            // Copied out under the lock, so the caller runs the row's functions after the mutex is
            // released, and a row replaced meanwhile does not disturb it.
            row = it.value();
            return true;
        }
    }
    return false;
}

// Writes the number of arguments but not their values, and the kind as a number. A class that
// cannot be found is shown by its ID.
void logRefusedKernel(const COXTBaseKernelInfo &info, const QUuid &deviceGuid, EKernelType kind,
                      const QVariantList &args)
{
    const SClassInfo *classInfo = findClassInfo(info.classId());
    const QString className = classInfo ? classInfo->className : QString::number(info.classId());
    CLogger::instance()->writeLog(QStringLiteral("createKernel: job refused, no task to run. DeviceGuid: %1 Kind: %2 "
                                                 "Reason: kind not served by %3, or %4 argument(s) do not fit it")
                                      .arg(deviceGuid.toString())
                                      .arg(int(kind))
                                      .arg(className)
                                      .arg(args.size()),
                                  CLogger::Main);
}

} // namespace

// A new row takes effect at the next lookup; kernels and analyzers that already exist keep what
// they were built with.
void registerKernelFactoryRow(const SKernelFactoryRow &row)
{
    SFactoryRows &all = factoryRows();
    QMutexLocker locker(&all.mutex);
    all.rows.insert(row.kernelInfoClassId, row);
}

bool createKernelStoresVersion(const COXTBaseKernelInfo *info, const QString &versionDevice)
{
    // Tests the exact class, so derived infos are never written to. createKernel uses this same
    // function to decide on the write, which keeps the caller's choice of lock in step with it.
    // Once the version is stored, the same call gives false.
    return info && info->classId() == COXTBaseKernelInfo::ClassID && info->versionDevice() != versionDevice;
}

CBaseKernel *createKernel(COXTBaseKernelInfo *info, const QUuid &deviceGuid, EKernelType kind,
                          const QVariantList &args, CBaseConnection *connection, const QString &versionDevice)
{
    SKernelFactoryRow row;
    if (!info || !findRow(*info, row)) {
        // The connection is taken over from the moment of the call, so it is deleted on this early
        // exit too; the caller must not touch it after a null result.
        delete connection;
        return nullptr;
    }
    // Then the caller holds the project's write lock (the info is the project's).
    if (createKernelStoresVersion(info, versionDevice))
        info->setVersionDevice(versionDevice);
    COXTBaseKernelInfo *copy = nullptr;
    {
        // The scope ends right after the copy, so the kernel itself is created outside it.
        SUnregisteredCreationScope unregistered;
        copy = row.copyInfo(*info, versionDevice);
    }
    CBaseKernel *kernel = row.newKernel(deviceGuid, kind);
    kernel->setKernelInfo(copy);
    kernel->setConnection(connection);
    // Gets the project's info rather than the copy, because the copy need not carry each setting
    // of the family.
    if (row.configureKernel)
        row.configureKernel(*kernel, *info);
    // Comes last because queueing may question the kernel: the model 14 list asks it whether a
    // frame fits. The copy now belongs to the kernel and stays valid here as long as the kernel
    // does.
    row.queueTasks(*kernel, *copy, kind, args);
    if (kernel->tasks().isEmpty()) {
        // An empty kernel would finish at once and mark the device unavailable.
        logRefusedKernel(*info, deviceGuid, kind, args);
        delete kernel; // takes the copy and the connection with it
        return nullptr;
    }
    return kernel;
}

// Uses the same lookup as createKernel, so an info leads to the kernel and the analyzer of one
// family. Without an info or a matching row the result is null.
CBaseKernelResponceAnalyzer *createResponceAnalyzer(const COXTBaseKernelInfo *info, const QUuid &deviceGuid)
{
    SKernelFactoryRow row;
    if (!info || !findRow(*info, row))
        return nullptr;
    return row.newAnalyzer(deviceGuid);
}

} // namespace OXTCore
