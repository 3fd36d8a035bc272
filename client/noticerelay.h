#pragma once

#include <QMutex>
#include <QObject>
#include <QUuid>
#include <QVector>

#include <deque>
#include <functional>

class QTimer;

namespace OXTClient {

// The notices of a connection's worker thread on their way to the thread the
// relay lives in (the GUI thread), run there in the order they were posted.
//
// A queued signal of its own for each woke the GUI thread for every device
// of a burst, and the notices of one message about thousands of devices,
// posted together, ran in a turn or two of its event loop. Here one wake-up
// carries every notice waiting. A delivery runs for a slice of the turn at
// most and leaves the rest to the turns after it; the notices that come
// while it runs wait for the event loop's next pass, as queued signals would
// (held back for 10 ms, they broke the video cell's restoring of its
// selection at login). A notice after a quiet spell goes at once. A notice
// posted in the relay's own thread runs at once, as a direct call would.
class CNoticeRelay : public QObject
{
    Q_OBJECT

public:
    using Notice = std::function<void()>;
    using BatchNotice = std::function<void(const QVector<QUuid> &)>;

    // The longest a delivery runs in a turn.
    static constexpr int SliceMs = 8;
    // The most GUIDs one batch carries.
    static constexpr int BatchLimit = 64;

    explicit CNoticeRelay(QObject *parent = nullptr);
    ~CNoticeRelay() override;

    // Any thread.
    void post(Notice notice);
    // Any thread. Consecutive notices of one kind about single objects run
    // as one: the GUID joins the notice posted last when that is a batch of
    // the same kind with room left, else it starts a batch of its own, which
    // runs with every GUID it gathered, in the order they came.
    void postToBatch(int kind, const QUuid &guid, BatchNotice notice);

private:
    struct SNotice
    {
        Notice run;
        BatchNotice batch;
        int kind = -1;
        QVector<QUuid> guids;
    };

    bool inOwnThread() const;
    void append(SNotice &&notice);
    // Under the mutex: whether a later turn's deliver() is still to be
    // asked for (it is taken as asked); postWake() asks for it, after the
    // mutex is let go.
    bool claimWakeLocked();
    void postWake();
    void deliver();

    mutable QMutex m_mutex;
    // Posted and not yet taken by a delivery; guarded by the mutex, as is
    // the flag.
    QVector<SNotice> m_incoming;
    bool m_wakeQueued = false;
    // Taken by a delivery and not yet run; the relay's thread only, so that
    // a notice that runs an event loop of its own leaves the rest to the
    // deliveries in it, in their order.
    std::deque<SNotice> m_ready;
    // Runs only in an event loop that a notice runs, for the notices after it.
    QTimer *m_resumeTimer = nullptr;
};

} // namespace OXTClient
