// The class records of the persistent classes, the core's and the manager's
// display state alike (both register in the one registry when their library
// loads): id, base, name, property ids or keys, and a working factory.
#include <QtTest>

#include <memory>

#include "state/frontsystem.h"
#include "model/objectregistry.h"
#include "model/properties.h"

using namespace OXTCore;


// A table-driven test: QtTest calls initTestCase() once, then classRecords_data() to build the
// table, then classRecords() once for each row. A failed check ends only its own row, so one wrong
// record does not hide the others.
class tst_ClassRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void classRecords_data();
    void classRecords();
};

// Runs before the first row, so the manager's classes can be found by the time classRecords() asks
// for them. Making an object refers to a symbol of the library; a linker that drops libraries
// nothing refers to could otherwise leave it out, and the manager's rows would stop at the null
// check of findClassInfo().
void tst_ClassRegistry::initTestCase()
{
    // Uses the display-state library, so that it is loaded and its classes registered.
    std::unique_ptr<COXTObject> front(new OXTGui::COXTFrontSystem);
    QVERIFY(front);
}

// An empty key list leaves the keys unchecked; a null id list the ids.
void tst_ClassRegistry::classRecords_data()
{
    // Each row streams its values in this column order and with matching types, or QtTest asserts;
    // classRecords() fetches them by these names.
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("baseClassId");
    QTest::addColumn<QString>("name");
    // A QVariant rather than a plain list, so that "no list given" and "an empty list" stay two
    // different expectations.
    QTest::addColumn<QVariant>("propertyIds");
    QTest::addColumn<QStringList>("keys");
    // No property of the class can be set by a change record.
    QTest::addColumn<bool>("unchangeable");
    // Even ids({}) gives a valid variant, which demands that the class has no ids.
    const auto ids = [](const QList<int> &list) { return QVariant::fromValue(list); };
    // A default-made QVariant is invalid, and classRecords() skips the id comparison for it.
    const QVariant unchecked;

    // Accounts.
    QTest::newRow("access table") << 3 << 1 << "COXTAccessTable" << ids({24}) << QStringList() << false;
    QTest::newRow("account") << 4 << 1 << "COXTAccount" << ids({24, 28, 32, 36, 40, 56}) << QStringList() << false;
    QTest::newRow("account holder") << 5 << 1 << "COXTAccountHolder" << ids({24, 28}) << QStringList() << false;
    QTest::newRow("current account") << 6 << 1 << "COXTCurrentAccount" << ids({24, 36, 40, 44}) << QStringList()
                                     << false;
    // Geo objects.
    QTest::newRow("geo object") << 8 << 1 << "COXTGeoObject" << ids({24, 28, 32}) << QStringList() << false;
    // A record lists only the properties its class adds: the well adds none, and the cluster below
    // adds just 36, although their base, class 8, has 24, 28 and 32.
    QTest::newRow("well") << 9 << 8 << "COXTWell" << ids({}) << QStringList() << false;
    QTest::newRow("cluster") << 10 << 8 << "COXTCluster" << ids({36}) << QStringList() << false;
    QTest::newRow("field") << 11 << 8 << "COXTField" << ids({36, 40}) << QStringList() << false;
    QTest::newRow("geo holder") << 12 << 1 << "COXTGeoObjectsHolder" << ids({24, 28, 32, 36, 40, 44})
                                << QStringList() << false;
    // Brigades, works and subdivisions.
    QTest::newRow("brigade") << 13 << 1 << "COXTBrigade" << ids({24, 28, 32}) << QStringList() << false;
    QTest::newRow("work") << 14 << 1 << "COXTWork" << ids({24, 28, 32}) << QStringList() << false;
    QTest::newRow("subdivision") << 15 << 1 << "COXTSubdivision" << ids({24, 28, 32, 36}) << QStringList() << false;
    QTest::newRow("stuff holder") << 16 << 1 << "COXTStuffHolder" << ids({24}) << QStringList() << false;
    // Media.
    QTest::newRow("media item") << 88 << 1 << "COXTMediaInfoItem" << ids({24, 28}) << QStringList() << true;
    QTest::newRow("media date item") << 89 << 1 << "COXTMediaInfoDateItem" << ids({24, 32}) << QStringList()
                                     << true;
    QTest::newRow("media info") << 90 << 1 << "COXTMediaInfo" << ids({24, 40}) << QStringList() << true;
    // Cameras.
    QTest::newRow("camera") << 102 << 1 << "COXTBaseCameraInfo" << ids({24, 28, 32, 36}) << QStringList() << false;
    QTest::newRow("camera holder") << 101 << 1 << "COXTBaseCameraHolder" << ids({24}) << QStringList() << false;
    // The manager's front systems.
    QTest::newRow("front system") << 30 << 1 << "COXTFrontSystem" << unchecked
                                  << QStringList{"FrontDeviceHolder", "OXTSystemGuid", "ZoomSimpleGraphics",
                                                 "ZoomCoordinateGraphics", "ZoomGeoServiceGraphics"}
                                  << false;
    QTest::newRow("front device holder") << 31 << 1 << "COXTFrontDeviceHolder" << unchecked
                                         << QStringList{"Devices"} << false;
    QTest::newRow("front device") << 32 << 1 << "COXTFrontDevice" << unchecked
                                  << QStringList{"GraphicsState", "OxtDeviceGuid", "DisplayArchiveChartStateHolder",
                                                 "DisplaySingleTrendsChartStateHolder"}
                                  << false;
    QTest::newRow("front graphics") << 33 << 1 << "COXTBaseFrontGraphicsState" << unchecked
                                    << QStringList{"XSimpleType",     "YSimpleType",     "XCoordinateType",
                                                   "YCoordinateType", "XGeoServiceType", "YGeoServiceType",
                                                   "IconIndex",       "DeviceZValue",    "ShowChannelsRow",
                                                   "ShowDeviceRow"}
                                    << false;
    // The manager's chart display state.
    QTest::newRow("channel state") << 44 << 1 << "COXTFrontDisplayChannelState" << unchecked << QStringList()
                                   << false;
    // With neither ids nor keys given, the row still checks the name, the base class and the
    // object the factory makes.
    QTest::newRow("chart state") << 46 << 1 << "COXTFrontDisplayChartState" << unchecked << QStringList() << false;
    QTest::newRow("archive holder") << 47 << 1 << "COXTFrontDisplayArchiveChartStateHolder" << unchecked
                                    << QStringList() << false;
    QTest::newRow("splitter state") << 48 << 1 << "COXTFrontDisplayArchiveSplitterState" << unchecked
                                    << QStringList() << false;
    // The base here is the archive holder, 47, not the 1 of the other manager rows, so the direct
    // base must be registered.
    QTest::newRow("single-trends holder") << 95 << 47 << "COXTFrontDisplaySingleTrendsChartStateHolder" << unchecked
                                          << QStringList() << false;
}

// Compares the record and an object made from it with the same row, so a factory registered under
// another class's id is found even when the record itself reads correctly.
void tst_ClassRegistry::classRecords()
{
    QFETCH(int, classId);
    QFETCH(int, baseClassId);
    QFETCH(QString, name);
    QFETCH(QVariant, propertyIds);
    QFETCH(QStringList, keys);
    QFETCH(bool, unchangeable);
    const SClassInfo *info = findClassInfo(classId);
    // An unregistered id ends the row here; the lines below dereference info.
    QVERIFY(info);
    QCOMPARE(info->className, name);
    QCOMPARE(info->baseClassId, baseClassId);
    // Compared as whole lists, so a missing id, an extra one or another order fails.
    if (propertyIds.isValid())
        QCOMPARE(info->properties.keys(), propertyIds.value<QList<int>>());
    // Names are gathered in the order of info->properties, so the order of the keys in the row
    // counts too.
    if (!keys.isEmpty()) {
        QStringList registered;
        for (const SPropertyInfo *property : info->properties)
            registered << property->name;
        QCOMPARE(registered, keys);
    }
    // The factory's object belongs to the caller; the unique_ptr frees it even when a check below
    // returns early.
    std::unique_ptr<COXTObject> made(info->factory());
    QCOMPARE(made->classId(), classId);
    QCOMPARE(made->baseClassId(), baseClassId);
    if (unchangeable) {
        // Tries to set each registered property to "1". An old value still invalid afterwards is
        // taken as the sign that nothing was set; oldValue is made anew for each id, so one
        // property's result cannot colour the next.
        for (int id : info->properties.keys()) {
            QVariant oldValue;
            made->changeProperty(id, QVariant("1"), oldValue);
            QVERIFY(!oldValue.isValid());
        }
    }
}

// Needs only a core application, so no display. The .moc include below is required because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_ClassRegistry)
#include "tst_classregistry.moc"
