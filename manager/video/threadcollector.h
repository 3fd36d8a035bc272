#pragma once

#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

namespace OXTGui {

// Keeps threads that were told to stop and deletes each once it has
// finished, checking on a timer (30 000 ms) that runs while any is kept.
// The main window holds one for the video panel's stream threads and the
// converters of video uploads.
class CThreadGarbageCollector : public QObject
{
    Q_OBJECT

public:
    explicit CThreadGarbageCollector(QObject *parent = nullptr);
    ~CThreadGarbageCollector() override;

    // Keeps the thread without starting the timer (a converter still at work).
    void append(QThread *thread);
    int count() const { return m_threads.size(); }
    QTimer *timer() { return &m_timer; }

public slots:
    void slotGetGarbage(const QList<QThread *> &threads);
    void slotPoolCleanerTimeout();

private:
    QList<QThread *> m_threads;
    QTimer m_timer;
};

} // namespace OXTGui
