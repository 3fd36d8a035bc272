#pragma once

#include "basekernelresponceanalyzer.h"

namespace OXTCore {

class COXTKVT80DeviceState;

// The analyzer base of the KVT-80 devices: the common analysis, then the
// device's video flag from its media folder. It carries the archive-reading
// settings the kernel manager hands to every analyzer it creates.
class CKVT80BaseResponceAnalyzer : public CBaseKernelResponceAnalyzer
{
    Q_OBJECT

public:
    explicit CKVT80BaseResponceAnalyzer(const QUuid &deviceGuid, QObject *parent = nullptr);

    QList<COXTMessage *> analyzeResponces(const QVector<CKernelResponce *> &responces) override;

    quint16 maxArchiveReadBlocksInOneAnalize() const { return m_maxArchiveReadBlocksInOneAnalize; }
    void setMaxArchiveReadBlocksInOneAnalize(quint16 count) { m_maxArchiveReadBlocksInOneAnalize = count; }
    quint16 maxGetSectorDataRequestInOneTask() const { return m_maxGetSectorDataRequestInOneTask; }
    void setMaxGetSectorDataRequestInOneTask(quint16 count) { m_maxGetSectorDataRequestInOneTask = count; }
    bool saveArchiveData() const { return m_saveArchiveData; }
    void setSaveArchiveData(bool save) { m_saveArchiveData = save; }
    bool writeInterviewLogs() const { return m_writeInterviewLogs; }
    void setWriteInterviewLogs(bool write) { m_writeInterviewLogs = write; }

    // Whether the media folder below the root holds a recognised media file
    // of the instrument with that serial (16 hex digits).
    static bool hasVideo(const QString &mediaRoot, const QString &serialHex);
    // The root the media archive lies under: the server setting, else the service folder.
    static QString mediaRoot();

    // A media folder is looked at again once this period has passed since
    // the last look; in between, runs reuse what it found.
    static constexpr int DefaultVideoRescanPeriodMs = 10000;
    // Also forgets what was found so far. Callable from any thread.
    static void setVideoRescanPeriod(int ms);
    static int videoRescanPeriod();

protected:
    // The version answer shared by the model analyzers.
    void analyzeVersion(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);

private:
    void updateHaveVideo(QList<COXTMessage *> &messages);
    // The device's KVT-80 state when it has a serial number; under the lock.
    COXTKVT80DeviceState *serialState() const;

    quint16 m_maxArchiveReadBlocksInOneAnalize = 100;
    quint16 m_maxGetSectorDataRequestInOneTask = 1;
    bool m_saveArchiveData = true;
    bool m_writeInterviewLogs = true;
};

} // namespace OXTCore
