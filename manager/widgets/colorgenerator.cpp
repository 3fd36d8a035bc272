/*
 * Turns a counter into an opaque colour: the counter seeds a small generator, whose first three
 * numbers become red, green and blue.
 */
#include "colorgenerator.h"

#include <QtGlobal>

namespace {

CColorGenerator *g_instance = nullptr;

// The linear congruential generator with 15-bit results that Windows' C
// library uses for rand(), seeded as srand() seeds it.
class CRand15
{
public:
    explicit CRand15(quint32 seed) : m_state(seed) {}
    int next()
    {
        m_state = m_state * 214013u + 2531011u;
        return int((m_state >> 16) & 0x7FFF);
    }

private:
    quint32 m_state;
};

int channelOf(CRand15 &random)
{
    return qRound(random.next() / 32767.0 * 255.0);
}

} // namespace

CColorGenerator *CColorGenerator::instance()
{
    if (!g_instance)
        g_instance = new CColorGenerator;
    return g_instance;
}

void CColorGenerator::destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

QColor CColorGenerator::colorForCounter(int n)
{
    CRand15 random{quint32(n)};
    // Separate statements fix the order of the draws. Seed 1 draws 41, 18467 and 6334, giving 0,
    // 144, 49.
    int r = channelOf(random);
    const int g = channelOf(random);
    const int b = channelOf(random);
    // Pure black is replaced by the nearly black 1, 0, 0.
    if (r == 0 && g == 0 && b == 0)
        r = 1;
    return QColor(r, g, b, 255);
}

QColor CColorGenerator::nextColor()
{
    // Counted up first, so the first colour after reset() is that of 1.
    ++m_counter;
    return colorForCounter(m_counter);
}
