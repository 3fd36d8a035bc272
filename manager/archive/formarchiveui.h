/*
 * Gives a window named access to the widgets and layouts of its form through public members. The
 * members start as null and become valid once setupUi has run; retranslateUi may then be called as
 * often as the language changes. The struct has no destructor and deletes nothing: the widgets
 * belong to the dialog through Qt's parent chain, so the pointers dangle once the dialog is gone
 * and must not be used after it.
 */
#pragma once

// Forward declarations are enough because the members are only pointers. Code that calls a method
// on one of them has to include the Qt header of that class itself.
class QComboBox;
class QDateEdit;
class QDialog;
class QFormLayout;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpacerItem;
class QSplitter;
class QTabWidget;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace OXTGui {

// The archive window's fixed layout (form "DialogArchive"): the codes tree
// pane on the left, the chart area over the Events, Works, Time and Analysis
// tabs on the right. What it leaves empty (the subdivision combo, the chart
// grid, the views' models, the buttons' glyphs) the window adds itself.
struct SDialogArchiveUi
{
    // The members follow the order of creation in setupUi and its helpers. The variable names
    // match the object names given to the widgets, so keep both the same when renaming.
    QVBoxLayout *verticalLayout_3 = nullptr;
    QSplitter *splitterCodesTreeAndChart = nullptr;
    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFormLayout *formLayoutConnection = nullptr;
    QLabel *labelServerConnection = nullptr;
    QComboBox *comboBoxServerConnection = nullptr;
    QGroupBox *groupBoxDateInterval = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QRadioButton *radioButtonDateIntervalStandard = nullptr;
    QComboBox *comboBoxDateIntervalStandard = nullptr;
    QHBoxLayout *horizontalLayout_31 = nullptr;
    QRadioButton *radioButtonDateIntevalCustom = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QFormLayout *formLayout = nullptr;
    QLabel *labelDateIntervalFrom = nullptr;
    QDateEdit *dateEditDateIntervalFrom = nullptr;
    QFormLayout *formLayout_2 = nullptr;
    QLabel *labelDateIntervalTo = nullptr;
    QDateEdit *dateEditDateIntervalTo = nullptr;
    QPushButton *pushButtonDateOk = nullptr;
    QFormLayout *formLayout_5 = nullptr;
    QLabel *labelTypeOfInformation = nullptr;
    QComboBox *comboBoxTypeOfInformation = nullptr;
    QLabel *labelSubdivision = nullptr;
    QWidget *widgetSubdivision = nullptr;
    // Left without content by setupUi; widgets added to it appear in the subdivision row.
    QVBoxLayout *verticalLayoutSubdivision = nullptr;
    QTreeView *treeViewInfo = nullptr;
    QGroupBox *groupBoxShift = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    QLabel *label = nullptr;
    QComboBox *comboBoxStartShift = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *comboBoxDurationShift = nullptr;
    QLabel *labelShift = nullptr;
    QSplitter *splitterChartAndEvents = nullptr;
    QFrame *frameChart = nullptr;
    QVBoxLayout *verticalLayoutChartsArea = nullptr;
    QHBoxLayout *horizontalLayoutHeaderChart = nullptr;
    QFormLayout *formLayout_3 = nullptr;
    QLabel *labelDateHeader = nullptr;
    QLabel *labelDate = nullptr;
    QLabel *labelBrigadeHeader = nullptr;
    QLabel *labelBrigade = nullptr;
    QLabel *labelWorkHeader = nullptr;
    QLabel *labelWork = nullptr;
    // Unlike the widgets, a spacer has no object name and can't be found with findChild, so this
    // pointer is the direct way to reach it.
    QSpacerItem *spacerBetweenHeaderColumns = nullptr;
    QFormLayout *formLayout_6 = nullptr;
    QLabel *labelFieldHeader = nullptr;
    QLabel *labelField = nullptr;
    QLabel *labelClusterHeader = nullptr;
    QLabel *labelCluster = nullptr;
    QLabel *labelWellHeader = nullptr;
    QLabel *labelWell = nullptr;
    QSpacerItem *spacerAfterHeader = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QPushButton *pushButtonMinimizeTree = nullptr;
    QSpacerItem *spacerBeforeCameraChoice = nullptr;
    QLabel *labelCameraNumber = nullptr;
    QComboBox *comboBoxCameraNumber = nullptr;
    QPushButton *pushButtonShowWarning = nullptr;
    QPushButton *pushButtonShowWork = nullptr;
    QPushButton *pushButtonShowGeo = nullptr;
    QPushButton *pushButtonShowDate = nullptr;
    QPushButton *pushButtonShowHour = nullptr;
    QPushButton *pushButtonShowGrid = nullptr;
    QScrollArea *scrollAreaChartsTable = nullptr;
    QWidget *scrollAreaChartsTableWidgetContents = nullptr;
    QVBoxLayout *verticalLayoutChartsTable = nullptr;
    QTabWidget *tabWidgetEvents = nullptr;
    // The page itself, not the view in it. retranslateUi uses the pointer to find the tab's index.
    QWidget *Events = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QTreeView *treeViewEvents = nullptr;
    QWidget *tabWorks = nullptr;
    QHBoxLayout *horizontalLayout_6 = nullptr;
    QTreeView *treeViewWorks = nullptr;
    QWidget *tabTime = nullptr;
    QHBoxLayout *horizontalLayout_7 = nullptr;
    QTreeView *treeViewTime = nullptr;
    QWidget *tabAnalysis = nullptr;
    QVBoxLayout *verticalLayout_6 = nullptr;
    QTreeView *treeViewAnalysis = nullptr;

    // Call it once with a valid dialog, before any member is used. It sets the texts itself, so no
    // separate call of retranslateUi is needed at the start.
    void setupUi(QDialog *window);
    // Sets every text of the form again (context "DialogArchive").
    void retranslateUi(QDialog *window);

private:
    // One group of the form each, in the order the form is built (the
    // focus chain follows it).
    void setupConnectionRow();
    // The first four helpers need layoutWidget and verticalLayout_2, the next three frameChart and
    // verticalLayoutChartsArea, the last one splitterChartAndEvents. setupUi creates these before
    // it calls them.
    void setupIntervalGroup();
    void setupInformationRows();
    void setupShiftGroup();
    void setupChartHeader();
    void setupChartButtons();
    void setupChartsTable();
    void setupTablesTabs();
};

} // namespace OXTGui
