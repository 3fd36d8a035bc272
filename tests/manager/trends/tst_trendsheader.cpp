/*
 * Runs the trends header against a real service process, so its lists are filled by devices that a
 * second client, the project editor, has put into the project. initTestCase starts the service,
 * logs the editor in, opens the administrator's connection and adds one brigade and three devices,
 * in that order, because each step needs the one before. The tests share that project and
 * connection without changing the project; each builds its own CTrendsHeader, drives its combo
 * boxes or methods and reads signal spies. The last test drops the shared connection and brings it
 * back.
 */
#include "eventwait.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "trendfixtures.h"

#include "passwordprotector.h"
#include "trends/trendsheader.h"
#include "widgets/clikingslider.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Bounds a hang only: every wait returns when its event comes, and a loaded
// 2-core machine may take seconds to start the service and log in.
constexpr int kWaitMs = OXTTest::kHangMs;

// Lists the GUIDs in the argument order of signalTrendsChanged. QSignalSpy records an emission as
// a QList<QVariant>, so the result compares directly with announced.first() or announced.at(n).
QList<QVariant> pair(const QUuid &newConnection, const QUuid &newDevice, const QUuid &oldConnection,
                     const QUuid &oldDevice)
{
    return {QVariant(newConnection), QVariant(newDevice), QVariant(oldConnection), QVariant(oldDevice)};
}

} // namespace

// The trends header against a real service: its strip, its announcements,
// and the choice it keeps while its only connection is away.
class tst_TrendsHeader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formAndStartingState();
    void constructionAnnouncesNothing();
    void typeChangeWithTheSameFirstItemAnnouncesEqualPairs();
    void listsVideoUnitsWithAKvt80State();
    void setTimeoutIsQuiet();
    void selectTrendWithAnUnlistedConnection();
    void settingsButtonSignalsOnlyWhenEnabled();
    void insertWidgetIntoTheMiddleRow();
    void narrowHeaderScrollsAndGrows();
    void choiceComesBackWithItsOnlyConnection();

private:
    QUuid addDevice(int type, const SDeviceCodes &codes);

    // Takes the place of APPDATA for the run. QTemporaryDir removes the folder when the test
    // object goes.
    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CProjectEditor *m_editor = nullptr;
    CClientConnection *m_connection = nullptr;
    QUuid m_top;
    QUuid m_rig7;
    QUuid m_rig10;
    QUuid m_video;
};

// Needs m_editor logged in and m_top set. A null GUID means the device was not added, which
// initTestCase checks once for all three.
QUuid tst_TrendsHeader::addDevice(int type, const SDeviceCodes &codes)
{
    return addDeviceThroughEditor(*m_editor, m_top, type, codes, kWaitMs);
}

// Brigade 7 exists; the devices report brigades 7, 10 and (a video unit
// given a KVT-80 state) 8, all doing work 3.
void tst_TrendsHeader::initTestCase()
{
    // The environment is changed before the service, the editor and the connection are created, so
    // that none of them starts with the user's own values.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_editor = new CProjectEditor(m_service->clientsPort());
    QVERIFY(m_editor->login(kWaitMs));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Rig server"), kWaitMs);
    QVERIFY(m_connection);
    // A connection alone is not enough: the top subdivision may still be null, and its GUID is the
    // parent of the brigade and of all three devices.
    QVERIFY(OXTTest::waitFor([this]() { return !topSubdivision(m_connection).isNull(); }, kWaitMs));
    m_top = topSubdivision(m_connection);
    // The spy exists before the message is sent, so the answer cannot slip past between the two.
    QSignalSpy brigades(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedBrigade);
    m_editor->send(createAddBrigadeMessage(namedEntry<COXTBrigade>(QStringLiteral("Brigade seven"), "7"), m_top));
    OXT_TRY_COMPARE_WITH_TIMEOUT(brigades.count(), 1, kWaitMs);
    // The codes stand in the order brigade, work, field, cluster, well. The last three are empty
    // here, so these devices can be told apart by brigade alone.
    m_rig7 = addDevice(DeviceTypeKvt80Model7, {"7", "3", "", "", ""});
    m_rig10 = addDevice(DeviceTypeKvt80Model14, {"10", "3", "", "", ""});
    m_video = addDevice(DeviceTypeVideoreg11, {"8", "3", "", "", ""});
    QVERIFY(!m_rig7.isNull() && !m_rig10.isNull() && !m_video.isNull());
}

void tst_TrendsHeader::cleanupTestCase()
{
    // The clients go before the service they talk to. The check on m_service covers a run that
    // failed before the process object was made.
    CClientConnectionHolder::destroyInstance();
    delete m_editor;
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_TrendsHeader::formAndStartingState()
{
    CTrendsHeader header(4);
    QCOMPARE(header.objectName(), QStringLiteral("TrendsHeader"));
    QCOMPARE(header.minimumSize(), QSize(500, 20));
    QCOMPARE(header.maximumHeight(), 40);
    const STrendsHeaderForm &form = header.form();
    QCOMPARE(form.labelServerConnection->text(), QStringLiteral("Server connection:"));
    QCOMPARE(form.labelTypeOfInformation->text(), QStringLiteral("Type of information:"));
    QCOMPARE(form.labelInforamtion->text(), QStringLiteral("-"));
    QCOMPARE(form.scrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.horizontalLayoutTop->count(), 2);
    QCOMPARE(form.horizontalLayoutTop->itemAt(0)->widget(), header.settingsButton());
    QCOMPARE(form.horizontalLayoutTop->itemAt(1)->widget(), header.speedSlider());
    QVERIFY(!header.settingsButton()->isEnabled());
    QCOMPARE(header.settingsButton()->toolTip(), QStringLiteral("Settings"));
    QVERIFY(!header.settingsButton()->icon().isNull());
    // The slider works in the same unit as timeout(): a range of 1000 to 10000, starting at 3000.
    // With the inverted appearance the minimum is drawn at the end where the maximum would
    // normally be.
    QCOMPARE(header.speedSlider()->minimum(), 1000);
    QCOMPARE(header.speedSlider()->maximum(), 10000);
    QCOMPARE(header.speedSlider()->tickInterval(), 1000);
    QCOMPARE(header.timeout(), 3000);
    QVERIFY(header.speedSlider()->invertedAppearance());
    QCOMPARE(header.speedSlider()->width(), 100);
    // Nothing is waited for, so the constructor itself must fill the lists from a connection that
    // is already up. The first item is brigade 7, the lowest code, hence m_rig7.
    QCOMPARE(comboTexts(header.serverConnectionComboBox()), QStringList({"Rig server"}));
    QCOMPARE(header.codeType(), 0);
    QCOMPARE(header.deviceGuid(), m_rig7);
    QVERIFY(!header.hasSavedTrend());
}

// The first announcement after a change carries the construction's choice
// as its old pair.
void tst_TrendsHeader::constructionAnnouncesNothing()
{
    CTrendsHeader header(4);
    QSignalSpy announced(&header, &CTrendsHeader::signalTrendsChanged);
    // Turning the event loop for 50 ms gives a queued announcement the chance to arrive; without
    // it the count of 0 would say nothing about deferred signals. CTrendsWidget, by contrast, does
    // announce its starting choice this way.
    QTest::qWait(50);
    QCOMPARE(announced.count(), 0);
    // The items are ordered 7, 8, 10, so index 2 is m_rig10 and index 0, the starting choice, is
    // m_rig7.
    header.informationComboBox()->setCurrentIndex(2);
    QCOMPARE(announced.count(), 1);
    const QUuid connection = m_connection->guid();
    QCOMPARE(announced.first(), pair(connection, m_rig10, connection, m_rig7));
}

void tst_TrendsHeader::typeChangeWithTheSameFirstItemAnnouncesEqualPairs()
{
    CTrendsHeader header(4);
    QSignalSpy announced(&header, &CTrendsHeader::signalTrendsChanged);
    QComboBox *types = header.typeOfInformationComboBox();
    // m_rig7 heads both the brigade list and the work list. The type change therefore leaves the
    // device as it was, and the header must still announce, with the old pair equal to the new
    // one.
    types->setCurrentIndex(types->findData(int(KVT80CodeWork)));
    QCOMPARE(announced.count(), 1);
    const QUuid connection = m_connection->guid();
    QCOMPARE(announced.first(), pair(connection, m_rig7, connection, m_rig7));
}

void tst_TrendsHeader::listsVideoUnitsWithAKvt80State()
{
    CTrendsHeader header(4);
    // The order is by number: as text, "10" would come before "7" and "8". Codes 8 and 10 have no
    // brigade in the project, so they appear in angle brackets in place of a name. The trend cell
    // leaves video units out of the same list.
    QCOMPARE(comboTexts(header.informationComboBox()),
             QStringList({"Brigade seven [R-7092]", "<8>", "<10>"}));
    QCOMPARE(header.informationComboBox()->itemData(1, CTrendSourceSelection::DeviceGuidRole).toUuid(), m_video);
}

void tst_TrendsHeader::setTimeoutIsQuiet()
{
    CTrendsHeader header(4);
    QSignalSpy changed(&header, &CTrendsHeader::signalTimeoutChanged);
    // Setting the value from code moves the slider and timeout() together, yet must not come back
    // as signalTimeoutChanged, or a caller that applies a value would be told of its own change.
    header.setTimeout(10000);
    QCOMPARE(header.speedSlider()->value(), 10000);
    QCOMPARE(header.timeout(), 10000);
    QCOMPARE(changed.count(), 0);
}

void tst_TrendsHeader::selectTrendWithAnUnlistedConnection()
{
    CTrendsHeader header(4);
    // Moving off the first item makes the next check stronger: a failed selectTrend that fell back
    // to the starting choice would show m_rig7 and not m_video. The spy comes after this line so
    // that the move is not counted.
    header.informationComboBox()->setCurrentIndex(1);
    QSignalSpy announced(&header, &CTrendsHeader::signalTrendsChanged);
    // The type and the device are both valid here and the connection is not. The call has to fail
    // as a whole, leaving even the type untouched.
    QVERIFY(!header.selectTrend(QUuid::createUuid(), KVT80CodeWork, m_rig10));
    QCOMPARE(header.connectionGuid(), m_connection->guid());
    QCOMPARE(header.codeType(), 0);
    QCOMPARE(header.deviceGuid(), m_video);

    // A successful selection changes the type and the device silently; only the announced count
    // tells it from a choice made in the combo box.
    QVERIFY(header.selectTrend(m_connection->guid(), KVT80CodeWork, m_rig10));
    QCOMPARE(header.codeType(), int(KVT80CodeWork));
    QCOMPARE(header.deviceGuid(), m_rig10);
    QCOMPARE(announced.count(), 0);
}

void tst_TrendsHeader::settingsButtonSignalsOnlyWhenEnabled()
{
    CTrendsHeader header(4);
    header.show();
    QSignalSpy opened(&header, &CTrendsHeader::signalOpenSettings);
    QSignalSpy announced(&header, &CTrendsHeader::signalTrendsChanged);
    // A new header has the button disabled, so this click must do nothing. The header does not
    // enable the button by itself; that is left to its user, as the next line does.
    QTest::mouseClick(header.settingsButton(), Qt::LeftButton);
    QCOMPARE(opened.count(), 0);
    header.settingsButton()->setEnabled(true);
    QTest::mouseClick(header.settingsButton(), Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(announced.count(), 0);
}

void tst_TrendsHeader::insertWidgetIntoTheMiddleRow()
{
    CTrendsHeader header(4);
    auto *first = new QLabel(QStringLiteral("first"));
    auto *second = new QLabel(QStringLiteral("second"));
    // Index -1 puts "first" into the empty row, and index 0 then pushes it to position 1. The null
    // widget is ignored whatever its index, so the count stays 2.
    header.insertWidget(-1, first);
    header.insertWidget(0, second);
    header.insertWidget(7, nullptr);
    QHBoxLayout *row = header.form().horizontalLayoutMiddle;
    QCOMPARE(row->count(), 2);
    QCOMPARE(row->itemAt(0)->widget(), second);
    QCOMPARE(row->itemAt(1)->widget(), first);
    auto *third = new QLabel(QStringLiteral("third"));
    // An index past the end appends: 9 in a row of two widgets lands at position 2.
    header.insertWidget(9, third);
    QCOMPARE(row->itemAt(2)->widget(), third);
}

void tst_TrendsHeader::narrowHeaderScrollsAndGrows()
{
    QWidget window;
    auto *header = new CTrendsHeader(4, &window);
    header->setMinimumWidth(500);
    header->setGeometry(0, 0, 500, 50);
    window.resize(500, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWaitMs));
    QScrollBar *bar = header->form().scrollArea->horizontalScrollBar();
    // Qt sends no resize event when the size stays the same, so the width changes by one pixel to
    // make the header lay itself out again.
    header->resize(501, 50);
    OXT_TRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), kWaitMs);
    // The bar is known to be visible now, and this further resize lets the header take it into
    // account: its maximum height grows from 40 to 50 and the strip is scrolled to its right end.
    header->resize(502, 50);
    QCOMPARE(header->maximumHeight(), 50);
    QCOMPARE(bar->value(), bar->maximum());
    // Without this the comparison above would also hold for a bar with nothing to scroll, where
    // both sides are 0.
    QVERIFY(bar->maximum() > 0);

    window.resize(1600, 60);
    header->resize(1600, 40);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), kWaitMs);
    // The same two steps in the other direction: once the bar is gone, one more resize brings the
    // maximum height back to 40.
    header->resize(1599, 40);
    QCOMPARE(header->maximumHeight(), 40);
}

// The only connection drops and comes back: the drop announces null GUIDs,
// the return shows the same type and device again and announces them once.
void tst_TrendsHeader::choiceComesBackWithItsOnlyConnection()
{
    CTrendsHeader header(4);
    QComboBox *types = header.typeOfInformationComboBox();
    // This change announces m_rig7, the first item of the work list. selectTrend then moves to
    // m_rig10 in silence, so the chosen device and the last announced one differ when the
    // connection drops.
    types->setCurrentIndex(types->findData(int(KVT80CodeWork)));
    QVERIFY(header.selectTrend(m_connection->guid(), KVT80CodeWork, m_rig10));
    QSignalSpy announced(&header, &CTrendsHeader::signalTrendsChanged);
    const QUuid connection = m_connection->guid();

    QVERIFY(disconnectAndWait(m_connection, kWaitMs));
    OXT_TRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, kWaitMs);
    // selectTrend announced nothing, so the old pair is the type change's.
    QCOMPARE(announced.first(), pair(QUuid(), QUuid(), connection, m_rig7));
    // The dropped choice is kept as the saved trend while the lists show the placeholder; bringing
    // it back clears it again.
    QVERIFY(header.hasSavedTrend());
    QCOMPARE(comboTexts(header.informationComboBox()), QStringList({"No available information"}));

    QVERIFY(reconnectAndWait(m_connection, kWaitMs));
    OXT_TRY_COMPARE_WITH_TIMEOUT(announced.count(), 2, kWaitMs);
    QCOMPARE(announced.at(1), pair(connection, m_rig10, QUuid(), QUuid()));
    QCOMPARE(header.codeType(), int(KVT80CodeWork));
    QCOMPARE(header.deviceGuid(), m_rig10);
    QVERIFY(!header.hasSavedTrend());

    // A choice made after the return carries the restored device as its old one, so the restored
    // pair has become the last announced pair.
    header.informationComboBox()->setCurrentIndex(0);
    QCOMPARE(announced.count(), 3);
    QCOMPARE(announced.at(2), pair(connection, m_rig7, connection, m_rig10));
}

// QTEST_MAIN supplies main with an application object. The .moc file has to be included because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_TrendsHeader)
#include "tst_trendsheader.moc"
