/*
 * Starts a Python script as a child process and reads the listening port from its first output
 * line, from which url() builds the address of a mount. Call start() first and use port() and
 * url() once it has returned true; before that the port is 0. A child left by a failed start() is
 * ended by stop(), at the latest from the destructor.
 */
#pragma once

// A camera on loopback: tests/manager/video/rtspserver.py (GStreamer's RTSP
// server) serving an H.264 test pattern on the mounts given. Stops when the
// object goes.

#include "eventwait.h"
#include "hangbound.h"
#include <QProcess>
#include <QStringList>
#include <QtTest>

class CRtspTestServer
{
public:
    ~CRtspTestServer() { stop(); }

    // Waits for the server to listen; false when it did not.
    bool start(const QStringList &mounts, quint16 port = 0, const QSize &size = QSize(320, 240))
    {
        const QString script = QFINDTESTDATA("rtspserver.py");
        QStringList arguments{script, QStringLiteral("--width"), QString::number(size.width()), QStringLiteral("--height"),
                              QString::number(size.height()), QStringLiteral("--port"), QString::number(port)};
        arguments += mounts;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!m_process.waitForStarted(OXTTest::kHangMs))
            return false;
        QByteArray line;
        const bool ready = OXTTest::waitFor(
            [&] {
                line += m_process.readAll();
                // A script that exits early ends the wait at once instead of using up the whole
                // limit.
                return line.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            OXTTest::kHangMs);
        if (!ready || !line.startsWith("port "))
            return false;
        // "port 8554\n" gives 8554; further text after the number makes toUInt() return 0, so
        // start() fails.
        m_port = quint16(line.mid(5).trimmed().toUInt());
        return m_port != 0;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Ends the child's standard input, then allows it three seconds before the kill.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    quint16 port() const { return m_port; }
    QString url(const QString &mount) const
    {
        return QStringLiteral("rtsp://127.0.0.1:%1/%2").arg(m_port).arg(mount);
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
