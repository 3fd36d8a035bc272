/*
 * Checks that the static create functions of CKernelTask give each task its type and arguments,
 * and that the typed getters read those arguments back by position. Two tests are table driven:
 * the slot ending in _data fills the rows, and the slot of the same stem runs once per row. The
 * tests share no state and build their own tasks. Tasks are held in a QScopedPointer where the
 * test must free them, because a failed check returns from the slot early; the last test hands its
 * task to a CKernelResponce instead.
 */
#include <QtTest>

#include "kernels/kerneltask.h"

using namespace OXTCore;

class tst_kerneltask : public QObject
{
    Q_OBJECT

private slots:
    void factories_data();
    void factories();
    void getterDefaults_data();
    void getterDefaults();
    void getterConversions();
    void responceOwnsTask();
};

using Factory = CKernelTask *(*)();
// A table column stores its cells by meta type, so the function pointer type must be declared
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Factory)

void tst_kerneltask::factories_data()
{
    QTest::addColumn<Factory>("factory");
    QTest::addColumn<int>("type");
    // The expected types are written as plain numbers, so a task type whose value shifts fails its
    // row even if the enumerator keeps its name.
    QTest::newRow("GetVersion") << Factory(&CKernelTask::createGetVersionTask) << 1;
    QTest::newRow("GetSerialNumber") << Factory(&CKernelTask::createGetSerialNumberTask) << 2;
    QTest::newRow("Model7Command1D") << Factory(&CKernelTask::createModel7Command1DTask) << 5;
    QTest::newRow("GetArchiveState") << Factory(&CKernelTask::createGetArchiveStateTask) << 16;
    QTest::newRow("GetAllCurrentValues") << Factory(&CKernelTask::createGetAllCurrentValuesTask) << 21;
    QTest::newRow("GetChannelsCount") << Factory(&CKernelTask::createGetChannelsCountTask) << 23;
    QTest::newRow("GetGeoPosition") << Factory(&CKernelTask::createGetGeoPositionTask) << 26;
    QTest::newRow("MemoryCommand02") << Factory(&CKernelTask::createMemoryCommand02Task) << 30;
    QTest::newRow("ClearMemory") << Factory(&CKernelTask::createClearMemoryTask) << 31;
    QTest::newRow("GetTrends") << Factory(&CKernelTask::createGetTrendsTask) << 33;
    QTest::newRow("GetCameras") << Factory(&CKernelTask::createGetCamerasTask) << 34;
}

void tst_kerneltask::factories()
{
    QFETCH(Factory, factory);
    QFETCH(int, type);
    QScopedPointer<CKernelTask> task(factory());
    QCOMPARE(task->type(), type);
    QVERIFY(task->arguments().isEmpty());
}

void tst_kerneltask::getterDefaults_data()
{
    QTest::addColumn<int>("index");
    // The task under test has one argument, so 0 is its only valid index: -1 lies before it and 1
    // is the first index past the end. Row 0 finds an argument, but one that does not convert.
    QTest::newRow("index -1") << -1;
    QTest::newRow("index = count") << 1;
    QTest::newRow("unconvertible") << 0;
}

void tst_kerneltask::getterDefaults()
{
    QFETCH(int, index);
    // A map converts to none of the wanted types.
    QScopedPointer<CKernelTask> task(CKernelTask::createReadMemorySectorTask(QVariantMap{{"a", 1}}));
    QCOMPARE(task->argumentAsBool(index), false);
    // QCOMPARE wants both sides of one type, hence the casts on the expected values.
    QCOMPARE(task->argumentAsUChar(index), quint8(0));
    QCOMPARE(task->argumentAsUShort(index), quint16(0));
    QCOMPARE(task->argumentAsUInt(index), 0u);
    QVERIFY(task->argumentAsUCharList(index).isEmpty());
    QVERIFY(task->argumentAsIntList(index).isEmpty());
    QVERIFY(task->argumentAsUIntList(index).isEmpty());
    QVERIFY(!task->argumentAsDateTime(index).isValid());
    QVERIFY(task->argumentAsString(index).isEmpty());
    QVERIFY(task->argumentAsStringList(index).isEmpty());
}

void tst_kerneltask::getterConversions()
{
    const QDateTime when(QDate(2024, 3, 1), QTime(12, 30));
    QScopedPointer<CKernelTask> set(CKernelTask::createSetTimeTask(when));
    QCOMPARE(set->argumentAsDateTime(0), when);

    QScopedPointer<CKernelTask> codes(CKernelTask::createSetCodesTask(12, QStringLiteral("34"), QStringLiteral("F1"),
                                                                      QStringLiteral("C2"), QStringLiteral("W3")));
    QCOMPARE(codes->arguments().size(), 5);
    QCOMPARE(codes->argumentAsUInt(0), 12u);
    // The code was given as the text "34", so this getter has to parse a string into a number.
    QCOMPARE(codes->argumentAsUShort(1), quint16(34));
    QCOMPARE(codes->argumentAsUInt(2), 0u); // not a number
    QCOMPARE(codes->argumentAsString(4), QStringLiteral("W3"));

    // 70000 is above 65535, so the first argument survives only if it is kept wider than 16 bits;
    // cut to 16 bits it would read 4464.
    QScopedPointer<CKernelTask> read(CKernelTask::createReadArchiveBlockTask(70000u, 512, 256));
    QCOMPARE(read->argumentAsUInt(0), 70000u);
    QCOMPARE(read->argumentAsUShort(1), quint16(512));
    QCOMPARE(read->argumentAsUChar(2), quint8(0)); // 256 as a byte, cut as a cast would

    // The lists hold different values, so two arguments stored in swapped places would show up.
    // The first six of the nine are read back.
    QScopedPointer<CKernelTask> settings(CKernelTask::createSetChannelsSettingsTask(
        8, 2, {"A", "B"}, {1, 2}, {10u, 20u}, {-1, -2}, {3, 4}, {5, 6}, {7, 8}));
    QCOMPARE(settings->arguments().size(), 9);
    QCOMPARE(settings->argumentAsUShort(0), quint16(8));
    QCOMPARE(settings->argumentAsUChar(1), quint8(2));
    QCOMPARE(settings->argumentAsStringList(2), QStringList({"A", "B"}));
    QCOMPARE(settings->argumentAsUCharList(3), QList<uchar>({1, 2}));
    QCOMPARE(settings->argumentAsUIntList(4), QList<uint>({10, 20}));
    QCOMPARE(settings->argumentAsIntList(5), QList<int>({-1, -2}));

    // Lists that travelled as variant lists convert element by element.
    QScopedPointer<CKernelTask> limits(CKernelTask::createSetChannelsLimitTask(QVariantList{1, 2, 3}));
    QCOMPARE(limits->argumentAsIntList(0), QList<int>({1, 2, 3}));
    // The second element is a map, which has no int value. One such element empties the whole
    // result, instead of leaving a shortened list or a zero in its place.
    QScopedPointer<CKernelTask> bad(CKernelTask::createSetChannelsLimitTask(QVariantList{1, QVariantMap()}));
    QVERIFY(bad->argumentAsIntList(0).isEmpty());

    QScopedPointer<CKernelTask> summer(CKernelTask::createSetSummerTimeTask(true));
    QVERIFY(summer->argumentAsBool(0));
}

void tst_kerneltask::responceOwnsTask()
{
    // The test never deletes this task itself. With nothing but the task set, the responce reads
    // as not successful and without data.
    CKernelResponce responce(CKernelTask::createGetVersionTask());
    QVERIFY(!responce.success());
    QVERIFY(responce.data().isEmpty());
    QCOMPARE(responce.task()->type(), int(GetVersion));
}

QTEST_GUILESS_MAIN(tst_kerneltask)
#include "tst_kerneltask.moc"
