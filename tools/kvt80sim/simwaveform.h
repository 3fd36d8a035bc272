#pragma once

#include <QString>
#include <QVector>

#include <functional>

namespace OXTSim {

// One periodic shape: a middle value, a swing either side and a period.
struct SSimWaveShape
{
    enum EShape { None, Constant, Sine, Triangle, Square, Sawtooth };

    EShape shape = None;
    double offset = 0.0;       // the middle value
    double amplitude = 0.0;    // the swing either side of the middle
    double periodSeconds = 60.0;

    double valueAt(double seconds) const;
    // "shape:offset:amplitude:period", e.g. "sine:0.7:0.3:60"; a constant
    // needs only "constant:12.5".
    static bool fromText(const QString &text, SSimWaveShape &out);
};

// A channel value that changes over time, in the channel's own units, so that
// trends draw curves and values cross their limits now and then: its own
// shape plus any further shapes added to it (a fast swing riding on slow ones).
struct SSimWaveform : SSimWaveShape
{
    QVector<SSimWaveShape> added;

    bool isSet() const { return shape != None; }
    double valueAt(double seconds) const;
    // The raw instrument value for a decimal point: value × 10^point, rounded.
    qint64 rawAt(double seconds, int point) const;

    // One shape, or several joined by "+", e.g. "square:26:17:197+sine:0:4:1933".
    static bool fromText(const QString &text, SSimWaveform &out);
};

// Seconds on the simulator's clock: from the start of the process unless a
// test (or the recording instrument, which counts from the epoch) sets its own source.
class CSimWaveClock
{
public:
    CSimWaveClock();
    double seconds() const;
    void setSource(std::function<double()> source) { m_source = std::move(source); }

private:
    std::function<double()> m_source;
};

} // namespace OXTSim
