/*
 * Declares what passes between a kernel and the code that uses it: a task going in and a response
 * coming out. A task is made by a static factory and has no setters, so its type and arguments
 * stay as the factory stored them. The response is built around the task, starts as failed and
 * empty, and is then given a result flag and the raw answer bytes. Both are handled by raw
 * pointer, so deleting the response ends the life of both.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace OXTCore {

// What one task of a kernel asks of its device. 24 and 25 are not defined.
enum EKernelTaskType {
    // The values are written out so that adding or removing an entry does not renumber the others.
    // They are not necessarily the bytes sent to a device: a KVT-80 kernel translates them through
    // commandOfTask.
    GetVersion = 1,
    GetSerialNumber = 2,
    GetCodes = 3,
    GetTime = 4,
    Model7Command1D = 5,
    GetSummerTime = 6,
    SetTime = 7,
    SetSummerTime = 8,
    GetChannelsDescription = 9,
    GetChannelsLimit = 10,
    GetChannelsAlarm = 11,
    GetChannelsPoint = 12,
    SetChannelsLimit = 13,
    SetChannelsAlarm = 14,
    SetCodes = 15,
    GetArchiveState = 16,
    ReadArchiveBlock = 17,
    ReadArchiveCrc = 18,
    GetSector = 19,
    GetChannelsSettings = 20,
    GetCurrentValues = 21,
    SetChannelsSettings = 22,
    GetChannelsCount = 23,
    GetGeoPosition = 26,
    GetMemoryBounds = 27,
    ReadMemorySector = 28,
    MemoryCommand01 = 29,
    MemoryCommand02 = 30,
    ClearMemory = 31,
    ReloadArchive = 32,
    GetTrends = 33,
    GetCameras = 34,
};

// One request of a kernel: its type and its arguments, in factory order.
class CKernelTask
{
public:
    // Virtual, so that deleting through a base pointer also destroys a derived object fully.
    virtual ~CKernelTask();

    // A plain integer rather than the enum, which is also the form commandOfTask takes.
    qint32 type() const { return m_type; }
    const QList<QVariant> &arguments() const { return m_arguments; }

    // Out of range or not convertible: the type's empty value.
    bool argumentAsBool(int index) const;
    // The narrower unsigned accessors cut the converted number down to their width instead of
    // rejecting one that is too large.
    quint8 argumentAsUChar(int index) const;
    quint16 argumentAsUShort(int index) const;
    quint32 argumentAsUInt(int index) const;
    QList<uchar> argumentAsUCharList(int index) const;
    QList<int> argumentAsIntList(int index) const;
    QList<uint> argumentAsUIntList(int index) const;
    QDateTime argumentAsDateTime(int index) const;
    QString argumentAsString(int index) const;
    QStringList argumentAsStringList(int index) const;

    // Each factory returns a new object that the caller owns until it is handed to a
    // CKernelResponce.
    static CKernelTask *createGetVersionTask();
    static CKernelTask *createGetSerialNumberTask();
    static CKernelTask *createGetCodesTask();
    static CKernelTask *createGetTimeTask();
    static CKernelTask *createModel7Command1DTask();
    static CKernelTask *createGetSummerTimeTask();
    // An invalid time stands for the current time, taken when the request is built.
    static CKernelTask *createSetTimeTask(const QDateTime &dateTime = QDateTime());
    static CKernelTask *createSetSummerTimeTask(bool summerTime);
    static CKernelTask *createGetChannelsDescriptionTask();
    static CKernelTask *createGetChannelsLimitTask();
    static CKernelTask *createGetChannelsAlarmTask();
    static CKernelTask *createGetChannelsPointTask();
    static CKernelTask *createSetChannelsLimitTask(const QVariant &values);
    static CKernelTask *createSetChannelsAlarmTask(const QVariant &values);
    static CKernelTask *createSetCodesTask(const QVariant &brigade, const QVariant &work, const QVariant &field,
                                           const QVariant &cluster, const QVariant &well);
    static CKernelTask *createGetArchiveStateTask();
    static CKernelTask *createReadArchiveBlockTask(const QVariant &sector, const QVariant &offset,
                                                   const QVariant &length);
    static CKernelTask *createReadArchiveCrcTask(const QVariant &sector, const QVariant &offset,
                                                 const QVariant &length);
    static CKernelTask *createGetSectorTask(const QVariant &sector, const QVariant &offset, const QVariant &length);
    static CKernelTask *createGetChannelsSettingsTask(quint16 firstChannel, quint8 count);
    static CKernelTask *createGetCurrentValuesTask(quint16 firstChannel, quint8 count);
    // Gives a GetCurrentValues task as well, so a reader has to look at the arguments, not just
    // the type, to tell it from the ranged one.
    static CKernelTask *createGetAllCurrentValuesTask();
    static CKernelTask *createSetChannelsSettingsTask(quint16 firstChannel, quint8 count, const QStringList &texts,
                                                      const QList<uchar> &points, const QList<uint> &codes,
                                                      const QList<int> &lowLimits, const QList<int> &highLimits,
                                                      const QList<int> &lowAlarms, const QList<int> &highAlarms);
    static CKernelTask *createGetChannelsCountTask();
    static CKernelTask *createGetGeoPositionTask();
    static CKernelTask *createGetMemoryBoundsTask();
    static CKernelTask *createReadMemorySectorTask(const QVariant &sector);
    static CKernelTask *createMemoryCommand01Task(const QVariant &number);
    static CKernelTask *createMemoryCommand02Task();
    static CKernelTask *createClearMemoryTask();
    static CKernelTask *createReloadArchiveTask(const QVariant &sector, const QVariant &offset,
                                                const QVariant &length);
    static CKernelTask *createGetTrendsTask();
    static CKernelTask *createGetCamerasTask();

private:
    // Private, so that new tasks come from the factories, which keep each type together with its
    // argument order.
    explicit CKernelTask(qint32 type, const QList<QVariant> &arguments = {});
    // Guards every accessor; the test for a negative index is needed because positions are signed.
    bool hasArgument(int index) const { return index >= 0 && index < m_arguments.size(); }

    qint32 m_type;
    QList<QVariant> m_arguments;
};

// The answer a kernel collected for one task; owns the task.
class CKernelResponce
{
public:
    // Takes ownership: the task must come from new and must not be deleted elsewhere or given to a
    // second response.
    explicit CKernelResponce(CKernelTask *task);
    virtual ~CKernelResponce();
    // A copy would hold the same task pointer, and the task would then be deleted twice.
    CKernelResponce(const CKernelResponce &) = delete;
    CKernelResponce &operator=(const CKernelResponce &) = delete;

    // Lent, not handed over; valid only while the response lives.
    CKernelTask *task() const { return m_task; }
    bool success() const { return m_success; }
    void setSuccess(bool success) { m_success = success; }
    QByteArray data() const { return m_data; }
    // Does not touch the success flag, so storing an answer and marking it successful are two
    // separate steps.
    void setData(const QByteArray &data) { m_data = data; }

private:
    CKernelTask *m_task;
    // A response nobody has marked counts as failed.
    bool m_success = false;
    QByteArray m_data;
};

} // namespace OXTCore

// Lets the pointers travel in a QVariant. Copying such a variant copies the pointer alone, so it
// neither duplicates nor frees the response. The macros have to stand outside the namespace.
Q_DECLARE_METATYPE(OXTCore::CKernelResponce *)
Q_DECLARE_METATYPE(QVector<OXTCore::CKernelResponce *>)
