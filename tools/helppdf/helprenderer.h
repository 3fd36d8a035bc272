#pragma once

#include <QString>
#include <QStringList>

// Renders a Markdown manual into a paginated A4 PDF: pictures (paths
// relative to the Markdown file) scaled to the page, a new page before every
// top-level heading, page numbers at the foot. Needs a QGuiApplication.
class CHelpRenderer
{
public:
    QString title;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontPointSize = 10.5;

    // False, with the reasons in errors(), when the source or a picture
    // cannot be read or the PDF cannot be written.
    bool render(const QString &markdownPath, const QString &pdfPath);
    int pageCount() const { return m_pages; }
    QStringList errors() const { return m_errors; }

private:
    int m_pages = 0;
    QStringList m_errors;
};
