/*
 * Lets an operator add a device to a connected server or change an existing one, and turns the
 * form into a message. initForm() builds the widgets, fills the lists, connects the signals and
 * then loads the device or sets presets. Choosing a device type replaces the interview editor and
 * the list of connection types, which in turn replaces the connection editor. accept() checks the
 * input and, when adding, searches the mirrored project for the same device; createMessage()
 * builds the add message or the list of differences. Signals of the connection holder refresh or
 * close the dialog while it is open.
 */
#include "formaddchangedevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/interviewwidgets.h"
#include "devconfig/parameterswidgets.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/devicetypes.h"
#include "model/interactionaccountregistry.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "state/deviceicons.h"
#include "state/frontsystem.h"
#include "state/frontsystemsregistry.h"
#include "widgets/spinboxguard.h"
#include "widgets/subdivisionitems.h"
#include "widgets/treecombobox.h"
#include "widgets/screenfit.h"

using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace OXTGui {

namespace {

const char *const Form = "DialogAddChangeDevice";
// Equal to the role in which QComboBox keeps item data by default, so GUIDs passed to addItem()
// are found under it too.
const int GuidRole = Qt::UserRole;

QString formText(const char *text)
{
    return QCoreApplication::translate(Form, text);
}

// What the dialog offers and presets for each device kind.
struct SDeviceKind
{
    // The connection types the combo offers for this kind. An empty list leaves the combo without
    // entries.
    QList<int> connectionTypes;
    bool geo;
    bool interviewPanel;
    bool videoTimings;
};

// Keyed by the device type number kept as item data in the type combo. Kind 4, for example, offers
// connection type 1 alone, with the geo page and the interview panel.
const QMap<int, SDeviceKind> &deviceKinds()
{
    static const QMap<int, SDeviceKind> kinds{
        {1, {{1, 2, 5}, true, true, false}},     {2, {{1, 2, 3, 5}, true, true, false}},
        {3, {{}, true, false, false}},           {4, {{1}, true, true, false}},
        {5, {{6}, false, false, true}},          {6, {{7}, false, false, true}},
    };
    return kinds;
}

// An unknown GUID and a connection that is not connected give the same null, so callers need one
// test for both.
CClientConnection *connectedConnection(const QUuid &guid)
{
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(guid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// The pointer belongs to the mirror and is to be used while the locker passed in still holds its
// lock.
COXTSystem *mirroredSystem(const CMirrorLocker &mirror)
{
    return mirror.storage() ? mirror.storage()->system() : nullptr;
}

QLabel *label(QWidget *parent, const char *name, const char *text)
{
    auto *result = new QLabel(formText(text), parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

QFormLayout *formLayout(const char *name)
{
    auto *layout = new QFormLayout;
    layout->setObjectName(QLatin1String(name));
    return layout;
}

QFrame *line(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

} // namespace

// With both GUIDs null the form starts from presets; with either of them set, initForm() tries to
// load the device.
CFormAddChangeDevice::CFormAddChangeDevice(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent,
                                           Qt::WindowFlags flags)
    : CManagerWaitDialog(parent, flags), m_connectionGuid(connectionGuid), m_deviceGuid(deviceGuid)
{
    initForm();
}

// For a device whose model and serial number are known beforehand. The serial number is handed to
// every connection editor created later.
CFormAddChangeDevice::CFormAddChangeDevice(const QUuid &connectionGuid, const QUuid &deviceGuid, const QString &model,
                                           const QString &serialNumber, QWidget *parent, Qt::WindowFlags flags)
    : CManagerWaitDialog(parent, flags)
    , m_connectionGuid(connectionGuid)
    , m_deviceGuid(deviceGuid)
    , m_model(model)
    , m_serialNumber(serialNumber)
{
    initForm();
    if (serialNumber != QLatin1String("0000000000000000")) {
        CSystemSingleton *names = CSystemSingleton::instance();
        // The device type goes first because its slot refills the connection types, among which
        // the next selection is looked up. Model 14 keeps the type that initForm() left selected.
        if (model != QLatin1String("14"))
            selectComboText(m_deviceType, names->deviceTypeName(1));
        selectComboText(m_connectionType, names->connectionTypeName(ConnectionTypeKvt80TcpServer));
    }
}

CFormAddChangeDevice::~CFormAddChangeDevice() = default;

void CFormAddChangeDevice::buildForm()
{
    setObjectName(QLatin1String(Form));
    resizeWithinScreen(this, QSize(500, 300));
    // Fixes the least width and leaves the height free, since paintEvent() fits the height to the
    // contents.
    setMinimumSize(500, 0);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_4"));

    QWidget *subdivisionWidget = nullptr;
    QVBoxLayout *subdivisionLayout = nullptr;
    // The call also sets the two subdivision pointers, which are needed again at the end of this
    // method.
    outer->addLayout(buildTopRows(subdivisionWidget, subdivisionLayout));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidgetDeviceParameters"));
    outer->addWidget(m_tabs);
    // The order of the pages matters: slotDeviceTypeComboCurrentIndexChanged() addresses Interview
    // as page 1 and Geo as page 2, and the settings file stores the current page by its number.
    m_tabs->addTab(buildConnectionTab(), formText("Connection"));
    m_tabs->addTab(buildInterviewTab(), formText("Interview"));
    m_tabs->addTab(buildGeoTab(), formText("Geo"));
    m_tabs->addTab(buildGraphicsTab(), formText("Graphics"));
    m_tabs->setCurrentIndex(0);

    outer->addLayout(buildButtons());

    m_subdivisionModel = new QStandardItemModel(this);
    m_subdivision = new CTreeComboBox(subdivisionWidget);
    m_subdivision->setObjectName(QStringLiteral("treeComboBoxSubdivision"));
    m_subdivision->setModel(m_subdivisionModel);
    subdivisionLayout->addWidget(m_subdivision);
    // Qt's default tab order follows creation, which would put this late combo box at the end.
    // These two calls move it between server and device type, where it stands on the form.
    setTabOrder(m_serverConnection, m_subdivision);
    setTabOrder(m_subdivision, m_deviceType);
}

// The rows above the tabs; the subdivision row's widget gets its tree
// combo box once the rest of the form is there.
QFormLayout *CFormAddChangeDevice::buildTopRows(QWidget *&subdivisionWidget, QVBoxLayout *&subdivisionLayout)
{
    // The subdivision row gets an empty widget with a layout of its own. Both go back through the
    // reference parameters so that buildForm() can add the tree combo box.
    auto *top = formLayout("formLayout_2");
    m_serverConnection = new QComboBox(this);
    m_serverConnection->setObjectName(QStringLiteral("comboBoxServerConnection"));
    subdivisionWidget = new QWidget(this);
    subdivisionWidget->setObjectName(QStringLiteral("widgetSubdivision"));
    subdivisionLayout = new QVBoxLayout(subdivisionWidget);
    subdivisionLayout->setObjectName(QStringLiteral("verticalLayoutSubdivision"));
    subdivisionLayout->setContentsMargins(0, 0, 0, 0);
    m_deviceType = new QComboBox(this);
    m_deviceType->setObjectName(QStringLiteral("comboBoxDeviceType"));
    top->addRow(label(this, "labelServerConnection", "Server connection:"), m_serverConnection);
    top->addRow(label(this, "labelSubdivision", "Subdivision:"), subdivisionWidget);
    top->addRow(label(this, "labelDeviceType", "Device type:"), m_deviceType);

    return top;
}

QWidget *CFormAddChangeDevice::buildConnectionTab()
{
    // Created without a parent; addTab() in buildForm() takes it over. The other pages are made
    // the same way.
    auto *connectionTab = new QWidget;
    connectionTab->setObjectName(QStringLiteral("tabConnection"));
    auto *connectionLayout = new QVBoxLayout(connectionTab);
    connectionLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto *connectionRows = formLayout("formLayout_3");
    m_connectionType = new QComboBox(connectionTab);
    m_connectionType->setObjectName(QStringLiteral("comboBoxConnectionType"));
    connectionRows->addRow(label(connectionTab, "labelConnectionType", "Connection type:"), m_connectionType);
    connectionLayout->addLayout(connectionRows);
    connectionLayout->addWidget(line(connectionTab, "lineConnection"));
    // Stays empty until slotConnectionComboCurrentIndexChanged() inserts the editor for the chosen
    // connection type.
    auto *connectionPanel = new QWidget(connectionTab);
    connectionPanel->setObjectName(QStringLiteral("widgetConnectionParameters"));
    m_connectionParameters = new QVBoxLayout(connectionPanel);
    m_connectionParameters->setObjectName(QStringLiteral("verticalLayoutWidgetConnectionParameters"));
    m_connectionParameters->setContentsMargins(0, 0, 0, 0);
    connectionLayout->addWidget(connectionPanel);
    connectionLayout->addStretch();
    return connectionTab;
}

QWidget *CFormAddChangeDevice::buildInterviewTab()
{
    auto *interviewTab = new QWidget;
    interviewTab->setObjectName(QStringLiteral("tabInterview"));
    auto *interviewLayout = new QVBoxLayout(interviewTab);
    interviewLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *interviewRows = formLayout("formLayout");
    m_interviewTimeout = new QSpinBox(interviewTab);
    m_interviewTimeout->setObjectName(QStringLiteral("spinBoxInterviewTimeout"));
    // The two timeouts are edited in seconds, while the device objects hold milliseconds. The
    // conversion by 1000 is done on loading and on saving.
    m_interviewTimeout->setRange(10, 3600);
    m_interviewTimeout->setValue(60);
    m_waitAnswerTimeout = new QSpinBox(interviewTab);
    m_waitAnswerTimeout->setObjectName(QStringLiteral("spinBoxWaitAnswerTimeout"));
    m_waitAnswerTimeout->setRange(1, 600);
    m_waitAnswerTimeout->setValue(10);
    m_attempts = new QSpinBox(interviewTab);
    m_attempts->setObjectName(QStringLiteral("spinBoxAttemptsOfResendData"));
    m_attempts->setRange(1, 100);
    m_attempts->setValue(3);
    m_enableInterview = new QCheckBox(formText("Enable interview"), interviewTab);
    m_enableInterview->setObjectName(QStringLiteral("checkBoxEnableInterview"));
    // On by default for a new device; for an existing one initForm() replaces it with the stored
    // state.
    m_enableInterview->setChecked(true);
    interviewRows->addRow(label(interviewTab, "labelInterviewTimeout", "Interview timeout (sec.):"), m_interviewTimeout);
    interviewRows->addRow(label(interviewTab, "labelWaitAnswerTimeout", "Wait answer timeout (sec.):"),
                          m_waitAnswerTimeout);
    interviewRows->addRow(label(interviewTab, "labelAttemptsOfResendData", "Attempts of resend data:"), m_attempts);
    interviewRows->addRow(m_enableInterview);
    interviewLayout->addLayout(interviewRows);
    m_lineInterview = line(interviewTab, "lineInterview");
    interviewLayout->addWidget(m_lineInterview);
    // Holds the editor for the device kind. It is hidden together with the line above it for kinds
    // whose table entry has no interview panel.
    m_interviewPanel = new QWidget(interviewTab);
    m_interviewPanel->setObjectName(QStringLiteral("widgetInterviewParameters"));
    m_interviewParameters = new QVBoxLayout(m_interviewPanel);
    m_interviewParameters->setObjectName(QStringLiteral("verticalLayoutWidgetInterviewParameters"));
    m_interviewParameters->setContentsMargins(0, 0, 0, 0);
    interviewLayout->addWidget(m_interviewPanel);
    interviewLayout->addStretch();
    return interviewTab;
}

QWidget *CFormAddChangeDevice::buildGeoTab()
{
    auto *geoTab = new QWidget;
    geoTab->setObjectName(QStringLiteral("tabGeo"));
    auto *geoLayout = new QVBoxLayout(geoTab);
    geoLayout->setObjectName(QStringLiteral("verticalLayout_5"));
    auto *geoRows = formLayout("formLayout_4");
    m_latitude = new QDoubleSpinBox(geoTab);
    m_latitude->setObjectName(QStringLiteral("doubleSpinBoxLatitude"));
    m_latitude->setRange(-85, 85);
    m_longitude = new QDoubleSpinBox(geoTab);
    m_longitude->setObjectName(QStringLiteral("doubleSpinBoxLongtitude"));
    m_longitude->setRange(-180, 180);
    // Six decimals are set before any value arrives: with the default two, 12.345678 would be
    // rounded to 12.35, and collectChanges() would take the device as moved.
    for (QDoubleSpinBox *box : {m_latitude, m_longitude}) {
        box->setDecimals(6);
        box->setSingleStep(0.01);
        box->setValue(0);
        box->setSuffix(QStringLiteral("°"));
    }
    m_useGeoObjectsData = new QCheckBox(formText("Use geo-objects data"), geoTab);
    m_useGeoObjectsData->setObjectName(QStringLiteral("checkBoxUseGeoObjectsData"));
    geoRows->addRow(label(geoTab, "labelLatitude", "Latitude:"), m_latitude);
    geoRows->addRow(label(geoTab, "labelLongtitude", "Longtitude:"), m_longitude);
    geoRows->addRow(m_useGeoObjectsData);
    geoLayout->addLayout(geoRows);
    geoLayout->addStretch();
    return geoTab;
}

QWidget *CFormAddChangeDevice::buildGraphicsTab()
{
    auto *graphicsTab = new QWidget;
    graphicsTab->setObjectName(QStringLiteral("tabGraphics"));
    auto *graphicsLayout = new QVBoxLayout(graphicsTab);
    graphicsLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *graphicsRows = formLayout("formLayout_5");
    // The row number in this combo is the icon index: getIconIndex() returns it and loadDevice()
    // selects by it.
    m_icon = new QComboBox(graphicsTab);
    m_icon->setObjectName(QStringLiteral("comboBoxIcon"));
    m_icon->setIconSize(QSize(64, 64));
    graphicsRows->addRow(label(graphicsTab, "labelIcon", "Icon:"), m_icon);
    graphicsLayout->addLayout(graphicsRows);
    graphicsLayout->addStretch();
    return graphicsTab;
}

// The row also carries the note about an incomplete device, which stays hidden until
// showIncompleteDevice() needs it.
QHBoxLayout *CFormAddChangeDevice::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    m_incompleteNote = new QLabel(tr("The service sent this device incomplete: it cannot be changed here.",
                                     "FormAddChangeDevice"),
                                  this);
    m_incompleteNote->setObjectName(QStringLiteral("labelIncompleteDevice"));
    m_incompleteNote->setTextFormat(Qt::PlainText);
    m_incompleteNote->setWordWrap(true);
    m_incompleteNote->hide();
    buttons->addWidget(m_incompleteNote, 1);
    buttons->addStretch();
    m_ok = new QPushButton(formText("OK"), this);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    auto *cancel = new QPushButton(formText("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    connect(m_ok, &QPushButton::clicked, this, &CFormAddChangeDevice::accept);
    connect(cancel, &QPushButton::clicked, this, &CFormAddChangeDevice::reject);
    return buttons;
}

// The order counts here: widgets, then lists, then signals, then the device or the presets.
// Signals connected before the lists were filled would run the slots on a half-built form.
void CFormAddChangeDevice::initForm()
{
    buildForm();
    // Covers the boxes that exist now. The slots that replace an editor call it again for the new
    // ones.
    CSpinBoxRangeGuard::watch(this);
    // The servers come before the subdivisions because the subdivision tree is read from the
    // server selected here.
    fillServerConnections();
    fillSubdivisions();
    fillDeviceTypes();
    fillIcons();

    connect(m_serverConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormAddChangeDevice::slotServerConnectionComboCurrentIndexChanged);
    connect(m_deviceType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormAddChangeDevice::slotDeviceTypeComboCurrentIndexChanged);
    connect(m_connectionType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormAddChangeDevice::slotConnectionComboCurrentIndexChanged);
    // From here on changes on the servers reach the open form: connections that come and go, a
    // deleted device, and added, removed or renamed subdivisions.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CFormAddChangeDevice::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CFormAddChangeDevice::slotConnectionSystemInitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionDeletedDevice, this,
            &CFormAddChangeDevice::slotConnectionDeletedDevice);
    connect(holder, &CClientConnectionHolder::signalConnectionAddedSubdivision, this,
            &CFormAddChangeDevice::slotConnectionAddedSubdivision);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedSubdivision, this,
            &CFormAddChangeDevice::slotConnectionRemovedSubdivision);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CFormAddChangeDevice::slotConnectionChangedOXTObject);

    if (!m_connectionGuid.isNull() || !m_deviceGuid.isNull()) {
        loadDevice();
    } else {
        CSystemSingleton *names = CSystemSingleton::instance();
        // The device type is selected first for its slot to offer the connection types; the second
        // selection then picks from that list.
        selectComboText(m_deviceType, names->deviceTypeName(2));
        selectComboText(m_connectionType, names->connectionTypeName(ConnectionTypeTcpThroughReceiver));
    }

    // loadDevice() leaves the interview check box alone, so its state is read here. The lock ends
    // with this block, and a device that is gone or has no interview part leaves the box checked.
    if (CClientConnection *connection = connectedConnection(m_connectionGuid)) {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        COXTSystem *system = mirroredSystem(mirror);
        COXTDevice *device = system ? system->device(m_deviceGuid) : nullptr;
        if (device && device->interviewInfo())
            m_enableInterview->setChecked(device->interviewInfo()->active());
    }
}

// Lists the connected servers on which the account may do what the form is for. It sets the
// availability flag but does not touch the OK button.
void CFormAddChangeDevice::fillServerConnections()
{
    m_serverConnection->clear();
    // The right to add devices is asked for when adding with no server given beforehand. In the
    // other cases the right to edit device parameters decides.
    const int operation = isAddMode() && m_connectionGuid.isNull() ? OperationAddDevice : OperationEditDeviceParameters;
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->state() != CClientConnection::Connected)
            continue;
        if (!CInteractionAccountRegistry::instance()->hasAccess(connection->interactionGuid(), operation))
            continue;
        m_serverConnection->addItem(connection->name(), QVariant::fromValue(connection->guid()));
    }
    // Sorting can carry the current entry to another row, which is why row 0 is selected again at
    // the end.
    m_serverConnection->model()->sort(0, Qt::AscendingOrder);
    // Taken before the placeholder is added: afterwards the count would be 1 even without a
    // server.
    m_serverConnectionAvailable = m_serverConnection->count() > 0;
    if (!m_serverConnectionAvailable)
        m_serverConnection->addItem(QObject::tr("No available server connections", "stdafx"),
                                    QVariant::fromValue(QUuid()));
    m_serverConnection->setCurrentIndex(0);
}

// Rebuilds the tree for the selected server and leaves at least one row in it. Callers bring the
// OK button up to date afterwards, since this method sets just the flag.
void CFormAddChangeDevice::fillSubdivisions()
{
    m_subdivisionModel->clear();
    bool filled = false;
    if (CClientConnection *connection = connectedConnection(getServerConnectionGuid())) {
        // The lock covers no more than the reading of the project; it is released before the tree
        // is sorted and shown.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        COXTSystem *system = mirroredSystem(mirror);
        if (system && system->stuffHolder()) {
            appendSubdivisionItemTrees(m_subdivisionModel->invisibleRootItem(), system->stuffHolder()->subdivisions(),
                                       GuidRole);
            filled = m_subdivisionModel->rowCount() > 0;
        }
    }
    if (filled) {
        // Sorted before the selection, so the preselected row is the first by name and not the
        // first delivered.
        m_subdivisionModel->sort(0, Qt::AscendingOrder);
        m_subdivision->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
        m_subdivisionAvailable = true;
        return;
    }
    // A null GUID marks the placeholder. refreshSubdivisions() therefore does not try to select it
    // again after a refill.
    auto *item = new QStandardItem(QObject::tr("No available subdivisions", "stdafx"));
    item->setData(QVariant::fromValue(QUuid()), GuidRole);
    m_subdivisionModel->appendRow(item);
    m_subdivision->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
    // Holds OK back while there is nothing a device could be assigned to.
    m_subdivisionAvailable = false;
}

void CFormAddChangeDevice::fillDeviceTypes()
{
    m_deviceType->clear();
    const QMap<int, QString> &names = CSystemSingleton::instance()->deviceTypeNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // This type and types without a name are not offered, so selecting them by number later
        // finds no entry and changes nothing.
        if (it.key() == DeviceTypeVideoreg10 || it.value().isEmpty())
            continue;
        // The type number travels with the entry as its data; after sorting, the row says nothing
        // about the type.
        m_deviceType->addItem(it.value(), it.key());
    }
    m_deviceType->model()->sort(0, Qt::AscendingOrder);
    m_deviceType->setCurrentIndex(0);
}

void CFormAddChangeDevice::fillIcons()
{
    m_icon->clear();
    m_icon->setIconSize(QSize(64, 64));
    for (const QPixmap &pixmap : CDeviceIconsSingleton::instance()->largePixmaps()) {
        if (!pixmap.isNull())
            m_icon->addItem(QIcon(pixmap), QString());
    }
}

// Searches the tree depth first and stops at the first match. The output index is written on
// success alone, so the caller's value survives a failed search.
bool CFormAddChangeDevice::findSubdivisionIndex(const QUuid &guid, QModelIndex *found) const
{
    // Held in a std::function because the lambda calls itself, which it could not do through an
    // auto variable.
    std::function<bool(const QModelIndex &)> search = [&](const QModelIndex &parent) {
        for (int row = 0; row < m_subdivisionModel->rowCount(parent); ++row) {
            const QModelIndex index = m_subdivisionModel->index(row, 0, parent);
            if (index.data(GuidRole).value<QUuid>() == guid) {
                *found = index;
                return true;
            }
            // A row is compared before its children, and the children before the next row on the
            // same level.
            if (search(index))
                return true;
        }
        return false;
    };
    return search(QModelIndex());
}

// Gives a null GUID both for the placeholder row and when no row is current.
QUuid CFormAddChangeDevice::currentSubdivisionGuid() const
{
    return m_subdivision->currentModelIndex().data(GuidRole).value<QUuid>();
}

// Rebuilding the tree invalidates its indexes, so the selection is remembered by GUID. If that
// subdivision is gone, the first row picked by fillSubdivisions() stays selected.
void CFormAddChangeDevice::refreshSubdivisions()
{
    const QUuid current = currentSubdivisionGuid();
    fillSubdivisions();
    QModelIndex index;
    if (!current.isNull() && findSubdivisionIndex(current, &index))
        m_subdivision->setCurrentModelIndex(index);
}

// Selects an entry and makes sure its slot has run. setCurrentIndex() emits nothing when the row
// does not change, yet the editors that depend on it may still have to be built.
void CFormAddChangeDevice::selectComboData(QComboBox *combo, int data)
{
    const int index = combo->findData(data);
    // A value that is not offered leaves the selection and the editors as they are.
    if (index < 0)
        return;
    if (combo->currentIndex() == index) {
        // The slot runs also for the entry that is current already.
        if (combo == m_deviceType)
            slotDeviceTypeComboCurrentIndexChanged(index);
        else if (combo == m_connectionType)
            slotConnectionComboCurrentIndexChanged(index);
    } else {
        combo->setCurrentIndex(index);
    }
}

// The text is matched without regard to case. The selection then goes through the numeric item
// data, so this suits combos that hold type numbers.
void CFormAddChangeDevice::selectComboText(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text, Qt::MatchFixedString);
    if (index >= 0)
        selectComboData(combo, combo->itemData(index).toInt());
}

void CFormAddChangeDevice::loadDevice()
{
    // Server, device type and connection type stay fixed for an existing device. They are locked
    // before the first return, so they stay locked when loading fails as well.
    m_serverConnection->setEnabled(false);
    m_deviceType->setEnabled(false);
    m_connectionType->setEnabled(false);
    CClientConnection *connection = connectedConnection(m_connectionGuid);
    if (!connection)
        return;
    // Held to the end of the method, because the device and its parts read below live in the
    // mirror.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    COXTSystem *system = mirroredSystem(mirror);
    COXTDevice *device = system ? system->device(m_deviceGuid) : nullptr;
    if (!device)
        return;
    // All four parts are read below without further tests, so a device lacking one is turned away
    // here.
    if (!device->connectionInfo() || !device->interviewInfo() || !device->kernelInfo() || !device->geoState()) {
        showIncompleteDevice();
        return;
    }

    // Keeps the device type slot from building a connection editor for whatever type happens to be
    // first in the list; for a COM port that would even send a request to the server.
    m_reactToConnectionType = false;
    const int serverIndex = m_serverConnection->findData(QVariant::fromValue(m_connectionGuid));
    if (serverIndex >= 0 && serverIndex != m_serverConnection->currentIndex()) {
        // With the signal blocked the server slot does not run. The one part of its work needed
        // here, refilling the subdivisions, is done directly below.
        QSignalBlocker blocker(m_serverConnection);
        m_serverConnection->setCurrentIndex(serverIndex);
        fillSubdivisions();
    }
    // Must precede the connection type, as this call fills the list in which that type is
    // searched.
    selectComboData(m_deviceType, device->deviceType());
    m_reactToConnectionType = true;
    QModelIndex subdivision;
    if (findSubdivisionIndex(device->subDivisionGuid(), &subdivision))
        m_subdivision->setCurrentModelIndex(subdivision);
    // The slot was held back above, so it has to run now. If the wanted type is already current no
    // signal would come, and it is called directly.
    const int connectionIndex = m_connectionType->findData(device->connectionInfo()->connectionType());
    if (connectionIndex >= 0 && connectionIndex == m_connectionType->currentIndex())
        slotConnectionComboCurrentIndexChanged(connectionIndex);
    else if (connectionIndex >= 0)
        m_connectionType->setCurrentIndex(connectionIndex);

    // The editors now match the stored types and can take the stored values. Both receive the
    // kernel part, since each edits some of it.
    if (m_parametersWidget) {
        m_parametersWidget->setConnectionInfo(device->connectionInfo());
        m_parametersWidget->setKernelInfo(device->kernelInfo());
    }
    if (m_interviewWidget) {
        m_interviewWidget->setInterviewInfo(device->interviewInfo());
        m_interviewWidget->setKernelInfo(device->kernelInfo());
    }
    // Follows the device type selection, whose slot writes presets into the two boxes below. The
    // stored milliseconds become seconds: 90000 shows as 90.
    m_interviewTimeout->setValue(int(device->interviewInfo()->timeout() / 1000));
    m_waitAnswerTimeout->setValue(int(device->kernelInfo()->timeout() / 1000));
    m_attempts->setValue(int(device->kernelInfo()->sendAttempt()));
    // A location keeps longitude in x and latitude in y. The same order is used when saving.
    m_longitude->setValue(device->geoState()->location().x());
    m_latitude->setValue(device->geoState()->location().y());
    m_useGeoObjectsData->setChecked(device->geoState()->useGeoObjectsData());
    // The icon is kept in the front system, not in the device. When it is absent or out of range,
    // the icon chosen by the device type slot remains.
    if (COXTFrontSystem *front = CFrontSystemsRegistry::instance()->frontSystem(connection->interactionGuid())) {
        COXTFrontDevice *frontDevice = front->frontDevice(m_deviceGuid);
        if (frontDevice && frontDevice->graphicsState()) {
            const int icon = frontDevice->graphicsState()->iconIndex();
            if (icon >= 0 && icon < m_icon->count())
                m_icon->setCurrentIndex(icon);
        }
    }
    // Disables the pages of a hidden device. It comes last because the device type slot also
    // switches pages on and off and would undo it.
    for (int tab = 0; tab < m_tabs->count(); ++tab)
        m_tabs->widget(tab)->setEnabled(!device->hiden());
}

// Rebuilds all that depends on the device kind: pages, interview editor, timing presets,
// connection types and icon. loadDevice() relies on this and writes the stored values over the
// presets afterwards.
void CFormAddChangeDevice::slotDeviceTypeComboCurrentIndexChanged(int index)
{
    bool ok = false;
    const int kind = m_deviceType->itemData(index).toInt(&ok);
    // An entry without a number, or an index of -1 from an empty combo, ends here with the form
    // unchanged.
    if (!ok)
        return;
    const auto found = deviceKinds().constFind(kind);
    QWidget *interviewTab = m_tabs->widget(1);
    // A kind that is not in the table leaves the pages as the previous kind set them.
    if (found != deviceKinds().constEnd()) {
        interviewTab->setEnabled(true);
        m_tabs->widget(2)->setEnabled(found->geo);
        m_lineInterview->setVisible(found->interviewPanel);
        m_interviewPanel->setVisible(found->interviewPanel);
    }
    // Deleting a widget also takes it out of its layout, so the new editor can be inserted at
    // position 0 without clearing the layout.
    delete m_interviewWidget;
    m_interviewWidget = CBaseInterviewWidget::create(kind, this);
    if (interviewTab->isEnabled()) {
        const bool video = found != deviceKinds().constEnd() && found->videoTimings;
        // Video kinds start with 5 seconds and one attempt, the others with 10 seconds and three.
        // The values are presets the operator can change.
        m_waitAnswerTimeout->setValue(video ? 5 : 10);
        m_attempts->setValue(video ? 1 : 3);
    }
    m_interviewParameters->insertWidget(0, m_interviewWidget);
    CSpinBoxRangeGuard::watch(this);
    // The editor is new, so its inputs must be threaded into the tab chain again: attempts box,
    // the editor's inputs in their own order, then latitude. Without inputs the chain goes
    // straight on.
    QWidget *previous = m_attempts;
    for (QWidget *input : m_interviewWidget->getInputWidgets()) {
        setTabOrder(previous, input);
        previous = input;
    }
    setTabOrder(previous, m_latitude);

    // Clearing, filling and sorting the combo would each be able to run the connection slot,
    // building editors that are thrown away at once and possibly asking the server for its ports.
    disconnect(m_connectionType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CFormAddChangeDevice::slotConnectionComboCurrentIndexChanged);
    m_connectionType->clear();
    if (found != deviceKinds().constEnd()) {
        for (int type : found->connectionTypes)
            m_connectionType->addItem(CSystemSingleton::instance()->connectionTypeName(type), type);
    }
    m_connectionType->model()->sort(0, Qt::AscendingOrder);
    // Connected again before the direct call below, which runs the slot a single time for the
    // entry that ended up current.
    connect(m_connectionType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormAddChangeDevice::slotConnectionComboCurrentIndexChanged);
    if (m_connectionType->currentIndex() >= 0)
        slotConnectionComboCurrentIndexChanged(m_connectionType->currentIndex());
    const int icon = CDeviceIconsSingleton::instance()->iconIndex(kind);
    if (icon >= 0 && icon < m_icon->count())
        m_icon->setCurrentIndex(icon);
    // The new editor may need another height. The flag and update() leave the fitting to the next
    // paintEvent(), after the whole change is done.
    m_fitHeight = true;
    update();
}

// Replaces the connection editor with the one for the chosen type and settles the OK button. For a
// COM port it also asks the server for its ports and waits for the answer.
void CFormAddChangeDevice::slotConnectionComboCurrentIndexChanged(int index)
{
    bool deviceOk = false;
    bool connectionOk = false;
    // Both combos must carry a type number, which is not so while they are being refilled. The
    // flag is off while loadDevice() selects the device type.
    m_deviceType->currentData().toInt(&deviceOk);
    const int type = m_connectionType->itemData(index).toInt(&connectionOk);
    if (!m_reactToConnectionType || !deviceOk || !connectionOk)
        return;
    // A wait still running belongs to the editor about to be replaced, so it is ended first.
    if (isWaiting())
        slotAfterWaitTimeout();
    // Tested before the deletion, so an unknown type keeps the editor that is there.
    if (type < ConnectionTypeCom || type > ConnectionTypeApi)
        return;
    delete m_parametersWidget;
    m_parametersWidget = CBaseParametersWidget::create(type, m_serialNumber, this);
    CSpinBoxRangeGuard::watch(this);
    if (type == ConnectionTypeCom) {
        // A COM connection needs a port as well as a server and a subdivision, so OK stays off
        // until one is known.
        m_ok->setEnabled(false);
        // The cast relies on create() returning a COM editor for this type.
        auto *com = static_cast<CComParametersWidget *>(m_parametersWidget);
        // A device path typed in the port field counts as a port as well.
        connect(com, &CComParametersWidget::signalPortChanged, this, [this, com] {
            // During the wait the button is left to slotGettedAvailableComPorts(), which sets it
            // by the same three conditions.
            if (!isWaiting())
                m_ok->setEnabled(com->hasPort() && m_subdivisionAvailable && m_serverConnectionAvailable);
        });
        if (CClientConnection *connection = connectedConnection(getServerConnectionGuid())) {
            // The slot can run again for the same server before an answer arrives;
            // UniqueConnection keeps the answer from being handled twice.
            connect(connection, &CClientConnection::signalDispatcherGettedAvailableComPorts, this,
                    &CFormAddChangeDevice::slotGettedAvailableComPorts, Qt::UniqueConnection);
            // The request carries the editor's own GUID. An answer that arrives after the editor
            // was replaced no longer matches and is ignored.
            std::unique_ptr<COXTMessage> request(createGetComPortsMessage(m_parametersWidget->requestGuid()));
            connection->sendMessage(request.get());
            // Both texts are set before startWait(), so that the wait starts with them in place.
            setWaitText(tr("Please, wait.\nInformation about available COM ports is collecting...",
                           "FormAddChangeDevice"));
            setWaitTimeoutText(tr("Wait timeout is expired.\nInformation about available COM ports isn't collected.",
                                  "FormAddChangeDevice"));
            startWait();
        }
    } else {
        updateOkButton();
    }
    // Position 0 of a layout that was just emptied. The tab chain is then rebuilt from the
    // connection type through the editor's inputs to the interview timeout.
    m_connectionParameters->insertWidget(0, m_parametersWidget);
    QWidget *previous = m_connectionType;
    for (QWidget *input : m_parametersWidget->getInputWidgets()) {
        setTabOrder(previous, input);
        previous = input;
    }
    setTabOrder(previous, m_interviewTimeout);
    m_fitHeight = true;
    update();
}

// Works from the flags and not from the number of rows, because the placeholder lines count as
// rows too.
void CFormAddChangeDevice::updateOkButton()
{
    m_ok->setEnabled(m_serverConnectionAvailable && m_subdivisionAvailable);
}

// Runs the connection slot again for the type already chosen. This is needed after a change of
// server, as the COM ports offered belong to one server.
void CFormAddChangeDevice::rebuildParametersWidget()
{
    if (m_connectionType->currentIndex() >= 0)
        slotConnectionComboCurrentIndexChanged(m_connectionType->currentIndex());
}

// Takes the answer to the port request if it is meant for the present editor and the wait is still
// on.
void CFormAddChangeDevice::slotGettedAvailableComPorts(const QStringList &ports, const QUuid &guidParameterWidget)
{
    auto *connection = qobject_cast<CClientConnection *>(sender());
    // sender() tells which connection answered; it is needed to disconnect from exactly that one.
    if (!m_parametersWidget || guidParameterWidget != m_parametersWidget->requestGuid() || !connection)
        return;
    // One answer is expected for a request, and the next COM editor connects anew.
    disconnect(connection, &CClientConnection::signalDispatcherGettedAvailableComPorts, this,
               &CFormAddChangeDevice::slotGettedAvailableComPorts);
    // An answer that comes after the wait has run out is dropped, so the list does not change
    // under the operator's hands.
    if (waitState() != WaitBeforeOverlay && waitState() != WaitOverlay)
        return;
    slotAfterWaitTimeout();
    if (auto *com = qobject_cast<CComParametersWidget *>(m_parametersWidget)) {
        com->setAvailablePorts(ports);
        // The list can be empty, so the button depends on whether the editor now has a port.
        m_ok->setEnabled(com->hasPort() && m_subdivisionAvailable && m_serverConnectionAvailable);
    }
}

void CFormAddChangeDevice::slotServerConnectionComboCurrentIndexChanged(int)
{
    // The subdivisions go first: rebuilding the editor sets the OK button from the flag that this
    // call updates.
    fillSubdivisions();
    rebuildParametersWidget();
}

// Refreshes the server list without disturbing the operator's choice. The slot is disconnected
// meanwhile, since clearing and filling would rebuild the rest of the form several times.
void CFormAddChangeDevice::refillServerConnections(bool deinitialized)
{
    disconnect(m_serverConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CFormAddChangeDevice::slotServerConnectionComboCurrentIndexChanged);
    // Remembered by GUID, as the row can change when servers appear or vanish.
    const QUuid current = getServerConnectionGuid();
    fillServerConnections();
    const int index = m_serverConnection->findData(QVariant::fromValue(current));
    if (index >= 0)
        m_serverConnection->setCurrentIndex(index);
    // With the slot disconnected, the dependent parts are rebuilt here, and just where the
    // selection may really have changed: the chosen server went away, or the list has one row,
    // such as the first server taking the placeholder's place.
    if ((deinitialized && index < 0) || m_serverConnection->count() == 1) {
        fillSubdivisions();
        rebuildParametersWidget();
    }
    connect(m_serverConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CFormAddChangeDevice::slotServerConnectionComboCurrentIndexChanged);
}

void CFormAddChangeDevice::slotConnectionSystemInitialized(const QUuid &)
{
    // In change mode the server is fixed by the device, so new connections do not matter.
    if (isAddMode())
        refillServerConnections(false);
}

void CFormAddChangeDevice::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    // When adding, another server can still be chosen. When changing, the loss of the device's own
    // server leaves nothing to edit and the dialog closes.
    if (isAddMode())
        refillServerConnections(true);
    else if (connectionGuid == getServerConnectionGuid())
        reject();
}

void CFormAddChangeDevice::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // Closes the dialog when the device it edits has been deleted; deletions of other devices pass
    // by.
    if (!isAddMode() && connectionGuid == m_connectionGuid && deviceGuid == m_deviceGuid)
        reject();
}

void CFormAddChangeDevice::slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &, const QUuid &)
{
    if (connectionGuid != getServerConnectionGuid())
        return;
    // The chosen subdivision is kept. The button is updated as well, because the first subdivision
    // added makes the device assignable.
    refreshSubdivisions();
    updateOkButton();
}

void CFormAddChangeDevice::slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &)
{
    if (connectionGuid != getServerConnectionGuid())
        return;
    // Removing the last subdivision brings back the placeholder, and the button goes off with it.
    refreshSubdivisions();
    updateOkButton();
}

void CFormAddChangeDevice::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &, uint baseClassId,
                                                          uint offset, const QVariant &, const QVariant &)
{
    // Of all object changes just a new subdivision name matters here: it is what the tree shows
    // and sorts by.
    if (connectionGuid == getServerConnectionGuid() && connectedConnection(connectionGuid)
        && baseClassId == uint(COXTSubdivision::ClassID) && offset == uint(COXTSubdivision::NamePropertyId))
        refreshSubdivisions();
}

// The placeholder line and an entry without a GUID both give null, for which connectedConnection()
// is then asked as for any other GUID.
QUuid CFormAddChangeDevice::getServerConnectionGuid() const
{
    const QVariant data = m_serverConnection->currentData(GuidRole);
    return data.canConvert<QUuid>() ? data.value<QUuid>() : QUuid();
}

int CFormAddChangeDevice::getIconIndex() const
{
    return m_icon->currentIndex();
}

bool CFormAddChangeDevice::isInterviewEnabled() const
{
    return m_enableInterview->isChecked();
}

// x is longitude and y latitude. The boxes limit what they take: a latitude of 88 becomes 85.
void CFormAddChangeDevice::setLocation(const QPointF &point)
{
    m_longitude->setValue(point.x());
    m_latitude->setValue(point.y());
}

// A device the service sent without one of its parts is shown as such: the
// form cannot show what it lacks, and saving would write defaults over it.
void CFormAddChangeDevice::showIncompleteDevice()
{
    m_incompleteDevice = true;
    m_incompleteNote->show();
    m_tabs->setEnabled(false);
    m_ok->setEnabled(false);
}

// Checks the input and closes the dialog if it can be used; each early return leaves it open. When
// adding, it also looks on the server for the same device, and a hidden one is shown again in
// place of a second entry.
void CFormAddChangeDevice::accept()
{
    // The flag is tested besides the disabled button, since updateOkButton() can switch the button
    // on again when subdivisions change.
    if (m_incompleteDevice)
        return;
    if (!CSpinBoxRangeGuard::check(this))
        return;
    if (m_parametersWidget && !m_parametersWidget->checkParameters())
        return;
    if (m_interviewWidget && !m_interviewWidget->checkParameters())
        return;
    // A device that is being changed is on the server already, so the search for duplicates does
    // not apply.
    if (!isAddMode()) {
        QDialog::accept();
        return;
    }
    if (!m_parametersWidget)
        return;
    // Made for the comparison and freed on return; createAddMessage() asks the editor for a fresh
    // one.
    const std::unique_ptr<COXTBaseConnectionInfo> info(m_parametersWidget->createConnectionInfo());
    CClientConnection *connection = connectedConnection(getServerConnectionGuid());
    if (!connection || !info)
        return;
    // The search keeps a pointer to a device in the mirror, so the lock must last until that
    // device is no longer used.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    COXTSystem *system = mirroredSystem(mirror);
    if (!system || !system->deviceHolder())
        return;

    const COXTDevice *duplicate = nullptr;
    const int type = info->connectionType();
    // The three casts prepare one test for each way of recognising a device. Whichever does not
    // fit the chosen connection type stays null or zero and switches its test off.
    const auto *kvt80 = objectCast<COXTKVT80TcpConnectionInfo>(info.get());
    const auto *login = objectCast<COXTAuthRequestConnectionInfo>(info.get());
    auto *receiver = qobject_cast<CTcpThroughReceiverParametersWidget *>(m_parametersWidget);
    const quint32 receiverSerial = receiver ? receiver->getSerialNumber() : 0;
    for (const COXTDevice *device : OXTCore::presentObjects(system->deviceHolder()->devices())) {
        const COXTBaseConnectionInfo *stored = device->connectionInfo();
        // Devices reached in another way do not count as duplicates, even with the same serial
        // number.
        if (!stored || stored->connectionType() != type)
            continue;
        // Serial numbers are compared if the new device has one, it is not zero, and it is marked
        // for use.
        if (type == ConnectionTypeKvt80TcpServer && kvt80 && kvt80->serialNumber()
            && kvt80->serialNumber()->toUInt64() != 0 && kvt80->useSerialNumber()) {
            const auto *other = objectCast<COXTKVT80TcpConnectionInfo>(stored);
            if (other && other->serialNumber() && *other->serialNumber() == *kvt80->serialNumber())
                duplicate = device;
        } else if (type == ConnectionTypeTcpThroughReceiver && receiverSerial != 0) {
            // Behind a receiver the serial number is stored as the net address in the kernel part,
            // not in the connection part. Zero stands for no number and is not compared.
            const auto *kernel = objectCast<COXTKVT80BaseKernelInfo>(device->kernelInfo());
            if (kernel && kernel->netAddress() == receiverSerial)
                duplicate = device;
        } else if ((type == ConnectionTypeSsh || type == ConnectionTypeApi) && login) {
            // Devices with a login are told apart by host address alone, so a different user on
            // the same host is still a duplicate.
            const auto *other = objectCast<COXTAuthRequestConnectionInfo>(stored);
            if (other && other->hostAddress() == login->hostAddress()) {
                duplicate = device;
                break;
            }
        }
    }
    if (!duplicate) {
        // Released first because QDialog::accept() emits signals, and their handlers would
        // otherwise run while the mirror is locked.
        mirror.unlock();
        QDialog::accept();
        return;
    }
    // A hidden duplicate is brought back if the account may edit devices. Without that right the
    // operator gets the same message as for a visible one.
    if (duplicate->hiden() && CInteractionAccountRegistry::instance()->hasAccess(connection->interactionGuid(),
                                                                                 OperationEditDeviceParameters)) {
        // From here the form stands for the device found, so the messages below carry its GUID.
        m_deviceGuid = duplicate->objectGuid();
        if (m_enableInterview->isChecked()) {
            const std::unique_ptr<COXTMessage> interview(createSetDeviceInterviewMessage(m_deviceGuid, true));
            connection->sendMessage(interview.get());
        }
        // The form's values may already equal the stored ones, in which case there is no message
        // yet. One is then created to carry the record that clears the hidden flag.
        COXTMessage *change = createMessage();
        if (!change)
            change = createChangeMessage(0x200000, OperationEditDeviceParameters);
        change->appendObject(new COXTChangeInfo(m_deviceGuid, COXTDevice::ClassID, COXTDevice::HidenPropertyId, false));
        connection->sendMessage(change);
        delete change;
        // The dialog ends as rejected although the server has been told: the messages are already
        // sent, and nothing is left to add.
        reject();
        return;
    }
    // The dialog stays open behind the message, so the operator can correct the entry.
    QMessageBox box(QMessageBox::Information, QObject::tr("Error", "MessageBox"),
                    tr("A device with the specified serial number and connection type has already been added to the "
                       "system",
                       "FormAddChangeDevice"),
                    QMessageBox::Ok, this);
    box.button(QMessageBox::Ok)->setText(QObject::tr("OK", "MessageBox"));
    box.exec();
}

// Builds a whole new device from the form. createMessage() has already made sure that both editors
// exist.
COXTMessage *CFormAddChangeDevice::createAddMessage()
{
    bool ok = false;
    const int kind = m_deviceType->currentData().toInt(&ok);
    if (!ok)
        return nullptr;
    // Asked for first because it can fail; at this point nothing else has been allocated that
    // would have to be freed.
    COXTBaseConnectionInfo *connectionInfo = m_parametersWidget->createConnectionInfo();
    if (!connectionInfo)
        return nullptr;
    COXTBaseInterviewInfo *interviewInfo = m_interviewWidget->createInterviewInfo();
    // Seconds become milliseconds: the preset 60 is stored as 60000.
    interviewInfo->setTimeout(quint32(m_interviewTimeout->value()) * 1000);
    interviewInfo->setActive(m_enableInterview->isChecked());
    COXTBaseKernelInfo *kernelInfo = m_interviewWidget->createKernelInfo();
    kernelInfo->setTimeout(quint32(m_waitAnswerTimeout->value()) * 1000);
    kernelInfo->setSendAttempt(quint32(m_attempts->value()));
    // The interview editor creates the kernel part and the connection editor then adds its own
    // share, so this call must follow the creation.
    m_parametersWidget->fillKernelInfo(kernelInfo);
    auto *geoState = new COXTBaseGeoState;
    // Longitude goes into x and latitude into y, as loadDevice() reads them.
    geoState->setLocation(QPointF(m_longitude->value(), m_latitude->value()));
    geoState->setUseGeoObjectsData(m_useGeoObjectsData->isChecked());

    auto *device = new COXTDevice;
    device->setDeviceType(kind);
    device->setConnectionInfo(connectionInfo);
    device->setInterviewInfo(interviewInfo);
    device->setKernelInfo(kernelInfo);
    device->setDeviceState(m_interviewWidget->createDeviceState());
    device->setGeoState(geoState);
    device->setArchiveState(m_interviewWidget->createArchiveState());
    device->setSubDivisionGuid(currentSubdivisionGuid());
    // Taken from the clock of the computer the dialog runs on.
    device->setAddDateTime(QDateTime::currentDateTime());
    return createAddDeviceMessage(device);
}

// Appends a record for each value that differs from the stored device. The message is passed on by
// its address, starting from null in createMessage(), so that the first difference can create it.
void CFormAddChangeDevice::collectChanges(COXTMessage **message, const COXTDevice *device)
{
    // Names the owning device in records about its parts. The record about the device itself, at
    // the end, goes without it.
    const QVariant guid(m_deviceGuid);
    COXTBaseInterviewInfo *interview = device->interviewInfo();
    COXTBaseKernelInfo *kernel = device->kernelInfo();
    COXTBaseGeoState *geo = device->geoState();
    // The editors report their own fields first; the fields common to all kinds follow here.
    m_parametersWidget->collectChanges(message, device->connectionInfo(), kernel, m_deviceGuid);
    m_interviewWidget->collectChanges(message, kernel, interview, m_deviceGuid);
    // Compared in milliseconds: 60 in the box is 60000, and a stored 60000 gives no record.
    const quint32 interviewTimeout = quint32(m_interviewTimeout->value()) * 1000;
    if (interviewTimeout != interview->timeout())
        appendChangeRecord(message, interview->objectGuid(), COXTBaseInterviewInfo::ClassID, COXTBaseInterviewInfo::TimeoutPropertyId, interviewTimeout, guid);
    const quint32 waitAnswer = quint32(m_waitAnswerTimeout->value()) * 1000;
    if (waitAnswer != kernel->timeout())
        appendChangeRecord(message, kernel->objectGuid(), COXTBaseKernelInfo::ClassID, COXTBaseKernelInfo::TimeoutPropertyId, waitAnswer, guid);
    const quint32 attempts = quint32(m_attempts->value());
    if (attempts != kernel->sendAttempt())
        appendChangeRecord(message, kernel->objectGuid(), COXTBaseKernelInfo::ClassID, COXTBaseKernelInfo::SendAttemptPropertyId, attempts, guid);
    // Both coordinates travel in one record, so moving the device along one axis sends the
    // complete point.
    const QPointF point(m_longitude->value(), m_latitude->value());
    if (point.x() != geo->location().x() || point.y() != geo->location().y())
        appendChangeRecord(message, geo->objectGuid(), COXTBaseGeoState::ClassID, COXTBaseGeoState::LocationPropertyId, point, guid);
    if (m_useGeoObjectsData->isChecked() != geo->useGeoObjectsData())
        appendChangeRecord(message, geo->objectGuid(), COXTBaseGeoState::ClassID, COXTBaseGeoState::UseGeoObjectsDataPropertyId, m_useGeoObjectsData->isChecked(), guid);
    // With the placeholder selected this is a null GUID, which counts as a change if the device
    // has a subdivision.
    const QUuid subdivision = currentSubdivisionGuid();
    if (subdivision != device->subDivisionGuid())
        appendChangeRecord(message, device->objectGuid(), COXTDevice::ClassID, COXTDevice::SubDivisionGuidPropertyId, QVariant::fromValue(subdivision),
                           QVariant());
}

// Returns the add message or the change message, which the caller has to delete. Null means that
// an editor, the server or the device is missing, that the device is incomplete, or that nothing
// was changed.
COXTMessage *CFormAddChangeDevice::createMessage()
{
    if (!m_parametersWidget || !m_interviewWidget)
        return nullptr;
    if (isAddMode())
        return createAddMessage();
    CClientConnection *connection = connectedConnection(getServerConnectionGuid());
    if (!connection)
        return nullptr;
    // The lock spans the comparison, so the stored values cannot be exchanged halfway through.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    COXTSystem *system = mirroredSystem(mirror);
    const COXTDevice *device = system ? system->device(m_deviceGuid) : nullptr;
    // Tested again although loadDevice() did so, because the mirror may have changed since;
    // collectChanges() reads all four parts without a test.
    if (!device || !device->connectionInfo() || !device->interviewInfo() || !device->geoState()
        || !device->kernelInfo())
        return nullptr;
    COXTMessage *message = nullptr;
    collectChanges(&message, device);
    return message;
}

// Fits the height to the contents once after an editor was replaced, then fixes it.
void CFormAddChangeDevice::paintEvent(QPaintEvent *event)
{
    CManagerWaitDialog::paintEvent(event);
    if (!m_fitHeight)
        return;
    // Cleared before the resizing, which causes further paint events that would otherwise start
    // the fitting again.
    m_fitHeight = false;
    // The limits left by the previous fit are lifted first, or adjustSize() could neither grow nor
    // shrink the window. Afterwards both are set to the new height, so the operator can change the
    // width alone.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    adjustSize();
    setMaximumHeight(height());
    setMinimumHeight(height());
}

void CFormAddChangeDevice::slotLoadSettings()
{
    CManagerWaitDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    bool ok = false;
    const int tab = settings.value(QStringLiteral("Tabs/CurrentTab"), 0).toInt(&ok);
    // The stored number is used if it names an existing page. Otherwise the page chosen by
    // buildForm() stays.
    if (ok && tab >= 0 && tab < m_tabs->count())
        m_tabs->setCurrentIndex(tab);
    // Asks for a fit at the next paint, as the loaded settings may have changed the window.
    m_fitHeight = true;
}

void CFormAddChangeDevice::slotFinished()
{
    CManagerWaitDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // Written under the same key and in the same file that slotLoadSettings() reads. It happens
    // however the dialog was closed, so a cancelled dialog can remember its page too.
    settings.setValue(QStringLiteral("Tabs/CurrentTab"), m_tabs->currentIndex());
}

} // namespace OXTGui
