// The archive tab's frame: construction and wiring, the server connections
// it offers, the interval of dates, its INI settings and its destruction.
#include "archivetabwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "archive/archiveconnections.h"
#include "archive/archivenotices.h"
#include "archive/archivetabwidgetui.h"
#include "archive/dbarchiveinfo.h"
#include "charts/channelschart.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "platform/folders.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "video/mediaplayerwidget.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/tablesizeselector.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// The role a combo box uses for the user data of its items, and the one currentConnectionGuid
// reads.
constexpr int kGuidRole = Qt::UserRole;
// In milliseconds, shared by the codes and the channels refresh.
constexpr int kRefreshMs = 60000;

// The position in this table is the number stored with the combo item and passed to
// getStandardIntervalDates, so the order carries meaning: 0 is "Today" and 8 is "All the time",
// which the constructor selects by number. The macro only marks the texts for translation;
// prepareIntervalAndHeader translates them.
const struct {
    const char *source;
    const char *comment;
} kIntervals[] = {
    QT_TRANSLATE_NOOP3("QObject", "Today", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "Yesterday", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "Current week", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "Previous week", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "Current month", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "Previous month", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "Current year", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "Previous year", "TabArchive"),
    QT_TRANSLATE_NOOP3("QObject", "All the time", "TabArchive"),
};

// The text is looked up in the "Actions" context, so callers must mark it with that same context.
// The owner becomes the parent and deletes the action.
QAction *makeAction(QWidget *owner, const char *text, bool checkable = false, bool checked = false)
{
    auto *action = new QAction(QCoreApplication::translate("Actions", text), owner);
    // Comes before setChecked, since only a checkable action can be checked.
    action->setCheckable(checkable);
    action->setChecked(checked);
    return action;
}

using W = CArchiveTabWidget;

} // namespace

// Reading and writing the settings both go through this path, so the two stay in step.
QString CArchiveTabWidget::settingsFilePath()
{
    return OXTPlatform::joinPath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings")),
                                 QStringLiteral("TabArchive"));
}

CArchiveTabWidget::CArchiveTabWidget(QWidget *parent)
    : QWidget(parent)
{
    // The form.
    form = new SArchiveTabWidgetUi;
    // Creates the widgets that the steps below fill and hand on, so nothing that touches the form
    // may come earlier.
    form->setupUi(this);

    // The codes menu built further down takes these actions, so they must exist first.
    buildActions();
    m_chartArea.reset(new CArchiveTabChartArea(*this, *this, *form));
    // Takes a reference to the chart area and therefore follows it.
    m_mediaPart.reset(new CArchiveTabMedia(*this, *this, *form, *m_chartArea));
    buildCodesMenu();
    buildSubdivisionCombo();
    prepareIntervalAndHeader();
    buildTimers();

    form->scrollAreaChartsTable->setMinimumHeight(200);

    // Needs the media part, which receives the stored height factor.
    loadSettings();
    // Must precede the lookup below, which reads the chosen connection from this combo box.
    fillServerConnections();
    {
        // The lookup gives null when no connection is chosen or the holder does not know it, hence
        // the test before the host is read.
        CClientConnection *connection = CClientConnectionHolder::instance()->connections().value(currentConnectionGuid());
        // A server on this same machine starts with "All the time", item 8 of kIntervals; other
        // connections keep the first item, "Today".
        if (connection && connection->host() == QLatin1String("127.0.0.1"))
            form->comboBoxDateIntervalStandard->setCurrentIndex(8);
    }

    // Built after the combo boxes it is given have been created and filled.
    m_codesTree.reset(new CArchiveTabCodesTree(
        *this, {form->treeViewInfo, form->comboBoxServerConnection, form->comboBoxTypeOfInformation, subdivisionCombo}));
    m_codesTree->fillSubdivisions();
    m_codesTree->proxy()->invalidate();
    m_codesTree->refreshCodesIndexWidgets();
    // Sent by hand, because the combo box slots are not connected yet and the choices made above
    // trigger nothing.
    m_codesTree->sendCodesRequest(false);

    // The wiring comes last, so the settings above reach no slot.
    wireForm();
}

// The actions of the codes menu.
void CArchiveTabWidget::buildActions()
{
    // No action group ties the two sort actions together, so checking one does not uncheck the
    // other by itself; that is left to their slots.
    actionSortByCodes = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Sort by code"), true, true);
    actionSortByNames = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Sort by name"), true, false);
    actionLoadArchiveReg = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Archive"));
    actionLoadArc = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Load archive from device"));
    actionLoadVideoReg = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Video"));
    actionLoadDirectoryReg = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Directory"));
    // This action and the next show the same text but lead to different slots, one for a date and
    // one for a brigade.
    actionDeleteDate = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Delete"));
    actionDeleteBrigade = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Delete"));
    actionExport = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Export"));
    actionLoadOxt3 = makeAction(this, QT_TRANSLATE_NOOP("Actions", "Load archive OXT 3.0"));
    actionLoadArchiveReg->setObjectName(QStringLiteral("actionLoadArchiveReg"));
    actionLoadArc->setObjectName(QStringLiteral("actionLoadArc"));
    actionLoadVideoReg->setObjectName(QStringLiteral("actionLoadVideoReg"));
    actionLoadDirectoryReg->setObjectName(QStringLiteral("actionLoadDirectoryReg"));
    actionLoadOxt3->setObjectName(QStringLiteral("actionLoadOxt3"));
    // The sort slots also exist without a parameter, so qOverload has to name the version that
    // receives the checked state. The slots connected below take no argument and the signal's
    // value is dropped.
    connect(actionSortByCodes, &QAction::triggered, this, qOverload<bool>(&W::slotActionSortByCodes));
    connect(actionSortByNames, &QAction::triggered, this, qOverload<bool>(&W::slotActionSortByNames));
    connect(actionLoadArchiveReg, &QAction::triggered, this, &W::slotActionLoadArchiveReg);
    connect(actionLoadArc, &QAction::triggered, this, &W::slotActionLoadArc);
    connect(actionLoadVideoReg, &QAction::triggered, this, &W::slotActionLoadVideoReg);
    connect(actionLoadDirectoryReg, &QAction::triggered, this, &W::slotActionLoadDirectoryReg);
    connect(actionDeleteDate, &QAction::triggered, this, &W::slotActionDeleteDate);
    connect(actionDeleteBrigade, &QAction::triggered, this, &W::slotActionDeleteBrigade);
    connect(actionExport, &QAction::triggered, this, &W::slotActionExport);
    connect(actionLoadOxt3, &QAction::triggered, this, &W::slotActionLoadOxt3);
}

// The codes menu.
void CArchiveTabWidget::buildCodesMenu()
{
    // The submenus added below belong to this menu, so deleting it in the destructor removes them
    // too.
    codesMenu = new QMenu(form->treeViewInfo);
    codesMenu->addAction(actionSortByCodes);
    codesMenu->addAction(actionSortByNames);
    codesMenu->addSeparator();
    codesMenu->setObjectName(QStringLiteral("codesMenu"));
    loadDataMenu = codesMenu->addMenu(QObject::tr("Load data", "TabArchive"));
    loadDataMenu->setObjectName(QStringLiteral("loadDataMenu"));
    // A menu does not show the tool tips of its actions unless told to.
    loadDataMenu->setToolTipsVisible(true);
    loadDataMenu->addAction(actionLoadArc);
    loadDataMenu->addAction(actionLoadOxt3);
    registratorMenu = loadDataMenu->addMenu(QObject::tr("Load data from the registrator", "TabArchive"));
    registratorMenu->setObjectName(QStringLiteral("loadFromRegistratorMenu"));
    registratorMenu->setToolTipsVisible(true);
    registratorMenu->addAction(actionLoadArchiveReg);
    registratorMenu->addAction(actionLoadVideoReg);
    registratorMenu->addAction(actionLoadDirectoryReg);
    codesMenu->addAction(actionExport);
    codesMenu->addSeparator();
    codesMenu->addAction(actionDeleteDate);
    codesMenu->addAction(actionDeleteBrigade);
}

// The subdivision combo.
void CArchiveTabWidget::buildSubdivisionCombo()
{
    // Created without a parent; adding it to the layout gives it one.
    subdivisionCombo = new CTreeComboBox;
    subdivisionCombo->setObjectName(QStringLiteral("subdivisionCombo"));
    form->verticalLayoutSubdivision->addWidget(subdivisionCombo);
    // Puts the combo box between the type of information and the tree in the tab order. It comes
    // after the layout step, since setTabOrder needs widgets of the same window.
    setTabOrder(form->comboBoxTypeOfInformation, subdivisionCombo);
    setTabOrder(subdivisionCombo, form->treeViewInfo);
}

// The interval, the type of information and the header's check boxes.
void CArchiveTabWidget::prepareIntervalAndHeader()
{
    // The bound must equal the number of rows in kIntervals. The index goes in as item data, which
    // intervalDates later reads back.
    for (int index = 0; index < 9; ++index)
        form->comboBoxDateIntervalStandard->addItem(QObject::tr(kIntervals[index].source, kIntervals[index].comment), index);
    form->dateEditDateIntervalFrom->setDate(QDate::currentDate());
    form->dateEditDateIntervalTo->setDate(QDate::currentDate());
    QPushButton *ok = form->pushButtonDateOk;
    ok->setFlat(true);
    // The standard interval is active at the start, so there are no custom dates to apply.
    ok->setEnabled(false);
    const QPixmap okPixmap(QStringLiteral(":/OXTManager/Images/customDateOk.png"));
    ok->setIcon(QIcon(okPixmap));
    ok->setIconSize(okPixmap.size());
    // A missing image has size zero, which would shrink the button to nothing; it gets 24 by 24
    // pixels instead.
    ok->setFixedSize(okPixmap.isNull() ? QSize(24, 24) : okPixmap.size());
    ok->setToolTip(QObject::tr("Apply", "TabArchive"));
    // The slots are not connected yet, so the date fields are disabled by hand to match the
    // checked button.
    form->radioButtonDateIntervalStandard->setChecked(true);
    form->dateEditDateIntervalFrom->setEnabled(false);
    form->dateEditDateIntervalTo->setEnabled(false);
    // Walks the code types from brigade to well inclusive, which relies on their values being
    // consecutive. The type is stored as item data.
    for (int type = OXTCore::KVT80CodeBrigade; type <= OXTCore::KVT80CodeWell; ++type)
        form->comboBoxTypeOfInformation->addItem(OXTCore::codeTypeName(type), type);
    // After sorting by name, an item's position no longer tells its type; only the item data does.
    form->comboBoxTypeOfInformation->model()->sort(0, Qt::AscendingOrder);
    // The current item moves along with the sort, so the first name in the list has to be selected
    // explicitly.
    form->comboBoxTypeOfInformation->setCurrentIndex(0);
    form->checkBoxShowWork->setIcon(QIcon(QStringLiteral(":/OXTManager/Images/showWorks.png")));
    form->checkBoxShowWork->setToolTip(QObject::tr("Show all works on the plot", "TabArchive"));
    form->checkBoxShowDate->setIcon(QIcon(QStringLiteral(":/OXTManager/Images/showDates.png")));
    form->checkBoxShowDate->setToolTip(QObject::tr("Show all dates on the plot", "TabArchive"));
    for (QCheckBox *box : {form->checkBoxShowWork, form->checkBoxShowDate}) {
        box->setChecked(true);
        box->setEnabled(false);
    }
}

// The refresh timers, started by the full answers.
void CArchiveTabWidget::buildTimers()
{
    // The timers are only set up here and none of them is running when this returns.
    codesRefreshTimer = new QTimer(this);
    codesRefreshTimer->setObjectName(QStringLiteral("codesRefreshTimer"));
    codesRefreshTimer->setInterval(kRefreshMs);
    channelsRefreshTimer = new QTimer(this);
    channelsRefreshTimer->setObjectName(QStringLiteral("channelsRefreshTimer"));
    channelsRefreshTimer->setInterval(kRefreshMs);
    brigadeDeletionTimer = new QTimer(this);
    // Fires once per start, so each step of a deletion has to start it again for the next day.
    brigadeDeletionTimer->setSingleShot(true);
    connect(brigadeDeletionTimer, &QTimer::timeout, this, &W::stepBrigadeDeletion);
}

// Needs the codes tree and the timers in place, so it can only run at the end of the constructor.
void CArchiveTabWidget::wireForm()
{
    // The signal fires for switching on and for switching off, so changing the interval kind calls
    // both radio button slots, one with true and one with false.
    connect(form->radioButtonDateIntervalStandard, &QRadioButton::toggled, this,
            &W::slotRadioButtonDataIntervalStandardToggled);
    connect(form->radioButtonDateIntevalCustom, &QRadioButton::toggled, this,
            &W::slotRadioButtonDataIntervalCustomToggled);
    connect(form->pushButtonDateOk, &QPushButton::clicked, this, &W::slotEditDateIntervalOK);
    // Also fires when code sets the date, not just when the user edits it.
    connect(form->dateEditDateIntervalFrom, &QDateEdit::dateChanged, this, &W::slotDateEditDateIntervalFromDateChanged);
    connect(form->dateEditDateIntervalTo, &QDateEdit::dateChanged, this, &W::slotDateEditDateIntervalToDateChanged);
    connect(form->comboBoxServerConnection, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &W::slotServerConnectionComboCurrentIndexChanged);
    connect(form->comboBoxTypeOfInformation, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &W::slotTypeOfInformationComboCurrentIndexChanged);
    connect(form->comboBoxDateIntervalStandard, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &W::slotDateIntervalStandardComboCurrentIndexChanged);
    connect(subdivisionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &W::slotSubdivisionComboCurrentIndexChanged);
    // The connection belongs to this one selection model; if the view were given another, it would
    // have to be made again.
    connect(m_codesTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &W::slotSelectionCodesModelSelectionChanged);
    connect(form->treeViewInfo, &QTreeView::customContextMenuRequested, this, &W::slotTreeViewInfoContextMenuRequested);
    // The holder signals for all connections, which is why its signals carry a connection id for
    // the slots to compare.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveCodesInfo, this,
            &W::slotConnectionGettedKvt80ArchiveCodesInfo);
    connect(holder, &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo, this,
            &W::slotConnectionGettedKvt80ArchiveChannelsInfo);
    connect(codesRefreshTimer, &QTimer::timeout, this, &W::slotUpdateCodesTreeTimerTimeout);
    connect(channelsRefreshTimer, &QTimer::timeout, this, &W::slotUpdateChartChannelsTimeout);
    connectArchiveNotices(this);
}

CArchiveTabWidget::~CArchiveTabWidget()
{
    // Stopped first, so no deletion step can run while the parts it uses are being taken down.
    brigadeDeletionTimer->stop();
    // The guarded pointer is null if the dialog is already gone, and deleting null does nothing.
    delete brigadeDeletionProgress.data();
    // The chart grid goes first, with its rows, and the events view's model.
    m_chartArea.reset();
    // The views go before their models.
    delete subdivisionCombo;
    m_codesTree.reset();
    delete codesMenu;
    // The timers are children of the tab; deleting them here takes them off its child list, so
    // they are not deleted twice.
    delete codesRefreshTimer;
    delete channelsRefreshTimer;
    // Goes before the form, whose widgets it was given.
    m_mediaPart.reset();
    delete form;
}

QUuid CArchiveTabWidget::currentConnectionGuid() const
{
    // Without a chosen item the data is empty and the result is a null id.
    return form->comboBoxServerConnection->currentData(kGuidRole).value<QUuid>();
}

void CArchiveTabWidget::fillServerConnections()
{
    fillArchiveServerConnections(form->comboBoxServerConnection);
}

void CArchiveTabWidget::intervalDates(QDate &from, QDate &to) const
{
    if (form->radioButtonDateIntervalStandard->isChecked()) {
        // The item data is the position in kIntervals, so "Yesterday" passes 1.
        getStandardIntervalDates(form->comboBoxDateIntervalStandard->currentData().toUInt(), from, to);
    } else if (form->radioButtonDateIntevalCustom->isChecked()) {
        from = form->dateEditDateIntervalFrom->date();
        to = form->dateEditDateIntervalTo->date();
    }
}

// A missing or unusable entry is skipped, so that part of the layout stays as the form built it.
// Runs before the form is wired.
void CArchiveTabWidget::loadSettings()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const QVariant codesSplitter = settings.value(QStringLiteral("SplitterCodesTreeAndChart/SplitterState"));
    // A splitter state is restored only if it was read back as a byte array and is not empty; a
    // plain string under this key is ignored.
    if (codesSplitter.type() == QVariant::ByteArray && !codesSplitter.toByteArray().isEmpty())
        form->splitterCodesTreeAndChart->restoreState(codesSplitter.toByteArray());
    bool isDouble = false;
    // The key must match the one in saveSettings letter for letter, including its odd spelling, or
    // the stored value is no longer found.
    const double factor =
        settings.value(QStringLiteral("VideoChartsSplitter/VideoWidgetrHeightFactor")).toDouble(&isDouble);
    // Skipped when the entry is missing or not a number. Values outside the range are pulled in,
    // so 1.7 becomes 1.0.
    if (isDouble)
        m_mediaPart->setHeightFactor(qBound(0.0, factor, 1.0));
    const QVariant eventsSplitter = settings.value(QStringLiteral("ChartsEventsSplitter/ChartsEventsSplitterState"));
    if (eventsSplitter.type() == QVariant::ByteArray && !eventsSplitter.toByteArray().isEmpty())
        form->splitterChartAndEvents->restoreState(eventsSplitter.toByteArray());
}

void CArchiveTabWidget::saveSettings()
{
    // Full screen is left first, because in that mode the main content is out of the tab's layout
    // and the splitter states saved below belong to the normal one.
    m_mediaPart->leaveFullScreen();
    m_chartArea->leaveFullScreen();
    m_mediaPart->saveChartStates();
    // Must come before heightFactor is read for the file further down.
    m_mediaPart->keepHeightFactor();

    // The folder may be missing on a first run.
    QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerSettings")));
    // The values reach the file at the latest when this object goes out of scope at the end of the
    // method.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("SplitterCodesTreeAndChart/SplitterState"),
                      form->splitterCodesTreeAndChart->saveState());
    settings.setValue(QStringLiteral("VideoChartsSplitter/VideoWidgetrHeightFactor"), m_mediaPart->heightFactor());
    settings.setValue(QStringLiteral("ChartsEventsSplitter/ChartsEventsSplitterState"),
                      form->splitterChartAndEvents->saveState());
}

} // namespace OXTGui
