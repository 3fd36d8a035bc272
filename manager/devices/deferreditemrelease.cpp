#include "devices/deferreditemrelease.h"

#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace OXTGui {

CDeferredItemRelease::CDeferredItemRelease(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // A zero interval: one slice a turn, after the events already waiting.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &CDeferredItemRelease::releaseSlice);
}

CDeferredItemRelease::~CDeferredItemRelease()
{
    for (QStandardItemModel *model : m_models)
        delete model;
}

void CDeferredItemRelease::add(QStandardItemModel *model)
{
    if (!model)
        return;
    model->setParent(nullptr);
    // Nobody reads its rows again: each removal tells no one.
    model->blockSignals(true);
    m_models.push_back(model);
    if (!m_timer->isActive())
        m_timer->start();
}

int CDeferredItemRelease::pending() const
{
    int rows = 0;
    for (const QStandardItemModel *model : m_models)
        rows += model->rowCount();
    return rows;
}

void CDeferredItemRelease::releaseSlice()
{
    // The rows go from the end, a few at a time between two readings of the
    // clock, so that nothing after them moves. (A cell leaving its model is
    // looked for near where it was last seen: taken from the middle, the
    // cells after it have all moved, and freeing took seconds.)
    constexpr int RowsBetweenClockReads = 16;
    constexpr size_t LargeBlockBytes = 4096;
    QElapsedTimer clock;
    clock.start();
    while (!m_models.empty()) {
        QStandardItemModel *model = m_models.back();
        const int rows = model->rowCount();
        if (rows == 0) {
            delete model;
            m_models.pop_back();
            continue;
        }
        const int count = std::min(rows, RowsBetweenClockReads);
        model->removeRows(rows - count, count);
        if (clock.elapsed() >= SliceMs)
            break;
    }
    // The C library gathers freed small blocks at its next large allocation
    // or release; left alone, that came at once when the emptied model went,
    // a turn of a hundred milliseconds and more. One large block a slice
    // gathers what this slice freed.
    void *volatile large = std::malloc(LargeBlockBytes);
    std::free(large);
    m_longestSliceMs = std::max(m_longestSliceMs, clock.nsecsElapsed() / 1e6);
    if (!m_models.empty())
        return;
    m_timer->stop();
    emit released();
}

} // namespace OXTGui
