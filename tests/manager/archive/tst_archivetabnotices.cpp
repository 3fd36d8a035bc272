// The archive tab following its service while another manager, in a process
// of its own, edits the directories, moves and deletes devices and deletes
// stored data; and the tab's chart grid as the operator works with it. The
// tab's connection and the other manager talk to one real OXTService, whose
// database holds the stored days the codes tree shows.
#include "eventwait.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "archivedayfixtures.h"
#include "archive/archivetabwidget.h"
#include "archivetabrequests.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"
#include "charts/plotmarkers.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "managerpeer.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "servicecaughtup.h"
#include "model/geoobject.h"
#include "state/chartdisplaystate.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "model/geoobjectsholder.h"
#include "model/stuff.h"
#include "model/system.h"
#include "passwordprotector.h"
#include "servicearchivedays.h"
#include "serviceprocess.h"
#include "video/mediaplayerwidget.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/codesviewwidget.h"
#include "widgets/tablesizeselector.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Both limits bound a wait for a condition or an answer and are not pauses. They share one value
// so that a slow machine is handled in one place.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
// Item data roles by which deviceRow finds its way in the codes tree: a third-level row holds its
// device's id under kDeviceRole, and a second-level row holds its date under kDateRole. If the
// tree files these values under other roles, deviceRow returns null for each lookup.
constexpr int kDeviceRole = Qt::UserRole;
constexpr int kCodesRole = Qt::UserRole + 2;
constexpr int kDateRole = Qt::UserRole + 4;
// Two neighbouring days, so that a test can delete one day of a device and check that the row of
// its other day stays.
const QDate kFirstDay(2026, 3, 2);
const QDate kSecondDay(2026, 3, 3);
const QString kCodes = QStringLiteral("T_CODE");

// The first device's first day as its instrument stored it: weight and
// pressure every ten minutes under the codes the tree shows for it.
QByteArray storedDayOf(const QDate &day)
{
    // Sixty blocks at ten-minute steps, six to the hour from 08:00: step 0 is 08:00, step 7 is
    // 09:10 and step 59 is 17:50. The values repeat with periods of 7 and 5 steps, so the two
    // curves differ: the first argument runs from 200 to 260, the second from 80 to 96.
    QList<COXTKVT80BaseArchiveDataBlock *> blocks;
    for (int step = 0; step < 60; ++step) {
        auto *block = OXTTest::parametersBlock(quint64(step), OXTTest::msecsAt(8 + step / 6, (step % 6) * 10),
                                               {{1, OXTTest::packedTenths(200 + step % 7 * 10)},
                                                {2, OXTTest::packedTenths(80 + step % 5 * 4)}});
        // The same codes that initTestCase stores in the codes row of the first device: brigade 7,
        // work 3, field 12, cluster 5. Keep the two in step, or the opened day and its tree row
        // would name different codes.
        block->setCodes({"7", "3", "12", "5", ""});
        blocks << block;
    }
    // The channel numbers 1 and 2 must match the parameter numbers in the blocks above. Tests wait
    // for channelDataAt(1), the second channel, as the sign that the day has been charted, so at
    // least two channels have to stay here.
    return OXTTest::storedDay(day,
                              {OXTTest::channelInfo(1, "Weight", "W", "tf"), OXTTest::channelInfo(2, "Pressure", "P", "MPa")},
                              blocks);
}

QByteArray storedFirstDay()
{
    return storedDayOf(kFirstDay);
}

// Type-of-information item data.
enum { Brigade = 0, Work = 1, Field = 2, Cluster = 3 };

// Makes a curve for a grid laid out by hand, with no service behind it. The object is allocated
// here and returned as a bare pointer; layOutGrid hands it on to fillNewCharts and does not delete
// it.
SChannelCurveData *record(const QString &name, double base)
{
    auto *data = new SChannelCurveData;
    data->name = name;
    data->unit = QStringLiteral("t");
    data->color = QColor(200, 30, 30);
    // Midnight in local time, the same way the tests build the times they compare with, so the
    // checks hold in whatever time zone the machine uses.
    const qint64 start = QDateTime(kFirstDay, QTime(0, 0)).toMSecsSinceEpoch();
    // The end is included on purpose: 144 steps of 600000 ms are 86400000 ms, a whole day, so the
    // 145 points run from midnight to the next midnight. The value is a sawtooth from base to base
    // + 11, which restarts every two hours.
    for (int i = 0; i <= 144; ++i)
        data->appendPoint(double(start + qint64(i) * 600000), base + (i % 12), false, false);
    return data;
}

// Counts on channelDataAt returning null past the last channel, which ends the loop. Comparing
// titles shows that two charts carry the same channels even though their data objects differ.
QStringList titlesOf(const CChannelsChart *chart)
{
    QStringList titles;
    for (int i = 0; chart->channelDataAt(i); ++i)
        titles << chart->channelDataAt(i)->title();
    return titles;
}

// Reads the cell number that the buttons of a cell carry, in the order of the cells. After a
// change of table size the tests expect 0, 1, 2 and so on without gaps, which shows that kept
// cells still match their place in the grid.
QList<int> tagsOf(const CArchiveTabWidget &tab)
{
    QList<int> tags;
    for (QGroupBox *cell : tab.chartArea().chartCells()) {
        const QList<QPushButton *> buttons = cell->findChildren<QPushButton *>();
        // A cell without buttons gives -1, which no test expects, so it shows up in the
        // comparison. A first button without the property would read as 0, because an invalid
        // QVariant converts to 0.
        tags << (buttons.isEmpty() ? -1 : buttons.first()->property("Tag").toInt());
    }
    return tags;
}

// Finds a button by the exact text of its tool tip. The text is the translated one when a
// translator is installed, so look() passes tr() while the tests that run without a translator
// pass the plain English word. Returns null when nothing matches.
QPushButton *cellButton(QGroupBox *cell, const QString &toolTip)
{
    for (QPushButton *button : cell->findChildren<QPushButton *>()) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

// Chooses the size in the selector's grid as the operator does: over the
// frame of that column and row, then the button let go.
void chooseSize(CTableSizeSelector *selector, int columns, int rows)
{
    // findChildren searches the whole subtree, and other widgets such as labels are frames too.
    // Keeping the selector's direct children leaves a list in which the grid's frames can be
    // counted by position.
    QList<QFrame *> frames;
    for (QFrame *frame : selector->findChildren<QFrame *>()) {
        if (frame->parentWidget() == selector)
            frames << frame;
    }
    // The frames are taken row by row, four to a row: 2 columns by 2 rows is index 5, 3 by 1 is
    // index 2, 1 by 2 is index 4. A column above 4 would land in the next row. An index past the
    // end gives null, which the next check catches.
    QFrame *frame = frames.value((rows - 1) * 4 + (columns - 1));
    QVERIFY(frame);
    // Sent, not through the cursor: under a real display the cursor's move
    // would arrive after the release.
    QMouseEvent move(QEvent::MouseMove, QPoint(5, 5), frame->mapToGlobal(QPoint(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(frame, &move);
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(5, 5));
}

} // namespace

// The tests share one service process, one connection and one other manager, while each builds a
// tab of its own. What a test changes on the service outlives it, so tests either undo their edits
// or work on devices they add themselves. Qt Test runs the private slots in the order of their
// declaration, and later tests count on the names, codes and stored days that initTestCase laid
// down.
class tst_ArchiveTabNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void directoryEditsRefileRows_data();
    void directoryEditsRefileRows();
    void subdivisionsFollowTheService();
    void connectionsAreListedAgain();
    void deletionsClearOnlyTheirOwnDisplay();
    void headerFollowsTheDirectory();
    void pickerComesBackAfterTheShownDayGoes();

    void tableSizeReusesCells();
    void tableSizeOfTheShownRecord();
    void resizeWithoutChartsKeepsTheSize();
    void columnsAndPickersMoveTogether();
    void chartTakesTheWholeTab();
    void mediaPlayerTakesTheWholeTab();
    void settingsApplyAndTheDialogGoes_data();
    void settingsApplyAndTheDialogGoes();
    void deletionUnderTheSettingsDialog();
    void printPrintsNothing();

    void look();

private:
    // Sends one command to the other manager and returns its answer. The tests read "ok" at the
    // start as success; an answer to an add command carries the new object's id after "ok ".
    QString peer(const QStringList &fields) { return m_peer->command(fields, kWaitMs); }
    void openTab(CArchiveTabWidget &tab, int type = Brigade);
    // Gives null when the device has no row for that day, which the tests use to see that a row is
    // gone. Don't hold the pointer across an edit or a deletion: the tree may file the row anew,
    // so look it up again.
    QStandardItem *deviceRow(CArchiveTabWidget &tab, const QUuid &device, const QDate &day) const;
    // The text of the panel of the device row's top row (or of the row itself).
    QString topName(CArchiveTabWidget &tab, QStandardItem *device, int element = 6, bool ownRow = false) const;
    // Lays a grid out as the display builder does: every chart with the
    // same two channels over the first day.
    void layOutGrid(CArchiveTabWidget &tab, int columns, int rows);
    QString replaced(QString text) const;
    // Chooses the first device's first day in the tree and waits for its charts.
    void showFirstDay(CArchiveTabWidget &tab);

    // Declared before the service so that it is destroyed after it: members go in reverse order,
    // and the folder must still be there while the service is being taken down.
    QTemporaryDir m_appData;
    CServiceProcess m_service;
    QScopedPointer<CManagerPeer> m_peer;
    // Null until initTestCase has connected, which is why cleanupTestCase checks it. All tabs work
    // through this one connection, so a test that renames or disconnects it has to put it back.
    CClientConnection *m_a = nullptr;
    QUuid m_first;
    QUuid m_second;
    QUuid m_subdivision;
    QUuid m_otherSubdivision;
    // Not constant over the run: when the brigade is removed and added back,
    // directoryEditsRefileRows stores the id of the new object here.
    QUuid m_brigade;
    QUuid m_work;
    // The name the subdivision had at the start, needed to undo the rename and to find the
    // subdivision in the filter's model.
    QString m_subdivisionName;
};

void tst_ArchiveTabNotices::initTestCase()
{
    // The environment is changed before the service starts and before the first connection is
    // made, so that whatever reads it afterwards finds the temporary folder instead of the user's
    // own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    QVERIFY2(m_service.start(), qPrintable(m_service.log()));
    m_a = connectAsAdministrator(m_service, QStringLiteral("A"), kConnectMs);
    QVERIFY(m_a);
    m_peer.reset(new CManagerPeer(QStringLiteral(OXT_MANAGER_PEER)));
    QVERIFY2(m_peer->start(m_service, kConnectMs), qPrintable(m_peer->errors()));
    {
        // The lock lives just for this block. The id and the name are copied out, since the
        // subdivision pointer belongs to the mirror and must not be used once the lock has gone.
        OXTClient::CMirrorLocker mirror(m_a->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        COXTSubdivision *first = mirror.storage()->system()->stuffHolder()->subdivisions().first();
        m_subdivision = first->objectGuid();
        m_subdivisionName = first->name();
    }
    // The tab's devices go to the project's subdivision; the other manager
    // lays the directory out.
    m_first = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    m_second = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!m_first.isNull() && !m_second.isNull());
    m_otherSubdivision = m_peer->added({"add-subdivision", "", "Second crews"}, kWaitMs);
    // Code 7 here and code 3 for the work below are the codes in the stored days. The records hold
    // codes and the tree takes the names from the directory, so these matching entries let the
    // tree show "Brigade 7" and "Drilling".
    m_brigade = m_peer->added({"add-brigade", m_subdivision.toString(), "7", "Brigade 7"}, kWaitMs);
    m_work = m_peer->added({"add-work", m_subdivision.toString(), "3", "Drilling"}, kWaitMs);
    QVERIFY(!m_otherSubdivision.isNull() && !m_brigade.isNull() && !m_work.isNull());
    // The tab's mirror has what the other manager added.
    OXT_TRY_VERIFY_WITH_TIMEOUT(
        [this] {
            // The lock is taken afresh at each poll and released before the next one. Held across
            // the whole wait, it would keep the connection from writing the very additions being
            // waited for.
            OXTClient::CMirrorLocker mirror(m_a->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
            COXTSubdivision *own = mirror.storage()->system()->stuffHolder()->findSubdivision(m_subdivision);
            return own && own->brigades().contains(m_brigade) && own->works().contains(m_work);
        }(),
        kWaitMs);
    using OXTTest::codesDayData;
    using OXTTest::storeServiceDay;
    // These rows give the codes tree something to show: two days for the first device, one for the
    // second. The blanks around the second device's field code are part of the "field added" case
    // and must stay.
    QVERIFY(storeServiceDay(m_service, kCodes, m_first, kFirstDay, codesDayData({{"7", "3", "12", "5", ""}})));
    QVERIFY(storeServiceDay(m_service, kCodes, m_first, kSecondDay, codesDayData({{"7", "3", "12", "5", ""}})));
    QVERIFY(storeServiceDay(m_service, kCodes, m_second, kFirstDay, codesDayData({{"7", "3", " 12 ", "5", ""}})));
    // Of the days stored here, this is the one that also gets channel data. That is why
    // showFirstDay chooses it, and why tests that need charts of another day store one themselves.
    QVERIFY(OXTTest::storeDayInService(m_service, m_first, kFirstDay, storedFirstDay(), kWaitMs));
}

// The other manager is stopped and the connection closed while the service still runs, as the
// service is a member and goes with the test object. The short wait lets the event loop deal with
// the disconnection.
void tst_ArchiveTabNotices::cleanupTestCase()
{
    m_peer.reset();
    if (m_a)
        m_a->disconnectFromServer();
    QTest::qWait(200);
}

// Qt Test calls this after each test function and each data row, also after a failed one. A dialog
// step whose dialog did not appear would otherwise stay pending and could act on a dialog of a
// later test.
void tst_ArchiveTabNotices::cleanup()
{
    qDeleteAll(OXTTest::pendingSteps()->children());
}

// Brings a tab to the point where its tree has rows. It does not promise a row for a certain
// device, so tests that add devices wait for those rows as well. A QVERIFY that fails in here
// leaves this helper but not its caller; the test goes on and is reported as failed.
void tst_ArchiveTabNotices::openTab(CArchiveTabWidget &tab, int type)
{
    tab.resize(1300, 800);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    QComboBox *types = OXTTest::child<QComboBox>(&tab, "comboBoxTypeOfInformation");
    // If the type is not in the list, findData gives -1 and the combo box is left without a
    // choice, which then shows as a failed wait below rather than here.
    types->setCurrentIndex(types->findData(type));
    // The first full answer starts the refresh.
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QTimer>(&tab, "codesRefreshTimer")->isActive(), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(tab.codesTree().model()->rowCount() > 0, kWaitMs);
}

// Walks the three levels of the source model: the group at the top, then the day, then the device.
// It reads the source and not the proxy, so a row hidden by a filter or a collapsed branch is
// still found. The first match wins.
QStandardItem *tst_ArchiveTabNotices::deviceRow(CArchiveTabWidget &tab, const QUuid &device, const QDate &day) const
{
    for (int row = 0; row < tab.codesTree().model()->rowCount(); ++row) {
        QStandardItem *top = tab.codesTree().model()->item(row);
        for (int dayRow = 0; dayRow < top->rowCount(); ++dayRow) {
            QStandardItem *date = top->child(dayRow);
            if (date->data(kDateRole).toDate() != day)
                continue;
            for (int deviceRow = 0; deviceRow < date->rowCount(); ++deviceRow) {
                if (date->child(deviceRow)->data(kDeviceRole).toUuid() == device)
                    return date->child(deviceRow);
            }
        }
    }
    return nullptr;
}

// Climbs from the device row over its day to the top row, then reads a label from the panel the
// view shows there. Tests use element 6 for the name of the grouped object and element 7 for the
// subdivision. The two placeholder texts let a polling comparison go on while a row or its panel
// is absent, instead of following a null pointer.
QString tst_ArchiveTabNotices::topName(CArchiveTabWidget &tab, QStandardItem *device, int element, bool ownRow) const
{
    // The conditions are tested in turn: the row itself on request, else the parent of the parent,
    // provided the device row exists and has a parent. Passing the null result of deviceRow is
    // therefore allowed.
    QStandardItem *top = ownRow ? device : device && device->parent() ? device->parent()->parent() : nullptr;
    if (!top)
        return QStringLiteral("<no row>");
    // Panels are set on the view, whose indexes belong to the proxy model, so the source index has
    // to be mapped first. An unmapped source index would find no panel.
    auto *panel = qobject_cast<CCodesViewWidget *>(
        OXTTest::child<QTreeView>(&tab, "treeViewInfo")->indexWidget(tab.codesTree().proxy()->mapFromSource(top->index())));
    QLabel *label = panel ? panel->element(element) : nullptr;
    return label ? label->text() : QStringLiteral("<no panel>");
}

// Fills in the ids at the moment a command is sent, so a brigade that was added back is addressed
// by its new id. {field} is left alone here, because that id is known only from the mirror;
// directoryEditsRefileRows replaces it.
QString tst_ArchiveTabNotices::replaced(QString text) const
{
    text.replace(QLatin1String("{subdivision}"), m_subdivision.toString());
    text.replace(QLatin1String("{other}"), m_otherSubdivision.toString());
    text.replace(QLatin1String("{brigade}"), m_brigade.toString());
    text.replace(QLatin1String("{work}"), m_work.toString());
    text.replace(QLatin1String("{first}"), m_first.toString());
    text.replace(QLatin1String("{name}"), m_subdivisionName);
    return text;
}

void tst_ArchiveTabNotices::layOutGrid(CArchiveTabWidget &tab, int columns, int rows)
{
    // One chart of the first day, as a display without a stored layout
    // builds it, then the operator's table size.
    CArchiveTabChartArea &area = tab.chartArea();
    area.buildChartGrid(nullptr, kFirstDay, 1);
    SChannelCurveData *weight = record(QStringLiteral("Weight"), 20);
    // Set here because the two records should not depend on the default for the first one; the
    // pressure record keeps whatever SChannelCurveData starts with.
    weight->visible = true;
    area.fillNewCharts(nullptr, {weight, record(QStringLiteral("Pressure"), 8)});
    // Going through the size picker makes the tab grow the grid itself, as it would for the
    // operator. The count is compared straight afterwards without a wait, so the charts must be
    // there when the call returns: 2 by 2 gives 4.
    area.tableSizeSelector()->setCurrentSize(uchar(columns), uchar(rows));
    QCOMPARE(area.charts().size(), columns * rows);
    QTest::qWait(50);
}

// ------------------------------------------------------------ directory edits

void tst_ArchiveTabNotices::directoryEditsRefileRows_data()
{
    // The commands hold placeholders instead of ids. Qt Test builds this table once, before the
    // first row runs, so an id written in here would be out of date after a row that replaces its
    // object.
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("edit");
    QTest::addColumn<QStringList>("undo");
    // The top row of the first device's first day, shown in its panel.
    QTest::addColumn<QString>("topText");
    // The label of the panel in which topText is expected: 6 for the brigade, work, field or
    // cluster the tree is grouped by, 7 for the subdivision.
    QTest::addColumn<int>("element");
    // The second device's row was re-filed too.
    QTest::addColumn<bool>("secondMoves");
    // The text is the device row's own rather than its top row's.
    QTest::addColumn<bool>("ownRow");

    // The stored days keep code 7 throughout; what changes is the name the directory gives for it.
    // Both devices have that code in the same subdivision, so the second device's text changes
    // along with the first.
    QTest::newRow("brigade renamed") << int(Brigade) << QStringList{"change", "{brigade}", "13", "24", "North crew", "{subdivision}"}
                                     << QStringList{"change", "{brigade}", "13", "24", "Brigade 7", "{subdivision}"}
                                     << "North crew" << 6 << true << false;
    // The records keep code 7, which no brigade carries any more.
    QTest::newRow("brigade code changed") << int(Brigade) << QStringList{"change", "{brigade}", "13", "28", "9", "{subdivision}"}
                                          << QStringList{"change", "{brigade}", "13", "28", "7", "{subdivision}"}
                                          << "<7>" << 6 << true << false;
    QTest::newRow("work renamed") << int(Work) << QStringList{"change", "{work}", "14", "24", "Boring", "{subdivision}"}
                                  << QStringList{"change", "{work}", "14", "24", "Drilling", "{subdivision}"}
                                  << "Boring" << 6 << true << false;
    QTest::newRow("subdivision renamed") << int(Brigade) << QStringList{"change", "{subdivision}", "15", "36", "First crews"}
                                         << QStringList{"change", "{subdivision}", "15", "36", "{name}"}
                                         << "First crews" << 7 << true << false;
    // Only the moved device's rows: the brigade is not found from there.
    QTest::newRow("device moved") << int(Brigade) << QStringList{"move-device", "{first}", "{other}"}
                                  << QStringList{"move-device", "{first}", "{subdivision}"} << "<7>" << 6 << false << false;
    // The second device's field code carries blanks: compared trimmed.
    QTest::newRow("field added") << int(Field) << QStringList{"add-field", "12", "North field"}
                                 << QStringList{} << "North field" << 6 << true << false;
    // Depends on the "field added" row before it: the pad is put under field 12, and no undo
    // removes that field. Run alone, this row stops where the field is looked up in the mirror.
    QTest::newRow("cluster added") << int(Cluster) << QStringList{"add-cluster", "{field}", "5", "Pad 5"}
                                   << QStringList{} << "Pad 5" << 6 << true << false;
    // Grouped by work, the device rows carry the brigade: those of devices
    // in the brigade's subdivision are filed again.
    QTest::newRow("brigade removed, by work") << int(Work) << QStringList{"remove-brigade", "{brigade}", "{subdivision}"}
                                              << QStringList{"add-brigade", "{subdivision}", "7", "Brigade 7"}
                                              << "<7>" << 6 << true << true;
}

void tst_ArchiveTabNotices::directoryEditsRefileRows()
{
    QFETCH(int, type);
    QFETCH(QStringList, edit);
    QFETCH(QStringList, undo);
    QFETCH(QString, topText);
    QFETCH(int, element);
    QFETCH(bool, secondMoves);
    QFETCH(bool, ownRow);

    CArchiveTabWidget tab;
    openTab(tab, type);
    QStandardItem *first = deviceRow(tab, m_first, kFirstDay);
    QStandardItem *second = deviceRow(tab, m_second, kFirstDay);
    QVERIFY(first && second);
    // Kept as text and not as an item, because the item may be replaced when the rows are filed
    // again.
    const QString secondBefore = topName(tab, second, element, ownRow);
    // The operator opened the first device's day and chose its row.
    QTreeView *tree = OXTTest::child<QTreeView>(&tab, "treeViewInfo");
    // Expansion and selection are set up on purpose: filing the rows again must bring both back,
    // and a tree left collapsed and unselected could not show that.
    tree->expand(tab.codesTree().proxy()->mapFromSource(first->parent()->parent()->index()));
    tree->expand(tab.codesTree().proxy()->mapFromSource(first->parent()->index()));
    tab.codesTree().selectionModel()->select(tab.codesTree().proxy()->mapFromSource(first->index()),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Choosing the row has already sent a request for its channels, without a wait. The number is
    // compared again after the edit: had restoring the selection counted as a new choice, the
    // charts would have been asked for once more and the number would differ.
    const quint32 asked = tab.chartArea().pendingRequest().requestId;
    QVERIFY(asked != 0);

    QStringList fields;
    for (const QString &field : edit)
        fields << replaced(field);
    if (fields.contains(QLatin1String("{field}"))) {
        // The field the other manager added in an earlier row.
        QUuid field;
        {
            // The inner block releases the lock before the command is sent; otherwise the mirror
            // would still be locked for reading while the notice of this very edit arrives. The id
            // is copied out for the same reason.
            OXTClient::CMirrorLocker mirror(m_a->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
            COXTField *found = mirror.storage()->system()->geoObjectsHolder()->findFieldByCode(QStringLiteral("12"));
            QVERIFY(found);
            field = found->objectGuid();
        }
        fields.replaceInStrings(QStringLiteral("{field}"), field.toString());
    }
    // Just the first two characters are compared, since an add command answers with the new id
    // after "ok".
    QCOMPARE(peer(fields).left(2), QStringLiteral("ok"));
    // The tab's own connection has the notice once the other manager has.
    OXT_TRY_COMPARE_WITH_TIMEOUT(topName(tab, deviceRow(tab, m_first, kFirstDay), element, ownRow), topText, kWaitMs);

    // Looked up again because the earlier pointer may belong to a row that was taken out. The
    // checks below follow without a wait: expansion and selection have to be back as soon as the
    // new text shows.
    first = deviceRow(tab, m_first, kFirstDay);
    QVERIFY(tree->isExpanded(tab.codesTree().proxy()->mapFromSource(first->parent()->parent()->index())));
    QVERIFY(tree->isExpanded(tab.codesTree().proxy()->mapFromSource(first->parent()->index())));
    QCOMPARE(tab.codesTree().selectedSourceIndex(), first->index());
    QCOMPARE(tab.chartArea().pendingRequest().requestId, asked);
    QVERIFY(!tab.codesTree().isRefiling());
    second = deviceRow(tab, m_second, kFirstDay);
    QVERIFY(second);
    // Compares two yes-or-no values. In "device moved" the second device still reads "Brigade 7"
    // as before, so the text has not changed and secondMoves is false; after "brigade renamed" the
    // text differs and secondMoves is true.
    QCOMPARE(topName(tab, second, element, ownRow) != secondBefore, secondMoves);

    // Back as it was, for the rows that follow; geo objects go with the
    // other manager's removal.
    if (!undo.isEmpty()) {
        QStringList back;
        for (const QString &field : undo)
            back << replaced(field);
        const QString answer = peer(back);
        QCOMPARE(answer.left(2), QStringLiteral("ok"));
        // A brigade added back is another object.
        if (back.first() == QLatin1String("add-brigade"))
            m_brigade = QUuid(answer.mid(3));
    }
    // The undo's notices have reached this tab's connection before the next row.
    QVERIFY(OXTTest::serviceCaughtUp(m_a));
}

void tst_ArchiveTabNotices::subdivisionsFollowTheService()
{
    CArchiveTabWidget tab;
    openTab(tab, Brigade);
    auto comboHas = [&tab](const QString &name) {
        // The search is recursive because subdivisions are nested in the model, while the plain
        // findItems would look at the top level alone.
        return !tab.codesTree().subdivisionModel()->findItems(name, Qt::MatchRecursive | Qt::MatchExactly).isEmpty();
    };
    QVERIFY(comboHas(QStringLiteral("Second crews")));
    // The operator filters by the project's subdivision; a new one keeps that choice.
    const QModelIndex chosen = tab.codesTree().subdivisionModel()->findItems(m_subdivisionName, Qt::MatchRecursive).first()->index();
    OXTTest::child<CTreeComboBox>(&tab, "subdivisionCombo")->setCurrentModelIndex(chosen);
    const QUuid added = m_peer->added({"add-subdivision", "", "Third crews"}, kWaitMs);
    QVERIFY(!added.isNull());
    OXT_TRY_VERIFY_WITH_TIMEOUT(comboHas(QStringLiteral("Third crews")), kWaitMs);
    // The choice is compared by the id behind the entry and not by its position, which may shift
    // when the list is filled again.
    QCOMPARE(OXTTest::child<CTreeComboBox>(&tab, "subdivisionCombo")->currentModelIndex().data(Qt::UserRole).toUuid(), m_subdivision);

    // Chosen and then removed on the service: back to all subdivisions.
    OXTTest::child<CTreeComboBox>(&tab, "subdivisionCombo")->setCurrentModelIndex(
        tab.codesTree().subdivisionModel()->findItems(QStringLiteral("Third crews"), Qt::MatchRecursive).first()->index());
    QCOMPARE(peer({"remove-subdivision", added.toString(), ""}), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!comboHas(QStringLiteral("Third crews")), kWaitMs);
    // A null id stands for the entry of all subdivisions. The device row checked next shows that
    // the tree is not left filtered by a subdivision that has gone.
    QVERIFY(OXTTest::child<CTreeComboBox>(&tab, "subdivisionCombo")->currentModelIndex().data(Qt::UserRole).toUuid().isNull());
    QVERIFY(deviceRow(tab, m_first, kFirstDay));
}

void tst_ArchiveTabNotices::connectionsAreListedAgain()
{
    CArchiveTabWidget tab;
    openTab(tab, Brigade);
    QComboBox *servers = OXTTest::child<QComboBox>(&tab, "comboBoxServerConnection");
    QCOMPARE(servers->currentText(), QStringLiteral("A"));
    // Renamed by the operator: listed again under the new name, still
    // chosen; as the only connection the tab starts afresh on it.
    const quint32 asked = tab.codesTree().requestId();
    m_a->setName(QStringLiteral("Field office"));
    QCOMPARE(servers->currentText(), QStringLiteral("Field office"));
    QVERIFY(tab.codesTree().requestId() != asked);
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceRow(tab, m_first, kFirstDay), kWaitMs);
    // The shared connection gets its first name back; the end of this test looks for "A" in the
    // list.
    m_a->setName(QStringLiteral("A"));
    // The connection goes: nothing left to offer, the tree starts afresh.
    m_a->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(servers->currentText(), QStringLiteral("No available server connections"), kWaitMs);
    QCOMPARE(tab.codesTree().model()->rowCount(), 0);
    QVERIFY(tab.codesTree().codesInfos().isEmpty());
    // Back again as the only one: listed and asked for its codes.
    const quint32 before = tab.codesTree().requestId();
    // Needed for more than the check: all later tests use this connection, so it must be up again
    // before the test ends.
    m_a->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(servers->currentText(), QStringLiteral("A"), kConnectMs);
    QVERIFY(tab.codesTree().requestId() != before);
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceRow(tab, m_first, kFirstDay), kWaitMs);
}

// ------------------------------------------------------------------ deletions

void tst_ArchiveTabNotices::deletionsClearOnlyTheirOwnDisplay()
{
    using OXTTest::codesDayData;
    using OXTTest::storeServiceDay;
    // Devices of their own: brigade 8 on two days, brigade 7 on two days
    // (the one on screen) and brigade 7 on the first day.
    const QUuid eight = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    const QUuid shown = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    const QUuid other = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!eight.isNull() && !shown.isNull() && !other.isNull());
    // These devices get codes but no channel data, so they appear in the tree and have nothing to
    // chart. That is why the request and the grid are put in place by hand below.
    for (const QDate &day : {kFirstDay, kSecondDay}) {
        QVERIFY(storeServiceDay(m_service, kCodes, eight, day, codesDayData({{"8", "3", "", "", ""}})));
        QVERIFY(storeServiceDay(m_service, kCodes, shown, day, codesDayData({{"7", "4", "", "", ""}})));
    }
    QVERIFY(storeServiceDay(m_service, kCodes, other, kFirstDay, codesDayData({{"7", "4", "", "", ""}})));
    CArchiveTabWidget tab;
    openTab(tab, Brigade);
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceRow(tab, other, kFirstDay), kWaitMs);
    // Tells the tab which record is on display. A deletion notice is held against this request, so
    // the device, the day and the codes must be those of the "shown" device or the later steps
    // would prove nothing.
    changeCurrentRequest(tab.chartArea(), [&](SArchiveChannelsRequest &r) {
        r.deviceGuid = shown;
        r.dates = {kFirstDay};
        r.codes = {{KVT80CodeBrigade, "7"}, {KVT80CodeWork, "4"}};
    });
    layOutGrid(tab, 1, 1);
    tab.chartArea().eventsModel()->appendRow(new QStandardItem(QStringLiteral("02.03.2026")));

    // Another device's day of the same date: its row goes, the display stays.
    QCOMPARE(peer({"delete-day", other.toString(), kFirstDay.toString(Qt::ISODate)}), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!deviceRow(tab, other, kFirstDay), kWaitMs);
    QCOMPARE(tab.chartArea().charts().size(), 1);
    QCOMPARE(tab.chartArea().eventsModel()->rowCount(), 1);
    QVERIFY(deviceRow(tab, shown, kFirstDay));

    // The shown day itself: the display clears, the request and header stay.
    OXTTest::child<QLabel>(&tab, "labelBrigade")->setText(QStringLiteral("Brigade 7"));
    QCOMPARE(peer({"delete-day", shown.toString(), kFirstDay.toString(Qt::ISODate)}), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tab.chartArea().charts().isEmpty(), kWaitMs);
    QVERIFY(tab.chartArea().chartCells().isEmpty() && tab.chartArea().rowSplitters().isEmpty());
    QCOMPARE(tab.chartArea().eventsModel()->rowCount(), 0);
    QVERIFY(tab.chartArea().tableSizeSelector()->isHidden());
    QCOMPARE(OXTTest::child<QLabel>(&tab, "labelBrigade")->text(), QStringLiteral("Brigade 7"));
    QCOMPARE(tab.chartArea().currentRequest().deviceGuid, shown);
    QVERIFY(!deviceRow(tab, shown, kFirstDay));
    QVERIFY(deviceRow(tab, shown, kSecondDay));
    QVERIFY(deviceRow(tab, m_first, kFirstDay));
    // A second notice of that day, as the service sends when the day was
    // still on its way to the store, changes nothing more.
    emit CClientConnectionHolder::instance()->signalConnectionDeletedData(m_a->guid(), shown, kFirstDay);
    QVERIFY(deviceRow(tab, shown, kSecondDay));

    // Notices of another connection touch neither the tree nor the display.
    layOutGrid(tab, 1, 1);
    changeCurrentRequest(tab.chartArea(), [&](SArchiveChannelsRequest &r) { r.dates = {kSecondDay}; });
    emit CClientConnectionHolder::instance()->signalConnectionDeletedData(QUuid::createUuid(), shown, kSecondDay);
    emit CClientConnectionHolder::instance()->signalConnectionDeletedBrigadeFromTree(QUuid::createUuid(), "7");
    QCOMPARE(tab.chartArea().charts().size(), 1);
    QVERIFY(deviceRow(tab, shown, kSecondDay));

    // Brigade 8's data deleted while it is on screen: its rows and the display go.
    changeCurrentRequest(tab.chartArea(), [&](SArchiveChannelsRequest &r) {
        r.deviceGuid = eight;
        r.codes = {{KVT80CodeBrigade, "8"}, {KVT80CodeWork, "3"}};
    });
    QCOMPARE(peer({"delete-brigade-data", "8"}), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!deviceRow(tab, eight, kSecondDay), kWaitMs);
    QVERIFY(!deviceRow(tab, eight, kFirstDay));
    QVERIFY(tab.chartArea().charts().isEmpty());
    QVERIFY(deviceRow(tab, shown, kSecondDay));

    // A device deleted: its rows and its kept codes go.
    QVERIFY(tab.codesTree().codesInfos().contains(shown));
    QCOMPARE(peer({"delete-device", shown.toString()}), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!tab.codesTree().codesInfos().contains(shown), kWaitMs);
    QVERIFY(!deviceRow(tab, shown, kSecondDay));
    QVERIFY(deviceRow(tab, m_first, kFirstDay));
}

// The header names the brigade by the directory as it is now: renamed by
// the other manager, the name changes at once, not at the next refresh.
void tst_ArchiveTabNotices::headerFollowsTheDirectory()
{
    CArchiveTabWidget tab;
    openTab(tab, Brigade);
    showFirstDay(tab);
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QLabel>(&tab, "labelBrigade")->text().contains(QStringLiteral("Brigade 7")), kWaitMs);
    // The periodic refresh is kept out of it: only the directory's notice
    // can bring the new name, however long the wait on a loaded machine.
    OXTTest::child<QTimer>(&tab, "channelsRefreshTimer")->stop();
    QCOMPARE(peer({"change", m_brigade.toString(), "13", "24", "North crew", m_subdivision.toString()}),
             QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QLabel>(&tab, "labelBrigade")->text().contains(QStringLiteral("North crew")), kWaitMs);
    // The brigade is shared with other tests, so it is renamed back. Waiting for the old name also
    // makes sure the notice has reached this connection before the next test starts.
    QCOMPARE(peer({"change", m_brigade.toString(), "13", "24", "Brigade 7", m_subdivision.toString()}),
             QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(OXTTest::child<QLabel>(&tab, "labelBrigade")->text().contains(QStringLiteral("Brigade 7")), kWaitMs);
}

// The other manager deletes the day on show: the grid and its size picker
// go; the next day chosen brings both back.
void tst_ArchiveTabNotices::pickerComesBackAfterTheShownDayGoes()
{
    using OXTTest::codesDayData;
    using OXTTest::storeServiceDay;
    // A device of its own, because the test deletes a stored day and finally the device; the days
    // of the first device must survive for the tests that follow.
    const QUuid device = addDeviceThroughService(m_a, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!device.isNull());
    for (const QDate &day : {kFirstDay, kSecondDay}) {
        // Both stores are filled for each day: the codes give the row in the tree, and the channel
        // data gives the charts that choosing the row should bring.
        QVERIFY(storeServiceDay(m_service, kCodes, device, day, codesDayData({{"7", "3", "12", "5", ""}})));
        QVERIFY(OXTTest::storeDayInService(m_service, device, day, storedDayOf(day), kWaitMs));
    }
    CArchiveTabWidget tab;
    openTab(tab, Brigade);
    OXT_TRY_VERIFY_WITH_TIMEOUT(deviceRow(tab, device, kSecondDay), kWaitMs);
    // Selects a day's row and waits for its charts. The comparison of the dates ties the wait to
    // the chosen day, so charts left from an earlier choice do not end it early. A failed check
    // inside the lambda returns from the lambda alone, and the test carries on from there.
    const auto choose = [&](const QDate &day) {
        QStandardItem *row = deviceRow(tab, device, day);
        QVERIFY(row);
        tab.codesTree().selectionModel()->select(tab.codesTree().proxy()->mapFromSource(row->index()),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        OXT_TRY_VERIFY_WITH_TIMEOUT(!tab.chartArea().charts().isEmpty() && tab.chartArea().charts().first()->channelDataAt(1)
                                     && tab.chartArea().pendingRequest().request.dates == QList<QDate>{day},
                                 kWaitMs);
    };
    choose(kFirstDay);
    QVERIFY(tab.chartArea().tableSizeSelector() && tab.chartArea().tableSizeSelector()->isVisible());
    QCOMPARE(peer({"delete-day", device.toString(), kFirstDay.toString(Qt::ISODate)}), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(tab.chartArea().charts().isEmpty(), kWaitMs);
    QVERIFY(!tab.chartArea().tableSizeSelector()->isVisible());
    choose(kSecondDay);
    QVERIFY(tab.chartArea().tableSizeSelector()->isVisible());
    QCOMPARE(peer({"delete-device", device.toString()}), QStringLiteral("ok"));
}

// ------------------------------------------------------------------ the grid

void tst_ArchiveTabNotices::tableSizeReusesCells()
{
    CArchiveTabWidget tab;
    tab.resize(1300, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    layOutGrid(tab, 1, 1);
    CChannelsChart *first = tab.chartArea().charts().first();
    QGroupBox *firstCell = tab.chartArea().chartCells().first();
    // Legend, orientation and marker are changed before the grid grows, so that a new chart which
    // merely kept its defaults would be told apart from one that took over the first chart's
    // state.
    first->setLegendVisible(false);
    first->setOrientation(Qt::Vertical);
    first->setPositionMarker(QDateTime(kFirstDay, QTime(6, 0)));
    first->setPositionMarkerVisible(true);

    chooseSize(tab.chartArea().tableSizeSelector(), 2, 2);
    QCOMPARE(tab.chartArea().charts().size(), 4);
    // The same objects must still be there: enlarging the table adds cells behind the existing
    // ones and does not rebuild them, which keeps the operator's chart as it was.
    QCOMPARE(tab.chartArea().charts().first(), first);
    QCOMPARE(tab.chartArea().chartCells().first(), firstCell);
    QCOMPARE(tagsOf(tab), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(tab.chartArea().rowSplitters().size(), 2);
    QCOMPARE(tab.chartArea().chartsSplitter()->count(), 2);
    for (int index = 1; index < 4; ++index) {
        CChannelsChart *chart = tab.chartArea().charts().at(index);
        QCOMPARE(titlesOf(chart), titlesOf(first));
        // The titles are equal but the data objects are not: each added chart needs curve data of
        // its own and must not share the first chart's pointers.
        QVERIFY(chart->channelDataAt(0) != first->channelDataAt(0));
        QCOMPARE(chart->beginTime(), first->beginTime());
        QCOMPARE(chart->endTime(), first->endTime());
        QVERIFY(!chart->isLegendVisible());
        QCOMPARE(chart->chartOrientation(), first->chartOrientation());
        QCOMPARE(chart->positionMarkerTime(), QDateTime(kFirstDay, QTime(6, 0)));
        QVERIFY(chart->isPositionMarkerVisible());
        QVERIFY(tab.chartArea().chartCells().at(index)->minimumWidth() >= 300 && tab.chartArea().chartCells().at(index)->minimumHeight() >= 150);
        QVERIFY(chart->minimumWidth() >= 300 && chart->minimumHeight() >= 150);
    }
    // Cells are numbered row by row, index = row * columns + column. Row 1, column 1 of a table
    // two columns wide is therefore cell 3.
    QCOMPARE(tab.chartArea().rowSplitters().at(1)->widget(1), tab.chartArea().chartCells().at(3));
    // New charts follow the header's check boxes too.
    OXTTest::child<QCheckBox>(&tab, "checkBoxShowWork")->setEnabled(true);

    // QPointer turns null when its object is destroyed, so the two surplus objects can be checked
    // safely afterwards. The check follows without a wait, so they must be gone when the choice
    // has been handled.
    QPointer<CChannelsChart> third = tab.chartArea().charts().at(2);
    QPointer<QGroupBox> thirdCell = tab.chartArea().chartCells().at(2);
    chooseSize(tab.chartArea().tableSizeSelector(), 1, 2);
    QCOMPARE(tab.chartArea().charts().size(), 2);
    QVERIFY(!third && !thirdCell);
    QCOMPARE(tagsOf(tab), (QList<int>{0, 1}));
    QCOMPARE(tab.chartArea().rowSplitters().size(), 2);
    // With one column left, cell 1 moves from the second place of the first row to the first place
    // of the second row: 1 * 1 + 0 = 1.
    QCOMPARE(tab.chartArea().rowSplitters().at(1)->widget(0), tab.chartArea().chartCells().at(1));
}

void tst_ArchiveTabNotices::showFirstDay(CArchiveTabWidget &tab)
{
    QStandardItem *row = deviceRow(tab, m_first, kFirstDay);
    QVERIFY(row);
    tab.codesTree().selectionModel()->select(tab.codesTree().proxy()->mapFromSource(row->index()),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The second channel is the sign that the answer has been charted, because a grid may exist
    // before its data. storedDayOf stores exactly two channels.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!tab.chartArea().charts().isEmpty() && tab.chartArea().charts().first()->channelDataAt(1), kWaitMs);
}

void tst_ArchiveTabNotices::tableSizeOfTheShownRecord()
{
    // The grid the display builder laid out for a stored day.
    CArchiveTabWidget tab;
    openTab(tab, Brigade);
    showFirstDay(tab);
    // One chart is expected because the first device has no larger table size kept at this point.
    // A test that leaves one behind would break this check.
    QCOMPARE(tab.chartArea().charts().size(), 1);
    const QStringList titles = titlesOf(tab.chartArea().charts().first());
    QCOMPARE(titles.size(), 2);
    chooseSize(tab.chartArea().tableSizeSelector(), 3, 1);
    QCOMPARE(tab.chartArea().charts().size(), 3);
    QCOMPARE(tagsOf(tab), (QList<int>{0, 1, 2}));
    for (CChannelsChart *chart : qAsConst(tab.chartArea().charts())) {
        QCOMPARE(titlesOf(chart), titles);
        // The added charts span the day from midnight, although the first stored value is at
        // 08:00: the time axis follows the day and not the data.
        QCOMPARE(chart->beginTime(), QDateTime(kFirstDay, QTime(0, 0)));
    }
    // The size is kept for the device's next display.
    tab.mediaPart().saveChartStates();
    // The point holds columns in x and rows in y, so a choice of 3 by 1 is kept as (3, 1).
    QCOMPARE(frontSystemOf(m_a)->frontDevice(m_first)->displayArchiveChartStateHolder()->chartsTableSize(),
             QPoint(3, 1));
    // Set back to one chart, because the kept size would otherwise shape the next display of this
    // device in a later test.
    frontSystemOf(m_a)->frontDevice(m_first)->displayArchiveChartStateHolder()->setChartsTableSize(QPoint(1, 1));
}

void tst_ArchiveTabNotices::resizeWithoutChartsKeepsTheSize()
{
    CArchiveTabWidget tab;
    tab.show();
    layOutGrid(tab, 1, 1);
    tab.chartArea().clearArchiveDisplay();
    // The picker leaves with the charts: nothing to pick for.
    QVERIFY(!tab.chartArea().tableSizeSelector()->isVisible());
    // A size reaching it meanwhile (a device's stored one) is kept, and
    // builds no chart while there is no display.
    tab.chartArea().tableSizeSelector()->setCurrentSize(3, 2);
    // The cast gives both sides the same type, which QCOMPARE requires; the picker works with
    // uchar sizes.
    QCOMPARE(int(tab.chartArea().tableSizeSelector()->currentWidth()), 3);
    QCOMPARE(int(tab.chartArea().tableSizeSelector()->currentHeight()), 2);
    QVERIFY(tab.chartArea().charts().isEmpty() && tab.chartArea().chartCells().isEmpty() && tab.chartArea().rowSplitters().isEmpty());
}

void tst_ArchiveTabNotices::columnsAndPickersMoveTogether()
{
    CArchiveTabWidget tab;
    // Wider than in the other tests, to leave room for the drag: cells have a minimum width, and a
    // splitter does not move a boundary past it.
    tab.resize(1800, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    layOutGrid(tab, 2, 2);
    QTest::qWait(50);
    // The operator drags the first boundary of the second row.
    QSplitter *lower = tab.chartArea().rowSplitters().at(1);
    // In a QSplitter, handle 0 lies before the first widget and stays hidden. Handle 1 is the
    // boundary between the first and the second cell.
    QSplitterHandle *handle = lower->handle(1);
    QVERIFY(handle);
    const QList<int> before = tab.chartArea().rowSplitters().at(0)->sizes();
    // A drag holds the button down while it moves, which QTest's moves do not say.
    auto send = [handle](QEvent::Type type, const QPoint &at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, QPoint(0, 5), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(-120, 5), Qt::LeftButton);
    // The released button is named as the cause but no longer as held, since the held buttons of a
    // release event are those still down after it.
    send(QEvent::MouseButtonRelease, QPoint(-120, 5), Qt::NoButton);
    OXT_TRY_VERIFY_WITH_TIMEOUT(tab.chartArea().rowSplitters().at(0)->sizes() != before, kWaitMs);
    QCOMPARE(tab.chartArea().rowSplitters().at(0)->sizes(), lower->sizes());

    // The picker of one chart: the others show its marker, it hides its own.
    CChannelsChart *source = tab.chartArea().charts().at(3);
    // Switched on for all charts first, so that a marker found hidden below was hidden by the
    // picker's signals and not by its setting.
    for (CChannelsChart *chart : qAsConst(tab.chartArea().charts()))
        chart->setPickerMarkerVisible(true);
    emit source->signalChangedCurrentPickerActivity(true);
    emit source->signalChangedCurrentPickerPosition(QDateTime(kFirstDay, QTime(9, 30)));
    // The time axis counts milliseconds since the epoch as a double, so the picked time is
    // converted in the same way before it is compared with the marker's position.
    const double picked = double(QDateTime(kFirstDay, QTime(9, 30)).toMSecsSinceEpoch());
    for (CChannelsChart *chart : qAsConst(tab.chartArea().charts())) {
        QCOMPARE(chart->plotPickerMarker()->isVisible(), chart != source);
        if (chart != source)
            QCOMPARE(chart->plotPickerMarker()->xValue(), picked);
    }
    emit source->signalChangedCurrentPickerActivity(false);
    for (CChannelsChart *chart : qAsConst(tab.chartArea().charts())) {
        if (chart != source)
            QVERIFY(!chart->plotPickerMarker()->isVisible());
    }
}

void tst_ArchiveTabNotices::chartTakesTheWholeTab()
{
    CArchiveTabWidget tab;
    tab.resize(1300, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    layOutGrid(tab, 2, 2);
    QSplitter *row = tab.chartArea().rowSplitters().at(1);
    // Uneven widths, so that getting them back can be told from an even split. They are read again
    // below, because the splitter scales the numbers to the width it really has.
    row->setSizes({400, 700});
    QTest::qWait(20);
    const QList<int> sizes = row->sizes();
    QGroupBox *cell = tab.chartArea().chartCells().at(3);
    CChannelsChart *chart = tab.chartArea().charts().at(3);

    chart->setFullScreenMode(true);
    // In full screen the cell is the last item of the tab's own layout, and the row it came from
    // has one cell left.
    QCOMPARE(OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->indexOf(cell), OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->count() - 1);
    QVERIFY(OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")->isHidden());
    QVERIFY(OXTTest::child<QComboBox>(&tab, "comboBoxServerConnection")->isHidden());
    QCOMPARE(row->count(), 1);
    // The cell takes the width once the tab's layout has run again.
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell->width() > 1000, kWaitMs);

    chart->setFullScreenMode(false);
    QCOMPARE(OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->indexOf(cell), -1);
    QCOMPARE(row->indexOf(cell), 1);
    QCOMPARE(row->sizes(), sizes);
    // Leaving full screen must also restore the order within the tab's layout: the connection form
    // first, the splitter with the tree and charts second.
    QCOMPARE(OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->itemAt(0)->layout(), OXTTest::child<QFormLayout>(&tab, "formLayoutConnection"));
    QCOMPARE(OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->indexOf(OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")), 1);
    QVERIFY(OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")->isVisible());
    QVERIFY(OXTTest::child<QComboBox>(&tab, "comboBoxServerConnection")->isVisible());

    // Leaving the tab leaves full screen before the settings are kept.
    chart->setFullScreenMode(true);
    tab.saveSettings();
    QVERIFY(OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")->isVisible());
    QCOMPARE(row->indexOf(cell), 1);
}

void tst_ArchiveTabNotices::mediaPlayerTakesTheWholeTab()
{
    CArchiveTabWidget tab;
    tab.resize(1300, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    layOutGrid(tab, 1, 1);
    // No row was chosen in this tab, so the day is written into the pending request by hand before
    // the player is opened.
    changePendingRequest(tab.chartArea(), [&](SArchiveChannelsPendingRequest &p) { p.request.dates = {kFirstDay}; });
    tab.mediaPart().showMediaPlayer(m_a->guid(), m_first, 1);
    QVERIFY(tab.mediaPart().mediaPlayer());
    CMediaPlayerWidget *player = tab.mediaPart().mediaPlayer();

    player->setFullScreenMode(true);
    // The player's move to its new parent is waited for and not checked at once, as it need not be
    // finished when setFullScreenMode returns. The same holds for the way back.
    OXT_TRY_COMPARE_WITH_TIMEOUT(player->parentWidget(), static_cast<QWidget *>(&tab), kWaitMs);
    QVERIFY(OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->indexOf(player) >= 0);
    QCOMPARE(OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->contentsMargins(), QMargins(0, 0, 0, 0));
    QVERIFY(OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")->isHidden());

    player->setFullScreenMode(false);
    OXT_TRY_COMPARE_WITH_TIMEOUT(player->parentWidget(), static_cast<QWidget *>(tab.mediaPart().mediaFrame()), kWaitMs);
    QVERIFY(tab.mediaPart().mediaLayout()->indexOf(player) >= 0);
    // The margins were set to zero for full screen; 9 on each side is what the tab's layout must
    // return to.
    QCOMPARE(OXTTest::child<QVBoxLayout>(&tab, "verticalLayout_2")->contentsMargins(), QMargins(9, 9, 9, 9));
    QVERIFY(OXTTest::child<QSplitter>(&tab, "splitterCodesTreeAndChart")->isVisible());
}

void tst_ArchiveTabNotices::settingsApplyAndTheDialogGoes_data()
{
    QTest::addColumn<bool>("applyToAll");
    QTest::newRow("the chosen chart") << false;
    QTest::newRow("every chart") << true;
}

void tst_ArchiveTabNotices::settingsApplyAndTheDialogGoes()
{
    QFETCH(bool, applyToAll);
    CArchiveTabWidget tab;
    tab.resize(1300, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    layOutGrid(tab, 2, 1);
    QVERIFY(tab.chartArea().charts().at(0)->isLegendVisible() && tab.chartArea().charts().at(1)->isLegendVisible());
    QStringList channels;
    // Set up before the click, because the click opens the dialog and the step has to be waiting
    // for it. The step changes one setting that is easy to see from outside, the legend, and
    // closes the dialog with OK.
    OXTTest::whenShown<ManagerSettingsArchive>([&](ManagerSettingsArchive *dialog) {
        const SChartSettingsForm &form = dialog->form();
        for (int row = 0; row < form.listWidgetChannels->count(); ++row)
            channels << form.listWidgetChannels->item(row)->text();
        form.groupBoxLegendLocation->setChecked(false);
        form.checkBoxApplyToAll->setChecked(applyToAll);
        QTest::mouseClick(form.pushButtonOK, Qt::LeftButton);
    });
    QPushButton *settings = cellButton(tab.chartArea().chartCells().at(1), QStringLiteral("Settings"));
    QVERIFY(settings);
    QTest::mouseClick(settings, Qt::LeftButton);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!tab.chartArea().charts().at(1)->isLegendVisible(), kWaitMs);
    QCOMPARE(channels.size(), 2);
    QCOMPARE(tab.chartArea().chartChosenForSettings(), tab.chartArea().charts().at(1));
    // The settings were opened on chart 1. With applyToAll false, chart 0 keeps its legend; with
    // true it loses it as well.
    QCOMPARE(tab.chartArea().charts().at(0)->isLegendVisible(), !applyToAll);
    // Used once, then gone.
    QVERIFY(!tab.chartArea().lastSettingsDialog());
    QVERIFY(tab.findChildren<ManagerSettingsArchive *>().isEmpty());

    // A cell index past the grid opens nothing.
    QPushButton stray;
    // The grid has two cells, numbered 0 and 1, so 9 matches none. A separate button is used
    // because no button of the grid carries such a number.
    stray.setProperty("Tag", 9);
    QObject::connect(&stray, &QPushButton::clicked, &tab, &CArchiveTabWidget::slotClickedSettings);
    stray.click();
    QVERIFY(tab.findChildren<ManagerSettingsArchive *>().isEmpty());
}

void tst_ArchiveTabNotices::deletionUnderTheSettingsDialog()
{
    CArchiveTabWidget tab;
    tab.resize(1300, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab, OXTTest::kHangMs));
    layOutGrid(tab, 2, 1);
    // A made-up id is enough here: the notice is emitted inside this process, and the tab compares
    // it with the request set below.
    const QUuid device = QUuid::createUuid();
    changeCurrentRequest(tab.chartArea(), [&](SArchiveChannelsRequest &r) {
        r.deviceGuid = device;
        r.dates = {kFirstDay};
    });
    QPointer<QGroupBox> cell = tab.chartArea().chartCells().at(1);
    // The shown day is deleted on the service while the operator is in the
    // dialog; OK then has no chart left to change.
    OXTTest::whenShown<ManagerSettingsArchive>([&](ManagerSettingsArchive *dialog) {
        // Emitted while the dialog is open, so the tab clears its grid beneath a dialog that was
        // opened for one of those charts. "Apply to all" is ticked next so that OK goes through
        // the path over all charts, which are gone by then.
        emit CClientConnectionHolder::instance()->signalConnectionDeletedData(m_a->guid(), device, kFirstDay);
        dialog->form().checkBoxApplyToAll->setChecked(true);
        QTest::mouseClick(dialog->form().pushButtonOK, Qt::LeftButton);
    });
    QTest::mouseClick(cellButton(tab.chartArea().chartCells().at(1), QStringLiteral("Settings")), Qt::LeftButton);
    QVERIFY(tab.chartArea().charts().isEmpty() && tab.chartArea().chartCells().isEmpty() && tab.chartArea().rowSplitters().isEmpty());
    QVERIFY(!tab.chartArea().lastSettingsDialog());
    // The cell owns the button whose click has just been handled, so it may outlive that click for
    // a moment; its destruction is waited for instead of being checked at once.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!cell, kWaitMs);
}

void tst_ArchiveTabNotices::printPrintsNothing()
{
    CArchiveTabWidget tab;
    tab.show();
    layOutGrid(tab, 1, 1);
    QPushButton *print = cellButton(tab.chartArea().chartCells().first(), QStringLiteral("Print"));
    QVERIFY(print);
    QVERIFY(!print->icon().isNull());
    QTest::mouseClick(print, Qt::LeftButton);
    QTest::qWait(50);
    // Neither a modal window nor a dialog left under the tab: pressing the button must have no
    // visible effect.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(tab.findChildren<QDialog *>().size(), 0);
}

// ------------------------------------------------------------------ look

void tst_ArchiveTabNotices::look()
{
    // Makes pictures for a person to look at and is skipped in an ordinary run. Setting
    // OXT_LOOK_RUSSIAN as well produces the Russian set, whose names end in "-ru" so that the two
    // sets don't overwrite each other.
    if (qEnvironmentVariableIsEmpty("OXT_SCREENSHOT_DIR"))
        QSKIP("OXT_SCREENSHOT_DIR is not set");
    // Declared before the tab so that it outlives it, and installed before the tab is built, as
    // the tab's texts are translated while it is set up.
    QTranslator manager;
    const bool russian = qEnvironmentVariableIsSet("OXT_LOOK_RUSSIAN");
    if (russian) {
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"),
                             OXTTest::builtTranslationsFolder()));
        QCoreApplication::installTranslator(&manager);
    }
    const QString suffix = russian ? QStringLiteral("-ru") : QString();
    CArchiveTabWidget tab;
    openTab(tab, Brigade);
    OXTTest::child<QTreeView>(&tab, "treeViewInfo")->expandAll();
    showFirstDay(tab);
    chooseSize(tab.chartArea().tableSizeSelector(), 2, 2);
    // The other manager renames the brigade and moves the second device.
    QCOMPARE(peer({"change", m_brigade.toString(), "13", "24", "North crew", m_subdivision.toString()}),
             QStringLiteral("ok"));
    QCOMPARE(peer({"move-device", m_second.toString(), m_otherSubdivision.toString()}), QStringLiteral("ok"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(topName(tab, deviceRow(tab, m_second, kFirstDay)), QStringLiteral("<7>"), kWaitMs);
    // Expanded a second time because the edits filed rows anew, and rows that arrived since the
    // first call may be closed.
    OXTTest::child<QTreeView>(&tab, "treeViewInfo")->expandAll();
    QTest::qWait(300);
    OXTTest::keepPicture(&tab, QStringLiteral("archive-tab-after-edits") + suffix);
    // The step captures the suffix by value and so does not depend on a local variable of this
    // function. It ends with reject(), leaving the charts as they were.
    OXTTest::whenShown<ManagerSettingsArchive>([suffix](ManagerSettingsArchive *dialog) {
        QTest::qWait(200);
        OXTTest::keepPicture(dialog, QStringLiteral("archive-tab-settings") + suffix);
        dialog->reject();
    });
    // The tool tip is looked up in its translated form, because cellButton compares the exact text
    // and the Russian run shows another word.
    QTest::mouseClick(cellButton(tab.chartArea().chartCells().at(0), QObject::tr("Settings", "TabArchive")), Qt::LeftButton);
    // The rename and the move are undone so that the directory ends as the other tests expect it,
    // should a test be added after this one.
    peer({"change", m_brigade.toString(), "13", "24", "Brigade 7", m_subdivision.toString()});
    peer({"move-device", m_second.toString(), m_subdivision.toString()});
    QCoreApplication::removeTranslator(&manager);
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// generated meta-object code: a class with Q_OBJECT declared in a .cpp file needs it there, or the
// test does not link.
QTEST_MAIN(tst_ArchiveTabNotices)
#include "tst_archivetabnotices.moc"
