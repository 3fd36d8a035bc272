#include "kvt80baseresponceanalyzer.h"

#include <QFileInfo>
#include <QReadWriteLock>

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

// The model's property ids that this file's change records name.

} // namespace

CKVT80BaseResponceAnalyzer::CKVT80BaseResponceAnalyzer(const QUuid &deviceGuid, QObject *parent)
    : CBaseKernelResponceAnalyzer(deviceGuid, parent)
{
}

QList<COXTMessage *> CKVT80BaseResponceAnalyzer::analyzeResponces(const QVector<CKernelResponce *> &responces)
{
    QList<COXTMessage *> messages = CBaseKernelResponceAnalyzer::analyzeResponces(responces);
    QWriteLocker locker(CServerSharedDataStorage::lock());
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

void CKVT80BaseResponceAnalyzer::updateHaveVideo(QList<COXTMessage *> &messages)
{
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    COXTDevice *device = system ? system->device(deviceGuid()) : nullptr;
    auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    if (!state || !state->serialNumber())
        return;
    const bool video = hasVideo(mediaRoot(), state->serialNumber()->toHex());
    if (video == state->haveVideo())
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
