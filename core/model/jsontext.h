#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace OXTCore {

// True when an object of the text repeats a key whose earlier value is an
// array or an object. Qt 5.15's reader keeps the later value and leaks the
// earlier one, so such text from a peer could grow the service without end.
// Text that is no JSON at all is left to the reader to refuse.
bool jsonRepeatsContainerKey(const QByteArray &text);

// QJsonDocument::fromJson for text from outside: refuses, with a reason, the
// text above, and gives the reader's own reason for text it cannot read. A
// null document on refusal. With maxEntries above 0, a top-level array of
// more elements is refused while the text is scanned, before a document
// (of some hundred bytes an element) is built.
// The first '"' or '\\' from from on, or end: how a JSON string's end is found.
const char *jsonQuoteOrEscape(const char *from, const char *end);

QJsonDocument parseJsonText(const QByteArray &text, QString *error = nullptr, int maxEntries = 0);

} // namespace OXTCore
