#include "linkwatch.h"

#include <QTimer>

#include <algorithm>

#include "model/messagecatalogue.h"

namespace OXTClient {

using namespace OXTCore;

namespace {

// The watch looks at the clock this often: a quarter of its shortest bound,
// within these limits.
constexpr quint32 kShortestTickMs = 20;
constexpr quint32 kLongestTickMs = 1000;

quint32 tickFor(quint32 bound, quint32 tick)
{
    return bound > 0 ? std::min(tick, std::max(kShortestTickMs, bound / 4)) : tick;
}

QString secondsText(quint32 ms)
{
    return QString::number((ms + 999) / 1000);
}

} // namespace

CLinkWatch::CLinkWatch(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &CLinkWatch::tick);
}

void CLinkWatch::watchLogin()
{
    m_phase = EPhase::AwaitingLogin;
    m_checkPending = false;
    m_serviceAnswersChecks = false;
    m_sinceReceived.start();
    m_receivedBytesSeen = m_receivedBytes ? m_receivedBytes() : -1;
    arm();
}

void CLinkWatch::noteReceived(int code)
{
    if (m_phase == EPhase::Stopped)
        return;
    m_sinceReceived.start();
    if (code == MsgClientIdentification) {
        m_serviceAnswersChecks = true;
        m_checkPending = false;
    }
    if (m_phase != EPhase::AwaitingLogin)
        return;
    if (code == MsgLoginRefused) {
        stop();
    } else if (code == MsgLoginAccepted) {
        m_phase = EPhase::LoggedIn;
        // The first check at once: it tells whether this service answers them.
        sendCheck();
        arm();
    }
}

void CLinkWatch::stop()
{
    m_phase = EPhase::Stopped;
    m_checkPending = false;
    m_timer->stop();
}

void CLinkWatch::arm()
{
    quint32 tick = kLongestTickMs;
    if (m_phase == EPhase::AwaitingLogin) {
        tick = tickFor(m_bounds.loginAnswerMs, tick);
    } else if (m_phase == EPhase::LoggedIn) {
        tick = tickFor(m_bounds.idleIntervalMs, tick);
        tick = tickFor(m_bounds.idleAnswerMs, tick);
    }
    m_timer->start(int(tick));
}

void CLinkWatch::tick()
{
    followReceivedBytes();
    if (m_phase == EPhase::AwaitingLogin)
        checkLogin();
    else if (m_phase == EPhase::LoggedIn)
        checkIdleLink();
}

// Bytes that came since the last look, though no message has ended yet.
void CLinkWatch::followReceivedBytes()
{
    if (!m_receivedBytes)
        return;
    const qint64 received = m_receivedBytes();
    if (received == m_receivedBytesSeen)
        return;
    m_receivedBytesSeen = received;
    m_sinceReceived.start();
}

// What is bounded is the pause, not the whole answer: a login answer of a
// large project over a slow link takes minutes and keeps coming.
void CLinkWatch::checkLogin()
{
    if (m_bounds.loginAnswerMs == 0 || m_sinceReceived.elapsed() < qint64(m_bounds.loginAnswerMs))
        return;
    stop();
    emit signalServiceSilent(tr("The service sent nothing of its login answer for %1 s.")
                                 .arg(secondsText(m_bounds.loginAnswerMs)));
}

void CLinkWatch::checkIdleLink()
{
    if (m_bounds.idleIntervalMs == 0 || m_bounds.idleAnswerMs == 0)
        return;
    if (m_checkPending) {
        if (m_sinceCheck.elapsed() < qint64(m_bounds.idleAnswerMs))
            return;
        m_checkPending = false;
        if (m_serviceAnswersChecks && m_sinceReceived.elapsed() >= qint64(m_bounds.idleAnswerMs)) {
            stop();
            emit signalServiceSilent(tr("The service has not answered for %1 s.")
                                         .arg(secondsText(m_bounds.idleIntervalMs + m_bounds.idleAnswerMs)));
        }
        return;
    }
    if (m_sinceReceived.elapsed() >= qint64(m_bounds.idleIntervalMs))
        sendCheck();
}

void CLinkWatch::sendCheck()
{
    if (m_bounds.idleIntervalMs == 0 || m_bounds.idleAnswerMs == 0)
        return;
    m_checkPending = true;
    m_sinceCheck.start();
    emit signalCheckLink();
}

} // namespace OXTClient
