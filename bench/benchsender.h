#pragma once

// A second client of the service on a thread of its own, logged in as its
// administrator, that sends message texts made beforehand: at once, or
// spread evenly over a span, as another operator's manager (or a script)
// would send them. What the service sends it back is read and dropped, so
// that nothing of it weighs on the thread under measure.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QScopedPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <atomic>

#include "model/corefunctions.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "transport/interaction.h"

namespace OXTBench {

class CPacedSender : public QObject
{
public:
    CPacedSender()
    {
        moveToThread(&m_thread);
        m_thread.start();
    }
    ~CPacedSender() override
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                delete m_timer;
                delete m_interaction;
                delete m_socket;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Connects and logs in; false when the service did not accept it in time.
    bool login(quint16 port, const QString &name, const QString &password, int timeoutMs)
    {
        QMetaObject::invokeMethod(
            this,
            [=] {
                m_socket = new QTcpSocket;
                m_interaction = new OXTCore::CInteraction(m_socket, nullptr);
                QObject::connect(m_interaction, &OXTCore::CInteraction::signalCommandReceived, m_interaction,
                                 [this](const QUuid &, const QByteArray &data) { received(data); });
                m_timer = new QTimer;
                m_timer->setTimerType(Qt::PreciseTimer);
                m_timer->setInterval(2);
                QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { sendDue(); });
                m_socket->connectToHost(QHostAddress::LocalHost, port);
                if (m_socket->waitForConnected(timeoutMs))
                    sendText(OXTCore::objectToJson(
                        QScopedPointer<OXTCore::COXTMessage>(
                            OXTCore::createLoginMessage(name, OXTCore::sha1Hash(password)))
                            .data()));
            },
            Qt::BlockingQueuedConnection);
        QDeadlineTimer deadline(timeoutMs);
        while (!m_loggedIn.load() && !deadline.hasExpired())
            QThread::msleep(10);
        return m_loggedIn.load();
    }

    // Sends the texts spread evenly over the span; done() tells when the
    // last has gone.
    void sendSpread(const QVector<QByteArray> &texts, int spanMs)
    {
        m_sent.store(0);
        m_total.store(texts.size());
        QMetaObject::invokeMethod(this, [=] {
            m_texts = texts;
            m_next = 0;
            m_spanMs = qMax(1, spanMs);
            m_clock.start();
            m_timer->start();
            sendDue();
        });
    }
    bool done() const { return m_sent.load() >= m_total.load(); }

private:
    void sendText(const QByteArray &text) { m_interaction->sendCommand(text); }
    void sendDue()
    {
        const qint64 elapsed = m_clock.elapsed();
        const int due = elapsed >= m_spanMs ? m_texts.size() : int(qint64(m_texts.size()) * elapsed / m_spanMs);
        for (; m_next < due; ++m_next)
            sendText(m_texts.at(m_next));
        m_sent.store(m_next);
        if (m_next >= m_texts.size()) {
            m_timer->stop();
            m_texts.clear();
        }
    }
    void received(const QByteArray &data)
    {
        if (m_loggedIn.load())
            return;
        QScopedPointer<OXTCore::COXTMessage> message(OXTCore::COXTMessage::decode(data));
        if (message && message->messageType() == 3)
            m_loggedIn.store(true);
    }

    QThread m_thread;
    QTcpSocket *m_socket = nullptr;
    OXTCore::CInteraction *m_interaction = nullptr;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    QVector<QByteArray> m_texts;
    int m_next = 0;
    int m_spanMs = 1;
    std::atomic<bool> m_loggedIn{false};
    std::atomic<int> m_sent{0};
    std::atomic<int> m_total{0};
};

} // namespace OXTBench
