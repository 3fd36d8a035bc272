#pragma once

#include <qwt_legend.h>
#include <qwt_legend_label.h>

namespace OXTGui {

// A legend entry that gives way: narrower than its text it shows the text
// elided, and the whole text as its tooltip.
class CChartLegendLabel : public QwtLegendLabel
{
    Q_OBJECT

public:
    explicit CChartLegendLabel(QWidget *parent = nullptr);

    void setText(const QwtText &text) override;
    // The identifier and an ellipsis.
    int narrowestWidth() const;
    bool isElided() const;

protected:
    void drawText(QPainter *painter, const QRectF &textRect) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();
};

// A chart's legend that takes the room its entries' texts ask for when the
// plot has it, and gives way down to its narrowest entries when it has not:
// its entries are never wider than its view, so the legend does not scroll
// sideways and a chart fits a narrow cell of a grid. The plot's minimum
// counts it at its narrowest (see narrowHint).
class CChartLegend : public QwtLegend
{
    Q_OBJECT

public:
    explicit CChartLegend(QWidget *parent = nullptr);

    // The texts whole, however wide the legend is now.
    QSize sizeHint() const override;
    bool eventFilter(QObject *object, QEvent *event) override;

    // While one lives, the legend's size hint is its narrowest: the plot's
    // layout reads it so for the plot's minimum.
    class CNarrowHint
    {
    public:
        explicit CNarrowHint(const CChartLegend *legend);
        ~CNarrowHint();
        CNarrowHint(const CNarrowHint &) = delete;
        CNarrowHint &operator=(const CNarrowHint &) = delete;

    private:
        const CChartLegend *m_legend;
    };

protected:
    QWidget *createWidget(const QwtLegendData &data) const override;
    void updateWidget(QWidget *widget, const QwtLegendData &data) override;

private:
    // Each entry at most as wide as the view leaves it.
    void fitEntries();
    int entriesMargins() const;

    mutable bool m_narrow = false;
};

} // namespace OXTGui
