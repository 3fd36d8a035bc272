/*
 * Keeps one display record per device of a system, found by the device's GUID, with its placement,
 * icon and chart layouts. synchronizeDevices matches the records to the server's devices: departed
 * ones are deleted first, then missing ones are created by addNewFrontDevice.
 * COXTFrontDeviceHolder answers lookups from an index and lets new entries wait before they join
 * its map, so the map has to be brought up to date before it is saved, rebuilt from or freed. For
 * saving, CStoredFrontDevices swaps in a map without the records that hold nothing but defaults.
 */
#include "frontsystem.h"

#include "chartdisplaystate.h"
#include "deviceicons.h"
#include "model/device.h"
#include "model/objectcreation.h"
#include "model/properties.h"
#include "model/system.h"

namespace OXTGui {

using namespace OXTCore;

namespace {

// Like newClassInfo, for the classes whose create is overloaded.
template <class C>
SClassInfo *newOverloadedClassInfo(const char *className)
{
    auto *info = new SClassInfo;
    info->classId = C::ClassID;
    info->baseClassId = C::BaseClassID;
    info->className = QString::fromLatin1(className);
    // create has a second overload taking a GUID, so the cast is needed to pick the one without
    // arguments.
    info->factory = static_cast<COXTObject *(*)()>(&C::create);
    return info;
}

} // namespace

// ---------------------------------------------------------- graphics state

void COXTBaseFrontGraphicsState::createClassInfo()
{
    using C = COXTBaseFrontGraphicsState;
    // The icon index of the device's type is not stored either; addMissingDevices sets it again on
    // the records it finds.
    SClassInfo *info = newClassInfo<C>("COXTBaseFrontGraphicsState");
    addProperty(info, "XSimpleType", 1, &C::m_xSimpleType, EChange::No);
    addProperty(info, "YSimpleType", 2, &C::m_ySimpleType, EChange::No);
    addProperty(info, "XCoordinateType", 3, &C::m_xCoordinateType, EChange::No);
    addProperty(info, "YCoordinateType", 4, &C::m_yCoordinateType, EChange::No);
    addProperty(info, "XGeoServiceType", 5, &C::m_xGeoServiceType, EChange::No);
    addProperty(info, "YGeoServiceType", 6, &C::m_yGeoServiceType, EChange::No);
    // The pending placement is not stored: a record read back starts placed.
    addProperty(info, "IconIndex", 8, &C::m_iconIndex, EChange::No);
    addProperty(info, "DeviceZValue", 9, &C::m_deviceZValue, EChange::No);
    addProperty(info, "ShowChannelsRow", 10, &C::m_showChannelsRow, EChange::No);
    addProperty(info, "ShowDeviceRow", 11, &C::m_showDeviceRow, EChange::No);
    registerClassInfo(info);
}

// While the placement is pending, the coordinates are not compared, as they do not yet express a
// choice. The icon counts as default only when the type's icon is known and equal: with type icon
// 2, a chosen 3 gives false. An unknown type icon gives false as well, so such a record is kept
// when saving.
bool COXTBaseFrontGraphicsState::holdsDefaults() const
{
    const bool placedAsNew = placementPending()
                             || (m_xSimpleType == DefaultXSimpleType && m_ySimpleType == DefaultYSimpleType
                                 && m_xCoordinateType == DefaultXCoordinateType
                                 && m_yCoordinateType == DefaultYCoordinateType
                                 && m_xGeoServiceType == DefaultXGeoServiceType
                                 && m_yGeoServiceType == DefaultYGeoServiceType);
    return placedAsNew && m_typeIconIndex != TypeIconUnknown && m_iconIndex == m_typeIconIndex
           && m_deviceZValue == DefaultDeviceZValue && !m_showChannelsRow && !m_showDeviceRow;
}

// ------------------------------------------------------------ front device

COXTFrontDevice::~COXTFrontDevice()
{
    deleteOwnedProperties(ClassID);
}

COXTFrontDevice *COXTFrontDevice::create(const QUuid &deviceGuid)
{
    // The display state of a device is found by the device's GUID, never by
    // its own objects': a project of tens of thousands of devices, or as many
    // added one after the other, drew a random GUID for each of their dozen
    // objects and registered it, half of the time of adding a device.
    const SUnregisteredCreationScope unregistered;
    // The scope object above lives until the return, so the graphics state and both holders with
    // their contents are created under it too. The caller owns the record until addFrontDevice
    // accepts it.
    auto *device = new COXTFrontDevice;
    device->m_oxtDeviceGuid = deviceGuid;
    device->m_graphicsState = new COXTBaseFrontGraphicsState;
    device->m_archiveChartStateHolder = COXTFrontDisplayArchiveChartStateHolder::createDefault();
    device->m_singleTrendsChartStateHolder = COXTFrontDisplaySingleTrendsChartStateHolder::createDefault();
    return device;
}

// Fills in only the parts a document did not supply. A holder that was read repairs its own
// contents in its own afterDeserialize.
void COXTFrontDevice::afterDeserialize()
{
    if (!m_graphicsState)
        m_graphicsState = new COXTBaseFrontGraphicsState;
    if (!m_archiveChartStateHolder)
        m_archiveChartStateHolder = COXTFrontDisplayArchiveChartStateHolder::createDefault();
    if (!m_singleTrendsChartStateHolder)
        m_singleTrendsChartStateHolder = COXTFrontDisplaySingleTrendsChartStateHolder::createDefault();
}

void COXTFrontDevice::setGraphicsState(COXTBaseFrontGraphicsState *state)
{
    replaceOwned(m_graphicsState, state);
}

void COXTFrontDevice::setDisplayArchiveChartStateHolder(COXTFrontDisplayArchiveChartStateHolder *holder)
{
    replaceOwned(m_archiveChartStateHolder, holder);
}

void COXTFrontDevice::setDisplaySingleTrendsChartStateHolder(COXTFrontDisplaySingleTrendsChartStateHolder *holder)
{
    replaceOwned(m_singleTrendsChartStateHolder, holder);
}

// Leans towards keeping a record: a missing graphics state counts as operator state, and so does a
// missing holder, because the isDefault functions answer false for null.
bool COXTFrontDevice::holdsOperatorState() const
{
    return !m_graphicsState || !m_graphicsState->holdsDefaults()
           || !isDefaultArchiveLayout(m_archiveChartStateHolder)
           || !isDefaultSingleTrendsLayout(m_singleTrendsChartStateHolder);
}

void COXTFrontDevice::createClassInfo()
{
    using C = COXTFrontDevice;
    SClassInfo *info = newOverloadedClassInfo<C>("COXTFrontDevice");
    addProperty(info, "GraphicsState", 1, &C::m_graphicsState, EChange::No);
    addProperty(info, "OxtDeviceGuid", 2, &C::m_oxtDeviceGuid, EChange::No);
    addProperty(info, "DisplayArchiveChartStateHolder", 3, &C::m_archiveChartStateHolder, EChange::No);
    addProperty(info, "DisplaySingleTrendsChartStateHolder", 4, &C::m_singleTrendsChartStateHolder, EChange::No);
    registerClassInfo(info);
}

// ----------------------------------------------------- front device holder

COXTFrontDeviceHolder::~COXTFrontDeviceHolder()
{
    // Records still waiting are known only to the index, not to the map that is the registered
    // property. They have to join the map first or they would not be freed.
    mapAdded();
    deleteOwnedProperties(ClassID);
}

// Rebuilds the index from the map when it is marked out of date; otherwise it costs nothing. It is
// const because lookups call it, and it changes only cached state.
void COXTFrontDeviceHolder::index() const
{
    if (m_indexed)
        return;
    // Has to come before the clear: for a waiting GUID the index holds the only pointer to its
    // record.
    mapAdded();
    m_index.clear();
    m_index.reserve(m_devices.size());
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
        m_index.insert(it.key(), it.value());
    m_indexed = true;
}

// Moves the waiting GUIDs into the map, taking each record from the index. The index must
// therefore still hold them when this runs. The list is emptied first, so a second call finds
// nothing to do.
void COXTFrontDeviceHolder::mapAdded() const
{
    if (m_added.isEmpty())
        return;
    const QVector<QUuid> added = std::move(m_added);
    m_added.clear();
    for (const QUuid &guid : added)
        m_devices.insert(guid, m_index.value(guid, nullptr));
}

COXTFrontDevice *COXTFrontDeviceHolder::find(const QUuid &guid) const
{
    index();
    return m_index.value(guid, nullptr);
}

// Keeps index and map in step without deleting a replaced record; that is up to the caller. A new
// GUID goes into the index and the waiting list. If A is inserted with r1 and then with r2 while
// still waiting, only the index changes, and mapAdded later puts r2 into the map. If A is already
// in the map, both places are updated.
void COXTFrontDeviceHolder::insert(const QUuid &guid, COXTFrontDevice *record)
{
    index();
    const auto held = m_index.find(guid);
    if (held == m_index.end()) {
        m_added.append(guid);
        m_index.insert(guid, record);
        return;
    }
    held.value() = record;
    // One of the map's own, or one waiting to join it with the index's record.
    const auto mapped = m_devices.find(guid);
    if (mapped != m_devices.end())
        mapped.value() = record;
}

// Only detaches the record. Waiting entries are mapped first: a GUID left in the waiting list but
// gone from the index would later join the map with a null record.
void COXTFrontDeviceHolder::remove(const QUuid &guid)
{
    mapAdded();
    m_devices.remove(guid);
    // An index that is out of date needs no change, as the next lookup rebuilds it from the map.
    if (m_indexed)
        m_index.remove(guid);
}

// The map alone is the stored property, so records still waiting would be missing from the file.
void COXTFrontDeviceHolder::beforeSerialize()
{
    mapAdded();
}

void COXTFrontDeviceHolder::createClassInfo()
{
    using C = COXTFrontDeviceHolder;
    SClassInfo *info = newClassInfo<C>("COXTFrontDeviceHolder");
    addProperty(info, "Devices", 1, &C::m_devices, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------ front system

COXTFrontSystem::~COXTFrontSystem()
{
    deleteOwnedProperties(ClassID);
}

COXTFrontSystem *COXTFrontSystem::create(const QUuid &systemGuid)
{
    auto *frontSystem = new COXTFrontSystem;
    frontSystem->m_oxtSystemGuid = systemGuid;
    frontSystem->m_frontDeviceHolder = new COXTFrontDeviceHolder;
    return frontSystem;
}

void COXTFrontSystem::afterDeserialize()
{
    if (!m_frontDeviceHolder)
        m_frontDeviceHolder = new COXTFrontDeviceHolder;
}

COXTFrontDevice *COXTFrontSystem::frontDevice(const QUuid &deviceGuid) const
{
    return m_frontDeviceHolder ? m_frontDeviceHolder->find(deviceGuid) : nullptr;
}

// Takes ownership when it returns true; on false the record still belongs to the caller. The key
// is the record's own device GUID, so that has to be set beforehand.
bool COXTFrontSystem::addFrontDevice(COXTFrontDevice *frontDevice)
{
    if (!m_frontDeviceHolder || !frontDevice)
        return false;
    const QUuid guid = frontDevice->oxtDeviceGuid();
    // The record replaced would otherwise have no owner left.
    COXTFrontDevice *previous = m_frontDeviceHolder->find(guid);
    // Adding the record already held must not delete it. After the delete, the insert at once
    // overwrites the old pointer without reading through it.
    if (previous != frontDevice)
        delete previous;
    m_frontDeviceHolder->insert(guid, frontDevice);
    return true;
}

// Detaches the record without deleting it. A caller that wants it freed has to fetch the pointer
// with frontDevice first.
void COXTFrontSystem::removeFrontDevice(const QUuid &deviceGuid)
{
    if (m_frontDeviceHolder)
        m_frontDeviceHolder->remove(deviceGuid);
}

COXTFrontDevice *COXTFrontSystem::addNewFrontDevice(const QUuid &deviceGuid, int deviceType)
{
    COXTFrontDevice *record = COXTFrontDevice::create(deviceGuid);
    // The chosen icon and the type's icon get the same value, also when it is -1 for a type
    // without a picture. With the pending placement this lets holdsDefaults see the record as
    // untouched until an operator changes something.
    const int icon = CDeviceIconsSingleton::instance()->iconIndex(deviceType);
    record->graphicsState()->setIconIndex(icon);
    record->graphicsState()->setTypeIconIndex(icon);
    record->graphicsState()->setPlacementPending(true);
    if (addFrontDevice(record))
        return record;
    delete record;
    return nullptr;
}

void COXTFrontSystem::synchronizeDevices(const COXTSystem *system)
{
    // The GUID test matters most: against another system's device list, the records here would
    // look departed and be deleted.
    if (!system || system->objectGuid() != m_oxtSystemGuid || !system->deviceHolder() || !m_frontDeviceHolder)
        return;
    const QMap<QUuid, COXTDevice *> &serverDevices = system->deviceHolder()->devices();
    removeDepartedDevices(serverDevices);
    addMissingDevices(serverDevices);
}

void COXTFrontSystem::removeDepartedDevices(const QMap<QUuid, COXTDevice *> &serverDevices)
{
    const QMap<QUuid, COXTFrontDevice *> &devices = qAsConst(*m_frontDeviceHolder).devices();
    // Removing changes the map being walked, so the entries are collected first and removed
    // afterwards. A record is matched by its own device GUID but removed by its map key, since the
    // two may differ.
    QList<QPair<QUuid, COXTFrontDevice *>> departed;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        COXTFrontDevice *record = it.value();
        if (record && !serverDevices.value(record->oxtDeviceGuid(), nullptr))
            departed.append({it.key(), record});
    }
    for (const auto &entry : qAsConst(departed)) {
        m_frontDeviceHolder->remove(entry.first);
        delete entry.second;
    }
}

void COXTFrontSystem::addMissingDevices(const QMap<QUuid, COXTDevice *> &serverDevices)
{
    // A record already present keeps the operator's icon; only the type's icon is refreshed.
    // Without that, a record just read would lack the value holdsDefaults compares with.
    for (const COXTDevice *device : serverDevices) {
        if (!device)
            continue;
        const COXTFrontDevice *record = frontDevice(device->objectGuid());
        if (!record)
            addNewFrontDevice(device->objectGuid(), device->deviceType());
        else if (record->graphicsState())
            record->graphicsState()->setTypeIconIndex(CDeviceIconsSingleton::instance()->iconIndex(device->deviceType()));
    }
}

// For the lifetime of this object the holder's map has just the records worth storing. Those left
// out hold defaults only and can be made again by synchronizeDevices. A record filed under a GUID
// other than its own is kept even with defaults. No device should be added or removed until the
// destructor has run.
CStoredFrontDevices::CStoredFrontDevices(const COXTFrontSystem *frontSystem)
    : m_holder(frontSystem ? frontSystem->frontDeviceHolder() : nullptr)
{
    if (!m_holder)
        return;
    QMap<QUuid, COXTFrontDevice *> stored;
    const QMap<QUuid, COXTFrontDevice *> &all = qAsConst(*m_holder).devices();
    // The walk gives the keys in ascending order, so the end position passed to insert is the
    // right place each time and saves a search.
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const COXTFrontDevice *record = it.value();
        // A null entry is left out by the reader anyway.
        if (record && (record->oxtDeviceGuid() != it.key() || record->holdsOperatorState()))
            stored.insert(stored.cend(), it.key(), it.value());
    }
    // The full map is set aside in m_all, then the filtered one takes its place. Only the maps
    // change hands; the records stay where they are and are not copied.
    m_all.swap(m_holder->devices());
    m_holder->devices().swap(stored);
}

CStoredFrontDevices::~CStoredFrontDevices()
{
    // Puts the full map back. The filtered one goes away with this object, which frees no record,
    // as the map holds plain pointers. Entries put into the holder's map in the meantime would be
    // lost with it.
    if (m_holder)
        m_holder->devices().swap(m_all);
}

void COXTFrontSystem::setFrontDeviceHolder(COXTFrontDeviceHolder *holder)
{
    replaceOwned(m_frontDeviceHolder, holder);
}

void COXTFrontSystem::createClassInfo()
{
    using C = COXTFrontSystem;
    // The overloaded form is needed here as well, because create also exists with a system GUID.
    SClassInfo *info = newOverloadedClassInfo<C>("COXTFrontSystem");
    addProperty(info, "FrontDeviceHolder", 1, &C::m_frontDeviceHolder, EChange::No);
    addProperty(info, "OXTSystemGuid", 2, &C::m_oxtSystemGuid, EChange::No);
    addProperty(info, "ZoomSimpleGraphics", 3, &C::m_zoomSimpleGraphics, EChange::No);
    addProperty(info, "ZoomCoordinateGraphics", 4, &C::m_zoomCoordinateGraphics, EChange::No);
    addProperty(info, "ZoomGeoServiceGraphics", 5, &C::m_zoomGeoServiceGraphics, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTBaseFrontGraphicsState)
OXT_REGISTER_CLASS(COXTFrontDevice)
OXT_REGISTER_CLASS(COXTFrontDeviceHolder)
OXT_REGISTER_CLASS(COXTFrontSystem)

} // namespace OXTGui
