#pragma once

// Item models taken out of the view, freed a slice of rows at a time on
// later turns of the event loop: freeing hundreds of thousands of cells at
// once held the GUI thread for hundreds of milliseconds, and whatever came
// next (a reconnect adding its rows, a repaint) waited for it.

#include <QObject>

#include <vector>

class QStandardItemModel;
class QTimer;

namespace OXTGui {

class CDeferredItemRelease : public QObject
{
    Q_OBJECT
public:
    // Longest a turn of the event loop spends freeing.
    static constexpr int SliceMs = 4;

    explicit CDeferredItemRelease(QObject *parent = nullptr);
    // Whatever is still held is freed at once.
    ~CDeferredItemRelease() override;

    // Takes the model, which nobody shows or listens to any more, and
    // starts freeing its rows on the next turns of the event loop; the
    // model itself goes with its last row.
    void add(QStandardItemModel *model);
    // Rows still waiting to be freed.
    int pending() const;
    // The longest one slice has taken so far, in milliseconds.
    double longestSliceMs() const { return m_longestSliceMs; }

signals:
    // Everything handed over has been freed.
    void released();

private:
    void releaseSlice();

    std::vector<QStandardItemModel *> m_models;
    QTimer *m_timer = nullptr;
    double m_longestSliceMs = 0;
};

} // namespace OXTGui
