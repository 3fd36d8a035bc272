// oxt-map-backdrop: draws the simple map's built-in picture, a square of the
// Web-Mercator world over Russia, from data read out of Debian's GSHHG and
// DCW packages by GMT (make-picture.sh runs both). Every point goes through
// the map state's own projection, so a device placed by its coordinates
// stands where its place is drawn.

#include <QCommandLineParser>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "state/graphicssingleton.h"

namespace {

using Segments = QVector<QPolygonF>;

// All opaque but kGraticule and kCountryText, whose fourth number is an alpha out of 255 that lets
// the land show through. paintLand() blends kRussia into kLand and the result into kWater.
const QColor kWater(198, 222, 238);
const QColor kLand(234, 232, 222);
const QColor kRussia(240, 226, 180);
const QColor kShore(112, 138, 160);
const QColor kBorder(168, 96, 80);
const QColor kGraticule(120, 150, 175, 70);
const QColor kTownDot(150, 40, 40);
const QColor kTownText(45, 45, 45);
const QColor kCountryText(150, 118, 62, 190);

// The land mask: one byte a node (1 land, 0 water), top row first, on a
// gridline-registered grid over west..east, south..north.
struct SMask
{
    // Holds columns * rows bytes once readMask() has returned true; at() relies on that.
    QByteArray nodes;
    int columns = 0;
    int rows = 0;
    double west = 0;
    double north = 0;
    // Degrees between neighbouring nodes. It is worked out from the longitudes and used for the
    // latitudes as well, so the grid must be equally fine both ways.
    double step = 0;

    // Takes the nearest node. With west 10, north 80 and step 0.5, longitude 11.2 and latitude
    // 78.9 give x = 2.4 and y = 2.2, so column 2, row 2. A point outside the grid takes the
    // nearest edge node.
    double at(double longitude, double latitude) const
    {
        const double x = (longitude - west) / step;
        // Counted downwards from the north, because the top row comes first.
        const double y = (north - latitude) / step;
        const int column = qBound(0, int(std::lround(x)), columns - 1);
        const int row = qBound(0, int(std::lround(y)), rows - 1);
        return nodes.at(row * columns + column) ? 1.0 : 0.0;
    }
};

// Fills the mask from "CxR", "west/east/south/north" and the raw file. After a false return the
// mask may be partly filled and must not be used.
bool readMask(const QString &path, const QString &size, const QString &region, SMask &mask)
{
    const QStringList counts = size.split(QLatin1Char('x'));
    const QStringList bounds = region.split(QLatin1Char('/'));
    if (counts.size() != 2 || bounds.size() != 4)
        return false;
    mask.columns = counts.at(0).toInt();
    mask.rows = counts.at(1).toInt();
    mask.west = bounds.at(0).toDouble();
    mask.north = bounds.at(3).toDouble();
    // Nodes lie on both edges, so the span is one step fewer than the columns: 0 to 180 degrees in
    // 361 columns gives 180 / 360 = 0.5. This is a floating-point division, so a count of 1 does
    // not stop the program here and is refused by the check below.
    mask.step = (bounds.at(1).toDouble() - mask.west) / (mask.columns - 1);
    QFile file(path);
    if (mask.columns < 2 || mask.rows < 2 || !file.open(QIODevice::ReadOnly))
        return false;
    mask.nodes = file.readAll();
    // An exact match keeps every index that at() can form inside the data. The product is taken in
    // 64 bits so that large counts do not overflow an int.
    return mask.nodes.size() == qint64(mask.columns) * mask.rows;
}

// Scales the projection's fraction of the picture to pixels: 0.25 in a picture of 1200 is 300.
// Lines, dots and the country's name are placed through it, while paintLand() goes the other way,
// from pixel to degrees.
QPointF toPixel(const QPointF &longitudeLatitude, int size)
{
    return OXTGui::builtInMapFraction(longitudeLatitude) * size;
}

// GMT's multi-segment text: "> ..." starts a segment, other lines are
// "longitude latitude". A segment is broken where it jumps across the
// picture (a line that wraps round the antimeridian).
Segments readSegments(const QString &path, int size)
{
    Segments segments;
    QFile file(path);
    // A file that cannot be opened gives an empty list and no message, so that layer is simply
    // absent from the picture.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return segments;
    QTextStream in(&file);
    QPolygonF current;
    // Closes the segment being gathered. A lone point draws no line and is dropped; the buffer is
    // emptied either way.
    const auto flush = [&]() {
        if (current.size() > 1)
            segments.append(current);
        current.clear();
    };
    QString line;
    while (in.readLineInto(&line)) {
        if (line.startsWith(QLatin1Char('>'))) {
            flush();
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // Runs of blanks count as one separator and leading ones are ignored. Columns after the
        // second are not read.
        const QStringList fields = line.split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        const QPointF pixel = toPixel(QPointF(fields.at(0).toDouble(), fields.at(1).toDouble()), size);
        // In a picture of 1200, a step from x = 1150 to x = 20 is 1130, more than 600, so the line
        // ends at 1150 and the new point starts the next segment. Otherwise a stroke would cross
        // the whole picture.
        if (!current.isEmpty() && std::abs(pixel.x() - current.last().x()) > size / 2.0)
            flush();
        current.append(pixel);
    }
    // The last segment has no ">" after it to close it.
    flush();
    return segments;
}

// Land and water from the mask, each pixel the share of land among 3 x 3
// samples so that the coasts are smooth; Russia in its own colour.
QImage paintLand(const SMask &mask, const QImage &russia, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    const QRectF world = OXTGui::builtInMapWorldRect();
    for (int y = 0; y < size; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Read as one byte a pixel, so the Russia image has to be Grayscale8 and at least as large
        // as this one.
        const uchar *inside = russia.constScanLine(y);
        for (int x = 0; x < size; ++x) {
            double land = 0;
            for (int sy = 0; sy < 3; ++sy) {
                for (int sx = 0; sx < 3; ++sx) {
                    // Samples lie in the middle of each third of the pixel: for x = 10 they are at
                    // 10.17, 10.5 and 10.83, divided by the size to give a fraction.
                    const QPointF fraction((x + (sx + 0.5) / 3) / size, (y + (sy + 0.5) / 3) / size);
                    // The inverse of toPixel(), so the mask and the drawn lines fall on the same
                    // places.
                    const QPointF geo = OXTGui::mercatorToGeo(world.topLeft() + QPointF(fraction.x() * world.width(),
                                                                                       fraction.y() * world.height()));
                    land += mask.at(geo.x(), geo.y());
                }
            }
            land /= 9;
            const double share = inside[x] / 255.0;
            const auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
            // The ground colour is mixed first and water last. With share 1 and 5 land samples of
            // 9, red is 198 + (240 - 198) * 5 / 9 = 221. Where no sample is land the pixel is
            // plain water, so the widened outline of Russia does not tint the sea.
            const double r = mix(kLand.red(), kRussia.red(), share);
            const double g = mix(kLand.green(), kRussia.green(), share);
            const double b = mix(kLand.blue(), kRussia.blue(), share);
            line[x] = qRgb(int(mix(kWater.red(), r, land)), int(mix(kWater.green(), g, land)),
                           int(mix(kWater.blue(), b, land)));
        }
    }
    return image;
}

// Russia's outline filled, a little wider than itself so that its coasts
// meet the coastline data.
QImage paintRussiaShare(const Segments &russia, int size)
{
    QImage share(size, size, QImage::Format_Grayscale8);
    // A new QImage has undefined contents, so it must be cleared before anything is drawn on it.
    share.fill(0);
    QPainter painter(&share);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 3-pixel pen falls outside the outline, which widens it by 1.5 pixels.
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::white);
    // drawPolygon closes each piece by itself, so a segment that readSegments() broke in two is
    // filled as two shapes.
    for (const QPolygonF &polygon : russia)
        painter.drawPolygon(polygon, Qt::WindingFill);
    return share;
}

// One projected point is enough for each line: in Mercator a meridian has one x and a parallel one
// y. The latitude 0 and longitude 100 passed along do not affect the result.
void drawGraticule(QPainter &painter, int size)
{
    painter.setPen(QPen(kGraticule, 1));
    for (int longitude = 20; longitude <= 190; longitude += 10) {
        const double x = toPixel(QPointF(longitude, 0), size).x();
        painter.drawLine(QPointF(x, 0), QPointF(x, size));
    }
    for (int latitude = -10; latitude <= 80; latitude += 10) {
        const double y = toPixel(QPointF(100, latitude), size).y();
        painter.drawLine(QPointF(0, y), QPointF(size, y));
    }
}

// Draws open lines: the last point is not joined to the first. The painter keeps this pen and
// brush afterwards, so each drawing function sets its own.
void drawLines(QPainter &painter, const Segments &segments, const QPen &pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF &line : segments)
        painter.drawPolyline(line);
}

// A town in picture coordinates; the pixel is the centre of its dot.
struct STown
{
    QString name;
    QPointF pixel;
};

// Each line holds longitude, latitude, name and English name, parted by tabs. The fourth field is
// needed only for English; a line too short for the chosen language is skipped, as are "#" lines.
// A file that cannot be opened gives no towns.
QList<STown> readTowns(const QString &path, int size, bool english)
{
    QList<STown> towns;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return towns;
    QTextStream in(&file);
    // Set before the first read. The stream would otherwise decode by the system's locale, and
    // Cyrillic names could come out garbled.
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (line.startsWith(QLatin1Char('#')) || fields.size() < (english ? 4 : 3))
            continue;
        towns.append({fields.at(english ? 3 : 2).trimmed(),
                      toPixel(QPointF(fields.at(0).toDouble(), fields.at(1).toDouble()), size)});
    }
    return towns;
}

// Draws the text as an outline path, first stroked in white and then filled. The fill covers the
// inner half of the stroke, so the halo remains only around the letters. The point is the left end
// of the baseline, not the top of the text.
void drawHaloText(QPainter &painter, const QPointF &baseline, const QString &text, const QFont &font,
                  const QColor &colour)
{
    QPainterPath path;
    path.addText(baseline, font, text);
    painter.setPen(QPen(QColor(255, 255, 255, 210), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
}

// Each town's name goes beside its dot where it covers no other name and no
// other dot, trying right, left, above and below in turn; a town whose name
// finds no room is left out and said on stderr.
void drawTowns(QPainter &painter, const QList<STown> &towns, QList<QRectF> &taken, int size)
{
    // Towns are served in list order, so an earlier one has first choice of room. The taken list
    // already holds the names placed before this call.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const double radius = 3.5;
    // Collected for all towns before any name is placed, so that a name also keeps clear of dots
    // still to be drawn. Each box is 9 pixels square: radius 3.5 and a margin of 1 on every side.
    QList<QRectF> dots;
    for (const STown &town : towns)
        dots.append(QRectF(town.pixel - QPointF(radius + 1, radius + 1), QSizeF(2 * radius + 2, 2 * radius + 2)));
    const QRectF picture(0, 0, size, size);
    for (int index = 0; index < towns.size(); ++index) {
        const STown &town = towns.at(index);
        // The 2 extra pixels leave one free on each side of the text, which is why it is drawn at
        // left + 1.
        const QSizeF text(metrics.horizontalAdvance(town.name) + 2, metrics.height());
        const double gap = radius + 3;
        const QPointF p = town.pixel;
        // Top-left corners of the box, in order of preference. For a town at (300, 200) with a box
        // of 50 x 14 the gap is 6.5, so the right-hand place starts at (306.5, 193) and the
        // left-hand one at (243.5, 193).
        const QList<QPointF> corners{
            {p.x() + gap, p.y() - text.height() / 2},
            {p.x() - gap - text.width(), p.y() - text.height() / 2},
            {p.x() + gap / 2, p.y() - gap - text.height()},
            {p.x() + gap / 2, p.y() + gap},
            {p.x() - text.width() - gap / 2, p.y() - gap - text.height()},
            {p.x() - text.width() - gap / 2, p.y() + gap},
            {p.x() - text.width() / 2, p.y() - gap - text.height()},
            {p.x() - text.width() / 2, p.y() + gap},
        };
        const auto isFree = [&](const QRectF &box) {
            // The box must lie wholly inside, or the name would be cut off at the picture's edge.
            if (!picture.contains(box))
                return false;
            for (int other = 0; other < dots.size(); ++other) {
                if (other != index && dots.at(other).intersects(box))
                    return false;
            }
            return std::none_of(taken.cbegin(), taken.cend(), [&](const QRectF &name) { return name.intersects(box); });
        };
        bool placed = false;
        for (const QPointF &corner : corners) {
            const QRectF box(corner, text);
            if (!isFree(box))
                continue;
            taken.append(box);
            // Adding the ascent turns the top of the box into the baseline that drawHaloText()
            // wants.
            drawHaloText(painter, QPointF(box.left() + 1, box.top() + metrics.ascent()), town.name, font, kTownText);
            placed = true;
            break;
        }
        // A dot without its name would only puzzle.
        if (!placed) {
            std::fprintf(stderr, "no room for the name of %s\n", qPrintable(town.name));
            // The dot left out still counts in the dots list, so names placed later keep clear of
            // that spot too.
            continue;
        }
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(kTownDot);
        painter.drawEllipse(p, radius, radius);
    }
}

// Reserves its box without looking for room, so it has to run before drawTowns(), which then works
// around it.
void drawCountryName(QPainter &painter, QList<QRectF> &taken, int size, bool english)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(34);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    const QString name = english ? QStringLiteral("RUSSIA") : QStringLiteral("РОССИЯ");
    // Made after the letter spacing is set, so that the measured width includes it and the name is
    // truly centred.
    const QFontMetricsF metrics(font);
    const QPointF centre = toPixel(QPointF(100, 64.5), size);
    const QRectF box(centre.x() - metrics.horizontalAdvance(name) / 2, centre.y() - metrics.height() / 2,
                     metrics.horizontalAdvance(name), metrics.height());
    taken.append(box);
    drawHaloText(painter, QPointF(box.left(), box.top() + metrics.ascent()), name, font, kCountryText);
}

// Put in the bottom right corner, 6 pixels from the side and with its baseline 6 above the bottom.
// Its box is not entered among the taken ones, and it is drawn last, over whatever is there.
void drawCredit(QPainter &painter, int size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    const QString text = QStringLiteral("GSHHG, DCW (GMT), LGPL-3+");
    const QFontMetricsF metrics(font);
    drawHaloText(painter, QPointF(size - metrics.horizontalAdvance(text) - 6, size - 6), text, font,
                 QColor(90, 90, 90));
}

// The bounds of the picture in degrees, a degree wider each way, as GMT's
// -R option wants them.
QString region()
{
    const QRectF world = OXTGui::builtInMapWorldRect();
    const QPointF northWest = OXTGui::mercatorToGeo(world.topLeft());
    const QPointF southEast = OXTGui::mercatorToGeo(world.bottomRight());
    // Each bound is rounded outwards before the extra degree: a west of 18.3 becomes 17 and an
    // east of 191.2 becomes 193. readMask() expects the same order of bounds.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(std::floor(northWest.x()) - 1)
        .arg(std::ceil(southEast.x()) + 1)
        .arg(std::floor(southEast.y()) - 1)
        .arg(std::ceil(northWest.y()) + 1);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede the application object, which loads its platform plugin when constructed. The
    // program can then run without a display and still has the fonts it needs for text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the map's built-in picture (see make-picture.sh)."));
    parser.addHelpOption();
    const QCommandLineOption printRegion(QStringLiteral("print-region"),
                                         QStringLiteral("Print the bounds GMT is to read, west/east/south/north."));
    const QCommandLineOption mask(QStringLiteral("mask"), QStringLiteral("Land mask, one byte a node."),
                                  QStringLiteral("file"));
    const QCommandLineOption maskSize(QStringLiteral("mask-size"), QStringLiteral("Columns x rows of the mask."),
                                      QStringLiteral("CxR"));
    const QCommandLineOption maskRegion(QStringLiteral("mask-region"), QStringLiteral("West/east/south/north."),
                                        QStringLiteral("W/E/S/N"));
    const QCommandLineOption shore(QStringLiteral("shore"), QStringLiteral("Shorelines."), QStringLiteral("file"));
    const QCommandLineOption borders(QStringLiteral("borders"), QStringLiteral("National borders."),
                                     QStringLiteral("file"));
    const QCommandLineOption russia(QStringLiteral("russia"), QStringLiteral("Russia's outline."),
                                    QStringLiteral("file"));
    const QCommandLineOption towns(QStringLiteral("towns"), QStringLiteral("Towns to name."), QStringLiteral("file"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Picture side in pixels."),
                                        QStringLiteral("pixels"), QStringLiteral("1200"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("The JPEG to write."),
                                    QStringLiteral("file"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Names in \"ru\" or \"en\"."),
                                      QStringLiteral("language"), QStringLiteral("ru"));
    parser.addOptions(
        {printRegion, mask, maskSize, maskRegion, shore, borders, russia, towns, sizeOption, output, language});
    parser.process(app);
    // Ends here before any input is read, so this option works without the other files.
    if (parser.isSet(printRegion)) {
        std::printf("%s\n", qPrintable(region()));
        return 0;
    }
    SMask land;
    if (!readMask(parser.value(mask), parser.value(maskSize), parser.value(maskRegion), land)) {
        std::fprintf(stderr, "the land mask cannot be read\n");
        return 1;
    }
    const int size = parser.value(sizeOption).toInt();
    // Russia's share is painted first, because paintLand() needs it for every pixel.
    QImage image = paintLand(land, paintRussiaShare(readSegments(parser.value(russia), size), size), size);
    {
        // Later calls paint over earlier ones, from the graticule up to the credit. The painter
        // lives in this block so that it has finished with the image before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawGraticule(painter, size);
        drawLines(painter, readSegments(parser.value(shore), size), QPen(kShore, 0.8));
        QPen border(kBorder, 1.1, Qt::DashLine);
        // Dash lengths are in pen widths: at 1.1 pixels that is 4.4 drawn and 2.2 left open.
        border.setDashPattern({4, 2});
        drawLines(painter, readSegments(parser.value(borders), size), border);
        // Passed from the country's name to the towns, so that names of both kinds keep apart.
        QList<QRectF> taken;
        const bool english = parser.value(language) == QLatin1String("en");
        drawCountryName(painter, taken, size, english);
        drawTowns(painter, readTowns(parser.value(towns), size, english), taken, size);
        drawCredit(painter, size);
    }
    if (!image.save(parser.value(output), "JPEG", 90)) {
        std::fprintf(stderr, "%s cannot be written\n", qPrintable(parser.value(output)));
        return 1;
    }
    return 0;
}
