// The map's settings dialog and its background picture dialog, driven as the
// operator uses them: clicks, menus, the nested dialog, OK and Cancel, and
// what ends up in the map state.

#include "eventwait.h"
#include "hangbound.h"
#include <QAction>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "map/formaddchangecoordinatepixmap.h"
#include "map/formgraphicswidgetsettings.h"
#include "state/graphicssingleton.h"
#include "map/mappreview.h"
#include "modalsteps.h"

using namespace OXTGui;

namespace {

// An upper bound for the polling waits, not a delay: a wait ends as soon as its condition holds.
constexpr int WaitMs = OXTTest::kHangMs;

// Searches the whole subtree and gives null unless both the object name and the type match. The
// callers use the result directly, so these strings have to follow the names of the widgets in the
// dialogs.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1String(name));
}

// The edges come in the order west, north, east, south. A sensible picture has left < right and
// top > bottom, as in 1, 2, 3, 1.
COXTCoordinatePixmap *storedPixmap(const QString &path, double left, double top, double right, double bottom)
{
    auto *pixmap = new COXTCoordinatePixmap;
    pixmap->setPixmapPath(path);
    pixmap->setLeft(left);
    pixmap->setTop(top);
    pixmap->setRight(right);
    pixmap->setBottom(bottom);
    return pixmap;
}

} // namespace

// The tests share the map state singleton and a settings file, so init() and cleanup() reset both
// around every test. The temporary directory lives as long as the test object and also holds the
// pictures that picture() writes.
class tst_MapSettingsDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void previewSizes_data();
    void previewSizes();
    void pictureDialogKeepsEdgesOrdered();
    void pictureDialogRefusesAnEmptyPath();
    void pictureDialogPreviewAndClear();
    void pictureDialogFilledForAChange();

    void settingsSimplePicture();
    void settingsRowsFromTheState();
    void settingsAddChangeRemoveThenOk();
    void settingsCancelLeavesTheState();
    void settingsContextMenu();
    void settingsTypesAndSignals();
    void settingsRemembersTabAndHeader();

private:
    QString picture(const char *name, int width, int height);
    QTemporaryDir m_appData;
};

void tst_MapSettingsDialogs::initTestCase()
{
    // Set once, before any test creates a dialog, so that files placed under APPDATA land in the
    // temporary directory and not in the user's own.
    qputenv("APPDATA", m_appData.path().toUtf8());
}

void tst_MapSettingsDialogs::init()
{
    // No test creates a file named "none", so the state starts from its defaults: the simple type,
    // the built-in map of Russia and no coordinate pictures.
    CGraphicsSingleton::instance()->load(m_appData.filePath(QStringLiteral("none")));
}

void tst_MapSettingsDialogs::cleanup()
{
    // A step armed for a dialog that did not appear would otherwise wait on and act on a dialog of
    // a later test.
    qDeleteAll(OXTTest::pendingSteps()->children());
    CGraphicsSingleton::destroyInstance();
    // The dialog remembers its tab and column widths in this file. If it stayed,
    // settingsRemembersTabAndHeader() could not count on starting at the first tab.
    QFile::remove(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormGraphicsWidgetSettings")));
}

// Writes a real image, since the dialogs load the file to preview it. The format is given
// explicitly and does not depend on the name's extension.
QString tst_MapSettingsDialogs::picture(const char *name, int width, int height)
{
    const QString path = m_appData.filePath(QLatin1String(name));
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::darkGreen);
    pixmap.save(path, "PNG");
    return path;
}

void tst_MapSettingsDialogs::previewSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("preview");
    // In these rows both sides are divided by the whole number d, which is the width / 150 rounded
    // up, and fractions are dropped. 1000 / 150 gives d = 7, so 1000x400 becomes 142x57 and is not
    // stretched to the full 150.
    QTest::newRow("1000x400, d 7") << QSize(1000, 400) << QSize(142, 57);
    QTest::newRow("150x150, d 1") << QSize(150, 150) << QSize(150, 150);
    QTest::newRow("151x10, d 2") << QSize(151, 10) << QSize(75, 5);
    QTest::newRow("300x100, d 2") << QSize(300, 100) << QSize(150, 50);
    QTest::newRow("1x1") << QSize(1, 1) << QSize(1, 1);
}

void tst_MapSettingsDialogs::previewSizes()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, preview);
    QPixmap pixmap(picture);
    pixmap.fill(Qt::red);
    QCOMPARE(scaledPreview(pixmap).size(), preview);
    // A null pixmap has no size to divide, so it has to come back null.
    QVERIFY(scaledPreview(QPixmap()).isNull());
}

void tst_MapSettingsDialogs::pictureDialogKeepsEdgesOrdered()
{
    CFormAddChangeCoordinatePixmap dialog;
    auto *left = child<QDoubleSpinBox>(&dialog, "doubleSpinBoxLeft");
    auto *right = child<QDoubleSpinBox>(&dialog, "doubleSpinBoxRight");
    auto *top = child<QDoubleSpinBox>(&dialog, "doubleSpinBoxTop");
    auto *bottom = child<QDoubleSpinBox>(&dialog, "doubleSpinBoxBottom");
    // A new dialog covers the whole range, 180 degrees west to 180 east and 85 north to 85 south.
    // The steps below narrow the limits from there.
    QCOMPARE(left->value(), -180.0);
    QCOMPARE(right->value(), 180.0);
    QCOMPARE(top->value(), 85.0);
    QCOMPARE(bottom->value(), -85.0);
    QCOMPARE(left->suffix(), QStringLiteral("°"));
    QCOMPARE(dialog.height(), 333);

    // Each edge limits the opposite one with a gap of 0.01 degrees: west at 100 makes 100.01 the
    // lowest east, and east at 150 makes 149.99 the highest west. The east value itself stays at
    // 180, as it already fits.
    dialog.setLeft(100);
    QCOMPARE(right->minimum(), 100.01);
    QCOMPARE(right->value(), 180.0);
    dialog.setRight(150);
    QCOMPARE(left->maximum(), 149.99);
    // Typed beyond the east edge, the west edge stops short of it.
    left->setFocus();
    left->selectAll();
    QTest::keyClicks(left, QStringLiteral("170"));
    QTest::keyClick(left, Qt::Key_Enter);
    // Checks just the order of the edges, since the number the box settles on depends on how it
    // treats keys beyond its maximum.
    QVERIFY(left->value() < right->value());

    // The tightest case: south is already at its lowest, -85, so -84.99 is the lowest north that
    // still leaves the gap of 0.01.
    dialog.setTop(-84.99);
    QCOMPARE(bottom->maximum(), -85.0);
    QCOMPARE(bottom->value(), -85.0);
    QCOMPARE(top->minimum(), -84.99);
}

void tst_MapSettingsDialogs::pictureDialogRefusesAnEmptyPath()
{
    CFormAddChangeCoordinatePixmap dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QString text;
    // Armed before the click, because the message box is modal and the click does not return until
    // the box has been answered.
    OXTTest::answerBox(&text);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(text, QStringLiteral("No specified pixmap."));
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that was not closed yet, so the visibility check
    // above is what shows that OK was refused. The focus goes to the path field for the operator
    // to fill in.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.focusWidget(), child<QLineEdit>(&dialog, "lineEditPixmap"));
}

void tst_MapSettingsDialogs::pictureDialogPreviewAndClear()
{
    CFormAddChangeCoordinatePixmap dialog;
    auto *clear = child<QPushButton>(&dialog, "pushButtonClear");
    auto *preview = child<QLabel>(&dialog, "labelBrowsePixmap");
    QVERIFY(!clear->isEnabled());
    const QString path = picture("wide.png", 300, 100);
    // The blanks make this a name under which no picture can be loaded, though the file without
    // them exists.
    dialog.setPixmapPath(QStringLiteral("  ") + path + QStringLiteral(" "));
    // Not a picture with those blanks: kept, previewed empty, Clear unchanged.
    QVERIFY(!clear->isEnabled());
    // pixmapPath() returns the text without the blanks around it, so it equals the real path even
    // while the preview is empty.
    QCOMPARE(dialog.pixmapPath(), path);
    dialog.setPixmapPath(path);
    QVERIFY(clear->isEnabled());
    // 300 / 150 gives a divisor of 2, so the picture shrinks to 150x50 and the label takes exactly
    // that size.
    QCOMPARE(preview->size(), QSize(150, 50));
    QCOMPARE(preview->pixmap(Qt::ReturnByValue).size(), QSize(150, 50));
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(dialog.pixmapPath(), QString());
    QVERIFY(!clear->isEnabled());
    QVERIFY(preview->pixmap(Qt::ReturnByValue).isNull());
}

void tst_MapSettingsDialogs::pictureDialogFilledForAChange()
{
    CFormAddChangeCoordinatePixmap dialog;
    // A path to a missing file is kept as it is, so a stored picture whose file has gone can still
    // have its edges changed.
    dialog.setPixmapPath(QStringLiteral("/nowhere/picture.png"));
    // Each value fits the limits set by those before it: with west at 27.341459 the lowest east is
    // 27.351459, and 28.25 is above that.
    dialog.setLeft(27.341459);
    dialog.setTop(61.5);
    dialog.setRight(28.25);
    dialog.setBottom(60.75);
    QCOMPARE(dialog.left(), 27.341459);
    QCOMPARE(dialog.top(), 61.5);
    QCOMPARE(dialog.right(), 28.25);
    QCOMPARE(dialog.bottom(), 60.75);
    // The text uses the locale's decimal sign and six decimals, so the expected string is built
    // with QLocale and not written out.
    QCOMPARE(dialog.leftText(), QLocale().toString(27.341459, 'f', 6) + QStringLiteral("°"));
    QCOMPARE(dialog.pixmapPath(), QStringLiteral("/nowhere/picture.png"));
}

void tst_MapSettingsDialogs::settingsSimplePicture()
{
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    {
        CFormGraphicsWidgetSettings dialog;
        QCOMPARE(child<QLineEdit>(&dialog, "lineEditBackgroundPixmap")->text(),
                 QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
        QVERIFY(child<QPushButton>(&dialog, "pushButtonClear")->isEnabled());
        QVERIFY(child<QRadioButton>(&dialog, "radioButtonSimpleType")->isChecked());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Graphics settings"));
        // OK with nothing changed has to leave the stored picture as it was; the state is read
        // after the dialog is gone.
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(state->state()->simpleInfo()->pixmapPath(), QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
    {
        // A second dialog, built from the state the first one left. Clearing changes just the
        // dialog at first; the empty path reaches the state with OK.
        CFormGraphicsWidgetSettings dialog;
        auto *clear = child<QPushButton>(&dialog, "pushButtonClear");
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&dialog, "lineEditBackgroundPixmap")->text(), QString());
        QVERIFY(!clear->isEnabled());
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
    }
    QCOMPARE(state->state()->simpleInfo()->pixmapPath(), QString());
}

void tst_MapSettingsDialogs::settingsRowsFromTheState()
{
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    // Added as b, then a, so that row 0 showing b's west edge proves the rows start in stored
    // order and not sorted by path.
    state->addCoordinatePixmap(storedPixmap(QStringLiteral("/maps/b.png"), 27.341459, 62, 29, 61));
    state->addCoordinatePixmap(storedPixmap(QStringLiteral("/maps/a.png"), 10, 50, 11, 49.5));
    CFormGraphicsWidgetSettings dialog;
    auto *tree = child<QTreeView>(&dialog, "treeViewCoordinatePixmap");
    QAbstractItemModel *model = tree->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->columnCount(), 5);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Top"));
    // A cell carries the edge twice: as text with six decimals and a degree sign, and as the plain
    // number under Qt::UserRole.
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("27.341459°"));
    QCOMPARE(model->index(0, 1).data(Qt::UserRole).toDouble(), 27.341459);
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    // The first row is selected once the dialog has run its queued step.
    OXT_TRY_VERIFY_WITH_TIMEOUT(tree->selectionModel()->isRowSelected(0, QModelIndex()), WaitMs);
    // Checked after the wait, because both buttons need a selected row and the selection arrives
    // through the event loop.
    QVERIFY(child<QPushButton>(&dialog, "pushButtonChange")->isEnabled());
    QVERIFY(child<QPushButton>(&dialog, "pushButtonRemove")->isEnabled());
}

void tst_MapSettingsDialogs::settingsAddChangeRemoveThenOk()
{
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    state->addCoordinatePixmap(storedPixmap(QStringLiteral("/maps/z.png"), 1, 2, 3, 1));
    state->addCoordinatePixmap(storedPixmap(QStringLiteral("/maps/gone.png"), 1, 2, 3, 1));
    // The size is chosen for the preview check below: 200 / 150 gives a divisor of 2, so 100x100
    // is expected.
    const QString added = picture("added.png", 200, 200);
    CFormGraphicsWidgetSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    auto *tree = child<QTreeView>(&dialog, "treeViewCoordinatePixmap");
    // The second tab has to be in front so that the tree is laid out and its cells have real
    // positions to click.
    child<QTabWidget>(&dialog, "tabWidgetGraphicsTypes")->setCurrentIndex(1);

    // Add: the nested dialog is filled and accepted.
    QString addTitle;
    // Armed before the click, since the nested dialog blocks inside mouseClick(). The step runs
    // during that call, so the locals it captures by reference are still alive.
    OXTTest::whenShown<CFormAddChangeCoordinatePixmap>([&](CFormAddChangeCoordinatePixmap *picker) {
        addTitle = picker->windowTitle();
        picker->setPixmapPath(added);
        picker->setLeft(20);
        picker->setTop(60);
        picker->setRight(21.5);
        picker->setBottom(59);
        QTest::mouseClick(child<QPushButton>(picker, "pushButtonOK"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonAdd"), Qt::LeftButton);
    QCOMPARE(addTitle, QStringLiteral("Add pixmap"));
    QCOMPARE(tree->model()->rowCount(), 3);
    // The new row becomes the selected one, which is also why the preview label shows its picture.
    const QModelIndexList selected = tree->selectionModel()->selectedRows(0);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), added);
    // Column 3 is the east edge; the columns run path, left, top, right, bottom.
    QCOMPARE(selected.first().siblingAtColumn(3).data().toString(),
             QLocale().toString(21.5, 'f', 6) + QStringLiteral("°"));
    QCOMPARE(child<QLabel>(&dialog, "labelCoordinatePixmap")->size(), QSize(100, 100));

    // Double click on the Top cell of row 0: the change dialog focuses Top.
    QString focused;
    QString changeTitle;
    OXTTest::whenShown<CFormAddChangeCoordinatePixmap>([&](CFormAddChangeCoordinatePixmap *picker) {
        changeTitle = picker->windowTitle();
        focused = picker->focusWidget() ? picker->focusWidget()->objectName() : QString();
        // 2.0 is the north edge z.png was stored with, so the dialog was filled from the row that
        // was clicked and not from the selected new one.
        QCOMPARE(picker->top(), 2.0);
        picker->setTop(5);
        QTest::mouseClick(child<QPushButton>(picker, "pushButtonOK"), Qt::LeftButton);
    });
    // With paths descending, the added file under the temporary directory comes first, then z.png,
    // then gone.png. The row on screen now differs from the order of adding: z.png was added first
    // but is shown second.
    tree->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(tree->model()->index(1, 0).data().toString(), QStringLiteral("/maps/z.png"));
    // visualRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // tree itself.
    const QRect topCell = tree->visualRect(tree->model()->index(1, 2));
    // A plain click comes first, as in an operator's double click, and makes the Top cell the
    // current one. The column that was clicked decides which field gets the focus.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, topCell.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, topCell.center());
    // changeTitle is filled by the step itself, so waiting for it to be non-empty is waiting for
    // the dialog to have opened.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!changeTitle.isEmpty(), WaitMs);
    QCOMPARE(changeTitle, QStringLiteral("Change pixmap"));
    QCOMPARE(focused, QStringLiteral("doubleSpinBoxTop"));
    // Still row 1, because the rows are sorted by path and changing the north edge does not move
    // them.
    QCOMPARE(tree->model()->index(1, 2).data(Qt::UserRole).toDouble(), 5.0);

    // Remove the second row, without a question.
    tree->selectionModel()->clearSelection();
    QCOMPARE(tree->model()->index(2, 0).data().toString(), QStringLiteral("/maps/gone.png"));
    // Select adds to the selection there is, hence the clearing above: without it z.png, still
    // selected, could be removed as well. The row on screen has to be translated to the right
    // stored one, since gone.png is third here but was added second.
    tree->selectionModel()->select(tree->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonRemove"), Qt::LeftButton);
    QCOMPARE(tree->model()->rowCount(), 2);

    // Sorted by path on screen; stored in the order added.
    tree->sortByColumn(0, Qt::AscendingOrder);
    // Ascending order turns the list round, so the added file is now last.
    QCOMPARE(tree->model()->index(1, 0).data().toString(), added);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
    // The three edits reach the state together with OK: gone.png has left, z.png has its north
    // edge at 5 and the new picture follows it.
    QCOMPARE(state->coordinatePixmapsCount(), 2);
    QCOMPARE(state->coordinatePixmap(0)->pixmapPath(), QStringLiteral("/maps/z.png"));
    QCOMPARE(state->coordinatePixmap(0)->top(), 5.0);
    QCOMPARE(state->coordinatePixmap(1)->pixmapPath(), added);
    QCOMPARE(state->coordinatePixmap(1)->right(), 21.5);
}

void tst_MapSettingsDialogs::settingsCancelLeavesTheState()
{
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    state->addCoordinatePixmap(storedPixmap(QStringLiteral("/maps/kept.png"), 1, 2, 3, 1));
    // Created before the dialog, so that a type change sent while the radio button is switched
    // would be counted too.
    QSignalSpy types(state, &CGraphicsSingleton::signalChangeGraphicsWidgetType);
    CFormGraphicsWidgetSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    auto *tree = child<QTreeView>(&dialog, "treeViewCoordinatePixmap");
    // Remove works on the selected row, and the first row is selected by a queued step. Clicking
    // earlier would remove nothing, and the test would pass without proving anything.
    OXT_TRY_VERIFY_WITH_TIMEOUT(tree->selectionModel()->hasSelection(), WaitMs);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonRemove"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonClear"), Qt::LeftButton);
    // The third unsaved change, after the row and the simple picture. None of the three may be
    // found in the state after Cancel.
    child<QRadioButton>(&dialog, "radioButtonGeoServiceType")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonCancel"), Qt::LeftButton);
    QCOMPARE(state->coordinatePixmapsCount(), 1);
    QCOMPARE(state->simplePixmapPath(), QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
    QCOMPARE(state->currentType(), int(SimpleType));
    QCOMPARE(types.count(), 0);
}

void tst_MapSettingsDialogs::settingsContextMenu()
{
    CGraphicsSingleton::instance()->addCoordinatePixmap(storedPixmap(QStringLiteral("/maps/a.png"), 1, 2, 3, 1));
    CFormGraphicsWidgetSettings dialog;
    // Gives the tree enough height for a point 5 pixels above its lower edge to lie below the
    // single row, where no picture is hit.
    dialog.resize(800, 454);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    child<QTabWidget>(&dialog, "tabWidgetGraphicsTypes")->setCurrentIndex(1);
    auto *tree = child<QTreeView>(&dialog, "treeViewCoordinatePixmap");
    QStringList onEmpty;
    // Armed first, because the menu may block inside the emit below. The step lists the visible
    // actions without separators and closes the menu, so nothing is chosen.
    OXTTest::whenMenuShown([&](QMenu *menu) {
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->isVisible())
                onEmpty << action->text();
        menu->close();
    });
    // The signal is emitted directly instead of sending a right click, with a position in viewport
    // coordinates.
    emit tree->customContextMenuRequested(QPoint(5, tree->viewport()->height() - 5));
    QCOMPARE(onEmpty, QStringList{QStringLiteral("Add pixmap...")});

    QStringList onRow;
    OXTTest::pickFromMenu(QStringLiteral("Remove pixmap"), &onRow);
    // Selects the row before asking for its menu, as a right click on it would, so that "Remove
    // pixmap" has a row to work on.
    tree->selectionModel()->select(tree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit tree->customContextMenuRequested(tree->visualRect(tree->model()->index(0, 1)).center());
    // Waits for the row to go, as the removal need not be finished when the emit returns. The list
    // of texts is compared after that, when the menu step has surely run.
    OXT_TRY_COMPARE_WITH_TIMEOUT(tree->model()->rowCount(), 0, WaitMs);
    QCOMPARE(onRow, (QStringList{QStringLiteral("Add pixmap..."), QStringLiteral("Change pixmap..."),
                                 QStringLiteral("Remove pixmap")}));
}

void tst_MapSettingsDialogs::settingsTypesAndSignals()
{
    CGraphicsSingleton *state = CGraphicsSingleton::instance();
    // Done before the spies are created, so this change is not counted. It also differs from the
    // choice made below, so that choice is a real change.
    state->setGeoServiceMapType(Hybrid);
    QSignalSpy types(state, &CGraphicsSingleton::signalChangeGraphicsWidgetType);
    QSignalSpy mapTypes(state, &CGraphicsSingleton::signalChangeGeoServiceMapType);
    CFormGraphicsWidgetSettings dialog;
    QVERIFY(child<QRadioButton>(&dialog, "radioButtonHybrid")->isChecked());
    // The map kind and the widget type are separate groups of buttons: checking one here leaves
    // the other checked, and OK stores both.
    child<QRadioButton>(&dialog, "radioButtonTerrain")->setChecked(true);
    child<QRadioButton>(&dialog, "radioButtonCoordinateType")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(state->currentType(), int(CoordinateType));
    QCOMPARE(state->geoServiceMapType(), int(Terrain));
    QCOMPARE(types.count(), 1);
    // The signal carries the new type first and the previous one second.
    QCOMPARE(types.at(0).at(0).toInt(), int(CoordinateType));
    QCOMPARE(types.at(0).at(1).toInt(), int(SimpleType));
    QCOMPARE(mapTypes.count(), 1);
    QCOMPARE(mapTypes.at(0).at(0).toInt(), int(Terrain));

    // Unchanged choices emit nothing.
    CFormGraphicsWidgetSettings again;
    // This dialog is built after the first OK, so it starts from the coordinate type. The spies
    // keep counting across both dialogs, so a total still at 1 means the second OK emitted
    // nothing.
    QVERIFY(child<QRadioButton>(&again, "radioButtonCoordinateType")->isChecked());
    QTest::mouseClick(child<QPushButton>(&again, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(types.count(), 1);
    QCOMPARE(mapTypes.count(), 1);
}

void tst_MapSettingsDialogs::settingsRemembersTabAndHeader()
{
    {
        CFormGraphicsWidgetSettings dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
        // No settings file: the first tab.
        OXT_TRY_COMPARE_WITH_TIMEOUT(child<QTabWidget>(&dialog, "tabWidgetGraphicsTypes")->currentIndex(), 0, WaitMs);
        // Neither the tab nor the width is a map setting, so both are remembered even though the
        // dialog is left with Cancel.
        child<QTabWidget>(&dialog, "tabWidgetGraphicsTypes")->setCurrentIndex(2);
        child<QTreeView>(&dialog, "treeViewCoordinatePixmap")->header()->resizeSection(0, 321);
        // The block ends right after this, so the first dialog is destroyed before the second one
        // reads the saved layout.
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButtonCancel"), Qt::LeftButton);
    }
    CFormGraphicsWidgetSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    // Waits because the saved tab may be restored by a queued step after the dialog is shown.
    // Index 2 cannot be confused with the first tab, which is the default.
    OXT_TRY_COMPARE_WITH_TIMEOUT(child<QTabWidget>(&dialog, "tabWidgetGraphicsTypes")->currentIndex(), 2, WaitMs);
    QCOMPARE(child<QTreeView>(&dialog, "treeViewCoordinatePixmap")->header()->sectionSize(0), 321);
}

// The dialogs and pixmaps need a full QApplication, which this macro creates.
QTEST_MAIN(tst_MapSettingsDialogs)
#include "tst_mapsettingsdialogs.moc"
