#include "chartlegend.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QtMath>

#include <qwt_text.h>

namespace OXTGui {

namespace {

const QString kEllipsis = QString(QChar(0x2026));

} // namespace

CChartLegendLabel::CChartLegendLabel(QWidget *parent)
    : QwtLegendLabel(parent)
{
}

void CChartLegendLabel::setText(const QwtText &text)
{
    QwtLegendLabel::setText(text);
    updateToolTip();
}

int CChartLegendLabel::narrowestWidth() const
{
    const int textWidth = qCeil(text().textSize(font()).width());
    return sizeHint().width() - textWidth + fontMetrics().horizontalAdvance(kEllipsis);
}

bool CChartLegendLabel::isElided() const
{
    return width() < sizeHint().width();
}

void CChartLegendLabel::drawText(QPainter *painter, const QRectF &textRect)
{
    if (!isElided()) {
        QwtLegendLabel::drawText(painter, textRect);
        return;
    }
    QwtText elided = text();
    elided.setText(fontMetrics().elidedText(text().text(), Qt::ElideRight, int(textRect.width())), QwtText::PlainText);
    elided.draw(painter, textRect);
}

void CChartLegendLabel::resizeEvent(QResizeEvent *event)
{
    QwtLegendLabel::resizeEvent(event);
    updateToolTip();
}

void CChartLegendLabel::updateToolTip()
{
    setToolTip(isElided() ? text().text() : QString());
}

CChartLegend::CChartLegend(QWidget *parent)
    : QwtLegend(parent)
{
    if (auto *view = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly))
        view->viewport()->installEventFilter(this);
}

QSize CChartLegend::sizeHint() const
{
    QSize hint = QwtLegend::sizeHint();
    int widest = 0;
    for (const CChartLegendLabel *label :
         contentsWidget()->findChildren<CChartLegendLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!label->isHidden())
            widest = qMax(widest, m_narrow ? label->narrowestWidth() : label->sizeHint().width());
    }
    if (widest == 0)
        return hint;
    const int width = widest + entriesMargins() + 2 * frameWidth();
    hint.setWidth(m_narrow ? width : qMax(hint.width(), width));
    return hint;
}

bool CChartLegend::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const auto *view = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        if (view && object == view->viewport())
            fitEntries();
    }
    return QwtLegend::eventFilter(object, event);
}

QWidget *CChartLegend::createWidget(const QwtLegendData &) const
{
    auto *label = new CChartLegendLabel;
    label->setItemMode(defaultItemMode());
    // QwtLegend's own handlers, as its own entries have them.
    connect(label, SIGNAL(clicked()), this, SLOT(itemClicked()));
    connect(label, SIGNAL(checked(bool)), this, SLOT(itemChecked(bool)));
    return label;
}

void CChartLegend::updateWidget(QWidget *widget, const QwtLegendData &data)
{
    QwtLegend::updateWidget(widget, data);
    fitEntries();
}

void CChartLegend::fitEntries()
{
    const auto *view = findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    if (!view)
        return;
    const int room = view->viewport()->width() - entriesMargins();
    for (CChartLegendLabel *label :
         contentsWidget()->findChildren<CChartLegendLabel *>(QString(), Qt::FindDirectChildrenOnly))
        label->setMaximumWidth(qMax(label->narrowestWidth(), room));
}

int CChartLegend::entriesMargins() const
{
    const QLayout *layout = contentsWidget()->layout();
    return layout ? layout->contentsMargins().left() + layout->contentsMargins().right() : 0;
}

CChartLegend::CNarrowHint::CNarrowHint(const CChartLegend *legend)
    : m_legend(legend)
{
    m_legend->m_narrow = true;
}

CChartLegend::CNarrowHint::~CNarrowHint()
{
    m_legend->m_narrow = false;
}

} // namespace OXTGui
