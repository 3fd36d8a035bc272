/*
 * Checks what the factory makes of an info object: the connection class, the kernel class with its
 * queued tasks, and the response analyzer. No kernel is run; the tests read the task queue and the
 * copied infos. createKernel() takes a connection and either returns a kernel that holds it, or
 * returns null and frees it. channelsArgs() builds the arguments of a channel job and tasksOf()
 * turns a queue into numbers, so that the cutting of channels into runs of at most eight can be
 * compared directly.
 */
#include <QtTest>

#include "kernels/authrequestconnection.h"
#include "kernels/baseconnection.h"
#include "kernels/basekernel.h"
#include "kernels/comconnection.h"
#include "kernels/kernelfactory.h"
#include "kernels/kvt80model14kernel.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "kernels/kvt80model14vckernel.h"
#include "kernels/kvt80tcpconnection.h"
#include "kernels/tcpconnection.h"
#include "kernels/videoreg10kernel.h"
#include "kernels/videoreg11kernel.h"
#include "model/connectioninfo.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"

using namespace OXTCore;

using TTaskList = QList<QPair<int, QList<int>>>; // type, numeric arguments (channel runs)
Q_DECLARE_METATYPE(TTaskList)

class tst_kernelfactory : public QObject
{
    Q_OBJECT

private slots:
    void kvt80ConnectionWithoutSerial();
    void kvt80ConnectionCopiesSerial();
    void throughReceiverIsPlainTcp();
    void sshCopyKeepsClass();
    void comConnectionCopy();
    void model14MainInterview_data();
    void model14MainInterview();
    void model14Kinds_data();
    void model14Kinds();
    void channelsSettingRuns_data();
    void channelsSettingRuns();
    void channelsSettingRunsFitFrame();
    void channelsTableGroups_data();
    void channelsTableGroups();
    void kernelCopyOfInfo();
    void baseInfoStoresVersion();
    void otherFamilies();
    void videoreg10LinkFormat();
    void analyzers();
    void refusedJobLogsAndFreesConnection();

private:
    static QVariantList channelsArgs(const QList<int> &numbers, const QString &text = QStringLiteral("P"));
    static TTaskList tasksOf(const CBaseKernel &kernel);
};

// Builds the eight parallel lists of a channel setting job, one entry per channel in each. Codes
// follow the position and not the channel number: channels 3, 4, 5, 7 get codes 0, 1, 2, 3. The
// text is the same for each channel, so its length alone decides how large a run's frame becomes.
QVariantList tst_kernelfactory::channelsArgs(const QList<int> &numbers, const QString &text)
{
    const int n = numbers.size();
    QStringList texts;
    QList<uchar> points;
    QList<uint> codes;
    QList<int> zeros;
    for (int i = 0; i < n; ++i) {
        texts << text;
        points << 0;
        codes << uint(i);
        zeros << 0;
    }
    // The order of these lists is their meaning, as the job finds them by position. The typed
    // lists need fromValue() to travel in a QVariant; a QStringList converts by itself.
    return {QVariant::fromValue(numbers), texts,         QVariant::fromValue(points), QVariant::fromValue(codes),
            QVariant::fromValue(zeros),   QVariant::fromValue(zeros), QVariant::fromValue(zeros),
            QVariant::fromValue(zeros)};
}

// Gives each task as its type and, for the three channel task types, the first channel and the
// number of channels. Other types get an empty list even if they have arguments, so their
// arguments are not compared.
TTaskList tst_kernelfactory::tasksOf(const CBaseKernel &kernel)
{
    TTaskList list;
    for (const CKernelTask *task : kernel.tasks()) {
        QList<int> args;
        if (task->type() == GetChannelsSettings || task->type() == SetChannelsSettings
            || task->type() == GetCurrentValues)
            args << task->argumentAsUShort(0) << task->argumentAsUChar(1);
        list.append({task->type(), args});
    }
    return list;
}

void tst_kernelfactory::kvt80ConnectionWithoutSerial()
{
    COXTKVT80TcpConnectionInfo info;
    info.setNetAddress(7);
    QScopedPointer<CBaseConnection> connection(createConnection(&info));
    QVERIFY(qobject_cast<CKVT80TcpConnection *>(connection.data()));
    auto *copy = objectCast<COXTKVT80TcpConnectionInfo>(connection->connectionInfo());
    // The connection works on a copy, which is why the info can live on the test's stack.
    QVERIFY(copy && copy != &info);
    QCOMPARE(copy->netAddress(), 7u);
    // No serial number was set here, yet the copy has an object with value 0, so code using the
    // copy finds a serial number object in this case too.
    QVERIFY(copy->serialNumber());
    QCOMPARE(copy->serialNumber()->toUInt64(), quint64(0));
}

void tst_kernelfactory::kvt80ConnectionCopiesSerial()
{
    COXTKVT80TcpConnectionInfo info;
    info.setUseSerialNumber(true);
    auto *serial = new COXTKVT80SerialNumber;
    serial->setModel(14);
    serial->setSerial(0x1234);
    info.setSerialNumber(serial);
    QScopedPointer<CBaseConnection> connection(createConnection(&info));
    auto *copy = objectCast<COXTKVT80TcpConnectionInfo>(connection->connectionInfo());
    QVERIFY(copy->useSerialNumber());
    // A different object with equal content: sharing the pointer would let two infos own one
    // serial number.
    QVERIFY(copy->serialNumber() != serial);
    QVERIFY(*copy->serialNumber() == *serial);
    // Later edits do not reach the running connection.
    serial->setSerial(1);
    QCOMPARE(copy->serialNumber()->serial(), quint16(0x1234));
}

// The receiver's info is turned into a plain TCP one: the copy has the class and type of
// COXTTcpConnectionInfo, while host, port and timeout are carried over. Code that looks at a
// running connection therefore can't tell the two apart by class.
void tst_kernelfactory::throughReceiverIsPlainTcp()
{
    COXTTcpConnectionThroughReceiverInfo info;
    info.setHostAddress(QStringLiteral("10.0.0.5"));
    info.setPort(4001);
    info.setConnectionTimeout(5000);
    QScopedPointer<CBaseConnection> connection(createConnection(&info));
    QVERIFY(qobject_cast<CTcpConnection *>(connection.data()));
    COXTBaseConnectionInfo *copy = connection->connectionInfo();
    QCOMPARE(copy->classId(), int(COXTTcpConnectionInfo::ClassID));
    QCOMPARE(copy->connectionType(), 3);
    auto *tcp = objectCast<COXTTcpConnectionInfo>(copy);
    QCOMPARE(tcp->hostAddress(), QStringLiteral("10.0.0.5"));
    QCOMPARE(tcp->port(), quint16(4001));
    QCOMPARE(tcp->connectionTimeout(), 5000u);
}

// Unlike the receiver's info, this one keeps its own class in the copy, although the connection
// class is the shared CAuthRequestConnection.
void tst_kernelfactory::sshCopyKeepsClass()
{
    COXTSSHConnectionInfo info;
    info.setHostAddress(QStringLiteral("10.0.0.9"));
    info.setDefaultAuthSettings(true);
    info.setUser(QStringLiteral("someone"));
    QScopedPointer<CBaseConnection> connection(createConnection(&info));
    QVERIFY(qobject_cast<CAuthRequestConnection *>(connection.data()));
    auto *copy = objectCast<COXTAuthRequestConnectionInfo>(connection->connectionInfo());
    QCOMPARE(copy->classId(), int(COXTSSHConnectionInfo::ClassID));
    QCOMPARE(copy->hostAddress(), QStringLiteral("10.0.0.9"));
    // With the default settings switched on, user() gives the default name while the stored one is
    // kept beside it. Both the flag and the stored name must be copied, or switching the defaults
    // off later would lose "someone".
    QCOMPARE(copy->user(), info.defaultUser());
    QCOMPARE(copy->storedUser(), QStringLiteral("someone"));
}

void tst_kernelfactory::comConnectionCopy()
{
    COXTComConnectionInfo info;
    info.setPortName(QStringLiteral("ttyS3"));
    info.setBaudRate(9600);
    info.setParity(2);
    QScopedPointer<CBaseConnection> connection(createConnection(&info));
    QVERIFY(qobject_cast<CComConnection *>(connection.data()));
    auto *copy = objectCast<COXTComConnectionInfo>(connection->connectionInfo());
    QCOMPARE(copy->portName(), QStringLiteral("ttyS3"));
    QCOMPARE(copy->baudRate(), 9600);
    QCOMPARE(copy->parity(), 2);
    COXTBaseConnectionInfo base;
    // A plain base info still gives a connection, of type 0, and not null.
    QScopedPointer<CBaseConnection> plain(createConnection(&base));
    QCOMPARE(plain->connectionInfo()->connectionType(), 0);
}

void tst_kernelfactory::model14MainInterview_data()
{
    QTest::addColumn<bool>("askGeo");
    QTest::addColumn<QList<int>>("types");
    QTest::newRow("without position") << false << QList<int>{21, 1, 2, 3, 4, 23, 16};
    // Asking for the position puts task 26 between 23 and 16; the order of the others stays as it
    // is.
    QTest::newRow("with position") << true << QList<int>{21, 1, 2, 3, 4, 23, 26, 16};
}

void tst_kernelfactory::model14MainInterview()
{
    QFETCH(bool, askGeo);
    QFETCH(QList<int>, types);
    COXTKVT80Model14KernelInfo info;
    info.setAskGeoInformation(askGeo);
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), MainInterview, {}, new CBaseConnection, QStringLiteral("v1")));
    QVERIFY(qobject_cast<CKVT80Model14Kernel *>(kernel.data()));
    QList<int> actual;
    for (const CKernelTask *task : kernel->tasks())
        actual << task->type();
    QCOMPARE(actual, types);
    // The first task of the main interview asks for channel 0 with count 0.
    QCOMPARE(kernel->tasks().first()->argumentAsUShort(0), quint16(0));
    QCOMPARE(kernel->tasks().first()->argumentAsUChar(1), quint8(0));
}

// Kinds and task types are written as numbers, so a changed enum value shows up as a failure. An
// empty type list means the job must be refused, be it for a wrong number of arguments or for a
// kind this model does not serve.
void tst_kernelfactory::model14Kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QList<int>>("types");
    const QDateTime when(QDate(2024, 3, 15), QTime(12, 0));
    QTest::newRow("brigade call") << 2 << QVariantList{} << QList<int>{};
    // The set task is followed by the read of the same thing: 7 then 4 for the time, and 15 then 3
    // for the codes below.
    QTest::newRow("time") << 3 << QVariantList{when, false} << QList<int>{7, 4};
    QTest::newRow("time, one arg") << 3 << QVariantList{when} << QList<int>{};
    QTest::newRow("codes") << 5 << QVariantList{"1", "2", "F", "C", "W"} << QList<int>{15, 3};
    QTest::newRow("codes, four args") << 5 << QVariantList{"1", "2", "F", "C"} << QList<int>{};
    // Block jobs take their arguments in threes, so six make two tasks. Four arguments in the row
    // after next but one are refused as a whole; the complete first three are not queued alone.
    QTest::newRow("blocks") << 6 << QVariantList{1, 0, 512, 2, 0, 512} << QList<int>{17, 17};
    QTest::newRow("blocks, four args") << 6 << QVariantList{1, 0, 512, 2} << QList<int>{};
    QTest::newRow("blocks, none") << 6 << QVariantList{} << QList<int>{};
    QTest::newRow("crc") << 7 << QVariantList{15, 0, 512} << QList<int>{18};
    QTest::newRow("sector") << 8 << QVariantList{15, 0, 512} << QList<int>{19};
    QTest::newRow("sector, two args") << 8 << QVariantList{15, 0} << QList<int>{};
    QTest::newRow("trends") << 9 << QVariantList{} << QList<int>{21};
    QTest::newRow("memory sectors") << 11 << QVariantList{1, 2} << QList<int>{};
    QTest::newRow("memory clear") << 14 << QVariantList{} << QList<int>{};
    QTest::newRow("reload") << 15 << QVariantList{768, 0, 512} << QList<int>{32};
    QTest::newRow("reload, two args") << 15 << QVariantList{768, 0} << QList<int>{};
    QTest::newRow("crc, four args") << 7 << QVariantList{15, 0, 512, 1} << QList<int>{};
    QTest::newRow("channels, seven args") << 4 << QVariantList{1, 2, 3, 4, 5, 6, 7} << QList<int>{};
    QTest::newRow("table read, no arg") << 10 << QVariantList{} << QList<int>{};
    QTest::newRow("memory command") << 12 << QVariantList{} << QList<int>{};
}

void tst_kernelfactory::model14Kinds()
{
    QFETCH(int, kind);
    QFETCH(QVariantList, args);
    QFETCH(QList<int>, types);
    COXTKVT80Model14KernelInfo info;
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), EKernelType(kind), args, new CBaseConnection, QString()));
    // A job that would run no task is refused.
    if (types.isEmpty()) {
        QVERIFY(!kernel);
        return;
    }
    QVERIFY(kernel);
    QList<int> actual;
    for (const CKernelTask *task : kernel->tasks())
        actual << task->type();
    QCOMPARE(actual, types);
    // The second task must start with the fourth argument, 2, which shows that the threes are
    // taken in order and do not overlap.
    if (kind == 6 && types.size() == 2)
        QCOMPARE(kernel->tasks().at(1)->argumentAsUInt(0), 2u);
}

// A run is a row of neighbouring channels, at most eight long. Channels 0 to 9 and 12 give 0 to 7,
// 8 to 9, and 12 alone; 3, 4, 5, 7 break at the gap into three channels from 3 and one from 7.
void tst_kernelfactory::channelsSettingRuns_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<int>>("runs"); // first, length pairs
    QList<int> zeroToNine;
    for (int i = 0; i < 10; ++i)
        zeroToNine << i;
    QList<int> zeroToSixteen;
    for (int i = 0; i <= 16; ++i)
        zeroToSixteen << i;
    QTest::newRow("0-9, 12") << (zeroToNine + QList<int>{12}) << QList<int>{0, 8, 8, 2, 12, 1};
    QTest::newRow("3, 4, 5, 7") << QList<int>{3, 4, 5, 7} << QList<int>{3, 3, 7, 1};
    QTest::newRow("0-16") << zeroToSixteen << QList<int>{0, 8, 8, 8, 16, 1};
    QTest::newRow("empty") << QList<int>{} << QList<int>{};
}

void tst_kernelfactory::channelsSettingRuns()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, runs);
    COXTKVT80Model14KernelInfo info;
    QScopedPointer<CBaseKernel> kernel(createKernel(&info, QUuid::createUuid(), ChannelsSetting,
                                                    channelsArgs(numbers), new CBaseConnection, QString()));
    // No channels means no runs, hence no task, and the job is refused.
    if (runs.isEmpty()) {
        QVERIFY(!kernel);
        return;
    }
    TTaskList expected;
    // The writes for the whole job are queued first and the reads follow with the same runs, so
    // what is read back shows the state after the last write.
    for (int i = 0; i < runs.size(); i += 2)
        expected.append({SetChannelsSettings, {runs.at(i), runs.at(i + 1)}});
    for (int i = 0; i < runs.size(); i += 2)
        expected.append({GetChannelsSettings, {runs.at(i), runs.at(i + 1)}});
    QCOMPARE(tasksOf(*kernel), expected);
}

// Texts of frame bytes double when escaped: the eight channels are cut into
// runs whose frames fit, and every queued request can be sent.
void tst_kernelfactory::channelsSettingRunsFitFrame()
{
    COXTKVT80Model14KernelInfo info;
    // Eight texts of 28 characters make 224 characters for one run before escaping, too much for a
    // single frame even though eight channels are allowed.
    QVariantList args = channelsArgs({0, 1, 2, 3, 4, 5, 6, 7}, QString(28, QChar(0x0410)));
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), ChannelsSetting, args, new CBaseConnection, QString()));
    auto *model14 = qobject_cast<CKVT80Model14Kernel *>(kernel.data());
    QVERIFY(model14);
    int written = 0;
    int sets = 0;
    for (const CKernelTask *task : kernel->tasks()) {
        if (task->type() != SetChannelsSettings)
            continue;
        ++sets;
        // written is the channel the next run has to start at. Comparing it with each start proves
        // that the runs follow one another with no gap and no overlap; after the loop it must have
        // reached 8.
        QCOMPARE(int(task->argumentAsUShort(0)), written);
        written += task->argumentAsUChar(1);
        QVERIFY(model14->fitsInFrame(*task));
    }
    QCOMPARE(written, 8);
    QVERIFY(sets > 1);
    // One read for each write, so the reads keep to the shorter runs as well.
    QCOMPARE(kernel->tasks().size(), 2 * sets);
    // With plain texts the same channels stay one run.
    QScopedPointer<CBaseKernel> plain(createKernel(&info, QUuid::createUuid(), ChannelsSetting,
                                                   channelsArgs({0, 1, 2, 3, 4, 5, 6, 7}), new CBaseConnection,
                                                   QString()));
    // One write and one read: the limit on frame size cuts runs only where the texts need it.
    QCOMPARE(plain->tasks().size(), 2);
}

// The argument is a channel count, cut from 0 upwards into groups of eight with the rest last: 20
// gives 8 from 0, 8 from 8 and 4 from 16. A count of 0 leaves nothing to read, and the job is
// refused.
void tst_kernelfactory::channelsTableGroups_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("groups");
    QTest::newRow("0") << 0 << QList<int>{};
    QTest::newRow("8") << 8 << QList<int>{0, 8};
    QTest::newRow("9") << 9 << QList<int>{0, 8, 8, 1};
    QTest::newRow("20") << 20 << QList<int>{0, 8, 8, 8, 16, 4};
}

void tst_kernelfactory::channelsTableGroups()
{
    QFETCH(int, count);
    QFETCH(QList<int>, groups);
    COXTKVT80Model14KernelInfo info;
    QScopedPointer<CBaseKernel> kernel(createKernel(&info, QUuid::createUuid(), ChannelsTableRead,
                                                    {uint(count)}, new CBaseConnection, QString()));
    if (groups.isEmpty()) {
        QVERIFY(!kernel);
        return;
    }
    TTaskList expected;
    // Settings and current values alternate group by group, unlike a setting job, where one kind
    // of task is queued completely before the other.
    for (int i = 0; i < groups.size(); i += 2) {
        expected.append({GetChannelsSettings, {groups.at(i), groups.at(i + 1)}});
        expected.append({GetCurrentValues, {groups.at(i), groups.at(i + 1)}});
    }
    QCOMPARE(tasksOf(*kernel), expected);
}

void tst_kernelfactory::kernelCopyOfInfo()
{
    COXTKVT80Model14KernelInfo info;
    info.setTimeout(1234);
    info.setSendAttempt(5);
    info.setNetAddress(9);
    info.setNetCode(77);
    info.setReadPtr(3);
    info.setAskGeoInformation(true);
    auto *connection = new CBaseConnection;
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), MainInterview, {}, connection, QStringLiteral("14.2")));
    // The kernel works on its own copy, so the info given in can change or go away during a run. A
    // field added to the info needs a line here, or a copy that drops it would go unnoticed.
    auto *copy = objectCast<COXTKVT80Model14KernelInfo>(kernel->kernelInfo());
    QVERIFY(copy && copy != &info);
    QCOMPARE(copy->timeout(), 1234u);
    QCOMPARE(copy->sendAttempt(), 5u);
    QCOMPARE(copy->netAddress(), 9u);
    QCOMPARE(copy->netCode(), quint16(77));
    QCOMPARE(copy->readPtr(), quint8(3));
    QVERIFY(copy->askGeoInformation());
    QCOMPARE(copy->versionDevice(), QStringLiteral("14.2"));
    // The version goes into the copy, and the source stays empty for this class. A plain
    // COXTBaseKernelInfo behaves the other way, as the next test shows.
    QVERIFY(info.versionDevice().isEmpty());
    QCOMPARE(kernel->waitAnswerInterval(), 1234);
    // The connection is handed over as it is, not copied, so from here on the kernel and its
    // caller hold the same object.
    QCOMPARE(kernel->connection(), connection);
    QCOMPARE(kernel->kernelType(), MainInterview);
}

// The base class queues nothing, so its job is refused; the info still keeps the version.
void tst_kernelfactory::baseInfoStoresVersion()
{
    COXTBaseKernelInfo info;
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), MainInterview, {}, new CBaseConnection, QStringLiteral("v2")));
    QVERIFY(!kernel);
    QCOMPARE(info.versionDevice(), QStringLiteral("v2"));
}

void tst_kernelfactory::otherFamilies()
{
    // This family's main interview has a single task, and its trend interview is refused. The
    // version text passed in is not kept in the copy.
    COXTKVT80Model14VCKernelInfo vc;
    QScopedPointer<CBaseKernel> vcMain(
        createKernel(&vc, QUuid::createUuid(), MainInterview, {}, new CBaseConnection, QStringLiteral("x")));
    QVERIFY(qobject_cast<CKVT80Model14VCKernel *>(vcMain.data()));
    QCOMPARE(tasksOf(*vcMain), (TTaskList{{GetArchiveState, {}}}));
    QVERIFY(vcMain->kernelInfo()->versionDevice().isEmpty());
    QScopedPointer<CBaseKernel> vcTrend(
        createKernel(&vc, QUuid::createUuid(), TrendInterview, {}, new CBaseConnection, QString()));
    QVERIFY(!vcTrend);

    COXTVideoreg11KernelInfo v11;
    QScopedPointer<CBaseKernel> main11(
        createKernel(&v11, QUuid::createUuid(), MainInterview, {}, new CBaseConnection, QString()));
    QVERIFY(qobject_cast<CVideoreg11Kernel *>(main11.data()));
    // The main interview asks for cameras and then trends, while the trend interview leaves out
    // the cameras. Setting the time is refused for this info.
    QCOMPARE(tasksOf(*main11), (TTaskList{{GetCameras, {}}, {GetTrends, {}}}));
    QScopedPointer<CBaseKernel> trend11(
        createKernel(&v11, QUuid::createUuid(), TrendInterview, {}, new CBaseConnection, QString()));
    QCOMPARE(tasksOf(*trend11), (TTaskList{{GetTrends, {}}}));
    QScopedPointer<CBaseKernel> time11(
        createKernel(&v11, QUuid::createUuid(), TimeSetting, {1, 2}, new CBaseConnection, QString()));
    QVERIFY(!time11);

    COXTKVT80BaseKernelInfo kvt80;
    QScopedPointer<CBaseKernel> base80(
        createKernel(&kvt80, QUuid::createUuid(), MainInterview, {}, new CBaseConnection, QString()));
    // The common base of the family has no tasks of its own, so even a main interview is refused.
    QVERIFY(!base80);
}

void tst_kernelfactory::videoreg10LinkFormat()
{
    COXTVideoreg10KernelInfo info;
    info.setLinkFormat(1);
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, QUuid::createUuid(), MainInterview, {}, new CBaseConnection, QStringLiteral("v")));
    auto *video = qobject_cast<CVideoreg10Kernel *>(kernel.data());
    QVERIFY(video);
    // The link format lives in the kernel and not in its info: the copy below still has 0,
    // although the source had 1. Code that needs the format must ask the kernel.
    QCOMPARE(video->linkFormat(), 1);
    auto *copy = objectCast<COXTVideoreg10KernelInfo>(kernel->kernelInfo());
    QVERIFY(copy);
    QCOMPARE(copy->linkFormat(), 0);
    QVERIFY(copy->versionDevice().isEmpty());
}

void tst_kernelfactory::analyzers()
{
    const QUuid guid = QUuid::createUuid();
    COXTBaseKernelInfo base;
    COXTKVT80BaseKernelInfo kvt80;
    COXTKVT80Model14KernelInfo model14;
    COXTKVT80Model14VCKernelInfo vc;
    COXTVideoreg10KernelInfo v10;
    COXTVideoreg11KernelInfo v11;
    // Pairs each info class with the exact analyzer class expected for it. The two base infos get
    // the plain base analyzer, even though their main interviews are refused by createKernel().
    const QList<QPair<COXTBaseKernelInfo *, const QMetaObject *>> table = {
        {&base, &CBaseKernelResponceAnalyzer::staticMetaObject},
        {&kvt80, &CBaseKernelResponceAnalyzer::staticMetaObject},
        {&model14, &CKVT80Model14ResponceAnalyzer::staticMetaObject},
        {&vc, &CKVT80Model14VCResponceAnalyzer::staticMetaObject},
        {&v10, &CVideoreg10ResponceAnalyzer::staticMetaObject},
        {&v11, &CVideoreg11ResponceAnalyzer::staticMetaObject}};
    for (const auto &row : table) {
        QScopedPointer<CBaseKernelResponceAnalyzer> analyzer(createResponceAnalyzer(row.first, guid));
        QVERIFY(analyzer);
        // Comparing meta objects demands the exact class; a qobject_cast to the base would accept
        // any of the derived analyzers as well.
        QCOMPARE(analyzer->metaObject(), row.second);
        QCOMPARE(analyzer->deviceGuid(), guid);
        // With no parent, the scoped pointer is the sole owner and can delete the analyzer without
        // a second delete.
        QVERIFY(!analyzer->parent());
    }
}

// A refused job names the device, the kind and why, and frees the connection it was given.
void tst_kernelfactory::refusedJobLogsAndFreesConnection()
{
    COXTKVT80Model14KernelInfo info;
    const QUuid guid = QUuid::createUuid();
    // A QPointer turns null when its object is deleted, which lets the test see that the refused
    // job really freed the connection.
    QPointer<CBaseConnection> connection = new CBaseConnection;
    // Setting the time takes two arguments, so one is enough to have the job refused.
    QScopedPointer<CBaseKernel> kernel(
        createKernel(&info, guid, TimeSetting, {QDateTime::currentDateTime()}, connection, QString()));
    QVERIFY(!kernel);
    QVERIFY(connection.isNull());
    QFile log(CLogger::logFilePath(CLogger::Main));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The guid is new in each run, so entries left in the log file by earlier runs cannot match.
    const int at = text.lastIndexOf(guid.toString());
    QVERIFY(at >= 0);
    // Cuts out the one log line around the guid: from just after the line break before it to the
    // next break. If the line is the first in the file, lastIndexOf() gives -1, and adding 1
    // starts at 0.
    const QString line = text.mid(text.lastIndexOf(QLatin1Char('\n'), at) + 1).section(QLatin1Char('\n'), 0, 0);
    // Kind 3 is the time setting asked for above. The checks look for parts of the line, so the
    // wording around them can change.
    QVERIFY2(line.contains(QStringLiteral("Kind: 3")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("COXTKVT80Model14KernelInfo")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("1 argument(s)")), qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_kernelfactory)
#include "tst_kernelfactory.moc"
