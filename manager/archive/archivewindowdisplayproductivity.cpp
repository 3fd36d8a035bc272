// The productivity analysis of channel 0: runs of one value that last too
// long or stay below the weight are unproductive; breaks in the data close
// one data interval and open the next.
#include "archive/archivewindowdisplay.h"

#include "archive/formarchive.h"

namespace OXTGui {

void CArchiveWindowDisplay::processChannelSample(SProductivityAnalysis &analysis, const QDateTime &time, double value,
                                        bool breakFlag)
{
    // Samples come in time order; an earlier one (a repeated hour at the
    // change of clocks) would make a run end before it began, and a second
    // one of the same moment adds nothing. A break at the moment of the last
    // sample still counts: it closes the interval there, as the end of a day
    // and a switching-off at the time of a record do.
    const bool anySample = !analysis.intervalStartFlags.isEmpty() || analysis.isRunOpen();
    if (anySample && (time < analysis.lastSample.time || (time == analysis.lastSample.time && !breakFlag)))
        return;

    if (analysis.intervalStartFlags.isEmpty() || !analysis.isRunOpen()) {
        analysis.intervalStartFlags.append(true);
        analysis.intervalBounds.append(time);
    } else if (breakFlag) {
        if (analysis.intervalBounds.last() == analysis.breakTime && analysis.lastSample.time == analysis.breakTime) {
            // The interval that opened at the break holds nothing.
            analysis.intervalBounds.removeLast();
            analysis.intervalStartFlags.removeLast();
        } else {
            analysis.intervalStartFlags.append(false);
            analysis.intervalBounds.append(analysis.lastSample.time);
        }
        analysis.intervalStartFlags.append(true);
        analysis.intervalBounds.append(time);
    }

    if (!analysis.isRunOpen()) {
        analysis.runStart = {time, value};
    } else if (breakFlag) {
        accumulateUnproductiveTime(analysis, analysis.runStart.time, analysis.runStart.value);
        analysis.runStart = {time, value};
    } else if (analysis.runStart.value != analysis.lastSample.value) {
        // The new value showed with the sample before: the run ends there.
        accumulateUnproductiveTime(analysis, analysis.runStart.time, analysis.runStart.value);
        analysis.runStart = analysis.lastSample;
    }
    analysis.lastSample = {time, value};
}

void CArchiveWindowDisplay::accumulateUnproductiveTime(SProductivityAnalysis &analysis, const QDateTime &runStart,
                                              double runValue)
{
    const qint64 duration = runStart.msecsTo(analysis.lastSample.time);
    if (duration <= 0)
        return;
    const quint64 seconds = quint64(duration) / 1000;
    if (seconds > m_productivityDuration || m_productivityWeight > runValue)
        analysis.unproductiveTime += quint64(duration);
}

} // namespace OXTGui
