/*
 * Fetches one of two fixed files from a unit by sending an encoded FTP URL as the request.
 * sendTask picks the file for the task, and buildUrl combines it with the path form, login and
 * host and remembers it in m_currentFile. On a timeout the path form flips and the request is
 * rebuilt from that remembered file. Any non-empty answer is accepted.
 */
#include "videoreg10kernel.h"

#include <QUrl>

#include "baseconnection.h"
#include "model/connectioninfo.h"

namespace OXTCore {

namespace {

// One port shared by all kernels of this type, not a setting of each unit.
int s_ftpPort = 21;

// For projects/dist/main.db the forms give /projects/dist/main.db and
// /home/r-7092/projects/dist/main.db. An unknown form gives an empty path, which buildUrl turns
// into an empty request.
QString pathOfForm(int linkFormat, const QString &filePath)
{
    switch (linkFormat) {
    case CVideoreg10Kernel::LinkFromRoot:
        return QLatin1Char('/') + filePath;
    case CVideoreg10Kernel::LinkUnderHome:
        return QStringLiteral("/home/r-7092/") + filePath;
    default:
        return QString();
    }
}

} // namespace

QString CVideoreg10Kernel::fileOfTask(int taskType)
{
    switch (taskType) {
    case GetTrends:
        return QStringLiteral("projects/dist/values.json");
    case GetCameras:
        return QStringLiteral("projects/dist/main.db");
    default:
        return QString();
    }
}

int CVideoreg10Kernel::ftpPort()
{
    return s_ftpPort;
}

void CVideoreg10Kernel::setFtpPort(int port)
{
    s_ftpPort = port;
}

QByteArray CVideoreg10Kernel::buildUrl(const QString &filePath)
{
    const auto *info = connection() ? objectCast<COXTAuthRequestConnectionInfo>(connection()->connectionInfo())
                                    : nullptr;
    const QString path = pathOfForm(m_linkFormat, filePath);
    if (!info || path.isEmpty())
        return QByteArray();
    // Built part by part, so a colon or an at sign in the login stays in the login.
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setUserName(info->user());
    url.setPassword(info->password());
    url.setHost(info->hostAddress());
    // 21 is the FTP default, so it is left out of the URL.
    if (s_ftpPort != 21)
        url.setPort(s_ftpPort);
    url.setPath(path);
    m_currentFile = filePath;
    return url.toEncoded();
}

void CVideoreg10Kernel::sendTask(CKernelTask *task)
{
    const QString file = fileOfTask(task->type());
    const QByteArray request = file.isEmpty() ? QByteArray() : buildUrl(file);
    if (request.isEmpty()) {
        startNextTask();
        return;
    }
    setLastRequest(request);
    sendRequest(request);
}

bool CVideoreg10Kernel::checkResponce(QByteArray &answer)
{
    if (receiveBuffer().isEmpty())
        return false;
    // Whatever has arrived is taken as the whole answer, and the buffer is emptied so that these
    // bytes are not returned twice.
    answer = receiveBuffer();
    receiveBuffer().clear();
    return true;
}

void CVideoreg10Kernel::slotWaitResponceTimeout()
{
    // The request is rebuilt before the base handling, so a resend there uses the other form. The
    // flipped form also stays for later tasks.
    m_linkFormat = m_linkFormat == LinkFromRoot ? LinkUnderHome : LinkFromRoot;
    setLastRequest(buildUrl(m_currentFile));
    CBaseKernel::slotWaitResponceTimeout();
}

void CVideoreg10ResponceAnalyzer::analyzeResponce(COXTDevice *, QList<COXTMessage *> &, CKernelResponce *responce)
{
    // The files prove the unit answers; their contents are not used.
    if (responce->task()->type() == GetTrends || responce->task()->type() == GetCameras) {
        const QByteArray content = responce->data();
        Q_UNUSED(content)
    }
}

} // namespace OXTCore
