// The devices statistics export over the mirrors of real connections to the
// real OXTService program: the lines, the devices left out, the subdivision
// filter, the file in the user's private temporary folder, appending within
// one minute, opening through the URL handler, and a file that cannot be written.

#include "eventwait.h"
#include <QApplication>
#include <QDesktopServices>
#include "standinpdfviewer.h"
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include "hangbound.h"
#include "adminconnection.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "devices/devicestatistics.h"
#include "mirrorlocker.h"
#include "model/archivestate.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "serviceprocess.h"

using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
// Starts each export, so a file appended to holds this line once per export.
const QString kHeader = QStringLiteral("Brigade Code;Archive Size;Archive Load (%);Serial Number\n");

// How one device's mirror entry is set for a case.
struct SDeviceCase
{
    QString brigadeCode;
    // The defaults describe a device that is listed; a case changes what it is about.
    bool hidden = false;
    bool serial = true;
    bool kvtArchive = true;
    bool wholeRing = false; // 1 MiB instead of 1 536 bytes
    QString line;           // empty: not listed
};

// Returns a new object for the device state to be given. The words 1, 2, 3 and 4 come out in the
// export as "0001000200030004", four digits each in the order of the parameters.
COXTKVT80SerialNumber *serialNumber(quint16 serial, quint16 release, quint16 number, quint16 model)
{
    auto *words = new COXTKVT80SerialNumber;
    words->setSerial(serial);
    words->setRelease(release);
    words->setNumber(number);
    words->setModel(model);
    return words;
}

// Takes the place of the desktop's launcher for file URLs and records them. QDesktopServices calls
// the slot by its name, so Q_OBJECT and the name "open" are both needed.
class CUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// The service, the connection and the devices are set up once and then merely read; the temporary
// folder and the list of caught URLs are renewed by init().
class tst_DeviceStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void linesOfTheListedDevices();
    void subdivisionFilter();
    void appendsWithinTheSameMinuteInAPrivateFolder();
    void exportOpensTheWrittenFile();
    void fileThatCannotBeWrittenIsReportedAndNotOpened();
    void fileThatNothingCanOpenIsSaidWhereItWasSaved();
    void folderOfAnotherKindIsRefused();

private:
    // Works out by itself where the exported files should go, for comparison with the real path.
    // For user id 1000 the folder is "oxt-files-1000". It depends on m_temp, so it is of use only
    // after init() has run.
    QString privateFolder() const
    {
        return QDir(m_temp->path()).filePath(QStringLiteral("oxt-files-%1").arg(uint(getuid())));
    }

    QTemporaryDir m_appData;
    QTemporaryDir *m_temp = nullptr;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    // Ends up as the subdivision of the last device set up. subdivisionFilter() expects all the
    // lines for it, so the devices have to share one subdivision.
    QUuid m_subdivision;
    // The complete text of one export, header included.
    QString m_expected;
    CUrlCatcher m_catcher;
};

void tst_DeviceStatistics::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Statistics"), kConnectMs);
    QVERIFY(m_connection);
    // A connection that is not connected contributes nothing.
    auto *idle = new CClientConnection;
    idle->setName(QStringLiteral("Idle"));
    CClientConnectionHolder::instance()->addConnection(idle);

    // Three cases are listed: a plain code, an empty one and one starting with "=". The others are
    // left out for one reason each: a code of one space, hidden, another kind of archive, no
    // serial number. The "=" code becomes a quoted formula with its inner quotes doubled, so a
    // spreadsheet shows it as text and does not calculate it.
    const QList<SDeviceCase> cases = {
        {QStringLiteral("12"), false, true, true, false, QStringLiteral("12;1.50 Kb.;=\"50.00\";=\"0001000200030004\"\n")},
        {QStringLiteral(" "), false, true, true, false, QString()},
        {QString(), false, true, true, true, QStringLiteral(";1.00 Mb.;=\"0.00\";=\"0001000200030004\"\n")},
        {QStringLiteral("14"), true, true, true, false, QString()},
        {QStringLiteral("15"), false, true, false, false, QString()},
        {QStringLiteral("16"), false, false, true, false, QString()},
        {QStringLiteral("=1+\"1\""), false, true, true, false,
         QStringLiteral("=\"=1+\"\"1\"\"\";1.50 Kb.;=\"50.00\";=\"0001000200030004\"\n")},
    };
    // Sorted by device guid, the order the export is expected to have. The guids are made at run
    // time, so the order of the cases says nothing about the order of the lines.
    QMap<QUuid, QString> lines;
    QList<QUuid> devices;
    // All the devices are added before the mirror is locked for writing, so the lock is not held
    // while waiting for the service.
    for (int i = 0; i < cases.size(); ++i) {
        const QUuid device = addDeviceThroughService(m_connection, DeviceTypeKvt80Model7, kConnectMs);
        QVERIFY(!device.isNull());
        devices.append(device);
    }
    // A video unit never appears.
    QVERIFY(!addDeviceThroughService(m_connection, DeviceTypeVideoreg11, kConnectMs).isNull());
    // Lives to the end of the function, so the whole setup of the devices happens under one write
    // lock.
    CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Write);
    QVERIFY(mirror.storage());
    for (int i = 0; i < cases.size(); ++i) {
        const SDeviceCase &entry = cases.at(i);
        COXTDevice *device = mirror.storage()->system()->deviceHolder()->devices().value(devices.at(i));
        QVERIFY(device);
        m_subdivision = device->subDivisionGuid();
        // Gives null if the device's state is of another type, which the next check turns into a
        // failure.
        auto *state = dynamic_cast<COXTKVT80DeviceState *>(device->deviceState());
        QVERIFY(state);
        state->setBrigadeCode(entry.brigadeCode);
        state->setSerialNumber(entry.serial ? serialNumber(1, 2, 3, 4) : nullptr);
        device->setHiden(entry.hidden);
        if (entry.kvtArchive) {
            auto *archive = new COXTKVT80Model7ArchiveState;
            archive->setSectorSize(512);
            // The whole ring is 2048 * 512 = 1,048,576 bytes, the "1.00 Mb." of the second listed
            // case. The other archives come to 3 * 512 = 1536 bytes, "1.50 Kb.".
            archive->setSectorsCount(2048);
            archive->setFlags(entry.wholeRing ? 2 : 0);
            // A sector marked as read gives the load of 50.00 in the expected lines; the whole
            // ring has none marked and shows 0.00.
            archive->setCurrentSector(2);
            if (!entry.wholeRing)
                archive->addReadedSector(1);
            device->setArchiveState(archive);
        } else {
            // An archive state of the base type, which is what leaves this device out of the
            // export.
            device->setArchiveState(new COXTBaseArchiveState);
        }
        if (!entry.line.isEmpty())
            lines.insert(device->objectGuid(), entry.line);
    }
    // Put together after the loop, when the map has brought the lines into guid order.
    m_expected = kHeader;
    for (const QString &line : lines)
        m_expected += line;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
}

void tst_DeviceStatistics::cleanupTestCase()
{
    // The handler refers to a member of this object, so it is taken off before the object goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
    delete m_temp;
}

void tst_DeviceStatistics::init()
{
    delete m_temp;
    m_temp = new QTemporaryDir;
    qputenv("TMPDIR", m_temp->path().toUtf8());
    // The tests count the caught URLs, so those of an earlier test must not remain.
    m_catcher.urls.clear();
}

void tst_DeviceStatistics::linesOfTheListedDevices()
{
    // An empty list of subdivisions means no filter.
    QCOMPARE(OXTGui::deviceStatisticsText({}), m_expected);
}

void tst_DeviceStatistics::subdivisionFilter()
{
    QCOMPARE(OXTGui::deviceStatisticsText({m_subdivision}), m_expected);
    // A guid no device belongs to leaves the header alone, not an empty text.
    QCOMPARE(OXTGui::deviceStatisticsText({QUuid::createUuid()}), kHeader);
}

void tst_DeviceStatistics::appendsWithinTheSameMinuteInAPrivateFolder()
{
    // A fixed time makes the file name predictable and keeps both writes in one minute: 14:07:10
    // plus 40 seconds is 14:07:50.
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 10));
    QString error;
    const QString path = OXTGui::writeDeviceStatistics({}, &error, moment);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QCOMPARE(path, QDir(privateFolder()).filePath(QStringLiteral("Statistic_05.03.2024_14.07.csv")));
    QCOMPARE(OXTGui::writeDeviceStatistics({}, &error, moment.addSecs(40)), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The second write adds a complete export, header included, after the first.
    QCOMPARE(QString::fromUtf8(file.readAll()), m_expected + m_expected);
    struct stat info;
    // lstat() looks at the entry itself and would not follow a link, so the mode is that of a real
    // folder.
    QCOMPARE(::lstat(QFile::encodeName(privateFolder()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);
}

void tst_DeviceStatistics::exportOpensTheWrittenFile()
{
    // A program that opens CSV files, whatever the machine's desktop has.
    CStandInPdfViewer desktop;
    QVERIFY(desktop.ready());
    QVERIFY(desktop.installViewer());
    OXTGui::exportDeviceStatistics(nullptr, {});
    QCOMPARE(m_catcher.urls.size(), 1);
    const QUrl url = m_catcher.urls.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).absolutePath(), privateFolder());
    QFile file(url.toLocalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compares the end of the file, as an export within the same minute is appended to what is
    // there.
    QVERIFY(QString::fromUtf8(file.readAll()).endsWith(m_expected));
}

void tst_DeviceStatistics::fileThatCannotBeWrittenIsReportedAndNotOpened()
{
    // Folders stand where this minute's and the next minute's files would go.
    QVERIFY(QDir().mkpath(privateFolder()));
    // The export takes the time itself and the minute may change before it does: started at
    // 14:07:59, it could already want the file of 14:08. Both names are therefore blocked.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime &moment : {now, now.addSecs(60)})
        QVERIFY(QDir(privateFolder()).mkpath(OXTGui::deviceStatisticsFileName(moment)));
    QString shown;
    // The message box keeps exportDeviceStatistics() from returning, so this has to be queued
    // beforehand. The timer fires in the box's own event loop, reads the texts and presses OK,
    // which lets the export return.
    QTimer::singleShot(0, this, [&shown] {
        QVERIFY(OXTTest::waitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }, kWaitMs));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        shown = box->windowTitle() + QStringLiteral(" | ") + box->text();
        box->button(QMessageBox::Ok)->click();
    });
    OXTGui::exportDeviceStatistics(nullptr, {});
    QVERIFY2(shown.startsWith(QStringLiteral("Error | The statistics file cannot be written: ")), qPrintable(shown));
    QVERIFY(m_catcher.urls.isEmpty());
}

// The desktop names no program for a CSV file: the box says so and where
// the file was saved, and the file is not handed to the launcher.
void tst_DeviceStatistics::fileThatNothingCanOpenIsSaidWhereItWasSaved()
{
    CStandInPdfViewer desktop;
    QVERIFY(desktop.ready());
    QVERIFY(desktop.setDefault(QByteArray()));
    QString shown;
    QString path;
    QTimer::singleShot(0, this, [&shown, &path] {
        QVERIFY(OXTTest::waitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }, kWaitMs));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        shown = box->windowTitle() + QStringLiteral(" | ") + box->text();
        // The saved path is in the informative text, apart from the sentence checked below, so it
        // can be used as a path directly.
        path = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    OXTGui::exportDeviceStatistics(nullptr, {});
    QCOMPARE(shown, QStringLiteral("Statistics | No program to open the file was found. The file was saved:"));
    QCOMPARE(QFileInfo(path).absolutePath(), privateFolder());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).endsWith(m_expected));
    // The catcher would have recorded the file had it been handed on for opening.
    QVERIFY(m_catcher.urls.isEmpty());
}

void tst_DeviceStatistics::folderOfAnotherKindIsRefused()
{
    // A link planted where the private folder goes is not followed.
    QTemporaryDir elsewhere;
    // The link leads to a folder that exists and could be written to, so a refusal is due to the
    // link itself.
    QVERIFY(QFile::link(elsewhere.path(), privateFolder()));
    QString error;
    QVERIFY(OXTGui::writeDeviceStatistics({}, &error).isEmpty());
    QVERIFY(error.contains(QStringLiteral("is not a folder of this user")));
    // An error alone would not prove it: nothing may have been written behind the link either.
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    // A folder of the user's that others may enter is closed again.
    QVERIFY(QFile::remove(privateFolder()));
    QVERIFY(QDir().mkpath(privateFolder()));
    // Mode 0705: everything for the owner, reading and entering for others. The write below has to
    // succeed and leave 0700.
    QVERIFY(QFile::setPermissions(privateFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                       | QFileDevice::ExeOther));
    QVERIFY(!OXTGui::writeDeviceStatistics({}, &error).isEmpty());
    struct stat info;
    QCOMPARE(::lstat(QFile::encodeName(privateFolder()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);
}

QTEST_MAIN(tst_DeviceStatistics)
#include "tst_devicestatistics.moc"
