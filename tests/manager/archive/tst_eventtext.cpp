/*
 * Checks the sentences that stored device events are turned into. storedEvent rebuilds an event
 * from its kind's table row, and formatEventText words it with the event table and a map of
 * channel names; words runs this for one data row per case. For device type 2 the low byte of the
 * code is the kind and the high byte can carry a channel or an access level, while the other types
 * use the whole code as the kind. The last test adds model14ArchiveEventText and checks the
 * decimal sign under two default locales.
 */
#include <QtTest>

#include "archive/archiveeventtext.h"
#include "archive/eventtext.h"

using namespace OXTGui;

namespace {

// Channel numbers 2, 3 and 5 have names; 7 and 9 are used below as numbers without one, for which
// the expected text is empty.
const QMap<quint16, QString> kNames{{2, QStringLiteral("Pressure")}, {3, QStringLiteral("Torque")},
                                    {5, QStringLiteral("Weight")}};

// A working copy as the event search makes it: the row of the stored
// event's kind, with the stored code and arguments.
SEventKindInfo storedEvent(int deviceType, int code, int p1, int p2, int p3)
{
    // Only type 2 codes are split: 0x020A gives kind 0x0A, which is 10, and leaves 2 in the high
    // byte. Type 4 has no rows in the table, so its events borrow those of type 1.
    const int kind = deviceType == 2 ? (code & 0xFF) : code;
    const int rowType = deviceType == 4 ? 1 : deviceType;
    const SEventKindInfo *row = findEventKind(eventKindTable(), kind, -1, -1, -1, rowType);
    // A kind without a row still gives an event, with an empty text, so codes such as 3 of model 7
    // reach formatEventText too.
    SEventKindInfo event = row ? *row : SEventKindInfo(kind, -1, -1, -1, QString(), deviceType);
    // The copied row holds the bare kind and -1 arguments; the full code goes back in because its
    // high byte is needed for the wording.
    event.code = code;
    event.param1 = p1;
    event.param2 = p2;
    event.param3 = p3;
    event.deviceType = deviceType;
    return event;
}

} // namespace

// The wording of every kind of stored event, of both models.
class tst_EventText : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void leavesTableAndEventAlone();
    void valuesInTheProgramsLocale_data();
    void valuesInTheProgramsLocale();
};

void tst_EventText::words_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("p1");
    QTest::addColumn<int>("p2");
    QTest::addColumn<int>("p3");
    QTest::addColumn<QString>("text");

    auto m7 = [](const char *name, int code, int p1, int p2, int p3, const char *text) {
        QTest::newRow(name) << 1 << code << p1 << p2 << p3 << QString::fromUtf8(text);
    };
    m7("7/1", 1, 0, 0, 0, "Start device");
    m7("7/2 emergency", 2, 1, 0, 0, "Switching off the device (emergency)");
    m7("7/2", 2, 0, 0, 0, "Switching off the device");
    m7("7/5", 5, 0, 0, 0, "System errors");
    m7("7/6 number", 6, 5, 0, 0, "System errors: 5");
    m7("7/6 127", 6, 127, 0, 0, "System errors: 127");
    // From 128 on, the low four bits pick modules 1 to 4, and MI-0 is named in each case. 128 + 5
    // has bits 0 and 2 set, giving MI-1 and MI-3; bit 4 in 128 + 16 adds nothing. Below 128 the
    // number itself is shown.
    m7("7/6 MI-0", 6, 128, 0, 0, "System errors: MI-0");
    m7("7/6 modules 1 and 3", 6, 128 + 5, 0, 0, "System errors: MI-0, MI-1, MI-3");
    m7("7/6 all modules", 6, 128 + 15, 0, 0, "System errors: MI-0, MI-1, MI-2, MI-3, MI-4");
    m7("7/6 high bits only", 6, 128 + 16, 0, 0, "System errors: MI-0");
    m7("7/7 lock", 7, 1, 0, 0, "Switching lock relay");
    m7("7/7 inversion", 7, 2, 0, 0, "Switching inversion relay");
    m7("7/7 other", 7, 3, 0, 0, "");
    // Just the low 16 bits count as the channel: 0x10005 becomes 5, which is Weight.
    m7("7/8 low 16 bits", 8, 0x10005, 0, 0, "Changing lock relay of channel Weight");
    m7("7/8 unknown channel", 8, 9, 0, 0, "");
    m7("7/9", 9, 5, 0, 0, "The value of channel Weight was changed");
    m7("7/9 unknown channel", 9, 7, 0, 0, "");
    m7("7/10", 10, 5, 0, 0, "Limit value of channel Weight was changed");
    m7("7/11", 11, 0, 0, 0, "Limit values of channels were remotely changed");
    m7("7/12", 12, 5, 0, 0, "Alarm value of channel Weight was changed");
    m7("7/13", 13, 0, 0, 0, "Alarm values of channels were remotely changed");
    m7("7/14", 14, 5, 2, 0, "Point position of channel Weight was changed to 2");
    m7("7/15", 15, 0, 0, 0, "Point position of channels were remotely changed");
    m7("7/16", 16, 5, 3, 0, "Channel type of Weight was changed to 3");
    m7("7/17", 17, 0, 0, 0, "Channels type were remotely changed");
    m7("7/18", 18, 5, 30, 0, "The delay of the channel Weight was changed to 30 sec");
    m7("7/19", 19, 0, 0, 0, "The values of channel delays were remotely changed");
    m7("7/20", 20, 5, 7, 0, "On channel Weight the value of the relay setting was changed to 7 by the limit value");
    m7("7/21", 21, 5, 7, 0, "On channel Weight the value of the relay setting was changed to 7 by the alarm value");
    m7("7/22", 22, 5, 0, 0, "Installation 0 on channel Weight");
    // The table number is stored from 0 and shown from 1 here and in the next row, whereas code
    // 206 shows its number unchanged.
    m7("7/23", 23, 5, 1, 0, "Channel Weight changed the calibration table for 2");
    m7("7/24 table 1", 24, 5, 0, 0, "Channel Weight calibrated to 1 table");
    m7("7/25", 25, 5, 0, 0, "Channel Weight changed the size of the lever");
    m7("7/26", 26, 0, 0, 0, "The dimensions of the channel levers were remotely changed");
    m7("7/27 current", 27, 5, 0, 0, "On channel Weight the sensor type was changed to CURRENT");
    m7("7/27 tensometric", 27, 5, 1, 0, "On channel Weight the sensor type was changed to TENSOMETRIC");
    // An unknown sensor type becomes x, and so does the season of code 63, while the unknown state
    // of code 64 and option of code 96 leave the place empty.
    m7("7/27 other", 27, 5, 5, 0, "On channel Weight the sensor type was changed to x");
    m7("7/28", 28, 0, 0, 0, "The types of channel sensors were remotely changed");
    m7("7/29", 29, 5, 1, 0, "On channel Weight the inversion value of the relay was changed to 1");
    m7("7/30", 30, 0, 0, 0, "Firmware update in the device");
    m7("7/31", 31, 0, 0, 0, "Recovering firmware in the device");
    m7("7/38", 38, 5, 0, 0, "The boundary value of channel Weight was changed");
    m7("7/39", 39, 0, 0, 0, "The boundary values of the channels were remotely changed");
    m7("7/40", 40, 3, 0, 0, "Resetting the device settings with code 3");
    m7("7/41", 41, 0, 0, 0, "Restore device settings");
    m7("7/44", 44, 3, 0, 0, "Saving configuration 3");
    m7("7/45", 45, 2, 0, 0, "Restore configuration 2");
    m7("7/60", 60, 0, 0, 0, "Changing the time in the device");
    m7("7/61", 61, 0, 0, 0, "Remote change of time in the device");
    m7("7/62", 62, 0, 0, 0, "Automatic clock translation");
    m7("7/63 winter", 63, 0, 0, 0, "Automatic transition to WINTER time");
    m7("7/63 summer", 63, 1, 0, 0, "Automatic transition to SUMMER time");
    m7("7/63 other", 63, 2, 0, 0, "Automatic transition to x time");
    m7("7/64 false", 64, 0, 0, 0, "Change the mode of transferring the clock to state FALSE");
    m7("7/64 true", 64, 1, 0, 0, "Change the mode of transferring the clock to state TRUE");
    m7("7/64 other", 64, 2, 0, 0, "Change the mode of transferring the clock to state ");
    m7("7/70", 70, 0, 0, 0, "Remote codes change");
    // The old code is shown when p2 is above 0, and the new one only beside it: 12 and 15 give
    // both, while 0 and 15, or -3 for the well, give the plain sentence.
    m7("7/76 from", 76, 0, 12, 0, "Changing the brigade code from 12");
    m7("7/76 from to", 76, 0, 12, 15, "Changing the brigade code from 12 to 15");
    m7("7/76 plain", 76, 0, 0, 15, "Changing the brigade code");
    m7("7/77 from", 77, 0, 4, 0, "Changing the field code from 4");
    m7("7/77 plain", 77, 0, 0, 0, "Changing the field code");
    m7("7/78 from", 78, 0, 4, 0, "Changing the cluster code from 4");
    m7("7/79 from", 79, 0, 4, 0, "Changing the well code from 4");
    m7("7/79 plain", 79, 0, -3, 0, "Changing the well code");
    m7("7/80", 80, 2, 3, 0, "Menu level 2 was changed to 3");
    m7("7/81", 81, 1, 0, 0, "Change the lock of the scoreboard to 1");
    m7("7/82", 82, 0, 0, 0, "Unlocking");
    m7("7/90", 90, 5, 2, 0, "On channel Weight the correction factor of the value was changed by 2");
    m7("7/91", 91, 5, 2, 0, "On channel Weight the function of the correction factor was changed to 2");
    m7("7/92", 92, 5, 2, 0, "On channel Weight the zero level was changed to 2");
    m7("7/93", 93, 5, 2, 0, "On channel Weight the zero setting limit was changed to 2");
    m7("7/94", 94, 5, 2, 0, "On channel Weight the initial value was changed to 2");
    m7("7/95", 95, 5, 2, 0, "On channel Weight the stabilization value was changed to 2");
    m7("7/96 true", 96, 5, 1, 0, "On channel Weight the stabilization option was changed to TRUE");
    m7("7/96 other", 96, 5, 3, 0, "On channel Weight the stabilization option was changed to ");
    m7("7/97 false", 97, 5, 0, 0, "On channel Weight auto installation option of zero was changed to FALSE");
    m7("7/200", 200, 5, 0, 0, "Limit values of channel Weight were changed");
    m7("7/201", 201, 5, 0, 0, "The configuration of channel Weight was changed remotely");
    m7("7/202", 202, 0, 0, 0, "Remote configuration of channels");
    m7("7/203", 203, 0, 0, 0, "Changing object codes");
    m7("7/204", 204, 0, 0, 0, "Record the archive on an external drive");
    m7("7/205", 205, 0, 0, 0, "Key selection ");
    m7("7/206", 206, 5, 2, 0, "Channel Weight has 2 calibration table");
    m7("7/3 has no rule", 3, 0, 0, 0, "");
    m7("7/4 has no rule", 4, 0, 0, 0, "");
    QTest::newRow("portable memory unit words as model 7") << 4 << 9 << 5 << 0 << 0
                                                           << "The value of channel Weight was changed";

    auto m14 = [](const char *name, int code, int p1, int p2, const char *text) {
        // Each row made here gets -1 as its third argument.
        QTest::newRow(name) << 2 << code << p1 << p2 << -1 << QString::fromUtf8(text);
    };
    m14("14/0 on", 0, 0, -1, "Switching-on the device: Switching-on the device");
    m14("14/0 saving", 0, 3, -1, "Switching-on the device: Saving configuration");
    m14("14/0 parameters", 0, 9, -1, "Switching-on the device: Changed the number of archive parameters");
    m14("14/0 no sub-code 1", 0, 1, -1, "");
    m14("14/0 no parameters", 0, -1, -1, "");
    m14("14/1 memory", 1, 1, -1, "Error: Not enough memory (memory allocation error)");
    m14("14/1 normal", 1, 11, -1, "Error: Switching off the device (normal)");
    m14("14/1 12", 1, 12, -1, "");
    // From 128 to 143 the low four bits name modules MI1 to MI4: 134 is 128 + 6, so bits 1 and 2
    // give MI2 and MI3. With no bit set the text speaks of the only module, and 144 is past the
    // range.
    m14("14/1 only module", 1, 128, -1, "Error: The only measuring module in the system does not work");
    m14("14/1 MI2 MI3", 1, 134, -1, "Error: MI2, MI3 do not work");
    m14("14/1 all modules", 1, 143, -1, "Error: MI1, MI2, MI3, MI4 do not work");
    m14("14/1 144", 1, 144, -1, "");
    m14("14/2", 2, -1, -1, "Entering incorrect PIN-code");
    m14("14/3 without level", 3, -1, -1, "");
    // The access level sits in the high byte: 0x0203 is kind 3 at level 2. A high byte of 0, or
    // level 4, gives no text.
    m14("14/3 level 1", 0x0103, -1, -1, "Entering correct PIN-code (level of drilling master)");
    m14("14/3 level 2", 0x0203, -1, -1, "Entering correct PIN-code (level of specialist of the service KiP)");
    m14("14/3 level 3", 0x0303, -1, -1, "Entering correct PIN-code (level of administrator)");
    m14("14/3 level 4", 0x0403, -1, -1, "");
    // This kind takes its channel from p1, not from the high byte, and a high byte other than 0
    // leaves the text empty.
    m14("14/4", 4, 5, -1, "Installation 0 on channel Weight");
    m14("14/4 unknown channel", 4, 9, -1, "");
    m14("14/4 with a high part", 0x0104, 5, -1, "");
    m14("14/5", 5, -1, -1, "Switching state lock relay");
    m14("14/6", 6, -1, -1, "Switching inversion relay");
    m14("14/7 brigade code", 7, 0, -1, "Change settings: brigade code");
    m14("14/7 object", 7, 12, -1, "Change settings: object (cluster, well, field)");
    m14("14/7 user codes", 7, 16, -1, "Change settings: remote installation of user codes");
    m14("14/7 channels", 7, 18, -1, "Change settings: remote installation of information of channels");
    // On its own, 19 yields just the heading, although the table has a longer text for that
    // sub-code.
    m14("14/7 19 alone", 7, 19, -1, "Change settings: ");
    m14("14/7 13", 7, 13, -1, "");
    m14("14/7 no parameters", 7, -1, -1, "");
    // 0x0308 is kind 8 on channel 3, Torque; p1 is the table number counted from 0, so 1 shows as
    // table 2.
    m14("14/8 channel 3", 0x0308, 1, -1, "Saving calibration: channel Torque, table 2");
    m14("14/8 unknown channel", 0x0908, 1, -1, "");
    m14("14/9", 0x0209, 0, -1, "Switching calibration tables: channel Pressure, table 1");
    m14("14/18", 0x0212, 4, -1, "Channel calibration table: Pressure, table 5");
    // A limit value keeps its number of decimals in the low four bits and the digits above them:
    // 0x7D1 is 125 with one decimal, 12.5. The negative row keeps its sign through the shift: -29
    // is -2 * 16 + 3, so -2 with three decimals is -0.002. 0x320 is 50 with none.
    m14("14/10 12.5", 0x020A, 0x7D1, -1, "Change of the lower limit value of channel Pressure by 12.5");
    m14("14/11 negative", 0x020B, -29, -1, "Change of the higher limit value of channel Pressure by -0.002");
    m14("14/12 whole", 0x020C, 0x320, -1, "Change of the lower alarm value of channel Pressure by 50");
    m14("14/13", 0x050D, 0x7D1, -1, "Change of the higher alarm value of channel Weight by 12.5");
    m14("14/13 unknown channel", 0x070D, 0x7D1, -1, "");
    m14("14/14", 0x020E, -1, -1, "Change the settings of the lock relay: channel Pressure");
    m14("14/15", 15, -1, -1, "Archive record");
    m14("14/15 with a high part", 0x010F, -1, -1, "");
    m14("14/16", 16, 3, -1, "Key selection 3");
    m14("14/17", 17, -1, -1, "Increasing the value of SPO counter");
    m14("14/100", 100, 20, -1, "Anchor test with pull 20");
    m14("14/0 with a high part", 0x0100, 0, -1, "");
    m14("14/19 has no rule", 19, -1, -1, "");
    // Device types 5 and 6 have no wording; a null and an empty QString compare equal, so the row
    // asks only for no text.
    QTest::newRow("video unit 10") << 5 << 1 << 0 << 0 << 0 << QString();
    QTest::newRow("video unit 11") << 6 << 2 << 1 << 0 << 0 << QString();
}

void tst_EventText::words()
{
    QFETCH(int, deviceType);
    QFETCH(int, code);
    QFETCH(int, p1);
    QFETCH(int, p2);
    QFETCH(int, p3);
    QFETCH(QString, text);
    QCOMPARE(formatEventText(eventKindTable(), storedEvent(deviceType, code, p1, p2, p3), kNames), text);
}

void tst_EventText::leavesTableAndEventAlone()
{
    const SEventKindInfo event = storedEvent(1, 14, 5, 2, 0);
    const QString before = event.text();
    // If the arguments were filled in one after another, the second would also replace the %2
    // inside the name; the expected text has the name untouched.
    QMap<quint16, QString> names{{5, QStringLiteral("%2 odd")}};
    // A name holding a placeholder is shown as it is.
    QCOMPARE(formatEventText(eventKindTable(), event, names), QStringLiteral("Point position of channel %2 odd was changed to 2"));
    QCOMPARE(event.text(), before);
    QCOMPARE(event.param1, 5);
    QCOMPARE(findEventKind(eventKindTable(), 14, -1, -1, -1, 1)->text(), before);
    // Without a table there is no wording, even for an event whose code and arguments have one.
    QCOMPARE(formatEventText(nullptr, storedEvent(2, 0, 0, -1, -1), kNames), QString());
}

void tst_EventText::valuesInTheProgramsLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("archived");
    // 0x7D1: 2001 tenths; 0x4D1 and 0x7C1: 77 and 124 tenths (the word's low 4 bits say the point).
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                             << "Change of the lower limit value of channel Pressure by 12.5"
                             << "Exceeding the limit value on channel Torque: 7.7kN (Limit: 12.4kN)";
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia)
                             << "Change of the lower limit value of channel Pressure by 12,5"
                             << "Exceeding the limit value on channel Torque: 7,7kN (Limit: 12,4kN)";
}

// The values in event texts are written as the rest of the program writes
// numbers: with the decimal sign of its locale.
void tst_EventText::valuesInTheProgramsLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, stored);
    QFETCH(QString, archived);
    // A default-constructed QLocale is the current default, kept here so it can be put back.
    const QLocale before;
    QLocale::setDefault(locale);
    const QString storedText = formatEventText(eventKindTable(), storedEvent(2, 0x020A, 0x7D1, -1, -1), kNames);
    SArchiveChannelLabels labels;
    labels.label = [](quint16 id) { return id == 3 ? QStringLiteral("Torque") : QStringLiteral("<%1>").arg(id); };
    labels.unit = [](quint16 id) { return id == 3 ? QStringLiteral("kN") : QString(); };
    int pending = -1;
    // 0x0318 is kind 0x18 on channel 3. Each value is shifted up by four bits; with the low bits 8
    // | 1 the 77 and 124 still show one decimal, 7.7 and 12.4.
    const QString archivedText = model14ArchiveEventText(0x0318, {(77u << 4) | 8 | 1, (124u << 4) | 8 | 1}, {}, labels,
                                                         pending);
    // The default locale is process-wide, so it goes back before the comparisons: a failed
    // QCOMPARE returns from the function at once.
    QLocale::setDefault(before);
    QCOMPARE(storedText, stored);
    QCOMPARE(archivedText, archived);
}

QTEST_GUILESS_MAIN(tst_EventText)
#include "tst_eventtext.moc"
