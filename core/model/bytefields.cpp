#include "bytefields.h"

#include <QTextCodec>

namespace OXTCore {

QTextCodec *windows1251Codec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

QString fromWindows1251(const QByteArray &bytes)
{
    QTextCodec *codec = windows1251Codec();
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

QByteArray toWindows1251(const QString &text)
{
    QTextCodec *codec = windows1251Codec();
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

QString fromWindows1251UpToZero(const QByteArray &field)
{
    const int end = field.indexOf('\0');
    return fromWindows1251(end < 0 ? field : field.left(end));
}

} // namespace OXTCore
