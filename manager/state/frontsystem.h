#pragma once

// The manager's own display state of one server system, never seen by the
// service: where each device is drawn on the three maps, its icon, its rows in
// the devices table and its chart layouts. GUI thread only.

#include <QHash>
#include <QMap>
#include <QUuid>

#include "model/object.h"

namespace OXTCore {
class COXTDevice;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {
class COXTFrontDisplayArchiveChartStateHolder;
class COXTFrontDisplaySingleTrendsChartStateHolder;

// A device's map placement (at the zooms stored in its front system), icon
// and table row flags.
class COXTBaseFrontGraphicsState : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTBaseFrontGraphicsState, 33, 1)

public:
    double xSimpleType() const { return m_xSimpleType; }
    void setXSimpleType(double x) { m_xSimpleType = x; }
    double ySimpleType() const { return m_ySimpleType; }
    void setYSimpleType(double y) { m_ySimpleType = y; }
    double xCoordinateType() const { return m_xCoordinateType; }
    void setXCoordinateType(double x) { m_xCoordinateType = x; }
    double yCoordinateType() const { return m_yCoordinateType; }
    void setYCoordinateType(double y) { m_yCoordinateType = y; }
    double xGeoServiceType() const { return m_xGeoServiceType; }
    void setXGeoServiceType(double x) { m_xGeoServiceType = x; }
    double yGeoServiceType() const { return m_yGeoServiceType; }
    void setYGeoServiceType(double y) { m_yGeoServiceType = y; }

    // Set for a record made for a newly seen device until the map view has
    // placed it; never stored, so a record read from a file has it cleared.
    bool placementPending() const { return m_placementPending != 0; }
    void setPlacementPending(bool pending) { m_placementPending = pending ? 1 : 0; }

    int iconIndex() const { return m_iconIndex; }
    void setIconIndex(int index) { m_iconIndex = index; }
    // The icon the device's type gives it, when known (never stored): a
    // record showing that one holds no icon of the operator's choice.
    enum : int { TypeIconUnknown = -2 };
    int typeIconIndex() const { return m_typeIconIndex; }
    void setTypeIconIndex(int index) { m_typeIconIndex = index; }

    // Nothing differs from what a new record of its device holds: the
    // defaults, the type's icon, and positions still to be given by the map
    // (or the defaults).
    bool holdsDefaults() const;
    double deviceZValue() const { return m_deviceZValue; }
    void setDeviceZValue(double z) { m_deviceZValue = z; }
    bool showChannelsRow() const { return m_showChannelsRow; }
    void setShowChannelsRow(bool show) { m_showChannelsRow = show; }
    bool showDeviceRow() const { return m_showDeviceRow; }
    void setShowDeviceRow(bool show) { m_showDeviceRow = show; }

private:
    static constexpr double DefaultXSimpleType = 150.0;
    static constexpr double DefaultYSimpleType = 150.0;
    static constexpr double DefaultXCoordinateType = 180.0;
    static constexpr double DefaultYCoordinateType = 85.0;
    static constexpr double DefaultXGeoServiceType = 128.0;
    static constexpr double DefaultYGeoServiceType = 128.0;
    static constexpr double DefaultDeviceZValue = 3000.0;

    double m_xSimpleType = DefaultXSimpleType;
    double m_ySimpleType = DefaultYSimpleType;
    double m_xCoordinateType = DefaultXCoordinateType;
    double m_yCoordinateType = DefaultYCoordinateType;
    double m_xGeoServiceType = DefaultXGeoServiceType;
    double m_yGeoServiceType = DefaultYGeoServiceType;
    quint8 m_placementPending = 0;
    qint32 m_iconIndex = -1;
    qint32 m_typeIconIndex = TypeIconUnknown;
    double m_deviceZValue = DefaultDeviceZValue;
    bool m_showChannelsRow = false;
    bool m_showDeviceRow = false;
};

// The display record of one server device.
class COXTFrontDevice : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTFrontDevice, 32, 1)

public:
    ~COXTFrontDevice() override;

    // A record for that device with a default graphics state and default
    // chart state holders; the caller owns it.
    static COXTFrontDevice *create(const QUuid &deviceGuid);

    // Gives a record read from a file whatever sub-object it lacks.
    void afterDeserialize() override;

    QUuid oxtDeviceGuid() const { return m_oxtDeviceGuid; }
    void setOxtDeviceGuid(const QUuid &guid) { m_oxtDeviceGuid = guid; }

    // The setters take ownership and delete what was held before.
    COXTBaseFrontGraphicsState *graphicsState() const { return m_graphicsState; }
    void setGraphicsState(COXTBaseFrontGraphicsState *state);
    COXTFrontDisplayArchiveChartStateHolder *displayArchiveChartStateHolder() const { return m_archiveChartStateHolder; }
    void setDisplayArchiveChartStateHolder(COXTFrontDisplayArchiveChartStateHolder *holder);
    COXTFrontDisplaySingleTrendsChartStateHolder *displaySingleTrendsChartStateHolder() const
    {
        return m_singleTrendsChartStateHolder;
    }
    void setDisplaySingleTrendsChartStateHolder(COXTFrontDisplaySingleTrendsChartStateHolder *holder);

    // Holds something an operator set (a place, an icon, a row flag, a chart
    // layout): a record without is made again, the same, at the next load,
    // and its file need not keep it.
    bool holdsOperatorState() const;

private:
    COXTBaseFrontGraphicsState *m_graphicsState = nullptr;
    QUuid m_oxtDeviceGuid;
    COXTFrontDisplayArchiveChartStateHolder *m_archiveChartStateHolder = nullptr;
    COXTFrontDisplaySingleTrendsChartStateHolder *m_singleTrendsChartStateHolder = nullptr;
};

// The device records of one front system, keyed by the server device's GUID.
class COXTFrontDeviceHolder : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTFrontDeviceHolder, 31, 1)

public:
    ~COXTFrontDeviceHolder() override;

    // An entry may be null after reading a damaged file. The map taken to be
    // changed has the look-up index made again at the next find().
    QMap<QUuid, COXTFrontDevice *> &devices()
    {
        mapAdded();
        m_indexed = false;
        return m_devices;
    }
    const QMap<QUuid, COXTFrontDevice *> &devices() const
    {
        mapAdded();
        return m_devices;
    }

    // The record held under that GUID, or null. A look-up in the map of a
    // large site compared a GUID a dozen times and more, each time through
    // QUuid's own ordering: a tenth of the devices tab's time in a burst.
    COXTFrontDevice *find(const QUuid &guid) const;
    // Both keep the index in step. A record of a GUID the holder has no
    // record of joins the map when the map is next asked for (or written):
    // put in at once, each of a burst of new devices was a walk down the map
    // of every device of the site.
    void insert(const QUuid &guid, COXTFrontDevice *record);
    void remove(const QUuid &guid);

    void beforeSerialize() override;

private:
    void index() const;
    void mapAdded() const;

    mutable QMap<QUuid, COXTFrontDevice *> m_devices;
    // The records by their GUID, made from the map when first asked after
    // it was read or taken to be changed.
    mutable QHash<QUuid, COXTFrontDevice *> m_index;
    mutable bool m_indexed = false;
    // In the index, not yet in the map: GUIDs the map does not hold, each
    // once.
    mutable QVector<QUuid> m_added;
};

// The root of the display state of one server system.
class COXTFrontSystem : public OXTCore::COXTObject
{
    OXT_OBJECT(COXTFrontSystem, 30, 1)

public:
    ~COXTFrontSystem() override;

    // A new front system for that server system: an empty device holder and
    // the three zooms 0; the caller owns it.
    static COXTFrontSystem *create(const QUuid &systemGuid);

    // Gives a front system read from a file its holder when it lacks one.
    void afterDeserialize() override;

    // The record of that device, or null (no holder, no entry, null entry).
    COXTFrontDevice *frontDevice(const QUuid &deviceGuid) const;
    // Takes ownership under the record's OxtDeviceGuid and returns true; a
    // different record held under that GUID is deleted. Without a holder it
    // returns false and the caller keeps the record.
    bool addFrontDevice(COXTFrontDevice *frontDevice);
    // Removes the entry without deleting the record: the caller fetched it
    // with frontDevice and deletes it. Nothing happens without a holder.
    void removeFrontDevice(const QUuid &deviceGuid);
    // Adds the record of a device seen for the first time: that type's icon
    // and a pending placement, so the map view places it. Null, with nothing
    // added, without a holder.
    COXTFrontDevice *addNewFrontDevice(const QUuid &deviceGuid, int deviceType);
    // Brings the records into line with the devices of that server system:
    // records of departed devices are deleted, new devices get a record with
    // their type's icon and a pending placement. Nothing happens for another
    // system, or without either device holder.
    void synchronizeDevices(const OXTCore::COXTSystem *system);

    QUuid oxtSystemGuid() const { return m_oxtSystemGuid; }
    void setOxtSystemGuid(const QUuid &guid) { m_oxtSystemGuid = guid; }
    // Takes ownership and deletes the holder held before.
    COXTFrontDeviceHolder *frontDeviceHolder() const { return m_frontDeviceHolder; }
    void setFrontDeviceHolder(COXTFrontDeviceHolder *holder);

    quint8 zoomSimpleGraphics() const { return m_zoomSimpleGraphics; }
    void setZoomSimpleGraphics(quint8 zoom) { m_zoomSimpleGraphics = zoom; }
    quint8 zoomCoordinateGraphics() const { return m_zoomCoordinateGraphics; }
    void setZoomCoordinateGraphics(quint8 zoom) { m_zoomCoordinateGraphics = zoom; }
    quint8 zoomGeoServiceGraphics() const { return m_zoomGeoServiceGraphics; }
    void setZoomGeoServiceGraphics(quint8 zoom) { m_zoomGeoServiceGraphics = zoom; }

private:
    void removeDepartedDevices(const QMap<QUuid, OXTCore::COXTDevice *> &serverDevices);
    void addMissingDevices(const QMap<QUuid, OXTCore::COXTDevice *> &serverDevices);

    COXTFrontDeviceHolder *m_frontDeviceHolder = nullptr;
    QUuid m_oxtSystemGuid;
    quint8 m_zoomSimpleGraphics = 0;
    quint8 m_zoomCoordinateGraphics = 0;
    quint8 m_zoomGeoServiceGraphics = 0;
};

// While it lives, the front system's holder lists only the records that
// hold something an operator set, as its file keeps them (see
// COXTFrontDevice::holdsOperatorState); the others are back when it goes.
// The file of 100 000 devices no operator had touched was 286 MB. For the
// thread that owns the front system, which does nothing else meanwhile.
class CStoredFrontDevices
{
public:
    explicit CStoredFrontDevices(const COXTFrontSystem *frontSystem);
    ~CStoredFrontDevices();
    CStoredFrontDevices(const CStoredFrontDevices &) = delete;
    CStoredFrontDevices &operator=(const CStoredFrontDevices &) = delete;

private:
    COXTFrontDeviceHolder *m_holder = nullptr;
    QMap<QUuid, COXTFrontDevice *> m_all;
};

} // namespace OXTGui
