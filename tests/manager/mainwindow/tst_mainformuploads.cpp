// The main window's uploads against the real OXTService program, through a
// relay that records what the manager sent: archive, instrument JSON, .oxt3
// and video files, a registrator's folder, cancels, a lost connection and the
// wait for the service's processed notices.

#include "eventwait.h"
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <functional>

#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "modalsteps.h"
#include "archivedataloaderfixtures.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "dbfixtures.h"
#include "devconfig/formselectdevice.h"
#include "frametap.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/objectcreation.h"
#include "model/device.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "platform/mediafolders.h"
#include "serviceprocess.h"
#include "state/frontsystemsregistry.h"
#include "mainwindow/mainform.h"
#include "mainwindow/uploadprocessingwatch.h"
#include "mainwindow/uploadsession.h"
#include "widgets/popupnotification.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTGui::CFormSelectDevice;
using OXTGui::CUploadSession;
using Form = OXTGui::COXTManagerMainForm;

namespace {

// The three waits share one bound. It limits a hang and says nothing about how long a step should
// take.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
constexpr int kTransferMs = OXTTest::kHangMs;
// Bytes in one full packet. A file is sent as full packets and then a shorter one, which is empty
// when the size is an exact multiple: 2 * kPacket gives 102400, 102400, 0, and kPacket + 10 gives
// 102400, 10.
constexpr int kPacket = 102400;
// init() writes it to the settings as the window's time-out for processed notices. Two tests
// depend on it: one waits for the report of a missing notice, the other waits past it to see that
// no report comes.
constexpr int kNoticeTimeoutMs = 3000;
// Instrument A: model 14, number 7, release 1, serial 5; B another number.
const QByteArray kSerialA = QByteArray::fromHex("0005000100070e00");
// After the time both names carry model, number, release and serial: 14_7_1_5 is instrument A,
// while 14_8_1_5 differs in the number and has to be left out of A's uploads.
const QString kVideoA = QStringLiteral("2024-03-05T10.00.00_14_7_1_5_300.mp4");
const QString kVideoB = QStringLiteral("2024-03-05T10.00.00_14_8_1_5_300.mp4");

// A model 14 the files name: instrument A by its own serial number, the
// archives' instrument by its connection's.
QUuid addUploadDevice(CClientConnection *connection)
{
    // Made before the message is sent, so the signal cannot be missed.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    QUuid subdivision;
    {
        // The block releases the read lock before the wait at the end, during which the mirror has
        // to take in the new device.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        // firstKey() needs a map that is not empty, so the service's system must already have a
        // subdivision.
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    const SUnregisteredCreationScope unregistered;
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    auto *own = new COXTKVT80SerialNumber;
    own->fromByteArray(kSerialA);
    objectCast<COXTKVT80DeviceState>(device->deviceState())->setSerialNumber(own);
    auto *tcp = new COXTKVT80TcpConnectionInfo;
    tcp->setUseSerialNumber(true);
    auto *archives = new COXTKVT80SerialNumber;
    // The same four numbers that fileHeader() gives an ".arc" file: 14, 1, 2, 0x1234. They have to
    // change together, or the archives no longer belong to this device.
    archives->setModel(14);
    archives->setNumber(1);
    archives->setRelease(2);
    archives->setSerial(0x1234);
    tcp->setSerialNumber(archives);
    device->setConnectionInfo(tcp);
    const QUuid guid = device->objectGuid();
    COXTMessage *message = createAddDeviceMessage(device);
    // sendMessage() does not take the message over; the caller deletes it.
    connection->sendMessage(message);
    delete message;
    // A null GUID tells the caller that the service did not confirm the device in time.
    return OXTTest::waitFor([&] { return !added.isEmpty(); }, kConnectMs) ? guid : QUuid();
}

// An instrument file with one channel and a single reading at the given time, in milliseconds
// since the epoch. Number 7 makes it a file of instrument A, 8 one of a stranger.
QByteArray jsonOf(int number, qint64 msecs)
{
    QJsonObject document = QJsonDocument::fromJson(jsonFile(2, QJsonArray{jsonChannel(QStringLiteral("P, MPa"), 1, 1)},
                                                            {jsonReading(msecs, {1.5})}))
                               .object();
    // Instruments write the model number itself.
    document.insert(QStringLiteral("device"), QJsonObject{{QStringLiteral("model"), 14},
                                                          {QStringLiteral("number"), number},
                                                          {QStringLiteral("release"), 1},
                                                          {QStringLiteral("serial"), 5}});
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// Makes missing parent folders first. True means that all bytes were written; an empty array
// counts as written and leaves an empty file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, just as an empty file does, so compare the
// result with content that is known not to be empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Picks the device's row as the operator would.
void chooseDevice(CFormSelectDevice *form, const QUuid &device)
{
    // Looks through the top rows of the list. If the device is not among them nothing is clicked,
    // and the form keeps whatever choice it had.
    auto *devices = form->findChild<QTreeView *>(QStringLiteral("treeViewDevices"));
    QAbstractItemModel *model = devices->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Item views take mouse events on their viewport, and visualRect() is in the viewport's
        // coordinates, so the click goes there and not to the view.
        if (index.data(CFormSelectDevice::DeviceGuidRole).value<QUuid>() == device)
            QTest::mouseClick(devices->viewport(), Qt::LeftButton, {}, devices->visualRect(index).center());
    }
}

QPushButton *okButton(CFormSelectDevice *form)
{
    return form->findChild<QPushButton *>(QStringLiteral("pushButtonOK"));
}

// A device archive header for the test instrument's archives; an exported
// archive's header for instrument A, a model 14, with the frame of a first
// day record (its compressed body's length twice, then the body).
QByteArray fileHeader(const QString &suffix)
{
    // These numbers match the serial number in the device's connection info, not the device's own
    // one.
    if (suffix == QLatin1String("arc"))
        return arcHeader(14, 1, 2, 0x1234, 0);
    QByteArray header(10, '\0');
    // Written low byte first, the words become 00 0E, 07 00, 01 00, 05 00, which are the bytes of
    // kSerialA in reverse order. Bytes 8 and 9 of the header are set separately below.
    const QList<quint16> words{0x0E00, 7, 1, 5};
    for (int i = 0; i < words.size(); ++i)
        qToLittleEndian(words.at(i), header.data() + 2 * i);
    header[8] = 1;
    header[9] = char(DeviceTypeKvt80Model14);
    const QByteArray body = qCompress(QByteArray("a day"));
    QByteArray length(4, '\0');
    // The length counts all that qCompress() returned, including the four bytes of uncompressed
    // size that it puts in front.
    qToLittleEndian(quint32(body.size()), length.data());
    return header + length + length + body;
}

using OXTTest::answerFileDialog;

// Each entry reads "title | text", the form in which the tests write the messages they expect.
QStringList visibleMessageBoxTexts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            texts.append(box->windowTitle() + QStringLiteral(" | ") + box->text());
    }
    return texts;
}

void closeMessageBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Clicks OK, so a box that was run modally returns as if the operator had answered it. A
        // visible box must have an OK button, since button() returns null without one.
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            box->button(QMessageBox::Ok)->click();
    }
}

// The place of the data differs between message types: parameter 2 in type 44, parameter 3 in type
// 47.
QList<uint> packetSizes(const QList<COXTMessage *> &packets, int dataParameter)
{
    QList<uint> sizes;
    for (const COXTMessage *packet : packets)
        sizes.append(uint(packet->parameter<QByteArray>(dataParameter).size()));
    return sizes;
}

// The packet's index is parameter 1 in the types 44, 46 and 47, for which the tests use this.
QList<uint> packetIndexes(const QList<COXTMessage *> &packets)
{
    QList<uint> indexes;
    for (const COXTMessage *packet : packets)
        indexes.append(packet->parameter<uint>(1));
    return indexes;
}

} // namespace

// One service process runs for the whole class, while the window, the relay, the connection and
// the folders are made anew for each test. What a test leaves in the service therefore stays: each
// init() adds one more device with instrument A's serial number, and the tests pick theirs by
// GUID. A message goes from the window's connection to the relay, which records it, and on to the
// service.
class tst_MainFormUploads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // First: the one instrument archive this service stores.
    void arcArchiveIsStoredAndItsNoticeComes();
    void arcFileGoesInPacketsAfterTheSubdivisionChange();
    void cancelSendsCancelAndStopsTheUpload_data();
    void cancelSendsCancelAndStopsTheUpload();
    void instrumentJsonFilesOfOneInstrument();
    void registratorFolderSendsJsonThenVideos();
    void videoFilesThroughTheModelessDeviceForm();
    void videoChoiceWaitsForTheRunningUpload();
    void lostConnectionStopsAndIsReported();
    void uploadWithoutProcessedNoticeIsReported();
    void aFileThatIsNoExportIsRefusedAndNothingIsSent();
    void look();

private:
    // True as soon as the relay has recorded at least this many messages of the type since its
    // last clear(). More may follow, so exact numbers and the order are checked separately.
    bool waitForSent(int type, int count, int timeoutMs = kTransferMs) const;
    // Sees an upload just while it runs. The tests that queue the start use files of 200 packets
    // or more, so the upload does not end before it is looked at.
    bool waitForSession() const;
    QString waitForPopUp(const QString &prefix, int timeoutMs) const;
    // Returns an empty path when the file could not be made.
    QString bigFile(const QString &name, qint64 size);

    // APPDATA points here during a test, so settings written by one test do not reach the next.
    QTemporaryDir *m_appData = nullptr;
    QTemporaryDir *m_files = nullptr;
    CServiceProcess *m_service = nullptr;
    // Sits between the connection and the service. It has to outlive the connections that run
    // through it.
    CFrameTap *m_tap = nullptr;
    // Becomes null when the window is deleted, which is what cleanup() waits for.
    QPointer<Form> m_window;
    // Belongs to the connection holder. cleanup() destroys the holder and then just clears this
    // pointer.
    CClientConnection *m_connection = nullptr;
    // The device made for the current test; its GUID tells it from the devices that earlier tests
    // left in the service.
    QUuid m_device;
    QUuid m_subdivision;
    // How the device form is answered.
    std::function<void(CFormSelectDevice *)> m_formAnswer;
    // Counts the device forms since init() or the last reset, with or without an answer, so a test
    // can tell that no further form opened.
    int m_formsShown = 0;
};

void tst_MainFormUploads::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    pinTimeZone();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    // The hook belongs to the class and captures this, so cleanupTestCase() has to take it away
    // before the test object goes. It asks for m_formAnswer at each call, so a test can change the
    // answer at any time before the form shows.
    CFormSelectDevice::setShownHook([this](CFormSelectDevice *form) {
        ++m_formsShown;
        if (m_formAnswer)
            m_formAnswer(form);
    });
}

void tst_MainFormUploads::cleanupTestCase()
{
    CFormSelectDevice::setShownHook(nullptr);
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_MainFormUploads::init()
{
    m_appData = new QTemporaryDir;
    m_files = new QTemporaryDir;
    // Set before the settings are written and the window is made, so that whatever looks up the
    // variable finds this test's folder.
    qputenv("APPDATA", m_appData->path().toUtf8());
    OXTClient::forgetPasswordKeys();
    {
        // The block ends the QSettings object, and its destructor writes the value to the file
        // before the window is made.
        QSettings settings(Form::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("MainSettings/UploadProcessingTimeout"), kNoticeTimeoutMs);
    }
    m_formsShown = 0;
    // The usual answer: choose the test's device and confirm. A test that needs another answer
    // replaces this one before it starts its upload.
    m_formAnswer = [this](CFormSelectDevice *form) {
        QPushButton *ok = okButton(form);
        // A failing QVERIFY here leaves just the lambda, not the test function. The form would
        // then stay open without an answer.
        QVERIFY(OXTTest::waitFor([ok] { return ok->isEnabled(); }, kWaitMs));
        chooseDevice(form, m_device);
        ok->click();
    };
    m_tap = new CFrameTap(m_service->clientsPort());
    m_window = new Form;
    m_window->show();

    m_connection = new CClientConnection;
    m_connection->setName(QStringLiteral("Uploads"));
    m_connection->setHost(QStringLiteral("127.0.0.1"));
    // The relay's port and not the service's; otherwise nothing would be recorded.
    m_connection->setPort(m_tap->port());
    m_connection->setLogin(CServiceProcess::adminLogin());
    m_connection->setPassword(CServiceProcess::adminPassword());
    m_connection->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(m_connection);
    m_connection->connectToServer();
    QVERIFY(OXTTest::waitFor([this] { return m_connection->state() == CClientConnection::Connected; }, kConnectMs));
    m_device = addUploadDevice(m_connection);
    QVERIFY(!m_device.isNull());
    {
        // Read back from the mirror, which has the device by now because addUploadDevice() waited
        // for the signal.
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        m_subdivision = mirror.storage()->system()->deviceHolder()->devices().value(m_device)->subDivisionGuid();
    }
    // Drops the messages of the login and of the added device, so that the tests count from zero.
    m_tap->clear();
}

void tst_MainFormUploads::cleanup()
{
    // Comes first, so that no box left by a failed test is still open when the window closes.
    closeMessageBoxes();
    if (m_window) {
        m_window->close();
        // A deferred delete is not carried out by ordinary event processing at this level, so it
        // is sent explicitly. The wait below then sees the pointer become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OXT_TRY_VERIFY_WITH_TIMEOUT(m_window.isNull(), kWaitMs);
    }
    // The window has gone by now, so nothing uses the connections any more. The relay is deleted
    // after them.
    CClientConnectionHolder::destroyInstance();
    OXTGui::CFrontSystemsRegistry::destroy();
    m_connection = nullptr;
    delete m_tap;
    m_tap = nullptr;
    delete m_files;
    m_files = nullptr;
    delete m_appData;
    m_appData = nullptr;
}

bool tst_MainFormUploads::waitForSent(int type, int count, int timeoutMs) const
{
    return OXTTest::waitFor([this, type, count] { return m_tap->sentOfType(type).size() >= count; }, timeoutMs);
}

bool tst_MainFormUploads::waitForSession() const
{
    return OXTTest::waitFor(
        [this] { return m_window->uploadSession() && m_window->uploadSession()->isRunning(); }, kWaitMs);
}

// The newest note of the pop-up that names the test's connection and then
// starts with the prefix, without the connection's name; else the last note.
QString tst_MainFormUploads::waitForPopUp(const QString &prefix, int timeoutMs) const
{
    const QString named = QStringLiteral("Connection 'Uploads': ");
    QString shown;
    OXT_CHECK_WAIT(OXTTest::waitFor(
                       [this, &prefix, &named, &shown] {
                           // Read again at each look, as further notes can arrive during the wait.
                           const QStringList notes = m_window->popUpNotification()->notes();
                           shown = notes.isEmpty() ? QString() : notes.last();
                           // Searched from the newest note back, so a note from an earlier upload
                           // with the same beginning does not win. "Connection 'Uploads': The data
                           // from x" is returned as "The data from x".
                           for (int i = notes.size() - 1; i >= 0; --i) {
                               if (notes.at(i).startsWith(named + prefix)) {
                                   shown = notes.at(i).mid(named.size());
                                   return true;
                               }
                           }
                           return false;
                       },
                       timeoutMs),
                   qPrintable(QStringLiteral("no pop-up began with \"%1\"; the last read \"%2\"").arg(prefix, shown)));
    return shown;
}

// The file starts with the header that names the test's instrument.
QString tst_MainFormUploads::bigFile(const QString &name, qint64 size)
{
    const QString path = QDir(m_files->path()).filePath(name);
    QFile file(path);
    // Writes the header alone and lets resize() bring the file to its full length, so hundreds of
    // megabytes need not be built in memory.
    if (!file.open(QIODevice::WriteOnly) || file.write(fileHeader(QFileInfo(name).suffix())) < 0 || !file.resize(size))
        return QString();
    return path;
}

// ------------------------------------------------------------ ".arc"

void tst_MainFormUploads::arcFileGoesInPacketsAfterTheSubdivisionChange()
{
    // A second subdivision for the archive to go to.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedSubdivision);
    auto *second = new COXTSubdivision;
    second->setName(QStringLiteral("Second crew"));
    COXTMessage *add = createAddSubdivisionMessage(second, QUuid());
    m_connection->sendMessage(add);
    delete add;
    QVERIFY(OXTTest::waitFor([&added] { return !added.isEmpty(); }, kWaitMs));
    // The second argument of the signal is the new subdivision's GUID.
    const QUuid secondGuid = added.first().at(1).value<QUuid>();
    // Forgets the message that added the subdivision, so the order checked below holds just the
    // upload's messages.
    m_tap->clear();

    // Exactly two packets long, the edge case in which an empty third packet closes the upload.
    QByteArray bytes(2 * kPacket, '\0');
    // The byte is i * 7 cut to eight bits: 0, 7, 14 and so on, starting over after 256 bytes. A
    // lost or shifted byte shows in the comparison below.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // Takes out 32 bytes for the header. The file keeps its length of 2 * kPacket as long as the
    // header is 32 bytes long too.
    bytes.replace(0, 32, fileHeader(QStringLiteral("arc")));
    const QString path = QDir(m_files->path()).filePath(QStringLiteral("device.arc"));
    QVERIFY(writeFile(path, bytes));
    m_formAnswer = [this, secondGuid](CFormSelectDevice *form) {
        chooseDevice(form, m_device);
        // Set after the device is chosen, so that choosing the device cannot overwrite it. The
        // list is a tree, hence the recursive match.
        auto *subdivisions = form->findChild<OXTGui::CTreeComboBox *>(QStringLiteral("comboBoxSubdivision"));
        const QModelIndexList found = subdivisions->model()->match(
            subdivisions->model()->index(0, 0), CFormSelectDevice::SubdivisionGuidRole,
            QVariant::fromValue(secondGuid), 1, Qt::MatchRecursive | Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        subdivisions->setCurrentModelIndex(found.first());
        okButton(form)->click();
    };
    // Prepared before the action is triggered, since the action opens the dialog that this
    // answers.
    answerFileDialog(this, {path});
    m_window->action(Form::ActionLoadArc)->trigger();
    QVERIFY(waitForSent(44, 3));
    QCOMPARE(m_formsShown, 1);

    // sentTypes() keeps the order and leaves out types that are not listed. Type 45, sent on a
    // cancel, is in the list to show that it did not occur; the subdivision change of type 4 must
    // come before the upload begins.
    QCOMPARE(m_tap->sentTypes({4, 43, 44, 45}), (QList<int>{4, 43, 44, 44, 44}));
    const COXTMessage *change = m_tap->sentOfType(4).first();
    QCOMPARE(change->operation(), int(OperationEditDeviceParameters));
    QCOMPARE(change->routing(), int(RouteToAllClients));
    auto *info = dynamic_cast<COXTChangeInfo *>(change->object(0));
    QVERIFY(info);
    QCOMPARE(info->oxtObjectGuid(), m_device);
    QCOMPARE(info->declaringClassId(), 21);
    QCOMPARE(info->offset(), 24);
    // The change carries the new subdivision as its value; the object, class and offset checked
    // above say which field receives it.
    QCOMPARE(info->value().value<QUuid>(), secondGuid);
    const COXTMessage *begin = m_tap->sentOfType(43).first();
    // The number of packets is announced before the first is sent: two full ones and the empty
    // last one.
    QCOMPARE(begin->parameter<uint>(1), 3u);
    QCOMPARE(begin->parameter<QUuid>(2), m_device);
    QCOMPARE(begin->parameter<QString>(3), QStringLiteral("device.arc"));
    const QList<COXTMessage *> packets = m_tap->sentOfType(44);
    QCOMPARE(packetIndexes(packets), (QList<uint>{0, 1, 2}));
    QCOMPARE(packetSizes(packets, 2), (QList<uint>{102400, 102400, 0}));
    // Parameter 0 is the upload's identifier, which links a packet to its begin message.
    QCOMPARE(packets.at(0)->parameter<uint>(0), begin->parameter<uint>(0));
    // The two full packets joined must give the file again, byte for byte.
    QCOMPARE(packets.at(0)->parameter<QByteArray>(2) + packets.at(1)->parameter<QByteArray>(2), bytes);
    // The wait for the service's notice, unless the notice was quicker.
    const QString shown = waitForPopUp(QStringLiteral("The data "), kWaitMs);
    QVERIFY2(shown == QStringLiteral("The data was uploaded to the server.\nWait for the message about the end of "
                                     "their processing")
                 || shown == QStringLiteral("The data from device.arc\n was completely processed"),
             qPrintable(shown));
    // The mirror follows the service's broadcast of the move.
    QVERIFY(OXTTest::waitFor(
        [this, secondGuid] {
            CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
            return mirror.storage()->system()->deviceHolder()->devices().value(m_device)->subDivisionGuid()
                   == secondGuid;
        },
        kWaitMs));
}

void tst_MainFormUploads::arcArchiveIsStoredAndItsNoticeComes()
{
    SArcChannel channel;
    channel.title = QStringLiteral("Pressure, MPa");
    channel.number = 1;
    QByteArray records;
    const QDateTime time(QDate(2024, 3, 5), QTime(10, 0));
    // Fifty records one second apart, from 10:00:00 to 10:00:49, with the values 0 to 49.
    for (int i = 0; i < 50; ++i)
        records += OXTSim::CSimModel14Records::keyFrameParameters(time.addSecs(i), arcCodes(), {i});
    const QString path = QDir(m_files->path()).filePath(QStringLiteral("stored.arc"));
    QVERIFY(writeFile(path, arcFile({channel}, {records, records})));
    answerFileDialog(this, {path});
    m_window->slotActionLoadArc();
    // No change of subdivision: the form keeps the device's own.
    QVERIFY(waitForSent(43, 1));
    // The session ends when everything is sent. The service's notice about the processing comes
    // separately and is waited for below.
    QVERIFY(OXTTest::waitFor([this] { return !m_window->uploadSession(); }, kTransferMs));
    QVERIFY(m_tap->sentOfType(4).isEmpty());

    const QString notice = waitForPopUp(QStringLiteral("The data from"), kTransferMs);
    QCOMPARE(notice, QStringLiteral("The data from stored.arc\n was completely processed"));
    // The notice must take the upload off the watch's list; if it stayed there, the time-out would
    // still report it.
    QCOMPARE(m_window->uploadProcessingWatch()->pendingCount(), 0);
    // Looks into the service's own database while the service runs, to prove that the archive was
    // stored and not merely announced. Polled, as the row may appear after the notice.
    CDbFile file(QDir(m_service->serviceFolder(QStringLiteral("DBData"))).filePath(QStringLiteral("OXTDB")));
    QVERIFY(OXTTest::waitFor([&file] { return !file.rows(QStringLiteral("SELECT F_ID FROM T_CHANNEL")).isEmpty(); },
                            kWaitMs));
    // Past the time-out nothing is reported: the notice came.
    QTest::qWait(kNoticeTimeoutMs + 500);
    QVERIFY(!m_window->popUpNotification()->popupText().contains(QStringLiteral("has not reported")));
}

// ------------------------------------------------------------ cancel

void tst_MainFormUploads::cancelSendsCancelAndStopsTheUpload_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("packetCode");
    // The type of the message that carries the packets, and in the next column whether a note that
    // the data was uploaded is expected after the cancel.
    QTest::addColumn<bool>("popUp");
    QTest::newRow("arc") << QStringLiteral("arc") << 44 << true;
    QTest::newRow("oxt3") << QStringLiteral("oxt3") << 50 << false;
}

void tst_MainFormUploads::cancelSendsCancelAndStopsTheUpload()
{
    QFETCH(QString, suffix);
    QFETCH(int, packetCode);
    QFETCH(bool, popUp);
    // 400 full packets and the empty last one make the 401 steps that the checks below expect.
    const qint64 size = 400 * qint64(kPacket);
    const QString path = bigFile(QStringLiteral("long.") + suffix, size);
    QVERIFY(!path.isEmpty());
    if (suffix == QLatin1String("arc")) {
        answerFileDialog(this, {path});
        // Queued, so the slot runs when waitForSession() turns the event loop and not at this
        // place.
        QTimer::singleShot(0, m_window.data(), &Form::slotActionLoadArc);
    } else {
        // This slot gets the path as an argument, so no file dialog has to be answered.
        QTimer::singleShot(0, m_window.data(), [this, path] { m_window->slotActionLoadOxt3ArchiveFile(path); });
    }
    QVERIFY(waitForSession());
    QProgressDialog *progress = m_window->uploadSession()->progressDialog();
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Data transfer"));
    QCOMPARE(progress->maximum(), 401);
    // Two steps done out of 401 puts the cancel in the middle of the transfer.
    QVERIFY(OXTTest::waitFor([progress] { return progress->value() >= 2; }, kTransferMs));
    QVERIFY(progress->labelText().startsWith(QStringLiteral("Packets was sent: ")));
    QVERIFY(progress->labelText().endsWith(QStringLiteral(" from 401.")));
    QCOMPARE(m_tap->sentOfType(43).first()->parameter<uint>(1), 401u);
    QCOMPARE(m_tap->sentOfType(packetCode).first()->parameter<QByteArray>(2).size(), kPacket);
    // No second upload while this one runs: no file dialog opens.
    m_window->slotActionLoadArc();
    // Still the one form of the running upload.
    QCOMPARE(m_formsShown, 1);
    // The progress dialog's push button is its cancel button.
    progress->findChild<QPushButton *>()->click();
    QVERIFY(waitForSent(45, 1, kWaitMs));
    // The cancel has to name the upload it ends, by the identifier from the begin message.
    const uint uploadId = m_tap->sentOfType(43).first()->parameter<uint>(0);
    QCOMPARE(m_tap->sentOfType(45).first()->parameter<uint>(0), uploadId);
    QCOMPARE(m_window->popUpNotification()->popupText().startsWith(
                 QStringLiteral("Connection 'Uploads': The data was uploaded")),
             popUp);
    // Gives packets already on their way time to reach the relay. A count below 401 after that
    // shows that the sending did stop.
    QTest::qWait(300);
    QVERIFY(m_tap->sentOfType(packetCode).size() < 401);
    // The session may have been deleted already or may still exist without running; both are
    // right.
    QVERIFY(!m_window->uploadSession() || !m_window->uploadSession()->isRunning());
    // The service ends a cancelled upload with its notice too.
    QCOMPARE(waitForPopUp(QStringLiteral("The data from"), kTransferMs),
             QStringLiteral("The data from long.%1\n was completely processed").arg(suffix));
}

// ------------------------------------------------------------ instrument JSON files

void tst_MainFormUploads::instrumentJsonFilesOfOneInstrument()
{
    const qint64 day = QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    const QString folder = QDir(m_files->path()).filePath(QStringLiteral("registrator"));
    const QString a = folder + QStringLiteral("/a.json");
    const QString b = folder + QStringLiteral("/b.json");
    const QString other = folder + QStringLiteral("/c.json");
    QVERIFY(writeFile(a, jsonOf(7, day)));
    // 86400000 ms are 24 * 60 * 60 * 1000, one day later.
    QVERIFY(writeFile(b, jsonOf(7, day + 86400000)));
    // Number 8 makes this a file of another instrument, so it must be left out although it was
    // chosen.
    QVERIFY(writeFile(other, jsonOf(8, day)));
    // The first readable file, in the chosen order, names the instrument.
    answerFileDialog(this, {b, other, a});
    m_window->action(Form::ActionLoadArchiveReg)->trigger();
    // One message of type 46 for each file, whatever its size, unlike the packets of an archive.
    QVERIFY(waitForSent(46, 2));
    QVERIFY(OXTTest::waitFor([this] { return !m_window->uploadSession(); }, kTransferMs));
    QCOMPARE(m_tap->sentTypes({43, 45, 46}), (QList<int>{43, 46, 46}));
    const COXTMessage *begin = m_tap->sentOfType(43).first();
    // Counts files here, two of the three chosen, and there is no empty message at the end.
    QCOMPARE(begin->parameter<uint>(1), 2u);
    QCOMPARE(begin->parameter<QUuid>(2), m_device);
    // The upload goes by the folder's name and not by a file's. The service's notice repeats it,
    // as the last check shows.
    QCOMPARE(begin->parameter<QString>(3), folder);
    const QList<COXTMessage *> files = m_tap->sentOfType(46);
    QCOMPARE(packetIndexes(files), (QList<uint>{0, 1}));
    // a.json goes first although b.json was chosen first: the order sent is not the order chosen.
    QCOMPARE(files.at(0)->parameter<QByteArray>(2), readFile(a));
    QCOMPARE(files.at(1)->parameter<QByteArray>(2), readFile(b));
    QCOMPARE(waitForPopUp(QStringLiteral("The data from"), kTransferMs),
             QStringLiteral("The data from %1\n was completely processed").arg(folder));
}

// ------------------------------------------------------------ a registrator's folder

void tst_MainFormUploads::registratorFolderSendsJsonThenVideos()
{
    const qint64 day = QDateTime(QDate(2024, 4, 2), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    const QString root = QDir(m_files->path()).filePath(QStringLiteral("unit"));
    QVERIFY(writeFile(root + QStringLiteral("/day2.json"), jsonOf(7, day + 86400000)));
    // Cut off in the middle, so it cannot be parsed. It must be passed over without stopping the
    // rest.
    QVERIFY(writeFile(root + QStringLiteral("/broken.json"), QByteArray("{\"device\": ")));
    QVERIFY(writeFile(root + QStringLiteral("/day1.json"), jsonOf(7, day)));
    QVERIFY(writeFile(root + QStringLiteral("/other.json"), jsonOf(8, day)));
    QVERIFY(writeFile(root + QStringLiteral("/notes.txt"), QByteArray("not sent")));
    // Several levels down, so it is found just by a search that goes into subfolders.
    const QString video = root + QStringLiteral("/3/a/b/c/d/") + kVideoA;
    // Ten bytes over one packet: two packets of 102400 and 10 bytes, with no empty one after them.
    QByteArray videoBytes(kPacket + 10, 'v');
    QVERIFY(writeFile(video, videoBytes));
    QVERIFY(writeFile(root + QStringLiteral("/") + kVideoB, QByteArray(10, 'w')));

    answerFileDialog(this, {root});
    m_window->action(Form::ActionLoadDirectoryReg)->trigger();
    QVERIFY(waitForSession());
    CUploadSession *session = m_window->uploadSession();
    // One session covers both uploads: two JSON files and two video packets make four steps.
    QCOMPARE(session->totalSteps(), 2u + 2u);
    QVERIFY(waitForSent(47, 2));
    QVERIFY(OXTTest::waitFor([this] { return !m_window->uploadSession(); }, kTransferMs));
    // The JSON files and the video are two uploads in a row, each with its own begin message. The
    // text file, the broken file and those of the other instrument leave no message.
    QCOMPARE(m_tap->sentTypes({43, 45, 46, 47}), (QList<int>{43, 46, 46, 43, 47, 47}));
    const QList<COXTMessage *> begins = m_tap->sentOfType(43);
    QCOMPARE(begins.at(0)->parameter<uint>(1), 2u);
    QCOMPARE(begins.at(0)->parameter<QString>(3), root + QStringLiteral(" (archive)"));
    QCOMPARE(begins.at(1)->parameter<uint>(1), 2u);
    QCOMPARE(begins.at(1)->parameter<QString>(3), kVideoA);
    // The second upload needs an identifier of its own, or its packets could not be told from the
    // first one's.
    QVERIFY(begins.at(1)->parameter<uint>(0) != begins.at(0)->parameter<uint>(0));
    const QList<COXTMessage *> json = m_tap->sentOfType(46);
    QCOMPARE(packetIndexes(json), (QList<uint>{0, 1}));
    QCOMPARE(json.at(0)->parameter<QByteArray>(2), readFile(root + QStringLiteral("/day1.json")));
    QCOMPARE(json.at(1)->parameter<QByteArray>(2), readFile(root + QStringLiteral("/day2.json")));
    const QList<COXTMessage *> videos = m_tap->sentOfType(47);
    QCOMPARE(packetIndexes(videos), (QList<uint>{0, 1}));
    QCOMPARE(packetSizes(videos, 3), (QList<uint>{102400, 10}));
    QCOMPARE(videos.at(0)->parameter<QString>(2), kVideoA);
    QCOMPARE(videos.at(0)->parameter<QByteArray>(4), kSerialA);
    // The camera number sent here is the name of the folder in which the service is found to keep
    // the video below.
    QCOMPARE(videos.at(0)->parameter<int>(5), 3);
    // The service files the video under the device and the camera.
    const QString media = OXTPlatform::mediaArchiveRoot(m_service->serviceFolder());
    QString stored;
    QVERIFY2(OXTTest::waitFor(
                 [&] {
                     // A new iterator at each look, since one made before the file arrived could
                     // miss it. On success the path stays in stored for the checks that follow.
                     QDirIterator it(media, {kVideoA}, QDir::Files, QDirIterator::Subdirectories);
                     stored = it.hasNext() ? it.next() : QString();
                     return !stored.isEmpty();
                 },
                 kTransferMs),
             qPrintable(media));
    QCOMPARE(QFileInfo(stored).dir().dirName(), QStringLiteral("3"));
    // Shows that the service put the two packets together in the right order and without loss.
    QCOMPARE(readFile(stored), videoBytes);
}

// ------------------------------------------------------------ video files

void tst_MainFormUploads::videoFilesThroughTheModelessDeviceForm()
{
    const QString folder = QDir(m_files->path()).filePath(QStringLiteral("videos"));
    const QString recording = folder + QStringLiteral("/") + kVideoA;
    // A recorder file ffmpeg cannot read: the converter reports it and leaves it out.
    const QString broken = folder + QStringLiteral("/2024-03-05T12.00.00_14_7_1_5_302.dav");
    const QString empty = folder + QStringLiteral("/2024-03-05T11.00.00_14_7_1_5_301.mp4");
    const QString stranger = folder + QStringLiteral("/") + kVideoB;
    // Exactly two packets long, so it takes three messages, the last of them empty.
    QVERIFY(writeFile(recording, QByteArray(2 * kPacket, 'd')));
    QVERIFY(writeFile(broken, QByteArray(3 * kPacket, 'x')));
    // An empty video is still sent, as one empty packet. With the three of the recording that
    // makes the four messages waited for below.
    QVERIFY(writeFile(empty, QByteArray()));
    QVERIFY(writeFile(stranger, QByteArray(5, 's')));
    m_formAnswer = [this](CFormSelectDevice *form) {
        QPushButton *ok = okButton(form);
        QVERIFY(OXTTest::waitFor([ok] { return ok->isEnabled(); }, kWaitMs));
        chooseDevice(form, m_device);
        // Sets a camera different from the 3 of the folder test; all the packets must carry this
        // choice.
        form->findChild<QSpinBox *>(QStringLiteral("spinBoxCamera"))->setValue(5);
        ok->click();
    };
    answerFileDialog(this, {recording, broken, stranger, empty});
    m_window->action(Form::ActionLoadVideoReg)->trigger();
    // The form exists after the action has returned, because it is modeless. It has no parent, so
    // it is a window of its own.
    QVERIFY(m_window->videoDeviceForm());
    QVERIFY(!m_window->videoDeviceForm()->parent());
    QVERIFY(waitForSent(47, 4));
    QVERIFY(OXTTest::waitFor([this] { return !m_window->uploadSession() && !m_window->videoDeviceForm(); }, kTransferMs));
    // Unlike the JSON files, each video is an upload of its own: three packets after the first
    // begin message, one after the second.
    QCOMPARE(m_tap->sentTypes({43, 45, 47}), (QList<int>{43, 47, 47, 47, 43, 47}));
    const QList<COXTMessage *> begins = m_tap->sentOfType(43);
    QCOMPARE(begins.at(0)->parameter<uint>(1), 3u);
    QCOMPARE(begins.at(0)->parameter<QString>(3), QFileInfo(recording).fileName());
    QCOMPARE(begins.at(1)->parameter<uint>(1), 1u);
    const QList<COXTMessage *> videos = m_tap->sentOfType(47);
    // The sizes show which files went: 102400, 102400, 0 for the recording and 0 for the empty
    // file. The broken file and the stranger's 5 bytes do not appear.
    QCOMPARE(packetSizes(videos, 3), (QList<uint>{102400, 102400, 0, 0}));
    for (const COXTMessage *packet : videos) {
        QCOMPARE(packet->parameter<int>(5), 5);
        QCOMPARE(packet->parameter<QByteArray>(4), kSerialA);
    }
    // One form serves all four chosen files.
    QCOMPARE(m_formsShown, 1);
    // The converter thread goes with the next clean-up.
    QVERIFY(m_window->poolCleanerActive());
}

// OK on the modeless video form while another upload runs keeps the form
// and its choice, and says why; OK once that upload has ended sends it.
void tst_MainFormUploads::videoChoiceWaitsForTheRunningUpload()
{
    // Long enough to be still running when the video form is answered below.
    const QString archive = bigFile(QStringLiteral("long.oxt3"), 200 * qint64(kPacket));
    QTimer::singleShot(0, m_window.data(), [this, archive] { m_window->slotActionLoadOxt3ArchiveFile(archive); });
    QVERIFY(waitForSession());
    const QString recording = QDir(m_files->path()).filePath(QStringLiteral("later/") + kVideoA);
    QVERIFY(writeFile(recording, QByteArray(kPacket, 'v')));
    QStringList boxes;
    // The answer below holds references to this and to boxes. No device form may call it once the
    // test has returned; init() replaces it for the next test.
    bool kept = false;
    m_formAnswer = [&](CFormSelectDevice *form) {
        QPushButton *ok = okButton(form);
        QVERIFY(OXTTest::waitFor([ok] { return ok->isEnabled(); }, kWaitMs));
        chooseDevice(form, m_device);
        form->findChild<QSpinBox *>(QStringLiteral("spinBoxCamera"))->setValue(3);
        // Makes sure of the condition under test: had the archive finished already, OK would
        // rightly start the video at once.
        QVERIFY(m_window->uploadSession() && m_window->uploadSession()->isRunning());
        ok->click();
        // The condition stores what it read, so boxes still holds the text after the wait and can
        // be compared outside the answer.
        OXT_CHECK_WAIT(OXTTest::waitFor([&boxes] { return !(boxes = visibleMessageBoxTexts()).isEmpty(); }, kWaitMs),
                       "no message box came after OK");
        kept = form->isVisible() && m_window->videoDeviceForm() == form;
    };
    // The archive's own device form was the first.
    m_formsShown = 0;
    answerFileDialog(this, {recording});
    m_window->action(Form::ActionLoadVideoReg)->trigger();
    // The counter goes up before the answer runs, but both happen on the thread that does this
    // wait. When the wait sees 1, the answer has finished and boxes and kept are set.
    QVERIFY(OXTTest::waitFor([this] { return m_formsShown == 1; }, kWaitMs));
    QCOMPARE(boxes, QStringList{QStringLiteral("Warning | Another upload is running. Press OK again once it has finished.")});
    QVERIFY(kept);
    closeMessageBoxes();
    QVERIFY(OXTTest::waitFor([this] { return !m_window->uploadSession(); }, kTransferMs));
    // The refused OK must not be remembered: the end of the first upload alone sends no video.
    QVERIFY(m_tap->sentOfType(47).isEmpty());

    CFormSelectDevice *form = m_window->videoDeviceForm();
    QVERIFY(form && form->isVisible());
    // The camera set before the refusal is still there, so the operator need not choose again.
    QCOMPARE(form->getCameraNumber(), quint8(3));
    okButton(form)->click();
    // A video of exactly one packet takes two messages, the full one and the empty last one.
    QVERIFY(waitForSent(47, 2));
    QCOMPARE(m_tap->sentOfType(47).first()->parameter<int>(5), 3);
    QVERIFY(OXTTest::waitFor([this] { return !m_window->uploadSession() && !m_window->videoDeviceForm(); }, kTransferMs));
}

// ------------------------------------------------------------ failures

void tst_MainFormUploads::lostConnectionStopsAndIsReported()
{
    const QString path = bigFile(QStringLiteral("cut.oxt3"), 400 * qint64(kPacket));
    QTimer::singleShot(0, m_window.data(), [this, path] { m_window->slotActionLoadOxt3ArchiveFile(path); });
    QVERIFY(waitForSession());
    QProgressDialog *progress = m_window->uploadSession()->progressDialog();
    // Two steps done means that the connection breaks during the transfer and not before it.
    QVERIFY(OXTTest::waitFor([progress] { return progress->value() >= 2; }, kTransferMs));
    m_tap->cut();
    // Besides the window's own word on the dropped connection.
    const QString expected = QStringLiteral("Warning | Not everything was sent to the server:\ncut.oxt3: ");
    QStringList boxes;
    QVERIFY2(OXTTest::waitFor(
                 [&boxes, &expected] {
                     // Other boxes may be open at the same time, so all are searched. Just the
                     // beginning is compared, because the reason after the file name is not fixed
                     // here.
                     boxes = visibleMessageBoxTexts();
                     return std::any_of(boxes.cbegin(), boxes.cend(),
                                        [&expected](const QString &box) { return box.startsWith(expected); });
                 },
                 kTransferMs),
             qPrintable(boxes.join(QLatin1Char('\n'))));
    closeMessageBoxes();
    // Fewer than the 401 packets of the whole file, so the upload did stop early.
    QVERIFY(m_tap->sentOfType(50).size() < 401);
}

void tst_MainFormUploads::uploadWithoutProcessedNoticeIsReported()
{
    const QString folder = QDir(m_files->path()).filePath(QStringLiteral("gone"));
    const QString file = folder + QStringLiteral("/day.json");
    QVERIFY(writeFile(file, jsonOf(7, QDateTime(QDate(2024, 4, 5), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch())));
    // The device leaves the service as the operator confirms it (the
    // service learns of it first, the dialog too late to take the row away):
    // the service takes no upload for it and never answers.
    m_formAnswer = [this](CFormSelectDevice *form) {
        chooseDevice(form, m_device);
        // Sent before OK on the same connection, so the service handles the removal ahead of the
        // upload.
        COXTMessage *remove = createDeleteDeviceMessage({m_device});
        m_connection->sendMessage(remove);
        delete remove;
        okButton(form)->click();
    };
    answerFileDialog(this, {file});
    m_window->slotActionLoadArchiveReg();
    // The manager still sends the file; it does not know yet that nobody will process it.
    QVERIFY(waitForSent(46, 1));
    // The report can come no sooner than the time-out from the settings, so that time is added to
    // the usual wait.
    QCOMPARE(waitForPopUp(QStringLiteral("The server has not"), kNoticeTimeoutMs + kTransferMs),
             QStringLiteral("The server has not reported the processing of %1").arg(folder));
    // An upload that has been reported as unanswered is no longer waited for.
    QCOMPARE(m_window->uploadProcessingWatch()->pendingCount(), 0);
}

// A file named .oxt3 that is no export: its first bytes, read as a header,
// would name a model 179 device 672E65DAA2EBB3EB that the service never had.
// The device form refuses it with its reason, and nothing goes to the
// service: no upload, and no device added for it.
void tst_MainFormUploads::aFileThatIsNoExportIsRefusedAndNothingIsSent()
{
    QByteArray bytes = QByteArray::fromHex("ebb3eba2da652e67");
    quint32 seed = 7;
    // Fills the file up to 4096 bytes from a fixed seed, so the bytes are the same in each run.
    // The product wraps at 32 bits, which unsigned arithmetic allows, and bits 16 to 23 give the
    // byte.
    while (bytes.size() < 4096) {
        seed = seed * 1103515245u + 12345u;
        bytes.append(char(seed >> 16));
    }
    const QString path = QDir(m_files->path()).filePath(QStringLiteral("not an export.oxt3"));
    QVERIFY(writeFile(path, bytes));
    // Nobody answers the form here; the refusal has to come without the operator's help.
    m_formAnswer = nullptr;
    QString shown;
    // Prepared before the upload is started, because the slot below does not return until its
    // dialogs are closed.
    OXTTest::whenShown<QMessageBox>([&shown](QMessageBox *box) {
        shown = box->windowTitle() + QStringLiteral(" | ") + box->text();
        box->button(QMessageBox::Ok)->click();
        // A form that stays open after it (the fault this guards against)
        // is closed, so that the upload's call returns.
        QTimer::singleShot(0, [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *form = qobject_cast<CFormSelectDevice *>(widget); form && form->isVisible())
                    form->reject();
            }
        });
    });
    m_window->slotActionLoadOxt3ArchiveFile(path);
    // The form did open once; the refusal happens there and not before it.
    QCOMPARE(m_formsShown, 1);
    QCOMPARE(shown, QStringLiteral("Warning | Bad format of selected file."));
    // Whatever the manager sent before, it sent before this check.
    COXTMessage *check = createLinkCheckMessage();
    m_connection->sendMessage(check);
    delete check;
    // Messages on one connection keep their order. Once this one is recorded, anything the upload
    // had sent would be recorded as well, so the checks for absence need no waiting time.
    QVERIFY(waitForSent(56, 1, kWaitMs));
    QVERIFY(m_tap->sentOfType(43).isEmpty());
    QVERIFY(m_tap->sentOfType(50).isEmpty());
    QVERIFY(m_tap->sentOfType(7).isEmpty());
    QVERIFY(!m_window->uploadSession() || !m_window->uploadSession()->isRunning());
}

// Not a check: with OXT_UPLOADS_LOOK_DIR set (under Xvfb), saves the device
// form and the window with the progress of an upload as PNGs, in Russian
// where the build left the manager's translation.
void tst_MainFormUploads::look()
{
    const QString folder = qEnvironmentVariable("OXT_UPLOADS_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_UPLOADS_LOOK_DIR not set");
    QTranslator translator;
    // Without a translation file the pictures are simply made in the untranslated language.
    if (translator.load(QStringLiteral("oxtmanager_ru"),
                        OXTTest::builtTranslationsFolder()))
        QCoreApplication::installTranslator(&translator);
    {
        // As a polled instrument has them.
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
        // The device is changed directly in the mirror, hence the lock for writing. No message is
        // sent, so the service does not learn of it.
        COXTDevice *device = mirror.storage()->system()->deviceHolder()->devices().value(m_device);
        device->setDeviceName(QStringLiteral("Rig 12, hook weight"));
        auto *serial = new COXTKVT80SerialNumber;
        serial->fromByteArray(kSerialA);
        dynamic_cast<COXTKVT80DeviceState *>(device->deviceState())->setSerialNumber(serial);
    }
    m_window->resize(1200, 800);
    const QString json = QDir(m_files->path()).filePath(QStringLiteral("look/day1.json"));
    QVERIFY(writeFile(json, jsonOf(7, QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch())));
    m_formAnswer = [folder](CFormSelectDevice *form) {
        // Time for the form to be laid out and painted before the pictures are taken.
        QTest::qWait(300);
        QVERIFY(form->grab().save(folder + QStringLiteral("/upload-device-form.png")));
        // Window 0 stands for the whole screen, so this picture also shows what lies around the
        // form.
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/upload-device-form-screen.png")));
        form->findChild<QPushButton *>(QStringLiteral("pushButtonCancel"))->click();
    };
    answerFileDialog(this, {json});
    m_window->slotActionLoadArchiveReg();
    // The form was cancelled, so no upload may have begun.
    QVERIFY(m_tap->sentOfType(43).isEmpty());

    m_formAnswer = [this](CFormSelectDevice *form) {
        chooseDevice(form, m_device);
        okButton(form)->click();
    };
    // 2000 packets leave enough of the upload to be seen running at step 300.
    const QString path = bigFile(QStringLiteral("look.oxt3"), 2000 * qint64(kPacket));
    QTimer::singleShot(0, m_window.data(), [this, path] { m_window->slotActionLoadOxt3ArchiveFile(path); });
    QVERIFY(waitForSession());
    QProgressDialog *progress = m_window->uploadSession()->progressDialog();
    QVERIFY(OXTTest::waitFor([progress] { return progress->value() >= 300; }, kTransferMs));
    QVERIFY(progress->grab().save(folder + QStringLiteral("/upload-progress.png")));
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/upload-progress-screen.png")));
    // Cancels the rest, which is not needed once the pictures are saved.
    progress->findChild<QPushButton *>()->click();
    QCoreApplication::removeTranslator(&translator);
}

// The class with Q_OBJECT is declared in a source file, so the code that moc makes for it has to
// be included after it.
QTEST_MAIN(tst_MainFormUploads)
#include "tst_mainformuploads.moc"
