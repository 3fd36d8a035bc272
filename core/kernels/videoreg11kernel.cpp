/*
 * Queries a unit over HTTP, with a URL made from its host, the shared port and a fixed path for
 * each task. On the way back only the camera list is analyzed: its JSON array becomes fresh camera
 * infos, which are reconciled with the holder in the device state, and the differences go out as
 * messages. An answer to GetTrends is accepted but changes no state.
 */
#include "videoreg11kernel.h"
#include "model/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "baseconnection.h"
#include "model/camera.h"
#include "model/changeinfo.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/states.h"

namespace OXTCore {

namespace {

// One port shared by all kernels of this type; a change affects the URLs built afterwards.
int s_httpPort = 8000;

// Creates a camera that the caller takes over. Missing or wrongly typed fields fall back to
// defaults: channel 0, empty name, no links, not available.
COXTBaseCameraInfo *cameraFromJson(const QJsonObject &object)
{
    auto *camera = new COXTBaseCameraInfo;
    camera->setChannel(object.value(QStringLiteral("channel")).toInt());
    camera->setName(object.value(QStringLiteral("name")).toString());
    QList<QString> links;
    // A stream without an rtsp text still adds an empty link, so links keep the positions of their
    // streams: two streams always give two entries.
    for (const QJsonValue &stream : object.value(QStringLiteral("streams")).toArray())
        links.append(stream.toObject().value(QStringLiteral("rtsp")).toString());
    camera->setThreadLinkList(links);
    camera->setAvailable(object.value(QStringLiteral("isAvailable")).toBool());
    return camera;
}

} // namespace

QString CVideoreg11Kernel::pathOfTask(int taskType)
{
    switch (taskType) {
    case GetTrends:
        return QStringLiteral("Device/GetTrends");
    case GetCameras:
        return QStringLiteral("Camera/GetAll");
    default:
        return QString();
    }
}

int CVideoreg11Kernel::httpPort()
{
    return s_httpPort;
}

void CVideoreg11Kernel::setHttpPort(int port)
{
    s_httpPort = port;
}

// The login of the connection info is not put into the URL. The path comes without its leading
// slash, so Camera/GetAll becomes /Camera/GetAll. An empty result tells sendTask that there is
// nothing to send.
QByteArray CVideoreg11Kernel::buildUrl(const QString &path) const
{
    const auto *info = connection() ? objectCast<COXTAuthRequestConnectionInfo>(connection()->connectionInfo())
                                    : nullptr;
    if (!info)
        return QByteArray();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(info->hostAddress());
    url.setPort(s_httpPort);
    url.setPath(QLatin1Char('/') + path);
    return url.isValid() ? url.toEncoded() : QByteArray();
}

void CVideoreg11Kernel::sendTask(CKernelTask *task)
{
    const QString path = pathOfTask(task->type());
    const QByteArray request = path.isEmpty() ? QByteArray() : buildUrl(path);
    // No answer would follow an unsent request, so the next task is started here to keep the queue
    // moving.
    if (request.isEmpty()) {
        startNextTask();
        return;
    }
    setLastRequest(request);
    sendRequest(request);
}

bool CVideoreg11Kernel::checkResponce(QByteArray &answer)
{
    if (receiveBuffer().isEmpty())
        return false;
    answer = receiveBuffer();
    receiveBuffer().clear();
    return true;
}

bool CVideoreg11ResponceAnalyzer::parseCameras(const QByteArray &data, QList<COXTBaseCameraInfo *> &cameras)
{
    QString error;
    const QJsonDocument document = parseJsonText(data, &error);
    if (document.isNull()) {
        CLogger::instance()->writeLog(QStringLiteral("ERROR PARSING JSON VIDEOREG CAMERA INFO: ") + error,
                                      CLogger::Main);
        return false;
    }
    // An object at the top level is valid JSON but no camera list, so it is refused without a log
    // line.
    if (!document.isArray())
        return false;
    for (const QJsonValue &value : document.array()) {
        // Elements that are not objects are skipped: an object, a number and an object give two
        // cameras.
        if (value.isObject())
            cameras.append(cameraFromJson(value.toObject()));
    }
    return true;
}

void CVideoreg11ResponceAnalyzer::analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages,
                                                  CKernelResponce *responce)
{
    if (responce->task()->type() == GetCameras)
        analyzeCameras(device, messages, responce->data());
}

void CVideoreg11ResponceAnalyzer::analyzeCameras(COXTDevice *device, QList<COXTMessage *> &messages,
                                                 const QByteArray &data)
{
    auto *state = objectCast<COXTBaseVideoregState>(device->deviceState());
    // Checked before parsing, so no camera objects are created when there is no holder to
    // reconcile them with.
    if (!state || !state->cameraHolder())
        return;
    QList<COXTBaseCameraInfo *> fresh;
    // A failed parse leaves the known cameras as they are. An empty array is different: it parses
    // successfully and is reconciled as a list without cameras.
    if (!parseCameras(data, fresh))
        return;
    const SCameraReconciliation outcome = reconcileCameras(state->cameraHolder(), fresh, deviceGuid());
    for (COXTChangeInfo *change : outcome.changes)
        changeMessage(messages)->appendObject(change);
    // The change records come first; the separate message about the camera list follows only when
    // the reconciliation reports such a change.
    if (outcome.camerasChanged())
        messages.append(outcome.createCamerasChangedMessage(deviceGuid()));
}

} // namespace OXTCore
