#include "devices/cellrunswidths.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextFragment>

#include "widgets/htmlitemdelegate.h"

namespace OXTGui {

namespace {

// The widest cells kept of each shape, and the run widths known.
constexpr int kKeptCellsOfAShape = 8;
constexpr int kMaxKnownAdvances = 65536;

// A white space of any kind takes at least a blank's room in a run: the
// layout folds the spaces of a text, never widens them.
QString blankSpaced(const QString &text)
{
    QString spaced = text;
    for (QChar &c : spaced) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f')
            || c == QLatin1Char('\v'))
            c = QLatin1Char(' ');
    }
    return spaced;
}

bool noWiderInAnyRun(const QVector<qreal> &cell, const QVector<qreal> &than)
{
    if (cell.size() != than.size())
        return false;
    for (int i = 0; i < cell.size(); ++i) {
        if (cell.at(i) > than.at(i))
            return false;
    }
    return true;
}

} // namespace

int CCellRunsWidths::width(int column, const HTMLStringFabric::SHtmlCellRuns &runs, int fits,
                           const std::function<int()> &measure)
{
    SLaidOut cell;
    cell.advances.reserve(runs.texts.size());
    for (int i = 0; i < runs.texts.size(); ++i)
        cell.advances.append(advance(runs.styles.value(i), runs.texts.at(i)));
    QVector<SLaidOut> &laidOut = m_laidOut[qMakePair(column, runs.shape)];
    for (const SLaidOut &known : qAsConst(laidOut)) {
        if (known.width <= fits && noWiderInAnyRun(cell.advances, known.advances))
            return -1;
    }
    cell.width = measure();
    keep(laidOut, cell);
    return cell.width;
}

void CCellRunsWidths::keep(QVector<SLaidOut> &laidOut, const SLaidOut &cell) const
{
    // One that no run of it is wider than the new cell's tells nothing more.
    for (int i = laidOut.size() - 1; i >= 0; --i) {
        if (noWiderInAnyRun(laidOut.at(i).advances, cell.advances) && laidOut.at(i).width <= cell.width)
            laidOut.remove(i);
    }
    if (laidOut.size() >= kKeptCellsOfAShape) {
        int narrowest = 0;
        for (int i = 1; i < laidOut.size(); ++i) {
            if (laidOut.at(i).width < laidOut.at(narrowest).width)
                narrowest = i;
        }
        laidOut.remove(narrowest);
    }
    laidOut.append(cell);
}

void CCellRunsWidths::clear()
{
    m_laidOut.clear();
    m_fonts.clear();
    m_advances.clear();
}

qreal CCellRunsWidths::advance(const QString &style, const QString &text)
{
    const QPair<QString, QString> key(style, text);
    const auto known = m_advances.constFind(key);
    if (known != m_advances.constEnd())
        return *known;
    const qreal width = QFontMetricsF(fontOf(style)).horizontalAdvance(blankSpaced(text));
    if (m_advances.size() >= kMaxKnownAdvances)
        m_advances.clear();
    m_advances.insert(key, width);
    return width;
}

// As a cell's document resolves the style: laid out in that font, a run is
// as wide as its text in it.
QFont CCellRunsWidths::fontOf(const QString &style)
{
    const auto known = m_fonts.constFind(style);
    if (known != m_fonts.constEnd())
        return *known;
    CHtmlCellDocument document;
    document.setHtml(style + QLatin1Char('x'));
    const QTextFragment fragment = document.begin().begin().fragment();
    const QFont font = fragment.isValid() ? fragment.charFormat().font().resolve(document.defaultFont())
                                          : document.defaultFont();
    return *m_fonts.insert(style, font);
}

} // namespace OXTGui
