#include "bytefields.h"

#include <QTextCodec>

namespace OXTCore {

QTextCodec *windows1251Codec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

namespace {

// The codec's own reading of each byte, asked once: the code page maps byte
// to character one for one, and a codec call opens a converter each time.
struct SWindows1251Table
{
    bool valid = false;
    QChar characters[256];

    SWindows1251Table()
    {
        QTextCodec *codec = windows1251Codec();
        if (!codec)
            return;
        for (int byte = 0; byte < 256; ++byte) {
            const QString text = codec->toUnicode(QByteArray(1, char(byte)));
            if (text.size() != 1)
                return;
            characters[byte] = text.at(0);
        }
        valid = true;
    }
};

} // namespace

QString fromWindows1251(const QByteArray &bytes)
{
    static const SWindows1251Table table;
    if (!table.valid) {
        QTextCodec *codec = windows1251Codec();
        return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = table.characters[quint8(byte)];
    return text;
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
