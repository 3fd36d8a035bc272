/*
 * Checks the forms that edit connection settings: what they show for a stored connection, what
 * they refuse, what connection info they create and which changes they report. The change tests
 * load stored info, edit fields found by object name and compare the texts from collect() with
 * that same info. A refusal opens a modal message box, so its answer is queued before
 * checkParameters() and the text is compared afterwards. Queued answers are shared between tests
 * through OXTTest::pendingSteps(), which cleanup() empties.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QtTest>

#include <memory>

#include "devconfig/parameterswidgets.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "modalsteps.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTTest::child;

namespace {

// "class/offset=value" for each record of the message, in order.
QStringList records(const COXTMessage *message, const QUuid &deviceGuid)
{
    QStringList result;
    // No message means no changes, so the result is an empty list and not an error.
    if (!message)
        return result;
    for (COXTObject *object : message->objects()) {
        const auto *change = objectCast<COXTChangeInfo>(object);
        // One record without the expected device GUID replaces the whole list, so the comparison
        // in the test can't pass by its other records.
        if (!change || change->additionalInfo().toUuid() != deviceGuid)
            return {QStringLiteral("bad record")};
        result << QStringLiteral("%1/%2=%3")
                      .arg(change->declaringClassId())
                      .arg(change->offset())
                      .arg(change->value().toString());
    }
    return result;
}

// The kernel info matters only to forms that keep part of their settings there, such as the
// network address behind a receiver; the others are called without it.
QStringList collect(CBaseParametersWidget &widget, const COXTBaseConnectionInfo *info,
                    const COXTBaseKernelInfo *kernel = nullptr)
{
    const QUuid device = QUuid::createUuid();
    COXTMessage *message = nullptr;
    widget.collectChanges(&message, info, kernel, device);
    // A null message passes this check and becomes an empty list in records().
    if (message && (message->messageType() != (0x200000 | 4) || message->operation() != 13))
        return {QStringLiteral("bad message")};
    const QStringList result = records(message, device);
    delete message;
    return result;
}

QStringList itemTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestParametersWidgets : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test and each data row. An answer left over from a failed test
    // would otherwise click a box of the next one.
    void cleanup() { qDeleteAll(OXTTest::pendingSteps()->children()); }

    void comPortsSortAndPending()
    {
        CComParametersWidget widget;
        auto *port = child<QComboBox>(&widget, "comboBoxPort");
        // The placeholder is an item like a port, but must not be taken for one: with no port to
        // use, createConnectionInfo() returns null.
        QCOMPARE(itemTexts(port), QStringList{"No available ports"});
        QVERIFY(!std::unique_ptr<COXTBaseConnectionInfo>(widget.createConnectionInfo()));

        COXTComConnectionInfo stored;
        stored.setPortName(QStringLiteral("COM10"));
        stored.setBaudRate(9600);
        widget.setConnectionInfo(&stored);
        // The stored port counts as unchanged even while no list of ports has arrived.
        QVERIFY(collect(widget, &stored).isEmpty());
        QCOMPARE(child<QComboBox>(&widget, "comboBoxBaundRate")->currentText(), QStringLiteral("9600"));

        // The list may come after the stored info. The form then has to find COM10 in it and
        // select it, or the port would change without the operator touching it.
        widget.setAvailablePorts({"COM3", "COM10", "COM1"});
        // The order is that of plain text, so COM10 stands before COM3.
        QCOMPARE(itemTexts(port), (QStringList{"COM1", "COM10", "COM3"}));
        QCOMPARE(port->currentText(), QStringLiteral("COM10"));
        QVERIFY(collect(widget, &stored).isEmpty());

        // A list without the stored port: the first one, collected as a change.
        CComParametersWidget other;
        other.setConnectionInfo(&stored);
        other.setAvailablePorts({"COM2", "COM1"});
        // COM1 is first after sorting, though it was given second. The stored COM10 is not in the
        // list, so the form's choice is reported.
        QCOMPARE(collect(other, &stored), QStringList{"25/28=COM1"});
    }

    void comCreateAndTypedPath()
    {
        CComParametersWidget widget({"ttyS0"});
        // The index in the list is not the stored value: index 1 gives 2 for the parity and 3 for
        // the stop bits.
        child<QComboBox>(&widget, "comboBoxParity")->setCurrentIndex(1);
        child<QComboBox>(&widget, "comboBoxStopBits")->setCurrentIndex(1);
        std::unique_ptr<COXTBaseConnectionInfo> created(widget.createConnectionInfo());
        auto *info = objectCast<COXTComConnectionInfo>(created.get());
        QVERIFY(info);
        QCOMPARE(info->portName(), QStringLiteral("ttyS0"));
        // The baud rate, data bits and direction were not touched, so these are the form's
        // defaults.
        QCOMPARE(info->baudRate(), 115200);
        QCOMPARE(info->dataBits(), 8);
        QCOMPARE(info->direction(), 3);
        QCOMPARE(info->parity(), 2);
        QCOMPARE(info->stopBits(), 3);

        // The service opens a typed device path too.
        CComParametersWidget typed;
        // No ports are listed here, yet typed text is enough to create the info. The blanks around
        // the path are trimmed.
        typed.findChild<QComboBox *>("comboBoxPort")->setEditText(QStringLiteral(" /dev/pts/7 "));
        // reset() deletes the first info, so the pointer taken from it above must not be used from
        // here on.
        created.reset(typed.createConnectionInfo());
        QCOMPARE(objectCast<COXTComConnectionInfo>(created.get())->portName(), QStringLiteral("/dev/pts/7"));
    }

    void comUnknownBaudRateKept()
    {
        CComParametersWidget widget({"ttyS0"});
        COXTComConnectionInfo stored;
        stored.setPortName(QStringLiteral("ttyS0"));
        stored.setBaudRate(14400);
        widget.setConnectionInfo(&stored);
        // 14400 must survive an unedited form, and not be replaced by a rate the list offers.
        QVERIFY(collect(widget, &stored).isEmpty());
        child<QComboBox>(&widget, "comboBoxBaundRate")->setCurrentIndex(0);
        child<QComboBox>(&widget, "comboBoxFlowControl")->setCurrentIndex(1);
        // Index 0 is 1200. Once a rate is picked it is reported like any other edit, here together
        // with the flow control.
        QCOMPARE(collect(widget, &stored), (QStringList{"25/32=1200", "25/44=1"}));
    }

    void hostCheck_data()
    {
        // An empty warning means that the host is accepted; otherwise it is the exact text of the
        // box.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("warning");
        QTest::newRow("address") << "10.0.0.1" << "";
        QTest::newRow("name") << "unit.example.org" << "";
        // Blanks alone count as a missing host, while a blank before an address makes it an
        // incorrect one: the host is not trimmed before the check.
        QTest::newRow("empty") << "  " << "Not specified host.";
        QTest::newRow("leading blank") << " 10.0.0.1" << "Incorrect host.";
        QTest::newRow("localhost") << "localhost" << "Incorrect host.";
        QTest::newRow("upper case") << "Unit.example.org" << "Incorrect host.";
        // It has the form of an address, but 256 is past the largest octet, 255, and it must not
        // pass as a name either.
        QTest::newRow("octet 256") << "10.0.0.256" << "Incorrect host.";
    }

    void hostCheck()
    {
        QFETCH(QString, host);
        QFETCH(QString, warning);
        // The three forms must apply the same host rule. The serial number below is set through
        // index 1, so the order matters. A std::vector could not be filled from such a list, as
        // unique_ptr can't be copied.
        const std::unique_ptr<CBaseParametersWidget> widgets[] = {
            std::make_unique<CTcpParametersWidget>(), std::make_unique<CTcpThroughReceiverParametersWidget>(),
            std::make_unique<CAuthRequestParametersWidget>(6)};
        // The receiver's serial number, which 0 would refuse, is an
        // instrument's.
        child<QLineEdit>(widgets[1].get(), "lineEditSerialNumber")->setText(QStringLiteral("00C0FFEE"));
        for (const auto &widget : widgets) {
            auto *edit = child<QLineEdit>(widget.get(), "lineEditHost");
            edit->setText(host);
            // The box blocks inside checkParameters(), so the answer has to be queued first. For a
            // good host nothing is queued and the text stays null, which compares equal to the
            // empty warning.
            QString shown;
            if (!warning.isEmpty())
                OXTTest::answerBox(&shown);
            QCOMPARE(widget->checkParameters(), warning.isEmpty());
            QCOMPARE(shown, warning);
            // After a refusal the whole host is selected, so the next key typed replaces it.
            if (!warning.isEmpty())
                QCOMPARE(edit->selectedText(), host);
        }
    }

    // A new video unit proposes no address: the operator gives it, and
    // OK says so while it is missing.
    void videoUnitProposesNoHost()
    {
        // One widget class serves both types: 6 creates SSH connection info and 7 creates API
        // connection info.
        for (int type : {6, 7}) {
            CAuthRequestParametersWidget widget(type);
            QCOMPARE(child<QLineEdit>(&widget, "lineEditHost")->text(), QString());
            QString shown;
            OXTTest::answerBox(&shown);
            QVERIFY(!widget.checkParameters());
            QCOMPARE(shown, QStringLiteral("Not specified host."));
        }
    }

    void folderCheck()
    {
        CKVT80ControllerFilesParametersWidget widget;
        // An unedited form passes; it is the blanks set below that make the folder count as
        // missing.
        QVERIFY(widget.checkParameters());
        child<QLineEdit>(&widget, "lineEditFolder")->setText(QStringLiteral("  "));
        QString shown;
        OXTTest::answerBox(&shown);
        QVERIFY(!widget.checkParameters());
        QCOMPARE(shown, QStringLiteral("Not specified folder."));
    }

    void tcpTimeoutKeptWhenUntouched()
    {
        CTcpParametersWidget widget;
        COXTTcpConnectionInfo stored;
        stored.setHostAddress(QStringLiteral("10.0.0.5"));
        stored.setPort(503);
        stored.setConnectionTimeout(1500);
        widget.setConnectionInfo(&stored);
        // The field shows 1500 / 1000 = 1. Writing that back would give 1000, so an untouched
        // field must not be reported.
        QCOMPARE(child<QSpinBox>(&widget, "spinBoxConnectionTimeout")->value(), 1);
        QVERIFY(collect(widget, &stored).isEmpty());
        child<QSpinBox>(&widget, "spinBoxConnectionTimeout")->setValue(3);
        child<QLineEdit>(&widget, "lineEditHost")->setText(QStringLiteral("10.0.0.6"));
        // The new timeout is stored as 3 * 1000 = 3000. The port 503 was not edited and gives no
        // record.
        QCOMPARE(collect(widget, &stored), (QStringList{"67/28=10.0.0.6", "67/36=3000"}));
    }

    void kvt80TcpSerial()
    {
        CKVT80TcpParametersWidget widget(QStringLiteral("00010002"));
        std::unique_ptr<COXTBaseConnectionInfo> created(widget.createConnectionInfo());
        auto *info = objectCast<COXTKVT80TcpConnectionInfo>(created.get());
        QVERIFY(info && info->serialNumber());
        QVERIFY(info->useSerialNumber());
        // The digits are hexadecimal, in groups of four: serial, release, number, model.
        // "00010002" holds just the first two groups, so number and model are 0.
        QCOMPARE(int(info->serialNumber()->serial()), 1);
        QCOMPARE(int(info->serialNumber()->release()), 2);
        QCOMPARE(int(info->serialNumber()->number()), 0);
        QCOMPARE(int(info->serialNumber()->model()), 0);

        COXTKVT80TcpConnectionInfo stored;
        auto *serial = new COXTKVT80SerialNumber;
        serial->setModel(14);
        serial->setNumber(0x1234);
        stored.setSerialNumber(serial);
        CKVT80TcpParametersWidget shown;
        shown.setConnectionInfo(&stored);
        auto *edit = child<QLineEdit>(&shown, "lineEditSerialNumber");
        // The stored info leaves the serial number unused, as the click below records true. Its
        // digits are still shown but can't be edited.
        QVERIFY(edit->isReadOnly());
        // Serial and release are 0, the number is 1234 and the model 14 is 000E.
        QCOMPARE(edit->text(), QStringLiteral("000000001234000E"));
        // The stored 255 survives an unedited dialog.
        QCOMPARE(child<QSpinBox>(&shown, "spinBoxNetworkAddress")->value(), 255);
        QVERIFY(collect(shown, &stored).isEmpty());
        QTest::mouseClick(child<QCheckBox>(&shown, "checkBoxUseSerialNumber"), Qt::LeftButton);
        child<QSpinBox>(&shown, "spinBoxNetworkAddress")->setValue(7);
        // The address is reported even though the serial number is now in use.
        QCOMPARE(collect(shown, &stored), (QStringList{"43/32=true", "43/28=7"}));
    }

    void serialTypedOverTheSelection_data()
    {
        QTest::addColumn<int>("connectionType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Lower case letters are accepted and shown in upper case.
        QTest::newRow("KVT-80 TCP server") << int(ConnectionTypeKvt80TcpServer) << "1234005600070e00"
                                           << "1234005600070E00";
        // A short entry stays short: it is not filled up with zeros.
        QTest::newRow("a part of the digits") << int(ConnectionTypeKvt80TcpServer) << "12ab" << "12AB";
        // G and Z are dropped and typing goes on after them, so the digits on both sides join.
        QTest::newRow("no letter past F") << int(ConnectionTypeKvt80TcpServer) << "12GZ34" << "1234";
        QTest::newRow("through the receiver") << int(ConnectionTypeTcpThroughReceiver) << "00c0ffee" << "00C0FFEE";
    }

    // Typed keys replace the selected text, as in any other field.
    void serialTypedOverTheSelection()
    {
        QFETCH(int, connectionType);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        std::unique_ptr<CBaseParametersWidget> widget(CBaseParametersWidget::create(connectionType, QString(), nullptr));
        QVERIFY(widget);
        // A hidden widget can't take the keyboard focus, so the form is shown before setFocus().
        widget->show();
        auto *edit = child<QLineEdit>(widget.get(), "lineEditSerialNumber");
        // These zeros must be gone after typing: "12ab" has to leave 12AB, with no old digits
        // behind it.
        if (connectionType == ConnectionTypeKvt80TcpServer)
            edit->setText(QStringLiteral("0000000000000000"));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
    }

    void zeroSerialIsRefused_data()
    {
        // The two kinds take serial numbers of different length, sixteen digits and eight, so each
        // row brings its own zeros and a valid number.
        QTest::addColumn<int>("connectionType");
        QTest::addColumn<QString>("zeros");
        QTest::addColumn<QString>("serial");
        QTest::newRow("KVT-80 TCP server") << int(ConnectionTypeKvt80TcpServer) << "0000000000000000"
                                           << "1234005600070E00";
        // The kind the device dialog opens on.
        QTest::newRow("TCP client through receiver") << int(ConnectionTypeTcpThroughReceiver) << "00000000"
                                                     << "00C0FFEE";
    }

    // No instrument has the serial number 0, whichever kind takes one.
    void zeroSerialIsRefused()
    {
        QFETCH(int, connectionType);
        QFETCH(QString, zeros);
        QFETCH(QString, serial);
        // The second argument presets the serial number field, which the comparison below
        // confirms.
        std::unique_ptr<CBaseParametersWidget> widget(
            CBaseParametersWidget::create(connectionType, zeros, nullptr));
        QVERIFY(widget);
        widget->show();
        auto *edit = child<QLineEdit>(widget.get(), "lineEditSerialNumber");
        QCOMPARE(edit->text(), zeros);
        QString shown;
        // The step runs inside checkParameters(), while the local text it writes to is still
        // alive. It must press OK, or the modal box would never let that call return.
        OXTTest::whenShown<QMessageBox>([&shown](QMessageBox *box) {
            shown = box->text();
            OXTTest::keepPicture(box, QStringLiteral("parameterswidgets-zero-serial"));
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(!widget->checkParameters());
        QCOMPARE(shown, QStringLiteral("The serial number %1 belongs to no instrument. Type the "
                                       "instrument's serial number.").arg(zeros));
        // Without the serial number the instrument is told by its address.
        QTest::mouseClick(child<QCheckBox>(widget.get(), "checkBoxUseSerialNumber"), Qt::LeftButton);
        QVERIFY(widget->checkParameters());
        // The box goes back on, so the last check depends on the typed serial number again.
        QTest::mouseClick(child<QCheckBox>(widget.get(), "checkBoxUseSerialNumber"), Qt::LeftButton);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, serial);
        QCOMPARE(edit->text(), serial);
        QVERIFY(widget->checkParameters());
    }

    void throughReceiverAddress()
    {
        CTcpThroughReceiverParametersWidget widget;
        // The digits are hexadecimal: FF becomes the network address 255 in the kernel info.
        child<QLineEdit>(&widget, "lineEditSerialNumber")->setText(QStringLiteral("000000FF"));
        COXTKVT80Model14KernelInfo kernel;
        widget.fillKernelInfo(&kernel);
        QCOMPARE(kernel.netAddress(), 255u);
        std::unique_ptr<COXTBaseConnectionInfo> created(widget.createConnectionInfo());
        auto *info = objectCast<COXTTcpConnectionThroughReceiverInfo>(created.get());
        QVERIFY(info);
        QCOMPARE(int(info->port()), 4001);

        CTcpThroughReceiverParametersWidget shown;
        shown.setConnectionInfo(info);
        shown.setKernelInfo(&kernel);
        // The kernel info has one value for both meanings. 255 is read back as a network address,
        // although it was entered as a serial number: the box is off and getSerialNumber() gives
        // 0.
        QVERIFY(!child<QCheckBox>(&shown, "checkBoxUseSerialNumber")->isChecked());
        QCOMPARE(child<QSpinBox>(&shown, "spinBoxNetworkAddress")->value(), 255);
        QCOMPARE(shown.getSerialNumber(), 0u);
        QVERIFY(collect(shown, info, &kernel).isEmpty());
        child<QSpinBox>(&shown, "spinBoxNetworkAddress")->setValue(0);
        QCOMPARE(collect(shown, info, &kernel), QStringList{"53/36=0"});
        // The address belongs to the kernel info, so without one the same edit has nowhere to go
        // and gives no record.
        QVERIFY(collect(shown, info, nullptr).isEmpty());

        kernel.setNetAddress(0x12345678);
        CTcpThroughReceiverParametersWidget serial;
        serial.setKernelInfo(&kernel);
        // This value is too large for a network address, so it is shown as a serial number, in
        // hexadecimal.
        QCOMPARE(child<QLineEdit>(&serial, "lineEditSerialNumber")->text(), QStringLiteral("12345678"));
        QCOMPARE(serial.getSerialNumber(), 0x12345678u);
    }

    void loginTrimsUserNeverPassword()
    {
        CAuthRequestParametersWidget widget(6);
        QVERIFY(!child<QLineEdit>(&widget, "lineEditUser")->isEnabled());
        // The click turns the default login off, which enables the fields for the user's own.
        QTest::mouseClick(child<QCheckBox>(&widget, "checkBoxDefault"), Qt::LeftButton);
        QVERIFY(child<QLineEdit>(&widget, "lineEditPassword")->isEnabled());
        child<QLineEdit>(&widget, "lineEditHost")->setText(QStringLiteral("10.1.1.1"));
        child<QLineEdit>(&widget, "lineEditUser")->setText(QStringLiteral("oper "));
        child<QLineEdit>(&widget, "lineEditPassword")->setText(QStringLiteral(" pw "));
        std::unique_ptr<COXTBaseConnectionInfo> created(widget.createConnectionInfo());
        auto *info = objectCast<COXTSSHConnectionInfo>(created.get());
        QVERIFY(info);
        QCOMPARE(info->storedUser(), QStringLiteral("oper"));
        // Blanks can be part of a password, so it is kept as typed, while the user name loses its
        // trailing blank.
        QCOMPARE(info->storedPassword(), QStringLiteral(" pw "));
        QVERIFY(!info->defaultAuthSettings());

        CAuthRequestParametersWidget shown(7);
        // The info comes from a form of type 6 and is loaded into one of type 7. The records below
        // show that it is accepted.
        shown.setConnectionInfo(info);
        QVERIFY(collect(shown, info).isEmpty());
        child<QLineEdit>(&shown, "lineEditUser")->setText(QStringLiteral("admin2 "));
        child<QLineEdit>(&shown, "lineEditPassword")->setText(QStringLiteral("new "));
        // Edits follow the same rule as creation: "admin2 " is trimmed and "new " is not.
        QCOMPARE(collect(shown, info), (QStringList{"96/36=admin2", "96/40=new "}));
        // The temporary form is gone after this statement, but the info it created belongs to the
        // test.
        std::unique_ptr<COXTBaseConnectionInfo> api(CAuthRequestParametersWidget(7).createConnectionInfo());
        QVERIFY(objectCast<COXTAPIConnectionInfo>(api.get()));
        QVERIFY(objectCast<COXTAuthRequestConnectionInfo>(api.get())->defaultAuthSettings());
    }

    void wrongClassIgnored()
    {
        COXTComConnectionInfo com;
        COXTTcpConnectionInfo tcp;
        for (int kind = 1; kind <= 7; ++kind) {
            std::unique_ptr<CBaseParametersWidget> widget(CBaseParametersWidget::create(kind, QString(), nullptr));
            QVERIFY(widget);
            // Kind 1 is the serial port form, so it gets the TCP info and the others get the
            // serial port info. The cast gives both branches a common pointer type.
            const COXTBaseConnectionInfo *other = kind == 1 ? static_cast<COXTBaseConnectionInfo *>(&tcp) : &com;
            widget->setConnectionInfo(other);
            // The foreign info must give no records, though its values are not those in the form.
            // The kind is printed on failure, since a loop has no row name.
            QVERIFY2(collect(*widget, other).isEmpty(), qPrintable(QString::number(kind)));
        }
    }
};

// The test class is declared in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestParametersWidgets)
#include "tst_parameterswidgets.moc"
