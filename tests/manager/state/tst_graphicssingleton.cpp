/*
 * Tests the one shared map state object and the free Mercator functions that go with it. Most
 * tests start from loadedDefault(), which loads a path that does not exist and so puts the
 * singleton into its default state, then change it through setters and read it back. Persistence
 * tests write or save a state file in a temporary folder shared by the whole run. Because the
 * singleton outlives a test function, cleanup() destroys it after every test and data row, and the
 * next call to instance() builds a new one. Conversion tests are table driven, with expected
 * numbers written out by hand.
 */
#include "state/graphicssingleton.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "builtinmapplace.h"
#include "model/jsongraph.h"

using namespace OXTGui;
using OXTGui::COXTCoordinatePixmap;
using OXTGui::COXTGraphicsSingletonCore;

namespace {

// Absolute, not relative, so it also works for expected values of 0; the unit is whatever the
// compared points use, degrees or scene units.
constexpr double Tolerance = 1e-6;

// Compares x and y separately, so the accepted area is a square around b, and a difference equal
// to the tolerance still counts as near.
bool near(const QPointF &a, const QPointF &b, double tolerance = Tolerance)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

// Builds the bytes of a valid state file: a default state in which just the current type is
// changed. The unique_ptr owns the object from createDefault() and frees it after the JSON has
// been made.
QByteArray stateDocument(int currentType)
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    state->setCurrentType(currentType);
    return OXTCore::objectToJsonIndented(state.get());
}

} // namespace

// The process-wide map state as the map's windows use it: load and save,
// the two setters that signal, the zoom and scroll position of the shown
// kind, and every conversion between degrees, the Mercator world and scenes.
class tst_GraphicsSingleton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshInstanceHasNoInfos();
    void missingFileGivesDefaultState();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row, so the two must be renamed together.
    void unusableFileGivesDefaultState_data();
    void unusableFileGivesDefaultState();
    void missingSimpleInfoIsCreatedPlain();
    void saveAndLoadRoundTrip();
    void failedSaveKeepsTheFile();
    void setCurrentTypeSignalsChangesOnly();
    void setGeoServiceMapTypeSignalsChangesOnly();
    void zoomAndCentreFollowTheShownKind();
    void unknownKindFallsBack();
    void coordinatePictures();
    void simplePicture();
    void builtInPictureDrawsEachPlaceWhereItIs_data();
    void builtInPictureDrawsEachPlaceWhereItIs();
    void locationOnTheSimpleMap();
    void sceneRects_data();
    void sceneRects();
    void coordinateConversions_data();
    void coordinateConversions();
    void worldConversions();
    void mercator_data();
    void mercator();
    void rescaleToZoom_data();
    void rescaleToZoom();
    void offsetPoint_data();
    void offsetPoint();

private:
    // Private helpers outside the slots section are not run as tests. The default name is the
    // state file that cleanup() removes; a file made under another name stays until m_dir is
    // destroyed.
    QString file(const QString &name = QStringLiteral("GraphicsWidget")) const { return m_dir.filePath(name); }
    // Returns void because QVERIFY leaves the function with a plain return on failure. That return
    // ends just this helper, not the calling test. The QFile is closed when it goes out of scope,
    // so the bytes are on disk before the caller loads them.
    void write(const QString &path, const QByteArray &bytes) const
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // No test may create a file called "none", since the default state depends on it being absent.
    // The result differs from a fresh instance: the simple map has zoom 2 here, but 3 before any
    // load. The pointer is valid until destroyInstance().
    CGraphicsSingleton *loadedDefault()
    {
        CGraphicsSingleton::instance()->load(file(QStringLiteral("none")));
        return CGraphicsSingleton::instance();
    }

    // Lives as long as the test object, so files left by one test are visible to later ones; the
    // folder is deleted with its contents at the end.
    QTemporaryDir m_dir;
};

// Runs before every test and data row; if the folder could not be created, Qt Test skips the test
// function instead of letting it fail on file access.
void tst_GraphicsSingleton::init()
{
    QVERIFY(m_dir.isValid());
}

// Keeps zooms, pictures and the current type from leaking into the next row. Removing a file that
// was never written merely returns false, which is ignored here.
void tst_GraphicsSingleton::cleanup()
{
    CGraphicsSingleton::destroyInstance();
    QFile::remove(file());
}

// The one test that looks at the singleton before any load(). With no info object for the simple
// map, the zoom getter has nothing to read and answers with the fallback 3. The end checks that
// instance() can be called again after destroyInstance().
void tst_GraphicsSingleton::freshInstanceHasNoInfos()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    QCOMPARE(CGraphicsSingleton::instance(), map);
    QCOMPARE(map->currentType(), int(SimpleType));
    QVERIFY(!map->state()->simpleInfo());
    QCOMPARE(map->currentZoom(), 3);
    CGraphicsSingleton::destroyInstance();
    QVERIFY(CGraphicsSingleton::instance() != nullptr);
}

// Pins the defaults, which many other tests rely on: zooms 2, 3 and 4 for the simple, coordinate
// and geo service maps. Being different, they reveal a getter that reads the wrong kind. The plain
// 1 also fixes the number behind SimpleType.
void tst_GraphicsSingleton::missingFileGivesDefaultState()
{
    CGraphicsSingleton *map = loadedDefault();
    QCOMPARE(map->currentType(), 1);
    QVERIFY(map->isSimpleType());
    QVERIFY(!map->isCoordinateType() && !map->isGeoServiceType());
    QCOMPARE(map->currentZoom(), 2);
    QCOMPARE(map->currentSceneRect(), QRectF(0, 0, 1200, 1200));
    QCOMPARE(map->zoom(CoordinateType), 3);
    QCOMPARE(map->zoom(GeoServiceType), 4);
    QCOMPARE(map->geoServiceMapType(), int(Roadmap));
    QCOMPARE(map->coordinatePixmapsCount(), 0);
    map->setCurrentType(CoordinateType);
    QCOMPARE(map->currentCenter(), QPointF(-53, -680));
    map->setCurrentType(GeoServiceType);
    QCOMPARE(map->currentCenter(), QPointF(2408, 670));
}

// Three ways a file can be of no use: no bytes, JSON cut off in the middle, and well-formed JSON
// that describes an object of a different class.
void tst_GraphicsSingleton::unusableFileGivesDefaultState_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{ \"CurrentType\": ");
    // The temporary unique_ptr lives until the end of the whole statement, so the raw pointer is
    // still valid while the JSON is made.
    QTest::newRow("another class") << OXTCore::objectToJsonIndented(std::make_unique<COXTCoordinatePixmap>().get());
}

void tst_GraphicsSingleton::unusableFileGivesDefaultState()
{
    QFETCH(QByteArray, content);
    // A good file with a non-default type is loaded first. Without it, a load() that ignored the
    // bad file would leave SimpleType in place and the test would pass by accident.
    write(file(), stateDocument(CoordinateType));
    CGraphicsSingleton::instance()->load(file());
    QCOMPARE(CGraphicsSingleton::instance()->currentType(), int(CoordinateType));

    write(file(), content);
    CGraphicsSingleton::instance()->load(file());
    QCOMPARE(CGraphicsSingleton::instance()->currentType(), int(SimpleType));
    // Zoom 2 comes from the default state; a singleton with no simple info would answer 3.
    QCOMPARE(CGraphicsSingleton::instance()->currentZoom(), 2);
}

// A readable file that lacks one part is not replaced as a whole. The simple info is filled in
// with plain values, hence zoom 3 instead of the default state's 2, while the geo service zoom of
// 4 still comes through.
void tst_GraphicsSingleton::missingSimpleInfoIsCreatedPlain()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    state->setSimpleInfo(nullptr);
    write(file(), OXTCore::objectToJsonIndented(state.get()));
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    map->load(file());
    QCOMPARE(map->currentZoom(), 3);
    QCOMPARE(map->currentCenter(), QPointF(0, 0));
    QCOMPARE(map->simplePixmapPath(), QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
    QCOMPARE(map->zoom(GeoServiceType), 4);
}

void tst_GraphicsSingleton::saveAndLoadRoundTrip()
{
    CGraphicsSingleton *map = loadedDefault();
    // The type has to be set before zoom and centre, because those two setters write to the kind
    // being shown.
    map->setCurrentType(CoordinateType);
    map->setZoom(7);
    map->setCenter(QPointF(1200, -3400));
    auto *picture = new COXTCoordinatePixmap;
    picture->setLeft(60);
    picture->setTop(62);
    picture->setRight(80);
    picture->setBottom(58);
    picture->setPixmapPath(QStringLiteral("/maps/Сургут.png"));
    map->addCoordinatePixmap(picture);
    map->setGeoServiceMapType(Hybrid);
    map->setSimplePixmapPath(QStringLiteral("/maps/field.jpg"));
    map->save(file());

    QFile stored(file());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    QVERIFY(bytes.contains("\n    "));  // indented
    QVERIFY(bytes.contains(QStringLiteral("Сургут").toUtf8()));

    // Dropping the instance makes sure that the values checked below can come from nowhere but the
    // file.
    CGraphicsSingleton::destroyInstance();
    map = CGraphicsSingleton::instance();
    map->load(file());
    QCOMPARE(map->currentType(), int(CoordinateType));
    QCOMPARE(map->currentZoom(), 7);
    QCOMPARE(map->currentCenter(), QPointF(1200, -3400));
    QCOMPARE(map->geoServiceMapType(), int(Hybrid));
    QCOMPARE(map->simplePixmapPath(), QStringLiteral("/maps/field.jpg"));
    QCOMPARE(map->coordinatePixmapsCount(), 1);
    QCOMPARE(map->coordinatePixmap(0)->pixmapPath(), QStringLiteral("/maps/Сургут.png"));
    QCOMPARE(map->coordinatePixmap(0)->bottom(), 58.0);
}

// The target path runs through a plain file, so it cannot be opened for writing. The save must
// leave that file's bytes alone and keep the state in memory, here zoom 6.
void tst_GraphicsSingleton::failedSaveKeepsTheFile()
{
    // A plain file where the folder of the state file should be.
    write(file(QStringLiteral("blocker")), "in the way");
    CGraphicsSingleton *map = loadedDefault();
    map->setZoom(6);
    map->save(file(QStringLiteral("blocker/GraphicsWidget")));
    QFile blocker(file(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::ReadOnly));
    QCOMPARE(blocker.readAll(), QByteArray("in the way"));
    QCOMPARE(map->currentZoom(), 6);
}

// Setting the value already held emits nothing. On a real change the signal carries the new type
// first and the old one second.
void tst_GraphicsSingleton::setCurrentTypeSignalsChangesOnly()
{
    CGraphicsSingleton *map = loadedDefault();
    QSignalSpy spy(map, &CGraphicsSingleton::signalChangeGraphicsWidgetType);
    map->setCurrentType(SimpleType);
    QCOMPARE(spy.count(), 0);
    map->setCurrentType(GeoServiceType);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(GeoServiceType));
    QCOMPARE(spy.at(0).at(1).toInt(), int(SimpleType));
    map->setCurrentType(GeoServiceType);
    QCOMPARE(spy.count(), 1);
}

void tst_GraphicsSingleton::setGeoServiceMapTypeSignalsChangesOnly()
{
    CGraphicsSingleton *map = loadedDefault();
    QSignalSpy spy(map, &CGraphicsSingleton::signalChangeGeoServiceMapType);
    map->setGeoServiceMapType(Roadmap);
    QCOMPARE(spy.count(), 0);
    map->setGeoServiceMapType(Terrain);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(Terrain));
    QCOMPARE(spy.at(0).at(1).toInt(), int(Roadmap));
    QCOMPARE(map->geoServiceMapType(), int(Terrain));
}

// Zoom and centre are stored per kind, so switching away and back restores them: the geo service
// map keeps zoom 12 and centre (5, 6) while the simple map stays at 2 and (0, 0).
void tst_GraphicsSingleton::zoomAndCentreFollowTheShownKind()
{
    CGraphicsSingleton *map = loadedDefault();
    map->setCurrentType(GeoServiceType);
    map->setZoom(12);
    map->setCenter(QPointF(5, 6));
    QCOMPARE(map->zoom(GeoServiceType), 12);
    QCOMPARE(map->zoom(SimpleType), 2);
    map->setCurrentType(SimpleType);
    QCOMPARE(map->currentCenter(), QPointF(0, 0));
    map->setCurrentType(GeoServiceType);
    QCOMPARE(map->currentCenter(), QPointF(5, 6));
}

// The type setter accepts a number that matches no kind. Getters then give zoom 3, centre (0, 0)
// and an empty rectangle, and the setters must change nothing: the three real kinds keep 2, 3 and
// 4.
void tst_GraphicsSingleton::unknownKindFallsBack()
{
    CGraphicsSingleton *map = loadedDefault();
    map->setCurrentType(7);
    QCOMPARE(map->currentZoom(), 3);
    QCOMPARE(map->currentCenter(), QPointF(0, 0));
    QCOMPARE(map->currentSceneRect(), QRectF(0, 0, 0, 0));
    map->setZoom(15);
    map->setCenter(QPointF(1, 1));
    QCOMPARE(map->zoom(SimpleType), 2);
    QCOMPARE(map->zoom(CoordinateType), 3);
    QCOMPARE(map->zoom(GeoServiceType), 4);
    QCOMPARE(map->zoom(0), 3);
}

// Valid indexes run from 0 to count - 1; one below and one above must give null instead of reading
// outside the list.
void tst_GraphicsSingleton::coordinatePictures()
{
    CGraphicsSingleton *map = loadedDefault();
    map->addCoordinatePixmap(new COXTCoordinatePixmap);
    map->addCoordinatePixmap(new COXTCoordinatePixmap);
    QCOMPARE(map->coordinatePixmapsCount(), 2);
    QVERIFY(map->coordinatePixmap(1));
    QVERIFY(!map->coordinatePixmap(-1));
    QVERIFY(!map->coordinatePixmap(2));
    map->clearCoordinatePixmaps();
    QCOMPARE(map->coordinatePixmapsCount(), 0);
}

// Setting a null path is the way back to the built-in picture; the getter then returns its
// resource path.
void tst_GraphicsSingleton::simplePicture()
{
    CGraphicsSingleton *map = loadedDefault();
    map->setSimplePixmapPath(QStringLiteral("/a/b.png"));
    QCOMPARE(map->simplePixmapPath(), QStringLiteral("/a/b.png"));
    map->setSimplePixmapPath(QString());
    QCOMPARE(map->simplePixmapPath(), QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
}

// The kind strings must match the keys counted in the test exactly, since an unknown key counts as
// 0 and fails. The row at longitude -178 checks that the picture continues past the 180 degree
// meridian.
void tst_GraphicsSingleton::builtInPictureDrawsEachPlaceWhereItIs_data()
{
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<QString>("kind");
    const QString water = QStringLiteral("water");
    const QString russia = QStringLiteral("Russia");
    const QString abroad = QStringLiteral("other land");
    QTest::newRow("Caspian Sea") << 50.5 << 42.5 << water;
    QTest::newRow("Black Sea") << 34.0 << 43.0 << water;
    QTest::newRow("Kara Sea") << 72.0 << 76.0 << water;
    QTest::newRow("Sea of Okhotsk") << 148.0 << 55.5 << water;
    QTest::newRow("Pacific off Kamchatka") << 165.0 << 52.0 << water;
    QTest::newRow("Bay of Bengal") << 88.0 << 15.0 << water;
    QTest::newRow("Western Siberia") << 75.0 << 63.0 << russia;
    QTest::newRow("Yakutia") << 120.0 << 64.0 << russia;
    QTest::newRow("Kamchatka") << 159.0 << 56.0 << russia;
    QTest::newRow("Chukotka, west of the antimeridian") << -178.0 << 67.0 << russia;
    QTest::newRow("Mongolia") << 103.0 << 47.0 << abroad;
    QTest::newRow("India") << 78.0 << 22.0 << abroad;
}

// The picture shows water, Russia and other land where those places are on
// the Web-Mercator square it stands for: what it shows around the place,
// by the colour most of the nine pixels there have.
void tst_GraphicsSingleton::builtInPictureDrawsEachPlaceWhereItIs()
{
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(QString, kind);
    CGraphicsSingleton::instance();
    const QImage picture(QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.width(), picture.height());
    // The helper gives a position as a fraction of the picture's side, so one multiplication by
    // the width serves both axes; this is why the picture is first checked to be square.
    const QPoint at = (OXTTest::onBuiltInPicture(longitude, latitude) * picture.width()).toPoint();
    QMap<QString, int> seen;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor colour = picture.pixelColor(at + QPoint(dx, dy));
            // Sorts a pixel by how blue it is. For example, (170, 200, 230) gives +60 and is
            // water; (240, 220, 180) gives -60 with blue below 200 and is Russia; (245, 243, 235)
            // gives -10, but its blue of 235 makes it other land.
            const int blueOverRed = colour.blue() - colour.red();
            if (blueOverRed > 20)
                ++seen[QStringLiteral("water")];
            else if (colour.blue() < 200 && blueOverRed < 0)
                ++seen[QStringLiteral("Russia")];
            else
                ++seen[QStringLiteral("other land")];
        }
    }
    // Five of nine is a strict majority, so at most one kind can reach it, and a few stray pixels
    // from a border line or JPEG noise do not fail the row.
    QVERIFY2(seen.value(kind) >= 5, qPrintable(QStringLiteral("at %1,%2: water %3, Russia %4, other land %5")
                                                   .arg(at.x())
                                                   .arg(at.y())
                                                   .arg(seen.value(QStringLiteral("water")))
                                                   .arg(seen.value(QStringLiteral("Russia")))
                                                   .arg(seen.value(QStringLiteral("other land")))));
}

// The built-in picture knows where places are; a picture of the operator's
// does not; a place off the picture has no point.
void tst_GraphicsSingleton::locationOnTheSimpleMap()
{
    CGraphicsSingleton *map = loadedDefault();
    // At zoom 3 the simple scene is 300 * 2^3 = 2400 units wide, which is the factor used for the
    // expected point below.
    map->setZoom(3);
    QPointF point;
    QVERIFY(map->simpleSceneOfLocation(QPointF(73.3962, 61.254), point));
    QVERIFY(near(point, OXTTest::onBuiltInPicture(73.3962, 61.254) * 2400));
    QVERIFY(!map->simpleSceneOfLocation(QPointF(-70.0, 61.254), point));
    QVERIFY(!map->simpleSceneOfLocation(QPointF(73.3962, -40.0), point));
    map->setSimplePixmapPath(QStringLiteral("/a/b.png"));
    QVERIFY(!map->simpleSceneOfLocation(QPointF(73.3962, 61.254), point));
}

// Sides double with each zoom step. The simple map is 300 * 2^zoom square, so zoom 10 gives
// 307200, and the geo service map is 256 * 2^zoom; both start at (0, 0). The coordinate map is
// centred on the origin and has 2^zoom units per degree over 360 by 170 degrees: at zoom 3 that is
// 2880 by 1360.
void tst_GraphicsSingleton::sceneRects_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("simple 2") << int(SimpleType) << 2 << QRectF(0, 0, 1200, 1200);
    QTest::newRow("simple 10") << int(SimpleType) << 10 << QRectF(0, 0, 307200, 307200);
    QTest::newRow("coordinate 3") << int(CoordinateType) << 3 << QRectF(-1440, -680, 2880, 1360);
    QTest::newRow("coordinate 20") << int(CoordinateType) << 20
                                   << QRectF(-188743680, -89128960, 377487360, 178257920);
    QTest::newRow("geo service 4") << int(GeoServiceType) << 4 << QRectF(0, 0, 4096, 4096);
    QTest::newRow("geo service 0") << int(GeoServiceType) << 0 << QRectF(0, 0, 256, 256);
}

void tst_GraphicsSingleton::sceneRects()
{
    QFETCH(int, type);
    QFETCH(int, zoom);
    QFETCH(QRectF, rect);
    CGraphicsSingleton *map = loadedDefault();
    map->setCurrentType(type);
    map->setZoom(zoom);
    QCOMPARE(map->sceneRect(type), rect);
    QCOMPARE(map->currentSceneRect(), rect);
}

// A scene point is (longitude * 2^zoom, -latitude * 2^zoom), with y negated because scene y grows
// downwards. At zoom 10, 73.5 * 1024 = 75264 and -61.25 * 1024 = -62720.
void tst_GraphicsSingleton::coordinateConversions_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QPointF>("degrees");
    QTest::addColumn<QPointF>("scene");
    QTest::newRow("origin") << 3 << QPointF(0, 0) << QPointF(0, 0);
    QTest::newRow("30E 60N") << 3 << QPointF(30, 60) << QPointF(240, -480);
    QTest::newRow("north-west corner") << 3 << QPointF(-180, 85) << QPointF(-1440, -680);
    QTest::newRow("south-east corner") << 3 << QPointF(180, -85) << QPointF(1440, 680);
    QTest::newRow("Surgut at 10") << 10 << QPointF(73.5, 61.25) << QPointF(75264, -62720);
}

void tst_GraphicsSingleton::coordinateConversions()
{
    QFETCH(int, zoom);
    QFETCH(QPointF, degrees);
    QFETCH(QPointF, scene);
    CGraphicsSingleton *map = loadedDefault();
    // The coordinate map's own zoom counts, whatever kind is shown.
    map->setCurrentType(CoordinateType);
    map->setZoom(zoom);
    map->setCurrentType(SimpleType);
    QVERIFY(near(map->coordinateToScene(degrees), scene));
    QVERIFY(near(map->sceneToCoordinate(scene), degrees));
}

// World coordinates run from 0 to 256 and scale by 2^zoom of the geo service map. Its default zoom
// of 4 gives a factor of 16, so (1.5, 200) becomes (24, 3200), although the simple map is the kind
// being shown.
void tst_GraphicsSingleton::worldConversions()
{
    CGraphicsSingleton *map = loadedDefault();
    QCOMPARE(map->worldToScene(QPointF(128, 128)), QPointF(2048, 2048));
    QCOMPARE(map->sceneToWorld(QPointF(2048, 2048)), QPointF(128, 128));
    QCOMPARE(map->worldToScene(QPointF(1.5, 200)), QPointF(24, 3200));
}

// World x is (longitude + 180) / 360 * 256, so Moscow's 37.6173 gives 154.75008. World y is 0 in
// the north and 256 in the south. The Mercator square ends slightly beyond 85.0511 degrees, which
// is why the last two rows come close to 0 and 256 without reaching them.
void tst_GraphicsSingleton::mercator_data()
{
    QTest::addColumn<QPointF>("degrees");
    QTest::addColumn<QPointF>("world");
    QTest::newRow("origin") << QPointF(0, 0) << QPointF(128, 128);
    QTest::newRow("east edge") << QPointF(180, 0) << QPointF(256, 128);
    QTest::newRow("west edge") << QPointF(-180, 0) << QPointF(0, 128);
    QTest::newRow("Moscow") << QPointF(37.6173, 55.7558) << QPointF(154.75008, 80.026257867);
    QTest::newRow("Surgut") << QPointF(73.3962, 61.254) << QPointF(180.192853333, 72.524008397);
    QTest::newRow("New York") << QPointF(-74.006, 40.7128) << QPointF(75.373511111, 96.251084354);
    QTest::newRow("top of the world") << QPointF(0, 85.0511) << QPointF(128, 0.000237236);
    QTest::newRow("bottom of the world") << QPointF(0, -85.0511) << QPointF(128, 255.999762764);
}

void tst_GraphicsSingleton::mercator()
{
    QFETCH(QPointF, degrees);
    QFETCH(QPointF, world);
    QVERIFY2(near(geoToMercator(degrees), world), qPrintable(QStringLiteral("%1 %2")
                                                                 .arg(geoToMercator(degrees).x(), 0, 'f', 9)
                                                                 .arg(geoToMercator(degrees).y(), 0, 'f', 9)));
    // The way back is compared in degrees, with a wider tolerance of 1e-5, about one metre of
    // latitude on the ground.
    QVERIFY(near(mercatorToGeo(world), degrees, 1e-5));
}

// The factor is 2^(to - from), after the target zoom has been brought into the range 3 to 20. So 1
// from 4 is treated as 3 from 4 and gives 0.5, and 25 from 19 as 20 from 19 and gives 2.
void tst_GraphicsSingleton::rescaleToZoom_data()
{
    QTest::addColumn<int>("toZoom");
    QTest::addColumn<int>("fromZoom");
    QTest::addColumn<double>("factor");
    QTest::newRow("5 from 3") << 5 << 3 << 4.0;
    QTest::newRow("3 from 5") << 3 << 5 << 0.25;
    QTest::newRow("0 counts as 3") << 0 << 3 << 1.0;
    QTest::newRow("1 counts as 3") << 1 << 4 << 0.5;
    QTest::newRow("25 counts as 20") << 25 << 19 << 2.0;
    QTest::newRow("same") << 11 << 11 << 1.0;
}

void tst_GraphicsSingleton::rescaleToZoom()
{
    QFETCH(int, toZoom);
    QFETCH(int, fromZoom);
    QFETCH(double, factor);
    const QPointF p(-37.5, 1024);
    QCOMPARE(CGraphicsSingleton::rescaleToZoom(p, toZoom, fromZoom), p * factor);
}

// Zooming in gives centre + mouse, zooming out centre - mouse / 2: (300 - 50, 200 - 25) = (250,
// 175). If the mouse is measured from the view's centre and the centre is already rescaled to the
// new zoom, these results keep the scene spot under the mouse in place.
void tst_GraphicsSingleton::offsetPoint_data()
{
    QTest::addColumn<QPointF>("mouse");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<bool>("zoomIn");
    QTest::addColumn<QPointF>("result");
    QTest::newRow("in") << QPointF(100, 50) << QPointF(300, 200) << true << QPointF(400, 250);
    QTest::newRow("out") << QPointF(100, 50) << QPointF(300, 200) << false << QPointF(250, 175);
}

void tst_GraphicsSingleton::offsetPoint()
{
    QFETCH(QPointF, mouse);
    QFETCH(QPointF, centre);
    QFETCH(bool, zoomIn);
    QFETCH(QPointF, result);
    QCOMPARE(CGraphicsSingleton::offsetPoint(mouse, centre, zoomIn), result);
}

// Starts a QCoreApplication without a GUI, so tests here may use QImage but not QPixmap or
// widgets. The moc include below is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_GraphicsSingleton)
#include "tst_graphicssingleton.moc"
