#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <time.h>

namespace OXTTest {

// Runs a case in another time zone (one with clock changes, say) and goes
// back to the test's own zone afterwards.
class CZoneScope
{
public:
    explicit CZoneScope(const char *zone) : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~CZoneScope()
    {
        qputenv("TZ", m_previous);
        tzset();
    }
    CZoneScope(const CZoneScope &) = delete;
    CZoneScope &operator=(const CZoneScope &) = delete;

private:
    QByteArray m_previous;
};

} // namespace OXTTest
