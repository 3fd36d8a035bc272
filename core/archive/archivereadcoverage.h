#pragma once

#include <memory>

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVector>

namespace OXTCore {

class COXTBaseArchiveState;
class COXTKVT80BaseArchiveState;

// Where the reading of each instrument's archive stood in a saved
// configuration, by serial number: which of its records a service started
// from that configuration would decode again. A record is named as the
// archive data keys its block: the read pass of its stream, and its sector
// and byte offset in the flash. A device that has not learnt its
// instrument's serial number yet is known by its GUID: a start learns it
// again and goes on from its own read state, whichever instrument it finds.
class CArchiveReadCoverage
{
public:
    // A device of the configuration with its full read state (null when it
    // has none); called under the project's lock.
    void addDevice(const QString &serialText, const COXTBaseArchiveState *state);
    // An instrument's device whose serial number it has not learnt yet
    // (zeros), with its full read state (null when it has none).
    void addUnidentifiedDevice(const QUuid &device, const COXTBaseArchiveState *state);
    // True when no start from the configuration decodes the record again:
    // its place has been decoded in its pass, or its pass is over, or no
    // device of the configuration may read that instrument. readBy are the
    // devices that read it: one of them with zeros for a serial number in
    // the configuration (it learnt the number after that save, and a crash
    // lost it) learns it again and reads the record again unless its own
    // state has it read. A null GUID is a reader not known: then any device
    // with zeros may read an instrument no device of the configuration names.
    bool covers(const QString &serialText, const QSet<QUuid> &readBy, qint32 stream, quint64 block) const;
    int deviceCount() const { return m_positions.size() + m_unidentified.size(); }

private:
    struct SPosition
    {
        // The state's pass, ring and read sectors (no clusters or sectors);
        // null for a device that will read its archive from the start.
        std::shared_ptr<const COXTKVT80BaseArchiveState> state;
        // A device type that reads no archive.
        bool readsNothing = false;
        // Sectors per unit of decoding: a model 14 cluster, a model 7 sector.
        quint32 unitSectors = 1;
        // Units being decoded: their first sector -> (pass, the block where
        // decoding stands).
        QHash<quint32, QPair<quint32, quint64>> cursors;
    };

    static SPosition positionOf(const COXTBaseArchiveState *state);
    static bool positionCovers(const SPosition &position, quint32 pass, quint64 block);

    QHash<QString, QVector<SPosition>> m_positions;
    QHash<QUuid, SPosition> m_unidentified;
};

} // namespace OXTCore
