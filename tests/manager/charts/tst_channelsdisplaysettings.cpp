/*
 * Drives the display settings dialog as an operator would and checks the widgets against the
 * records the dialog hands back. A test builds its records with info() or threeChannels(), passes
 * them to setChannels() with the index to preselect, works the widgets through form() and reads
 * the outcome with shownRecord() or channelsDisplayInfo(). An SSettingsRoot is declared before the
 * dialog, because the dialog's settings path lies under that root's folder. The colour chooser is
 * set through a static function and so outlives a single dialog; the test that replaces it also
 * puts it back.
 */
#include "chartfixtures.h"
#include "hangbound.h"

#include "charts/channelsdisplaysettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace OXTGui;
using namespace ChartFixtures;

using Info = CFormChannelsDisplaySettings::SChannelDisplayInfo;

namespace {

// Fields without a parameter here, such as thickness, colour and point symbol, keep the defaults
// of the record type. With no further arguments the channel has no decimals and the range 0 to 1.
Info info(const QString &title, quint8 precision = 0, double minimum = 0, double maximum = 1)
{
    Info record;
    record.title = title;
    record.precision = precision;
    record.minimum = minimum;
    record.maximum = maximum;
    return record;
}

// The middle channel differs from its neighbours in precision and range (1 decimal, 0 to 40
// against 0 to 1), so a maximum of 40 or one decimal in the form proves that the second record is
// the one shown.
QList<Info> threeChannels()
{
    return {info("Weight (W), t"), info("Pressure (P), bar", 1, 0, 40), info("Torque (T), kN")};
}

// The returned records are keyed by the channel's position, the same number as the combo box
// index. A missing key gives a default-made record and no failure, so use this where the dialog
// really has channels.
Info shownRecord(const CFormChannelsDisplaySettings &dialog)
{
    return dialog.channelsDisplayInfo().value(dialog.form().comboBoxChannel->currentIndex());
}

// Selecting the old text first makes the keys replace it; without that, typing 3 over 1 could give
// 13 or 31. The keys arrive one by one, so the box passes through intermediate values: typing 10
// goes through 1.
void typeValue(QAbstractSpinBox *box, const QString &text)
{
    box->selectAll();
    QTest::keyClicks(box, text);
}

// A check box reacts to clicks on its box and its text, as the operator
// clicks it; the rest of its row is empty space.
void clickBox(QCheckBox *box)
{
    // Eight pixels from the left edge hits the indicator however wide the row is. The default
    // click position, the centre of the widget, could fall into the empty space after a short
    // text.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

// The dialog shows the line colour as the background of a read-only edit. The palette colour keeps
// its alpha, so transparency can be checked here too.
QColor baseColor(const QLineEdit *edit)
{
    return edit->palette().color(QPalette::Base);
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data is not a
// test itself: it supplies the rows for the test of the same name, which then runs once per row.
class TestChannelsDisplaySettings : public QObject
{
    Q_OBJECT
private slots:
    void emptyState_data();
    void emptyState();
    void formTexts();
    void threeChannelsSecondPreselected();
    void precisionRanges();
    void maximumMinimumCoupling();
    void automaticAdjustmentAndPoints();
    void transparencyAndColour();
    void switchingChannelsKeepsEdits();
    void channelsAddedAndRemovedWhileOpen();
    void savedTab_data();
    void savedTab();
    void pointSymbolsSorted();
    void look();
};

void TestChannelsDisplaySettings::emptyState_data()
{
    // The first column says how many of the three channels are handed over, the second which index
    // is asked for.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::newRow("no channel") << 0 << 0;
    QTest::newRow("negative") << 3 << -1;
    // With three channels the valid indexes are 0 to 2, so 3 is the first one past the end.
    QTest::newRow("past the end") << 3 << 3;
}

void TestChannelsDisplaySettings::emptyState()
{
    QFETCH(int, count);
    QFETCH(int, current);
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    // A count of 0 makes an empty list. The other rows pass all three channels with an index
    // outside the list, and that has to end in the same empty state.
    dialog.setChannels(threeChannels().mid(0, count), current);
    const auto &ui = dialog.form();
    // The single entry is the placeholder text. In the rows with three channels this also shows
    // that none of them got into the box.
    QCOMPARE(ui.comboBoxChannel->count(), 1);
    QCOMPARE(ui.comboBoxChannel->itemText(0), QStringLiteral("No available channels"));
    QVERIFY(!ui.tabAxis->isEnabled());
    QVERIFY(!ui.tabLine->isEnabled());
    QVERIFY(!ui.pushButtonOK->isEnabled());
    QVERIFY(ui.pushButtonCancel->isEnabled());
    dialog.show();
    QTest::mouseClick(ui.pushButtonCancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// No channels are set, so the values checked here are those the form has from its construction,
// before a record is loaded into it.
void TestChannelsDisplaySettings::formTexts()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    const auto &ui = dialog.form();
    QCOMPARE(dialog.objectName(), QStringLiteral("DialogChannelsDisplaySettings"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Display settings of channels"));
    QCOMPARE(dialog.formName(), QStringLiteral("FormChannelsDisplaySettings"));
    QCOMPARE(ui.tabWidgetSettings->tabText(0), QStringLiteral("Axis"));
    QCOMPARE(ui.tabWidgetSettings->tabText(1), QStringLiteral("Line"));
    // The settings root is new and holds no saved tab, so the dialog starts on Line, the second
    // tab.
    QCOMPARE(ui.tabWidgetSettings->currentIndex(), 1);
    QCOMPARE(ui.labelChannel->text(), QStringLiteral("Channel:"));
    QCOMPARE(ui.checkBoxAutomaticAdjustment->text(), QStringLiteral("Automatic adjustment"));
    QCOMPARE(ui.pushButtonSelectColor->text(), QStringLiteral("Select color..."));
    QCOMPARE(ui.label->text(), QStringLiteral("Transparency:"));
    QCOMPARE(ui.spinBoxTransparency->value(), 252);
    QCOMPARE(ui.spinBoxThickness->maximum(), 5);
    QCOMPARE(ui.spinBoxMajorTicksCount->minimum(), 2);
    QCOMPARE(ui.spinBoxPointSymbolSize->maximum(), 10);
    QVERIFY(ui.lineEditLineColor->isReadOnly());
    QCOMPARE(dialog.maximumHeight(), 300);
    QCOMPARE(dialog.minimumHeight(), 271);
    QCOMPARE(ui.tabWidgetSettings->maximumHeight(), 203);
    // The path has to begin with the temporary root, otherwise the tests would read and write
    // settings outside it.
    QCOMPARE(dialog.settingsPath(),
             root.dir.path() + QStringLiteral("/R-7092/ManagerSettings/FormsSettings/FormChannelsDisplaySettings"));
}

void TestChannelsDisplaySettings::threeChannelsSecondPreselected()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    dialog.setChannels(threeChannels(), 1);
    const auto &ui = dialog.form();
    QCOMPARE(ui.comboBoxChannel->count(), 3);
    QCOMPARE(ui.comboBoxChannel->itemText(0), QStringLiteral("Weight (W), t"));
    QCOMPARE(ui.comboBoxChannel->currentIndex(), 1);
    // 40 is the maximum of the second record alone; the first and third have 1.
    QCOMPARE(ui.doubleSpinBoxMaximum->value(), 40.0);
    QVERIFY(ui.pushButtonOK->isEnabled());
    dialog.show();
    QTest::mouseClick(ui.pushButtonOK, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const auto result = dialog.channelsDisplayInfo();
    // After OK without edits the records come back under their list positions, including the two
    // that were never shown.
    QCOMPARE(result.keys(), QList<int>({0, 1, 2}));
    QCOMPARE(result.value(2).title, QStringLiteral("Torque (T), kN"));
    QCOMPARE(result.value(1).maximum, 40.0);
}

void TestChannelsDisplaySettings::precisionRanges()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    dialog.setChannels({info("Depth (D), m", 3, 1, 2)}, 0);
    const auto &ui = dialog.form();
    QCOMPARE(ui.doubleSpinBoxMaximum->decimals(), 3);
    QCOMPARE(ui.doubleSpinBoxMinimum->decimals(), 3);
    // The precision sets three things at once. For 3 decimals the step is 0.001 and the limits are
    // six nines before the point and three after it, 999999.999 on either side of zero.
    QCOMPARE(ui.doubleSpinBoxMaximum->singleStep(), 0.001);
    QCOMPARE(ui.doubleSpinBoxMaximum->minimum(), -999999.999);
    QCOMPARE(ui.doubleSpinBoxMinimum->maximum(), 999999.999);
}

void TestChannelsDisplaySettings::maximumMinimumCoupling()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    Info record = info("Weight (W), t", 0, 5, 10);
    // The limit boxes are enabled only while automatic adjustment is off, as
    // automaticAdjustmentAndPoints() shows from the other side.
    record.automaticAdjustment = false;
    dialog.setChannels({record}, 0);
    dialog.show();
    const auto &ui = dialog.form();
    // The dialog opens on the Line tab, and the limit boxes are on the Axis tab. They have to be
    // on the visible page before keys are sent to them.
    ui.tabWidgetSettings->setCurrentIndex(0);
    QVERIFY(ui.doubleSpinBoxMaximum->isEnabled());
    // The range starts as 5 to 10. Setting the maximum to 5 makes it equal to the minimum, so the
    // minimum gives way by one, to 4, and both new values reach the record.
    ui.doubleSpinBoxMaximum->setValue(5);
    QCOMPARE(ui.doubleSpinBoxMinimum->value(), 4.0);
    QCOMPARE(shownRecord(dialog).maximum, 5.0);
    QCOMPARE(shownRecord(dialog).minimum, 4.0);
    // The range is now 4 to 5. The first key makes the minimum 1, which still fits; the second
    // makes it 10, above the maximum, so the maximum moves to 11. The values are compared without
    // Enter or a change of focus, so the boxes must report while typing.
    typeValue(ui.doubleSpinBoxMinimum, QStringLiteral("10"));
    QCOMPARE(ui.doubleSpinBoxMaximum->value(), 11.0);
    QCOMPARE(shownRecord(dialog).minimum, 10.0);
    QCOMPARE(shownRecord(dialog).maximum, 11.0);
    // A bound inside the range changes only itself.
    ui.doubleSpinBoxMaximum->setValue(20);
    QCOMPARE(shownRecord(dialog).maximum, 20.0);
    QCOMPARE(shownRecord(dialog).minimum, 10.0);
}

void TestChannelsDisplaySettings::automaticAdjustmentAndPoints()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    Info record = info("Weight (W), t", 0, 2, 30);
    record.automaticAdjustment = false;
    record.showLinePoints = true;
    record.pointSymbol = 2;
    record.pointSymbolSize = 4;
    dialog.setChannels({record}, 0);
    dialog.show();
    const auto &ui = dialog.form();
    ui.tabWidgetSettings->setCurrentIndex(0);
    // Ticking the box locks the two limits but must not change them: the record still holds 2 to
    // 30 afterwards.
    clickBox(ui.checkBoxAutomaticAdjustment);
    QVERIFY(ui.checkBoxAutomaticAdjustment->isChecked());
    QVERIFY(!ui.doubleSpinBoxMaximum->isEnabled());
    QVERIFY(!ui.doubleSpinBoxMinimum->isEnabled());
    QVERIFY(shownRecord(dialog).automaticAdjustment);
    QCOMPARE(shownRecord(dialog).maximum, 30.0);
    QCOMPARE(shownRecord(dialog).minimum, 2.0);

    ui.tabWidgetSettings->setCurrentIndex(1);
    QVERIFY(ui.comboBoxPointSymbol->isEnabled());
    // Hiding the points disables the symbol controls in the same way, and the record keeps symbol
    // 2 and size 4 although they are out of use.
    clickBox(ui.checkBoxShowLinePoints);
    QVERIFY(!ui.comboBoxPointSymbol->isEnabled());
    QVERIFY(!ui.spinBoxPointSymbolSize->isEnabled());
    QVERIFY(!shownRecord(dialog).showLinePoints);
    QCOMPARE(shownRecord(dialog).pointSymbol, 2);
    // QCOMPARE needs the same type on both sides, hence the casts for the one-byte fields;
    // pointSymbol compares with a plain int.
    QCOMPARE(shownRecord(dialog).pointSymbolSize, quint8(4));

    typeValue(ui.spinBoxThickness, QStringLiteral("3"));
    QCOMPARE(shownRecord(dialog).thickness, quint8(3));
    ui.tabWidgetSettings->setCurrentIndex(0);
    typeValue(ui.spinBoxMinorTicksCount, QStringLiteral("4"));
    QCOMPARE(shownRecord(dialog).minorTicksCount, quint8(4));
}

void TestChannelsDisplaySettings::transparencyAndColour()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    Info record = info("Weight (W), t");
    record.color = QColor(10, 100, 200);
    dialog.setChannels({record}, 0);
    dialog.show();
    const auto &ui = dialog.form();
    // Loading a record shows its colour unchanged, alpha 255 included. The alpha changes once the
    // transparency box is edited.
    QCOMPARE(baseColor(ui.lineEditLineColor), QColor(10, 100, 200));
    // The number is used directly as the alpha of the colour, so 0 makes the line fully
    // transparent and 255 would make it opaque.
    typeValue(ui.spinBoxTransparency, QStringLiteral("0"));
    QCOMPARE(shownRecord(dialog).transparency, quint8(0));
    QCOMPARE(shownRecord(dialog).color.alpha(), 0);
    QCOMPARE(baseColor(ui.lineEditLineColor).alpha(), 0);

    // Static variables can be used inside the lambda without a capture, so it stays convertible to
    // a plain function pointer.
    static QString askedTitle;
    static QColor askedInitial;
    CFormChannelsDisplaySettings::setColorChooser([](const QColor &initial, QWidget *, const QString &title) {
        askedTitle = title;
        askedInitial = initial;
        return QColor(Qt::darkGreen);
    });
    QTest::mouseClick(ui.pushButtonSelectColor, Qt::LeftButton);
    QCOMPARE(askedTitle, QStringLiteral("Select color"));
    QCOMPARE(askedInitial.alpha(), 0);
    // The picked colour is stored as it comes, with alpha 255, while the transparency field keeps
    // the 0 typed before. The two may therefore differ after a choice.
    QCOMPARE(shownRecord(dialog).color, QColor(Qt::darkGreen));
    QCOMPARE(shownRecord(dialog).transparency, quint8(0));
    QCOMPARE(baseColor(ui.lineEditLineColor), QColor(Qt::darkGreen));

    // An invalid colour is what Qt's colour dialog returns on cancel. It must leave the stored
    // colour alone.
    CFormChannelsDisplaySettings::setColorChooser(
        [](const QColor &, QWidget *, const QString &) { return QColor(); });
    QTest::mouseClick(ui.pushButtonSelectColor, Qt::LeftButton);
    // The chooser is reset before the comparison: a failing QCOMPARE leaves the function at once,
    // and the test's chooser would then stay in place for later dialogs.
    CFormChannelsDisplaySettings::setColorChooser(nullptr);
    QCOMPARE(shownRecord(dialog).color, QColor(Qt::darkGreen));
}

void TestChannelsDisplaySettings::switchingChannelsKeepsEdits()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    dialog.setChannels(threeChannels(), 0);
    dialog.show();
    const auto &ui = dialog.form();
    typeValue(ui.spinBoxThickness, QStringLiteral("4"));
    ui.comboBoxChannel->setCurrentIndex(1);
    // The second channel has its own thickness of 1. The 4 typed for the first must neither stay
    // in the box nor be written to this record.
    QCOMPARE(ui.spinBoxThickness->value(), 1);
    QCOMPARE(ui.doubleSpinBoxMaximum->decimals(), 1);
    ui.comboBoxChannel->setCurrentIndex(0);
    QCOMPARE(ui.spinBoxThickness->value(), 4);
    const auto result = dialog.channelsDisplayInfo();
    QCOMPARE(result.value(0).thickness, quint8(4));
    QCOMPARE(result.value(1).thickness, quint8(1));
    // Showing a channel stores nothing of the one shown before.
    QCOMPARE(result.value(1).maximum, 40.0);
    // The third channel was never shown, so its record must be the one passed in.
    QCOMPARE(result.value(2).maximum, 1.0);
}

void TestChannelsDisplaySettings::channelsAddedAndRemovedWhileOpen()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    dialog.setChannels({info("Weight (W), t")}, 0);
    dialog.show();
    // Index 0 inserts before the existing channel, so Depth takes position 0 and Weight moves to
    // 1.
    dialog.slotAddedChannel(0, info("Depth (D), m"));
    QCOMPARE(dialog.form().comboBoxChannel->itemText(0), QStringLiteral("Depth (D), m"));
    // Two channels are present, so 7 and -1 name none of them. Such calls are ignored and the
    // count stays 2.
    dialog.slotDeletedChannel(7);
    dialog.slotDeletedChannel(-1);
    QCOMPARE(dialog.form().comboBoxChannel->count(), 2);
    dialog.slotDeletedChannel(0);
    QVERIFY(dialog.isVisible());
    // Removing the last channel closes the dialog as if it had been cancelled, since nothing is
    // left to set.
    dialog.slotDeletedChannel(0);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestChannelsDisplaySettings::savedTab_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("axis") << QVariant(0) << 0;
    // The tabs are 0 and 1, so 5 falls back to Line. The text row has to do the same: a failed
    // conversion to a number yields 0, which would wrongly open Axis if only the value were looked
    // at.
    QTest::newRow("out of range") << QVariant(5) << 1;
    QTest::newRow("text") << QVariant("axis") << 1;
}

void TestChannelsDisplaySettings::savedTab()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    SSettingsRoot root;
    {
        // The inner block destroys this object, and so writes its file, before the dialog reads
        // the setting. The path comes from a static function because no dialog exists yet.
        QSettings settings(CManagerSavedGeometryDialog::formSettingsPath("FormChannelsDisplaySettings"),
                           QSettings::IniFormat);
        settings.setValue("Tabs/CurrentTab", stored);
    }
    CFormChannelsDisplaySettings dialog;
    dialog.setChannels(threeChannels(), 0);
    // exec() does not return until the dialog closes, so the checks run from a timer that fires
    // inside its event loop.
    QTimer::singleShot(0, &dialog, [&] {
        QCOMPARE(dialog.form().tabWidgetSettings->currentIndex(), expected);
        // Moving to the other tab makes the saved value differ from the one read: 0 becomes 1, and
        // 1 becomes 0. Cancel must save the tab as well, as it is no part of the channel records.
        dialog.form().tabWidgetSettings->setCurrentIndex(expected == 0 ? 1 : 0);
        QTest::mouseClick(dialog.form().pushButtonCancel, Qt::LeftButton);
    });
    dialog.exec();
    QSettings settings(dialog.settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("Tabs/CurrentTab").toInt(), expected == 0 ? 1 : 0);
    QVERIFY(!settings.value("Form/DialogGeometry").toByteArray().isEmpty());

    // The next dialog opens on the tab saved by this one.
    CFormChannelsDisplaySettings again;
    again.setChannels(threeChannels(), 0);
    QTimer::singleShot(0, &again, [&] {
        QCOMPARE(again.form().tabWidgetSettings->currentIndex(), expected == 0 ? 1 : 0);
        again.reject();
    });
    again.exec();
}

void TestChannelsDisplaySettings::pointSymbolsSorted()
{
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    Info record = info("Weight (W), t");
    record.showLinePoints = true;
    dialog.setChannels({record}, 0);
    const QComboBox *symbols = dialog.form().comboBoxPointSymbol;
    QCOMPARE(symbols->count(), 14);
    QStringList texts;
    for (int i = 0; i < symbols->count(); ++i)
        texts.append(symbols->itemText(i));
    QStringList sorted = texts;
    // The order is that of QString's own comparison by character code, not that of a locale.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(texts, sorted);
    QCOMPARE(symbols->itemText(symbols->currentIndex()), QStringLiteral("Ellipse"));
    dialog.form().comboBoxPointSymbol->setCurrentIndex(symbols->findText(QStringLiteral("Hexagon")));
    // The record holds the symbol's own number, not its place in the sorted box. With 14 entries
    // the indexes end at 13, so 14 cannot be an index.
    QCOMPARE(shownRecord(dialog).pointSymbol, 14);
    dialog.form().comboBoxPointSymbol->setCurrentIndex(symbols->findText(QStringLiteral("Triangle pointing upwards")));
    QCOMPARE(shownRecord(dialog).pointSymbol, 5);
}

// Not a check: with OXT_CHART_LOOK_DIR set, saves both tabs of the dialog
// with three channels as PNGs there.
void TestChannelsDisplaySettings::look()
{
    const QString folder = qEnvironmentVariable("OXT_CHART_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_CHART_LOOK_DIR not set");
    SSettingsRoot root;
    CFormChannelsDisplaySettings dialog;
    Info record = info("Pressure (P), bar", 1, 0, 40);
    record.showLinePoints = true;
    // The channel with visible points is preselected, so the pictures show the symbol controls
    // enabled.
    dialog.setChannels({info("Weight (W), t"), record, info("Torque (T), kN")}, 1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    for (int tab = 0; tab < 2; ++tab) {
        dialog.form().tabWidgetSettings->setCurrentIndex(tab);
        QVERIFY(dialog.grab().save(folder + QStringLiteral("/channels-display-settings-%1.png").arg(tab)));
    }
    dialog.reject();
}

// The class is defined in a .cpp file, so the moc output has to be included after it; without that
// the Q_OBJECT members would have no definition.
QTEST_MAIN(TestChannelsDisplaySettings)
#include "tst_channelsdisplaysettings.moc"
