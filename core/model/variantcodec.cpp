#include "variantcodec.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>

#include "sharedtable.h"

namespace OXTCore {

namespace {

// Built-in types that messages and change records carry. For a container,
// the least size of one element in the stream; 0 for a plain value.
const QHash<int, int> &builtinTypes()
{
    static const QHash<int, int> types = {
        {QMetaType::Bool, 0},        {QMetaType::Int, 0},      {QMetaType::UInt, 0},
        {QMetaType::ULongLong, 0},   {QMetaType::Double, 0},   {QMetaType::QString, 0},
        {QMetaType::QStringList, 4}, {QMetaType::QByteArray, 0}, {QMetaType::QDate, 0},
        {QMetaType::QDateTime, 0},   {QMetaType::QPointF, 0},  {QMetaType::QUuid, 0},
        {QMetaType::Short, 0},       {QMetaType::UShort, 0},   {QMetaType::UChar, 0},
    };
    return types;
}

// The element size of each user type allowed, by its name.
CSharedTable<QByteArray, int> &userTypes()
{
    static CSharedTable<QByteArray, int> types;
    return types;
}

bool userTypeAllowed(const QByteArray &name, int &elementBytes)
{
    return userTypes().find(name, elementBytes);
}

// Reads the type header of a streamed variant and checks it against the
// accepted types; for a container, checks its count against what remains.
bool headerAcceptable(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(kVariantStreamVersion);
    // Stream form: type id, null flag, then for a user type its name (a
    // byte string ending in NUL), then the value.
    quint32 typeId = 0;
    qint8 isNull = 0;
    in >> typeId >> isNull;
    if (in.status() != QDataStream::Ok)
        return false;
    int elementBytes = 0;
    if (typeId == QMetaType::User) {
        QByteArray name;
        in >> name;
        if (name.endsWith('\0'))
            name.chop(1);
        if (in.status() != QDataStream::Ok || !userTypeAllowed(name, elementBytes))
            return false;
    } else {
        auto it = builtinTypes().constFind(int(typeId));
        if (it == builtinTypes().constEnd())
            return false;
        elementBytes = it.value();
    }
    if (elementBytes > 0) {
        quint32 count = 0;
        in >> count;
        const qint64 remaining = in.device()->bytesAvailable();
        if (in.status() != QDataStream::Ok || qint64(count) * elementBytes > remaining)
            return false;
    }
    return true;
}

} // namespace

void registerAllowedVariantType(const char *typeName, int elementBytes)
{
    userTypes().insert(QByteArray(typeName), elementBytes);
}

QByteArray variantToBytes(const QVariant &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kVariantStreamVersion);
    out << value;
    return bytes;
}

QString variantToBase64(const QVariant &value)
{
    return QString::fromLatin1(variantToBytes(value).toBase64());
}

QVariant variantFromBytes(const QByteArray &bytes)
{
    if (!headerAcceptable(bytes))
        return QVariant();
    QDataStream in(bytes);
    in.setVersion(kVariantStreamVersion);
    QVariant value;
    in >> value;
    if (in.status() != QDataStream::Ok)
        return QVariant();
    return value;
}

QVariant variantFromBase64(const QString &text)
{
    return variantFromBytes(QByteArray::fromBase64(text.toLatin1()));
}

} // namespace OXTCore
