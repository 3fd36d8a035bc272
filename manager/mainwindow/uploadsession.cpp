// Uploads under the shared progress dialog, one after another, paced by the
// service's acknowledgements.

#include "uploadsession.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "connectionholder.h"
#include "model/logger.h"

namespace OXTGui {

using OXTCore::CLogger;

using OXTClient::CClientConnection;

namespace {

constexpr int kProgressWidth = 300;
constexpr int kProgressHeight = 100;

// The second argument of tr is a disambiguation, not a context: the lookup runs under QObject with
// "mainformoxtmanager" beside it, so changing either loses the translation.
QString text(const char *source)
{
    return QObject::tr(source, "mainformoxtmanager");
}

} // namespace

CUploadSession::CUploadSession(QWidget *window, CClientConnection *connection, uint totalSteps, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_total(totalSteps)
{
    // The window owns the dialog as its parent, yet the destructor deletes it too. The QPointer
    // member goes null if the window went first, and that delete then does nothing.
    m_progress = new QProgressDialog(text("Packets was sent: %1 from %2.").arg(0).arg(totalSteps), text("Cancel"), 0,
                                     int(totalSteps), window, Qt::Window | Qt::WindowTitleHint);
    m_progress->setObjectName(QStringLiteral("progressDialogDataTransfer"));
    m_progress->setWindowTitle(text("Data transfer"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    m_progress->setFixedHeight(kProgressHeight);
    m_progress->setFixedWidth(kProgressWidth);
    connect(m_progress, &QProgressDialog::canceled, this, &CUploadSession::slotCanceled);
    if (connection) {
        using C = CClientConnection;
        connect(connection, &C::signalDispatcherUploadProgress, this, &CUploadSession::slotProgress);
        connect(connection, &C::signalDispatcherUploadSent, this, &CUploadSession::slotSent);
        connect(connection, &C::signalDispatcherUploadFailed, this, &CUploadSession::slotFailed);
        connect(connection, &C::signalChangedConnectionState, this, &CUploadSession::slotConnectionState);
    }
}

CUploadSession::~CUploadSession()
{
    if (m_running && m_connection && m_uploadId)
        m_connection->cancelUpload(m_uploadId);
    delete m_progress;
}

// Jobs must be added and signalFinished connected beforehand: with no jobs, or no connection, the
// run ends inside this call.
void CUploadSession::start()
{
    m_running = true;
    m_progress->show();
    startNextJob();
}

void CUploadSession::startNextJob()
{
    // slotSent and slotFailed call setSteps first, and setValue of a modal QProgressDialog
    // processes pending events, so Cancel may already have ended the run here.
    if (!m_running)
        return;
    ++m_current;
    if (m_current >= m_jobs.size()) {
        finish(Completed);
        return;
    }
    const SJob &job = currentJob();
    m_stepsBefore = m_steps;
    m_uploadId = 0;
    if (m_connection && m_connection->state() == CClientConnection::Connected)
        m_uploadId = m_connection->uploadFiles(job.kind, job.paths, job.deviceGuid, job.name, job.serial, job.camera);
    // Zero means that no upload began, because the connection is not up or uploadFiles returned
    // none. The whole run ends, and jobs still waiting get no entry in the failures.
    if (!m_uploadId) {
        m_failures.append(QFileInfo(job.paths.value(0)).fileName() + QStringLiteral(": ")
                          + text("The connection to the server was lost"));
        finish(Failed);
        return;
    }
    emit signalUploadBegun(job.name);
    setSteps(m_steps);
}

void CUploadSession::setSteps(uint done)
{
    m_steps = qMin(done, m_total);
    if (!m_progress)
        return;
    // The range check is needed because a completed run comes here through finish() with m_current
    // equal to m_jobs.size(), where currentJob() would read past the list.
    const bool files = m_current >= 0 && m_current < m_jobs.size() && currentJob().countsFiles;
    const char *label = files ? "Files was sent: %1 from %2." : "Packets was sent: %1 from %2.";
    m_progress->setLabelText(text(label).arg(m_steps).arg(m_total));
    m_progress->setValue(int(m_steps));
}

void CUploadSession::slotProgress(uint uploadId, uint acknowledgedPackets, uint packetCount)
{
    Q_UNUSED(packetCount)
    if (!m_running || uploadId != m_uploadId)
        return;
    // Acknowledgements count within one upload, so the steps of earlier jobs are added. With jobs
    // of 10 and 5 steps, 3 packets of the second give 13; a count of 7 is cut to 5 and gives 15.
    setSteps(m_stepsBefore + qMin(acknowledgedPackets, currentJob().steps));
}

void CUploadSession::slotSent(uint uploadId)
{
    if (!m_running || uploadId != m_uploadId)
        return;
    // Cleared before the signal and setSteps, so that a Cancel handled during them does not cancel
    // an upload that is already over.
    m_uploadId = 0;
    emit signalUploadEnded(currentJob().name, true);
    setSteps(m_stepsBefore + currentJob().steps);
    startNextJob();
}

void CUploadSession::slotFailed(uint uploadId, const QString &reason)
{
    if (!m_running || uploadId != m_uploadId)
        return;
    const SJob &job = currentJob();
    m_uploadId = 0;
    m_failures.append(QFileInfo(job.paths.value(0)).fileName() + QStringLiteral(": ") + reason);
    CLogger::instance()->writeLog(QStringLiteral("Upload of ") + job.paths.value(0) + QStringLiteral(" stopped: ")
                                      + reason,
                                  CLogger::Main);
    // A video file that could not be read is left behind; the others go on.
    const bool connected = m_connection && m_connection->state() == CClientConnection::Connected;
    emit signalUploadEnded(job.name, connected);
    // A run that skips a file here can still end as Completed; failures() is what shows the file
    // left behind.
    if (job.kind == 47 && connected) {
        setSteps(m_stepsBefore + job.steps);
        startNextJob();
        return;
    }
    finish(Failed);
}

void CUploadSession::slotCanceled()
{
    if (!m_running)
        return;
    if (m_connection && m_uploadId) {
        m_connection->cancelUpload(m_uploadId);
        emit signalUploadEnded(currentJob().name, true);
    }
    m_uploadId = 0;
    finish(Cancelled);
}

// A change to a state other than Connected ends the run, without waiting for a reconnect. The
// ended signal then carries false, so its receiver expects no processed notice.
void CUploadSession::slotConnectionState(CClientConnection::EConnectionState newState,
                                         CClientConnection::EConnectionState oldState, const QString &info)
{
    Q_UNUSED(oldState)
    Q_UNUSED(info)
    if (!m_running || newState == CClientConnection::Connected)
        return;
    if (m_current >= 0 && m_current < m_jobs.size())
        m_failures.append(QFileInfo(currentJob().paths.value(0)).fileName() + QStringLiteral(": ")
                          + text("The connection to the server was lost"));
    if (m_connection && m_uploadId) {
        m_connection->cancelUpload(m_uploadId);
        emit signalUploadEnded(currentJob().name, false);
    }
    m_uploadId = 0;
    finish(Failed);
}

void CUploadSession::finish(EEnd end)
{
    if (!m_running)
        return;
    // Cleared before setSteps, which may process events: late reports and a second finish() then
    // stop at their own checks.
    m_running = false;
    m_end = end;
    if (m_progress) {
        disconnect(m_progress, &QProgressDialog::canceled, this, &CUploadSession::slotCanceled);
        // The bar is filled after a cancel or failure as well, so stepsDone() does not tell how
        // the run went; end() does.
        setSteps(m_total);
        m_progress->hide();
    }
    emit signalFinished(int(end));
}

} // namespace OXTGui
