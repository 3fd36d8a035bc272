#pragma once

#include "charts/printreportdata.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPainter;
class QPaintDevice;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace OXTGui {

class CChannelsChart;

// The widgets of the report dialog, by the names the form gives them.
struct SPrintDialogForm
{
    QGroupBox *groupBoxPreview = nullptr;
    QGroupBox *groupBoxLocation = nullptr;
    QLabel *label_5 = nullptr;
    QComboBox *comboBoxOrientation = nullptr;
    QLabel *label_4 = nullptr;
    QSpinBox *spinBoxImageResolution = nullptr;
    QPushButton *pushButtonLoadToPdf = nullptr;
    QGroupBox *groupBoxSettings = nullptr;
    QGroupBox *groupBoxChannels = nullptr;
    QListWidget *listWidgetChannels = nullptr;
    QGroupBox *groupBoxTables = nullptr;
    QCheckBox *checkBoxTime = nullptr;
    QCheckBox *checkBoxWorks = nullptr;
    QCheckBox *checkBoxEvents = nullptr;
    QCheckBox *checkBoxAnalysis = nullptr;
    QCheckBox *checkBoxOnePage = nullptr;
    QCheckBox *checkBoxDifferentChannels = nullptr;
    QGroupBox *groupBoxAxisColor = nullptr;
    QRadioButton *radioButtonTransparentAxis = nullptr;
    QRadioButton *radioButtonPaintedAxis = nullptr;
    QPushButton *pushButtonApply = nullptr;
    QComboBox *comboBoxSizePreview = nullptr;
    QPushButton *pushButtonCancel = nullptr;
    QPushButton *pushButtonNext = nullptr;

    void setupUi(QDialog *dialog);

private:
    void setupLocationBox(QDialog *dialog);
    void setupSettingsBox(QDialog *dialog);
};

// The archive window's report: a print preview of one chart with its page
// header and footer and up to four tables of the analysis, printed on paper
// or saved as PDF. Every page, for the preview, the printer and the file
// alike, is painted by slotRender. The chart is borrowed: each paint pass
// lays it out for the page and gives it back.
//
// The archive window opens it as
//     CManagerPrintDialog dialog(this, chart, data);
//     dialog.setModal(true);
//     dialog.exec();
class CManagerPrintDialog : public QDialog
{
    Q_OBJECT
public:
    // chart must not be null and must outlive the dialog.
    CManagerPrintDialog(QWidget *parent, CChannelsChart *chart, SPrintReportData data);
    ~CManagerPrintDialog() override;

    // INI file of the dialog's settings.
    static QString settingsPath();

    // Writes the report into fileName through the printer, as Save to pdf
    // does once the name is chosen; false when the file was not written.
    bool saveToPdf(const QString &fileName);

    // Adds the painted-axis bands to a rendered chart file: before each
    // group's first text that names a printed channel, a band of the
    // channel's colour as high as its value axis.
    static void paintAxesInSvg(const QString &path, QStringList names, QList<QColor> colors,
                               QList<quint16> axisSizes);
    // The first position of text in names, setting found; 0 and found left
    // false when there is none.
    static int indexOfName(const QStringList &names, const QString &text, bool *found);
    // A stored resolution as the report uses it: not a number, 0 or below
    // (or beyond 16 bits) gives 300; anything else stays.
    static qint16 resolutionFromSetting(const QVariant &value);

    // Readable state, for the owner and tests.
    const SPrintDialogForm &form() const { return *ui; }
    QPrintPreviewWidget *previewWidget() const { return preview; }
    QPrinter *reportPrinter() const { return printer; }
    qint16 reportResolution() const { return resolution; }
    const QString &reportHeaderText() const { return headerText; }
    const QStringList &reportChannelTexts() const { return channelTexts; }
    const QList<bool> &reportSelectedChannels() const { return selectedChannels; }
    const QList<bool> &reportInitialChannels() const { return initialChannels; }
    int reportExtraHeaderHeight() const { return extraHeaderHeight; }
    // Pages the last paint pass produced, and whether its painter began.
    int lastPassPageCount() const { return lastPassPages; }
    bool lastPassPainted() const { return lastPassBegan; }

signals:
    // A chart file of the pass, ready to be drawn on its page; it is
    // removed when the pass ends.
    void signalChartFileWritten(const QString &path);

public slots:
    void slotPrint();
    void slotRender(QPrinter *target);
    void slotCancel();
    void slotComboBoxSizePreviewActivated(const QString &text);
    void slotComboBoxOrientationActivated(const QString &text);
    void slotSpinBoxImageResolutionValueChanged(int value);
    void slotLoadToPdf();
    void slotClickedApplyTabularData();
    void slotFinished();
    void slotCheckBoxChannelsClicked();

private:
    struct SPassLayout;

    // Construction.
    void fillChannels();
    void connectSignals();
    void createPrinter();
    void buildHeaderText();
    void createPreview();
    void loadSettings();
    void saveSettings() const;
    void showSavedMessage(bool saved);

    // Page frame and tables.
    double unit() const;
    int tableWidth(QPainter *painter) const;
    void drawPageHeader(QPainter *painter, int width, int *headerHeight);
    void drawPageFooter(QPainter *painter, QPaintDevice *device, int width, int pageNumber, bool onChartPage,
                        int tableTop);
    void drawTables(QPainter *painter, QPrinter *target, int tableTop, int *pageNumber, bool pageOpen);
    void drawTimeTable(QPainter *painter, QPrinter *target, int headerHeight, int *y, int *pageNumber);
    void drawWorksTable(QPainter *painter, QPrinter *target, int headerHeight, int *y, int *pageNumber);
    void drawEventsTable(QPainter *painter, QPrinter *target, int headerHeight, int *y, int *pageNumber);
    void drawAnalysisTable(QPainter *painter, QPrinter *target, int headerHeight, int *y, int *pageNumber);
    struct STable;
    void drawTable(QPainter *painter, QPrinter *target, const STable &table, int headerHeight, int *y,
                   int *pageNumber);
    bool wholeTableFits(QPainter *painter, const STable &table, int y) const;
    bool titleFits(const STable &table, double titleBottom) const;
    int widestWidth(QPainter *painter, const STable &table, int width) const;
    void drawTableTitle(QPainter *painter, const QRectF &title, const QString &text, int y, int width) const;
    int rowsEndBelow(QPainter *painter, const STable &table, int first, double x0, int y, int width) const;
    void breakTablePage(QPainter *painter, QPrinter *target, int *headerHeight, int *y, int *pageNumber);

    // Paint pass.
    void measureHeader(QPainter *painter);
    void estimateTables(QPainter *painter, QPrinter *target, SPassLayout &layout) const;
    void exportCharts(const QString &folder, SPassLayout &layout);
    void drawChartPage(QPainter *painter, QPrinter *target, const QString &path, int tablesHeight, int pageNumber,
                       int *headerHeight);

    SPrintDialogForm *ui;
    QPrintPreviewWidget *preview = nullptr;
    QPrinter *printer = nullptr;
    CChannelsChart *chart;
    SPrintReportData data;
    qint16 resolution = 300;
    QString headerText;
    QStringList channelTexts;
    QList<bool> selectedChannels;
    QList<bool> initialChannels;
    bool channelsChanged = false;
    int extraHeaderHeight = 0;
    const int margin = 50;
    const int ruleLength = 30;
    const int gap = 10;
    // How far down the rows of the tables may go, from the top of the tables
    // on the current page and on a page of tables of its own: both end above
    // the footer's rule.
    int tablesAvailable = 0;
    int freshPageAvailable = 0;
    // The height of the last page header drawn.
    int lastHeaderHeight = 0;
    bool tableTime = false;
    bool tableWorks = false;
    bool tableEvents = false;
    bool tableAnalysis = false;
    bool valueTransparentAxis = true;
    bool dataOnOnePage = false;
    bool differentChannels = false;

    // Where the tables of the pass stand: below the chart on page 1, from
    // this top, or on pages of their own.
    bool tablesBelowChart = false;
    int tablesStart = 0;
    int lastPassPages = 0;
    bool lastPassBegan = false;
};

} // namespace OXTGui
