/*
 * Turns the numeric events of model 7 and model 14 archives into translated sentences. A model 7
 * code is looked up in four tables, grouped by the arguments their sentences take, and the
 * remaining codes go to a switch. A model 14 code is matched whole first, then split into a kind
 * and a number for two helpers. Sentences are stored untranslated and translated at each call,
 * channel names and units come from the labels passed in, and an event without a known sentence
 * gives an empty string. Nothing is kept between calls; a code change awaiting its new value is
 * reported through pendingCode.
 */
#include "archiveeventtext.h"

#include <QCoreApplication>

#include "archive/oraclerows.h"
#include "state/shownnumber.h"

namespace OXTGui {

namespace {

// A value other than 0 and 1 gives an empty string, so the sentence around it ends without a
// state: model 7 event 64 with a = 2 stops after "to state ".
QString falseTrue(quint32 value)
{
    return value == 0 ? QStringLiteral("FALSE") : value == 1 ? QStringLiteral("TRUE") : QString();
}

// The raw word becomes a number only through decodePointValue, so this is for measured values.
// Parameters that are plain integers, such as relay masks or table numbers, must not pass through
// here.
QString valueText(quint32 raw)
{
    return archiveEventValueText(OXTCore::decodePointValue(raw));
}

// A text marked for translation: its source and its disambiguation.
struct SNoop
{
    // A null source marks a gap in a table that is read by index. The reader keeps such an entry
    // away from trNoop, by testing the source or by the range it accepts.
    const char *source;
    const char *comment;
};

// The lookup is made at each call, so tables filled before a translator is installed still follow
// the current language. The context "QObject" and the comment must equal those given to
// QT_TRANSLATE_NOOP3, else the lookup misses and the English source is returned.
QString trNoop(const SNoop &text)
{
    return QCoreApplication::translate("QObject", text.source, text.comment);
}

struct SFixedText
{
    int code;
    SNoop text;
};

// Sentences without arguments. Rows are found by their code, so they may stand in any order and
// the numbers may have gaps. A code belongs in one of the four tables or in the switch of
// model7ArchiveEventText, not in two places: the first lookup that finds it wins, and a row here
// would hide a later one.
const SFixedText kModel7Fixed[] = {
    {1, QT_TRANSLATE_NOOP3("QObject", "Start device", "KVT80Model7ResponceAnalyzerConstant")},
    {5, QT_TRANSLATE_NOOP3("QObject", "System errors", "KVT80Model7ResponceAnalyzerConstant")},
    {11, QT_TRANSLATE_NOOP3("QObject", "Limit values of channels were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {13, QT_TRANSLATE_NOOP3("QObject", "Alarm values of channels were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {15, QT_TRANSLATE_NOOP3("QObject", "Point position of channels were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {17, QT_TRANSLATE_NOOP3("QObject", "Channels type were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {19, QT_TRANSLATE_NOOP3("QObject", "The values of channel delays were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {26, QT_TRANSLATE_NOOP3("QObject", "The dimensions of the channel levers were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {28, QT_TRANSLATE_NOOP3("QObject", "The types of channel sensors were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {30, QT_TRANSLATE_NOOP3("QObject", "Firmware update in the device", "KVT80Model7ResponceAnalyzerConstant")},
    {31, QT_TRANSLATE_NOOP3("QObject", "Recovering firmware in the device", "KVT80Model7ResponceAnalyzerConstant")},
    {39, QT_TRANSLATE_NOOP3("QObject", "The boundary values of the channels were remotely changed", "KVT80Model7ResponceAnalyzerConstant")},
    {41, QT_TRANSLATE_NOOP3("QObject", "Restore device settings", "KVT80Model7ResponceAnalyzerConstant")},
    {60, QT_TRANSLATE_NOOP3("QObject", "Changing the time in the device", "KVT80Model7ResponceAnalyzerConstant")},
    {61, QT_TRANSLATE_NOOP3("QObject", "Remote change of time in the device", "KVT80Model7ResponceAnalyzerConstant")},
    {62, QT_TRANSLATE_NOOP3("QObject", "Automatic clock translation", "KVT80Model7ResponceAnalyzerConstant")},
    {70, QT_TRANSLATE_NOOP3("QObject", "Remote codes change", "KVT80Model7ResponceAnalyzerConstant")},
    {82, QT_TRANSLATE_NOOP3("QObject", "Unlocking", "KVT80Model7ResponceAnalyzerConstant")},
    {202, QT_TRANSLATE_NOOP3("QObject", "Remote configuration of channels", "KVT80Model7ResponceAnalyzerConstant")},
    {203, QT_TRANSLATE_NOOP3("QObject", "Changing object codes", "KVT80Model7ResponceAnalyzerConstant")},
    {204, QT_TRANSLATE_NOOP3("QObject", "Record the archive on an external drive", "KVT80Model7ResponceAnalyzerConstant")},
};

// %1 = the channel of a.
const SFixedText kModel7Channel[] = {
    {8, QT_TRANSLATE_NOOP3("QObject", "Changing lock relay of channel %1", "KVT80Model7ResponceAnalyzerConstant")},
    {9, QT_TRANSLATE_NOOP3("QObject", "The value of channel %1 was changed", "KVT80Model7ResponceAnalyzerConstant")},
    {10, QT_TRANSLATE_NOOP3("QObject", "Limit value of channel %1 was changed", "KVT80Model7ResponceAnalyzerConstant")},
    {12, QT_TRANSLATE_NOOP3("QObject", "Alarm value of channel %1 was changed", "KVT80Model7ResponceAnalyzerConstant")},
    {22, QT_TRANSLATE_NOOP3("QObject", "Installation 0 on channel %1", "KVT80Model7ResponceAnalyzerConstant")},
    {25, QT_TRANSLATE_NOOP3("QObject", "Channel %1 changed the size of the lever", "KVT80Model7ResponceAnalyzerConstant")},
    {38, QT_TRANSLATE_NOOP3("QObject", "The boundary value of channel %1 was changed", "KVT80Model7ResponceAnalyzerConstant")},
    {200, QT_TRANSLATE_NOOP3("QObject", "Limit values of channel %1 were changed", "KVT80Model7ResponceAnalyzerConstant")},
    {201, QT_TRANSLATE_NOOP3("QObject", "The configuration of channel %1 was changed remotely", "KVT80Model7ResponceAnalyzerConstant")},
};

// %1 = the channel of a, %2 = b.
const SFixedText kModel7ChannelValue[] = {
    {14, QT_TRANSLATE_NOOP3("QObject", "Point position of channel %1 was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
    {16, QT_TRANSLATE_NOOP3("QObject", "Channel type of %1 was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
    {18, QT_TRANSLATE_NOOP3("QObject", "The delay of the channel %1 was changed to %2 sec", "KVT80Model7ResponceAnalyzerConstant")},
    {20, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the value of the relay setting was changed to %2 by the limit value", "KVT80Model7ResponceAnalyzerConstant")},
    {21, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the value of the relay setting was changed to %2 by the alarm value", "KVT80Model7ResponceAnalyzerConstant")},
    {23, QT_TRANSLATE_NOOP3("QObject", "Channel %1 changed the calibration table for %2", "KVT80Model7ResponceAnalyzerConstant")},
    {24, QT_TRANSLATE_NOOP3("QObject", "Channel %1 calibrated to %2 table", "KVT80Model7ResponceAnalyzerConstant")},
    {29, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the inversion value of the relay was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
    {90, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the correction factor of the value was changed by %2", "KVT80Model7ResponceAnalyzerConstant")},
    {91, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the function of the correction factor was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
    {92, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the zero level was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
    {93, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the zero setting limit was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
    {94, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the initial value was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
    {95, QT_TRANSLATE_NOOP3("QObject", "On channel %1 the stabilization value was changed to %2", "KVT80Model7ResponceAnalyzerConstant")},
};

// %1 = a.
const SFixedText kModel7Number[] = {
    {40, QT_TRANSLATE_NOOP3("QObject", "Resetting the device settings with code %1", "KVT80Model7ResponceAnalyzerConstant")},
    {44, QT_TRANSLATE_NOOP3("QObject", "Saving configuration %1", "KVT80Model7ResponceAnalyzerConstant")},
    {45, QT_TRANSLATE_NOOP3("QObject", "Restore configuration %1", "KVT80Model7ResponceAnalyzerConstant")},
    {81, QT_TRANSLATE_NOOP3("QObject", "Change the lock of the scoreboard to %1", "KVT80Model7ResponceAnalyzerConstant")},
};

// The array is taken by reference, so N follows the table and a new row needs no count changed.
// The pointer returned leads into the static table and stays valid; nullptr means that the code is
// not there and the next table is to be tried.
template <size_t N>
const SNoop *findText(const SFixedText (&table)[N], int code)
{
    for (const SFixedText &row : table)
        if (row.code == code)
            return &row.text;
    return nullptr;
}

// Model 7 event 6 from 128 on names the measuring modules: MI-0 always, then
// MI-n for each set bit n-1 of a - 128, as model 14 encodes its module errors.
QString systemErrorsText(quint16 a)
{
    QString text = QObject::tr("System errors: ", "KVT80Model7ResponceAnalyzerConstant");
    // Below 128 the value is shown as a plain number: a = 3 gives "System errors: 3".
    if (a < 128)
        return text + QString::number(a);
    text += QObject::tr("MI-%1", "KVT80Model7ResponceAnalyzerConstant").arg(0);
    // For a = 133 the mask is 5, bits 0 and 2, and the text becomes "System errors: MI-0, MI-1,
    // MI-3". Mask bits above the fourth are not read.
    const int mask = a - 128;
    for (int module = 1; module <= 4; ++module)
        if (mask & (1 << (module - 1)))
            text += QStringLiteral(", ") + QObject::tr("MI-%1", "KVT80Model7ResponceAnalyzerConstant").arg(module);
    return text;
}

} // namespace

// The space in front lets the result be appended straight to a text that ends in the old code, as
// those do for which model14ArchiveEventText sets pendingCode: "brigade code from 12" and " to
// 15".
QString archiveCodeChangeCompletion(const QString &newCode)
{
    return QObject::tr(" to %1", "KVT80Model14ResponceAnalyzerConstant").arg(newCode);
}

// The values decoded by valueText are formatted here too, so a change of format or precision
// reaches the limits, alarms and weights of model 14 events together.
QString archiveEventValueText(double value)
{
    return shownNumber(value, 'g', 6);
}

// Relays are numbered by their bit, from 0: mask 5 gives "R0, R2". An empty mask gives "-", so
// that the sentence does not end bare.
QString relayListText(quint32 mask)
{
    QStringList relays;
    // Bit 31 is a relay too, which is why the 1 shifted is unsigned: a signed one would overflow
    // there.
    for (int bit = 0; bit < 32; ++bit)
        if (mask & (quint32(1) << bit))
            relays.append(QStringLiteral("R") + QString::number(bit));
    return relays.isEmpty() ? QStringLiteral("-") : relays.join(QStringLiteral(", "));
}

// Bit 0 comes first, the reverse of usual binary notation: 0x05 gives "10100000". The text has
// eight characters whatever the value, so the character at index n is bit n.
QString bitStringText(quint8 byte)
{
    QString text;
    for (int bit = 0; bit < 8; ++bit)
        text += (byte & (1 << bit)) ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

// What a, b and c mean depends on the code. In the channel tables a is a channel and in the last
// table a plain number; b is a new value for most events that use it, but the old code in events
// 76 to 79; c is read by event 76 alone. The tables are tried first, and the switch holds the
// events whose wording depends on the values.
QString model7ArchiveEventText(quint16 code, quint16 a, quint32 b, quint16 c, const SArchiveChannelLabels &channels)
{
    if (const SNoop *text = findText(kModel7Fixed, code))
        return trNoop(*text);
    if (const SNoop *text = findText(kModel7Channel, code))
        return trNoop(*text).arg(channels.label(a));
    // Both arguments go into one arg call. With two chained calls a "%2" inside a channel's label
    // would be replaced by the value as well.
    if (const SNoop *text = findText(kModel7ChannelValue, code))
        return trNoop(*text).arg(channels.label(a), QString::number(b));
    if (const SNoop *text = findText(kModel7Number, code))
        return trNoop(*text).arg(a);
    switch (code) {
    case 80:
        return QObject::tr("Menu level %1 was changed to %2", "KVT80Model7ResponceAnalyzerConstant")
            .arg(QString::number(a), QString::number(b));
    // The ending is added for a = 1 alone; other values give the plain sentence.
    case 2:
        return QObject::tr("Switching off the device", "KVT80Model7ResponceAnalyzerConstant")
            + (a == 1 ? QObject::tr(" (emergency)", "KVT80Model7ResponceAnalyzerConstant") : QString());
    case 6:
        return systemErrorsText(a);
    // Only 1 and 2 have a sentence; another value of a leaves the event without text.
    case 7:
        return a == 1 ? QObject::tr("Switching lock relay", "KVT80Model7ResponceAnalyzerConstant")
            : a == 2  ? QObject::tr("Switching inversion relay", "KVT80Model7ResponceAnalyzerConstant")
                      : QString();
    // An unlisted sensor number keeps the sentence and shows "x" as the type: b = 2 ends in "was
    // changed to x".
    case 27: {
        const QString sensor = b == 0 ? QObject::tr("CURRENT", "KVT80Model7ResponceAnalyzerConstant")
            : b == 1                  ? QObject::tr("TENSOMETRIC", "KVT80Model7ResponceAnalyzerConstant")
                                      : QStringLiteral("x");
        return QObject::tr("On channel %1 the sensor type was changed to %2", "KVT80Model7ResponceAnalyzerConstant")
            .arg(channels.label(a), sensor);
    }
    // As with the sensor type, an unlisted season shows as "x" and the event keeps its text.
    case 63: {
        const QString season = a == 0 ? QObject::tr("WINTER", "KVT80Model7ResponceAnalyzerConstant")
            : a == 1                  ? QObject::tr("SUMMER", "KVT80Model7ResponceAnalyzerConstant")
                                      : QStringLiteral("x");
        return QObject::tr("Automatic transition to %1 time", "KVT80Model7ResponceAnalyzerConstant").arg(season);
    }
    case 64:
        return QObject::tr("Change the mode of transferring the clock to state %1",
                           "KVT80Model7ResponceAnalyzerConstant")
            .arg(falseTrue(a));
    case 96:
        return QObject::tr("On channel %1 the stabilization option was changed to %2",
                           "KVT80Model7ResponceAnalyzerConstant")
            .arg(channels.label(a), falseTrue(b));
    case 97:
        return QObject::tr("On channel %1 auto installation option of zero was changed to %2",
                           "KVT80Model7ResponceAnalyzerConstant")
            .arg(channels.label(a), falseTrue(b));
    // Zero is taken as a missing code, and the sentence shortens to what is known: b = 12 and c =
    // 15 give "from 12 to 15", b = 12 and c = 0 give "from 12". With b = 0 no code is named, even
    // when c is set.
    case 76:
        if (b == 0)
            return QObject::tr("Changing the brigade code", "KVT80Model7ResponceAnalyzerConstant");
        if (c == 0)
            return QObject::tr("Changing the brigade code from %1", "KVT80Model7ResponceAnalyzerConstant").arg(b);
        return QObject::tr("Changing the brigade code from %1 to %2", "KVT80Model7ResponceAnalyzerConstant")
            .arg(QString::number(b), QString::number(c));
    // The field, cluster and well sentences name the old code alone; c is not read for them.
    case 77:
        return b == 0 ? QObject::tr("Changing the field code", "KVT80Model7ResponceAnalyzerConstant")
                      : QObject::tr("Changing the field code from %1", "KVT80Model7ResponceAnalyzerConstant").arg(b);
    case 78:
        return b == 0 ? QObject::tr("Changing the cluster code", "KVT80Model7ResponceAnalyzerConstant")
                      : QObject::tr("Changing the cluster code from %1", "KVT80Model7ResponceAnalyzerConstant").arg(b);
    case 79:
        return b == 0 ? QObject::tr("Changing the well code", "KVT80Model7ResponceAnalyzerConstant")
                      : QObject::tr("Changing the well code from %1", "KVT80Model7ResponceAnalyzerConstant").arg(b);
    case 205: {
        // The source text has no place marker: the key shows only where a
        // translation gives one.
        const QString text = QObject::tr("Key selection ", "KVT80Model7ResponceAnalyzerConstant");
        // Calling arg on a text without a marker makes Qt log a warning and changes nothing, so
        // the marker is looked for first.
        return text.contains(QLatin1String("%1")) ? text.arg(a) : text;
    }
    case 206: {
        const QString text = QObject::tr("Key selection ", "KVT80Model7ResponceAnalyzerConstant");
        // The fuller form is tested first: a text with "%2" takes the channel's label and b, one
        // with "%1" alone takes just the label. Event 205 puts in the bare number a instead.
        return text.contains(QLatin1String("%2")) ? text.arg(channels.label(a), QString::number(b))
               : text.contains(QLatin1String("%1")) ? text.arg(channels.label(a))
                                                    : text;
    }
    default:
        return QString();
    }
}

namespace {

// Indexed by the first parameter of event 0, so the order of the rows is part of the data. Number
// 1 has no sentence and holds its place with a null entry. A row added at the end shows only when
// the bound of 10 in model14ArchiveEventText is raised with it.
const SNoop kSwitchOn[] = {
    QT_TRANSLATE_NOOP3("QObject", "Switching-on the device", "KVT80Model14ResponceAnalyzerConstant"),
    {nullptr, nullptr},
    QT_TRANSLATE_NOOP3("QObject", "Enter an incorrect administrator password", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Saving configuration", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Configuration changed", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Damaged structure framAC is restored from the copy", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Copy of the structure framAC is faulty - initialize the structure framAC", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Damaged structure framSP is restored from the copy", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Copy of the structure framSP is faulty - initialize the structure framSP", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Changed the number of archive parameters", "KVT80Model14ResponceAnalyzerConstant"),
};

// Indexed by the error number, 1 to 10; the null entry at 0 saves shifting the number. The normal
// switching off, 11, has its sentence in model14ArchiveEventText and not here.
const SNoop kErrors[] = {
    {nullptr, nullptr},
    QT_TRANSLATE_NOOP3("QObject", "Not enough memory (memory allocation error)", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "RTC initialization error", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Incorrect configuration (checksum of configuration)", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Wrong or missing source script code", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Wrong or missing CC script code", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Error writing to FLASH", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Requires configuration through the SETUP", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Application initialization error", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Internal error RS485", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "Switching off the device (emergency)", "KVT80Model14ResponceAnalyzerConstant"),
};

// The index is a mask of the modules that do not work, bit 0 for MI1 up to bit 3 for MI4, and is
// the parameter less 128. Parameter 133 gives index 5, bits 0 and 2, hence "MI1, MI3 do not work".
// Index 0, with no bit set, stands for the only module of a system. All 16 combinations must be
// present and in this order.
const SNoop kModules[] = {
    QT_TRANSLATE_NOOP3("QObject", "The only measuring module in the system does not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1 does not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI2 does not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1, MI2 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI3 does not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1, MI3 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI2, MI3 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1, MI2, MI3 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI4 does not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1, MI4 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI2, MI4 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1, MI2, MI4 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI3, MI4 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1, MI3, MI4 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI2, MI3, MI4 do not work", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "MI1, MI2, MI3, MI4 do not work", "KVT80Model14ResponceAnalyzerConstant"),
};

// Indexed by the settings kind, 0 to 18, with 13 to 15 left null. The first five must keep their
// order, since kSettingsCodeKey maps them to code kinds by position. The reader takes the length
// from the array itself, so a row added at the end would claim kind 19, which is the lock test.
const SNoop kSettings[] = {
    QT_TRANSLATE_NOOP3("QObject", "brigade code", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "work code", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "cluster", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "well", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "field", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "date", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "time", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "turning off the siren", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "removing blocks for 10 sec.", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "exiting the mode of depth correction", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "entering the mode tool depth correction", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "entering the mode depth of face correction", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "object (cluster, well, field)", "KVT80Model14ResponceAnalyzerConstant"),
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    QT_TRANSLATE_NOOP3("QObject", "remote installation of user codes", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "remote installation of date and time", "KVT80Model14ResponceAnalyzerConstant"),
    QT_TRANSLATE_NOOP3("QObject", "remote installation of information of channels", "KVT80Model14ResponceAnalyzerConstant"),
};

// The code kind a settings kind 0..4 changes: brigade, work, cluster, well, field.
const int kSettingsCodeKey[] = {0, 1, 3, 4, 2};

// The limits, alarms and lock relays of a channel, and its state.
QString model14ChannelLimitText(quint32 kind, quint16 channel, const QList<quint32> &params,
                                const SArchiveChannelLabels &channels)
{
    // A missing parameter reads as 0 here; model14ArchiveEventText has already turned away events
    // with no parameters at all.
    const quint32 p0 = params.value(0);
    switch (kind) {
    // Kinds 10 to 13 differ in their sentence alone. The unit is an argument of its own, so a
    // translation can place it where its language needs it.
    case 10:
        return QObject::tr("Change of the lower limit value of channel %1 by %2 %3",
                           "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel), valueText(p0), channels.unit(channel));
    case 11:
        return QObject::tr("Change of the higher limit value of channel %1 by %2 %3",
                           "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel), valueText(p0), channels.unit(channel));
    case 12:
        return QObject::tr("Change of the lower alarm value of channel %1 by %2 %3",
                           "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel), valueText(p0), channels.unit(channel));
    case 13:
        return QObject::tr("Change of the higher alarm value of channel %1 by %2 %3",
                           "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel), valueText(p0), channels.unit(channel));
    // p0 packs four relay masks of one byte each: byte 0 lower limit, byte 1 higher limit, byte 2
    // lower alarm, byte 3 higher alarm. The arguments follow the sentence and not the byte order.
    // For p0 = 0x04030201 the lower alarm is "11000000", the lower limit "10000000", the higher
    // alarm "00100000" and the higher limit "01000000".
    case 14:
        return QObject::tr("Change the settings of the lock relay: channel %1 (lower: alarm %2, limit %3; higher: "
                           "alarm %4, limit %5)",
                           "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel), bitStringText(quint8(p0 >> 16)), bitStringText(quint8(p0)),
                 bitStringText(quint8(p0 >> 24)), bitStringText(quint8(p0 >> 8)));
    // A gear value other than 0 reads as high.
    case 19:
        return QObject::tr("Gear shift into: %1. Channel: %2", "KVT80Model14ResponceAnalyzerConstant")
            .arg(p0 == 0 ? QObject::tr("low", "KVT80Model14ResponceAnalyzerConstant")
                         : QObject::tr("high", "KVT80Model14ResponceAnalyzerConstant"),
                 channels.label(channel));
    // p0 packs the change of a single relay: bits 0 to 7 are its number, bits 8 and 9 the limit,
    // bit 10 the new state. For example 0x605 is relay 5, limit 2 ("higher limit"), state on.
    case 20: {
        // Two bits select the row, so the index runs from 0 to 3 and the table needs all four rows
        // in this order.
        static const SNoop limits[] = {
            QT_TRANSLATE_NOOP3("QObject", "lower alarm", "KVT80Model14ResponceAnalyzerConstant"),
            QT_TRANSLATE_NOOP3("QObject", "lower limit", "KVT80Model14ResponceAnalyzerConstant"),
            QT_TRANSLATE_NOOP3("QObject", "higher limit", "KVT80Model14ResponceAnalyzerConstant"),
            QT_TRANSLATE_NOOP3("QObject", "higher alarm", "KVT80Model14ResponceAnalyzerConstant"),
        };
        return QObject::tr("Change the settings of the lock relay. Channel: %1. Relay %2. Limit: %3. State: %4",
                           "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel), QString::number(p0 & 0xFF), trNoop(limits[(p0 >> 8) & 3]),
                 (p0 & (1u << 10)) ? QObject::tr("on", "KVT80Model14ResponceAnalyzerConstant")
                                   : QObject::tr("off", "KVT80Model14ResponceAnalyzerConstant"));
    }
    // A state above 1 reads as alarm, so an unlisted value is shown as the most serious one.
    case 22:
        return QObject::tr("Switching state channel %1: %2", "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel),
                 p0 == 0       ? QObject::tr("normal", "KVT80Model14ResponceAnalyzerConstant")
                     : p0 == 1 ? QObject::tr("limit", "KVT80Model14ResponceAnalyzerConstant")
                               : QObject::tr("alarm", "KVT80Model14ResponceAnalyzerConstant"));
    case 23:
    case 24: {
        // The unit is joined to the number without a space, and both form one argument, unlike in
        // kinds 10 to 13.
        const QString value = valueText(p0) + channels.unit(channel);
        // The bound is the second parameter and is shown only when there are exactly two.
        // Otherwise the sentence stays, with nothing after "Alarm: " or "Limit: ".
        const QString bound = params.size() == 2 ? valueText(params.at(1)) + channels.unit(channel) : QString();
        return (kind == 23 ? QObject::tr("Exceeding the alarm value on channel %1: %2 (Alarm: %3)",
                                         "KVT80Model14ResponceAnalyzerConstant")
                           : QObject::tr("Exceeding the limit value on channel %1: %2 (Limit: %3)",
                                         "KVT80Model14ResponceAnalyzerConstant"))
            .arg(channels.label(channel), value, bound);
    }
    case 25:
        return QObject::tr("Channel (%1) value returned to normal: %2", "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(channel), valueText(p0) + channels.unit(channel));
    default:
        return QString();
    }
}

// Handles the codes that carry a number n above their kind byte. For most kinds n leads to a
// channel, but for kind 3 it is an access level and for kind 26 it selects the sentence, so the
// channel is not used there. Kinds without a case go on to model14ChannelLimitText, which receives
// the resolved channel and not n.
QString model14ChannelKindText(quint32 kind, quint32 n, const QList<quint32> &params,
                               const SArchiveChannelLabels &channels)
{
    // With channelAt set, n is a position to be turned into a channel id; without it n is the id
    // itself, cut to 16 bits.
    const quint16 channel = channels.channelAt ? channels.channelAt(quint16(n)) : quint16(n);
    const quint32 p0 = params.value(0);
    switch (kind) {
    // The sentence is joined from two parts that are translated separately, and the first is
    // shared by the three levels. Another level, 0 included, gives an empty string.
    case 3:
        if (n == 1)
            return QObject::tr("Entering correct PIN-code", "KVT80Model14ResponceAnalyzerConstant")
                + QObject::tr(" (level of drilling master)", "KVT80Model14ResponceAnalyzerConstant");
        if (n == 2)
            return QObject::tr("Entering correct PIN-code", "KVT80Model14ResponceAnalyzerConstant")
                + QObject::tr(" (level of specialist of the service KiP)", "KVT80Model14ResponceAnalyzerConstant");
        if (n == 3)
            return QObject::tr("Entering correct PIN-code", "KVT80Model14ResponceAnalyzerConstant")
                + QObject::tr(" (level of administrator)", "KVT80Model14ResponceAnalyzerConstant");
        return QString();
    // Table numbers count from 0 in the record and from 1 in the text, so p0 = 0 shows "table 1";
    // kinds 9 and 18 do the same. Widening to 64 bits before adding 1 keeps the largest p0 from
    // wrapping round to 0.
    case 8:
        return QObject::tr("Saving calibration: channel ", "KVT80Model14ResponceAnalyzerConstant")
            + channels.label(channel) + QObject::tr(", table ", "KVT80Model14ResponceAnalyzerConstant")
            + QString::number(quint64(p0) + 1);
    case 9:
        return QObject::tr("Switching calibration tables: channel ", "KVT80Model14ResponceAnalyzerConstant")
            + channels.label(channel) + QObject::tr(", table ", "KVT80Model14ResponceAnalyzerConstant")
            + QString::number(quint64(p0) + 1);
    case 18:
        return QObject::tr("Channel calibration table: ", "KVT80Model14ResponceAnalyzerConstant")
            + channels.label(channel) + QObject::tr(", table ", "KVT80Model14ResponceAnalyzerConstant")
            + QString::number(quint64(p0) + 1);
    // Here n tells a new limit (0, 1) from a weight beyond one (2, 3), and p0 is an encoded value
    // in all four.
    case 26:
        switch (n) {
        case 0:
            return QObject::tr("Set new overpull limit: %1 tf", "KVT80Model14ResponceAnalyzerConstant")
                .arg(valueText(p0));
        case 1:
            return QObject::tr("Set new landing limit: %1 tf", "KVT80Model14ResponceAnalyzerConstant")
                .arg(valueText(p0));
        case 2:
            return QObject::tr("Hook weight %1 tf more than overpull limit", "KVT80Model14ResponceAnalyzerConstant")
                .arg(valueText(p0));
        case 3:
            return QObject::tr("Hook weight %1 tf less than landing limit", "KVT80Model14ResponceAnalyzerConstant")
                .arg(valueText(p0));
        default: return QString();
        }
    // p0 tells the message appearing (0) from its being acknowledged (1); other values give an
    // empty string.
    case 29:
        if (p0 == 0)
            return channels.label(channel)
                + QObject::tr(": the monitor displays a message about exceeding",
                              "KVT80Model14ResponceAnalyzerConstant");
        if (p0 == 1)
            return channels.label(channel)
                + QObject::tr(": \"Acknowledge\" button pressed", "KVT80Model14ResponceAnalyzerConstant");
        return QString();
    default:
        return model14ChannelLimitText(kind, channel, params, channels);
    }
}

} // namespace

// currentCodes supplies the old code for the sentences about changed settings. On return
// pendingCode is the kind of code whose new value the text still lacks, 0 for brigade or 1 for
// work, and -1 when the text is complete. A caller can then append archiveCodeChangeCompletion
// once the new code is known.
QString model14ArchiveEventText(quint32 code, const QList<quint32> &params, const QMap<int, QString> &currentCodes,
                                const SArchiveChannelLabels &channels, int &pendingCode)
{
    // Set before the first return, so that a kind left from an earlier event is not taken for this
    // one's.
    pendingCode = -1;
    // The first parameter is read below without a check, so an empty list has to end here. This
    // also leaves events 2 and 15 without text, though their sentences use no parameter.
    if (params.isEmpty())
        return QString();
    const quint32 p0 = params.at(0);
    switch (code) {
    case 0:
        if (params == QList<quint32>{100, 200})
            return QString();
        // The bound is tested first because it guards the index; the source test then skips the
        // gap at 1.
        return p0 < 10 && kSwitchOn[p0].source ? trNoop(kSwitchOn[p0]) : QString();
    case 1:
        // The normal switching off goes without "Error: " in front, while the emergency one,
        // number 10, is listed in kErrors and gets it.
        if (p0 == 11)
            return QObject::tr("Switching off the device (normal)", "KVT80Model14ResponceAnalyzerConstant");
        if (p0 >= 1 && p0 <= 10)
            return QObject::tr("Error: ", "KVT80Model14ResponceAnalyzerConstant") + trNoop(kErrors[p0]);
        // 128 to 143 are the 16 masks of kModules, so the difference is within the table.
        if (p0 >= 128 && p0 <= 143)
            return QObject::tr("Error: ", "KVT80Model14ResponceAnalyzerConstant") + trNoop(kModules[p0 - 128]);
        return QString();
    case 2:
        return QObject::tr("Entering incorrect PIN-code", "KVT80Model14ResponceAnalyzerConstant");
    case 4:
        // The channel comes from the parameter and is used as it is, without channelAt; in the
        // codes split by kind it comes from the upper part of the code.
        return QObject::tr("Installation 0 on channel %1", "KVT80Model14ResponceAnalyzerConstant")
            .arg(channels.label(quint16(p0)));
    case 5:
        return QObject::tr("Switching state lock relays. Relays in the on state: ",
                           "KVT80Model14ResponceAnalyzerConstant")
            + relayListText(p0);
    case 6:
        return QObject::tr("Switching inversion relays. Inverted relays: ", "KVT80Model14ResponceAnalyzerConstant")
            + relayListText(p0);
    case 7: {
        // The whole word is compared here, not just its kind byte. A lock test word such as 0x513
        // is therefore past the table and goes on to the test below: its low byte is 19 and the
        // bits above it are 5, so the text ends in "Checked relays: R0, R2".
        if (p0 < sizeof(kSettings) / sizeof(kSettings[0]) && kSettings[p0].source) {
            QString text
                = QObject::tr("Change settings: ", "KVT80Model14ResponceAnalyzerConstant") + trNoop(kSettings[p0]);
            // Kinds 0 to 4 change a code, and the old one is added when the current codes are
            // known. The key differs from the kind: the field is kind 4 but key 2, so with field
            // code 17 the text is "Change settings: field from 17". If a filled map lacks the key,
            // nothing follows "from ".
            if (p0 <= 4 && !currentCodes.isEmpty()) {
                text += QObject::tr(" from %1", "KVT80Model14ResponceAnalyzerConstant")
                            .arg(currentCodes.value(kSettingsCodeKey[p0]));
                // Only the brigade and work codes are reported as awaiting their new value. Their
                // settings kinds equal their code kinds, so p0 needs no mapping. With brigade code
                // 12 the text ends in "brigade code from 12" and pendingCode is 0.
                if (p0 <= 1)
                    pendingCode = int(p0);
            }
            return text;
        }
        // The lock test: its relays are the bits above the kind byte.
        if ((p0 & 0xFF) == 19)
            return QObject::tr("Change settings: ", "KVT80Model14ResponceAnalyzerConstant")
                + QObject::tr("check locks for 3 sec. Checked relays: ", "KVT80Model14ResponceAnalyzerConstant")
                + relayListText(p0 >> 8);
        return QString();
    }
    case 15:
        return QObject::tr("Archive record", "KVT80Model14ResponceAnalyzerConstant");
    case 16:
        return QObject::tr("Key selection %1", "KVT80Model14ResponceAnalyzerConstant").arg(p0);
    case 21:
        return QObject::tr("Rotor selection %1", "KVT80Model14ResponceAnalyzerConstant").arg(p0);
    case 27:
        return QObject::tr("Edited parameter \"Cordage hours\" %1", "KVT80Model14ResponceAnalyzerConstant").arg(p0);
    case 100:
        return QObject::tr("Anchor test (with pull ", "KVT80Model14ResponceAnalyzerConstant") + QString::number(p0)
            + QStringLiteral(")");
    default:
        // The low byte is the kind and the rest is n: 0x0203 is kind 3 with n = 2, a correct
        // PIN-code at the second level, and a plain 8 is kind 8 with n = 0. The cases above match
        // the whole code, so 0x0104 is not event 4; it arrives here and gets an empty string.
        return model14ChannelKindText(code & 0xFF, code >> 8, params, channels);
    }
}

} // namespace OXTGui
