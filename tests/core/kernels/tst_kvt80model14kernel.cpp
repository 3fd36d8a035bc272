/*
 * Checks the request bytes that CKVT80Model14Kernel builds for its tasks and how it judges the
 * answers. Most tests call requestPayload() directly and compare the result with bytes written out
 * by hand, with no connection set. The tests that talk to an instrument take a kernel from
 * kernelWith(), give it a CScriptedConnection, add tasks and let CKernelHarness run it; SLinkLog
 * then shows what was sent, and the SResponceCopy list what came back. Each test that needs a
 * kernel makes its own, so the order of the tests does not matter.
 */
#include <QtTest>

#include "kernelharness.h"
#include "scriptedconnection.h"
#include "transport/kvt80frame.h"
#include "kernels/kvt80model14kernel.h"
#include "model/kernelinfo.h"

using namespace OXTCore;

class tst_kvt80model14kernel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data before the test of the same name and runs that test
    // once per row, so the two names must change together.
    void commands_data();
    void commands();
    void setTimeFrame();
    void setTimeWithoutArgumentIsNow();
    void setCodesPayload();
    void archiveReadPayload_data();
    void archiveReadPayload();
    void channelRangePayload();
    void channelsSettingsPayload();
    void channelsSettingsMismatchBuildsNothing();
    void answers_data();
    void answers();
    void unsupportedTasksSendNothing();
    void oversizedFrameFailsAtOnce();

private:
    static CKVT80Model14Kernel *kernelWith(COXTBaseKernelInfo *info);
};

// The info has to be in place before requestPayload() is called, because the last byte of an
// archive read depends on it. The caller gets a bare pointer and either scopes it or hands it to
// the harness.
CKVT80Model14Kernel *tst_kvt80model14kernel::kernelWith(COXTBaseKernelInfo *info)
{
    auto *kernel = new CKVT80Model14Kernel(QUuid::createUuid(), MainInterview);
    kernel->setKernelInfo(info);
    return kernel;
}

// The timeout of 80 ms and the single attempt let a refused answer end its task well inside the
// 2000 that answers() allows a run.
static COXTKVT80Model14KernelInfo *model14Info(quint32 address = 1, quint8 readPtr = 1)
{
    auto *info = new COXTKVT80Model14KernelInfo;
    info->setNetAddress(address);
    info->setReadPtr(readPtr);
    info->setTimeout(80);
    info->setSendAttempt(1);
    return info;
}

void tst_kvt80model14kernel::commands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("command");
    // Types 17, 18, 19 and 32 all map to 0xEE, so the command byte alone does not tell these tasks
    // apart.
    const QList<QPair<int, int>> table = {{1, 0x00},  {2, 0x01},  {3, 0x08},  {4, 0x0B},  {7, 0x0C},  {15, 0x09},
                                          {16, 0xED}, {17, 0xEE}, {18, 0xEE}, {19, 0xEE}, {20, 0x0D}, {21, 0x07},
                                          {22, 0x0E}, {23, 0xB4}, {26, 0xD3}, {32, 0xEE}};
    for (const auto &row : table)
        QTest::newRow(qPrintable(QString::number(row.first))) << row.first << row.second;
    // 0xFF marks a type without a command. This list and the table together cover 1 to 34 without
    // a gap, so a type that gains a command has to move from here to the table.
    for (int type : {5, 6, 8, 9, 10, 11, 12, 13, 14, 24, 25, 27, 28, 29, 30, 31, 33, 34})
        QTest::newRow(qPrintable(QStringLiteral("unsupported %1").arg(type))) << type << 0xFF;
}

void tst_kvt80model14kernel::commands()
{
    QFETCH(int, type);
    QFETCH(int, command);
    // No info is set here, so the command must follow from the task type alone.
    CKVT80Model14Kernel kernel(QUuid::createUuid(), MainInterview);
    QCOMPARE(int(kernel.commandOfTask(type)), command);
}

void tst_kvt80model14kernel::setTimeFrame()
{
    QScopedPointer<CKVT80Model14Kernel> kernel(kernelWith(model14Info()));
    QScopedPointer<CKernelTask> task(
        CKernelTask::createSetTimeTask(QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0))));
    const QByteArray payload = kernel->requestPayload(*task);
    // After command 0C comes the date as a little-endian word: 24 * 512 + 3 * 32 + 15 = 0x306F,
    // that is year minus 2000, month and day. The seconds since midnight follow in three bytes: 12
    // * 3600 = 43200 = 0x00A8C0.
    QCOMPARE(payload, QByteArray::fromHex("0C6F30C0A800"));
    // C0 opens and C1 closes the frame, so the C0 inside the time goes out as DB DC. The byte
    // before C1 is taken over the unescaped bytes: address and payload add up to 0x214, and EC
    // brings the low byte of the sum to zero.
    QCOMPARE(buildKvt80Frame(1, payload), QByteArray::fromHex("C0010C6F30DBDCA800ECC1"));
}

void tst_kvt80model14kernel::setTimeWithoutArgumentIsNow()
{
    QScopedPointer<CKVT80Model14Kernel> kernel(kernelWith(model14Info()));
    QScopedPointer<CKernelTask> task(CKernelTask::createSetTimeTask());
    // Read before the payload is built, so the kernel's own clock reading may be slightly later.
    // The two seconds allowed below cover that and the cut to whole seconds.
    const QDateTime before = QDateTime::currentDateTime();
    const QByteArray payload = kernel->requestPayload(*task);
    QCOMPARE(payload.size(), 6);
    // The casts to quint8 matter: where char is signed, a byte of 0x80 or more would widen to a
    // negative number and spoil the OR.
    const quint16 date = quint8(payload.at(1)) | (quint8(payload.at(2)) << 8);
    QCOMPARE(date, CKVT80Model14Kernel::packDate(before.date()));
    const int seconds = quint8(payload.at(3)) | (quint8(payload.at(4)) << 8) | (quint8(payload.at(5)) << 16);
    QVERIFY(qAbs(seconds - before.time().msecsSinceStartOfDay() / 1000) <= 2);
}

void tst_kvt80model14kernel::setCodesPayload()
{
    QScopedPointer<CKVT80Model14Kernel> kernel(kernelWith(model14Info()));
    QScopedPointer<CKernelTask> task(CKernelTask::createSetCodesTask(
        QStringLiteral("12"), QStringLiteral("abc"), QStringLiteral("FF"), QStringLiteral("CC"),
        QStringLiteral("WELL012345")));
    // The first two codes are read as decimal numbers: "12" gives 0C000000, and "abc" is no number
    // and gives 0. The texts follow in another order than the arguments, fourth, fifth, third,
    // each in 8 bytes: "CC" is padded with zeros and "WELL012345" is cut to "WELL0123".
    QByteArray expected = QByteArray::fromHex("09" "0C000000" "00000000");
    expected += QByteArray("CC") + QByteArray(6, '\0');
    expected += QByteArray("WELL0123");
    expected += QByteArray("FF") + QByteArray(6, '\0');
    QCOMPARE(kernel->requestPayload(*task), expected);
}

void tst_kvt80model14kernel::archiveReadPayload_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("model14Info");
    QTest::addColumn<QByteArray>("expected");
    // After EE come the sector, 1000 = E8030000, the offset in two bytes, the length 512 = 0002
    // and the read pointer. The two literals join into one hex string.
    QTest::newRow("block, ReadPtr 2") << 17 << true << QByteArray::fromHex("EEE8030000000000020" "2");
    QTest::newRow("block, other info") << 17 << false << QByteArray::fromHex("EEE80300000000000201");
    QTest::newRow("crc") << 18 << true << QByteArray::fromHex("EEE80300000000000202");
    QTest::newRow("sector") << 19 << true << QByteArray::fromHex("EEE80300000000000202");
    QTest::newRow("reload") << 32 << true << QByteArray::fromHex("EEE80300000000000202");
}

void tst_kvt80model14kernel::archiveReadPayload()
{
    QFETCH(int, type);
    QFETCH(bool, model14Info);
    QFETCH(QByteArray, expected);
    // The fetched bool hides the function of the same name, hence the leading :: in the call.
    COXTBaseKernelInfo *info = model14Info ? static_cast<COXTBaseKernelInfo *>(::model14Info(1, 2))
                                           : new COXTKVT80Model7KernelInfo;
    // An info of the other model that takes this cast also gets pointer 2, so the 01 expected in
    // its row cannot simply be the value it was given.
    if (auto *kvt80 = objectCast<COXTKVT80BaseKernelInfo>(info))
        kvt80->setReadPtr(2);
    QScopedPointer<CKVT80Model14Kernel> kernel(kernelWith(info));
    CKernelTask *raw = nullptr;
    switch (type) {
    case 17: raw = CKernelTask::createReadArchiveBlockTask(1000, 0, 512); break;
    case 18: raw = CKernelTask::createReadArchiveCrcTask(1000, 0, 512); break;
    case 19: raw = CKernelTask::createGetSectorTask(1000, 0, 512); break;
    default: raw = CKernelTask::createReloadArchiveTask(1000, 0, 512); break;
    }
    QScopedPointer<CKernelTask> task(raw);
    QCOMPARE(kernel->requestPayload(*task), expected);
}

void tst_kvt80model14kernel::channelRangePayload()
{
    QScopedPointer<CKVT80Model14Kernel> kernel(kernelWith(model14Info()));
    // The first channel 0x0108 has two different bytes, so a swapped byte order would show: 08 01,
    // then the count 08.
    QScopedPointer<CKernelTask> settings(CKernelTask::createGetChannelsSettingsTask(0x0108, 8));
    QCOMPARE(kernel->requestPayload(*settings), QByteArray::fromHex("0D080108"));
    QScopedPointer<CKernelTask> values(CKernelTask::createGetCurrentValuesTask(0, 0));
    QCOMPARE(kernel->requestPayload(*values), QByteArray::fromHex("07000000"));
    QScopedPointer<CKernelTask> position(CKernelTask::createGetGeoPositionTask());
    QCOMPARE(kernel->requestPayload(*position), QByteArray::fromHex("D313"));
    QScopedPointer<CKernelTask> state(CKernelTask::createGetArchiveStateTask());
    QCOMPARE(kernel->requestPayload(*state), QByteArray::fromHex("ED"));
}

void tst_kvt80model14kernel::channelsSettingsPayload()
{
    QScopedPointer<CKVT80Model14Kernel> kernel(kernelWith(model14Info()));
    QScopedPointer<CKernelTask> task(CKernelTask::createSetChannelsSettingsTask(
        3, 2, {QStringLiteral("P, MPa"), QStringLiteral("T")}, {2, 1}, {0x10101, 7}, {-1, 0}, {100, 0}, {-2, 0},
        {200, 0}));
    const QByteArray payload = kernel->requestPayload(*task);
    // A head of 4 bytes, made of the command, the first channel as a word and the count, then 48
    // bytes per channel: 100 in all.
    QCOMPARE(payload.size(), 4 + 2 * 48);
    QCOMPARE(payload.left(4), QByteArray::fromHex("0E030002"));
    const QByteArray first = payload.mid(4, 48);
    QCOMPARE(first.left(6), QByteArray("P, MPa"));
    QCOMPARE(first.mid(6, 22), QByteArray(22, '\0'));
    // Read little-endian this is 0x00010102: the 2 from the fourth argument stands where the low
    // byte of 0x10101 would be, and the upper three bytes are kept.
    QCOMPARE(first.mid(28, 4), QByteArray::fromHex("02010100"));
    // Four signed 32-bit values in argument order: -1, 100, -2 and 200.
    QCOMPARE(first.mid(32, 16), QByteArray::fromHex("FFFFFFFF64000000FEFFFFFFC8000000"));
    QCOMPARE(payload.mid(52, 1), QByteArray("T"));
}

void tst_kvt80model14kernel::channelsSettingsMismatchBuildsNothing()
{
    QScopedPointer<CKVT80Model14Kernel> kernel(kernelWith(model14Info()));
    // The count says 2 but there is one name. The payload must then be empty rather than a request
    // with a made-up second channel.
    QScopedPointer<CKernelTask> task(CKernelTask::createSetChannelsSettingsTask(
        0, 2, {QStringLiteral("A")}, {0, 0}, {1, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}));
    QVERIFY(kernel->requestPayload(*task).isEmpty());
}

void tst_kvt80model14kernel::answers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("answerPayload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("time") << 4 << QByteArray::fromHex("0B6F30C0A800") << true << QByteArray::fromHex("6F30C0A800");
    QTest::newRow("other command") << 4 << QByteArray::fromHex("086F30C0A800") << false << QByteArray();
    // The request was for sector 1000 = E8030000, and the answer must repeat that number. The
    // command byte is stripped from the data handed on, the sector number is not.
    QTest::newRow("sector matches") << 17 << QByteArray::fromHex("EEE8030000AABB") << true
                                    << QByteArray::fromHex("E8030000AABB");
    QTest::newRow("other sector") << 17 << QByteArray::fromHex("EEE9030000") << false << QByteArray();
    QTest::newRow("short sector") << 17 << QByteArray::fromHex("EEE803") << false << QByteArray();
    // Here two bytes are stripped, since 13 belongs to the request D3 13 and has to come back with
    // it.
    QTest::newRow("position") << 26 << QByteArray::fromHex("D3134142") << true << QByteArray("AB");
    QTest::newRow("position without 13") << 26 << QByteArray::fromHex("D3144142") << false << QByteArray();
}

void tst_kvt80model14kernel::answers()
{
    QFETCH(int, type);
    QFETCH(QByteArray, answerPayload);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, data);
    SLinkLog log;
    auto *kernel = kernelWith(model14Info());
    kernel->setConnection(new CScriptedConnection(&log, {{buildKvt80Frame(1, answerPayload)}}));
    kernel->addTask(type == 4    ? CKernelTask::createGetTimeTask()
                    : type == 26 ? CKernelTask::createGetGeoPositionTask()
                                 : CKernelTask::createReadArchiveBlockTask(1000, 0, 512));
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel, 2000, responces));
    QCOMPARE(responces.size(), 1);
    QCOMPARE(responces.at(0).success, accepted);
    if (accepted)
        QCOMPARE(responces.at(0).data, data);
}

void tst_kvt80model14kernel::unsupportedTasksSendNothing()
{
    SLinkLog log;
    auto *kernel = kernelWith(model14Info());
    // One answer is scripted for three tasks. It belongs to the channel count, the last task
    // added, so the first two must pass without sending a frame.
    kernel->setConnection(new CScriptedConnection(&log, {{buildKvt80Frame(1, QByteArray::fromHex("B40C00"))}}));
    kernel->addTask(CKernelTask::createGetSummerTimeTask());
    kernel->addTask(CKernelTask::createGetTrendsTask());
    kernel->addTask(CKernelTask::createGetChannelsCountTask());
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel, 2000, responces));
    QCOMPARE(log.sent.size(), 1);
    QCOMPARE(log.sent.at(0), buildKvt80Frame(1, QByteArray::fromHex("B4")));
    QCOMPARE(responces.last().success, true);
    QCOMPARE(responces.last().data, QByteArray::fromHex("0C00"));
}

// Eight channels whose texts are all frame bytes double when escaped: the
// request can never go out, so the task ends at once without waiting.
void tst_kvt80model14kernel::oversizedFrameFailsAtOnce()
{
    SLinkLog log;
    auto *info = model14Info();
    // A kernel that waited would wait a minute at least.
    info->setTimeout(60000);
    info->setSendAttempt(3);
    auto *kernel = kernelWith(info);
    kernel->setConnection(new CScriptedConnection(&log, {}));
    // Cyrillic A is 0xC0 in Windows-1251.
    const QString escaped(28, QChar(0x0410));
    const QList<int> zeros = QVector<int>(8, 0).toList();
    // The payload would be 4 + 8 * 48 = 388 bytes. Each text fills its 28 bytes, so 8 * 28 = 224
    // bytes double, which makes 612 before the address, the checksum and the frame's ends.
    kernel->addTask(CKernelTask::createSetChannelsSettingsTask(0, 8, QStringList(QVector<QString>(8, escaped).toList()),
                                                               QList<uchar>(QVector<uchar>(8, 0).toList()),
                                                               QList<uint>(QVector<uint>(8, 0).toList()), zeros,
                                                               zeros, zeros, zeros));
    QElapsedTimer clock;
    clock.start();
    CKernelHarness harness;
    QList<SResponceCopy> responces;
    QVERIFY(harness.run(kernel, 3000, responces));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(log.sent.isEmpty());
    QCOMPARE(responces.size(), 1);
    QCOMPARE(responces.at(0).success, false);
}

// This main() sets up no GUI application. The .moc file is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_kvt80model14kernel)
#include "tst_kvt80model14kernel.moc"
