#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace OXTCore {

// The data-stream version that variants travel in (the form of Qt 5.5 peers).
constexpr int kVariantStreamVersion = 15;

QByteArray variantToBytes(const QVariant &value);
QString variantToBase64(const QVariant &value);

// Decodes a variant; anything that is not one of the accepted types, or that
// does not decode completely, gives an invalid variant.
QVariant variantFromBytes(const QByteArray &bytes);
QVariant variantFromBase64(const QString &text);

// Accepts one more user type (a container metatype) in received variants.
// elementBytes is the least size of one element in the stream form, so that
// a count read from outside is checked against the bytes that remain.
void registerAllowedVariantType(const char *typeName, int elementBytes);

} // namespace OXTCore
