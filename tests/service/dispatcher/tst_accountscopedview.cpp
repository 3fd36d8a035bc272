/*
 * Checks the copy of a system and its accounts that buildAccountView makes for one subdivision:
 * how much of the live data it holds, and that the live data is intact once the copy is released.
 * For each test or data row init builds a small world with devices and accounts in the top
 * subdivision, in a leaf below it and in none; cleanup deletes it. The tests compare a view with
 * the counts this gives and hand it back through releaseAccountView. The last test takes the same
 * copy in steps, through CAccountViewCopy, and changes the devices in between.
 */
#include <QtTest>

#include "dispatcher/accountscopedview.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/device.h"
#include "model/devicecandidate.h"
#include "model/objectregistry.h"
#include "model/stuff.h"
#include "model/system.h"

using namespace OXTCore;
using namespace OXTServer;

class tst_AccountScopedView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void view_data();
    void view();
    void passwordsAreBlank();
    void liveObjectsStayAfterTheViewGoes();
    void noViewWithoutHolders();
    void devicesAreCopiedAsTheyAreAtTheirTurn();

private:
    COXTAccount *addAccount(const QUuid &subdivision);
    COXTDevice *addDevice(const QUuid &subdivision);

    COXTAccountHolder *m_accounts = nullptr;
    COXTSystem *m_system = nullptr;
    COXTSubdivision *m_top = nullptr;
    COXTSubdivision *m_leaf = nullptr;
};

COXTAccount *tst_AccountScopedView::addAccount(const QUuid &subdivision)
{
    COXTAccount *account = COXTAccount::create(QStringLiteral("a"), QStringLiteral("stored-hash"), AccountTypeCustom,
                                               COXTAccessTable::createNoAccessTable(), subdivision, QString());
    m_accounts->insertUserDefinedAccount(account);
    return account;
}

COXTDevice *tst_AccountScopedView::addDevice(const QUuid &subdivision)
{
    auto *device = new COXTDevice;
    device->setSubDivisionGuid(subdivision);
    m_system->deviceHolder()->insertDevice(device);
    return device;
}

void tst_AccountScopedView::init()
{
    m_accounts = new COXTAccountHolder;
    m_system = COXTSystem::createDefault();
    m_top = m_system->stuffHolder()->subdivisions().first();
    m_leaf = new COXTSubdivision;
    // The leaf hangs below m_top and so is not top-level itself: the system has two top-level
    // subdivisions, m_top and the one inserted next.
    m_top->insertSubdivision(m_leaf);
    m_system->stuffHolder()->insertSubdivision(new COXTSubdivision);
    // The candidate is given no subdivision, and view() expects it in the copy whatever the scope,
    // even when the subdivision is gone.
    m_system->deviceHolder()->insertDeviceCandidate(new COXTKVT80DeviceCandidate);
    addAccount(m_top->objectGuid());
    addAccount(m_leaf->objectGuid());
    // With a null subdivision this account, like the last device below, turns up just in the
    // unscoped view: three of each there, two for the top.
    addAccount(QUuid());
    addDevice(m_top->objectGuid());
    addDevice(m_leaf->objectGuid());
    addDevice(QUuid());
}

void tst_AccountScopedView::cleanup()
{
    delete m_accounts;
    delete m_system;
}

void tst_AccountScopedView::view_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<int>("topLevel");
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("accounts");
    QTest::newRow("no subdivision: everything") << "none" << 2 << 3 << 3;
    QTest::newRow("leaf subdivision") << "leaf" << 1 << 1 << 1;
    // Top and leaf together give two devices and two accounts, but the leaf stays nested, so the
    // copy has one top-level subdivision.
    QTest::newRow("top subdivision with its subtree") << "top" << 1 << 2 << 2;
    // An identifier that no subdivision has yields an empty copy, not a missing one: view() still
    // demands the system and the account holder.
    QTest::newRow("subdivision gone: nothing") << "gone" << 0 << 0 << 0;
}

void tst_AccountScopedView::view()
{
    QFETCH(QString, scope);
    QFETCH(int, topLevel);
    QFETCH(int, devices);
    QFETCH(int, accounts);
    const QUuid guid = scope == QLatin1String("leaf") ? m_leaf->objectGuid()
                     : scope == QLatin1String("top")  ? m_top->objectGuid()
                     : scope == QLatin1String("gone") ? QUuid::createUuid()
                                                      : QUuid();
    SAccountView view = buildAccountView(m_accounts, m_system, guid, nullptr);
    QVERIFY(view.system && view.accountHolder);
    QCOMPARE(view.system->objectGuid(), m_system->objectGuid());
    QCOMPARE(view.accountHolder->objectGuid(), m_accounts->objectGuid());
    QCOMPARE(view.system->stuffHolder()->subdivisions().size(), topLevel);
    // With the leaf as scope its parent is left out, and the leaf itself moves up to the top level
    // of the copy.
    if (scope == QLatin1String("leaf"))
        QCOMPARE(view.system->stuffHolder()->subdivisions().firstKey(), m_leaf->objectGuid());
    QCOMPARE(view.system->deviceHolder()->devices().size(), devices);
    QCOMPARE(view.system->deviceHolder()->kvt80DeviceCandidates().size(), 1);
    QCOMPARE(view.accountHolder->userDefinedAccounts().size(), accounts);
    QVERIFY(view.system->geoObjectsHolder());
    releaseAccountView(view);
}

void tst_AccountScopedView::passwordsAreBlank()
{
    SAccountView view = buildAccountView(m_accounts, m_system, QUuid(), nullptr);
    for (COXTAccount *account : view.accountHolder->userDefinedAccounts())
        QVERIFY(account->password().isEmpty());
    // Blanking must touch the copies alone; the live accounts keep their stored hash.
    for (COXTAccount *account : m_accounts->userDefinedAccounts())
        QCOMPARE(account->password(), QStringLiteral("stored-hash"));
    releaseAccountView(view);
}

void tst_AccountScopedView::liveObjectsStayAfterTheViewGoes()
{
    SAccountView view = buildAccountView(m_accounts, m_system, m_leaf->objectGuid(), nullptr);
    releaseAccountView(view);
    QCOMPARE(m_system->deviceHolder()->devices().size(), 3);
    QCOMPARE(m_top->subdivisions().size(), 1);
    // Copy and original share an identifier, so releasing the copy could take the live object's
    // registry entry with it. The lookup must give the live pointer itself.
    QCOMPARE(CObjectRegistry::instance()->object(m_leaf->objectGuid()), static_cast<COXTObject *>(m_leaf));
    for (COXTDevice *device : m_system->deviceHolder()->devices())
        QCOMPARE(CObjectRegistry::instance()->object(device->objectGuid()), static_cast<COXTObject *>(device));
}

void tst_AccountScopedView::noViewWithoutHolders()
{
    // A system made without createDefault gives no view: both pointers stay null, so there is
    // nothing to release.
    auto *bare = new COXTSystem;
    SAccountView view = buildAccountView(m_accounts, bare, QUuid(), nullptr);
    QVERIFY(!view.system && !view.accountHolder);
    delete bare;
}


// The devices are put aside by the first copy and copied in their turn: one
// removed meanwhile is left out, one changed goes as it is then, one added
// after the first copy is not in the view (its change record follows).
void tst_AccountScopedView::devicesAreCopiedAsTheyAreAtTheirTurn()
{
    const QList<COXTDevice *> devices = m_system->deviceHolder()->devices().values();
    QCOMPARE(devices.size(), 3);
    CAccountViewCopy copy(m_accounts, m_system, QUuid(), nullptr);
    QVERIFY(copy.isValid());
    // Taken before the deletion, since devices.at(0) points to freed memory after the next line.
    const QUuid removed = devices.at(0)->objectGuid();
    delete m_system->deviceHolder()->takeDevice(removed);
    devices.at(1)->setDeviceType(7);
    const QUuid added = addDevice(QUuid())->objectGuid();
    copy.copyDevices();
    SAccountView view = copy.build();
    QVERIFY(view.system);
    // This reference leads into the view, so it must not be used after releaseAccountView.
    const QMap<QUuid, COXTDevice *> &seen = view.system->deviceHolder()->devices();
    // Three devices at the first copy less the removed one make two; the added one does not raise
    // the count.
    QCOMPARE(seen.size(), 2);
    QVERIFY(!seen.contains(removed));
    QVERIFY(!seen.contains(added));
    QVERIFY(seen.value(devices.at(1)->objectGuid()));
    QCOMPARE(seen.value(devices.at(1)->objectGuid())->deviceType(), 7);
    QVERIFY(seen.value(devices.at(2)->objectGuid()));
    releaseAccountView(view);
}
// The class is declared in this source, so its moc output has to be included here, after the
// declaration.
QTEST_GUILESS_MAIN(tst_AccountScopedView)
#include "tst_accountscopedview.moc"
