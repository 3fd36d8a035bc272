// The chart settings dialogs as the operator uses them: what the form shows
// for a settings map, check-box and slider handling, and the maps OK sends;
// then the chart dialog's maps applied to a chart and its settings file.
#include "builtfolders.h"
#include "hangbound.h"
#include "chartfixtures.h"

#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTranslator>
#include <QtTest>

using namespace OXTGui;
using namespace ChartFixtures;

// Lets a QVariant carry the per-sector lists, which singleTrendsSectorClick() takes out of its
// spy. The macro specialises a Qt template and therefore stands outside the namespaces.
Q_DECLARE_METATYPE(QList<QList<bool>>)

namespace {

// Rows 1 and 2 share a text but not a colour. A dialog that found a channel by its text would mix
// them up, which checkBoxBoundToItsRow() and singleTrendsSectorClick() would notice.
const QStringList kTexts{"Weight, t", "Pressure, bar", "Pressure, bar"};
const QList<QColor> kColors{Qt::red, Qt::green, Qt::blue};

// The check box is the widget set on the list item, not the item's own check state. The callers
// use the pointer without testing it, so the row must exist and hold a check box.
QCheckBox *rowBox(QListWidget *list, int row)
{
    return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
}

// A click on the box's indicator, as the operator ticks it.
void clickRow(QAbstractButton *box)
{
    // The parameter is the common button class, so the same click serves radio buttons too.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

using SEmission = QPair<QList<bool>, QPair<TMapChartSettings, bool>>;

// Unpacks the recorded signals in the order they were sent. In each entry, first holds the
// visibility flags, second.first the settings map and second.second the flag that the map is meant
// for all charts.
QList<SEmission> emissions(const QSignalSpy &spy)
{
    QList<SEmission> result;
    for (const QList<QVariant> &args : spy)
        result.append({args.at(0).value<QList<bool>>(),
                       {args.at(1).value<TMapChartSettings>(), args.at(2).toBool()}});
    return result;
}

QList<int> keys(const TMapChartSettings &map)
{
    return map.keys();
}

} // namespace

class TestChartSettingsDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyMapDefaults_data();
    void emptyMapDefaults();
    void channelListWithinTheScreen_data();
    void channelListWithinTheScreen();
    void formShowsTheMap();
    void okEmitsTwoMaps();
    void okApplyToAllEmitsOne();
    void cancelEmitsNothing();
    void checkBoxBoundToItsRow();
    void clampedValues();
    void coarseIntervalSlider();
    void fontSliderFollowsSpinBox();
    void appliedToAChart();
    void singleTrendsLayout_data();
    void singleTrendsLayout();
    void singleTrendsSectorClick();
    void singleTrendsOkAndCancel();
    void look();

private:
    // Not a slot, so QtTest does not run it as a test; look() calls it once per language.
    void saveDialogs(const QString &folder, const QString &suffix);
};

// QtTest calls this once before the other tests. QSignalSpy copies signal arguments by their
// registered types, so the registration has to come before the first spy is made.
void TestChartSettingsDialogs::initTestCase()
{
    // The name is given with its namespace, because the argument type is looked up by its written
    // name.
    qRegisterMetaType<TMapChartSettings>("OXTGui::TMapChartSettings");
    qRegisterMetaType<QList<bool>>();
    qRegisterMetaType<QList<QList<bool>>>();
}

void TestChartSettingsDialogs::emptyMapDefaults_data()
{
    // The same dialog class serves both kinds of chart; this flag, the last constructor argument,
    // selects the variant.
    QTest::addColumn<bool>("trend");
    QTest::newRow("archive") << false;
    QTest::newRow("trend") << true;
}

void TestChartSettingsDialogs::channelListWithinTheScreen_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("3 channels") << 3;
    QTest::newRow("24 channels") << 24;
}

// However many channels a chart has, the dialog opens within the screen
// (the offscreen one is 800 x 600) with the channel list showing at least
// three rows, and every row when there are only three.
void TestChartSettingsDialogs::channelListWithinTheScreen()
{
    QFETCH(int, channels);
    QStringList texts;
    QList<QColor> colors;
    QList<bool> visibles;
    for (int channel = 0; channel < channels; ++channel) {
        texts.append(QStringLiteral("Channel %1").arg(channel + 1));
        colors.append(Qt::red);
        visibles.append(true);
    }
    ManagerSettingsArchive dialog(nullptr, texts, colors, visibles, {}, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    // frameGeometry() includes the window frame, which is known only once the window is on the
    // screen, hence the wait before it.
    QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
    QListWidget *list = dialog.form().listWidgetChannels;
    // Whole rows that fit, by integer division: a viewport of 70 pixels with rows of 20 would
    // count as 3.
    const int rowsShown = list->viewport()->height() / list->sizeHintForRow(0);
    QVERIFY2(rowsShown >= qMin(3, channels), qPrintable(QString::number(rowsShown)));
    const QWidget *below = dialog.form().generalGroupBox;
    // The list's lower edge is converted to dialog coordinates before it is compared with the
    // group below, so the check also holds if the list sits inside another widget.
    QVERIFY(list->mapTo(&dialog, QPoint(0, list->height())).y() < below->y());
    QVERIFY(dialog.form().pushButtonOK->geometry().bottom() < dialog.height());
}

void TestChartSettingsDialogs::emptyMapDefaults()
{
    QFETCH(bool, trend);
    ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {true, false, true}, {}, trend);
    const SChartSettingsForm &ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(dialog.objectName(), QStringLiteral("ManagerSettingsArchive"));
    // The form's size, or lower on a screen without room for it (the
    // offscreen one is 800 x 600): the channel list gives up rows.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.width(), 502);
    QVERIFY(dialog.height() <= 640);
    // Either the dialog has its full height of 640, or it was lowered to fit the screen. A lower
    // dialog on a screen with enough room would fail.
    QVERIFY(dialog.height() == 640 || dialog.height() < QGuiApplication::primaryScreen()->availableGeometry().height());
    QVERIFY(ui.groupBoxLegendLocation->isChecked());
    QVERIFY(ui.radioButtonRight->isChecked());
    QVERIFY(ui.radioButtonHorizontal->isChecked());
    QVERIFY(ui.radioButtonStandard->isChecked());
    QCOMPARE(ui.spinBoxFontSize->value(), 8);
    QCOMPARE(ui.sliderFontSize->value(), 8);
    QVERIFY(ui.radioButtonLightBackground->isChecked());
    QVERIFY(!ui.checkBoxFullScreen->isChecked());
    QVERIFY(!ui.checkBoxApplyToAll->isChecked());
    // The check box has its own row: its whole text shows, above the buttons.
    QVERIFY(ui.checkBoxApplyToAll->sizeHint().width() <= ui.checkBoxApplyToAll->width());
    QVERIFY(ui.checkBoxApplyToAll->geometry().bottom() < ui.pushButtonOK->geometry().top());
    QVERIFY(ui.checkBoxApplyToAll->geometry().top() > ui.generalGroupBox->geometry().bottom());
    QCOMPARE(ui.generalGroupBox->title(), QString::fromUtf8("General — apply to all"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    // isVisible() is true only when the window itself is shown, so these checks have to follow
    // show(). A trend offers the time interval, an archive chart the two marker groups.
    QCOMPARE(ui.groupBoxTimeAxisInterval->isVisible(), trend);
    QCOMPARE(ui.groupBoxOrientationMarkers->isVisible(), !trend);
    QCOMPARE(ui.groupBoxAlignmentMarkers->isVisible(), !trend);
    if (trend) {
        QCOMPARE(ui.spinBoxTimeAxisInterval->value(), 10);
        QCOMPARE(ui.sliderTimeAxisInterval->value(), 10);
    } else {
        QVERIFY(ui.radioButtonHorizontalMarkers->isChecked());
        QVERIFY(ui.radioButtonAdaptiveAlignmentMarkers->isChecked());
    }
    // The channel rows: text, check and colour swatch.
    QCOMPARE(ui.listWidgetChannels->count(), 3);
    QCOMPARE(rowBox(ui.listWidgetChannels, 1)->text(), QStringLiteral("Pressure, bar"));
    QVERIFY(rowBox(ui.listWidgetChannels, 0)->isChecked());
    QVERIFY(!rowBox(ui.listWidgetChannels, 1)->isChecked());
    // The pixel in the middle of the 10 by 10 swatch is read, away from its edges.
    QCOMPARE(rowBox(ui.listWidgetChannels, 2)->icon().pixmap(10, 10).toImage().pixelColor(5, 5), QColor(Qt::blue));
}

void TestChartSettingsDialogs::formShowsTheMap()
{
    // The keys as the checks below read them: 0 legend on, 1 its position, 2 full screen, 3
    // orientation, 4 and 5 the two marker choices, 6 the standard value axis size, 7 font size, 8
    // dark background, 9 time interval in minutes. Every value differs from the form's default, so
    // a key that was not read would show.
    const TMapChartSettings map{{0, false}, {1, 3},     {2, true}, {3, 2}, {4, 2},
                                {5, 1},     {6, false}, {7, 12},   {8, 1}, {9, 45}};
    ManagerSettingsArchive archive(nullptr, kTexts, kColors, {}, map, false);
    const SChartSettingsForm &a = archive.form();
    QVERIFY(!a.groupBoxLegendLocation->isChecked());
    // The legend is off, so its position cannot be changed, yet the stored position 3, top, is
    // still selected and is not lost.
    QVERIFY(!a.radioButtonTop->isEnabled());
    QVERIFY(a.radioButtonTop->isChecked());
    QVERIFY(a.checkBoxFullScreen->isChecked());
    QVERIFY(a.radioButtonVertical->isChecked());
    QVERIFY(a.radioButtonVerticalMarkers->isChecked());
    QVERIFY(a.radioButtonAlwaysRightAlignmentMarkers->isChecked());
    QVERIFY(a.radioButtonNarrow->isChecked());
    QCOMPARE(a.spinBoxFontSize->value(), 12);
    QVERIFY(a.radioButtonDarkBackground->isChecked());
    // A visibility list shorter than the rows: unchecked.
    QVERIFY(!rowBox(a.listWidgetChannels, 0)->isChecked());

    // The same map in the trend variant: key 9 now fills the interval box and its slider together.
    ManagerSettingsArchive trend(nullptr, kTexts, kColors, {}, map, true);
    QCOMPARE(trend.form().spinBoxTimeAxisInterval->value(), 45);
    QCOMPARE(trend.form().sliderTimeAxisInterval->value(), 45);

    // Unconvertible values take the defaults; any other legend position is right.
    ManagerSettingsArchive odd(nullptr, kTexts, kColors, {}, {{1, 7}, {7, "big"}, {8, 2}}, false);
    // Position 7 is unknown and gives right. The text for the font size cannot be converted and
    // gives 8.
    QVERIFY(odd.form().radioButtonRight->isChecked());
    QCOMPARE(odd.form().spinBoxFontSize->value(), 8);
    // The dialog itself sends 1 for dark, but a 2 read from the map is shown as dark as well.
    QVERIFY(odd.form().radioButtonDarkBackground->isChecked());
}

void TestChartSettingsDialogs::okEmitsTwoMaps()
{
    // The first map is the same for both variants; the second differs, so the loop covers both.
    for (bool trend : {false, true}) {
        ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {true, true, true}, {}, trend);
        QSignalSpy spy(&dialog, &ManagerSettingsArchive::signalSettingsChannelChart);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
        const SChartSettingsForm &ui = dialog.form();
        clickRow(ui.radioButtonBottom);
        clickRow(ui.radioButtonVertical);
        clickRow(ui.radioButtonDarkBackground);
        ui.spinBoxFontSize->setValue(11);
        // The box was ticked, so the click hides channel 1 and the flags become true, false, true.
        clickRow(rowBox(ui.listWidgetChannels, 1));
        QTest::mouseClick(ui.pushButtonOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QList<SEmission> sent = emissions(spy);
        // Without "apply to all" OK sends two maps, and their order is checked: first the settings
        // of this chart with its visibility flags, then the general settings for all charts.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).first, (QList<bool>{true, false, true}));
        QCOMPARE(sent.at(0).second.second, false);
        // Bottom is 2 and vertical is 2; key 6 is true because the standard axis size was left
        // selected.
        QCOMPARE(sent.at(0).second.first, (TMapChartSettings{{0, true}, {1, 2}, {2, false}, {3, 2}, {6, true}}));
        // QVariant converts between bool and int when it compares, so the comparison of the maps
        // alone would accept 1 for true. The type is therefore checked separately.
        QCOMPARE(sent.at(0).second.first.value(0).type(), QVariant::Bool);
        // The general map comes with an empty list: it says nothing about which channels are
        // visible.
        QCOMPARE(sent.at(1).first, QList<bool>());
        QCOMPARE(sent.at(1).second.second, true);
        if (trend) {
            // A trend sends the untouched interval of 10 under key 9 where an archive chart sends
            // its marker choices under 4 and 5. Font size 11 and dark background are common to
            // both.
            QCOMPARE(sent.at(1).second.first, (TMapChartSettings{{7, 11}, {8, 1}, {9, 10}}));
        } else {
            QCOMPARE(sent.at(1).second.first, (TMapChartSettings{{4, 1}, {5, 0}, {7, 11}, {8, 1}}));
        }
    }
}

void TestChartSettingsDialogs::okApplyToAllEmitsOne()
{
    ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {true, true, false}, {}, false);
    QSignalSpy spy(&dialog, &ManagerSettingsArchive::signalSettingsChannelChart);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    clickRow(dialog.form().checkBoxApplyToAll);
    QTest::mouseClick(dialog.form().pushButtonOK, Qt::LeftButton);
    const QList<SEmission> sent = emissions(spy);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).first, (QList<bool>{true, true, false}));
    QCOMPARE(sent.at(0).second.second, true);
    // With the box ticked the two maps are joined into one: 0, 1, 2, 3 and 6 from the chart's own,
    // 4, 5, 7 and 8 from the general one. Key 9 is absent, as this is not a trend.
    QCOMPARE(keys(sent.at(0).second.first), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

void TestChartSettingsDialogs::cancelEmitsNothing()
{
    ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {}, {}, true);
    QSignalSpy spy(&dialog, &ManagerSettingsArchive::signalSettingsChannelChart);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QTest::mouseClick(dialog.form().pushButtonCancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The dialog is shown again to try the second way out, closing the window. The spy counts over
    // both, so neither may send a signal.
    dialog.show();
    dialog.close();
    QCOMPARE(spy.size(), 0);
}

void TestChartSettingsDialogs::checkBoxBoundToItsRow()
{
    // Two channels with the same display text: each box is its own channel.
    ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {true, true, true}, {}, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    clickRow(rowBox(dialog.form().listWidgetChannels, 2));
    // Row 1 has the same text as the clicked row 2, and its flag must stay true.
    QCOMPARE(dialog.visibilityFlags(), (QList<bool>{true, true, false}));
}

void TestChartSettingsDialogs::clampedValues()
{
    // Both values lie outside their ranges: the font size ends at 15 and the interval starts at 1.
    ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {}, {{7, 20}, {9, 0}}, true);
    QCOMPARE(dialog.form().spinBoxFontSize->value(), 15);
    QCOMPARE(dialog.form().spinBoxTimeAxisInterval->value(), 1);
    QSignalSpy spy(&dialog, &ManagerSettingsArchive::signalSettingsChannelChart);
    // accept() sends the maps without the dialog ever being shown.
    dialog.accept();
    // Index 1 is the general map, which carries keys 7 and 9. It must hold the limited values, not
    // the 20 and 0 that came in.
    QCOMPARE(emissions(spy).at(1).second.first.value(7).toInt(), 15);
    QCOMPARE(emissions(spy).at(1).second.first.value(9).toInt(), 1);
}

void TestChartSettingsDialogs::coarseIntervalSlider()
{
    ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {}, {{9, 35}}, true);
    QSlider *slider = dialog.form().sliderTimeAxisInterval;
    QSpinBox *spin = dialog.form().spinBoxTimeAxisInterval;
    // Held: coarse positions of ten minutes.
    slider->setSliderDown(true);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 12);
    // 35 minutes divided by ten gives position 3; the remainder is dropped.
    QCOMPARE(slider->value(), 3);
    // Pressing the slider must not change the interval by itself. Position 3 would mean 30, and
    // cutting the old slider value 35 to the new maximum of 12 would mean 120, so neither change
    // of the slider may reach the spin box.
    QCOMPARE(spin->value(), 35);
    slider->setValue(6);
    // While the slider is held, its position times ten goes to the spin box: 6 gives 60.
    QCOMPARE(spin->value(), 60);
    slider->setValue(0);
    // Position 0 would be 0 minutes, which the interval does not allow, so it becomes 1.
    QCOMPARE(spin->value(), 1);
    // Releasing brings back the range of 1 to 120 and sets the slider from the spin box, so the
    // two agree again at 1 minute.
    slider->setSliderDown(false);
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 120);
    QCOMPARE(slider->tickInterval(), 10);
    QCOMPARE(spin->value(), 1);
    QCOMPARE(slider->value(), 1);
    // Not held: one minute a step, both ways.
    slider->setValue(77);
    // Outside a drag the value is taken as minutes: 77 stays 77 and is not multiplied.
    QCOMPARE(spin->value(), 77);
    spin->setValue(12);
    QCOMPARE(slider->value(), 12);
}

void TestChartSettingsDialogs::fontSliderFollowsSpinBox()
{
    // The starting values 5 and 1 differ from the ones set below. Qt reports a value only when it
    // changes, so equal values would prove nothing about the link between slider and box.
    ManagerSettingsArchive dialog(nullptr, kTexts, kColors, {}, {{7, 5}, {9, 1}}, true);
    dialog.form().sliderFontSize->setValue(9);
    QCOMPARE(dialog.form().spinBoxFontSize->value(), 9);
    dialog.form().spinBoxFontSize->setValue(14);
    QCOMPARE(dialog.form().sliderFontSize->value(), 14);
    dialog.form().sliderTimeAxisInterval->setValue(40);
    QCOMPARE(dialog.form().spinBoxTimeAxisInterval->value(), 40);
}

void TestChartSettingsDialogs::appliedToAChart()
{
    SSettingsRoot root;
    CChannelsChart chart(1, 3);
    const double t0 = double(at("10:00").toMSecsSinceEpoch());
    chart.addChannel(sampledChannel("Weight", t0, 30, 100, Qt::red), {true});
    chart.addChannel(sampledChannel("Pressure", t0, 30, 20, Qt::green), {true});
    QStringList texts;
    QList<QColor> colors;
    QList<bool> visibles;
    chart.getChannelsLegendInfo(texts, colors, visibles);
    ManagerSettingsArchive dialog(&chart, texts, colors, visibles, chart.getChartSettings(), true);
    // The chart's slot takes no third argument, so the lambda drops the flag. OK sends two
    // signals, and the slot runs for both of them.
    connect(&dialog, &ManagerSettingsArchive::signalSettingsChannelChart, &chart,
            [&chart](QList<bool> list, TMapChartSettings map, bool) { chart.slotSettingsChannelChart(list, map); });
    // exec() blocks, so the operator's clicks are queued to run in its event loop; the last one,
    // on OK, ends it.
    QTimer::singleShot(0, &dialog, [&dialog] {
        const SChartSettingsForm &ui = dialog.form();
        clickRow(ui.radioButtonLeft);
        clickRow(ui.radioButtonNarrow);
        clickRow(rowBox(ui.listWidgetChannels, 0));
        ui.spinBoxTimeAxisInterval->setValue(20);
        QTest::mouseClick(ui.pushButtonOK, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The first signal hides channel 0. The second brings an empty list, which must not make the
    // channel visible again.
    QVERIFY(!chart.channelDataAt(0)->visible);
    QCOMPARE(chart.legendLocation(), 0);
    QCOMPARE(chart.timeAxisInterval(), quint16(20));
    QSettings file(globalChartSettingsPath(), QSettings::IniFormat);
    // Three settings were changed, and the file holds just these three, although OK also sends the
    // others, such as the font size and the background.
    QCOMPARE(file.allKeys(), (QStringList{"LegendLocation", "TimeAxisInterval", "ValuesAxisSize"}));
    QCOMPARE(file.value("LegendLocation").toInt(), 0);
    // The narrow axis is false under key 6 in the dialog's map and 0 in the file.
    QCOMPARE(file.value("ValuesAxisSize").toInt(), 0);
    QCOMPARE(file.value("TimeAxisInterval").toInt(), 20);
}

void TestChartSettingsDialogs::singleTrendsLayout_data()
{
    QTest::addColumn<int>("sectors");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("okX");
    QTest::addColumn<int>("cancelX");
    QTest::addColumn<QPoint>("intervalAt");
    // A width is 230 per sector plus 10, so 3 sectors give 700. OK starts 83 left of the middle
    // (350 - 83 = 267) and Cancel 90 further right. With one sector there is no second column for
    // the interval group, so it goes below at 310 and the dialog is 420 high in place of 351.
    QTest::newRow("1") << 1 << QSize(240, 420) << 37 << 127 << QPoint(10, 310);
    QTest::newRow("2") << 2 << QSize(470, 351) << 152 << 242 << QPoint(240, 240);
    QTest::newRow("3") << 3 << QSize(700, 351) << 267 << 357 << QPoint(240, 240);
    QTest::newRow("6") << 6 << QSize(1390, 351) << 612 << 702 << QPoint(240, 240);
}

void TestChartSettingsDialogs::singleTrendsLayout()
{
    QFETCH(int, sectors);
    QFETCH(QSize, size);
    QFETCH(int, okX);
    QFETCH(int, cancelX);
    QFETCH(QPoint, intervalAt);
    QList<QList<bool>> lists;
    for (int k = 0; k < sectors; ++k)
        lists.append({true, false, true});
    // The number of sectors is the number of visibility lists; it is not passed separately.
    CManagerSettingsSingleTrends dialog(nullptr, kTexts, kColors, lists, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    const SChartSettingsForm &ui = dialog.form();
    QCOMPARE(dialog.objectName(), QStringLiteral("ManagerSettingsSingleTrends"));
    QCOMPARE(dialog.size(), size);
    // Equal minimum and maximum sizes keep the operator from resizing the dialog, whose controls
    // have fixed places.
    QCOMPARE(dialog.minimumSize(), size);
    QCOMPARE(dialog.maximumSize(), size);
    QCOMPARE(ui.pushButtonOK->pos(), QPoint(okX, sectors == 1 ? 390 : 320));
    QCOMPARE(ui.pushButtonCancel->pos(), QPoint(cancelX, sectors == 1 ? 390 : 320));
    QCOMPARE(ui.groupBoxTimeAxisInterval->pos(), intervalAt);
    QCOMPARE(dialog.channelLists().size(), sectors);
    // The form holds six lists and labels whatever the number of sectors, and hides the ones not
    // needed. channelLists() returns just those in use.
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(ui.sectorLists.at(k)->isVisible(), k < sectors);
        QCOMPARE(ui.sectorLabels.at(k)->isVisible(), k < sectors);
    }
    QCOMPARE(ui.sectorLabels.at(0)->text(), QStringLiteral("Channels - Sector 1"));
    QCOMPARE(ui.sectorLabels.at(sectors - 1)->text(), QStringLiteral("Channels - Sector %1").arg(sectors));
    QCOMPARE(dialog.channelLists().last()->count(), 3);
    QVERIFY(rowBox(dialog.channelLists().last(), 2)->isChecked());
    // The chart dialog's other controls are not shown here.
    for (QWidget *w : {static_cast<QWidget *>(ui.groupBoxOrientation), static_cast<QWidget *>(ui.groupBoxLegendLocation),
                       static_cast<QWidget *>(ui.groupBoxChartBackground), static_cast<QWidget *>(ui.spinBoxFontSize),
                       static_cast<QWidget *>(ui.checkBoxLegend)})
        QVERIFY(!w->isVisible());
    // Of the chart settings, the axis size and the time interval remain here, the same two that OK
    // sends as keys 6 and 9.
    QVERIFY(ui.groupBoxSizeAxisY->isVisible());
    QVERIFY(ui.radioButtonStandard->isChecked());
    QCOMPARE(ui.spinBoxTimeAxisInterval->value(), 10);
}

void TestChartSettingsDialogs::singleTrendsSectorClick()
{
    const QList<QList<bool>> lists{{true, true, true}, {true, true, true}, {true, true, true}};
    CManagerSettingsSingleTrends dialog(nullptr, kTexts, kColors, lists, {{6, false}, {9, 30}});
    QSignalSpy spy(&dialog, &CManagerSettingsSingleTrends::signalSettingsChannelChart);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QVERIFY(dialog.form().radioButtonNarrow->isChecked());
    QCOMPARE(dialog.form().spinBoxTimeAxisInterval->value(), 30);
    // Row 2 has the same text as row 1: only row 2 of sector 3 changes.
    clickRow(rowBox(dialog.channelLists().at(2), 2));
    QTest::mouseClick(dialog.form().pushButtonOK, Qt::LeftButton);
    // One signal carries the lists of all sectors and a single map, unlike the two signals of the
    // chart dialog.
    QCOMPARE(spy.size(), 1);
    const QList<QList<bool>> sent = spy.at(0).at(0).value<QList<QList<bool>>>();
    QCOMPARE(sent, (QList<QList<bool>>{{true, true, true}, {true, true, true}, {true, true, false}}));
    // Neither setting was touched, so the map that was passed in comes back unchanged.
    QCOMPARE(spy.at(0).at(1).value<TMapChartSettings>(), (TMapChartSettings{{6, false}, {9, 30}}));
}

void TestChartSettingsDialogs::singleTrendsOkAndCancel()
{
    {
        // One sector whose list has a single flag for three channels; the rows beyond the list
        // start unticked.
        CManagerSettingsSingleTrends dialog(nullptr, kTexts, kColors, {{true}}, {});
        QSignalSpy spy(&dialog, &CManagerSettingsSingleTrends::signalSettingsChannelChart);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
        QTest::mouseClick(dialog.form().pushButtonCancel, Qt::LeftButton);
        QCOMPARE(spy.size(), 0);
        // Short lists give unchecked rows.
        QVERIFY(!rowBox(dialog.channelLists().at(0), 1)->isChecked());
    }
    // Two sectors with empty lists and an empty map, so the result shows the defaults plus what
    // the slider changes.
    CManagerSettingsSingleTrends dialog(nullptr, kTexts, kColors, {{}, {}}, {});
    QSignalSpy spy(&dialog, &CManagerSettingsSingleTrends::signalSettingsChannelChart);
    // A complete drag without a mouse: pressed, moved to position 12, released. The 120 minutes
    // have to survive the release, when the slider's range changes back to minutes.
    dialog.form().sliderTimeAxisInterval->setSliderDown(true);
    dialog.form().sliderTimeAxisInterval->setValue(12);
    dialog.form().sliderTimeAxisInterval->setSliderDown(false);
    dialog.accept();
    QCOMPARE(spy.size(), 1);
    // Key 6 is true, the default standard size, although the map passed in was empty.
    QCOMPARE(spy.at(0).at(1).value<TMapChartSettings>(), (TMapChartSettings{{6, true}, {9, 120}}));
}

// Not a check: with OXT_CHART_LOOK_DIR set, saves the dialogs as PNGs, in
// English and, where the build left the manager's translation, in Russian.
void TestChartSettingsDialogs::look()
{
    const QString folder = qEnvironmentVariable("OXT_CHART_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_CHART_LOOK_DIR not set");
    // The English pictures are saved before the translation is looked for, so they exist even when
    // the test is then skipped.
    saveDialogs(folder, QString());
    QTranslator translator;
    if (!translator.load(QStringLiteral("oxtmanager_ru"),
                         OXTTest::builtTranslationsFolder()))
        QSKIP("No oxtmanager_ru.qm: only the English dialogs are saved");
    // Dialogs take their texts when they are built. saveDialogs() makes new ones on each call, so
    // the second call gets the Russian texts.
    QCoreApplication::installTranslator(&translator);
    saveDialogs(folder, QStringLiteral("-ru"));
    QCoreApplication::removeTranslator(&translator);
}

void TestChartSettingsDialogs::saveDialogs(const QString &folder, const QString &suffix)
{
    const QStringList texts{"Hook weight, t", "Pressure, bar", "Torque, kN*m", "Rotor speed, rpm"};
    const QList<QColor> colors{Qt::red, Qt::darkGreen, Qt::blue, Qt::darkMagenta};
    for (bool trend : {false, true}) {
        ManagerSettingsArchive dialog(nullptr, texts, colors, {true, true, false, true}, {}, trend);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
        // Gives pending layout and paint events time to run, so that the picture shows the
        // finished dialog.
        QTest::qWait(100);
        // The suffix keeps the languages apart: settings-trend.png and settings-trend-ru.png.
        QVERIFY(dialog.grab().save(folder + (trend ? "/settings-trend" : "/settings-archive") + suffix + ".png"));
    }
    // One and three sectors stand for the two layouts, with the interval group below the list and
    // in the second column.
    for (int n : {1, 3}) {
        QList<QList<bool>> lists;
        // The second channel is ticked in sectors with an even k, so sector 2 of three looks
        // different from its neighbours.
        for (int k = 0; k < n; ++k)
            lists.append({true, k % 2 == 0, true, false});
        CManagerSettingsSingleTrends dialog(nullptr, texts, colors, lists, {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
        QTest::qWait(100);
        QVERIFY(dialog.grab().save(folder + QStringLiteral("/settings-single-%1%2.png").arg(n).arg(suffix)));
    }
}

QTEST_MAIN(TestChartSettingsDialogs)
#include "tst_chartsettingsdialogs.moc"
