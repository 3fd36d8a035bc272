// The dialogs that tie an uploaded file to a device, against two real
// services: what the dialog reads of each kind of file, the devices it
// lists per connection, how the list follows the service, the new hidden
// device it offers to add when no connection has one, and the connection
// picker it opens for that.

#include "eventwait.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QtEndian>
#include <QtTest>

#include <functional>

#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "devconfig/formselectconnection.h"
#include "devconfig/formselectdevice.h"
#include "frametap.h"
#include "modalsteps.h"
#include "model/account.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/objectcreation.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTTest::child;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
// Serial 42, release 2, number 1, model 14: only the second service has it.
const QByteArray kOnSecond = QByteArray::fromHex("002a000200010e00");
// Nobody has it.
const QByteArray kUnknown = QByteArray::fromHex("0063000200010e00");

// Least significant byte first whatever the machine's own order: 42 becomes 2a 00.
QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A device archive header naming the serial number, with N channel entries.
QByteArray arcBytes(const QByteArray &serial, quint16 entries, int entryBytes)
{
    // The file holds the words in the reverse order of the serial number's own bytes, which begin
    // with the serial and end with the model. For kOnSecond the serial 42 therefore comes last.
    COXTKVT80SerialNumber number;
    number.fromByteArray(serial);
    QByteArray bytes = le16(number.model()) + le16(number.number()) + le16(number.release()) + le16(number.serial())
                       + le16(entries);
    // Five words make 10 bytes, so 22 zeros fill the header up to 32.
    bytes.append(QByteArray(32 - bytes.size(), '\0'));
    // The size of the table is given apart from the entry count, so that the two can disagree. Two
    // entries need 64 bytes; with 63 the file is refused.
    bytes.append(QByteArray(entryBytes, 'e'));
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// One day record as an export frames it: the compressed body's length, the
// same length again (the prefix of the byte array), then the body.
QByteArray oxt3Record(const QByteArray &compressed)
{
    // A body of 30 bytes gives 1e 00 00 00 twice and then the body, 38 bytes in all.
    return le32(quint32(compressed.size())) + le32(quint32(compressed.size())) + compressed;
}

// An export's header (the four serial-number words, one day, the device
// type) and what follows it.
QByteArray oxt3Bytes(const QByteArray &serial, quint8 deviceType, const QByteArray &rest)
{
    COXTKVT80SerialNumber number;
    number.fromByteArray(serial);
    QByteArray header = le16(number.model()) + le16(number.number()) + le16(number.release()) + le16(number.serial());
    // The header is 10 bytes: four words, the number of days and the device type. The day count
    // stays 1 whatever the rest holds, including nothing or two records.
    header.append(char(1));
    header.append(char(deviceType));
    return header + rest;
}

// Bytes as random as a file that is no export, the same on every run.
QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (char &byte : bytes) {
        // A linear congruential step on an unsigned value, which simply wraps at 32 bits. The byte
        // is taken from bits 16 to 23, because the lowest bits of such a generator repeat after
        // very few steps.
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 16);
    }
    return bytes;
}

// Reads the rows through the view's model and joins the cells of each with a bar, so that a whole
// row can be compared as one string, as in "14|002A000200010E00|Crew of Petrov".
QStringList rowTexts(CFormSelectDevice &dialog)
{
    QAbstractItemModel *model = child<QTreeView>(&dialog, "treeViewDevices")->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

} // namespace

// The tests run in the order declared and share both services. Those that add or delete devices
// must leave exactly one device with the serial kOnSecond behind, on the second service and named
// by m_device, because later tests open on it.
class tst_FormSelectDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Removes message box answers and dialog steps that were never used, which would otherwise act
    // on a dialog of the next test or row.
    void cleanup() { qDeleteAll(OXTTest::pendingSteps()->children()); }

    void unreadableFilesAreRefused_data();
    void unreadableFilesAreRefused();
    void filesThatAreNoExportAreRefusedAndNothingIsOffered_data();
    void filesThatAreNoExportAreRefusedAndNothingIsOffered();
    void fileIdentity_data();
    void fileIdentity();
    void cameraNumberFromTheFolders_data();
    void cameraNumberFromTheFolders();
    void opensOnTheConnectionThatHasTheDevice();
    void rowsFollowTheService();
    void addsAHiddenDeviceWhenNoneHasTheSerial();
    void connectionPickerModes();
    void videoWaitsForTheConversion();
    void look();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QUuid addDevice(CClientConnection *connection, const QByteArray &serial, const QUuid &subdivision);
    template <typename Signal>
    bool sendAndWait(CClientConnection *connection, COXTMessage *message, Signal signal);

    // Declared before the services and therefore destroyed after them, so the directory outlives
    // the processes that use it.
    QTemporaryDir m_appData;
    QTemporaryDir m_files;
    CServiceProcess m_firstService;
    CServiceProcess m_secondService;
    CClientConnection *m_first = nullptr;
    CClientConnection *m_second = nullptr;
    // Lies on the second service and holds both the test device and the brigade with code 12.
    QUuid m_childSubdivision;
    // The one device with the serial kOnSecond. rowsFollowTheService deletes it and puts a new one
    // with another GUID here.
    QUuid m_device;
};

// The name may contain folders, which are created as needed; the camera tests rely on that. An
// existing file is overwritten, so rows that reuse a name do not see each other's bytes. Returns
// an empty string when the file cannot be written in full.
QString tst_FormSelectDevice::write(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(m_files.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Takes the message over and deletes it, so a caller must read whatever it still needs, such as a
// GUID, before the call. Returns false when the signal does not come in time.
template <typename Signal>
bool tst_FormSelectDevice::sendAndWait(CClientConnection *connection, COXTMessage *message, Signal signal)
{
    // Listens before sending, so that a quick answer is not lost.
    QSignalSpy spy(CClientConnectionHolder::instance(), signal);
    connection->sendMessage(message);
    delete message;
    // The first emission ends the wait, whichever connection or object it is about. Changes
    // therefore have to be sent one at a time, and a message with several objects may not be fully
    // applied yet.
    return OXTTest::waitFor([&spy] { return !spy.isEmpty(); }, kWaitMs);
}

// Adds a model 14 with the given serial number and returns its GUID, or a null one if the service
// did not broadcast an addition in time.
QUuid tst_FormSelectDevice::addDevice(CClientConnection *connection, const QByteArray &serial,
                                      const QUuid &subdivision)
{
    // Lives until the function returns, so it covers both the device and the serial number created
    // below.
    const SUnregisteredCreationScope unregistered;
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    // Called with the type already set and before the device state is asked for. The cast below is
    // not checked for null, so the type must be one whose state is a COXTKVT80DeviceState.
    device->afterDeserialize();
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    auto *number = new COXTKVT80SerialNumber;
    number->fromByteArray(serial);
    state->setSerialNumber(number);
    // The same code as the brigade made in initTestCase; through it the device's row shows "Crew
    // of Petrov".
    state->setBrigadeCode(QStringLiteral("12"));
    // Read now, because the device goes into a message that sendAndWait deletes.
    const QUuid guid = device->objectGuid();
    return sendAndWait(connection, createAddDeviceMessage(device), &CClientConnectionHolder::signalConnectionAddedDevice)
               ? guid
               : QUuid();
}

// Sets the environment, starts both services, connects to them and then fills only the second one.
// The subdivision comes first, since the brigade and the device are placed in it by its GUID.
void tst_FormSelectDevice::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    QVERIFY2(m_firstService.start(), qPrintable(m_firstService.log()));
    QVERIFY2(m_secondService.start(), qPrintable(m_secondService.log()));
    // Connected before "A first" on purpose of the later checks: they expect "A first" at the top
    // of the list, which the order of connecting would not give.
    m_second = connectAsAdministrator(m_secondService, QStringLiteral("B second"), kConnectMs);
    m_first = connectAsAdministrator(m_firstService, QStringLiteral("A first"), kConnectMs);
    QVERIFY(m_first && m_second);
    QUuid top;
    {
        // The block ends the read lock before anything is sent. Held across the waits below, it
        // could keep the mirror from taking in the service's answers.
        CMirrorLocker mirror(m_second->interactionGuid(), CMirrorLocker::EMode::Read);
        // firstKey needs a map that is not empty, so the service must come up with at least one
        // subdivision.
        top = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    const SUnregisteredCreationScope unregistered;
    // Inside this function the variable hides the helper child(), which therefore cannot be called
    // below.
    auto *child = new COXTSubdivision;
    child->setName(QStringLiteral("Well service"));
    m_childSubdivision = child->objectGuid();
    QVERIFY(sendAndWait(m_second, createAddSubdivisionMessage(child, top),
                        &CClientConnectionHolder::signalConnectionAddedSubdivision));
    auto *brigade = new COXTBrigade;
    brigade->setName(QStringLiteral("Crew of Petrov"));
    brigade->setCode(QStringLiteral("12"));
    QVERIFY(sendAndWait(m_second, createAddBrigadeMessage(brigade, m_childSubdivision),
                        &CClientConnectionHolder::signalConnectionAddedBrigade));
    m_device = addDevice(m_second, kOnSecond, m_childSubdivision);
    QVERIFY(!m_device.isNull());
}

void tst_FormSelectDevice::cleanupTestCase()
{
    // Closes the connections while both services still run; the service objects are members and go
    // later, with the test object.
    CClientConnectionHolder::destroyInstance();
}

// Most rows miss a readable file by a single detail, so each pins one rule of the reader. A row
// without bytes stands for a file that is not there.
void tst_FormSelectDevice::unreadableFilesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning");
    const QString bad = QStringLiteral("Bad format of selected file.");
    QTest::newRow("missing") << "missing.arc" << QByteArray() << "Selected file does not exist.";
    QTest::newRow("short channel table") << "short.arc" << arcBytes(kOnSecond, 2, 63) << bad;
    // One byte less than the 32 of a full header.
    QTest::newRow("short header") << "header.arc" << arcBytes(kOnSecond, 0, 0).left(31) << bad;
    // A device alone is not enough; the info list must be there and hold something.
    QTest::newRow("empty info") << "empty.json" << QByteArray(R"({"info": [], "device": {"model": 14}})") << bad;
    QTest::newRow("no info") << "none.json" << QByteArray(R"({"device": {"model": 14}})") << bad;
    QTest::newRow("not json") << "broken.json" << QByteArray(R"({"info": [1)") << bad;
    // Three bytes, where the header needs ten.
    QTest::newRow("short export") << "short.oxt3" << QByteArray("\x00\x0e\x01", 3) << bad;
    // The same kind of content is accepted under a lower-case .json name, as fileIdentity shows,
    // so here only the suffix decides. For .arc the case makes no difference.
    QTest::newRow("upper-case suffix is a media file") << "x.JSON" << QByteArray(R"({"info": [1]})") << bad;
}

void tst_FormSelectDevice::unreadableFilesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    // An empty row only builds the path and writes nothing, so the file really is missing.
    const QString path = bytes.isEmpty() ? QDir(m_files.path()).filePath(name) : write(name, bytes);
    QString shown;
    // Prepared before the dialog exists, since the warning is modal and nothing after it would run
    // until it is answered.
    OXTTest::answerBox(&shown);
    CFormSelectDevice dialog(path);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(shown, warning);
}

void tst_FormSelectDevice::filesThatAreNoExportAreRefusedAndNothingIsOffered_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A well-formed day, from which the rows below are made by spoiling one thing at a time.
    const QByteArray compressed = qCompress(QByteArray("a day of channel values"));
    const QByteArray day = oxt3Record(compressed);
    // The first bytes of a file named .oxt3 that was no export: read as a
    // header, they named the device 672E65DAA2EBB3EB, a model 179.
    QTest::newRow("random bytes") << (QByteArray::fromHex("ebb3eba2da652e67") + noise(4086, 7));
    // kUnknown is on neither service. Had the file been accepted, this is the very case in which
    // the dialog offers to add a device, so the rows would reveal a wrong offer.
    QTest::newRow("an export of a video unit") << oxt3Bytes(kUnknown, DeviceTypeVideoreg11, day);
    QTest::newRow("an export of no device type") << oxt3Bytes(kUnknown, DeviceTypeUnset, day);
    // The first length is right and the second is one too large; the two must agree.
    QTest::newRow("a record whose two lengths differ")
        << oxt3Bytes(kUnknown, DeviceTypeKvt80Model14,
                     le32(quint32(compressed.size())) + le32(quint32(compressed.size() + 1)) + compressed);
    // The last byte of the body is cut off, so the lengths promise one byte more than the file
    // has.
    QTest::newRow("a record longer than the file") << oxt3Bytes(kUnknown, DeviceTypeKvt80Model14, day.chopped(1));
    // Lengths and size are right, but the body is noise that does not unpack, so checking the
    // framing alone would let it through.
    QTest::newRow("a record that is no compressed day")
        << oxt3Bytes(kUnknown, DeviceTypeKvt80Model14, oxt3Record(noise(compressed.size(), 3)));
    // Nine of the ten header bytes: the device type is the one missing.
    QTest::newRow("a header cut short") << oxt3Bytes(kUnknown, DeviceTypeKvt80Model14, QByteArray()).left(9);
}

// A file named .oxt3 whose header names no device type that has an archive,
// or whose first day record is not framed as an export frames it, is no
// export: the dialog says so and closes, and never offers to add a device
// of the serial number its first bytes would give.
void tst_FormSelectDevice::filesThatAreNoExportAreRefusedAndNothingIsOffered()
{
    QFETCH(QByteArray, bytes);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    bool offered = false;
    // Set once the dialog is constructed. The step below holds it by reference and so finds the
    // pointer when the picker appears.
    CFormSelectDevice *opened = nullptr;
    // Meant not to run. If the picker does come up, the step notes it and closes both dialogs, so
    // that the test fails on its check instead of hanging in exec().
    OXTTest::whenShown<CFormSelectConnection>([&](CFormSelectConnection *select) {
        offered = true;
        select->reject();
        // Put off to the next pass of the event loop, so that the picker can finish closing before
        // the dialog under it is rejected.
        QTimer::singleShot(0, opened, &QDialog::reject);
    });
    QString shown;
    OXTTest::answerBox(&shown);
    CFormSelectDevice dialog(write(QStringLiteral("export.oxt3"), bytes));
    opened = &dialog;
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!offered);
    QCOMPARE(shown, QStringLiteral("Bad format of selected file."));
    QVERIFY(added.isEmpty());
}

// The expected text is the eight bytes in hex: serial, release, number and model, two bytes each.
// Serial 42, release 2, number 1 and model 14 give 002A 0002 0001 0E00.
void tst_FormSelectDevice::fileIdentity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("serial");
    QTest::newRow("arc, upper-case suffix") << "x.ARC" << arcBytes(kOnSecond, 0, 0) << "002A000200010E00";
    // Two entries of 32 bytes each make exactly the 64 given here.
    QTest::newRow("arc with channels") << "channels.arc" << arcBytes(kOnSecond, 2, 64) << "002A000200010E00";
    QTest::newRow("json") << "a.json"
                          << QByteArray(R"({"info": [1], "device": {"model": 14, "number": 1, "release": 2, "serial": 3}})")
                          << "0003000200010E00";
    // A zero under the lower-case key gives way to the capitalised one, so the model is 7. Number
    // and release are absent and become 0.
    QTest::newRow("json, capitalised keys")
        << "b.json" << QByteArray(R"({"info": [1], "device": {"model": 0, "Model": 7, "Serial": 9}})")
        << "0009000000000700";
    // The device part may be missing altogether: the file is still accepted, with a serial number
    // of zeros.
    QTest::newRow("json without device") << "c.json" << QByteArray(R"({"info": [1]})") << "0000000000000000";
    const QByteArray day = oxt3Record(qCompress(QByteArray("a day of channel values")));
    QTest::newRow("oxt3") << "d.oxt3" << oxt3Bytes(kOnSecond, DeviceTypeKvt80Model14, day) << "002A000200010E00";
    // The type byte says model 7 while the serial number says model 14; the serial number is taken
    // over as it stands.
    QTest::newRow("oxt3 of a model 7") << "e.oxt3" << oxt3Bytes(kOnSecond, DeviceTypeKvt80Model7, day + day)
                                       << "002A000200010E00";
    // For this type the header alone is enough, with no day record after it.
    QTest::newRow("oxt3 of a portable memory unit, no days")
        << "f.oxt3" << oxt3Bytes(kOnSecond, DeviceTypePortableMemoryUnit, QByteArray()) << "002A000200010E00";
    // Here the serial number comes from the file name: after the time stand model 14, number 1,
    // release 2 and serial 42. The content plays no part.
    QTest::newRow("video name") << "2024-03-05T10.00.00_14_1_2_42_300.mp4" << QByteArray("v")
                                << "002A000200010E00";
}

void tst_FormSelectDevice::fileIdentity()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, serial);
    // Read at construction; the dialog is not run.
    CFormSelectDevice dialog(write(name, bytes));
    // toHex gives lower-case digits, hence the conversion. Both getters have to describe the same
    // number.
    QCOMPARE(QString::fromLatin1(dialog.getSerialNumber().toHex()).toUpper(), serial);
    QCOMPARE(dialog.getSerialNumberObject()->toUpperHex(), serial);
}

// The camera number is taken from the folder above the year, month, day and hour.
void tst_FormSelectDevice::cameraNumberFromTheFolders_data()
{
    QTest::addColumn<QString>("folders");
    QTest::addColumn<int>("camera");
    QTest::newRow("07") << "Archive/07/2019/05/10/12" << 7;
    // 300 - 256 = 44.
    QTest::newRow("300 keeps its low 8 bits") << "Archive/300/2019/05/10/12" << 44;
    // The low 8 bits of 256 are 0, and 0 is replaced by 1, just as for the folders "0" and "cam".
    QTest::newRow("256") << "Archive/256/2019/05/10/12" << 1;
    QTest::newRow("0") << "Archive/0/2019/05/10/12" << 1;
    QTest::newRow("not a number") << "Archive/cam/2019/05/10/12" << 1;
}

void tst_FormSelectDevice::cameraNumberFromTheFolders()
{
    QFETCH(QString, folders);
    QFETCH(int, camera);
    CFormSelectDevice dialog(write(folders + QStringLiteral("/2024-03-05T10.00.00_14_1_2_42_300.mp4"), "v"));
    QCOMPARE(int(dialog.getCameraNumber()), camera);
    auto *spin = child<QSpinBox>(&dialog, "spinBoxCamera");
    QCOMPARE(spin->value(), camera);
    // A number entered by the operator takes the place of the one from the folder.
    spin->setValue(12);
    QCOMPARE(int(dialog.getCameraNumber()), 12);
}

void tst_FormSelectDevice::opensOnTheConnectionThatHasTheDevice()
{
    // Registered before exec(), which blocks: the step runs inside the dialog's event loop, and
    // its click on OK is what lets exec() return.
    OXTTest::whenShown<CFormSelectDevice>([this](CFormSelectDevice *dialog) {
        // The selection stays null until the dialog has settled on a connection and found the
        // device there, so the checks below must wait for it.
        QVERIFY(OXTTest::waitFor([dialog] { return !dialog->getSelectedDeviceGuid().isNull(); }, kWaitMs));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Select device"));
        QCOMPARE(child<QComboBox>(dialog, "comboBoxServerConnections")->currentText(), QStringLiteral("B second"));
        // "A first" heads the list, yet "B second" is current: the dialog goes by where the device
        // is, not by position.
        QCOMPARE(child<QComboBox>(dialog, "comboBoxServerConnections")->itemText(0), QStringLiteral("A first"));
        QCOMPARE(rowTexts(*dialog), QStringList{"14|002A000200010E00|Crew of Petrov"});
        QCOMPARE(child<CTreeComboBox>(dialog, "comboBoxSubdivision")->currentText(), QStringLiteral("Well service"));
        // No list of files was passed to the constructor, so the part that shows them is hidden.
        QVERIFY(child<QLabel>(dialog, "labelFiles")->isHidden());
        QTest::mouseClick(child<QPushButton>(dialog, "pushButtonOK"), Qt::LeftButton);
    });
    CFormSelectDevice dialog(write(QStringLiteral("open.arc"), arcBytes(kOnSecond, 0, 0)));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.getServerConnectionGuid(), m_second->guid());
    QCOMPARE(dialog.getSelectedDeviceGuid(), m_device);
    QCOMPARE(dialog.getSubdivisionGuid(), m_childSubdivision);
}

// Keeps one dialog open while the brigade is renamed and devices come and go, and checks that
// rows, selection and OK follow. The dialog is shown without exec(), so that the test itself can
// send and wait.
void tst_FormSelectDevice::rowsFollowTheService()
{
    CFormSelectDevice dialog(write(QStringLiteral("follow.arc"), arcBytes(kOnSecond, 0, 0)));
    dialog.show();
    auto *ok = child<QPushButton>(&dialog, "pushButtonOK");
    OXT_TRY_VERIFY_WITH_TIMEOUT(!dialog.getSelectedDeviceGuid().isNull() && ok->isEnabled(), kWaitMs);
    // The brigade of the device's code is renamed.
    QUuid brigade;
    {
        // Only the GUID is copied out and the lock ends with the block, before the change is sent.
        // The subdivision holds a single brigade, so its first key is the right one.
        CMirrorLocker mirror(m_second->interactionGuid(), CMirrorLocker::EMode::Read);
        brigade = mirror.storage()->system()->stuffHolder()->findSubdivision(m_childSubdivision)->brigades().firstKey();
    }
    COXTMessage *rename = createChangeMessage(0x200000, 19);
    rename->appendObject(new COXTChangeInfo(brigade, 13, 24, QStringLiteral("Crew of Sidorov"),
                                                 QVariant::fromValue(m_childSubdivision)));
    QVERIFY(sendAndWait(m_second, rename, &CClientConnectionHolder::signalConnectionChangedOXTObject));
    // The signal may reach the test before the dialog has refreshed its rows, so the rows are
    // polled.
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowTexts(dialog), QStringList{"14|002A000200010E00|Crew of Sidorov"}, kWaitMs);
    // A second device with the serial comes: its row is added.
    const QUuid twin = addDevice(m_second, kOnSecond, m_childSubdivision);
    // The twin has the same model, serial number and crew, so its row reads like the first one and
    // only the count can tell.
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowTexts(dialog).size(), 2, kWaitMs);
    // Both devices go in one message, but the wait ends with the first deletion signal; the
    // polling below covers the second.
    QVERIFY(sendAndWait(m_second, createDeleteDeviceMessage({twin, m_device}),
                        &CClientConnectionHolder::signalConnectionDeletedDevice));
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowTexts(dialog).size(), 0, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!ok->isEnabled(), kWaitMs);
    // A double click accepts nothing while OK cannot.
    m_device = addDevice(m_second, kOnSecond, m_childSubdivision);
    // The new device has a GUID of its own, which m_device now holds for the tests that follow.
    // The dialog has to select it without help.
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowTexts(dialog).size(), 1, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), kWaitMs);
    QCOMPARE(dialog.getSelectedDeviceGuid(), m_device);
}

// Goes through the whole offer: no connection has the serial, the picker opens, "B second" is
// chosen, a box reports what was sent, and the added device is checked in that service's mirror.
void tst_FormSelectDevice::addsAHiddenDeviceWhenNoneHasTheSerial()
{
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    QString information;
    QStringList offered;
    // Two connections: the operator picks one, then reads what was sent.
    OXTTest::whenShown<CFormSelectConnection>([&](CFormSelectConnection *select) {
        auto *combo = child<QComboBox>(select, "comboBoxServerConnections");
        for (int i = 0; i < combo->count(); ++i)
            offered.append(combo->itemText(i));
        QCOMPARE(child<QLabel>(select, "labelText")->text(),
                 QStringLiteral("Add device with serial number 0063000200010E00 to project in connection:"));
        // The check boxes belong to the mode that loads directories; when a device is added there
        // must be none.
        QVERIFY(!select->findChild<QCheckBox *>());
        combo->setCurrentIndex(combo->findText(QStringLiteral("B second")));
        // Prepared inside the step and before the click, since the information box follows the
        // click on OK.
        OXTTest::answerBox(&information);
        QTest::mouseClick(child<QPushButton>(select, "pushButtonOK"), Qt::LeftButton);
    });
    CFormSelectDevice dialog(write(QStringLiteral("unknown.arc"), arcBytes(kUnknown, 0, 0)));
    dialog.show();
    QVERIFY(OXTTest::waitFor([&] { return !information.isEmpty(); }, kWaitMs));
    QCOMPARE(offered, (QStringList{"A first", "B second"}));
    QCOMPARE(information, QStringLiteral("Message for add device with serial number 0063000200010E00 was sent to "
                                         "server. Connection 'B second'."));
    // The service stores it hidden, as a model 14 found by its serial number,
    // and the dialog lists it.
    QVERIFY(OXTTest::waitFor([&] { return !added.isEmpty(); }, kWaitMs));
    // The signal carries the connection's GUID first and the device's second.
    QCOMPARE(added.first().first().value<QUuid>(), m_second->guid());
    const QUuid guid = added.first().at(1).value<QUuid>();
    {
        CMirrorLocker mirror(m_second->interactionGuid(), CMirrorLocker::EMode::Read);
        const COXTDevice *device = mirror.storage()->system()->device(guid);
        QVERIFY(device);
        QVERIFY(device->hiden());
        QCOMPARE(device->deviceType(), int(DeviceTypeKvt80Model14));
        auto *tcp = objectCast<COXTKVT80TcpConnectionInfo>(device->connectionInfo());
        QVERIFY(tcp && tcp->useSerialNumber());
        QCOMPARE(tcp->serialNumber()->toByteArray(), kUnknown);
        // The serial number has to be in two places, the connection info and the device state.
        QCOMPARE(objectCast<COXTKVT80DeviceState>(device->deviceState())->serialNumber()->toByteArray(), kUnknown);
    }
    // The connection chosen in the picker does not carry over: the dialog itself stands on "A
    // first".
    OXT_TRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(&dialog, "comboBoxServerConnections")->currentText(),
                              QStringLiteral("A first"), kWaitMs);
    QVERIFY(OXTTest::waitFor([&] { return dialog.isVisible(); }, kWaitMs));
    // Removes the device again, so that once more no service has this serial number. The lock
    // taken above has already ended with its block.
    QVERIFY(sendAndWait(m_second, createDeleteDeviceMessage({guid}), &CClientConnectionHolder::signalConnectionDeletedDevice));
}

// Opens the picker in its two modes, adding a device and loading directories, and then lets a
// third connection come and go while the directory picker holds a choice.
void tst_FormSelectDevice::connectionPickerModes()
{
    COXTKVT80SerialNumber serial;
    serial.fromByteArray(kOnSecond);
    {
        CFormSelectConnection select(&serial, m_second->guid());
        QCOMPARE(select.windowTitle(), QStringLiteral("Select connection"));
        QCOMPARE(child<QLabel>(&select, "labelText")->text(),
                 QStringLiteral("Add device with serial number 002A000200010E00 to project in connection:"));
        QCOMPARE(select.getServerConnectionGuid(), m_second->guid());
        // Without check boxes to tick, the three bits are all clear.
        QCOMPARE(select.getSelectedDirectories(), QBitArray(3));
    }
    {
        // Without a serial number the text keeps an empty place where it would stand, and without
        // a connection GUID the first in the list is chosen.
        CFormSelectConnection select(nullptr, QUuid());
        QCOMPARE(select.getServerConnectionGuid(), m_first->guid());
        QCOMPARE(child<QLabel>(&select, "labelText")->text(),
                 QStringLiteral("Add device with serial number  to project in connection:"));
    }
    // Loading directories: the chosen boxes, and a choice that survives
    // another connection coming.
    CFormSelectConnection select;
    QCOMPARE(child<QLabel>(&select, "labelText")->text(),
             QStringLiteral("Choose connection and parameters which need to be loaded"));
    auto *combo = child<QComboBox>(&select, "comboBoxServerConnections");
    // Index 1 is "B second" as long as only two connections are listed.
    combo->setCurrentIndex(1);
    QTest::mouseClick(child<QCheckBox>(&select, "checkBoxDivisions"), Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(&select, "checkBoxDevices"), Qt::LeftButton);
    // The two ticked boxes set bits 0 and 2; bit 1 belongs to the box left alone.
    QBitArray expected(3);
    expected.setBit(0);
    expected.setBit(2);
    QCOMPARE(select.getSelectedDirectories(), expected);
    // A clerk who may edit directories but not upload data.
    {
        auto *account = new COXTAccount;
        account->setLogin(QStringLiteral("clerk"));
        account->setPassword(QStringLiteral("clerk-password"));
        account->setAccountType(AccountTypeCustom);
        // Starts from full access and takes away a single right, so that the missing entry in the
        // adding picker below can only be due to that right.
        COXTAccessTable *table = COXTAccessTable::createFullAccessTable();
        QMap<int, bool> values = table->values();
        values.insert(OperationLoadData, false);
        table->setValues(values);
        account->setAccessTable(table);
        QVERIFY(sendAndWait(m_first, createAddUserMessage(account), &CClientConnectionHolder::signalConnectionAddedUser));
    }
    // One connection per address: the clerk comes through a relay.
    CFrameTap relay(m_firstService.clientsPort());
    auto *third = new CClientConnection;
    // Sorts before "A first", so its arrival moves the chosen connection from index 1 to index 2.
    // A picker that remembered only the position would now return another connection.
    third->setName(QStringLiteral("0 third"));
    third->setHost(QStringLiteral("127.0.0.1"));
    third->setPort(relay.port());
    third->setLogin(QStringLiteral("clerk"));
    third->setPassword(QStringLiteral("clerk-password"));
    third->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(third);
    third->connectToServer();
    QVERIFY(OXTTest::waitFor([third] { return third->state() == CClientConnection::Connected; }, kConnectMs));
    // The directory mode lists the clerk's connection, although it lacks the upload right.
    OXT_TRY_COMPARE_WITH_TIMEOUT(combo->count(), 3, kWaitMs);
    QCOMPARE(combo->itemText(0), QStringLiteral("0 third"));
    QCOMPARE(select.getServerConnectionGuid(), m_second->guid());
    {
        // Adding a device needs the upload right too.
        CFormSelectConnection adding(&serial, QUuid());
        QCOMPARE(child<QComboBox>(&adding, "comboBoxServerConnections")->count(), 2);
    }
    // A connection that is not connected is not listed.
    third->disconnectFromServer();
    // The list shrinks again and the choice moves back to index 1; it must still be the same
    // connection.
    OXT_TRY_COMPARE_WITH_TIMEOUT(combo->count(), 2, kWaitMs);
    QCOMPARE(select.getServerConnectionGuid(), m_second->guid());
}

// A device is selected, yet neither OK nor a double click may accept until the conversion has
// finished, after which the dialog returns the converted files.
void tst_FormSelectDevice::videoWaitsForTheConversion()
{
    const QString video = write(QStringLiteral("v/2024-03-05T10.00.00_14_1_2_42_300.mp4"), "v");
    CFormSelectDevice dialog(video, nullptr, Qt::WindowFlags(), {video});
    dialog.show();
    auto *ok = child<QPushButton>(&dialog, "pushButtonOK");
    OXT_TRY_VERIFY_WITH_TIMEOUT(!dialog.getSelectedDeviceGuid().isNull(), kWaitMs);
    // The device is already selected here, so it is only the conversion that holds OK back.
    QCOMPARE(ok->text(), QStringLiteral("OK (waiting conversion...)"));
    QVERIFY(!ok->isEnabled());
    QVERIFY(child<QListWidget>(&dialog, "listFiles")->isVisible());
    // Not even a double click goes before the conversion.
    auto *view = child<QTreeView>(&dialog, "treeViewDevices");
    // Item views take mouse events on their viewport, so the click goes there, at the middle of
    // the first row.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QVERIFY(dialog.isVisible());
    // The slot is called directly in place of a converter. The files it is given replace the
    // original ones, both in the list and in getFiles().
    dialog.slotConversionFinished({QStringLiteral("/converted/a.mp4")});
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isEnabled());
    QCOMPARE(dialog.getFiles(), QStringList{"/converted/a.mp4"});
    QCOMPARE(child<QListWidget>(&dialog, "listFiles")->item(0)->text(), QStringLiteral("/converted/a.mp4"));
    // The same click as before now accepts, which shows that the earlier one did hit the row and
    // was held back.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Not a check: with OXT_DEVCONFIG_LOOK_DIR set (under Xvfb), saves the
// select device dialog of a video file and the connection picker in both
// modes as PNGs there, in Russian where the build left the translation.
void tst_FormSelectDevice::look()
{
    const QString folder = qEnvironmentVariable("OXT_DEVCONFIG_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_DEVCONFIG_LOOK_DIR not set");
    QTranslator translator;
    // If the translation cannot be loaded the pictures are still made, with the untranslated
    // texts.
    if (translator.load(QStringLiteral("oxtmanager_ru"),
                        OXTTest::builtTranslationsFolder()))
        QCoreApplication::installTranslator(&translator);
    const QString video = write(QStringLiteral("look/Archive/03/2024/03/05/10/2024-03-05T10.00.00_14_1_2_42_300.mp4"), "v");
    {
        CFormSelectDevice dialog(video, nullptr, Qt::WindowFlags(), {video});
        dialog.show();
        // A fixed pause with no condition to wait for; it gives the dialog time to fill and paint
        // before the picture.
        QTest::qWait(500);
        // Saving does not create the folder, so it has to exist already.
        QVERIFY(dialog.grab().save(folder + QStringLiteral("/select-device.png")));
    }
    COXTKVT80SerialNumber serial;
    serial.fromByteArray(kUnknown);
    {
        CFormSelectConnection select(&serial, QUuid());
        select.show();
        QTest::qWait(300);
        QVERIFY(select.grab().save(folder + QStringLiteral("/select-connection-add.png")));
    }
    {
        CFormSelectConnection select;
        select.show();
        QTest::qWait(300);
        QVERIFY(select.grab().save(folder + QStringLiteral("/select-connection-directories.png")));
    }
    // Later dialogs in the process get the untranslated texts again, which the other tests compare
    // against.
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(tst_FormSelectDevice)
#include "tst_formselectdevice.moc"
