/*
 * Builds the request objects of a kernel and reads their loosely typed arguments back. A factory
 * stores its parameters as variants in a fixed order under one task type; whoever handles the task
 * later asks for each by position through an accessor, which checks the index and converts only
 * then. The positions are thus a contract between a factory and its readers that the compiler does
 * not check. A response takes a task over and deletes it together with itself.
 */
#include "kerneltask.h"

namespace OXTCore {

namespace {

// Each element must convert, or the whole list counts as unconvertible.
template<typename T>
QList<T> listOf(const QVariant &value)
{
    // A list stored under its exact type, as createSetChannelsSettingsTask does through fromValue,
    // comes back whole without a walk over its elements.
    if (value.userType() == qMetaTypeId<QList<T>>())
        return value.value<QList<T>>();
    if (!value.canConvert<QVariantList>())
        return {};
    QList<T> result;
    // The element is a copy because convert() changes the variant in place. canConvert() judges by
    // the types, convert() by the value too: with T = int, the list {"5", "x"} passes the first
    // test twice, fails in convert() at "x" and gives an empty list, not {5}.
    for (QVariant element : value.toList()) {
        if (!element.canConvert<T>() || !element.convert(qMetaTypeId<T>()))
            return {};
        result.append(element.value<T>());
    }
    return result;
}

// Numbers convert as a C cast would; a value that is no number gives 0.
quint32 toUInt(const QVariant &value)
{
    // The signed conversion goes first so that a negative number wraps: -1 gives 4294967295.
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (ok)
        return quint32(number);
    // Reached when the signed conversion fails, as for the text "18446744073709551615", which is
    // beyond the signed 64-bit range. The unsigned one accepts it, and the cast keeps the low 32
    // bits, 4294967295.
    const qulonglong unsignedNumber = value.toULongLong(&ok);
    return ok ? quint32(unsignedNumber) : 0;
}

} // namespace

CKernelTask::CKernelTask(qint32 type, const QList<QVariant> &arguments)
    : m_type(type)
    , m_arguments(arguments)
{
}

CKernelTask::~CKernelTask() = default;

bool CKernelTask::argumentAsBool(int index) const
{
    // The index is tested first, since at() must not be called out of range. A caller cannot tell
    // a missing argument from a stored false.
    return hasArgument(index) && m_arguments.at(index).canConvert<bool>() && m_arguments.at(index).toBool();
}

quint8 CKernelTask::argumentAsUChar(int index) const
{
    // Keeps the low 8 bits without a range check: 300 reads as 44.
    return hasArgument(index) ? quint8(toUInt(m_arguments.at(index))) : 0;
}

quint16 CKernelTask::argumentAsUShort(int index) const
{
    // Keeps the low 16 bits in the same way: 70000 reads as 4464.
    return hasArgument(index) ? quint16(toUInt(m_arguments.at(index))) : 0;
}

quint32 CKernelTask::argumentAsUInt(int index) const
{
    return hasArgument(index) ? toUInt(m_arguments.at(index)) : 0;
}

QList<uchar> CKernelTask::argumentAsUCharList(int index) const
{
    // An empty result can mean a missing argument, a failed conversion or a list that was stored
    // empty.
    return hasArgument(index) ? listOf<uchar>(m_arguments.at(index)) : QList<uchar>();
}

QList<int> CKernelTask::argumentAsIntList(int index) const
{
    return hasArgument(index) ? listOf<int>(m_arguments.at(index)) : QList<int>();
}

QList<uint> CKernelTask::argumentAsUIntList(int index) const
{
    return hasArgument(index) ? listOf<uint>(m_arguments.at(index)) : QList<uint>();
}

QDateTime CKernelTask::argumentAsDateTime(int index) const
{
    // The invalid time returned here is also a legal SetTime argument, so a missing argument reads
    // the same as a request for the current time.
    if (!hasArgument(index) || !m_arguments.at(index).canConvert<QDateTime>())
        return QDateTime();
    return m_arguments.at(index).toDateTime();
}

QString CKernelTask::argumentAsString(int index) const
{
    if (!hasArgument(index) || !m_arguments.at(index).canConvert<QString>())
        return QString();
    return m_arguments.at(index).toString();
}

QStringList CKernelTask::argumentAsStringList(int index) const
{
    if (!hasArgument(index) || !m_arguments.at(index).canConvert<QStringList>())
        return QStringList();
    return m_arguments.at(index).toStringList();
}

CKernelTask *CKernelTask::createGetVersionTask() { return new CKernelTask(GetVersion); }
CKernelTask *CKernelTask::createGetSerialNumberTask() { return new CKernelTask(GetSerialNumber); }
CKernelTask *CKernelTask::createGetCodesTask() { return new CKernelTask(GetCodes); }
CKernelTask *CKernelTask::createGetTimeTask() { return new CKernelTask(GetTime); }
CKernelTask *CKernelTask::createModel7Command1DTask() { return new CKernelTask(Model7Command1D); }
CKernelTask *CKernelTask::createGetSummerTimeTask() { return new CKernelTask(GetSummerTime); }

CKernelTask *CKernelTask::createSetTimeTask(const QDateTime &dateTime)
{
    // The time is stored as given, valid or not; an invalid one is not replaced by the clock here.
    return new CKernelTask(SetTime, {dateTime});
}

CKernelTask *CKernelTask::createSetSummerTimeTask(bool summerTime)
{
    return new CKernelTask(SetSummerTime, {summerTime});
}

CKernelTask *CKernelTask::createGetChannelsDescriptionTask() { return new CKernelTask(GetChannelsDescription); }
CKernelTask *CKernelTask::createGetChannelsLimitTask() { return new CKernelTask(GetChannelsLimit); }
CKernelTask *CKernelTask::createGetChannelsAlarmTask() { return new CKernelTask(GetChannelsAlarm); }
CKernelTask *CKernelTask::createGetChannelsPointTask() { return new CKernelTask(GetChannelsPoint); }

CKernelTask *CKernelTask::createSetChannelsLimitTask(const QVariant &values)
{
    // The braces make a list of one argument: even when the variant itself holds a list, it stays
    // whole at index 0 and is not spread over several positions.
    return new CKernelTask(SetChannelsLimit, {values});
}

CKernelTask *CKernelTask::createSetChannelsAlarmTask(const QVariant &values)
{
    return new CKernelTask(SetChannelsAlarm, {values});
}

CKernelTask *CKernelTask::createSetCodesTask(const QVariant &brigade, const QVariant &work, const QVariant &field,
                                             const QVariant &cluster, const QVariant &well)
{
    // Read back by position, 0 for the brigade to 4 for the well. Swapping two of them here would
    // still compile and silently exchange the codes.
    return new CKernelTask(SetCodes, {brigade, work, field, cluster, well});
}

CKernelTask *CKernelTask::createGetArchiveStateTask() { return new CKernelTask(GetArchiveState); }

CKernelTask *CKernelTask::createReadArchiveBlockTask(const QVariant &sector, const QVariant &offset,
                                                     const QVariant &length)
{
    // The variants are kept unconverted, so a wrong type shows up only when an accessor reads it,
    // as 0. The other tasks that take a sector, an offset and a length use the same positions 0, 1
    // and 2.
    return new CKernelTask(ReadArchiveBlock, {sector, offset, length});
}

CKernelTask *CKernelTask::createReadArchiveCrcTask(const QVariant &sector, const QVariant &offset,
                                                   const QVariant &length)
{
    return new CKernelTask(ReadArchiveCrc, {sector, offset, length});
}

CKernelTask *CKernelTask::createGetSectorTask(const QVariant &sector, const QVariant &offset, const QVariant &length)
{
    return new CKernelTask(GetSector, {sector, offset, length});
}

CKernelTask *CKernelTask::createGetChannelsSettingsTask(quint16 firstChannel, quint8 count)
{
    return new CKernelTask(GetChannelsSettings, {firstChannel, count});
}

CKernelTask *CKernelTask::createGetCurrentValuesTask(quint16 firstChannel, quint8 count)
{
    return new CKernelTask(GetCurrentValues, {firstChannel, count});
}

// Shares its type with the ranged request and differs only in having no arguments. Positions 0 and
// 1 then both read as 0, just as for an explicit range of (0, 0).
CKernelTask *CKernelTask::createGetAllCurrentValuesTask() { return new CKernelTask(GetCurrentValues); }

CKernelTask *CKernelTask::createSetChannelsSettingsTask(quint16 firstChannel, quint8 count, const QStringList &texts,
                                                        const QList<uchar> &points, const QList<uint> &codes,
                                                        const QList<int> &lowLimits, const QList<int> &highLimits,
                                                        const QList<int> &lowAlarms, const QList<int> &highAlarms)
{
    // Positions 0 to 8 follow the parameter order. The number lists need fromValue because
    // QVariant has no implicit constructor for them, and it keeps the exact list type that listOf
    // looks for first. The list lengths are not compared with the count here.
    return new CKernelTask(SetChannelsSettings,
                           {firstChannel, count, texts, QVariant::fromValue(points), QVariant::fromValue(codes),
                            QVariant::fromValue(lowLimits), QVariant::fromValue(highLimits),
                            QVariant::fromValue(lowAlarms), QVariant::fromValue(highAlarms)});
}

CKernelTask *CKernelTask::createGetChannelsCountTask() { return new CKernelTask(GetChannelsCount); }
CKernelTask *CKernelTask::createGetGeoPositionTask() { return new CKernelTask(GetGeoPosition); }
CKernelTask *CKernelTask::createGetMemoryBoundsTask() { return new CKernelTask(GetMemoryBounds); }

CKernelTask *CKernelTask::createReadMemorySectorTask(const QVariant &sector)
{
    return new CKernelTask(ReadMemorySector, {sector});
}

CKernelTask *CKernelTask::createMemoryCommand01Task(const QVariant &number)
{
    return new CKernelTask(MemoryCommand01, {number});
}

CKernelTask *CKernelTask::createMemoryCommand02Task() { return new CKernelTask(MemoryCommand02); }
CKernelTask *CKernelTask::createClearMemoryTask() { return new CKernelTask(ClearMemory); }

CKernelTask *CKernelTask::createReloadArchiveTask(const QVariant &sector, const QVariant &offset,
                                                  const QVariant &length)
{
    return new CKernelTask(ReloadArchive, {sector, offset, length});
}

CKernelTask *CKernelTask::createGetTrendsTask() { return new CKernelTask(GetTrends); }
CKernelTask *CKernelTask::createGetCamerasTask() { return new CKernelTask(GetCameras); }

CKernelResponce::CKernelResponce(CKernelTask *task)
    : m_task(task)
{
}

CKernelResponce::~CKernelResponce()
{
    // Pointers obtained from task() dangle from here on; a null task is harmless to delete.
    delete m_task;
}

} // namespace OXTCore
