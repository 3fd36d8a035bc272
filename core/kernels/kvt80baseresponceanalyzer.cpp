#include "kvt80baseresponceanalyzer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QReadWriteLock>

#include <atomic>

#include "kerneltask.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/kvt80serialnumber.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"

namespace OXTCore {

namespace {

std::atomic<int> s_videoRescanPeriodMs{CKVT80BaseResponceAnalyzer::DefaultVideoRescanPeriodMs};

// What the last look at each media folder found, and when. A folder is
// looked at again once the period has passed since, so that a run costs a
// hash look-up, not a walk of the media archive, while nothing changed.
class CVideoPresence
{
public:
    static CVideoPresence &instance()
    {
        static CVideoPresence presence;
        return presence;
    }

    bool hasVideo(const QString &mediaRoot, const QString &serialHex)
    {
        const QString key = mediaRoot + QLatin1Char('\n') + serialHex;
        {
            QMutexLocker locker(&m_mutex);
            const auto found = m_seen.constFind(key);
            if (found != m_seen.constEnd() && m_clock.elapsed() - found->seenAtMs < s_videoRescanPeriodMs.load())
                return found->video;
        }
        // Looked at without the mutex: two runs of one device never overlap,
        // and two looks at one folder only find the same thing.
        const bool video = CKVT80BaseResponceAnalyzer::hasVideo(mediaRoot, serialHex);
        QMutexLocker locker(&m_mutex);
        m_seen.insert(key, {video, m_clock.elapsed()});
        return video;
    }

    void forget()
    {
        QMutexLocker locker(&m_mutex);
        m_seen.clear();
    }

private:
    CVideoPresence() { m_clock.start(); }

    struct SSeen
    {
        bool video;
        qint64 seenAtMs;
    };
    QMutex m_mutex;
    QElapsedTimer m_clock;
    QHash<QString, SSeen> m_seen;
};

} // namespace

void CKVT80BaseResponceAnalyzer::setVideoRescanPeriod(int ms)
{
    s_videoRescanPeriodMs.store(qMax(0, ms));
    CVideoPresence::instance().forget();
}

int CKVT80BaseResponceAnalyzer::videoRescanPeriod()
{
    return s_videoRescanPeriodMs.load();
}

CKVT80BaseResponceAnalyzer::CKVT80BaseResponceAnalyzer(const QUuid &deviceGuid, QObject *parent)
    : CBaseKernelResponceAnalyzer(deviceGuid, parent)
{
}

QList<COXTMessage *> CKVT80BaseResponceAnalyzer::analyzeResponces(const QVector<CKernelResponce *> &responces)
{
    QList<COXTMessage *> messages = CBaseKernelResponceAnalyzer::analyzeResponces(responces);
    updateHaveVideo(messages);
    return messages;
}

QString CKVT80BaseResponceAnalyzer::mediaRoot()
{
    const COXTServerSettings *settings = CServerSharedDataStorage::instance()->serverSettings();
    const QString configured = settings ? settings->mediaArchiveFolderPath() : QString();
    // An empty setting must not put the archive below the current folder.
    return configured.trimmed().isEmpty() ? OXTPlatform::serviceFolder() : configured;
}

bool CKVT80BaseResponceAnalyzer::hasVideo(const QString &mediaRoot, const QString &serialHex)
{
    const QString folder = OXTPlatform::findMediaFolder(mediaRoot, serialHex);
    if (folder.isEmpty())
        return false;
    for (const QString &path : recursiveFileList(folder)) {
        QDateTime dateTime;
        uint number = 0;
        if (parseMediaFileName(QFileInfo(path).fileName(), dateTime, number))
            return true;
    }
    return false;
}

COXTKVT80DeviceState *CKVT80BaseResponceAnalyzer::serialState() const
{
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    COXTDevice *device = system ? system->device(deviceGuid()) : nullptr;
    auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    return state && state->serialNumber() ? state : nullptr;
}

// The folder is looked at outside the project's lock, and through the
// presence memo; the write lock is taken only to store a changed flag.
void CKVT80BaseResponceAnalyzer::updateHaveVideo(QList<COXTMessage *> &messages)
{
    QString root;
    QString serialHex;
    bool current = false;
    {
        QReadLocker locker(CServerSharedDataStorage::lock());
        const COXTKVT80DeviceState *state = serialState();
        if (!state)
            return;
        root = mediaRoot();
        serialHex = state->serialNumber()->toHex();
        current = state->haveVideo();
    }
    const bool video = CVideoPresence::instance().hasVideo(root, serialHex);
    if (video == current)
        return;
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTKVT80DeviceState *state = serialState();
    // The device may have changed while the lock was free.
    if (!state || state->serialNumber()->toHex() != serialHex || video == state->haveVideo())
        return;
    state->setHaveVideo(video);
    addChange(closingChangeMessage(messages), state->objectGuid(), COXTKVT80DeviceState::ClassID, COXTKVT80DeviceState::HaveVideoPropertyId,
              video);
}

void CKVT80BaseResponceAnalyzer::analyzeVersion(COXTDevice *device, QList<COXTMessage *> &messages,
                                                CKernelResponce *responce)
{
    auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    if (!state)
        return;
    const QByteArray bytes = responce->data();
    const int end = bytes.indexOf('\0');
    const QString version = QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    if (version == state->version())
        return;
    state->setVersion(version);
    addChange(messages, state->objectGuid(), COXTBaseDeviceState::ClassID, COXTBaseDeviceState::VersionPropertyId, version);
    if (device->kernelInfo())
        device->kernelInfo()->setVersionDevice(version);
}

} // namespace OXTCore
