// The local zone read once: TZ names glibc's default file when it was unset,
// and local times come out as the system's zone gives them.

#include "platform/timezone.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

using namespace OXTPlatform;

namespace {

// The local offsets of a few instants around the year, as the C library gives them.
QList<long> localOffsets()
{
    QList<long> offsets;
    for (int month = 1; month <= 12; month += 3) {
        std::tm parts{};
        parts.tm_year = 2024 - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = 15;
        parts.tm_hour = 12;
        parts.tm_isdst = -1;
        const std::time_t when = std::mktime(&parts);
        std::tm local{};
        localtime_r(&when, &local);
        offsets.append(local.tm_gmtoff);
    }
    return offsets;
}

} // namespace

class tst_TimeZone : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_tz = qgetenv("TZ"); m_tzSet = qEnvironmentVariableIsSet("TZ"); }
    void cleanup();
    void unsetZoneIsNamedOnce();
    void setZoneIsLeftAlone();

private:
    QByteArray m_tz;
    bool m_tzSet = false;
};

void tst_TimeZone::cleanup()
{
    if (m_tzSet)
        qputenv("TZ", m_tz);
    else
        qunsetenv("TZ");
    tzset();
}

void tst_TimeZone::unsetZoneIsNamedOnce()
{
    qunsetenv("TZ");
    tzset();
    const QList<long> before = localOffsets();
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    keepLocalTimeZoneRead();
    QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    QCOMPARE(localOffsets(), before);
    QCOMPARE(QTimeZone::systemTimeZoneId(), zone);
}

void tst_TimeZone::setZoneIsLeftAlone()
{
    qputenv("TZ", "Asia/Yekaterinburg");
    tzset();
    keepLocalTimeZoneRead();
    QCOMPARE(qgetenv("TZ"), QByteArray("Asia/Yekaterinburg"));
    // Yekaterinburg keeps +5 the whole year.
    QCOMPARE(localOffsets(), (QList<long>{5 * 3600, 5 * 3600, 5 * 3600, 5 * 3600}));
}

QTEST_GUILESS_MAIN(tst_TimeZone)
#include "tst_timezone.moc"
