#pragma once

// A device at the end of a pipe for kernel tests, scripted by the test.
#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>

#include "kernels/baseconnection.h"

// What a device connection saw, readable from the test thread.
struct SLinkLog
{
    QMutex mutex;
    QList<QByteArray> sent;
    QList<qint64> sentAt;
    int stops = 0;
};

// A device at the end of a pipe: records every request and answers from a
// script (each request takes the next list of chunks; an empty list is silence).
class CScriptedConnection : public OXTCore::CBaseConnection
{
public:
    CScriptedConnection(SLinkLog *log, QList<QList<QByteArray>> script, bool failStart = false)
        : m_log(log)
        , m_script(std::move(script))
        , m_failStart(failStart)
    {
        m_clock.start();
    }

    void start() override
    {
        if (m_failStart)
            emit signalFailedStart(QStringLiteral("No such port"));
        else
            OXTCore::CBaseConnection::start();
    }
    void stop() override
    {
        {
            QMutexLocker lock(&m_log->mutex);
            ++m_log->stops;
        }
        OXTCore::CBaseConnection::stop();
    }
    void send(const QByteArray &data) override
    {
        if (!isStarted())
            return;
        {
            QMutexLocker lock(&m_log->mutex);
            m_log->sent.append(data);
            m_log->sentAt.append(m_clock.elapsed());
        }
        const QList<QByteArray> chunks = m_script.isEmpty() ? QList<QByteArray>() : m_script.takeFirst();
        int delay = 0;
        for (const QByteArray &chunk : chunks) {
            if (chunk == "DROP") {
                QTimer::singleShot(delay += 5, this, [this] { OXTCore::CBaseConnection::stop(); });
                continue;
            }
            // "LATE:" holds the chunk back 150 ms, past a short wait-answer time.
            const bool late = chunk.startsWith("LATE:");
            const QByteArray bytes = late ? chunk.mid(5) : chunk;
            QTimer::singleShot(late ? (delay += 150) : (delay += 5), this, [this, bytes] {
                if (isStarted())
                    emit signalResponceGetted(bytes);
            });
        }
    }

private:
    SLinkLog *m_log;
    QList<QList<QByteArray>> m_script;
    bool m_failStart;
    QElapsedTimer m_clock;
};

