/*
 * Builds a small project tree in memory and compares the HTML tooltip text produced for a device
 * in it with exact strings or fragments. Before a test runs, init() makes a fresh default system
 * with known subdivisions, a brigade, a work, a field, a cluster and a well. The test then calls
 * addDevice(), fills that device's states and reads the result through text(). The text is looked
 * up by system and device guid, so a device has to be in the system's holder before its text is
 * asked for. The helpers at the top rebuild the table markup for the comparisons.
 */
#include "map/graphicsitems.h"

#include <QtTest>

#include "model/archivestate.h"
#include "model/channel.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"

#include <memory>

using namespace OXTCore;
using OXTGui::CGraphicsItemIdentificationInfoBase;

namespace {

// Must match the generated tag character for character. channelTableLayout() also searches for it
// and uses its length to skip past it.
const QString Table = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" align=\"center\">");
const QString Header = QStringLiteral("<tr><td><b>Channel</b></td><td><b>Value</b></td></tr>");

// The value goes in as it stands, so a caller passes text that is already escaped, such as
// "&lt;B9&gt;". The two-argument arg() replaces both markers in one pass, so a "%2" inside a label
// would not be replaced again.
QString row(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(label, value);
}

// Unlike row(), it adds no <tr> and no bold, because one row of the channel table can hold several
// such pairs side by side.
QString pair(const QString &key, const QString &value)
{
    return QStringLiteral("<td>%1</td><td>%2</td>").arg(key, value);
}

// A channel whose values have that many decimals (its Point).
COXTBaseChannel *channel(quint32 code, const QString &name, double value, bool defined = true, int decimals = 0)
{
    // The caller gets a raw pointer; the tests pass it straight to insertChannel() and do not
    // delete it themselves.
    auto *c = new COXTKVT80BaseChannel;
    c->setCode(code);
    c->setName(name);
    c->setValue(value);
    c->setIsDefinedValue(defined);
    // The decimals decide how the value is written: 3.25 with 2 decimals is expected as "3.25",
    // 12.5 with 1 as "12.5".
    c->setPoint(qint16(decimals));
    return c;
}

} // namespace

// The tooltip text of a device on the map, built from a project tree like
// the one a connection mirrors: every row it may hold, the channel table's
// layout, and the escaping of every text that comes from the service.
class tst_IdentificationText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // devices left by another.
    void init();

    void model14DeviceShowsEveryRow();
    void deviceWithoutKvt80StateShowsFewRows();
    void model7ShowsSerialButNoDeviceNumber();
    void channelTableLayout_data();
    void channelTableLayout();
    void duplicateNamesKeepTheLaterChannel();
    void russianValuesWriteTheDecimalComma();
    void unnamedChannelIsListedByItsCode();
    void unknownBrigadeShowsItsCodes();
    void serviceTextsAreEscaped();
    void missingDataGivesNoText_data();
    void missingDataGivesNoText();

private:
    COXTDevice *addDevice(int type);
    // The tests use the result without a null check, so call it just for device types whose state
    // is of this class, as the Model14 tests do.
    COXTKVT80DeviceState *kvt80State(COXTDevice *device) const
    {
        return objectCast<COXTKVT80DeviceState>(device->deviceState());
    }
    // Passes the guid and not the device, so the text comes from whatever m_system finds under
    // that guid.
    QString text(const COXTDevice *device) const
    {
        return CGraphicsItemIdentificationInfoBase::identificationText(m_system.get(), device->objectGuid());
    }

    std::unique_ptr<COXTSystem> m_system;
    // Points into the tree held by m_system and does not own it. It is stale once m_system is
    // reset, which is why init() sets both together.
    COXTSubdivision *m_subdivision = nullptr;
};

void tst_IdentificationText::init()
{
    m_system.reset(COXTSystem::createDefault());
    // first() needs a non-empty list, so this relies on the default system having at least one
    // subdivision.
    m_subdivision = m_system->stuffHolder()->subdivisions().first();
    m_subdivision->setName(QStringLiteral("ЦДНГ-4"));
    // The brigade and the work go into a child subdivision while devices are attached to its
    // parent, so finding them takes a search below the device's own subdivision.
    auto *child = new COXTSubdivision;
    child->setName(QStringLiteral("Участок 2"));
    auto *brigade = new COXTBrigade;
    brigade->setCode(QStringLiteral("B12"));
    // The blanks at both ends are deliberate: the expected row holds the name without them.
    brigade->setName(QStringLiteral(" Бригада КРС-12 "));
    child->insertBrigade(brigade);
    auto *work = new COXTWork;
    work->setCode(QStringLiteral("W3"));
    work->setName(QStringLiteral("Ремонт"));
    child->insertWork(work);
    m_subdivision->insertSubdivision(child);

    // Field, cluster and well are nested one in another. A device state carries just their codes,
    // F1, C7 and S31, and the tooltip has to turn these into names.
    auto *field = new COXTField;
    field->setCode(QStringLiteral("F1"));
    field->setName(QStringLiteral("Самотлорское"));
    auto *cluster = new COXTCluster;
    cluster->setCode(QStringLiteral("C7"));
    cluster->setName(QStringLiteral("Куст 7"));
    auto *well = new COXTWell;
    well->setCode(QStringLiteral("S31"));
    well->setName(QStringLiteral("Скважина 31"));
    cluster->insertWell(well);
    field->insertCluster(cluster);
    m_system->geoObjectsHolder()->insertField(field);
}

COXTDevice *tst_IdentificationText::addDevice(int type)
{
    auto *device = new COXTDevice;
    // The type is set before afterDeserialize(), and the device and geo states are touched after
    // it. Keep this order when adding setup here.
    device->setDeviceType(type);
    device->setSubDivisionGuid(m_subdivision->objectGuid());
    device->afterDeserialize();
    device->deviceState()->setVersion(QStringLiteral("2.14"));
    // The point is x = longitude, y = latitude. With six decimals, 61.0333333 is expected as
    // 61.033333 and 76.5 as 76.500000.
    device->geoState()->setLocation(QPointF(76.5, 61.0333333));
    m_system->deviceHolder()->insertDevice(device);
    return device;
}

void tst_IdentificationText::model14DeviceShowsEveryRow()
{
    COXTDevice *device = addDevice(DeviceTypeKvt80Model14);
    device->setAddDateTime(QDateTime(QDate(2026, 3, 1), QTime(8, 5)));
    COXTKVT80DeviceState *state = kvt80State(device);
    auto *serial = new COXTKVT80SerialNumber;
    // The expected serial text is these four numbers as four-digit upper-case hex groups in this
    // order: 1234, 0056, 0007 and 000E (14), joined to "123400560007000E". The number 7 also
    // appears alone in the "Device number" row.
    serial->setSerial(0x1234);
    serial->setRelease(0x56);
    serial->setNumber(7);
    serial->setModel(14);
    state->setSerialNumber(serial);
    state->setDeviceTime(QDateTime(QDate(2026, 12, 17), QTime(6, 30)));
    state->setBrigadeCode(QStringLiteral("B12"));
    state->setWorkCode(QStringLiteral("W3"));
    state->setFieldCode(QStringLiteral("F1"));
    state->setClusterCode(QStringLiteral("C7"));
    state->setWellCode(QStringLiteral("S31"));
    state->channelHolder()->insertChannel(channel(1, QStringLiteral("Вес"), 12.5, true, 1));
    // An undefined channel keeps its row but shows "-", not its stored 0 written as "0.00".
    state->channelHolder()->insertChannel(channel(2, QStringLiteral("Давление"), 0, false, 2));

    int unit = 0;
    // Size, unit and load are read from the archive state instead of being written as literals, so
    // the test checks how they are formatted and not which amounts a new device has.
    const auto *archive = objectCast<COXTKVT80BaseArchiveState>(device->archiveState());
    QVERIFY(archive);
    const double size = archive->archiveSize(unit);
    // The whole text is compared, so the order of the rows, the missing closing </p> and the label
    // spellings all count. A change to any of them in the tooltip has to be repeated here.
    const QString expected = QStringLiteral("<p style = 'white-space:pre'><b>Version: </b>2.14")
        + QStringLiteral("<br><b>Serial number: </b>123400560007000E")
        + QStringLiteral("<br><b>Time of adding: </b>01.03.2026 08:05")
        + QStringLiteral("<br><b>Device number: </b>7")
        + QStringLiteral("<br><b>Time: </b>17.12.2026 06:30")
        + Table + row(QStringLiteral("Subdivision"), QStringLiteral("ЦДНГ-4"))
        + row(QStringLiteral("Brigade"), QStringLiteral("Бригада КРС-12"))
        + row(QStringLiteral("Work"), QStringLiteral("Ремонт"))
        + row(QStringLiteral("Field"), QStringLiteral("Самотлорское"))
        + row(QStringLiteral("Cluster"), QStringLiteral("Куст 7"))
        + row(QStringLiteral("Well"), QStringLiteral("Скважина 31")) + QStringLiteral("</table>")
        + QStringLiteral("<br><b>Latitude: </b>61.033333°; <b>Longtitude: </b>76.500000°")
        + QStringLiteral("<br><b>Archive size: </b>") + QString::number(size, 'f', 2) + QLatin1Char(' ')
        + sizeUnitName(unit) + QStringLiteral("<br><b>Archive load: </b>")
        + QString::number(archive->archiveLoad(), 'f', 2) + QStringLiteral(" %") + Table + Header
        + QStringLiteral("<tr>") + pair(QStringLiteral("Вес"), QStringLiteral("12.5")) + QStringLiteral("</tr>")
        + QStringLiteral("<tr>") + pair(QStringLiteral("Давление"), QStringLiteral("-")) + QStringLiteral("</tr>")
        + QStringLiteral("</table>");
    QCOMPARE(text(device), expected);
}

void tst_IdentificationText::deviceWithoutKvt80StateShowsFewRows()
{
    COXTDevice *device = addDevice(DeviceTypeVideoreg10);
    // With no channels the table still appears, with an empty header row: zero columns give
    // "<tr></tr>". The serial, time, subdivision and archive rows are absent altogether.
    QCOMPARE(text(device), QStringLiteral("<p style = 'white-space:pre'><b>Version: </b>2.14")
                               + QStringLiteral("<br><b>Latitude: </b>61.033333°; <b>Longtitude: </b>76.500000°")
                               + Table + QStringLiteral("<tr></tr></table>"));
}

void tst_IdentificationText::model7ShowsSerialButNoDeviceNumber()
{
    COXTDevice *device = addDevice(DeviceTypeKvt80Model7);
    const QString shown = text(device);
    // No serial is set here, so its four groups are all 0000. The time of adding is not set
    // either, which is why just its label is checked.
    QVERIFY(shown.contains(QStringLiteral("<b>Serial number: </b>0000000000000000")));
    QVERIFY(shown.contains(QStringLiteral("<b>Time of adding: </b>")));
    QVERIFY(!shown.contains(QStringLiteral("Device number")));
    QVERIFY(shown.contains(QStringLiteral("<b>Archive size: </b>")));
}

void tst_IdentificationText::channelTableLayout_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lastRowPairs");
    // The numbers follow from at most 30 rows per column. Columns are channels / 30 rounded up,
    // rows are channels / columns rounded up, and the last row takes the rest. For 61 channels: 3
    // columns, 21 rows, and 61 - 20 * 3 = 1 pair in the last row.
    QTest::newRow("none") << 0 << 0 << 0 << 0;
    QTest::newRow("one") << 1 << 1 << 1 << 1;
    QTest::newRow("thirty") << 30 << 1 << 30 << 1;
    QTest::newRow("thirty-one") << 31 << 2 << 16 << 1;
    QTest::newRow("forty-five") << 45 << 2 << 23 << 1;
    QTest::newRow("sixty-one") << 61 << 3 << 21 << 1;
}

void tst_IdentificationText::channelTableLayout()
{
    QFETCH(int, channels);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, lastRowPairs);
    COXTDevice *device = addDevice(DeviceTypeVideoreg10);
    // The two-digit padding makes the names sort the same as text and as numbers: "К02" comes
    // before "К10", while "К2" would come after it.
    for (int i = 0; i < channels; ++i)
        device->deviceState()->channelHolder()->insertChannel(channel(i, QStringLiteral("К%1").arg(i, 2, 10, QLatin1Char('0')), i));
    const QString shown = text(device);
    // The channel table is the last one in the text, so the search runs from the end; what remains
    // starts at the header row.
    const QString table = shown.mid(shown.lastIndexOf(Table) + Table.size());
    const QStringList tableRows = table.split(QStringLiteral("</tr>"), Qt::SkipEmptyParts);
    // Splitting at "</tr>" leaves the header first, then the channel rows, then "</table>". With
    // no channels that is 0 + 2 parts.
    QCOMPARE(tableRows.size(), rows + 2);  // the header and "</table>"
    QCOMPARE(tableRows.first().count(QStringLiteral("<b>Channel</b>")), columns);
    QCOMPARE(tableRows.first().count(QStringLiteral("<b>Value</b>")), columns);
    // Rows before the last one must be full, with two cells per pair. The last row is checked
    // apart because it may be short.
    for (int i = 1; i < rows; ++i)
        QCOMPARE(tableRows.at(i).count(QStringLiteral("<td>")), 2 * columns);
    if (rows > 0)
        QCOMPARE(tableRows.at(rows).count(QStringLiteral("<td>")), 2 * lastRowPairs);
    if (channels > 1)
        QVERIFY(table.indexOf(QStringLiteral("К00")) < table.indexOf(QStringLiteral("К01")));
}

void tst_IdentificationText::duplicateNamesKeepTheLaterChannel()
{
    COXTDevice *device = addDevice(DeviceTypeVideoreg10);
    COXTChannelHolder *holder = device->deviceState()->channelHolder();
    holder->insertChannel(channel(1, QStringLiteral("Вес"), 1));
    holder->insertChannel(channel(2, QStringLiteral("Вес"), 2));
    // The expected value is taken from the holder's own last channel, so the test does not depend
    // on where insertChannel() puts a new one.
    const COXTBaseChannel *later = holder->channels().last();
    const QString shown = text(device);
    QCOMPARE(shown.count(QStringLiteral("<td>Вес</td>")), 1);
    QVERIFY(shown.contains(pair(QStringLiteral("Вес"), QString::number(later->value()))));
}

void tst_IdentificationText::russianValuesWriteTheDecimalComma()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // QVERIFY2 returns from the function on failure, so the default locale is restored by a guard;
    // otherwise the comma would leak into the tests that follow.
    const auto restore = qScopeGuard([before]() { QLocale::setDefault(before); });
    COXTDevice *device = addDevice(DeviceTypeVideoreg10);
    device->deviceState()->channelHolder()->insertChannel(channel(1, QStringLiteral("Вес"), 44.9, true, 1));
    const QString shown = text(device);
    QVERIFY2(shown.contains(pair(QStringLiteral("Вес"), QStringLiteral("44,9"))), qPrintable(shown));
    // The device's place, 61.0333333° north, 76.5° east.
    QVERIFY2(shown.contains(QStringLiteral("61,033333°")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("76,500000°")), qPrintable(shown));
}

void tst_IdentificationText::unnamedChannelIsListedByItsCode()
{
    COXTDevice *device = addDevice(DeviceTypeVideoreg10);
    device->deviceState()->channelHolder()->insertChannel(channel(5, QString(), 3.25, true, 2));
    // An empty name is replaced by the code in angle brackets, "<5>", which is then escaped like
    // other text.
    QVERIFY(text(device).contains(pair(QStringLiteral("&lt;5&gt;"), QStringLiteral("3.25"))));
}

void tst_IdentificationText::unknownBrigadeShowsItsCodes()
{
    COXTDevice *device = addDevice(DeviceTypeKvt80Model14);
    // init() creates only brigade B12, so B9 has no match. W3 does exist in the tree, which makes
    // its bare code in the Work row the telling part.
    kvt80State(device)->setBrigadeCode(QStringLiteral("B9"));
    kvt80State(device)->setWorkCode(QStringLiteral("W3"));
    const QString shown = text(device);
    QVERIFY(shown.contains(row(QStringLiteral("Brigade"), QStringLiteral("&lt;B9&gt;"))));
    // The work is looked up where the brigade was found, so it is not found either.
    QVERIFY(shown.contains(row(QStringLiteral("Work"), QStringLiteral("&lt;W3&gt;"))));
}

void tst_IdentificationText::serviceTextsAreEscaped()
{
    COXTDevice *device = addDevice(DeviceTypeKvt80Model14);
    device->deviceState()->setVersion(QStringLiteral("<img src=x>"));
    m_subdivision->setName(QStringLiteral("A & B"));
    // The version, the subdivision name and the channel name reach the text separately, so each
    // gets its own markup to escape.
    device->deviceState()->channelHolder()->insertChannel(channel(1, QStringLiteral("<b>x</b>"), 1));
    const QString shown = text(device);
    QVERIFY(shown.contains(QStringLiteral("<b>Version: </b>&lt;img src=x&gt;")));
    QVERIFY(shown.contains(row(QStringLiteral("Subdivision"), QStringLiteral("A &amp; B"))));
    QVERIFY(shown.contains(QStringLiteral("<td>&lt;b&gt;x&lt;/b&gt;</td>")));
    QVERIFY(!shown.contains(QStringLiteral("<img")));
}

void tst_IdentificationText::missingDataGivesNoText_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("device") << "device";
    QTest::newRow("subdivision") << "subdivision";
    QTest::newRow("geo state") << "geo state";
    QTest::newRow("archive state") << "archive state";
    QTest::newRow("geo-objects holder") << "geo-objects holder";
    QTest::newRow("system") << "system";
}

void tst_IdentificationText::missingDataGivesNoText()
{
    QFETCH(QString, missing);
    COXTDevice *device = addDevice(DeviceTypeKvt80Model14);
    QUuid guid = device->objectGuid();
    // Shows that the untouched device does give a text, so an empty result below comes from the
    // one piece taken away.
    QVERIFY(!text(device).isEmpty());
    if (missing == QLatin1String("device"))
        guid = QUuid::createUuid();
    else if (missing == QLatin1String("subdivision"))
        device->setSubDivisionGuid(QUuid::createUuid());
    else if (missing == QLatin1String("geo state"))
        device->setGeoState(nullptr);
    else if (missing == QLatin1String("archive state"))
        device->setArchiveState(nullptr);
    else if (missing == QLatin1String("geo-objects holder"))
        m_system->setGeoObjectsHolder(nullptr);
    // Calls the function directly because text() can pass neither a null system nor a guid that
    // belongs to no device.
    const COXTSystem *system = missing == QLatin1String("system") ? nullptr : m_system.get();
    QCOMPARE(CGraphicsItemIdentificationInfoBase::identificationText(system, guid), QString());
}

// Runs with a QCoreApplication and no GUI, so building the text must not come to need widgets or
// pixmaps.
QTEST_GUILESS_MAIN(tst_IdentificationText)
#include "tst_identificationtext.moc"
