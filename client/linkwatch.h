#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace OXTClient {

// Tells a service that stopped answering from a quiet one, for one
// connection's dispatcher, in its worker thread. Every byte of a message
// that arrives is life, one of a message not yet whole as much as a whole
// one: a large answer over a slow link is never cut while it keeps coming.
// The transport's acknowledgements are not: they come while nothing behind
// them answers. The
// login answer is awaited while bytes keep coming, each pause bounded.
// Once logged in, a link on which nothing arrived for the idle interval gets
// a 56, and a service that answered such a check before and now lets the
// answer bound pass without sending anything is reported silent. A service
// that never answered a check (one of an older build) is not held to it: its
// link is still watched by the transport's acknowledgements.
class CLinkWatch : public QObject
{
    Q_OBJECT

public:
    struct SBounds
    {
        quint32 loginAnswerMs = 0;    // the longest pause in the login answer; 0: no bound
        quint32 idleIntervalMs = 0;   // 0: no checks
        quint32 idleAnswerMs = 0;     // 0: no checks
    };

    explicit CLinkWatch(QObject *parent = nullptr);

    void setBounds(const SBounds &bounds) { m_bounds = bounds; }
    // The bytes of messages the conversation has received so far, counted
    // by its transport in whatever thread it runs; read each time the watch
    // looks at the clock. None set: only whole messages are life.
    void setReceivedBytesProbe(std::function<qint64()> probe) { m_receivedBytes = std::move(probe); }
    // A conversation is up; its login answer is awaited from now.
    void watchLogin();
    // Every message that arrives, by code.
    void noteReceived(int code);
    // The conversation is gone.
    void stop();

signals:
    // Send a 56 now.
    void signalCheckLink();
    // The service let a bound pass; the text says which.
    void signalServiceSilent(const QString &text);

private:
    enum class EPhase { Stopped, AwaitingLogin, LoggedIn };

    void tick();
    void followReceivedBytes();
    void checkLogin();
    void checkIdleLink();
    void sendCheck();
    void arm();

    SBounds m_bounds;
    EPhase m_phase = EPhase::Stopped;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_sinceReceived;
    std::function<qint64()> m_receivedBytes;
    qint64 m_receivedBytesSeen = -1;
    QElapsedTimer m_sinceCheck;
    bool m_checkPending = false;
    bool m_serviceAnswersChecks = false;
};

} // namespace OXTClient
