// What a code 4's records may touch is found from the tree each target lies
// in: a device's own objects belong to it, whatever device a record names.

#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include "dispatcher/changepermissions.h"
#include "loopbackdispatcher.h"
#include "model/accountholder.h"
#include "model/changeinfo.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

using namespace OXTCore;
using namespace OXTServer;

namespace {

CServerSharedDataStorage *data()
{
    return CServerSharedDataStorage::instance();
}

// A model 14 device of the top subdivision with one channel.
COXTDevice *deviceWithChannel()
{
    auto *device = new COXTDevice;
    // Type and subdivision are filled in before afterDeserialize(), and the device state is cast
    // and used only after it; keep that order. The subdivision is the first key of the default
    // project's map, so that map must not be empty.
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(data()->system()->stuffHolder()->subdivisions().firstKey());
    device->afterDeserialize();
    objectCast<COXTKVT80DeviceState>(device->deviceState())
        ->channelHolder()
        ->insertChannel(new COXTKVT80Model14Channel);
    data()->system()->deviceHolder()->insertDevice(device);
    return device;
}

// Takes the first channel, so the device must already hold one, as those from deviceWithChannel()
// do.
QUuid channelOf(const COXTDevice *device)
{
    return objectCast<COXTKVT80DeviceState>(device->deviceState())->channelHolder()->channels().first()->objectGuid();
}

} // namespace

class tst_ChangePermissions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void targetsFoundInTheirTrees_data();
    void targetsFoundInTheirTrees();

private:
    QTemporaryDir *m_dir = nullptr;
    // The devices of the current row's project; the numbers in the data table are indexes into
    // this list, 0 to 2.
    QList<COXTDevice *> m_devices;
};

void tst_ChangePermissions::init()
{
    m_dir = OXTTest::installDefaultProject(new COXTAccountHolder);
    // Qt Test runs init() before each data row on the same object. Without the clear, indexes 0 to
    // 2 would still name the devices of the previous row's project.
    m_devices.clear();
    for (int i = 0; i < 3; ++i)
        m_devices.append(deviceWithChannel());
}

void tst_ChangePermissions::cleanup()
{
    OXTTest::releaseProject(m_dir);
}

void tst_ChangePermissions::targetsFoundInTheirTrees_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("hint");  // the device a record names: -1 none
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("owner");  // -1: none
    QTest::newRow("a device") << "device 1" << -1 << int(CChangePermissions::AreaDevice) << 1;
    QTest::newRow("a channel, its device named") << "channel 2" << 2 << int(CChangePermissions::AreaDevice) << 2;
    // The deciding row: the record names device 0, but the channel lies in device 2, so the owner
    // must come out as 2.
    QTest::newRow("a channel, another device named") << "channel 2" << 0 << int(CChangePermissions::AreaDevice) << 2;
    QTest::newRow("a channel, no device named") << "channel 0" << -1 << int(CChangePermissions::AreaDevice) << 0;
    QTest::newRow("a subdivision") << "subdivision" << 1 << int(CChangePermissions::AreaDirectory) << -1;
    QTest::newRow("nothing of the project") << "unknown" << 1 << int(CChangePermissions::AreaNone) << -1;
}

// Turns the target text into a GUID, shows the permissions object a record naming the hinted
// device, then compares the area and owner it reports for that GUID.
void tst_ChangePermissions::targetsFoundInTheirTrees()
{
    QFETCH(QString, target);
    QFETCH(int, hint);
    QFETCH(int, area);
    QFETCH(int, owner);
    QUuid guid;
    // The number follows the prefix: "device " is 7 characters long and "channel " is 8, so
    // "channel 2" gives index 2.
    if (target.startsWith(QLatin1String("device ")))
        guid = m_devices.at(target.mid(7).toInt())->objectGuid();
    else if (target.startsWith(QLatin1String("channel ")))
        guid = channelOf(m_devices.at(target.mid(8).toInt()));
    else if (target == QLatin1String("subdivision"))
        guid = data()->system()->stuffHolder()->subdivisions().firstKey();
    else
        guid = QUuid::createUuid();
    // Held to the end of the function, so the record and both lookups see the tree under one write
    // lock; an early return from a failed QCOMPARE releases it too.
    QWriteLocker locker(data()->lock());
    CChangePermissions permissions(QUuid::createUuid(), QUuid());
    // As the handler asks: the record first, then the target's area and owner.
    COXTChangeInfo change(guid, COXTBaseChannel::ClassID, COXTBaseChannel::NamePropertyId, QStringLiteral("x"),
                          hint < 0 ? QVariant() : QVariant(m_devices.at(hint)->objectGuid()));
    // The result is not compared, as this test is about area and owner only. Every row uses the
    // same channel class and name property, even when the target is a device or a subdivision.
    permissions.allows(&change);
    QCOMPARE(int(permissions.area(guid)), area);
    // With no owner expected, the answer must be a null GUID, even though the record named device
    // 1 in those rows.
    QCOMPARE(permissions.owningDevice(guid), owner < 0 ? QUuid() : m_devices.at(owner)->objectGuid());
}

QTEST_GUILESS_MAIN(tst_ChangePermissions)
#include "tst_changepermissions.moc"
