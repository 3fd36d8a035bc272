/*
 * Declares a plain struct of pointers that setupUi fills and the tab's code then uses directly.
 * All of them are null until that call, and retranslateUi follows many of them without a check, so
 * it must come second. The struct has no destructor: the form owns the widgets, and the pointers
 * are of no use once the form is gone. The Qt classes are only forward declared, so code that
 * calls into a widget includes that widget's header itself.
 */
#pragma once

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace OXTGui {

// The archive tab's fixed layout (form "CArchiveTabWidget"): the connection,
// interval, type of information, subdivision and codes tree on the left, the
// header, chart area and "Events" tab on the right. The tab adds the
// subdivision combo, the models and the chart grid itself.
struct SArchiveTabWidgetUi
{
    // The form's top-level layout; the connection row and the outer splitter are its two entries.
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFormLayout *formLayoutConnection = nullptr;
    QLabel *labelServerConnection = nullptr;
    QComboBox *comboBoxServerConnection = nullptr;
    QSplitter *splitterCodesTreeAndChart = nullptr;
    // Parent of the widgets in the left pane; verticalLayout_12 is its layout.
    QWidget *layoutWidget_5 = nullptr;
    QVBoxLayout *verticalLayout_12 = nullptr;
    QGroupBox *groupBoxDateInterval = nullptr;
    QVBoxLayout *verticalLayout_13 = nullptr;
    QHBoxLayout *horizontalLayout_11 = nullptr;
    QRadioButton *radioButtonDateIntervalStandard = nullptr;
    QRadioButton *radioButtonDateIntevalCustom = nullptr;
    QComboBox *comboBoxDateIntervalStandard = nullptr;
    QHBoxLayout *horizontalLayout_12 = nullptr;
    QFormLayout *formLayout_16 = nullptr;
    QLabel *labelDateIntervalFrom = nullptr;
    QDateEdit *dateEditDateIntervalFrom = nullptr;
    QFormLayout *formLayout_17 = nullptr;
    QLabel *labelDateIntervalTo = nullptr;
    QDateEdit *dateEditDateIntervalTo = nullptr;
    QPushButton *pushButtonDateOk = nullptr;
    QFormLayout *formLayout_18 = nullptr;
    QLabel *labelTypeOfInformation = nullptr;
    QComboBox *comboBoxTypeOfInformation = nullptr;
    QLabel *labelSubdivision = nullptr;
    // Empty after setupUi; a widget meant for the subdivision row goes into
    // verticalLayoutSubdivision.
    QWidget *widgetSubdivision = nullptr;
    QVBoxLayout *verticalLayoutSubdivision = nullptr;
    QTreeView *treeViewInfo = nullptr;
    QSplitter *splitterChartAndEvents = nullptr;
    QFrame *frameChart = nullptr;
    QVBoxLayout *verticalLayoutChartsArea = nullptr;
    QHBoxLayout *horizontalLayoutHeaderChart = nullptr;
    QFormLayout *formLayout_19 = nullptr;
    QLabel *labelDateHeader = nullptr;
    QLabel *labelDate = nullptr;
    QLabel *labelBrigadeHeader = nullptr;
    QLabel *labelBrigade = nullptr;
    QLabel *labelWorkHeader = nullptr;
    QLabel *labelWork = nullptr;
    QFormLayout *formLayout_20 = nullptr;
    QLabel *labelFieldHeader = nullptr;
    QLabel *labelField = nullptr;
    QLabel *labelClusterHeader = nullptr;
    QLabel *labelCluster = nullptr;
    QLabel *labelWellHeader = nullptr;
    QLabel *labelWell = nullptr;
    QVBoxLayout *verticalLayout_14 = nullptr;
    QCheckBox *checkBoxShowWork = nullptr;
    QCheckBox *checkBoxShowDate = nullptr;
    QScrollArea *scrollAreaChartsTable = nullptr;
    QWidget *scrollAreaChartsTableWidgetContents = nullptr;
    // Layout of the scrolled contents, left empty by setupUi; charts go in here.
    QVBoxLayout *verticalLayoutChartsTable = nullptr;
    QTabWidget *tabWidgetEvents = nullptr;
    // The page inside tabWidgetEvents, used to find its tab when the title is set.
    QWidget *Events = nullptr;
    QHBoxLayout *horizontalLayout_13 = nullptr;
    QTreeView *treeViewEvents = nullptr;

    // Takes a form without a layout and builds everything as its children.
    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);

private:
    // One group of the form each, in the order the form is built.
    void setupConnectionRow(QWidget *form);
    // This step and those after it take no form, as they hang their widgets on containers that
    // setupUi has made by then.
    void setupIntervalGroup();
    void setupInformationRows();
    void setupChartHeader();
    void setupChartsTable();
    void setupEventsTab();
};

} // namespace OXTGui
