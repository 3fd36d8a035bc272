#pragma once

#include <QDateTime>
#include <QPointF>

#include "kvt80baseresponceanalyzer.h"

namespace OXTCore {

class CKernelTask;
class COXTKVT80DeviceState;
class COXTKVT80Model14ArchiveCluster;
class COXTKVT80Model14ArchiveState;
class COXTKVT80Model14Channel;
struct SModel14Record;

// Turns a model 14 kernel's answers into changes of the project tree; each
// changed value goes to the clients as a change record.
class CKVT80Model14ResponceAnalyzer : public CKVT80BaseResponceAnalyzer
{
    Q_OBJECT

public:
    using CKVT80BaseResponceAnalyzer::CKVT80BaseResponceAnalyzer;

    // A value word of the current values; false when the channel has no valid value.
    static bool decodeValueWord(quint32 word, double &value);
    // The clock answer (date word, seconds since midnight); invalid unless 5 bytes.
    static QDateTime decodeDeviceTime(const QByteArray &data);
    // The satellite position text as (longitude, latitude); false on a bad text.
    static bool decodePosition(const QByteArray &text, QPointF &location);

protected:
    void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce) override;

    // The archive answers (state, reference sector, sector data, reload).
    virtual void analyzeArchiveResponce(COXTDevice *device, QList<COXTMessage *> &messages,
                                        CKernelResponce *responce);

public:
    // Sector reads that failed their checksum this often are given up.
    static constexpr int MaxSectorReadFailures = 3;
    // The failed reads counted so far for a device's sector (kept in memory only).
    static int sectorReadFailures(const QUuid &deviceGuid, quint32 sector);
    static void clearSectorReadFailures();

    // Decodes the cluster's complete records from its cursor on into the
    // device's pending archive data (database and export copies).
    void analizeCluster(COXTDevice *device, COXTKVT80Model14ArchiveState *state,
                        COXTKVT80Model14ArchiveCluster *cluster);

    // Moves the cursor to the first record that passes its checksum within the
    // resynchronisation reach; false (cursor kept) when none is found yet.
    static bool resyncCursor(COXTKVT80Model14ArchiveCluster *cluster, quint32 sectorSize);
    static void passLostSector(COXTKVT80Model14ArchiveCluster *cluster, quint32 lostSector, quint32 sectorSize);

private:
    // Archive reading.
    void analyzeArchiveState(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeArchiveCrc(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeGetSector(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);
    void analyzeSectorData(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);
    void resetArchiveState(COXTKVT80Model14ArchiveState *state, QList<COXTMessage *> &messages);
    void sendReadedSectors(COXTKVT80Model14ArchiveState *state, QList<COXTMessage *> &messages);
    void makeReadPlan(COXTKVT80Model14ArchiveState *state, bool skipReaded);
    quint32 referenceSector(const COXTKVT80Model14ArchiveState *state) const;
    void sendReadPlan(COXTDevice *device, COXTKVT80Model14ArchiveState *state);
    bool acceptTailMove(COXTKVT80Model14ArchiveState *state, quint32 oldTail, QList<COXTMessage *> &messages);
    COXTKVT80Model14ArchiveCluster *clusterOfSector(COXTKVT80Model14ArchiveState *state, quint32 sector);
    void giveUpSector(COXTDevice *device, COXTKVT80Model14ArchiveState *state, quint32 sector);
    void writeInterviewLog(COXTDevice *device, const QString &text) const;
    // Archive decoding.
    // Parses the record and applies it; false when it cannot be parsed.
    bool decodeRecord(COXTDevice *device, COXTKVT80Model14ArchiveCluster *cluster, const QByteArray &record);
    void applyRecord(COXTDevice *device, COXTKVT80Model14ArchiveCluster *cluster, const SModel14Record &parsed);
    bool handOverReady(COXTDevice *device, COXTKVT80Model14ArchiveCluster *cluster, const QString &serialText);
    // Archive reload.
    void reloadStep(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &answer,
                    const CKernelTask *task);
    void recordClusterDate(COXTDevice *device, COXTKVT80Model14ArchiveState *state, const QByteArray &answer,
                           const CKernelTask *task);

    void updateChannelSettings(QList<COXTMessage *> &messages, COXTKVT80Model14Channel *channel,
                               const QByteArray &record);
    void analyzeSerialNumber(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeCodes(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeTime(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeChannelsSettings(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);
    void analyzeCurrentValues(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);
    void analyzeChannelsCount(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzePosition(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
};

} // namespace OXTCore
