/*
 * Checks what the kernel factory builds for a KVT80 model 7 info and for a portable memory unit
 * info. Two data tables map a kernel kind and an argument list to the expected task types in
 * order; an empty type list stands for a refused job, for which createKernel has to return null.
 * The other tests look at the concrete classes behind the returned base pointers, at the kernel's
 * own copy of the settings, and at the order of sector tasks. No kernel is run here, only
 * inspected.
 */
#include <QtTest>

#include "kernels/basekernel.h"
#include "kernels/kernelfactory.h"
#include "kernels/kvt80model7kernel.h"
#include "kernels/kvt80model7responceanalyzer.h"
#include "kernels/memoryunitkernel.h"
#include "kernels/memoryunitresponceanalyzer.h"
#include "model/kernelinfo.h"

using namespace OXTCore;

namespace {

// Reduces the tasks to type numbers in list order, so one QCOMPARE covers count, kind and
// sequence. The kernel is dereferenced unchecked, so callers verify the pointer first.
QList<int> taskTypes(const CBaseKernel *kernel)
{
    QList<int> types;
    for (const CKernelTask *task : kernel->tasks())
        types.append(task->type());
    return types;
}

} // namespace

class tst_kvt80model7factory : public QObject
{
    Q_OBJECT

private slots:
    void model7Tasks_data();
    void model7Tasks();
    void memoryUnitTasks_data();
    void memoryUnitTasks();
    void classesAndCopies();
    void sectorsInOrder();
};

void tst_kvt80model7factory::model7Tasks_data()
{
    // Kinds are raw numbers that the test casts to EKernelType, so renumbering that enum would
    // point these rows at other jobs.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QList<int>>("types");
    QTest::newRow("main") << 1 << QVariantList()
                          << QList<int>{GetVersion, GetSerialNumber, GetCodes, GetTime, GetSummerTime,
                                        GetChannelsDescription, GetChannelsLimit, GetChannelsAlarm, GetChannelsPoint,
                                        GetCurrentValues, GetArchiveState};
    QTest::newRow("brigade call") << 2 << QVariantList() << QList<int>{Model7Command1D};
    // Both writes are expected before the two reads. The flag is required too: the next row passes
    // only the date and gets no kernel. The current time can serve as input because only task
    // types are compared.
    QTest::newRow("time") << 3 << QVariantList{QDateTime::currentDateTime(), true}
                          << QList<int>{SetTime, SetSummerTime, GetTime, GetSummerTime};
    QTest::newRow("time one arg") << 3 << QVariantList{QDateTime::currentDateTime()} << QList<int>{};
    // Two null variants still count as two arguments, so the job is accepted with all four tasks.
    QTest::newRow("channels") << 4 << QVariantList{QVariant(), QVariant()}
                              << QList<int>{SetChannelsLimit, SetChannelsAlarm, GetChannelsLimit, GetChannelsAlarm};
    QTest::newRow("codes") << 5 << QVariantList{"1", "2", "3", "4", "5"} << QList<int>{SetCodes, GetCodes};
    QTest::newRow("codes four") << 5 << QVariantList{"1", "2", "3", "4"} << QList<int>{};
    // Each block takes three arguments, so six give two tasks. Four leave the second group
    // incomplete, and the whole job is refused rather than cut down to one block.
    QTest::newRow("blocks 6 args") << 6 << QVariantList{1u, 0u, 512u, 2u, 0u, 512u}
                                   << QList<int>{ReadArchiveBlock, ReadArchiveBlock};
    QTest::newRow("blocks 4 args") << 6 << QVariantList{1u, 0u, 512u, 2u} << QList<int>{};
    QTest::newRow("blocks none") << 6 << QVariantList() << QList<int>{};
    QTest::newRow("crc") << 7 << QVariantList{1u, 0u, 512u} << QList<int>{ReadArchiveCrc};
    QTest::newRow("sector") << 8 << QVariantList{1u, 0u, 512u} << QList<int>{GetSector};
    QTest::newRow("trends") << 9 << QVariantList() << QList<int>{GetCurrentValues};
    // Kinds 10, 11 and 14 yield no kernel for a model 7, while 11 and 14 do give tasks in the
    // memory unit table.
    QTest::newRow("table read") << 10 << QVariantList{8u} << QList<int>{};
    QTest::newRow("memory read") << 11 << QVariantList{1u} << QList<int>{};
    QTest::newRow("clear") << 14 << QVariantList() << QList<int>{};
    QTest::newRow("reload") << 15 << QVariantList{1u, 0u, 512u} << QList<int>{ReloadArchive};
    QTest::newRow("reload two") << 15 << QVariantList{1u, 0u} << QList<int>{};
}

void tst_kvt80model7factory::model7Tasks()
{
    QFETCH(int, kind);
    QFETCH(QVariantList, args);
    QFETCH(QList<int>, types);
    COXTKVT80Model7KernelInfo info;
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), EKernelType(kind), args, nullptr, QStringLiteral("V7")));
    // A job with no task is refused outright; one with tasks never is.
    if (types.isEmpty()) {
        QVERIFY(!kernel);
        return;
    }
    QVERIFY(kernel);
    QCOMPARE(taskTypes(kernel.data()), types);
}

void tst_kvt80model7factory::memoryUnitTasks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QList<int>>("types");
    // The version task is expected twice before the bounds; dropping one of them breaks this row.
    QTest::newRow("main") << 1 << QVariantList() << QList<int>{GetVersion, GetVersion, GetMemoryBounds};
    // Each argument becomes one sector task, so 4 and 3 give two. With no arguments there is no
    // task and therefore no kernel.
    QTest::newRow("read") << 11 << QVariantList{4u, 3u} << QList<int>{ReadMemorySector, ReadMemorySector};
    QTest::newRow("read none") << 11 << QVariantList() << QList<int>{};
    QTest::newRow("command 02") << 12 << QVariantList() << QList<int>{MemoryCommand02};
    QTest::newRow("command 01") << 13 << QVariantList{258u} << QList<int>{MemoryCommand01};
    QTest::newRow("command 01 no arg") << 13 << QVariantList() << QList<int>{};
    QTest::newRow("clear") << 14 << QVariantList() << QList<int>{ClearMemory};
    // Kinds 9 and 7 give tasks on a model 7 but are refused here, even with the same three
    // arguments for kind 7.
    QTest::newRow("trends") << 9 << QVariantList() << QList<int>{};
    QTest::newRow("archive state") << 7 << QVariantList{1u, 0u, 512u} << QList<int>{};
}

void tst_kvt80model7factory::memoryUnitTasks()
{
    QFETCH(int, kind);
    QFETCH(QVariantList, args);
    QFETCH(QList<int>, types);
    COXTPortableMemoryUnitKernelInfo info;
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), EKernelType(kind), args, nullptr, QString()));
    if (types.isEmpty()) {
        QVERIFY(!kernel);
        return;
    }
    QVERIFY(kernel);
    QCOMPARE(taskTypes(kernel.data()), types);
}

void tst_kvt80model7factory::classesAndCopies()
{
    COXTKVT80Model7KernelInfo info;
    // Different values in each field let the comparisons below catch one that is lost or swapped
    // in copying.
    info.setNetAddress(9);
    info.setReadPtr(2);
    info.setTimeout(700);
    const QUuid guid = QUuid::createUuid();
    QScopedPointer<CBaseKernel> kernel(createKernel(&info, guid, MainInterview, {}, nullptr, QStringLiteral("V7")));
    QVERIFY(qobject_cast<CKVT80Model7Kernel *>(kernel.data()));
    auto *copy = objectCast<COXTKVT80Model7KernelInfo>(kernel->kernelInfo());
    // The kernel has to hold a separate object, since the caller's info is a local of this test.
    // The version checked below comes from the last createKernel argument, as info was never given
    // one here.
    QVERIFY(copy && copy != &info);
    QCOMPARE(copy->netAddress(), 9u);
    QCOMPARE(int(copy->readPtr()), 2);
    QCOMPARE(copy->timeout(), 700u);
    QCOMPARE(copy->versionDevice(), QStringLiteral("V7"));
    QScopedPointer<CBaseKernelResponceAnalyzer> analyzer(createResponceAnalyzer(&info, guid));
    QVERIFY(qobject_cast<CKVT80Model7ResponceAnalyzer *>(analyzer.data()));
    QCOMPARE(analyzer->deviceGuid(), guid);

    COXTPortableMemoryUnitKernelInfo unit;
    unit.setReadPtr(3);
    QScopedPointer<CBaseKernel> unitKernel(createKernel(&unit, guid, MainInterview, {}, nullptr, QString()));
    QVERIFY(qobject_cast<COXTPortableMemoryUnitKernel *>(unitKernel.data()));
    QCOMPARE(int(objectCast<COXTPortableMemoryUnitKernelInfo>(unitKernel->kernelInfo())->readPtr()), 3);
    QScopedPointer<CBaseKernelResponceAnalyzer> unitAnalyzer(createResponceAnalyzer(&unit, guid));
    QVERIFY(qobject_cast<COXTPortableMemoryUnitResponceAnalyzer *>(unitAnalyzer.data()));
}

void tst_kvt80model7factory::sectorsInOrder()
{
    COXTPortableMemoryUnitKernelInfo info;
    QVariantList sectors;
    // Counts down from 100 to 1; the unsigned counter stops at 0. A descending list proves that
    // the caller's order is kept, because sorting would put 1 first.
    for (uint s = 100; s > 0; --s)
        sectors.append(s);
    QScopedPointer<CBaseKernel> kernel(createKernel(&info, QUuid::createUuid(), MemorySectorsRead, sectors, nullptr, {}));
    QCOMPARE(kernel->tasks().size(), 100);
    QCOMPARE(kernel->tasks().first()->argumentAsUInt(0), 100u);
    QCOMPARE(kernel->tasks().last()->argumentAsUInt(0), 1u);
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(tst_kvt80model7factory)
#include "tst_kvt80model7factory.moc"
