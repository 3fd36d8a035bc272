/*
 * Builds the report dialog by hand, keeps its choices in an INI file and drives one QPrinter that
 * the preview, the paper print and the PDF export share. Orientation and resolution reach the
 * printer and repaint the preview at once, while table, axis and channel choices wait for Apply.
 * The preview widget emits paintRequested both when it refreshes and when it prints, and
 * slotRender answers it, so screen and output come from the same painting code. However the dialog
 * is closed, its finished signal stores the settings.
 */
#include "charts/managerprintdialog.h"

#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "platform/folders.h"
#include "widgets/screenfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace OXTGui {

namespace {

// Has to equal the context written in the QT_TRANSLATE_NOOP marks below; otherwise the lookup
// misses and the source text is shown. It also serves as the dialog's object name.
const char kFormContext[] = "CManagerPrintDialog";
// Dynamic property that ties a channel check box to its position in selectedChannels.
const char kChannelIndex[] = "reportChannelIndex";

// Translates at run time. The literals arrive here through variables, which the translation tools
// cannot follow, so callers mark them with QT_TRANSLATE_NOOP.
QString formText(const char *text)
{
    return QCoreApplication::translate(kFormContext, text);
}


// Creates a widget that its Qt parent owns and deletes. T appears only in the result, so callers
// have to spell it out.
template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The title is passed untranslated, because formText looks it up here.
QGroupBox *box(QWidget *parent, const char *name, const char *title)
{
    auto *group = named<QGroupBox>(parent, name);
    group->setTitle(formText(title));
    return group;
}

// Works for whatever type has setText, so labels, check boxes and radio buttons are made with it
// as well as push buttons.
template <typename T>
T *button(QWidget *parent, const char *name, const char *text)
{
    auto *widget = named<T>(parent, name);
    widget->setText(formText(text));
    return widget;
}

// A stored flag, applied only when it converts.
void readFlag(QSettings &settings, const char *key, bool &flag)
{
    // INI values come back as strings, and QVariant reads an empty string, "0" or "false" as false
    // and other text as true. A missing key leaves flag at the caller's default.
    const QVariant value = settings.value(QLatin1String(key));
    if (value.isValid() && value.canConvert<bool>())
        flag = value.toBool();
}

} // namespace

// Creates the widgets first and the outer layouts last, since the layouts need the pointers that
// setupLocationBox and setupSettingsBox fill in. Lists and stored values are added later by the
// dialog's constructor.
void SPrintDialogForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QLatin1String(kFormContext));
    dialog->setWindowTitle(formText("Print"));
    resizeWithinScreen(dialog, QSize(780, 650));
    setMinimumSizeWithinScreen(dialog, QSize(763, 590));
    // The maximum equals the requested starting size, so the user can shrink the dialog a little
    // but not enlarge it beyond 780 by 650.
    dialog->setMaximumSize(780, 650);

    groupBoxPreview = box(dialog, "groupBoxPreview", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Preview"));
    groupBoxPreview->setMinimumSize(380, 300);
    // Left empty on purpose: createPreview fetches this layout from the box and puts the preview
    // into it. Without it, layout() would return null there.
    new QVBoxLayout(groupBoxPreview);

    setupLocationBox(dialog);
    setupSettingsBox(dialog);

    comboBoxSizePreview = named<QComboBox>(dialog, "comboBoxSizePreview");
    pushButtonCancel = button<QPushButton>(dialog, "pushButtonCancel", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Cancel"));
    pushButtonNext = button<QPushButton>(dialog, "pushButtonNext", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Print"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in
    // another field could then trigger Cancel or Print.
    pushButtonCancel->setAutoDefault(false);
    pushButtonNext->setAutoDefault(false);

    auto *side = new QVBoxLayout;
    side->addWidget(groupBoxLocation);
    // The stretch factors give spare height to the settings box here and spare width to the
    // preview below.
    side->addWidget(groupBoxSettings, 1);
    auto *top = new QHBoxLayout;
    top->addWidget(groupBoxPreview, 1);
    top->addLayout(side);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(comboBoxSizePreview);
    bottom->addStretch(1);
    bottom->addWidget(pushButtonCancel);
    bottom->addWidget(pushButtonNext);
    auto *main = new QVBoxLayout(dialog);
    main->addLayout(top, 1);
    main->addLayout(bottom);
}

// Orientation and resolution of the pages, and the PDF button.
void SPrintDialogForm::setupLocationBox(QDialog *dialog)
{
    groupBoxLocation = box(dialog, "groupBoxLocation", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Location"));
    label_5 = button<QLabel>(groupBoxLocation, "label_5", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Orientation:"));
    comboBoxOrientation = named<QComboBox>(groupBoxLocation, "comboBoxOrientation");
    label_4 = button<QLabel>(groupBoxLocation, "label_4",
                             QT_TRANSLATE_NOOP("CManagerPrintDialog", "Image resolution (dpi):"));
    spinBoxImageResolution = named<QSpinBox>(groupBoxLocation, "spinBoxImageResolution");
    // The range must come before the value: a fresh spin box stops at 99 and would cut 300 down to
    // that.
    spinBoxImageResolution->setRange(100, 500);
    spinBoxImageResolution->setSingleStep(50);
    spinBoxImageResolution->setValue(300);
    pushButtonLoadToPdf = button<QPushButton>(groupBoxLocation, "pushButtonLoadToPdf",
                                              QT_TRANSLATE_NOOP("CManagerPrintDialog", "Save to pdf"));
    auto *location = new QGridLayout(groupBoxLocation);
    location->addWidget(label_5, 0, 0);
    location->addWidget(comboBoxOrientation, 0, 1);
    location->addWidget(label_4, 1, 0);
    location->addWidget(spinBoxImageResolution, 1, 1);
    // Row 2, spanning one row and both columns.
    location->addWidget(pushButtonLoadToPdf, 2, 0, 1, 2);
}

// The channels, tables and axes the print shows.
void SPrintDialogForm::setupSettingsBox(QDialog *dialog)
{
    groupBoxSettings = box(dialog, "groupBoxSettings", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Settings"));
    groupBoxSettings->setMinimumHeight(381);
    groupBoxChannels = box(groupBoxSettings, "groupBoxChannels", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Channels"));
    listWidgetChannels = named<QListWidget>(groupBoxChannels, "listWidgetChannels");
    // A longer channel list scrolls instead of pushing the boxes below it down.
    listWidgetChannels->setMaximumHeight(100);
    (new QVBoxLayout(groupBoxChannels))->addWidget(listWidgetChannels);

    groupBoxTables = box(groupBoxSettings, "groupBoxTables", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Tabular data"));
    checkBoxTime = button<QCheckBox>(groupBoxTables, "checkBoxTime", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Time"));
    checkBoxWorks = button<QCheckBox>(groupBoxTables, "checkBoxWorks", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Works"));
    checkBoxEvents =
        button<QCheckBox>(groupBoxTables, "checkBoxEvents", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Events"));
    checkBoxAnalysis =
        button<QCheckBox>(groupBoxTables, "checkBoxAnalysis", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Analysis"));
    auto *tables = new QGridLayout(groupBoxTables);
    tables->addWidget(checkBoxTime, 0, 0);
    tables->addWidget(checkBoxWorks, 0, 1);
    tables->addWidget(checkBoxEvents, 1, 0);
    tables->addWidget(checkBoxAnalysis, 1, 1);

    checkBoxOnePage = button<QCheckBox>(groupBoxSettings, "checkBoxOnePage",
                                        QT_TRANSLATE_NOOP("CManagerPrintDialog", "Tabular data on one page"));
    checkBoxDifferentChannels =
        button<QCheckBox>(groupBoxSettings, "checkBoxDifferentChannels",
                          QT_TRANSLATE_NOOP("CManagerPrintDialog", "All channels on different graphic"));
    groupBoxAxisColor = box(groupBoxSettings, "groupBoxAxisColor", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Axis color"));
    radioButtonTransparentAxis = button<QRadioButton>(groupBoxAxisColor, "radioButtonTransparentAxis",
                                                      QT_TRANSLATE_NOOP("CManagerPrintDialog", "Transparent axes"));
    // The two radio buttons share a parent, which makes them exclusive, so one is checked from the
    // start. loadSettings may move the choice.
    radioButtonTransparentAxis->setChecked(true);
    radioButtonPaintedAxis = button<QRadioButton>(groupBoxAxisColor, "radioButtonPaintedAxis",
                                                  QT_TRANSLATE_NOOP("CManagerPrintDialog", "Painted axis"));
    auto *axisColor = new QVBoxLayout(groupBoxAxisColor);
    axisColor->addWidget(radioButtonTransparentAxis);
    axisColor->addWidget(radioButtonPaintedAxis);
    pushButtonApply = button<QPushButton>(groupBoxSettings, "pushButtonApply", QT_TRANSLATE_NOOP("CManagerPrintDialog", "Apply"));

    auto *settings = new QVBoxLayout(groupBoxSettings);
    settings->addWidget(groupBoxChannels);
    settings->addWidget(groupBoxTables);
    settings->addWidget(checkBoxOnePage);
    settings->addWidget(checkBoxDifferentChannels);
    settings->addWidget(groupBoxAxisColor);
    // Takes the spare height, which keeps Apply at the bottom of the box.
    settings->addStretch(1);
    settings->addWidget(pushButtonApply);
}

// Builds the dialog completely, first preview included, so callers only need to run it. The chart
// is only borrowed, and the report data is moved into the dialog.
CManagerPrintDialog::CManagerPrintDialog(QWidget *parent, CChannelsChart *chart, SPrintReportData data)
    : QDialog(parent)
    , ui(new SPrintDialogForm)
    , chart(chart)
    , data(std::move(data))
{
    Q_ASSERT(chart);
    ui->setupUi(this);
    // Entries other than the first must end in a percent sign and a zero, because
    // slotComboBoxSizePreviewActivated works the zoom out from the text.
    ui->comboBoxSizePreview->addItems({QCoreApplication::translate("ManagerPrintDialog", "Full"), QStringLiteral("50%"), QStringLiteral("100%"),
                                       QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("300%")});
    // The position carries the meaning: index 0 is landscape and 1 is portrait wherever this box
    // is read.
    ui->comboBoxOrientation->addItems({QCoreApplication::translate("ManagerPrintDialog", "Landscape"), QCoreApplication::translate("ManagerPrintDialog", "Portrait")});
    // The order of these steps matters. loadSettings comes before connectSignals because setting
    // the spin box emits valueChanged, whose slot can reach printer and preview while both are
    // still null. createPrinter takes the orientation and resolution just loaded, and
    // createPreview needs the printer.
    fillChannels();
    loadSettings();
    connectSignals();
    createPrinter();
    buildHeaderText();
    createPreview();
}

// The form struct holds plain pointers, so deleting it frees no widgets; those go with their Qt
// parents. The preview also has a parent, but deleting it here detaches it, so it is not deleted
// twice.
CManagerPrintDialog::~CManagerPrintDialog()
{
    delete printer;
    delete preview;
    delete ui;
}

// Loading and saving both go through this path. The name has no extension, so the INI format has
// to be given to QSettings explicitly.
QString CManagerPrintDialog::settingsPath()
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings/FormsSettings")),
                                 QStringLiteral("ManagerPrintDialog"));
}

// Appends to three lists in step, so position i means the same channel in channelTexts,
// selectedChannels, initialChannels and the chart.
void CManagerPrintDialog::fillChannels()
{
    // There is no count to ask for: the first null from the chart ends the loop, and a chart
    // without channels leaves the lists empty.
    for (int i = 0;; ++i) {
        const SChannelCurveData *channel = chart->channelDataAt(i);
        if (!channel)
            break;
        const QString text = channel->name + QStringLiteral(", ") + channel->unit;
        channelTexts.append(text);
        selectedChannels.append(channel->visible);
        // Both lists start equal, but the check boxes change only selectedChannels; this one keeps
        // the visibility found at opening.
        initialChannels.append(channel->visible);
        auto *check = new QCheckBox(text);
        check->setChecked(channel->visible);
        // Bound by position: two channels may carry the same text.
        check->setProperty(kChannelIndex, i);
        QPixmap swatch(10, 10);
        swatch.fill(channel->displayColor());
        check->setIcon(QIcon(swatch));
        // Unlike toggled, clicked is emitted only for user actions, so setChecked from code does
        // not count as a changed channel.
        connect(check, &QCheckBox::clicked, this, &CManagerPrintDialog::slotCheckBoxChannelsClicked);
        // Constructing the item with the list as parent already appends it. setItemWidget then
        // hands the check box, created without a parent, over to the list.
        auto *item = new QListWidgetItem(ui->listWidgetChannels);
        ui->listWidgetChannels->setItemWidget(item, check);
    }
}

void CManagerPrintDialog::connectSignals()
{
    connect(ui->pushButtonNext, &QPushButton::clicked, this, &CManagerPrintDialog::slotPrint);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &CManagerPrintDialog::slotCancel);
    // textActivated reports user choices only, so setCurrentIndex in loadSettings would not
    // trigger a repaint.
    connect(ui->comboBoxSizePreview, &QComboBox::textActivated, this,
            &CManagerPrintDialog::slotComboBoxSizePreviewActivated);
    connect(ui->comboBoxOrientation, &QComboBox::textActivated, this,
            &CManagerPrintDialog::slotComboBoxOrientationActivated);
    connect(ui->spinBoxImageResolution, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CManagerPrintDialog::slotSpinBoxImageResolutionValueChanged);
    connect(ui->pushButtonLoadToPdf, &QPushButton::clicked, this, &CManagerPrintDialog::slotLoadToPdf);
    connect(ui->pushButtonApply, &QPushButton::clicked, this, &CManagerPrintDialog::slotClickedApplyTabularData);
    // The lambda drops the result code: Print, Cancel and the window's close button all end in
    // slotFinished and store the settings.
    connect(this, &QDialog::finished, this, [this] { slotFinished(); });
}

// Needs the loaded settings, as it reads the orientation from the combo box and the resolution
// from the field.
void CManagerPrintDialog::createPrinter()
{
    printer = new QPrinter(QPrinter::PrinterResolution);
    printer->setOutputFormat(QPrinter::NativeFormat);
    // An empty file name sends the output to a printer rather than a file.
    printer->setOutputFileName(QString());
    printer->setPageOrientation(ui->comboBoxOrientation->currentIndex() == 0 ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
    printer->setResolution(resolution);
}

// Joins the translated labels and the report data once, at construction. Brigade 7, field North,
// cluster 3 and well 12 give "Brigade: 7 (Field: North, Cluster: 3, Well: 12) Date: " followed by
// dateText.
void CManagerPrintDialog::buildHeaderText()
{
    headerText = QCoreApplication::translate("ManagerPrintDialog", "Brigade") + QStringLiteral(": ") + data.brigade + QStringLiteral(" (") + QCoreApplication::translate("ManagerPrintDialog", "Field")
                 + QStringLiteral(": ") + data.field + QStringLiteral(", ") + QCoreApplication::translate("ManagerPrintDialog", "Cluster") + QStringLiteral(": ")
                 + data.cluster + QStringLiteral(", ") + QCoreApplication::translate("ManagerPrintDialog", "Well") + QStringLiteral(": ") + data.well
                 + QStringLiteral(") ") + QCoreApplication::translate("ManagerPrintDialog", "Date") + QStringLiteral(": ") + data.dateText;
}

void CManagerPrintDialog::createPreview()
{
    preview = new QPrintPreviewWidget(printer, ui->groupBoxPreview);
    ui->groupBoxPreview->layout()->addWidget(preview);
    // Connected before show(), since showing the preview can already request pages and an
    // unanswered request would leave it blank.
    connect(preview, &QPrintPreviewWidget::paintRequested, this, &CManagerPrintDialog::slotRender);
    preview->setZoomMode(QPrintPreviewWidget::FitInView);
    preview->show();
}

// Settings.

qint16 CManagerPrintDialog::resolutionFromSetting(const QVariant &value)
{
    bool ok = false;
    // Read as 64 bits so that the range check sees the real number: 70000 cast straight to qint16
    // would wrap to 4464, whereas here it gives 300. A stored 150 stays 150.
    const qlonglong stored = value.toLongLong(&ok);
    // The report's geometry divides by the resolution.
    if (!ok || stored <= 0 || stored > std::numeric_limits<qint16>::max())
        return 300;
    return qint16(stored);
}

// Copies the stored values into the fields and the widgets together, so that
// slotClickedApplyTabularData finds no difference until the user changes something. Missing keys
// keep the defaults from the class.
void CManagerPrintDialog::loadSettings()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Orientation"));
    bool landscape = true;
    readFlag(settings, "Landscape", landscape);
    ui->comboBoxOrientation->setCurrentIndex(landscape ? 0 : 1);
    settings.endGroup();

    settings.beginGroup(QStringLiteral("ImageResolution"));
    const QVariant stored = settings.value(QStringLiteral("ValueResolution"));
    if (stored.isValid())
        resolution = resolutionFromSetting(stored);
    ui->spinBoxImageResolution->setValue(resolution);
    settings.endGroup();

    settings.beginGroup(QStringLiteral("Tables"));
    readFlag(settings, "TableTime", tableTime);
    readFlag(settings, "TableWorks", tableWorks);
    readFlag(settings, "TableEvents", tableEvents);
    readFlag(settings, "TableAnalysis", tableAnalysis);
    settings.endGroup();
    ui->checkBoxTime->setChecked(tableTime);
    ui->checkBoxWorks->setChecked(tableWorks);
    ui->checkBoxEvents->setChecked(tableEvents);
    ui->checkBoxAnalysis->setChecked(tableAnalysis);

    settings.beginGroup(QStringLiteral("ExtraOptions"));
    readFlag(settings, "DataOnOnePage", dataOnOnePage);
    readFlag(settings, "DifferentChannels", differentChannels);
    readFlag(settings, "ValueTransparentAxis", valueTransparentAxis);
    settings.endGroup();
    ui->checkBoxOnePage->setChecked(dataOnOnePage);
    ui->checkBoxDifferentChannels->setChecked(differentChannels);
    // Both calls are needed. An exclusive radio button ignores setChecked(false) while it is the
    // checked one, so for a stored false this line does nothing and the next one, by checking the
    // painted axis, clears it.
    ui->radioButtonTransparentAxis->setChecked(valueTransparentAxis);
    ui->radioButtonPaintedAxis->setChecked(!valueTransparentAxis);
}

// Reads the table and axis choices from the widgets rather than the applied fields, so a box
// changed without pressing Apply is stored too. The groups and keys must match those in
// loadSettings.
void CManagerPrintDialog::saveSettings() const
{
    const QString path = settingsPath();
    // QSettings gets an existing folder to write into; mkpath also succeeds when the folder is
    // already there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Orientation"));
    settings.setValue(QStringLiteral("Landscape"), ui->comboBoxOrientation->currentIndex() == 0);
    settings.endGroup();
    settings.beginGroup(QStringLiteral("ImageResolution"));
    settings.setValue(QStringLiteral("ValueResolution"), printer->resolution());
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Tables"));
    settings.setValue(QStringLiteral("TableTime"), ui->checkBoxTime->isChecked());
    settings.setValue(QStringLiteral("TableWorks"), ui->checkBoxWorks->isChecked());
    settings.setValue(QStringLiteral("TableEvents"), ui->checkBoxEvents->isChecked());
    settings.setValue(QStringLiteral("TableAnalysis"), ui->checkBoxAnalysis->isChecked());
    settings.endGroup();
    settings.beginGroup(QStringLiteral("ExtraOptions"));
    settings.setValue(QStringLiteral("DataOnOnePage"), ui->checkBoxOnePage->isChecked());
    settings.setValue(QStringLiteral("DifferentChannels"), ui->checkBoxDifferentChannels->isChecked());
    settings.setValue(QStringLiteral("ValueTransparentAxis"), ui->radioButtonTransparentAxis->isChecked());
    settings.endGroup();
}

// Slots.

void CManagerPrintDialog::slotPrint()
{
    // Save to pdf switches this same printer to PDF, so native output is restored before the
    // system print dialog opens on it.
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setOutputFileName(QString());
    QPrintDialog dialog(printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // print() emits paintRequested again, so slotRender paints the pages afresh for the printer
    // the user has just set up. Closing then emits finished, which saves the settings; a declined
    // print dialog leaves this one open.
    preview->print();
    close();
}

// Ends the dialog with the Accepted code, and finished still fires, so the settings are stored on
// this way out too.
void CManagerPrintDialog::slotCancel()
{
    accept();
}

void CManagerPrintDialog::slotComboBoxSizePreviewActivated(const QString &text)
{
    if (text.endsWith(QLatin1Char('%'))) {
        // "50%" is 5 tenths: the last two characters go, the rest is tenths.
        const int tenths = text.left(text.size() - 2).toInt();
        // "150%" leaves "15", and 15 / 10.0 is a zoom of 1.5. The divisor must stay floating
        // point, or 50% would become 0.
        preview->setZoomFactor(tenths / 10.0);
    } else {
        // The entry for the full page has no percent sign, whatever its translation, and lands
        // here.
        preview->setZoomMode(QPrintPreviewWidget::FitInView);
    }
}

// Goes by the index and ignores the text, which depends on the language. Choosing the current
// entry again also activates it, and the early return spares that repaint.
void CManagerPrintDialog::slotComboBoxOrientationActivated(const QString &)
{
    const QPageLayout::Orientation wanted =
        ui->comboBoxOrientation->currentIndex() == 0 ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (printer->pageLayout().orientation() == wanted)
        return;
    printer->setPageOrientation(wanted);
    preview->updatePreview();
}

// Keeps the field and the printer in step: saveSettings stores the printer's value, while
// reportResolution returns the field. The spin box stops at 500, so the cast to 16 bits loses
// nothing.
void CManagerPrintDialog::slotSpinBoxImageResolutionValueChanged(int value)
{
    if (value == resolution)
        return;
    resolution = qint16(value);
    printer->setResolution(resolution);
    preview->updatePreview();
}

void CManagerPrintDialog::slotLoadToPdf()
{
    printer->setOutputFormat(QPrinter::PdfFormat);
    QString name = QFileDialog::getSaveFileName(this, QCoreApplication::translate("ManagerPrintDialog", "Save to PDF"), QString(), QStringLiteral("(*.pdf)"));
    // An empty name means the file dialog was cancelled, so neither message appears.
    if (name.isEmpty())
        return;
    // The test ignores case: "report" becomes "report.pdf", while "report.PDF" is kept as typed.
    if (!name.contains(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    showSavedMessage(saveToPdf(name));
}

// Points the shared printer at the file, runs one print pass through the preview and switches back
// to native output. The flag is cleared before the pass, so it tells about this pass and not an
// earlier one.
bool CManagerPrintDialog::saveToPdf(const QString &fileName)
{
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(fileName);
    lastPassBegan = false;
    preview->print();
    const bool began = lastPassBegan;
    // Read before the format goes back, because changing the format replaces the print engine that
    // holds this state.
    const bool failed = printer->printerState() == QPrinter::Error;
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setOutputFileName(QString());
    const QFileInfo written(fileName);
    // A file from an earlier save could pass the size test alone, so the pass must also have begun
    // and ended without a printer error.
    return began && !failed && written.exists() && written.size() > 0;
}

void CManagerPrintDialog::showSavedMessage(bool saved)
{
    QMessageBox box(this);
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(Qt::PlainText);
    if (saved) {
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QCoreApplication::translate("ManagerPrintDialog", "Saving"));
        box.setText(QCoreApplication::translate("ManagerPrintDialog", "Report was saved"));
    } else {
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QCoreApplication::translate("QObject", "Error", "MessageBox"));
        box.setText(QCoreApplication::translate("ManagerPrintDialog", "Report was not saved."));
    }
    box.setStandardButtons(QMessageBox::Ok);
    // The button exists only after setStandardButtons; its text is then fixed to OK instead of the
    // one Qt would choose.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.setModal(true);
    box.exec();
}

// Takes over the choices that wait for the Apply button and repaints only if something differs.
void CManagerPrintDialog::slotClickedApplyTabularData()
{
    // The comparison has to come before the assignments below, which would make both sides equal.
    // Channel ticks are tracked by a flag instead, so a box ticked and unticked again still causes
    // a repaint.
    const bool repaint = channelsChanged || ui->checkBoxTime->isChecked() != tableTime
                         || ui->checkBoxWorks->isChecked() != tableWorks
                         || ui->checkBoxEvents->isChecked() != tableEvents
                         || ui->checkBoxAnalysis->isChecked() != tableAnalysis
                         || ui->checkBoxOnePage->isChecked() != dataOnOnePage
                         || ui->checkBoxDifferentChannels->isChecked() != differentChannels
                         || ui->radioButtonTransparentAxis->isChecked() != valueTransparentAxis;
    tableTime = ui->checkBoxTime->isChecked();
    tableWorks = ui->checkBoxWorks->isChecked();
    tableEvents = ui->checkBoxEvents->isChecked();
    tableAnalysis = ui->checkBoxAnalysis->isChecked();
    dataOnOnePage = ui->checkBoxOnePage->isChecked();
    differentChannels = ui->checkBoxDifferentChannels->isChecked();
    valueTransparentAxis = ui->radioButtonTransparentAxis->isChecked();
    // The fields are already updated here, so the paint pass this starts can see the new choices.
    if (repaint)
        preview->updatePreview();
    channelsChanged = false;
}

void CManagerPrintDialog::slotFinished()
{
    saveSettings();
}

void CManagerPrintDialog::slotCheckBoxChannelsClicked()
{
    // sender() is set only while a signal is being delivered; a direct call of this slot finds
    // null and changes nothing.
    auto *check = qobject_cast<QCheckBox *>(sender());
    if (!check)
        return;
    bool ok = false;
    const int index = check->property(kChannelIndex).toInt(&ok);
    // A missing or non-numeric property, or a position outside the list, is ignored rather than
    // used as an index.
    if (!ok || index < 0 || index >= selectedChannels.size())
        return;
    // The third channel's box carries index 2 and changes selectedChannels[2] only. The preview
    // follows when Apply sees channelsChanged.
    selectedChannels[index] = check->isChecked();
    channelsChanged = true;
}

} // namespace OXTGui
