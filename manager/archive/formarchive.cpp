/*
 * Builds the archive dialog and joins it to its helpers: the constructor creates actions, menus,
 * table models, combos, buttons and timers, and hands the widgets to archiveDisplay,
 * intervalChoice, codesTree and chartGrid. The order of those steps matters, because later ones
 * use objects made by earlier ones, and wireConnections runs after the first values are set. From
 * then on user input, timer ticks and replies of the shared connection holder reach the window's
 * slots. Paint events of the event tabs keep the header and the side of the tabs up to date. On
 * closing, temporary views are undone before the display settings are saved, and the destructor
 * takes the helpers apart with intervalChoice last.
 */
#include "formarchive.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "archive/archiveeventstable.h"
#include "archive/archivenotices.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "connectionholder.h"
#include "model/logger.h"
#include "video/mediaplayerwidget.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/screenfit.h"
#include "widgets/tablesizeselector.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

namespace {

// Milliseconds: 60000 makes both repeating timers tick once a minute.
constexpr int kRefreshInterval = 60000;
// Pixels. A floor for the height of the tab widget: below it the tabs go to the top even if they
// would fit on the left.
constexpr int kTabsOnTheLeftHeight = 100;

const QString kButtonStyle = QStringLiteral("QPushButton {color: #323232;}");

// One row of the action table in buildActionsAndMenus. The loop there turns each row into a
// QAction, stores it in the window and connects it, so a new action needs a row here and a place
// in a menu.
struct SActionRow
{
    // The object name: the member's name.
    const char *name;
    // The source text, only marked for translation in the table. It is looked up when the action
    // is created, under the same "Actions" context; with another context the lookup would miss and
    // the source text would be shown.
    const char *text;
    // Says which pointer of the window receives the created action.
    QAction *CFormArchive::*member;
    // When false, the checked value of the row is not read at all.
    bool checkable;
    bool checked;
    // Takes no argument, so Qt drops the checked flag that QAction::triggered carries. The casts
    // in the two sorting rows pin this argument-free signature.
    void (CFormArchive::*slot)();
};


// A text of the window's own, translated through QObject with its purpose.
struct SText
{
    // The order of the two fields is fixed: QT_TRANSLATE_NOOP3 yields a braced pair of source and
    // comment that initializes this struct directly.
    const char *source;
    const char *comment;

    // The comment must be the one given in the marking macro, since Qt uses it to tell equal
    // source texts apart. An empty source gives an empty string without asking the translator,
    // which is how blank table headers are made.
    QString translated() const { return source[0] ? QObject::tr(source, comment) : QString(); }
};

// Table headers: the translated texts, seven blanks in front of the first.
void setHeaders(QStandardItemModel *model, std::initializer_list<SText> texts)
{
    int column = 0;
    for (const SText &text : texts) {
        const QString translated = text.translated();
        // The model takes ownership of the item. A column past the current count makes
        // QStandardItemModel grow, so the list of texts can widen a table.
        model->setHorizontalHeaderItem(column, new QStandardItem(column == 0 ? QStringLiteral("       ") + translated
                                                                             : translated));
        ++column;
    }
}

void styleChartButton(QPushButton *button, const QString &toolTip)
{
    button->setToolTip(toolTip);
    button->setFixedSize(22, 22);
    button->setStyleSheet(kButtonStyle);
    button->setFlat(true);
    button->setEnabled(true);
}

// One char16_t is enough because the icon glyphs used here lie in the private use area U+E000 to
// U+F8FF. The font has to be the icon font itself; in another font the same code shows a different
// sign or none.
void setGlyph(QPushButton *button, const QFont &font, char16_t glyph)
{
    button->setFont(font);
    button->setText(QString(QChar(glyph)));
}

} // namespace

// The steps depend on each other: setupUi comes before everything that touches a widget,
// archiveDisplay before buildTableModels, which asks it for models, and intervalChoice before
// fillCombos, which ends by calling it. Move a step only after checking what it reads.
CFormArchive::CFormArchive(QWidget *parent, Qt::WindowFlags flags)
    : CManagerWaitDialog(parent, flags)
{
    ui = new SDialogArchiveUi;
    eventsModel = new QStandardItemModel(this);
    codesModel = new QStandardItemModel(this);
    codesProxyModel = new CArhiveCodesSortFilterProxyModel(this);

    ui->setupUi(this);
    // Done after setupUi, so that this size replaces the one the form's own setup may give.
    resizeWithinScreen(this, openingSize(availableScreenArea(this).size()));
    // The width the window gains goes to the charts and the events; the
    // codes tree keeps what its choices need.
    ui->splitterCodesTreeAndChart->setStretchFactor(0, 0);
    ui->splitterCodesTreeAndChart->setStretchFactor(1, 1);
    // Column 2 is the Event column, the third header set in buildTableModels.
    new CEventTextDelegate(ui->treeViewEvents, 2);
    // The display receives its widgets as one braced aggregate, so their order here must match the
    // fields of that struct. Several neighbours have the same type, and the compiler would not
    // notice two of them swapped.
    archiveDisplay = new CArchiveWindowDisplay(
        *this, *this, chartGrid,
        {this, ui->verticalLayout_3, ui->treeViewEvents, ui->treeViewWorks, ui->treeViewTime, ui->treeViewAnalysis,
                {ui->labelDate, ui->labelBrigade, ui->labelWork, ui->labelField, ui->labelCluster, ui->labelWell},
                {ui->pushButtonShowDate, ui->pushButtonShowWork, ui->pushButtonShowGeo, ui->pushButtonShowGrid,
                 ui->pushButtonShowHour, ui->pushButtonShowWarning},
                ui->pushButtonShowWarning, ui->pushButtonMinimizeTree, ui->comboBoxCameraNumber, ui->labelCameraNumber,
                ui->scrollAreaChartsTable, ui->frameChart, ui->verticalLayoutChartsArea, eventsModel});
    // Needs the tree views as parents of the menus, and must come before codesTree.setWidgets
    // below, which is given actionShowAllWorks.
    buildActionsAndMenus();
    buildTableModels();
    // Lets eventFilter see the paint events of the tab widget; without it neither the header nor
    // the side of the tabs would be adjusted there.
    ui->tabWidgetEvents->installEventFilter(this);
    // With this policy a right click makes the view emit customContextMenuRequested, which
    // wireConnections joins to the slot for the menu.
    ui->treeViewAnalysis->setContextMenuPolicy(Qt::CustomContextMenu);

    // This combo is not part of the form, so it is created here, put into its layout and given its
    // place in the tab order by hand.
    subdivisionCombo = new CTreeComboBox(this);
    subdivisionCombo->setObjectName(QStringLiteral("subdivisionCombo"));
    intervalChoice = new CArchiveWindowChoice(
        *this, {ui->comboBoxServerConnection, subdivisionCombo, ui->radioButtonDateIntervalStandard,
                ui->comboBoxDateIntervalStandard, ui->radioButtonDateIntevalCustom, ui->dateEditDateIntervalFrom,
                ui->dateEditDateIntervalTo, ui->comboBoxStartShift, ui->comboBoxDurationShift, ui->labelShift,
                ui->scrollAreaChartsTableWidgetContents});
    ui->verticalLayoutSubdivision->addWidget(subdivisionCombo);
    // The two calls chain the keyboard order: type of information, then subdivision, then the
    // codes tree. Without them the combo, created last, would be reached after the form's own
    // widgets.
    QWidget::setTabOrder(ui->comboBoxTypeOfInformation, subdivisionCombo);
    QWidget::setTabOrder(subdivisionCombo, ui->treeViewInfo);

    // Sets dates, the radio button and combo indexes while wireConnections has not run yet, so
    // these starting values do not run the window's slots as if the user had chosen them.
    fillCombos();
    prepareButtons();

    // Both timers are only configured here; setting an interval does not start a timer.
    codesTreeTimer = new QTimer(this);
    codesTreeTimer->setObjectName(QStringLiteral("codesTreeTimer"));
    codesTreeTimer->setInterval(kRefreshInterval);
    codesTreeTimer->setSingleShot(false);
    chartChannelsTimer = new QTimer(this);
    chartChannelsTimer->setObjectName(QStringLiteral("chartChannelsTimer"));
    chartChannelsTimer->setInterval(kRefreshInterval);
    chartChannelsTimer->setSingleShot(false);

    ui->scrollAreaChartsTable->setMinimumHeight(200);
    ui->comboBoxCameraNumber->hide();
    ui->labelCameraNumber->hide();

    intervalChoice->fillServerConnectionCombo();

    codesModel->setColumnCount(1);
    codesProxyModel->setSourceModel(codesModel);
    // Filtering and sorting read roles of their own instead of the displayed text, so the wording
    // of a row can change without moving or hiding it. The items of codesModel have to carry both
    // roles.
    codesProxyModel->setFilterRole(kFilterRole);
    codesProxyModel->setSortRole(kCodeSortRole);
    codesProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    ui->treeViewInfo->setModel(codesProxyModel);
    ui->treeViewInfo->setSortingEnabled(true);
    ui->treeViewInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->treeViewInfo->sortByColumn(0, Qt::AscendingOrder);
    ui->treeViewInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view creates its selection model in setModel, so this pointer can be fetched only after
    // it. Another setModel call would give the view a new selection model and leave this pointer,
    // and the connection made on it, with the old one.
    codesSelectionModel = ui->treeViewInfo->selectionModel();
    // Comes once the proxy, the selection model, the action and the timer all exist, since their
    // pointers are passed by value.
    codesTree.setWidgets({ui, codesModel, codesProxyModel, codesSelectionModel, actionShowAllWorks, codesTreeTimer});

    intervalChoice->fillSubdivisionCombo();
    // Called by hand: signalSubdivisionChanged is not connected until wireConnections, so the
    // first fill would otherwise go unnoticed by the window.
    slotSubdivisionComboCurrentIndexChanged(subdivisionCombo->currentIndex());

    auto *gridSplitter = new QSplitter(this);
    gridSplitter->setObjectName(QStringLiteral("gridSplitter"));
    gridSplitter->setOrientation(Qt::Vertical);
    // Keeps a drag of the handle from squeezing a part of the grid down to nothing.
    gridSplitter->setChildrenCollapsible(false);
    gridSplitter->setHandleWidth(1);
    ui->verticalLayoutChartsTable->addWidget(gridSplitter);
    chartGrid.setWidgets({this, ui, gridSplitter, eventsModel});

    // Must run after codesSelectionModel, the timers and intervalChoice are set, because it
    // connects to all of them.
    wireConnections();

    intervalChoice->setLoadingSettings(true);
    OXTCore::CLogger::instance()->writeLog(QStringLiteral("Archive was opened"), OXTCore::CLogger::PublicDocuments);
}

// Deletes in a chosen order instead of leaving it to the parent: the codes data goes first, then
// the grid, the menus and timers, then the display and at last the choice. Actions are not deleted
// here; they are children of the window and go with it.
CFormArchive::~CFormArchive()
{
    delete ui;
    ui = nullptr;
    delete subdivisionCombo;
    // The models, the menus and the timers also have Qt parents. A deleted QObject leaves its
    // parent's list of children, so the base class does not delete it a second time.
    delete codesModel;
    delete codesProxyModel;
    subdivisionCombo = nullptr;
    codesModel = nullptr;
    codesProxyModel = nullptr;

    codesTree.clearCodesStore();

    // The list is a copy of the pointers, and the window deletes the records behind them. The
    // container itself still holds those pointers until it is cleared below, so nothing may read
    // codesInfos in between.
    const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> infos = codesTree.codesInfos().values();
    qDeleteAll(infos);
    delete eventsModel;
    codesTree.codesInfos().clear();

    // Runs while archiveDisplay and intervalChoice still exist.
    chartGrid.deleteGridWidgets();

    delete codesTreeMenu;
    delete analysisMenu;
    delete codesTreeTimer;
    delete chartChannelsTimer;
    delete archiveDisplay;
    archiveDisplay = nullptr;
    // Last: what is deleted before may still ask the choice.
    delete intervalChoice;
    intervalChoice = nullptr;
}

QString CFormArchive::formName() const
{
    return QStringLiteral("FormArchive");
}

// Creates all actions first and then hangs them into the menus. The menus read the member
// pointers, so the loop has to finish before the first addAction.
void CFormArchive::buildActionsAndMenus()
{
    // The window's actions, in the order of their one array.
    static const SActionRow kActions[] = {
        {"actionSortByCodes", QT_TRANSLATE_NOOP("Actions", "Sort by code"), &CFormArchive::actionSortByCodes, true, true,
         static_cast<void (CFormArchive::*)()>(&CFormArchive::slotActionSortByCodes)},
        {"actionSortByNames", QT_TRANSLATE_NOOP("Actions", "Sort by name"), &CFormArchive::actionSortByNames, true, false,
         static_cast<void (CFormArchive::*)()>(&CFormArchive::slotActionSortByNames)},
        {"actionShowAllWorks", QT_TRANSLATE_NOOP("Actions", "Show all works"), &CFormArchive::actionShowAllWorks, true, false,
         &CFormArchive::slotActionShowAllWorks},
        {"actionLoadArchiveReg", QT_TRANSLATE_NOOP("Actions", "Archive"), &CFormArchive::actionLoadArchiveReg, false, false,
         &CFormArchive::slotActionLoadArchiveReg},
        {"actionLoadArc", QT_TRANSLATE_NOOP("Actions", "Load archive from device"), &CFormArchive::actionLoadArc, false, false,
         &CFormArchive::slotActionLoadArc},
        {"actionLoadVideoReg", QT_TRANSLATE_NOOP("Actions", "Video"), &CFormArchive::actionLoadVideoReg, false, false,
         &CFormArchive::slotActionLoadVideoReg},
        {"actionLoadDirectoryReg", QT_TRANSLATE_NOOP("Actions", "Directory"), &CFormArchive::actionLoadDirectoryReg, false, false,
         &CFormArchive::slotActionLoadDirectoryReg},
        {"actionDeleteDate", QT_TRANSLATE_NOOP("Actions", "Delete"), &CFormArchive::actionDeleteDate, false, false,
         &CFormArchive::slotActionDeleteDate},
        {"actionDeleteBrigade", QT_TRANSLATE_NOOP("Actions", "Delete"), &CFormArchive::actionDeleteBrigade, false, false,
         &CFormArchive::slotActionDeleteBrigade},
        {"actionExport", QT_TRANSLATE_NOOP("Actions", "In file"), &CFormArchive::actionExport, false, false,
         &CFormArchive::slotActionExport},
        {"actionExportBrigade", QT_TRANSLATE_NOOP("Actions", "Export (brigade)"), &CFormArchive::actionExportBrigade, false, false,
         &CFormArchive::slotActionExportBrigade},
        {"actionExportOnServer", QT_TRANSLATE_NOOP("Actions", "On server"), &CFormArchive::actionExportOnServer, false, false,
         &CFormArchive::slotActionExportOnServer},
        {"actionLoadOxt3", QT_TRANSLATE_NOOP("Actions", "Load archive OXT 3.0"), &CFormArchive::actionLoadOxt3, false, false,
         &CFormArchive::slotActionLoadOxt3},
        {"actionAnalysis", QT_TRANSLATE_NOOP("Actions", "Analysis of productivity"), &CFormArchive::actionAnalysis, false, false,
         &CFormArchive::slotActionAnalysis},
        {"actionEventSearch", QT_TRANSLATE_NOOP("Actions", "Event search"), &CFormArchive::actionEventSearch, false, false,
         &CFormArchive::slotActionEventSearch},
        {"actionChangeCodes", QT_TRANSLATE_NOOP("Actions", "Change codes"), &CFormArchive::actionChangeCodes, false, false,
         &CFormArchive::slotActionChangeCodes},
        {"actionReloadData", QT_TRANSLATE_NOOP("Actions", "Reload data"), &CFormArchive::actionReloadData, false, false,
         &CFormArchive::slotActionReloadData},
    };
    for (const SActionRow &row : kActions) {
        // The window is the parent and owns the action; the menus merely refer to it, so deleting
        // a menu leaves its actions alive.
        auto *action = new QAction(QCoreApplication::translate("Actions", row.text), this);
        action->setObjectName(QLatin1String(row.name));
        if (row.checkable) {
            // Has to precede setChecked, as a check mark has a meaning only on a checkable action.
            // Sorting by code starts checked; setChecked does not emit triggered, so presetting it
            // runs no slot.
            action->setCheckable(true);
            action->setChecked(row.checked);
        }
        // The member access binds tighter than the pointer-to-member operator, so this reads as
        // this->*(row.member) and assigns to the window's pointer.
        this->*row.member = action;
        connect(action, &QAction::triggered, this, row.slot);
    }

    codesTreeMenu = new QMenu(ui->treeViewInfo);
    codesTreeMenu->setObjectName(QStringLiteral("codesTreeMenu"));
    codesTreeMenu->addAction(actionSortByCodes);
    codesTreeMenu->addAction(actionSortByNames);
    codesTreeMenu->addSeparator();
    codesTreeMenu->addAction(actionShowAllWorks);
    codesTreeMenu->addSeparator();
    // addMenu makes the submenu a child of codesTreeMenu, so deleting that menu in the destructor
    // removes the submenus too. The submenu titles are translated through QObject, unlike the
    // action texts.
    loadDataMenu = codesTreeMenu->addMenu(QObject::tr("Load data", "FormArchive"));
    loadDataMenu->setObjectName(QStringLiteral("loadDataMenu"));
    exportMenu = codesTreeMenu->addMenu(QObject::tr("Export", "FormArchive"));
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    codesTreeMenu->addAction(actionChangeCodes);
    codesTreeMenu->addAction(actionReloadData);
    codesTreeMenu->addAction(actionEventSearch);
    codesTreeMenu->addSeparator();
    codesTreeMenu->addAction(actionDeleteDate);
    codesTreeMenu->addAction(actionDeleteBrigade);

    // The submenu already has its place in the parent menu; filling it later does not change where
    // it appears.
    exportMenu->addAction(actionExport);
    exportMenu->addAction(actionExportOnServer);
    exportMenu->addAction(actionExportBrigade);

    loadDataMenu->addAction(actionLoadArc);
    loadDataMenu->addAction(actionLoadOxt3);
    loadFromRegistratorMenu = loadDataMenu->addMenu(QObject::tr("Load data from the registrator", "FormArchive"));
    loadFromRegistratorMenu->setObjectName(QStringLiteral("loadFromRegistratorMenu"));
    loadFromRegistratorMenu->addAction(actionLoadArchiveReg);
    loadFromRegistratorMenu->addAction(actionLoadVideoReg);
    loadFromRegistratorMenu->addAction(actionLoadDirectoryReg);

    analysisMenu = new QMenu(ui->treeViewAnalysis);
    analysisMenu->setObjectName(QStringLiteral("analysisMenu"));
    analysisMenu->addAction(actionAnalysis);
}

// Sets up the four tables under the charts. Three of the models come from archiveDisplay, which
// therefore has to exist; the events model is the window's own and is shared with the display and
// the chart grid.
void CFormArchive::buildTableModels()
{
    QStandardItemModel *worksModel = archiveDisplay->worksModel();
    QStandardItemModel *timeModel = archiveDisplay->timeModel();
    QStandardItemModel *analysisModel = archiveDisplay->analysisModel();
    eventsModel->setColumnCount(3);
    setHeaders(eventsModel, {QT_TRANSLATE_NOOP3("QObject", "Date", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Time", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Event", "FormArchive")});
    worksModel->setColumnCount(4);
    setHeaders(worksModel, {QT_TRANSLATE_NOOP3("QObject", "Date", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Time", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Work", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Duration", "FormArchive")});
    // Four columns, then five header items: start date and time, finish date
    // and time, duration.
    timeModel->setColumnCount(4);
    // The two empty texts leave the headers above the time columns blank. The fifth text makes the
    // model grow from four columns to five.
    setHeaders(timeModel, {QT_TRANSLATE_NOOP3("QObject", "Start", "FormArchive"), {"", ""}, QT_TRANSLATE_NOOP3("QObject", "Finish", "FormArchive"), {"", ""}, QT_TRANSLATE_NOOP3("QObject", "Duration", "FormArchive")});
    analysisModel->setColumnCount(2);
    setHeaders(analysisModel, {QT_TRANSLATE_NOOP3("QObject", "Parameter", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Value", "FormArchive")});

    const QList<QPair<QTreeView *, QStandardItemModel *>> views{{ui->treeViewEvents, eventsModel},
                                                                 {ui->treeViewWorks, worksModel},
                                                                 {ui->treeViewTime, timeModel},
                                                                 {ui->treeViewAnalysis, analysisModel}};
    for (const auto &view : views) {
        view.first->setModel(view.second);
        // Rows stay in the order in which the model holds them; a click on a header does not sort
        // them.
        view.first->setSortingEnabled(false);
        view.first->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}

// Fills the combos and sets their starting choice. Each item carries a number as its data, counted
// from the order of the texts, so inserting a text in the middle renumbers all that follow.
void CFormArchive::fillCombos()
{
    static const SText standardIntervals[] = {
        QT_TRANSLATE_NOOP3("QObject", "Today", "FormArchive"),         QT_TRANSLATE_NOOP3("QObject", "Yesterday", "FormArchive"),     QT_TRANSLATE_NOOP3("QObject", "Current week", "FormArchive"),
        QT_TRANSLATE_NOOP3("QObject", "Previous week", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Current month", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "Previous month", "FormArchive"),
        QT_TRANSLATE_NOOP3("QObject", "Current year", "FormArchive"),  QT_TRANSLATE_NOOP3("QObject", "Previous year", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "All the time", "FormArchive")};
    // The data runs from 0 for "Today" to 8 for "All the time".
    int data = 0;
    for (const SText &text : standardIntervals)
        ui->comboBoxDateIntervalStandard->addItem(text.translated(), data++);

    // Read once, so both edits get the same day even if midnight passes between the two calls.
    const QDate today = QDate::currentDate();
    ui->dateEditDateIntervalFrom->setDate(today);
    ui->dateEditDateIntervalTo->setDate(today);

    ui->radioButtonDateIntervalStandard->setChecked(true);
    ui->dateEditDateIntervalFrom->setEnabled(true);
    ui->dateEditDateIntervalTo->setEnabled(true);

    static const SText typesOfInformation[] = {
        QT_TRANSLATE_NOOP3("QObject", "Brigade - Work", "TypeOfInformation"),
        QT_TRANSLATE_NOOP3("QObject", "Brigade - Geo object", "TypeOfInformation"),
        QT_TRANSLATE_NOOP3("QObject", "Work", "TypeOfInformation"),
        QT_TRANSLATE_NOOP3("QObject", "Field", "TypeOfInformation"),
        QT_TRANSLATE_NOOP3("QObject", "Cluster", "TypeOfInformation"),
        QT_TRANSLATE_NOOP3("QObject", "Well", "TypeOfInformation"),
        QT_TRANSLATE_NOOP3("QObject", "Serial number", "TypeOfInformation")};
    // Counts from 0 again: "Brigade - Work" gets 0 and "Serial number" gets 6.
    data = 0;
    for (const SText &text : typesOfInformation)
        ui->comboBoxTypeOfInformation->addItem(text.translated(), data++);
    ui->comboBoxTypeOfInformation->setCurrentIndex(0);

    // Index and data are both the hour, 0 to 23, which also fits the qint8 that hourText is given.
    for (int hour = 0; hour < 24; ++hour)
        ui->comboBoxStartShift->addItem(CArchiveWindowChoice::hourText(qint8(hour)), hour);
    ui->comboBoxStartShift->setCurrentIndex(0);
    static const SText durations[] = {
        QT_TRANSLATE_NOOP3("QObject", "1 hour", "FormArchive"),   QT_TRANSLATE_NOOP3("QObject", "2 hours", "FormArchive"),  QT_TRANSLATE_NOOP3("QObject", "3 hours", "FormArchive"),  QT_TRANSLATE_NOOP3("QObject", "4 hours", "FormArchive"),
        QT_TRANSLATE_NOOP3("QObject", "5 hours", "FormArchive"),  QT_TRANSLATE_NOOP3("QObject", "6 hours", "FormArchive"),  QT_TRANSLATE_NOOP3("QObject", "7 hours", "FormArchive"),  QT_TRANSLATE_NOOP3("QObject", "8 hours", "FormArchive"),
        QT_TRANSLATE_NOOP3("QObject", "9 hours", "FormArchive"),  QT_TRANSLATE_NOOP3("QObject", "10 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "11 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "12 hours", "FormArchive"),
        QT_TRANSLATE_NOOP3("QObject", "13 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "14 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "15 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "16 hours", "FormArchive"),
        QT_TRANSLATE_NOOP3("QObject", "17 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "18 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "19 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "20 hours", "FormArchive"),
        QT_TRANSLATE_NOOP3("QObject", "21 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "22 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "23 hours", "FormArchive"), QT_TRANSLATE_NOOP3("QObject", "24 hours", "FormArchive")};
    // Starts at 1, so that the data is the number of hours while the index is one less: "8 hours"
    // sits at index 7 with data 8.
    data = 1;
    for (const SText &text : durations)
        ui->comboBoxDurationShift->addItem(text.translated(), data++);
    // Index 23 is "24 hours"; with the start at hour 0 the default shift covers the whole day.
    ui->comboBoxDurationShift->setCurrentIndex(23);
    // Comes last, when both shift combos hold their starting values.
    intervalChoice->updateShiftLabel();
}

void CFormArchive::prepareButtons()
{
    // Both families are registered by the main window. Where no IcoFont is
    // installed, the apply button shows FontAwesome's check mark instead.
    QFont icoFont(QStringLiteral("IcoFont"));
    // The database has to be asked, because a QFont made with a missing family name raises no
    // error: Qt quietly substitutes another font, and the button would show a wrong sign.
    const bool haveIcoFont = QFontDatabase().families().contains(QStringLiteral("IcoFont"));
    QFont awesome(QStringLiteral("FontAwesome"));

    ui->pushButtonDateOk->setToolTip(QObject::tr("Apply", "FormArchive"));
    ui->pushButtonDateOk->setFixedSize(22, 22);
    if (haveIcoFont) {
        icoFont.setPixelSize(26);
        setGlyph(ui->pushButtonDateOk, icoFont, 0xEED8);
    } else {
        QFont check = awesome;
        check.setPixelSize(16);
        setGlyph(ui->pushButtonDateOk, check, 0xF00C);
    }
    ui->pushButtonDateOk->setStyleSheet(kButtonStyle);
    ui->pushButtonDateOk->setFlat(true);
    ui->pushButtonDateOk->setEnabled(true);

    // One chart button drawn with a FontAwesome glyph. The pixel size is set per row, since the
    // glyphs do not fill their squares equally.
    struct SGlyphButton
    {
        QPushButton *button;
        SText toolTip;
        char16_t glyph;
        int pixelSize;
    };
    const SGlyphButton glyphButtons[] = {
        {ui->pushButtonMinimizeTree, QT_TRANSLATE_NOOP3("QObject", "Minimize codes tree", "FormArchive"), 0xF100, 22},
        {ui->pushButtonShowHour, QT_TRANSLATE_NOOP3("QObject", "Show each hour on time axis", "FormArchive"), 0xF017, 16},
        {ui->pushButtonShowGeo, QT_TRANSLATE_NOOP3("QObject", "Show all geo object on the plot", "FormArchive"), 0xF041, 16},
        {ui->pushButtonShowWork, QT_TRANSLATE_NOOP3("QObject", "Show all works on the plot", "FormArchive"), 0xF0AD, 16},
        {ui->pushButtonShowWarning, QT_TRANSLATE_NOOP3("QObject", "Show all warnings on the plot", "FormArchive"), 0xF056, 14},
        {ui->pushButtonShowDate, QT_TRANSLATE_NOOP3("QObject", "Show all dates on the plot", "FormArchive"), 0xF133, 14},
    };
    for (const SGlyphButton &row : glyphButtons) {
        styleChartButton(row.button, row.toolTip.translated());
        // One font object serves all rows. setFont keeps its own copy, so the size set for the
        // next row does not alter the buttons already done.
        awesome.setPixelSize(row.pixelSize);
        setGlyph(row.button, awesome, row.glyph);
        // The chart buttons, the one that minimizes the tree and the grid button below all start
        // hidden.
        row.button->hide();
    }

    // Handled apart from the table because it shows a picture instead of a glyph.
    QPushButton *grid = ui->pushButtonShowGrid;
    grid->setToolTip(QObject::tr("Show grid on the plot", "FormArchive"));
    grid->setFixedSize(22, 22);
    const QImage gridImage(QStringLiteral(":/OXTManager/Images/Grid23.png"));
    grid->setIcon(QIcon(QPixmap::fromImage(gridImage)));
    // Uses the picture's own size, so that the icon is not scaled down to the style's default.
    grid->setIconSize(gridImage.size());
    grid->setFlat(true);
    grid->setEnabled(true);
    grid->hide();
}

// Meant to run once: these are plain connections, and a second call would make every slot run
// twice for one signal.
void CFormArchive::wireConnections()
{
    // toggled is emitted when a radio button goes off as well as on, so one switch between the two
    // intervals can reach both slots; each has to look at the state it is given.
    connect(ui->radioButtonDateIntervalStandard, &QRadioButton::toggled, this,
            &CFormArchive::slotRadioButtonDataIntervalStandardToggled);
    connect(ui->radioButtonDateIntevalCustom, &QRadioButton::toggled, this,
            &CFormArchive::slotRadioButtonDataIntervalCustomToggled);
    connect(ui->dateEditDateIntervalFrom, &QDateEdit::dateChanged, this,
            &CFormArchive::slotDateEditDateIntervalFromDateChanged);
    connect(ui->dateEditDateIntervalTo, &QDateEdit::dateChanged, this,
            &CFormArchive::slotDateEditDateIntervalToDateChanged);
    connect(ui->pushButtonDateOk, &QPushButton::clicked, this, &CFormArchive::slotEditDateIntervalOK);
    // The combos' refills cut and remake these.
    connect(ui->comboBoxServerConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
    // QOverload<int> names the signal that carries the index; some Qt releases also have one of
    // the same name that carries the text.
    connect(ui->comboBoxTypeOfInformation, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormArchive::slotTypeOfInformationComboCurrentIndexChanged);
    connect(ui->comboBoxDateIntervalStandard, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormArchive::slotDateIntervalStandardComboCurrentIndexChanged);
    // Listens to intervalChoice and not to the combo itself, so the choice decides when a change
    // of subdivision counts.
    connect(intervalChoice, &CArchiveWindowChoice::signalSubdivisionChanged, this,
            &CFormArchive::slotSubdivisionComboCurrentIndexChanged);
    connect(codesSelectionModel, &QItemSelectionModel::selectionChanged, this,
            &CFormArchive::slotSelectionCodesModelSelectionChanged);
    connect(ui->comboBoxStartShift, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormArchive::slotStartShiftComboCurrentIndexChanged);
    connect(ui->comboBoxDurationShift, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormArchive::slotDurationShiftComboCurrentIndexChanged);
    connect(ui->treeViewInfo, &QWidget::customContextMenuRequested, this,
            &CFormArchive::slotTreeViewInfoContextMenuRequested);
    connect(ui->treeViewAnalysis, &QWidget::customContextMenuRequested, this,
            &CFormArchive::slotTreeViewAnalysisContextMenuRequested);
    connect(ui->treeViewInfo, &QTreeView::expanded, this, &CFormArchive::slotTreeViewInfoExpandedItem);
    connect(ui->pushButtonMinimizeTree, &QPushButton::released, this, &CFormArchive::slotTreeMinimizedModeChanged);
    // toggled, unlike clicked, also comes when code changes the state of a button, so such changes
    // run the saving slot too.
    for (QPushButton *button : {ui->pushButtonShowWarning, ui->pushButtonShowWork, ui->pushButtonShowGeo,
                                ui->pushButtonShowDate, ui->pushButtonShowHour, ui->pushButtonShowGrid})
        connect(button, &QPushButton::toggled, this, &CFormArchive::slotSaveChartSettingsButton);

    using H = OXTClient::CClientConnectionHolder;
    using W = CFormArchive;
    // One holder serves the whole program, so its signals can concern connections other than the
    // one chosen in this window.
    H *holder = H::instance();
    connect(holder, &H::signalConnectionGettedKvt80ArchiveCodesInfo, this, &W::slotConnectionGettedKvt80ArchiveCodesInfo);
    connect(holder, &H::signalConnectionGettedKvt80ArchiveChannelsInfo, this,
            &W::slotConnectionGettedKvt80ArchiveChannelsInfo);
    connect(holder, &H::signalConnectionGettedKvt80ArchiveChannelsInfoForExport, this,
            &W::slotConnectionGettedKvt80ArchiveChannelsInfoForExport);
    // The service's word that the codes of a day were not changed.
    connect(holder, &H::signalConnectionPopUpMessage, this, [this](const QUuid &connectionGuid, const QString &text) {
        // A message from another connection is passed over, so it is not taken as an answer to a
        // change of codes made here.
        if (connectionGuid == intervalChoice->currentConnectionGuid())
            archiveDisplay->codesChangeRefused(text);
    });
    connectArchiveNotices(this);

    connect(codesTreeTimer, &QTimer::timeout, this, &W::slotUpdateCodesTreeTimerTimeout);
    connect(chartChannelsTimer, &QTimer::timeout, this, &W::slotUpdateChartChannelsTimeout);
    connect(ui->comboBoxCameraNumber, &QComboBox::currentTextChanged, this, &W::slotComboBoxCameraNumberTextChanged);
}

QSize CFormArchive::openingSize(const QSize &available)
{
    // The header, the legends and the events want the width; a screen of
    // 1280 x 800 gives the window 1152 x 720 of it, a small one all it has.
    const QSize least(800, 700);
    // Multiplies before dividing, as 9 / 10 alone is 0 in integers. The bound to the screen comes
    // last and wins over the least size: 1024 x 600 gives 921 x 540, is raised to 921 x 700 and
    // then cut to 921 x 600.
    return QSize(available.width() * 9 / 10, available.height() * 9 / 10).expandedTo(least).boundedTo(available);
}

// Uses each repaint of the watched widget as the moment to bring header and tabs up to date, as a
// resize or a change of tab also paints. The event is not consumed, so the widget still paints
// itself. Whatever is called from here must not force a repaint every time, or painting would
// never end.
bool CFormArchive::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        slotUpdateHeaderBecauseRepaint();
        slotUpdateTabEvents();
    }
    return QObject::eventFilter(watched, event);
}

void CFormArchive::slotUpdateTabEvents()
{
    // On the left only while the four tabs fit the height there: a tab cut
    // at the bottom ("Анализ" in Russian) would be out of reach. The tabs
    // along the top are as long as they would be tall on the left.
    QTabWidget *tabs = ui->tabWidgetEvents;
    const QSize bar = tabs->tabBar()->sizeHint();
    // The length of the bar along its own direction: its height while the tabs stand on the left,
    // its width while they lie along the top.
    const int tabsLength = tabs->tabPosition() == QTabWidget::West ? bar.height() : bar.width();
    // With tabs 260 pixels long, a widget 300 high has them on the left and one 250 high on top.
    // With tabs only 80 long the floor of 100 decides. An exact fit counts as fitting.
    const QTabWidget::TabPosition position =
        tabs->height() >= qMax(kTabsOnTheLeftHeight, tabsLength) ? QTabWidget::West : QTabWidget::North;
    // Set only on a change: setting it lays the tab widget out and paints again.
    if (ui->tabWidgetEvents->tabPosition() != position)
        ui->tabWidgetEvents->setTabPosition(position);
}

// Gets the keys that the focused child left unhandled. QDialog's own handler, which reacts to
// Escape and Enter, is deliberately not called.
void CFormArchive::keyPressEvent(QKeyEvent *event)
{
    // No key closes the window or presses a default button.
    event->accept();
}

// Undoes the temporary views first and saves afterwards, so that the settings are taken from the
// normal layout and not from a full-screen one.
void CFormArchive::closeEvent(QCloseEvent *event)
{
    archiveDisplay->leavePlayerFullScreen();
    // The slot switches between the two states, so it may be called only when the tree is
    // minimized; otherwise it would minimize it.
    if (codesTree.isMinimized())
        slotTreeMinimizedModeChanged();
    // Walks a copy, so the loop stays valid even if leaving full screen changes the grid's own
    // list.
    const QList<CChannelsChart *> chartsCopy = chartGrid.charts();
    for (CChannelsChart *chart : chartsCopy) {
        if (chart && chart->isFullScreenMode()) {
            chart->setFullScreenMode(false);
            // Stops at the first chart found, which relies on no more than one being in full
            // screen at a time.
            break;
        }
    }
    intervalChoice->saveChartsDisplayState();
    archiveDisplay->keepVideoHeightFactor();
    QDialog::closeEvent(event);
}

// QDialog::accept hides the dialog without sending a close event, so the two saves of closeEvent
// are repeated here. A setting newly saved in one of them belongs in the other as well.
void CFormArchive::accept()
{
    intervalChoice->saveChartsDisplayState();
    archiveDisplay->keepVideoHeightFactor();
    QDialog::accept();
}

// This slot and the four after it do no loading themselves; they turn a menu action into a signal,
// and the work is left to whoever is connected to it.
void CFormArchive::slotActionLoadArc()
{
    emit signalLoadArc();
}

void CFormArchive::slotActionLoadArchiveReg()
{
    emit signalLoadArchiveReg();
}

void CFormArchive::slotActionLoadVideoReg()
{
    emit signalLoadVideoReg();
}

void CFormArchive::slotActionLoadDirectoryReg()
{
    emit signalLoadDirectoryReg();
}

void CFormArchive::slotActionLoadOxt3()
{
    emit signalLoadOXT3(QString());
}

} // namespace OXTGui
