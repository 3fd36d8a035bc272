#pragma once

#include <QVariant>

namespace OXTCore {

class COXTObject;

// The most characters a text field of an object from outside may hold: a
// name, a code, a description, a path, a change record's text. Longer ones
// are refused where they arrive.
constexpr int kMaxTextFieldLength = 4096;

// The longest text of a value: a text, or the texts of a list; 0 for any
// other value (bytes among them).
int longestTextOfVariant(const QVariant &value);

// The longest text of the object and of every object it references, in
// characters, over every text, list of texts and variant field.
int longestTextOf(const COXTObject *root);

} // namespace OXTCore
