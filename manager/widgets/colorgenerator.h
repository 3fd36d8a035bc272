#pragma once

#include <QColor>

// The process-wide source of curve colours for channels without a colour of
// their own. A colour depends only on the counter: every counter value gives
// the same colour on every platform, through a 15-bit generator of our own
// (the one the manager's colours were first made with). GUI thread only.
class CColorGenerator
{
public:
    static CColorGenerator *instance();
    static void destroyInstance();

    QColor nextColor();
    // Only the low 8 bits count.
    void setCounter(uchar n) { m_counter = n; }
    void reset() { m_counter = 0; }
    int counter() const { return m_counter; }

    // The colour that follows the counter value n.
    static QColor colorForCounter(int n);

private:
    CColorGenerator() = default;

    int m_counter = 0;
};
