#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariant>

class QStandardItem;

namespace OXTCore {
class COXTBaseArchiveState;
class COXTChannelHolder;
class COXTDevice;
class COXTGeoObjectsHolder;
class COXTKVT80DeviceState;
class COXTStuffHolder;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

class COXTFrontDevice;

// What one cell of the devices table shows: its HTML or plain text, its tool
// tip and its sort key. The row builder and the live updates both take their
// cells from the functions below, so an updated cell sorts as a built one.
struct SDeviceCell
{
    QString text;
    QString toolTip;
    QVariant sortKey;

    void applyTo(QStandardItem *item) const;
};

namespace DeviceRowCells {

// The serial number's 16 upper-case hex digits, Serial word first.
QString serialText(const OXTCore::COXTKVT80DeviceState *state);
// A blank and the serial text: what makes the sort keys of equal cells of
// different devices differ.
QString sortSuffix(const OXTCore::COXTKVT80DeviceState *state);
// The key of every text cell of a device row.
inline QVariant sortKey(const QString &text, const QString &suffix) { return text + suffix; }
// "Not active", "Not have", "Bad" or "Have", translated.
QString interviewStatus(const OXTCore::COXTDevice *device);
QString haveText(bool have);

SDeviceCell connectionCell(const QString &connectionName, const QString &suffix);
// The brigade cell; found tells whether the brigade is in the directory and
// brigadeSubdivision is the GUID of the subdivision holding it.
SDeviceCell brigadeCell(const OXTCore::COXTDevice *device, const OXTCore::COXTKVT80DeviceState *state,
                        const OXTCore::COXTSubdivision *subdivision, const OXTCore::COXTStuffHolder *stuff,
                        const QFont &font);
// The work name and its found flag as the work cell shows them.
QString workName(const OXTCore::COXTKVT80DeviceState *state, const OXTCore::COXTSubdivision *subdivision,
                 bool &found);
SDeviceCell workCell(const OXTCore::COXTKVT80DeviceState *state, const OXTCore::COXTSubdivision *subdivision,
                     const QString &suffix);
// Field, cluster and well.
void geoCells(const OXTCore::COXTKVT80DeviceState *state, const OXTCore::COXTGeoObjectsHolder *geo,
              const QString &suffix, SDeviceCell cells[3]);
// Null without a KVT-80 archive state.
bool archiveCell(const OXTCore::COXTBaseArchiveState *archive, const QFont &font, const QString &suffix,
                 SDeviceCell &cell);
SDeviceCell deviceCell(const OXTCore::COXTDevice *device, const OXTCore::COXTKVT80DeviceState *state,
                       const COXTFrontDevice *frontDevice, const QFont &font);
// Its tool tip is left empty: the row's Signaling item makes it when shown.
SDeviceCell signalingCell(int state, const QString &suffix);
SDeviceCell gpsCell(bool haveGps, const QString &suffix);
SDeviceCell videoCell(bool haveVideo, const QString &suffix);
SDeviceCell interviewCell(const OXTCore::COXTDevice *device, const QString &suffix);

// Video surveillance units: the host of their connection and their cameras.
QString videoUnitHost(const OXTCore::COXTDevice *device);
QStringList videoUnitCameras(const OXTCore::COXTDevice *device);
SDeviceCell videoUnitBrigadeCell(const OXTCore::COXTDevice *device, const QFont &font);
SDeviceCell videoUnitDeviceCell(const OXTCore::COXTDevice *device, const QFont &font);
SDeviceCell videoUnitInterviewCell(const OXTCore::COXTDevice *device);

// Everything the row of a KVT-80 device shows, read from the mirror.
struct SDeviceRow
{
    const OXTCore::COXTKVT80DeviceState *state = nullptr;
    const OXTCore::COXTChannelHolder *channels = nullptr;
    QString suffix;
    int signaling = 0;
    SDeviceCell connection;
    SDeviceCell brigade;
    SDeviceCell geo[3];
    SDeviceCell work;
    SDeviceCell archive;
    SDeviceCell device;
    SDeviceCell signalingCell;
    SDeviceCell gps;
    SDeviceCell video;
    SDeviceCell interview;
};

// False for a device that lacks a part its row shows (its subdivision, its
// states, interview, channels or serial number, its front state): the mirror
// may hold what a service of another build sent, and such a device gets no
// row. False too for a hidden device unless showHidden.
bool readDeviceRow(const OXTCore::COXTDevice *device, const COXTFrontDevice *frontDevice,
                   const OXTCore::COXTStuffHolder *stuff, const OXTCore::COXTGeoObjectsHolder *geo,
                   const QString &connectionName, const QFont &font, bool showHidden, SDeviceRow &row);

} // namespace DeviceRowCells

} // namespace OXTGui
