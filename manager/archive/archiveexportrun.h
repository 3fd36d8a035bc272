#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QScopedPointer>
#include <QString>
#include <QTemporaryFile>
#include <QTimer>

#include "archive/archivecommandhelpers.h"

class QFileDevice;
class QSaveFile;

namespace OXTGui {

// One .oxt3 export of the archive window, day after day with a pause between
// them under its progress window, so that the window's event loop keeps
// running. It holds copies of the stored days (nothing of the answer they
// came in), writes the file as it goes and puts it in place only when every
// day was written: to the chosen name for a file export, or into a private
// temporary file that stays for the upload of a server export. Cancel stops
// it; nothing is left then.
class CArchiveExportRun : public QObject
{
    Q_OBJECT

public:
    struct SDay
    {
        QDate date;
        QByteArray storedData;
    };
    enum EEnd { Saved, Failed, Cancelled };
    Q_ENUM(EEnd)

    static constexpr int DayPauseMs = 400;

    // An empty target exports for the server; the temporary file is the
    // window's then.
    CArchiveExportRun(IArchiveRunOwner &owner, const QByteArray &header, const QList<SDay> &days,
                      const QString &target);
    ~CArchiveExportRun() override;

    bool start();
    QProgressDialog *progressDialog() const { return m_progress; }

signals:
    // The path is the file written (the temporary file of a server export).
    void signalEnded(int end, const QString &path);

private slots:
    void slotWriteNextDay();
    void slotCanceled();

private:
    void finish(EEnd end);
    QFileDevice *file() const;

    QWidget *m_window;
    QByteArray m_header;
    QList<SDay> m_days;
    QString m_target;
    int m_next = 0;
    bool m_ended = false;
    QScopedPointer<QSaveFile> m_saveFile;
    QPointer<QTemporaryFile> m_temporary;
    QPointer<QProgressDialog> m_progress;
    QTimer m_pause;
};

// What the window keeps between its exports: the request id of the last
// "Export (brigade)", and the temporary file of the last server export,
// which lives until the next one or until the window goes (the upload opens
// it when it begins).
class CArchiveExportState : public QObject
{
    Q_OBJECT

public:
    explicit CArchiveExportState(QObject *parent) : QObject(parent) {}

    uint brigadeRequestId = 0;
    QPointer<QTemporaryFile> uploadFile;
    QPointer<CArchiveExportRun> run;
};

} // namespace OXTGui
