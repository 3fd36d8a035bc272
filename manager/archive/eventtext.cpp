/*
 * Turns an event's code and arguments into a finished sentence. formatEventText picks the wording
 * by device type: model 7 events are worded from the text they carry or from fixed phrases, while
 * model 14 events may also need a sub-row from the table, and their code may hold a channel or
 * level above its low byte. Channel names come from the map passed in. An empty result means that
 * the event has no wording.
 */
#include "eventtext.h"

#include <QObject>

#include "archive/archiveeventtext.h"
#include "archive/oraclerows.h"

namespace OXTGui {

namespace {

constexpr int kModel7 = 1;
constexpr int kModel14 = 2;
// This device type has no rows of its own in the table; its events are worded as model 7.
constexpr int kPortableMemoryUnit = 4;

// The channel names of the day; a channel it lacks makes the whole event
// unworded.
class CChannelNames
{
public:
    explicit CChannelNames(const QMap<quint16, QString> &names) : m_names(names) {}

    // The key is cut to the map's 16 bits, so -1 is looked up as 65535. Callers ask this before
    // name, which gives an empty string for a missing channel.
    bool has(int key) const { return m_names.contains(quint16(key)); }
    QString name(int key) const { return m_names.value(quint16(key)); }

private:
    // A reference, so the map has to outlive this object. In formatEventText it is the by-value
    // parameter, which lives until the call ends.
    const QMap<quint16, QString> &m_names;
};

// Needed where two numbers are filled in at once: arg with two strings fills %1 and %2, but arg
// with two ints takes the second as a field width.
QString number(int value)
{
    return QString::number(value);
}

// These words are not translated. A value other than 0 or 1 gives an empty string, so the sentence
// is still formed with nothing in that place.
QString falseTrue(int value)
{
    return value == 0 ? QStringLiteral("FALSE") : value == 1 ? QStringLiteral("TRUE") : QString();
}

// The row text with the channel's name in %1 and, when given, a second
// value in %2 (both filled at once, so that a name holding "%2" stays as it is).
QString withChannel(const SEventKindInfo &event, const CChannelNames &names, int key)
{
    return names.has(key) ? event.text().arg(names.name(key)) : QString();
}

QString withChannel(const SEventKindInfo &event, const CChannelNames &names, int key, const QString &second)
{
    return names.has(key) ? event.text().arg(names.name(key), second) : QString();
}

// Model 7 event 6. Tag1 below 128 is an error number; from 128 on it names
// the measuring modules: MI-0 always, then MI-n for each set bit n-1 of
// Tag1 - 128, as model 14 encodes its module errors.
QString systemErrorsText(int param1)
{
    QString text = QObject::tr("System errors: ", "EventHolder");
    if (param1 < 128)
        return text + number(param1);
    text += QObject::tr("MI-%1", "EventHolder").arg(0);
    // For 133 the mask is 5, bits 0 and 2, and the text ends in "MI-0, MI-1, MI-3". For 128 the
    // mask is 0 and MI-0 stands alone. Bits above the lowest four add nothing.
    const qint16 mask = qint16(param1 - 128);
    if (mask > 0) {
        for (int module = 1; module <= 4; ++module) {
            if (mask & (1 << (module - 1)))
                text += QStringLiteral(", ") + QObject::tr("MI-%1", "EventHolder").arg(module);
        }
    }
    return text;
}

QString brigadeCodeChangeText(const SEventKindInfo &event)
{
    // Zero and negative codes count as absent. If only param3 is present, the general text is
    // used.
    if (event.param2 > 0 && event.param3 > 0)
        return QObject::tr("Changing the brigade code from %1 to %2", "EventHolder")
            .arg(number(event.param2), number(event.param3));
    if (event.param2 > 0)
        return QObject::tr("Changing the brigade code from %1", "EventHolder").arg(event.param2);
    return event.text();
}

QString objectCodeChangeText(const SEventKindInfo &event)
{
    if (event.param2 <= 0)
        return event.text();
    switch (event.code) {
    case 77: return QObject::tr("Changing the field code from %1", "EventHolder").arg(event.param2);
    case 78: return QObject::tr("Changing the cluster code from %1", "EventHolder").arg(event.param2);
    // Serves 79, the one other code that model7Text sends here.
    default: return QObject::tr("Changing the well code from %1", "EventHolder").arg(event.param2);
    }
}

QString model7Text(const SEventKindInfo &event, const CChannelNames &names)
{
    // Codes are grouped by what their text takes: nothing, numbers, a channel name, or a name and
    // a second value. A new model 7 row needs a case here as well, or its events stay unworded.
    switch (event.code) {
    case 1: case 5: case 11: case 13: case 15: case 17: case 19: case 26: case 28: case 30: case 31: case 39:
    case 41: case 60: case 61: case 62: case 70: case 82: case 202: case 203: case 204: case 205:
        return event.text();
    case 40: case 44: case 45: case 81:
        return event.text().arg(event.param1);
    case 80:
        return event.text().arg(number(event.param1), number(event.param2));
    case 2:
        return QObject::tr("Switching off the device", "EventHolder")
               + (event.param1 == 1 ? QObject::tr(" (emergency)", "EventHolder") : QString());
    case 6:
        return systemErrorsText(event.param1);
    // The row's text names both relays, so param1 has to choose one.
    case 7:
        if (event.param1 == 1)
            return QObject::tr("Switching lock relay", "EventHolder");
        if (event.param1 == 2)
            return QObject::tr("Switching inversion relay", "EventHolder");
        return QString();
    case 8: case 9: case 10: case 12: case 22: case 25: case 38: case 200: case 201:
        return withChannel(event, names, event.param1);
    case 14: case 16: case 18: case 20: case 21: case 29: case 90: case 91: case 92: case 93: case 94: case 95:
    case 206:
        return withChannel(event, names, event.param1, number(event.param2));
    case 23: case 24:
        // Calibration tables count from 1 for the operator.
        return withChannel(event, names, event.param1, number(event.param2 + 1));
    // An unknown sensor type shows as "x" and the sentence is still formed.
    case 27: {
        const QString sensor = event.param2 == 0   ? QObject::tr("CURRENT", "EventHolder")
                               : event.param2 == 1 ? QObject::tr("TENSOMETRIC", "EventHolder")
                                                   : QStringLiteral("x");
        return withChannel(event, names, event.param1, sensor);
    }
    case 63: {
        const QString season = event.param1 == 0   ? QObject::tr("WINTER", "EventHolder")
                               : event.param1 == 1 ? QObject::tr("SUMMER", "EventHolder")
                                                   : QStringLiteral("x");
        return event.text().arg(season);
    }
    case 64:
        return event.text().arg(falseTrue(event.param1));
    case 76:
        return brigadeCodeChangeText(event);
    case 77: case 78: case 79:
        return objectCodeChangeText(event);
    case 96: case 97:
        return withChannel(event, names, event.param1, falseTrue(event.param2));
    default:
        return QString();
    }
}

// Empty when the table is null or lacks the row. Callers check the range first, because a sub-code
// of -1 would match the parent row.
QString subRowText(const TEventKindTable *table, int kind, int subCode)
{
    const SEventKindInfo *row = findEventKind(table, kind, subCode, -1, -1, kModel14);
    return row ? row->text() : QString();
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Model 14 codes whose bits above the kind carry a channel or a level.
QString model14KindText(const TEventKindTable *table, const SEventKindInfo &event, const CChannelNames &names)
{
    // Code 522 is 2 * 256 + 10, so it is kind 10 on channel 2. The unsigned casts make the shift
    // fill with zeros.
    const int kind = int(quint32(event.code) & 0xFF);
    const int high = int(quint32(event.code) >> 8);
    switch (kind) {
    case 3:
        // Code 771 is 3 * 256 + 3, the administrator level.
        return inRange(high, 1, 3) ? subRowText(table, 3, high) : QString();
    case 8: case 9: case 18:
        if (!names.has(high))
            return QString();
        // The table number is counted from 1: param1 0 reads as table 1.
        return event.text() + names.name(high) + QObject::tr(", table ", "EventHolder") + number(event.param1 + 1);
    case 10: case 11: case 12: case 13:
        // param1 holds an encoded value here, so its 32 bits are decoded before being shown.
        return withChannel(event, names, high,
                           archiveEventValueText(OXTCore::decodePointValue(quint32(event.param1))));
    case 14:
        return withChannel(event, names, high);
    default:
        return QString();
    }
}

QString model14Text(const TEventKindTable *table, const SEventKindInfo &event, const CChannelNames &names)
{
    const int p1 = event.param1;
    // Compares the whole code, so one with bits above the low byte falls to default and is split
    // there.
    switch (event.code) {
    case 0:
        return p1 == 0 || inRange(p1, 2, 9) ? subRowText(table, 0, p1) : QString();
    case 1:
        return inRange(p1, 1, 11) || inRange(p1, 128, 143) ? subRowText(table, 1, p1) : QString();
    case 2: case 5: case 6: case 15: case 17:
        return event.text();
    case 4:
        return withChannel(event, names, p1);
    case 7:
        if (inRange(p1, 0, 12) || inRange(p1, 16, 18))
            return subRowText(table, 7, p1);
        return p1 == 19 ? event.text() : QString();
    case 16: case 100:
        return event.text().arg(p1);
    default:
        return model14KindText(table, event, names);
    }
}

} // namespace

// The event must already carry the text of its kind, since many branches fill or extend it. The
// table is read only for model 14 sub-rows.
QString formatEventText(const TEventKindTable *table, const SEventKindInfo &event,
                        QMap<quint16, QString> channelNames)
{
    const CChannelNames names(channelNames);
    switch (event.deviceType) {
    case kModel7:
    case kPortableMemoryUnit:
        return model7Text(event, names);
    case kModel14:
        return model14Text(table, event, names);
    default:
        return QString();
    }
}

} // namespace OXTGui
