/*
 * Shortens texts to a limit counted in UTF-16 units; the ellipsis comes on top, so a cut result
 * can be one unit longer than the limit.
 */
#include "boundedtext.h"

namespace OXTGui {

namespace {

const QChar kEllipsis(0x2026);

} // namespace

QString elidedText(const QString &text, int length)
{
    if (text.size() <= length)
        return text;
    int cut = length;
    // Never half a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + kEllipsis;
}

QString boundedHtml(const QString &html, int length)
{
    if (html.size() <= length)
        return html;
    int cut = length;
    const int tag = html.lastIndexOf(QLatin1Char('<'), cut - 1);
    if (tag >= 0 && html.lastIndexOf(QLatin1Char('>'), cut - 1) < tag)
        cut = tag;
    // An '&' without a ';' between it and the cut starts an unfinished entity. With '&' at 3, ';'
    // at 7 and length 6, three characters stay.
    const int entity = html.lastIndexOf(QLatin1Char('&'), cut - 1);
    if (entity >= 0 && html.lastIndexOf(QLatin1Char(';'), cut - 1) < entity)
        cut = entity;
    if (cut > 0 && html.at(cut - 1).isHighSurrogate())
        --cut;
    return html.left(cut) + kEllipsis;
}

} // namespace OXTGui
