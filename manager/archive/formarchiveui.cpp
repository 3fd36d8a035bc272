/*
 * Builds the widgets and layouts of one dialog and stores their pointers in the struct's public
 * members. setupUi makes the outer frame, a horizontal splitter whose right pane is a vertical
 * splitter, and then runs the setup helpers, which hang their widgets under containers it has just
 * stored. The helpers take no arguments and return nothing: they meet only in those members, so a
 * container must exist before the helper that uses it runs. Texts come last, from retranslateUi,
 * which touches widgets of nearly each group. Qt's parent and child tree owns what is built here.
 */
#include "formarchiveui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "widgets/formbuilding.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

// Returns a label without text; retranslateUi fills in the caption later. The caller still has to
// place the label in a layout, since the parent alone gives it no position.
QLabel *boldLabel(QWidget *parent, const char *name)
{
    QLabel *label = named(new QLabel(parent), name);
    // Starts from a default font and sets just the weight, so family and size still come from the
    // parent widget or the application when Qt resolves the label's font.
    QFont font;
    font.setBold(true);
    // On the 0 to 99 weight scale of Qt 5, 75 is QFont::Bold, the same weight setBold(true) has
    // just chosen. Change both lines together, as the later call wins.
    font.setWeight(75);
    label->setFont(font);
    return label;
}

// The chart area's buttons: no text, a pointing hand, at most 32 wide.
QPushButton *chartButton(QWidget *parent, const char *name, bool minimumFixed, bool noBackground, bool smallIcon,
                         bool checkable)
{
    // The flags are plain bools, easy to swap at the call: fixed size policy, no background, 16 by
    // 16 icon, checkable. A false value for one of the first three leaves what Qt gave the button
    // by default.
    QPushButton *button = named(new QPushButton(parent), name);
    if (minimumFixed)
        setPolicy(button, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // 16777215 is QWIDGETSIZE_MAX, Qt's value for no limit, so only the width is capped here and
    // the height is left to the size policy and the layout.
    button->setMaximumSize(32, 16777215);
    button->setCursor(Qt::PointingHandCursor);
    if (noBackground)
        button->setAutoFillBackground(false);
    if (smallIcon)
        button->setIconSize(QSize(16, 16));
    // A checkable button stays pressed until the next click, so it can serve as an on and off
    // switch; a button made with false only reports clicks.
    button->setCheckable(checkable);
    return button;
}

QTreeView *eventsView(QWidget *page, const char *name)
{
    // The view gets no model here, and the caller must add it to the page's layout. It has no
    // frame because it fills a tab page that already has a border of its own.
    QTreeView *view = named(new QTreeView(page), name);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

} // namespace

// Expects a window that is not null and is meant to run once for it. A second call would build a
// second set of widgets and overwrite the members that point to the first, while Qt refuses to
// install a second layout on the same window.
void SDialogArchiveUi::setupUi(QDialog *window)
{
    // A name the caller has already given stays; the default is used only for a window without
    // one.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("DialogArchive"));
    // The starting size and the minimum are the same 800 by 700, so the window opens at its
    // smallest and can only be enlarged from there. Keep the two calls in step.
    resizeWithinScreen(window, QSize(800, 700));
    setMinimumSizeWithinScreen(window, QSize(800, 700));

    // Passing the window to the constructor installs this as the window's own layout. It stays
    // empty until the outer splitter is added near the end of the method.
    verticalLayout_3 = named(new QVBoxLayout(window), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);

    // A QSplitter takes in a child widget as soon as the child is created with it as parent, in
    // order of creation. layoutWidget therefore becomes the left pane and splitterChartAndEvents
    // the right one; creating them the other way round would swap the panes.
    splitterCodesTreeAndChart = named(new QSplitter(window), "splitterCodesTreeAndChart");
    setPolicy(splitterCodesTreeAndChart, QSizePolicy::Expanding, QSizePolicy::Expanding);
    splitterCodesTreeAndChart->setLineWidth(1);
    splitterCodesTreeAndChart->setOrientation(Qt::Horizontal);
    splitterCodesTreeAndChart->setOpaqueResize(true);
    splitterCodesTreeAndChart->setHandleWidth(1);
    // The user can't drag a pane shut. Dragging stops at the minimum widths: 200 set for the codes
    // tree, 400 for the chart and the tabs. With the handle of 1 that is 601, which leaves room
    // inside the 800 of the window.
    splitterCodesTreeAndChart->setChildrenCollapsible(false);

    // Left pane: connection, interval, type of information, subdivision,
    // codes tree, shift.
    layoutWidget = named(new QWidget(splitterCodesTreeAndChart), "layoutWidget");
    // A splitter holds widgets, not layouts, so layoutWidget is there just to carry this layout.
    // The left pane's helpers append to it.
    verticalLayout_2 = named(new QVBoxLayout(layoutWidget), "verticalLayout_2");
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    // Each of these calls adds its part to the end of verticalLayout_2, so the order of the calls
    // is the order on screen from top to bottom.
    setupConnectionRow();
    setupIntervalGroup();
    setupInformationRows();
    setupShiftGroup();

    // Right pane: the chart area over the tables.
    splitterChartAndEvents = named(new QSplitter(splitterCodesTreeAndChart), "splitterChartAndEvents");
    setPolicy(splitterChartAndEvents, QSizePolicy::Preferred, QSizePolicy::Expanding);
    splitterChartAndEvents->setOrientation(Qt::Vertical);
    splitterChartAndEvents->setHandleWidth(5);
    // The same rule applies vertically: the chart frame keeps at least 150 and the tabs at least
    // 40, so with the handle of 5 this pane needs 195 in height.
    splitterChartAndEvents->setChildrenCollapsible(false);

    // Must be created before setupTablesTabs makes the tab widget, because the first child of the
    // vertical splitter is the upper one.
    frameChart = named(new QFrame(splitterChartAndEvents), "frameChart");
    setPolicy(frameChart, QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    frameChart->setMinimumSize(400, 150);
    frameChart->setAutoFillBackground(true);
    frameChart->setFrameShape(QFrame::NoFrame);
    frameChart->setFrameShadow(QFrame::Sunken);
    verticalLayoutChartsArea = named(new QVBoxLayout(frameChart), "verticalLayoutChartsArea");
    verticalLayoutChartsArea->setSpacing(6);
    verticalLayoutChartsArea->setContentsMargins(0, 0, 0, 0);
    // The first three calls append to verticalLayoutChartsArea from top to bottom. setupTablesTabs
    // is different: it attaches its widget to the splitter itself and so ends up below the whole
    // frame.
    setupChartHeader();
    setupChartButtons();
    setupChartsTable();
    setupTablesTabs();

    verticalLayout_3->addWidget(splitterCodesTreeAndChart);

    // Each call moves its second widget to right behind the first in the focus chain, so a pair
    // has to start with the widget the previous pair ended with. Widgets not named here are pushed
    // back: comboBoxDateIntervalStandard and pushButtonDateOk, created between the named ones,
    // come after treeViewInfo.
    QWidget::setTabOrder(comboBoxServerConnection, radioButtonDateIntervalStandard);
    QWidget::setTabOrder(radioButtonDateIntervalStandard, radioButtonDateIntevalCustom);
    QWidget::setTabOrder(radioButtonDateIntevalCustom, dateEditDateIntervalFrom);
    QWidget::setTabOrder(dateEditDateIntervalFrom, dateEditDateIntervalTo);
    QWidget::setTabOrder(dateEditDateIntervalTo, comboBoxTypeOfInformation);
    QWidget::setTabOrder(comboBoxTypeOfInformation, treeViewInfo);

    // Has to come after the setup helpers, since it uses the labels, buttons and tabs through
    // their members, which are null until then.
    retranslateUi(window);
    // Index 0 is the Events page, the first one added. The call needs the pages to be there, as an
    // index without a page is ignored.
    tabWidgetEvents->setCurrentIndex(0);
    // Qt looks through the window's children and connects slots of the window named
    // on_objectName_signal to them. It needs the names and the parent chain to be complete, hence
    // the last place. Renaming a widget's object name breaks such a connection at run time, not
    // when compiling.
    QMetaObject::connectSlotsByName(window);
}

void SDialogArchiveUi::setupConnectionRow()
{
    // Created without a parent; addLayout at the end of the method hands it to verticalLayout_2,
    // which then owns it. The label and the combo box belong to layoutWidget instead, since a
    // layout never becomes the parent of a widget.
    formLayoutConnection = named(new QFormLayout, "formLayoutConnection");
    // AlignLeading has the same value as AlignLeft, so the pair means one thing: the leading edge,
    // which Qt moves to the right side in a right-to-left layout.
    formLayoutConnection->setLabelAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignBottom);
    formLayoutConnection->setFormAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    labelServerConnection = named(new QLabel(layoutWidget), "labelServerConnection");
    setPolicy(labelServerConnection, QSizePolicy::Preferred, QSizePolicy::Fixed);
    labelServerConnection->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    formLayoutConnection->setWidget(0, QFormLayout::LabelRole, labelServerConnection);
    comboBoxServerConnection = named(new QComboBox(layoutWidget), "comboBoxServerConnection");
    comboBoxServerConnection->setFrame(true);
    formLayoutConnection->setWidget(0, QFormLayout::FieldRole, comboBoxServerConnection);
    verticalLayout_2->addLayout(formLayoutConnection);
}

// Two rows, each led by a radio button: a combo box of ready intervals, and a pair of dates with a
// button to confirm. Neither radio button is checked here, so the choice at the start is up to the
// code that uses the form.
void SDialogArchiveUi::setupIntervalGroup()
{
    groupBoxDateInterval = named(new QGroupBox(layoutWidget), "groupBoxDateInterval");
    verticalLayout = named(new QVBoxLayout(groupBoxDateInterval), "verticalLayout");
    horizontalLayout_3 = named(new QHBoxLayout, "horizontalLayout_3");
    // The two radio buttons exclude each other because they share groupBoxDateInterval as parent;
    // that they sit in different layouts doesn't matter. Giving one another parent would let both
    // be checked at once.
    radioButtonDateIntervalStandard = named(new QRadioButton(groupBoxDateInterval), "radioButtonDateIntervalStandard");
    horizontalLayout_3->addWidget(radioButtonDateIntervalStandard);
    comboBoxDateIntervalStandard = named(new QComboBox(groupBoxDateInterval), "comboBoxDateIntervalStandard");
    setPolicy(comboBoxDateIntervalStandard, QSizePolicy::Expanding, QSizePolicy::Fixed);
    comboBoxDateIntervalStandard->setFrame(true);
    horizontalLayout_3->addWidget(comboBoxDateIntervalStandard);
    verticalLayout->addLayout(horizontalLayout_3);

    horizontalLayout_31 = named(new QHBoxLayout, "horizontalLayout_31");
    radioButtonDateIntevalCustom = named(new QRadioButton(groupBoxDateInterval), "radioButtonDateIntevalCustom");
    // Fixed in both directions, so spare width in this row goes to the dates rather than to an
    // empty area beside the radio button.
    setPolicy(radioButtonDateIntevalCustom, QSizePolicy::Fixed, QSizePolicy::Fixed);
    horizontalLayout_31->addWidget(radioButtonDateIntevalCustom);
    horizontalLayout = named(new QHBoxLayout, "horizontalLayout");
    // Each date has a one-row form layout of its own, which keeps its caption next to its field
    // while the two pairs stand side by side.
    formLayout = named(new QFormLayout, "formLayout");
    formLayout->setFormAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    labelDateIntervalFrom = named(new QLabel(groupBoxDateInterval), "labelDateIntervalFrom");
    formLayout->setWidget(0, QFormLayout::LabelRole, labelDateIntervalFrom);
    dateEditDateIntervalFrom = named(new QDateEdit(groupBoxDateInterval), "dateEditDateIntervalFrom");
    dateEditDateIntervalFrom->setCalendarPopup(true);
    formLayout->setWidget(0, QFormLayout::FieldRole, dateEditDateIntervalFrom);
    horizontalLayout->addLayout(formLayout);
    formLayout_2 = named(new QFormLayout, "formLayout_2");
    formLayout_2->setFormAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    labelDateIntervalTo = named(new QLabel(groupBoxDateInterval), "labelDateIntervalTo");
    formLayout_2->setWidget(0, QFormLayout::LabelRole, labelDateIntervalTo);
    dateEditDateIntervalTo = named(new QDateEdit(groupBoxDateInterval), "dateEditDateIntervalTo");
    setPolicy(dateEditDateIntervalTo, QSizePolicy::Minimum, QSizePolicy::Fixed);
    dateEditDateIntervalTo->setCalendarPopup(true);
    formLayout_2->setWidget(0, QFormLayout::FieldRole, dateEditDateIntervalTo);
    horizontalLayout->addLayout(formLayout_2);
    pushButtonDateOk = named(new QPushButton(groupBoxDateInterval), "pushButtonDateOk");
    setPolicy(pushButtonDateOk, QSizePolicy::Fixed, QSizePolicy::Fixed);
    pushButtonDateOk->setCursor(Qt::PointingHandCursor);
    // With an alignment given, the button keeps its own height and is centred in the row instead
    // of being stretched to fill the cell.
    horizontalLayout->addWidget(pushButtonDateOk, 0, Qt::AlignVCenter);
    horizontalLayout_31->addLayout(horizontalLayout);
    verticalLayout->addLayout(horizontalLayout_31);
    verticalLayout_2->addWidget(groupBoxDateInterval);
}

// The type of information and subdivision rows over the codes tree.
void SDialogArchiveUi::setupInformationRows()
{
    formLayout_5 = named(new QFormLayout, "formLayout_5");
    labelTypeOfInformation = named(new QLabel(layoutWidget), "labelTypeOfInformation");
    formLayout_5->setWidget(0, QFormLayout::LabelRole, labelTypeOfInformation);
    comboBoxTypeOfInformation = named(new QComboBox(layoutWidget), "comboBoxTypeOfInformation");
    formLayout_5->setWidget(0, QFormLayout::FieldRole, comboBoxTypeOfInformation);
    labelSubdivision = named(new QLabel(layoutWidget), "labelSubdivision");
    formLayout_5->setWidget(1, QFormLayout::LabelRole, labelSubdivision);
    // An empty holder that reserves the field cell of the second row. Whatever is put into
    // verticalLayoutSubdivision later appears there, and with zero margins it lines up with the
    // combo box above.
    widgetSubdivision = named(new QWidget(layoutWidget), "widgetSubdivision");
    verticalLayoutSubdivision = named(new QVBoxLayout(widgetSubdivision), "verticalLayoutSubdivision");
    verticalLayoutSubdivision->setContentsMargins(0, 0, 0, 0);
    formLayout_5->setWidget(1, QFormLayout::FieldRole, widgetSubdivision);
    verticalLayout_2->addLayout(formLayout_5);

    treeViewInfo = named(new QTreeView(layoutWidget), "treeViewInfo");
    // Expanding in height, so the tree takes the height left over in the left pane while the
    // groups around it stay close to their natural size.
    setPolicy(treeViewInfo, QSizePolicy::Expanding, QSizePolicy::Expanding);
    treeViewInfo->setMinimumSize(200, 300);
    // Several entries can be picked with Ctrl and Shift, and together with SelectRows a click
    // selects the whole row. Code that reads the selection must be ready for more than one row.
    treeViewInfo->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeViewInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeViewInfo->setHeaderHidden(true);
    verticalLayout_2->addWidget(treeViewInfo);
}

void SDialogArchiveUi::setupShiftGroup()
{
    groupBoxShift = named(new QGroupBox(layoutWidget), "groupBoxShift");
    // Maximum makes the size hint the upper limit in height, so the group never takes space from
    // the codes tree when the window grows.
    setPolicy(groupBoxShift, QSizePolicy::Preferred, QSizePolicy::Maximum);
    verticalLayout_5 = named(new QVBoxLayout(groupBoxShift), "verticalLayout_5");
    verticalLayout_4 = named(new QVBoxLayout, "verticalLayout_4");
    horizontalLayout_5 = named(new QHBoxLayout, "horizontalLayout_5");
    label = named(new QLabel(groupBoxShift), "label");
    horizontalLayout_5->addWidget(label);
    comboBoxStartShift = named(new QComboBox(groupBoxShift), "comboBoxStartShift");
    horizontalLayout_5->addWidget(comboBoxStartShift);
    label_2 = named(new QLabel(groupBoxShift), "label_2");
    horizontalLayout_5->addWidget(label_2);
    comboBoxDurationShift = named(new QComboBox(groupBoxShift), "comboBoxDurationShift");
    horizontalLayout_5->addWidget(comboBoxDurationShift);
    verticalLayout_4->addLayout(horizontalLayout_5);
    labelShift = named(new QLabel(groupBoxShift), "labelShift");
    // Setting bold and italic to false is not empty work: a property set explicitly is no longer
    // inherited, so this line stays plain even if the group box gets a bold font. Weight 50 is
    // QFont::Normal on the Qt 5 scale.
    QFont shiftFont;
    shiftFont.setBold(false);
    shiftFont.setItalic(false);
    shiftFont.setWeight(50);
    labelShift->setFont(shiftFont);
    labelShift->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_4->addWidget(labelShift);
    verticalLayout_5->addLayout(verticalLayout_4);
    verticalLayout_2->addWidget(groupBoxShift);
}

// The date, brigade and work beside the field, cluster and well.
void SDialogArchiveUi::setupChartHeader()
{
    horizontalLayoutHeaderChart = named(new QHBoxLayout, "horizontalLayoutHeaderChart");
    horizontalLayoutHeaderChart->setSizeConstraint(QLayout::SetDefaultConstraint);
    {
        // setContentsMargins takes all four sides, so the present ones are read first and only the
        // left is replaced by 0. This keeps the header flush with the left edge of the chart area.
        const QMargins margins = horizontalLayoutHeaderChart->contentsMargins();
        horizontalLayoutHeaderChart->setContentsMargins(0, margins.top(), margins.right(), margins.bottom());
    }
    formLayout_3 = named(new QFormLayout, "formLayout_3");
    formLayout_3->setSizeConstraint(QLayout::SetDefaultConstraint);
    formLayout_3->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // A row whose field doesn't fit beside its caption puts the field on the line below, so long
    // names remain readable in a narrow pane.
    formLayout_3->setRowWrapPolicy(QFormLayout::WrapLongRows);
    formLayout_3->setHorizontalSpacing(6);
    formLayout_3->setVerticalSpacing(6);
    labelDateHeader = boldLabel(frameChart, "labelDateHeader");
    formLayout_3->setWidget(0, QFormLayout::LabelRole, labelDateHeader);
    labelDate = named(new QLabel(frameChart), "labelDate");
    setPolicy(labelDate, QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelDate->setCursor(Qt::ArrowCursor);
    labelDate->setAcceptDrops(false);
    labelDate->setTextFormat(Qt::AutoText);
    // Long values wrap and make the label taller instead of forcing the chart pane to become
    // wider.
    labelDate->setWordWrap(true);
    formLayout_3->setWidget(0, QFormLayout::FieldRole, labelDate);
    labelBrigadeHeader = boldLabel(frameChart, "labelBrigadeHeader");
    formLayout_3->setWidget(1, QFormLayout::LabelRole, labelBrigadeHeader);
    labelBrigade = named(new QLabel(frameChart), "labelBrigade");
    setPolicy(labelBrigade, QSizePolicy::Minimum, QSizePolicy::Preferred);
    formLayout_3->setWidget(1, QFormLayout::FieldRole, labelBrigade);
    labelWorkHeader = boldLabel(frameChart, "labelWorkHeader");
    formLayout_3->setWidget(2, QFormLayout::LabelRole, labelWorkHeader);
    labelWork = named(new QLabel(frameChart), "labelWork");
    setPolicy(labelWork, QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelWork->setWordWrap(true);
    formLayout_3->setWidget(2, QFormLayout::FieldRole, labelWork);
    horizontalLayoutHeaderChart->addLayout(formLayout_3);
    // Fixed in width, so the gap between the two columns stays at 40. A QSpacerItem is no QObject
    // and has neither a name nor a parent; the layout owns it from addItem on.
    spacerBetweenHeaderColumns = new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayoutHeaderChart->addItem(spacerBetweenHeaderColumns);
    formLayout_6 = named(new QFormLayout, "formLayout_6");
    formLayout_6->setRowWrapPolicy(QFormLayout::WrapLongRows);
    labelFieldHeader = boldLabel(frameChart, "labelFieldHeader");
    formLayout_6->setWidget(0, QFormLayout::LabelRole, labelFieldHeader);
    labelField = named(new QLabel(frameChart), "labelField");
    setPolicy(labelField, QSizePolicy::Minimum, QSizePolicy::Preferred);
    labelField->setMinimumSize(0, 0);
    labelField->setWordWrap(true);
    formLayout_6->setWidget(0, QFormLayout::FieldRole, labelField);
    labelClusterHeader = boldLabel(frameChart, "labelClusterHeader");
    formLayout_6->setWidget(1, QFormLayout::LabelRole, labelClusterHeader);
    labelCluster = named(new QLabel(frameChart), "labelCluster");
    setPolicy(labelCluster, QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelCluster->setMinimumSize(0, 0);
    labelCluster->setWordWrap(true);
    formLayout_6->setWidget(1, QFormLayout::FieldRole, labelCluster);
    labelWellHeader = boldLabel(frameChart, "labelWellHeader");
    formLayout_6->setWidget(2, QFormLayout::LabelRole, labelWellHeader);
    labelWell = named(new QLabel(frameChart), "labelWell");
    setPolicy(labelWell, QSizePolicy::Preferred, QSizePolicy::Preferred);
    labelWell->setWordWrap(true);
    formLayout_6->setWidget(2, QFormLayout::FieldRole, labelWell);
    horizontalLayoutHeaderChart->addLayout(formLayout_6);
    // Expanding, unlike the gap between the columns: it takes up spare width on the right, so both
    // columns stay together on the left.
    spacerAfterHeader = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutHeaderChart->addItem(spacerAfterHeader);
    verticalLayoutChartsArea->addLayout(horizontalLayoutHeaderChart);
}

// The tree minimiser, the camera choice and the marker buttons.
void SDialogArchiveUi::setupChartButtons()
{
    horizontalLayout_4 = named(new QHBoxLayout, "horizontalLayout_4");
    {
        const QMargins margins = horizontalLayout_4->contentsMargins();
        horizontalLayout_4->setContentsMargins(0, margins.top(), margins.right(), margins.bottom());
    }
    // The one button of this row that is not checkable: it triggers an action, while the six
    // marker buttons after the camera choice keep an on or off state.
    pushButtonMinimizeTree = chartButton(frameChart, "pushButtonMinimizeTree", true, true, true, false);
    horizontalLayout_4->addWidget(pushButtonMinimizeTree);
    // Takes the free width between the first button and the rest, which pushes the camera choice
    // and the marker buttons to the right edge.
    spacerBeforeCameraChoice = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(spacerBeforeCameraChoice);
    labelCameraNumber = named(new QLabel(frameChart), "labelCameraNumber");
    horizontalLayout_4->addWidget(labelCameraNumber);
    comboBoxCameraNumber = named(new QComboBox(frameChart), "comboBoxCameraNumber");
    horizontalLayout_4->addWidget(comboBoxCameraNumber);
    pushButtonShowWarning = chartButton(frameChart, "pushButtonShowWarning", true, true, true, true);
    horizontalLayout_4->addWidget(pushButtonShowWarning);
    pushButtonShowWork = chartButton(frameChart, "pushButtonShowWork", true, true, true, true);
    horizontalLayout_4->addWidget(pushButtonShowWork);
    pushButtonShowGeo = chartButton(frameChart, "pushButtonShowGeo", true, false, false, true);
    horizontalLayout_4->addWidget(pushButtonShowGeo);
    pushButtonShowDate = chartButton(frameChart, "pushButtonShowDate", false, false, false, true);
    horizontalLayout_4->addWidget(pushButtonShowDate);
    pushButtonShowHour = chartButton(frameChart, "pushButtonShowHour", true, false, false, true);
    horizontalLayout_4->addWidget(pushButtonShowHour);
    pushButtonShowGrid = chartButton(frameChart, "pushButtonShowGrid", false, false, false, true);
    horizontalLayout_4->addWidget(pushButtonShowGrid);
    verticalLayoutChartsArea->addLayout(horizontalLayout_4);
}

void SDialogArchiveUi::setupChartsTable()
{
    scrollAreaChartsTable = named(new QScrollArea(frameChart), "scrollAreaChartsTable");
    scrollAreaChartsTable->setStyleSheet(QString());
    scrollAreaChartsTable->setFrameShape(QFrame::NoFrame);
    scrollAreaChartsTable->setFrameShadow(QFrame::Sunken);
    // The contents follow the size of the visible area, and scroll bars appear only when their
    // minimum size is larger. The geometry of 468 by 197 set below is therefore just a starting
    // value.
    scrollAreaChartsTable->setWidgetResizable(true);
    // Has no parent at first; setWidget passes it to the scroll area, which then owns and deletes
    // it.
    scrollAreaChartsTableWidgetContents = named(new QWidget, "scrollAreaChartsTableWidgetContents");
    scrollAreaChartsTableWidgetContents->setGeometry(QRect(0, 0, 468, 197));
    verticalLayoutChartsTable = named(new QVBoxLayout(scrollAreaChartsTableWidgetContents), "verticalLayoutChartsTable");
    verticalLayoutChartsTable->setSpacing(0);
    verticalLayoutChartsTable->setContentsMargins(0, 0, 0, 0);
    // Must follow the creation of verticalLayoutChartsTable: Qt requires the layout to be on the
    // widget before setWidget, or the contents would not become visible.
    scrollAreaChartsTable->setWidget(scrollAreaChartsTableWidgetContents);
    verticalLayoutChartsArea->addWidget(scrollAreaChartsTable);
}

// The Events, Works, Time and Analysis tabs below the chart area.
void SDialogArchiveUi::setupTablesTabs()
{
    tabWidgetEvents = named(new QTabWidget(splitterChartAndEvents), "tabWidgetEvents");
    setPolicy(tabWidgetEvents, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The low minimum of 40 lets the user drag the splitter down until almost the whole height
    // belongs to the chart.
    tabWidgetEvents->setMinimumSize(400, 40);
    tabWidgetEvents->setTabPosition(QTabWidget::West);
    tabWidgetEvents->setTabShape(QTabWidget::Rounded);
    // Titles are not shortened with dots. When the bar is too short for them, Qt offers scroll
    // buttons instead.
    tabWidgetEvents->setElideMode(Qt::ElideNone);
    tabWidgetEvents->setDocumentMode(false);
    tabWidgetEvents->setTabsClosable(false);
    tabWidgetEvents->setMovable(false);
    tabWidgetEvents->setTabBarAutoHide(false);

    // The pages are created without a parent and become children of the tab widget through addTab.
    // They are added in the order Events, Works, Time, Analysis, and the first must stay first, as
    // setupUi opens index 0.
    Events = named(new QWidget, "Events");
    horizontalLayout_2 = named(new QHBoxLayout(Events), "horizontalLayout_2");
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    treeViewEvents = eventsView(Events, "treeViewEvents");
    treeViewEvents->setFrameShadow(QFrame::Plain);
    horizontalLayout_2->addWidget(treeViewEvents);
    // The title is left empty because retranslateUi sets it, both now and when the language
    // changes.
    tabWidgetEvents->addTab(Events, QString());

    tabWorks = named(new QWidget, "tabWorks");
    horizontalLayout_6 = named(new QHBoxLayout(tabWorks), "horizontalLayout_6");
    horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
    treeViewWorks = eventsView(tabWorks, "treeViewWorks");
    treeViewWorks->setLineWidth(1);
    treeViewWorks->setMidLineWidth(0);
    horizontalLayout_6->addWidget(treeViewWorks);
    tabWidgetEvents->addTab(tabWorks, QString());

    tabTime = named(new QWidget, "tabTime");
    horizontalLayout_7 = named(new QHBoxLayout(tabTime), "horizontalLayout_7");
    horizontalLayout_7->setContentsMargins(0, 0, 0, 0);
    treeViewTime = eventsView(tabTime, "treeViewTime");
    horizontalLayout_7->addWidget(treeViewTime);
    tabWidgetEvents->addTab(tabTime, QString());

    tabAnalysis = named(new QWidget, "tabAnalysis");
    verticalLayout_6 = named(new QVBoxLayout(tabAnalysis), "verticalLayout_6");
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);
    treeViewAnalysis = eventsView(tabAnalysis, "treeViewAnalysis");
    // Columns start 200 wide and can't be made narrower. Three of them need 600, so in a smaller
    // view the rest is reached by scrolling sideways.
    treeViewAnalysis->header()->setDefaultSectionSize(200);
    treeViewAnalysis->header()->setMinimumSectionSize(200);
    verticalLayout_6->addWidget(treeViewAnalysis);
    tabWidgetEvents->addTab(tabAnalysis, QString());
}

// Looks each text up again in the installed translators; without a translation the English source
// text is used. It also resets values, so after a later call, for instance on a change of
// language, the caller has to fill in the header labels, the shift text and the button texts
// again.
void SDialogArchiveUi::retranslateUi(QDialog *window)
{
    window->setWindowTitle(QCoreApplication::translate("DialogArchive", "Archive"));
    labelServerConnection->setText(QCoreApplication::translate("DialogArchive", "Server connection:"));
    groupBoxDateInterval->setTitle(QCoreApplication::translate("DialogArchive", "Interval of dates"));
    radioButtonDateIntervalStandard->setText(QString());
    radioButtonDateIntevalCustom->setText(QString());
    labelDateIntervalFrom->setText(QCoreApplication::translate("DialogArchive", "From:"));
    labelDateIntervalTo->setText(QCoreApplication::translate("DialogArchive", "To:"));
    pushButtonDateOk->setText(QString());
    labelTypeOfInformation->setText(QCoreApplication::translate("DialogArchive", "Type of information:"));
    labelSubdivision->setText(QCoreApplication::translate("DialogArchive", "Subdivision:"));
    groupBoxShift->setTitle(QCoreApplication::translate("DialogArchive", "Shift"));
    label->setText(QCoreApplication::translate("DialogArchive", "Start:"));
    label_2->setText(QCoreApplication::translate("DialogArchive", "Duration:"));
    labelShift->setText(QString());
    labelDateHeader->setText(QCoreApplication::translate("DialogArchive", "Date:"));
    // The dash stands for no value, both before the first data and after each call of this method.
    // The same goes for brigade, work, field, cluster and well.
    labelDate->setText(QCoreApplication::translate("DialogArchive", "-"));
    labelBrigadeHeader->setText(QCoreApplication::translate("DialogArchive", "Brigade:"));
    labelBrigade->setText(QCoreApplication::translate("DialogArchive", "-"));
    labelWorkHeader->setText(QCoreApplication::translate("DialogArchive", "Work:"));
    labelWork->setText(QCoreApplication::translate("DialogArchive", "-"));
    labelFieldHeader->setText(QCoreApplication::translate("DialogArchive", "Field:"));
    labelField->setText(QCoreApplication::translate("DialogArchive", "-"));
    labelClusterHeader->setText(QCoreApplication::translate("DialogArchive", "Cluster:"));
    labelCluster->setText(QCoreApplication::translate("DialogArchive", "-"));
    labelWellHeader->setText(QCoreApplication::translate("DialogArchive", "Well:"));
    labelWell->setText(QCoreApplication::translate("DialogArchive", "-"));
    // These seven buttons carry no caption, so a text put on one of them after setup is wiped here
    // by the next call.
    for (QPushButton *button : {pushButtonMinimizeTree, pushButtonShowWarning, pushButtonShowWork, pushButtonShowGeo,
                                pushButtonShowDate, pushButtonShowHour, pushButtonShowGrid})
        button->setText(QString());
    labelCameraNumber->setText(QCoreApplication::translate("DialogArchive", "Camera number"));
    // The page is found by its pointer rather than by a number, so the titles stay right if the
    // tabs are reordered. The page must have been added already, as indexOf returns -1 otherwise.
    tabWidgetEvents->setTabText(tabWidgetEvents->indexOf(Events), QCoreApplication::translate("DialogArchive", "Events"));
    tabWidgetEvents->setTabText(tabWidgetEvents->indexOf(tabWorks), QCoreApplication::translate("DialogArchive", "Works"));
    tabWidgetEvents->setTabText(tabWidgetEvents->indexOf(tabTime), QCoreApplication::translate("DialogArchive", "Time"));
    tabWidgetEvents->setTabText(tabWidgetEvents->indexOf(tabAnalysis), QCoreApplication::translate("DialogArchive", "Analysis"));
}

} // namespace OXTGui
