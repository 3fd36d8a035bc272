// oxt-widgets-demo: logs in to a running OXTService and shows the manager's
// shared widgets at work on that connection: a saved-geometry dialog whose
// wait overlay covers an upload the service is still waiting for, a sliding
// note holding a table size picker, the devices rows with their delegates,
// and the pop-up with the text the service sends back when a second upload is
// cancelled. With --screenshot it saves the screen to that PNG, cancels the
// pending upload, saves the screen again once the service has answered
// (<name>-answered.png) and quits.
//
//   OXT_ADMIN_PASSWORD=... oxt-widgets-demo [--host H] [--port P] [--login L]
//                                           [--screenshot file.png]
//
// The password is read from OXT_ADMIN_PASSWORD only, never from the command
// line. A project without devices gets one model 14 instrument named
// "Widgets demo".

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QScreen>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "state/frontsystem.h"
#include "widgets/alignmentitemdelegate.h"
#include "widgets/channelsitemdelegate.h"
#include "widgets/clikingslider.h"
#include "widgets/deviceconnectionssortfilterproxymodel.h"
#include "widgets/htmlitemdelegate.h"
#include "widgets/managerwaitdialog.h"
#include "widgets/notewidget.h"
#include "widgets/popupnotification.h"
#include "widgets/tablesizeselector.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTClient;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Both the name of the upload left open and the mark by which slotText() knows its end. No other
// upload here may use this name.
const char kPendingName[] = "pending.arc";

// Values copied out of the mirror, so that the rows can be used after the lock is released.
struct SDeviceRow
{
    QUuid guid;
    QString name;
    QString subdivision;
};

// The mirror's devices and subdivisions, read under the connection's lock.
QList<SDeviceRow> readDevices(const CClientConnection *connection, QUuid &topSubdivision)
{
    // An empty list means either that the mirror has no system yet or that the project has no
    // devices; callers cannot tell which. In the first case topSubdivision is left untouched.
    QList<SDeviceRow> rows;
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return rows;
    const COXTSystem *system = mirror.storage()->system();
    const QMap<QUuid, COXTSubdivision *> subdivisions = system->stuffHolder()->subdivisions();
    topSubdivision = subdivisions.isEmpty() ? QUuid() : subdivisions.firstKey();
    for (const COXTDevice *device : system->deviceHolder()->devices()) {
        // A device whose subdivision is not in the map still gets a row, with an empty subdivision
        // name.
        const COXTSubdivision *subdivision = subdivisions.value(device->subDivisionGuid(), nullptr);
        rows.append({device->objectGuid(), device->deviceName(), subdivision ? subdivision->name() : QString()});
    }
    return rows;
}

// Takes over the message and deletes it after sending, so a factory's result can be passed
// straight in and must not be used afterwards.
void send(CClientConnection *connection, COXTMessage *message)
{
    connection->sendMessage(message);
    delete message;
}

// The window with the widgets, filled once from the given rows; devices added later do not appear
// in it. CDemo drives the wait overlay and the note from outside.
class CDemoDialog : public CManagerWaitDialog
{
    Q_OBJECT

public:
    CDemoDialog(CClientConnection *connection, const QList<SDeviceRow> &devices)
        : CManagerWaitDialog(nullptr, Qt::Window)
    {
        setWindowTitle(QStringLiteral("Widgets demo: %1").arg(connection->name()));
        resize(560, 380);
        auto *layout = new QVBoxLayout(this);
        auto *header = new QHBoxLayout;
        auto *title = new QLabel(QStringLiteral("Logged in to %1:%2 as %3")
                                     .arg(connection->host())
                                     .arg(connection->port())
                                     .arg(connection->login()));
        title->setTextFormat(Qt::PlainText);
        header->addWidget(title);
        header->addStretch();
        // Kept as a member because CDemo later sends the note an Enter event to open it.
        m_note = new CNoteWidget(CNoteWidget::EdgeTop, this);
        m_note->setFixedSize(80, 10);
        m_note->setWidget(new CTableSizeSelector(4, 4, 3), 80);
        header->addWidget(m_note);
        layout->addLayout(header);

        auto *slider = new CClikingSlider(Qt::Horizontal, this);
        slider->setRange(1000, 10000);
        slider->setTickInterval(1000);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setValue(5000);
        layout->addWidget(slider);

        auto *combo = new CTreeComboBox(this);
        // setModel() does not take ownership, so the combo box is made the parent. The model has a
        // single root, the connection, with the devices as its children in the form "subdivision /
        // name".
        auto *tree = new QStandardItemModel(combo);
        auto *service = new QStandardItem(connection->name());
        for (const SDeviceRow &device : devices)
            service->appendRow(new QStandardItem(device.subdivision + QStringLiteral(" / ") + device.name));
        tree->appendRow(service);
        combo->setModel(tree);
        combo->setCurrentModelIndex(tree->index(0, 0));
        layout->addWidget(combo);

        layout->addWidget(buildDevicesView(connection, devices));
    }

    QString formName() const override { return QStringLiteral("WidgetsDemoDialog"); }
    CNoteWidget *note() const { return m_note; }

private:
    // Fills the table with two rows for each device, so three devices give six rows, and shows it
    // through the proxy.
    QTreeView *buildDevicesView(CClientConnection *connection, const QList<SDeviceRow> &devices)
    {
        auto *view = new QTreeView(this);
        auto *model = new QStandardItemModel(0, 2, view);
        model->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("Subdivision")});
        // Made before the rows because the role numbers under which they store their GUIDs are
        // taken from it.
        auto *proxy = new CDeviceConnectionsSortFilterProxyModel(view);
        for (const SDeviceRow &device : devices) {
            // Kind 0 carries the device's name and subdivision, kind 1 its channel list. Both hold
            // the same connection and device GUIDs, which mark them as belonging together.
            for (int kind = 0; kind < 2; ++kind) {
                auto *first = new QStandardItem(kind == 0 ? device.name : QString());
                first->setData(connection->guid(), proxy->connectionGuidRole);
                first->setData(device.guid, proxy->deviceGuidRole);
                // This column is drawn as HTML, so the name is escaped; otherwise an angle bracket
                // or ampersand in it would be read as markup.
                auto *second = new QStandardItem(kind == 0 ? QStringLiteral("<i>%1</i>").arg(device.subdivision.toHtmlEscaped())
                                                           : QString());
                // Replaces the empty text with a channel list, here without entries. The type of
                // the stored value is what sets this row apart from a row with a name.
                if (kind == 1)
                    first->setData(QVariant::fromValue(CChannelsItemDelegate::SChannelInfoList()), Qt::DisplayRole);
                model->appendRow({first, second});
            }
        }
        proxy->setSourceModel(model);
        view->setModel(proxy);
        view->setRootIsDecorated(false);
        // A view does not own its delegates, so both get the view as parent and are deleted with
        // it.
        view->setItemDelegateForColumn(0, new CAlignmentItemDelegate(view));
        auto *html = new CHTMLItemDelegate(view);
        html->alignment = CHTMLItemDelegate::AlignCentred;
        view->setItemDelegateForColumn(1, html);
        view->setColumnWidth(0, 240);
        return view;
    }

    CNoteWidget *m_note = nullptr;
};

// Runs the demo as a chain of signals and timers: login, a device if there is none, the dialog
// with an upload left open, and a second upload cancelled at once. The text that comes back leads
// to the first screenshot, which cancels the open upload; its answer leads to the last screenshot
// and the exit. Without a screenshot path the chain stops at the pop-up and the window stays for
// the user.
class CDemo : public QObject
{
    Q_OBJECT

public:
    CDemo(CClientConnection *connection, const QString &screenshot)
        : m_connection(connection)
        , m_screenshot(screenshot)
    {
        CClientConnectionHolder *holder = CClientConnectionHolder::instance();
        // The signals come from the holder and carry a connection's GUID, which the slots ignore
        // because this program adds just one connection.
        connect(holder, &CClientConnectionHolder::signalChangedConnectionState, this, &CDemo::slotState);
        connect(holder, &CClientConnectionHolder::signalConnectinonError, this,
                [](const QUuid &, const QString &text) { qWarning("Connection error: %s", qPrintable(text)); });
        connect(holder, &CClientConnectionHolder::signalConnectionAddedDevice, this, &CDemo::slotDeviceAdded);
        // Both kinds of text go to one slot, which tells them apart by content and not by signal.
        connect(holder, &CClientConnectionHolder::signalConnectionArchiveIsFullyDownloaded, this, &CDemo::slotText);
        connect(holder, &CClientConnectionHolder::signalConnectionPopUpMessage, this, &CDemo::slotText);
    }
    // The dialog is created without a parent, so it is deleted here. It is null if it was never
    // opened.
    ~CDemo() override { delete m_dialog; }

private slots:
    void slotState(const QUuid &, CClientConnection::EConnectionState state)
    {
        if (state != CClientConnection::Connected || m_started)
            return;
        // Set before anything else, so that a reconnection does not add a device or open a dialog
        // again.
        m_started = true;
        QUuid top;
        // The call also fills top, which addDevice() needs. In that branch the dialog waits for
        // slotDeviceAdded(), when the new device has been reported.
        if (readDevices(m_connection, top).isEmpty())
            addDevice(top);
        else
            openDialog();
    }
    void slotDeviceAdded()
    {
        // Devices added while the dialog exists change nothing. If openDialog() found no devices
        // and returned, the next added device tries again.
        if (!m_dialog)
            openDialog();
    }
    // A text the service sent over the connection. The pending upload's own
    // name comes back when it ends: that is the answer the dialog waits for.
    void slotText(const QUuid &, const QString &text)
    {
        const bool answer = text == QLatin1String(kPendingName);
        // Takes the overlay down and forgets the request, so that finish() does not cancel an
        // upload that has already ended.
        if (answer && m_dialog) {
            m_dialog->slotAfterWaitTimeout();
            m_pendingUpload = 0;
        }
        m_popup.setPopupText(text);
        m_popup.showPopup();
        // The 800 ms let the pop-up appear before the screen is taken. "pending.arc" leads to the
        // last screenshot; a different text, such as that of the second upload, leads to the
        // first.
        if (!m_screenshot.isEmpty())
            QTimer::singleShot(800, this, answer ? &CDemo::takeLastScreenshot : &CDemo::takeFirstScreenshot);
    }

private:
    void addDevice(const QUuid &subdivision)
    {
        auto *device = new COXTDevice;
        device->setDeviceType(DeviceTypeKvt80Model14);
        device->setSubDivisionGuid(subdivision);
        device->setDeviceName(QStringLiteral("Widgets demo"));
        device->afterDeserialize();
        send(m_connection, createAddDeviceMessage(device));
    }

    void openDialog()
    {
        // Read anew, since a device may have been added after the check in slotState(). The value
        // of top is not used here.
        QUuid top;
        const QList<SDeviceRow> devices = readDevices(m_connection, top);
        if (devices.isEmpty())
            return;
        m_device = devices.first().guid;
        m_dialog = new CDemoDialog(m_connection, devices);
        m_dialog->show();
        // A pending request: the service waits for the upload's second packet.
        m_pendingUpload = CClientDbRequestIdGenerator::instance()->nextId();
        // Two packets are announced and only number 0 follows, so the upload stays open until it
        // is cancelled. The begin message must go first.
        send(m_connection, createUploadBeginMessage(m_pendingUpload, 2, m_device, QLatin1String(kPendingName)));
        send(m_connection, createUploadArcPacketMessage(m_pendingUpload, 0, QByteArray(64, '\0')));
        m_dialog->setWaitText(QStringLiteral("Please, wait...\nThe service is receiving pending.arc"));
        m_dialog->startWait();
        QTimer::singleShot(700, this, &CDemo::openNoteAndCancelSecondUpload);
    }

    void openNoteAndCancelSecondUpload()
    {
        // Opens the note as if the pointer had entered it, without moving the real one.
        // sendEvent() delivers before it returns, so an event on the stack is enough.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(m_dialog->note(), &enter);
        // The service answers a cancelled upload with the upload's name.
        const quint32 second = CClientDbRequestIdGenerator::instance()->nextId();
        // The name is written as a sentence because it comes back as the pop-up's text. One packet
        // is announced and none is sent before the cancel.
        send(m_connection, createUploadBeginMessage(second, 1, m_device,
                                                    QStringLiteral("Upload of widgets-demo.arc has ended")));
        send(m_connection, createUploadCancelMessage(second));
    }

    // Window 0 is the whole primary screen, so the pop-up is included along with whatever else is
    // visible. The format is PNG whatever the file's suffix.
    bool saveScreen(const QString &path)
    {
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const bool saved = screen.save(path, "PNG");
        qInfo("Screenshot %s %s", qPrintable(path), saved ? "saved" : "NOT saved");
        return saved;
    }

    // The overlay over the pending upload, the open note and the pop-up;
    // then the pending upload is cancelled, which the service answers.
    void takeFirstScreenshot()
    {
        m_saved = saveScreen(m_screenshot);
        // The number is kept here; slotText() clears it when the answer arrives.
        if (m_pendingUpload)
            send(m_connection, createUploadCancelMessage(m_pendingUpload));
    }

    // After the answer: the overlay is gone.
    void takeLastScreenshot()
    {
        QString path = m_screenshot;
        // "shot.png" has 8 characters, so the insertion at 4 gives "shot-answered.png". A path
        // without that exact lower-case ending gets the word at its end.
        path.insert(path.endsWith(QLatin1String(".png")) ? path.size() - 4 : path.size(), QLatin1String("-answered"));
        // saveScreen() stands first so that the second picture is taken even if the first failed.
        // Exit code 0 needs both.
        m_saved = saveScreen(path) && m_saved;
        finish(m_saved ? 0 : 1);
    }

    void finish(int code)
    {
        if (m_pendingUpload)
            send(m_connection, createUploadCancelMessage(m_pendingUpload));
        m_dialog->slotAfterWaitTimeout();
        m_dialog->accept();
        // The loop runs 300 ms more, so that the closing of the dialog and what was just sent can
        // be handled. The code is captured by value because finish() has returned by then.
        QTimer::singleShot(300, [code]() { QCoreApplication::exit(code); });
    }

    CClientConnection *m_connection = nullptr;
    QString m_screenshot;
    bool m_started = false;
    QUuid m_device;
    // Zero means that no upload is open.
    quint32 m_pendingUpload = 0;
    bool m_saved = false;
    // Null until openDialog() succeeds; slotDeviceAdded() and slotText() test it for that reason.
    CDemoDialog *m_dialog = nullptr;
    CPopUpNotification m_popup;
};

} // namespace

// Exit codes: 2 without a password variable, 3 when the screenshot run takes over 30 s, 1 when a
// picture could not be saved, otherwise 0.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The manager's shared widgets on a live service connection"));
    parser.addHelpOption();
    // The command line wins over the environment variable, and that over 1335.
    const QString portDefault = qEnvironmentVariable("OXT_CLIENTS_PORT", QStringLiteral("1335"));
    QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Service host."), QStringLiteral("host"),
                            QStringLiteral("127.0.0.1"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Managers' port."), QStringLiteral("port"),
                            portDefault);
    QCommandLineOption login(QStringLiteral("login"), QStringLiteral("Account login."), QStringLiteral("login"),
                             qEnvironmentVariable("OXT_ADMIN_LOGIN", QStringLiteral("admin")));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the screen and quit."),
                                  QStringLiteral("file.png"));
    parser.addOptions({host, port, login, screenshot});
    parser.process(application);
    // Tested after process(), so --help works without the variable. A variable that is set but
    // empty passes.
    if (!qEnvironmentVariableIsSet("OXT_ADMIN_PASSWORD")) {
        qCritical("Set OXT_ADMIN_PASSWORD to the account's password.");
        return 2;
    }

    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Demo service"));
    connection->setHost(parser.value(host));
    connection->setPort(quint16(parser.value(port).toUInt()));
    connection->setLogin(parser.value(login));
    connection->setPassword(qEnvironmentVariable("OXT_ADMIN_PASSWORD"));
    connection->setConnectionTimeout(3000);
    CClientConnectionHolder::instance()->addConnection(connection);
    int code = 0;
    {
        // The inner block ends the demo, and with it the dialog, while the holder and the
        // connection still exist. The demo is built before connectToServer() so that its slots
        // hear the first state change.
        CDemo demo(connection, parser.value(screenshot));
        connection->connectToServer();
        // Without an answer in 30 s there is nothing to show.
        if (parser.isSet(screenshot))
            QTimer::singleShot(30000, [&application]() { application.exit(3); });
        code = application.exec();
        connection->disconnectFromServer();
    }
    // Only after the demo is gone, since it uses the connection that was handed to this holder.
    CClientConnectionHolder::destroyInstance();
    CClientSharedDataStorageHolder::destroyInstance();
    return code;
}

#include "main.moc"
