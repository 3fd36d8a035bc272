#pragma once

#include <QFont>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

#include "devices/htmlstringfabric.h"

namespace OXTGui {

// The widths that columns of rich cells need, found from the widths of the
// cells' runs of text: a cell of a shape met before in its column is laid
// out only when it could be wider than every cell of that shape laid out
// there so far, that is when one of its runs is wider than the same run of
// each of them. Laying out one cell takes a third of a millisecond, and a
// column of tens of thousands of devices listed, added or renamed one after
// the other held the window for seconds. GUI thread only.
class CCellRunsWidths
{
public:
    // The width the cell asks, from measure (which lays it out), or -1 when
    // it is no wider than a cell of its shape laid out in that column before
    // whose width is at most fits.
    int width(int column, const HTMLStringFabric::SHtmlCellRuns &runs, int fits, const std::function<int()> &measure);
    // The fonts changed: every cell is laid out afresh.
    void clear();

private:
    struct SLaidOut
    {
        QVector<qreal> advances;
        int width = 0;
    };

    qreal advance(const QString &style, const QString &text);
    QFont fontOf(const QString &style);
    void keep(QVector<SLaidOut> &laidOut, const SLaidOut &cell) const;

    // By column and shape: the widest cells laid out, none of them at least
    // as wide as another in every run.
    QHash<QPair<int, QString>, QVector<SLaidOut>> m_laidOut;
    // The font a run is laid out in, by the HTML that opens it.
    QHash<QString, QFont> m_fonts;
    // By style and text.
    QHash<QPair<QString, QString>, qreal> m_advances;
};

} // namespace OXTGui
