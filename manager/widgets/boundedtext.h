#pragma once

#include <QString>

namespace OXTGui {

// A text from a service is shown at most this long: a name of megabytes
// would otherwise be laid out whole on every paint and size hint.
constexpr int kMaxShownTextLength = 1024;
// The most of a cell's HTML that is laid out.
constexpr int kMaxShownHtmlLength = 16384;

// The text itself, or its first `length` characters followed by an ellipsis.
QString elidedText(const QString &text, int length = kMaxShownTextLength);

// The HTML itself, or its first `length` characters without a tag or an
// entity cut in two, followed by an ellipsis.
QString boundedHtml(const QString &html, int length = kMaxShownHtmlLength);

} // namespace OXTGui
