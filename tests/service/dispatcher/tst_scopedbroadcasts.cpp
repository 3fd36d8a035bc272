// What the service tells its clients follows each session's subdivision:
// sessions of two subdivisions see only their own devices' values,
// additions and changes, and a session whose subdivision is gone sees none.

#include "eventwait.h"
#include <QtTest>

#include "devicetestbed.h"
#include "hangbound.h"
#include "host/kernelmanager.h"
#include "model/accountoperations.h"
#include "model/connectioninfo.h"
#include "model/jsongraph.h"
#include "model/messagefactory.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

namespace {

// Both limits have the same value and are handed to the try macros as timeouts; the second is used
// where the test has to wait for polling to start or end.
constexpr int kWaitMs = kHangMs;
constexpr int kPollingWaitMs = kHangMs;

// The tests lean on these rights: admin sends every request, and being allowed to edit device
// parameters is also why admin is told a unit password that the crew accounts, holding only
// OperationBrowseTrends, are not.
const QList<int> kAdminRights{OperationAddDevice,   OperationChangeDeviceInterviewState,
                              OperationEditDeviceParameters, OperationDeleteDevice,
                              OperationBrowseTrends, OperationEditUsers};

} // namespace

class tst_ScopedBroadcasts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void additionsAndChangesStayInScope();
    void anAddedDeviceIsToldAsStored_data();
    void anAddedDeviceIsToldAsStored();
    void liveValuesStayInScope();

private:
    // Nothing of the kind reached crewB or lost once admin has it.
    void verifyOnlyCrewA(qint32 messageType);

    QTemporaryDir m_dataDir;
    CDeviceTestBed *m_bed = nullptr;
    QUuid m_a;
    QUuid m_b;
    CClientConversation *m_admin = nullptr;
    CClientConversation *m_crewA = nullptr;
    CClientConversation *m_crewB = nullptr;
    CClientConversation *m_lost = nullptr;
};

void tst_ScopedBroadcasts::initTestCase()
{
    // Runs once, ahead of the first init(), so the variable is in place before any test bed
    // starts.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

// "admin" (no subdivision), "crewA" and "crewB" in subdivisions A and B, and
// "lost" in a subdivision that no longer exists.
void tst_ScopedBroadcasts::init()
{
    // The two ids are read before the start because the accounts need them, while the subdivisions
    // themselves join the project only afterwards, still ahead of the logins.
    m_bed = new CDeviceTestBed;
    auto *a = new COXTSubdivision;
    auto *b = new COXTSubdivision;
    m_a = a->objectGuid();
    m_b = b->objectGuid();
    // The random id given to "lost" is never inserted as a subdivision, so that account points at
    // nothing.
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("admin"), kAdminRights),
                          makeRightsAccount(QStringLiteral("crewA"), {OperationBrowseTrends}, m_a),
                          makeRightsAccount(QStringLiteral("crewB"), {OperationBrowseTrends}, m_b),
                          makeRightsAccount(QStringLiteral("lost"), {OperationBrowseTrends}, QUuid::createUuid())}));
    {
        // The storage is shared with the running service, hence the write lock; the inner block
        // releases it before the logins.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CDeviceTestBed::topSubdivision()->insertSubdivision(a);
        CDeviceTestBed::topSubdivision()->insertSubdivision(b);
    }
    m_admin = m_bed->login(QStringLiteral("admin"));
    m_crewA = m_bed->login(QStringLiteral("crewA"));
    m_crewB = m_bed->login(QStringLiteral("crewB"));
    m_lost = m_bed->login(QStringLiteral("lost"));
    // The tests dereference all four sessions unchecked, and a failure here keeps the test
    // function from running.
    QVERIFY(m_admin && m_crewA && m_crewB && m_lost);
}

void tst_ScopedBroadcasts::cleanup()
{
    delete m_bed;
    m_bed = nullptr;
}

// Takes exactly one message of the type at admin and at crewA as proof of delivery, then empties
// all four logs so that the next step counts from zero again.
void tst_ScopedBroadcasts::verifyOnlyCrewA(qint32 messageType)
{
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_admin->countOf(messageType), 1, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_crewA->countOf(messageType), 1, kWaitMs);
    // Absence can't be waited for, so a fixed pause gives a stray message time to arrive before
    // the zero counts are checked.
    QTest::qWait(kQuietMs);
    QCOMPARE(m_crewB->countOf(messageType), 0);
    QCOMPARE(m_lost->countOf(messageType), 0);
    for (CClientConversation *client : {m_admin, m_crewA, m_crewB, m_lost})
        client->clear();
}

void tst_ScopedBroadcasts::additionsAndChangesStayInScope()
{
    COXTDevice *device = newDevice(DeviceTypeKvt80Model14, m_a);
    // The id is kept apart because later steps name the device by it after the object has gone
    // into the message.
    const QUuid deviceGuid = device->objectGuid();
    m_admin->send(createAddDeviceMessage(device));
    verifyOnlyCrewA(7);

    COXTMessage *rename = createChangeMessage(0x200000, OperationEditDeviceParameters);
    // The pair 21, 72 addresses the device name: the same change in anAddedDeviceIsToldAsStored()
    // turns deviceName() into "Pad 8".
    rename->appendObject(new COXTChangeInfo(deviceGuid, 21, 72, QStringLiteral("Pump 3")));
    m_admin->send(rename);
    verifyOnlyCrewA(4);

    m_admin->send(createSetDeviceInterviewMessage(deviceGuid, false));
    verifyOnlyCrewA(8);

    // Account messages are scoped by the account's own subdivision, so a newcomer in A must stay
    // unknown to crewB.
    COXTAccount *account = makeRightsAccount(QStringLiteral("newcomer"), {OperationBrowseTrends}, m_a);
    const QUuid accountGuid = account->objectGuid();
    m_admin->send(createAddUserMessage(account));
    verifyOnlyCrewA(36);
    m_admin->send(createChangeUserMessage(accountGuid, {{OperationBrowseTrends, false}}));
    verifyOnlyCrewA(38);
    m_admin->send(createRemoveUserMessage(accountGuid));
    verifyOnlyCrewA(37);

    // Deleted last, since the rename and interview steps need the device to exist.
    m_admin->send(createDeleteDeviceMessage({deviceGuid}));
    verifyOnlyCrewA(9);
}

namespace {

// Gives null unless the first message of type 7 carries exactly one object and that object is a
// device, so it can serve as a wait condition.
const COXTDevice *toldDevice(const CClientConversation *client)
{
    const COXTMessage *added = client->first(7);
    return added && added->objectCount() == 1 ? objectCast<COXTDevice>(added->object(0)) : nullptr;
}

// A null device or another kind of connection info also yields an empty string, which lets rows
// without a password share the same comparisons.
QString unitPasswordOf(const COXTDevice *device)
{
    const auto *info = device ? objectCast<COXTAuthRequestConnectionInfo>(device->connectionInfo()) : nullptr;
    return info ? info->storedPassword() : QString();
}

} // namespace

void tst_ScopedBroadcasts::anAddedDeviceIsToldAsStored_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("unitPassword");
    QTest::newRow("model 14") << int(DeviceTypeKvt80Model14) << QString();
    QTest::newRow("video recorder with a unit password") << int(DeviceTypeVideoreg11) << QStringLiteral("unit-secret");
}

// Each audience hears of a new device as the project holds it, the unit
// password only those that may edit devices; telling them leaves the stored
// device whole.
void tst_ScopedBroadcasts::anAddedDeviceIsToldAsStored()
{
    QFETCH(int, deviceType);
    QFETCH(QString, unitPassword);
    COXTDevice *device = newDevice(deviceType, m_a);
    device->setDeviceName(QStringLiteral("Pad 7"));
    if (!unitPassword.isEmpty()) {
        auto *info = objectCast<COXTAuthRequestConnectionInfo>(device->connectionInfo());
        QVERIFY(info);
        info->setPassword(unitPassword);
    }
    const QUuid deviceGuid = device->objectGuid();
    m_admin->send(createAddDeviceMessage(device));
    OXT_TRY_VERIFY_WITH_TIMEOUT(toldDevice(m_admin) && toldDevice(m_crewA), kWaitMs);
    QByteArray stored;
    {
        // The stored device is turned to JSON under the read lock, so the comparisons below need
        // neither the lock nor the live object.
        QReadLocker locker(CServerSharedDataStorage::lock());
        const COXTDevice *kept = CDeviceTestBed::system()->device(deviceGuid);
        QVERIFY(kept);
        QCOMPARE(kept->deviceName(), QStringLiteral("Pad 7"));
        QCOMPARE(unitPasswordOf(kept), unitPassword);
        stored = objectToJson(kept);
    }
    // Admin may edit devices, so its copy must match the stored one in full, password included.
    QCOMPARE(objectToJson(toldDevice(m_admin)), stored);
    const COXTDevice *viewed = toldDevice(m_crewA);
    QCOMPARE(viewed->objectGuid(), deviceGuid);
    QCOMPARE(viewed->deviceName(), QStringLiteral("Pad 7"));
    QVERIFY(unitPasswordOf(viewed).isEmpty());
    // With "unit-secret" set, the stored JSON holds a password that crewA's copy lacks, so whole
    // copies are compared only in the row without one.
    if (unitPassword.isEmpty())
        QCOMPARE(objectToJson(viewed), stored);
    QTest::qWait(kQuietMs);
    QCOMPARE(m_crewB->countOf(7), 0);

    // The device the sessions were told of is the project's still.
    COXTMessage *rename = createChangeMessage(0x200000, OperationEditDeviceParameters);
    rename->appendObject(new COXTChangeInfo(deviceGuid, 21, 72, QStringLiteral("Pad 8")));
    m_admin->send(rename);
    // The change reaching crewA shows that the service has handled the rename, so the stored name
    // can be read next.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_crewA->countOf(4), 1, kWaitMs);
    QReadLocker locker(CServerSharedDataStorage::lock());
    const COXTDevice *kept = CDeviceTestBed::system()->device(deviceGuid);
    QVERIFY(kept);
    QCOMPARE(kept->deviceName(), QStringLiteral("Pad 8"));
    QCOMPARE(unitPasswordOf(kept), unitPassword);
}

// The current values of a polled instrument in A.
void tst_ScopedBroadcasts::liveValuesStayInScope()
{
    SSimulatedModel14 simulated;
    QVERIFY(simulated.listen());
    CKernelManager *kernels = CKernelManager::instance();
    // The kernel manager is a shared instance that outlives the bed, so the audience is cleared
    // below before cleanup() deletes the dispatcher.
    kernels->setDeviceAudience(*m_bed->dispatcher);
    COXTDevice *device = simulated.newPolledDevice(m_a);
    const QUuid deviceGuid = device->objectGuid();
    m_admin->send(createAddDeviceMessage(device));
    OXT_TRY_VERIFY_WITH_TIMEOUT(countChanges(m_admin, 40, 48) > 0 && countChanges(m_crewA, 40, 48) > 0,
                             kPollingWaitMs);
    // Polling is switched off and its kernels awaited, so that the empty lists checked at the end
    // cover the whole polling run.
    m_admin->send(createSetDeviceInterviewMessage(deviceGuid, false));
    QPointer<CBaseKernel> lastKernel;
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceKernelsOver(kernels, deviceGuid, lastKernel), kPollingWaitMs);
    kernels->clearDeviceAudience();
    QCOMPARE(receivedChanges(m_crewB).size(), 0);
    QCOMPARE(receivedChanges(m_lost).size(), 0);
}

QTEST_GUILESS_MAIN(tst_ScopedBroadcasts)
#include "tst_scopedbroadcasts.moc"
