#pragma once

// A report's pages as poppler reads them: every word's box (pdftotext -bbox)
// against the page frame found on the rendered page (pdftoppm), and what
// the rendering complained of on its standard error.

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QStringList>
#include <QtGlobal>
#include <QVector>
#include <QXmlStreamReader>

namespace PdfFrame {

struct SWord
{
    QString text;
    QRectF box; // points, from the page's top left
};

struct SPage
{
    QSizeF size; // points
    QList<SWord> words;
};

inline QList<SPage> pdfWords(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    if (!process.waitForFinished(120000))
        return {};
    QList<SPage> pages;
    QXmlStreamReader xml(process.readAllStandardOutput());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            pages.append({QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()),
                          {}});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const QPointF topLeft(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble());
            const QPointF bottomRight(a.value(QLatin1String("xMax")).toDouble(),
                                      a.value(QLatin1String("yMax")).toDouble());
            pages.last().words.append({xml.readElementText(), QRectF(topLeft, bottomRight)});
        }
    }
    return pages;
}

// Renders every page into folder as page-N.ppm; gives what pdftoppm wrote on
// its standard error (nothing for a well-formed file). Plain pixmaps: a PNG's
// compression, written by pdftoppm and undone by the test, took most of the
// time of a test that renders dozens of reports.
inline QString renderPages(const QString &file, const QString &folder, int dpi, QStringList *images)
{
    QProcess process;
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), file,
                                                QDir(folder).filePath(QStringLiteral("page"))});
    if (!process.waitForFinished(120000))
        return QStringLiteral("pdftoppm did not end");
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("page-*.ppm")}, QDir::Files);
    // page-1 … page-10 (or page-01 …): by the number.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt()
               < b.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
    });
    for (const QString &name : names)
        images->append(dir.filePath(name));
    return errors;
}

// The frame of a rendered page in pixels: the rule under the header, the
// rule over the footer (the lowest line across the page) and, where the
// page has them, the frame's side lines between the two.
struct SFrame
{
    int headerRule = -1;
    int footerRule = -1;
    int left = -1;
    int right = -1;
};

inline bool isInk(QRgb pixel)
{
    return qGray(pixel) < 170;
}

// isInk over a whole page, once: 1 for an ink pixel. The tests are built
// without optimisation, so the pixels are read through plain pointers
// (qGray's weights on the RGB32 bytes, blue first) rather than through a
// call or two a pixel.
inline QByteArray inkMap(const QImage &image)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 pixels read as bytes, blue first");
    const int width = image.width();
    // Uninitialised: every byte is written below, and a QVector would
    // construct each one in a loop of this unoptimised build.
    QByteArray ink(width * image.height(), Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(ink.data());
    for (int y = 0; y < image.height(); ++y) {
        const uchar *p = image.constScanLine(y);
        for (const uchar *end = p + 4 * width; p != end; p += 4)
            *out++ = (p[2] * 11 + p[1] * 16 + p[0] * 5) / 32 < 170;
    }
    return ink;
}

inline SFrame findFrame(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const QByteArray map = inkMap(image);
    const uchar *inkAt = reinterpret_cast<const uchar *>(map.constData());
    const int width = image.width();
    SFrame frame;
    const int x0 = width / 5, x1 = width * 4 / 5;
    for (int y = 0; y < image.height(); ++y) {
        int ink = 0;
        for (const uchar *p = inkAt + y * width + x0, *end = p + (x1 - x0); p != end; ++p)
            ink += *p;
        if (ink >= (x1 - x0) * 95 / 100) {
            if (frame.headerRule < 0)
                frame.headerRule = y;
            frame.footerRule = y;
        }
    }
    if (frame.headerRule < 0 || frame.footerRule - frame.headerRule < 20)
        return frame;
    const int y0 = frame.headerRule + 10, y1 = frame.footerRule - 10;
    // Column counts summed row by row, so that the map is read in order.
    QVector<int> columns(width, 0);
    for (int y = y0; y < y1; ++y) {
        const uchar *p = inkAt + y * width;
        int *count = columns.data();
        for (const int *end = count + width; count != end; ++count, ++p)
            *count += *p;
    }
    for (int x = 0; x < width; ++x) {
        if (columns.at(x) >= (y1 - y0) / 2) {
            if (frame.left < 0)
                frame.left = x;
            frame.right = x;
        }
    }
    if (frame.right - frame.left < width / 2)
        frame.left = frame.right = -1;
    return frame;
}

// The words of a page that stand outside its frame: below the footer rule
// but for the footer's own words, across it, or beside the side lines.
inline QStringList wordsOutsideFrame(const SPage &page, const SFrame &frame, double pixelsPerPoint,
                                     const QStringList &footerWords)
{
    QStringList outside;
    if (frame.footerRule < 0)
        return {QStringLiteral("(no footer rule on the page)")};
    for (const SWord &word : page.words) {
        const double top = word.box.top() * pixelsPerPoint;
        const double bottom = word.box.bottom() * pixelsPerPoint;
        const QString where = QStringLiteral("%1 [%2..%3 of rule %4]").arg(word.text).arg(top).arg(bottom)
                                  .arg(frame.footerRule);
        if (footerWords.contains(word.text) && top >= frame.footerRule) {
            continue;
        } else if (bottom > frame.footerRule) {
            outside << where;
        } else if (frame.left >= 0 && top > frame.headerRule
                   && (word.box.left() * pixelsPerPoint < frame.left || word.box.right() * pixelsPerPoint > frame.right)) {
            outside << where + QStringLiteral(" beside the frame");
        }
    }
    return outside;
}

} // namespace PdfFrame
