// The report dialog over a real chart: its form and settings file, zoom,
// orientation and resolution, the channel choice and Apply, the PDF it
// writes (pages counted with pdfinfo, texts read with pdftotext, pages
// rasterised with pdftoppm), the chart files of the pass and what the pass
// does to the chart.
#include <memory>
#include "hangbound.h"

#include <QPointer>

#include "adminconnection.h"
#include "modalsteps.h"
#include "model/channel.h"
#include "model/states.h"
#include "chartfixtures.h"
#include "pdfframe.h"

#include "charts/channelcurve.h"
#include "charts/channelschart.h"
#include "charts/managerprintdialog.h"
#include "charts/multiaxisplot.h"
#include "charts/plotmarkers.h"

#include <qwt_scale_widget.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTranslator>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// QSignalSpy stores the arguments of paintRequested as QVariants, so the pointer type has to be
// known to the meta-type system. The registration at run time follows in initTestCase().
Q_DECLARE_METATYPE(QPrinter *)

using namespace OXTGui;
using namespace ChartFixtures;

namespace {

double ms(const QDateTime &t)
{
    // The chart takes times as doubles in milliseconds. A double holds whole numbers exactly up to
    // 2^53, far above today's values, so nothing is rounded.
    return double(t.toMSecsSinceEpoch());
}

// A chart of the archive window's kind with the given channels, shown.
CChannelsChart *makeChart(const QStringList &names, const QList<QColor> &colors = {Qt::red, Qt::darkGreen, Qt::blue})
{
    // The chart has no parent, so the caller owns it. The cases keep it in a QScopedPointer
    // declared before the dialog, so that the dialog, which works on the chart, is destroyed
    // first.
    auto *chart = new CChannelsChart(0, 2);
    const double t0 = ms(at("10:00"));
    chart->setTimeInterval(at("10:00"), at("12:00"));
    // The fourth argument grows by 40 for each channel (20, 60, 100), so the curves differ.
    // Colours repeat once the list is used up, and an empty list would make the remainder divide
    // by zero.
    for (int i = 0; i < names.size(); ++i)
        chart->addChannel(sampledChannel(names.at(i), t0, 120, 20 + 40 * i, colors.value(i % colors.size())), {true});
    chart->resize(900, 500);
    chart->show();
    chart->plotWidget()->replot();
    return chart;
}

SPrintReportData reportData(int events = 3)
{
    // The lists of one table run in parallel: the same index in each of them makes one row. Two
    // time rows, two works and three analysis values are fixed, and only the number of events
    // varies.
    SPrintReportData data;
    data.brigade = "B";
    data.field = "F";
    data.cluster = "C";
    data.well = "W";
    data.dateText = "10.03.2026";
    data.dates = {QDate(2026, 3, 10)};
    data.timeStartTimes = QStringList{"10:00:00", "11:00:00"};
    data.timeStartDates = QStringList{"10.03.2026", "10.03.2026"};
    data.timeFinishTimes = QStringList{"10:30:00", "11:45:00"};
    data.timeFinishDates = QStringList{"10.03.2026", "10.03.2026"};
    data.timeDurations = QStringList{"00:30:00", "00:45:00"};
    data.workNames = QStringList{"Tripping in", "Drilling"};
    data.workStarts = {at("10:05"), at("11:10")};
    data.workDates = QStringList{"10.03.2026", "10.03.2026"};
    data.workDurations = QStringList{"01:05:00", "00:50:00"};
    for (int i = 0; i < events; ++i) {
        // Events come seven seconds apart, the third at 10:00:14. QTime wraps at midnight, which
        // the largest report here, 1660 events, does not reach: its last one is at 13:13:33.
        data.eventTimes.append(QTime(10, 0).addSecs(7 * i).toString("hh:mm:ss"));
        data.eventDates.append("10.03.2026");
        data.eventTexts.append(QString("Event number %1").arg(i + 1));
    }
    data.analysisValues = QStringList{"02:00:00", "01:15:00", "00:45:00"};
    return data;
}

struct SStored
{
    // The fields are QVariants so that a case can leave a key out (an invalid variant) or store
    // something of the wrong type or range, such as a text for the resolution.
    QVariant landscape;
    QVariant resolution;
    QVariant time, works, events, analysis;
    QVariant onePage, different, transparent;
};

void storeSettings(const SStored &s)
{
    // Call this before the dialog is built, because the dialog takes its stored choices while it
    // is constructed. The folder has to be made first, as each case starts with an empty one.
    const QString path = CManagerPrintDialog::settingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The destructor writes the values to the file, so they are on disk when this function
    // returns.
    QSettings settings(path, QSettings::IniFormat);
    // An invalid variant writes nothing, so the dialog finds the key absent and falls back to its
    // default, and a value stored by an earlier call stays.
    auto put = [&](const char *key, const QVariant &value) {
        if (value.isValid())
            settings.setValue(key, value);
    };
    put("Orientation/Landscape", s.landscape);
    put("ImageResolution/ValueResolution", s.resolution);
    put("Tables/TableTime", s.time);
    put("Tables/TableWorks", s.works);
    put("Tables/TableEvents", s.events);
    put("Tables/TableAnalysis", s.analysis);
    put("ExtraOptions/DataOnOnePage", s.onePage);
    put("ExtraOptions/DifferentChannels", s.different);
    put("ExtraOptions/ValueTransparentAxis", s.transparent);
}

// Every table chosen, the rest as stored before.
SStored allTables()
{
    SStored s;
    s.time = true;
    s.works = true;
    s.events = true;
    s.analysis = true;
    return s;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False here means that the program did not start or did not end within the limit. Both give
    // an empty text, and the callers' checks then fail on it. The exit code is not looked at.
    if (!process.waitForFinished(OXTTest::kHangMs))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &file)
{
    const QString info = run("pdfinfo", {file});
    const QRegularExpressionMatch match = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    // Minus one stands for no answer from pdfinfo. It cannot equal a real page count, so a
    // comparison with an expected number fails.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString pdfPageText(const QString &file, int page)
{
    // Pages count from 1, and giving the same number as first and last takes a single page. The
    // layout option keeps the cells of a table row on one line, and the final dash sends the text
    // to standard output.
    return run("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"});
}

QImage pdfPageImage(const QString &file, int page, const QString &folder)
{
    const QString prefix = folder + QString("/page%1").arg(page);
    // With the single-file option pdftoppm adds no page number to the name, so the picture is
    // exactly the prefix plus ".png". At 40 dots an inch an A4 page is about 468 pixels on its
    // long side, enough for judging colours.
    run("pdftoppm", {"-png", "-r", "40", "-f", QString::number(page), "-l", QString::number(page), "-singlefile",
                     file, prefix});
    return QImage(prefix + ".png");
}

QCheckBox *channelBox(const CManagerPrintDialog &dialog, int row)
{
    // The tick belongs to a check box set as the item's widget, not to the item's own check state,
    // so the cases have to click this box.
    QListWidget *list = dialog.form().listWidgetChannels;
    return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
}

// The answers still waiting for their dialog; each case's cleanup drops them.
QObject *pendingAnswers()
{
    // Parent of every waiting timer. The actions hold references to local variables of the running
    // case, so a timer that outlived the case would write into variables that are gone. Through
    // this parent cleanup() can drop them even after a check has failed and returned early.
    static QObject holder;
    return &holder;
}

// Answers the next modal dialog with the given action, once it shows. A
// loaded machine may take long to show a file dialog, and its directory,
// read in the background, may come in after the answer was typed: a dialog
// still open a second after its answer is answered again. The answer waits up
// to the limit, or until the case ends.
template <typename T, typename F>
void whenModal(F action, int timeoutMs = 60000)
{
    // Call whenModal() before the click that opens the dialog: the click returns only once the
    // dialog is closed, and this timer runs inside the dialog's own event loop.
    auto *timer = new QTimer(pendingAnswers());
    timer->setInterval(20);
    // The slot below copies what it captures and runs after this function has returned. The shared
    // pointers keep one common state alive for as long as the connection exists.
    auto elapsed = std::make_shared<QElapsedTimer>();
    auto sinceAnswer = std::make_shared<QElapsedTimer>();
    // A QPointer turns null when its dialog is destroyed, so a later dialog that happens to get
    // the same address counts as a new one.
    auto answered = std::make_shared<QPointer<T>>();
    auto everAnswered = std::make_shared<bool>(false);
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        // The dialog shown, whether or not the platform calls it the
        // active modal widget yet.
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        // The search goes on only while no fitting dialog is found. The cast to T passes over
        // other windows, such as the report dialog itself.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!dialog && widget->isVisible())
                dialog = qobject_cast<T *>(widget);
        }
        // Checked on every tick, whether or not a dialog was seen, so that a dialog that never
        // opens does not keep the timer going past its limit.
        bool done = elapsed->elapsed() > timeoutMs;
        // A dialog not answered yet is answered at once, the same one only after more than 1000
        // ms. On the first find the left side is true, so the unstarted second timer is not read.
        if (dialog && (dialog != answered->data() || sinceAnswer->elapsed() > 1000)) {
            *answered = dialog;
            *everAnswered = true;
            // The dialog is recorded and the clock started before the action runs. If the action
            // lets events through, the next tick then does not answer the same dialog a second
            // time.
            sinceAnswer->start();
            action(dialog);
        } else if (!dialog && *everAnswered) {
            // The dialog was answered and no dialog of this type shows any more, so the work is
            // finished before the limit.
            done = true;
        }
        if (done) {
            // deleteLater() takes effect only when control is back in the event loop, so the timer
            // is stopped first to prevent a further tick.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace

class TestManagerPrintDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndHeader();
    void settingsWrittenOnFinishAndReadBack();
    void storedResolution_data();
    void storedResolution();
    void zoom_data();
    void zoom();
    void orientationAndResolutionRepaint();
    void channelChoiceAndApply();
    void sameTextsKeepTheirOwnFlag();
    void pageCounts_data();
    void pageCounts();
    void pageTexts();
    void longEventsContinueOnNewPages();
    void rowHigherThanAPage();
    void estimateDoesNotWrap();
    void saveThroughTheDialog_data();
    void saveThroughTheDialog();
    void unwritableFileIsAnError();
    void emptyFileNameSavesNothing();
    void rejectedPrintDialogKeepsTheReport();
    void missingDataAskedForAndPrintedLater();
    void chartGivenBack_data();
    void chartGivenBack();
    void chartFilesRemoved();
    void everyValueAxisExported();
    void paintedAxesInTheSvg();
    void paintedAxesSameFirstWord();
    void transparentAxesLeaveTheFile();
    void paintedAxesOnThePage();
    void darkChartPrintsLight();
    void russianTablesStayInsideTheFrame_data();
    void russianTablesStayInsideTheFrame();
    void indexOfName_data();
    void indexOfName();
    void look();
    void lookOverService();

private:
    // Renewed for every case and named in APPDATA, while the folder below lasts for the whole run
    // and collects the written reports. Settings therefore do not pass from one case to the next,
    // but files in the other folder do, which is why the cases use different file names.
    QTemporaryDir *root = nullptr;
    QTemporaryDir work;
};

void TestManagerPrintDialog::initTestCase()
{
    // The file dialog keeps its history in the user's Qt settings: a folder of
    // this run's own, so that runs side by side do not share it.
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    loadGlyphFont();
    qRegisterMetaType<QPrinter *>();
    // Without pdfinfo every page count would come out as -1. A failure here makes Qt Test skip all
    // the cases, instead of each one failing for a reason that is harder to see.
    QVERIFY(!QStandardPaths::findExecutable("pdfinfo").isEmpty());
}

void TestManagerPrintDialog::init()
{
    // Set before any dialog of the case exists, so the settings of an earlier case cannot decide
    // its starting choices.
    root = new QTemporaryDir;
    qputenv("APPDATA", root->path().toUtf8());
}

void TestManagerPrintDialog::cleanup()
{
    qDeleteAll(pendingAnswers()->children());
    qunsetenv("APPDATA");
    // Destroying the object also deletes the folder and the settings file in it. Qt Test calls
    // cleanup() after failed cases too, so nothing is left for the next init().
    delete root;
    root = nullptr;
}

void TestManagerPrintDialog::formAndHeader()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure"}));
    // Hidden before the dialog is built, because the first ticks follow the channels' visible
    // flags. The checks further down expect the second box to be clear.
    chart->channelDataAt(1)->visible = false;
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    const SPrintDialogForm &ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QString("Print"));
    // The form's size and least size, lower on a screen without room for
    // them (the offscreen one is 800 x 600).
    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    QCOMPARE(dialog.width(), 780);
    // Either the full height or, on a low screen, less than the screen's free height. The width
    // has no such allowance, since 780 fits on the offscreen screen's 800.
    QVERIFY(dialog.height() == 650 || (dialog.height() < 650 && dialog.height() < screenHeight));
    QCOMPARE(dialog.minimumWidth(), 763);
    QVERIFY(dialog.minimumHeight() == 590 || (dialog.minimumHeight() < 590 && dialog.minimumHeight() < screenHeight));
    QCOMPARE(dialog.maximumSize(), QSize(780, 650));
    QStringList sizes;
    for (int i = 0; i < ui.comboBoxSizePreview->count(); ++i)
        sizes << ui.comboBoxSizePreview->itemText(i);
    // The order matters as much as the texts: zoom() steps through the list by index and expects
    // "Full" first.
    QCOMPARE(sizes, QStringList({"Full", "50%", "100%", "150%", "200%", "300%"}));
    QCOMPARE(ui.comboBoxOrientation->itemText(0), QString("Landscape"));
    QCOMPARE(ui.comboBoxOrientation->itemText(1), QString("Portrait"));
    QCOMPARE(ui.comboBoxOrientation->currentIndex(), 0);
    QCOMPARE(ui.spinBoxImageResolution->minimum(), 100);
    QCOMPARE(ui.spinBoxImageResolution->maximum(), 500);
    QCOMPARE(ui.spinBoxImageResolution->singleStep(), 50);
    QCOMPARE(ui.spinBoxImageResolution->value(), 300);
    QVERIFY(ui.radioButtonTransparentAxis->isChecked());
    QVERIFY(!ui.checkBoxTime->isChecked());
    QCOMPARE(ui.pushButtonNext->text(), QString("Print"));
    QCOMPARE(ui.pushButtonLoadToPdf->text(), QString("Save to pdf"));
    QCOMPARE(ui.checkBoxDifferentChannels->text(), QString("All channels on different graphic"));
    QCOMPARE(ui.groupBoxTables->title(), QString("Tabular data"));
    QCOMPARE(ui.listWidgetChannels->count(), 2);
    QCOMPARE(channelBox(dialog, 0)->text(), QString("Weight, kN"));
    QVERIFY(channelBox(dialog, 0)->isChecked());
    QVERIFY(!channelBox(dialog, 1)->isChecked());
    // The icon is a swatch in the channel's colour. Its middle pixel is read, away from a border
    // that might be drawn in another colour.
    QCOMPARE(channelBox(dialog, 0)->icon().pixmap(10, 10).toImage().pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(dialog.reportSelectedChannels(), QList<bool>({true, false}));
    QCOMPARE(dialog.reportInitialChannels(), QList<bool>({true, false}));
    QCOMPARE(dialog.reportHeaderText(), QString("Brigade: B (Field: F, Cluster: C, Well: W) Date: 10.03.2026"));
    QCOMPARE(dialog.previewWidget()->zoomMode(), QPrintPreviewWidget::FitInView);
    QCOMPARE(dialog.reportPrinter()->pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(dialog.reportPrinter()->resolution(), 300);
    // An empty name matters because a QPrinter with an output file name writes to that file
    // instead of printing.
    QCOMPARE(dialog.reportPrinter()->outputFileName(), QString());
    // Opening the dialog must not write the settings; they are stored when it finishes.
    QVERIFY(!QFile::exists(CManagerPrintDialog::settingsPath()));
}

void TestManagerPrintDialog::settingsWrittenOnFinishAndReadBack()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    {
        // The dialog lives in this block only, so the values read afterwards come from the file
        // and not from a form that is still open.
        CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
        dialog.show();
        const SPrintDialogForm &ui = dialog.form();
        ui.comboBoxOrientation->setCurrentIndex(1);
        ui.spinBoxImageResolution->setValue(200);
        QTest::mouseClick(ui.checkBoxWorks, Qt::LeftButton);
        QTest::mouseClick(ui.checkBoxAnalysis, Qt::LeftButton);
        QTest::mouseClick(ui.checkBoxOnePage, Qt::LeftButton);
        // The click goes near the left edge, on the round indicator. The default would be the
        // middle of the widget, which may lie beyond the text when the layout has stretched the
        // button, and a click there does not count.
        QTest::mouseClick(ui.radioButtonPaintedAxis, Qt::LeftButton, Qt::NoModifier, QPoint(6, ui.radioButtonPaintedAxis->height() / 2));
        // Stored as shown, Apply or not; Cancel finishes the dialog.
        QTest::mouseClick(ui.pushButtonCancel, Qt::LeftButton);
        // Cancel ends the dialog as accepted, so a caller cannot tell from the result that this
        // button was used.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QSettings stored(CManagerPrintDialog::settingsPath(), QSettings::IniFormat);
    QCOMPARE(stored.value("Orientation/Landscape").toBool(), false);
    QCOMPARE(stored.value("ImageResolution/ValueResolution").toInt(), 200);
    QCOMPARE(stored.value("Tables/TableTime").toBool(), false);
    QCOMPARE(stored.value("Tables/TableWorks").toBool(), true);
    QCOMPARE(stored.value("Tables/TableEvents").toBool(), false);
    QCOMPARE(stored.value("Tables/TableAnalysis").toBool(), true);
    QCOMPARE(stored.value("ExtraOptions/DataOnOnePage").toBool(), true);
    QCOMPARE(stored.value("ExtraOptions/DifferentChannels").toBool(), false);
    QCOMPARE(stored.value("ExtraOptions/ValueTransparentAxis").toBool(), false);

    // A second dialog must take the choices from the file into the printer as well as into the
    // form. Setting only the widgets would show Portrait and still lay the pages out in Landscape.
    CManagerPrintDialog again(nullptr, chart.data(), reportData());
    const SPrintDialogForm &ui = again.form();
    QCOMPARE(ui.comboBoxOrientation->currentIndex(), 1);
    QCOMPARE(again.reportPrinter()->pageLayout().orientation(), QPageLayout::Portrait);
    QCOMPARE(again.reportResolution(), qint16(200));
    QCOMPARE(again.reportPrinter()->resolution(), 200);
    QVERIFY(ui.checkBoxWorks->isChecked() && ui.checkBoxAnalysis->isChecked() && ui.checkBoxOnePage->isChecked());
    QVERIFY(!ui.checkBoxTime->isChecked() && !ui.checkBoxEvents->isChecked());
    QVERIFY(ui.radioButtonPaintedAxis->isChecked());
    QVERIFY(!ui.radioButtonTransparentAxis->isChecked());
}

void TestManagerPrintDialog::storedResolution_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("shown");
    // Positive numbers that fit into 16 signed bits are kept as the resolution. Zero, negative
    // numbers, text and 70000, which is above 32767, give the default of 300.
    QTest::newRow("absent") << QVariant() << 300 << 300;
    QTest::newRow("250") << QVariant(250) << 250 << 250;
    QTest::newRow("50 stays, shown clamped") << QVariant(50) << 50 << 100;
    QTest::newRow("1") << QVariant(1) << 1 << 100;
    QTest::newRow("700 stays, shown clamped") << QVariant(700) << 700 << 500;
    QTest::newRow("0") << QVariant(0) << 300 << 300;
    QTest::newRow("negative") << QVariant(-20) << 300 << 300;
    QTest::newRow("not a number") << QVariant("dpi") << 300 << 300;
    QTest::newRow("beyond 16 bits") << QVariant(70000) << 300 << 300;
}

void TestManagerPrintDialog::storedResolution()
{
    QFETCH(QVariant, stored);
    QFETCH(int, resolution);
    QFETCH(int, shown);
    SStored s;
    s.resolution = stored;
    s.landscape = "maybe"; // does not convert: the form's Landscape stays
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    // The spin box holds only 100 to 500. A stored 50 is therefore shown as 100, but the clamped
    // number must not flow back into the report, which goes on with 50.
    QCOMPARE(int(dialog.reportResolution()), resolution);
    QCOMPARE(dialog.reportPrinter()->resolution(), resolution);
    QCOMPARE(dialog.form().spinBoxImageResolution->value(), shown);
    QCOMPARE(dialog.form().comboBoxOrientation->currentIndex(), 0);
    // The pass lays the page out in the stored resolution.
    const QString file = work.filePath(QString("res%1.pdf").arg(resolution));
    // Even at 1 and 700 dots an inch the chart has to fit on one page. Rows that end at the same
    // resolution write to the same file, one after another.
    QVERIFY(dialog.saveToPdf(file));
    QCOMPARE(pdfPages(file), 1);
}

void TestManagerPrintDialog::zoom_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<double>("factor");
    QTest::newRow("50%") << 1 << 0.5;
    QTest::newRow("100%") << 2 << 1.0;
    QTest::newRow("150%") << 3 << 1.5;
    QTest::newRow("300%") << 5 << 3.0;
    // A factor of 0 stands for the mode that fits the page into the view, since that mode has no
    // fixed factor to compare.
    QTest::newRow("Full") << 0 << 0.0;
}

void TestManagerPrintDialog::zoom()
{
    QFETCH(int, item);
    QFETCH(double, factor);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    dialog.show();
    QComboBox *combo = dialog.form().comboBoxSizePreview;
    // The operator picks from the list: start away from the item, then step.
    combo->setCurrentIndex(item == 0 ? 1 : 0);
    if (item != 0)
        dialog.previewWidget()->setZoomMode(QPrintPreviewWidget::FitInView);
    else
        dialog.previewWidget()->setZoomFactor(2.0);
    combo->setFocus();
    // "Full" is reached from the entry below it with one press of Up. The others are reached from
    // the top with one press of Down per entry, so "300%" takes five and passes over all the
    // factors before it.
    const int steps = item == 0 ? 1 : item;
    for (int k = 0; k < steps; ++k)
        QTest::keyClick(combo, item == 0 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), item);
    if (factor == 0) {
        QCOMPARE(dialog.previewWidget()->zoomMode(), QPrintPreviewWidget::FitInView);
    } else {
        QCOMPARE(dialog.previewWidget()->zoomMode(), QPrintPreviewWidget::CustomZoom);
        QCOMPARE(dialog.previewWidget()->zoomFactor(), factor);
    }
}

void TestManagerPrintDialog::orientationAndResolutionRepaint()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    // The spy is attached after the constructor and so cannot see the first pass.
    // lastPassPainted() answers for that one.
    QSignalSpy passes(dialog.previewWidget(), &QPrintPreviewWidget::paintRequested);
    // The first pass ran as the dialog built its preview.
    QVERIFY(dialog.lastPassPainted());
    dialog.show();
    // Showing the window can bring passes of its own. They get time to run here and are then
    // cleared, so that the counts below belong to the actions alone.
    QTest::qWait(50);
    passes.clear();
    QComboBox *orientation = dialog.form().comboBoxOrientation;
    // The same orientation again: no repaint.
    emit orientation->textActivated(orientation->currentText());
    QCOMPARE(passes.size(), 0);
    orientation->setFocus();
    QTest::keyClick(orientation, Qt::Key_Down);
    QCOMPARE(orientation->currentIndex(), 1);
    QCOMPARE(passes.size(), 1);
    QCOMPARE(dialog.reportPrinter()->pageLayout().orientation(), QPageLayout::Portrait);

    passes.clear();
    QSpinBox *spin = dialog.form().spinBoxImageResolution;
    spin->setFocus();
    // One press takes the value a single step of 50 down, from 300 to 250, and has to cause
    // exactly one pass.
    QTest::keyClick(spin, Qt::Key_Down);
    QCOMPARE(spin->value(), 250);
    QCOMPARE(int(dialog.reportResolution()), 250);
    QCOMPARE(dialog.reportPrinter()->resolution(), 250);
    QCOMPARE(passes.size(), 1);
    QCOMPARE(dialog.lastPassPageCount(), 1);
}

void TestManagerPrintDialog::channelChoiceAndApply()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure", "Torque"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    QSignalSpy passes(dialog.previewWidget(), &QPrintPreviewWidget::paintRequested);
    // The first pass ran as the dialog built its preview.
    QVERIFY(dialog.lastPassPainted());
    dialog.show();
    QTest::qWait(50);
    passes.clear();
    const SPrintDialogForm &ui = dialog.form();

    // Nothing changed: Apply does not repaint.
    QTest::mouseClick(ui.pushButtonApply, Qt::LeftButton);
    QCOMPARE(passes.size(), 0);

    // A channel box changes its flag at once, the preview only on Apply.
    QCheckBox *pressure = channelBox(dialog, 1);
    // The click is aimed at the indicator at the left, because the middle of a box as wide as the
    // list may not react.
    QTest::mouseClick(pressure, Qt::LeftButton, Qt::NoModifier, QPoint(6, pressure->height() / 2));
    QCOMPARE(dialog.reportSelectedChannels(), QList<bool>({true, false, true}));
    QCOMPARE(passes.size(), 0);
    QTest::mouseClick(ui.pushButtonApply, Qt::LeftButton);
    QCOMPARE(passes.size(), 1);
    // The first Apply made the present choice the applied one, so a second press finds no
    // difference and must not paint again.
    QTest::mouseClick(ui.pushButtonApply, Qt::LeftButton);
    QCOMPARE(passes.size(), 1);

    // Each option repaints once on Apply.
    for (QAbstractButton *option : QList<QAbstractButton *>{ui.checkBoxTime, ui.checkBoxWorks, ui.checkBoxEvents,
                                                             ui.checkBoxAnalysis, ui.checkBoxOnePage,
                                                             ui.checkBoxDifferentChannels, ui.radioButtonPaintedAxis}) {
        // The options are not set back between the rounds, so after the loop all of them are on
        // together. The page count at the end depends on that.
        passes.clear();
        QTest::mouseClick(option, Qt::LeftButton, Qt::NoModifier, QPoint(6, option->height() / 2));
        QCOMPARE(passes.size(), 0);
        QTest::mouseClick(ui.pushButtonApply, Qt::LeftButton);
        QVERIFY2(passes.size() == 1, qPrintable(option->objectName()));
    }
    // Per channel, two chosen, with the four tables: three pages.
    QCOMPARE(dialog.lastPassPageCount(), 3);
}

void TestManagerPrintDialog::sameTextsKeepTheirOwnFlag()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Pressure", "Pressure", "Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    dialog.show();
    // The two rows cannot be told apart by text. If the dialog looked a box up by its text,
    // clicking the second would clear the flag of the first and give false, true, true.
    QCOMPARE(dialog.reportChannelTexts().at(0), dialog.reportChannelTexts().at(1));
    QCheckBox *second = channelBox(dialog, 1);
    QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(6, second->height() / 2));
    QCOMPARE(dialog.reportSelectedChannels(), QList<bool>({true, false, true}));
}

void TestManagerPrintDialog::pageCounts_data()
{
    // In the last columns 0 has a meaning of its own: for pages it means more than two without an
    // exact number, and for tablesFrom it means that no table may appear at all.
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<bool>("onePage");
    QTest::addColumn<bool>("different");
    QTest::addColumn<QList<bool>>("selected");
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("tablesFrom");
    QTest::addColumn<bool>("portrait");
    const QStringList all{"Time", "Works", "Events", "Analysis"};
    // Without tables the report is the chart's single page. The next row shows that this page is
    // printed even when no channel is chosen.
    QTest::newRow("chart only") << QStringList() << false << false << QList<bool>{true, true, true} << 3 << 1 << 0 << false;
    QTest::newRow("no channel") << QStringList() << false << false << QList<bool>{false, false, false} << 3 << 1 << 0 << false;
    QTest::newRow("tables after the chart") << all << false << false << QList<bool>{true, true, true} << 3 << 2 << 2 << false;
    QTest::newRow("tables on the chart's page") << QStringList{"Time", "Analysis"} << true << false << QList<bool>{true, true, true} << 3 << 1 << 1 << false;
    QTest::newRow("one page, too many rows") << QStringList{"Events"} << true << false << QList<bool>{true, true, true}
                                             << 300 << 0 << 2 << false;
    // One page for each of the three channels and one for the tables makes four. The next row
    // expects the same four, as the one-page choice does not apply when every channel has its own
    // chart.
    QTest::newRow("per channel, three") << all << false << true << QList<bool>{true, true, true} << 3 << 4 << 4 << false;
    QTest::newRow("per channel, one page ignored") << all << true << true << QList<bool>{true, true, true} << 3 << 4
                                                   << 4 << false;
    QTest::newRow("per channel, two") << QStringList() << false << true << QList<bool>{true, false, true} << 3 << 2 << 0 << false;
    // With a chart per channel and no channel chosen there is no chart page at all, so the tables
    // begin on page 1.
    QTest::newRow("per channel, none: tables first") << QStringList{"Time", "Analysis"} << false << true
                                                     << QList<bool>{false, false, false} << 3 << 1 << 1 << false;
    // Portrait leaves the four small tables room under the chart.
    QTest::newRow("portrait, tables on the chart's page") << all << true << false << QList<bool>{true, true, true} << 3
                                                          << 1 << 1 << true;
}

void TestManagerPrintDialog::pageCounts()
{
    QFETCH(QStringList, tables);
    QFETCH(bool, onePage);
    QFETCH(bool, different);
    QFETCH(QList<bool>, selected);
    QFETCH(int, events);
    QFETCH(int, pages);
    QFETCH(int, tablesFrom);
    QFETCH(bool, portrait);
    SStored s;
    s.landscape = !portrait;
    s.time = tables.contains("Time");
    s.works = tables.contains("Works");
    s.events = tables.contains("Events");
    s.analysis = tables.contains("Analysis");
    s.onePage = onePage;
    s.different = different;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure", "Torque"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData(events));
    // The boxes are clicked after the dialog is built, since it starts from the chart's own
    // visible channels. Apply is not pressed: a click changes the flags at once, and saving reads
    // those.
    for (int i = 0; i < selected.size(); ++i) {
        if (!selected.at(i)) {
            QCheckBox *box = channelBox(dialog, i);
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
        }
    }
    const QString file = work.filePath(QString("pages-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(dialog.saveToPdf(file));
    const int counted = pdfPages(file);
    // The dialog's own count is held against the finished file, so a blank page too many or a page
    // lost while writing shows up here.
    QCOMPARE(counted, dialog.lastPassPageCount());
    if (pages > 0)
        QCOMPARE(counted, pages);
    else
        QVERIFY(counted > 2);
    // The footer numbers every page, chart pages and table pages alike.
    for (int page = 1; page <= counted; ++page) {
        const QString text = pdfPageText(file, page);
        // The gap before the version may come out as several spaces in the layout text, so any run
        // of white space is accepted.
        QVERIFY2(text.contains(QRegularExpression("OXT Manager\\s+3\\.0\\.153\\.1")), qPrintable(text));
        // The page number may be the last thing in the text or stand at the end of an earlier
        // line, depending on where pdftotext places the footer.
        QVERIFY2(QRegularExpression(QString("\\b%1\\s*$").arg(page)).match(text.trimmed()).hasMatch()
                     || text.contains(QRegularExpression(QString("\\s%1\\n").arg(page))),
                 qPrintable(QString("page %1: %2").arg(page).arg(text)));
        // Each row that asks for tables includes Events or Analysis, so these words are enough to
        // recognise a page with tables.
        const bool hasTables = text.contains("Analysis") || text.contains("Events") || text.contains("Parameter");
        // Pages before the first table page must be free of tables, and that page itself must have
        // one. Pages after it are not checked, since the last table may end anywhere.
        if (tablesFrom == 0 || page < tablesFrom)
            QVERIFY2(!hasTables, qPrintable(QString("page %1: %2").arg(page).arg(text)));
        if (tablesFrom != 0 && page == tablesFrom)
            QVERIFY2(hasTables, qPrintable(QString("page %1: %2").arg(page).arg(text)));
    }
}

void TestManagerPrintDialog::pageTexts()
{
    storeSettings(allTables());
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    SPrintReportData data = reportData();
    data.timeDurations.removeLast(); // a short list leaves its cell empty
    CManagerPrintDialog dialog(nullptr, chart.data(), data);
    const QString file = work.filePath("texts.pdf");
    QVERIFY(dialog.saveToPdf(file));
    const QString chartPage = pdfPageText(file, 1);
    QVERIFY2(chartPage.contains("Brigade: B (Field: F, Cluster: C, Well: W) Date: 10.03.2026"), qPrintable(chartPage));
    const QString tables = pdfPageText(file, 2);
    // Titles, column headings and cells of all four tables are looked for. The start of a work is
    // handed over as a date with time, so 10:05 has to be printed as 10:05:00.
    for (const char *text : {"Brigade: B", "Time", "Start", "Finish", "Duration", "10:00:00", "10.03.2026", "10:30:00",
                             "00:30:00", "Works", "Work", "Tripping in", "10:05:00", "01:05:00", "Events", "Event",
                             "Event number 3", "Analysis", "Parameter", "Value", "Total time", "Productive time",
                             "Unproductive time", "01:15:00"})
        QVERIFY2(tables.contains(text), text);
    QVERIFY(!tables.contains("00:45:00\n") || tables.count("00:45:00") == 1);
    // Tables in their order down the page.
    QVERIFY(tables.indexOf("Start") < tables.indexOf("Tripping in"));
    QVERIFY(tables.indexOf("Tripping in") < tables.indexOf("Event number 1"));
    QVERIFY(tables.indexOf("Event number 1") < tables.indexOf("Total time"));
}

void TestManagerPrintDialog::longEventsContinueOnNewPages()
{
    SStored s;
    s.events = true;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData(400));
    const QString file = work.filePath("events.pdf");
    QVERIFY(dialog.saveToPdf(file));
    const int pages = pdfPages(file);
    // One chart page and at least three table pages. This gives at least one page in the middle on
    // which the table neither begins nor ends.
    QVERIFY(pages >= 4);
    // The numbers are gathered from page 2 on, as the chart has page 1 to itself when the one-page
    // choice is not stored.
    QStringList seen;
    for (int page = 2; page <= pages; ++page) {
        const QString text = pdfPageText(file, page);
        // Title and headings repeat on every page the table runs on.
        QVERIFY2(text.contains("Events") && text.contains("Event"), qPrintable(QString::number(page)));
        const QRegularExpression row("Event number (\\d+)");
        for (auto it = row.globalMatch(text); it.hasNext();)
            seen.append(it.next().captured(1));
    }
    // Every row once, in order, across the pages.
    QCOMPARE(seen.size(), 400);
    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(seen.at(i).toInt(), i + 1);
}

void TestManagerPrintDialog::rowHigherThanAPage()
{
    SStored s;
    s.events = true;
    s.analysis = true;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    SPrintReportData data = reportData(3);
    // Times of 300 lines: no page holds one of these rows.
    QStringList tall;
    for (int i = 0; i < 300; ++i)
        tall << "10:00:00";
    // Only the first two events are made this tall. The third keeps its normal height and has to
    // share a page with the analysis, so the report must return to normal layout after the
    // oversized rows. A layout that turned pages until such a row fitted would never end.
    data.eventTimes[0] = tall.join('\n');
    data.eventTimes[1] = tall.join('\n');
    CManagerPrintDialog dialog(nullptr, chart.data(), data);
    const QString file = work.filePath("tall.pdf");
    QVERIFY(dialog.saveToPdf(file));
    // Chart, one page per tall row, then the last event and the analysis.
    QCOMPARE(pdfPages(file), 4);
    QVERIFY(pdfPageText(file, 4).contains("Event number 3"));
    QVERIFY(pdfPageText(file, 4).contains("Total time"));
}

void TestManagerPrintDialog::estimateDoesNotWrap()
{
    // About 1 700 rows wrap a 16-bit estimate to a small height, which
    // would squeeze the tables under the chart.
    SStored s;
    s.events = true;
    s.onePage = true;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    // The table is chosen together with the one-page option, so the dialog has to estimate its
    // height and decide that it does not fit under the chart.
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData(1660));
    const QString file = work.filePath("estimate.pdf");
    QVERIFY(dialog.saveToPdf(file));
    const QString first = pdfPageText(file, 1);
    // A single event row on page 1 would mean that the table was put under the chart after all.
    QVERIFY2(!first.contains("Event number"), qPrintable(first));
    QVERIFY(pdfPageText(file, 2).contains("Event number 1"));
}

void TestManagerPrintDialog::saveThroughTheDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // The ending is added only when the typed name lacks it. Upper case counts as well, and a name
    // with ".pdf" in the middle, like the last row, is written as typed.
    QTest::newRow("report") << "report" << "report.pdf";
    QTest::newRow("report.PDF") << "report.PDF" << "report.PDF";
    QTest::newRow("my.pdf.old") << "my.pdf.old" << "my.pdf.old";
}

void TestManagerPrintDialog::saveThroughTheDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir folder;
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    dialog.show();
    QString title;
    QString text;
    QString okText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The answers are set up before the button is clicked further down. That click does not return
    // until the file dialog and the message box after it are both closed.
    whenModal<QFileDialog>([&](QFileDialog *files) {
        QCOMPARE(files->windowTitle(), QString("Save to PDF"));
        // Armed while the file dialog is still open, because the message box comes up after that
        // dialog has closed and the outer answer has ended by then.
        whenModal<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            okText = box->button(QMessageBox::Ok)->text();
            box->button(QMessageBox::Ok)->click();
        });
        OXTTest::typeFileName(files, folder.filePath(typed));
        // Queued, so the dialog closes after this action has returned and not in the middle of it.
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    });
    // When this returns, both dialogs are done and the variables above hold what the message box
    // showed.
    QTest::mouseClick(dialog.form().pushButtonLoadToPdf, Qt::LeftButton);
    QCOMPARE(title, QString("Saving"));
    QCOMPARE(text, QString("Report was saved"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(okText, QString("OK"));
    QCOMPARE(pdfPages(folder.filePath(written)), 1);
    QVERIFY(dialog.isVisible());
    // Native again; without any printer Qt keeps a native printer as PDF.
    QCOMPARE(dialog.reportPrinter()->outputFormat(),
             QPrinterInfo::availablePrinters().isEmpty() ? QPrinter::PdfFormat : QPrinter::NativeFormat);
    // The file name used for saving has to be cleared again, or a later Print would go to the PDF
    // instead of the printer.
    QCOMPARE(dialog.reportPrinter()->outputFileName(), QString());
}

void TestManagerPrintDialog::unwritableFileIsAnError()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    dialog.show();
    const QString file = work.filePath("no-such-folder/report.pdf");
    // Called directly first, to see the return value and the failed pass without any dialog. The
    // button is tried afterwards, and there the same failure has to reach the operator as a
    // message.
    QVERIFY(!dialog.saveToPdf(file));
    QVERIFY(!dialog.lastPassPainted());
    QString title;
    QString text;
    whenModal<QFileDialog>([&](QFileDialog *files) {
        whenModal<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        OXTTest::typeFileName(files, file);
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    });
    QTest::mouseClick(dialog.form().pushButtonLoadToPdf, Qt::LeftButton);
    QCOMPARE(title, QString("Error"));
    QCOMPARE(text, QString("Report was not saved."));
    QVERIFY(!QFile::exists(file));
}

void TestManagerPrintDialog::emptyFileNameSavesNothing()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    dialog.show();
    // Attached after the dialog is shown, and before the button is used, to show that leaving the
    // file dialog starts no pass.
    QSignalSpy passes(dialog.previewWidget(), &QPrintPreviewWidget::paintRequested);
    bool boxShown = false;
    whenModal<QFileDialog>([&](QFileDialog *files) {
        // Watches for a message box that must not come. If one did, it would be closed here, since
        // an open box would block the case, and the flag would make the check below fail.
        whenModal<QMessageBox>([&](QMessageBox *box) {
            boxShown = true;
            box->reject();
        }, 500);
        QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
    });
    QTest::mouseClick(dialog.form().pushButtonLoadToPdf, Qt::LeftButton);
    // Longer than the 500 ms limit of the inner answer, so a box that opened late would still be
    // noticed before the flag is read.
    QTest::qWait(600);
    QVERIFY(!boxShown);
    QCOMPARE(passes.size(), 0);
    // The printer stays in the PDF format until Print sets it back.
    QCOMPARE(dialog.reportPrinter()->outputFormat(), QPrinter::PdfFormat);
}

void TestManagerPrintDialog::rejectedPrintDialogKeepsTheReport()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    dialog.show();
    QSignalSpy passes(dialog.previewWidget(), &QPrintPreviewWidget::paintRequested);
    bool asked = false;
    // Rejecting the printer dialog must leave the report as it was: no pass, the window still open
    // and no output file set.
    whenModal<QPrintDialog>([&](QPrintDialog *print) {
        asked = true;
        QMetaObject::invokeMethod(print, "reject", Qt::QueuedConnection);
    });
    QTest::mouseClick(dialog.form().pushButtonNext, Qt::LeftButton);
    // Without this check the case would also pass if the button did nothing at all.
    QVERIFY(asked);
    QCOMPARE(passes.size(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.reportPrinter()->outputFileName(), QString());
}

void TestManagerPrintDialog::missingDataAskedForAndPrintedLater()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure"}));
    // Cleared before the dialog is built, as the very first preview pass already looks for missing
    // data.
    chart->channelDataAt(1)->dataLoaded = false;
    // The owner answers the request later, as the archive window will.
    QList<QList<quint16>> requests;
    connect(chart.data(), &CChannelsChart::signalLoadChannelData, this,
            [&](QList<quint16> channels) { requests.append(channels); });
    // The preview's first pass, as the dialog is built, asks for them.
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first(), QList<quint16>{1});
    QVERIFY(dialog.saveToPdf(work.filePath("load1.pdf")));
    // A pass does not wait for the answer: the report is written with the data there is, and while
    // the channel is still missing the next pass asks again.
    QCOMPARE(requests.size(), 2);
    QScopedPointer<SChannelCurveData> loaded(sampledChannel("Pressure", ms(at("10:00")), 120, 60, Qt::darkGreen));
    loaded->unit = "kN";
    chart->chartCurves().setChannelData(loaded.data());
    chart->refreshCurves(0, true);
    QVERIFY(dialog.saveToPdf(work.filePath("load2.pdf")));
    // The channel has its data by now, so the second save finds nothing to ask for and the count
    // stays.
    QCOMPARE(requests.size(), 2);
}

void TestManagerPrintDialog::chartGivenBack_data()
{
    // The value -1 in the second column leaves the choice as it is; any other value is the row of
    // the box to click before saving.
    QTest::addColumn<bool>("different");
    QTest::addColumn<int>("untick");
    QTest::newRow("one chart, same choice") << false << -1;
    QTest::newRow("one chart, other choice") << false << 0;
    QTest::newRow("per channel") << true << -1;
}

void TestManagerPrintDialog::chartGivenBack()
{
    QFETCH(bool, different);
    QFETCH(int, untick);
    SStored s;
    s.different = different;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure", "Torque"}));
    chart->channelDataAt(2)->visible = false;
    chart->prepareCurvesForPrint({true, true, false}, 0, 0, *new QList<quint16>, {});
    // Remembered before the dialog exists, because the preview already runs a pass over this same
    // chart while the dialog is built.
    const QFont before = chart->plotWidget()->axisWidget(chart->chartAxes().valueAxis(0))->font();
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    if (untick >= 0) {
        QCheckBox *box = channelBox(dialog, untick);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    }
    QVERIFY(dialog.saveToPdf(work.filePath("restore.pdf")));
    QList<bool> shown;
    // The flag, the curve and the axis of each channel have to agree again after the pass. The
    // report shows and hides them for its own choice, and with channel 0 unticked that choice
    // differs from what the chart showed before.
    for (int i = 0; i < 3; ++i) {
        shown.append(chart->channelDataAt(i)->visible);
        QCOMPARE(chart->channelCurves().at(i)->isVisible(), shown.last());
        QCOMPARE(chart->plotWidget()->isAxisVisible(chart->chartAxes().valueAxis(i)), shown.last());
    }
    QCOMPARE(shown, QList<bool>({true, true, false}));
    // The axis fonts must return to their old size. If a pass left them changed, the change would
    // remain on the operator's chart and could grow with each report.
    QCOMPARE(chart->plotWidget()->axisWidget(chart->chartAxes().valueAxis(0))->font().pointSizeF(), before.pointSizeF());
}

void TestManagerPrintDialog::chartFilesRemoved()
{
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // On Unix Qt takes the temporary folder from TMPDIR. Pointing it at an empty folder of this
    // case lets the last check demand that nothing at all is left behind.
    qputenv("TMPDIR", temp.path().toUtf8());
    SStored s;
    s.different = true;
    s.transparent = false;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    QStringList files;
    // Connected after the constructor, so the files of the preview's first pass are not listed and
    // exactly the two of the save remain. The slot runs during the pass, while the file must still
    // exist.
    connect(&dialog, &CManagerPrintDialog::signalChartFileWritten, this, [&](const QString &path) {
        files.append(path);
        QVERIFY(QFile::exists(path));
    });
    QVERIFY(dialog.saveToPdf(work.filePath("temp.pdf")));
    qputenv("TMPDIR", oldTemp);
    QCOMPARE(files.size(), 2);
    QCOMPARE(QFileInfo(files.at(0)).fileName(), QString("graph0.svg"));
    QCOMPARE(QFileInfo(files.at(1)).fileName(), QString("graph1.svg"));
    // In a private folder of the temporary area, gone after the pass.
    const QFileInfo folder(QFileInfo(files.at(0)).absolutePath());
    QCOMPARE(folder.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    // The mask keeps only the read and write rights of the group and of others. The result has to
    // be empty, so just the owner can read or change the chart files.
    QCOMPARE(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());
    QVERIFY(!QFile::exists(files.at(0)));
    QVERIFY(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// The chart file of a one-chart pass, kept for a look.
QDomDocument chartDocument(CManagerPrintDialog &dialog, const QString &keep)
{
    QDomDocument document;
    QObject::connect(&dialog, &CManagerPrintDialog::signalChartFileWritten, &dialog, [&](const QString &path) {
        // The chart file is deleted at the end of the pass, so it has to be copied while the
        // signal is being handled. QFile::copy() does not overwrite, hence the removal of an older
        // copy first.
        QFile::remove(keep);
        QFile::copy(path, keep);
        const QString look = qEnvironmentVariable("OXT_CHART_LOOK_DIR");
        if (!look.isEmpty())
            QFile::copy(path, look + "/" + QFileInfo(keep).fileName());
    });
    // The result is not checked here. If the pass fails, no copy is made and the document stays
    // empty, and the callers then miss the texts or bands they look for.
    dialog.saveToPdf(keep + ".pdf");
    QFile file(keep);
    if (file.open(QIODevice::ReadOnly))
        document.setContent(&file);
    return document;
}

QStringList textsOf(const QDomDocument &document)
{
    QStringList texts;
    // The elements come in document order, and text() joins the text of nested elements, so a
    // title split into several parts is still read as one string.
    const QDomNodeList nodes = document.elementsByTagName("text");
    for (int i = 0; i < nodes.size(); ++i)
        texts.append(nodes.at(i).toElement().text());
    return texts;
}

QList<QDomElement> bands(const QDomDocument &document)
{
    QList<QDomElement> result;
    const QDomNodeList nodes = document.elementsByTagName("rect");
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement rect = nodes.at(i).toElement();
        // A painted band is recognised by its width of 10000, written as exactly this string.
        // Other rectangles of the chart, such as its background, have other widths and are passed
        // over.
        if (rect.attribute("width") == "10000")
            result.append(rect);
    }
    return result;
}

void TestManagerPrintDialog::everyValueAxisExported()
{
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure", "Torque"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    const QDomDocument document = chartDocument(dialog, work.filePath("axes.svg"));
    // The titles must match a whole text element: name, symbol in brackets, then the unit. With
    // the default of transparent axes there may be no band at all.
    const QStringList texts = textsOf(document);
    for (const char *title : {"Weight (W), kN", "Pressure (P), kN", "Torque (T), kN"})
        QVERIFY2(texts.contains(title), qPrintable(texts.join('|')));
    QVERIFY(bands(document).isEmpty());
}

void TestManagerPrintDialog::paintedAxesInTheSvg()
{
    SStored s;
    s.transparent = false;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure", "Torque"}));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    QVERIFY(dialog.form().radioButtonPaintedAxis->isChecked());
    const QDomDocument document = chartDocument(dialog, work.filePath("painted.svg"));
    const QList<QDomElement> found = bands(document);
    QCOMPARE(found.size(), 3);
    // The colours are those makeChart() gives by default, in channel order. name() writes them as
    // #rrggbb, the form the fill attribute uses.
    const QStringList colors{QColor(Qt::red).name(), QColor(Qt::darkGreen).name(), QColor(Qt::blue).name()};
    for (int k = 0; k < 3; ++k) {
        const QDomElement band = found.at(k);
        QCOMPARE(band.attribute("x"), QString("0"));
        QCOMPARE(band.attribute("y"), QString("0"));
        QCOMPARE(band.attribute("fill"), colors.at(k));
        QCOMPARE(band.attribute("opacity"), QString("0.6"));
        // The height follows the size of the axis in the finished chart, so only a positive number
        // can be demanded.
        QVERIFY(band.attribute("height").toInt() > 0);
        // Just before the group's first text, the channel's name.
        QCOMPARE(band.nextSiblingElement().tagName(), QString("text"));
        QVERIFY(band.nextSiblingElement().text().startsWith(QStringList({"Weight", "Pressure", "Torque"}).at(k)));
    }
}

void TestManagerPrintDialog::paintedAxesSameFirstWord()
{
    const QString path = work.filePath("same.svg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four groups, three of them with the same name. The rectangle already in the third group has
    // no width attribute, so bands() does not take it for a painted one.
    file.write("<svg><g><text>Pressure</text></g><g><text>Other</text></g><g><rect/><text>Pressure</text></g>"
               "<g><text>Pressure</text></g></svg>");
    file.close();
    // Two entries share a name, so each may be used only once. The first goes to the first group
    // (red, 40), the second to the third group (blue, 55). Matching by name without using entries
    // up would paint red three times.
    CManagerPrintDialog::paintAxesInSvg(path, {"Pressure", "Pressure"}, {Qt::red, Qt::blue}, {40, 55});
    QDomDocument document;
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(document.setContent(&file));
    const QList<QDomElement> found = bands(document);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).attribute("fill"), QString("#ff0000"));
    QCOMPARE(found.at(0).attribute("height"), QString("40"));
    QCOMPARE(found.at(1).attribute("fill"), QString("#0000ff"));
    QCOMPARE(found.at(1).attribute("height"), QString("55"));
    // The third "Pressure" group finds no entry left.
    QCOMPARE(document.elementsByTagName("g").at(3).toElement().elementsByTagName("rect").size(), 0);
}

void TestManagerPrintDialog::transparentAxesLeaveTheFile()
{
    // Unparsable files stay as they are; unknown names change nothing.
    const QString path = work.filePath("broken.svg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The closing tag lacks its last bracket, so the parser rejects the file. The content is
    // compared byte by byte afterwards to show that it was not rewritten, not even as an empty
    // document.
    file.write("<svg><g><text>Weight</text></g");
    file.close();
    CManagerPrintDialog::paintAxesInSvg(path, {"Weight"}, {Qt::red}, {10});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<svg><g><text>Weight</text></g"));
    file.close();
    // Opening for writing only empties the file, so this second content replaces the broken one
    // completely.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg><g><text>Depth</text></g></svg>");
    file.close();
    CManagerPrintDialog::paintAxesInSvg(path, {"Weight"}, {Qt::red}, {10});
    QDomDocument document;
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(document.setContent(&file));
    QVERIFY(bands(document).isEmpty());
}

void TestManagerPrintDialog::paintedAxesOnThePage()
{
    // The red band behind the first value axis shows on the page.
    auto redShare = [&](bool painted) {
        SStored s;
        s.transparent = !painted;
        storeSettings(s);
        QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
        CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
        const QString file = work.filePath(painted ? "painted.pdf" : "transparent.pdf");
        if (!dialog.saveToPdf(file))
            return -1.0;
        const QImage page = pdfPageImage(file, 1, work.path());
        int red = 0;
        for (int y = 0; y < page.height(); ++y) {
            // Only the left third is searched, where the first value axis stands.
            for (int x = 0; x < page.width() / 3; ++x) {
                const QColor c = page.pixelColor(x, y);
                // Pure red at an opacity of 0.6 over white gives 255, 102, 102. The limits around
                // 102 take in the band and leave out white paper as well as the full red of the
                // curve, whose green and blue are 0.
                if (c.red() > 200 && c.green() < 170 && c.green() > 60 && c.blue() < 170 && c.blue() > 60)
                    ++red;
            }
        }
        // The share is of the whole page, although only a third was searched. If the page could
        // not be rendered, this divides zero by zero, and the result fails the comparison below.
        return double(red) / (page.width() * page.height());
    };
    const double transparent = redShare(false);
    const double painted = redShare(true);
    // The band has to add more than one hundredth of the page. The transparent report gives the
    // base value, as softened edges of red lines and letters also fall within the limits.
    QVERIFY2(transparent >= 0 && painted > transparent + 0.01, qPrintable(QString("%1 %2").arg(transparent).arg(painted)));
}

// A chart shown on the dark scheme prints on the light one, and shows the
// dark one again after the pass.
void TestManagerPrintDialog::darkChartPrintsLight()
{
    SStored s;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight"}));
    // Scheme 1 is the dark one. Its canvas has a grey value of 80, below the limit of 128 used
    // further down, so a page printed with it would count as almost entirely dark.
    chart->chartAxes().setChartBackgroundColor(1);
    const QColor dark = chart->plotWidget()->canvasBackground().color();
    QCOMPARE(dark, QColor(QStringLiteral("#505050")));
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData());
    const QString file = work.filePath("dark.pdf");
    QVERIFY(dialog.saveToPdf(file));
    const QImage page = pdfPageImage(file, 1, work.path()).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!page.isNull());
    // The middle of the page lies on the chart's canvas.
    int darkPixels = 0, pixels = 0;
    // The region is the middle third of the height and the middle half of the width, which keeps
    // the titles, axes and footer out of the count.
    for (int y = page.height() / 3; y < page.height() * 2 / 3; ++y) {
        for (int x = page.width() / 4; x < page.width() * 3 / 4; ++x, ++pixels)
            darkPixels += qGray(page.pixel(x, y)) < 128;
    }
    // Up to a twentieth may be dark, because the curve counts too: pure red has a grey value of
    // 87.
    QVERIFY2(darkPixels < pixels / 20, qPrintable(QString("%1 of %2 pixels dark").arg(darkPixels).arg(pixels)));
    // Both the scheme's number and the colour really set on the canvas are compared, as one could
    // be restored without the other.
    QCOMPARE(chart->chartBackgroundColor(), 1);
    QCOMPARE(chart->plotWidget()->canvasBackground().color(), dark);
}

// Reports in Russian whose tables end at every place of a page: each word
// stands inside the page frame and above the footer, on whatever page a
// table continues, and poppler renders every page without a complaint.
void TestManagerPrintDialog::russianTablesStayInsideTheFrame_data()
{
    QTest::addColumn<bool>("onePage");
    QTest::addColumn<bool>("portrait");
    // The two numbers bound the events in the reports of one row, which go up in steps of two. The
    // first row thus writes 41 reports, the table's end moving down the page from one to the next.
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("most");
    // From tables that end high on the second page to ones that reach the third.
    QTest::newRow("pages of tables") << false << false << 30 << 110;
    // Under the chart, until they take pages of their own.
    QTest::newRow("under the chart") << true << false << 0 << 14;
    QTest::newRow("under the chart, portrait") << true << true << 0 << 24;
}

void TestManagerPrintDialog::russianTablesStayInsideTheFrame()
{
    QFETCH(bool, onePage);
    QFETCH(bool, portrait);
    QFETCH(int, fewest);
    QFETCH(int, most);
    QTranslator translator;
    // Installed before the dialog is built, so that the form and the tables are made with the
    // translated texts. The file is found relative to the test program.
    QVERIFY(translator.load(QCoreApplication::applicationDirPath() + "/../../bin/Translations/oxtmanager_ru.qm"));
    QCoreApplication::installTranslator(&translator);
    // Runs however the case ends, also when a failed check returns early, so the later cases find
    // the English texts they compare with.
    const auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
    SStored s = allTables();
    s.onePage = onePage;
    s.landscape = !portrait;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Вес на крюке", "Давление"}));
    // The footer is split into single words, as the page's words are compared one by one. The
    // translation is looked up the same way as for the printed text, and the page number is added
    // for each page below.
    const QStringList footer = QCoreApplication::translate("ManagerPrintDialog", "OXT Manager ")
                                   .split(' ', Qt::SkipEmptyParts)
                               << "3.0.153.1";
    // Positions in a PDF are in points, 72 to the inch, while the frame is found in pixels at this
    // resolution. The factor is 60 / 72, so a word at 360 points lies at pixel 300.
    const int dpi = 60;
    for (int events = fewest; events <= most; events += 2) {
        SPrintReportData data = reportData(events);
        // Long texts replace the short ones, so that the column has to cope with the widest
        // content. The number grows by a tenth for each event and is written with the decimal
        // comma of the Russian locale.
        for (int i = 0; i < events; ++i)
            data.eventTexts[i] = QString("Превышение предельного значения по каналу Вес на крюке: %1т (Предел: 49т)")
                                     .arg(QLocale(QLocale::Russian).toString(50 + i / 10.0));
        CManagerPrintDialog dialog(nullptr, chart.data(), data);
        const QString file = work.filePath(QString("frame-%1.pdf").arg(events));
        QVERIFY(dialog.saveToPdf(file));
        QTemporaryDir pages;
        QStringList images;
        const QString errors = PdfFrame::renderPages(file, pages.path(), dpi, &images);
        QVERIFY2(errors.isEmpty(), qPrintable(QString("%1 events: %2").arg(events).arg(errors.left(400))));
        const QList<PdfFrame::SPage> words = PdfFrame::pdfWords(file);
        // The loop below uses one index for words and images, which is valid only when both cover
        // the same number of pages.
        QCOMPARE(words.size(), images.size());
        for (int page = 0; page < words.size(); ++page) {
            // The frame is looked for on each page anew, so a page without one is not judged by
            // the frame of another page.
            const PdfFrame::SFrame frame = PdfFrame::findFrame(QImage(images.at(page)));
            const QStringList outside = PdfFrame::wordsOutsideFrame(words.at(page), frame, dpi / 72.0,
                                                                    QStringList(footer) << QString::number(page + 1));
            QVERIFY2(outside.isEmpty(), qPrintable(QString("%1 events, page %2: %3")
                                                        .arg(events).arg(page + 1).arg(outside.join("; "))));
        }
        // Nothing lost: the analysis is printed whole.
        QString all;
        // The words of all pages are joined with single spaces, so a label of two words can be
        // found as one phrase wherever it stands.
        for (const PdfFrame::SPage &page : words)
            for (const PdfFrame::SWord &word : page.words)
                all += word.text + ' ';
        QVERIFY2(all.contains(QString("Непроизводительное время")), qPrintable(QString::number(events)));
        QVERIFY(all.contains("00:45:00"));
    }
}

void TestManagerPrintDialog::indexOfName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");
    QTest::newRow("first") << QStringList{"A", "B", "A"} << "A" << 0 << true;
    QTest::newRow("later") << QStringList{"A", "B"} << "B" << 1 << true;
    // A missing name also gives index 0, the same as a hit on the first entry, so callers have to
    // look at the flag before they use the index.
    QTest::newRow("none") << QStringList{"A", "B"} << "C" << 0 << false;
    QTest::newRow("empty") << QStringList() << "" << 0 << false;
}

void TestManagerPrintDialog::indexOfName()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(bool, found);
    bool flag = false;
    QCOMPARE(CManagerPrintDialog::indexOfName(names, text, &flag), index);
    QCOMPARE(flag, found);
}

// Not a check: with OXT_CHART_LOOK_DIR set, saves the dialog over a chart,
// and a report with its tables as PDF, into that folder.
void TestManagerPrintDialog::look()
{
    const QString folder = qEnvironmentVariable("OXT_CHART_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_CHART_LOOK_DIR not set");
    // All tables, one page and painted axes together, to have as much as possible in the two
    // pictures.
    SStored s;
    s.time = true;
    s.works = true;
    s.events = true;
    s.analysis = true;
    s.onePage = true;
    s.transparent = false;
    storeSettings(s);
    QScopedPointer<CChannelsChart> chart(makeChart({"Weight", "Pressure", "Torque"}));
    // The marks carry the names of the works in the report's table, and the call below makes them
    // visible on the chart.
    chart->addStraights({at("10:20"), at("11:10")}, {"Tripping in", "Drilling"}, StraightWork, {});
    chart->slotChangeVisibleStraightsWork(true);
    CManagerPrintDialog dialog(nullptr, chart.data(), reportData(12));
    dialog.show();
    QTest::qWait(300);
    QVERIFY(dialog.grab().save(folder + "/print-dialog.png"));
    QVERIFY(dialog.saveToPdf(folder + "/report.pdf"));
}

// Not a check: with OXT_CHART_LOOK_DIR set, the dialog in Russian over a
// chart of the channels of a model 7 device added through a real
// OXTService. The samples are made here: the archive window that loads
// them from the service comes later.
void TestManagerPrintDialog::lookOverService()
{
    const QString folder = qEnvironmentVariable("OXT_CHART_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_CHART_LOOK_DIR not set");
    QTranslator translator;
    QVERIFY(translator.load(QCoreApplication::applicationDirPath() + "/../../bin/Translations/oxtmanager_ru.qm"));
    QCoreApplication::installTranslator(&translator);
    CServiceProcess service;
    QVERIFY(service.start(20000));
    OXTClient::CClientConnection *connection = connectAsAdministrator(service, "Field server", 10000);
    QVERIFY(connection);
    const QUuid device = addDeviceThroughService(connection, OXTCore::DeviceTypeKvt80Model7, 10000);
    QVERIFY(!device.isNull());
    // A device added here has no channels until its instrument answers:
    // the channels are those of a model 7 in Russian, made here too.
    QString deviceName;
    QString subdivision;
    {
        // The lock lasts to the end of this block. Pointers into the mirror must not be used after
        // it, so the names are copied into the two strings declared outside.
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage());
        OXTCore::COXTDevice *added = mirror.storage()->system()->deviceHolder()->device(device);
        QVERIFY(added);
        deviceName = added->deviceName();
        const auto subdivisions = mirror.storage()->system()->stuffHolder()->subdivisions();
        if (!subdivisions.isEmpty())
            subdivision = subdivisions.first()->name();
    }
    QList<SChannelCurveData *> channels;
    const QStringList names{"Вес на крюке", "Давление", "Момент", "Обороты"};
    const QStringList units{"т", "атм", "кН·м", "об/мин"};
    const QList<QColor> colors{Qt::red, Qt::darkGreen, Qt::blue, Qt::darkMagenta};
    for (int k = 0; k < names.size(); ++k) {
        auto *data = new SChannelCurveData;
        data->name = names.at(k);
        data->symbol = names.at(k).left(1);
        data->unit = units.at(k);
        data->color = colors.at(k);
        // The fourth channel starts hidden, so the list in the dialog shows a clear box as well.
        data->visible = k < 3;
        // Marked as loaded, because otherwise each pass would ask for the data and nobody here
        // answers.
        data->dataLoaded = true;
        const double t0 = ms(at("10:00"));
        // 241 points 30 seconds apart fill the two hours from 10:00 to 12:00 exactly. The sine,
        // slower for each further channel, and the small sawtooth keep the curves distinct.
        for (int i = 0; i <= 240; ++i)
            data->appendPoint(t0 + 30000.0 * i, 10 * (k + 1) + 5 * std::sin(i / (6.0 + 5 * k)) + (i % (3 + k)), false,
                              false);
        channels.append(data);
    }
    QVERIFY(!channels.isEmpty());
    QScopedPointer<CChannelsChart> chart(new CChannelsChart(0, 2));
    chart->setTimeInterval(at("10:00"), at("12:00"));
    for (SChannelCurveData *data : channels)
        chart->addChannel(data, {true});
    chart->resize(900, 500);
    chart->show();
    SStored s;
    s.time = true;
    s.events = true;
    s.analysis = true;
    s.transparent = false;
    storeSettings(s);
    SPrintReportData data = reportData(6);
    // A device that has not reported a name yet would leave the second half of the heading empty,
    // so a made-up brigade takes its place.
    data.brigade = subdivision + " / " + (deviceName.isEmpty() ? QString("Бригада 4") : deviceName);
    data.field = "Северное";
    data.cluster = "12";
    data.well = "1203";
    CManagerPrintDialog dialog(nullptr, chart.data(), data);
    dialog.show();
    QTest::qWait(300);
    QVERIFY(dialog.grab().save(folder + "/print-dialog-service.png"));
    QVERIFY(dialog.saveToPdf(folder + "/report-service.pdf"));
    QCoreApplication::removeTranslator(&translator);
    // The service has to end by itself with code 0, so an error at its shutdown fails the case
    // even though the pictures were saved.
    QCOMPARE(service.stop(), 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestManagerPrintDialog)
#include "tst_managerprintdialog.moc"
