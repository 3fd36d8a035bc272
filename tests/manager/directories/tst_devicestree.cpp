/*
 * Drives the devices tree of the manager against a real service process and checks both ends: the
 * rows shown in the view and the change messages a second client receives. The service and its
 * three devices are created once and live through all the tests, while the view and its tree are
 * built anew for each test and each data row. Edits go through the real dialog, opened by a double
 * click and answered by a step queued beforehand. Because edits stay in the service, the tests and
 * the data rows depend on their order.
 */
#include "eventwait.h"
#include "hangbound.h"
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include "directories/devicestree.h"
#include "directories/formaddchangestuff.h"
#include "directoryfixture.h"
#include "widgets/directoriessortfilterproxymodel.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CDevicesTree;
using OXTGui::CFormAddChangeStuff;
using namespace OXTTest;

// The devices tree over a real service: what it lists, the rename it sends
// and the rows it rewrites when the service reports the change.
class tst_DevicesTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Must run before the change tests: it expects the pump's stored name with its blanks, which
    // the first change row trims away.
    void listsTheInstrumentsByTheirCode();
    void changeSendsOnlyWhatDiffers_data();
    void changeSendsOnlyWhatDiffers();
    void otherNotificationsChangeNothing();
    void contextMenuOnlyOverADevice();
    void withoutConnectionTheTreeStaysEmpty();

private:
    QModelIndex rowOf(const QUuid &guid, int column) const;
    // Opens the change dialog by a double click on the row's cell, types the
    // texts (null: left as shown) and confirms.
    void changeThroughDialog(const QUuid &guid, int column, const QString *name, const QString *description,
                             QString *title = nullptr, QStringList *shown = nullptr);

    SDirectoryService m_bed;
    // The connection and the observer are borrowed from m_bed, whose stop() tears them down, so
    // they must not be deleted here.
    CClientConnection *m_connection = nullptr;
    CServiceObserver *m_observer = nullptr;
    QUuid m_top;
    QUuid m_pump;
    QUuid m_rig;
    QUuid m_video;
    QTreeView *m_view = nullptr;
    CDevicesTree *m_tree = nullptr;
};

void tst_DevicesTree::initTestCase()
{
    // True asks for the observer too, without which no test could see what the service sends out.
    QVERIFY(m_bed.start(true));
    m_connection = m_bed.connection;
    m_observer = m_bed.observer;
    m_top = topSubdivisionOf(m_connection);
    // The four words are Serial, Release, Number and Model, and the tree shows them as one code of
    // four hexadecimal digits each: 1234, 0056, 0007 and 0ABC. The blanks around the name are
    // needed by the trimming tests.
    m_pump = addDevice(m_connection, m_top, OXTCore::DeviceTypeKvt80Model14, {0x1234, 0x0056, 0x0007, 0x0abc},
                       QStringLiteral(" Pump 3 "), QStringLiteral("North pad"));
    m_rig = addDevice(m_connection, m_top, OXTCore::DeviceTypeKvt80Model7, {0x0001, 0x0002, 0x0003, 0x0007},
                      QStringLiteral("Rig"), QString());
    // A video unit gets no serial words. It is there to prove that the tree leaves it out.
    m_video = addDevice(m_connection, m_top, OXTCore::DeviceTypeVideoreg11, {}, QStringLiteral("Camera"),
                        QString());
    // A GUID is null when the service's report of the added device did not come in time. Failing
    // here keeps the tests from running on missing devices.
    QVERIFY(!m_pump.isNull() && !m_rig.isNull() && !m_video.isNull());
}

void tst_DevicesTree::cleanupTestCase()
{
    m_bed.stop();
}

void tst_DevicesTree::init()
{
    m_view = new QTreeView;
    m_view->resize(700, 300);
    m_tree = new CDevicesTree(m_view, m_connection->guid(), m_view);
    m_view->show();
    // The tests click at positions taken from visualRect(), which needs a view that is shown and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_view, OXTTest::kHangMs));
    // Messages of the previous test or data row must go, or an old change would be taken for the
    // one under test.
    m_observer->clear();
}

void tst_DevicesTree::cleanup()
{
    // Comes before the view is deleted, so that no open dialog or waiting step is left to act on a
    // view that is gone.
    closeModalSteps();
    // Only the view is deleted; the tree was given it as its last constructor argument, and its
    // pointer is merely reset.
    delete m_view;
    m_view = nullptr;
    m_tree = nullptr;
}

QModelIndex tst_DevicesTree::rowOf(const QUuid &guid, int column) const
{
    // Looks through the proxy, so the index fits the view and its current sorting. It is good only
    // until the rows are sorted or filled again. A GUID that is not listed gives an invalid index.
    QAbstractItemModel *proxy = m_view->model();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        if (proxy->index(row, 0).data(OXTGui::GuidRole).toUuid() == guid)
            return proxy->index(row, column);
    }
    return QModelIndex();
}

void tst_DevicesTree::changeThroughDialog(const QUuid &guid, int column, const QString *name,
                                          const QString *description, QString *title, QStringList *shown)
{
    const QString newName = name ? *name : QString();
    const QString newDescription = description ? *description : QString();
    const bool typeName = name != nullptr;
    const bool typeDescription = description != nullptr;
    bool answered = false;
    // The step is queued before the double click, because the dialog is modal and the click
    // returns only after it has closed. It writes the title, the shown texts and the flag by
    // reference, so it has to run within this call.
    whenShown<CFormAddChangeStuff>([&, newName, newDescription, typeName, typeDescription](CFormAddChangeStuff *dialog) {
        // The title and texts are read before anything is typed, as typing would replace what the
        // dialog first showed.
        if (title)
            *title = dialog->windowTitle();
        if (shown)
            *shown = QStringList{dialog->findChild<QLineEdit *>(QStringLiteral("lineEditName"))->text(),
                                 dialog->findChild<QLineEdit *>(QStringLiteral("lineEditDescription"))->text()};
        if (typeName)
            typeInto(dialog, "lineEditName", newName);
        if (typeDescription)
            typeInto(dialog, "lineEditDescription", newDescription);
        answered = true;
        clickButton(dialog, "pushButtonOK");
    });
    const QModelIndex cell = rowOf(guid, column);
    QVERIFY(cell.isValid());
    doubleClickCell(m_view, cell);
    // Can be checked at once, since the dialog has come and gone inside the double click. It fails
    // when no dialog opened.
    QVERIFY(answered);
}

void tst_DevicesTree::listsTheInstrumentsByTheirCode()
{
    auto *model = m_tree->model();
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Code"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // The video unit is no instrument: two rows, sorted by code.
    QAbstractItemModel *proxy = m_view->model();
    QCOMPARE(proxy->rowCount(), 2);
    // The rig was added after the pump but comes first, because 0001... sorts before 1234...
    QCOMPARE(proxy->index(0, 0).data().toString(), QStringLiteral("0001000200030007"));
    QCOMPARE(proxy->index(1, 0).data().toString(), QStringLiteral("1234005600070ABC"));
    QCOMPARE(proxy->index(1, 1).data().toString(), QStringLiteral(" Pump 3 "));
    QCOMPARE(proxy->index(1, 2).data().toString(), QStringLiteral("North pad"));
    QCOMPARE(proxy->index(1, 0).data(OXTGui::GuidRole).toUuid(), m_pump);
    for (int column = 0; column < 3; ++column) {
        // The view's index belongs to the proxy, so it is mapped back before the source model is
        // asked for its item.
        const QModelIndex source = m_tree->proxy()->mapToSource(proxy->index(1, column));
        QCOMPARE(source.data(OXTGui::KindRole).toInt(), int(OXTGui::StuffItemDevice));
        QVERIFY(!(model->itemFromIndex(source)->flags() & Qt::ItemIsEditable));
    }
    // The operator's sort by name.
    m_view->sortByColumn(1, Qt::AscendingOrder);
    // By code the pump was in row 1; by name it moves to row 0, ahead of the rig.
    QCOMPARE(proxy->index(0, 1).data().toString(), QStringLiteral(" Pump 3 "));
    QSignalSpy selection(m_tree, &CDevicesTree::signalChangeTreeSelection);
    m_view->selectionModel()->select(proxy->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A whole row of three cells is selected, yet the signal must come once and not once for each
    // cell.
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.first().first().value<OXTGui::ETypeOfStuffItem>(), OXTGui::StuffItemDevice);
    m_view->selectionModel()->clearSelection();
    QCOMPARE(selection.last().first().value<OXTGui::ETypeOfStuffItem>(), OXTGui::StuffItemNone);
    // Saves a picture only when the variable names a folder; the result of the test does not
    // depend on it.
    if (qEnvironmentVariableIsSet("OXT_SCREENSHOT_DIR"))
        m_view->grab().save(QDir(qEnvironmentVariable("OXT_SCREENSHOT_DIR")).filePath(QStringLiteral("devices.png")));
}

void tst_DevicesTree::changeSendsOnlyWhatDiffers_data()
{
    // A null name or description leaves that field of the dialog as shown, while an empty but
    // non-null one clears it. Offset 72 carries the name and 76 the description. The last two
    // columns are what the row must read afterwards, and they are also the starting point of the
    // next row.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownDescription");
    // The stored name has blanks around it: left as it is, it goes back trimmed.
    QTest::newRow("description only, blanks trimmed away") << 2 << QString() << "South pad" << QList<int>{72, 76}
                                                           << "Pump 3" << "South pad";
    // The previous row has already stored the trimmed name, so now the description is the only
    // difference and 76 the only offset.
    QTest::newRow("description only") << 1 << QString() << "East pad" << QList<int>{76} << "Pump 3" << "East pad";
    QTest::newRow("name, typed with blanks") << 0 << "  Pump 4 " << QString() << QList<int>{72} << "Pump 4"
                                             << "East pad";
    // The dialog is confirmed without typing, and both texts equal the stored ones, so nothing may
    // be sent.
    QTest::newRow("nothing changed") << 1 << QString() << QString() << QList<int>{} << "Pump 4" << "East pad";
    QTest::newRow("empty name") << 1 << "" << QString() << QList<int>{72} << "" << "East pad";
}

void tst_DevicesTree::changeSendsOnlyWhatDiffers()
{
    QFETCH(int, column);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QList<int>, offsets);
    QFETCH(QString, shownName);
    QFETCH(QString, shownDescription);
    QString title;
    changeThroughDialog(m_pump, column, name.isNull() ? nullptr : &name,
                        description.isNull() ? nullptr : &description, &title);
    QCOMPARE(title, QStringLiteral("Change device"));
    if (offsets.isEmpty()) {
        // That no message comes can only be shown by waiting a while; init() has cleared the
        // earlier ones.
        QTest::qWait(kQuietMs);
        QVERIFY(m_observer->ofCode(OXTCore::MsgChange).isEmpty());
        return;
    }
    QVERIFY(m_observer->waitFor(OXTCore::MsgChange));
    const SSeenMessage change = m_observer->ofCode(OXTCore::MsgChange).first();
    QCOMPARE(change.operation, 19);
    // One message carries all the differences, one record for each changed field, with the name
    // ahead of the description.
    QCOMPARE(change.objects.size(), offsets.size());
    const QMap<int, QString> values{{72, shownName}, {76, shownDescription}};
    for (int i = 0; i < offsets.size(); ++i) {
        QCOMPARE(change.property(i, "OxtObjectGuid").toString(), m_pump.toString());
        QCOMPARE(change.property(i, "BaseClassId").toInt(), 21);
        QCOMPARE(change.property(i, "Offset").toInt(), offsets.at(i));
        QCOMPARE(change.variantProperty(i, "Value").toString(), values.value(offsets.at(i)));
        QCOMPARE(change.variantProperty(i, "AdditionalInfo").toUuid(), m_pump);
    }
    // The row follows the service's report.
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowOf(m_pump, 1).data().toString(), shownName, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rowOf(m_pump, 2).data().toString(), shownDescription, kWaitMs);
    QCOMPARE(rowOf(m_pump, 1).data(OXTGui::SortKeyRole).toString(), shownName);
}

void tst_DevicesTree::otherNotificationsChangeNothing()
{
    {
        // Renames the device in the mirror without any notification, so the row still says "Rig"
        // while the mirror differs. The block ends the locker's life before the slots are called.
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
        mirror.storage()->system()->device(m_rig)->setDeviceName(QStringLiteral("Renamed behind"));
    }
    const QVariant rig = QVariant::fromValue(m_rig);
    // Each of these four calls has one argument wrong: the connection, the class, the device GUID
    // in the fifth place, or the offset. If one were accepted, the row would pick up the new name
    // from the mirror and the check below would fail.
    m_tree->slotGetChangedOXTObjectFromServer(QUuid::createUuid(), m_rig, 21, 72, rig, QVariant());
    m_tree->slotGetChangedOXTObjectFromServer(m_connection->guid(), m_rig, 15, 72, rig, QVariant());
    m_tree->slotGetChangedOXTObjectFromServer(m_connection->guid(), m_rig, 21, 72,
                                              QVariant::fromValue(QUuid::createUuid()), QVariant());
    m_tree->slotGetChangedOXTObjectFromServer(m_connection->guid(), m_rig, 21, 80, rig, QVariant());
    QCOMPARE(rowOf(m_rig, 1).data().toString(), QStringLiteral("Rig"));
    // With every argument right the row is rewritten. The call does not carry the name, so the
    // text has to be read from the mirror.
    m_tree->slotGetChangedOXTObjectFromServer(m_connection->guid(), m_rig, 21, 72, rig, QVariant());
    QCOMPARE(rowOf(m_rig, 1).data().toString(), QStringLiteral("Renamed behind"));
    {
        // Puts the old name back, since the trees of later tests are built from the same mirror.
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Write);
        mirror.storage()->system()->device(m_rig)->setDeviceName(QStringLiteral("Rig"));
    }
}

void tst_DevicesTree::contextMenuOnlyOverADevice()
{
    QStringList entries;
    // The step has to close the menu, because the slot called below returns only when the menu is
    // gone.
    whenMenuShown([&entries](QMenu *menu) {
        entries = visibleEntries(menu);
        menu->close();
    });
    // The description column is used to show that the menu belongs to the whole row and not to its
    // code cell.
    const QModelIndex cell = rowOf(m_rig, 2);
    m_tree->slotTreeViewContextMenuRequested(m_view->visualRect(cell).center());
    QCOMPARE(entries, QStringList{QStringLiteral("Change device...")});

    // Below the rows nothing is offered, so no menu opens.
    qDeleteAll(pendingSteps()->children());
    bool opened = false;
    whenMenuShown([&opened](QMenu *menu) {
        opened = true;
        menu->close();
    });
    // The view is 300 pixels high and lists two devices, so a point 5 pixels above its lower edge
    // lies under the last row.
    m_tree->slotTreeViewContextMenuRequested(QPoint(10, m_view->viewport()->height() - 5));
    QTest::qWait(100);
    QVERIFY(!opened);
}

void tst_DevicesTree::withoutConnectionTheTreeStaysEmpty()
{
    // A fresh GUID belongs to no connection, so filling must also remove the rows that were there
    // since init().
    m_tree->setConnectionGuid(QUuid::createUuid());
    m_tree->fillTree();
    QCOMPARE(m_tree->model()->rowCount(), 0);
    // A tree without a connection does not answer its view.
    m_tree->setConnectionGuid(QUuid());
    bool opened = false;
    // Should a dialog open after all, it is rejected, so that the test fails on the flag instead
    // of hanging in a modal loop.
    whenShown<CFormAddChangeStuff>([&opened](CFormAddChangeStuff *dialog) {
        opened = true;
        dialog->reject();
    });
    // The rows are filled while the connection is known and only then is the GUID made null, so
    // the double click meets a real row in a tree without a connection.
    m_tree->setConnectionGuid(m_connection->guid());
    m_tree->fillTree();
    m_tree->setConnectionGuid(QUuid());
    doubleClickCell(m_view, rowOf(m_rig, 1));
    QTest::qWait(100);
    QVERIFY(!opened);
}

// Views, menus and dialogs need a full QApplication, so the main function without a GUI would not
// do here.
QTEST_MAIN(tst_DevicesTree)
#include "tst_devicestree.moc"
