#pragma once

#include <QProxyStyle>

class QFont;
class QFontMetrics;
class QHeaderView;

namespace OXTGui {

// A header's titles on up to two lines: a section is sized for its title
// broken at the space (after the slash, or at the soft hyphen shown as a
// hyphen) that gives the narrowest two lines, measured in the font it is
// drawn in, and a title is drawn on one line where the section has room for it.
// The sort arrow sits above the title, so no section is widened for it. The
// header's own texts stay as they are; only their drawing wraps.
class CWrappingHeaderStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Sets itself as header's style; the header owns it.
    static CWrappingHeaderStyle *install(QHeaderView *header);

    // text broken into the two narrowest lines ("a\nb"), or whole when it has
    // no place to break.
    static QString twoLines(const QString &text, const QFontMetrics &metrics);
    // text as drawn in width: whole on one line, on two, or each line elided.
    static QString fitted(const QString &text, const QFontMetrics &metrics, int width);

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;

private:
    explicit CWrappingHeaderStyle(QHeaderView *header);
    // The font a section's title is drawn in where the header highlights no section.
    QFont titleFont(int section) const;

    QHeaderView *m_header;
};

} // namespace OXTGui
