/*
 * Turns server connections and the devices' current codes into three dependent combo boxes and
 * keeps the device list in step with the server data. Connection and type decide which rows
 * fillInformation builds in m_informationModel, shown through the sorting m_informationProxy;
 * selectionChanged then tells the subclass. Holder signals about directory objects go through
 * withMirror, which drops those that miss the current connection and type, and matching rows are
 * rebuilt under a read lock. The order is buildSelection, the two fills, then connectSelection;
 * code that moves an index silently disconnects that box first.
 */
#include "trends/trendsourceselection.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/interactionaccountregistry.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/clikingslider.h"
#include "widgets/codessortfilterproxymodel.h"

// The trends library is static: its pictures are registered by hand.
static void initTrendsResources()
{
    // Wrapped in a function outside the namespace, because Q_INIT_RESOURCE cannot be used inside
    // one.
    Q_INIT_RESOURCE(trends);
}

namespace OXTGui {

using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

const char kSettingsPixmap[] = ":/OXTManager/Images/settings.png";

// Row kinds hit by a change to a brigade or a subdivision: work rows show both names too, so they
// belong here.
const QList<int> kStuffTypes = {KVT80CodeBrigade, KVT80CodeWork};
// A work appears in no other kind of row, so its changes can skip the brigade list.
const QList<int> kWorkType = {KVT80CodeWork};
// Rows of these three kinds show field, cluster and well together, so a change to one of the
// objects concerns them all.
const QList<int> kGeoTypes = {KVT80CodeField, KVT80CodeCluster, KVT80CodeWell};

// A code that reads as a decimal int becomes a number, so that "9" can sort before "10"; as texts
// they would sort the other way round. A code such as "A7", or one too large for an int, stays
// text.
QVariant sortCode(const QString &code)
{
    bool ok = false;
    const int number = code.toInt(&ok, 10);
    return ok ? QVariant(number) : QVariant(code);
}

// A filter with one entry matches a row by that code alone, whatever its other codes are.
TMapKVT80CodeTypeString codeFilter(EKVT80CodeType key, const QString &code)
{
    TMapKVT80CodeTypeString filter;
    filter.insert(key, code);
    return filter;
}

QString noInformationText()
{
    return QObject::tr("No available information", "TrendsWidget");
}

QString noConnectionsText()
{
    return QObject::tr("No available server connections", "stdafx");
}

QLabel *rowLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMaximumHeight(20);
    // Never narrower than its text: a row too wide for its cell scrolls.
    label->setSizePolicy(QSizePolicy::Fixed, label->sizePolicy().verticalPolicy());
    return label;
}

// The boxes take the width of their texts, whole ("Локальное подключение"
// is no "Локальное подключе…"): a row narrower than that, in a cell of a
// 2 x 2 grid, scrolls in its own scroll area.
QComboBox *rowComboBox(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setMaximumHeight(20);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Its width is its texts', never less.
    combo->setSizePolicy(QSizePolicy::Fixed, combo->sizePolicy().verticalPolicy());
    return combo;
}

// The text, names, sort codes and codes of a field, cluster or well row:
// the kind listed first, then the other two.
void describeGeoObjects(COXTGeoObjectsHolder *geo, int codeType, const QString &fieldCode, const QString &clusterCode,
                        const QString &wellCode, QString &text, QStringList &names, QVariantList &sortCodes,
                        TMapKVT80CodeTypeString &codes)
{
    QString f, c, w;
    geo->geoNamesByCodes(fieldCode, clusterCode, wellCode, f, c, w);
    // The three codes are stored whichever kind is listed, so a well row can still be found by its
    // field code.
    codes.insert(KVT80CodeField, fieldCode);
    codes.insert(KVT80CodeCluster, clusterCode);
    codes.insert(KVT80CodeWell, wellCode);
    // For field F1, cluster C2 and well W3 the three branches give "F1 [C2/W3]", "C2/F1 [W3]" and
    // "W3/F1/C2". Names and sort codes follow the order in the text, so the listed kind is
    // compared first and the others can break ties.
    if (codeType == KVT80CodeField) {
        text = f + QStringLiteral(" [") + c + QStringLiteral("/") + w + QStringLiteral("]");
        names << f << c << w;
        sortCodes << sortCode(fieldCode) << sortCode(clusterCode) << sortCode(wellCode);
    } else if (codeType == KVT80CodeCluster) {
        text = c + QStringLiteral("/") + f + QStringLiteral(" [") + w + QStringLiteral("]");
        names << c << f << w;
        sortCodes << sortCode(clusterCode) << sortCode(fieldCode) << sortCode(wellCode);
    } else {
        text = w + QStringLiteral("/") + f + QStringLiteral("/") + c;
        names << w << f << c;
        sortCodes << sortCode(wellCode) << sortCode(fieldCode) << sortCode(clusterCode);
    }
}

} // namespace

// Adds the boxes from left to right in the order in which a choice narrows. The labels stay
// without text until retranslateRow runs.
void SSourceSelectionRow::setupRow(QWidget *contents, QHBoxLayout *row)
{
    labelServerConnection = rowLabel(contents, "labelServerConnection");
    row->addWidget(labelServerConnection);
    comboBoxServerConnection = rowComboBox(contents, "comboBoxServerConnection");
    row->addWidget(comboBoxServerConnection);
    labelTypeOfInformation = rowLabel(contents, "labelTypeOfInformation");
    row->addWidget(labelTypeOfInformation);
    comboBoxTypeOfInformation = rowComboBox(contents, "comboBoxTypeOfInformation");
    row->addWidget(comboBoxTypeOfInformation);
    labelInforamtion = new QLabel(contents);
    labelInforamtion->setObjectName(QStringLiteral("labelInforamtion"));
    labelInforamtion->setMaximumSize(10, 10);
    QFont font = labelInforamtion->font();
    font.setPointSize(12);
    labelInforamtion->setFont(font);
    row->addWidget(labelInforamtion);
    comboBoxInformation = rowComboBox(contents, "comboBoxInformation");
    row->addWidget(comboBoxInformation);
}

// The context selects the translation group, so forms that share this row can have their own
// translations.
void SSourceSelectionRow::retranslateRow(QWidget *form, const char *context)
{
    form->setWindowTitle(QCoreApplication::translate(context, "Form"));
    labelServerConnection->setText(QCoreApplication::translate(context, "Server connection:"));
    labelTypeOfInformation->setText(QCoreApplication::translate(context, "Type of information:"));
    labelInforamtion->setText(QCoreApplication::translate(context, "-"));
}

CTrendSourceSelection::CTrendSourceSelection(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_informationModel(new QStandardItemModel(0, 1, this))
    , m_informationProxy(new CCodesSortFilterProxyModel(this))
{
    // A function-local static registers the pictures once, on the first construction, and thus
    // before createSettingsButton loads its icon.
    static const bool registered = (initTrendsResources(), true);
    Q_UNUSED(registered)
}

// The combo boxes are still alive here, as QWidget's destructor deletes the children later. The
// information box must therefore let go of the proxy before the proxy is deleted.
CTrendSourceSelection::~CTrendSourceSelection()
{
    disconnectSelection();
    // The menu was created without a parent, so nobody else deletes it.
    delete m_sortMenu;
    m_sortMenu = nullptr;
    // The stand-by model belongs to the box and goes with it. The box does not delete the old
    // proxy on this call, because the proxy's parent is this object.
    if (m_information)
        m_information->setModel(new QStandardItemModel(m_information));
    delete m_informationModel;
    delete m_informationProxy;
}

// Has to run before the other methods, since they use the three box pointers unchecked. It neither
// fills the connection and device lists nor connects the boxes, which leaves the subclass free to
// do both silently.
void CTrendSourceSelection::buildSelection(const SSourceSelectionRow &row, QHBoxLayout *topLayout)
{
    m_serverConnection = row.comboBoxServerConnection;
    m_typeOfInformation = row.comboBoxTypeOfInformation;
    m_information = row.comboBoxInformation;
    createSortMenu();
    createSettingsButton(topLayout);
    createSpeedSlider(topLayout);
    setupTypesAndInformationModel();
}

// One set part is enough: a null connection with a non-zero code type still counts as saved.
bool CTrendSourceSelection::hasSavedTrendChoice() const
{
    return !(savedConnectionGuid.isNull() && savedCodeType == 0 && savedDeviceGuid.isNull());
}

void CTrendSourceSelection::saveCurrentTrend()
{
    savedConnectionGuid = connectionGuid();
    savedCodeType = codeType();
    savedDeviceGuid = deviceGuid();
}

void CTrendSourceSelection::clearSavedTrend()
{
    savedConnectionGuid = QUuid();
    savedCodeType = 0;
    savedDeviceGuid = QUuid();
}

// Starts with sorting by code, in agreement with the sort role that setupTypesAndInformationModel
// sets.
void CTrendSourceSelection::createSortMenu()
{
    m_actionSortByCodes = new QAction(QCoreApplication::translate("Actions", "Sort by code"), this);
    m_actionSortByCodes->setCheckable(true);
    m_actionSortByCodes->setChecked(true);
    m_actionSortByNames = new QAction(QCoreApplication::translate("Actions", "Sort by name"), this);
    m_actionSortByNames->setCheckable(true);
    m_actionSortByNames->setChecked(false);
    // Bound to triggered and not toggled: setChecked does not emit triggered, so the two slots can
    // correct each other's check marks without calling one another.
    connect(m_actionSortByCodes, &QAction::triggered, this,
            QOverload<bool>::of(&CTrendSourceSelection::slotActionSortByCodes));
    connect(m_actionSortByNames, &QAction::triggered, this,
            QOverload<bool>::of(&CTrendSourceSelection::slotActionSortByNames));
    m_sortMenu = new QMenu;
    m_sortMenu->addAction(m_actionSortByCodes);
    m_sortMenu->addAction(m_actionSortByNames);
}

void CTrendSourceSelection::createSettingsButton(QHBoxLayout *layout)
{
    m_settingsButton = new QPushButton(this);
    // Keeps the Enter key in a surrounding dialog from pressing this button.
    m_settingsButton->setAutoDefault(false);
    const QPixmap pixmap(QString::fromLatin1(kSettingsPixmap));
    m_settingsButton->setIcon(QIcon(pixmap));
    m_settingsButton->setIconSize(pixmap.size());
    // The button is exactly as large as its picture, so the picture has to be loaded first.
    m_settingsButton->setFixedSize(pixmap.size());
    m_settingsButton->setFlat(true);
    m_settingsButton->setCursor(Qt::PointingHandCursor);
    m_settingsButton->setToolTip(QObject::tr("Settings", "TrendsWidget"));
    // Index 2 here and 3 for the slider keep the button to the left of the slider.
    layout->insertWidget(2, m_settingsButton);
    connect(m_settingsButton, &QPushButton::clicked, this, &CTrendSourceSelection::slotClickedSettings);
}

void CTrendSourceSelection::createSpeedSlider(QHBoxLayout *layout)
{
    m_speedSlider = new CClikingSlider(Qt::Horizontal, this);
    // Milliseconds between updates, from one to ten seconds, with 3000 as the starting value.
    m_speedSlider->setRange(1000, 10000);
    m_speedSlider->setTickInterval(1000);
    m_speedSlider->setTickPosition(QSlider::TicksBelow);
    m_speedSlider->setValue(3000);
    m_speedSlider->setMinimumWidth(100);
    m_speedSlider->setMaximumWidth(100);
    // With tracking on, signalTimeoutChanged goes out while the handle is being dragged, not just
    // on release.
    m_speedSlider->setTracking(true);
    // Small values lie on the right, so dragging to the right shortens the timeout and makes
    // updates faster.
    m_speedSlider->setInvertedAppearance(true);
    layout->insertWidget(3, m_speedSlider);
}

void CTrendSourceSelection::setupTypesAndInformationModel()
{
    // Relies on the enum values from KVT80CodeBrigade to KVT80CodeWell being consecutive. The
    // value is kept as item data because the sort below moves the rows, after which an index says
    // nothing about the type.
    for (int type = KVT80CodeBrigade; type <= KVT80CodeWell; ++type)
        m_typeOfInformation->addItem(codeTypeName(type), type);
    m_typeOfInformation->model()->sort(0, Qt::AscendingOrder);
    m_typeOfInformation->setCurrentIndex(0);

    m_informationProxy->setSourceModel(m_informationModel);
    // Must agree with the action checked in createSortMenu; the sort slots switch it later.
    m_informationProxy->setSortRole(SortCodesRole);
    m_informationProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    // The combo box deletes its own initial model here.
    m_information->setModel(m_informationProxy);
    m_information->setModelColumn(0);
    // Makes a right click emit customContextMenuRequested, which opens the sort menu.
    m_information->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Belongs after the first fill, as filling connected boxes would call selectionChanged. The box
// connections are unique, but those to the holder are not: a second call without
// disconnectSelection in between would run each holder slot twice per signal.
void CTrendSourceSelection::connectSelection()
{
    connectServerConnectionCombo();
    connectTypeCombo();
    connectInformationCombo();
    connectSpeedSlider();
    connect(m_information, &QWidget::customContextMenuRequested, this,
            &CTrendSourceSelection::slotComboBoxInformationContextMenuRequested, Qt::UniqueConnection);

    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    // Remembered so that disconnectSelection knows which object to cut off from this one.
    m_holder = holder;
    using H = CClientConnectionHolder;
    using S = CTrendSourceSelection;
    connect(holder, &H::signalConnectionAddedDevice, this, &S::slotConnectionAddedDevice);
    connect(holder, &H::signalConnectionDeletedDevice, this, &S::slotConnectionDeletedDevice);
    // A pointer to a virtual slot calls the override, so a subclass's own version runs for this
    // signal and the next.
    connect(holder, &H::signalConnectionSystemInitialized, this, &S::slotConnectionSystemInitialized);
    connect(holder, &H::signalConnectionSystemDeinitialized, this, &S::slotConnectionSystemDeinitialized);
    connect(holder, &H::signalConnectionChangedName, this, &S::slotConnectionChangedName);
    connect(holder, &H::signalConnectionChangedOXTObject, this, &S::slotConnectionChangedOXTObject);
    connect(holder, &H::signalConnectionAddedBrigade, this, &S::slotConnectionAddedBrigade);
    connect(holder, &H::signalConnectionRemovedBrigade, this, &S::slotConnectionRemovedBrigade);
    connect(holder, &H::signalConnectionAddedWork, this, &S::slotConnectionAddedWork);
    connect(holder, &H::signalConnectionRemovedWork, this, &S::slotConnectionRemovedWork);
    connect(holder, &H::signalConnectionAddedField, this, &S::slotConnectionAddedField);
    connect(holder, &H::signalConnectionRemovedField, this, &S::slotConnectionRemovedField);
    connect(holder, &H::signalConnectionAddedCluster, this, &S::slotConnectionAddedCluster);
    connect(holder, &H::signalConnectionRemovedCluster, this, &S::slotConnectionRemovedCluster);
    connect(holder, &H::signalConnectionAddedWell, this, &S::slotConnectionAddedWell);
    connect(holder, &H::signalConnectionRemovedWell, this, &S::slotConnectionRemovedWell);
    connect(holder, &H::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, this,
            &S::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject);
    connect(holder, &H::signalConnectionRemovedSubdivision, this, &S::slotConnectionRemovedSubdivision);
}

// Drops whatever these senders have connected to this object, including the context menu. It can
// run twice, as it does when a subclass destructor calls it before the base one.
void CTrendSourceSelection::disconnectSelection()
{
    if (m_holder)
        disconnect(m_holder, nullptr, this, nullptr);
    for (QObject *part : {static_cast<QObject *>(m_serverConnection), static_cast<QObject *>(m_typeOfInformation),
                          static_cast<QObject *>(m_information), static_cast<QObject *>(m_speedSlider)}) {
        if (part)
            disconnect(part, nullptr, this, nullptr);
    }
}

// The unique connection makes this and its sister methods repeatable: connecting a box that is
// already connected leaves one connection, so nested code may reconnect without knowing what its
// caller did.
void CTrendSourceSelection::connectServerConnectionCombo()
{
    connect(m_serverConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CTrendSourceSelection::slotServerConnectionComboCurrentIndexChanged, Qt::UniqueConnection);
}

void CTrendSourceSelection::disconnectServerConnectionCombo()
{
    disconnect(m_serverConnection, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CTrendSourceSelection::slotServerConnectionComboCurrentIndexChanged);
}

void CTrendSourceSelection::connectTypeCombo()
{
    connect(m_typeOfInformation, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CTrendSourceSelection::slotTypeOfInformationComboCurrentIndexChanged, Qt::UniqueConnection);
}

void CTrendSourceSelection::disconnectTypeCombo()
{
    disconnect(m_typeOfInformation, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CTrendSourceSelection::slotTypeOfInformationComboCurrentIndexChanged);
}

void CTrendSourceSelection::connectInformationCombo()
{
    connect(m_information, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CTrendSourceSelection::slotInformationComboCurrentIndexChanged, Qt::UniqueConnection);
}

void CTrendSourceSelection::disconnectInformationCombo()
{
    disconnect(m_information, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CTrendSourceSelection::slotInformationComboCurrentIndexChanged);
}

void CTrendSourceSelection::connectSpeedSlider()
{
    connect(m_speedSlider, &QSlider::valueChanged, this, &CTrendSourceSelection::slotSpeedSliderValueChanged,
            Qt::UniqueConnection);
}

void CTrendSourceSelection::disconnectSpeedSlider()
{
    disconnect(m_speedSlider, &QSlider::valueChanged, this, &CTrendSourceSelection::slotSpeedSliderValueChanged);
}

// ---------------------------------------------------------------- reading

QUuid CTrendSourceSelection::connectionGuid() const
{
    return m_serverConnection->currentData(Qt::UserRole).toUuid();
}

// Read from the item data, as the sorted index is not the type. Zero stands for an empty box.
int CTrendSourceSelection::codeType() const
{
    if (m_typeOfInformation->count() == 0)
        return 0;
    return m_typeOfInformation->currentData(Qt::UserRole).toInt();
}

// Null for the placeholder row as well as for an empty box, so callers need no separate test for
// "no device".
QUuid CTrendSourceSelection::deviceGuid() const
{
    return m_information->currentData(DeviceGuidRole).toUuid();
}

int CTrendSourceSelection::timeout() const
{
    return m_speedSlider->value();
}

// Changes the speed without emitting signalTimeoutChanged. The slider clamps the value to its
// range: 500 becomes 1000 and 20000 becomes 10000.
void CTrendSourceSelection::setTimeout(int ms)
{
    disconnectSpeedSlider();
    m_speedSlider->setValue(ms);
    connectSpeedSlider();
}

// Searches from the end, so the last of several equal entries wins; -1 means none.
int CTrendSourceSelection::lastIndexOfData(const QComboBox *comboBox, const QVariant &value, int role)
{
    for (int i = comboBox->count() - 1; i >= 0; --i) {
        if (comboBox->itemData(i, role) == value)
            return i;
    }
    return -1;
}

// On false the current row is left alone, which lets callers tell a vanished device from a
// restored one.
bool CTrendSourceSelection::selectDeviceItem(const QUuid &deviceGuid)
{
    for (int i = 0; i < m_information->count(); ++i) {
        if (m_information->itemData(i, DeviceGuidRole).toUuid() == deviceGuid) {
            m_information->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

int CTrendSourceSelection::exactTextIndex(const QComboBox *comboBox, const QString &text)
{
    return comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

bool CTrendSourceSelection::listsDeviceType(int deviceType) const
{
    return deviceType != DeviceTypeVideoreg10 && deviceType != DeviceTypeVideoreg11;
}

// ---------------------------------------------------------------- filling

void CTrendSourceSelection::fillServerConnections()
{
    // Clearing and adding entries changes the current index, so a connected box would report
    // choices nobody made. Callers disconnect it first, or fill before connecting.
    m_serverConnection->clear();
    const QMap<QUuid, CClientConnection *> &connections = CClientConnectionHolder::instance()->connections();
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        CClientConnection *connection = it.value();
        // A connection that is down, or whose account may not watch trends, is left out of the
        // list.
        if (!connection || connection->state() != CClientConnection::Connected)
            continue;
        if (!CInteractionAccountRegistry::instance()->hasAccess(connection->interactionGuid(), WatchTrendsOperation))
            continue;
        m_serverConnection->addItem(connection->name(), it.key());
    }
    m_serverConnection->model()->sort(0, Qt::AscendingOrder);
    // The box is not left empty: with no usable connection it gets a text entry with a null GUID,
    // which connectionGuid() then returns.
    if (m_serverConnection->count() > 0)
        m_serverConnection->setCurrentIndex(0);
    else
        m_serverConnection->addItem(noConnectionsText(), QUuid());
}

// Gives an empty list one text row with a null device GUID, then chooses row 0 in either case.
// Code that wants another device has to select it after this call.
void CTrendSourceSelection::addPlaceholderIfEmpty()
{
    if (m_informationModel->rowCount() == 0) {
        auto *item = new QStandardItem(noInformationText());
        item->setData(QUuid(), DeviceGuidRole);
        m_informationModel->appendRow(item);
    }
    m_information->setCurrentIndex(0);
}

// Rebuilds the list for the current connection and type and ends on the first row, so the previous
// device is lost unless the caller remembers and reselects it. A missing connection, system or
// device holder leads to the placeholder row. The caller keeps the information box disconnected
// meanwhile.
void CTrendSourceSelection::fillInformation()
{
    m_informationModel->removeRows(0, m_informationModel->rowCount());
    if (m_typeOfInformation->count() == 0)
        return;
    const int type = codeType();
    const QUuid guid = m_serverConnection->count() > 0 ? connectionGuid() : QUuid();
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(guid);
    if (connection && connection->state() == CClientConnection::Connected) {
        // The read lock covers the whole loop, because addInformationItem reads devices, states
        // and directory objects from the mirror.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
        if (system && system->deviceHolder()) {
            const QMap<QUuid, COXTDevice *> devices = system->deviceHolder()->devices();
            for (auto it = devices.cbegin(); it != devices.cend(); ++it)
                addInformationItem(system, it.key(), type);
        }
    }
    // Sorted before the first row is chosen, so that the choice falls on the first device in
    // display order.
    m_informationProxy->sort(0, Qt::AscendingOrder);
    addPlaceholderIfEmpty();
}

// Appends one row describing the device by its current codes, or nothing if a part it needs is
// missing. It expects the mirror to be locked, and it does not look for an existing row of the
// same device: callers have to remove that first.
void CTrendSourceSelection::addInformationItem(COXTSystem *system, const QUuid &deviceGuid, int codeType)
{
    if (!system)
        return;
    COXTDevice *device = system->device(deviceGuid);
    // The virtual test decides which device types a subclass wants to see.
    if (!device || !listsDeviceType(device->deviceType()))
        return;
    COXTStuffHolder *root = system->stuffHolder();
    COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    if (!root || !geo)
        return;
    COXTSubdivision *deviceSubdivision = root->findSubdivision(device->subDivisionGuid());
    auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
    // The codes come from the KVT80 state, so a device with another kind of state has no row. The
    // range test keeps a code type of 0, from an empty type box, out of the branches below.
    if (!deviceSubdivision || !state || codeType < KVT80CodeBrigade || codeType > KVT80CodeWell)
        return;

    const QString brigadeCode = state->brigadeCode();
    const QString workCode = state->workCode();
    const QString fieldCode = state->fieldCode();
    const QString clusterCode = state->clusterCode();
    const QString wellCode = state->wellCode();

    QString text;
    QStringList names;
    QVariantList sortCodes;
    TMapKVT80CodeTypeString codes;
    QUuid subdivisionGuid;
    bool brigadeKind = false;
    // Brigade and work rows share the brigade lookup, which runs first because the work text and
    // the subdivision name build on it.
    if (codeType == KVT80CodeBrigade || codeType == KVT80CodeWork) {
        brigadeKind = true;
        bool found = false;
        QUuid brigadeGuid;
        const QString brigade = deviceSubdivision->brigadeNameByCode(brigadeCode, found, subdivisionGuid, brigadeGuid);
        // With no subdivision found, the text and the names are built without that part.
        COXTSubdivision *subdivision = subdivisionGuid.isNull() ? nullptr : root->findSubdivision(subdivisionGuid);
        codes.insert(KVT80CodeBrigade, brigadeCode);
        // Brigade B1 of subdivision S is shown as "B1 [S]", or as "B1" if the subdivision is
        // unknown.
        if (codeType == KVT80CodeBrigade) {
            text = brigade;
            names << brigade;
            if (subdivision) {
                text += QStringLiteral(" [") + subdivision->name() + QStringLiteral("]");
                names << subdivision->name();
            }
            sortCodes << sortCode(brigadeCode);
        } else {
            bool workFound = false;
            QUuid workGuid;
            const QString work = deviceSubdivision->workNameByCode(workCode, subdivisionGuid, workFound, workGuid);
            // Work W of the same brigade is shown as "W [B1\S]", or as "W [B1]" without a
            // subdivision.
            text = work + QStringLiteral(" [") + brigade;
            names << work << brigade;
            if (subdivision) {
                text += QStringLiteral("\\") + subdivision->name();
                names << subdivision->name();
            }
            text += QStringLiteral("]");
            codes.insert(KVT80CodeWork, workCode);
            // The work code comes first, so rows of the same work can be ordered by brigade.
            sortCodes << sortCode(workCode) << sortCode(brigadeCode);
        }
    } else {
        describeGeoObjects(geo, codeType, fieldCode, clusterCode, wellCode, text, names, sortCodes, codes);
    }

    auto *item = new QStandardItem(text);
    item->setData(deviceGuid, DeviceGuidRole);
    // The row keeps the raw codes, since later changes arrive by code and cannot be matched
    // against the displayed text.
    item->setData(QVariant::fromValue(codes), CodesRole);
    // Field, cluster and well rows get no value at all here, not a null GUID;
    // refreshItemsBySubdivision depends on that difference.
    if (brigadeKind)
        item->setData(subdivisionGuid, SubdivisionGuidRole);
    item->setData(sortCodes, SortCodesRole);
    item->setData(names, SortNamesRole);
    m_informationModel->appendRow(item);
}

// ------------------------------------------------------- code combinations

QList<TMapKVT80CodeTypeString> CTrendSourceSelection::makeClusterCodeCombinations(COXTGeoObjectsHolder *geo,
                                                                                 const QString &clusterCode,
                                                                                 const QUuid &fieldGuid)
{
    // A cluster code is unique only together with its field, so a filter holds both. For a known
    // field one filter is enough. Without a field, a device may carry different codes for "no
    // field": with two absence codes the list has four entries and four filters result.
    QList<TMapKVT80CodeTypeString> result;
    if (!geo)
        return result;
    QStringList fields;
    if (fieldGuid.isNull()) {
        fields << QString() << QStringLiteral("") << geo->codesIndicatingAbsenceOfField();
    } else {
        // A GUID that the directory does not know gives an empty list, which matches no row.
        COXTField *field = geo->findField(fieldGuid);
        if (!field)
            return result;
        fields << field->code();
    }
    for (const QString &field : fields) {
        TMapKVT80CodeTypeString filter;
        filter.insert(KVT80CodeField, field);
        filter.insert(KVT80CodeCluster, clusterCode);
        result.append(filter);
    }
    return result;
}

QList<TMapKVT80CodeTypeString> CTrendSourceSelection::makeWellCodeCombinations(COXTGeoObjectsHolder *geo,
                                                                              const QString &wellCode,
                                                                              const QUuid &fieldGuid,
                                                                              const QUuid &clusterGuid)
{
    // Works like the cluster version, with two parents. Each field code is combined with each
    // cluster code: one absence code for fields and two for clusters give 3 x 4 = 12 filters if
    // both parents are null, and one filter if both are known.
    QList<TMapKVT80CodeTypeString> result;
    if (!geo)
        return result;
    QStringList fields;
    if (fieldGuid.isNull()) {
        fields << geo->codesIndicatingAbsenceOfField() << QString() << QStringLiteral("");
    } else {
        COXTField *field = geo->findField(fieldGuid);
        if (!field)
            return result;
        fields << field->code();
    }
    QStringList clusters;
    if (clusterGuid.isNull()) {
        clusters << geo->codesIndicatingAbsenceOfCluster() << QString() << QStringLiteral("");
    } else {
        COXTCluster *cluster = geo->findCluster(clusterGuid);
        if (!cluster)
            return result;
        clusters << cluster->code();
    }
    for (const QString &field : fields) {
        for (const QString &cluster : clusters) {
            TMapKVT80CodeTypeString filter;
            filter.insert(KVT80CodeField, field);
            filter.insert(KVT80CodeCluster, cluster);
            filter.insert(KVT80CodeWell, wellCode);
            result.append(filter);
        }
    }
    return result;
}

// Filters are alternatives, while the entries inside one must all hold. A row with field 5 and
// cluster 2 matches {field 5} and {field 5, cluster 2}, but not {field 5, cluster 3}. A code the
// row lacks fails the filter, spaces around codes are ignored, and an empty filter list matches
// nothing.
bool CTrendSourceSelection::codesMatchFilters(const TMapKVT80CodeTypeString &codes,
                                              const QList<TMapKVT80CodeTypeString> &filters)
{
    for (const TMapKVT80CodeTypeString &filter : filters) {
        bool matches = true;
        for (auto it = filter.cbegin(); it != filter.cend() && matches; ++it) {
            auto own = codes.constFind(it.key());
            matches = own != codes.cend() && own.value().trimmed() == it.value().trimmed();
        }
        if (matches)
            return true;
    }
    return false;
}

// --------------------------------------------------------------- refreshing

template <typename TMatch>
void CTrendSourceSelection::refreshItems(COXTSystem *system, TMatch matches, bool addDeviceAnyway,
                                         const QUuid &device)
{
    // Replaces the rows that the predicate accepts by fresh ones built from the mirror, without
    // announcing anything. Rows that do not match are left as they are, which spares a full refill
    // for each directory change.
    if (!system || m_typeOfInformation->count() == 0)
        return;
    const int type = codeType();
    const QUuid current = deviceGuid();
    // Removing the current row moves the box to another one; while connected, that would be
    // reported as a choice by the user.
    disconnectInformationCombo();
    QList<QUuid> removed;
    // The row number advances only when nothing was removed, because the following row moves up
    // into the freed place.
    for (int row = 0; row < m_informationModel->rowCount();) {
        QStandardItem *item = m_informationModel->item(row);
        if (item && matches(item)) {
            // The GUID has to be read before removeRow, which deletes the item.
            removed.append(item->data(DeviceGuidRole).toUuid());
            m_informationModel->removeRow(row);
        } else {
            ++row;
        }
    }
    // Lets a device that had no row so far get one, for instance when its state has just become
    // complete enough to be listed.
    if (addDeviceAnyway && removed.isEmpty())
        removed.append(device);
    // Rebuilding is a separate pass: new rows are appended to the same model, and the loop above
    // could otherwise meet and remove them again.
    for (const QUuid &guid : qAsConst(removed))
        addInformationItem(system, guid, type);
    // Goes by GUID because the rebuilt row may have moved in the sort order.
    selectDeviceItem(current);
    connectInformationCombo();
}

// Used when the device itself changed and not a directory object, so its row is wanted even if
// none was there before.
void CTrendSourceSelection::refreshDeviceItem(COXTSystem *system, const QUuid &deviceGuid)
{
    refreshItems(
        system, [&](const QStandardItem *item) { return item->data(DeviceGuidRole).toUuid() == deviceGuid; }, true,
        deviceGuid);
}

void CTrendSourceSelection::refreshItemsByCodeMaps(COXTSystem *system,
                                                   const QList<TMapKVT80CodeTypeString> &filters)
{
    refreshItems(system, [&](const QStandardItem *item) {
        return codesMatchFilters(item->data(CodesRole).value<TMapKVT80CodeTypeString>(), filters);
    });
}

// Codes and subdivisions are read in pairs by position. The codes {5, 7} with the subdivisions {A,
// null} match a row with code 5 in A and a row with code 7 and no subdivision, but not code 7 in
// A.
void CTrendSourceSelection::refreshItemsByCodes(COXTSystem *system, int key, const QStringList &codes,
                                                const QList<QUuid> &subdivisionGuids)
{
    refreshItems(system, [&](const QStandardItem *item) {
        const TMapKVT80CodeTypeString own = item->data(CodesRole).value<TMapKVT80CodeTypeString>();
        const auto code = own.constFind(EKVT80CodeType(key));
        // Brigade rows carry no work code, and rows of the geo kinds carry neither, so they drop
        // out here.
        if (code == own.cend())
            return false;
        const QUuid subdivision = item->data(SubdivisionGuidRole).toUuid();
        // Entries without a partner in the other list are ignored.
        const int n = qMin(codes.size(), subdivisionGuids.size());
        for (int i = 0; i < n; ++i) {
            if (subdivision == subdivisionGuids.at(i) && code.value().trimmed() == codes.at(i).trimmed())
                return true;
        }
        return false;
    });
}

void CTrendSourceSelection::refreshItemsBySubdivision(COXTSystem *system, const QUuid &subdivisionGuid)
{
    refreshItems(system, [&](const QStandardItem *item) {
        const QVariant subdivision = item->data(SubdivisionGuidRole);
        // Without isValid, a row of a geo kind would read as a null GUID and could match a null
        // argument.
        return subdivision.isValid() && subdivision.toUuid() == subdivisionGuid;
    });
}

// ------------------------------------------------------ selection slots

void CTrendSourceSelection::slotServerConnectionComboCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    disconnectInformationCombo();
    // The refill runs with the information box disconnected, so one choice leads to one
    // selectionChanged call, made once the new list stands.
    fillInformation();
    connectInformationCombo();
    selectionChanged(ConnectionChosen);
}

void CTrendSourceSelection::slotTypeOfInformationComboCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    disconnectInformationCombo();
    fillInformation();
    connectInformationCombo();
    // Called last, so that the subclass reads the device of the new list.
    selectionChanged(TypeChosen);
}

void CTrendSourceSelection::slotInformationComboCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    selectionChanged(InformationChosen);
}

void CTrendSourceSelection::slotSpeedSliderValueChanged(int value)
{
    emit signalTimeoutChanged(uint(value));
}

void CTrendSourceSelection::slotComboBoxInformationContextMenuRequested(QPoint pos)
{
    // The position is relative to the box, while the menu needs screen coordinates.
    m_sortMenu->exec(m_information->mapToGlobal(pos));
}

void CTrendSourceSelection::slotActionSortByCodes(bool checked)
{
    // The action has already changed its mark when this runs. Clicking the active order again
    // would leave neither marked, so its mark is put back and the order stays as it was.
    if (!checked) {
        if (!m_actionSortByNames->isChecked())
            m_actionSortByCodes->setChecked(true);
        return;
    }
    m_actionSortByNames->setChecked(false);
    // The role goes first, since the sort that follows compares by it.
    m_informationProxy->setSortRole(SortCodesRole);
    m_informationProxy->sort(0, Qt::AscendingOrder);
}

void CTrendSourceSelection::slotActionSortByNames(bool checked)
{
    // Mirrors the slot above: one of the two orders stays marked.
    if (!checked) {
        if (!m_actionSortByCodes->isChecked())
            m_actionSortByNames->setChecked(true);
        return;
    }
    m_actionSortByCodes->setChecked(false);
    m_informationProxy->setSortRole(SortNamesRole);
    m_informationProxy->sort(0, Qt::AscendingOrder);
}

// Sets the three boxes without calling selectionChanged. Both indexes are looked up before
// anything is touched, so false means that nothing has changed. True promises the connection and
// the type, but not the device.
bool CTrendSourceSelection::selectTrendQuietly(const QUuid &connectionGuid, int codeType, const QUuid &deviceGuid)
{
    const int connectionIndex = lastIndexOfData(m_serverConnection, connectionGuid);
    if (connectionIndex < 0)
        return false;
    const int typeIndex = lastIndexOfData(m_typeOfInformation, codeType);
    if (typeIndex < 0)
        return false;
    disconnectServerConnectionCombo();
    m_serverConnection->setCurrentIndex(connectionIndex);
    connectServerConnectionCombo();
    disconnectTypeCombo();
    m_typeOfInformation->setCurrentIndex(typeIndex);
    connectTypeCombo();
    disconnectInformationCombo();
    // The device list depends on the two choices just made, so the device can be looked up only
    // after this.
    fillInformation();
    const int deviceIndex = lastIndexOfData(m_information, deviceGuid, DeviceGuidRole);
    // If the device is not in the list, the first row chosen by the fill stays.
    if (deviceIndex >= 0)
        m_information->setCurrentIndex(deviceIndex);
    connectInformationCombo();
    return true;
}

// Refills the connection box and tries to keep its choice. False means that the remembered
// connection has gone and the first entry is now current; unless reconnectAnyway is set, the box
// is then still disconnected, and the caller connects it when it has dealt with the new choice.
bool CTrendSourceSelection::refillServerConnections(bool reconnectAnyway)
{
    const QUuid remembered = connectionGuid();
    disconnectServerConnectionCombo();
    fillServerConnections();
    // A placeholder replaced by a placeholder also counts as found, since both have the null GUID.
    const int index = lastIndexOfData(m_serverConnection, remembered);
    if (index >= 0)
        m_serverConnection->setCurrentIndex(index);
    if (index >= 0 || reconnectAnyway)
        connectServerConnectionCombo();
    return index >= 0;
}

// ----------------------------------------------------- device list changes

void CTrendSourceSelection::refreshDeviceAddedOrDeleted(const QUuid &connectionGuid, bool added)
{
    // Changes on a connection other than the chosen one do not affect the list. The member call
    // needs "this->" because the parameter has the same name.
    if (m_serverConnection->count() == 0 || m_information->count() == 0
        || this->connectionGuid() != connectionGuid)
        return;
    const QUuid remembered = deviceGuid();
    disconnectInformationCombo();
    fillInformation();
    const bool listed = selectDeviceItem(remembered);
    // After an addition, a list of one row is announced, as when the first device replaces the
    // placeholder; a second device changes nothing for the user. After a deletion, the
    // announcement goes out if the remembered device is no longer listed and the first row has
    // taken its place.
    if (added ? m_information->count() == 1 : !listed)
        selectionChanged(added ? DeviceAdded : DeviceDeleted);
    // Connected after the announcement, so index changes during the refill go unreported.
    connectInformationCombo();
}

void CTrendSourceSelection::slotConnectionAddedDevice(QUuid connectionGuid, QUuid deviceGuid)
{
    // The device's GUID is not needed, as the list is rebuilt as a whole.
    Q_UNUSED(deviceGuid)
    refreshDeviceAddedOrDeleted(connectionGuid, true);
}

void CTrendSourceSelection::slotConnectionDeletedDevice(QUuid connectionGuid, QUuid deviceGuid)
{
    Q_UNUSED(deviceGuid)
    refreshDeviceAddedOrDeleted(connectionGuid, false);
}

void CTrendSourceSelection::slotConnectionChangedName(QUuid connectionGuid, QString name)
{
    // A new name can change the sort order too, so the whole connection list is refilled. The
    // virtual call reaches the subclass's handling.
    Q_UNUSED(name)
    slotConnectionSystemInitialized(connectionGuid);
}

// -------------------------------------------------------- directory changes

bool CTrendSourceSelection::currentSelectionConcerns(const QUuid &connectionGuid, const QList<int> &types) const
{
    // Lets a signal through only if the rows now on display could show the changed object. Rows of
    // another type need no update, because choosing that type rebuilds the list.
    return m_serverConnection->count() > 0 && m_typeOfInformation->count() > 0
        && this->connectionGuid() == connectionGuid && types.contains(codeType());
}

template <typename TAction>
void CTrendSourceSelection::withMirror(const QUuid &connectionGuid, const QList<int> &types, TAction action)
{
    // The cheap test on the boxes comes before the lock, so signals about other connections or
    // types do not touch the mirror.
    if (!currentSelectionConcerns(connectionGuid, types))
        return;
    CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return;
    // The lock is held until the action returns. Actions run at once and must not keep the system
    // pointer for later.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
    if (system)
        action(system);
}

void CTrendSourceSelection::slotConnectionAddedBrigade(QUuid connectionGuid, QUuid brigadeGuid,
                                                       QUuid subdivisionGuid)
{
    withMirror(connectionGuid, kStuffTypes, [&](COXTSystem *system) {
        COXTStuffHolder *root = system->stuffHolder();
        COXTSubdivision *subdivision = root ? root->findSubdivision(subdivisionGuid) : nullptr;
        COXTBrigade *brigade = subdivision ? subdivision->brigades().value(brigadeGuid, nullptr) : nullptr;
        // The null GUID selects rows that carry this code but have no subdivision stored; their
        // text can now be completed with the new brigade's name and subdivision.
        if (brigade)
            refreshItemsByCodes(system, KVT80CodeBrigade, {brigade->code()}, {QUuid()});
    });
}

void CTrendSourceSelection::slotConnectionRemovedBrigade(QUuid connectionGuid, QUuid brigadeGuid,
                                                         QUuid subdivisionGuid, QString brigadeCode)
{
    Q_UNUSED(brigadeGuid)
    withMirror(connectionGuid, kStuffTypes, [&](COXTSystem *system) {
        // The code comes with the signal, so nothing has to be looked up for the removed brigade.
        // The rows built with its subdivision are described anew from what the mirror holds now.
        refreshItemsByCodes(system, KVT80CodeBrigade, {brigadeCode}, {subdivisionGuid});
    });
}

void CTrendSourceSelection::slotConnectionAddedWork(QUuid connectionGuid, QUuid workGuid, QUuid subdivisionGuid)
{
    withMirror(connectionGuid, kWorkType, [&](COXTSystem *system) {
        COXTStuffHolder *root = system->stuffHolder();
        COXTSubdivision *subdivision = root ? root->findSubdivision(subdivisionGuid) : nullptr;
        COXTWork *work = subdivision ? subdivision->works().value(workGuid, nullptr) : nullptr;
        // The work's own subdivision is used here, not a null GUID: a work row stores the
        // subdivision of its brigade even while the work itself has no name.
        if (work)
            refreshItemsByCodes(system, KVT80CodeWork, {work->code()}, {subdivisionGuid});
    });
}

void CTrendSourceSelection::slotConnectionRemovedWork(QUuid connectionGuid, QUuid workGuid, QUuid subdivisionGuid,
                                                      QString workCode)
{
    Q_UNUSED(workGuid)
    withMirror(connectionGuid, kWorkType, [&](COXTSystem *system) {
        // As for a removed brigade, code and subdivision from the signal are enough to find the
        // rows.
        refreshItemsByCodes(system, KVT80CodeWork, {workCode}, {subdivisionGuid});
    });
}

void CTrendSourceSelection::slotConnectionRemovedSubdivision(QUuid connectionGuid, QUuid subdivisionGuid)
{
    // Goes by subdivision alone, since the names of the removed one may stand in rows with
    // different codes.
    withMirror(connectionGuid, kStuffTypes,
               [&](COXTSystem *system) { refreshItemsBySubdivision(system, subdivisionGuid); });
}

void CTrendSourceSelection::slotConnectionAddedField(QUuid connectionGuid, QUuid fieldGuid)
{
    withMirror(connectionGuid, kGeoTypes, [&](COXTSystem *system) {
        COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
        COXTField *field = geo ? geo->findField(fieldGuid) : nullptr;
        // Rows are matched by the field code alone, so those that list a cluster or well in this
        // field get the new name as well.
        if (field)
            refreshItemsByCodeMaps(system, {codeFilter(KVT80CodeField, field->code())});
    });
}

void CTrendSourceSelection::slotConnectionRemovedField(QUuid connectionGuid, QUuid fieldGuid, QString fieldCode)
{
    Q_UNUSED(fieldGuid)
    withMirror(connectionGuid, kGeoTypes, [&](COXTSystem *system) {
        refreshItemsByCodeMaps(system, {codeFilter(KVT80CodeField, fieldCode)});
    });
}

void CTrendSourceSelection::slotConnectionAddedCluster(QUuid connectionGuid, QUuid clusterGuid, QUuid fieldGuid)
{
    withMirror(connectionGuid, kGeoTypes, [&](COXTSystem *system) {
        COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
        COXTCluster *cluster = geo ? geo->findCluster(clusterGuid) : nullptr;
        // The field belongs to the filter because the same cluster code may occur in another
        // field, whose rows need no rebuild.
        if (cluster)
            refreshItemsByCodeMaps(system, makeClusterCodeCombinations(geo, cluster->code(), fieldGuid));
    });
}

void CTrendSourceSelection::slotConnectionRemovedCluster(QUuid connectionGuid, QUuid clusterGuid,
                                                         QString clusterCode, QUuid fieldGuid)
{
    Q_UNUSED(clusterGuid)
    withMirror(connectionGuid, kGeoTypes, [&](COXTSystem *system) {
        refreshItemsByCodeMaps(system,
                               makeClusterCodeCombinations(system->geoObjectsHolder(), clusterCode, fieldGuid));
    });
}

void CTrendSourceSelection::slotConnectionAddedWell(QUuid connectionGuid, QUuid wellGuid, QUuid parentGuid)
{
    Q_UNUSED(parentGuid)
    withMirror(connectionGuid, kGeoTypes, [&](COXTSystem *system) {
        COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
        QUuid fieldGuid;
        QUuid clusterGuid;
        // The lookup also delivers both parents, which is why parentGuid is not used. A parent
        // left null widens the filters to the codes for "no field" or "no cluster".
        COXTWell *well = geo ? geo->findWellAndParents(wellGuid, fieldGuid, clusterGuid) : nullptr;
        if (well)
            refreshItemsByCodeMaps(system, makeWellCodeCombinations(geo, well->code(), fieldGuid, clusterGuid));
    });
}

void CTrendSourceSelection::slotConnectionRemovedWell(QUuid connectionGuid, QUuid wellGuid, QString wellCode,
                                                      QUuid fieldGuid, QUuid clusterGuid)
{
    Q_UNUSED(wellGuid)
    withMirror(connectionGuid, kGeoTypes, [&](COXTSystem *system) {
        // For a removed well the signal brings the code and both parents, as the well can no
        // longer be asked for them.
        refreshItemsByCodeMaps(system, makeWellCodeCombinations(system->geoObjectsHolder(), wellCode, fieldGuid,
                                                                clusterGuid));
    });
}

void CTrendSourceSelection::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(
    QUuid connectionGuid, OXTCore::EKVT80CodeType codeType, QStringList oldCodesIndicatingAbsence)
{
    withMirror(connectionGuid, kGeoTypes, [&](COXTSystem *system) {
        COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
        if (!geo)
            return;
        QStringList codes;
        if (codeType == KVT80CodeField)
            codes = geo->codesIndicatingAbsenceOfField();
        else if (codeType == KVT80CodeCluster)
            codes = geo->codesIndicatingAbsenceOfCluster();
        else if (codeType == KVT80CodeWell)
            codes = geo->codesIndicatingAbsenceOfWell();
        // Both the new and the old absence codes matter: a code that joins the list and one that
        // leaves it can change how a row reads. With {0} before and {0, 99} now, the filters are
        // for 99 and 0, without a duplicate.
        for (const QString &old : qAsConst(oldCodesIndicatingAbsence)) {
            if (!codes.contains(old, Qt::CaseSensitive))
                codes.append(old);
        }
        QList<TMapKVT80CodeTypeString> filters;
        for (const QString &code : qAsConst(codes))
            filters.append(codeFilter(codeType, code));
        refreshItemsByCodeMaps(system, filters);
    });
}

// The GUID does not tell what kind of object changed, so it is tried as a field, then as a cluster
// with its field, then as a well with both parents. If none fits, no row is touched.
void CTrendSourceSelection::updateGeoObjectItems(COXTSystem *system, const QUuid &objectGuid, uint offset,
                                                 const QVariant &oldValue)
{
    COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    if (!geo)
        return;
    const QString oldCode = oldValue.toString();
    // The old value is a code only in this case; after a renaming it is the old name and must not
    // become a filter. On a code change, rows with the old code lose the object's name and rows
    // with the new code gain it, so both are rebuilt.
    const bool codeChanged = offset == COXTGeoObject::CodePropertyId;
    QList<TMapKVT80CodeTypeString> filters;
    if (COXTField *field = geo->findField(objectGuid)) {
        if (codeChanged)
            filters.append(codeFilter(KVT80CodeField, oldCode));
        filters.append(codeFilter(KVT80CodeField, field->code()));
    } else {
        QUuid fieldGuid;
        if (COXTCluster *cluster = geo->findClusterAndField(objectGuid, fieldGuid)) {
            if (codeChanged)
                filters += makeClusterCodeCombinations(geo, oldCode, fieldGuid);
            filters += makeClusterCodeCombinations(geo, cluster->code(), fieldGuid);
        } else {
            QUuid clusterGuid;
            COXTWell *well = geo->findWellAndParents(objectGuid, fieldGuid, clusterGuid);
            if (!well)
                return;
            if (codeChanged)
                filters += makeWellCodeCombinations(geo, oldCode, fieldGuid, clusterGuid);
            filters += makeWellCodeCombinations(geo, well->code(), fieldGuid, clusterGuid);
        }
    }
    refreshItemsByCodeMaps(system, filters);
}

void CTrendSourceSelection::updateBrigadeOrWorkItems(COXTSystem *system, const QUuid &objectGuid, bool work,
                                                     uint offset, const QVariant &additionalInfo,
                                                     const QVariant &oldValue)
{
    // The directory entry is reached through its subdivision, whose GUID must come in
    // additionalInfo; without it no row is updated.
    if (!additionalInfo.canConvert<QUuid>())
        return;
    const QUuid subdivisionGuid = additionalInfo.toUuid();
    COXTStuffHolder *root = system->stuffHolder();
    COXTSubdivision *subdivision = root ? root->findSubdivision(subdivisionGuid) : nullptr;
    if (!subdivision)
        return;
    QString code;
    if (work) {
        COXTWork *entry = subdivision->works().value(objectGuid, nullptr);
        if (!entry)
            return;
        code = entry->code();
    } else {
        COXTBrigade *entry = subdivision->brigades().value(objectGuid, nullptr);
        if (!entry)
            return;
        code = entry->code();
    }
    QStringList codes;
    QList<QUuid> subdivisions;
    // On a code change two pairs are needed. If a brigade of subdivision S goes from 5 to 7, the
    // rows with 5 in S lose it, and rows with 7 and no subdivision can now be resolved. For a work
    // both pairs use S, because its rows store the brigade's subdivision.
    if (offset == uint(work ? int(COXTWork::CodePropertyId) : int(COXTBrigade::CodePropertyId))) {
        codes << oldValue.toString() << code;
        subdivisions << subdivisionGuid << (work ? subdivisionGuid : QUuid());
    } else {
        // After a renaming, rows with the unchanged code in this subdivision get the new text.
        codes << code;
        subdivisions << subdivisionGuid;
    }
    refreshItemsByCodes(system, work ? KVT80CodeWork : KVT80CodeBrigade, codes, subdivisions);
}

void CTrendSourceSelection::slotConnectionChangedOXTObject(QUuid connectionGuid, QUuid oxtObjectGuid,
                                                           uint baseClassId, uint offset, QVariant additionalInfo,
                                                           QVariant oldValue)
{
    // The first switch decides without a lock which row kinds the changed property can affect.
    // Properties that no row shows leave the list empty, and the slot ends there.
    QList<int> types;
    switch (baseClassId) {
    case COXTGeoObject::ClassID:
        if (offset == COXTGeoObject::NamePropertyId || offset == COXTGeoObject::CodePropertyId)
            types = kGeoTypes;
        break;
    case COXTBrigade::ClassID:
        if (offset == COXTBrigade::NamePropertyId || offset == COXTBrigade::CodePropertyId)
            types = kStuffTypes;
        break;
    case COXTWork::ClassID:
        if (offset == COXTWork::NamePropertyId || offset == COXTWork::CodePropertyId)
            types = kWorkType;
        break;
    case COXTSubdivision::ClassID:
        if (offset == COXTSubdivision::NamePropertyId)
            types = kStuffTypes;
        break;
    // The rows are built from these codes: a brigade code matters to work rows too, a work code to
    // work rows alone, and the other three to the geo kinds.
    case COXTKVT80DeviceState::ClassID:
        if (offset == COXTKVT80DeviceState::BrigadeCodePropertyId)
            types = kStuffTypes;
        else if (offset == COXTKVT80DeviceState::WorkCodePropertyId)
            types = kWorkType;
        else if (offset == COXTKVT80DeviceState::FieldCodePropertyId || offset == COXTKVT80DeviceState::ClusterCodePropertyId || offset == COXTKVT80DeviceState::WellCodePropertyId)
            types = kGeoTypes;
        break;
    case COXTDevice::ClassID:
        // Brigade and work names are looked up starting from the device's subdivision, so moving
        // the device can change both kinds of row.
        if (offset == COXTDevice::SubDivisionGuidPropertyId)
            types = kStuffTypes;
        break;
    default:
        break;
    }
    if (types.isEmpty())
        return;
    // The second switch does the update under the lock and handles the same classes as the first.
    withMirror(connectionGuid, types, [&](COXTSystem *system) {
        switch (baseClassId) {
        case COXTGeoObject::ClassID:
            updateGeoObjectItems(system, oxtObjectGuid, offset, oldValue);
            break;
        case COXTBrigade::ClassID:
            updateBrigadeOrWorkItems(system, oxtObjectGuid, false, offset, additionalInfo, oldValue);
            break;
        case COXTWork::ClassID:
            updateBrigadeOrWorkItems(system, oxtObjectGuid, true, offset, additionalInfo, oldValue);
            break;
        case COXTSubdivision::ClassID:
            // The rows show the subdivision's name, so those that store its GUID are rebuilt.
            refreshItemsBySubdivision(system, oxtObjectGuid);
            break;
        case COXTKVT80DeviceState::ClassID:
            // For a state object the row is found through the device GUID in additionalInfo, since
            // rows store device GUIDs; a missing or null one is ignored.
            if (additionalInfo.canConvert<QUuid>() && !additionalInfo.toUuid().isNull())
                refreshDeviceItem(system, additionalInfo.toUuid());
            break;
        case COXTDevice::ClassID:
            refreshDeviceItem(system, oxtObjectGuid);
            break;
        default:
            break;
        }
    });
}

} // namespace OXTGui
