#pragma once

// A TCP port that a test may hand to a program it starts later (or keep
// closed), without a race: the port lies below the kernel's ephemeral range,
// where no outgoing connection of a parallel test can take it, and a lock file
// that every test process of this machine shares holds it for as long as the
// object lives. A port that something outside the tests listens on is passed
// over.

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <list>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace OXTTest {

class CReservedPort
{
public:
    CReservedPort() { reserve(); }
    ~CReservedPort() { release(); }
    CReservedPort(const CReservedPort &) = delete;
    CReservedPort &operator=(const CReservedPort &) = delete;

    // 0 when no port could be had.
    quint16 port() const { return m_port; }

    // The range the ports come from: [first, last], below the ephemeral one.
    static void range(quint16 &first, quint16 &last)
    {
        int ephemeralFirst = 32768;
        QFile ranges(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        if (ranges.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const int read = QString::fromLatin1(ranges.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
            if (ok)
                ephemeralFirst = read;
        }
        last = quint16(qBound(2048, ephemeralFirst - 1, 65535));
        first = quint16(qMax(1024, int(last) - 12000));
    }

private:
    static QString lockFolder()
    {
        const QString folder = QDir::temp().filePath(QStringLiteral("oxt-test-ports-%1").arg(::getuid()));
        QDir().mkpath(folder);
        return folder;
    }

    // Nothing listens there now; with the lock held, no other test will.
    static bool bindable(quint16 port)
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::Any, port);
    }

    void reserve()
    {
        quint16 first = 0;
        quint16 last = 0;
        range(first, last);
        const int count = last - first + 1;
        const QString folder = lockFolder();
        const int start = int(QRandomGenerator::global()->bounded(count));
        for (int i = 0; i < count; ++i) {
            const quint16 candidate = quint16(first + (start + i) % count);
            const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::number(candidate)));
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && bindable(candidate)) {
                m_fd = fd;
                m_port = candidate;
                return;
            }
            ::close(fd);
        }
    }

    void release()
    {
        // Closing the descriptor drops the lock; the file stays for the next one.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_port = 0;
    }

    int m_fd = -1;
    quint16 m_port = 0;
};

// A port for a listener the test starts later, or one to keep closed,
// reserved until the test process ends.
inline quint16 reservedPort()
{
    static std::list<CReservedPort> reservations;
    reservations.emplace_back();
    return reservations.back().port();
}

} // namespace OXTTest
