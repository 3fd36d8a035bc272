/*
 * Asks a running CServerDispatcher for its device list with message 100 and checks the JSON text
 * that comes back in message 101. For each test row init() installs a fresh default project,
 * starts the dispatcher on loopback and logs in a client that may browse the archive. The tests
 * put devices straight into the shared project storage and then call ask(), which returns the
 * parsed array, so what they compare is how stored state is turned into JSON. The project has to
 * be installed before the dispatcher starts and released after it stops.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include "hangbound.h"
#include "model/archivestate.h"
#include "dispatcher/serverdispatcher.h"
#include "loopbackdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

using namespace OXTCore;
using OXTServer::CServerDispatcher;
using namespace OXTTest;

namespace {

// How long a test waits before it concludes that no answer is coming. The whole time is spent even
// when the test passes.
constexpr int kQuietMs = 200;

CServerSharedDataStorage *data()
{
    return CServerSharedDataStorage::instance();
}

// Limits and alarm are raw integers here, and the answer scales them. AlarmLow is left unset,
// which is where the 0.0 expected in channels_data() comes from.
COXTKVT80Model14Channel *model14Channel(qint16 point, int limitHigh, quint32 code, bool defined)
{
    auto *channel = new COXTKVT80Model14Channel;
    channel->setPoint(point);
    channel->setLimitHigh(limitHigh);
    channel->setLimitLow(-0x40);
    channel->setAlarmHigh(0x100);
    channel->setCode(code);
    channel->setName(QStringLiteral("Pressure"));
    channel->setSymbol(QStringLiteral("P"));
    channel->setMeasure(QStringLiteral("MPa"));
    // The value is set even when the channel is marked undefined, so a null in the answer must
    // come from the flag and not from a missing value.
    channel->setIsDefinedValue(defined);
    channel->setValue(2.5);
    return channel;
}

// The raw numbers differ in scale from those of model 14: 1234 stands for 12.34 here.
COXTKVT80Model7Channel *model7Channel()
{
    auto *channel = new COXTKVT80Model7Channel;
    channel->setPoint(2);
    channel->setLimit(1234);
    channel->setAlarm(-50);
    channel->setCode(0x10005);
    channel->setIsDefinedValue(true);
    channel->setValue(1.25);
    return channel;
}

// A model 14 device of the top subdivision: serial 00 01 00 02 00 03 00 xx,
// an archive of 384 sectors of 4096 bytes (1.5 display MiB).
COXTDevice *kvt80Device(quint8 lastSerialByte, const QString &brigadeCode)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(data()->system()->stuffHolder()->subdivisions().firstKey());
    COXTKVT80DeviceState *state = COXTKVT80DeviceState::createDefault();
    // Seven fixed bytes and one chosen byte make the eight of a serial, so two devices in one test
    // differ in the last byte only.
    state->serialNumber()->fromByteArray(QByteArray::fromHex("00010002000300") + QByteArray(1, char(lastSerialByte)));
    state->setVersion(QStringLiteral("3.1"));
    state->setBrigadeCode(brigadeCode);
    state->setWorkCode(QStringLiteral("7"));
    state->setDeviceTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    device->setDeviceState(state);
    device->setGeoState(new COXTBaseGeoState);
    device->setInterviewInfo(new COXTBaseInterviewInfo);
    // The device holds only this GUID. It is the key the archive state is stored under below, so
    // it has to be set before insertArchiveState() reads it.
    device->setArchiveStateGuid(QUuid::createUuid());
    auto *archive = new COXTKVT80Model14ArchiveState;
    archive->setSectorSize(4096);
    archive->setSectorsCount(1000);
    // Head and tail are both counted, so 0 to 383 is 384 sectors. The capacity of 1000 sectors
    // would be 4096000 bytes, which is 3 whole MiB, so the single MiB expected in deviceObject()
    // tells used space from capacity.
    archive->setCurrentTailSector(0);
    archive->setCurrentHeadSector(383);
    data()->archiveStateHolder()->insertArchiveState(device->archiveStateGuid(), archive);
    return device;
}

// Its state is of the video class, and no geo state, interview info or archive state is set here,
// so code that expects those of a KVT80 device meets a device without them.
COXTDevice *videoUnit()
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeVideoreg10);
    device->setSubDivisionGuid(data()->system()->stuffHolder()->subdivisions().firstKey());
    device->setDeviceState(COXTBaseVideoregState::createDefault());
    return device;
}

} // namespace

class tst_DeviceInformation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyProjectAnswersAnEmptyArray();
    void deviceObject();
    void channels_data();
    void channels();
    void model14ChannelsListedOnceNamed();
    void listedDevices_data();
    void listedDevices();
    void locationOnlyWithGps();
    void needsTheArchiveRight();

private:
    QJsonArray ask(CClientConversation *client = nullptr);
    // Goes around the add request: the device is put into the shared project directly, so these
    // tests depend on no editing right.
    void addDevice(COXTDevice *device) { data()->system()->deviceHolder()->insertDevice(device); }

    QTemporaryDir *m_dir = nullptr;
    CServerDispatcher *m_dispatcher = nullptr;
    CClientConversation *m_client = nullptr;
    quint16 m_port = 0;
};

// The account holder is filled before the project is installed with it. The two accounts differ
// only in name and in their single right, and each logs in with its name as the password.
void tst_DeviceInformation::init()
{
    auto *accounts = new COXTAccountHolder;
    accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("reader"), {OperationBrowseArchive}));
    accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("trends"), {OperationBrowseTrends}));
    m_dir = installDefaultProject(accounts);
    m_dispatcher = new CServerDispatcher;
    m_port = startOnLoopback(m_dispatcher);
    QVERIFY(m_port != 0);
    m_client = new CClientConversation(m_port);
    QVERIFY(loginAndWait(m_client, QStringLiteral("reader"), QStringLiteral("reader")));
}

// Takes things down in the reverse order of init(): the client before the dispatcher it talks to,
// and the project last because the dispatcher works on it.
void tst_DeviceInformation::cleanup()
{
    delete m_client;
    m_client = nullptr;
    stopDispatcher(m_dispatcher);
    releaseProject(m_dir);
}

QJsonArray tst_DeviceInformation::ask(CClientConversation *client)
{
    client = client ? client : m_client;
    // Drops what came earlier, so that first(101) below is the answer to this request and not to a
    // previous one. A test that asks twice depends on it.
    client->clear();
    client->send(new COXTMessage(100, 1));
    if (!client->waitFor(101, OXTTest::kHangMs))
        return QJsonArray{QStringLiteral("no answer")};
    const COXTMessage *answer = client->first(101);
    // The whole answer has to travel in the text part: parameters or objects beside it, or an
    // operation other than the 1 that was sent, make it a bad answer.
    if (answer->parameterCount() != 0 || answer->objectCount() != 0 || answer->operation() != 1)
        return QJsonArray{QStringLiteral("bad answer")};
    return QJsonDocument::fromJson(answer->parameterWeb().toUtf8()).array();
}

// Compares the raw text, because ask() would also turn text that is not JSON into an empty array.
void tst_DeviceInformation::emptyProjectAnswersAnEmptyArray()
{
    m_client->clear();
    m_client->send(new COXTMessage(100, 1));
    QVERIFY(m_client->waitFor(101, OXTTest::kHangMs));
    QCOMPARE(m_client->first(101)->parameterWeb(), QStringLiteral("[]"));
}

void tst_DeviceInformation::deviceObject()
{
    COXTDevice *device = kvt80Device(4, QStringLiteral("12"));
    addDevice(device);
    const QJsonArray list = ask();
    QCOMPARE(list.size(), 1);
    const QJsonObject object = list.first().toObject();
    const QJsonObject identity = object.value("Device").toObject();
    QCOMPARE(identity.value("Serial").toString(), QStringLiteral("0001000200030004"));
    QCOMPARE(identity.value("Version").toString(), QStringLiteral("3.1"));
    QVERIFY(!identity.value("Type").toString().isEmpty());
    QCOMPARE(identity.value("OxtGuid").toString(), device->objectGuid().toString());
    QCOMPARE(object.value("Position").toObject().value("Brigade").toString(), QStringLiteral("12"));
    QCOMPARE(object.value("Position").toObject().value("Work").toString(), QStringLiteral("7"));
    // 1.5 display MiB is cut to whole MiB before it is scaled to bytes.
    QCOMPARE(object.value("Archive").toObject().value("Size").toVariant().toLongLong(), 1048576LL);
    // Only the kind is checked: a missing key or a string would make isDouble() false.
    QVERIFY(object.value("Archive").toObject().value("Load").isDouble());
    const QJsonObject info = object.value("Info").toObject();
    QCOMPARE(info.value("Time").toString(), QStringLiteral("06.05.2024T07:08:09"));
    QCOMPARE(info.value("Video").toBool(), false);
    // The helper does give the device a geo state, so the key must be missing because the device
    // reports no GPS. locationOnlyWithGps() is the counterpart.
    QVERIFY(!info.contains("Location"));
    QCOMPARE(info.value("Active").toBool(), false);
    // With the interview info left at its defaults the device is inactive and yet well connected,
    // so the two keys cannot be copies of one flag.
    QCOMPARE(info.value("GoodConnect").toBool(), true);
    QVERIFY(object.value("Channels").toArray().isEmpty());
}

// An invalid QVariant in "expected" stands for a key that is present and holds null. Keys that
// must not appear at all go into "absent".
void tst_DeviceInformation::channels_data()
{
    QTest::addColumn<bool>("model14");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QStringList>("absent");
    // Raw limits are divided by 160: 0x320 is 800 and gives 5.0, -0x40 gives -0.4, 0x100 gives
    // 1.6. Code 0x0203 is split into its low byte, 3, and the next byte, 2, which becomes Num.
    QTest::newRow("model 14, Point 1, LimitHigh 0x320, Code 0x0203")
        << true
        << QVariantMap{{"LimitHigh", 5.0}, {"LimitLow", -0.4}, {"AlarmHigh", 1.6}, {"AlarmLow", 0.0},
                       {"Code", 3},        {"Num", 2},         {"Value", QVariant()}}
        << QStringList();
    // Raw limits are divided by 100. Code 0x10005 gives 5 and Num 0, so the bit above the two low
    // bytes shows up in neither.
    QTest::newRow("model 7, Point 2, Limit 1234")
        << false << QVariantMap{{"LimitHigh", 12.34}, {"AlarmHigh", -0.5}, {"Code", 5}, {"Num", 0}, {"Value", 1.25}}
        << QStringList{"LimitLow", "AlarmLow"};
}

void tst_DeviceInformation::channels()
{
    QFETCH(bool, model14);
    QFETCH(QVariantMap, expected);
    QFETCH(QStringList, absent);
    COXTDevice *device = kvt80Device(4, QStringLiteral("12"));
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    if (model14)
        state->channelHolder()->insertChannel(model14Channel(1, 0x320, 0x0203, false));
    else
        state->channelHolder()->insertChannel(model7Channel());
    addDevice(device);
    const QJsonArray channels = ask().first().toObject().value("Channels").toArray();
    QCOMPARE(channels.size(), 1);
    const QJsonObject channel = channels.first().toObject();
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!it.value().isValid()) {
            // A missing key reads as undefined, for which isNull() is false, so the key has to be
            // there.
            QVERIFY2(channel.value(it.key()).isNull(), qPrintable(it.key()));
            continue;
        }
        // qFuzzyCompare() compares relative to the size of its arguments and is of no use against
        // 0.0, so both sides are shifted by one.
        QVERIFY2(qFuzzyCompare(1.0 + channel.value(it.key()).toDouble(), 1.0 + it.value().toDouble()),
                 qPrintable(it.key()));
    }
    for (const QString &key : absent)
        QVERIFY2(!channel.contains(key), qPrintable(key));
}

// After a new model 14's first interview its channels are counted and
// valued, but their names come with the channel table read afterwards.
void tst_DeviceInformation::model14ChannelsListedOnceNamed()
{
    COXTDevice *device = kvt80Device(4, QStringLiteral("12"));
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    state->channelHolder()->insertChannel(model14Channel(1, 0x320, 0x0203, true));
    // Has a value but no name. Only the name is changed later, so the name alone decides whether
    // the channel is listed.
    auto *unnamed = new COXTKVT80Model14Channel;
    unnamed->setIsDefinedValue(true);
    unnamed->setValue(7.0);
    state->channelHolder()->insertChannel(unnamed);
    addDevice(device);
    QJsonArray channels = ask().first().toObject().value("Channels").toArray();
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.first().toObject().value("Name").toString(), QStringLiteral("Pressure"));
    {
        // The dispatcher is already running on this storage, so the change is made under the write
        // lock.
        QWriteLocker locker(data()->lock());
        unnamed->setName(QStringLiteral("Torque"));
    }
    channels = ask().first().toObject().value("Channels").toArray();
    QCOMPARE(channels.size(), 2);
    QStringList names;
    for (const QJsonValue &channel : qAsConst(channels))
        names.append(channel.toObject().value("Name").toString());
    // Sorted so that the test does not depend on the order in which the answer lists the channels.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Pressure"), QStringLiteral("Torque")}));
}

// "listed" counts the ordinary device that is added in every row too: 2 means the other one is
// listed as well, 1 that it is left out.
void tst_DeviceInformation::listedDevices_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("listed");
    QTest::newRow("brigade code of one blank is left out") << "blank" << 1;
    QTest::newRow("empty brigade code is listed") << "empty" << 2;
    QTest::newRow("hidden device is left out") << "hidden" << 1;
    QTest::newRow("serial of zeros is left out") << "zero serial" << 1;
    QTest::newRow("a video unit does not stop the answer") << "video" << 1;
    QTest::newRow("device of a subdivision that is gone") << "no subdivision" << 1;
}

void tst_DeviceInformation::listedDevices()
{
    QFETCH(QString, other);
    QFETCH(int, listed);
    addDevice(kvt80Device(4, QStringLiteral("12")));
    // Apart from the blank and video rows the second device has an empty brigade code, which by
    // itself keeps it listed. What removes it in the remaining rows is thus the one property
    // changed below.
    COXTDevice *device = other == "video" ? videoUnit() : kvt80Device(5, other == "blank" ? " " : "");
    if (other == "hidden")
        device->setHiden(true);
    if (other == "zero serial")
        objectCast<COXTKVT80DeviceState>(device->deviceState())->serialNumber()->fromByteArray(QByteArray(8, '\0'));
    if (other == "no subdivision")
        device->setSubDivisionGuid(QUuid::createUuid());
    addDevice(device);
    QCOMPARE(ask().size(), listed);
}

// Sets the flag as well as the coordinates. X and Y must be the x and y of the stored point, not
// swapped.
void tst_DeviceInformation::locationOnlyWithGps()
{
    COXTDevice *device = kvt80Device(4, QStringLiteral("12"));
    objectCast<COXTKVT80DeviceState>(device->deviceState())->setHaveGps(true);
    device->geoState()->setLocation(QPointF(37.5, 55.75));
    addDevice(device);
    const QJsonObject location = ask().first().toObject().value("Info").toObject().value("Location").toObject();
    QCOMPARE(location.value("X").toDouble(), 37.5);
    QCOMPARE(location.value("Y").toDouble(), 55.75);
}

// The login succeeds, so the silence that follows is due to the missing right: the request gets no
// message 101 at all, not even an empty array.
void tst_DeviceInformation::needsTheArchiveRight()
{
    auto *client = new CClientConversation(m_port);
    QVERIFY(loginAndWait(client, QStringLiteral("trends"), QStringLiteral("trends")));
    client->send(new COXTMessage(100, 1));
    QTest::qWait(kQuietMs);
    QCOMPARE(client->countOf(101), 0);
    delete client;
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_DeviceInformation)
#include "tst_deviceinformation.moc"
