// Adds whose object takes the GUID of something the real OXTService holds
// (a subdivision, a field, the system, the server settings, an account, a
// device), by every code that adds objects: each is refused with a note to
// its sender, nobody is told of it as added, and once the service has saved
// and read its configuration again the project is as it was.

#include "eventwait.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>
#include <memory>

#include "administratorsession.h"
#include "clientconversation.h"
#include "hangbound.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/serversettings.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "serviceprocess.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = 15000;

// The well's holder is a field.
constexpr quint8 kHolderIsField = 0;

enum EHeldGuid { HeldSubdivision, HeldField, HeldSystem, HeldSettings, HeldAccount, HeldDevice };

// A logged-in administrator with the project as its login answer gave it.
struct SAdministrator : SAdministratorSession
{
    bool login(quint16 port) { return SAdministratorSession::login(port, kWaitMs); }
};

// The project as the login answer shows it: the organisation and place
// trees, the devices, the accounts and the server settings.
QByteArray projectText(const SAdministrator &admin)
{
    QJsonArray devices;
    for (const COXTDevice *device : admin.system()->deviceHolder()->devices())
        devices.append(device->objectGuid().toString());
    QByteArray text = objectToJson(admin.system()->stuffHolder());
    text += objectToJson(admin.system()->geoObjectsHolder());
    text += QJsonDocument(devices).toJson(QJsonDocument::Compact);
    text += objectToJson(admin.accounts());
    text += objectToJson(admin.settings());
    return text;
}

} // namespace

class tst_AddedObjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void takenGuidIsRefused_data();
    void takenGuidIsRefused();
    void zeroSerialNumberIsRefused_data();
    void zeroSerialNumberIsRefused();
    void reloadedProjectIsUnchanged();

private:
    QUuid heldGuid(int held) const { return m_held.value(held); }
    // The add message of the code for a new object that takes the GUID.
    COXTMessage *addMessage(int code, const QUuid &guid) const;

    std::unique_ptr<CServiceProcess> m_service;
    SAdministrator m_admin;
    QHash<int, QUuid> m_held;
    QUuid m_subdivision;
    QUuid m_field;
    QByteArray m_projectBefore;
};

// A device, a field and an account of the administrator's own, then the
// project, saved and read again, as the refused adds must leave it.
void tst_AddedObjects::initTestCase()
{
    m_service = std::make_unique<CServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    {
        SAdministrator first;
        QVERIFY(first.login(m_service->clientsPort()));
        m_subdivision = first.system()->stuffHolder()->subdivisions().firstKey();
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(m_subdivision);
        device->afterDeserialize();
        first.conversation->send(createAddDeviceMessage(device));
        auto *field = new COXTField;
        field->setName(QStringLiteral("North"));
        first.conversation->send(createAddFieldMessage(field));
        auto *keeper = new COXTAccount;
        keeper->setLogin(QStringLiteral("keeper"));
        keeper->setPassword(QStringLiteral("kept"));
        first.conversation->send(createAddUserMessage(keeper));
        QVERIFY(OXTTest::waitFor([&] { return first.conversation->countOf(MsgAddUser) > 0; }, hangBound(kWaitMs)));
        QVERIFY(OXTTest::waitFor([&] { return first.conversation->countOf(MsgAddField) > 0; }, hangBound(kWaitMs)));
        QCOMPARE(first.conversation->countOf(MsgAddDevice), 1);
    }
    // The project as a reload gives it (an account read back gets its access table).
    QCOMPARE(m_service->stop(), 0);
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    QVERIFY(m_admin.login(m_service->clientsPort()));
    const COXTSystem *system = m_admin.system();
    QCOMPARE(system->geoObjectsHolder()->fields().size(), 1);
    QCOMPARE(system->deviceHolder()->devices().size(), 1);
    QVERIFY(m_admin.account(QStringLiteral("keeper")));
    m_field = system->geoObjectsHolder()->fields().firstKey();
    m_held = {{HeldSubdivision, m_subdivision},
              {HeldField, m_field},
              {HeldSystem, system->objectGuid()},
              {HeldSettings, m_admin.settings()->objectGuid()},
              {HeldAccount, m_admin.account(QStringLiteral("keeper"))->objectGuid()},
              {HeldDevice, system->deviceHolder()->devices().firstKey()}};
    m_projectBefore = projectText(m_admin);
}

void tst_AddedObjects::cleanupTestCase()
{
    m_admin.conversation.reset();
    if (m_service)
        QCOMPARE(m_service->stop(), 0);
}

COXTMessage *tst_AddedObjects::addMessage(int code, const QUuid &guid) const
{
    static int serial = 0;
    ++serial;
    const auto named = [&guid](auto *object) {
        object->setObjectGuid(guid);
        object->setName(QStringLiteral("taken %1").arg(serial));
        return object;
    };
    switch (code) {
    case MsgAddDevice: {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(m_subdivision);
        device->afterDeserialize();
        device->setObjectGuid(guid);
        return createAddDeviceMessage(device);
    }
    case MsgAddSubdivision: return createAddSubdivisionMessage(named(new COXTSubdivision), QUuid());
    case MsgAddBrigade: return createAddBrigadeMessage(named(new COXTBrigade), m_subdivision);
    case MsgAddWork: return createAddWorkMessage(named(new COXTWork), m_subdivision);
    case MsgAddField: return createAddFieldMessage(named(new COXTField));
    case MsgAddCluster: return createAddClusterMessage(named(new COXTCluster), m_field);
    case MsgAddWell: return createAddWellMessage(named(new COXTWell), m_field, kHolderIsField);
    case MsgAddUser: {
        auto *account = new COXTAccount;
        account->setObjectGuid(guid);
        account->setLogin(QStringLiteral("taken-%1").arg(serial));
        account->setPassword(QStringLiteral("password"));
        return createAddUserMessage(account);
    }
    default: return nullptr;
    }
}

void tst_AddedObjects::takenGuidIsRefused_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("held");
    const QList<QPair<int, const char *>> codes{
        {MsgAddDevice, "7 device"},       {MsgAddSubdivision, "15 subdivision"}, {MsgAddBrigade, "17 brigade"},
        {MsgAddWork, "19 work"},          {MsgAddField, "21 field"},             {MsgAddCluster, "23 cluster"},
        {MsgAddWell, "25 well"},          {MsgAddUser, "36 user"}};
    const QList<QPair<int, const char *>> held{{HeldSubdivision, "a subdivision"}, {HeldField, "a field"},
                                               {HeldSystem, "the system"},         {HeldSettings, "the server settings"},
                                               {HeldAccount, "an account"},        {HeldDevice, "a device"}};
    for (const auto &code : codes) {
        for (const auto &guid : held)
            QTest::addRow("%s with the GUID of %s", code.second, guid.second) << code.first << guid.first;
    }
}

// The sender gets a note saying why; neither it nor anyone else hears of the
// object as added.
void tst_AddedObjects::takenGuidIsRefused()
{
    QFETCH(int, code);
    QFETCH(int, held);
    CClientConversation &admin = *m_admin.conversation;
    const int notes = admin.countOf(MsgPopUpNote);
    const int added = admin.countOf(code);
    admin.send(addMessage(code, heldGuid(held)));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOf(MsgPopUpNote) > notes; }, hangBound(kWaitMs)));
    QString note;
    for (const COXTMessage *message : admin.received()) {
        if (message->messageType() == MsgPopUpNote)
            note = message->parameter<QString>(0);
    }
    // The service speaks the language of its translations: English without them.
    QVERIFY2(note.contains(QLatin1String("was not added")) || note.startsWith(QStringLiteral("Не добавлено: ")),
             qPrintable(note));
    // Answers come in the order of the requests: a later one finds nothing added before it.
    const int answered = admin.countOf(MsgComPorts);
    admin.send(createGetComPortsMessage(QUuid::createUuid()));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOf(MsgComPorts) > answered; }, hangBound(kWaitMs)));
    QCOMPARE(admin.countOf(code), added);
}

void tst_AddedObjects::zeroSerialNumberIsRefused_data()
{
    QTest::addColumn<bool>("withSerialObject");
    QTest::newRow("serial 0000000000000000") << true;
    QTest::newRow("no serial number at all") << false;
}

// An instrument on the KVT-80 TCP server told by serial number 0 is nobody's:
// it would never be matched, nor told from another such device.
void tst_AddedObjects::zeroSerialNumberIsRefused()
{
    QFETCH(bool, withSerialObject);
    CClientConversation &admin = *m_admin.conversation;
    const int notes = admin.countOf(MsgPopUpNote);
    const int added = admin.countOf(MsgAddDevice);
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(m_subdivision);
    auto *info = new COXTKVT80TcpConnectionInfo;
    info->setUseSerialNumber(true);
    if (withSerialObject)
        info->setSerialNumber(new COXTKVT80SerialNumber);
    device->setConnectionInfo(info);
    device->afterDeserialize();
    admin.send(createAddDeviceMessage(device));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOf(MsgPopUpNote) > notes; }, hangBound(kWaitMs)));
    QString note;
    for (const COXTMessage *message : admin.received()) {
        if (message->messageType() == MsgPopUpNote)
            note = message->parameter<QString>(0);
    }
    QVERIFY2(note.contains(QLatin1String("0000000000000000")), qPrintable(note));
    const int answered = admin.countOf(MsgComPorts);
    admin.send(createGetComPortsMessage(QUuid::createUuid()));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOf(MsgComPorts) > answered; }, hangBound(kWaitMs)));
    QCOMPARE(admin.countOf(MsgAddDevice), added);
}

// Stopped (which saves the configuration) and started again, the service
// holds the project it held before the adds.
void tst_AddedObjects::reloadedProjectIsUnchanged()
{
    m_admin.conversation.reset();
    QCOMPARE(m_service->stop(), 0);
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    QVERIFY(m_service->log().indexOf(QLatin1String("Create Default")) < 0);
    SAdministrator again;
    QVERIFY(again.login(m_service->clientsPort()));
    const QByteArray after = projectText(again);
    QCOMPARE(after, m_projectBefore);
}

QTEST_GUILESS_MAIN(tst_AddedObjects)
#include "tst_addedobjects.moc"
