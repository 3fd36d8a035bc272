/*
 * Exercises the dialog that edits a field, cluster or well, and the smaller dialog that edits one
 * coordinate pair, against geo-objects held by a running service. initTestCase builds a small tree
 * and sets the codes that mean "no such object", and the code checks compare typed codes with
 * both. Most cases open a dialog of their own, type or click as an operator would, and read back
 * the result, the focus or the text of the message box. Answers to boxes, menus and nested dialogs
 * are prepared before the click that raises them. The last case disconnects the service that the
 * others need, so it must stay at the end.
 */
#include "eventwait.h"
#include "hangbound.h"
#include <QDoubleSpinBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

#include "directories/formaddchangegeoobject.h"
#include "directoryfixture.h"
#include "model/geoobjectsholder.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CFormAddChangeCoordinate;
using OXTGui::CFormAddChangeGeoObject;
using namespace OXTTest;

// The field, cluster and well dialog with its coordinate dialog, checking
// codes against the mirror of a real service's geo-objects.
class tst_FormAddChangeGeoObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void formOfEachKind_data();
    void formOfEachKind();
    void emptyTextsAreRefused_data();
    void emptyTextsAreRefused();
    void codesAreChecked_data();
    void codesAreChecked();
    void codeTakesAtMostEightCharacters();
    void coordinateDialogKeepsItsRanges();
    void addedPointShowsSixDigitsAndKeepsItsValue();
    void changeFocusesTheClickedValue();
    void menuOffersChangeAndRemoveOnlyOverARow();
    void removeAsksFirst();
    // Kept last because slots run in declaration order and the connection is not restored
    // afterwards.
    void losingTheSystemRejects();

private:
    SDirectoryService m_bed;
    CClientConnection *m_connection = nullptr;
    // Turns the short names used in the data rows into guids created at run time. The empty name
    // gives a null guid, meaning no parent.
    QMap<QString, QUuid> m_places;
};

void tst_FormAddChangeGeoObject::initTestCase()
{
    QVERIFY(m_bed.start(false));
    m_connection = m_bed.connection;
    // F1 "1" (C1 "5" (W1 "7")), F2 "2"; field code "99" means no field.
    const QUuid f1 = addField(m_connection, QStringLiteral("North"), QStringLiteral("1"));
    const QUuid f2 = addField(m_connection, QStringLiteral("South"), QStringLiteral("2"));
    const QUuid c1 = addCluster(m_connection, f1, QStringLiteral("Pad 5"), QStringLiteral("5"));
    QVERIFY(!f1.isNull() && !f2.isNull() && !c1.isNull());
    QVERIFY(!addWell(m_connection, c1, 1, QStringLiteral("Well 7"), QStringLiteral("7")).isNull());
    m_places = {{"F1", f1}, {"F2", f2}, {"C1", c1}, {"", QUuid()}};
    // The spy exists before the message is sent, so the service's answer cannot slip by between
    // sending and waiting.
    QSignalSpy set(CClientConnectionHolder::instance(),
                   &CClientConnectionHolder::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject);
    m_connection->sendMessage(OXTCore::createSetCodesIndicatingAbsenceMessage(2, {"0", "99"}));
    // Without this wait, the rows that expect a code to be refused as meaning "none" could run
    // before the codes have arrived.
    QVERIFY(set.wait(kWaitMs));
}

void tst_FormAddChangeGeoObject::cleanupTestCase()
{
    m_bed.stop();
}

void tst_FormAddChangeGeoObject::cleanup()
{
    // Runs after each case and data row, so an answer prepared for a box that did not appear, as
    // in the accepted rows of codesAreChecked, is not left for the next one.
    closeModalSteps();
}

void tst_FormAddChangeGeoObject::formOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("formName");
    // The numbers are the kinds that the dialog's constructor takes, and the names are compared
    // letter for letter with what the dialog reports.
    QTest::newRow("field") << 0 << "FormAddChangeField";
    QTest::newRow("cluster") << 1 << "FormAddChangeCluster";
    QTest::newRow("well") << 2 << "FormAndChangeWell";
}

void tst_FormAddChangeGeoObject::formOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(QString, formName);
    CFormAddChangeGeoObject dialog(m_connection->guid(), kind, nullptr, Qt::WindowCloseButtonHint);
    dialog.show();
    // Waits until the window is really on screen, since size and focus are settled by then.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QCOMPARE(dialog.formName(), formName);
    QCOMPARE(dialog.size(), QSize(500, 300));
    QCOMPARE(dialog.maximumHeight(), 315);
    QCOMPARE(child<QLabel>(&dialog, "labelName")->text(), QStringLiteral("Name:"));
    QCOMPARE(child<QLabel>(&dialog, "labelCoordinates")->text(), QStringLiteral("Geographic coordinates:"));
    auto *model = dialog.coordinateModel();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Longtitude"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Latitude"));
    // Adding needs no row, but changing and removing do, so those two buttons start disabled and
    // are expected to follow the selection below.
    QVERIFY(child<QPushButton>(&dialog, "pushButtonAddGeoCoordinates")->isEnabled());
    QVERIFY(!child<QPushButton>(&dialog, "pushButtonChangeGeoCoordinates")->isEnabled());
    QVERIFY(!child<QPushButton>(&dialog, "pushButtonRemoveGeoCoordinates")->isEnabled());
    dialog.setName(QStringLiteral("North"));
    dialog.setCode(QStringLiteral("1"));
    // Each point holds the longitude in x and the latitude in y, matching columns 0 and 1 of the
    // model.
    dialog.setCoordinates({QPointF(60.5, 61.25), QPointF(-1, 2)});
    // The row's tag goes into the picture name, for example "geoobject-cluster", so the three
    // kinds do not overwrite one another.
    keepPicture(&dialog, QStringLiteral("geoobject-%1").arg(QTest::currentDataTag()));
    // The Rows flag widens the one index to its whole row, and ClearAndSelect drops whatever was
    // selected before.
    dialog.coordinateView()->selectionModel()->select(
        model->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(child<QPushButton>(&dialog, "pushButtonChangeGeoCoordinates")->isEnabled());
    QVERIFY(child<QPushButton>(&dialog, "pushButtonRemoveGeoCoordinates")->isEnabled());
    dialog.coordinateView()->selectionModel()->clearSelection();
    QVERIFY(!child<QPushButton>(&dialog, "pushButtonChangeGeoCoordinates")->isEnabled());
    // The points come back in the order they were set, whatever has been selected in between.
    QCOMPARE(dialog.getCoordinates(), (QList<QPointF>{QPointF(60.5, 61.25), QPointF(-1, 2)}));
    // The cell text has no padding zeros: 60.5 is shown as "60.5°" and -1 as "-1°".
    QCOMPARE(model->item(0, 0)->text(), QStringLiteral("60.5°"));
    QCOMPARE(model->item(1, 0)->text(), QStringLiteral("-1°"));
}

void tst_FormAddChangeGeoObject::emptyTextsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("focused");
    // Blanks count as empty. Each row leaves the other text valid, so the message and the focused
    // field can come from one cause only.
    QTest::newRow("no name") << "  " << "3" << "Not specified name." << "lineEditName";
    QTest::newRow("no code") << "East" << " " << "Not specified code." << "lineEditCode";
}

void tst_FormAddChangeGeoObject::emptyTextsAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, refusal);
    QFETCH(QString, focused);
    CFormAddChangeGeoObject dialog(m_connection->guid(), CFormAddChangeGeoObject::KindField);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    setText(&dialog, "lineEditName", name);
    setText(&dialog, "lineEditCode", code);
    QString shown;
    // The answer is prepared first because the box is raised by the click on the next line.
    answerBox(&shown);
    clickButton(&dialog, "pushButtonOK");
    OXT_TRY_COMPARE_WITH_TIMEOUT(shown, refusal, kWaitMs);
    // A refusal must keep the dialog open, with the cursor in the text that needs attention, so
    // the operator loses nothing typed.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget()->objectName(), focused);
}

void tst_FormAddChangeGeoObject::codesAreChecked_data()
{
    // field and cluster are names from m_places for the parents, startingCode is the code the
    // dialog opens with, and code is what is then typed. An empty refusal means that the dialog
    // must accept.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("cluster");
    QTest::addColumn<QString>("startingCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("field code meaning none") << 0 << "" << "" << "" << "99"
                                             << "Code '99' already exist in codes indicating the absence of field.";
    // The blanks are trimmed before the check: " 1 " clashes with field "1", and the message
    // quotes the trimmed code.
    QTest::newRow("field code taken") << 0 << "" << "" << "" << " 1 " << "Field with code '1' already exist.";
    // Field "1" exists, but the dialog opened with that code, so keeping it is not a clash.
    QTest::newRow("field code kept") << 0 << "" << "" << "1" << "1" << "";
    QTest::newRow("free field code") << 0 << "" << "" << "" << "3" << "";
    QTest::newRow("cluster code meaning none") << 1 << "F1" << "" << "" << "0"
                                               << "Code '0' already exist in codes indicating the absence of cluster.";
    // Cluster codes have to be unique within a field. "5" is taken in F1 by Pad 5, while the next
    // two rows accept it in F2 and with no field at all.
    QTest::newRow("cluster code in its field") << 1 << "F1" << "" << "" << "5" << "Cluster with code '5' already exist.";
    QTest::newRow("cluster code in another field") << 1 << "F2" << "" << "" << "5" << "";
    QTest::newRow("free cluster") << 1 << "" << "" << "" << "5" << "";
    QTest::newRow("well code meaning none") << 2 << "F1" << "C1" << "" << "0"
                                            << "Code '0' already exist in codes indicating the absence of well.";
    // The same rule for wells: "7" is taken in cluster C1 of F1 and is free directly under F2.
    QTest::newRow("well code in its cluster") << 2 << "F1" << "C1" << "" << "7" << "Well with code '7' already exist.";
    QTest::newRow("well code under another field") << 2 << "F2" << "" << "" << "7" << "";
}

void tst_FormAddChangeGeoObject::codesAreChecked()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, cluster);
    QFETCH(QString, startingCode);
    QFETCH(QString, code);
    QFETCH(QString, refusal);
    CFormAddChangeGeoObject dialog(m_connection->guid(), kind);
    // The parents decide which neighbours a code is compared with, so they are set before OK is
    // pressed.
    dialog.parentFieldGuid = m_places.value(field);
    dialog.parentClusterGuid = m_places.value(cluster);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    dialog.setName(QStringLiteral("Entry"));
    // setCode supplies the code the dialog starts from, and setText on the line edit then replaces
    // it as typing would. The "field code kept" row depends on the difference between the two.
    dialog.setCode(startingCode);
    setText(&dialog, "lineEditCode", code);
    QString shown;
    answerBox(&shown);
    clickButton(&dialog, "pushButtonOK");
    if (refusal.isEmpty()) {
        // The result is read straight after the click, with no wait. The accepted code must come
        // back trimmed as well.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.getCode(), code.trimmed());
        return;
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(shown, refusal, kWaitMs);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget()->objectName(), QStringLiteral("lineEditCode"));
}

void tst_FormAddChangeGeoObject::codeTakesAtMostEightCharacters()
{
    CFormAddChangeGeoObject dialog(m_connection->guid(), CFormAddChangeGeoObject::KindWell);
    dialog.show();
    // Nine characters go in and the ninth is cut off. Nothing is refused.
    setText(&dialog, "lineEditCode", QStringLiteral("123456789"));
    QCOMPARE(dialog.getCode(), QStringLiteral("12345678"));
}

void tst_FormAddChangeGeoObject::coordinateDialogKeepsItsRanges()
{
    CFormAddChangeCoordinate dialog(m_connection->guid(), nullptr, Qt::WindowCloseButtonHint);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QCOMPARE(dialog.formName(), QStringLiteral("FormAddChangeCoordinate"));
    QCOMPARE(dialog.height(), 100);
    QCOMPARE(dialog.longitudeSpinBox()->suffix(), QStringLiteral("°"));
    QCOMPARE(dialog.latitudeSpinBox()->decimals(), 6);
    // Values outside the range are moved to its nearest end: latitude stops at 85 and -85,
    // longitude at 180 and -180. So 90 becomes 85, and -180.5 becomes -180.
    dialog.setLatitude(90);
    QCOMPARE(dialog.latitude(), 85.0);
    dialog.setLatitude(-86);
    QCOMPARE(dialog.latitude(), -85.0);
    dialog.setLongitude(200);
    QCOMPARE(dialog.longitude(), 180.0);
    dialog.setLongitude(-180.5);
    QCOMPARE(dialog.longitude(), -180.0);
    keepPicture(&dialog, QStringLiteral("coordinate"));
}

void tst_FormAddChangeGeoObject::addedPointShowsSixDigitsAndKeepsItsValue()
{
    CFormAddChangeGeoObject dialog(m_connection->guid(), CFormAddChangeGeoObject::KindField);
    dialog.show();
    QString title;
    // Acts as the operator inside the nested dialog, which must open at zero for a new point. It
    // is prepared before the button that opens it is clicked.
    whenShown<CFormAddChangeCoordinate>([&title](CFormAddChangeCoordinate *coordinate) {
        title = coordinate->windowTitle();
        QCOMPARE(coordinate->longitude(), 0.0);
        coordinate->longitudeSpinBox()->setValue(37.6173);
        coordinate->latitudeSpinBox()->setValue(55.755826);
        clickButton(coordinate, "pushButtonOK");
    });
    clickButton(&dialog, "pushButtonAddGeoCoordinates");
    OXT_TRY_COMPARE_WITH_TIMEOUT(dialog.coordinateModel()->rowCount(), 1, kWaitMs);
    QCOMPARE(title, QStringLiteral("Add geographic coordinates"));
    QCOMPARE(dialog.coordinateModel()->item(0, 0)->text(), QStringLiteral("37.6173°"));
    // The cell shows six significant digits, so 55.755826 reads "55.7558", while getCoordinates
    // below still returns the full value. The text of a cell must therefore not be used as the
    // source of the number.
    QCOMPARE(dialog.coordinateModel()->item(0, 1)->text(), QStringLiteral("55.7558°"));
    QCOMPARE(dialog.getCoordinates(), (QList<QPointF>{QPointF(37.6173, 55.755826)}));
}

void tst_FormAddChangeGeoObject::changeFocusesTheClickedValue()
{
    CFormAddChangeGeoObject dialog(m_connection->guid(), CFormAddChangeGeoObject::KindField);
    dialog.setCoordinates({QPointF(10, 20)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QString focused;
    QString title;
    whenShown<CFormAddChangeCoordinate>([&](CFormAddChangeCoordinate *coordinate) {
        title = coordinate->windowTitle();
        // focusWidget may be null, and an empty name then fails the comparison below instead of
        // crashing the test.
        focused = coordinate->focusWidget() ? coordinate->focusWidget()->objectName() : QString();
        QCOMPARE(coordinate->latitude(), 20.0);
        coordinate->latitudeSpinBox()->setValue(-30.125);
        clickButton(coordinate, "pushButtonOK");
    });
    // Column 1 is the latitude, so the coordinate dialog is expected to open with the cursor in
    // that spin box.
    doubleClickCell(dialog.coordinateView(), dialog.coordinateModel()->index(0, 1));
    OXT_TRY_COMPARE_WITH_TIMEOUT(dialog.coordinateModel()->item(0, 1)->text(), QStringLiteral("-30.125°"), kWaitMs);
    QCOMPARE(title, QStringLiteral("Change geographic coordinates"));
    QCOMPARE(focused, QStringLiteral("doubleSpinBoxLatitude"));
    QCOMPARE(dialog.getCoordinates(), (QList<QPointF>{QPointF(10, -30.125)}));

    // Cleared so that the wait below depends on the second dialog and not on the name left by the
    // first.
    focused.clear();
    whenShown<CFormAddChangeCoordinate>([&](CFormAddChangeCoordinate *coordinate) {
        focused = coordinate->focusWidget() ? coordinate->focusWidget()->objectName() : QString();
        clickButton(coordinate, "pushButtonCancel");
    });
    // The button names no column, so the cursor is expected in the first value, the longitude.
    // Cancel must leave the point at -30.125 from the first change.
    clickButton(&dialog, "pushButtonChangeGeoCoordinates");
    OXT_TRY_COMPARE_WITH_TIMEOUT(focused, QStringLiteral("doubleSpinBoxLongtitude"), kWaitMs);
    QCOMPARE(dialog.getCoordinates(), (QList<QPointF>{QPointF(10, -30.125)}));
}

void tst_FormAddChangeGeoObject::menuOffersChangeAndRemoveOnlyOverARow()
{
    CFormAddChangeGeoObject dialog(m_connection->guid(), CFormAddChangeGeoObject::KindField);
    dialog.setCoordinates({QPointF(1, 2)});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QTreeView *view = dialog.coordinateView();
    QStringList entries;
    // The menu is read and closed from within the step, so that the slot called below can return
    // and the entries can be compared. A separator is listed as "-".
    whenMenuShown([&entries](QMenu *menu) {
        entries = visibleEntries(menu);
        menu->close();
    });
    // The slot is called directly with a position in the view, here the middle of row 0, instead
    // of simulating a right click.
    dialog.slotCoordinateTreeViewContextMenuRequested(view->visualRect(dialog.coordinateModel()->index(0, 0)).center());
    QCOMPARE(entries, (QStringList{"Add geographic coordinates...", "Change geographic coordinates...", "-",
                                   "Remove geographic coordinates"}));
    entries.clear();
    whenMenuShown([&entries](QMenu *menu) {
        entries = visibleEntries(menu);
        menu->close();
    });
    // Three pixels above the bottom edge lies below the single row, so the position meets no item.
    dialog.slotCoordinateTreeViewContextMenuRequested(QPoint(5, view->viewport()->height() - 3));
    QCOMPARE(entries.first(), QStringLiteral("Add geographic coordinates..."));
    QVERIFY(!entries.contains(QStringLiteral("Change geographic coordinates...")));
    QVERIFY(!entries.contains(QStringLiteral("Remove geographic coordinates")));
}

void tst_FormAddChangeGeoObject::removeAsksFirst()
{
    CFormAddChangeGeoObject dialog(m_connection->guid(), CFormAddChangeGeoObject::KindField);
    dialog.setCoordinates({QPointF(1, 2), QPointF(3, 4)});
    // Set before the dialog is shown, so the list should have the focus as soon as the window is
    // up.
    dialog.setFocusField(CFormAddChangeGeoObject::FieldCoordinates);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QCOMPARE(dialog.focusWidget(), dialog.coordinateView());
    QString question;
    // Cancel comes first and must leave both points, which shows that the question is asked before
    // anything is removed.
    answerBox(&question, QMessageBox::Cancel);
    clickButton(&dialog, "pushButtonRemoveGeoCoordinates");
    OXT_TRY_COMPARE_WITH_TIMEOUT(question, QStringLiteral("Do you really want to remove this geographic coordinates?"),
                              kWaitMs);
    QCOMPARE(dialog.coordinateModel()->rowCount(), 2);
    answerBox(nullptr, QMessageBox::Yes);
    clickButton(&dialog, "pushButtonRemoveGeoCoordinates");
    OXT_TRY_COMPARE_WITH_TIMEOUT(dialog.coordinateModel()->rowCount(), 1, kWaitMs);
    // The test selects no row itself. The first point goes and the second stays, so the button
    // worked on row 0.
    QCOMPARE(dialog.getCoordinates(), (QList<QPointF>{QPointF(3, 4)}));
}

void tst_FormAddChangeGeoObject::losingTheSystemRejects()
{
    // The last case: the connection goes.
    CFormAddChangeGeoObject dialog(m_connection->guid(), CFormAddChangeGeoObject::KindCluster);
    CFormAddChangeCoordinate coordinate(m_connection->guid());
    // Belongs to a random guid that is no connection of this test. It serves as the control:
    // losing the service must not close it.
    CFormAddChangeGeoObject other(QUuid::createUuid(), CFormAddChangeGeoObject::KindCluster);
    dialog.show();
    coordinate.show();
    other.show();
    // The spies are attached before the disconnect, because the dialogs close in answer to it and
    // the signals could otherwise be missed.
    QSignalSpy finished(&dialog, &QDialog::finished);
    QSignalSpy coordinateFinished(&coordinate, &QDialog::finished);
    m_connection->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(coordinateFinished.count(), 1, kWaitMs);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Checked after the two other dialogs have finished, so the loss has already been handled when
    // this one is found still open.
    QVERIFY(other.isVisible());
}

QTEST_MAIN(tst_FormAddChangeGeoObject)
#include "tst_formaddchangegeoobject.moc"
