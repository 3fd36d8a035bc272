/*
 * Checks that the stored password of a device unit goes out only to an account with the right to
 * edit device parameters. accountWith() builds accounts with or without that right, and
 * unitPasswords() gathers what a system still stores, so the tests can compare the passwords
 * before and after blanking or preparing a view. The same question is then asked by conversation
 * GUID through the account registry, and single change records are sorted into password changes
 * and others. The registry is shared by the process, so cleanup() destroys it after each test.
 */
#include "devicefixture.h"

#include "model/account.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/deviceview.h"
#include "model/interactionaccountregistry.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

namespace {

// Browsing the archive is granted in both cases, so an account without the edit right still has a
// table with a right in it, and a refusal comes from the edit entry. The caller owns the result.
COXTCurrentAccount *accountWith(bool mayEditDevices)
{
    auto *account = new COXTCurrentAccount;
    account->setAccountType(3);
    auto *table = COXTAccessTable::createNoAccessTable();
    table->setValues({{OperationEditDeviceParameters, mayEditDevices}, {OperationBrowseArchive, true}});
    account->setAccessTable(table);
    return account;
}

// Sorted, so the comparison does not hang on the order of the devices. Devices without a login
// class as connection info add nothing.
QStringList unitPasswords(const COXTSystem *system)
{
    QStringList passwords;
    for (const COXTDevice *device : system->deviceHolder()->devices()) {
        if (auto *info = objectCast<COXTAuthRequestConnectionInfo>(device->connectionInfo()))
            passwords << info->storedPassword();
    }
    passwords.sort();
    return passwords;
}

} // namespace

class tst_DeviceView : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CInteractionAccountRegistry::destroy(); }

    void blanksEveryUnitPassword();
    void viewForAccount_data();
    void viewForAccount();
    void viewForInteraction();
    void defaultLoginStillWorks();
    void passwordChangeRecords_data();
    void passwordChangeRecords();
};

void tst_DeviceView::blanksEveryUnitPassword()
{
    QScopedPointer<COXTSystem> view(buildProject(1));
    QCOMPARE(unitPasswords(view.data()), (QStringList{"api-secret", "unit-secret"}));
    blankDeviceUnitPasswords(view.data());
    QCOMPARE(unitPasswords(view.data()), (QStringList{"", ""}));
    // The written text is searched too: a password could still leave by another field when
    // storedPassword() is empty.
    const QByteArray written = objectToJson(view.data());
    QVERIFY(!written.contains("unit-secret"));
    QVERIFY(!written.contains("api-secret"));
    // Everything else of the login stays.
    for (const COXTDevice *device : view->deviceHolder()->devices()) {
        if (auto *ssh = objectCast<COXTSSHConnectionInfo>(device->connectionInfo())) {
            QCOMPARE(ssh->storedUser(), QStringLiteral("unit"));
            QCOMPARE(ssh->hostAddress(), QStringLiteral("10.0.0.10"));
        }
    }
}

void tst_DeviceView::viewForAccount_data()
{
    QTest::addColumn<int>("account");  // 0 none, 1 without the right, 2 with it
    QTest::addColumn<bool>("keeps");
    QTest::newRow("no account") << 0 << false;
    QTest::newRow("without the device-edit right") << 1 << false;
    QTest::newRow("with the device-edit right") << 2 << true;
}

void tst_DeviceView::viewForAccount()
{
    QFETCH(int, account);
    QFETCH(bool, keeps);
    // 0 gives a null account, which must be treated like one without the right; 1 and 2 differ
    // only in the edit right.
    QScopedPointer<COXTCurrentAccount> current(account ? accountWith(account == 2) : nullptr);
    QScopedPointer<COXTSystem> view(buildProject(1));
    prepareDeviceViewFor(view.data(), current.data());
    QCOMPARE(unitPasswords(view.data()).contains("unit-secret"), keeps);

    // The overload for a single device has to decide as the one for a whole system does.
    QScopedPointer<COXTDevice> device(fullDevice(DeviceTypeVideoreg11, 0));
    prepareDeviceViewFor(device.data(), current.data());
    auto *api = objectCast<COXTAPIConnectionInfo>(device->connectionInfo());
    QCOMPARE(api->storedPassword().isEmpty(), !keeps);
}

void tst_DeviceView::viewForInteraction()
{
    const QUuid editor = QUuid::createUuid();
    const QUuid viewer = QUuid::createUuid();
    CInteractionAccountRegistry::instance()->insert(editor, accountWith(true));
    CInteractionAccountRegistry::instance()->insert(viewer, accountWith(false));
    QVERIFY(mayReceiveDeviceUnitPasswords(editor));
    QVERIFY(!mayReceiveDeviceUnitPasswords(viewer));
    QVERIFY(!mayReceiveDeviceUnitPasswords(QUuid::createUuid()));
}

void tst_DeviceView::defaultLoginStillWorks()
{
    // A unit on its default login needs no stored password: the view still names it.
    COXTDevice device;
    auto *info = new COXTSSHConnectionInfo;
    info->setDefaultAuthSettings(true);
    info->setPassword("own");
    // The test keeps using info after this, so blanking has to change the connection info in place
    // and not replace it.
    device.setConnectionInfo(info);
    blankDeviceUnitPasswords(&device);
    QVERIFY(info->storedPassword().isEmpty());
    QVERIFY(info->defaultAuthSettings());
}

void tst_DeviceView::passwordChangeRecords_data()
{
    QTest::addColumn<int>("declaring");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("targetIsLogin");
    QTest::addColumn<bool>("isPassword");
    QTest::newRow("login class, Password") << 96 << 40 << true << true;
    QTest::newRow("SSH class, Password") << 94 << 40 << true << true;
    QTest::newRow("login class, User") << 96 << 36 << true << false;
    // The record names class 1, yet its target is a login object, so it still counts. The next row
    // has the same id 40 on an object that is no login and does not count: the id alone decides
    // nothing.
    QTest::newRow("wrong class named, login object") << 1 << 40 << true << true;
    QTest::newRow("id 40 of another class") << 53 << 40 << false << false;
}

void tst_DeviceView::passwordChangeRecords()
{
    QFETCH(int, declaring);
    QFETCH(int, offset);
    QFETCH(bool, targetIsLogin);
    QFETCH(bool, isPassword);
    QScopedPointer<COXTObject> target(targetIsLogin ? static_cast<COXTObject *>(new COXTAPIConnectionInfo)
                                                    : static_cast<COXTObject *>(new COXTKVT80BaseKernelInfo));
    // The record carries the target's GUID and no pointer, so the target has to stay alive during
    // the check.
    COXTChangeInfo change(target->objectGuid(), declaring, offset, QStringLiteral("x"));
    QCOMPARE(isDeviceUnitPasswordChange(&change), isPassword);
    QVERIFY(!isDeviceUnitPasswordChange(nullptr));
}

QTEST_GUILESS_MAIN(tst_DeviceView)
#include "tst_deviceview.moc"
