// The report's paint pass: the chart laid out for the page, exported as SVG
// through the multi-axis renderer, its value axes painted when asked, drawn
// on the chart pages, then the tables.
#include "charts/managerprintdialog.h"

#include "charts/channelschart.h"
#include "charts/multiaxisplot.h"
#include "charts/multiaxisrenderer.h"
#include "core/model/logger.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextOption>
#include <QTextStream>

#include <cmath>

namespace OXTGui {

namespace {

// The chart's one-pixel lines as wide as one pixel of the chart at its own
// size, as a raster of it would draw them, not one pixel of whatever device
// the page is shown on. The export writes them as non-scaling strokes inside
// groups scaled to the printer's resolution.
QByteArray hairlinesAtOwnSize(QByteArray svg)
{
    static const QRegularExpression groupOrHairline(
        QStringLiteral("<g [^>]*>|vector-effect=\"non-scaling-stroke\""));
    static const QRegularExpression matrix(QStringLiteral("transform=\"matrix\\(([^,]+),([^,]+),([^,]+),([^,]+),"));
    static const QRegularExpression width(QStringLiteral("stroke-width=\"([^\"]+)\""));
    const QString text = QString::fromUtf8(svg);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    double scale = 1;
    double stroke = 1;
    int at = 0;
    auto it = groupOrHairline.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString found = m.captured();
        if (found.startsWith(QLatin1String("<g"))) {
            const QRegularExpressionMatch t = matrix.match(found);
            scale = t.hasMatch() ? std::sqrt(std::abs(t.captured(1).toDouble() * t.captured(4).toDouble() -
                                                      t.captured(2).toDouble() * t.captured(3).toDouble()))
                                 : 1;
            const QRegularExpressionMatch w = width.match(found);
            stroke = w.hasMatch() ? w.captured(1).toDouble() : 1;
            out += found;
        } else {
            const double own = (stroke > 0 ? stroke : 1) / (scale > 0 ? scale : 1);
            out += QStringLiteral("vector-effect=\"none\" stroke-width=\"%1\"").arg(own);
        }
    }
    out += text.midRef(at);
    return out.toUtf8();
}

// Runs of blanks drawn in a glyph font (the padding of the marker labels)
// become glyph outlines without a single segment on the page: a path that
// is only a start point, which PDF readers take for a broken closepath.
// They show nothing, so they are left out.
QByteArray withoutBlankTexts(QByteArray svg)
{
    static const QRegularExpression text(QStringLiteral("<text\\b[^>]*>([^<]*)</text>"));
    const QString source = QString::fromUtf8(svg);
    QString out;
    out.reserve(source.size());
    int at = 0;
    for (auto it = text.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).trimmed().isEmpty())
            continue;
        out += source.midRef(at, m.capturedStart() - at);
        at = m.capturedEnd();
    }
    out += source.midRef(at);
    return out.toUtf8();
}

} // namespace

struct CManagerPrintDialog::SPassLayout
{
    int tablesHeight = 0;
    int tablesTop = 0;
    QSizeF chartMillimetres;
    int screenWidth = 0;
    int screenHeight = 0;
    QStringList names;
    QList<QColor> colors;
    QList<quint16> axisSizes;
    QList<quint16> toLoad;
    QStringList files;
};

namespace {

QString chartFile(const QString &folder, int channel)
{
    return channel < 0 ? folder + QStringLiteral("/graph.svg")
                       : folder + QStringLiteral("/graph") + QString::number(channel) + QStringLiteral(".svg");
}

} // namespace

int CManagerPrintDialog::indexOfName(const QStringList &names, const QString &text, bool *found)
{
    const int index = names.indexOf(text);
    if (index < 0)
        return 0;
    *found = true;
    return index;
}

void CManagerPrintDialog::paintAxesInSvg(const QString &path, QStringList names, QList<QColor> colors,
                                         QList<quint16> axisSizes)
{
    QDomDocument document;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
            return;
    }
    const QDomNodeList groups = document.elementsByTagName(QStringLiteral("g"));
    for (int i = 0; i < groups.size(); ++i) {
        QDomElement group = groups.at(i).toElement();
        const QDomElement text = group.firstChildElement(QStringLiteral("text"));
        if (text.isNull())
            continue;
        // The axis title is the channel's whole title; the names hold the
        // first word of each channel's name.
        const QStringList words = text.text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool found = false;
        const int k = indexOfName(names, words.value(0), &found);
        if (!found)
            continue;
        const QColor color = k < colors.size() ? colors.at(k) : QColor();
        QDomElement band = document.createElement(QStringLiteral("rect"));
        band.setAttribute(QStringLiteral("x"), QStringLiteral("0"));
        band.setAttribute(QStringLiteral("y"), QStringLiteral("0"));
        band.setAttribute(QStringLiteral("width"), QStringLiteral("10000"));
        band.setAttribute(QStringLiteral("height"), QString::number(k < axisSizes.size() ? axisSizes.at(k) : 0));
        band.setAttribute(QStringLiteral("fill"), color.name());
        band.setAttribute(QStringLiteral("opacity"), QStringLiteral("0.6"));
        if (!group.insertBefore(band, text).isNull()) {
            names.removeAt(k);
            if (k < colors.size())
                colors.removeAt(k);
            if (k < axisSizes.size())
                axisSizes.removeAt(k);
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << document.toString(1);
}

void CManagerPrintDialog::measureHeader(QPainter *painter)
{
    const QRectF page(0, 0, int(painter->window().width() - 2 * margin * unit()), painter->window().height());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    const QRectF base = painter->boundingRect(page, QStringLiteral("base"), option);
    const QRectF header = painter->boundingRect(page, headerText, option);
    extraHeaderHeight = int(header.height() - base.height());
}

// With the tables on the chart's page, the chart gives up their estimated
// height; when they would leave it too little, they get pages of their own.
// Summed in int: a short type wraps with a few thousand rows.
void CManagerPrintDialog::estimateTables(QPainter *painter, QPrinter *target, SPassLayout &layout) const
{
    if (!dataOnOnePage)
        return;
    const double u = unit();
    const int lineHeight = int(QFontMetricsF(QFont(QStringLiteral("Helvetica"), 8), target).height());
    int estimate = 0;
    int tables = 0;
    auto add = [&](int lines) {
        estimate = int(estimate + double(lines) * lineHeight + 130 * u);
        ++tables;
    };
    if (ui->checkBoxTime->isChecked())
        add(data.timeStartTimes.size() + 1);
    if (ui->checkBoxWorks->isChecked())
        add(data.workNames.size() + 1);
    if (ui->checkBoxEvents->isChecked())
        add(data.eventTimes.size() + 1);
    if (ui->checkBoxAnalysis->isChecked())
        add(4);
    const int space = int(painter->window().height() - 150 * u - extraHeaderHeight);
    if (estimate > space - 1500 * u || differentChannels)
        return;
    // The rows under the chart stop where they stop on a page of tables, 30
    // units above the footer's rule; and each table's title and headings
    // take some 20 units more than the estimate counts. The chart gives up
    // that much more, so that what was estimated to fit does fit.
    layout.tablesHeight = estimate + int((30 + 20 * tables) * u);
    layout.tablesTop = space - layout.tablesHeight + extraHeaderHeight;
}

void CManagerPrintDialog::exportCharts(const QString &folder, SPassLayout &layout)
{
    CMultiAxisPlotRenderer renderer;
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground, true);
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardLegend, true);
    auto render = [&](const QString &path) {
        if (!layout.chartMillimetres.isEmpty())
            renderer.renderDocument(chart->plotWidget(), path, QStringLiteral("svg"), layout.chartMillimetres,
                                    resolution);
        layout.files.append(path);
    };
    if (!differentChannels) {
        chart->prepareCurvesForPrint(selectedChannels, layout.screenWidth, layout.screenHeight, layout.axisSizes,
                                     layout.toLoad);
        render(chartFile(folder, -1));
        return;
    }
    bool firstCall = true;
    for (int i = 0; i < selectedChannels.size(); ++i) {
        if (!selectedChannels.at(i))
            continue;
        chart->prepareAxesForPrint(i, layout.screenWidth, layout.screenHeight, layout.axisSizes,
                                   firstCall ? layout.toLoad : QList<quint16>());
        firstCall = false;
        render(chartFile(folder, i));
    }
}

void CManagerPrintDialog::slotRender(QPrinter *target)
{
    lastPassPages = 0;
    QPainter painter;
    lastPassBegan = painter.begin(target);
    if (!lastPassBegan) {
        OXTCore::CLogger::instance()->writeLog(
            QStringLiteral("CManagerPrintDialog::slotRender() the painter did not begin on the printer"));
        return;
    }
    lastPassPages = 1;
    const double u = unit();
    measureHeader(&painter);
    SPassLayout layout;
    estimateTables(&painter, target, layout);

    const double width = painter.window().width() - 2 * margin * u;
    const double height =
        painter.window().height() - (250 * u + layout.tablesHeight) - gap * u - extraHeaderHeight;
    if (width > 0 && height > 0)
        layout.chartMillimetres = QSizeF(width * 25.4 / resolution, height * 25.4 / resolution);
    layout.screenWidth = int(chart->logicalDpiX() * width / resolution);
    layout.screenHeight = int(chart->logicalDpiY() * height / resolution);

    chart->scaleFontsForPrint(0);
    // Paper takes the light scheme whatever the screen shows: a dark canvas
    // would print as a black page.
    const int screenScheme = chart->chartBackgroundColor();
    if (screenScheme != 0)
        chart->chartAxes().setChartBackgroundColor(0);
    layout.names = chart->visibleChannelsInfo(layout.colors, selectedChannels);
    for (int i = 0; i < selectedChannels.size(); ++i) {
        if (selectedChannels.at(i) && !chart->isChannelDataLoaded(quint16(i)))
            layout.toLoad.append(quint16(i));
    }

    // The exported files live only for the pass, in a folder of our own.
    QTemporaryDir folder;
    if (!folder.isValid())
        OXTCore::CLogger::instance()->writeLog(
            QStringLiteral("CManagerPrintDialog::slotRender() no temporary folder for the chart: %1")
                .arg(folder.errorString()));
    exportCharts(folder.isValid() ? folder.path() : QString(), layout);
    if (ui->radioButtonPaintedAxis->isChecked() && folder.isValid()) {
        for (const QString &file : qAsConst(layout.files))
            paintAxesInSvg(file, layout.names, layout.colors, layout.axisSizes);
    }
    for (const QString &file : qAsConst(layout.files)) {
        if (QFile::exists(file))
            emit signalChartFileWritten(file);
    }
    chart->scaleFontsForPrint(0);
    // Always given back: the export laid the chart's labels out for the page.
    QList<quint16> restoredSizes;
    chart->prepareCurvesForPrint(initialChannels, 0, 0, restoredSizes, QList<quint16>());
    if (screenScheme != 0)
        chart->chartAxes().setChartBackgroundColor(screenScheme);

    int pageNumber = 1;
    int headerHeight = 0;
    bool pageOpen = false;
    if (differentChannels) {
        for (const QString &file : qAsConst(layout.files)) {
            if (pageOpen) {
                target->newPage();
                ++lastPassPages;
            }
            drawChartPage(&painter, target, file, 0, pageNumber, &headerHeight);
            ++pageNumber;
            pageOpen = true;
        }
    } else {
        drawChartPage(&painter, target, layout.files.value(0), layout.tablesHeight, 1, &headerHeight);
        pageNumber = 2;
        pageOpen = true;
    }
    if (dataOnOnePage && !differentChannels && layout.tablesHeight > 0)
        --pageNumber;
    drawTables(&painter, target, layout.tablesTop, &pageNumber, pageOpen);
    painter.end();
}

void CManagerPrintDialog::drawChartPage(QPainter *painter, QPrinter *target, const QString &path, int tablesHeight,
                                        int pageNumber, int *headerHeight)
{
    const double u = unit();
    const int width = int(painter->window().width() - 2 * margin * u);
    drawPageHeader(painter, width, headerHeight);
    painter->translate(0, gap * u + *headerHeight);
    const QRectF rect(0, 0, painter->window().width() - 2 * margin * u,
                      painter->window().height() - (250 * u + tablesHeight) - gap * u - extraHeaderHeight);
    // Drawn straight onto the page: a raster of the chart at the printer's
    // resolution is as large as the page, and the preview keeps every page.
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        QSvgRenderer svg(withoutBlankTexts(hairlinesAtOwnSize(file.readAll())));
        if (svg.isValid()) {
            painter->save();
            painter->setClipRect(rect, Qt::IntersectClip);
            svg.render(painter, rect);
            painter->restore();
        }
    }
    drawPageFooter(painter, target, width, pageNumber, true, 0);
}

} // namespace OXTGui
