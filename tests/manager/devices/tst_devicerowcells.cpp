#include <QtTest>

#include <memory>

#include "devices/devicerowcells.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/states.h"

using namespace OXTCore;
using namespace OXTGui;

// The plain-text cells of a device row keep, in their text and their sort
// key, no more of a name from the service than a cell shows.
class tst_DeviceRowCells : public QObject
{
    Q_OBJECT

private slots:
    void namesAreKeptAsShown_data();
    void namesAreKeptAsShown();
};

void tst_DeviceRowCells::namesAreKeptAsShown_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short") << 12 << 12 << false;
    QTest::newRow("as long as a cell shows") << 1024 << 1024 << false;
    QTest::newRow("one more") << 1025 << 1024 << true;
    QTest::newRow("16 MiB") << 16 * 1024 * 1024 << 1024 << true;
}

void tst_DeviceRowCells::namesAreKeptAsShown()
{
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(bool, cut);
    // Names of a repeated pattern, so that the cut shows where it fell.
    QString name(length, QLatin1Char('x'));
    for (int i = 0; i < length; i += 10)
        name[i] = QLatin1Char('0' + (i / 10) % 10);
    const QString shown = name.left(kept) + (cut ? QString(QChar(0x2026)) : QString());
    const QString suffix = QStringLiteral(" 123400560007000E");

    const SDeviceCell connection = DeviceRowCells::connectionCell(name, suffix);
    QCOMPARE(connection.text, shown);
    QCOMPARE(connection.sortKey.toString(), shown + suffix);

    COXTGeoObjectsHolder geo;
    auto *field = new COXTField;
    field->setName(name);
    field->setCode(QStringLiteral("F1"));
    geo.insertField(field);
    COXTKVT80DeviceState state;
    state.setFieldCode(QStringLiteral("F1"));
    SDeviceCell cells[3];
    DeviceRowCells::geoCells(&state, &geo, suffix, cells);
    QCOMPARE(cells[0].text.size(), shown.size());
    QCOMPARE(cells[0].text, shown);
    QCOMPARE(cells[0].sortKey.toString(), shown + suffix);
    // The tool tip was bounded before: a label line with the shown name.
    QVERIFY(cells[0].toolTip.size() < 1200);
}

QTEST_GUILESS_MAIN(tst_DeviceRowCells)
#include "tst_devicerowcells.moc"
