/*
 * Tests the trend cell against a real service: a second client, the project editor, changes the
 * project, and the cell has to follow through the shared connection. ensureProject creates that
 * connection and the common directory once, and init calls it before each test but the first,
 * which has to see the cell without it. The tests share one project, so a test that edits it puts
 * back what later ones count on, namely two listed devices and their labels. Many cells announce
 * their first choice only when the event loop runs, so tests often wait for that signal before
 * counting others.
 */
#include "eventwait.h"
#include <QAction>
#include <QMenu>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include "hangbound.h"
#include "trendfixtures.h"

#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"
#include "model/account.h"
#include "model/channel.h"
#include "model/connectioninfo.h"
#include "model/kernelinfo.h"
#include "passwordprotector.h"
#include "simlinks.h"
#include "siminstrument.h"
#include "simmodel14.h"
#include "trends/trendsheader.h"
#include "state/channeltitle.h"
#include "trends/trendswidget.h"
#include "widgets/codessortfilterproxymodel.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

// Bounds a hang only: every wait returns when its event comes, and a loaded
// 2-core machine may take seconds to start the service and log in.
constexpr int kWaitMs = OXTTest::kHangMs;

QStringList informationTexts(const CTrendsWidget &widget)
{
    return comboTexts(widget.informationComboBox());
}

} // namespace

// The trend cell against a real service: what its three lists offer, what it
// announces, how it follows another client's edits of the directory, and how
// its chart is replaced, routed and carried over a lost connection.
class tst_TrendsWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // QtTest runs this before each test function and, for a table-driven one, before each row.
    void init();

    // Has to stay the first test. QtTest runs the slots in the order of declaration, and once
    // another test has made the administrator's connection the list of servers can no longer be
    // empty.
    void onlyConnectionsWithTheTrendsRightAreListed();
    void listsTheDevicesByType_data();
    void listsTheDevicesByType();
    void firstAnnouncementIsDeferredWithNullOldGuids();
    void anotherItemGivesANewChartWithTheSameLook();
    void sortMenuKeepsOneOrderChecked();
    void directoryEditsRelabelTheItems();
    void geoEditsRelabelTheItems();
    void addedAndDeletedDevicesFollow();
    void settingsGoToTheOwnChartOrToAll();
    void chartChangesSpreadToTheContainer();
    void showChannelWithAnUnknownConnection();
    void chartComesBackWithItsConnection();
    void ownerKindFourHidesTheHeaderRow();
    void polledCodesRelabelOnlyTheirTypes();
    void look();

private:
    // Fills the members below on its first call; a later call returns at once.
    void ensureProject();
    QUuid addDevice(int type, const SDeviceCodes &codes);
    // A model 14 behind the link, added and polled by the service.
    QUuid addPolledModel14(quint16 port);

    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CProjectEditor *m_editor = nullptr;
    CClientConnection *m_connection = nullptr;
    QUuid m_top;
    QString m_topName;
    QUuid m_brigadeSeven;
    // Not constant over the run: geoEditsRelabelTheItems removes this well and stores the GUID of
    // its replacement here.
    QUuid m_well;
    QUuid m_cluster;
    QUuid m_rig7;
    QUuid m_rig10;
    QUuid m_video;
};

void tst_TrendsWidget::initTestCase()
{
    // Done before any of the objects below exists, so that the service and the clients start with
    // the temporary folder and not with the user's own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    // On failure the service's log is printed, which is the only trace of why the process did not
    // come up.
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_editor = new CProjectEditor(m_service->clientsPort());
    QVERIFY(m_editor->login(kWaitMs));
}

void tst_TrendsWidget::cleanupTestCase()
{
    // The connections and the editor go first and the service last, so no client is left talking
    // to a stopped service.
    CClientConnectionHolder::destroyInstance();
    delete m_editor;
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_TrendsWidget::init()
{
    // currentTestFunction returns a plain C string; wrapping it in a QByteArray makes the
    // comparison one of contents and not of pointers.
    if (QByteArray(QTest::currentTestFunction()) != "onlyConnectionsWithTheTrendsRightAreListed")
        ensureProject();
}

// Places the device in the top subdivision, so ensureProject must have set m_top. The result is
// null if the device was not added.
QUuid tst_TrendsWidget::addDevice(int type, const SDeviceCodes &codes)
{
    return addDeviceThroughEditor(*m_editor, m_top, type, codes, kWaitMs);
}

// The manager's connection, a brigade with code 7, a work 3, field 400 with
// cluster 5 and well 6001, and three devices: one reporting all of these, one
// reporting brigade 10 that no brigade has, and a video unit.
void tst_TrendsWidget::ensureProject()
{
    // The project lives as long as the service, so building it a second time would add the brigade
    // and the devices twice.
    if (m_connection)
        return;
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Rig server"), kWaitMs);
    QVERIFY(m_connection);
    // The project may arrive after the connection is up, and the messages below need the GUID of
    // the top subdivision as a parent.
    QVERIFY(OXTTest::waitFor([this]() { return !topSubdivision(m_connection).isNull(); }, kWaitMs));
    m_top = topSubdivision(m_connection);
    m_topName = subdivisionName(m_connection, m_top);

    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // All three spies are in place before the first message goes out, so no answer can be missed.
    QSignalSpy brigades(holder, &CClientConnectionHolder::signalConnectionAddedBrigade);
    QSignalSpy works(holder, &CClientConnectionHolder::signalConnectionAddedWork);
    QSignalSpy wells(holder, &CClientConnectionHolder::signalConnectionAddedWell);
    auto *brigade = namedEntry<COXTBrigade>(QStringLiteral("Brigade seven"), QStringLiteral("7"));
    // Each GUID is read before the object is handed to its message, and the object is not touched
    // afterwards. Children name their parent by GUID.
    m_brigadeSeven = brigade->objectGuid();
    m_editor->send(createAddBrigadeMessage(brigade, m_top));
    auto *work = namedEntry<COXTWork>(QStringLiteral("Workover"), QStringLiteral("3"));
    m_editor->send(createAddWorkMessage(work, m_top));
    auto *field = namedEntry<COXTField>(QStringLiteral("North"), QStringLiteral("400"));
    const QUuid fieldGuid = field->objectGuid();
    // Sent from the outside in: the cluster needs the field and the well needs the cluster.
    m_editor->send(createAddFieldMessage(field));
    auto *cluster = namedEntry<COXTCluster>(QStringLiteral("Pad 5"), QStringLiteral("5"));
    m_cluster = cluster->objectGuid();
    m_editor->send(createAddClusterMessage(cluster, fieldGuid));
    auto *well = namedEntry<COXTWell>(QStringLiteral("6001"), QStringLiteral("6001"));
    m_well = well->objectGuid();
    m_editor->send(createAddWellMessage(well, m_cluster, 1));
    // The field and the cluster have no spy of their own. The well is added last and hangs from
    // both, so its arrival stands for all three.
    QVERIFY(OXTTest::waitFor([&]() { return !brigades.isEmpty() && !works.isEmpty() && !wells.isEmpty(); }, kWaitMs));

    // The codes are in the order brigade, work, field, cluster, well. The device with brigade 10
    // leaves the last three empty, which gives the tests items with unknown and with absent codes
    // side by side.
    m_rig7 = addDevice(DeviceTypeKvt80Model7, {"7", "3", "400", "5", "6001"});
    m_rig10 = addDevice(DeviceTypeKvt80Model14, {"10", "3", "", "", ""});
    // Reports the same codes as m_rig7, so when the cell leaves it out, its type is the reason and
    // not its codes.
    m_video = addDevice(DeviceTypeVideoreg10, {"7", "3", "400", "5", "6001"});
    QVERIFY(!m_rig7.isNull() && !m_rig10.isNull() && !m_video.isNull());
}

// An account without the right to watch trends sees no connection; the
// administrator's appears once its system is up.
void tst_TrendsWidget::onlyConnectionsWithTheTrendsRightAreListed()
{
    // Every right is granted but the one to watch trends, so a hidden connection can be put down
    // to that one right.
    COXTAccessTable *table = COXTAccessTable::createFullAccessTable();
    table->setValues({{CTrendSourceSelection::WatchTrendsOperation, false}});
    COXTAccount *account =
        COXTAccount::create(QStringLiteral("observer"), QStringLiteral("seen"), AccountTypeCustom, table, QUuid(), {});
    m_editor->send(createAddUserMessage(account));

    auto *observer = new CClientConnection;
    observer->setName(QStringLiteral("Observer"));
    observer->setHost(QStringLiteral("127.0.0.1"));
    observer->setPort(m_service->clientsPort());
    observer->setLogin(QStringLiteral("observer"));
    observer->setPassword(QStringLiteral("seen"));
    observer->setConnectionTimeout(2000);
    CClientConnectionHolder::instance()->addConnection(observer);
    // The account has only just been sent by the other client, and a login can fail before the
    // service knows it. Each time the predicate finds the connection closed it starts another
    // attempt, until one succeeds or the time runs out.
    QVERIFY(OXTTest::waitFor(
        [observer]() {
            if (observer->state() == CClientConnection::Disconnected)
                observer->connectToServer();
            return observer->state() == CClientConnection::Connected;
        },
        kWaitMs));

    // The observer is connected at this point, so the placeholder shows that the right decides and
    // not the state of the connection.
    CTrendsWidget widget(3);
    QCOMPARE(comboTexts(widget.serverConnectionComboBox()), QStringList({"No available server connections"}));
    QVERIFY(widget.connectionGuid().isNull());
    QCOMPARE(informationTexts(widget), QStringList({"No available information"}));

    // Disconnect, take out of the holder, then delete: the holder must not keep a connection that
    // no longer exists.
    QVERIFY(disconnectAndWait(observer, kWaitMs));
    CClientConnectionHolder::instance()->removeConnection(observer->guid());
    delete observer;

    // The cell was built before the administrator's connection exists, so it has to pick it up
    // while running.
    QSignalSpy announced(&widget, &CTrendsWidget::signalTrendsChanged);
    ensureProject();
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(widget.serverConnectionComboBox()), QStringList({"Rig server"}), kWaitMs);
    QCOMPARE(widget.connectionGuid(), m_connection->guid());
    // How many announcements the start-up takes is left open; only the last one has to name the
    // new connection.
    QVERIFY(!announced.isEmpty());
    QCOMPARE(announced.last().at(0).toUuid(), m_connection->guid());
}

// Each row holds a type, the item texts of m_rig7 and m_rig10, and their sort keys. A known entry
// shows its name, a code without an entry stands in angle brackets, and an absent code is a dash.
void tst_TrendsWidget::listsTheDevicesByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<QVariantList>>("sortCodes");
    // QtTest calls this function before init, so when this test runs alone m_topName is still
    // empty. The name is therefore written out, and the test itself checks it against the project.
    const QString top = QStringLiteral("[R-7092]");
    QTest::newRow("brigade") << 0 << QStringList{"Brigade seven " + top, "<10>"}
                             << QList<QVariantList>{{7}, {10}};
    // Both devices report work 3, but only the first shows its name. Brigade 10 is unknown, so
    // that device's item has no subdivision in which to look the work up.
    QTest::newRow("work") << 1 << QStringList{"Workover [Brigade seven\\R-7092]", "<3> [<10>]"}
                          << QList<QVariantList>{{3, 7}, {3, 10}};
    // The sort keys start with the type's own code and go on with the other two: field 400,
    // cluster 5, well 6001 here, and 5, 400, 6001 for the cluster row. Absent codes are empty
    // strings and sort after the numbers.
    QTest::newRow("field") << 2 << QStringList{"North [Pad 5/6001]", "- [-/-]"}
                           << QList<QVariantList>{{400, 5, 6001}, {"", "", ""}};
    QTest::newRow("cluster") << 3 << QStringList{"Pad 5/North [6001]", "-/- [-]"}
                             << QList<QVariantList>{{5, 400, 6001}, {"", "", ""}};
    QTest::newRow("well") << 4 << QStringList{"6001/North/Pad 5", "-/-/-"}
                          << QList<QVariantList>{{6001, 400, 5}, {"", "", ""}};
}

// Five types sorted by their text; per type the devices' texts and sort
// keys, the video unit never among them.
void tst_TrendsWidget::listsTheDevicesByType()
{
    QFETCH(int, type);
    QFETCH(QStringList, texts);
    QFETCH(QList<QVariantList>, sortCodes);
    QCOMPARE(m_topName, QStringLiteral("R-7092"));
    CTrendsWidget widget(3);
    QComboBox *types = widget.typeOfInformationComboBox();
    QCOMPARE(comboTexts(types), QStringList({"Brigade", "Cluster", "Field", "Well", "Work"}));
    // The list is sorted by text, so a position is not a type: Cluster is at index 1 but carries
    // 3. This is why the tests pick a type with findData and not by index.
    QList<int> typeData;
    for (int i = 0; i < types->count(); ++i)
        typeData << types->itemData(i).toInt();
    QCOMPARE(typeData, QList<int>({0, 3, 2, 4, 1}));
    QCOMPARE(widget.codeType(), 0);

    types->setCurrentIndex(types->findData(type));
    QCOMPARE(informationTexts(widget), texts);
    QComboBox *items = widget.informationComboBox();
    // m_rig7 comes first for all five types, be it by the lower code or by having a code at all.
    QCOMPARE(items->itemData(0, CTrendSourceSelection::DeviceGuidRole).toUuid(), m_rig7);
    QCOMPARE(items->itemData(1, CTrendSourceSelection::DeviceGuidRole).toUuid(), m_rig10);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(items->itemData(i, CTrendSourceSelection::SortCodesRole).toList(), sortCodes.at(i));
    // The item carries only the codes its type is concerned with: the brigade for type 0, brigade
    // and work for type 1, and field, cluster and well for the rest.
    const auto codes = items->itemData(0, CTrendSourceSelection::CodesRole).value<TMapKVT80CodeTypeString>();
    const QVariant subdivision = items->itemData(0, CTrendSourceSelection::SubdivisionGuidRole);
    if (type <= 1) {
        QCOMPARE(codes.value(KVT80CodeBrigade), QStringLiteral("7"));
        QCOMPARE(codes.contains(KVT80CodeWork), type == 1);
        QCOMPARE(subdivision.toUuid(), m_top);
        // The second device has a null GUID here, because its brigade is unknown. That differs
        // from the geographic types below, whose items hold no value at all for this role.
        QVERIFY(items->itemData(1, CTrendSourceSelection::SubdivisionGuidRole).toUuid().isNull());
    } else {
        // QMap returns its keys in ascending order, so this also fixes the order of the three code
        // types.
        QCOMPARE(codes.keys(), QList<EKVT80CodeType>({KVT80CodeField, KVT80CodeCluster, KVT80CodeWell}));
        QVERIFY(!subdivision.isValid());
    }
}

void tst_TrendsWidget::firstAnnouncementIsDeferredWithNullOldGuids()
{
    CTrendsWidget widget(3);
    QSignalSpy announced(&widget, &CTrendsWidget::signalTrendsChanged);
    // The spy is attached after the constructor and has still missed nothing: the announcement
    // waits for the event loop. A container can thus build the cell, connect to it and then hear
    // of its starting choice.
    QVERIFY(announced.isEmpty());
    OXT_TRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, kWaitMs);
    const QList<QVariant> first = announced.first();
    QCOMPARE(first.at(0).toUuid(), m_connection->guid());
    QCOMPARE(first.at(1).toUuid(), m_rig7);
    // Nothing was announced before, so the old pair is null; later announcements carry the
    // previous choice there.
    QVERIFY(first.at(2).toUuid().isNull());
    QVERIFY(first.at(3).toUuid().isNull());
    // A further 50 ms of event handling would let a second, doubled announcement show up.
    QTest::qWait(50);
    QCOMPARE(announced.count(), 1);
}

// The legend and orientation of the old chart carry over, its curves do not.
void tst_TrendsWidget::anotherItemGivesANewChartWithTheSameLook()
{
    CTrendsWidget widget(3);
    QSignalSpy announced(&widget, &CTrendsWidget::signalTrendsChanged);
    // The deferred first announcement is taken out of the way, so the item change below accounts
    // for exactly the second one.
    OXT_TRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, kWaitMs);
    // QPointer turns null when the chart is deleted, which is how the test learns of the deletion
    // without touching the old object.
    QPointer<CChannelsChart> old = widget.chart();
    QVERIFY(old);
    widget.setLegendVisible(true);
    widget.setLegendLocation(3);
    widget.setOrientation(Qt::Vertical);
    auto *data = new SChannelCurveData;
    data->name = QStringLiteral("Weight");
    data->unit = QStringLiteral("t");
    widget.addChannel(data);
    QCOMPARE(widget.channelsCount(), 1);

    widget.informationComboBox()->setCurrentIndex(1);
    // No event loop has run since the index changed, so the old chart must be deleted directly and
    // not by deleteLater.
    QVERIFY(old.isNull());
    QVERIFY(widget.chart());
    // These settings were made on the deleted chart and are read from its replacement, so the cell
    // must copy them over during the change.
    QCOMPARE(widget.legendVisible(), true);
    QCOMPARE(widget.legendLocation(), 3);
    QCOMPARE(widget.orientation(), int(Qt::Vertical));
    QCOMPARE(widget.channelsCount(), 0);
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.last(), QList<QVariant>({QVariant(m_connection->guid()), QVariant(m_rig10),
                                                QVariant(m_connection->guid()), QVariant(m_rig7)}));
}

void tst_TrendsWidget::sortMenuKeepsOneOrderChecked()
{
    CTrendsWidget widget(3);
    QCOMPARE(widget.sortMenu()->actions(),
             QList<QAction *>({widget.sortByCodesAction(), widget.sortByNamesAction()}));
    QCOMPARE(widget.sortByCodesAction()->text(), QStringLiteral("Sort by code"));
    QVERIFY(widget.sortByCodesAction()->isChecked());
    QCOMPARE(widget.informationComboBox()->contextMenuPolicy(), Qt::CustomContextMenu);

    // By name the unknown brigade comes first, since "<" sorts before letters; by code it comes
    // last, since 10 is greater than 7. The two orders differ, so the list shows which one is in
    // force.
    widget.sortByNamesAction()->trigger();
    QVERIFY(widget.sortByNamesAction()->isChecked());
    QVERIFY(!widget.sortByCodesAction()->isChecked());
    QCOMPARE(widget.informationProxy()->sortRole(), int(CTrendSourceSelection::SortNamesRole));
    QCOMPARE(informationTexts(widget), QStringList({"<10>", "Brigade seven [R-7092]"}));

    // Triggering a plain checkable action a second time would uncheck it. Here the order already
    // chosen has to stay checked, or neither would be.
    widget.sortByNamesAction()->trigger();
    QVERIFY(widget.sortByNamesAction()->isChecked());
    QVERIFY(!widget.sortByCodesAction()->isChecked());

    widget.sortByCodesAction()->trigger();
    QVERIFY(widget.sortByCodesAction()->isChecked());
    QVERIFY(!widget.sortByNamesAction()->isChecked());
    QCOMPARE(informationTexts(widget), QStringList({"Brigade seven [R-7092]", "<10>"}));
}

// Another client adds and removes brigades and a child subdivision; the
// items follow and the current device stays current.
void tst_TrendsWidget::directoryEditsRelabelTheItems()
{
    CTrendsWidget widget(3);
    // The second device is made current because it is the one whose label changes; keeping the
    // choice is then a real check.
    widget.informationComboBox()->setCurrentIndex(1);
    QCOMPARE(widget.deviceGuid(), m_rig10);
    // Choosing an item before the event loop runs must also use up the deferred first
    // announcement. Were it still to come, the count of 0 at the end would fail.
    QSignalSpy announced(&widget, &CTrendsWidget::signalTrendsChanged);

    auto *child = new COXTSubdivision;
    child->setName(QStringLiteral("Night crew"));
    const QUuid childGuid = child->objectGuid();
    m_editor->send(createAddSubdivisionMessage(child, m_top));
    auto *brigade = namedEntry<COXTBrigade>(QStringLiteral("Brigade ten"), QStringLiteral("10"));
    const QUuid brigadeGuid = brigade->objectGuid();
    // The brigade goes into the child subdivision, so the label has to name the subdivision the
    // brigade was found in, "Night crew", and not the one the device belongs to.
    m_editor->send(createAddBrigadeMessage(brigade, childGuid));
    OXT_TRY_COMPARE_WITH_TIMEOUT(informationTexts(widget),
                              QStringList({"Brigade seven [R-7092]", "Brigade ten [Night crew]"}), kWaitMs);
    QCOMPARE(widget.deviceGuid(), m_rig10);
    QCOMPARE(widget.informationComboBox()->currentData(CTrendSourceSelection::SubdivisionGuidRole).toUuid(),
             childGuid);

    // Removing the subdivision takes its brigade along, and with no entry for code 10 left the
    // label falls back to "<10>".
    m_editor->send(createRemoveSubdivisionMessage(childGuid, m_top));
    OXT_TRY_COMPARE_WITH_TIMEOUT(informationTexts(widget), QStringList({"Brigade seven [R-7092]", "<10>"}), kWaitMs);
    QCOMPARE(widget.deviceGuid(), m_rig10);

    // A new object with the same name and code but its own GUID, this time in the top subdivision.
    // The item finds it by code, so the new GUID makes no difference.
    auto *again = namedEntry<COXTBrigade>(QStringLiteral("Brigade ten"), QStringLiteral("10"));
    const QUuid againGuid = again->objectGuid();
    m_editor->send(createAddBrigadeMessage(again, m_top));
    OXT_TRY_COMPARE_WITH_TIMEOUT(informationTexts(widget),
                              QStringList({"Brigade seven [R-7092]", "Brigade ten [R-7092]"}), kWaitMs);
    // The brigade is taken out again, because the other tests expect "<10>" for this device.
    m_editor->send(createRemoveBrigadeMessage(againGuid, m_top));
    OXT_TRY_COMPARE_WITH_TIMEOUT(informationTexts(widget), QStringList({"Brigade seven [R-7092]", "<10>"}), kWaitMs);
    QCOMPARE(widget.deviceGuid(), m_rig10);
    Q_UNUSED(brigadeGuid)
    // Relabelling is no choice of the operator's: nothing is announced.
    QCOMPARE(announced.count(), 0);
}

void tst_TrendsWidget::geoEditsRelabelTheItems()
{
    CTrendsWidget widget(3);
    QComboBox *types = widget.typeOfInformationComboBox();
    // The well type shows the names of all three geographic entries, so each part of the label can
    // be watched separately.
    types->setCurrentIndex(types->findData(int(KVT80CodeWell)));
    QCOMPARE(informationTexts(widget).first(), QStringLiteral("6001/North/Pad 5"));

    QSignalSpy removed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionRemovedWell);
    // Only the well part turns into a bare code, "<6001>"; the field and the cluster are still
    // known and keep their names.
    m_editor->send(createRemoveWellMessage(m_well, m_cluster, 1));
    OXT_TRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(informationTexts(widget).first(), QStringLiteral("<6001>/North/Pad 5"), kWaitMs);

    // The replacement has a GUID of its own. m_well has to follow it, or a later removal would
    // name a well that is gone.
    auto *well = namedEntry<COXTWell>(QStringLiteral("6001"), QStringLiteral("6001"));
    m_well = well->objectGuid();
    m_editor->send(createAddWellMessage(well, m_cluster, 1));
    OXT_TRY_COMPARE_WITH_TIMEOUT(informationTexts(widget).first(), QStringLiteral("6001/North/Pad 5"), kWaitMs);

    // Cluster code 5 becomes a code meaning "no cluster", and stops being one.
    types->setCurrentIndex(types->findData(int(KVT80CodeCluster)));
    const QString named = QStringLiteral("Pad 5/North [6001]");
    QCOMPARE(informationTexts(widget).first(), named);
    // With "5" on the list the device counts as having no cluster, so its label begins with a dash
    // where "Pad 5" was, although the cluster itself is still in the directory.
    m_editor->send(createSetCodesIndicatingAbsenceMessage(KVT80CodeCluster, {"0", "5"}));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!informationTexts(widget).contains(named), kWaitMs);
    // Joining the texts and looking at the first character checks the item on top of the list,
    // whichever device that is.
    QVERIFY(informationTexts(widget).join('|').startsWith('-'));
    // Taking "5" off the list again restores the label, which the later well and cluster checks
    // rely on.
    m_editor->send(createSetCodesIndicatingAbsenceMessage(KVT80CodeCluster, {"0"}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(informationTexts(widget).first(), named, kWaitMs);
}

void tst_TrendsWidget::addedAndDeletedDevicesFollow()
{
    CTrendsWidget widget(3);
    QSignalSpy announced(&widget, &CTrendsWidget::signalTrendsChanged);
    OXT_TRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, kWaitMs);
    // Held by QPointer, so the comparison below shows that the very same chart has survived the
    // new device.
    QPointer<CChannelsChart> chart = widget.chart();
    // Has the same codes as m_rig7, so the two items have the same text and can be told apart by
    // GUID only.
    const QUuid added = addDevice(DeviceTypeKvt80Model7, {"7", "3", "400", "5", "6001"});
    QVERIFY(!added.isNull());
    // The count is read without a wait, so this relies on addDevice returning once the device has
    // reached the connection.
    QCOMPARE(widget.informationComboBox()->count(), 3);
    QCOMPARE(widget.deviceGuid(), m_rig7);
    QCOMPARE(widget.chart(), chart.data());

    // Makes the new device the current one, so that its deletion hits the current choice and not
    // just a row of the list.
    widget.selectTrend(m_connection->guid(), 0, added, true);
    QCOMPARE(widget.deviceGuid(), added);
    QSignalSpy deleted(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionDeletedDevice);
    m_editor->send(createDeleteDeviceMessage({added}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, kWaitMs);
    QCOMPARE(widget.informationComboBox()->count(), 2);
    // With its device gone the cell falls back to the first item. It also announces this, with the
    // deleted device as the old one, so that a container can let go of it.
    QCOMPARE(widget.deviceGuid(), widget.informationComboBox()->itemData(0).toUuid());
    QCOMPARE(announced.last().at(1).toUuid(), widget.deviceGuid());
    QCOMPARE(announced.last().at(3).toUuid(), added);
}

void tst_TrendsWidget::settingsGoToTheOwnChartOrToAll()
{
    CTrendsWidget widget(3);
    QSignalSpy own(&widget, &CTrendsWidget::signalSettingsChannelChart);
    QSignalSpy all(&widget, &CTrendsWidget::signalApplySettingsToAllCharts);
    TMapChartSettings selected;
    selected.insert(0, false);
    // The last argument decides the route: false sends the settings to the cell's own chart, true
    // to all charts. Each call must raise one signal and not the other.
    widget.slotSettingsChannelChart({true}, selected, false);
    TMapChartSettings general;
    general.insert(7, 12);
    widget.slotSettingsChannelChart({}, general, true);
    QCOMPARE(own.count(), 1);
    QCOMPARE(own.first().at(1).value<TMapChartSettings>(), selected);
    QCOMPARE(all.count(), 1);
    QCOMPARE(all.first().at(1).value<TMapChartSettings>(), general);

    // The button opens the chart's settings, a dialog of the cell's; accepted
    // with "apply to all" unchecked, the chart's own keys and the visibility
    // go to the own chart, the general keys to all charts.
    QSignalSpy ownFromDialog(&widget, &CTrendsWidget::signalSettingsChannelChart);
    // New spies start from zero, so what the dialog causes is counted apart from the two direct
    // calls above.
    QSignalSpy allFromDialog(&widget, &CTrendsWidget::signalApplySettingsToAllCharts);
    bool childOfTheCell = false;
    // The click below does not return until the dialog is closed. The timer has to be queued
    // first, so that it fires inside the dialog's own event loop and accepts it; without it the
    // test would hang at the click.
    QTimer::singleShot(0, &widget, [&]() {
        ManagerSettingsArchive *dialog = widget.lastSettingsDialog();
        childOfTheCell = dialog && dialog->parent() == &widget && dialog->isModal();
        if (dialog)
            dialog->accept();
    });
    QTest::mouseClick(widget.settingsButton(), Qt::LeftButton);
    // Stays false when no dialog was found, when it has another parent or when it is not modal.
    QVERIFY(childOfTheCell);
    QCOMPARE(ownFromDialog.count(), 1);
    // One accepted dialog gives two signals with separate key sets: these five keys for the own
    // chart, and others, such as 7, for all charts. The visibility list goes with the former and
    // is empty in the latter.
    QCOMPARE(ownFromDialog.first().at(1).value<TMapChartSettings>().keys(), QList<int>({0, 1, 2, 3, 6}));
    QCOMPARE(allFromDialog.count(), 1);
    QVERIFY(allFromDialog.first().at(0).value<QList<bool>>().isEmpty());
    QVERIFY(allFromDialog.first().at(1).value<TMapChartSettings>().contains(7));
    QCOMPARE(widget.settingsButton()->toolTip(), QStringLiteral("Settings"));
}

void tst_TrendsWidget::chartChangesSpreadToTheContainer()
{
    CTrendsWidget widget(3);
    QSignalSpy all(&widget, &CTrendsWidget::signalApplySettingsToAllCharts);
    // The chart's signals are emitted from outside, as if the operator had changed the chart
    // directly. The cell turns each into a settings map with a single key and offers it for all
    // charts.
    emit widget.chart()->signalChangedOrientation(Qt::Vertical);
    emit widget.chart()->signalChangedStandardValueAxisSize(false);
    QCOMPARE(all.count(), 2);
    TMapChartSettings orientation;
    // The value 2 is Qt::Vertical as a number, stored under key 3.
    orientation.insert(3, 2);
    QCOMPARE(all.at(0).at(1).value<TMapChartSettings>(), orientation);
    // An empty visibility list goes along, so a change of orientation says nothing about which
    // channels are shown.
    QVERIFY(all.at(0).at(0).value<QList<bool>>().isEmpty());
    TMapChartSettings axis;
    axis.insert(6, false);
    QCOMPARE(all.at(1).at(1).value<TMapChartSettings>(), axis);
}

void tst_TrendsWidget::showChannelWithAnUnknownConnection()
{
    CTrendsWidget widget(3);
    // The first argument is an item text and the second the name of a connection; together they
    // lead to the device.
    widget.slotShowChannel(QStringLiteral("<10>"), QStringLiteral("Rig server"));
    QCOMPARE(widget.deviceGuid(), m_rig10);
    // The item text is a valid one, so only the connection can fail: names are compared with case,
    // and "rig server" is not "Rig server". The cell then selects no connection and shows the
    // placeholder, and does not keep the previous device.
    widget.slotShowChannel(QStringLiteral("Brigade seven [R-7092]"), QStringLiteral("rig server"));
    QCOMPARE(widget.serverConnectionComboBox()->currentIndex(), -1);
    QCOMPARE(informationTexts(widget), QStringList({"No available information"}));
}

// The only connection drops and returns: the same device, the same chart
// with its curves, and its events reach the container again.
void tst_TrendsWidget::chartComesBackWithItsConnection()
{
    CTrendsWidget widget(3);
    // The second device is chosen, since a cell that merely returned to the first item would
    // otherwise pass as well.
    widget.informationComboBox()->setCurrentIndex(1);
    QPointer<CChannelsChart> chart = widget.chart();
    // The curve serves as a mark: it was added by hand, so finding it again after the return means
    // that the chart was kept and not rebuilt.
    auto *data = new SChannelCurveData;
    data->name = QStringLiteral("Pressure");
    data->unit = QStringLiteral("MPa");
    widget.addChannel(data);
    QSignalSpy announced(&widget, &CTrendsWidget::signalTrendsChanged);

    QVERIFY(disconnectAndWait(m_connection, kWaitMs));
    OXT_TRY_COMPARE_WITH_TIMEOUT(comboTexts(widget.serverConnectionComboBox()), QStringList({"No available server connections"}),
                              kWaitMs);
    // The chart is set aside alive and another takes its place on screen, so the cell always has
    // one to show. The title of the kept curve can still be asked for, made of its name and unit:
    // "Pressure, MPa".
    QCOMPARE(widget.stashedChart(), chart.data());
    QVERIFY(widget.chart() && widget.chart() != chart.data());
    QCOMPARE(widget.channelTitles(), QStringList({"Pressure, MPa"}));
    QVERIFY(widget.hasSavedTrend());
    QVERIFY(announced.last().at(0).toUuid().isNull());

    QVERIFY(reconnectAndWait(m_connection, kWaitMs));
    // Compares pointers: the stashed object itself has to return, along with its one curve.
    OXT_TRY_COMPARE_WITH_TIMEOUT(widget.chart(), chart.data(), kWaitMs);
    QVERIFY(!widget.stashedChart());
    QVERIFY(!widget.hasSavedTrend());
    QCOMPARE(widget.deviceGuid(), m_rig10);
    QCOMPARE(widget.channelsCount(), 1);
    QCOMPARE(announced.last().at(0).toUuid(), m_connection->guid());
    QCOMPARE(announced.last().at(1).toUuid(), m_rig10);

    // The spies watch the cell while the signals come from the returned chart, so both pass only
    // if the chart is wired to the cell. A count of exactly 1 also rules out a second connection
    // made on the return.
    QSignalSpy fullScreen(&widget, &CTrendsWidget::signalChartFullScreenModeChanged);
    QSignalSpy visible(&widget, &CTrendsWidget::signalChangedVisibleChannel);
    emit chart->signalFullScreenModeChanged(true);
    emit chart->signalChangedVisibleChannel(QStringLiteral("Pressure, MPa"), false);
    QCOMPARE(fullScreen.count(), 1);
    QCOMPARE(visible.count(), 1);
}

void tst_TrendsWidget::ownerKindFourHidesTheHeaderRow()
{
    CTrendsWidget widget(4);
    // A child counts as visible only when its window is shown, so without this call the next check
    // would pass for any kind.
    widget.show();
    QVERIFY(!widget.form().scrollArea->isVisible());
    // The row is hidden but its lists are filled as usual, so the cell still has a connection, two
    // items and a chart.
    QCOMPARE(widget.connectionGuid(), m_connection->guid());
    QCOMPARE(widget.informationComboBox()->count(), 2);
    QVERIFY(widget.chart());
    QCOMPARE(widget.chart()->chartOwnerKind(), 4);
    QCOMPARE(widget.channelsCount(), 0);
}

// The instrument reports another brigade: its item is relabelled where the
// type is brigade, and a list of wells is left as it was.
void tst_TrendsWidget::polledCodesRelabelOnlyTheirTypes()
{
    OXTSim::CSimInstrument sim;
    // The simulated instrument is declared before the model and the link that point to it, so it
    // is destroyed after them.
    sim.setAddress(5);
    OXTSim::CSimModel14 model(&sim);
    OXTSim::SSimChannel pressure;
    pressure.text = QStringLiteral("Pressure, MPa");
    pressure.code = 1;
    model.channels = {pressure};
    model.codes.brigade = 7;
    model.codes.field = "400";
    model.codes.cluster = "5";
    model.codes.well = "6001";
    OXTSim::CSimTcpListenLink link(&sim);
    // Port 0 lets the system pick a free port, which link.port() then reports to the device that
    // is to be polled.
    QVERIFY(link.listen(QHostAddress::LocalHost, 0));
    const QUuid guid = addPolledModel14(link.port());
    QVERIFY(!guid.isNull());

    CTrendsWidget brigades(3);
    CTrendsWidget wells(3);
    wells.typeOfInformationComboBox()->setCurrentIndex(wells.typeOfInformationComboBox()->findData(int(KVT80CodeWell)));
    // Looks the item up by GUID, because this instrument reports the same codes as m_rig7 and so
    // has the same text. A missing item gives an empty string, which keeps the waits below going.
    const auto textOf = [guid](const CTrendsWidget &widget) {
        QComboBox *items = widget.informationComboBox();
        const int index = items->findData(guid, CTrendSourceSelection::DeviceGuidRole);
        return index < 0 ? QString() : items->itemText(index);
    };
    OXT_TRY_COMPARE_WITH_TIMEOUT(textOf(brigades), QStringLiteral("Brigade seven [R-7092]"), OXTTest::kHangMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(textOf(wells), QStringLiteral("6001/North/Pad 5"), OXTTest::kHangMs);
    // Returns the item object itself, so that the test can tell an untouched item from a new one
    // with the same text. With no match the index is invalid, its row is -1 and the result is
    // null.
    const auto wellItemOf = [guid](const CTrendsWidget &widget) -> const QStandardItem * {
        QStandardItemModel *model = widget.informationModel();
        return model->item(model->match(model->index(0, 0), CTrendSourceSelection::DeviceGuidRole, guid).value(0).row());
    };
    // On a loaded machine the rest of the first poll can still refill the
    // list: the item is taken once it has stayed the same for a while.
    const QStandardItem *wellItem = wellItemOf(wells);
    // Takes the item as settled when it is the same after 500 ms, and gives up after ten tries,
    // about 5 seconds.
    for (int tries = 0; tries < 10; ++tries) {
        QTest::qWait(500);
        const QStandardItem *now = wellItemOf(wells);
        if (now == wellItem)
            break;
        wellItem = now;
    }

    // Changed on the running instrument, so the next poll brings the new code; nothing is sent
    // through the editor.
    model.codes.brigade = 10;
    OXT_TRY_COMPARE_WITH_TIMEOUT(textOf(brigades), QStringLiteral("<10>"), OXTTest::kHangMs);
    QCOMPARE(textOf(wells), QStringLiteral("6001/North/Pad 5"));
    // An equal text could also come from a list that was cleared and refilled. The same pointer
    // shows that the wells were not touched.
    QCOMPARE(wellItemOf(wells), wellItem);

    QSignalSpy deleted(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionDeletedDevice);
    // The device is removed before the instrument behind it goes away, and the project is back to
    // the two listed devices that other tests expect.
    m_editor->send(createDeleteDeviceMessage({guid}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, kWaitMs);
}

// Needs something listening on the port already, since the service is to poll the device there.
QUuid tst_TrendsWidget::addPolledModel14(quint16 port)
{
    return addPolledModel14Through(*m_editor, m_top, port, kWaitMs);
}

// Not a check: with OXT_TRENDS_LOOK_DIR set, a trends header above a trend
// cell whose device is a simulated model 14 polled by the service, its
// channel values sampled from the mirror for a while, drawn into a PNG there.
void tst_TrendsWidget::look()
{
    // Without the variable the test is skipped before it adds anything to the project. When it
    // does run, its device stays, which disturbs nothing as long as this is the last test.
    const QString folder = qEnvironmentVariable("OXT_TRENDS_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_TRENDS_LOOK_DIR not set");

    OXTSim::CSimInstrument sim;
    // The same steps as in polledCodesRelabelOnlyTheirTypes, here with two channels whose values
    // change by themselves, so that the curves have a shape.
    sim.setAddress(5);
    OXTSim::CSimModel14 model(&sim);
    OXTSim::SSimChannel pressure;
    pressure.text = QStringLiteral("Pressure, MPa");
    pressure.code = 1;
    pressure.point = 2;
    OXTSim::SSimWaveform::fromText(QStringLiteral("sine:0.7:0.3:20"), pressure.waveform);
    OXTSim::SSimChannel weight;
    weight.text = QStringLiteral("Weight, t");
    weight.code = 2;
    weight.point = 1;
    OXTSim::SSimWaveform::fromText(QStringLiteral("sawtooth:30:20:30"), weight.waveform);
    model.channels = {pressure, weight};
    model.codes.brigade = 7;
    model.codes.work = 3;
    model.codes.field = "400";
    model.codes.cluster = "5";
    model.codes.well = "6001";
    OXTSim::CSimTcpListenLink link(&sim);
    QVERIFY(link.listen(QHostAddress::LocalHost, 0));

    const QUuid guid = addPolledModel14(link.port());
    QVERIFY(!guid.isNull());
    // The scoped pointer still owns the message after it is sent and deletes it at the end of the
    // function.
    QScopedPointer<COXTMessage> watch(createWatchTrendsMessage({{guid, 1000}}, {}, {}));
    m_connection->sendMessage(watch.data());

    // In Russian, as the operator sees it.
    const QString translations = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../bin/Translations"));
    // Declared before the window, so they outlive every widget that uses their texts. They are
    // installed before the widgets are built; if a file cannot be loaded, the texts simply stay
    // untranslated.
    QTranslator manager;
    QTranslator core;
    if (manager.load(QStringLiteral("oxtmanager_ru"), translations))
        QCoreApplication::installTranslator(&manager);
    if (core.load(QStringLiteral("oxtcore_ru"), translations))
        QCoreApplication::installTranslator(&core);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Trends"));
    auto *layout = new QVBoxLayout(&window);
    auto *header = new CTrendsHeader(4, &window);
    auto *cell = new CTrendsWidget(3, &window);
    layout->addWidget(header);
    layout->addWidget(cell);
    window.resize(1280, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kWaitMs));
    // The call returns false until the device's item is listed, so it is repeated until it
    // succeeds. The header below then gets its choice in a single call.
    OXT_TRY_VERIFY_WITH_TIMEOUT(cell->selectTrend(m_connection->guid(), KVT80CodeBrigade, guid, true), kWaitMs);
    header->selectTrend(m_connection->guid(), KVT80CodeBrigade, guid);

    // The container's part, done by hand: one point per channel a second.
    const QDateTime start = QDateTime::currentDateTime();
    cell->setFirstTime(start);
    // Forty rounds with a pause of 500 ms make about 20 seconds of curve, with at most 40 points
    // per channel.
    for (int tick = 0; tick < 40; ++tick) {
        {
            // The inner braces end the lock before the drawing and the wait. The device and its
            // channels are read only while it is held, and during the wait the connection is free
            // to bring new values into the mirror.
            CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
            COXTDevice *polled = mirror.storage()->system()->device(guid);
            const QMap<QUuid, COXTBaseChannel *> all = polled->deviceState()->channelHolder()->channels();
            const double now = double(QDateTime::currentMSecsSinceEpoch());
            int index = 0;
            for (COXTBaseChannel *channel : all) {
                // A channel without a name has no title to look a curve up by. It is passed over
                // before the index goes up, so it uses no colour either.
                if (channel->name().isEmpty())
                    continue;
                const QString title = formatChannelTitle(channel->name(), channel->symbol(), channel->measure());
                // The title is the key: in the first round there is no curve under it and one is
                // made; later rounds find that same one and add to it.
                SChannelCurveData *data = cell->channelData(title);
                if (!data) {
                    data = new SChannelCurveData;
                    data->name = channel->name();
                    data->symbol = channel->symbol();
                    data->unit = channel->measure();
                    // The first named channel is red and any other blue. The map is ordered by
                    // GUID, so which of the two comes first can differ from run to run.
                    data->color = index == 0 ? QColor(Qt::red) : QColor(Qt::blue);
                    data->visible = true;
                    data->dataLoaded = true;
                    // The object is used after this call too: the point below goes into the curve
                    // the cell now holds.
                    cell->addChannel(data);
                }
                // An undefined value adds no point in this round, but the channel still counts for
                // the colour index.
                if (channel->isDefinedValue())
                    data->appendPoint(now, channel->value(), false, false);
                ++index;
            }
        }
        cell->setCurrentTime(QDateTime::currentDateTime());
        cell->refreshCurves(0, true);
        QTest::qWait(500);
    }
    // Parks the pointer near the window's corner, so that it does not rest on a curve, and gives
    // the window 200 ms to repaint before it is grabbed.
    QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
    QTest::qWait(200);
    const QString path = QDir(folder).filePath(QStringLiteral("trends.png"));
    // The folder has to exist already: save does not create it and returns false, which fails the
    // test.
    QVERIFY(window.grab().save(path));
    qInfo("%s", qPrintable(path));
}

// The include that follows brings in the code generated for the Q_OBJECT class above, which is
// defined in this source file.
QTEST_MAIN(tst_TrendsWidget)
#include "tst_trendswidget.moc"
