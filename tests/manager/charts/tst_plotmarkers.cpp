/*
 * Checks the plot markers that carry a boxed label with a glyph and draw their line through a
 * second marker, and the channel markers whose labels must stay on the canvas. Most tests use a
 * marker without any plot and compare its text, label style, width, pen or level. The last two
 * attach markers to a shown plot, grab the canvas and look for pixels of known colours. The glyph
 * font has to be loaded before the rest, since label widths are measured with it.
 */
#include "charts/multiaxisplot.h"
#include "charts/plotmarkers.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QFontDatabase>
#include <QtTest>

using namespace OXTGui;

namespace {

const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf");

// Width with which the label of this kind showing text would just fit; a
// shortened label has no trailing blank.
int fittingWidth(int kind, const QString &text, bool shortened)
{
    // The probe goes through the same composition as the marker under test, so glyph, blanks and
    // font all enter the measured width. Its colour plays no part.
    CCustomPlotMarker probe(Qt::blue);
    probe.setKindAndText(kind, text);
    QString composed = probe.composeLabelText();
    if (shortened)
        composed.chop(1);
    QwtText label = probe.label();
    // The label is a copy that keeps the marker's font. PlainText stops Qwt from guessing a format
    // from the text.
    label.setText(composed, QwtText::PlainText);
    return int(label.textSize(label.font()).width());
}

} // namespace

// A slot ending in _data fills the table for the test of the same name, which then runs once for
// each row.
class TestPlotMarkers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void labelStyle();
    void composeLabelText_data();
    void composeLabelText();
    void shortenLabel_data();
    void shortenLabel();
    void negativeWidthRestoresWithoutRefresh();
    void levels();
    void labelIsPlainText();
    void penAndFont();
    void visibilityTogether();
    void channelMarkerLabelStaysInside();
    void straightsStackByLevel();
};

// Qt Test calls this before the other slots and runs none of them if it fails. The font is
// registered from its file for this process only, and the family name must be exactly the one the
// marker's label asks for.
void TestPlotMarkers::initTestCase()
{
    QVERIFY2(QFontDatabase::addApplicationFont(kFontFile) >= 0, "fonts-font-awesome must be installed");
    QVERIFY(QFontDatabase().families().contains(QStringLiteral("FontAwesome")));
}

void TestPlotMarkers::construction()
{
    CCustomPlotMarker marker(QColor(10, 20, 30));
    QCOMPARE(marker.level(), 0);
    QCOMPARE(marker.kind(), 0);
    QCOMPARE(marker.textOrientation(), Qt::Horizontal);
    QVERIFY(!marker.glyphOnRight());
    const QPen pen = marker.straightPen();
    QCOMPARE(pen.color(), QColor(10, 20, 30));
    // A width of 0 is Qt's cosmetic pen, which stays one pixel wide under any scaling.
    QCOMPARE(pen.width(), 0);
    QCOMPARE(pen.dashPattern(), QVector<qreal>({8, 7}));
    // Qwt paints items in ascending z, so the line comes first and the label box covers it.
    QCOMPARE(marker.lineMarker()->z(), marker.z() - 1);
}

void TestPlotMarkers::labelStyle()
{
    CCustomPlotMarker marker(QColor(10, 20, 30));
    marker.setKindAndText(StraightWork, QStringLiteral("Drilling"));
    const QwtText label = marker.label();
    QCOMPARE(label.font().family(), QStringLiteral("FontAwesome"));
    QCOMPARE(label.font().pointSize(), 8);
    QCOMPARE(label.borderPen(), QPen(QColor(10, 20, 30), 1, Qt::SolidLine));
    QCOMPARE(label.borderRadius(), 3.0);
    QCOMPARE(label.backgroundBrush(), QBrush(Qt::white, Qt::SolidPattern));
    QCOMPARE(label.color(), QColor(Qt::black));
    // The marker itself paints no line; that is left to lineMarker(), which has its own pen.
    QCOMPARE(marker.linePen().style(), Qt::NoPen);
    QCOMPARE(marker.labelOrientation(), Qt::Horizontal);
    QCOMPARE(label.text(), marker.composeLabelText());
}

void TestPlotMarkers::composeLabelText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("onRight");
    QTest::addColumn<QString>("expected");
    const QString date(QChar(0xF133));
    // This glyph brings a blank of its own, so the geo label starts with two blanks where the
    // other kinds have one.
    const QString geo = QStringLiteral(" ") + QChar(0xF041);
    QTest::newRow("date") << int(StraightDate) << false << " " + date + " Well 7 ";
    QTest::newRow("work") << int(StraightWork) << false << " " + QString(QChar(0xF0AD)) + " Well 7 ";
    QTest::newRow("geo") << int(StraightGeo) << false << " " + geo + " Well 7 ";
    QTest::newRow("warning") << int(StraightWarning) << false << " " + QString(QChar(0xF056)) + " Well 7 ";
    // The glyph changes places with the text while the outer blanks stay: blank, text, blank,
    // glyph, blank.
    QTest::newRow("glyph on the right") << int(StraightDate) << true << " Well 7 " + date + " ";
}

void TestPlotMarkers::composeLabelText()
{
    QFETCH(int, kind);
    QFETCH(bool, onRight);
    QFETCH(QString, expected);
    CCustomPlotMarker marker(Qt::blue);
    marker.setKindAndText(kind, QStringLiteral("Well 7"));
    marker.setGlyphOnRight(onRight);
    QCOMPARE(marker.composeLabelText(), expected);
    // The label has to follow setGlyphOnRight at once, without a call to updateLabel.
    QCOMPARE(marker.label().text(), expected);
}

void TestPlotMarkers::shortenLabel_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // fitsAs is the text whose width is offered to the marker, and shown is what it must then
    // display. An empty fitsAs stands for a width at which nothing fits.
    QTest::addColumn<QString>("fitsAs");
    QTest::addColumn<QString>("shown");
    const QString dateText = QStringLiteral("17.12.2026 14:30");
    QTest::newRow("date fits") << int(StraightDate) << dateText << dateText << dateText;
    // The 16 characters less the 5 of the time leave the date and its blank; the shown text has
    // one more blank and no dots.
    QTest::newRow("date loses its last 5 characters") << int(StraightDate) << dateText << "17.12.2026  " << "17.12.2026  ";
    QTest::newRow("date too narrow") << int(StraightDate) << dateText << "" << "..";
    QTest::newRow("work cut at the end") << int(StraightWork) << "Drilling a well" << "Drilling.." << "Drilling..";
    QTest::newRow("warning cut at the end") << int(StraightWarning) << "Overload" << "Over.." << "Over..";
    // A geo name loses its start and keeps its end, so the dots come first, while work and warning
    // texts are cut at the end.
    QTest::newRow("geo cut at the start") << int(StraightGeo) << "Field North" << "..North" << "..North";
    QTest::newRow("cut to nothing") << int(StraightWork) << "Drilling" << "" << "..";
}

void TestPlotMarkers::shortenLabel()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, fitsAs);
    QFETCH(QString, shown);
    // Width 1 is too narrow for any text. Otherwise the width is measured for the expected result,
    // and fitsAs differing from the full text tells fittingWidth that the label is a shortened
    // one.
    const int width = fitsAs.isEmpty() ? 1 : fittingWidth(kind, fitsAs, fitsAs != text);
    CCustomPlotMarker marker(Qt::blue);
    marker.setKindAndText(kind, text);
    marker.shortenLabel(width);
    QCOMPARE(marker.shownText(), shown);
    // Shortening changes only the shown text. The full text has to survive, since a later call
    // with more room starts from it.
    QCOMPARE(marker.fullText(), text);
    QCOMPARE(marker.label().text(), marker.composeLabelText());
    // When nothing fits, the dots are still shown and are wider than the 1 pixel offered, so the
    // width is checked only for the other rows.
    if (!fitsAs.isEmpty())
        QVERIFY(marker.labelWidth() <= width);
}

// A negative width puts the full text back into shownText but leaves the label as it was. A caller
// that wants to see the change must call updateLabel afterwards.
void TestPlotMarkers::negativeWidthRestoresWithoutRefresh()
{
    CCustomPlotMarker marker(Qt::blue);
    marker.setKindAndText(StraightWork, QStringLiteral("Drilling a well"));
    marker.shortenLabel(1);
    const QString shortened = marker.label().text();
    QVERIFY(shortened.endsWith(QStringLiteral("..")));
    marker.shortenLabel(-1);
    QCOMPARE(marker.shownText(), marker.fullText());
    QCOMPARE(marker.label().text(), shortened);
    marker.updateLabel();
    QVERIFY(marker.label().text().contains(QStringLiteral("Drilling a well")));
}

void TestPlotMarkers::levels()
{
    CCustomPlotMarker marker(Qt::blue);
    marker.raiseLevel();
    QCOMPARE(marker.level(), 1);
    // Levels stop at 0, so a negative one is raised to it.
    marker.setLevel(-3);
    QCOMPARE(marker.level(), 0);
    marker.setLevel(4);
    QCOMPARE(marker.level(), 4);
    marker.setTextOrientation(Qt::Vertical);
    QCOMPARE(marker.labelOrientation(), Qt::Vertical);
}

// Names from the directories are never read as markup.
void TestPlotMarkers::labelIsPlainText()
{
    CCustomPlotMarker plain(Qt::blue);
    plain.setKindAndText(StraightWork, QStringLiteral("x"));
    CCustomPlotMarker markup(Qt::blue);
    markup.setKindAndText(StraightWork, QStringLiteral("<b>x</b><img src=\"/etc/passwd\">"));
    // Read as markup, the second string would shrink to a bold x and an image. Being more than
    // three times as wide as the plain x shows that its tags are laid out as characters.
    QVERIFY(markup.labelWidth() > plain.labelWidth() * 3);
}

void TestPlotMarkers::penAndFont()
{
    CCustomPlotMarker marker(Qt::blue);
    marker.setKindAndText(StraightDate, QStringLiteral("17.12.2026"));
    marker.setStraightPen(QPen(Qt::red, 3, Qt::DashLine));
    QCOMPARE(marker.straightPen(), QPen(Qt::red, 3, Qt::DashLine));
    // The label's border takes only the colour of the line's pen; it stays solid and one pixel
    // wide, whatever the line's width and dashes.
    QCOMPARE(marker.label().borderPen(), QPen(QColor(Qt::red), 1, Qt::SolidLine));
    marker.setFontSizeAndLineWidth(10.5, 2.7);
    QCOMPARE(marker.label().font().pointSizeF(), 10.5);
    // The line width loses its fraction, so 2.7 becomes 2, while the font size keeps its half
    // point.
    QCOMPARE(marker.straightPen().width(), 2);
}

// The line is a separate plot item, so hiding the label alone would leave it standing; setVisible
// has to reach both.
void TestPlotMarkers::visibilityTogether()
{
    CCustomPlotMarker marker(Qt::blue);
    marker.setVisible(false);
    QVERIFY(!marker.isVisible() && !marker.lineMarker()->isVisible());
    marker.setVisible(true);
    QVERIFY(marker.isVisible() && marker.lineMarker()->isVisible());
}

void TestPlotMarkers::channelMarkerLabelStaysInside()
{
    CMultiAxisPlot plot;
    plot.setCanvasBackground(Qt::white);
    plot.setAxisScale(QwtPlot::xBottom, 0, 100);
    plot.setAxisScale(QwtPlot::yLeft, 0, 100);
    plot.resize(400, 300);
    plot.show();

    auto *horizontal = new CChannelPlotMarker;
    horizontal->setLineStyle(QwtPlotMarker::HLine);
    // At 99 of 100 there is hardly any room above this line, nor to the right of the vertical one
    // below, so a label placed on the outer side would be cut off.
    horizontal->setYValue(99);
    QwtText text(QStringLiteral("MMMM"));
    text.setColor(Qt::black);
    // Black text on a black background makes the label a solid block, so the pixel count does not
    // depend on letter shapes.
    text.setBackgroundBrush(QBrush(Qt::black));
    horizontal->setLabel(text);
    horizontal->attach(&plot);

    auto *vertical = new CChannelPlotMarker;
    vertical->setLineStyle(QwtPlotMarker::VLine);
    vertical->setXValue(99);
    vertical->setLabel(text);
    vertical->attach(&plot);

    plot.replot();
    QCoreApplication::processEvents();
    plot.replot();
    const QImage image = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Counts the nearly black pixels of an area, which must lie within the image.
    const auto inkIn = [&](const QRect &area) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ink += qGray(image.pixel(x, y)) < 60;
        }
        return ink;
    };
    const int w = image.width();
    const int h = image.height();
    // The horizontal line's label sits at the very top, centred.
    QVERIFY(inkIn(QRect(w / 2, 0, 20, 3)) > 10);
    // The vertical line's label ends at the right edge, at half height.
    QVERIFY(inkIn(QRect(w - 12, h / 2, 10, 8)) > 10);
    if (!qEnvironmentVariableIsEmpty("OXT_RENDER_DIR"))
        image.save(qEnvironmentVariable("OXT_RENDER_DIR") + QStringLiteral("/markers.png"));
}

// Two straights at one time: the second label a row lower, both boxed with
// their glyphs.
void TestPlotMarkers::straightsStackByLevel()
{
    CMultiAxisPlot plot;
    plot.setCanvasBackground(Qt::white);
    plot.setAxisScale(QwtPlot::xBottom, 0, 100);
    plot.setAxisScale(QwtPlot::yLeft, 0, 100);
    plot.resize(500, 300);
    plot.show();
    const struct
    {
        int kind;
        const char *text;
        double x;
        int level;
        QColor color;
    } straights[] = {{StraightWork, "Drilling", 30, 0, QColor(200, 0, 0)},
                     {StraightGeo, "Well 7", 30, 1, QColor(0, 0, 200)},
                     {StraightDate, "17.12.2026", 70, 0, QColor(0, 150, 0)},
                     {StraightWarning, "Overload", 70, 2, QColor(200, 120, 0)}};
    QList<CCustomPlotMarker *> markers;
    for (const auto &s : straights) {
        auto *marker = new CCustomPlotMarker(s.color);
        marker->setKindAndText(s.kind, QString::fromUtf8(s.text));
        marker->setLineStyle(QwtPlotMarker::VLine);
        marker->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
        marker->setXValue(s.x);
        marker->lineMarker()->setLineStyle(QwtPlotMarker::VLine);
        // Label and line are two items with positions of their own, so both need the same x and
        // both have to be attached.
        marker->lineMarker()->setXValue(s.x);
        marker->setLevel(s.level);
        marker->attach(&plot);
        marker->lineMarker()->attach(&plot);
        markers.append(marker);
    }
    plot.replot();
    QCoreApplication::processEvents();
    plot.replot();
    const QImage image = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (!qEnvironmentVariableIsEmpty("OXT_RENDER_DIR"))
        image.save(qEnvironmentVariable("OXT_RENDER_DIR") + QStringLiteral("/straights.png"));
    // The topmost row of each label's border colour right of its line.
    const auto topOf = [&](const QColor &color, double x) {
        // The search starts 2 pixels right of the line, because the line has the same colour as
        // the border and would otherwise be found first.
        const int from = qRound(plot.canvasMap(QwtPlot::xBottom).transform(x)) + 2;
        for (int y = 0; y < image.height(); ++y) {
            for (int px = from; px < from + 30; ++px) {
                if (QColor(image.pixel(px, y)) == color)
                    return y;
            }
        }
        return -1;
    };
    const int work = topOf(straights[0].color, 30);
    const int geo = topOf(straights[1].color, 30);
    const int warning = topOf(straights[3].color, 70);
    // A missing label gives -1, which the first condition catches. The warning stands at another x
    // but on level 2, so it must still lie below the geo label on level 1.
    QVERIFY(work >= 0 && geo > work && warning > geo);
    // One level is the height of a label plus a gap of 2 pixels. The comparison allows one pixel
    // for rounding.
    const int step = int(markers.first()->label().heightForWidth(0, QFont()) + 2);
    QVERIFY2(qAbs(geo - work - step) <= 1, qPrintable(QString("%1 %2 %3").arg(work).arg(geo).arg(step)));
    // The plot deletes straights and their lines with itself; one straight
    // deleted first takes its line along.
    delete markers.takeLast();
    // Each straight counts as two items, itself and its line: 8 at first, and 6 for the 3 that
    // remain.
    QCOMPARE(plot.itemList().size(), 2 * markers.size());
}

QTEST_MAIN(TestPlotMarkers)
#include "tst_plotmarkers.moc"
