/*
 * Builds and runs a dialog that edits the axis and line display settings of several channels, one
 * at a time. The form struct creates the widgets; the dialog class keeps the working data in the
 * channel combo box, where each row carries its whole record as Qt::UserRole data. Picking a
 * channel copies its record into the editors, and each editor handler reads the current record,
 * changes its own part and puts the record back. The caller fills the dialog with setChannels,
 * which also connects the handlers, and collects the edited records with channelsDisplayInfo. The
 * chosen tab is kept between runs in an ini file.
 */
#include "charts/channelsdisplaysettings.h"

#include <qwt_symbol.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace OXTGui {

namespace {

// Written by slotFinished and read by slotLoadSettings; changing either string makes tab choices
// already stored unreadable.
const char kTabsGroup[] = "Tabs";
const char kCurrentTabKey[] = "CurrentTab";

// Shared by every instance of the dialog in the process. While it is null, the colour button falls
// back to QColorDialog.
CFormChannelsDisplaySettings::ColorChooser g_colorChooser = nullptr;

// One entry of the point symbol list: a label still to be translated and the Qwt style that is
// stored in a channel's record.
struct SPointSymbol
{
    // QT_TRANSLATE_NOOP3 expands to a braced pair of text and disambiguation, so these two members
    // must stay together in this order for the table below to initialize.
    struct
    {
        const char *source;
        const char *comment;
    } text;
    // Kept as a plain int so that it can go into a QVariant and be found again with findData.
    int style;
};

// The macro marks the labels for translation without translating them; the constructor does that
// with QObject::tr, using the same context and disambiguation. The order here is not the order on
// screen, because the combo box is sorted afterwards, so a symbol is identified by its style and
// not by its position.
const SPointSymbol kPointSymbols[] = {
    {QT_TRANSLATE_NOOP3("QObject", "Ellipse", "CFormChannelsDisplaySettings"), QwtSymbol::Ellipse},
    {QT_TRANSLATE_NOOP3("QObject", "Rectangle", "CFormChannelsDisplaySettings"), QwtSymbol::Rect},
    {QT_TRANSLATE_NOOP3("QObject", "Diamond", "CFormChannelsDisplaySettings"), QwtSymbol::Diamond},
    {QT_TRANSLATE_NOOP3("QObject", "Triangle pointing upwards", "CFormChannelsDisplaySettings"), QwtSymbol::UTriangle},
    {QT_TRANSLATE_NOOP3("QObject", "Triangle pointing downwards", "CFormChannelsDisplaySettings"),
     QwtSymbol::DTriangle},
    {QT_TRANSLATE_NOOP3("QObject", "Triangle pointing left", "CFormChannelsDisplaySettings"), QwtSymbol::LTriangle},
    {QT_TRANSLATE_NOOP3("QObject", "Triangle pointing right", "CFormChannelsDisplaySettings"), QwtSymbol::RTriangle},
    {QT_TRANSLATE_NOOP3("QObject", "Cross", "CFormChannelsDisplaySettings"), QwtSymbol::Cross},
    {QT_TRANSLATE_NOOP3("QObject", "Diagonal cross", "CFormChannelsDisplaySettings"), QwtSymbol::XCross},
    {QT_TRANSLATE_NOOP3("QObject", "Horizontal line", "CFormChannelsDisplaySettings"), QwtSymbol::HLine},
    {QT_TRANSLATE_NOOP3("QObject", "Vertical line", "CFormChannelsDisplaySettings"), QwtSymbol::VLine},
    {QT_TRANSLATE_NOOP3("QObject", "Star 1", "CFormChannelsDisplaySettings"), QwtSymbol::Star1},
    {QT_TRANSLATE_NOOP3("QObject", "Star 2", "CFormChannelsDisplaySettings"), QwtSymbol::Star2},
    {QT_TRANSLATE_NOOP3("QObject", "Hexagon", "CFormChannelsDisplaySettings"), QwtSymbol::Hexagon},
};

using SChannelDisplayInfo = CFormChannelsDisplaySettings::SChannelDisplayInfo;

// Unpacks a record from a combo box row. Data of another kind, such as the invalid QVariant of the
// "No available channels" row, yields a default record instead of an error.
SChannelDisplayInfo recordOf(const QVariant &data)
{
    return data.canConvert<SChannelDisplayInfo>() ? data.value<SChannelDisplayInfo>() : SChannelDisplayInfo();
}

// The type is registered under its short and its namespace-qualified name, because Qt finds
// argument types by their spelling when a signal is delivered through a queued connection. The
// registration is a side effect of initializing these constants.
const int kMetaTypeId = qRegisterMetaType<SChannelDisplayInfo>("CFormChannelsDisplaySettings::SChannelDisplayInfo");
const int kQualifiedMetaTypeId =
    qRegisterMetaType<SChannelDisplayInfo>("OXTGui::CFormChannelsDisplaySettings::SChannelDisplayInfo");

// A labelled row of a form: the label is made here, the field is given.
void addRow(QFormLayout *layout, int row, QLabel *&label, const char *labelName, QWidget *field, const char *fieldName,
            QWidget *parent)
{
    // The label pointer is passed by reference so that the form member is set here; retranslateUi
    // later gives the label its text through that member.
    label = new QLabel(parent);
    label->setObjectName(QLatin1String(labelName));
    field->setObjectName(QLatin1String(fieldName));
    layout->setWidget(row, QFormLayout::LabelRole, label);
    layout->setWidget(row, QFormLayout::FieldRole, field);
}

} // namespace

// Builds the whole form in a fixed order: the tab widget must exist before the two tab builders
// add their pages to it, verticalLayout_2 before setupButtons appends to it, and every widget
// before the texts and the tab order are set.
void SChannelsDisplaySettingsForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("DialogChannelsDisplaySettings"));
    dialog->resize(400, 300);
    dialog->setMinimumSize(0, 271);
    // The width is left unlimited, 16777215 being Qt's largest widget size, while the height can
    // vary just between 271 and 300 pixels.
    dialog->setMaximumSize(16777215, 300);

    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    labelChannel = new QLabel(dialog);
    labelChannel->setObjectName(QStringLiteral("labelChannel"));
    comboBoxChannel = new QComboBox(dialog);
    comboBoxChannel->setObjectName(QStringLiteral("comboBoxChannel"));
    formLayout->setWidget(0, QFormLayout::LabelRole, labelChannel);
    formLayout->setWidget(0, QFormLayout::FieldRole, comboBoxChannel);
    verticalLayout_2->addLayout(formLayout);

    tabWidgetSettings = new QTabWidget(dialog);
    tabWidgetSettings->setObjectName(QStringLiteral("tabWidgetSettings"));
    tabWidgetSettings->setMaximumHeight(203);

    setupAxisTab();
    setupLineTab();
    verticalLayout_2->addWidget(tabWidgetSettings);
    setupButtons(dialog);

    retranslateUi(dialog);
    QObject::connect(pushButtonOK, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(pushButtonCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Starts on the Line tab, which was added second. slotLoadSettings can replace this choice
    // later.
    tabWidgetSettings->setCurrentIndex(1);
    setTabOrders();
}

// Builds the page with the value range and tick counts. The page has no parent at first; addTab
// hands it to the tab widget, which then owns it together with the editors created on it.
void SChannelsDisplaySettingsForm::setupAxisTab()
{
    tabAxis = new QWidget;
    tabAxis->setObjectName(QStringLiteral("tabAxis"));
    verticalLayout = new QVBoxLayout(tabAxis);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    checkBoxAutomaticAdjustment = new QCheckBox(tabAxis);
    checkBoxAutomaticAdjustment->setObjectName(QStringLiteral("checkBoxAutomaticAdjustment"));
    verticalLayout->addWidget(checkBoxAutomaticAdjustment);
    formLayout_2 = new QFormLayout;
    formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    doubleSpinBoxMaximum = new QDoubleSpinBox(tabAxis);
    // Both limits start with the same wide range. When a channel is shown, the range of each is
    // narrowed by one step so that the maximum can stay above the minimum.
    doubleSpinBoxMaximum->setRange(-1000000, 1000000);
    addRow(formLayout_2, 0, labelMaximum, "labelMaximum", doubleSpinBoxMaximum, "doubleSpinBoxMaximum", tabAxis);
    doubleSpinBoxMinimum = new QDoubleSpinBox(tabAxis);
    doubleSpinBoxMinimum->setRange(-1000000, 1000000);
    addRow(formLayout_2, 1, labelMinimum, "labelMinimum", doubleSpinBoxMinimum, "doubleSpinBoxMinimum", tabAxis);
    spinBoxMajorTicksCount = new QSpinBox(tabAxis);
    // At least two major ticks are required, while medium and minor ticks may be zero. Counts up
    // to 20 fit the quint8 casts made by the handlers.
    spinBoxMajorTicksCount->setRange(2, 20);
    addRow(formLayout_2, 2, labelMajorTicksCount, "labelMajorTicksCount", spinBoxMajorTicksCount,
           "spinBoxMajorTicksCount", tabAxis);
    spinBoxMediumTicksCount = new QSpinBox(tabAxis);
    spinBoxMediumTicksCount->setRange(0, 20);
    addRow(formLayout_2, 3, labelMediumTicksCount, "labelMediumTicksCount", spinBoxMediumTicksCount,
           "spinBoxMediumTicksCount", tabAxis);
    spinBoxMinorTicksCount = new QSpinBox(tabAxis);
    spinBoxMinorTicksCount->setRange(0, 20);
    addRow(formLayout_2, 4, labelMinorTicksCount, "labelMinorTicksCount", spinBoxMinorTicksCount,
           "spinBoxMinorTicksCount", tabAxis);
    verticalLayout->addLayout(formLayout_2);
    // The title stays empty until retranslateUi finds the page by indexOf and names it.
    tabWidgetSettings->addTab(tabAxis, QString());
}

// Builds the page with colour, thickness, transparency and point symbol. The layout rows are
// numbered explicitly and row 3 is unused, so a new row needs a free number here.
void SChannelsDisplaySettingsForm::setupLineTab()
{
    tabLine = new QWidget;
    tabLine->setObjectName(QStringLiteral("tabLine"));
    formLayout_3 = new QFormLayout(tabLine);
    formLayout_3->setObjectName(QStringLiteral("formLayout_3"));
    labelColor = new QLabel(tabLine);
    labelColor->setObjectName(QStringLiteral("labelColor"));
    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    lineEditLineColor = new QLineEdit(tabLine);
    lineEditLineColor->setObjectName(QStringLiteral("lineEditLineColor"));
    // This field shows the colour as its background, painted by showLineColor, and holds no text
    // to edit; the colour is changed through the button beside it.
    lineEditLineColor->setReadOnly(true);
    pushButtonSelectColor = new QPushButton(tabLine);
    pushButtonSelectColor->setObjectName(QStringLiteral("pushButtonSelectColor"));
    // Enter in an editor never opens the colour dialog; it means OK.
    pushButtonSelectColor->setAutoDefault(false);
    horizontalLayout_2->addWidget(lineEditLineColor);
    horizontalLayout_2->addWidget(pushButtonSelectColor);
    formLayout_3->setWidget(0, QFormLayout::LabelRole, labelColor);
    formLayout_3->setLayout(0, QFormLayout::FieldRole, horizontalLayout_2);
    spinBoxThickness = new QSpinBox(tabLine);
    spinBoxThickness->setRange(1, 5);
    addRow(formLayout_3, 1, labelThickness, "labelThickness", spinBoxThickness, "spinBoxThickness", tabLine);
    spinBoxTransparency = new QSpinBox(tabLine);
    // Covers the full alpha range of a QColor, since the handler passes the number on as the
    // alpha. The starting value set next is replaced when a channel is shown.
    spinBoxTransparency->setRange(0, 255);
    spinBoxTransparency->setValue(252);
    addRow(formLayout_3, 2, label, "label", spinBoxTransparency, "spinBoxTransparency", tabLine);
    checkBoxShowLinePoints = new QCheckBox(tabLine);
    checkBoxShowLinePoints->setObjectName(QStringLiteral("checkBoxShowLinePoints"));
    formLayout_3->setWidget(4, QFormLayout::SpanningRole, checkBoxShowLinePoints);
    comboBoxPointSymbol = new QComboBox(tabLine);
    addRow(formLayout_3, 5, labelPointSymbol, "labelPointSymbol", comboBoxPointSymbol, "comboBoxPointSymbol",
           tabLine);
    spinBoxPointSymbolSize = new QSpinBox(tabLine);
    spinBoxPointSymbolSize->setRange(1, 10);
    addRow(formLayout_3, 6, labelPointSymbolSize, "labelPointSymbolSize", spinBoxPointSymbolSize,
           "spinBoxPointSymbolSize", tabLine);
    tabWidgetSettings->addTab(tabLine, QString());
}

// Appends the button row below the tabs. The expanding spacer takes up the free width and so
// pushes both buttons to the right.
void SChannelsDisplaySettingsForm::setupButtons(QDialog *dialog)
{
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButtonOK = new QPushButton(dialog);
    pushButtonOK->setObjectName(QStringLiteral("pushButtonOK"));
    pushButtonCancel = new QPushButton(dialog);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    pushButtonOK->setDefault(true);
    horizontalLayout->addWidget(pushButtonOK);
    horizontalLayout->addWidget(pushButtonCancel);
    verticalLayout_2->addLayout(horizontalLayout);
}

// Chains the focus order pair by pair, each call placing its second widget after its first, so a
// new editor has to be spliced into two neighbouring calls. Qt requires both widgets of a pair to
// be in the same window, so this must run after the tab pages have been added.
void SChannelsDisplaySettingsForm::setTabOrders()
{
    QWidget::setTabOrder(comboBoxChannel, tabWidgetSettings);
    QWidget::setTabOrder(tabWidgetSettings, checkBoxAutomaticAdjustment);
    QWidget::setTabOrder(checkBoxAutomaticAdjustment, doubleSpinBoxMaximum);
    QWidget::setTabOrder(doubleSpinBoxMaximum, doubleSpinBoxMinimum);
    QWidget::setTabOrder(doubleSpinBoxMinimum, spinBoxMajorTicksCount);
    QWidget::setTabOrder(spinBoxMajorTicksCount, spinBoxMediumTicksCount);
    QWidget::setTabOrder(spinBoxMediumTicksCount, spinBoxMinorTicksCount);
    QWidget::setTabOrder(spinBoxMinorTicksCount, lineEditLineColor);
    QWidget::setTabOrder(lineEditLineColor, pushButtonSelectColor);
    QWidget::setTabOrder(pushButtonSelectColor, spinBoxThickness);
    QWidget::setTabOrder(spinBoxThickness, checkBoxShowLinePoints);
    QWidget::setTabOrder(checkBoxShowLinePoints, comboBoxPointSymbol);
    QWidget::setTabOrder(comboBoxPointSymbol, spinBoxPointSymbolSize);
    QWidget::setTabOrder(spinBoxPointSymbolSize, pushButtonOK);
    QWidget::setTabOrder(pushButtonOK, pushButtonCancel);
}

// Sets all fixed texts in one place. It needs both pages already in the tab widget, because their
// titles are set through indexOf. These texts use the DialogChannelsDisplaySettings context,
// unlike the symbol names and the colour dialog title, which use QObject.
void SChannelsDisplaySettingsForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("DialogChannelsDisplaySettings", "Display settings of channels"));
    labelChannel->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Channel:"));
    checkBoxAutomaticAdjustment->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Automatic adjustment"));
    labelMaximum->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Maximum:"));
    labelMinimum->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Minimum:"));
    labelMajorTicksCount->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Major ticks count:"));
    labelMediumTicksCount->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Medium ticks count:"));
    labelMinorTicksCount->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Minor ticks count:"));
    tabWidgetSettings->setTabText(tabWidgetSettings->indexOf(tabAxis), QCoreApplication::translate("DialogChannelsDisplaySettings", "Axis"));
    labelColor->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Color:"));
    pushButtonSelectColor->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Select color..."));
    labelThickness->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Thickness:"));
    label->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Transparency:"));
    checkBoxShowLinePoints->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Show line points"));
    labelPointSymbol->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Point symbol:"));
    labelPointSymbolSize->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Point symbol size:"));
    tabWidgetSettings->setTabText(tabWidgetSettings->indexOf(tabLine), QCoreApplication::translate("DialogChannelsDisplaySettings", "Line"));
    pushButtonOK->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "OK"));
    pushButtonCancel->setText(QCoreApplication::translate("DialogChannelsDisplaySettings", "Cancel"));
}

// Leaves the dialog in its empty state: a single placeholder row, both pages and OK disabled, and
// no editor handler connected. setChannels ends this state.
CFormChannelsDisplaySettings::CFormChannelsDisplaySettings(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_ui(new SChannelsDisplaySettingsForm)
{
    Q_UNUSED(kMetaTypeId)
    Q_UNUSED(kQualifiedMetaTypeId)
    m_ui->setupUi(this);
    for (const SPointSymbol &symbol : kPointSymbols)
        m_ui->comboBoxPointSymbol->addItem(QObject::tr(symbol.text.source, symbol.text.comment), symbol.style);
    // Sorts by the translated text, so the row numbers depend on the language. The style travels
    // with its row as item data, which keeps the lookup by style valid.
    m_ui->comboBoxPointSymbol->model()->sort(0, Qt::AscendingOrder);
    // The invalid QVariant means there is no record behind this row; asking for the records at
    // this point returns one default record under key 0.
    m_ui->comboBoxChannel->addItem(QObject::tr("No available channels", "CFormChannelsDisplaySettings"), QVariant());
    m_ui->tabAxis->setEnabled(false);
    m_ui->tabLine->setEnabled(false);
    m_ui->pushButtonOK->setEnabled(false);
}

CFormChannelsDisplaySettings::~CFormChannelsDisplaySettings()
{
    // Frees just the struct of pointers. The widgets are children of the dialog and are destroyed
    // with it.
    delete m_ui;
}

// Replaces the colour picker for all instances; passing null brings QColorDialog back. The chooser
// gets the current colour, the parent and the title, and returns an invalid colour to mean that
// nothing was chosen.
void CFormChannelsDisplaySettings::setColorChooser(ColorChooser chooser)
{
    g_colorChooser = chooser;
}

QString CFormChannelsDisplaySettings::formName() const
{
    return QStringLiteral("FormChannelsDisplaySettings");
}

// Fills the dialog with copies of the channels' records and shows the one at position current. An
// empty list or a position outside the list is ignored and leaves the dialog as it was.
void CFormChannelsDisplaySettings::setChannels(const QList<SChannelDisplayInfo> &channels, int current)
{
    if (channels.isEmpty() || current < 0 || current >= channels.size())
        return;
    m_ui->comboBoxChannel->clear();
    m_ui->tabAxis->setEnabled(true);
    m_ui->tabLine->setEnabled(true);
    m_ui->pushButtonOK->setEnabled(true);
    for (const SChannelDisplayInfo &record : channels) {
        m_ui->comboBoxChannel->addItem(record.title);
        // The whole record is kept as row data and serves as the working copy that the handlers
        // change, so the caller's list is not touched by edits.
        m_ui->comboBoxChannel->setItemData(m_ui->comboBoxChannel->count() - 1, QVariant::fromValue(record),
                                           Qt::UserRole);
    }
    m_ui->comboBoxChannel->setCurrentIndex(current);
    // On the first call no handler is connected yet, so filling the box triggers nothing and the
    // record has to be shown by hand. As m_editorsConnected is still false, this first display
    // does not write back: a thickness of 9 shows as 5, the editor's limit, but stays 9 in the
    // record for now.
    slotComboBoxChannelCurrentIndexChanged(m_ui->comboBoxChannel->currentIndex());
    connectEditors();
}

// Connects the editors once. Without the guard, a second setChannels would connect each handler
// again and run it twice per change. The flag also tells the channel handler that it may write
// adjusted values back.
void CFormChannelsDisplaySettings::connectEditors()
{
    if (m_editorsConnected)
        return;
    m_editorsConnected = true;
    const auto *ui = m_ui;
    connect(ui->checkBoxAutomaticAdjustment, &QCheckBox::stateChanged, this,
            &CFormChannelsDisplaySettings::slotCheckBoxAutomaticAdjustmentStateChanged);
    connect(ui->comboBoxChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormChannelsDisplaySettings::slotComboBoxChannelCurrentIndexChanged);
    connect(ui->doubleSpinBoxMaximum, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotDoubleSpinBoxMaximumValueChanged);
    connect(ui->doubleSpinBoxMinimum, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotDoubleSpinBoxMinimumValueChanged);
    connect(ui->spinBoxMajorTicksCount, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotSpinBoxMajorTicksCountValueChanged);
    connect(ui->spinBoxMediumTicksCount, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotSpinBoxMediumTicksCountValueChanged);
    connect(ui->spinBoxMinorTicksCount, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotSpinBoxMinorTicksCountValueChanged);
    connect(ui->spinBoxThickness, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotSpinBoxThicknessValueChanged);
    connect(ui->pushButtonSelectColor, &QPushButton::clicked, this,
            &CFormChannelsDisplaySettings::slotPushButtonSelectColorClicked);
    connect(ui->checkBoxShowLinePoints, &QCheckBox::stateChanged, this,
            &CFormChannelsDisplaySettings::slotCheckBoxShowLinePointsStateChanged);
    connect(ui->comboBoxPointSymbol, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormChannelsDisplaySettings::slotComboBoxPointSymbolCurrentIndexChanged);
    connect(ui->spinBoxPointSymbolSize, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotSpinBoxPoinSymbolSizeValueChanged);
    connect(ui->spinBoxTransparency, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CFormChannelsDisplaySettings::slotSpinBoxColorTransparencyValueChanged);
}

// Returns the records as edited so far, keyed by their row in the channel box. Keys follow the
// present rows, so after a channel is removed from or inserted in the middle, the later ones
// shift.
QMap<int, SChannelDisplayInfo> CFormChannelsDisplaySettings::channelsDisplayInfo() const
{
    QMap<int, SChannelDisplayInfo> result;
    for (int i = 0; i < m_ui->comboBoxChannel->count(); ++i)
        result.insert(i, recordOf(m_ui->comboBoxChannel->itemData(i, Qt::UserRole)));
    return result;
}

// Returns a copy, so a change takes effect just when it is passed to storeCurrentRecord. With no
// row selected it returns a default record.
SChannelDisplayInfo CFormChannelsDisplaySettings::currentRecord() const
{
    const int index = m_ui->comboBoxChannel->currentIndex();
    return index < 0 ? SChannelDisplayInfo() : recordOf(m_ui->comboBoxChannel->itemData(index, Qt::UserRole));
}

// Replaces the data of the selected row and does nothing if there is none. Setting item data does
// not emit currentIndexChanged, so storing from a handler does not reload the editors.
void CFormChannelsDisplaySettings::storeCurrentRecord(const SChannelDisplayInfo &record)
{
    const int index = m_ui->comboBoxChannel->currentIndex();
    if (index >= 0)
        m_ui->comboBoxChannel->setItemData(index, QVariant::fromValue(record), Qt::UserRole);
}

void CFormChannelsDisplaySettings::showLineColor(const QColor &color)
{
    QPalette palette = m_ui->lineEditLineColor->palette();
    // Base is the palette role that a line edit uses for its background.
    palette.setColor(QPalette::Base, color);
    m_ui->lineEditLineColor->setPalette(palette);
}

// Shows the record of the newly selected channel in all editors, then stores back what the editors
// made of it.
void CFormChannelsDisplaySettings::slotComboBoxChannelCurrentIndexChanged(int index)
{
    // An index of -1 means the box has become empty, for instance after the last channel was
    // removed; with nothing left to edit, the dialog closes as if cancelled.
    if (index < 0) {
        reject();
        return;
    }
    const SChannelDisplayInfo record = recordOf(m_ui->comboBoxChannel->itemData(index, Qt::UserRole));
    auto *ui = m_ui;
    {
        // The editors show the record whole before any of them stores back,
        // so that no value of the channel shown before leaks into this one.
        const QSignalBlocker b1(ui->checkBoxAutomaticAdjustment), b2(ui->doubleSpinBoxMaximum),
            b3(ui->doubleSpinBoxMinimum), b4(ui->spinBoxMajorTicksCount), b5(ui->spinBoxMediumTicksCount),
            b6(ui->spinBoxMinorTicksCount), b7(ui->spinBoxThickness), b8(ui->checkBoxShowLinePoints),
            b9(ui->comboBoxPointSymbol), b10(ui->spinBoxPointSymbolSize), b11(ui->spinBoxTransparency);
        ui->checkBoxAutomaticAdjustment->setChecked(record.automaticAdjustment);
        // The step is one unit of the last shown decimal: precision 2 gives 0.01. The maximum may
        // then go down to -999999.99 and the minimum up to 999999.99, which leaves room for one
        // step between them at either end of the range.
        const double step = std::pow(10.0, -record.precision);
        // Decimals come first because the spin box rounds its limits and value to them. Set later,
        // a limit of -999999.999 would already have been rounded to -1000000.00 by a box still at
        // two decimals.
        ui->doubleSpinBoxMaximum->setDecimals(record.precision);
        ui->doubleSpinBoxMaximum->setSingleStep(step);
        ui->doubleSpinBoxMaximum->setMinimum(step - 1000000);
        ui->doubleSpinBoxMaximum->setValue(record.maximum);
        ui->doubleSpinBoxMaximum->setEnabled(!ui->checkBoxAutomaticAdjustment->isChecked());
        ui->doubleSpinBoxMinimum->setDecimals(record.precision);
        ui->doubleSpinBoxMinimum->setSingleStep(step);
        ui->doubleSpinBoxMinimum->setMaximum(1000000 - step);
        ui->doubleSpinBoxMinimum->setValue(record.minimum);
        ui->doubleSpinBoxMinimum->setEnabled(!ui->checkBoxAutomaticAdjustment->isChecked());
        ui->spinBoxMajorTicksCount->setValue(record.majorTicksCount);
        ui->spinBoxMediumTicksCount->setValue(record.mediumTicksCount);
        ui->spinBoxMinorTicksCount->setValue(record.minorTicksCount);
        ui->spinBoxThickness->setValue(record.thickness);
        showLineColor(record.color);
        ui->checkBoxShowLinePoints->setChecked(record.showLinePoints);
        // A style that is not in the list leaves the selection as it was. The record still keeps
        // its own style, since pointSymbol is not among the fields stored back below.
        const int symbol = ui->comboBoxPointSymbol->findData(record.pointSymbol, Qt::UserRole);
        if (symbol >= 0)
            ui->comboBoxPointSymbol->setCurrentIndex(symbol);
        ui->comboBoxPointSymbol->setEnabled(ui->checkBoxShowLinePoints->isChecked());
        ui->spinBoxPointSymbolSize->setEnabled(ui->checkBoxShowLinePoints->isChecked());
        ui->spinBoxPointSymbolSize->setValue(record.pointSymbolSize);
        ui->spinBoxTransparency->setValue(record.transparency);
    }
    // Skipped during the first display, which setChannels runs before connecting the handlers.
    if (!m_editorsConnected)
        return;
    // What the editors took from the record, stored back as their own
    // handlers would (clamped to the editors' ranges, ticks at least 2).
    SChannelDisplayInfo shown = record;
    shown.majorTicksCount = quint8(ui->spinBoxMajorTicksCount->value());
    shown.mediumTicksCount = quint8(ui->spinBoxMediumTicksCount->value());
    shown.minorTicksCount = quint8(ui->spinBoxMinorTicksCount->value());
    shown.thickness = quint8(ui->spinBoxThickness->value());
    shown.pointSymbolSize = quint8(ui->spinBoxPointSymbolSize->value());
    // The limits come back rounded to the channel's precision: with precision 1, a maximum of 2.34
    // is stored as 2.3.
    shown.maximum = ui->doubleSpinBoxMaximum->value();
    shown.minimum = ui->doubleSpinBoxMinimum->value();
    storeCurrentRecord(shown);
}

// Fixed limits can be edited just while automatic adjustment is off. Their values stay in the
// record either way and reappear when it is switched off again.
void CFormChannelsDisplaySettings::slotCheckBoxAutomaticAdjustmentStateChanged(int state)
{
    SChannelDisplayInfo record = currentRecord();
    record.automaticAdjustment = state == Qt::Checked;
    m_ui->doubleSpinBoxMaximum->setEnabled(!record.automaticAdjustment);
    m_ui->doubleSpinBoxMinimum->setEnabled(!record.automaticAdjustment);
    storeCurrentRecord(record);
}

// Keeps the minimum below the maximum by pushing it down when the new maximum reaches or passes
// it.
void CFormChannelsDisplaySettings::slotDoubleSpinBoxMaximumValueChanged(double d)
{
    SChannelDisplayInfo record = currentRecord();
    const double s = std::pow(10.0, record.precision);
    QDoubleSpinBox *minimum = m_ui->doubleSpinBoxMinimum;
    // Both values are compared as whole numbers of steps, so binary rounding errors cannot make
    // equal limits look different. With precision 2, a maximum of 1.00 against a minimum of 1.00
    // compares 100 with 100, and the minimum moves to 0.99.
    if (qRound64(d * s) <= qRound64(minimum->value() * s)) {
        // Blocked so that moving the minimum does not run its own handler, which works on the
        // maximum in turn. For that reason both limits are stored here.
        const QSignalBlocker blocker(minimum);
        minimum->setValue(d - std::pow(10.0, -minimum->decimals()));
    }
    record.maximum = d;
    record.minimum = minimum->value();
    storeCurrentRecord(record);
}

// The mirror case: a minimum that reaches the maximum pushes it up by one step. With precision 1
// and both at 5.0, the maximum becomes 5.1. The signal is blocked and both limits are stored, as
// in the handler for the maximum.
void CFormChannelsDisplaySettings::slotDoubleSpinBoxMinimumValueChanged(double d)
{
    SChannelDisplayInfo record = currentRecord();
    const double s = std::pow(10.0, record.precision);
    QDoubleSpinBox *maximum = m_ui->doubleSpinBoxMaximum;
    if (qRound64(d * s) >= qRound64(maximum->value() * s)) {
        const QSignalBlocker blocker(maximum);
        maximum->setValue(d + std::pow(10.0, -maximum->decimals()));
    }
    record.minimum = d;
    record.maximum = maximum->value();
    storeCurrentRecord(record);
}

void CFormChannelsDisplaySettings::slotSpinBoxMajorTicksCountValueChanged(int i)
{
    SChannelDisplayInfo record = currentRecord();
    // Repeats the lower bound of the spin box, so the record holds at least two major ticks even
    // if that range is changed.
    record.majorTicksCount = quint8(std::max(i, 2));
    storeCurrentRecord(record);
}

void CFormChannelsDisplaySettings::slotSpinBoxMediumTicksCountValueChanged(int i)
{
    SChannelDisplayInfo record = currentRecord();
    record.mediumTicksCount = quint8(i);
    storeCurrentRecord(record);
}

void CFormChannelsDisplaySettings::slotSpinBoxMinorTicksCountValueChanged(int i)
{
    SChannelDisplayInfo record = currentRecord();
    record.minorTicksCount = quint8(i);
    storeCurrentRecord(record);
}

void CFormChannelsDisplaySettings::slotSpinBoxThicknessValueChanged(int i)
{
    SChannelDisplayInfo record = currentRecord();
    record.thickness = quint8(i);
    storeCurrentRecord(record);
}

// Opens the installed chooser, or QColorDialog if there is none, starting from the channel's
// present colour.
void CFormChannelsDisplaySettings::slotPushButtonSelectColorClicked(bool)
{
    SChannelDisplayInfo record = currentRecord();
    const QString title = QObject::tr("Select color", "CFormChannelsDisplaySettings");
    const QColor chosen = g_colorChooser ? g_colorChooser(record.color, this, title)
                                         : QColorDialog::getColor(record.color, this, title);
    // Cancelling yields an invalid colour, and the record then stays unchanged.
    if (!chosen.isValid())
        return;
    record.color = chosen;
    showLineColor(chosen);
    storeCurrentRecord(record);
}

// Symbol and size matter just when points are drawn, so their editors follow the check box; the
// stored symbol and size are kept while points are off.
void CFormChannelsDisplaySettings::slotCheckBoxShowLinePointsStateChanged(int state)
{
    SChannelDisplayInfo record = currentRecord();
    record.showLinePoints = state == Qt::Checked;
    m_ui->comboBoxPointSymbol->setEnabled(record.showLinePoints);
    m_ui->spinBoxPointSymbolSize->setEnabled(record.showLinePoints);
    storeCurrentRecord(record);
}

void CFormChannelsDisplaySettings::slotComboBoxPointSymbolCurrentIndexChanged(int index)
{
    SChannelDisplayInfo record = currentRecord();
    // Reads the style from the row's data, because the row number depends on the sorted,
    // translated names.
    record.pointSymbol = m_ui->comboBoxPointSymbol->itemData(index, Qt::UserRole).toInt();
    storeCurrentRecord(record);
}

void CFormChannelsDisplaySettings::slotSpinBoxPoinSymbolSizeValueChanged(int i)
{
    SChannelDisplayInfo record = currentRecord();
    record.pointSymbolSize = quint8(i);
    storeCurrentRecord(record);
}

// The number becomes the alpha of the colour, so 255 is opaque and 0 fully transparent. It is
// stored twice, in the transparency field and inside the colour, and both are set together here.
void CFormChannelsDisplaySettings::slotSpinBoxColorTransparencyValueChanged(int i)
{
    SChannelDisplayInfo record = currentRecord();
    record.transparency = quint8(i);
    record.color.setAlpha(i);
    showLineColor(record.color);
    storeCurrentRecord(record);
}

// Drops the row and with it the channel's edited record; an index outside the list is ignored. If
// the selected row goes, the box selects another one and its record is shown, and removing the
// last one closes the dialog through the channel handler.
void CFormChannelsDisplaySettings::slotDeletedChannel(int index)
{
    if (index >= 0 && index < m_ui->comboBoxChannel->count())
        m_ui->comboBoxChannel->removeItem(index);
}

// The record is placed under Qt::UserRole, insertItem's default role for user data, where the
// other methods look for it. Qt limits the position: too large an index appends, a negative one
// puts the channel first.
void CFormChannelsDisplaySettings::slotAddedChannel(int index, SChannelDisplayInfo channelDisplayInfo)
{
    m_ui->comboBoxChannel->insertItem(index, channelDisplayInfo.title, QVariant::fromValue(channelDisplayInfo));
}

// Restores the tab chosen last time, after the base class has loaded its own settings.
void CFormChannelsDisplaySettings::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kTabsGroup));
    bool ok = false;
    // A missing key gives 0, so a first run ends up on the Axis tab. A value that is not a number
    // clears ok, and like an index outside the tabs it leaves the present tab selected.
    const int tab = settings.value(QLatin1String(kCurrentTabKey), 0).toInt(&ok);
    settings.endGroup();
    if (ok && tab >= 0 && tab < m_ui->tabWidgetSettings->count())
        m_ui->tabWidgetSettings->setCurrentIndex(tab);
}

// Stores the current tab for the next slotLoadSettings, after the base class has done its own
// work. It uses the same path, group and key as the reading side, and the three must stay in step.
void CFormChannelsDisplaySettings::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kTabsGroup));
    settings.setValue(QLatin1String(kCurrentTabKey), m_ui->tabWidgetSettings->currentIndex());
    settings.endGroup();
}

} // namespace OXTGui
