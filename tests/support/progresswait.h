#pragma once

// A wait for a long run of steps, such as many answers in a row, whose length
// depends on the machine's load: it ends as soon as the run is done and calls
// it a hang only when no step came within the hang bound, however long the
// whole run takes.

#include <QDeadlineTimer>
#include <QtTest>

#include "eventwait.h"
#include "hangbound.h"

namespace OXTTest {

// done(): the run is over; steps(): how many steps were taken so far.
template <typename Done, typename Steps>
bool waitWhileStepsCome(Done done, Steps steps, int stallMs = kHangMs)
{
    auto taken = steps();
    QDeadlineTimer stall(hangBound(stallMs));
    while (!done()) {
        if (stall.hasExpired())
            return false;
        // Neither the end nor a step within the stall bound: stalled.
        if (!waitFor([&]() { return done() || steps() != taken; }, int(qMax<qint64>(1, stall.remainingTime()))))
            return false;
        const auto now = steps();
        if (now != taken) {
            taken = now;
            stall.setRemainingTime(hangBound(stallMs));
        }
    }
    return true;
}

} // namespace OXTTest
