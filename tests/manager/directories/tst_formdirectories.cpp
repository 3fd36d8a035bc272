#include "eventwait.h"
#include <QComboBox>
#include <QGroupBox>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>

#include "directories/devicestree.h"
#include "directories/formdirectories.h"
#include "directories/geoobjectstree.h"
#include "directories/formsetcodesindicatingabsence.h"
#include "directories/subdivisionstree.h"
#include "directoryfixture.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CFormDirectories;
using OXTGui::CFormSetCodesIndicatingAbsence;
using namespace OXTTest;

namespace {

QStringList enabledButtons(const QWidget *form, const QStringList &names)
{
    QStringList enabled;
    for (const QString &name : names) {
        const auto *button = form->findChild<QPushButton *>(name);
        if (button && button->isEnabled())
            enabled.append(name.mid(int(qstrlen("pushButton"))));
    }
    return enabled;
}

const QStringList kSubdivisionButtons{
    "pushButtonAddSubdivision", "pushButtonChangeSubdivision", "pushButtonMoveSubdivision",
    "pushButtonRemoveSubdivision", "pushButtonAddBrigade", "pushButtonChangeBrigade", "pushButtonCopyBrigade",
    "pushButtonMoveBrigade", "pushButtonRemoveBrigade", "pushButtonAddWork", "pushButtonChangeWork",
    "pushButtonCopyWork", "pushButtonMoveWork", "pushButtonRemoveWork"};
const QStringList kGeoButtons{"pushButtonAddField", "pushButtonChangeField", "pushButtonRemoveField",
                              "pushButtonAddCluster", "pushButtonChangeCluster", "pushButtonRemoveCluster",
                              "pushButtonAddWell", "pushButtonChangeWell", "pushButtonRemoveWell"};

QStringList visibleGroups(const QWidget *form, const QStringList &names)
{
    QStringList visible;
    for (const QString &name : names) {
        if (!form->findChild<QGroupBox *>(name)->isHidden())
            visible.append(name.mid(int(qstrlen("groupBox"))));
    }
    return visible;
}

// The texts of the rows in sight, in every column, that their cells cut
// ("name needs N of M").
void collectCutNames(const QTreeView *view, const QModelIndex &parent, QStringList &cut)
{
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int row = 0; row < view->model()->rowCount(parent); ++row) {
        for (int column = 0; column < view->model()->columnCount(parent); ++column) {
            const QModelIndex index = view->model()->index(row, column, parent);
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
            const QString name = index.data().toString();
            const int needed = metrics.horizontalAdvance(name) + margin;
            const int room = view->visualRect(index).width();
            if (!name.isEmpty() && room < needed)
                cut.append(QStringLiteral("%1 needs %2 of %3").arg(name).arg(needed).arg(room));
        }
        const QModelIndex first = view->model()->index(row, 0, parent);
        if (view->isExpanded(first))
            collectCutNames(view, first, cut);
    }
}

QString cutNames(const QTreeView *view)
{
    QStringList cut;
    collectCutNames(view, QModelIndex(), cut);
    return cut.join(QStringLiteral(", "));
}

} // namespace

// The directories window over a real service: its connection list, the
// buttons each selection enables, the codes line and its settings.
class tst_FormDirectories : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void cleanup();

    void placeholderUntilAServiceConnects();
    void subdivisionSelectionEnables_data();
    void subdivisionSelectionEnables();
    void geoSelectionEnables_data();
    void geoSelectionEnables();
    void codesLineAndSetCodes();
    void savedTabOutOfRangeIsIgnored_data();
    void savedTabOutOfRangeIsIgnored();
    void refusedSubdivisionRemovalIsReported();
    void namesShowWhole();
    void losingTheServiceFallsBackToThePlaceholder();

private:
    SDirectoryService m_bed;
};

void tst_FormDirectories::cleanupTestCase()
{
    m_bed.stop();
}

void tst_FormDirectories::cleanup()
{
    closeModalSteps();
}

void tst_FormDirectories::placeholderUntilAServiceConnects()
{
    CFormDirectories form(nullptr, Qt::WindowCloseButtonHint);
    form.show();
    auto *combo = child<QComboBox>(&form, "comboBoxServerConnections");
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("No available server connections"));
    QVERIFY(form.selectedConnectionGuid().isNull());
    QCOMPARE(enabledButtons(&form, kSubdivisionButtons + kGeoButtons +
                                       QStringList{"pushButtonExport", "pushButtonSetCodes", "pushButtonChangeDevice"}),
             QStringList());
    QCOMPARE(child<QTabWidget>(&form, "tabSubdivisionsAndGeoObjects")->currentIndex(), 0);
    QCOMPARE(form.windowTitle(), QStringLiteral("Directories"));

    QVERIFY(m_bed.start(true));
    QVERIFY(!addField(m_bed.connection, QStringLiteral("North"), QStringLiteral("1")).isNull());
    OXT_TRY_COMPARE_WITH_TIMEOUT(form.selectedConnectionGuid(), m_bed.connection->guid(), kWaitMs);
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), m_bed.connection->name());
    OXT_TRY_VERIFY_WITH_TIMEOUT(form.geoObjectsTree()->model()->rowCount() >= 1, kWaitMs);
    QVERIFY(form.subdivisionsTree()->model()->rowCount() >= 1);
    QVERIFY(child<QPushButton>(&form, "pushButtonExport")->isEnabled());
    QVERIFY(child<QPushButton>(&form, "pushButtonAddField")->isEnabled());
    QVERIFY(!child<QPushButton>(&form, "pushButtonChangeField")->isEnabled());
    QCOMPARE(child<QLineEdit>(&form, "lineEditCodesIndicatingAbsence")->text(), QStringLiteral("0"));
}

void tst_FormDirectories::subdivisionSelectionEnables_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("nothing") << 0 << QStringList{"Subdivision"} << QStringList{"AddSubdivision"};
    QTest::newRow("subdivision") << 1 << QStringList{"Subdivision"}
                                 << QStringList{"AddSubdivision", "ChangeSubdivision", "MoveSubdivision", "RemoveSubdivision"};
    QTest::newRow("brigades") << 2 << QStringList{"Brigade"} << QStringList{"AddBrigade"};
    QTest::newRow("brigade") << 3 << QStringList{"Brigade"}
                             << QStringList{"AddBrigade", "ChangeBrigade", "CopyBrigade", "MoveBrigade", "RemoveBrigade"};
    QTest::newRow("works") << 4 << QStringList{"Work"} << QStringList{"AddWork"};
    QTest::newRow("work") << 5 << QStringList{"Work"}
                          << QStringList{"AddWork", "ChangeWork", "CopyWork", "MoveWork", "RemoveWork"};
}

void tst_FormDirectories::subdivisionSelectionEnables()
{
    QFETCH(int, type);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, enabled);
    CFormDirectories form;
    form.slotChangeSubdivisionTreeSelection(OXTGui::ETypeOfStuffItem(type));
    QCOMPARE(visibleGroups(&form, {"groupBoxSubdivision", "groupBoxBrigade", "groupBoxWork"}), groups);
    QCOMPARE(enabledButtons(&form, kSubdivisionButtons), enabled);
}

void tst_FormDirectories::geoSelectionEnables_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("nothing") << 0 << QStringList{"Field", "Cluster", "Well"}
                             << QStringList{"AddField", "AddCluster", "AddWell"};
    QTest::newRow("field") << 1 << QStringList{"Field", "Cluster", "Well"}
                           << QStringList{"AddField", "ChangeField", "RemoveField", "AddCluster", "AddWell"};
    QTest::newRow("cluster") << 2 << QStringList{"Cluster", "Well"}
                             << QStringList{"ChangeCluster", "RemoveCluster", "AddWell"};
    QTest::newRow("well") << 3 << QStringList{"Well"} << QStringList{"ChangeWell", "RemoveWell"};
}

void tst_FormDirectories::geoSelectionEnables()
{
    QFETCH(int, type);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, enabled);
    CFormDirectories form;
    form.slotChangeGeoObjectsTreeSelection(OXTGui::ETypeOfGeoObjectItem(type));
    QCOMPARE(visibleGroups(&form, {"groupBoxField", "groupBoxCluster", "groupBoxWell"}), groups);
    QCOMPARE(enabledButtons(&form, kGeoButtons), enabled);
}

void tst_FormDirectories::codesLineAndSetCodes()
{
    CFormDirectories form;
    form.show();
    auto *kinds = child<QComboBox>(&form, "comboBoxGeoObjectType");
    QCOMPARE(kinds->count(), 3);
    QCOMPARE(kinds->itemText(1), QStringLiteral("Cluster"));
    QCOMPARE(kinds->itemData(2).toInt(), 4);
    kinds->setCurrentIndex(2);
    auto *line = child<QLineEdit>(&form, "lineEditCodesIndicatingAbsence");
    QVERIFY(line->isReadOnly());
    QCOMPARE(line->text(), QStringLiteral("0"));
    m_bed.observer->clear();
    QString start;
    whenShown<CFormSetCodesIndicatingAbsence>([&start](CFormSetCodesIndicatingAbsence *dialog) {
        start = child<QLineEdit>(dialog, "lineEditCodes")->text();
        setText(dialog, "lineEditCodes", QStringLiteral("0; 00"));
        clickButton(dialog, "pushButtonOK");
    });
    clickButton(&form, "pushButtonSetCodes");
    QCOMPARE(start, QStringLiteral("0"));
    QVERIFY(m_bed.observer->waitFor(OXTCore::MsgSetCodesIndicatingAbsence));
    QCOMPARE(m_bed.observer->ofCode(OXTCore::MsgSetCodesIndicatingAbsence).first().parameters.value(0).toInt(), 4);
    OXT_TRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("0; 00"), kWaitMs);
    kinds->setCurrentIndex(0);
    QCOMPARE(line->text(), QStringLiteral("0"));
    child<QTabWidget>(&form, "tabSubdivisionsAndGeoObjects")->setCurrentIndex(1);
    form.geoObjectsTree()->view()->expandAll();
    keepPicture(&form, QStringLiteral("directories-geo"));
}

void tst_FormDirectories::savedTabOutOfRangeIsIgnored_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("current");
    QTest::newRow("devices") << 2 << 2;
    QTest::newRow("past the last") << 3 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void tst_FormDirectories::savedTabOutOfRangeIsIgnored()
{
    QFETCH(int, saved);
    QFETCH(int, current);
    {
        QSettings settings(OXTGui::CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormDirectories")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Tabs/CurrentTab"), saved);
    }
    CFormDirectories form;
    form.slotLoadSettings();
    QCOMPARE(child<QTabWidget>(&form, "tabSubdivisionsAndGeoObjects")->currentIndex(), current);
    // Closing keeps the tab shown.
    child<QTabWidget>(&form, "tabSubdivisionsAndGeoObjects")->setCurrentIndex(1);
    clickButton(&form, "pushButtonClose");
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QSettings settings(OXTGui::CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormDirectories")),
                       QSettings::IniFormat);
    OXT_TRY_COMPARE_WITH_TIMEOUT(settings.value(QStringLiteral("Tabs/CurrentTab")).toInt(), 1, kWaitMs);
}

void tst_FormDirectories::refusedSubdivisionRemovalIsReported()
{
    CFormDirectories form;
    QString shown;
    answerBox(&shown);
    form.slotConnectionFailedDeleteSubdivision(m_bed.connection->guid(), QUuid::createUuid());
    QCOMPARE(shown, QStringLiteral("Failed to remove subdivision on server, because there is client related with this subdivision."));
    shown.clear();
    form.slotConnectionFailedDeleteSubdivision(QUuid::createUuid(), QUuid::createUuid());
    QVERIFY(shown.isEmpty());
}

// Every name of the three trees shows whole, however deep it stands, as the
// directory fills and its branches open.
void tst_FormDirectories::namesShowWhole()
{
    if (!m_bed.connection)
        QVERIFY(m_bed.start(true));
    CFormDirectories form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kWaitMs));
    QCOMPARE(form.selectedConnectionGuid(), m_bed.connection->guid());
    const OXTGui::CSubdivisionsTree *subdivisions = form.subdivisionsTree();
    const QUuid top = subdivisions->model()->item(0)->data(OXTGui::GuidRole).toUuid();
    const QUuid crews = addSubdivision(m_bed.connection, QStringLiteral("Бригады бурения и освоения скважин"), top);
    QVERIFY(!crews.isNull());
    const QUuid night = addSubdivision(m_bed.connection, QStringLiteral("Ночная смена бригады освоения № 2"), crews);
    QVERIFY(!night.isNull());
    QVERIFY(!addBrigade(m_bed.connection, night, QStringLiteral("Бригада капитального ремонта скважин Петрова"),
                        QStringLiteral("71"), QStringLiteral("12"))
                 .isNull());
    QVERIFY(!addDevice(m_bed.connection, night, OXTCore::DeviceTypeKvt80Model14, {0x1234, 0x0056, 0x0007, 0x0abc},
                       QStringLiteral("Насосный агрегат цементировочный № 3"), QString())
                 .isNull());
    const QUuid field = addField(m_bed.connection, QStringLiteral("Северо-Восточное месторождение"),
                                 QStringLiteral("45"));
    QVERIFY(!addCluster(m_bed.connection, field, QStringLiteral("Кустовая площадка № 112 бис"), QStringLiteral("6"))
                 .isNull());
    auto *tabs = child<QTabWidget>(&form, "tabSubdivisionsAndGeoObjects");
    for (const OXTGui::CAbstractTree *tree :
         std::initializer_list<const OXTGui::CAbstractTree *>{subdivisions, form.geoObjectsTree(), form.devicesTree()}) {
        tabs->setCurrentWidget(tree->view()->parentWidget());
        tree->view()->expandAll();
        OXT_TRY_VERIFY2_WITH_TIMEOUT(cutNames(tree->view()).isEmpty(), qPrintable(cutNames(tree->view())), kWaitMs);
    }
}

void tst_FormDirectories::losingTheServiceFallsBackToThePlaceholder()
{
    // The last case: the connection goes.
    CFormDirectories form;
    form.show();
    QCOMPARE(form.selectedConnectionGuid(), m_bed.connection->guid());
    keepPicture(&form, QStringLiteral("directories"));
    m_bed.connection->disconnectFromServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(form.selectedConnectionGuid().isNull(), kWaitMs);
    QCOMPARE(child<QComboBox>(&form, "comboBoxServerConnections")->currentText(),
             QStringLiteral("No available server connections"));
    QCOMPARE(enabledButtons(&form, kSubdivisionButtons + kGeoButtons +
                                       QStringList{"pushButtonExport", "pushButtonSetCodes", "pushButtonChangeDevice"}),
             QStringList());
    QCOMPARE(form.subdivisionsTree()->model()->rowCount(), 0);
    QCOMPARE(form.geoObjectsTree()->model()->rowCount(), 0);
}

QTEST_MAIN(tst_FormDirectories)
#include "tst_formdirectories.moc"
