/*
 * Checks the map view state held by COXTGraphicsSingletonCore: its defaults, the scene geometry it
 * derives from map kind and zoom, and the file it is saved to. Tests build their own state with
 * createDefault() and hold it in a unique_ptr, so no state object passes from one to the next.
 * What they share is the APPDATA variable, pointed at a temporary folder before the first test,
 * and the settings tree below it, which is wiped before each test function and data row. The file
 * tests put bytes or a state there, read them back, and compare the result with the defaults or
 * with what was written.
 */
#include "state/mapviewstate.h"

#include "model/jsongraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "testfiles.h"

#include <memory>

using namespace OXTCore;
using namespace OXTGui;

namespace {

// The document of state with the key removed from every entry that has it.
QByteArray withoutKey(const COXTGraphicsSingletonCore *state, const QString &key)
{
    // The saved document has an array at its top level. Were it anything else, array() would give
    // an empty one and the result would hold no entries.
    QJsonArray entries = QJsonDocument::fromJson(objectToJsonIndented(state)).array();
    for (int i = 0; i < entries.size(); ++i) {
        // toObject() hands out a copy, so the shortened entry has to be put back with replace().
        // Removing a key that an entry lacks changes nothing.
        QJsonObject entry = entries.at(i).toObject();
        entry.remove(key);
        entries.replace(i, entry);
    }
    return QJsonDocument(entries).toJson();
}

// A failing QCOMPARE returns from this helper alone: the test is marked as failed, but the caller
// goes on with its next statement. The state must have all three infos, since their pointers are
// used unchecked.
void compareDefaults(const COXTGraphicsSingletonCore *state)
{
    // QCOMPARE wants both sides of one type, hence the int() around the enum value.
    QCOMPARE(state->currentType(), int(MapKindSimple));
    QCOMPARE(state->zoom(MapKindSimple), 2);
    QCOMPARE(state->simpleInfo()->center(), QPointF(0, 0));
    QCOMPARE(state->zoom(MapKindCoordinate), 3);
    QCOMPARE(state->coordinateInfo()->center(), QPointF(-53, -680));
    QCOMPARE(state->zoom(MapKindGeoService), 4);
    QCOMPARE(state->geoServiceInfo()->center(), QPointF(2408, 670));
    QCOMPARE(state->geoServiceMapType(), 0);
    QCOMPARE(state->coordinatePixmapsCount(), 0);
    QCOMPARE(state->simplePixmapPath(), QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
}

} // namespace

class tst_MapViewState : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once at the start, and init() before each test function and
    // again before each of its data rows. A slot ending in _data fills the table for the slot of
    // the same name.
    void initTestCase();
    void init();
    void cleanupTestCase();
    void defaults();
    void sceneRects_data();
    void sceneRects();
    void largeZoomKeepsSceneInRange();
    void coordinateConversions_data();
    void coordinateConversions();
    void worldConversions();
    void rescaleToZoom_data();
    void rescaleToZoom();
    void offsetPoint();
    void kindThatIsNone();
    void pictures();
    void pixmapPath();
    void roundTrip();
    void missingInfosAreRecreatedPlain_data();
    void missingInfosAreRecreatedPlain();
    void unusableFileGivesDefault_data();
    void unusableFileGivesDefault();
    void failedSaveKeepsStateAndFile();

private:
    // Spelled out here without the help of stateFilePath(), so that defaults() has something
    // independent to compare that function with.
    QString stateFile() const
    {
        return QDir(m_appData.path()).filePath(QStringLiteral("R-7092/ManagerSettings/GraphicsWidget"));
    }

    QTemporaryDir m_appData;
    QByteArray m_oldAppData;
};

void tst_MapViewState::initTestCase()
{
    // A failure in initTestCase() keeps the tests from running, so none of them writes settings
    // without the temporary folder in place.
    QVERIFY(m_appData.isValid());
    // Has to be read before the next line overwrites it; cleanupTestCase() puts it back.
    m_oldAppData = qgetenv("APPDATA");
    qputenv("APPDATA", QFile::encodeName(m_appData.path()));
}

void tst_MapViewState::init()
{
    // The temporary folder itself stays, because APPDATA still names it. Afterwards there is no
    // state file, which the "no file" row counts on, and the folder name is free for the plain
    // file of failedSaveKeepsStateAndFile().
    QDir(QDir(m_appData.path()).filePath(QStringLiteral("R-7092"))).removeRecursively();
}

void tst_MapViewState::cleanupTestCase()
{
    qputenv("APPDATA", m_oldAppData);
}

void tst_MapViewState::defaults()
{
    // If the two paths differed, the file tests would prepare one file while the state read
    // another.
    QCOMPARE(COXTGraphicsSingletonCore::stateFilePath(), stateFile());
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    compareDefaults(state.get());
    // An info's type is the same number that info() and setCurrentType() take for its kind.
    // compareDefaults() does not look at it.
    QCOMPARE(state->simpleInfo()->type(), 1);
    QCOMPARE(state->coordinateInfo()->type(), 2);
    QCOMPARE(state->geoServiceInfo()->type(), 3);
    // A bare state, as the factory makes it, has no infos yet.
    std::unique_ptr<COXTGraphicsSingletonCore> bare(new COXTGraphicsSingletonCore);
    QCOMPARE(bare->currentType(), 1);
    QVERIFY(!bare->simpleInfo() && !bare->coordinateInfo() && !bare->geoServiceInfo());
    // An info made on its own has type 0, which is no map kind, and zoom 3. That zoom comes back
    // in missingInfosAreRecreatedPlain().
    QCOMPARE(COXTBaseGraphicsWidgetInfo().type(), 0);
    QCOMPARE(int(COXTBaseGraphicsWidgetInfo().zoom()), 3);
}

// The coordinate scene is 360 by 170 degrees times 2 to the power of the zoom, with the origin in
// the middle: at zoom 3 the factor is 8, so the left edge is -180 * 8 = -1440 and the top -85 * 8
// = -680. The geo service scene at zoom 4 is 256 * 16 = 4096 wide. Kinds outside 1 to 3 give an
// empty rect.
void tst_MapViewState::sceneRects_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("coordinate at 3") << 2 << 3 << QRectF(-1440, -680, 2880, 1360);
    QTest::newRow("simple at 2") << 1 << 2 << QRectF(0, 0, 1200, 1200);
    QTest::newRow("geo service at 4") << 3 << 4 << QRectF(0, 0, 4096, 4096);
    QTest::newRow("coordinate at 0") << 2 << 0 << QRectF(-180, -85, 360, 170);
    QTest::newRow("kind 4") << 4 << 3 << QRectF(0, 0, 0, 0);
    QTest::newRow("kind 0") << 0 << 3 << QRectF(0, 0, 0, 0);
}

void tst_MapViewState::sceneRects()
{
    QFETCH(int, kind);
    QFETCH(int, zoom);
    QFETCH(QRectF, rect);
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    // The kind goes first, since setZoom() acts on the kind that is shown. For kinds 0 and 4 there
    // is no zoom to change.
    state->setCurrentType(kind);
    state->setZoom(zoom);
    QCOMPARE(state->sceneRect(kind), rect);
    QCOMPARE(state->currentSceneRect(), rect);
    QCOMPARE(state->currentSceneRect().isEmpty(), kind < 1 || kind > 3);
}

void tst_MapViewState::largeZoomKeepsSceneInRange()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    state->setCurrentType(MapKindCoordinate);
    // The scale stops growing at 2 to the power of 20, which is 1048576, so the left edge stays at
    // -188743680 for larger zooms too.
    const QRectF atTwenty(-180.0 * (1 << 20), -85.0 * (1 << 20), 360.0 * (1 << 20), 170.0 * (1 << 20));
    // 20 is the last zoom below the cap's effect and 21 the first beyond it. Shifting a 32-bit int
    // by 31 or 32 would overflow, and 255 is the largest zoom that fits in one byte.
    for (int zoom : {20, 21, 31, 32, 40, 255}) {
        state->setZoom(zoom);
        QCOMPARE(state->currentZoom(), zoom);
        QCOMPARE(state->currentSceneRect(), atTwenty);
        // The conversions stay finite and invertible at the capped size.
        const QPointF scene = state->coordinateToScene(QPointF(37.5, 55.75));
        QCOMPARE(state->sceneToCoordinate(scene), QPointF(37.5, 55.75));
    }
    // The stored zoom is kept as it was, one byte.
    state->setZoom(300);
    QCOMPARE(state->currentZoom(), 300 - 256);
}

// Points hold longitude first, then latitude. Latitude changes sign because scene y grows
// downwards: at zoom 1, (10, 40) becomes (10 * 2, -40 * 2) = (20, -80).
void tst_MapViewState::coordinateConversions_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QPointF>("geo");
    QTest::addColumn<QPointF>("scene");
    QTest::newRow("origin at 0") << 0 << QPointF(0, 0) << QPointF(0, 0);
    QTest::newRow("top-left at 0") << 0 << QPointF(-180, 85) << QPointF(-180, -85);
    QTest::newRow("top-left at 3") << 3 << QPointF(-180, 85) << QPointF(-1440, -680);
    QTest::newRow("bottom-right at 3") << 3 << QPointF(180, -85) << QPointF(1440, 680);
    QTest::newRow("north is up") << 1 << QPointF(10, 40) << QPointF(20, -80);
}

void tst_MapViewState::coordinateConversions()
{
    QFETCH(int, zoom);
    QFETCH(QPointF, geo);
    QFETCH(QPointF, scene);
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    state->setCurrentType(MapKindCoordinate);
    state->setZoom(zoom);
    // Each direction is compared with the table, not with the other one, so an error that cancels
    // out in a round trip still shows.
    QCOMPARE(state->coordinateToScene(geo), scene);
    QCOMPARE(state->sceneToCoordinate(scene), geo);
}

void tst_MapViewState::worldConversions()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    // Geo-service zoom 4: the world is scaled by 16, whatever map is shown.
    QCOMPARE(state->worldToScene(QPointF(128, 64)), QPointF(2048, 1024));
    // The way back divides by 16: 2408 / 16 = 150.5 and 670 / 16 = 41.875. The map shown at this
    // point is the simple one, at zoom 2, whose scale would give other results.
    QCOMPARE(state->sceneToWorld(QPointF(2408, 670)), QPointF(150.5, 41.875));
    state->setCurrentType(MapKindGeoService);
    // At zoom 0 the scale is 1, so world and scene points are equal.
    state->setZoom(0);
    QCOMPARE(state->worldToScene(QPointF(12.5, 3)), QPointF(12.5, 3));
}

// The result is the point times 2 to the power of newZoom - oldZoom, once both zooms are brought
// into range: the rows below 2 count as 3, those above 20 as 20, while 2 itself is kept. New 0 and
// old 5 become 3 and 5, so 10 is divided by 4 to give 2.5. New 20 and old 2 give a factor of 2 to
// the power of 18, or 262144.
void tst_MapViewState::rescaleToZoom_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("newZoom");
    QTest::addColumn<int>("oldZoom");
    QTest::addColumn<QPointF>("result");
    QTest::newRow("zoom 1 counts as 3") << QPointF(10, 10) << 4 << 1 << QPointF(20, 20);
    QTest::newRow("zoom 0 counts as 3") << QPointF(10, 10) << 0 << 5 << QPointF(2.5, 2.5);
    QTest::newRow("above 20 counts as 20") << QPointF(10, 10) << 18 << 25 << QPointF(2.5, 2.5);
    QTest::newRow("equal") << QPointF(7, -3) << 9 << 9 << QPointF(7, -3);
    QTest::newRow("both clamp to 20") << QPointF(7, -3) << 255 << 21 << QPointF(7, -3);
    QTest::newRow("up by 18") << QPointF(1, 2) << 20 << 2 << QPointF(262144, 524288);
    QTest::newRow("negative counts as 3") << QPointF(8, 8) << -4 << 6 << QPointF(1, 1);
}

void tst_MapViewState::rescaleToZoom()
{
    QFETCH(QPointF, point);
    QFETCH(int, newZoom);
    QFETCH(int, oldZoom);
    QFETCH(QPointF, result);
    QCOMPARE(COXTGraphicsSingletonCore::rescaleToZoom(point, newZoom, oldZoom), result);
}

void tst_MapViewState::offsetPoint()
{
    // With true the two points are added. With false half of the first is taken from the second:
    // 10 - 1 / 2 = 9.5 and 20 - 2 / 2 = 19.
    QCOMPARE(COXTGraphicsSingletonCore::offsetPoint(QPointF(1, 2), QPointF(10, 20), true), QPointF(11, 22));
    QCOMPARE(COXTGraphicsSingletonCore::offsetPoint(QPointF(1, 2), QPointF(10, 20), false), QPointF(9.5, 19));
}

void tst_MapViewState::kindThatIsNone()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    // Kind 5 has no info, so the getters answer with zoom 3 and the origin. The two setters that
    // follow must change nothing, and the checks after the switch back look at all three real
    // kinds for a stray 9 or (4, 4).
    state->setCurrentType(5);
    QCOMPARE(state->currentZoom(), 3);
    QCOMPARE(state->currentCenter(), QPointF(0, 0));
    state->setZoom(9);
    state->setCenter(QPointF(4, 4));
    state->setCurrentType(MapKindSimple);
    QCOMPARE(state->currentZoom(), 2);
    QCOMPARE(state->currentCenter(), QPointF(0, 0));
    QCOMPARE(state->zoom(MapKindCoordinate), 3);
    QCOMPARE(state->zoom(MapKindGeoService), 4);
    QCOMPARE(state->geoServiceInfo()->center(), QPointF(2408, 670));
    // The shown kind's zoom and centre are the ones set.
    state->setCurrentType(MapKindGeoService);
    state->setZoom(7);
    state->setCenter(QPointF(-1.5, 2.25));
    QCOMPARE(state->geoServiceInfo()->zoom(), quint8(7));
    QCOMPARE(state->currentCenter(), QPointF(-1.5, 2.25));
}

void tst_MapViewState::pictures()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    // The test deletes neither picture and leaves the pointers alone once the list has been
    // cleared.
    auto *first = new COXTCoordinatePixmap;
    auto *second = new COXTCoordinatePixmap;
    state->addCoordinatePixmap(first);
    state->addCoordinatePixmap(second);
    // A null picture is ignored and takes up no index, so the count stays at 2.
    state->addCoordinatePixmap(nullptr);
    QCOMPARE(state->coordinatePixmapsCount(), 2);
    QCOMPARE(state->coordinatePixmap(0), first);
    QCOMPARE(state->coordinatePixmap(1), second);
    // An index below 0 or at the count gives null. After clearing, that holds for index 0 as well.
    QVERIFY(!state->coordinatePixmap(-1));
    QVERIFY(!state->coordinatePixmap(2));
    state->clearCoordinatePixmaps();
    QCOMPARE(state->coordinatePixmapsCount(), 0);
    QVERIFY(!state->coordinatePixmap(0));
}

void tst_MapViewState::pixmapPath()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    state->setSimplePixmapPath(QStringLiteral("/maps/field.png"));
    QCOMPARE(state->simplePixmapPath(), QStringLiteral("/maps/field.png"));
    // The info keeps the empty path as it is, while simplePixmapPath() of the state answers with
    // the built-in picture. The two getters therefore differ here.
    state->setSimplePixmapPath(QString());
    QCOMPARE(state->simpleInfo()->pixmapPath(), QString());
    QCOMPARE(state->simplePixmapPath(), QStringLiteral(":/OXTManager/Images/mapRussia.jpg"));
}

void tst_MapViewState::roundTrip()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    state->setCurrentType(MapKindCoordinate);
    state->setZoom(40);  // beyond the scene cap: stored as it is
    state->setCenter(QPointF(-12.25, 7.5));
    state->setSimplePixmapPath(QStringLiteral("/карты/поле.png"));
    state->setGeoServiceMapType(3);
    // The index goes into left, right and path, so pictures that were swapped or stored twice
    // would show. 60.5 and -50.25 are exact in binary and come back from the text unrounded.
    for (int i = 0; i < 2; ++i) {
        auto *picture = new COXTCoordinatePixmap;
        picture->setLeft(30 + i);
        picture->setTop(60.5);
        picture->setRight(40 + i);
        picture->setBottom(-50.25);
        picture->setPixmapPath(QStringLiteral("/maps/%1.png").arg(i));
        state->addCoordinatePixmap(picture);
    }
    QVERIFY(COXTGraphicsSingletonCore::writeStateFile(state.get()));
    const QByteArray written = readFile(stateFile());
    // The file holds exactly the bytes of objectToJsonIndented(), which is why withoutKey() can
    // start from that text to prepare a file.
    QCOMPARE(written, objectToJsonIndented(state.get()));

    std::unique_ptr<COXTGraphicsSingletonCore> read(COXTGraphicsSingletonCore::readStateFile());
    QCOMPARE(read->currentType(), 2);
    QCOMPARE(read->currentZoom(), 40);
    QCOMPARE(read->currentCenter(), QPointF(-12.25, 7.5));
    QCOMPARE(read->zoom(MapKindSimple), 2);
    QCOMPARE(read->zoom(MapKindGeoService), 4);
    QCOMPARE(read->geoServiceInfo()->center(), QPointF(2408, 670));
    QCOMPARE(read->geoServiceMapType(), 3);
    QCOMPARE(read->simplePixmapPath(), QStringLiteral("/карты/поле.png"));
    QCOMPARE(read->coordinatePixmapsCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const COXTCoordinatePixmap *picture = read->coordinatePixmap(i);
        QVERIFY(picture);
        QCOMPARE(picture->left(), 30.0 + i);
        QCOMPARE(picture->top(), 60.5);
        QCOMPARE(picture->right(), 40.0 + i);
        QCOMPARE(picture->bottom(), -50.25);
        QCOMPARE(picture->pixmapPath(), QStringLiteral("/maps/%1.png").arg(i));
    }
    // Writing the state just read must give the same bytes again. This catches saved fields that
    // the comparisons above do not name.
    QCOMPARE(objectToJsonIndented(read.get()), written);
}

void tst_MapViewState::missingInfosAreRecreatedPlain_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("geo service") << QStringLiteral("GeoServiceInfo");
    QTest::newRow("coordinate") << QStringLiteral("CoordinateInfo");
    QTest::newRow("simple") << QStringLiteral("SimpleInfo");
}

void tst_MapViewState::missingInfosAreRecreatedPlain()
{
    QFETCH(QString, key);
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    // Kind 3 is not the default, so the later check of currentType() proves that the file was read
    // and not replaced by a default state.
    state->setCurrentType(MapKindGeoService);
    writeFile(stateFile(), withoutKey(state.get(), key));

    std::unique_ptr<COXTGraphicsSingletonCore> read(COXTGraphicsSingletonCore::readStateFile());
    QCOMPARE(read->currentType(), 3);
    // The kind whose info was removed. Zoom and centre are both needed to tell a plain info from a
    // default one: the simple map differs in zoom alone (3 against 2), the coordinate map in
    // centre alone ((0, 0) against (-53, -680)).
    const int kind = key == QLatin1String("SimpleInfo") ? 1 : key == QLatin1String("CoordinateInfo") ? 2 : 3;
    for (int other = 1; other <= 3; ++other) {
        const COXTBaseGraphicsWidgetInfo *info = read->info(other);
        QVERIFY(info);
        QCOMPARE(info->type(), other);
        if (other == kind) {
            // Plain constructor values, not those of the default state.
            QCOMPARE(int(info->zoom()), 3);
            QCOMPARE(info->center(), QPointF(0, 0));
        } else {
            QCOMPARE(int(info->zoom()), state->zoom(other));
            QCOMPARE(info->center(), state->info(other)->center());
        }
    }
}

void tst_MapViewState::unusableFileGivesDefault_data()
{
    // Tells a missing file from an empty one, since the bytes are empty in both rows.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no file") << false << QByteArray();
    QTest::newRow("empty") << true << QByteArray();
    QTest::newRow("not json") << true << QByteArray("{ not json");
    // Valid JSON, but the 2 in it must not get through: compareDefaults() expects the simple kind.
    QTest::newRow("object, not a graph") << true << QByteArray("{\"CurrentType\": 2}");
    // Gives a well-formed document whose object is of a class other than the state's.
    COXTCoordinatePixmap other;
    QTest::newRow("other class") << true << objectToJsonIndented(&other);
}

void tst_MapViewState::unusableFileGivesDefault()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    if (present)
        writeFile(stateFile(), bytes);
    std::unique_ptr<COXTGraphicsSingletonCore> read(COXTGraphicsSingletonCore::readStateFile());
    QVERIFY(read);
    compareDefaults(read.get());
}

void tst_MapViewState::failedSaveKeepsStateAndFile()
{
    std::unique_ptr<COXTGraphicsSingletonCore> state(COXTGraphicsSingletonCore::createDefault());
    // A null state is refused with false, before any file is in the way.
    QVERIFY(!COXTGraphicsSingletonCore::writeStateFile(nullptr));
    // A plain file where the settings folder should be.
    const QString folder = QFileInfo(stateFile()).absolutePath();
    writeFile(folder, "in the way");
    state->setZoom(6);
    // ManagerSettings is now a plain file, so the folder for the state file cannot be made. The
    // save has to report that and leave both the zoom in memory and the blocking file as they
    // were.
    QVERIFY(!COXTGraphicsSingletonCore::writeStateFile(state.get()));
    QCOMPARE(state->currentZoom(), 6);
    QCOMPARE(readFile(folder), QByteArray("in the way"));

    // Once the folder can be made, the state kept in memory is written.
    QVERIFY(QFile::remove(folder));
    // Nothing here creates the folder again, so writeStateFile() has to make it by itself.
    QVERIFY(COXTGraphicsSingletonCore::writeStateFile(state.get()));
    std::unique_ptr<COXTGraphicsSingletonCore> read(COXTGraphicsSingletonCore::readStateFile());
    QCOMPARE(read->currentZoom(), 6);
}

// Runs with a QCoreApplication and no GUI, so tests added here can handle picture paths and
// geometry but cannot load a QPixmap.
QTEST_GUILESS_MAIN(tst_MapViewState)
#include "tst_mapviewstate.moc"
