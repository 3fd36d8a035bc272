#pragma once

#include <QDateTime>
#include <QList>

namespace OXTGui {

// One sample of channel 0 as the productivity analysis keeps it.
struct SProductivitySample
{
    QDateTime time = QDateTime::fromMSecsSinceEpoch(0);
    double value = 0.0;
};

// The productivity analysis of one display rebuild: the run of equal values
// of channel 0 being followed, the data intervals between breaks, and the
// unproductive time summed so far. A run start at 0 ms since the epoch means
// that no run is open.
struct SProductivityAnalysis
{
    SProductivitySample runStart;
    SProductivitySample lastSample;
    // Start, finish, start, finish, ...; the flags say which is which.
    QList<QDateTime> intervalBounds;
    QList<bool> intervalStartFlags;
    // Where the rebuild last broke every curve at once.
    QDateTime breakTime = QDateTime::fromMSecsSinceEpoch(0);
    quint64 unproductiveTime = 0;
    quint64 totalDataTime = 0;

    bool isRunOpen() const { return runStart.time.toMSecsSinceEpoch() != 0; }
};

} // namespace OXTGui
