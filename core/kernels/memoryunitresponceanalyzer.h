#pragma once

#include "kvt80baseresponceanalyzer.h"

namespace OXTCore {

class COXTKVT80Model7ArchiveState;

// The portable memory unit's analysis: its version, the bounds of its filled
// sectors with the read plan, the sectors with their model 7 records, and the
// clearing of its memory.
class COXTPortableMemoryUnitResponceAnalyzer : public CKVT80BaseResponceAnalyzer
{
    Q_OBJECT

public:
    using CKVT80BaseResponceAnalyzer::CKVT80BaseResponceAnalyzer;

    static constexpr quint32 SectorSize = 512;
    static constexpr int MaxPlannedSectors = 1000;
    static constexpr int SectorsPerKernel = 100;
    static constexpr const char *LogName = "PBP";

protected:
    void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce) override;

private:
    void analyzeVersionText(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeBounds(COXTDevice *device, QList<COXTMessage *> &messages, const QByteArray &data);
    void analyzeSector(COXTDevice *device, QList<COXTMessage *> &messages, quint32 sector, const QByteArray &data);
    void analyzeCleared(COXTDevice *device, QList<COXTMessage *> &messages);
    void planSectors(COXTKVT80Model7ArchiveState *state);
    void reportReadMap(QList<COXTMessage *> &messages, COXTKVT80Model7ArchiveState *state);
};

} // namespace OXTCore
