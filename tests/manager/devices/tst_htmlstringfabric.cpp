/*
 * Checks, character for character, the rich text that the HTMLStringFabric functions build for
 * table cells and tool tips. Most checks come in pairs: a data method fills rows with inputs or
 * with finished texts, and the test method of the same name compares them with the expected
 * markup. The constants and small builders at the top assemble the parts of that markup which
 * several tests share, and two of the builders create channels with known thresholds. Thresholds,
 * excess and number format are first tested alone, and the channel and signaling tool tips are
 * then tested as compositions of them. The comparisons are exact, so a changed tag, space or
 * attribute order in the produced text shows up here.
 */
#include <QtTest>
#include <cmath>

#include "devices/htmlstringfabric.h"
#include "devices/signaling.h"
#include "model/channel.h"
#include "state/shownnumber.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTGui::HTMLStringFabric;

namespace {

// The four connection icons are kept apart from any markup, because both the stand-alone icon cell
// and the brigade cells wrap them in tables of their own.
const QString kGray = QStringLiteral(":/OXTManager/Images/connection_gray.png");
const QString kRed = QStringLiteral(":/OXTManager/Images/connection_red.png");
const QString kYellow = QStringLiteral(":/OXTManager/Images/connection_yellow.png");
const QString kGreen = QStringLiteral(":/OXTManager/Images/connection_green.png");
// The bars quote their attributes with single quotes while the icon cells use double quotes. The
// texts are compared as strings, so the two styles can't be swapped.
const QString kGreenBar = QStringLiteral("<td><img src=':/OXTManager/Images/greenProgress.png'></td>");
const QString kGrayBar = QStringLiteral("<td><img src=':/OXTManager/Images/grayProgress.png'></td>");

// The size of 10 is built into the expected texts: the archive cell uses it unchanged, device
// lines and second lines of brigade cells use 8, and brigade headings use 12. Changing it here
// means changing those literals too.
QFont testFont()
{
    QFont font(QStringLiteral("Sans"));
    font.setPointSize(10);
    return font;
}

QString iconTable(const QString &icon)
{
    return QStringLiteral("<table><tr><td valign=\"middle\"><img src=\"") + icon
           + QStringLiteral("\" width=\"20\" height=\"20\"/></td></tr></table>");
}

// Expected markup of a device cell with three text lines. The texts go in as given, so a caller
// passes them already escaped, for example "Rig &lt;A&gt;". An empty image leaves the picture's
// cell in place with nothing in it.
QString deviceCell(const QString &image, const QString &first, const QString &second, const QString &third)
{
    const QString line = QStringLiteral("<tr><td align=\"left\"><font style=\" font-family: Sans; font-size: 8pt;\">");
    // Without a GUI application no picture is loaded, and the picture's cell
    // keeps its 59 pixels; the tables keep no spacing of their own.
    return QStringLiteral("<table cellspacing=\"0\"><tr><td valign=\"middle\" align=\"center\" width=\"59\">") + image
           + QStringLiteral("</td><td><table cellspacing=\"0\">") + line + first + QStringLiteral("</td></tr>") + line + second
           + QStringLiteral("</td></tr>") + line + third + QStringLiteral("</td></tr></table></td></td></tr></table>");
}

// Limit and alarm are raw integers that the channel scales by ten to the power of minus point: 50
// and 80 with point 1 act as 5.0 and 8.0. The value isn't scaled. Point is narrowed to 16 bits, so
// it has to lie within -32768 to 32767 to arrive unchanged. The caller receives a new object and
// has to pass it on or delete it.
COXTKVT80Model7Channel *model7(int point, int limit, int alarm, double value, bool defined)
{
    auto *channel = new COXTKVT80Model7Channel;
    channel->setName(QStringLiteral("Weight"));
    channel->setSymbol(QStringLiteral("W"));
    channel->setMeasure(QStringLiteral("t"));
    channel->setPoint(qint16(point));
    channel->setLimit(limit);
    channel->setAlarm(alarm);
    channel->setValue(value);
    channel->setIsDefinedValue(defined);
    return channel;
}

// Name and value are the only things that vary. The setters take raw words sixteen times the
// number shown: 0x50 is 80 and gives 5, 0x320 is 800 and gives 50. 0x3E8 is 1000, or 62.5 after
// the division, and the tool tips are expected to show it as 62. No symbol or unit is set, so the
// channel's heading is its name alone.
COXTKVT80Model14Channel *model14(const QString &name, double value)
{
    // Limits 5 and 50, alarms 2 and 62, no decimals.
    auto *channel = new COXTKVT80Model14Channel;
    channel->setName(name);
    channel->setLimitLow(0x50);
    channel->setLimitHigh(0x320);
    channel->setAlarmLow(0x20);
    channel->setAlarmHigh(0x3E8);
    channel->setValue(value);
    channel->setIsDefinedValue(true);
    return channel;
}

// Both prefixes leave the font tag open; the rows that use them append the number and the closing
// tag. Orange goes with a passed limit, red with a passed alarm.
const QString kOrangeExcess = QStringLiteral("<font color = \"#ffa500\"><b>Excess:</b> ");
const QString kRedExcess = QStringLiteral("<font color = \"#ff0000\"><b>Excess:</b> ");

} // namespace

// The rich texts of the devices tree's cells and their tool tips.
class tst_HtmlStringFabric : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots in the order they are declared here, not in the order of their
    // definitions. A slot whose name ends in _data isn't run as a test; it supplies the rows for
    // the slot named before the suffix.
    void archiveLoadBar_data();
    void archiveLoadBar();
    void archiveLoadTexts();
    void connectionIcon_data();
    void connectionIcon();
    void iconCells();
    void brigadeCells_data();
    void brigadeCells();
    void videoUnitBrigadeCell();
    void deviceCells_data();
    void deviceCells();
    void signalingIcon_data();
    void signalingIcon();
    void simpleToolTips_data();
    void simpleToolTips();
    void deviceToolTips();
    void videoUnitToolTip_data();
    void videoUnitToolTip();
    void excessLines_data();
    void excessLines();
    void channelToolTip_data();
    void channelToolTip();
    void channelNumbers_data();
    void channelNumbers();
    void signalingToolTip();
};

// One bar lights up for each full ten percent, held within 0 to 10: 9.99 lights none, 55 lights
// five, 150 stays at ten and -3 at none.
void tst_HtmlStringFabric::archiveLoadBar_data()
{
    QTest::addColumn<double>("load");
    QTest::addColumn<int>("lit");
    QTest::newRow("9.99") << 9.99 << 0;
    QTest::newRow("10") << 10.0 << 1;
    QTest::newRow("55") << 55.0 << 5;
    QTest::newRow("100") << 100.0 << 10;
    QTest::newRow("150") << 150.0 << 10;
    QTest::newRow("negative") << -3.0 << 0;
}

void tst_HtmlStringFabric::archiveLoadBar()
{
    QFETCH(double, load);
    QFETCH(int, lit);
    const QString html = makeArchiveLoadHtml(1.5, 2, load, testFont());
    QString bar;
    // Green bars come first and gray ones fill up to ten, so a load of 55 gives five of each.
    for (int i = 1; i <= 10; ++i)
        bar += i <= lit ? kGreenBar : kGrayBar;
    // Only the bars are held within range. The percentage is printed as passed, so the row of 150
    // expects ten green bars above "150.00 %".
    QCOMPARE(html, QStringLiteral("<table><tr><td><table><tr>") + bar
                       + QStringLiteral("</tr></table></td></tr><tr><td><table width=100%><tr><td align=\"left\">"
                                        "<font style=\" font-family: Sans; font-size: 10pt;\">1.50 Mb.</td>"
                                        "<td align=\"right\" style=\" padding-left: 8px;\"><font style=\" font-family: Sans; font-size: 10pt;\">")
                       + QString::number(load, 'f', 2) + QStringLiteral(" %</td></tr></table></td></tr>"));
}

// The second argument selects the unit: 2 gives "Mb.", while 7 has no unit and leaves just the
// space after the number. A negative load keeps its sign in the text.
void tst_HtmlStringFabric::archiveLoadTexts()
{
    QVERIFY(makeArchiveLoadHtml(2, 7, -3, testFont()).contains(QStringLiteral(">2.00 </td>")));
    QVERIFY(makeArchiveLoadHtml(2, 7, -3, testFont()).contains(QStringLiteral(">-3.00 %</td>")));
    QCOMPARE(makeArchiveLoadToolTip(1.5, 2, 12.345),
             QStringLiteral("<b>Archive size:</b> 1.50 Mb.<br/><b>Archive load:</b> 12.35 %"));
}

// The rows fix the precedence of the flags. Each of the first three has just one flag false and
// the others true: an inactive device is gray even with a good exchange, and one that doesn't
// answer is red whatever the exchange flag says.
void tst_HtmlStringFabric::connectionIcon_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("icon");
    QTest::newRow("not active") << false << true << true << kGray;
    QTest::newRow("no answer") << true << false << true << kRed;
    QTest::newRow("bad exchange") << true << true << false << kYellow;
    QTest::newRow("good") << true << true << true << kGreen;
}

void tst_HtmlStringFabric::connectionIcon()
{
    QFETCH(bool, active);
    QFETCH(bool, available);
    QFETCH(bool, good);
    QFETCH(QString, icon);
    QCOMPARE(makeDeviceConnectionHtml(active, available, good), iconTable(icon));
}

// The two pairs of icon names aren't parallel: for GPS the lit state carries the suffix, for video
// the dark one does.
void tst_HtmlStringFabric::iconCells()
{
    QCOMPARE(makeGpsHtml(true), iconTable(QStringLiteral(":/OXTManager/Images/gps_on.png")));
    QCOMPARE(makeGpsHtml(false), iconTable(QStringLiteral(":/OXTManager/Images/gps.png")));
    QCOMPARE(makeVideoHtml(true), iconTable(QStringLiteral(":/OXTManager/Images/video.png")));
    QCOMPARE(makeVideoHtml(false), iconTable(QStringLiteral(":/OXTManager/Images/video_off.png")));
}

void tst_HtmlStringFabric::brigadeCells_data()
{
    QTest::addColumn<bool>("gps");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("extra");
    // Each fragment starts by closing the cell before it and leaves its own cell open, since the
    // common tail of the expected text closes the last one. That lets none, one or both be
    // inserted, with GPS ahead of video.
    const QString gps = QStringLiteral(
        "</td><td valign=\"middle\"><img src=\":/OXTManager/Images/gps_on.png\" width=\"20\" height=\"20\"/>");
    const QString video = QStringLiteral(
        "</td><td valign=\"middle\"><img src=\":/OXTManager/Images/video.png\" width=\"20\" height=\"20\"/>");
    QTest::newRow("neither") << false << false << QString();
    QTest::newRow("gps") << true << false << gps;
    QTest::newRow("video only") << false << true << video;
    QTest::newRow("both") << true << true << gps + video;
}

void tst_HtmlStringFabric::brigadeCells()
{
    QFETCH(bool, gps);
    QFETCH(bool, video);
    QFETCH(QString, extra);
    // Name and subdivision contain markup characters to show that both are escaped. The flags
    // true, true, false mean active, answering and a bad exchange, so the yellow icon is expected,
    // as in the connection icon test.
    QCOMPARE(makeBrigadeHtml(QStringLiteral("Crew <7>"), QStringLiteral("A&B"), testFont(), true, true, false, gps,
                             video),
             QStringLiteral("<table><tr><td valign=\"middle\"><img src=\":/OXTManager/Images/foreman.png\" "
                            "width=\"32\" height=\"32\"/></td><td><table><tr><td><font style=\" font-family: Sans; "
                            "font-weight: bold; font-size: 12pt;\">Crew &lt;7&gt;</font></td><td valign=\"middle\">"
                            "<img src=\"")
                 + kYellow + QStringLiteral("\" width=\"20\" height=\"20\"/>") + extra
                 + QStringLiteral("</td></tr><tr><td><font style=\" font-family: Sans; font-size: 8pt;\">A&amp;B"
                                  "</font></td></tr></table></td></tr></table>"));
}

void tst_HtmlStringFabric::videoUnitBrigadeCell()
{
    // With all three flags false the first one decides and the icon is gray. This cell has no GPS
    // or video part.
    QCOMPARE(makeVideoUnitBrigadeHtml(QStringLiteral("Video unit"), QStringLiteral("10.0.0.5"), testFont(), false,
                                      false, false),
             QStringLiteral("<table><tr><td valign=\"middle\"><img src=\":/OXTManager/Images/foreman.png\" "
                            "width=\"32\" height=\"32\"/></td><td><table><tr><td><font style=\" font-family: Sans; "
                            "font-weight: bold; font-size: 12pt;\">Video unit</font></td><td valign=\"middle\">"
                            "<img src=\"")
                 + kGray
                 + QStringLiteral("\" width=\"20\" height=\"20\"/></tr><tr><td><font style=\" font-family: Sans; "
                                  "font-size: 8pt;\">10.0.0.5</font></td></tr></table></td></tr></table>"));
}

// The makers take different arguments, so each row calls its maker here and stores the finished
// text, leaving the test a plain comparison.
void tst_HtmlStringFabric::deviceCells_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    const QString model7Image = QStringLiteral("<img src=\":/OXTManager/Images/Devices/07-16_small.png\" height=\"45\"/>");
    QTest::newRow("model 7")
        << makeDeviceHtml(QStringLiteral("KVT-80 7"), QStringLiteral("2.1"), QStringLiteral("Rig <A>"),
                          QStringLiteral("01.02.2026 10:20"), testFont(), 0)
        << deviceCell(model7Image, QStringLiteral("KVT-80 7 (2.1)"), QStringLiteral("Rig &lt;A&gt;"),
                      QStringLiteral("01.02.2026 10:20"));
    // An empty version drops the parentheses as well, leaving the bare model name. Icon numbers -1
    // and 4 both lie outside the known ones and yield a cell without a picture.
    QTest::newRow("empty version, icon -1")
        << makeDeviceHtml(QStringLiteral("KVT-80 7"), QString(), QStringLiteral("Rig"), QStringLiteral("t"),
                          testFont(), -1)
        << deviceCell(QString(), QStringLiteral("KVT-80 7"), QStringLiteral("Rig"), QStringLiteral("t"));
    QTest::newRow("icon 4") << makeDeviceHtml(QStringLiteral("T"), QString(), QStringLiteral("N"),
                                              QStringLiteral("t"), testFont(), 4)
                            << deviceCell(QString(), QStringLiteral("T"), QStringLiteral("N"), QStringLiteral("t"));
    // The device number is the code's own text and goes in unescaped.
    QTest::newRow("model 14, numbered")
        << makeNumberedDeviceHtml(QStringLiteral("KVT-80 14"), QStringLiteral("<1>"), QStringLiteral("Rig & co"),
                                  QStringLiteral("t"), testFont(), 2, QStringLiteral("<b>12</b>"))
        << deviceCell(QStringLiteral("<img src=\":/OXTManager/Images/Devices/14_small.png\" height=\"45\"/>"),
                      QStringLiteral("KVT-80 14 (&lt;1&gt;)"), QStringLiteral("Rig &amp; co, #<b>12</b>"),
                      QStringLiteral("t"));
    QTest::newRow("video unit")
        << makeVideoUnitDeviceHtml(QStringLiteral("Video unit"), QStringLiteral("10.0.0.5"),
                                   QStringLiteral("03.04.2026 05:06"), testFont())
        << deviceCell(QStringLiteral("<img src=\":/OXTManager/Images/Devices/reg_small.png\" height=\"45\"/>"),
                      QStringLiteral("Video unit"), QStringLiteral("10.0.0.5"), QStringLiteral("03.04.2026 05:06"));
}

void tst_HtmlStringFabric::deviceCells()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(html, expected);
}

void tst_HtmlStringFabric::signalingIcon_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("html");
    QTest::newRow("0") << 0 << "<img src=':/OXTManager/Images/signaling_ok.png' width='40' height='40'/>";
    QTest::newRow("1") << 1 << "<img src=':/OXTManager/Images/signaling_limit.png' width='40' height='40'/>";
    QTest::newRow("2") << 2 << "<img src=':/OXTManager/Images/signaling_alarm.png' width='40' height='40'/>";
    // An unknown state still yields an image tag of the usual size, with an empty source.
    QTest::newRow("5") << 5 << "<img src='' width='40' height='40'/>";
}

void tst_HtmlStringFabric::signalingIcon()
{
    QFETCH(int, state);
    QFETCH(QString, html);
    QCOMPARE(makeSignalingIconHtml(state), html);
}

// The flag after the name tells whether the code was found in the directories; when it is false
// the red warning follows the text. Field, cluster and well take one more flag for an absent
// value, which outranks the first: the whole text is replaced and no warning is added, whether the
// code is known or not.
void tst_HtmlStringFabric::simpleToolTips_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("expected");
    const QString warning = QStringLiteral("<br/><b><font color=\"red\">Insert code in directories!</font></b>");
    QTest::newRow("brigade") << makeBrigadeToolTip("Crew <1>", "North", true)
                             << "<b>Brigade:</b> Crew &lt;1&gt;<br/><b>Subdivision:</b> North";
    QTest::newRow("brigade, unknown code")
        << makeBrigadeToolTip("-", "-", false) << "<b>Brigade:</b> -<br/><b>Subdivision:</b> -" + warning;
    QTest::newRow("work") << makeWorkToolTip("Drilling", true) << "<b>Work:</b> Drilling";
    QTest::newRow("work, unknown") << makeWorkToolTip("7", false) << "<b>Work:</b> 7" + warning;
    QTest::newRow("field") << makeFieldToolTip("F&1", true, false) << "<b>Field:</b> F&amp;1";
    QTest::newRow("field, unknown") << makeFieldToolTip("F", false, false) << "<b>Field:</b> F" + warning;
    QTest::newRow("field, absent") << makeFieldToolTip("F", false, true) << "Field is not specify";
    QTest::newRow("cluster") << makeClusterToolTip("C", true, false) << "<b>Cluster:</b> C";
    QTest::newRow("cluster, absent") << makeClusterToolTip("C", true, true) << "Cluster is not specify";
    QTest::newRow("well") << makeWellToolTip("W", false, false) << "<b>Well:</b> W" + warning;
    QTest::newRow("well, absent") << makeWellToolTip("W", false, true) << "Well is not specify";
    QTest::newRow("device connection") << makeDeviceConnectionToolTip("Bad") << "<b>Device connection:</b> Bad";
    QTest::newRow("gps") << makeGpsToolTip("Have") << "<b>GPS/GLONASS:</b> Have";
    QTest::newRow("video") << makeVideoToolTip("Not have") << "<b>Video:</b> Not have";
    QTest::newRow("server connection")
        << makeServerConnectionToolTip("Office <main>") << "<b>Server connection:</b> Office &lt;main&gt;";
}

void tst_HtmlStringFabric::simpleToolTips()
{
    QFETCH(QString, toolTip);
    QFETCH(QString, expected);
    QCOMPARE(toolTip, expected);
}

void tst_HtmlStringFabric::deviceToolTips()
{
    // The seconds are set to 7 to show that the tool tip drops them and prints hours and minutes
    // only. The numbered variant adds its line between the serial number and the time.
    const QDateTime added(QDate(2026, 3, 4), QTime(5, 6, 7));
    QCOMPARE(makeDeviceToolTip("1.2", "0E0701A5", "01.02.2026 10:20", added),
             QStringLiteral("<b>Version:</b> 1.2<br/><b>Time of adding:</b> 04.03.2026 05:06<br/>"
                            "<b>Serial number:</b> 0E0701A5<br/><b>Time:</b> 01.02.2026 10:20"));
    QCOMPARE(makeNumberedDeviceToolTip("<v>", "0E", "t", "421", added),
             QStringLiteral("<b>Version:</b> &lt;v&gt;<br/><b>Time of adding:</b> 04.03.2026 05:06<br/>"
                            "<b>Serial number:</b> 0E<br/><b>Device number:</b> 421<br/><b>Time:</b> t"));
}

void tst_HtmlStringFabric::videoUnitToolTip_data()
{
    QTest::addColumn<QStringList>("cameras");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("<b>ip:</b> 10.0.0.5<br><b>Time of adding:</b> 04.03.2026 05:06<br/>");
    // Without cameras the text stops after the time of adding, keeping its line break, and the
    // list's heading is left out too.
    QTest::newRow("no cameras") << QStringList() << head;
    QTest::newRow("two cameras") << QStringList{"Gate", "Rig <1>"}
                                 << head + "<b>Camera list:</b><br>Gate<br>Rig &lt;1&gt;";
}

void tst_HtmlStringFabric::videoUnitToolTip()
{
    QFETCH(QStringList, cameras);
    QFETCH(QString, expected);
    QCOMPARE(makeVideoUnitToolTip("10.0.0.5", cameras, QDateTime(QDate(2026, 3, 4), QTime(5, 6))), expected);
}

// The excess is the value minus the threshold, so 6.5 over 5.0 gives 1.5, and a value of 1 under a
// low threshold of 2 gives -1. The state alone picks wording and color: 1 is the limit, 2 the
// alarm, and any other tested state gives an empty text even though 9 lies above 8. Point sets the
// decimals of both numbers.
void tst_HtmlStringFabric::excessLines_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    QTest::newRow("limit") << 6.5 << 5.0 << 1 << 1 << "<br/><b>Limit value:</b> 5.0<br/>" + kOrangeExcess + "1.5</font>";
    QTest::newRow("alarm") << 9.0 << 8.0 << 2 << 2
                           << "<br/><b>Alarm value:</b> 8.00<br/>" + kRedExcess + "1.00</font>";
    QTest::newRow("below a low threshold")
        << 1.0 << 2.0 << 0 << 2 << "<br/><b>Alarm value:</b> 2<br/>" + kRedExcess + "-1</font>";
    QTest::newRow("normal state") << 9.0 << 8.0 << 0 << 0 << "";
    QTest::newRow("unknown state") << 9.0 << 8.0 << 0 << 3 << "";
}

void tst_HtmlStringFabric::excessLines()
{
    QFETCH(double, value);
    QFETCH(double, threshold);
    QFETCH(int, point);
    QFETCH(int, state);
    QFETCH(QString, expected);
    QCOMPARE(makeSignalingExcessHtml(value, threshold, point, state), expected);
}

void tst_HtmlStringFabric::channelNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("point");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("russian");
    // Fixed notation lasts up to 15 integer digits. From 1e15 on the number turns to exponent
    // form, with the same count of decimals after the first digit.
    QTest::newRow("two decimals") << 1234.5678 << 2 << "1234.57" << false;
    QTest::newRow("none") << -42.0 << 0 << "-42" << false;
    QTest::newRow("15 integer digits") << 999999999999999.0 << 1 << "999999999999999.0" << false;
    QTest::newRow("16 integer digits") << 1e15 << 1 << "1.0e+15" << false;
    QTest::newRow("the largest") << 1e308 << 2 << "1.00e+308" << false;
    QTest::newRow("the largest, negative") << -1.7e308 << 3 << "-1.700e+308" << false;
    // The Russian program writes the decimal comma, as its spin boxes do.
    QTest::newRow("Russian, one decimal") << 16.0 << 1 << "16,0" << true;
    QTest::newRow("Russian, two decimals, no group separator") << 1234.5678 << 2 << "1234,57" << true;
    QTest::newRow("Russian, 16 integer digits") << 1e15 << 1 << "1,0e+15" << true;
    // A Point no instrument sends is shown within 0 to 7 decimals.
    QTest::newRow("Point 7") << 1.5 << 7 << "1.5000000" << false;
    QTest::newRow("Point 8") << 1.5 << 8 << "1.5000000" << false;
    QTest::newRow("Point 32767") << 1.5 << 32767 << "1.5000000" << false;
    QTest::newRow("Point 32767, 16 integer digits") << 1e15 << 32767 << "1.0000000e+15" << false;
    QTest::newRow("Point -1") << 120.0 << -1 << "120" << false;
    QTest::newRow("Point -32768") << 42.4 << -32768 << "42" << false;
}

// A value the size of 1e308 is no 309-digit text.
void tst_HtmlStringFabric::channelNumbers()
{
    QFETCH(double, value);
    QFETCH(int, point);
    QFETCH(QString, expected);
    QFETCH(bool, russian);
    const QLocale before;
    QLocale::setDefault(russian ? QLocale(QLocale::Russian, QLocale::Russia) : QLocale::c());
    // QCOMPARE leaves the method at once when it fails, so the default locale is put back by a
    // guard and not by a last statement. Otherwise a failed Russian row would leave the decimal
    // comma to the tests that run later.
    const auto restore = qScopeGuard([before]() { QLocale::setDefault(before); });
    QCOMPARE(OXTGui::shownChannelNumber(value, point), expected);
    // With a threshold of 0 the excess equals the value, so the same number has to appear in the
    // excess line. This shows that the line formats its numbers by the same rules.
    QCOMPARE(makeSignalingExcessHtml(value, 0.0, point, OXTGui::SignalingLimit).contains(expected), true);
}

void tst_HtmlStringFabric::channelToolTip_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("expected");
    // Takes over the channel: the text is built first, then the channel is deleted, so a row keeps
    // only strings.
    const auto make = [](COXTBaseChannel *channel) {
        const QString text = makeChannelToolTip(channel);
        delete channel;
        return text;
    };
    const QString weight = QStringLiteral("<b>Channel:</b> Weight (W), t<br/><b>Value:</b> ");
    QTest::newRow("model 7, normal") << make(model7(1, 50, 80, 4.0, true)) << weight + "4.0";
    QTest::newRow("model 7, limit") << make(model7(1, 50, 80, 6.5, true))
                                    << weight + "6.5<br/><b>Limit value:</b> 5.0<br/>" + kOrangeExcess + "1.5</font>";
    // Reaching a threshold already counts: 8.0 against an alarm of 8.0 is an alarm with an excess
    // of 0.0. The value is also above the limit of 5.0, but only the alarm's lines are shown.
    QTest::newRow("model 7, alarm") << make(model7(1, 50, 80, 8.0, true))
                                    << weight + "8.0<br/><b>Alarm value:</b> 8.0<br/>" + kRedExcess + "0.0</font>";
    // The excess is shown from the stored value even without a defined one.
    QTest::newRow("model 7, undefined") << make(model7(1, 50, 80, 6.5, false))
                                        << weight + "-<br/><b>Limit value:</b> 5.0<br/>" + kOrangeExcess + "1.5</font>";
    // Comparisons with NaN are false, so no threshold counts as reached and no excess lines
    // appear.
    QTest::newRow("model 7, NaN") << make(model7(1, 50, 80, double(NAN), false)) << weight + "-";
    // Thresholds of 50 and 80 in units of 10^-32767 are 0: the alarm's line,
    // all with 7 decimals.
    QTest::newRow("model 7, Point 32767")
        << make(model7(32767, 50, 80, 4.0, true))
        << weight + "4.0000000<br/><b>Alarm value:</b> 0.0000000<br/>" + kRedExcess + "4.0000000</font>";
    // Thresholds 500 and 800.
    QTest::newRow("model 7, Point -1") << make(model7(-1, 50, 80, 400.0, true)) << weight + "400";
    // The name is escaped in the heading, and with no symbol or unit set both the parentheses and
    // the comma are missing.
    const QString pressure = QStringLiteral("<b>Channel:</b> P&lt;1&gt;<br/><b>Value:</b> ");
    QTest::newRow("model 14, high alarm") << make(model14("P<1>", 70))
                                          << pressure + "70<br/><b>Alarm value:</b> 62<br/>" + kRedExcess + "8</font>";
    QTest::newRow("model 14, low alarm") << make(model14("P<1>", 1))
                                         << pressure + "1<br/><b>Alarm value:</b> 2<br/>" + kRedExcess + "-1</font>";
    QTest::newRow("model 14, high limit")
        << make(model14("P<1>", 55)) << pressure + "55<br/><b>Limit value:</b> 50<br/>" + kOrangeExcess + "5</font>";
    // 4 is under the low limit of 5 but still above the low alarm of 2, so the limit's lines are
    // shown with a negative excess.
    QTest::newRow("model 14, low limit")
        << make(model14("P<1>", 4)) << pressure + "4<br/><b>Limit value:</b> 5<br/>" + kOrangeExcess + "-1</font>";
    QTest::newRow("model 14, normal") << make(model14("P<1>", 20)) << pressure + "20";
    // A channel without a name shows a dash in its place, and without a defined value another
    // dash. Its class has neither of the two threshold schemes above, so no limit or alarm line is
    // expected.
    auto *plain = new COXTKVT80BaseChannel;
    plain->setMeasure(QStringLiteral("m"));
    QTest::newRow("other class, only a unit") << make(plain) << "<b>Channel:</b> -, m<br/><b>Value:</b> -";
}

void tst_HtmlStringFabric::channelToolTip()
{
    QFETCH(QString, toolTip);
    QFETCH(QString, expected);
    QCOMPARE(toolTip, expected);
}

void tst_HtmlStringFabric::signalingToolTip()
{
    const QString limitHead = QStringLiteral("<b><font color = \"#ffa500\">Exceeding limit values!</font></b>");
    const QString alarmHead = QStringLiteral("<b><font color = \"#ff0000\">Exceeding alarm values!</font></b>");
    // Without a holder the tool tip is just the headline. The OK text ends with a line break, the
    // other two don't.
    QCOMPARE(makeSignalingToolTip(0, nullptr), QStringLiteral("<b>Signaling:</b> OK<br/>"));
    QCOMPARE(makeSignalingToolTip(2, nullptr), QStringLiteral("<b>Signaling:</b> ") + alarmHead);
    QCOMPARE(makeSignalingToolTip(1, nullptr), QStringLiteral("<b>Signaling:</b> ") + limitHead);

    // Channels are walked in GUID order; a fixed order of GUIDs makes it known.
    COXTChannelHolder holder;
    // Returns the channel's own tool tip, so the expected texts below are put together from the
    // same pieces the signaling tool tip lists. The GUID is set before the insertion, so that the
    // channel's place in the walk is settled when it enters the holder.
    const auto add = [&holder](COXTBaseChannel *channel, const QString &guid) {
        channel->setObjectGuid(QUuid(guid));
        holder.insertChannel(channel);
        return makeChannelToolTip(channel);
    };
    const QString alarm = add(model14("A", 70), "{00000000-0000-0000-0000-000000000001}");
    const QString limit1 = add(model14("L1", 55), "{00000000-0000-0000-0000-000000000002}");
    // 20 lies between both limits, so this channel is normal. Its text isn't kept, because neither
    // list below may contain it.
    add(model14("N", 20), "{00000000-0000-0000-0000-000000000003}");
    const QString limit2 = add(model14("L2", 4), "{00000000-0000-0000-0000-000000000004}");
    // A channel of the base class has no thresholds to judge by. It is inserted to show that the
    // walk passes over it without adding any text.
    auto *notKvt80 = new COXTBaseChannel;
    notKvt80->setObjectGuid(QUuid("{00000000-0000-0000-0000-000000000005}"));
    holder.insertChannel(notKvt80);

    // In state 2 the channels are grouped: the alarm channel follows the main headline, then the
    // limit headline opens the group of L1 and L2, which keep their GUID order.
    QCOMPARE(makeSignalingToolTip(2, &holder), QStringLiteral("<b>Signaling:</b> ") + alarmHead
                                                   + QStringLiteral("<br/>") + alarm + QStringLiteral("<br/>")
                                                   + limitHead + QStringLiteral("<br/>") + limit1
                                                   + QStringLiteral("<br/>") + limit2);
    // In state 1 the limit channels follow the head after one break, with no
    // sub-headline (the alarm channel is listed as it is).
    QCOMPARE(makeSignalingToolTip(1, &holder), QStringLiteral("<b>Signaling:</b> ") + limitHead
                                                   + QStringLiteral("<br/>") + alarm + QStringLiteral("<br/>")
                                                   + limit1 + QStringLiteral("<br/>") + limit2);
}

// Starts the tests with a QCoreApplication and no GUI. The device cells depend on this, as their
// expected width of 59 holds when no picture is loaded.
QTEST_GUILESS_MAIN(tst_HtmlStringFabric)
#include "tst_htmlstringfabric.moc"
