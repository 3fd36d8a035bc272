// The archive window's .oxt3 export run: the header, then one record a day,
// written as the event loop goes on, put in place when the last day is in.
#include "archiveexportrun.h"

#include <QDir>
#include <QSaveFile>

#include "archive/oxt3file.h"
#include "model/logger.h"
#include "platform/folders.h"
#include "platform/savefile.h"

namespace OXTGui {

CArchiveExportRun::CArchiveExportRun(IArchiveRunOwner &owner, const QByteArray &header, const QList<SDay> &days,
                                     const QString &target)
    : QObject(owner.runWindow())
    , m_window(owner.runWindow())
    , m_header(header)
    , m_days(days)
    , m_target(target)
{
    // Single shot: each written day starts the pause again, so the 400 ms count from the end of
    // one write and the days cannot pile up.
    m_pause.setSingleShot(true);
    m_pause.setInterval(DayPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &CArchiveExportRun::slotWriteNextDay);
}

CArchiveExportRun::~CArchiveExportRun()
{
    // m_progress is a QPointer, so nothing is deleted twice when the dialog has already gone. A
    // run destroyed before finish() leaves the target as it was, because QSaveFile discards data
    // that was not committed.
    delete m_progress;
}

// start() opens one of the two files, chosen by whether m_target is empty, and the writing code
// then needs no case of its own.
QFileDevice *CArchiveExportRun::file() const
{
    if (m_saveFile)
        return m_saveFile.data();
    return m_temporary.data();
}

bool CArchiveExportRun::start()
{
    if (m_target.isEmpty()) {
        const QString folder = OXTPlatform::privateTempFolder();
        if (folder.isEmpty())
            return false;
        // The window is the parent, not the run, so the file outlives the run's deleteLater() and
        // is still there for the upload.
        m_temporary = new QTemporaryFile(QDir(folder).filePath(QStringLiteral("archive-XXXXXX.oxt3")), m_window);
        if (!m_temporary->open()) {
            delete m_temporary;
            return false;
        }
    } else {
        m_saveFile.reset(new QSaveFile(m_target));
        if (!m_saveFile->open(QIODevice::WriteOnly))
            return false;
    }
    // A short write counts as a failure. On this path the caller learns of it from the return
    // value alone: signalEnded and deleteLater() belong to finish().
    if (file()->write(m_header) != m_header.size()) {
        if (m_saveFile)
            m_saveFile->cancelWriting();
        m_saveFile.reset();
        delete m_temporary;
        return false;
    }

    const int total = m_days.size();
    m_progress = newRunProgress(m_window, QStringLiteral("exportProgress"), QObject::tr("Data saved", "FormArchive"),
                                QObject::tr("Packets was saved: %1 from %2.", "FormArchive").arg(0).arg(total),
                                QObject::tr("Cancel", "FormArchive"), total);
    connect(m_progress, &QProgressDialog::canceled, this, &CArchiveExportRun::slotCanceled);
    m_progress->show();
    // Started from the event loop, so signalEnded cannot arrive before start() has returned.
    QTimer::singleShot(0, this, &CArchiveExportRun::slotWriteNextDay);
    return true;
}

void CArchiveExportRun::slotWriteNextDay()
{
    // finish() stops m_pause but not the single shot queued by start(), which can still fire
    // before deleteLater() takes effect.
    if (m_ended)
        return;
    // Checked before writing, so the end comes one call after the last day: with three days, calls
    // one to three write a record each and the fourth saves. An empty list gives a file with the
    // header alone.
    if (m_next >= m_days.size()) {
        finish(Saved);
        return;
    }
    const SDay &day = m_days.at(m_next);
    QByteArray body;
    // One unreadable day fails the whole export, and finish() then drops the days already written.
    if (!oxt3DayBody(day.storedData, day.date, body)) {
        OXTCore::CLogger::instance()->writeLog(QStringLiteral("CArchiveExportRun::slotWriteNextDay(): the stored day ")
                                                   + day.date.toString(QStringLiteral("dd.MM.yyyy"))
                                                   + QStringLiteral(" cannot be read"),
                                               OXTCore::CLogger::Main);
        finish(Failed);
        return;
    }
    const QByteArray record = oxt3Record(body);
    if (file()->write(record) != record.size()) {
        finish(Failed);
        return;
    }
    ++m_next;
    const int total = m_days.size();
    m_progress->setLabelText(QObject::tr("Packets was saved: %1 from %2.", "FormArchive").arg(m_next).arg(total));
    m_progress->setValue(m_next);
    m_pause.start();
}

void CArchiveExportRun::slotCanceled()
{
    if (!m_ended)
        finish(Cancelled);
}

void CArchiveExportRun::finish(EEnd end)
{
    m_ended = true;
    m_pause.stop();
    if (m_progress) {
        // Disconnected before hiding, so the dialog cannot report a cancel for a run that is
        // already ending.
        disconnect(m_progress, &QProgressDialog::canceled, this, &CArchiveExportRun::slotCanceled);
        m_progress->hide();
    }
    QString error;
    // Both files may still hold buffered data: the commit moves the save file to its target name,
    // the flush lets the upload read the temporary file by name. A failure of either turns the
    // result into Failed and so reaches the cleanup below.
    if (end == Saved) {
        if (m_saveFile && !OXTPlatform::commitSaveFile(*m_saveFile, &error))
            end = Failed;
        else if (m_temporary && !m_temporary->flush())
            end = Failed;
    }
    if (end != Saved) {
        if (m_saveFile)
            m_saveFile->cancelWriting();
        m_saveFile.reset();
        // Deleting a QTemporaryFile also removes it from disk, and the QPointer becomes null,
        // which the choice of path below relies on.
        delete m_temporary;
    }
    const QString path = m_temporary ? m_temporary->fileName() : m_target;
    emit signalEnded(end, end == Saved ? path : QString());
    deleteLater();
}

} // namespace OXTGui
