// oxt-mediaplayer-demo: logs in to a running OXTService and shows the archive
// media player on one day of a model 14 device with serial 1234005600070e00
// (added to the project when it is missing). It makes two short H.264 clips
// with the ffmpeg program in the service's media archive (--service-folder,
// the service's R-7092 folder, e.g. build/first-look-data/R-7092), lists them
// at 10:00:00 and 10:00:30, and moves to 10:00:02, so that the player fetches
// the first clip from the service and stands in it. With --screenshot it
// opens the settings panel once the clip stands, saves the window to that PNG
// and quits.
//
//   OXT_ADMIN_PASSWORD=... oxt-mediaplayer-demo --service-folder F [--host H] [--port P]
//                                               [--login L] [--at SECONDS] [--russian]
//                                               [--screenshot file.png]
//
// --at moves elsewhere (seconds from midnight; 36020 lies between the clips),
// --russian loads the manager's Russian translation from Translations/.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QElapsedTimer>
#include <QToolButton>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "video/labeledvideowidget.h"
#include "video/medianavigationwidget.h"
#include "video/mediaplayerwidget.h"

using namespace OXTCore;
using OXTClient::CMirrorLocker;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// The same text serves three ways: compared with toHex() in findDevice(), decoded to eight bytes
// when the device is added, and passed as it stands to the media folder calls. A new value must
// stay valid hex with an even number of digits.
const char kSerial[] = "1234005600070e00";
// The last second of a day counted from zero: 24 * 3600 - 1.
constexpr quint32 kDay = 86399;

// The device of that serial, or null; the top subdivision goes to topSubdivision.
QUuid findDevice(const CClientConnection *connection, QUuid &topSubdivision)
{
    // The lock lasts until the function returns. The system, device and state pointers below are
    // used only under it, and only GUIDs leave.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    // On this early return topSubdivision keeps the caller's value, which is a null GUID in
    // main().
    if (!mirror.storage() || !mirror.storage()->system())
        return QUuid();
    const COXTSystem *system = mirror.storage()->system();
    const auto subdivisions = system->stuffHolder()->subdivisions();
    // firstKey() needs a filled map, so a project without subdivisions gives a null GUID. The map
    // is sorted by key, which makes this the lowest GUID.
    topSubdivision = subdivisions.isEmpty() ? QUuid() : subdivisions.firstKey();
    for (const COXTDevice *device : system->deviceHolder()->devices()) {
        // The cast gives null for a device whose state is of another kind, and such a device is
        // passed over.
        auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
        if (state && state->serialNumber() && state->serialNumber()->toHex().compare(QLatin1String(kSerial), Qt::CaseInsensitive) == 0)
            return device->objectGuid();
    }
    return QUuid();
}

// Runs ffmpeg and blocks until it ends. True means that it ended within 60 s with exit code 0; a
// program that cannot be started gives false.
bool makeClip(const QString &path, int seconds, const QString &pattern)
{
    // ffmpeg does not create folders, so the path must exist before it starts.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    // The arguments go as a list without a shell, so a path with spaces needs no quoting. For
    // "testsrc2" and 20 the input reads testsrc2=duration=20:size=640x360:rate=25, which is 500
    // frames. Without -y ffmpeg would not simply overwrite the clip of an earlier run.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("%1=duration=%2:size=640x360:rate=25").arg(pattern).arg(seconds),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-y"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Describes a clip at its place in the manager's own folder, while makeClip() writes into the
// service's folder. The start is in seconds from midnight and the length in seconds.
SMediaFileInfo mediaItem(const QString &name, qint64 start, int length)
{
    SMediaFileInfo item;
    const QString folder =
        OXTPlatform::mediaFolderForWriting(OXTPlatform::managerFolder(), QString::fromLatin1(kSerial), 1);
    item.filePath = QDir(folder).filePath(name);
    item.start = start;
    item.length = length;
    item.cameraNumber = 1;
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Service host."), QStringLiteral("host"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Service port."), QStringLiteral("port"),
                                  QStringLiteral("1335"));
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("Login."), QStringLiteral("login"),
                                   QStringLiteral("admin"));
    const QCommandLineOption serviceFolder(QStringLiteral("service-folder"),
                                           QStringLiteral("The service's R-7092 folder."), QStringLiteral("folder"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window and quit."),
                                        QStringLiteral("file"));
    const QCommandLineOption at(QStringLiteral("at"), QStringLiteral("Second of the day to stand at."),
                                QStringLiteral("seconds"), QStringLiteral("36002"));
    const QCommandLineOption russian(QStringLiteral("russian"), QStringLiteral("Russian texts."));
    parser.addOptions({host, port, login, serviceFolder, screenshot, at, russian});
    parser.process(app);
    QTranslator translator;
    // The translator goes in before any widget is made, so that texts taken in constructors are
    // already translated. If the file does not load, the source texts stay.
    if (parser.isSet(russian)
        && translator.load(QStringLiteral("oxtmanager_ru"), app.applicationDirPath() + QStringLiteral("/Translations")))
        app.installTranslator(&translator);
    if (!parser.isSet(serviceFolder)) {
        qCritical("--service-folder is needed: the service's R-7092 folder");
        return 2;
    }

    // The holder keeps the connection from addConnection() on; main() does not delete it and ends
    // with destroyInstance().
    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Media player demo"));
    connection->setHost(parser.value(host));
    // Text that is not a number gives port 0, and the cast keeps only the low 16 bits, so 65537
    // becomes 1.
    connection->setPort(quint16(parser.value(port).toUInt()));
    connection->setLogin(parser.value(login));
    connection->setPassword(qEnvironmentVariable("OXT_ADMIN_PASSWORD"));
    CClientConnectionHolder::instance()->addConnection(connection);

    // Null until start() has its clips; the connection handler below also reads it as the sign
    // that no player has been built yet.
    CMediaPlayerWidget *player = nullptr;
    QElapsedTimer since;
    // Runs inside the event loop once the connection stands. It captures the variables of main()
    // by reference, which works because main() stays in app.exec() meanwhile.
    auto start = [&]() {
        QUuid subdivision;
        QUuid device = findDevice(connection, subdivision);
        if (device.isNull()) {
            auto *added = new COXTDevice;
            added->setDeviceType(DeviceTypeKvt80Model14);
            added->setDeviceName(QStringLiteral("Media player demo"));
            added->setSubDivisionGuid(subdivision);
            added->afterDeserialize();
            // The result of the cast is not tested: this relies on the type set above and on
            // afterDeserialize() having run, so keep that order.
            objectCast<COXTKVT80DeviceState>(added->deviceState())
                ->serialNumber()
                ->fromByteArray(QByteArray::fromHex(kSerial));
            // The GUID comes from the local object, so the player can be built without waiting for
            // the service to confirm the device.
            device = added->objectGuid();
            QScopedPointer<COXTMessage> message(createAddDeviceMessage(added));
            connection->sendMessage(message.data());
        }
        // The times in the names agree with the starts given to setMediaItems(): 10:00:00 is 36000
        // and 10:00:30 is 36030. Change them together.
        const QString first = QStringLiteral("2026-12-17T10.00.00_1_2_3_4_20.mp4");
        const QString second = QStringLiteral("2026-12-17T10.00.30_1_2_3_4_20.mp4");
        const QString folder = OXTPlatform::mediaFolderForWriting(parser.value(serviceFolder), QString::fromLatin1(kSerial), 1);
        // Each clip lasts 20 s, the length also given to setMediaItems(). They cover 36000 to
        // 36020 and 36030 to 36050, with a gap of 10 s between. If the first fails, the second is
        // not tried.
        if (!makeClip(QDir(folder).filePath(first), 20, QStringLiteral("testsrc2"))
            || !makeClip(QDir(folder).filePath(second), 20, QStringLiteral("smptebars"))) {
            qCritical("the ffmpeg program could not make the clips");
            app.exit(1);
            return;
        }
        // A fresh fetch every run.
        QFile::remove(mediaItem(first, 0, 0).filePath);
        player = new CMediaPlayerWidget(connection->guid(), device);
        player->setWindowTitle(QStringLiteral("Archive media player: %1").arg(connection->name()));
        player->resize(800, 520);
        player->setDuration(kDay);
        player->setMediaItems({mediaItem(first, 36000, 20), mediaItem(second, 36030, 20)});
        player->show();
        // Set last, when the day's length and the items are known. The default 36002 is 2 s into
        // the first clip; 36025 falls into the gap.
        player->navigationWidget()->setPosition(parser.value(at).toUInt());
        if (!parser.isSet(screenshot))
            return;
        auto *poll = new QTimer(player);
        since.start();
        // poll is captured by value because it is a local of start(), which has returned by the
        // first tick.
        QObject::connect(poll, &QTimer::timeout, player, [&, poll]() {
            // In a clip once it stands there; elsewhere once its caption shows.
            const bool captioned = player->labeledVideoWidget()->captionLabel()->isVisible();
            // With a current clip the caption must be gone. Without one the caption must show and
            // 1.5 s must have passed, so that a caption seen at the very beginning is not taken
            // for the result; with ticks of 200 ms that is normally the one at 1600 ms.
            const bool stands = player->navigationWidget()->playPauseButton()->isEnabled()
                && (player->currentIndex() >= 0 ? !captioned : captioned && since.elapsed() > 1500);
            if (!stands)
                return;
            // Stopped before the click: further ticks during the 800 ms wait would press the
            // settings button again.
            poll->stop();
            player->navigationWidget()->settingsButton()->click();
            QTimer::singleShot(800, player, [&]() {
                // From the screen: the video may be drawn by the platform's own sink.
                player->screen()->grabWindow(player->winId()).save(parser.value(screenshot));
                app.quit();
            });
        });
        poll->start(200);
        // The limit counts from the showing of the window, not from the login. It saves what the
        // widget itself draws and ends with code 1.
        QTimer::singleShot(30000, &app, [&]() {
            qCritical("the clip did not come in time");
            if (player)
                player->grab().save(parser.value(screenshot));
            app.exit(1);
        });
    };
    QObject::connect(connection, &CClientConnection::signalChangedConnectionState, &app,
                     [&](CClientConnection::EConnectionState state) {
                         // A reconnection after the player exists starts nothing. The pause comes
                         // before findDevice() reads the mirror, since a device not found there is
                         // added.
                         if (state == CClientConnection::Connected && !player)
                             QTimer::singleShot(500, &app, start);
                     });
    QObject::connect(connection, &CClientConnection::signalConnectionError, &app,
                     [](const QString &text) { qWarning("%s", qPrintable(text)); });
    // Called after both handlers are attached, so that no early state change or error is missed.
    connection->connectToServer();
    const int code = app.exec();
    // The player works on the connection's GUID, so it goes before the holder. It may still be
    // null here, which delete accepts.
    delete player;
    CClientConnectionHolder::destroyInstance();
    return code;
}
