/*
 * Drives the camera cells and the video panel through a real service, which polls a played video
 * unit whose cameras stream from a loopback RTSP server. A change to the unit's pages travels
 * through the service's poll and the client connection's mirror to the cells; a cell's new URL
 * then makes the panel share, start or stop a stream thread. The cases build on each other in
 * their declared order: an early one makes the connection and adds the unit, and one reopens the
 * grid that the case before it saved. Panels pass their remaining threads to one collector when
 * they are destroyed.
 */
#include "eventwait.h"
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>
#include <QScopeGuard>

#include "comboboxtext.h"
#include "hangbound.h"
#include "modalsteps.h"
#include "programlanguage.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/camera.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "rtspserver.h"
#include "serviceprocess.h"
#include "unithttpserver.h"
#include "video/camerawidget.h"
#include "video/ffmpeg.h"
#include "video/formvideopanel.h"
#include "video/rtspthread.h"
#include "video/streamplayer.h"
#include "video/threadcollector.h"
#include "widgets/tablesizeselector.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
// The service polls the unit every interview period; its answers take a few.
constexpr int kPollMs = OXTTest::kHangMs;

// Reads the whole list in its shown order, so that a comparison also catches a missing, extra or
// misplaced entry.
QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// A valid frame rectangle means that a frame has been painted, and an empty label that no status
// or message covers it; a cell is playing only when both hold.
bool frameShown(const CCameraWidget *cell)
{
    return cell->player()->video()->lastFrameRect().isValid() && cell->player()->video()->label()->text().isEmpty();
}

} // namespace

// The camera cells and the video panel as the operator uses them, against
// the real service polling a video unit 11 (its HTTP pages played on port
// 8000) whose cameras are served by a loopback RTSP server.
class tst_VideoPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared, and the order matters:
    // cellFollowsTheConnectionAndItsUnit sets m_connection and m_unitGuid for the cases after it,
    // and reopeningRestoresTheGrid reads the settings that
    // closingSavesTheGridAndHandsOverTheThreads wrote.
    void initTestCase();
    void cleanupTestCase();
    void withoutServerConnection();
    void placeholderShowsWhole_data();
    void placeholderShowsWhole();
    void cellFollowsTheConnectionAndItsUnit();
    void picksCamerasAndStreams();
    void cameraAvailabilityChangesTheMessage();
    void renamingTheConnectionKeepsTheSelection();
    void selectorsShowTheirTextsWhole_data();
    void selectorsShowTheirTextsWhole();
    void firstStartShowsTheFirstCamera();
    void cellsOfOneUrlShareItsThread();
    void shrinkingReleasesTheThreads();
    void rowsKeepTheirColumnsAligned();
    void closingSavesTheGridAndHandsOverTheThreads();
    void reopeningRestoresTheGrid();
    void cellWithoutAStreamLetsItsThreadGo();
    void look();

private:
    // Replaces the unit's pages; the service, and through it the cells, see the change at a later
    // poll, so callers have to wait for its effect.
    void setUnitCameras(bool yardAvailable, bool withGate = true);
    QString cameraGuidByChannel(int channel) const;
    // Camera guids are read from the mirror by channel, since they are not known before the
    // service has read the unit's list.
    QUuid cameraGuid(int channel) const { return QUuid(cameraGuidByChannel(channel)); }
    QString url(const char *mount) const { return m_rtsp.url(QLatin1String(mount)); }

    QTemporaryDir m_appData;
    CRtspTestServer m_rtsp;
    CUnitHttpServer m_unit;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    // Taken from the device before it is sent; the later cases find the unit in the mirror and
    // select it by this guid.
    QUuid m_unitGuid;
    // Made before there is a connection and kept across two cases, to show that an existing cell
    // picks up a server that appears later.
    CCameraWidget *m_earlyCell = nullptr;
    // Takes the threads of closed panels. As the last member it is destroyed first, while the two
    // servers above still exist.
    CThreadGarbageCollector m_collector;
};

void tst_VideoPanel::initTestCase()
{
    // Set before the service or a connection exists: without the session bus address and with the
    // application data in a temporary folder, the run keeps away from the user's own session and
    // settings.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    // Password keys that may already be held are dropped after the data folder has changed.
    OXTClient::forgetPasswordKeys();
    CFFmpeg::setFailureWaits(300, 300);
    // Three streams: two belong to the gate camera and one to the yard camera. They must be up
    // before the unit's pages are written, because those pages contain their URLs.
    QVERIFY(m_rtsp.start({QStringLiteral("gate"), QStringLiteral("gate2"), QStringLiteral("yard")}));
    // The service reaches the units' HTTP interface on its fixed port only.
    if (!OXTTest::waitFor([this] { return m_unit.listen(QHostAddress::LocalHost, 8000); }, OXTTest::kHangMs))
        QSKIP("port 8000 stays taken on this machine");
    setUnitCameras(true);
    // Started after the unit's server listens and has its pages, so the first poll finds complete
    // answers.
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
}

void tst_VideoPanel::cleanupTestCase()
{
    // Null after a full run, and deleting null does nothing; it is still set when the case that
    // deletes it stopped early.
    delete m_earlyCell;
    CClientConnectionHolder::destroyInstance();
    // Null if initTestCase skipped before it made the service: Qt Test calls this function even
    // then. The client side is taken down first, so the service does not vanish under an open
    // connection.
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_VideoPanel::setUnitCameras(bool yardAvailable, bool withGate)
{
    // Builds the JSON list by hand. The gate entry ends in a comma, which is valid because the
    // yard entry always follows it; without the gate the list is the yard alone.
    QByteArray cameras = "[";
    if (withGate)
        cameras += "{\"channel\": 1, \"name\": \"Gate\", \"streams\": [{\"rtsp\": \"" + url("gate").toUtf8()
                   + "\"}, {\"rtsp\": \"" + url("gate2").toUtf8() + "\"}], \"isAvailable\": true},";
    cameras += "{\"channel\": 2, \"name\": \"Yard\", \"streams\": [{\"rtsp\": \"" + url("yard").toUtf8()
               + "\"}], \"isAvailable\": " + (yardAvailable ? "true" : "false") + "}]";
    // Assigns the whole set of pages, so it also undoes a single page that a case has replaced.
    m_unit.pages = {{"/Camera/GetAll", cameras}, {"/Device/GetTrends", "{}"}};
}

// Needs m_connection and m_unitGuid. The guid is turned into text before the lock is released at
// the return, so no reference into the mirror leaves the function.
QString tst_VideoPanel::cameraGuidByChannel(int channel) const
{
    CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTDevice *device = mirror.storage()->system()->device(m_unitGuid);
    const auto *state = objectCast<COXTBaseVideoregState>(device->deviceState());
    return state->cameraHolder()->camerasByChannel().value(channel).toString();
}

void tst_VideoPanel::withoutServerConnection()
{
    m_earlyCell = new CCameraWidget;
    QSignalSpy urls(m_earlyCell, &CCameraWidget::signalUrlWasChanged);
    // Null guids ask for nothing in particular. With no server to fall back on, the cell shows the
    // placeholder, keeps the unit and camera boxes empty and announces no URL.
    m_earlyCell->setSelection(QUuid(), QUuid(), QUuid(), 0);
    QCOMPARE(itemTexts(m_earlyCell->serverCombo()), QStringList({"No available server connections"}));
    QCOMPARE(m_earlyCell->videoregCombo()->count(), 0);
    QCOMPARE(m_earlyCell->cameraCombo()->count(), 0);
    QCOMPARE(itemTexts(m_earlyCell->streamCombo()), QStringList({"-"}));
    // With no stream to choose from, the box holds a dash and stays hidden.
    QVERIFY(m_earlyCell->streamCombo()->isHidden());
    QCOMPARE(m_earlyCell->message(), QStringLiteral("No available server connections"));
    QCOMPARE(urls.count(), 0);
    QVERIFY(m_earlyCell->currentConnectionGuid().isNull());
}

void tst_VideoPanel::placeholderShowsWhole_data()
{
    OXTTest::addLanguageRows();
}

// Without a connection the server box says so whole ("Нет доступных
// подключений к серверам", not "Нет досту…").
void tst_VideoPanel::placeholderShowsWhole()
{
    QFETCH(bool, russian);
    // Declared before the cell, so the translation is in place when the cell makes its texts and
    // is removed after the cell is gone.
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    CCameraWidget cell;
    cell.resize(495, 345);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell, OXTTest::kHangMs));
    // Both sides go through the translator, so this alone would also pass in English; the next
    // check makes sure that the Russian row really shows something else.
    QCOMPARE(cell.serverCombo()->currentText(), QObject::tr("No available server connections", "stdafx"));
    QCOMPARE(cell.serverCombo()->currentText() == QStringLiteral("No available server connections"), !russian);
    // cutComboText returns an empty string for a text that fits its box.
    QCOMPARE(OXTTest::cutComboText(cell.serverCombo()), QString());
}

// Walks the early cell through the chain, one link at a time: the server appears, then the added
// unit, then its cameras, and at last the first camera's URL and picture. While a link is missing,
// its placeholder is the cell's message.
void tst_VideoPanel::cellFollowsTheConnectionAndItsUnit()
{
    QSignalSpy urls(m_earlyCell, &CCameraWidget::signalUrlWasChanged);
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Field server"), kConnectMs);
    QVERIFY(m_connection);
    OXT_TRY_COMPARE_WITH_TIMEOUT(itemTexts(m_earlyCell->serverCombo()), QStringList({"Field server"}), kWaitMs);
    QCOMPARE(itemTexts(m_earlyCell->videoregCombo()), QStringList({"No available network video surveillance"}));
    QCOMPARE(m_earlyCell->message(), QStringLiteral("No available network video surveillance"));

    // Both spies are in place before the messages are sent, so an answer cannot slip by unseen.
    QSignalSpy cameras(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedCameraHolder);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    QUuid subdivision;
    {
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        // Takes the first subdivision the service has, as the new unit must belong to one. The
        // braces release the mirror before the case goes on to send and wait; held longer, the
        // read lock could keep the answer from being applied.
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    COXTDevice *device = makeVideoUnit11(subdivision, QStringLiteral("127.0.0.1"));
    m_unitGuid = device->objectGuid();
    COXTMessage *add = createAddDeviceMessage(device);
    m_connection->sendMessage(add);
    // Sending does not take over the message, so the case deletes it, here and after the interview
    // message.
    delete add;
    OXT_TRY_COMPARE_WITH_TIMEOUT(added.count(), 1, kWaitMs);
    // The unit is listed by its host address while it has no name.
    OXT_TRY_COMPARE_WITH_TIMEOUT(itemTexts(m_earlyCell->videoregCombo()), QStringList({"127.0.0.1"}), kWaitMs);
    QCOMPARE(m_earlyCell->currentVideoregGuid(), m_unitGuid);

    // Adding the unit is not enough to get its cameras: the interview has to be switched on before
    // the service polls it.
    COXTMessage *interview = createSetDeviceInterviewMessage(m_unitGuid, true);
    m_connection->sendMessage(interview);
    delete interview;
    OXT_TRY_VERIFY_WITH_TIMEOUT(!cameras.isEmpty(), kPollMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(itemTexts(m_earlyCell->cameraCombo()),
                              QStringList({"Channel 1 (Gate)", "Channel 2 (Yard)"}), kWaitMs);
    // Nobody has chosen a camera, so the cell takes the first one, channel 1, with its first
    // stream.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_earlyCell->announcedUrl(), url("gate"), kWaitMs);
    QCOMPARE(urls.last().at(0).toString(), url("gate"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_earlyCell->message(), QString(), kPollMs);
    delete m_earlyCell;
    // Set to null so that cleanupTestCase does not delete the cell a second time.
    m_earlyCell = nullptr;
}

void tst_VideoPanel::picksCamerasAndStreams()
{
    QVERIFY(m_connection);
    CCameraWidget cell;
    QSignalSpy urls(&cell, &CCameraWidget::signalUrlWasChanged);
    const QUuid connection = m_connection->guid();
    // setSelection works at once: the new URL and its signal can be checked on the next line
    // without waiting. The signal count below goes 1 for the yard, 2 for gate2 and 3 for the gate.
    cell.setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    QCOMPARE(cell.currentUrl(), url("yard"));
    QCOMPARE(urls.count(), 1);
    QCOMPARE(urls.last().at(0).toString(), url("yard"));
    QCOMPARE(itemTexts(cell.streamCombo()), QStringList({"1"}));

    cell.setSelection(connection, m_unitGuid, cameraGuid(1), 1);
    // Streams count from 0 in the code but from 1 in the box, so stream number 1 is the entry
    // \"2\" and plays gate2.
    QCOMPARE(itemTexts(cell.streamCombo()), QStringList({"1", "2"}));
    QCOMPARE(urls.last().at(0).toString(), url("gate2"));
    QCOMPARE(cell.currentStreamNumber(), 1);
    // A stream number the camera does not have plays its first stream.
    cell.setSelection(connection, m_unitGuid, cameraGuid(1), 5);
    QCOMPARE(urls.last().at(0).toString(), url("gate"));
    QCOMPARE(urls.count(), 3);
    // The same selection again announces nothing.
    cell.setSelection(connection, m_unitGuid, cameraGuid(1), 0);
    QCOMPARE(urls.count(), 3);

    // The operator picks the other camera.
    cell.cameraCombo()->setCurrentIndex(1);
    QCOMPARE(urls.last().at(0).toString(), url("yard"));
    // Index 1 is channel 2. A choice made in the box ends in the same URL signal as one made
    // through setSelection.
    QCOMPARE(cell.currentCameraGuid(), cameraGuid(2));
    QVERIFY(cell.message().isEmpty());
}

void tst_VideoPanel::cameraAvailabilityChangesTheMessage()
{
    QVERIFY(m_connection);
    CCameraWidget cell;
    cell.setSelection(m_connection->guid(), m_unitGuid, cameraGuid(2), 0);
    // Made after the selection, so the signal for the first URL is not counted and any later one
    // would be a change.
    QSignalSpy urls(&cell, &CCameraWidget::signalUrlWasChanged);
    setUnitCameras(false);
    OXT_TRY_COMPARE_WITH_TIMEOUT(cell.message(), QStringLiteral("Camera is not available"), kPollMs);
    // Availability changes the message alone. Had the URL been announced again, the panel would
    // have had a reason to change the thread.
    QCOMPARE(urls.count(), 0);
    setUnitCameras(true);
    OXT_TRY_COMPARE_WITH_TIMEOUT(cell.message(), QString(), kPollMs);

    // A camera the unit no longer lists goes from the cell's list.
    setUnitCameras(true, false);
    OXT_TRY_COMPARE_WITH_TIMEOUT(itemTexts(cell.cameraCombo()), QStringList({"Channel 2 (Yard)"}), kPollMs);
    // Without the gate the yard moves from index 1 to index 0, yet it stays selected: the cell
    // holds on to the camera's guid, not to its place in the list.
    QCOMPARE(cell.currentUrl(), url("yard"));
    QCOMPARE(urls.count(), 0);
    setUnitCameras(true);
    OXT_TRY_COMPARE_WITH_TIMEOUT(cell.cameraCombo()->count(), 2, kPollMs);
    // The gate returns in front of the yard, and the selection must not jump to it.
    QCOMPARE(cell.currentCameraGuid(), cameraGuid(2));
}

void tst_VideoPanel::renamingTheConnectionKeepsTheSelection()
{
    QVERIFY(m_connection);
    CCameraWidget cell;
    cell.setSelection(m_connection->guid(), m_unitGuid, cameraGuid(1), 1);
    QSignalSpy urls(&cell, &CCameraWidget::signalUrlWasChanged);
    // The cell identifies its server by guid, so a new name changes the box's text at once, while
    // camera, stream and URL stay as they were.
    m_connection->setName(QStringLiteral("Well pad 7"));
    QCOMPARE(itemTexts(cell.serverCombo()), QStringList({"Well pad 7"}));
    QCOMPARE(cell.currentCameraGuid(), cameraGuid(1));
    QCOMPARE(cell.currentStreamNumber(), 1);
    QCOMPARE(urls.count(), 0);
    // The connection is shared by the later cases, so its old name is put back.
    m_connection->setName(QStringLiteral("Field server"));
}

void tst_VideoPanel::selectorsShowTheirTextsWhole_data()
{
    OXTTest::addLanguageRows();
}

// A 2 x 2 panel on a first look's connection: every box over a picture
// shows its text whole ("Локальное подключение", not "Локально…"); a bar
// wider than its cell scrolls.
void tst_VideoPanel::selectorsShowTheirTextsWhole()
{
    QFETCH(bool, russian);
    QVERIFY(m_connection);
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    m_connection->setName(QObject::tr("Local connection", "mainformoxtmanager"));
    // Runs on an early return too, so a failed check does not leave the translated name to the
    // following cases. It is declared before the panel and therefore acts after the panel is gone.
    const auto restore = qScopeGuard([this]() { m_connection->setName(QStringLiteral("Field server")); });
    CFormVideoPanel panel;
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel.resize(1000, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, OXTTest::kHangMs));
    panel.sizeSelector()->setCurrentSize(2, 2);
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.cells().size(), 4, kWaitMs);
    // One cell shows the other camera, so the texts of both cameras are measured.
    panel.cells().at(1)->setSelection(m_connection->guid(), m_unitGuid, cameraGuid(2), 0);
    // Lets pending layout events run before the boxes are measured.
    QCoreApplication::processEvents();
    // Cut texts are gathered over all the cells and checked once, so a failure lists every one of
    // them and not just the first.
    QStringList cuts;
    for (const CCameraWidget *cell : panel.cells()) {
        QCOMPARE(cell->serverCombo()->currentText(), m_connection->name());
        for (const QComboBox *combo : {cell->serverCombo(), cell->videoregCombo(), cell->cameraCombo()}) {
            if (!OXTTest::cutComboText(combo).isEmpty())
                cuts.append(OXTTest::cutComboText(combo));
        }
    }
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QLatin1Char('\n'))));
    // Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the panel in this language.
    OXTTest::keepPicture(&panel, QStringLiteral("video-panel-") + QLatin1String(russian ? "ru" : "en"));
}

void tst_VideoPanel::firstStartShowsTheFirstCamera()
{
    QVERIFY(m_connection);
    // Removes a grid saved earlier, so that the panel starts as on a first run, with a single
    // cell.
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormVideoPanel")));
    CFormVideoPanel panel;
    QCOMPARE(panel.windowTitle(), QStringLiteral("Video panel"));
    panel.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.activeThreads().size(), 1, kWaitMs);
    QCOMPARE(panel.cells().size(), 1);
    QCOMPARE(int(panel.sizeSelector()->currentWidth()), 1);
    CRtspThread *thread = panel.activeThreads().first();
    QCOMPARE(thread->getUrl(), url("gate"));
    // The count is the number of cells that play the thread, here one.
    QCOMPARE(int(thread->referenceCount()), 1);
    QCOMPARE(panel.cells().first()->thread(), thread);
    OXT_TRY_VERIFY_WITH_TIMEOUT(frameShown(panel.cells().first()), kWaitMs);
    // Connecting this late is enough: the panel hands over its threads when it is destroyed, at
    // the end of this case.
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
}

// Follows the reference counts as cells move between two URLs. A thread stays active while a cell
// uses it and goes to the stopping list when its last cell leaves.
void tst_VideoPanel::cellsOfOneUrlShareItsThread()
{
    CFormVideoPanel panel;
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.activeThreads().size(), 1, kWaitMs);
    panel.sizeSelector()->setCurrentSize(2, 2);
    QCOMPARE(panel.cells().size(), 4);
    QCOMPARE(panel.rowSplitters().size(), 2);
    QCOMPARE(panel.activeThreads().size(), 1);
    CRtspThread *gate = panel.activeThreads().first();
    // The three new cells also start on the first camera, so four cells hold the one thread.
    QCOMPARE(int(gate->referenceCount()), 4);
    for (const CCameraWidget *cell : panel.cells())
        QCOMPARE(cell->thread(), gate);

    const QUuid connection = m_connection->guid();
    // Cells 1 to 3 move to the yard: the gate's count falls from 4 to 1 and the new thread's rises
    // to 3. With one cell left, the gate must keep running.
    for (int i = 1; i < 4; ++i)
        panel.cells().at(i)->setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    QCOMPARE(panel.activeThreads().size(), 2);
    CRtspThread *yard = panel.activeThreads().last();
    QCOMPARE(yard->getUrl(), url("yard"));
    QCOMPARE(int(yard->referenceCount()), 3);
    QCOMPARE(int(gate->referenceCount()), 1);
    QVERIFY(!gate->isStopped());

    panel.cells().at(0)->setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    QCOMPARE(panel.activeThreads(), QList<CRtspThread *>({yard}));
    // The last cell has left, so the gate's count is 0: the thread has been told to stop, but the
    // panel keeps it on this list because it may still be running.
    QCOMPARE(panel.stoppingThreads(), QList<CRtspThread *>({gate}));
    QVERIFY(gate->isStopped());
    QVERIFY(gate->wait(kWaitMs));
    QCOMPARE(int(yard->referenceCount()), 4);
    OXT_TRY_VERIFY_WITH_TIMEOUT(frameShown(panel.cells().at(3)), kWaitMs);

    // Asking for a stopped URL again starts a new thread.
    panel.cells().at(0)->setSelection(connection, m_unitGuid, cameraGuid(1), 0);
    QCOMPARE(panel.activeThreads().size(), 2);
    // A stopped thread is not brought back, even though its URL matches; the new one is added at
    // the end of the list.
    QVERIFY(panel.activeThreads().last() != gate);
}

void tst_VideoPanel::shrinkingReleasesTheThreads()
{
    CFormVideoPanel panel;
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.activeThreads().size(), 1, kWaitMs);
    panel.sizeSelector()->setCurrentSize(2, 2);
    const QUuid connection = m_connection->guid();
    // Cells 2 and 3 form the second row and share the yard's thread, while cells 0 and 1 stay on
    // the gate.
    panel.cells().at(2)->setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    panel.cells().at(3)->setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    QCOMPARE(panel.activeThreads().size(), 2);
    CCameraWidget *second = panel.cells().at(1);

    // The width comes first: one column and two rows. Cells 0 and 1 remain, so cell 1 moves from
    // the first row's second place to the second row's first, as the same widget.
    panel.sizeSelector()->setCurrentSize(1, 2);
    QCOMPARE(panel.cells().size(), 2);
    QCOMPARE(panel.cells().at(1), second);
    QCOMPARE(panel.rowSplitters().size(), 2);
    QCOMPARE(panel.rowSplitters().at(1)->widget(0), second);
    QCOMPARE(panel.activeThreads().size(), 1);
    // Removing cells 2 and 3 takes the yard from 2 users to 0 and stops it; the gate keeps its
    // two.
    QCOMPARE(int(panel.activeThreads().first()->referenceCount()), 2);
    QCOMPARE(panel.stoppingThreads().size(), 1);
    QCOMPARE(panel.stoppingThreads().first()->getUrl(), url("yard"));
}

void tst_VideoPanel::rowsKeepTheirColumnsAligned()
{
    CFormVideoPanel panel;
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, OXTTest::kHangMs));
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.activeThreads().size(), 1, kWaitMs);
    panel.sizeSelector()->setCurrentSize(2, 2);
    // Gives the layout time to settle, as the splitters need real widths before a handle can be
    // dragged.
    QTest::qWait(50);
    QSplitter *first = panel.rowSplitters().at(0);
    // Handle 1 lies between the two cells; a QSplitter's handle 0 is at its left edge and always
    // hidden.
    QSplitterHandle *handle = first->handle(1);
    const QPoint start = handle->rect().center();
    // The drag is sent straight to the handle as press, move and release. The move names no button
    // of its own but lists the left one as held down, as a real drag does.
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    // 120 pixels to the left, which narrows the first column and widens the second.
    const QPoint end = start + QPoint(-120, 0);
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
    QVERIFY(first->sizes().at(0) < first->sizes().at(1));
    // Only the first row's handle was dragged, so equal sizes show that the panel carried them
    // over to the second row.
    QCOMPARE(panel.rowSplitters().at(1)->sizes(), first->sizes());
}

void tst_VideoPanel::closingSavesTheGridAndHandsOverTheThreads()
{
    auto *panel = new CFormVideoPanel;
    // The spy sees what the panel hands over, while the collector, connected next, really takes
    // the threads.
    QSignalSpy garbage(panel, &CFormVideoPanel::signalSendGarbabeToMain);
    connect(panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel->show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel->activeThreads().size(), 1, kWaitMs);
    panel->sizeSelector()->setCurrentSize(2, 2);
    const QUuid connection = m_connection->guid();
    panel->cells().at(1)->setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    panel->cells().at(2)->setSelection(connection, m_unitGuid, cameraGuid(1), 1);
    // Cell 3 goes to the yard and back to the gate. Cell 1 still holds the yard and cell 0 the
    // gate, so neither count reaches 0 and no thread stops. Three stay active: gate, yard and
    // gate2.
    panel->cells().at(3)->setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    panel->cells().at(3)->setSelection(connection, m_unitGuid, cameraGuid(1), 0);
    QCOMPARE(panel->activeThreads().size(), 3);
    QCOMPARE(panel->stoppingThreads().size(), 0);

    // A double click shows cell 1 alone, a second one puts it back.
    CCameraWidget *cell = panel->cells().at(1);
    QTest::mouseDClick(cell->player()->video(), Qt::LeftButton);
    QVERIFY(panel->isFullScreenMode());
    // A cell shown alone is taken out of its splitter and becomes the panel's direct child, and
    // the scroll area with the grid is hidden.
    QVERIFY(cell->parentWidget() == panel);
    QVERIFY(panel->findChild<QScrollArea *>(QStringLiteral("scrollAreaVideoPanel"))->isHidden());
    QTest::mouseDClick(cell->player()->video(), Qt::LeftButton);
    QVERIFY(!panel->isFullScreenMode());
    // The cell must return to its old place, first row and second column, since the saved grid
    // goes by cell number.
    QCOMPARE(panel->rowSplitters().at(0)->widget(1), cell);
    QVERIFY(!panel->findChild<QScrollArea *>(QStringLiteral("scrollAreaVideoPanel"))->isHidden());

    // Closed while a cell is shown alone: the grid is saved.
    QTest::mouseDClick(cell->player()->video(), Qt::LeftButton);
    QVERIFY(panel->isFullScreenMode());
    // accept() puts the cell back into the grid before it saves, which is why the panel has left
    // the full-screen mode afterwards.
    panel->accept();
    QVERIFY(!panel->isFullScreenMode());
    QSettings settings(panel->settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Cameras"));
    // The point holds the columns in x and the rows in y. The other keys end in the number of
    // their cell, or of their row for the splitter states.
    QCOMPARE(settings.value(QStringLiteral("TableSize")).toPoint(), QPoint(2, 2));
    QCOMPARE(settings.value(QStringLiteral("CameraGuid1")).toUuid(), cameraGuid(2));
    QCOMPARE(settings.value(QStringLiteral("CameraGuid2")).toUuid(), cameraGuid(1));
    // Stored as the code counts, from 0, so 1 is gate2.
    QCOMPARE(settings.value(QStringLiteral("StreamNumber2")).toInt(), 1);
    QCOMPARE(settings.value(QStringLiteral("ConnectionGuid0")).toUuid(), connection);
    QCOMPARE(settings.value(QStringLiteral("VideoregGuid3")).toUuid(), m_unitGuid);
    QVERIFY(!settings.value(QStringLiteral("HorizontalSplitterState1")).toByteArray().isEmpty());

    // A copy, because the panel and its own list are gone after the next line, while the threads
    // live on with the collector.
    QList<CRtspThread *> held = panel->activeThreads();
    delete panel;
    QCOMPARE(garbage.count(), 1);
    // The signal carries plain QThread pointers, so it is read with exactly that list type; a list
    // of CRtspThread would come out empty.
    const QList<QThread *> handed = garbage.first().at(0).value<QList<QThread *>>();
    QCOMPARE(handed.size(), 3);
    // The threads can still be used here: no event loop runs between the handover and this loop,
    // so the collector's timer cannot fire in between.
    for (CRtspThread *thread : held) {
        QVERIFY(handed.contains(thread));
        QVERIFY(thread->isStopped());
    }
    // The collector deletes every handed thread once it has finished.
    m_collector.timer()->setInterval(200);
    m_collector.timer()->start();
    // The count also covers threads that earlier panels handed over, so all of them have to
    // finish. The timer then stops by itself, as nothing is left to wait for.
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_collector.count(), 0, kWaitMs);
    QVERIFY(!m_collector.timer()->isActive());
}

// Depends on the settings file written by the case before: gate, yard, gate2 and gate again.
void tst_VideoPanel::reopeningRestoresTheGrid()
{
    CFormVideoPanel panel;
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.cells().size(), 4, kWaitMs);
    QCOMPARE(int(panel.sizeSelector()->currentWidth()), 2);
    QCOMPARE(int(panel.sizeSelector()->currentHeight()), 2);
    QCOMPARE(panel.cells().at(1)->currentCameraGuid(), cameraGuid(2));
    QCOMPARE(panel.cells().at(2)->currentUrl(), url("gate2"));
    QCOMPARE(panel.cells().at(3)->currentUrl(), url("gate"));
    // Four cells but three URLs: cells 0 and 3 share the gate's thread, also when the grid is
    // restored.
    QCOMPARE(panel.activeThreads().size(), 3);
}

void tst_VideoPanel::cellWithoutAStreamLetsItsThreadGo()
{
    // The saved 2 x 2 grid is removed, so the panel has one cell and one thread to follow.
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormVideoPanel")));
    CFormVideoPanel panel;
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.activeThreads().size(), 1, kWaitMs);
    CRtspThread *gate = panel.activeThreads().first();
    CCameraWidget *cell = panel.cells().first();

    // The unit lists no camera any more: the cell's URL is empty.
    m_unit.pages.insert("/Camera/GetAll", "[]");
    OXT_TRY_COMPARE_WITH_TIMEOUT(itemTexts(cell->cameraCombo()), QStringList({"No available camera"}), kPollMs);
    QCOMPARE(cell->message(), QStringLiteral("No available camera"));
    QCOMPARE(itemTexts(cell->streamCombo()), QStringList({"-"}));
    // Once the camera box has its placeholder, the empty URL has already reached the panel: the
    // cell has dropped its thread, and with no other user that thread is stopping.
    QVERIFY(!cell->thread());
    QVERIFY(panel.activeThreads().isEmpty());
    QCOMPARE(panel.stoppingThreads(), QList<CRtspThread *>({gate}));
    QVERIFY(gate->isStopped());

    // Its cameras back, the cell plays the first one again through a new thread.
    setUnitCameras(true);
    OXT_TRY_COMPARE_WITH_TIMEOUT(panel.activeThreads().size(), 1, kPollMs);
    // The URL is the same as before, but the earlier thread has been stopped, so a new one must
    // play it.
    QVERIFY(panel.activeThreads().first() != gate);
    QCOMPARE(cell->announcedUrl(), url("gate"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(frameShown(cell), kWaitMs);
}

// OXT_VIDEO_LOOK_DIR=<folder> xvfb-run -a build/tests/bin/tst_videopanel look:
// a 2 x 2 panel of the unit's three streams (cells 0 and 3 share one), saved
// as video-panel.png.
void tst_VideoPanel::look()
{
    const QString folder = qEnvironmentVariable("OXT_VIDEO_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_VIDEO_LOOK_DIR is not set");
    // OXT_VIDEO_LOOK_RUSSIAN=1: in Russian, with the yard camera unavailable.
    const bool russian = qEnvironmentVariableIntValue("OXT_VIDEO_LOOK_RUSSIAN") == 1;
    // Declared before the panel, so the translators outlive its widgets.
    QTranslator manager, core;
    if (russian) {
        const QString translations = OXTTest::builtTranslationsFolder();
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"), translations));
        QVERIFY(core.load(QStringLiteral("oxtcore_ru"), translations));
        QCoreApplication::installTranslator(&manager);
        QCoreApplication::installTranslator(&core);
        // Makes the yard unavailable, so the picture also shows a cell with a message. The pages
        // are not put back, since this is the last case.
        setUnitCameras(false);
    }
    CFormVideoPanel panel;
    connect(&panel, &CFormVideoPanel::signalSendGarbabeToMain, &m_collector, &CThreadGarbageCollector::slotGetGarbage);
    panel.resize(1000, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, OXTTest::kHangMs));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!panel.activeThreads().isEmpty(), kWaitMs);
    panel.sizeSelector()->setCurrentSize(2, 2);
    const QUuid connection = m_connection->guid();
    // Cells 0 and 3 keep the first camera, cell 1 gets the yard and cell 2 the gate's second
    // stream.
    panel.cells().at(1)->setSelection(connection, m_unitGuid, cameraGuid(2), 0);
    panel.cells().at(2)->setSelection(connection, m_unitGuid, cameraGuid(1), 1);
    for (int i = 0; i < 4; ++i) {
        // Cell 1 shows the yard. In the Russian run that camera is unavailable, so its message is
        // awaited; a picture is awaited in the other cells.
        if (russian && i == 1)
            OXT_TRY_COMPARE_WITH_TIMEOUT(panel.cells().at(i)->message(), QStringLiteral("Камера недоступна"), kPollMs);
        else
            OXT_TRY_VERIFY_WITH_TIMEOUT(frameShown(panel.cells().at(i)), kWaitMs);
    }
    // Lets the display run a little longer after the last cell is ready, before the picture is
    // taken.
    QTest::qWait(500);
    QDir().mkpath(folder);
    QVERIFY(panel.grab().save(folder + QStringLiteral("/video-panel.png")));
}

QTEST_MAIN(tst_VideoPanel)
#include "tst_videopanel.moc"
