/*
 * Turns a time in seconds into a channel value, and text into the shapes that give it. The time is
 * reduced to a phase within the period, a shape maps that phase to a value about its offset, and a
 * waveform sums its own shape with the added ones. Both parsers fill a local object and assign the
 * output only on success, so a failed parse leaves the caller's object as it was.
 */
#include "simwaveform.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QtMath>

namespace OXTSim {

namespace {

// Where in its period a time falls, 0 to just below 1.
double phaseOf(double seconds, double period)
{
    if (!(period > 0.0))
        return 0.0;
    const double turns = seconds / period;
    // Floor, not truncation, keeps times before zero in range: -15 s of a 60 s period gives -0.25
    // + 1 = 0.75.
    return turns - qFloor(turns);
}

} // namespace

double SSimWaveShape::valueAt(double seconds) const
{
    const double phase = phaseOf(seconds, periodSeconds);
    switch (shape) {
    case None:
    case Constant:
        return offset;
    case Sine:
        return offset + amplitude * qSin(2.0 * M_PI * phase);
    case Triangle:
        // Starts at the lowest value, crosses the offset at phase 0.25 and peaks at 0.5.
        return offset + amplitude * (phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    case Square:
        return offset + (phase < 0.5 ? amplitude : -amplitude);
    case Sawtooth:
        return offset + amplitude * (2.0 * phase - 1.0);
    }
    return offset;
}

double SSimWaveform::valueAt(double seconds) const
{
    // The base must be named here, since the unqualified call would recurse into this method.
    double value = SSimWaveShape::valueAt(seconds);
    for (const SSimWaveShape &more : added)
        value += more.valueAt(seconds);
    return value;
}

qint64 SSimWaveform::rawAt(double seconds, int point) const
{
    return qRound64(valueAt(seconds) * qPow(10.0, point));
}

bool SSimWaveform::fromText(const QString &text, SSimWaveform &out)
{
    // A "+" starts a further shape only before a shape's name, so that "1e+3" stays a number.
    static const QRegularExpression join(QStringLiteral("\\+(?=[A-Za-z])"));
    const QStringList parts = text.split(join);
    SSimWaveform wave;
    // Fills only the base part of the waveform; the loop below appends the rest.
    if (!SSimWaveShape::fromText(parts.first(), wave))
        return false;
    for (int i = 1; i < parts.size(); ++i) {
        SSimWaveShape more;
        if (!SSimWaveShape::fromText(parts.at(i), more) || more.shape == None)
            return false;
        wave.added.append(more);
    }
    out = wave;
    return true;
}

bool SSimWaveShape::fromText(const QString &text, SSimWaveShape &out)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    static const QStringList shapes{QStringLiteral("none"), QStringLiteral("constant"), QStringLiteral("sine"),
                                    QStringLiteral("triangle"), QStringLiteral("square"), QStringLiteral("sawtooth")};
    // The index is cast to EShape, so the list must keep the enum's order.
    const int shape = shapes.indexOf(parts.value(0).trimmed().toLower());
    // "sine:0.7" fails, while "sine:0.7:0.3" keeps the default period.
    if (shape < 0 || parts.size() > 4 || (shape > Constant && parts.size() < 3))
        return false;
    SSimWaveShape wave;
    wave.shape = EShape(shape);
    bool ok = true;
    if (parts.size() > 1)
        wave.offset = parts.at(1).toDouble(&ok);
    if (ok && parts.size() > 2)
        wave.amplitude = parts.at(2).toDouble(&ok);
    if (ok && parts.size() > 3)
        wave.periodSeconds = parts.at(3).toDouble(&ok);
    if (!ok || !qIsFinite(wave.offset) || !qIsFinite(wave.amplitude) || !(wave.periodSeconds > 0.0))
        return false;
    out = wave;
    return true;
}

CSimWaveClock::CSimWaveClock()
{
    QElapsedTimer started;
    started.start();
    // Captured by copy, so the start time outlives the constructor.
    m_source = [started] { return double(started.elapsed()) / 1000.0; };
}

double CSimWaveClock::seconds() const
{
    return m_source ? m_source() : 0.0;
}

} // namespace OXTSim
