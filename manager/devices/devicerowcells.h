#pragma once

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "devices/htmlstringfabric.h"
#include "widgets/channelsitemdelegate.h"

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
// tip and its sort key, and for the rich cells that tell a device apart the
// runs of their text (kept under CellRunsRole). The row builder and the live
// updates both take their cells from the functions below, so an updated cell
// sorts as a built one.
struct SDeviceCell
{
    QString text;
    QString toolTip;
    QVariant sortKey;
    HTMLStringFabric::SHtmlCellRuns runs;

    void applyTo(QStandardItem *item) const;
};

namespace DeviceRowCells {

// A cell's runs of text (an HTMLStringFabric::SHtmlCellRuns), when it has them.
constexpr int CellRunsRole = Qt::UserRole + 7;

// The cells that many devices of one listing share (an archive's load, a
// brigade, a place's tool tip, the icon cells), made once for each distinct
// state among the listing's rows and shared by the rows that show it: making
// them again for each of tens of thousands of rows was half of a listing's
// time, and each row held its own copy. One listing's, or one burst of
// devices added one at a time, only: the font and the translations it was
// made with hold still meanwhile (the translations are installed once, at
// the start; the devices tab makes a burst's anew when the view's font
// changes).
class CListingCells
{
public:
    struct SKey
    {
        int kind = 0;
        QString first;
        QString second;
        // Numbers by their bits: -0 and 0 print differently.
        quint64 x = 0;
        quint64 y = 0;
        int flags = 0;

        bool operator==(const SKey &other) const
        {
            return kind == other.kind && flags == other.flags && x == other.x && y == other.y
                   && first == other.first && second == other.second;
        }
    };

    // The text and tool tip shown for key (no sort key), made by make the
    // first time it is asked.
    template <typename Make>
    SDeviceCell cell(const SKey &key, Make make)
    {
        const auto known = m_cells.constFind(key);
        if (known != m_cells.constEnd())
            return *known;
        // Bounded all the same: past it each state is made afresh.
        if (m_cells.size() >= kMaxCells)
            return make();
        return *m_cells.insert(key, make());
    }
    int size() const { return m_cells.size(); }

private:
    static constexpr int kMaxCells = 16384;
    QHash<SKey, SDeviceCell> m_cells;
};

inline uint qHash(const CListingCells::SKey &key, uint seed = 0)
{
    return ::qHash(key.first, seed) ^ ::qHash(key.second, seed) ^ ::qHash(key.x, seed) ^ ::qHash(key.y, seed * 31)
           ^ uint(key.kind * 7919 + key.flags);
}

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

SDeviceCell connectionCell(const QString &connectionName, const QString &suffix, CListingCells *shared = nullptr);
// The brigade cell; found tells whether the brigade is in the directory and
// brigadeSubdivision is the GUID of the subdivision holding it.
SDeviceCell brigadeCell(const OXTCore::COXTDevice *device, const OXTCore::COXTKVT80DeviceState *state,
                        const OXTCore::COXTSubdivision *subdivision, const OXTCore::COXTStuffHolder *stuff,
                        const QFont &font, CListingCells *shared = nullptr);
// The work name and its found flag as the work cell shows them.
QString workName(const OXTCore::COXTKVT80DeviceState *state, const OXTCore::COXTSubdivision *subdivision,
                 bool &found);
SDeviceCell workCell(const OXTCore::COXTKVT80DeviceState *state, const OXTCore::COXTSubdivision *subdivision,
                     const QString &suffix, CListingCells *shared = nullptr);
// Field, cluster and well.
void geoCells(const OXTCore::COXTKVT80DeviceState *state, const OXTCore::COXTGeoObjectsHolder *geo,
              const QString &suffix, SDeviceCell cells[3], CListingCells *shared = nullptr);
// False without a KVT-80 archive state. With shared, a state already met in
// the listing takes its text and tool tip from there.
bool archiveCell(const OXTCore::COXTBaseArchiveState *archive, const QFont &font, const QString &suffix,
                 SDeviceCell &cell, CListingCells *shared = nullptr);
// What a device cell shows, kept so that a listing's rows make its HTML
// when it is first drawn or measured and its tool tip when it is shown:
// each device's own made at the listing was a good part of its time.
struct SDeviceCellParts
{
    bool deferred = false;
    bool numbered = false;
    int iconIndex = -1;
    QString type;
    QString version;
    QString name;
    QString serial;
    QString time;
    QString number;
    QDateTime added;
    QFont font;

    QString html() const;
    QString toolTip() const;
    HTMLStringFabric::SHtmlCellRuns runs() const;
};

// With deferred, the cell's text and tool tip are left empty and what they
// show is written there instead (the sort key is the cell's).
SDeviceCell deviceCell(const OXTCore::COXTDevice *device, const OXTCore::COXTKVT80DeviceState *state,
                       const COXTFrontDevice *frontDevice, const QFont &font, SDeviceCellParts *deferred = nullptr);
SDeviceCell signalingCell(int state, const QString &suffix, CListingCells *shared = nullptr);
SDeviceCell gpsCell(bool haveGps, const QString &suffix, CListingCells *shared = nullptr);
SDeviceCell videoCell(bool haveVideo, const QString &suffix, CListingCells *shared = nullptr);
SDeviceCell interviewCell(const OXTCore::COXTDevice *device, const QString &suffix, CListingCells *shared = nullptr);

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
    // The channels row's records, made with the signalling state.
    CChannelsItemDelegate::SChannelInfoList channelList;
    QString suffix;
    int signaling = 0;
    SDeviceCell connection;
    SDeviceCell brigade;
    SDeviceCell geo[3];
    SDeviceCell work;
    SDeviceCell archive;
    SDeviceCell device;
    // A listing's device cell, made when drawn or shown.
    SDeviceCellParts deviceParts;
    SDeviceCell signalingCell;
    SDeviceCell gps;
    SDeviceCell video;
    SDeviceCell interview;
};

// False for a device that lacks a part its row shows (its subdivision, its
// states, interview, channels or serial number, its front state): the mirror
// may hold what a service of another build sent, and such a device gets no
// row. False too for a hidden device unless showHidden. A listing passes its
// shared cells: the row's cells are the same texts either way.
bool readDeviceRow(const OXTCore::COXTDevice *device, const COXTFrontDevice *frontDevice,
                   const OXTCore::COXTStuffHolder *stuff, const OXTCore::COXTGeoObjectsHolder *geo,
                   const QString &connectionName, const QFont &font, bool showHidden, SDeviceRow &row,
                   CListingCells *shared = nullptr);

} // namespace DeviceRowCells

} // namespace OXTGui
