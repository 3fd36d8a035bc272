#pragma once

// Typed property records: how each field type is written to JSON, read back
// and changed by a change record. A class registers its fields with
// addProperty(info, "Key", id, &Class::m_field, EChange::Yes).

#include "jsongraph.h"
#include "object.h"
#include "objecttexts.h"
#include "variantcodec.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QTime>
#include <QVector>

#include <cmath>
#include <limits>
#include <type_traits>

namespace OXTCore {

enum class EChange { No, Yes };
enum class EOwnership { Owned, Shared };

template <class C>
SClassInfo *newClassInfo(const char *className)
{
    auto *info = new SClassInfo;
    info->classId = C::ClassID;
    info->baseClassId = C::BaseClassID;
    info->className = QString::fromLatin1(className);
    info->factory = &C::create;
    return info;
}

// ---------------------------------------------------------------- JSON forms

template <class T, class Enable = void>
struct SJsonCodec;

template <>
struct SJsonCodec<QString>
{
    static QJsonValue write(SJsonWriteContext &, const QString &v) { return v; }
    static void text(SJsonWriteContext &, const QString &v, QByteArray &out) { appendJsonString(out, v); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QString &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = ctx.text(j);
        return true;
    }
};

template <>
struct SJsonCodec<bool>
{
    static QJsonValue write(SJsonWriteContext &, bool v) { return v; }
    static void text(SJsonWriteContext &, bool v, QByteArray &out) { appendJsonBool(out, v); }
    static bool read(SJsonReadContext &, const QJsonValue &j, bool &v, EOwnership)
    {
        if (!j.isBool())
            return false;
        v = j.toBool();
        return true;
    }
};

// Integers up to 32 bits travel as numbers holding the value as signed 32-bit,
// so an unsigned 4294967295 is written as -1 and comes back unchanged.
template <class T>
struct SJsonCodec<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value
                                       && (sizeof(T) <= 4)>>
{
    static QJsonValue write(SJsonWriteContext &, T v) { return double(qint32(v)); }
    static void text(SJsonWriteContext &, T v, QByteArray &out) { appendJsonInteger(out, qint32(v)); }
    static bool read(SJsonReadContext &, const QJsonValue &j, T &v, EOwnership)
    {
        if (!j.isDouble())
            return false;
        const double d = j.toDouble();
        if (!(d >= -2147483648.0 && d <= 4294967295.0))
            return false;
        v = T(qint64(d));
        return true;
    }
};

template <>
struct SJsonCodec<quint64>
{
    static QJsonValue write(SJsonWriteContext &, quint64 v) { return QString::number(v); }
    static void text(SJsonWriteContext &, quint64 v, QByteArray &out) { appendJsonPlainString(out, QByteArray::number(v)); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, quint64 &v, EOwnership)
    {
        if (!j.isString())
            return false;
        bool ok = false;
        const quint64 parsed = ctx.text(j).toULongLong(&ok);
        v = ok ? parsed : 0;
        return true;
    }
};

template <>
struct SJsonCodec<double>
{
    static QJsonValue write(SJsonWriteContext &, double v) { return v; }
    static void text(SJsonWriteContext &, double v, QByteArray &out) { appendJsonNumber(out, v); }
    static bool read(SJsonReadContext &, const QJsonValue &j, double &v, EOwnership)
    {
        if (!j.isDouble())
            return false;
        v = j.toDouble();
        return true;
    }
};

template <>
struct SJsonCodec<QUuid>
{
    static QJsonValue write(SJsonWriteContext &, const QUuid &v) { return v.toString(); }
    static void text(SJsonWriteContext &, const QUuid &v, QByteArray &out) { appendJsonPlainString(out, v.toByteArray()); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QUuid &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = QUuid(ctx.text(j));
        return true;
    }
};

template <>
struct SJsonCodec<QDate>
{
    static QJsonValue write(SJsonWriteContext &, const QDate &v) { return v.toString(Qt::TextDate); }
    static void text(SJsonWriteContext &, const QDate &v, QByteArray &out) { appendJsonString(out, v.toString(Qt::TextDate)); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QDate &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = QDate::fromString(ctx.text(j), Qt::TextDate);
        return true;
    }
};

template <>
struct SJsonCodec<QTime>
{
    static QJsonValue write(SJsonWriteContext &, const QTime &v) { return v.toString(Qt::TextDate); }
    static void text(SJsonWriteContext &, const QTime &v, QByteArray &out) { appendJsonString(out, v.toString(Qt::TextDate)); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QTime &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = QTime::fromString(ctx.text(j), Qt::TextDate);
        return true;
    }
};

// Local date-times cost a time-zone lookup to format and parse; the objects of
// one graph often share a stamp, so the last conversion of each thread is kept.
QString dateTimeToText(const QDateTime &value);
QDateTime dateTimeFromText(const QString &text);

template <>
struct SJsonCodec<QDateTime>
{
    static QJsonValue write(SJsonWriteContext &, const QDateTime &v) { return dateTimeToText(v); }
    static void text(SJsonWriteContext &, const QDateTime &v, QByteArray &out) { appendJsonString(out, dateTimeToText(v)); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QDateTime &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = dateTimeFromText(ctx.text(j));
        return true;
    }
};

template <>
struct SJsonCodec<QColor>
{
    static QJsonValue write(SJsonWriteContext &, const QColor &v) { return v.name(); }
    static void text(SJsonWriteContext &, const QColor &v, QByteArray &out) { appendJsonString(out, v.name()); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QColor &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = QColor(ctx.text(j));
        return true;
    }
};

template <class P>
struct SJsonPointCodec
{
    static QJsonValue write(SJsonWriteContext &, const P &v)
    {
        return QJsonObject{{QStringLiteral("X"), double(v.x())}, {QStringLiteral("Y"), double(v.y())}};
    }
    static void text(SJsonWriteContext &, const P &v, QByteArray &out)
    {
        out.append("{\"X\":", 5);
        appendJsonNumber(out, double(v.x()));
        out.append(",\"Y\":", 5);
        appendJsonNumber(out, double(v.y()));
        out.append('}');
    }
    static bool read(SJsonReadContext &, const QJsonValue &j, P &v, EOwnership)
    {
        const QJsonObject o = j.toObject();
        const QJsonValue x = o.value(QLatin1String("X"));
        const QJsonValue y = o.value(QLatin1String("Y"));
        if (!j.isObject() || !x.isDouble() || !y.isDouble())
            return false;
        v = P(x.toDouble(), y.toDouble());
        return true;
    }
};

template <>
struct SJsonCodec<QPoint> : SJsonPointCodec<QPoint>
{
};
template <>
struct SJsonCodec<QPointF> : SJsonPointCodec<QPointF>
{
};

template <>
struct SJsonCodec<QByteArray>
{
    static QJsonValue write(SJsonWriteContext &ctx, const QByteArray &v) { return ctx.writeBytes(v); }
    static void text(SJsonWriteContext &ctx, const QByteArray &v, QByteArray &out) { ctx.writeBytesText(v, out); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QByteArray &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = ctx.bytes(j);
        return true;
    }
};

template <>
struct SJsonCodec<QVariant>
{
    static QJsonValue write(SJsonWriteContext &ctx, const QVariant &v) { return ctx.writeVariant(v); }
    static void text(SJsonWriteContext &ctx, const QVariant &v, QByteArray &out) { ctx.writeVariantText(v, out); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QVariant &v, EOwnership)
    {
        if (!j.isString())
            return false;
        v = ctx.variant(j);
        return true;
    }
};

// A reference: the referenced object's GUID; its entry is written once.
template <class T>
struct SJsonCodec<T *, std::enable_if_t<std::is_base_of<COXTObject, T>::value>>
{
    static QJsonValue write(SJsonWriteContext &ctx, const T *v) { return ctx.writeReference(v); }
    static void text(SJsonWriteContext &ctx, const T *v, QByteArray &out)
    {
        // The referenced entry is written first, into the graph's text.
        const QString guid = ctx.referenceGuid(v);
        appendJsonPlainString(out, guid.toLatin1());
    }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, T *&v, EOwnership ownership)
    {
        bool ok = false;
        COXTObject *object = ctx.resolveReference(j, T::ClassID, ownership == EOwnership::Owned, ok);
        if (!ok)
            return false;
        v = static_cast<T *>(object);
        return true;
    }
};

// Lists: [{"Key": index, "Value": element}] in list order.
template <class L>
struct SJsonListCodec
{
    using E = typename L::value_type;
    static QJsonValue write(SJsonWriteContext &ctx, const L &list)
    {
        QJsonArray array;
        int index = 0;
        for (const E &element : list)
            array.append(QJsonObject{{QStringLiteral("Key"), index++},
                                     {QStringLiteral("Value"), SJsonCodec<E>::write(ctx, element)}});
        return array;
    }
    static void text(SJsonWriteContext &ctx, const L &list, QByteArray &out)
    {
        out.append('[');
        int index = 0;
        for (const E &element : list) {
            out.append(index ? ",{\"Key\":" : "{\"Key\":");
            appendJsonInteger(out, index++);
            out.append(",\"Value\":", 9);
            SJsonCodec<E>::text(ctx, element, out);
            out.append('}');
        }
        out.append(']');
    }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, L &list, EOwnership ownership)
    {
        if (!j.isArray())
            return false;
        list.clear();
        for (const QJsonValue &item : j.toArray()) {
            const QJsonObject pair = item.toObject();
            const auto value = pair.constFind(QLatin1String("Value"));
            if (value == pair.constEnd() || !pair.contains(QLatin1String("Key")))
                continue;
            // An element of the wrong form adds its type's empty value (a null
            // object for a reference), never a copy of an earlier element.
            E element{};
            SJsonCodec<E>::read(ctx, value.value(), element, ownership);
            list.append(element);
        }
        return true;
    }
};

template <class E>
struct SJsonCodec<QList<E>> : SJsonListCodec<QList<E>>
{
};
template <class E>
struct SJsonCodec<QVector<E>> : SJsonListCodec<QVector<E>>
{
};

// Maps: [{"Key": key, "Value": value}] in ascending key order.
template <class K, class V>
struct SJsonCodec<QMap<K, V>>
{
    static QJsonValue write(SJsonWriteContext &ctx, const QMap<K, V> &map)
    {
        QJsonArray array;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            array.append(QJsonObject{{QStringLiteral("Key"), SJsonCodec<K>::write(ctx, it.key())},
                                     {QStringLiteral("Value"), SJsonCodec<V>::write(ctx, it.value())}});
        return array;
    }
    static void text(SJsonWriteContext &ctx, const QMap<K, V> &map, QByteArray &out)
    {
        out.append('[');
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            out.append(it == map.constBegin() ? "{\"Key\":" : ",{\"Key\":");
            SJsonCodec<K>::text(ctx, it.key(), out);
            out.append(",\"Value\":", 9);
            SJsonCodec<V>::text(ctx, it.value(), out);
            out.append('}');
        }
        out.append(']');
    }
    static bool read(SJsonReadContext &ctx, const QJsonValue &j, QMap<K, V> &map, EOwnership ownership)
    {
        if (!j.isArray())
            return false;
        map.clear();
        for (const QJsonValue &item : j.toArray()) {
            const QJsonObject pair = item.toObject();
            if (!pair.contains(QLatin1String("Key")) || !pair.contains(QLatin1String("Value")))
                continue;
            K key{};
            if (!SJsonCodec<K>::read(ctx, pair.value(QLatin1String("Key")), key, EOwnership::Shared))
                continue;
            // A key met again (two texts that read as one GUID, say) replaces
            // a plain value, but keeps the first object reference: the value
            // is not read at all, since an object made for it would have no
            // field to live in and would be lost or, dropped as an owned one,
            // freed while the reader still hands it out to other references.
            if (std::is_pointer<V>::value && map.contains(key))
                continue;
            V value{};
            SJsonCodec<V>::read(ctx, pair.value(QLatin1String("Value")), value, ownership);
            // A reference that resolves to nothing (no GUID, no entry, an
            // object of the wrong class or with an owner already) is left
            // out: whoever walks the map finds only objects.
            if (isNullReference(value)) {
                ++ctx.droppedReferences;
                continue;
            }
            map.insert(key, value);
        }
        return true;
    }

private:
    template <class T>
    static bool isNullReference(const T &value)
    {
        if constexpr (std::is_pointer<T>::value)
            return value == nullptr;
        else
            return false;
    }
};

// --------------------------------------------------------- references

// The objects a field refers to, in the order the writer writes them.
template <class T, class Enable = void>
struct SReferenceWalker
{
    static constexpr bool walks = false;
    template <class F>
    static void walk(const T &, const F &) {}
};

template <class T>
struct SReferenceWalker<T *, std::enable_if_t<std::is_base_of<COXTObject, T>::value>>
{
    static constexpr bool walks = true;
    template <class F>
    static void walk(const T *v, const F &visit)
    {
        if (v)
            visit(v);
    }
};

template <class L>
struct SReferenceListWalker
{
    using E = typename L::value_type;
    static constexpr bool walks = SReferenceWalker<E>::walks;
    template <class F>
    static void walk(const L &list, const F &visit)
    {
        for (const E &element : list)
            SReferenceWalker<E>::walk(element, visit);
    }
};

template <class E>
struct SReferenceWalker<QList<E>> : SReferenceListWalker<QList<E>>
{
};
template <class E>
struct SReferenceWalker<QVector<E>> : SReferenceListWalker<QVector<E>>
{
};

template <class K, class V>
struct SReferenceWalker<QMap<K, V>>
{
    static constexpr bool walks = SReferenceWalker<K>::walks || SReferenceWalker<V>::walks;
    template <class F>
    static void walk(const QMap<K, V> &map, const F &visit)
    {
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            SReferenceWalker<K>::walk(it.key(), visit);
            SReferenceWalker<V>::walk(it.value(), visit);
        }
    }
};

// ------------------------------------------------------------ ownership

template <class T>
struct SOwnedDeleter
{
    static constexpr bool owns = false;
    static void free(T &) {}
};

template <class T>
struct SOwnedDeleter<T *>
{
    static constexpr bool owns = std::is_base_of<COXTObject, T>::value;
    static void free(T *&v)
    {
        delete v;
        v = nullptr;
    }
};

template <class T>
struct SOwnedDeleter<QList<T *>>
{
    static constexpr bool owns = std::is_base_of<COXTObject, T>::value;
    static void free(QList<T *> &v)
    {
        qDeleteAll(v);
        v.clear();
    }
};

template <class T>
struct SOwnedDeleter<QVector<T *>>
{
    static constexpr bool owns = std::is_base_of<COXTObject, T>::value;
    static void free(QVector<T *> &v)
    {
        qDeleteAll(v);
        v.clear();
    }
};

template <class K, class T>
struct SOwnedDeleter<QMap<K, T *>>
{
    static constexpr bool owns = std::is_base_of<COXTObject, T>::value;
    static void free(QMap<K, T *> &v)
    {
        qDeleteAll(v);
        v.clear();
    }
};

// ---------------------------------------------------------- change records

// Applies a change record's value to a field of type T. A value that cannot
// be converted to T, or whose conversion fails or is out of range, is
// rejected: the field keeps its value and the old value stays invalid.
template <class T, class Enable = void>
struct SChangeCodec
{
    static constexpr bool supported = false;
};

template <class T>
struct SChangeCodec<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>>
{
    static constexpr bool supported = true;
    static int typeNumber() { return qMetaTypeId<T>(); }
    static bool convert(const QVariant &v, T &out)
    {
        if (v.userType() == typeNumber()) {
            out = v.value<T>();
            return true;
        }
        if (!finiteIntegralRange(v))
            return false;
        bool ok = false;
        if (std::is_signed<T>::value) {
            const qlonglong n = v.toLongLong(&ok);
            if (!ok || n < qlonglong(std::numeric_limits<T>::min()) || n > qlonglong(std::numeric_limits<T>::max()))
                return false;
            out = T(n);
        } else {
            // toULongLong of a negative text fails; of a negative number it
            // wraps, so negative values are caught through the signed form.
            const qulonglong n = v.toULongLong(&ok);
            bool signedOk = false;
            const qlonglong s = v.toLongLong(&signedOk);
            if (!ok || (signedOk && s < 0) || n > qulonglong(std::numeric_limits<T>::max()))
                return false;
            out = T(n);
        }
        return true;
    }

private:
    // The variant system rounds a floating value to a 64-bit integer; one that
    // is not finite or lies beyond 64 bits has no integer to round to.
    static bool finiteIntegralRange(const QVariant &v)
    {
        if (v.userType() != QMetaType::Double && v.userType() != QMetaType::Float)
            return true;
        const double d = v.toDouble();
        return std::isfinite(d) && d > -9.2e18 && d < 9.2e18;
    }
};

template <>
struct SChangeCodec<bool>
{
    static constexpr bool supported = true;
    static int typeNumber() { return QMetaType::Bool; }
    static bool convert(const QVariant &v, bool &out)
    {
        if (v.userType() == QMetaType::QString) {
            const QString text = v.toString().trimmed().toLower();
            if (text != QLatin1String("true") && text != QLatin1String("false") && text != QLatin1String("1")
                && text != QLatin1String("0"))
                return false;
        }
        out = v.toBool();
        return true;
    }
};

template <>
struct SChangeCodec<double>
{
    static constexpr bool supported = true;
    static int typeNumber() { return QMetaType::Double; }
    static bool convert(const QVariant &v, double &out)
    {
        bool ok = false;
        out = v.toDouble(&ok);
        return ok;
    }
};

template <>
struct SChangeCodec<QString>
{
    static constexpr bool supported = true;
    static int typeNumber() { return QMetaType::QString; }
    static bool convert(const QVariant &v, QString &out)
    {
        // A list of several texts, for example, has no one text: reject it
        // rather than store an empty text.
        QVariant text = v;
        if (!text.convert(QMetaType::QString))
            return false;
        out = text.toString();
        return true;
    }
};

template <>
struct SChangeCodec<QDateTime>
{
    static constexpr bool supported = true;
    static int typeNumber() { return QMetaType::QDateTime; }
    static bool convert(const QVariant &v, QDateTime &out)
    {
        out = v.toDateTime();
        return v.userType() == QMetaType::QDateTime || out.isValid();
    }
};

template <>
struct SChangeCodec<QPointF>
{
    static constexpr bool supported = true;
    static int typeNumber() { return QMetaType::QPointF; }
    static bool convert(const QVariant &v, QPointF &out)
    {
        QVariant point = v;
        if (!point.convert(QMetaType::QPointF))
            return false;
        out = point.toPointF();
        return true;
    }
};

template <>
struct SChangeCodec<QUuid>
{
    static constexpr bool supported = true;
    static int typeNumber() { return QMetaType::QUuid; }
    static bool convert(const QVariant &v, QUuid &out)
    {
        if (v.userType() == QMetaType::QUuid) {
            out = v.toUuid();
            return true;
        }
        const QString text = v.toString().trimmed();
        out = QUuid(text);
        return !out.isNull() || text == QUuid().toString() || text == QUuid().toString(QUuid::WithoutBraces);
    }
};

template <class T>
bool applyChange(T &field, const QVariant &newValue, QVariant &oldValue)
{
    using Codec = SChangeCodec<T>;
    if (!newValue.canConvert(Codec::typeNumber()))
        return false;
    T converted{};
    if (!Codec::convert(newValue, converted))
        return false;
    oldValue = QVariant::fromValue(field);
    field = converted;
    return true;
}

// ------------------------------------------------------------ texts

// The longest text a field holds, for the bounds on texts from outside.
template <class T, class Enable = void>
struct STextMeasure
{
    static constexpr bool measures = false;
    static int longest(const T &) { return 0; }
};

template <>
struct STextMeasure<QString>
{
    static constexpr bool measures = true;
    static int longest(const QString &v) { return v.size(); }
};

template <>
struct STextMeasure<QVariant>
{
    static constexpr bool measures = true;
    static int longest(const QVariant &v) { return longestTextOfVariant(v); }
};

template <class L>
struct STextListMeasure
{
    using E = typename L::value_type;
    static constexpr bool measures = STextMeasure<E>::measures;
    static int longest(const L &list)
    {
        int longest = 0;
        for (const E &element : list)
            longest = qMax(longest, STextMeasure<E>::longest(element));
        return longest;
    }
};

template <class E>
struct STextMeasure<QList<E>> : STextListMeasure<QList<E>>
{
};
template <class E>
struct STextMeasure<QVector<E>> : STextListMeasure<QVector<E>>
{
};

template <class K, class V>
struct STextMeasure<QMap<K, V>>
{
    static constexpr bool measures = STextMeasure<K>::measures || STextMeasure<V>::measures;
    static int longest(const QMap<K, V> &map)
    {
        int longest = 0;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            longest = qMax(longest, qMax(STextMeasure<K>::longest(it.key()), STextMeasure<V>::longest(it.value())));
        return longest;
    }
};

// ------------------------------------------------------------ snapshots

// A field's value as it was; implicitly shared containers make the copy
// cheap. The key is the property's own, which outlives every snapshot.
template <class T>
struct SJsonTypedFieldCopy final : SJsonFieldCopy
{
    SJsonTypedFieldCopy(const QString *key, const T &field)
        : name(key)
        , value(field)
    {
    }
    void write(SJsonWriteContext &ctx, QJsonObject &entry) const override
    {
        entry.insert(*name, SJsonCodec<T>::write(ctx, value));
    }
    void writeText(SJsonWriteContext &ctx, CJsonEntryText &entry) const override
    {
        SJsonCodec<T>::text(ctx, value, entry.field(*name));
    }
    void references(const Visit &visit) const override
    {
        if constexpr (SReferenceWalker<T>::walks)
            SReferenceWalker<T>::walk(value, visit);
    }
    const QString *name;
    T value;
};

// ---------------------------------------------------------- registration

// A field's records depend on its type alone: the member is taken as one of
// COXTObject, the base of every class with properties, so that the fields of
// one type share one set of functions whatever their class (a member of a
// derived class, cast so, names the same field of the same object). The
// common types' sets are made once, in the library (properties.cpp).
template <class T>
SPropertyInfo *makeFieldProperty(const char *key, int propertyId, T COXTObject::*member, EChange change,
                                 EOwnership ownership)
{
    auto *property = new SPropertyInfo;
    property->name = QString::fromLatin1(key);
    property->propertyId = propertyId;
    const QString name = property->name;
    property->writer = [name, member](SJsonWriteContext &ctx, QJsonObject &entry, const COXTObject *object) {
        entry.insert(name, SJsonCodec<T>::write(ctx, object->*member));
    };
    property->textWriter = [name, member](SJsonWriteContext &ctx, CJsonEntryText &entry, const COXTObject *object) {
        SJsonCodec<T>::text(ctx, object->*member, entry.field(name));
    };
    // Looked up by its Latin-1 bytes: the document's keys are compared with
    // them byte for byte, with no pass through UTF-16.
    const QByteArray latin1Name(key);
    property->reader = [latin1Name, member, ownership](SJsonReadContext &ctx, const QJsonObject &entry,
                                                       COXTObject *object) {
        auto it = entry.constFind(QLatin1String(latin1Name));
        if (it == entry.constEnd())
            return;
        T &field = object->*member;
        if (ownership == EOwnership::Owned && SOwnedDeleter<T>::owns) {
            // Read into a fresh value so that what the field held is freed
            // only when the document really replaces it.
            T value{};
            if (!SJsonCodec<T>::read(ctx, it.value(), value, ownership))
                return;
            SOwnedDeleter<T>::free(field);
            field = value;
        } else {
            SJsonCodec<T>::read(ctx, it.value(), field, ownership);
        }
    };
    if constexpr (SChangeCodec<T>::supported) {
        if (change == EChange::Yes) {
            property->change = [member](COXTObject *object, const QVariant &newValue, QVariant &oldValue) {
                return applyChange(object->*member, newValue, oldValue);
            };
        }
    } else {
        Q_ASSERT(change == EChange::No);
    }
    if constexpr (SReferenceWalker<T>::walks) {
        property->references = [member](const COXTObject *object, const SPropertyInfo::Visit &visit) {
            SReferenceWalker<T>::walk(object->*member, visit);
        };
    }
    if constexpr (STextMeasure<T>::measures) {
        property->longestText = [member](const COXTObject *object) {
            return STextMeasure<T>::longest(object->*member);
        };
    }
    property->copy = [name, member](const COXTObject *object, std::pmr::memory_resource &arena) {
        return placeFieldCopy<SJsonTypedFieldCopy<T>>(arena, &name, object->*member);
    };
    if constexpr (SOwnedDeleter<T>::owns) {
        if (ownership == EOwnership::Owned)
            property->deleter = [member](COXTObject *object) { SOwnedDeleter<T>::free(object->*member); };
    }
    return property;
}

template <class C, class T>
SPropertyInfo *makeProperty(const char *key, int propertyId, T C::*member, EChange change,
                            EOwnership ownership = EOwnership::Owned)
{
    static_assert(std::is_base_of<COXTObject, C>::value, "a property belongs to a persistent class");
    return makeFieldProperty<T>(key, propertyId, static_cast<T COXTObject::*>(member), change, ownership);
}

#define OXT_FIELD_PROPERTY_TYPES(X)                                                                          \
    X(bool) X(short) X(int) X(unsigned char) X(unsigned short) X(unsigned int) X(unsigned long long)        \
    X(double) X(QString) X(QUuid) X(QDateTime) X(QPointF)
#define OXT_DECLARE_FIELD_PROPERTY(T)                                                                        \
    extern template SPropertyInfo *makeFieldProperty<T>(const char *, int, T COXTObject::*, EChange, EOwnership);
OXT_FIELD_PROPERTY_TYPES(OXT_DECLARE_FIELD_PROPERTY)
#undef OXT_DECLARE_FIELD_PROPERTY

template <class C, class T>
void addProperty(SClassInfo *info, const char *key, int propertyId, T C::*member, EChange change,
                 EOwnership ownership = EOwnership::Owned)
{
    info->addProperty(makeProperty(key, propertyId, member, change, ownership));
}

} // namespace OXTCore
