#include "charts/chartsettingsdialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

const char kArchiveContext[] = "ManagerSettingsArchive";
// The chart dialog with its channel list at the form's height, and the
// fewest rows the list keeps on a low screen.
const QSize kArchiveFormSize(502, 640);
constexpr int kFewestChannelRows = 3;
const char kSingleContext[] = "ManagerSettingsSingleTrends";
const char kRowProperty[] = "channelRow";
const char kSectorProperty[] = "channelSector";

template <typename T>
T *make(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QRect &geometry, const char *context,
                    const char *title)
{
    auto *box = make<QGroupBox>(parent, name, geometry);
    box->setTitle(QCoreApplication::translate(context, title));
    return box;
}

QRadioButton *radio(QWidget *parent, const char *name, const QRect &geometry, const char *context,
                    const char *text)
{
    auto *button = make<QRadioButton>(parent, name, geometry);
    button->setText(QCoreApplication::translate(context, text));
    return button;
}

QLabel *label(QWidget *parent, const char *name, const QRect &geometry, const QString &text)
{
    auto *result = make<QLabel>(parent, name, geometry);
    result->setText(text);
    return result;
}

// A group of two choices, in the rows the forms use.
void choicePair(QWidget *box, QRadioButton *&first, const char *firstName, const char *firstText,
                QRadioButton *&second, const char *secondName, const char *secondText, const char *context)
{
    first = radio(box, firstName, QRect(10, 20, 191, 17), context, firstText);
    second = radio(box, secondName, QRect(10, 40, 181, 17), context, secondText);
}

void setupSpinSlider(QSpinBox *spin, QSlider *slider, int minimum, int maximum, int tickInterval)
{
    spin->setRange(minimum, maximum);
    spin->setWrapping(false);
    spin->setFrame(true);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setTracking(true);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(tickInterval);
}

// The time axis interval group; x is where its spin box stands.
void intervalGroup(SChartSettingsForm &ui, QWidget *parent, const QRect &geometry, int x, const char *context)
{
    ui.groupBoxTimeAxisInterval =
        groupBox(parent, "groupBoxTimeAxisInterval", geometry, context, QT_TRANSLATE_NOOP("ManagerSettingsArchive",
                                                                                          "Time axis interval, min"));
    QWidget *box = ui.groupBoxTimeAxisInterval;
    ui.spinBoxTimeAxisInterval = make<QSpinBox>(box, "spinBoxTimeAxisInterval", QRect(x, 26, 51, 21));
    ui.sliderTimeAxisInterval = make<QSlider>(box, "sliderTimeAxisInterval", QRect(x + 80, 27, 91, 20));
    setupSpinSlider(ui.spinBoxTimeAxisInterval, ui.sliderTimeAxisInterval, 1, 120, 10);
    ui.sliderTimeAxisInterval->setValue(1);
    label(box, "labelMinInterval", QRect(x + 70, 40, 16, 16), QStringLiteral("1"));
    label(box, "labelMaxInterval", QRect(x + 170, 40, 30, 20), QStringLiteral("120"));
}

void sizeGroup(SChartSettingsForm &ui, QWidget *parent, const QRect &geometry, const char *context)
{
    ui.groupBoxSizeAxisY = groupBox(parent, "groupBoxSizeAxisY", geometry, context,
                                    QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Value axis size"));
    choicePair(ui.groupBoxSizeAxisY, ui.radioButtonStandard, "radioButtonStandard",
               QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Standard"), ui.radioButtonNarrow, "radioButtonNarrow",
               QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Narrow"), context);
}

// The groups both forms carry at the places of the chart dialog; parents
// are the chart dialog's group boxes or, in the single-trends form, the
// dialog itself.
void chartGroups(SChartSettingsForm &ui, QWidget *selected, QWidget *general, const char *context)
{
    ui.groupBoxLegendLocation = groupBox(selected, "groupBoxLegendLocation", QRect(20, 20, 211, 61), context,
                                         QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Legend"));
    ui.groupBoxLegendLocation->setCheckable(true);
    ui.groupBoxLegendLocation->setChecked(true);
    ui.groupBoxLegendLocation->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QWidget *legend = ui.groupBoxLegendLocation;
    ui.radioButtonTop = radio(legend, "radioButtonTop", QRect(10, 20, 105, 17), context,
                              QT_TRANSLATE_NOOP("ManagerSettingsArchive", "On top"));
    ui.radioButtonBottom = radio(legend, "radioButtonBottom", QRect(10, 40, 105, 17), context,
                                 QT_TRANSLATE_NOOP("ManagerSettingsArchive", "On bottom"));
    ui.radioButtonLeft = radio(legend, "radioButtonLeft", QRect(120, 20, 82, 17), context,
                               QT_TRANSLATE_NOOP("ManagerSettingsArchive", "On left"));
    ui.radioButtonRight = radio(legend, "radioButtonRight", QRect(120, 40, 82, 17), context,
                                QT_TRANSLATE_NOOP("ManagerSettingsArchive", "On right"));

    ui.groupBoxOrientation = groupBox(selected, "groupBoxOrientation", QRect(250, 90, 211, 61), context,
                                      QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Orientation"));
    choicePair(ui.groupBoxOrientation, ui.radioButtonHorizontal, "radioButtonHorizontal",
               QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Horizontal"), ui.radioButtonVertical,
               "radioButtonVertical", QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Vertical"), context);

    ui.groupBoxChartBackground = groupBox(general, "groupBoxChartBackground", QRect(250, 20, 211, 61), context,
                                          QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Chart background"));
    choicePair(ui.groupBoxChartBackground, ui.radioButtonLightBackground, "radioButtonLightBackground",
               QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Light"), ui.radioButtonDarkBackground,
               "radioButtonDarkBackground", QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Dark"), context);

    ui.groupBoxOrientationMarkers =
        groupBox(general, "groupBoxOrientationMarkers", QRect(20, 90, 211, 61), context,
                 QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Orientation of markers' text"));
    choicePair(ui.groupBoxOrientationMarkers, ui.radioButtonHorizontalMarkers, "radioButtonHorizontalMarkers",
               QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Horizontal"), ui.radioButtonVerticalMarkers,
               "radioButtonVerticalMarkers", QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Vertical"), context);

    ui.groupBoxAlignmentMarkers = groupBox(general, "groupBoxAlignmentMarkers", QRect(250, 90, 211, 61), context,
                                           QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Alignment of markers' text"));
    choicePair(ui.groupBoxAlignmentMarkers, ui.radioButtonAdaptiveAlignmentMarkers,
               "radioButtonAdaptiveAlignmentMarkers", QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Adaptive"),
               ui.radioButtonAlwaysRightAlignmentMarkers, "radioButtonAlwaysRightAlignmentMarkers",
               QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Always right"), context);
}

// The groups above translate their texts in the context of the form that
// carries them, which is the single-trends form's as well; lupdate reads
// that form's texts, and both forms' buttons, here.
[[maybe_unused]] const char *const kSharedFormTexts[] = {
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Time axis interval, min"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Value axis size"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Standard"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Narrow"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Legend"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "On top"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "On bottom"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "On left"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "On right"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Orientation"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Horizontal"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Vertical"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Chart background"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Light"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Dark"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Orientation of markers' text"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Alignment of markers' text"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Adaptive"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Always right"),
    QT_TRANSLATE_NOOP("ManagerSettingsArchive", "OK"),
    QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Cancel"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "OK"),
    QT_TRANSLATE_NOOP("ManagerSettingsSingleTrends", "Cancel"),
};

void buttons(SChartSettingsForm &ui, QDialog *dialog, int y, int okX, int cancelX, const char *context)
{
    ui.pushButtonOK = make<QPushButton>(dialog, "pushButtonOK", QRect(okX, y, 75, 23));
    ui.pushButtonOK->setText(QCoreApplication::translate(context, "OK"));
    ui.pushButtonOK->setDefault(true);
    ui.pushButtonCancel = make<QPushButton>(dialog, "pushButtonCancel", QRect(cancelX, y, 75, 23));
    ui.pushButtonCancel->setText(QCoreApplication::translate(context, "Cancel"));
    ui.pushButtonCancel->setAutoDefault(false);
}

void setupArchiveForm(SChartSettingsForm &ui, QDialog *dialog)
{
    const char *c = kArchiveContext;
    dialog->setObjectName(QLatin1String(c));
    dialog->setWindowTitle(QCoreApplication::translate("ManagerSettingsArchive", "Settings"));
    dialog->setFixedSize(kArchiveFormSize);

    ui.selectedChartGroupBox = groupBox(dialog, "selectedChartGroupBox", QRect(10, 10, 481, 361), c,
                                        QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Selected chart"));
    ui.generalGroupBox = groupBox(dialog, "generalGroupBox", QRect(10, 390, 481, 171), c,
                                  QT_TRANSLATE_NOOP("ManagerSettingsArchive", "General — apply to all"));
    chartGroups(ui, ui.selectedChartGroupBox, ui.generalGroupBox, c);
    sizeGroup(ui, ui.selectedChartGroupBox, QRect(250, 20, 211, 61), c);
    ui.label = label(ui.selectedChartGroupBox, "label", QRect(20, 143, 200, 20),
                     QCoreApplication::translate("ManagerSettingsArchive", "Channels"));
    ui.listWidgetChannels = make<QListWidget>(ui.selectedChartGroupBox, "listWidgetChannels", QRect(20, 170, 441, 171));

    ui.groupBoxFontSize = groupBox(ui.generalGroupBox, "groupBoxFontSize", QRect(20, 20, 211, 61), c,
                                   QT_TRANSLATE_NOOP("ManagerSettingsArchive", "Font size of labels and markers"));
    ui.spinBoxFontSize = make<QSpinBox>(ui.groupBoxFontSize, "spinBoxFontSize", QRect(10, 26, 51, 21));
    ui.sliderFontSize = make<QSlider>(ui.groupBoxFontSize, "sliderFontSize", QRect(90, 27, 91, 20));
    setupSpinSlider(ui.spinBoxFontSize, ui.sliderFontSize, 5, 15, 1);
    label(ui.groupBoxFontSize, "labelMinFontSize", QRect(80, 40, 16, 16), QStringLiteral("5"));
    label(ui.groupBoxFontSize, "labelMaxFontSize", QRect(180, 40, 30, 20), QStringLiteral("15"));
    intervalGroup(ui, ui.generalGroupBox, QRect(20, 90, 211, 61), 10, c);

    // Its own row across the dialog, so that the longer Russian text fits too.
    ui.checkBoxApplyToAll = make<QCheckBox>(dialog, "checkBoxApplyToAll", QRect(20, 570, 471, 21));
    ui.checkBoxApplyToAll->setText(
        QCoreApplication::translate("ManagerSettingsArchive", "Apply the settings of the selected chart to all"));
    buttons(ui, dialog, 602, 320, 410, c);
    // Below the window's edge: never seen, they keep what the form carries.
    ui.checkBoxLegend = make<QCheckBox>(dialog, "checkBoxLegend", QRect(20, 650, 181, 17));
    ui.checkBoxLegend->setText(QCoreApplication::translate("ManagerSettingsArchive", "Show legend"));
    ui.checkBoxFullScreen = make<QCheckBox>(dialog, "checkBoxFullScreen", QRect(20, 680, 191, 17));
    ui.checkBoxFullScreen->setText(QCoreApplication::translate("ManagerSettingsArchive", "Full screen"));
}

void setupSingleTrendsForm(SChartSettingsForm &ui, QDialog *dialog)
{
    const char *c = kSingleContext;
    dialog->setObjectName(QLatin1String(c));
    dialog->setWindowTitle(QCoreApplication::translate("ManagerSettingsSingleTrends", "Settings"));
    resizeWithinScreen(dialog, QSize(1391, 420));
    const char *listNames[] = {"listWidgetChannels",   "listWidgetChannels_2", "listWidgetChannels_3",
                               "listWidgetChannels_4", "listWidgetChannels_5", "listWidgetChannels_6"};
    const char *labelNames[] = {"label", "label_2", "label_3", "label_4", "label_5", "label_6"};
    for (int k = 0; k < 6; ++k) {
        const int x = 10 + 230 * k;
        ui.sectorLabels.append(label(dialog, labelNames[k], QRect(x, 10, 220, k < 2 ? 16 : 13),
                                     QCoreApplication::translate("ManagerSettingsSingleTrends", "Channels")));
        auto *list = make<QListWidget>(dialog, listNames[k], QRect(x, 30, 220, 200));
        list->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        list->setMidLineWidth(0);
        ui.sectorLists.append(list);
    }
    ui.label = ui.sectorLabels.first();
    ui.listWidgetChannels = ui.sectorLists.first();
    sizeGroup(ui, dialog, QRect(10, 240, 221, 61), c);
    intervalGroup(ui, dialog, QRect(10, 310, 221, 61), 20, c);
    buttons(ui, dialog, 390, 40, 130, c);

    // The chart dialog's other controls, never shown here.
    chartGroups(ui, dialog, dialog, c);
    ui.checkBoxLegend = make<QCheckBox>(dialog, "checkBoxLegend", QRect(250, 240, 181, 17));
    ui.checkBoxLegend->setText(QCoreApplication::translate("ManagerSettingsSingleTrends", "Legend"));
    ui.labelFontSize = label(dialog, "labelFontSize", QRect(250, 270, 200, 16),
                             QCoreApplication::translate("ManagerSettingsSingleTrends", "Font size of labels and markers"));
    ui.spinBoxFontSize = make<QSpinBox>(dialog, "spinBoxFontSize", QRect(250, 290, 51, 21));
}

bool readBool(const TMapChartSettings &map, int key, bool fallback)
{
    const QVariant value = map.value(key);
    return value.isValid() && value.canConvert<bool>() ? value.toBool() : fallback;
}

uint readUInt(const TMapChartSettings &map, int key, uint fallback)
{
    bool ok = false;
    const uint value = map.value(key).toUInt(&ok);
    if (ok)
        return value;
    const int signedValue = map.value(key).toInt(&ok);
    return ok ? uint(signedValue) : fallback;
}

// One row per channel: a check box with the channel's colour, that knows
// its row (the texts may repeat).
template <typename Receiver>
void addChannelRows(QListWidget *list, const QStringList &texts, const QList<QColor> &colors,
                    const QList<bool> &visibles, int sector, Receiver *receiver, void (Receiver::*slot)())
{
    for (int j = 0; j < texts.size(); ++j) {
        auto *box = new QCheckBox(texts.at(j), list);
        box->setChecked(j < visibles.size() && visibles.at(j));
        QPixmap swatch(10, 10);
        swatch.fill(j < colors.size() ? colors.at(j) : QColor());
        box->setIcon(QIcon(swatch));
        box->setProperty(kRowProperty, j);
        box->setProperty(kSectorProperty, sector);
        QObject::connect(box, &QCheckBox::clicked, receiver, slot);
        auto *item = new QListWidgetItem(list);
        list->setItemWidget(item, box);
    }
}

// The interval pair: the slider steps by ten minutes while it is held.
void intervalSliderMoved(QSpinBox *spin, QSlider *slider, int i)
{
    const QSignalBlocker blocker(spin);
    if (slider->isSliderDown())
        spin->setValue(i >= 1 ? i * 10 : 1);
    else
        spin->setValue(i);
}

void intervalSliderPressed(QSpinBox *spin, QSlider *slider)
{
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(spin->value() / 10);
    }
    slider->setRange(0, 12);
    slider->setTickInterval(1);
}

void intervalSliderReleased(QSpinBox *spin, QSlider *slider)
{
    slider->setRange(1, 120);
    slider->setTickInterval(10);
    const QSignalBlocker blocker(slider);
    slider->setValue(spin->value());
}

void follow(QAbstractSlider *partner, int i)
{
    const QSignalBlocker blocker(partner);
    partner->setValue(i);
}

void follow(QSpinBox *partner, int i)
{
    const QSignalBlocker blocker(partner);
    partner->setValue(i);
}

template <typename Dialog>
void wireInterval(Dialog *dialog, SChartSettingsForm &ui, quint16 minutes)
{
    QObject::connect(ui.spinBoxTimeAxisInterval, QOverload<int>::of(&QSpinBox::valueChanged), dialog,
                     &Dialog::slotSpinBoxTimeAxisIntervalChanged);
    ui.spinBoxTimeAxisInterval->setValue(minutes);
    // The spin box may have clamped the value.
    follow(ui.sliderTimeAxisInterval, ui.spinBoxTimeAxisInterval->value());
    QObject::connect(ui.sliderTimeAxisInterval, &QSlider::valueChanged, dialog,
                     &Dialog::slotSliderTimeAxisIntervalChanged);
    QObject::connect(ui.sliderTimeAxisInterval, &QSlider::sliderPressed, dialog,
                     &Dialog::slotSliderTimeAxisIntervalPressed);
    QObject::connect(ui.sliderTimeAxisInterval, &QSlider::sliderReleased, dialog,
                     &Dialog::slotSliderTimeAxisIntervalReleased);
}

// The channel list as tall as its rows need (never lower than the form
// has it, unless the screen is), within the screen's room; what stands below
// the list follows it, and the dialog takes the height of what it shows.
void fitChannelList(SChartSettingsForm &ui, QDialog *dialog)
{
    QListWidget *list = ui.listWidgetChannels;
    const int row = list->count() > 0 ? list->sizeHintForRow(0) + list->spacing() : 0;
    const int frame = 2 * list->frameWidth();
    const int others = kArchiveFormSize.height() - list->height();
    const int fewest = qMin(list->height(), kFewestChannelRows * row + frame);
    const int height = qMax(fewest, qMin(qMax(list->height(), list->count() * row + frame),
                                         roomOnScreen(dialog).height() - others));
    const int grown = height - list->height();
    if (grown == 0)
        return;
    list->resize(list->width(), height);
    ui.selectedChartGroupBox->resize(ui.selectedChartGroupBox->width(), ui.selectedChartGroupBox->height() + grown);
    for (QWidget *below : std::initializer_list<QWidget *>{ui.generalGroupBox, ui.checkBoxApplyToAll, ui.pushButtonOK,
                                                           ui.pushButtonCancel, ui.checkBoxLegend,
                                                           ui.checkBoxFullScreen})
        below->move(below->x(), below->y() + grown);
    dialog->setFixedSize(kArchiveFormSize + QSize(0, grown));
}

} // namespace

// The chart settings dialog.

ManagerSettingsArchive::ManagerSettingsArchive(QWidget *parent, QStringList texts, QList<QColor> colors,
                                               QList<bool> visibles, TMapChartSettings chartSettings,
                                               bool trendChart)
    : QDialog(parent)
    , m_ui(new SChartSettingsForm)
    , m_trendChart(trendChart)
{
    setupArchiveForm(*m_ui, this);
    SChartSettingsForm &ui = *m_ui;

    ui.groupBoxLegendLocation->setChecked(readBool(chartSettings, 0, true));
    switch (readUInt(chartSettings, 1, 1)) {
    case 0:
        ui.radioButtonLeft->setChecked(true);
        break;
    case 2:
        ui.radioButtonBottom->setChecked(true);
        break;
    case 3:
        ui.radioButtonTop->setChecked(true);
        break;
    default:
        ui.radioButtonRight->setChecked(true);
    }
    ui.checkBoxFullScreen->setChecked(readBool(chartSettings, 2, false));
    (readUInt(chartSettings, 3, 1) == 2 ? ui.radioButtonVertical : ui.radioButtonHorizontal)->setChecked(true);
    (readBool(chartSettings, 6, true) ? ui.radioButtonStandard : ui.radioButtonNarrow)->setChecked(true);
    connect(ui.spinBoxFontSize, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ManagerSettingsArchive::slotSpinBoxFontSizeChanged);
    ui.spinBoxFontSize->setValue(quint8(readUInt(chartSettings, 7, 8)));
    follow(ui.sliderFontSize, ui.spinBoxFontSize->value());
    connect(ui.sliderFontSize, &QSlider::valueChanged, this, &ManagerSettingsArchive::slotSliderFontSizeChanged);
    (readUInt(chartSettings, 8, 0) != 0 ? ui.radioButtonDarkBackground : ui.radioButtonLightBackground)
        ->setChecked(true);

    m_texts = texts;
    m_colors = colors;
    m_visibles = visibles;
    addChannelRows(ui.listWidgetChannels, m_texts, m_colors, m_visibles, 0, this,
                   &ManagerSettingsArchive::slotCheckBoxClicked);
    fitChannelList(ui, this);

    if (m_trendChart) {
        ui.groupBoxOrientationMarkers->hide();
        ui.groupBoxAlignmentMarkers->hide();
        ui.groupBoxTimeAxisInterval->show();
        wireInterval(this, ui, quint16(readUInt(chartSettings, 9, 10)));
    } else {
        ui.groupBoxOrientationMarkers->show();
        ui.groupBoxAlignmentMarkers->show();
        ui.groupBoxTimeAxisInterval->hide();
        (readUInt(chartSettings, 4, 1) == 2 ? ui.radioButtonVerticalMarkers : ui.radioButtonHorizontalMarkers)
            ->setChecked(true);
        (readUInt(chartSettings, 5, 0) == 1 ? ui.radioButtonAlwaysRightAlignmentMarkers
                                             : ui.radioButtonAdaptiveAlignmentMarkers)
            ->setChecked(true);
    }
    connect(ui.pushButtonOK, &QPushButton::clicked, this, &ManagerSettingsArchive::accept);
    connect(ui.pushButtonCancel, &QPushButton::clicked, this, &ManagerSettingsArchive::reject);
}

ManagerSettingsArchive::~ManagerSettingsArchive()
{
    delete m_ui;
}

void ManagerSettingsArchive::accept()
{
    const SChartSettingsForm &ui = *m_ui;
    TMapChartSettings selected;
    selected.insert(0, ui.groupBoxLegendLocation->isChecked());
    int location = 1;
    if (ui.radioButtonBottom->isChecked())
        location = 2;
    else if (ui.radioButtonTop->isChecked())
        location = 3;
    else if (ui.radioButtonLeft->isChecked())
        location = 0;
    selected.insert(1, location);
    selected.insert(2, ui.checkBoxFullScreen->isChecked());
    selected.insert(3, ui.radioButtonHorizontal->isChecked() ? 1 : 2);
    selected.insert(6, ui.radioButtonStandard->isChecked());

    TMapChartSettings general;
    if (!m_trendChart) {
        general.insert(4, ui.radioButtonHorizontalMarkers->isChecked() ? 1 : 2);
        general.insert(5, ui.radioButtonAdaptiveAlignmentMarkers->isChecked() ? 0 : 1);
    }
    general.insert(7, ui.spinBoxFontSize->value());
    general.insert(8, ui.radioButtonLightBackground->isChecked() ? 0 : 1);
    if (m_trendChart)
        general.insert(9, ui.spinBoxTimeAxisInterval->value());

    if (ui.checkBoxApplyToAll->isChecked()) {
        for (auto it = selected.cbegin(); it != selected.cend(); ++it)
            general.insert(it.key(), it.value());
        emit signalSettingsChannelChart(m_visibles, general, true);
    } else {
        emit signalSettingsChannelChart(m_visibles, selected, false);
        emit signalSettingsChannelChart(QList<bool>(), general, true);
    }
    QDialog::accept();
}

void ManagerSettingsArchive::slotCheckBoxClicked()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const int row = box->property(kRowProperty).toInt();
    // A list shorter than the rows grows to hold the click.
    while (m_visibles.size() <= row)
        m_visibles.append(false);
    m_visibles[row] = box->isChecked();
}

void ManagerSettingsArchive::slotSpinBoxFontSizeChanged(int i)
{
    follow(m_ui->sliderFontSize, i);
}

void ManagerSettingsArchive::slotSpinBoxTimeAxisIntervalChanged(int i)
{
    follow(m_ui->sliderTimeAxisInterval, i);
}

void ManagerSettingsArchive::slotSliderFontSizeChanged(int i)
{
    follow(m_ui->spinBoxFontSize, i);
}

void ManagerSettingsArchive::slotSliderTimeAxisIntervalChanged(int i)
{
    intervalSliderMoved(m_ui->spinBoxTimeAxisInterval, m_ui->sliderTimeAxisInterval, i);
}

void ManagerSettingsArchive::slotSliderTimeAxisIntervalPressed()
{
    intervalSliderPressed(m_ui->spinBoxTimeAxisInterval, m_ui->sliderTimeAxisInterval);
}

void ManagerSettingsArchive::slotSliderTimeAxisIntervalReleased()
{
    intervalSliderReleased(m_ui->spinBoxTimeAxisInterval, m_ui->sliderTimeAxisInterval);
}

// The single-device trends settings dialog.

CManagerSettingsSingleTrends::CManagerSettingsSingleTrends(QWidget *parent, QStringList texts,
                                                           QList<QColor> colors, QList<QList<bool>> visibles,
                                                           TMapChartSettings chartSettings)
    : QDialog(parent)
    , m_ui(new SChartSettingsForm)
{
    setupSingleTrendsForm(*m_ui, this);
    SChartSettingsForm &ui = *m_ui;
    // The form has six sector lists.
    const int n = std::max(1, std::min(int(visibles.size()), 6));
    auto sectorTitle = [](int k) {
        return QCoreApplication::translate("QObject", "Channels - Sector %1", kSingleContext).arg(k);
    };
    for (int k = 1; k <= 6; ++k) {
        QLabel *title = ui.sectorLabels.at(k - 1);
        QListWidget *list = ui.sectorLists.at(k - 1);
        if (k <= n) {
            m_lists.append(list);
            title->setText(sectorTitle(k));
        } else {
            list->hide();
            title->hide();
        }
    }
    const int w = 230 * n + 10;
    const int y = n == 1 ? 390 : 320;
    if (n == 1) {
        setMinimumHeight(420);
        setMaximumHeight(420);
        ui.groupBoxTimeAxisInterval->move(10, 310);
    } else {
        setMinimumHeight(351);
        setMaximumHeight(351);
        ui.groupBoxTimeAxisInterval->move(240, 240);
    }
    setMinimumWidth(w);
    setMaximumWidth(w);
    resizeWithinScreen(this, QSize(w, n == 1 ? 420 : 351));
    ui.pushButtonOK->move(int(w / 2.0 - 82.5), y);
    ui.pushButtonCancel->move(int(w / 2.0 + 7.5), y);

    (readBool(chartSettings, 6, true) ? ui.radioButtonStandard : ui.radioButtonNarrow)->setChecked(true);
    wireInterval(this, ui, quint16(readUInt(chartSettings, 9, 10)));

    m_texts = texts;
    m_colors = colors;
    m_visibles = visibles.mid(0, n);
    while (m_visibles.size() < n)
        m_visibles.append(QList<bool>());
    for (int i = 0; i < m_lists.size(); ++i)
        addChannelRows(m_lists.at(i), m_texts, m_colors, m_visibles.at(i), i, this,
                       &CManagerSettingsSingleTrends::slotCheckBoxClicked);

    ui.groupBoxAlignmentMarkers->hide();
    ui.groupBoxChartBackground->hide();
    ui.groupBoxOrientationMarkers->hide();
    ui.groupBoxLegendLocation->hide();
    ui.groupBoxOrientation->hide();
    ui.labelFontSize->hide();
    ui.spinBoxFontSize->hide();
    ui.checkBoxLegend->hide();

    connect(ui.pushButtonOK, &QPushButton::clicked, this, &CManagerSettingsSingleTrends::accept);
    connect(ui.pushButtonCancel, &QPushButton::clicked, this, &CManagerSettingsSingleTrends::reject);
}

CManagerSettingsSingleTrends::~CManagerSettingsSingleTrends()
{
    delete m_ui;
}

void CManagerSettingsSingleTrends::accept()
{
    TMapChartSettings settings;
    settings.insert(6, m_ui->radioButtonStandard->isChecked());
    settings.insert(9, m_ui->spinBoxTimeAxisInterval->value());
    emit signalSettingsChannelChart(m_visibles, settings);
    QDialog::accept();
}

void CManagerSettingsSingleTrends::slotCheckBoxClicked()
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const int sector = box->property(kSectorProperty).toInt();
    const int row = box->property(kRowProperty).toInt();
    if (sector < 0 || sector >= m_visibles.size())
        return;
    QList<bool> &flags = m_visibles[sector];
    while (flags.size() <= row)
        flags.append(false);
    flags[row] = box->isChecked();
}

void CManagerSettingsSingleTrends::slotSpinBoxTimeAxisIntervalChanged(int i)
{
    follow(m_ui->sliderTimeAxisInterval, i);
}

void CManagerSettingsSingleTrends::slotSliderTimeAxisIntervalChanged(int i)
{
    intervalSliderMoved(m_ui->spinBoxTimeAxisInterval, m_ui->sliderTimeAxisInterval, i);
}

void CManagerSettingsSingleTrends::slotSliderTimeAxisIntervalPressed()
{
    intervalSliderPressed(m_ui->spinBoxTimeAxisInterval, m_ui->sliderTimeAxisInterval);
}

void CManagerSettingsSingleTrends::slotSliderTimeAxisIntervalReleased()
{
    intervalSliderReleased(m_ui->spinBoxTimeAxisInterval, m_ui->sliderTimeAxisInterval);
}

} // namespace OXTGui
