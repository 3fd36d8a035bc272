#include "widgets/wrappingheaderstyle.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

namespace OXTGui {

namespace {

// A translation marks with a soft hyphen where a long word may break.
constexpr QChar kSoftHyphen(0x00AD);

QString withoutSoftHyphens(QString text)
{
    return text.remove(kSoftHyphen);
}

// The title broken at each place it may break: before a space (which goes),
// after a slash (which stays), at a soft hyphen (which shows as a hyphen).
QStringList brokenTitles(const QString &text)
{
    QStringList broken;
    for (int i = 1; i + 1 < text.size(); ++i) {
        QString first;
        QString second;
        if (text.at(i) == QLatin1Char(' ')) {
            first = text.left(i);
            second = text.mid(i + 1);
        } else if (text.at(i) == QLatin1Char('/')) {
            first = text.left(i + 1);
            second = text.mid(i + 1);
        } else if (text.at(i) == kSoftHyphen) {
            first = text.left(i) + QLatin1Char('-');
            second = text.mid(i + 1);
        } else {
            continue;
        }
        broken.append(withoutSoftHyphens(first) + QLatin1Char('\n') + withoutSoftHyphens(second));
    }
    return broken;
}

int widestLine(const QString &text, const QFontMetrics &metrics)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The sort arrow above a title.
constexpr int kArrowWidth = 9;
constexpr int kArrowHeight = 6;

} // namespace

CWrappingHeaderStyle::CWrappingHeaderStyle(QHeaderView *header)
    : QProxyStyle(nullptr)
    , m_header(header)
{
    setParent(header);
}

CWrappingHeaderStyle *CWrappingHeaderStyle::install(QHeaderView *header)
{
    auto *style = new CWrappingHeaderStyle(header);
    header->setStyle(style);
    return style;
}

QString CWrappingHeaderStyle::twoLines(const QString &text, const QFontMetrics &metrics)
{
    QString best = withoutSoftHyphens(text);
    int bestWidth = metrics.horizontalAdvance(best);
    for (const QString &lines : brokenTitles(text)) {
        const int width = widestLine(lines, metrics);
        if (width < bestWidth) {
            best = lines;
            bestWidth = width;
        }
    }
    return best;
}

QString CWrappingHeaderStyle::fitted(const QString &text, const QFontMetrics &metrics, int width)
{
    const QString oneLine = withoutSoftHyphens(text);
    if (metrics.horizontalAdvance(oneLine) <= width)
        return oneLine;
    QStringList lines = twoLines(text, metrics).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

QSize CWrappingHeaderStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                             const QSize &contentsSize, const QWidget *widget) const
{
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    if (type != CT_HeaderSection || !header || widget != m_header)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    QStyleOptionHeader wrapped(*header);
    // The header measures its titles in bold, for sections it highlights;
    // one that highlights none draws them in their own font.
    if (!m_header->highlightSections())
        wrapped.fontMetrics = QFontMetrics(titleFont(header->section));
    wrapped.text = twoLines(header->text, wrapped.fontMetrics);
    // The sort arrow goes above the title, not beside it: no column is
    // widened for an arrow that only one of them shows.
    wrapped.sortIndicator = QStyleOptionHeader::None;
    QSize size = QProxyStyle::sizeFromContents(type, &wrapped, contentsSize, widget);
    if (header->sortIndicator != QStyleOptionHeader::None)
        size.rheight() += kArrowHeight;
    return size;
}

QFont CWrappingHeaderStyle::titleFont(int section) const
{
    const QVariant font =
        m_header->model() ? m_header->model()->headerData(section, m_header->orientation(), Qt::FontRole) : QVariant();
    return font.canConvert<QFont>() ? font.value<QFont>() : m_header->font();
}

void CWrappingHeaderStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                       const QWidget *widget) const
{
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    if (element != CE_Header || !header || widget != m_header || !m_header->model()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setClipRect(header->rect);
    QProxyStyle::drawControl(CE_HeaderSection, header, painter, widget);
    const int margin = pixelMetric(PM_HeaderMargin, header, widget);
    const bool arrow = header->sortIndicator != QStyleOptionHeader::None;
    QStyleOptionHeader label(*header);
    label.rect = header->rect.adjusted(margin, margin + (arrow ? kArrowHeight : 0), -margin, -margin);
    // The header elided the title to one line already: take it whole again.
    const QString title =
        m_header->model()->headerData(header->section, m_header->orientation(), Qt::DisplayRole).toString();
    label.text = fitted(title, header->fontMetrics, label.rect.width());
    label.textAlignment = (header->textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    QProxyStyle::drawControl(CE_HeaderLabel, &label, painter, widget);
    if (arrow) {
        QStyleOptionHeader indicator(*header);
        indicator.rect = QRect(header->rect.center().x() - kArrowWidth / 2, header->rect.top() + margin / 2,
                               kArrowWidth, kArrowHeight);
        QProxyStyle::drawPrimitive(PE_IndicatorHeaderArrow, &indicator, painter, widget);
    }
    painter->restore();
}

} // namespace OXTGui
