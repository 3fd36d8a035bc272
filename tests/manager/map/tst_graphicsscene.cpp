/*
 * Tests what the scene paints behind its items and how it answers a help event. The drawing tests
 * set up the map state in CGraphicsSingleton, build a scene from its current rectangle, render it
 * into an image of the same size and read single pixels at scene points. White means that nothing
 * was drawn there, because the image starts out white, and the frame is black. The tooltip tests
 * send the event to the viewport of a shown view, so that it reaches the scene the way it does in
 * use.
 */
#include "map/graphicsscene.h"
#include "builtfolders.h"
#include "hangbound.h"

#include <QGraphicsView>
#include <QHelpEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "map/graphicsitems.h"
#include "state/graphicssingleton.h"

using namespace OXTGui;
using OXTGui::COXTCoordinatePixmap;

namespace {

// Each channel may be off by less than 30, which leaves room for smoothing when a picture is
// scaled.
bool isMostly(const QColor &colour, const QColor &expected)
{
    return qAbs(colour.red() - expected.red()) < 30 && qAbs(colour.green() - expected.green()) < 30
        && qAbs(colour.blue() - expected.blue()) < 30;
}

// The scene with its help handler reachable.
class CProbeScene : public CGraphicsScene
{
public:
    using CGraphicsScene::CGraphicsScene;
    using CGraphicsScene::helpEvent;
};

} // namespace

// The map's background for each map kind, its frame, and the tooltip it
// refreshes from the topmost device item under the mouse.
class tst_GraphicsScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void simplePicture();
    void builtInPictureNamesPlacesInTheProgramsLanguage_data();
    void builtInPictureNamesPlacesInTheProgramsLanguage();
    void missingSimplePictureLeavesOnlyTheFrame();
    void coordinateTilesAndUserPictures();
    void geoServiceDrawsNoPicture();
    void tooltipRefreshesTheTopmostDeviceItem();
    void tooltipOverEmptyMapShowsNothing();

private:
    // The scene rendered 1:1 into an image of its rectangle.
    QImage render(CGraphicsScene &scene) const;
    // The image begins at the corner of the scene rectangle, so a scene that starts at (-1440,
    // -680) has its point (0, 0) at pixel (1440, 680).
    QColor at(const QImage &image, const CGraphicsScene &scene, const QPointF &scenePoint) const
    {
        return image.pixelColor((scenePoint - scene.sceneRect().topLeft()).toPoint());
    }
    QString colourFile(const QString &name, const QColor &colour) const;

    QTemporaryDir m_dir;
};

void tst_GraphicsScene::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// No test creates the file "none", so each one starts from the singleton's own defaults. As
// cleanup() destroys the singleton, a picture or map type set by one test cannot reach the next.
void tst_GraphicsScene::init()
{
    CGraphicsSingleton::instance()->load(m_dir.filePath(QStringLiteral("none")));
}

void tst_GraphicsScene::cleanup()
{
    CGraphicsSingleton::destroyInstance();
}

QImage tst_GraphicsScene::render(CGraphicsScene &scene) const
{
    QImage image(scene.sceneRect().size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), scene.sceneRect());
    return image;
}

// The picture has one colour throughout, so wherever it is stretched over a larger area, a point
// inside that area can be sampled without regard to scaling.
QString tst_GraphicsScene::colourFile(const QString &name, const QColor &colour) const
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = m_dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

void tst_GraphicsScene::simplePicture()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    CGraphicsScene builtIn(map->currentSceneRect());
    QVERIFY(!builtIn.programmaticMove());
    QVERIFY(!QPixmap(map->simplePixmapPath()).isNull());
    QImage image = render(builtIn);
    QVERIFY(!isMostly(at(image, builtIn, QPointF(600, 600)), Qt::white));

    // The path is changed before the second scene is built. Blue at both (600, 600) and (1190, 10)
    // shows that the 20 x 20 picture is stretched over the map, and black at x = 0 that the frame
    // is still visible.
    map->setSimplePixmapPath(colourFile(QStringLiteral("simple.png"), Qt::blue));
    CGraphicsScene own(map->currentSceneRect());
    image = render(own);
    QVERIFY(isMostly(at(image, own, QPointF(600, 600)), Qt::blue));
    QVERIFY(isMostly(at(image, own, QPointF(1190, 10)), Qt::blue));
    QVERIFY(isMostly(at(image, own, QPointF(0, 600)), Qt::black));
}

void tst_GraphicsScene::builtInPictureNamesPlacesInTheProgramsLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::newRow("English") << int(QLocale::English) << QStringLiteral("mapRussia_en.jpg");
    QTest::newRow("Russian") << int(QLocale::Russian) << QStringLiteral("mapRussia.jpg");
}

// The program's language (the default locale the start-up sets) chooses the
// built-in picture: English names in the English program, Russian ones in
// the Russian program.
void tst_GraphicsScene::builtInPictureNamesPlacesInTheProgramsLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    // A default-built QLocale is a copy of the current default. It is put back right after the
    // picture is loaded and before the first check, since a failed check returns at once and would
    // leave the language changed for later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Language(language)));
    const QImage shown(CGraphicsSingleton::instance()->simplePixmapPath());
    QLocale::setDefault(before);
    const QString images = OXTTest::sourceFolder() + QStringLiteral("/manager/state/images/");
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, QImage(images + file));
    // The other file must differ, or the comparison above would not tell the languages apart.
    const QString other = file == QLatin1String("mapRussia.jpg") ? QStringLiteral("mapRussia_en.jpg")
                                                                 : QStringLiteral("mapRussia.jpg");
    QVERIFY(shown != QImage(images + other));
}

void tst_GraphicsScene::missingSimplePictureLeavesOnlyTheFrame()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    // With no file at the path, the built-in picture does not step in, and the frame is still
    // drawn.
    map->setSimplePixmapPath(m_dir.filePath(QStringLiteral("gone.png")));
    CGraphicsScene scene(map->currentSceneRect());
    const QImage image = render(scene);
    QVERIFY(isMostly(at(image, scene, QPointF(600, 600)), Qt::white));
    QVERIFY(isMostly(at(image, scene, QPointF(0, 600)), Qt::black));
    QVERIFY(isMostly(at(image, scene, QPointF(600, 0)), Qt::black));
}

void tst_GraphicsScene::coordinateTilesAndUserPictures()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    map->setCurrentType(CoordinateType);
    auto addPicture = [&](const QColor &colour, double left, double top, double right, double bottom) {
        auto *picture = new COXTCoordinatePixmap;
        picture->setPixmapPath(colourFile(colour.name() + QStringLiteral(".png"), colour));
        picture->setLeft(left);
        picture->setTop(top);
        picture->setRight(right);
        picture->setBottom(bottom);
        map->addCoordinatePixmap(picture);
    };
    // Edges are degrees: left and right are longitude, top and bottom latitude. The point (15, 15)
    // lies in both pictures and shows blue, the one added last; (5, 15) lies only in the red one.
    addPicture(Qt::red, 0, 20, 20, 0);
    addPicture(Qt::blue, 10, 20, 20, 10);   // covers the red one's north-east quarter
    // A picture without a file must not keep the others from being drawn.
    auto *missing = new COXTCoordinatePixmap;
    missing->setPixmapPath(m_dir.filePath(QStringLiteral("gone.png")));
    map->addCoordinatePixmap(missing);
    CGraphicsScene scene(map->currentSceneRect());
    const QImage image = render(scene);

    // coordinateToScene() takes longitude as x and latitude as y.
    const auto degrees = [&](double longitude, double latitude) {
        return at(image, scene, map->coordinateToScene(QPointF(longitude, latitude)));
    };
    // The built-in tiles show land and sea over Russia, nothing elsewhere.
    QVERIFY(!isMostly(degrees(90, 60), Qt::white));
    QVERIFY(!isMostly(degrees(150, 45), Qt::white));
    QVERIFY(isMostly(degrees(-60, 0), Qt::white));
    QVERIFY(isMostly(degrees(100, 30), Qt::white));
    QVERIFY(isMostly(degrees(5, 5), Qt::red));
    QVERIFY(isMostly(degrees(15, 15), Qt::blue));
    QVERIFY(isMostly(degrees(5, 15), Qt::red));
    QVERIFY(isMostly(at(image, scene, QPointF(scene.sceneRect().left(), 0)), Qt::black));
}

void tst_GraphicsScene::geoServiceDrawsNoPicture()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    map->setCurrentType(GeoServiceType);
    map->setZoom(3);
    CGraphicsScene scene(map->currentSceneRect());
    scene.setBackgroundBrush(Qt::transparent);
    const QImage image = render(scene);
    // At zoom 3 the map is 256 * 2^3 = 2048 wide, so 1024 is its centre and 2047 its last column,
    // where the frame runs.
    QVERIFY(isMostly(at(image, scene, QPointF(1024, 1024)), Qt::white));
    QVERIFY(isMostly(at(image, scene, QPointF(2047, 1024)), Qt::black));
}

void tst_GraphicsScene::tooltipRefreshesTheTopmostDeviceItem()
{
    CGraphicsSingleton *map = CGraphicsSingleton::instance();
    CGraphicsScene scene(map->currentSceneRect());
    QGraphicsView view(&scene);
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, OXTTest::kHangMs));
    // Declared after the scene and the view, so it is destroyed before them, while the scene is
    // still there.
    SDeviceGraphicsItems bundle(QUuid::createUuid(), QUuid::createUuid());
    scene.addItem(bundle.positionItem);
    scene.addItem(bundle.deviceItem);
    bundle.positionItem->setPos(600, 600);
    bundle.deviceItem->setPos(600, 600);
    // Both items sit at the same point, so the Z value decides which is on top.
    bundle.deviceItem->setZValue(1);
    bundle.deviceItem->setToolTip(QStringLiteral("stale card"));
    bundle.positionItem->setToolTip(QStringLiteral("stale marker"));
    view.centerOn(QPointF(600, 600));

    const QPoint at = view.mapFromScene(QPointF(600, 600));
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    // The card's text was read afresh (the device is unknown here, so it is
    // empty); the marker below it was left alone.
    QCOMPARE(bundle.deviceItem->toolTip(), QString());
    QCOMPARE(bundle.positionItem->toolTip(), QStringLiteral("stale marker"));

    // Now the marker is on top, and the same event clears its stale text instead.
    bundle.deviceItem->setZValue(-1);
    QApplication::sendEvent(view.viewport(), &help);
    QCOMPARE(bundle.positionItem->toolTip(), QString());
}

void tst_GraphicsScene::tooltipOverEmptyMapShowsNothing()
{
    CGraphicsScene scene(CGraphicsSingleton::instance()->currentSceneRect());
    QGraphicsView view(&scene);
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, OXTTest::kHangMs));
    // An item that belongs to no device, placed away from the point asked for; its own tooltip
    // must stay as it was.
    auto *other = new QGraphicsRectItem(0, 0, 50, 50);
    other->setToolTip(QStringLiteral("not a device"));
    scene.addItem(other);
    other->setPos(100, 100);
    const QPoint empty = view.mapFromScene(QPointF(800, 800));
    QHelpEvent help(QEvent::ToolTip, empty, view.viewport()->mapToGlobal(empty));
    QApplication::sendEvent(view.viewport(), &help);
    QVERIFY(QToolTip::text().isEmpty());
    QCOMPARE(other->toolTip(), QStringLiteral("not a device"));

    CProbeScene probe(QRectF(0, 0, 10, 10));
    // A null event has to be ignored; the call passes when it returns.
    probe.helpEvent(nullptr);
}

QTEST_MAIN(tst_GraphicsScene)
#include "tst_graphicsscene.moc"
