/*
 * Builds and runs the window around one shared value, the connection guid held by the connections
 * combo: the trees, the codes line and the export all work on it, and a null guid means that no
 * usable connection exists. Buttons are found by object name and wired to slots of the trees,
 * while the trees report their selection back so that the matching buttons are shown and enabled.
 * Signals of the connection holder refill the combo with its index signal cut, and the trees are
 * reloaded by hand where needed. Construction has to go in order: widgets, combo, trees, then the
 * signals that reach the trees.
 */
#include "formdirectories.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QMessageBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "clientconnection.h"
#include "connectionholder.h"
#include "directories/devicestree.h"
#include "directories/directoriesexport.h"
#include "directories/directoryaccess.h"
#include "directories/formsetcodesindicatingabsence.h"
#include "directories/subdivisionstree.h"
#include "model/accountoperations.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "widgets/screenfit.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Looks the text up in the "DialogDirectories" context, whichever class asks; a text without a
// translation comes back unchanged.
QString formText(const char *text)
{
    return QCoreApplication::translate("DialogDirectories", text);
}

QFrame *separator(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A group of buttons, one per (object name, text); "-" with a name is a separator.
QGroupBox *buttonGroup(QWidget *parent, const char *name, const char *title,
                       const QList<QPair<const char *, const char *>> &entries, QList<QPushButton *> &buttons)
{
    auto *group = new QGroupBox(formText(title), parent);
    group->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(group);
    for (const auto &entry : entries) {
        // The "-" text is tested before a button is created, so separators never enter the buttons
        // list and setEditButtonsEnabled meets only real buttons.
        if (QLatin1String(entry.second) == QLatin1String("-")) {
            layout->addWidget(separator(group, entry.first));
            continue;
        }
        auto *push = new QPushButton(formText(entry.second), group);
        push->setObjectName(QLatin1String(entry.first));
        // Push buttons inside a QDialog are auto-default unless told otherwise, so without this
        // the Enter key could trigger an edit such as a removal.
        push->setAutoDefault(false);
        layout->addWidget(push);
        // The list belongs to the caller and is appended to, not replaced, so several groups can
        // collect into the same one.
        buttons.append(push);
    }
    return group;
}

QTreeView *treeView(QWidget *parent, const char *name)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(QLatin1String(name));
    return view;
}

// These strings are the section and key names in the settings file. Changing one makes the header
// layouts already saved by users unreachable.
constexpr char kSubdivisionsGroup[] = "TreeViewSubdivisions";
constexpr char kGeoObjectsGroup[] = "TreeViewGetObjects";
constexpr char kHeaderStateKey[] = "HeaderState";

} // namespace

CFormDirectories::CFormDirectories(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    // Must come first: it creates the combo, the views and the buttons that all the following
    // lines use.
    setupForm();
    fillConnectionsCombo();
    // Read after the combo is filled, so it is the guid of the first listed connection, or null
    // when only the placeholder item is there.
    const QUuid guid = selectedConnectionGuid();
    connect(button("pushButtonExport"), &QPushButton::clicked, this, &CFormDirectories::slotExportDirectories);

    m_subdivisionsTree = new CSubdivisionsTree(m_subdivisionsView, guid);
    connect(m_subdivisionsTree, &CSubdivisionsTree::signalChangeTreeSelection, this,
            &CFormDirectories::slotChangeSubdivisionTreeSelection);
    // Maps the object name of a button to the tree slot it runs. The names must match those given
    // in buildSubdivisionsTab, because button() finds them by that text. The slots take no
    // argument, so the checked flag of clicked is dropped.
    const QList<QPair<const char *, void (CSubdivisionsTree::*)()>> subdivisionButtons{
        {"pushButtonAddSubdivision", &CSubdivisionsTree::slotAddSubdivisionFromOutside},
        {"pushButtonChangeSubdivision", &CSubdivisionsTree::slotChangeSubdivision},
        {"pushButtonMoveSubdivision", &CSubdivisionsTree::slotMoveSubdivision},
        {"pushButtonRemoveSubdivision", &CSubdivisionsTree::slotRemoveSubdivision},
        {"pushButtonAddBrigade", &CSubdivisionsTree::slotAddBrigade},
        {"pushButtonChangeBrigade", &CSubdivisionsTree::slotChangeBrigade},
        {"pushButtonCopyBrigade", &CSubdivisionsTree::slotCopyBrigade},
        {"pushButtonMoveBrigade", &CSubdivisionsTree::slotMoveBrigade},
        {"pushButtonRemoveBrigade", &CSubdivisionsTree::slotRemoveBrigade},
        {"pushButtonAddWork", &CSubdivisionsTree::slotAddWork},
        {"pushButtonChangeWork", &CSubdivisionsTree::slotChangeWork},
        {"pushButtonCopyWork", &CSubdivisionsTree::slotCopyWork},
        {"pushButtonMoveWork", &CSubdivisionsTree::slotMoveWork},
        {"pushButtonRemoveWork", &CSubdivisionsTree::slotRemoveWork}};
    for (const auto &entry : subdivisionButtons)
        connect(button(entry.first), &QPushButton::clicked, m_subdivisionsTree, entry.second);
    // Puts the buttons into the state for an empty selection by calling the slot directly, without
    // waiting for the tree to report one.
    slotChangeSubdivisionTreeSelection(StuffItemNone);

    m_geoObjectsTree = new CGeoObjectsTree(m_geoObjectsView, guid);
    connect(m_geoObjectsTree, &CGeoObjectsTree::signalChangeTreeSelection, this,
            &CFormDirectories::slotChangeGeoObjectsTreeSelection);
    // Same scheme as the subdivision table; the names come from buildGeoObjectsTab.
    const QList<QPair<const char *, void (CGeoObjectsTree::*)()>> geoButtons{
        {"pushButtonAddField", &CGeoObjectsTree::slotAddField},
        {"pushButtonChangeField", &CGeoObjectsTree::slotChangeField},
        {"pushButtonRemoveField", &CGeoObjectsTree::slotRemoveField},
        {"pushButtonAddCluster", &CGeoObjectsTree::slotAddClusterFromOutside},
        {"pushButtonChangeCluster", &CGeoObjectsTree::slotChangeCluster},
        {"pushButtonRemoveCluster", &CGeoObjectsTree::slotRemoveCluster},
        {"pushButtonAddWell", &CGeoObjectsTree::slotAddWellFromOutside},
        {"pushButtonChangeWell", &CGeoObjectsTree::slotChangeWell},
        {"pushButtonRemoveWell", &CGeoObjectsTree::slotRemoveWell}};
    for (const auto &entry : geoButtons)
        connect(button(entry.first), &QPushButton::clicked, m_geoObjectsTree, entry.second);
    slotChangeGeoObjectsTreeSelection(GeoItemNone);

    m_devicesTree = new CDevicesTree(m_devicesView, guid);
    connect(button("pushButtonChangeDevice"), &QPushButton::clicked, m_devicesTree, &CDevicesTree::slotChangeDevice);

    // Connected only now because slotIndexChanged uses all three tree pointers, which are null
    // until this point. The combo was filled earlier, so its first index changes reached nobody.
    connectIndexSignal(true);
    for (int kind : {OXTCore::KVT80CodeField, OXTCore::KVT80CodeCluster, OXTCore::KVT80CodeWell})
        m_geoObjectType->addItem(OXTCore::codeTypeName(kind), kind);
    // The items were added before the signal below is connected, so the codes of the first type
    // are loaded by this direct call.
    slotGeoObjectTypeComboCurrentIndexChanged(0);
    connect(m_geoObjectType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormDirectories::slotGeoObjectTypeComboCurrentIndexChanged);
    // slotSetCodes has two overloads; QOverload<> picks the one without arguments, as a bare
    // member pointer would be ambiguous.
    connect(button("pushButtonSetCodes"), &QPushButton::clicked, this, QOverload<>::of(&CFormDirectories::slotSetCodes));

    // The holder is shared and outlives this window's use of it. Passing this as the receiver lets
    // Qt drop the connections when the window is destroyed.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, this,
            &CFormDirectories::slotSettedCodesIndicatingAbsenceOfGeoObject);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormDirectories::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CFormDirectories::slotConnectionSystemInitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionFailedDeleteSubdivision, this,
            &CFormDirectories::slotConnectionFailedDeleteSubdivision);
    // Has to follow the two selection slots called above, since they enable some Add buttons
    // themselves and would undo this.
    if (guid.isNull())
        setEditButtonsEnabled(false);
}

// The trees are deleted here, in the destructor body, while the views they were given still exist;
// Qt destroys the child widgets later, in the base class destructor.
CFormDirectories::~CFormDirectories()
{
    delete m_subdivisionsTree;
    delete m_geoObjectsTree;
    delete m_devicesTree;
}

void CFormDirectories::setupForm()
{
    setObjectName(QStringLiteral("DialogDirectories"));
    setWindowTitle(formText("Directories"));
    resizeWithinScreen(this, QSize(800, 736));
    setMinimumSizeWithinScreen(this, QSize(600, 600));

    // The export and set-codes buttons come back through reference parameters, so they can join
    // m_editButtons at the end of this method.
    QPushButton *exportButton = nullptr;
    QHBoxLayout *top = buildConnectionRow(exportButton);

    // The tab widget must exist before the three page builders run, because each of them uses
    // m_tabs as the parent of its page.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabSubdivisionsAndGeoObjects"));
    m_tabs->addTab(buildSubdivisionsTab(), formText("Subdivisions"));
    QPushButton *setCodes = nullptr;
    m_tabs->addTab(buildGeoObjectsTab(setCodes), formText("Geo-objects"));
    QList<QPushButton *> deviceButtons;
    m_tabs->addTab(buildDevicesTab(deviceButtons), formText("Devices"));
    // This is only the starting page; slotLoadSettings may replace it with the saved one.
    m_tabs->setCurrentIndex(0);

    QHBoxLayout *bottom = buildCloseRow();

    // The top and bottom rows are created without a parent; adding them to this layout gives them
    // their owner.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(bottom);

    // The subdivision and geo-object builders have already appended their own buttons. With these
    // additions the list holds the buttons that need a connection; Close stays out so that the
    // window can still be closed without one.
    m_editButtons += deviceButtons;
    m_editButtons += {exportButton, setCodes};
}

// The service chosen and the export.
QHBoxLayout *CFormDirectories::buildConnectionRow(QPushButton *&exportButton)
{
    auto *connectionLabel = new QLabel(formText("Server connections:"), this);
    connectionLabel->setObjectName(QStringLiteral("labelServerConnection"));
    m_connections = new QComboBox(this);
    m_connections->setObjectName(QStringLiteral("comboBoxServerConnections"));
    m_connections->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    exportButton = new QPushButton(formText("Export"), this);
    exportButton->setObjectName(QStringLiteral("pushButtonExport"));
    exportButton->setAutoDefault(false);
    auto *top = new QHBoxLayout;
    top->addWidget(connectionLabel);
    // The stretch of 1 gives the spare width of the row to the combo, so long connection names
    // stay readable.
    top->addWidget(m_connections, 1);
    top->addWidget(exportButton);
    return top;
}

QWidget *CFormDirectories::buildSubdivisionsTab()
{
    auto *subdivisions = new QWidget(m_tabs);
    subdivisions->setObjectName(QStringLiteral("tabSubdivsions"));
    m_subdivisionsView = treeView(subdivisions, "treeViewSubdivisions");
    m_subdivisionsView->setRootIsDecorated(true);
    auto *subdivisionButtons = new QVBoxLayout;
    // Each kind of item has its own named group box, because slotChangeSubdivisionTreeSelection
    // hides or shows a whole group by looking up that name.
    subdivisionButtons->addWidget(buttonGroup(subdivisions, "groupBoxSubdivision", "Subdivision",
                                              {{"pushButtonAddSubdivision", "Add subdivision..."},
                                               {"pushButtonChangeSubdivision", "Rename subdivision..."},
                                               {"pushButtonMoveSubdivision", "Move subdivision..."},
                                               {"line", "-"},
                                               {"pushButtonRemoveSubdivision", "Remove subdivision"}},
                                              m_editButtons));
    subdivisionButtons->addWidget(buttonGroup(subdivisions, "groupBoxBrigade", "Brigade",
                                              {{"pushButtonAddBrigade", "Add brigade..."},
                                               {"pushButtonChangeBrigade", "Change brigade..."},
                                               {"pushButtonCopyBrigade", "Copy brigade..."},
                                               {"pushButtonMoveBrigade", "Move brigade..."},
                                               {"line_2", "-"},
                                               {"pushButtonRemoveBrigade", "Remove brigade"}},
                                              m_editButtons));
    subdivisionButtons->addWidget(buttonGroup(subdivisions, "groupBoxWork", "Work",
                                              {{"pushButtonAddWork", "Add work..."},
                                               {"pushButtonChangeWork", "Change work..."},
                                               {"pushButtonCopyWork", "Copy work..."},
                                               {"pushButtonMoveWork", "Move work..."},
                                               {"line_3", "-"},
                                               {"pushButtonRemoveWork", "Remove work"}},
                                              m_editButtons));
    // The stretch takes the free height, so the groups that remain visible stay at the top when
    // others are hidden.
    subdivisionButtons->addStretch();
    auto *subdivisionsLayout = new QHBoxLayout(subdivisions);
    subdivisionsLayout->addWidget(m_subdivisionsView, 1);
    subdivisionsLayout->addLayout(subdivisionButtons);
    return subdivisions;
}

// Builds the page from two parts: the tree with its button groups above, and a row with the
// absence codes below. The button is handed back through setCodes and is connected later in the
// constructor.
QWidget *CFormDirectories::buildGeoObjectsTab(QPushButton *&setCodes)
{
    auto *geo = new QWidget(m_tabs);
    geo->setObjectName(QStringLiteral("tabGeoObjects"));
    m_geoObjectsView = treeView(geo, "treeViewGeoObjects");
    auto *geoButtons = new QVBoxLayout;
    geoButtons->addWidget(buttonGroup(geo, "groupBoxField", "Field",
                                      {{"pushButtonAddField", "Add field..."},
                                       {"pushButtonChangeField", "Change field..."},
                                       {"line_4", "-"},
                                       {"pushButtonRemoveField", "Remove field"}},
                                      m_editButtons));
    geoButtons->addWidget(buttonGroup(geo, "groupBoxCluster", "Cluster",
                                      {{"pushButtonAddCluster", "Add cluster..."},
                                       {"pushButtonChangeCluster", "Change cluster..."},
                                       {"line_5", "-"},
                                       {"pushButtonRemoveCluster", "Remove cluster"}},
                                      m_editButtons));
    geoButtons->addWidget(buttonGroup(geo, "groupBoxWell", "Well",
                                      {{"pushButtonAddWell", "Add well..."},
                                       {"pushButtonChangeWell", "Change well..."},
                                       {"line_6", "-"},
                                       {"pushButtonRemoveWell", "Remove well"}},
                                      m_editButtons));
    geoButtons->addStretch();
    auto *geoTop = new QHBoxLayout;
    geoTop->addWidget(m_geoObjectsView, 1);
    geoTop->addLayout(geoButtons);
    auto *codesLabel = new QLabel(formText("Codes indicating the absence of:"), geo);
    codesLabel->setObjectName(QStringLiteral("labelCodesOfAbsent"));
    m_geoObjectType = new QComboBox(geo);
    m_geoObjectType->setObjectName(QStringLiteral("comboBoxGeoObjectType"));
    auto *separatorLabel = new QLabel(formText("; - codes separator"), geo);
    separatorLabel->setObjectName(QStringLiteral("labelSeparator"));
    m_codes = new QLineEdit(geo);
    m_codes->setObjectName(QStringLiteral("lineEditCodesIndicatingAbsence"));
    // The line only displays codes. Changes go through the dialog opened by slotSetCodes, which
    // checks them before they are sent.
    m_codes->setReadOnly(true);
    setCodes = new QPushButton(formText("Set codes..."), geo);
    setCodes->setObjectName(QStringLiteral("pushButtonSetCodes"));
    setCodes->setAutoDefault(false);
    auto *codesRow = new QHBoxLayout;
    codesRow->addWidget(codesLabel);
    codesRow->addWidget(m_geoObjectType);
    codesRow->addWidget(separatorLabel);
    codesRow->addWidget(m_codes, 1);
    codesRow->addWidget(setCodes);
    auto *geoLayout = new QVBoxLayout(geo);
    // The stretch of 1 lets the tree part grow with the window while the codes row keeps its
    // natural height.
    geoLayout->addLayout(geoTop, 1);
    geoLayout->addLayout(codesRow);
    return geo;
}

// Unlike the other two pages, this one collects its button in the caller's list; setupForm merges
// it into m_editButtons afterwards.
QWidget *CFormDirectories::buildDevicesTab(QList<QPushButton *> &deviceButtons)
{
    auto *devices = new QWidget(m_tabs);
    devices->setObjectName(QStringLiteral("tabDevices"));
    m_devicesView = treeView(devices, "treeViewDevices");
    // New columns start at 150 pixels and cannot be dragged below 135.
    m_devicesView->header()->setDefaultSectionSize(150);
    m_devicesView->header()->setMinimumSectionSize(135);
    auto *deviceGroup = buttonGroup(devices, "groupBoxDevice", "Device",
                                    {{"pushButtonChangeDevice", "Change device..."}}, deviceButtons);
    auto *deviceSide = new QVBoxLayout;
    deviceSide->addWidget(deviceGroup);
    deviceSide->addStretch();
    auto *devicesLayout = new QHBoxLayout(devices);
    devicesLayout->addWidget(m_devicesView, 1);
    devicesLayout->addLayout(deviceSide);
    return devices;
}

QHBoxLayout *CFormDirectories::buildCloseRow()
{
    // The auto-default setting is left on here, unlike for the other buttons, so Enter leads to
    // Close rather than to an edit.
    auto *close = new QPushButton(formText("Close"), this);
    close->setObjectName(QStringLiteral("pushButtonClose"));
    connect(close, &QPushButton::clicked, this, &CFormDirectories::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    return bottom;
}

// Searches the child widgets recursively by object name and returns null for an unknown name.
// Callers use the result without a test, so renaming a button in a builder means renaming it in
// the constructor tables and in the selection slots too.
QPushButton *CFormDirectories::button(const char *name) const
{
    return findChild<QPushButton *>(QLatin1String(name));
}

QString CFormDirectories::formName() const
{
    return QStringLiteral("FormDirectories");
}

// Gives a null guid both for the placeholder item and for an empty combo, since an invalid
// QVariant converts to a null QUuid. Callers treat null as "no connection".
QUuid CFormDirectories::selectedConnectionGuid() const
{
    return m_connections->currentData().toUuid();
}

// Rebuilds the list from scratch and ends with the first item selected, so a caller that wants to
// keep the old choice must remember it beforehand, as refillKeeping's callers do. Clearing and
// adding change the current index, which is why the index signal has to be disconnected when the
// trees already exist.
void CFormDirectories::fillConnectionsCombo()
{
    m_connections->clear();
    const OXTCore::CInteractionAccountRegistry *rights = OXTCore::CInteractionAccountRegistry::instance();
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        // A connection is listed only if it is connected and its account may edit directories; the
        // window therefore never offers a service whose directories the user could not change.
        if (connection->state() != CClientConnection::Connected
            || !rights->hasAccess(connection->interactionGuid(), OXTCore::OperationEditDirectories))
            continue;
        m_connections->addItem(connection->name(), connection->guid());
    }
    // Sorting moves rows but the current item moves with them. If "B" was added first and "A"
    // second, "B" is still current afterwards, now at row 1, so row 0 has to be selected
    // explicitly.
    m_connections->model()->sort(0, Qt::AscendingOrder);
    if (m_connections->count() > 0)
        m_connections->setCurrentIndex(0);
    else
        m_connections->addItem(QObject::tr("No available server connections", "stdafx"), QUuid());
}

// Keeps the connection handle so that exactly this link can be cut again. Calls must alternate:
// connecting twice would run slotIndexChanged twice per change and lose the first handle.
void CFormDirectories::connectIndexSignal(bool connected)
{
    if (connected)
        m_indexConnection = connect(m_connections, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                                    &CFormDirectories::slotIndexChanged);
    else
        disconnect(m_indexConnection);
}

// Switches all edit buttons alike, whatever is selected in the trees. After enabling, the
// selection slots have to run to turn off the buttons that do not fit the selection. qAsConst
// keeps the loop from detaching the list.
void CFormDirectories::setEditButtonsEnabled(bool enabled)
{
    for (QPushButton *push : qAsConst(m_editButtons))
        push->setEnabled(enabled);
}

// Moves the whole window to the connection at the given row. It is also called directly when the
// index signal is cut, so it works from its argument rather than from a signal having been sent.
void CFormDirectories::slotIndexChanged(int index)
{
    const QUuid guid = m_connections->itemData(index).toUuid();
    // The three pointers have different types, and a braced list in a range-for needs one common
    // type, hence the casts to the base class.
    for (CAbstractTree *tree : {static_cast<CAbstractTree *>(m_subdivisionsTree),
                                static_cast<CAbstractTree *>(m_geoObjectsTree),
                                static_cast<CAbstractTree *>(m_devicesTree)}) {
        // The guid is set before the refill, so that the tree is filled for the new connection and
        // not for the previous one.
        tree->setConnectionGuid(guid);
        tree->fillTree();
    }
    // The codes belong to the connection as well. The type combo did not change, so its own signal
    // would not reload them.
    refreshCodesLine();
}

// Shows the button group that fits the selected kind of item and enables the actions that make
// sense for it. With StuffItemBrigadesGroup, for example, only the brigade group is meant to show
// and only Add is enabled in it; with StuffItemBrigade, Change, Copy, Move and Remove are enabled
// too.
void CFormDirectories::slotChangeSubdivisionTreeSelection(ETypeOfStuffItem typeOfStuffItem)
{
    const int type = typeOfStuffItem;
    // The comparisons here and below rely on the order of the enum values: StuffItemNone is the
    // lowest and StuffItemWork the highest accepted one. A new value must be placed with that in
    // mind.
    if (type < StuffItemNone || type > StuffItemWork)
        return;
    const bool subdivision = type == StuffItemSubdivision;
    const bool brigades = type == StuffItemBrigadesGroup || type == StuffItemBrigade;
    const bool works = type == StuffItemWorksGroup || type == StuffItemWork;
    findChild<QGroupBox *>(QStringLiteral("groupBoxSubdivision"))->setVisible(type <= StuffItemSubdivision);
    findChild<QGroupBox *>(QStringLiteral("groupBoxBrigade"))->setVisible(brigades);
    findChild<QGroupBox *>(QStringLiteral("groupBoxWork"))->setVisible(works);
    // Below a selected subdivision, adding is enabled at once. With nothing selected it depends on
    // isAccountUnbound for the current connection, which is then the only thing that allows it.
    button("pushButtonAddSubdivision")
        ->setEnabled(subdivision || (type == StuffItemNone && isAccountUnbound(selectedConnectionGuid())));
    for (const char *name : {"pushButtonChangeSubdivision", "pushButtonMoveSubdivision", "pushButtonRemoveSubdivision"})
        button(name)->setEnabled(subdivision);
    button("pushButtonAddBrigade")->setEnabled(brigades);
    for (const char *name : {"pushButtonChangeBrigade", "pushButtonCopyBrigade", "pushButtonMoveBrigade",
                             "pushButtonRemoveBrigade"})
        button(name)->setEnabled(type == StuffItemBrigade);
    button("pushButtonAddWork")->setEnabled(works);
    for (const char *name : {"pushButtonChangeWork", "pushButtonCopyWork", "pushButtonMoveWork", "pushButtonRemoveWork"})
        button(name)->setEnabled(type == StuffItemWork);
}

// The comparisons assume the enum order none, field, cluster, well. A group is visible while the
// selection is at its level or above it, so selecting a cluster hides the field group and keeps
// the cluster and well groups.
void CFormDirectories::slotChangeGeoObjectsTreeSelection(ETypeOfGeoObjectItem typeOfGeoObjectItem)
{
    const int type = typeOfGeoObjectItem;
    if (type < GeoItemNone || type > GeoItemWell)
        return;
    findChild<QGroupBox *>(QStringLiteral("groupBoxField"))->setVisible(type <= GeoItemField);
    findChild<QGroupBox *>(QStringLiteral("groupBoxCluster"))->setVisible(type <= GeoItemCluster);
    findChild<QGroupBox *>(QStringLiteral("groupBoxWell"))->setVisible(true);
    button("pushButtonAddField")->setEnabled(type <= GeoItemField);
    button("pushButtonChangeField")->setEnabled(type == GeoItemField);
    button("pushButtonRemoveField")->setEnabled(type == GeoItemField);
    // Add is allowed from the parent level upwards, Change and Remove only on the exact kind. With
    // a field selected, Add cluster is on and Change cluster is off; with a cluster selected it is
    // the other way round.
    button("pushButtonAddCluster")->setEnabled(type <= GeoItemField);
    button("pushButtonChangeCluster")->setEnabled(type == GeoItemCluster);
    button("pushButtonRemoveCluster")->setEnabled(type == GeoItemCluster);
    button("pushButtonAddWell")->setEnabled(type <= GeoItemCluster);
    button("pushButtonChangeWell")->setEnabled(type == GeoItemWell);
    button("pushButtonRemoveWell")->setEnabled(type == GeoItemWell);
}

void CFormDirectories::applyGeoDefaults()
{
    slotChangeGeoObjectsTreeSelection(GeoItemNone);
}

// Re-runs the slot for the index already chosen, because a combo sends no signal when its index
// stays the same.
void CFormDirectories::refreshCodesLine()
{
    slotGeoObjectTypeComboCurrentIndexChanged(m_geoObjectType->currentIndex());
}

// Shows the absence codes of the type at the given row, read afresh from the directory of the
// selected connection.
void CFormDirectories::slotGeoObjectTypeComboCurrentIndexChanged(int index)
{
    // Cleared before anything can fail, so each early return below leaves an empty line instead of
    // codes of another type or connection.
    m_codes->clear();
    const int kind = m_geoObjectType->itemData(index).toInt();
    // The reader must stay alive as long as the holder pointer is used; both end with this method.
    CDirectoryReader reader(selectedConnectionGuid());
    const OXTCore::COXTGeoObjectsHolder *holder = reader.geoObjectsHolder();
    if (!holder)
        return;
    QStringList codes;
    switch (kind) {
    case OXTCore::KVT80CodeField: codes = holder->codesIndicatingAbsenceOfField(); break;
    case OXTCore::KVT80CodeCluster: codes = holder->codesIndicatingAbsenceOfCluster(); break;
    case OXTCore::KVT80CodeWell: codes = holder->codesIndicatingAbsenceOfWell(); break;
    default: return;
    }
    // Two codes "0" and "-1" appear as "0; -1". slotSetCodes passes this text to the dialog, which
    // splits it at the semicolons again, so the separator must stay the same in both places.
    m_codes->setText(codes.join(QStringLiteral("; ")));
}

void CFormDirectories::slotSetCodes(bool)
{
    slotSetCodes();
}

void CFormDirectories::slotSetCodes()
{
    const int kind = m_geoObjectType->currentData().toInt();
    // Compares as a range, so the cluster code must lie between the field code and the well code.
    // A combo without a current item gives 0 from toInt.
    if (kind < OXTCore::KVT80CodeField || kind > OXTCore::KVT80CodeWell)
        return;
    // The result is not needed here: the line is reloaded when the holder reports that the codes
    // were set, not when the dialog closes.
    CFormSetCodesIndicatingAbsence::editCodes(this, selectedConnectionGuid(), kind, m_codes->text());
}

void CFormDirectories::slotSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid,
                                                                   OXTCore::EKVT80CodeType codeType,
                                                                   const QStringList &)
{
    // Only a change to what is on display matters. Codes of another type are read when that type
    // is chosen, and those of another connection when the user switches to it.
    if (int(codeType) == m_geoObjectType->currentData().toInt() && connectionGuid == selectedConnectionGuid())
        refreshCodesLine();
}

bool CFormDirectories::refillKeeping(const QUuid &remembered)
{
    fillConnectionsCombo();
    // A null guid is treated as not found, because the placeholder item also carries a null guid
    // and could otherwise match as a remembered connection. On false the combo stays on its first
    // item.
    const int index = remembered.isNull() ? -1 : m_connections->findData(QVariant::fromValue(remembered));
    if (index < 0)
        return false;
    m_connections->setCurrentIndex(index);
    return true;
}

void CFormDirectories::slotConnectionSystemDeinitialized(const QUuid &)
{
    // Must be read before the refill, which clears the combo and with it the old choice.
    const QUuid remembered = selectedConnectionGuid();
    // Clearing and refilling change the index several times; with the signal connected, the trees
    // would be reloaded for each of these passing states.
    connectIndexSignal(false);
    // If the remembered connection is still listed, the trees are not touched and keep their
    // contents. Say A is selected: when only B leaves the list nothing is reloaded, but when A
    // leaves it the window moves to the first remaining item.
    if (!refillKeeping(remembered)) {
        slotIndexChanged(m_connections->currentIndex());
        slotChangeSubdivisionTreeSelection(StuffItemNone);
        applyGeoDefaults();
        // Runs after the selection slots, which enable buttons on their own; with no connection
        // left, all edit buttons go off.
        if (selectedConnectionGuid().isNull())
            setEditButtonsEnabled(false);
        refreshCodesLine();
    }
    connectIndexSignal(true);
}

void CFormDirectories::slotConnectionSystemInitialized(const QUuid &)
{
    const QUuid remembered = selectedConnectionGuid();
    connectIndexSignal(false);
    refillKeeping(remembered);
    // One item means that the combo now shows its only connection or the placeholder, so the
    // window is loaded for it. When A was selected and B joins, the count is 2, A stays selected
    // and its trees are left alone.
    if (m_connections->count() == 1) {
        slotIndexChanged(0);
        // Enabling acts on all edit buttons at once, so it comes before the selection slots, which
        // then narrow them to the empty selection.
        setEditButtonsEnabled(!selectedConnectionGuid().isNull());
        slotChangeSubdivisionTreeSelection(StuffItemNone);
        applyGeoDefaults();
        refreshCodesLine();
    }
    connectIndexSignal(true);
}

// Failures of other connections are ignored, since the message names no service and would be taken
// for the one on display.
void CFormDirectories::slotConnectionFailedDeleteSubdivision(const QUuid &connectionGuid, const QUuid &)
{
    if (m_connections->count() == 0 || connectionGuid != selectedConnectionGuid())
        return;
    showDirectoryWarning(this, QCoreApplication::translate("CFormDirectories",
                                                           "Failed to remove subdivision on server, because there is client related with this subdivision."));
}

void CFormDirectories::slotExportDirectories()
{
    QStringList unwritable;
    // The file name is asked for through a callback, so exportDirectories decides when the save
    // dialog opens. Cancelling that dialog yields an empty name. Names that could not be written
    // come back in unwritable.
    const EDirectoriesExportResult result = exportDirectories(
        selectedConnectionGuid(),
        [this]() {
            return QFileDialog::getSaveFileName(this, QCoreApplication::translate("FormDirectories", "Saving"),
                                                QString(), QStringLiteral("(*.lst)"));
        },
        &unwritable);
    // This result ends the export without any message.
    if (result == EDirectoriesExportResult::Nothing)
        return;
    // Every result left other than Saved is shown as an error; Unencodable also gets a list of the
    // names concerned, one per line.
    const bool saved = result == EDirectoriesExportResult::Saved;
    QMessageBox box(saved ? QMessageBox::Information : QMessageBox::Critical,
                    saved ? QCoreApplication::translate("FormDirectories", "Saving")
                          : QCoreApplication::translate("FormDirectories", "Error"),
                    saved ? QCoreApplication::translate("FormDirectories", "Successfully saved data")
                          : QCoreApplication::translate("FormDirectories", "Error writing data to file"),
                    QMessageBox::Ok, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (result == EDirectoriesExportResult::Unencodable)
        box.setInformativeText(
            QCoreApplication::translate("FormDirectories",
                                        "The file was not changed. These names hold letters that the file's code page "
                                        "(Windows-1251) cannot keep:")
            + QLatin1Char('\n') + unwritable.join(QLatin1Char('\n')));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

void CFormDirectories::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    const QByteArray subdivisions = settings.value(QStringLiteral("%1/%2").arg(kSubdivisionsGroup, kHeaderStateKey)).toByteArray();
    // An empty array means that no state was saved yet; the header then keeps its default layout.
    if (!subdivisions.isEmpty())
        m_subdivisionsView->header()->restoreState(subdivisions);
    const QByteArray geo = settings.value(QStringLiteral("%1/%2").arg(kGeoObjectsGroup, kHeaderStateKey)).toByteArray();
    if (!geo.isEmpty())
        m_geoObjectsView->header()->restoreState(geo);
    const int tab = settings.value(QStringLiteral("Tabs/CurrentTab"), 0).toInt();
    // The stored number may not fit the tabs that exist. With three tabs, 0 to 2 are accepted, and
    // anything else leaves the current page as it is.
    if (tab >= 0 && tab < m_tabs->count())
        m_tabs->setCurrentIndex(tab);
}

// Writes the same keys that slotLoadSettings reads, for instance
// "TreeViewSubdivisions/HeaderState", so a key changed in one method must be changed in the other.
void CFormDirectories::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("%1/%2").arg(kSubdivisionsGroup, kHeaderStateKey),
                      m_subdivisionsView->header()->saveState());
    settings.setValue(QStringLiteral("%1/%2").arg(kGeoObjectsGroup, kHeaderStateKey),
                      m_geoObjectsView->header()->saveState());
    settings.setValue(QStringLiteral("Tabs/CurrentTab"), m_tabs->currentIndex());
}

} // namespace OXTGui
