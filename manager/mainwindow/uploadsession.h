#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "clientconnection.h"

class QTimer;
class QWidget;

namespace OXTGui {

// One run of uploads to one connection under the shared progress dialog:
// the files go one upload after another, each paced by the service's
// acknowledgements through the connection, and the bar counts what the
// service has acknowledged. Cancel tells the service (45) and stops them all.
class CUploadSession : public QObject
{
    Q_OBJECT

public:
    struct SJob
    {
        int kind = 0;             // the packet code, CClientDispatcher::EUploadKind
        QStringList paths;        // one file, or every JSON file of one upload
        QUuid deviceGuid;
        QString name;             // the name in the begin message
        QByteArray serial;        // video: the 8 bytes of the serial number
        int camera = 0;           // video
        uint steps = 0;           // its share of the bar: packets, or JSON files
        bool countsFiles = false; // "Files was sent" while it runs
    };
    enum EEnd { Completed, Cancelled, Failed };
    Q_ENUM(EEnd)

    CUploadSession(QWidget *window, OXTClient::CClientConnection *connection, uint totalSteps,
                   QObject *parent = nullptr);
    ~CUploadSession() override;

    void addJob(const SJob &job) { m_jobs.append(job); }
    void start();

    QProgressDialog *progressDialog() const { return m_progress; }
    uint stepsDone() const { return m_steps; }
    uint totalSteps() const { return m_total; }
    bool isRunning() const { return m_running; }
    EEnd end() const { return m_end; }
    // "<file>: <reason>" for every file that did not go.
    QStringList failures() const { return m_failures; }

signals:
    // An upload's begin message went, under that name.
    void signalUploadBegun(const QString &name);
    // It ended: noticeFollows when the service saw it end (finished,
    // cancelled or stopped with 45), so that its processed notice (52) comes.
    void signalUploadEnded(const QString &name, bool noticeFollows);
    void signalFinished(int end);

private slots:
    void slotProgress(uint uploadId, uint acknowledgedPackets, uint packetCount);
    void slotSent(uint uploadId);
    void slotFailed(uint uploadId, const QString &text);
    void slotCanceled();
    void slotConnectionState(OXTClient::CClientConnection::EConnectionState newState,
                             OXTClient::CClientConnection::EConnectionState oldState, const QString &info);

private:
    void startNextJob();
    void setSteps(uint done);
    void finish(EEnd end);
    const SJob &currentJob() const { return m_jobs.at(m_current); }

    QPointer<OXTClient::CClientConnection> m_connection;
    QPointer<QProgressDialog> m_progress;
    QList<SJob> m_jobs;
    int m_current = -1;
    quint32 m_uploadId = 0;
    uint m_total = 0;
    uint m_steps = 0;
    uint m_stepsBefore = 0;
    bool m_running = false;
    EEnd m_end = Completed;
    QStringList m_failures;
};

} // namespace OXTGui
