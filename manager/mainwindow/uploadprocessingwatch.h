#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class QTimer;

namespace OXTGui {

// The processed notices (52) the manager waits for after its uploads. The
// service answers none for an upload it did not take (a device it does not
// know or may not reach): past the time-out such an upload is reported. A
// note of the service that names the upload (its refusal, "The upload of …
// was stopped: …") is its answer too: nothing is reported after it.
class CUploadProcessingWatch : public QObject
{
    Q_OBJECT

public:
    explicit CUploadProcessingWatch(QObject *parent = nullptr);

    // An upload begun under that name; its time runs once it has ended.
    void expect(const QUuid &connectionGuid, const QString &name);
    // True when its notice has come already.
    bool uploadEnded(const QUuid &connectionGuid, const QString &name, bool noticeFollows);
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    int pendingCount() const { return m_pending.size(); }

signals:
    void signalNotConfirmed(const QUuid &connectionGuid, const QString &name);

private slots:
    void slotProcessed(const QUuid &connectionGuid, const QString &name);
    void slotNote(const QUuid &connectionGuid, const QString &text);
    void slotCheck();

private:
    struct SPending
    {
        QUuid connectionGuid;
        QString name;
        QElapsedTimer since; // invalid while the upload runs
    };
    QList<SPending> m_pending;
    QTimer *m_timer = nullptr;
    int m_timeoutMs = 600000;
};

} // namespace OXTGui
