/*
 * Builds the table of event kinds for two instrument models and answers lookups in it. The row
 * functions pair codes with translated texts, buildEventKindTable turns these into heap rows,
 * model 7 first and model 14 after, and eventKindTable does this once and hands out the same list
 * from then on. findEventKind searches such a list for an exact match, while eventKindLabel works
 * from a single row and prefers the fixed names in kKindLabels to the row's text. Translation
 * happens inside functions, so the translators have to be installed before the first call of
 * eventKindTable.
 */
#include "eventkinds.h"

#include <QObject>

namespace OXTGui {

namespace {

// These two values go into deviceType of the labels and rows. Lookups compare it because the
// models share code numbers: 10 is a channel's limit value in model 7 and its lower limit value in
// model 14.
constexpr int kModel7 = 1;
constexpr int kModel14 = 2;

// A model 7 kind before it becomes a table row. It needs no sub-code, as each of these kinds has a
// single row with -1 in param1.
struct SKindRow
{
    int code;
    // Keeps %1 and %2 unfilled. The values are put in when an event is worded, so the placeholders
    // have to fit the arguments that model7Text supplies for the code.
    QString text;
};

// A refinement of one model 14 kind. Its sub-code ends up in param1 of the table row, beside the
// parent's code.
struct SSubRow
{
    int subCode;
    // Only the tail of the final text. The parent's text is put in front without a separator, so
    // any space between the two has to come from one of them.
    QString text;
};

// The kinds list's own names of the kinds whose texts take values: what is
// left of such a text without its values ends in the words that led to them.
struct SKindLabel
{
    // Compared together with the code, since both models use some numbers: 14 is a point position
    // in model 7 and the lock relay settings in model 14.
    int deviceType;
    int code;
    // QT_TRANSLATE_NOOP3 gives both as a pair.
    struct
    {
        // An untranslated literal. It goes to tr together with its comment, and both must be the
        // pair marked by the macro, or no translation is found.
        const char *source;
        const char *comment;
    } text;
};

// Holds only numbers and literals, so it can be set up before any translator exists; an entry is
// translated when eventKindLabel picks it. Besides the texts with %1 or %2, it lists model 14
// kinds 8 and 9, whose texts end in the word "channel" and are completed by a name. A new kind
// whose text takes values needs an entry here, or its label will be the row's text with gaps in
// it.
const SKindLabel kKindLabels[] = {
    {kModel7, 6, QT_TRANSLATE_NOOP3("QObject", "System errors of measuring modules", "EventKindLabel")},
    {kModel7, 8, QT_TRANSLATE_NOOP3("QObject", "Changing lock relay of a channel", "EventKindLabel")},
    {kModel7, 9, QT_TRANSLATE_NOOP3("QObject", "Change of a channel value", "EventKindLabel")},
    {kModel7, 10, QT_TRANSLATE_NOOP3("QObject", "Change of a channel limit value", "EventKindLabel")},
    {kModel7, 12, QT_TRANSLATE_NOOP3("QObject", "Change of a channel alarm value", "EventKindLabel")},
    {kModel7, 14, QT_TRANSLATE_NOOP3("QObject", "Change of a channel point position", "EventKindLabel")},
    {kModel7, 16, QT_TRANSLATE_NOOP3("QObject", "Change of a channel type", "EventKindLabel")},
    {kModel7, 18, QT_TRANSLATE_NOOP3("QObject", "Change of a channel delay", "EventKindLabel")},
    {kModel7, 20, QT_TRANSLATE_NOOP3("QObject", "Change of a channel relay setting by the limit value", "EventKindLabel")},
    {kModel7, 21, QT_TRANSLATE_NOOP3("QObject", "Change of a channel relay setting by the alarm value", "EventKindLabel")},
    {kModel7, 22, QT_TRANSLATE_NOOP3("QObject", "Installation 0 on a channel", "EventKindLabel")},
    {kModel7, 23, QT_TRANSLATE_NOOP3("QObject", "Change of a channel calibration table", "EventKindLabel")},
    {kModel7, 24, QT_TRANSLATE_NOOP3("QObject", "Channel calibration by a table", "EventKindLabel")},
    {kModel7, 25, QT_TRANSLATE_NOOP3("QObject", "Change of a channel lever size", "EventKindLabel")},
    {kModel7, 27, QT_TRANSLATE_NOOP3("QObject", "Change of a channel sensor type", "EventKindLabel")},
    {kModel7, 29, QT_TRANSLATE_NOOP3("QObject", "Change of a channel relay inversion", "EventKindLabel")},
    {kModel7, 38, QT_TRANSLATE_NOOP3("QObject", "Change of a channel boundary value", "EventKindLabel")},
    {kModel7, 40, QT_TRANSLATE_NOOP3("QObject", "Resetting the device settings", "EventKindLabel")},
    {kModel7, 44, QT_TRANSLATE_NOOP3("QObject", "Saving a configuration", "EventKindLabel")},
    {kModel7, 45, QT_TRANSLATE_NOOP3("QObject", "Restoring a configuration", "EventKindLabel")},
    {kModel7, 63, QT_TRANSLATE_NOOP3("QObject", "Automatic transition to summer or winter time", "EventKindLabel")},
    {kModel7, 64, QT_TRANSLATE_NOOP3("QObject", "Change of the clock transfer mode", "EventKindLabel")},
    {kModel7, 80, QT_TRANSLATE_NOOP3("QObject", "Change of a menu level", "EventKindLabel")},
    {kModel7, 81, QT_TRANSLATE_NOOP3("QObject", "Change of the scoreboard lock", "EventKindLabel")},
    {kModel7, 90, QT_TRANSLATE_NOOP3("QObject", "Change of a channel correction factor", "EventKindLabel")},
    {kModel7, 91, QT_TRANSLATE_NOOP3("QObject", "Change of a channel correction factor function", "EventKindLabel")},
    {kModel7, 92, QT_TRANSLATE_NOOP3("QObject", "Change of a channel zero level", "EventKindLabel")},
    {kModel7, 93, QT_TRANSLATE_NOOP3("QObject", "Change of a channel zero setting limit", "EventKindLabel")},
    {kModel7, 94, QT_TRANSLATE_NOOP3("QObject", "Change of a channel initial value", "EventKindLabel")},
    {kModel7, 95, QT_TRANSLATE_NOOP3("QObject", "Change of a channel stabilization value", "EventKindLabel")},
    {kModel7, 96, QT_TRANSLATE_NOOP3("QObject", "Change of a channel stabilization option", "EventKindLabel")},
    {kModel7, 97, QT_TRANSLATE_NOOP3("QObject", "Change of a channel zero auto installation option", "EventKindLabel")},
    {kModel7, 200, QT_TRANSLATE_NOOP3("QObject", "Change of channel limit values", "EventKindLabel")},
    {kModel7, 201, QT_TRANSLATE_NOOP3("QObject", "Remote change of a channel configuration", "EventKindLabel")},
    {kModel7, 206, QT_TRANSLATE_NOOP3("QObject", "Channel calibration table", "EventKindLabel")},
    {kModel14, 4, QT_TRANSLATE_NOOP3("QObject", "Installation 0 on a channel", "EventKindLabel")},
    {kModel14, 8, QT_TRANSLATE_NOOP3("QObject", "Saving a channel calibration", "EventKindLabel")},
    {kModel14, 9, QT_TRANSLATE_NOOP3("QObject", "Switching channel calibration tables", "EventKindLabel")},
    {kModel14, 10, QT_TRANSLATE_NOOP3("QObject", "Change of a channel lower limit value", "EventKindLabel")},
    {kModel14, 11, QT_TRANSLATE_NOOP3("QObject", "Change of a channel higher limit value", "EventKindLabel")},
    {kModel14, 12, QT_TRANSLATE_NOOP3("QObject", "Change of a channel lower alarm value", "EventKindLabel")},
    {kModel14, 13, QT_TRANSLATE_NOOP3("QObject", "Change of a channel higher alarm value", "EventKindLabel")},
    {kModel14, 14, QT_TRANSLATE_NOOP3("QObject", "Change of the lock relay settings of a channel", "EventKindLabel")},
    {kModel14, 16, QT_TRANSLATE_NOOP3("QObject", "Key selection", "EventKindLabel")},
    {kModel14, 100, QT_TRANSLATE_NOOP3("QObject", "Anchor test", "EventKindLabel")},
};

// Returns the model 7 rows in ascending code order, which becomes their order in the table. The
// list is made anew at each call, because tr answers with the translators installed at that
// moment. The placeholders are an agreement with model7Text: 14 has %1 and %2 and receives the
// channel's name and the number in param2, while 9 has only %1 and receives the name alone.
QList<SKindRow> model7Rows()
{
    // Rows 6 and 7 are joined from separately translated pieces. Row 6 uses the same two pieces as
    // systemErrorsText, and row 7 names both relays because only an event's param1 tells which of
    // them switched.
    return {
        {1, QObject::tr("Start device", "EventHolder")},
        {2, QObject::tr("Switching off the device", "EventHolder")},
        {5, QObject::tr("System errors", "EventHolder")},
        {6, QObject::tr("System errors: ", "EventHolder") + QObject::tr("MI-%1", "EventHolder")},
        {7, QObject::tr("Switching lock relay", "EventHolder") + QObject::tr(" or ", "EventHolder")
                + QObject::tr("Switching inversion relay", "EventHolder")},
        {8, QObject::tr("Changing lock relay of channel %1", "EventHolder")},
        {9, QObject::tr("The value of channel %1 was changed", "EventHolder")},
        {10, QObject::tr("Limit value of channel %1 was changed", "EventHolder")},
        {11, QObject::tr("Limit values of channels were remotely changed", "EventHolder")},
        {12, QObject::tr("Alarm value of channel %1 was changed", "EventHolder")},
        {13, QObject::tr("Alarm values of channels were remotely changed", "EventHolder")},
        {14, QObject::tr("Point position of channel %1 was changed to %2", "EventHolder")},
        {15, QObject::tr("Point position of channels were remotely changed", "EventHolder")},
        {16, QObject::tr("Channel type of %1 was changed to %2", "EventHolder")},
        {17, QObject::tr("Channels type were remotely changed", "EventHolder")},
        {18, QObject::tr("The delay of the channel %1 was changed to %2 sec", "EventHolder")},
        {19, QObject::tr("The values of channel delays were remotely changed", "EventHolder")},
        {20, QObject::tr("On channel %1 the value of the relay setting was changed to %2 by the limit value",
                         "EventHolder")},
        {21, QObject::tr("On channel %1 the value of the relay setting was changed to %2 by the alarm value",
                         "EventHolder")},
        {22, QObject::tr("Installation 0 on channel %1", "EventHolder")},
        {23, QObject::tr("Channel %1 changed the calibration table for %2", "EventHolder")},
        {24, QObject::tr("Channel %1 calibrated to %2 table", "EventHolder")},
        {25, QObject::tr("Channel %1 changed the size of the lever", "EventHolder")},
        {26, QObject::tr("The dimensions of the channel levers were remotely changed", "EventHolder")},
        {27, QObject::tr("On channel %1 the sensor type was changed to %2", "EventHolder")},
        {28, QObject::tr("The types of channel sensors were remotely changed", "EventHolder")},
        {29, QObject::tr("On channel %1 the inversion value of the relay was changed to %2", "EventHolder")},
        {30, QObject::tr("Firmware update in the device", "EventHolder")},
        {31, QObject::tr("Recovering firmware in the device", "EventHolder")},
        {38, QObject::tr("The boundary value of channel %1 was changed", "EventHolder")},
        {39, QObject::tr("The boundary values of the channels were remotely changed", "EventHolder")},
        {40, QObject::tr("Resetting the device settings with code %1", "EventHolder")},
        {41, QObject::tr("Restore device settings", "EventHolder")},
        {44, QObject::tr("Saving configuration %1", "EventHolder")},
        {45, QObject::tr("Restore configuration %1", "EventHolder")},
        {60, QObject::tr("Changing the time in the device", "EventHolder")},
        {61, QObject::tr("Remote change of time in the device", "EventHolder")},
        {62, QObject::tr("Automatic clock translation", "EventHolder")},
        {63, QObject::tr("Automatic transition to %1 time", "EventHolder")},
        {64, QObject::tr("Change the mode of transferring the clock to state %1", "EventHolder")},
        {70, QObject::tr("Remote codes change", "EventHolder")},
        {76, QObject::tr("Changing the brigade code", "EventHolder")},
        {77, QObject::tr("Changing the field code", "EventHolder")},
        {78, QObject::tr("Changing the cluster code", "EventHolder")},
        {79, QObject::tr("Changing the well code", "EventHolder")},
        {80, QObject::tr("Menu level %1 was changed to %2", "EventHolder")},
        {81, QObject::tr("Change the lock of the scoreboard to %1", "EventHolder")},
        {82, QObject::tr("Unlocking", "EventHolder")},
        {90, QObject::tr("On channel %1 the correction factor of the value was changed by %2", "EventHolder")},
        {91, QObject::tr("On channel %1 the function of the correction factor was changed to %2", "EventHolder")},
        {92, QObject::tr("On channel %1 the zero level was changed to %2", "EventHolder")},
        {93, QObject::tr("On channel %1 the zero setting limit was changed to %2", "EventHolder")},
        {94, QObject::tr("On channel %1 the initial value was changed to %2", "EventHolder")},
        {95, QObject::tr("On channel %1 the stabilization value was changed to %2", "EventHolder")},
        {96, QObject::tr("On channel %1 the stabilization option was changed to %2", "EventHolder")},
        {97, QObject::tr("On channel %1 auto installation option of zero was changed to %2", "EventHolder")},
        {200, QObject::tr("Limit values of channel %1 were changed", "EventHolder")},
        {201, QObject::tr("The configuration of channel %1 was changed remotely", "EventHolder")},
        {202, QObject::tr("Remote configuration of channels", "EventHolder")},
        {203, QObject::tr("Changing object codes", "EventHolder")},
        {204, QObject::tr("Record the archive on an external drive", "EventHolder")},
        {205, QObject::tr("Key selection ", "EventHolder")},
        {206, QObject::tr("Channel %1 has %2 calibration table", "EventHolder")},
    };
}

// Sub-codes of model 14 kind 0. There is no row for 1, and model14Text accepts the same set, 0 and
// 2 to 9. A row added here is not used for events until that check admits its number too.
QList<SSubRow> switchingOnSubRows()
{
    return {
        {0, QObject::tr("Switching-on the device", "EventHolder")},
        {2, QObject::tr("Enter an incorrect administrator password", "EventHolder")},
        {3, QObject::tr("Saving configuration", "EventHolder")},
        {4, QObject::tr("Configuration changed", "EventHolder")},
        {5, QObject::tr("Damaged structure framAC is restored from the copy", "EventHolder")},
        {6, QObject::tr("Copy of the structure framAC is faulty - initialize the structure framAC", "EventHolder")},
        {7, QObject::tr("Damaged structure framSP is restored from the copy", "EventHolder")},
        {8, QObject::tr("Copy of the structure framSP is faulty - initialize the structure framSP", "EventHolder")},
        {9, QObject::tr("Changed the number of archive parameters", "EventHolder")},
    };
}

// Sub-codes of model 14 kind 1: the error numbers 1 to 11, then one row for each mask from 0 to
// 15. With every mask written out, an event's text is found by a plain lookup. For example 141 is
// 128 + 13, and 13 is 1 + 4 + 8, which gives MI1, MI3 and MI4. Mask 0 sets no bit and so names no
// module, hence the separate wording of 128.
QList<SSubRow> errorSubRows()
{
    return {
        {1, QObject::tr("Not enough memory (memory allocation error)", "EventHolder")},
        {2, QObject::tr("RTC initialization error", "EventHolder")},
        {3, QObject::tr("Incorrect configuration (checksum of configuration)", "EventHolder")},
        {4, QObject::tr("Wrong or missing source script code", "EventHolder")},
        {5, QObject::tr("Wrong or missing CC script code", "EventHolder")},
        {6, QObject::tr("Error writing to FLASH", "EventHolder")},
        {7, QObject::tr("Requires configuration through the SETUP", "EventHolder")},
        {8, QObject::tr("Application initialization error", "EventHolder")},
        {9, QObject::tr("Internal error RS485", "EventHolder")},
        {10, QObject::tr("Switching off the device (emergency)", "EventHolder")},
        {11, QObject::tr("Switching off the device (normal)", "EventHolder")},
        // 128 + a mask: bit i set means measuring module MI(i+1) does not work.
        {128, QObject::tr("The only measuring module in the system does not work", "EventHolder")},
        {129, QObject::tr("MI1 does not work", "EventHolder")},
        {130, QObject::tr("MI2 does not work", "EventHolder")},
        {131, QObject::tr("MI1, MI2 do not work", "EventHolder")},
        {132, QObject::tr("MI3 does not work", "EventHolder")},
        {133, QObject::tr("MI1, MI3 do not work", "EventHolder")},
        {134, QObject::tr("MI2, MI3 do not work", "EventHolder")},
        {135, QObject::tr("MI1, MI2, MI3 do not work", "EventHolder")},
        {136, QObject::tr("MI4 does not work", "EventHolder")},
        {137, QObject::tr("MI1, MI4 do not work", "EventHolder")},
        {138, QObject::tr("MI2, MI4 do not work", "EventHolder")},
        {139, QObject::tr("MI1, MI2, MI4 do not work", "EventHolder")},
        {140, QObject::tr("MI3, MI4 do not work", "EventHolder")},
        {141, QObject::tr("MI1, MI3, MI4 do not work", "EventHolder")},
        {142, QObject::tr("MI2, MI3, MI4 do not work", "EventHolder")},
        {143, QObject::tr("MI1, MI2, MI3, MI4 do not work", "EventHolder")},
    };
}

// Sub-codes of model 14 kind 3. Events of kinds 0, 1 and 7 carry the sub-code in param1, but here
// it sits above the low byte of the event's code, where model14KindText reads it. The texts start
// with a space because the parent's text ends without one.
QList<SSubRow> pinLevelSubRows()
{
    return {
        {1, QObject::tr(" (level of drilling master)", "EventHolder")},
        {2, QObject::tr(" (level of specialist of the service KiP)", "EventHolder")},
        {3, QObject::tr(" (level of administrator)", "EventHolder")},
    };
}

// Sub-codes of model 14 kind 7; 13 to 15 have no row. The parent's text already ends in a colon
// and a space, so these begin directly with a word: sub-code 2 reads "Change settings: cluster".
QList<SSubRow> settingsSubRows()
{
    return {
        {0, QObject::tr("brigade code", "EventHolder")},
        {1, QObject::tr("work code", "EventHolder")},
        {2, QObject::tr("cluster", "EventHolder")},
        {3, QObject::tr("well", "EventHolder")},
        {4, QObject::tr("field", "EventHolder")},
        {5, QObject::tr("date", "EventHolder")},
        {6, QObject::tr("time", "EventHolder")},
        {7, QObject::tr("turning off the siren", "EventHolder")},
        {8, QObject::tr("removing blocks for 10 sec.", "EventHolder")},
        {9, QObject::tr("exiting the mode of depth correction", "EventHolder")},
        {10, QObject::tr("entering the mode tool depth correction", "EventHolder")},
        {11, QObject::tr("entering the mode depth of face correction", "EventHolder")},
        {12, QObject::tr("object (cluster, well, field)", "EventHolder")},
        {16, QObject::tr("remote installation of user codes", "EventHolder")},
        {17, QObject::tr("remote installation of date and time", "EventHolder")},
        {18, QObject::tr("remote installation of information of channels", "EventHolder")},
        {19, QObject::tr("check locks for 3 sec.", "EventHolder")},
    };
}

// The one place where rows are created. param2 and param3 are -1 in each of them, so a lookup has
// to pass -1 for both. The row comes from new and the list holds just the pointer: clearing or
// destroying the list does not delete the rows, so whoever builds a table that should go away
// earlier than the program has to delete them first.
void appendRow(TEventKindTable &table, int code, int subCode, const QString &text, int deviceType)
{
    table.append(new SEventKindInfo(code, subCode, -1, -1, text, deviceType));
}

// A top-level model 14 row followed by its sub-rows, whose texts are the
// row's own text followed by the sub-text.
void appendModel14Kind(TEventKindTable &table, int code, const QString &text, const QList<SSubRow> &subRows = {})
{
    // The parent goes in ahead of its sub-rows, with -1 as the mark of a top-level row. No
    // sub-code above is negative, so the two cannot be confused.
    appendRow(table, code, -1, text, kModel14);
    // Sub-rows repeat the parent's code and differ in param1. Kind 1 with sub-code 2 becomes code
    // 1, param1 2 and the text "Error: RTC initialization error". With the default empty list the
    // kind has its top-level row only.
    for (const SSubRow &sub : subRows)
        appendRow(table, code, sub.subCode, text + sub.text, kModel14);
}

// Adds the model 14 kinds in ascending order, each followed at once by its sub-rows. The codes
// here are bare kinds, all below 256. Events of some kinds carry a channel or a level in the bits
// above, and such a full code equals no row until model14KindText has split it.
void appendModel14Rows(TEventKindTable &table)
{
    // The closing colon and space join this text to its sub-texts. In the kinds list, where the
    // text stands alone, eventKindLabel takes the colon out.
    appendModel14Kind(table, 0, QObject::tr("Switching-on the device: ", "EventHolder"), switchingOnSubRows());
    appendModel14Kind(table, 1, QObject::tr("Error: ", "EventHolder"), errorSubRows());
    appendModel14Kind(table, 2, QObject::tr("Entering incorrect PIN-code", "EventHolder"));
    appendModel14Kind(table, 3, QObject::tr("Entering correct PIN-code", "EventHolder"), pinLevelSubRows());
    appendModel14Kind(table, 4, QObject::tr("Installation 0 on channel %1", "EventHolder"));
    appendModel14Kind(table, 5, QObject::tr("Switching state lock relay", "EventHolder"));
    appendModel14Kind(table, 6, QObject::tr("Switching inversion relay", "EventHolder"));
    appendModel14Kind(table, 7, QObject::tr("Change settings: ", "EventHolder"), settingsSubRows());
    // This text and the next end in "channel " because model14KindText appends the channel's name
    // to them instead of filling a %1.
    appendModel14Kind(table, 8, QObject::tr("Saving calibration: channel ", "EventHolder"));
    appendModel14Kind(table, 9, QObject::tr("Switching calibration tables: channel ", "EventHolder"));
    // In this kind and the next three, %1 takes the channel's name and %2 the value decoded from
    // the event's param1.
    appendModel14Kind(table, 10, QObject::tr("Change of the lower limit value of channel %1 by %2", "EventHolder"));
    appendModel14Kind(table, 11, QObject::tr("Change of the higher limit value of channel %1 by %2", "EventHolder"));
    appendModel14Kind(table, 12, QObject::tr("Change of the lower alarm value of channel %1 by %2", "EventHolder"));
    appendModel14Kind(table, 13, QObject::tr("Change of the higher alarm value of channel %1 by %2", "EventHolder"));
    appendModel14Kind(table, 14, QObject::tr("Change the settings of the lock relay: channel %1", "EventHolder"));
    appendModel14Kind(table, 15, QObject::tr("Archive record", "EventHolder"));
    appendModel14Kind(table, 16, QObject::tr("Key selection %1", "EventHolder"));
    appendModel14Kind(table, 17, QObject::tr("Increasing the value of SPO counter", "EventHolder"));
    // Worded for events like kinds 8 and 9, with the channel's name appended, but it has no entry
    // in kKindLabels, so its label is this text without the colon.
    appendModel14Kind(table, 18, QObject::tr("Channel calibration table: ", "EventHolder"));
    appendModel14Kind(table, 100, QObject::tr("Anchor test with pull %1", "EventHolder"));
}

} // namespace

// Only appends. The list is not cleared first, so a second call on the same list would hold each
// row twice, and findEventKind would still return the earlier one. The new rows belong to the
// caller's table.
void buildEventKindTable(TEventKindTable &table)
{
    for (const SKindRow &row : model7Rows())
        appendRow(table, row.code, -1, row.text, kModel7);
    appendModel14Rows(table);
}

// The row texts keep the language of the first call. A translator installed later affects the
// fixed names, which eventKindLabel translates at each call, but not the rows. Pointers to the
// table and to its rows can be kept, since nothing here deletes them.
const TEventKindTable *eventKindTable()
{
    // Built on the first use, that is after start-up installed the
    // translators; it lives as long as the program.
    static TEventKindTable *table = nullptr;
    if (!table) {
        table = new TEventKindTable;
        buildEventKindTable(*table);
    }
    return table;
}

// A row whose model and code are found in kKindLabels gets the fixed name, and any other row gets
// its own text, trimmed. Model 7 code 9 gives "Change of a channel value"; model 14 code 1, with
// the text "Error: ", gives "Error ", because the colon goes and the space stays.
QString eventKindLabel(const SEventKindInfo &row)
{
    for (const SKindLabel &label : kKindLabels) {
        // The test of param1 keeps the fixed names for top-level rows. A working copy with an
        // event's argument in param1 goes on to the text below.
        if (label.deviceType == row.deviceType && label.code == row.code && row.param1 == -1)
            return QObject::tr(label.text.source, label.text.comment);
    }
    // A copy to cut from. The row itself keeps its placeholders, which are still needed to word
    // events.
    QString text = row.text();
    // Takes out the first occurrence of each placeholder and leaves the words and spaces around
    // it. The table's rows written with %1 or %2 have fixed names, so this step matters for
    // working copies: model 7 code 8 with param1 3 becomes "Changing lock relay of channel ".
    for (const QString &placeholder : {QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3")}) {
        const int at = text.indexOf(placeholder);
        if (at >= 0)
            text.remove(at, placeholder.size());
    }
    // Just the first colon is removed. A text without one gives -1 here and stays as it is.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        text.remove(colon, 1);
    return text;
}

// Goes through the list from the front and returns a pointer to the table's own row, which the
// caller must not delete. Code 1 with 129, -1, -1 and device type 2 finds "Error: MI1 does not
// work"; with -1 in place of 129 it finds the parent row "Error: ". Passing an event's real second
// or third argument finds nothing, unless that argument is -1.
const SEventKindInfo *findEventKind(const TEventKindTable *table, int code, int param1, int param2, int param3,
                                    int deviceType)
{
    // A null table is treated like an empty one, so callers have one null result to handle.
    if (!table)
        return nullptr;
    for (const SEventKindInfo *row : *table) {
        if (row && row->code == code && row->param1 == param1 && row->param2 == param2 && row->param3 == param3
            && row->deviceType == deviceType)
            return row;
    }
    return nullptr;
}

} // namespace OXTGui
