#pragma once

// What the directory tests share: a service of their own with the manager
// logged in as its administrator, a second, raw client that sees what the
// service passes on to every client, the directory seeded through the
// service, and the steps that answer the modal dialogs the trees open.

#include "eventwait.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "hangbound.h"
#include "adminconnection.h"
#include "directories/directoryaccess.h"
#include "modalsteps.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "model/corefunctions.h"
#include "model/jsongraph.h"
#include "model/variantcodec.h"
#include "transport/interaction.h"
#include "model/account.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/changeinfo.h"
#include "model/messagecatalogue.h"
#include "model/stuff.h"
#include "model/geoobject.h"
#include "model/messagefactory.h"

namespace OXTTest {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
// How long a test waits to see that something does not come.
constexpr int kQuietMs = 400;

inline void typeInto(QWidget *dialog, const char *name, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(name));
    QVERIFY2(edit, name);
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

inline void clickButton(QWidget *dialog, const char *name)
{
    auto *button = dialog->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    button->click();
}

// One message the raw client received, read from its JSON text only: no
// object is built, so the mirror of the same process keeps every GUID.
struct SSeenMessage
{
    int code = 0;
    qint32 messageType = 0;
    int operation = 0;
    QList<QVariant> parameters;
    // The entries of the message's objects, in order.
    QList<QJsonObject> objects;

    QVariant property(int object, const char *key) const
    {
        const QJsonValue value = objects.value(object).value(QLatin1String(key));
        return value.toVariant();
    }
    // A variant-typed property (a change record's Value or AdditionalInfo).
    QVariant variantProperty(int object, const char *key) const
    {
        return OXTCore::variantFromBase64(objects.value(object).value(QLatin1String(key)).toString());
    }
};

// A client logged in as the service's administrator that keeps what the
// service sends to every client.
class CServiceObserver : public QObject
{
public:
    explicit CServiceObserver(quint16 port)
    {
        m_interaction = new OXTCore::CInteraction(&m_socket, this);
        connect(m_interaction, &OXTCore::CInteraction::signalCommandReceived, this,
                [this](const QUuid &, const QByteArray &data) { keep(data); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    ~CServiceObserver() override { m_socket.abort(); }

    bool login()
    {
        if (!m_socket.waitForConnected(kConnectMs))
            return false;
        OXTCore::COXTMessage *message = OXTCore::createLoginMessage(CServiceProcess::adminLogin(),
                                                                    OXTCore::sha1Hash(CServiceProcess::adminPassword()));
        m_interaction->sendCommand(OXTCore::objectToJson(message));
        delete message;
        const bool accepted = OXTTest::waitFor([this]() { return !ofCode(OXTCore::MsgLoginAccepted).isEmpty(); },
                                              kConnectMs);
        m_seen.clear();
        return accepted;
    }

    QList<SSeenMessage> ofCode(int code) const
    {
        QList<SSeenMessage> found;
        for (const SSeenMessage &message : m_seen) {
            if (message.code == code)
                found.append(message);
        }
        return found;
    }
    // The codes in the order they came, those of the listed codes only.
    QList<int> codesAmong(const QList<int> &codes) const
    {
        QList<int> found;
        for (const SSeenMessage &message : m_seen) {
            if (codes.contains(message.code))
                found.append(message.code);
        }
        return found;
    }
    bool waitFor(int code, int count = 1, int ms = kWaitMs)
    {
        return OXTTest::waitFor([&]() { return ofCode(code).size() >= count; }, ms);
    }
    void clear() { m_seen.clear(); }
    // Forgets what came so far, once everything the service had sent before
    // now has come: the service answers a link check after the notices it
    // queued for this client earlier, so a notice of another client's edit
    // that was still on its way is not taken for one that comes later.
    bool settleAndClear()
    {
        const auto answers = [this]() {
            return ofCode(OXTCore::MsgIdentifyClient).size() + ofCode(OXTCore::MsgClientIdentification).size();
        };
        const int before = answers();
        OXTCore::COXTMessage *check = OXTCore::createLinkCheckMessage();
        m_interaction->sendCommand(OXTCore::objectToJson(check));
        delete check;
        const bool answered = OXTTest::waitFor([&]() { return answers() > before; }, kWaitMs);
        m_seen.clear();
        return answered;
    }

private:
    void keep(const QByteArray &data)
    {
        const QJsonArray entries = QJsonDocument::fromJson(data).array();
        QHash<QString, QJsonObject> byGuid;
        QJsonObject root;
        for (const QJsonValue &entry : entries) {
            const QJsonObject object = entry.toObject();
            byGuid.insert(object.value(QLatin1String("ObjectGuid")).toString(), object);
            if (object.value(QLatin1String("RootObject")).toBool())
                root = object;
        }
        SSeenMessage seen;
        seen.messageType = root.value(QLatin1String("MessageType")).toInt();
        seen.code = seen.messageType & OXTCore::MessageCodeMask;
        seen.operation = root.value(QLatin1String("Operation")).toInt();
        for (const QJsonValue &parameter : root.value(QLatin1String("Parameters")).toArray())
            seen.parameters.append(OXTCore::variantFromBase64(parameter.toObject().value(QLatin1String("Value")).toString()));
        for (const QJsonValue &object : root.value(QLatin1String("Objects")).toArray())
            seen.objects.append(byGuid.value(object.toObject().value(QLatin1String("Value")).toString()));
        m_seen.append(seen);
    }

    QTcpSocket m_socket;
    OXTCore::CInteraction *m_interaction = nullptr;
    QList<SSeenMessage> m_seen;
};

inline QUuid topSubdivisionOf(OXTClient::CClientConnection *connection)
{
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    if (!mirror.storage() || mirror.storage()->system()->stuffHolder()->subdivisions().isEmpty())
        return QUuid();
    return mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
}

// Sends the message and waits for the holder's signal naming the GUID in
// its second argument; the GUID, or null when it did not come.
template <typename Signal>
QUuid sendAndWait(OXTClient::CClientConnection *connection, OXTCore::COXTMessage *message, Signal signal,
                  const QUuid &guid)
{
    QSignalSpy spy(OXTClient::CClientConnectionHolder::instance(), signal);
    connection->sendMessage(message);
    delete message;
    const bool arrived = OXTTest::waitFor(
        [&]() {
            for (const QList<QVariant> &arguments : qAsConst(spy)) {
                if (arguments.value(1).toUuid() == guid)
                    return true;
            }
            return false;
        },
        kWaitMs);
    return arrived ? guid : QUuid();
}

inline QUuid addSubdivision(OXTClient::CClientConnection *connection, const QString &name, const QUuid &parent)
{
    auto *subdivision = OXTGui::newOutgoingObject<OXTCore::COXTSubdivision>();
    subdivision->setName(name);
    const QUuid guid = subdivision->objectGuid();
    return sendAndWait(connection, OXTCore::createAddSubdivisionMessage(subdivision, parent),
                       &OXTClient::CClientConnectionHolder::signalConnectionAddedSubdivision, guid);
}

inline QUuid addBrigade(OXTClient::CClientConnection *connection, const QUuid &subdivision, const QString &name,
                        const QString &code, const QString &number)
{
    auto *brigade = OXTGui::newOutgoingObject<OXTCore::COXTBrigade>();
    brigade->setName(name);
    brigade->setCode(code);
    brigade->setNumber(number);
    const QUuid guid = brigade->objectGuid();
    return sendAndWait(connection, OXTCore::createAddBrigadeMessage(brigade, subdivision),
                       &OXTClient::CClientConnectionHolder::signalConnectionAddedBrigade, guid);
}

inline QUuid addWork(OXTClient::CClientConnection *connection, const QUuid &subdivision, const QString &name,
                     const QString &code, quint32 minutes)
{
    auto *work = OXTGui::newOutgoingObject<OXTCore::COXTWork>();
    work->setName(name);
    work->setCode(code);
    work->setStandartTime(minutes);
    const QUuid guid = work->objectGuid();
    return sendAndWait(connection, OXTCore::createAddWorkMessage(work, subdivision),
                       &OXTClient::CClientConnectionHolder::signalConnectionAddedWork, guid);
}

inline bool removeSubdivision(OXTClient::CClientConnection *connection, const QUuid &guid, const QUuid &parent)
{
    return !sendAndWait(connection, OXTCore::createRemoveSubdivisionMessage(guid, parent),
                        &OXTClient::CClientConnectionHolder::signalConnectionRemovedSubdivision, guid)
                .isNull();
}

// Adds a device of the type to the subdivision through the service: its
// serial words (Serial, Release, Number, Model) when it is an instrument,
// its name and description. Its GUID once the mirror has it, else null.
inline QUuid addDevice(OXTClient::CClientConnection *connection, const QUuid &subdivision, int deviceType,
                       const QList<quint16> &serialWords, const QString &name, const QString &description)
{
    auto *device = OXTGui::newOutgoingObject<OXTCore::COXTDevice>();
    device->setDeviceType(deviceType);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    device->setDeviceName(name);
    device->setDeviceDescription(description);
    auto *state = OXTCore::objectCast<OXTCore::COXTKVT80DeviceState>(device->deviceState());
    if (state && state->serialNumber() && serialWords.size() == 4) {
        state->serialNumber()->setSerial(serialWords.at(0));
        state->serialNumber()->setRelease(serialWords.at(1));
        state->serialNumber()->setNumber(serialWords.at(2));
        state->serialNumber()->setModel(serialWords.at(3));
    }
    const QUuid guid = device->objectGuid();
    return sendAndWait(connection, OXTCore::createAddDeviceMessage(device),
                       &OXTClient::CClientConnectionHolder::signalConnectionAddedDevice, guid);
}

// A geo-object of the type with its name, code and points, ready to send.
template <class T>
T *newGeoObject(const QString &name, const QString &code, const QList<QPointF> &points = {})
{
    T *object = OXTGui::newOutgoingObject<T>();
    object->setName(name);
    object->setCode(code);
    object->setCoordinates(points);
    return object;
}

inline QUuid addField(OXTClient::CClientConnection *connection, const QString &name, const QString &code,
                      const QList<QPointF> &points = {})
{
    auto *field = newGeoObject<OXTCore::COXTField>(name, code, points);
    const QUuid guid = field->objectGuid();
    return sendAndWait(connection, OXTCore::createAddFieldMessage(field),
                       &OXTClient::CClientConnectionHolder::signalConnectionAddedField, guid);
}

// A null field makes a free cluster.
inline QUuid addCluster(OXTClient::CClientConnection *connection, const QUuid &field, const QString &name,
                        const QString &code, const QList<QPointF> &points = {})
{
    auto *cluster = newGeoObject<OXTCore::COXTCluster>(name, code, points);
    const QUuid guid = cluster->objectGuid();
    return sendAndWait(connection, OXTCore::createAddClusterMessage(cluster, field),
                       &OXTClient::CClientConnectionHolder::signalConnectionAddedCluster, guid);
}

// The holder kind is 0 for a field (or none) and 1 for a cluster.
inline QUuid addWell(OXTClient::CClientConnection *connection, const QUuid &holder, quint8 holderKind,
                     const QString &name, const QString &code, const QList<QPointF> &points = {})
{
    auto *well = newGeoObject<OXTCore::COXTWell>(name, code, points);
    const QUuid guid = well->objectGuid();
    return sendAndWait(connection, OXTCore::createAddWellMessage(well, holder, holderKind),
                       &OXTClient::CClientConnectionHolder::signalConnectionAddedWell, guid);
}

// A double click on the cell, as the operator makes it.
inline void doubleClickCell(QAbstractItemView *view, const QModelIndex &cell)
{
    view->scrollTo(cell);
    const QPoint point = view->visualRect(cell).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

// The texts of the menu's visible entries, "-" for a separator.
inline QStringList visibleEntries(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (action->isVisible())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// The service of a test, with the manager logged in as its administrator and
// an observer beside it.
struct SDirectoryService
{
    QTemporaryDir appData;
    CServiceProcess *service = nullptr;
    OXTClient::CClientConnection *connection = nullptr;
    CServiceObserver *observer = nullptr;

    bool start(bool observed)
    {
        qputenv("APPDATA", appData.path().toUtf8());
        service = new CServiceProcess;
        if (!service->start()) {
            qWarning("%s", qPrintable(service->log()));
            return false;
        }
        connection = connectAsAdministrator(*service, QStringLiteral("Service"), kConnectMs);
        if (!connection)
            return false;
        if (observed) {
            observer = new CServiceObserver(service->clientsPort());
            return observer->login();
        }
        return true;
    }
    void stop()
    {
        delete observer;
        observer = nullptr;
        OXTClient::CClientConnectionHolder::destroyInstance();
        if (service)
            service->stop();
        delete service;
        service = nullptr;
    }
};

// What every test's cleanup() does: no step and no dialog outlives it.
inline void closeModalSteps()
{
    qDeleteAll(pendingSteps()->children());
    while (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
}

} // namespace OXTTest
