/*
 * Turns Markdown text into PDF pages by way of a QTextDocument laid out for the PDF writer's
 * resolution. The text is parsed first; then the headings get their spacing and page breaks and
 * the pictures their sizes, both of which decide where pages end. Only after that are the pages
 * counted and painted, each as a window onto one tall document, with its number in a strip kept
 * free below the text. Failures are collected as messages, and a picture that cannot be read stops
 * the work before painting begins.
 */
#include "helprenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

namespace {

// Screenshots are taken at 96 pixels an inch; a picture keeps that size
// unless the page is narrower (or lower).
constexpr double ScreenDpi = 96.0;

// The limits are in device pixels of the PDF writer, not in the 96 an inch of the pictures;
// deviceDpi converts between the two.
struct SPictureFit
{
    double maxWidth;
    double maxHeight;
    double deviceDpi;
};

void formatHeadings(QTextDocument &document)
{
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        // Level 0 marks a block that is not a heading.
        if (level == 0)
            continue;
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        // Every chapter on a page of its own.
        if (level == 1 && !first)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        format.setTopMargin(level == 1 ? 0 : 14);
        format.setBottomMargin(6);
        cursor.setBlockFormat(format);
        // Cleared by a heading of any level, so only a chapter title that is the first heading
        // stays on the current page. A level 1 heading after an opening level 2 starts a new page.
        first = false;
    }
}

// Loads every picture, hands it to the document and sizes it to the page;
// the paragraph that holds it is centred.
bool fitPictures(QTextDocument &document, const QDir &folder, const SPictureFit &fit, QStringList &errors)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QString path = folder.filePath(format.name());
            const QImage image(path);
            if (image.isNull()) {
                errors << QStringLiteral("cannot read the picture %1").arg(path);
                // Goes on to the next picture, so that one run reports all the unreadable ones.
                continue;
            }
            // Registered under the name used in the text, because the layout asks for the image by
            // that name.
            document.addResource(QTextDocument::ImageResource, QUrl(format.name()), image);
            // The layout takes an image's size in pixels of 96 an inch and scales it to the device.
            const double toScreen = ScreenDpi / fit.deviceDpi;
            // The outer limit of 1.0 means a picture is never enlarged. On this A4 page at 300 dpi
            // the width is about 2055 pixels, times 96 / 300 about 657; a picture 1314 pixels wide
            // gets a scale of about 0.5 and one 400 wide keeps its size.
            const double scale = qMin(1.0, qMin(fit.maxWidth * toScreen / image.width(),
                                                 fit.maxHeight * toScreen / image.height()));
            format.setWidth(image.width() * scale);
            format.setHeight(image.height() * scale);
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
            QTextBlockFormat paragraph = block.blockFormat();
            paragraph.setAlignment(Qt::AlignHCenter);
            cursor.setBlockFormat(paragraph);
        }
    }
    return errors.isEmpty();
}

} // namespace

bool CHelpRenderer::render(const QString &markdownPath, const QString &pdfPath)
{
    m_errors.clear();
    m_pages = 0;
    QFile source(markdownPath);
    if (!source.open(QIODevice::ReadOnly)) {
        m_errors << QStringLiteral("cannot read %1: %2").arg(markdownPath, source.errorString());
        return false;
    }
    const QString markdown = QString::fromUtf8(source.readAll());
    QDir().mkpath(QFileInfo(pdfPath).absolutePath());

    QPdfWriter writer(pdfPath);
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("OXT"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 16, 16, 12),
                                     QPageLayout::Millimeter));
    const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
    const double footer = writer.resolution() * 10.0 / 25.4; // 10 mm for the page number
    // The text area ends 10 mm, about 118 pixels, above the bottom margin; the page number is
    // drawn in that strip.
    const QSizeF page(area.width(), area.height() - footer);

    QTextDocument document;
    // Set before the layout is used, so that fonts are measured at the writer's 300 dpi and not at
    // the screen's.
    document.documentLayout()->setPaintDevice(&writer);
    QFont font(fontFamily);
    font.setPointSizeF(fontPointSize);
    document.setDefaultFont(font);
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    document.setPageSize(page);
    formatHeadings(document);
    if (!fitPictures(document, QFileInfo(markdownPath).absoluteDir(),
                     {page.width(), page.height() * 0.85, double(writer.resolution())}, m_errors))
        return false;

    QPainter painter;
    if (!painter.begin(&writer)) {
        m_errors << QStringLiteral("cannot write %1").arg(pdfPath);
        return false;
    }
    QFont numberFont(fontFamily);
    numberFont.setPointSizeF(fontPointSize - 1.5);
    m_pages = document.pageCount();
    for (int i = 0; i < m_pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        // Page i begins at i times the page height in the document. Shifting the painter up by
        // that much brings it to the top of the sheet; restore() undoes the shift before the
        // number is drawn.
        painter.translate(0, -i * page.height());
        document.drawContents(&painter, QRectF(0, i * page.height(), page.width(), page.height()));
        painter.restore();
        painter.setFont(numberFont);
        painter.drawText(QRectF(0, page.height(), page.width(), footer), Qt::AlignHCenter | Qt::AlignBottom,
                         QString::number(i + 1));
    }
    return painter.end();
}
