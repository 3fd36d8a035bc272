// oxt-directories-look: a look at the directory trees and their entry
// dialog, for people. Logs in to a running OXTService, adds a few
// subdivisions, brigades and works when the project has no "Drilling crews"
// yet (and the two instruments of tools/first-look.sh as devices), shows
// the subdivisions tree and the devices tree side by side as the
// service's notifications fill them, then the brigade dialog and the parent
// choice with its list open, and saves each to a PNG in the output folder:
// trees.png, brigade.png, parent.png, parent-list.png.
//
//   OXT_ADMIN_PASSWORD=... oxt-directories-look [--host H] [--port P] [--login L]
//                                               [--russian] --output DIR
//
// The password is read from OXT_ADMIN_PASSWORD only.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/translations.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "directories/devicestree.h"
#include "directories/formaddchangestuff.h"
#include "directories/subdivisionstree.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/treecombobox.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using namespace OXTCore;

namespace {

// Loads what it finds in the Translations folder beside the executable; a file that cannot be
// loaded is passed over without a message, and its texts stay in the source language.
void installTranslators(QApplication &application)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Translations"));
    // The order matters for texts found in more than one file: Qt searches the latest installed
    // translator first, so oxtcore_ru is asked before oxtmanager_ru, and qt_ru last.
    for (const char *name : {"qt_ru", "oxtmanager_ru", "oxtcore_ru"}) {
        auto *translator = new QTranslator(&application);
        if (OXTPlatform::loadTranslation(*translator, QLatin1String(name), folder))
            QCoreApplication::installTranslator(translator);
    }
}

// Works for a top-level window as well as for the list of a combo box, because grab() renders the
// widget itself and not the screen. The outcome goes to stdout only; the callers do not stop on a
// failure.
bool save(QWidget *widget, const QString &path)
{
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

// Takes over the message: it is deleted as soon as sendMessage() returns, so callers pass a
// freshly created one and keep no pointer to it.
void send(CClientConnection *connection, COXTMessage *message)
{
    connection->sendMessage(message);
    delete message;
}

// A directory to look at, sent to the service once.
void seedDirectory(CClientConnection *connection)
{
    // Filled under the lock below and used after it, as the parent of the new top-level entries.
    QUuid top;
    {
        // The read lock lasts for this block only. It is released before the first message is
        // sent, so sending never happens while the mirror is held.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        const COXTStuffHolder *holder = mirror.storage() ? mirror.storage()->system()->stuffHolder() : nullptr;
        // Without a storage, or with no subdivision at all, there is nothing to attach the entries
        // to, and the trees are shown as they are.
        if (!holder || holder->subdivisions().isEmpty())
            return;
        top = holder->subdivisions().firstKey();
        // Only the direct children of the first subdivision are compared. "Drilling crews" stands
        // for the whole set: while it exists nothing is added again, even if "Workover" or a
        // brigade has been removed since.
        for (const COXTSubdivision *subdivision : holder->subdivisions().first()->subdivisions()) {
            if (subdivision->name() == QLatin1String("Drilling crews"))
                return;
        }
    }
    // Returns the guid of the local object, so it can serve as the parent in the next call without
    // waiting for the service to answer.
    auto subdivision = [&](const QString &name, const QUuid &parent) {
        auto *added = new COXTSubdivision;
        added->setName(name);
        send(connection, createAddSubdivisionMessage(added, parent));
        return added->objectGuid();
    };
    // The code and the number are strings, so "007" keeps its leading zeros.
    auto brigade = [&](const QUuid &at, const QString &name, const QString &code, const QString &number) {
        auto *added = new COXTBrigade;
        added->setName(name);
        added->setCode(code);
        added->setNumber(number);
        send(connection, createAddBrigadeMessage(added, at));
    };
    auto work = [&](const QUuid &at, const QString &name, const QString &code, quint32 minutes) {
        auto *added = new COXTWork;
        added->setName(name);
        added->setCode(code);
        added->setStandartTime(minutes);
        send(connection, createAddWorkMessage(added, at));
    };
    // Parents are sent before their children: "Night shift" needs the guid of "Drilling crews",
    // and the brigades, works and devices below need these three.
    const QUuid drilling = subdivision(QStringLiteral("Drilling crews"), top);
    const QUuid night = subdivision(QStringLiteral("Night shift"), drilling);
    const QUuid workover = subdivision(QStringLiteral("Workover"), top);
    brigade(drilling, QStringLiteral("Petrov's crew"), QStringLiteral("007"), QStringLiteral("12"));
    brigade(drilling, QStringLiteral("Sidorov's crew"), QStringLiteral("10"), QStringLiteral("14"));
    brigade(drilling, QStringLiteral("Reserve crew"), QStringLiteral("R1"), QStringLiteral("2"));
    brigade(night, QStringLiteral("Ivanov's crew"), QStringLiteral("9"), QStringLiteral("3"));
    work(drilling, QStringLiteral("Tripping in"), QStringLiteral("1"), 240);
    work(drilling, QStringLiteral("Reaming"), QStringLiteral("2"), 90);
    work(workover, QStringLiteral("Well killing"), QStringLiteral("5"), 180);
    // The two instruments of tools/first-look.sh, as devices.
    auto device = [&](int type, quint16 serial, quint16 model, const QString &name, const QString &description) {
        auto *added = new COXTDevice;
        // The type is set before afterDeserialize() and the device state is read only after it.
        // Keep this order when adding fields.
        added->setDeviceType(type);
        added->setSubDivisionGuid(drilling);
        added->afterDeserialize();
        added->setDeviceName(name);
        added->setDeviceDescription(description);
        // The cast gives null for a state of another kind; such a device would be sent without a
        // serial number filled in.
        if (auto *state = objectCast<COXTKVT80DeviceState>(added->deviceState())) {
            state->serialNumber()->setSerial(0x1234);
            state->serialNumber()->setRelease(0x0056);
            // Both devices share the first two parts of the serial number and differ in the last
            // two. The high byte of the model part agrees with the device type: 0x0e00 holds 14
            // and 0x0700 holds 7.
            state->serialNumber()->setNumber(serial);
            state->serialNumber()->setModel(model);
        }
        send(connection, createAddDeviceMessage(added));
    };
    device(DeviceTypeKvt80Model14, 0x0007, 0x0e00, QStringLiteral("Pump unit 3"), QStringLiteral("North pad, well 112"));
    device(DeviceTypeKvt80Model7, 0x0008, 0x0700, QStringLiteral("Hoist 1"), QStringLiteral("Workover rig"));
}

} // namespace

// Builds the window with two empty views first, then logs in. The signal of an initialized
// connection creates the trees, seeds the directory and starts the timers that take the pictures
// one after another; the last one ends the event loop with code 0.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Closing windows must not end the run; only the exit() calls in the timers below do.
    QApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("service host"), QStringLiteral("host"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("clients port"), QStringLiteral("port"),
                                  QStringLiteral("1335"));
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("login"), QStringLiteral("login"),
                                   QStringLiteral("admin"));
    const QCommandLineOption russian(QStringLiteral("russian"), QStringLiteral("load the Russian translations"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("folder for the PNGs"),
                                    QStringLiteral("dir"), QStringLiteral("."));
    parser.addOptions({host, port, login, russian, output});
    parser.process(application);
    // Has to precede the widgets, whose texts may be looked up while they are constructed.
    if (parser.isSet(russian))
        installTranslators(application);
    const QDir out(parser.value(output));
    // Creates the missing parent folders too, since saving a picture does not create its folder.
    QDir().mkpath(out.path());

    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("First look"));
    connection->setHost(parser.value(host));
    connection->setPort(quint16(parser.value(port).toUInt()));
    connection->setLogin(parser.value(login));
    // An unset variable gives an empty password, and the login is then tried with that.
    connection->setPassword(qEnvironmentVariable("OXT_ADMIN_PASSWORD"));
    CClientConnectionHolder::instance()->addConnection(connection);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Directory trees"));
    auto *subdivisionsView = new QTreeView(&window);
    subdivisionsView->setObjectName(QStringLiteral("treeViewSubdivisions"));
    subdivisionsView->setRootIsDecorated(true);
    auto *devicesView = new QTreeView(&window);
    devicesView->setObjectName(QStringLiteral("treeViewDevices"));
    devicesView->header()->setDefaultSectionSize(150);
    devicesView->header()->setMinimumSectionSize(135);
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(subdivisionsView, 3);
    layout->addWidget(devicesView, 2);
    window.resize(1300, 560);

    // Null until the login succeeds. main() keeps the pointers so that it can delete the trees
    // itself at the end.
    OXTGui::CSubdivisionsTree *subdivisions = nullptr;
    OXTGui::CDevicesTree *devices = nullptr;
    // The connection to the signal is made before connectToServer(), so a quick login is not
    // missed. References to the locals of main() stay valid because it does not leave exec() while
    // the slots run.
    QObject::connect(
        CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionSystemInitialized,
        &application, [&]() {
            // The trees are created before seedDirectory() sends anything, so they are already
            // there when the notifications about the new entries arrive.
            subdivisions = new OXTGui::CSubdivisionsTree(subdivisionsView, connection->guid(), &window);
            devices = new OXTGui::CDevicesTree(devicesView, connection->guid(), &window);
            window.show();
            seedDirectory(connection);
            // The rows come with the service's notifications.
            QTimer::singleShot(1500, [&]() {
                // Expanding and fitting the columns work on the rows present at this moment, hence
                // after the pause; rows that come later are not expanded by it.
                subdivisionsView->expandAll();
                subdivisionsView->resizeColumnToContents(0);
                devicesView->resizeColumnToContents(0);
                save(&window, out.filePath(QStringLiteral("trees.png")));
                // Looked up again in the mirror because seedDirectory() returns no guid and adds
                // nothing when the entry was already there. It stays a null guid if the name is
                // not found.
                QUuid drilling;
                {
                    OXTClient::CMirrorLocker mirror(connection->interactionGuid(),
                                                    OXTClient::CMirrorLocker::EMode::Read);
                    const COXTStuffHolder *holder = mirror.storage()->system()->stuffHolder();
                    for (const COXTSubdivision *each : holder->subdivisions().first()->subdivisions()) {
                        if (each->name() == QLatin1String("Drilling crews"))
                            drilling = each->objectGuid();
                    }
                }
                // The fields are filled by hand with the values of a seeded brigade, so the dialog
                // looks as it does for a change. Nothing is accepted or sent from here.
                auto *brigade = new OXTGui::CFormAddChangeStuff(connection->guid(), drilling,
                                                                OXTGui::CFormAddChangeStuff::ModeBrigade, &window,
                                                                Qt::WindowCloseButtonHint);
                brigade->setWindowTitle(QObject::tr("Change brigade", "SubdivisionsTree"));
                brigade->setName(QStringLiteral("Petrov's crew"));
                brigade->setCode(QStringLiteral("007"));
                brigade->setNumber(QStringLiteral("12"));
                brigade->setFocusField(OXTGui::CFormAddChangeStuff::FieldCode);
                brigade->show();
                auto *parent = new OXTGui::CFormAddChangeStuff(connection->guid(), drilling,
                                                               OXTGui::CFormAddChangeStuff::ModeParentSubdivision,
                                                               &window, Qt::WindowCloseButtonHint);
                // A translator finds the text by its exact source spelling together with the
                // second argument, so correcting a letter here alone would lose a translation made
                // for it.
                parent->setWindowTitle(QObject::tr("Move suddivision", "SubdivisionsTree"));
                parent->show();
                // Captures by copy: brigade and parent are locals of a lambda that has returned
                // when the timer fires. The pause lets both dialogs be laid out and painted.
                QTimer::singleShot(400, [=]() {
                    save(brigade, out.filePath(QStringLiteral("brigade.png")));
                    save(parent, out.filePath(QStringLiteral("parent.png")));
                    // The list opens in a window of its own, which a picture of the dialog does
                    // not contain. It is therefore opened after parent.png is saved and gets its
                    // own picture.
                    parent->parentSubdivisionCombo()->showPopup();
                    QTimer::singleShot(300, [=]() {
                        // window() climbs from the list view to the pop-up around it, so the frame
                        // is in the picture as well.
                        save(parent->parentSubdivisionCombo()->view()->window(),
                             out.filePath(QStringLiteral("parent-list.png")));
                        QCoreApplication::exit(0);
                    });
                });
            });
        });
    connection->connectToServer();
    // The timer keeps running after a login, so the limit holds for the whole run. The pictures
    // need 1500 + 400 + 300 ms of waiting, 2.2 s, after the connection is initialized.
    QTimer::singleShot(30000, []() {
        std::fprintf(stderr, "oxt-directories-look: no login within 30 s\n");
        QCoreApplication::exit(1);
    });
    const int code = application.exec();
    // The trees are children of the window, which is destroyed only when main() returns. Deleting
    // them here takes them down while the connection holder still exists, and a deleted child
    // leaves its parent's list, so it is not deleted twice.
    delete subdivisions;
    delete devices;
    CClientConnectionHolder::destroyInstance();
    return code;
}
