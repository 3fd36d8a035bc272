/*
 * Builds the widgets and layouts of the archive tab in code and writes their fixed texts. The
 * build steps depend on one another through the struct's pointers: each pane's container and
 * layout are made first, and the step that fills the pane then reads them as parent and target, so
 * the calls can't be reordered freely. Texts are set last, in one pass over widgets from every
 * step. Widgets and layouts end up owned by the form through Qt's parent links, and the struct
 * merely points at them.
 */
#include "archivetabwidgetui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "archive/archiveeventstable.h"
#include "widgets/formbuilding.h"

namespace OXTGui {

namespace {

// Starts from a default QFont and sets just the weight, so family and size still come from the
// label's surroundings. The second weight call is the one that decides, as setBold sets a weight
// too.
QLabel *headerLabel(QWidget *parent, const char *name)
{
    QLabel *label = named(new QLabel(parent), name);
    QFont font;
    font.setBold(true);
    font.setWeight(75);
    label->setFont(font);
    return label;
}

// Preferred in both directions lets the layout shrink or stretch the label around its size hint,
// which gives the wrapped text room to change its line count.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    QLabel *label = named(new QLabel(parent), name);
    setPolicy(label, QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A long value (the works of a group) goes on over more lines rather
    // than being cut or pushing its heading out.
    label->setWordWrap(true);
    return label;
}

} // namespace

// Expects a form that has no layout yet and is meant to run once per form: a second run would make
// a second set of widgets and point the members at those.
void SArchiveTabWidgetUi::setupUi(QWidget *form)
{
    // A name the caller has given is kept. The texts don't depend on it, since retranslateUi uses
    // a literal translation context.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CArchiveTabWidget"));
    // Just a starting size; once the form sits in a layout or is resized, its own layout spreads
    // the room.
    form->resize(713, 729);

    // Has to come first because it makes verticalLayout_2, which takes the splitter at the end.
    // The connection row therefore stands above both panes.
    setupConnectionRow(form);

    // The splitter is a child of the form from the start, but joins the form's layout after both
    // panes are in it.
    splitterCodesTreeAndChart = named(new QSplitter(form), "splitterCodesTreeAndChart");
    setPolicy(splitterCodesTreeAndChart, QSizePolicy::Expanding, QSizePolicy::Expanding);
    splitterCodesTreeAndChart->setOrientation(Qt::Horizontal);

    // The left pane.
    layoutWidget_5 = named(new QWidget(splitterCodesTreeAndChart), "layoutWidget_5");
    // A splitter takes widgets, not layouts, so a plain widget carries this column. Its margins
    // are zero so that the pane lines up with the splitter's edges.
    verticalLayout_12 = named(new QVBoxLayout(layoutWidget_5), "verticalLayout_12");
    verticalLayout_12->setContentsMargins(0, 0, 0, 0);
    // Both left steps append to verticalLayout_12, so their order here is the order on screen:
    // interval group, information rows, tree.
    setupIntervalGroup();
    setupInformationRows();
    splitterCodesTreeAndChart->addWidget(layoutWidget_5);

    // The right pane: the chart area over the events.
    splitterChartAndEvents = named(new QSplitter(splitterCodesTreeAndChart), "splitterChartAndEvents");
    // The chart splitter is made after the left pane was added, which gives it index 1 in the
    // outer splitter.
    setPolicy(splitterChartAndEvents, QSizePolicy::Preferred, QSizePolicy::Preferred);
    splitterChartAndEvents->setOrientation(Qt::Vertical);
    frameChart = named(new QFrame(splitterChartAndEvents), "frameChart");
    setPolicy(frameChart, QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    // With the 200 pixels the events tab asks for, the two panes need at least 500 pixels of
    // height plus the handle when neither is collapsed.
    frameChart->setMinimumSize(400, 300);
    frameChart->setFrameShape(QFrame::Box);
    frameChart->setFrameShadow(QFrame::Raised);
    verticalLayoutChartsArea = named(new QVBoxLayout(frameChart), "verticalLayoutChartsArea");
    // Both chart steps append to verticalLayoutChartsArea, so the header row lies above the scroll
    // area.
    setupChartHeader();
    setupChartsTable();
    splitterChartAndEvents->addWidget(frameChart);
    // Needs frameChart to be in the splitter already, because it sets stretch factors by index and
    // counts the frame as pane 0.
    setupEventsTab();

    // The splitter may already hold this child through its parent link; adding it again just moves
    // it to the end, so nothing is doubled.
    splitterCodesTreeAndChart->addWidget(splitterChartAndEvents);
    // Until the operator moves them, the charts get most of the room.
    splitterCodesTreeAndChart->setStretchFactor(0, 1);
    // Factors go by pane index and are ignored for an index that isn't there, so both panes must
    // be added first. Each is kept in the pane's size policy, and setting a new policy afterwards
    // would drop it.
    splitterCodesTreeAndChart->setStretchFactor(1, 2);
    verticalLayout_2->addWidget(splitterCodesTreeAndChart);

    // Reads pointers set by all the steps above, so it can't move up: a step not yet run would
    // leave nulls.
    retranslateUi(form);
    tabWidgetEvents->setCurrentIndex(0);
}

// Passing the form to the layout's constructor installs it as the form's own layout. The inner
// form layout has no parent until addLayout hands it over.
void SArchiveTabWidgetUi::setupConnectionRow(QWidget *form)
{
    verticalLayout_2 = named(new QVBoxLayout(form), "verticalLayout_2");
    formLayoutConnection = named(new QFormLayout, "formLayoutConnection");
    labelServerConnection = named(new QLabel(form), "labelServerConnection");
    comboBoxServerConnection = named(new QComboBox(form), "comboBoxServerConnection");
    formLayoutConnection->setWidget(0, QFormLayout::LabelRole, labelServerConnection);
    formLayoutConnection->setWidget(0, QFormLayout::FieldRole, comboBoxServerConnection);
    verticalLayout_2->addLayout(formLayoutConnection);
}

// Stacks three rows in the group box: the two radio buttons, the combo of standard intervals, and
// the custom dates with their button.
void SArchiveTabWidgetUi::setupIntervalGroup()
{
    groupBoxDateInterval = named(new QGroupBox(layoutWidget_5), "groupBoxDateInterval");
    verticalLayout_13 = named(new QVBoxLayout(groupBoxDateInterval), "verticalLayout_13");
    horizontalLayout_11 = named(new QHBoxLayout, "horizontalLayout_11");
    // Radio buttons with the same parent exclude each other, so both must stay children of this
    // group box. Neither is checked here, which leaves the first choice to the caller.
    radioButtonDateIntervalStandard = named(new QRadioButton(groupBoxDateInterval), "radioButtonDateIntervalStandard");
    radioButtonDateIntevalCustom = named(new QRadioButton(groupBoxDateInterval), "radioButtonDateIntevalCustom");
    horizontalLayout_11->addWidget(radioButtonDateIntervalStandard);
    horizontalLayout_11->addWidget(radioButtonDateIntevalCustom);
    verticalLayout_13->addLayout(horizontalLayout_11);
    comboBoxDateIntervalStandard = named(new QComboBox(groupBoxDateInterval), "comboBoxDateIntervalStandard");
    verticalLayout_13->addWidget(comboBoxDateIntervalStandard);
    horizontalLayout_12 = named(new QHBoxLayout, "horizontalLayout_12");
    // Each date has a one-row form layout of its own, which puts the two label and field pairs
    // side by side instead of under each other.
    formLayout_16 = named(new QFormLayout, "formLayout_16");
    labelDateIntervalFrom = named(new QLabel(groupBoxDateInterval), "labelDateIntervalFrom");
    dateEditDateIntervalFrom = named(new QDateEdit(groupBoxDateInterval), "dateEditDateIntervalFrom");
    dateEditDateIntervalFrom->setCalendarPopup(true);
    formLayout_16->setWidget(0, QFormLayout::LabelRole, labelDateIntervalFrom);
    formLayout_16->setWidget(0, QFormLayout::FieldRole, dateEditDateIntervalFrom);
    horizontalLayout_12->addLayout(formLayout_16);
    formLayout_17 = named(new QFormLayout, "formLayout_17");
    labelDateIntervalTo = named(new QLabel(groupBoxDateInterval), "labelDateIntervalTo");
    dateEditDateIntervalTo = named(new QDateEdit(groupBoxDateInterval), "dateEditDateIntervalTo");
    // Minimum makes the size hint the least width while still letting the field grow; the Fixed
    // button beside it stays at its hint and takes no spare width.
    setPolicy(dateEditDateIntervalTo, QSizePolicy::Minimum, QSizePolicy::Fixed);
    dateEditDateIntervalTo->setCalendarPopup(true);
    formLayout_17->setWidget(0, QFormLayout::LabelRole, labelDateIntervalTo);
    formLayout_17->setWidget(0, QFormLayout::FieldRole, dateEditDateIntervalTo);
    horizontalLayout_12->addLayout(formLayout_17);
    pushButtonDateOk = named(new QPushButton(groupBoxDateInterval), "pushButtonDateOk");
    setPolicy(pushButtonDateOk, QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_12->addWidget(pushButtonDateOk);
    verticalLayout_13->addLayout(horizontalLayout_12);
    verticalLayout_12->addWidget(groupBoxDateInterval);
}

// The type of information and subdivision rows over the codes tree.
void SArchiveTabWidgetUi::setupInformationRows()
{
    // Row 0 holds the type of information and row 1 the subdivision. Both are placed by explicit
    // row number, so a new row between them means renumbering.
    formLayout_18 = named(new QFormLayout, "formLayout_18");
    labelTypeOfInformation = named(new QLabel(layoutWidget_5), "labelTypeOfInformation");
    comboBoxTypeOfInformation = named(new QComboBox(layoutWidget_5), "comboBoxTypeOfInformation");
    formLayout_18->setWidget(0, QFormLayout::LabelRole, labelTypeOfInformation);
    formLayout_18->setWidget(0, QFormLayout::FieldRole, comboBoxTypeOfInformation);
    labelSubdivision = named(new QLabel(layoutWidget_5), "labelSubdivision");
    // An empty holder for a field that is put in later through verticalLayoutSubdivision. Without
    // margins, what goes in lines up with the combo box above.
    widgetSubdivision = named(new QWidget(layoutWidget_5), "widgetSubdivision");
    verticalLayoutSubdivision = named(new QVBoxLayout(widgetSubdivision), "verticalLayoutSubdivision");
    verticalLayoutSubdivision->setContentsMargins(0, 0, 0, 0);
    formLayout_18->setWidget(1, QFormLayout::LabelRole, labelSubdivision);
    formLayout_18->setWidget(1, QFormLayout::FieldRole, widgetSubdivision);
    verticalLayout_12->addLayout(formLayout_18);

    treeViewInfo = named(new QTreeView(layoutWidget_5), "treeViewInfo");
    setPolicy(treeViewInfo, QSizePolicy::Expanding, QSizePolicy::Expanding);
    treeViewInfo->setMinimumSize(200, 300);
    // Ctrl and Shift pick several entries at once, and whole rows are selected, so code reading
    // the selection must expect more than one row.
    treeViewInfo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeViewInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeViewInfo->header()->setVisible(false);
    verticalLayout_12->addWidget(treeViewInfo);
}

// The date, brigade and work beside the field, cluster and well, and the marker boxes.
void SArchiveTabWidgetUi::setupChartHeader()
{
    // The header is one row of three blocks with a stretching gap between neighbours. It is joined
    // to the chart area at the end, when it is complete.
    horizontalLayoutHeaderChart = named(new QHBoxLayout, "horizontalLayoutHeaderChart");
    formLayout_19 = named(new QFormLayout, "formLayout_19");
    // The labels are children of frameChart because a layout isn't a widget and can't be their
    // parent; the layouts only place them.
    labelDateHeader = headerLabel(frameChart, "labelDateHeader");
    labelDate = valueLabel(frameChart, "labelDate");
    labelBrigadeHeader = headerLabel(frameChart, "labelBrigadeHeader");
    labelBrigade = valueLabel(frameChart, "labelBrigade");
    labelWorkHeader = headerLabel(frameChart, "labelWorkHeader");
    labelWork = valueLabel(frameChart, "labelWork");
    formLayout_19->addRow(labelDateHeader, labelDate);
    formLayout_19->addRow(labelBrigadeHeader, labelBrigade);
    formLayout_19->addRow(labelWorkHeader, labelWork);
    horizontalLayoutHeaderChart->addLayout(formLayout_19);
    // Both spacers expand sideways alike and so share the spare width, which keeps the three
    // blocks apart. The layout owns the spacer items.
    horizontalLayoutHeaderChart->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    formLayout_20 = named(new QFormLayout, "formLayout_20");
    labelFieldHeader = headerLabel(frameChart, "labelFieldHeader");
    labelField = valueLabel(frameChart, "labelField");
    labelClusterHeader = headerLabel(frameChart, "labelClusterHeader");
    labelCluster = valueLabel(frameChart, "labelCluster");
    labelWellHeader = headerLabel(frameChart, "labelWellHeader");
    labelWell = valueLabel(frameChart, "labelWell");
    formLayout_20->addRow(labelFieldHeader, labelField);
    formLayout_20->addRow(labelClusterHeader, labelCluster);
    formLayout_20->addRow(labelWellHeader, labelWell);
    horizontalLayoutHeaderChart->addLayout(formLayout_20);
    horizontalLayoutHeaderChart->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_14 = named(new QVBoxLayout, "verticalLayout_14");
    verticalLayout_14->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // The left margin is fixed at 0, while -1 leaves the other sides at their defaults.
    verticalLayout_14->setContentsMargins(0, -1, -1, -1);
    checkBoxShowWork = named(new QCheckBox(frameChart), "checkBoxShowWork");
    checkBoxShowDate = named(new QCheckBox(frameChart), "checkBoxShowDate");
    verticalLayout_14->addWidget(checkBoxShowWork);
    verticalLayout_14->addWidget(checkBoxShowDate);
    horizontalLayoutHeaderChart->addLayout(verticalLayout_14);
    verticalLayoutChartsArea->addLayout(horizontalLayoutHeaderChart);
}

// The layout is installed on the contents widget before setWidget is called, as QScrollArea
// requires: a layout added afterwards would leave the contents invisible.
void SArchiveTabWidgetUi::setupChartsTable()
{
    scrollAreaChartsTable = named(new QScrollArea(frameChart), "scrollAreaChartsTable");
    // Lets the contents follow the size of the viewport, so the geometry set below holds only
    // until the area first lays itself out. Scroll bars appear once the contents' minimum size no
    // longer fits.
    scrollAreaChartsTable->setWidgetResizable(true);
    scrollAreaChartsTableWidgetContents = named(new QWidget, "scrollAreaChartsTableWidgetContents");
    scrollAreaChartsTableWidgetContents->setGeometry(0, 0, 376, 215);
    verticalLayoutChartsTable = named(new QVBoxLayout(scrollAreaChartsTableWidgetContents), "verticalLayoutChartsTable");
    // The cells take the whole area.
    verticalLayoutChartsTable->setContentsMargins(0, 0, 0, 0);
    // The contents widget was made without a parent; from here the scroll area owns it.
    scrollAreaChartsTable->setWidget(scrollAreaChartsTableWidgetContents);
    verticalLayoutChartsArea->addWidget(scrollAreaChartsTable);
}

void SArchiveTabWidgetUi::setupEventsTab()
{
    tabWidgetEvents = named(new QTabWidget(splitterChartAndEvents), "tabWidgetEvents");
    setPolicy(tabWidgetEvents, QSizePolicy::Expanding, QSizePolicy::Minimum);
    tabWidgetEvents->setMinimumSize(400, 200);
    tabWidgetEvents->setTabShape(QTabWidget::Rounded);
    tabWidgetEvents->setElideMode(Qt::ElideNone);
    tabWidgetEvents->setDocumentMode(false);
    tabWidgetEvents->setTabsClosable(false);
    tabWidgetEvents->setMovable(false);
    // With auto-hide on, a bar with a single tab would vanish and take the tab's title with it.
    tabWidgetEvents->setTabBarAutoHide(false);
    Events = named(new QWidget, "Events");
    horizontalLayout_13 = named(new QHBoxLayout(Events), "horizontalLayout_13");
    treeViewEvents = named(new QTreeView(Events), "treeViewEvents");
    // As in the archive window: a long text goes on to further lines.
    new CEventTextDelegate(treeViewEvents, 2);
    horizontalLayout_13->addWidget(treeViewEvents);
    // The page gets its owner here. Its title stays empty until retranslateUi finds the page again
    // and names it.
    tabWidgetEvents->addTab(Events, QString());
    splitterChartAndEvents->addWidget(tabWidgetEvents);
    // Index 0 is the chart frame, added by setupUi before this step, and index 1 is this tab
    // widget, so the charts are favoured two to one.
    splitterChartAndEvents->setStretchFactor(0, 2);
    splitterChartAndEvents->setStretchFactor(1, 1);
}

// Can be called again after a language change, but only once setupUi has run. It also puts the
// value labels back to a dash, so the caller must then fill in the shown date, brigade, work,
// field, cluster and well again.
void SArchiveTabWidgetUi::retranslateUi(QWidget *form)
{
    form->setWindowTitle(QCoreApplication::translate("CArchiveTabWidget", "Form"));
    labelServerConnection->setText(QCoreApplication::translate("CArchiveTabWidget", "Server connection:"));
    groupBoxDateInterval->setTitle(QCoreApplication::translate("CArchiveTabWidget", "Interval of dates:"));
    radioButtonDateIntervalStandard->setText(QCoreApplication::translate("CArchiveTabWidget", "Standard"));
    radioButtonDateIntevalCustom->setText(QCoreApplication::translate("CArchiveTabWidget", "Custom"));
    labelDateIntervalFrom->setText(QCoreApplication::translate("CArchiveTabWidget", "From:"));
    labelDateIntervalTo->setText(QCoreApplication::translate("CArchiveTabWidget", "To:"));
    pushButtonDateOk->setText(QString());
    labelTypeOfInformation->setText(QCoreApplication::translate("CArchiveTabWidget", "Type of information:"));
    labelSubdivision->setText(QCoreApplication::translate("CArchiveTabWidget", "Subdivision:"));
    labelDateHeader->setText(QCoreApplication::translate("CArchiveTabWidget", "Date:"));
    labelBrigadeHeader->setText(QCoreApplication::translate("CArchiveTabWidget", "Brigade:"));
    labelWorkHeader->setText(QCoreApplication::translate("CArchiveTabWidget", "Work:"));
    labelFieldHeader->setText(QCoreApplication::translate("CArchiveTabWidget", "Field:"));
    labelClusterHeader->setText(QCoreApplication::translate("CArchiveTabWidget", "Cluster:"));
    labelWellHeader->setText(QCoreApplication::translate("CArchiveTabWidget", "Well:"));
    for (QLabel *value : {labelDate, labelBrigade, labelWork, labelField, labelCluster, labelWell})
        value->setText(QCoreApplication::translate("CArchiveTabWidget", "-"));
    checkBoxShowWork->setText(QString());
    checkBoxShowDate->setText(QString());
    // Looks the page up by pointer, so the title still reaches the right tab if other tabs are put
    // before it.
    tabWidgetEvents->setTabText(tabWidgetEvents->indexOf(Events), QCoreApplication::translate("CArchiveTabWidget", "Events"));
}

} // namespace OXTGui
