/*
 * Checks the bytes that the model 7 and memory unit kernels send for each kind of task, and what
 * they make of the answers. The payload tests call commandOfTask and payloadOfTask directly, with
 * no connection. The remaining tests attach a scripted connection holding prepared frames, queue
 * tasks, and let the harness run the kernel while a log records what was sent and a list collects
 * the responses. Model 7 answers may carry a read header that is checked and removed, whereas the
 * memory unit passes its answer on whole.
 */
#include <QtTest>

#include "kernelharness.h"
#include "transport/kvt80frame.h"
#include "kernels/kvt80model7kernel.h"
#include "kernels/memoryunitkernel.h"
#include "model/kernelinfo.h"
#include "scriptedconnection.h"

using namespace OXTCore;

class tst_kvt80model7kernel : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void payloads_data();
    void payloads();
    void setTimeWithoutArgumentIsNow();
    void readPointerOfOtherInfo();
    void readHeader_data();
    void readHeader();
    void unservedTaskSkipped();
    void memoryUnitPayloads_data();
    void memoryUnitPayloads();
    void memoryUnitAnswerUnchanged();

private:
    static COXTKVT80Model7KernelInfo *model7Info(quint8 readPtr = 1)
    {
        auto *info = new COXTKVT80Model7KernelInfo;
        // Scripted answers are framed for address 5 as well, so this value and the first argument
        // of buildKvt80Frame have to change together.
        info->setNetAddress(5);
        info->setTimeout(60);
        info->setSendAttempt(1);
        info->setReadPtr(readPtr);
        return info;
    }
    // Gives a kernel with settings but neither connection nor tasks. That is enough for payload
    // tests; a test that runs it adds both first.
    static CKVT80Model7Kernel *kernel(quint8 readPtr = 1)
    {
        auto *k = new CKVT80Model7Kernel(QUuid::createUuid(), MainInterview);
        k->setKernelInfo(model7Info(readPtr));
        return k;
    }
};

void tst_kvt80model7kernel::commands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("command");
    // Four archive tasks share 0xEE, and both time and summer time have their own entries for
    // reading and writing, with 0x06 used for either direction of summer time. The last two types
    // are not served by a model 7 and map to 0xFF.
    const QList<QPair<int, int>> rows = {{GetVersion, 0x00}, {GetSerialNumber, 0x01}, {GetCodes, 0x86},
        {GetTime, 0xD0}, {Model7Command1D, 0x1D}, {GetSummerTime, 0x06}, {SetTime, 0x0C},
        {SetSummerTime, 0x06}, {GetChannelsDescription, 0x21}, {GetChannelsLimit, 0x15},
        {GetChannelsAlarm, 0x17}, {GetChannelsPoint, 0x19}, {SetChannelsLimit, 0x16},
        {SetChannelsAlarm, 0x18}, {SetCodes, 0x87}, {GetArchiveState, 0xED}, {ReadArchiveBlock, 0xEE},
        {ReadArchiveCrc, 0xEE}, {GetSector, 0xEE}, {ReloadArchive, 0xEE}, {GetCurrentValues, 0x07},
        {GetChannelsSettings, 0xFF}, {GetMemoryBounds, 0xFF}};
    for (const auto &row : rows)
        QTest::newRow(qPrintable(QString::number(row.first))) << row.first << row.second;
}

void tst_kvt80model7kernel::commands()
{
    QFETCH(int, type);
    QFETCH(int, command);
    // No kernel info is set, so the command lookup has to work without one.
    CKVT80Model7Kernel k(QUuid::createUuid(), MainInterview);
    QCOMPARE(int(k.commandOfTask(type)), command);
}

void tst_kvt80model7kernel::payloads_data()
{
    // Qt's meta-type system knows void pointers already, so the task travels through the table
    // without registering its own type. The test that fetches the row takes ownership and deletes
    // the task.
    QTest::addColumn<void *>("taskPtr");
    QTest::addColumn<QByteArray>("payload");
    // fromHex skips the spaces, which are there only to separate the fields for the reader.
    auto row = [](const char *name, CKernelTask *task, const char *hex) {
        QTest::newRow(name) << static_cast<void *>(task) << QByteArray::fromHex(hex);
    };
    row("version", CKernelTask::createGetVersionTask(), "00");
    row("archive state", CKernelTask::createGetArchiveStateTask(), "ed");
    row("current values", CKernelTask::createGetAllCurrentValuesTask(), "07");
    // After the command come seconds, minutes, hours, day, month and the year less 2000: 14:05:07
    // on 9 March 2024 gives 07 05 0e 09 03 18.
    row("set time 2024", CKernelTask::createSetTimeTask(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7))),
        "0c 07 05 0e 09 03 18");
    row("summer on", CKernelTask::createSetSummerTimeTask(true), "06 01");
    row("summer off", CKernelTask::createSetSummerTimeTask(false), "06 00");
    // Values go out as 16 bits, low byte first: 0x1234 becomes 34 12 and -1 becomes ff ff. A null
    // variant, in the next row, leaves just the command byte.
    row("limits", CKernelTask::createSetChannelsLimitTask(QVariant::fromValue(QList<int>{1, 0x1234, -1})),
        "16 0100 3412 ffff");
    row("limits empty", CKernelTask::createSetChannelsLimitTask(QVariant()), "16");
    row("alarms", CKernelTask::createSetChannelsAlarmTask(QVariant::fromValue(QList<int>{300})), "18 2c01");
    // The codes are not sent in argument order: the first is followed by the fourth and fifth,
    // then the second and third. So 12, 3, 4, 5, 6 goes out as 12, 5, 6, 3, 4.
    row("codes", CKernelTask::createSetCodesTask("12", "3", "4", "5", "6"), "87 0c00 0500 0600 0300 0400");
    // Text that is not a number is sent as 0 in its own slot, and the other codes keep their
    // places.
    row("codes not numeric", CKernelTask::createSetCodesTask("12", "x3", "4", "5", "6"),
        "87 0c00 0500 0600 0000 0400");
    // The sector takes four bytes, low byte first, and the next two arguments take two each: 300
    // is 2c 01 00 00 and 512 is 00 02. Byte 9 is the read pointer, 1 by default in this fixture.
    row("read block", CKernelTask::createReadArchiveBlockTask(300u, 0u, 512u), "ee 2c010000 0000 0002 01 01");
    // 70000 is 0x11170, which does not fit 16 bits, so this row would fail if the sector were
    // narrowed.
    row("read crc", CKernelTask::createReadArchiveCrcTask(70000u, 2u, 4u), "ee 70110100 0200 0400 01 01");
    row("get sector", CKernelTask::createGetSectorTask(4u, 0u, 512u), "ee 04000000 0000 0002 01 01");
    row("reload", CKernelTask::createReloadArchiveTask(128u, 0u, 512u), "ee 80000000 0000 0002 01 01");
    // A task this kernel does not serve gives an empty payload, not a lone command byte.
    row("model 14 only", CKernelTask::createGetChannelsSettingsTask(0, 4), "");
}

void tst_kvt80model7kernel::payloads()
{
    QFETCH(void *, taskPtr);
    QFETCH(QByteArray, payload);
    QScopedPointer<CKernelTask> task(static_cast<CKernelTask *>(taskPtr));
    QScopedPointer<CKVT80Model7Kernel> k(kernel());
    QCOMPARE(k->payloadOfTask(*task).toHex(' '), payload.toHex(' '));
}

void tst_kvt80model7kernel::setTimeWithoutArgumentIsNow()
{
    QScopedPointer<CKernelTask> task(CKernelTask::createSetTimeTask());
    QScopedPointer<CKVT80Model7Kernel> k(kernel());
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray payload = k->payloadOfTask(*task);
    // Only the length, year and month are compared, because the seconds may tick over between
    // taking now and building the payload.
    QCOMPARE(payload.size(), 7);
    QCOMPARE(int(quint8(payload.at(6))), now.date().year() - 2000);
    QCOMPARE(int(payload.at(5)), now.date().month());
}

void tst_kvt80model7kernel::readPointerOfOtherInfo()
{
    CKVT80Model7Kernel k(QUuid::createUuid(), MainInterview);
    auto *info = new COXTKVT80Model14KernelInfo;
    // A pointer of 7 differs from the expected 1, so using it by mistake would show.
    info->setReadPtr(7);
    k.setKernelInfo(info);
    QScopedPointer<CKernelTask> task(CKernelTask::createReadArchiveBlockTask(1u, 0u, 16u));
    QCOMPARE(k.payloadOfTask(*task).at(9), char(1)); // only a model 7 info lends its pointer

    CKVT80Model7Kernel own(QUuid::createUuid(), MainInterview);
    own.setKernelInfo(model7Info(2));
    QCOMPARE(own.payloadOfTask(*task).at(9), char(2));
}

void tst_kvt80model7kernel::readHeader_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QByteArray>("accepted");
    const QByteArray sectorBytes(256, 'x'); // a whole frame stays within 512 bytes
    // The ten header bytes hold the sector number in bytes 2 to 5, low byte first, here 5 to match
    // the request made in the test.
    const QByteArray header5 = QByteArray::fromHex("00 aa 05000000 01020304");
    QTest::newRow("sector 5") << header5 + sectorBytes << true << sectorBytes;
    // Exactly ten bytes is a valid header with nothing after it, so the read succeeds with empty
    // data; nine bytes, below, are too few and fail.
    QTest::newRow("header only") << header5 << true << QByteArray();
    QTest::newRow("other sector") << QByteArray::fromHex("00 aa 06000000 01020304") + sectorBytes << false
                                  << QByteArray();
    QTest::newRow("nine bytes") << QByteArray::fromHex("00 aa 05000000 010203") << false << QByteArray();
    QTest::newRow("no data") << QByteArray() << false << QByteArray();
    // Starting with 01 instead of 00, these bytes are not taken as a header. They are accepted
    // whole, even though the sector position holds 6 rather than 5.
    const QByteArray raw = QByteArray::fromHex("01 aa 06000000 01020304") + sectorBytes;
    QTest::newRow("no header") << raw << true << raw;
}

void tst_kvt80model7kernel::readHeader()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, success);
    QFETCH(QByteArray, accepted);
    SLinkLog log;
    CKVT80Model7Kernel *k = kernel();
    // The answer repeats the command byte before the data, and the kernel strips it before looking
    // for a header.
    k->setConnection(new CScriptedConnection(&log, {{buildKvt80Frame(5, QByteArray(1, char(0xEE)) + data)}}));
    k->addTask(CKernelTask::createReadArchiveBlockTask(5u, 0u, 512u));
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    // value(0) gives an empty array when nothing was sent, so the comparison fails cleanly instead
    // of indexing past the end.
    QCOMPARE(log.sent.value(0), buildKvt80Frame(5, QByteArray::fromHex("ee 05000000 0000 0002 01 01")));
    QCOMPARE(responces.at(0).success, success);
    if (success)
        QCOMPARE(responces.at(0).data, accepted);
}

void tst_kvt80model7kernel::unservedTaskSkipped()
{
    SLinkLog log;
    CKVT80Model7Kernel *k = kernel();
    k->setConnection(new CScriptedConnection(&log, {{buildKvt80Frame(5, QByteArray::fromHex("00") + "V7")}}));
    k->addTask(CKernelTask::createGetChannelsSettingsTask(0, 4));
    k->addTask(CKernelTask::createGetVersionTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    // Two tasks but one frame: the unserved task fails without using the line, and the only
    // scripted answer is left for the version request.
    QCOMPARE(log.sent.size(), 1);
    QVERIFY(!responces.at(0).success);
    QVERIFY(responces.at(1).success);
    QCOMPARE(responces.at(1).data, QByteArray("V7"));
}

void tst_kvt80model7kernel::memoryUnitPayloads_data()
{
    QTest::addColumn<void *>("taskPtr");
    QTest::addColumn<QByteArray>("payload");
    auto row = [](const char *name, CKernelTask *task, const char *hex) {
        QTest::newRow(name) << static_cast<void *>(task) << QByteArray::fromHex(hex);
    };
    row("version", CKernelTask::createGetVersionTask(), "00");
    row("bounds", CKernelTask::createGetMemoryBoundsTask(), "09");
    row("sector 300", CKernelTask::createReadMemorySectorTask(300u), "08 2c01 02");
    // The sector number is cut to 16 bits here, so 0x10005 goes out as 5. The closing 02 is the
    // read pointer set in the test.
    row("sector low 16 bits", CKernelTask::createReadMemorySectorTask(0x10005u), "08 0500 02");
    // This argument takes four bytes, unlike the sector number: 258 is 0x102, sent as 02 01 00 00.
    row("command 01", CKernelTask::createMemoryCommand01Task(258u), "01 02010000");
    row("command 02", CKernelTask::createMemoryCommand02Task(), "02");
    row("clear", CKernelTask::createClearMemoryTask(), "0d");
    row("model 7 only", CKernelTask::createGetCodesTask(), "");
}

void tst_kvt80model7kernel::memoryUnitPayloads()
{
    QFETCH(void *, taskPtr);
    QFETCH(QByteArray, payload);
    QScopedPointer<CKernelTask> task(static_cast<CKernelTask *>(taskPtr));
    COXTPortableMemoryUnitKernel k(QUuid::createUuid(), MainInterview);
    auto *info = new COXTPortableMemoryUnitKernelInfo;
    info->setReadPtr(2);
    k.setKernelInfo(info);
    QCOMPARE(k.payloadOfTask(*task).toHex(' '), payload.toHex(' '));
}

void tst_kvt80model7kernel::memoryUnitAnswerUnchanged()
{
    SLinkLog log;
    // Shaped like a valid model 7 read header for the very sector requested, so any header
    // stripping would shorten the 50 bytes and fail the last comparison.
    const QByteArray sector = QByteArray::fromHex("00 aa 05000000 01020304") + QByteArray(40, 'y');
    auto *k = new COXTPortableMemoryUnitKernel(QUuid::createUuid(), MemorySectorsRead);
    auto *info = new COXTPortableMemoryUnitKernelInfo;
    info->setNetAddress(5);
    info->setTimeout(60);
    info->setSendAttempt(1);
    k->setKernelInfo(info);
    k->setConnection(new CScriptedConnection(&log, {{buildKvt80Frame(5, QByteArray(1, char(0x08)) + sector)}}));
    k->addTask(CKernelTask::createReadMemorySectorTask(5u));
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(k, 2000, responces));
    QVERIFY(responces.at(0).success);
    QCOMPARE(responces.at(0).data, sector); // no read header on the unit
}

QTEST_GUILESS_MAIN(tst_kvt80model7kernel)
#include "tst_kvt80model7kernel.moc"
