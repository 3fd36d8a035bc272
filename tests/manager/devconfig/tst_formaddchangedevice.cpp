/*
 * Drives the add/change device dialog against a real service process: the tests work its widgets
 * as an operator would, send the message it builds and read the device back from the connection's
 * mirror. One service and one connection are set up before the first test and shared by all of
 * them. A typical test picks the kinds with choose(), accepts and sends with send(), and compares
 * what stored() copies out of the mirror. Devices added by one test stay in the service for the
 * next ones, so the tests use different hosts, serial numbers and ports to keep clear of the
 * duplicate check.
 */
#include "eventwait.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <memory>

#include "hangbound.h"
#include "adminconnection.h"
#include "devconfig/formaddchangedevice.h"
#include "devconfig/parameterswidgets.h"
#include "modalsteps.h"
#include "model/archivestate.h"
#include "model/changeinfo.h"
#include "model/devicetypes.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "passwordprotector.h"
#include "serviceprocess.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTTest::child;

namespace {

// Both limits take the shared hang bound, so they cap a wait that got stuck and say nothing about
// how fast the service should be.
constexpr int kConnectMs = OXTTest::kHangMs;
constexpr int kWaitMs = OXTTest::kHangMs;

// What the mirror holds of a device once the service has broadcast it.
struct SStored
{
    // Stays false when the device or its connection, kernel or interview part is missing from the
    // mirror; the other fields then hold only their defaults.
    bool found = false;
    int deviceType = 0;
    int connectionClass = 0;
    int kernelClass = 0;
    int archiveClass = 0;
    // In milliseconds, as the model keeps it, while the dialog's spin box takes seconds: 7 typed
    // there is read back as 7000.
    quint32 kernelTimeout = 0;
    quint32 attempts = 0;
    quint32 interviewTimeout = 0;
    // Stays 0 when the kernel info is not a COXTKVT80BaseKernelInfo.
    quint32 netAddress = 0;
    // Upper-case hex digits, or empty when the connection kind carries no serial number.
    QString serial;
    // Filled from the TCP or from the login connection info, whichever the device has; empty for
    // other kinds.
    QString host;
    QString portName;
    QUuid subdivision;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and takes a test's rows from the
// slot of the same name ending in _data.
class TestFormAddChangeDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs after each test and each data row. Steps that a failed test left waiting are deleted
    // here, so that they cannot answer a box or a dialog of the next one.
    void cleanup() { qDeleteAll(OXTTest::pendingSteps()->children()); }

    void addModeOffersTheKinds();
    void addDeviceIsStored_data();
    void addDeviceIsStored();
    void comDeviceOverPty();
    void duplicateIsRefused();
    void zeroSerialIsRefusedForEveryKind_data();
    void zeroSerialIsRefusedForEveryKind();
    void candidatePreselectsTheKinds();
    void changeSendsOnlyChanges();

private:
    QUuid send(CFormAddChangeDevice &dialog);
    SStored stored(const QUuid &deviceGuid) const;
    void choose(CFormAddChangeDevice &dialog, int deviceType, int connectionType);

    // Serves as APPDATA for the run and is removed together with the test object, after
    // cleanupTestCase has stopped the service.
    QTemporaryDir m_appData;
    // Owned by the test: created in initTestCase once the environment is set, deleted in
    // cleanupTestCase.
    CServiceProcess *m_service = nullptr;
    // Not deleted by the test; cleanupTestCase destroys the connection holder instead, and the
    // pointer must not be used after that.
    CClientConnection *m_connection = nullptr;
};

// The order matters: the environment is changed and the password keys are forgotten before the
// service and the connection come up, so that both start from the temporary APPDATA. If a check
// fails here, Qt Test skips the tests but still calls cleanupTestCase.
void TestFormAddChangeDevice::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Field server"), kConnectMs);
    QVERIFY(m_connection);
}

void TestFormAddChangeDevice::cleanupTestCase()
{
    // The connections go first, while the service at their other end is still running.
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
}

// Selects both kinds by the data value of the combo box entries, not by their text or position. A
// value that is not offered gives index -1, which clears the selection without failing here, so a
// caller notices it only in its later checks.
void TestFormAddChangeDevice::choose(CFormAddChangeDevice &dialog, int deviceType, int connectionType)
{
    auto *types = child<QComboBox>(&dialog, "comboBoxDeviceType");
    types->setCurrentIndex(types->findData(deviceType));
    // The device type has to be set before this list is searched, because the list depends on it:
    // type 2 offers four connection types, type 6 only one.
    auto *connections = child<QComboBox>(&dialog, "comboBoxConnectionType");
    connections->setCurrentIndex(connections->findData(connectionType));
}

// Accepts the dialog as the operator does and sends what it built; the GUID
// of the added device once the service broadcast it.
QUuid TestFormAddChangeDevice::send(CFormAddChangeDevice &dialog)
{
    // The spy exists before the message goes out, so a quick broadcast cannot be missed.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    QPushButton *ok = child<QPushButton>(&dialog, "pushButtonOK");
    // A click on a disabled button would do nothing. This and each later failure return a null
    // GUID, which is what callers check for.
    if (!ok->isEnabled())
        return QUuid();
    // The click is handled before mouseClick returns, so the result can be read right after it. A
    // dialog that refused its input still has the result Rejected.
    QTest::mouseClick(ok, Qt::LeftButton);
    if (dialog.result() != QDialog::Accepted)
        return QUuid();
    // createMessage hands the message over to the caller. It stays owned here while sendMessage
    // works with the bare pointer, and is freed on every way out.
    std::unique_ptr<COXTMessage> message(dialog.createMessage());
    if (!message || message->messageType() != 0x200007 || message->operation() != 10 || message->objects().size() != 1)
        return QUuid();
    // The dialog has already given the new device its GUID and the service keeps it, so the
    // broadcast can be recognised by it.
    const QUuid guid = message->objects().first()->objectGuid();
    CClientConnectionHolder::instance()->getConnection(dialog.getServerConnectionGuid())->sendMessage(message.get());
    // The second signal argument is the device's GUID; comparing it keeps the addition of some
    // other device from ending the wait.
    if (!OXTTest::waitFor([&] { return !added.isEmpty() && added.last().at(1).toUuid() == guid; }, kWaitMs))
        return QUuid();
    return guid;
}

// Copies plain values out of the mirror, so that callers can compare them after the lock is gone
// and no pointer into the mirror leaves the method. Call it only after the broadcast has arrived,
// as send() makes sure.
SStored TestFormAddChangeDevice::stored(const QUuid &deviceGuid) const
{
    SStored result;
    // The read lock lasts until the method returns and so covers each pointer taken below. The
    // mirror is found by interactionGuid(), while the dialogs are given the connection's guid().
    CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
    COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    COXTDevice *device = system ? system->device(deviceGuid) : nullptr;
    if (!device || !device->connectionInfo() || !device->kernelInfo() || !device->interviewInfo())
        return result;
    result.found = true;
    result.deviceType = device->deviceType();
    result.connectionClass = device->connectionInfo()->classId();
    result.kernelClass = device->kernelInfo()->classId();
    result.archiveClass = device->archiveState() ? device->archiveState()->classId() : 0;
    result.kernelTimeout = device->kernelInfo()->timeout();
    result.attempts = device->kernelInfo()->sendAttempt();
    result.interviewTimeout = device->interviewInfo()->timeout();
    // objectCast gives null for an object of another class, so each of these casts fills its field
    // only where it applies and leaves the default elsewhere.
    if (const auto *kernel = objectCast<COXTKVT80BaseKernelInfo>(device->kernelInfo()))
        result.netAddress = kernel->netAddress();
    if (const auto *tcp = objectCast<COXTTcpConnectionInfo>(device->connectionInfo()))
        result.host = tcp->hostAddress();
    if (const auto *kvt80 = objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo()))
        result.serial = kvt80->serialNumber() ? kvt80->serialNumber()->toUpperHex() : QString();
    if (const auto *login = objectCast<COXTAuthRequestConnectionInfo>(device->connectionInfo()))
        result.host = login->hostAddress();
    if (const auto *com = objectCast<COXTComConnectionInfo>(device->connectionInfo()))
        result.portName = com->portName();
    result.subdivision = device->subDivisionGuid();
    return result;
}

// Two null GUIDs open the dialog for adding. One dialog is then taken through three states, the
// opening one, COM and video, and the parameter widget and the limits of each are checked.
void TestFormAddChangeDevice::addModeOffersTheKinds()
{
    CFormAddChangeDevice dialog{QUuid(), QUuid()};
    dialog.show();
    auto *types = child<QComboBox>(&dialog, "comboBoxDeviceType");
    QStringList kinds;
    for (int i = 0; i < types->count(); ++i)
        kinds << QString::number(types->itemData(i).toInt());
    // Sorting takes the order of the entries out of the comparison; only the set of kinds counts.
    kinds.sort();
    QCOMPARE(kinds, (QStringList{"1", "2", "4", "6"}));
    QCOMPARE(types->currentData().toInt(), 2);
    auto *connections = child<QComboBox>(&dialog, "comboBoxConnectionType");
    QCOMPARE(connections->currentData().toInt(), 5);
    QCOMPARE(connections->count(), 4);
    QVERIFY(dialog.findChild<CTcpThroughReceiverParametersWidget *>());
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxServerConnection")->currentText(), QStringLiteral("Field server"));
    QVERIFY(child<QPushButton>(&dialog, "pushButtonOK")->isEnabled());
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    // Gives pending layout and paint events a chance to run before the picture is taken.
    QTest::qWait(50);
    OXTTest::keepPicture(&dialog, QStringLiteral("formaddchangedevice-model14-tcp"));

    // Model 14 over COM: OK waits for the service's port list.
    choose(dialog, 2, 1);
    QVERIFY(dialog.findChild<CComParametersWidget *>());
    // Checked straight after the switch, before the wait below gives the service's answer time to
    // arrive.
    QVERIFY(!child<QPushButton>(&dialog, "pushButtonOK")->isEnabled());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!dialog.isWaiting(), kWaitMs);
    QTest::qWait(50);
    OXTTest::keepPicture(&dialog, QStringLiteral("formaddchangedevice-model14-com"));

    // The video recorder: login widget, its own timings, no geo tab.
    child<QSpinBox>(&dialog, "spinBoxInterviewTimeout")->setValue(120);
    choose(dialog, 6, 7);
    QVERIFY(dialog.findChild<CAuthRequestParametersWidget *>());
    // After the switch the waiting time reads 5 and the attempts 1, while the interview timeout of
    // 120 entered before the switch is kept.
    QCOMPARE(child<QSpinBox>(&dialog, "spinBoxWaitAnswerTimeout")->value(), 5);
    QCOMPARE(child<QSpinBox>(&dialog, "spinBoxAttemptsOfResendData")->value(), 1);
    QCOMPARE(child<QSpinBox>(&dialog, "spinBoxInterviewTimeout")->value(), 120);
    QVERIFY(!child<QWidget>(&dialog, "tabGeo")->isEnabled());
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxConnectionType")->count(), 1);
    OXTTest::keepPicture(&dialog, QStringLiteral("formaddchangedevice-video11"));
}

// The first two columns are combo box data, the next two the class ids expected in the mirror. An
// empty host or serial means that the test leaves the field alone and expects the stored value to
// be empty as well.
void TestFormAddChangeDevice::addDeviceIsStored_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<int>("connectionClass");
    QTest::addColumn<int>("kernelClass");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("serial");
    QTest::newRow("model 14, receiver") << 2 << 5 << 91 << 52 << "10.20.30.40" << "";
    QTest::newRow("model 14, TCP client") << 2 << 3 << 67 << 52 << "10.20.30.41" << "";
    // The serial number typed over the field's selected zeros, key by key.
    QTest::newRow("model 14, TCP server") << 2 << 2 << 43 << 52 << "" << "1234005600070e01";
    QTest::newRow("model 7, TCP server") << 1 << 2 << 43 << 23 << "" << "0007000100020a04";
    QTest::newRow("model 7, receiver") << 1 << 5 << 91 << 23 << "10.20.30.42" << "";
    QTest::newRow("video 11, API") << 6 << 7 << 97 << 99 << "10.20.30.43" << "";
}

void TestFormAddChangeDevice::addDeviceIsStored()
{
    QFETCH(int, deviceType);
    QFETCH(int, connectionType);
    QFETCH(int, connectionClass);
    QFETCH(int, kernelClass);
    QFETCH(QString, host);
    QFETCH(QString, serial);
    CFormAddChangeDevice dialog{QUuid(), QUuid()};
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    choose(dialog, deviceType, connectionType);
    // With the interview off these devices are only stored; comDeviceOverPty is the test that
    // leaves the box alone and waits for polling.
    child<QCheckBox>(&dialog, "checkBoxEnableInterview")->setChecked(false);
    child<QSpinBox>(&dialog, "spinBoxWaitAnswerTimeout")->setValue(7);
    if (!host.isEmpty())
        OXTTest::setText(&dialog, "lineEditHost", host);
    // This kind opens with the serial number in use and all zeros, which OK refuses. Unticking the
    // box enables the network address instead, and its 255 is looked for in the stored kernel
    // info.
    if (connectionType == 5) {
        child<QCheckBox>(&dialog, "checkBoxUseSerialNumber")->setChecked(false);
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxUseSerialNumber")->isChecked());
        QVERIFY(child<QSpinBox>(&dialog, "spinBoxNetworkAddress")->isEnabled());
        child<QSpinBox>(&dialog, "spinBoxNetworkAddress")->setValue(255);
    }
    if (!serial.isEmpty()) {
        auto *edit = child<QLineEdit>(&dialog, "lineEditSerialNumber");
        edit->setFocus();
        // With everything selected, the first key replaces the zeros instead of adding a digit to
        // them.
        edit->selectAll();
        QTest::keyClicks(edit, serial);
    }
    const QUuid guid = send(dialog);
    QVERIFY(!guid.isNull());
    const SStored device = stored(guid);
    QVERIFY(device.found);
    QCOMPARE(device.deviceType, deviceType);
    QCOMPARE(device.connectionClass, connectionClass);
    QCOMPARE(device.kernelClass, kernelClass);
    // The 7 seconds set above arrive as 7000 ms. The interview timeout was not touched, so 60000
    // is the value the dialog supplies by itself.
    QCOMPARE(device.kernelTimeout, 7000u);
    QCOMPARE(device.interviewTimeout, 60000u);
    QCOMPARE(device.host, host);
    QVERIFY(!device.subdivision.isNull());
    if (connectionType == 5)
        QCOMPARE(device.netAddress, 255u);
    // The rows give the digits in lower case as typed, while the mirror's text is upper case.
    QCOMPARE(device.serial, serial.toUpper());
}

// Uses a pseudo terminal as the serial port: the path of its slave end is typed into the dialog,
// and whatever the service writes to that port can be read at the master end.
void TestFormAddChangeDevice::comDeviceOverPty()
{
    int master = -1;
    int slave = -1;
    char name[128] = {};
    // Only the path of the slave end is needed, since the service opens it by itself. The master
    // must stay open until the end, because the path exists only as long as it does.
    QVERIFY(openpty(&master, &slave, name, nullptr, nullptr) == 0);
    ::close(slave);
    const QString path = QString::fromLocal8Bit(name);

    CClientConnection *connection = m_connection;
    // Set up before the dialog, because choosing the COM connection is what sends the request for
    // the port list.
    QSignalSpy ports(connection, &CClientConnection::signalDispatcherGettedAvailableComPorts);
    CFormAddChangeDevice dialog{QUuid(), QUuid()};
    dialog.show();
    choose(dialog, 4, 1);
    auto *com = dialog.findChild<CComParametersWidget *>();
    QVERIFY(com);
    QVERIFY(!child<QPushButton>(&dialog, "pushButtonOK")->isEnabled());
    // The service answers with the ports of its machine (a pty is not among them).
    // Only the answer to the shown widget's request counts.
    QVERIFY(OXTTest::waitFor(
        [&] { return !ports.isEmpty() && ports.last().at(1).toUuid() == com->requestGuid(); }, kWaitMs));
    // The spy shows that the answer was emitted; this shows that the dialog has taken it in.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!dialog.isWaiting(), kWaitMs);
    auto *port = child<QComboBox>(com, "comboBoxPort");
    // The outcome depends on the machine, so both are checked. Without ports the field shows a
    // placeholder and OK stays off; otherwise the first port in sorted order is chosen, so ttyS1
    // and ttyS0 must show ttyS0.
    const QStringList listed = ports.last().at(0).toStringList();
    if (listed.isEmpty()) {
        QCOMPARE(port->currentText(), QStringLiteral("No available ports"));
        QVERIFY(!child<QPushButton>(&dialog, "pushButtonOK")->isEnabled());
    } else {
        QStringList sorted = listed;
        sorted.sort();
        QCOMPARE(port->currentText(), sorted.first());
        QCOMPARE(port->count(), listed.size());
        QVERIFY(child<QPushButton>(&dialog, "pushButtonOK")->isEnabled());
    }
    // A path that is not in the list can still be typed, and it alone is enough to enable OK, even
    // where no port was found.
    port->lineEdit()->selectAll();
    QTest::keyClicks(port->lineEdit(), path);
    QVERIFY(child<QPushButton>(&dialog, "pushButtonOK")->isEnabled());
    QTest::qWait(50);
    OXTTest::keepPicture(&dialog, QStringLiteral("formaddchangedevice-com"));
    const QUuid guid = send(dialog);
    QVERIFY(!guid.isNull());
    const SStored device = stored(guid);
    QCOMPARE(device.connectionClass, 25);
    QCOMPARE(device.kernelClass, 92);
    QCOMPARE(device.portName, path);

    // The service opens the typed port and starts polling through it.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    QByteArray written;
    QVERIFY(OXTTest::waitFor(
        [&] {
            char buffer[256];
            // In non-blocking mode a read without data returns -1 at once and control goes back to
            // waitFor, whose time limit a blocking read could overrun. Reads also fail while
            // nobody has the slave end open, so a failure only means trying again.
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count > 0)
                written.append(buffer, int(count));
            return !written.isEmpty();
        },
        kWaitMs));
    ::close(master);
}

// The second dialog can find the duplicate only once the first device is in the mirror, which
// send() guarantees by waiting for the broadcast. For this kind it is the host that repeats,
// though the text speaks of a serial number.
void TestFormAddChangeDevice::duplicateIsRefused()
{
    CFormAddChangeDevice first{QUuid(), QUuid()};
    first.show();
    choose(first, 6, 7);
    child<QCheckBox>(&first, "checkBoxEnableInterview")->setChecked(false);
    OXTTest::setText(&first, "lineEditHost", QStringLiteral("10.77.0.1"));
    QVERIFY(!send(first).isNull());

    CFormAddChangeDevice second{QUuid(), QUuid()};
    second.show();
    choose(second, 6, 7);
    OXTTest::setText(&second, "lineEditHost", QStringLiteral("10.77.0.1"));
    QString shown;
    // The answer has to be prepared before the click: the box is modal, and mouseClick does not
    // return until it is closed.
    OXTTest::answerBox(&shown);
    QTest::mouseClick(child<QPushButton>(&second, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(shown, QStringLiteral("A device with the specified serial number and connection type has already been "
                                   "added to the system"));
    // Rejected is also the result of a dialog that was never closed, so it is the visibility that
    // proves the dialog stayed open.
    QVERIFY(second.isVisible());
    QCOMPARE(second.result(), int(QDialog::Rejected));
}

// The zeros are as long as the field of the kind: 8 digits for the receiver and 16 for the TCP
// server.
void TestFormAddChangeDevice::zeroSerialIsRefusedForEveryKind_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("connectionType");
    QTest::addColumn<QString>("zeros");
    QTest::newRow("model 14, receiver: the dialog as it opens") << 0 << 0 << "00000000";
    QTest::newRow("model 7, receiver") << 1 << 5 << "00000000";
    QTest::newRow("model 14, TCP server") << 2 << 2 << "0000000000000000";
    QTest::newRow("model 7, TCP server") << 1 << 2 << "0000000000000000";
}

// The serial field left at its zeros: OK says that no instrument has that
// number and the dialog stays open, with nothing to send.
void TestFormAddChangeDevice::zeroSerialIsRefusedForEveryKind()
{
    QFETCH(int, deviceType);
    QFETCH(int, connectionType);
    QFETCH(QString, zeros);
    CFormAddChangeDevice dialog{QUuid(), QUuid()};
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    // Type 0 marks the row that tests the dialog exactly as it opens, with no kind chosen.
    if (deviceType != 0)
        choose(dialog, deviceType, connectionType);
    child<QCheckBox>(&dialog, "checkBoxEnableInterview")->setChecked(false);
    QVERIFY(child<QCheckBox>(&dialog, "checkBoxUseSerialNumber")->isChecked());
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditSerialNumber")->text(), zeros);
    QString shown;
    OXTTest::answerBox(&shown);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(shown, QStringLiteral("The serial number %1 belongs to no instrument. Type the instrument's serial "
                                   "number.").arg(zeros));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// The dialogs are never shown, so the choice has to be made in the constructor. Model 7 gives
// device type 1 and model 14 type 2, both with connection type 2 and not the 5 that adding
// otherwise opens with.
void TestFormAddChangeDevice::candidatePreselectsTheKinds()
{
    CFormAddChangeDevice dialog{QUuid(), QUuid(), QStringLiteral("7"), QStringLiteral("0007000100020003")};
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxDeviceType")->currentData().toInt(), 1);
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxConnectionType")->currentData().toInt(), 2);
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditSerialNumber")->text(), QStringLiteral("0007000100020003"));
    CFormAddChangeDevice model14{QUuid(), QUuid(), QStringLiteral("14"), QStringLiteral("000E000100020003")};
    QCOMPARE(child<QComboBox>(&model14, "comboBoxDeviceType")->currentData().toInt(), 2);
    QCOMPARE(child<QComboBox>(&model14, "comboBoxConnectionType")->currentData().toInt(), 2);
}

// Adds a device, then opens it for changing twice: once without an edit and once with three, whose
// records are checked before they are sent and again in the mirror.
void TestFormAddChangeDevice::changeSendsOnlyChanges()
{
    CFormAddChangeDevice adding{QUuid(), QUuid()};
    adding.show();
    choose(adding, 2, 3);
    child<QCheckBox>(&adding, "checkBoxEnableInterview")->setChecked(false);
    OXTTest::setText(&adding, "lineEditHost", QStringLiteral("10.9.9.9"));
    const QUuid guid = send(adding);
    QVERIFY(!guid.isNull());

    {
        // Unedited: nothing to send.
        CFormAddChangeDevice dialog(m_connection->guid(), guid);
        dialog.show();
        // The kind of an existing device cannot be changed.
        QVERIFY(!child<QComboBox>(&dialog, "comboBoxDeviceType")->isEnabled());
        QVERIFY(dialog.findChild<CTcpParametersWidget *>());
        QCOMPARE(child<QLineEdit>(&dialog, "lineEditHost")->text(), QStringLiteral("10.9.9.9"));
        // The box was unticked when the device was added, so this shows that the dialog was filled
        // from the stored device.
        QVERIFY(!dialog.isInterviewEnabled());
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Accepting without edits gives a null message, so callers must check it before sending.
        QVERIFY(!std::unique_ptr<COXTMessage>(dialog.createMessage()));
    }

    CFormAddChangeDevice dialog(m_connection->guid(), guid);
    dialog.show();
    OXTTest::setText(&dialog, "lineEditHost", QStringLiteral("10.9.9.10"));
    child<QSpinBox>(&dialog, "spinBoxInterviewTimeout")->setValue(90);
    child<QSpinBox>(&dialog, "spinBoxAttemptsOfResendData")->setValue(5);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
    std::unique_ptr<COXTMessage> message(dialog.createMessage());
    QVERIFY(message);
    QCOMPARE(message->messageType(), 0x200000 | 4);
    QCOMPARE(message->operation(), 13);
    QStringList records;
    for (COXTObject *object : message->objects()) {
        const auto *change = objectCast<COXTChangeInfo>(object);
        QVERIFY(change);
        records << QStringLiteral("%1/%2=%3")
                       .arg(change->declaringClassId())
                       .arg(change->offset())
                       .arg(change->value().toString());
    }
    // Each record names the declaring class and the offset inside it, so offset 28 is a different
    // field in each of the three. The 90 seconds appear as 90000 ms, and the order of the records
    // is part of the check.
    QCOMPARE(records, (QStringList{"67/28=10.9.9.10", "26/28=90000", "22/28=5"}));
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    m_connection->sendMessage(message.get());
    // Three fields changed, so three signals are awaited; reading the mirror after the first could
    // show it half updated.
    QVERIFY(OXTTest::waitFor([&] { return changed.count() >= 3; }, kWaitMs));
    const SStored device = stored(guid);
    QCOMPARE(device.host, QStringLiteral("10.9.9.10"));
    QCOMPARE(device.interviewTimeout, 90000u);
    QCOMPARE(device.attempts, 5u);
    OXTTest::keepPicture(&dialog, QStringLiteral("formaddchangedevice-change"));
}

// Q_OBJECT is used in a source file here, so the moc output has to be included after the class for
// the program to link.
QTEST_MAIN(TestFormAddChangeDevice)
#include "tst_formaddchangedevice.moc"
