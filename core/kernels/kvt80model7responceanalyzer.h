#pragma once

#include "kvt80baseresponceanalyzer.h"
#include "kvt80model7decoder.h"

namespace OXTCore {

class COXTChannelHolder;
class COXTKVT80ArchiveData;
class COXTKVT80Model7ArchiveState;

// Interprets the answers of a model 7 kernel: identity, codes, clock,
// channels and values, and the archive ring read as a chain of short kernels.
class CKVT80Model7ResponceAnalyzer : public CKVT80BaseResponceAnalyzer
{
    Q_OBJECT

public:
    explicit CKVT80Model7ResponceAnalyzer(const QUuid &deviceGuid, QObject *parent = nullptr);

    // Reads of a format 2 sector that may fail before it is given up as lost.
    static constexpr int MaxFailedSectorReads = 3;

protected:
    void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce) override;

    // The archive state kept for the device in the service, if it is a model 7 one.
    static COXTKVT80Model7ArchiveState *fullArchiveState(COXTDevice *device);
    // Change record of a property of the archive state.
    void addStateChange(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state, int classId,
                        int propertyId, const QVariant &value);
    void reportReadMap(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state);
    void markSectorRead(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state, quint32 sector);
    SKVT80Model7HandOver handOver(COXTDevice *device) const;

private:
    void analyzeSerialNumber(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeCodes(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeDeviceTime(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeSummerTime(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeChannelTable(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeChannelWords(COXTDevice *device, QList<COXTMessage *> &messages, int taskType,
                             const QByteArray &data);
    void analyzeCurrentValues(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);

    void analyzeArchiveState(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeCrcCheck(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeSector(COXTDevice *device, QList<COXTMessage *> &messages, const CKernelResponce *responce);
    void analyzeBlock(COXTDevice *device, QList<COXTMessage *> &messages, const CKernelResponce *responce);
    void analyzeReload(COXTDevice *device, QList<COXTMessage *> &messages, quint32 probed, const QByteArray &data);

    void startNewPass(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state);
    void raiseArchiveIndex(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state);
    void planReads(COXTKVT80Model7ArchiveState *state, bool ignoreReadMap);
    void sendPlan(COXTDevice *device, COXTKVT80Model7ArchiveState *state);
    void requestSectorRead(COXTKVT80Model7ArchiveState *state, quint32 sector);
    static quint32 previousSector(const COXTKVT80Model7ArchiveState *state, quint32 sector);
    bool decodeBlock(COXTDevice *device, COXTKVT80Model7ArchiveState *state, quint32 sector, const QByteArray &data);
    void sectorReadFailed(COXTDevice *device, QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state,
                          quint32 sector);
};

} // namespace OXTCore
