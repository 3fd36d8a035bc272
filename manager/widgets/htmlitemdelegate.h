#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QPair>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace OXTGui {

// A document for a cell's HTML whose pictures come from one cache of the
// process (GUI thread only): a plain QTextDocument reads and decodes each
// picture of the resources again for every cell it lays out or paints,
// half the time of drawing a page of the devices tab.
class CHtmlCellDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// Cells of the devices tree whose text is an HTML fragment, shaded and lined
// as the plain cells are. alignment 1 puts the text at the cell's top-left,
// 4 centres it both ways (the delegate's own codes, not Qt::Alignment).
class CHTMLItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum EAlignment { AlignTopLeft = 1, AlignCentred = 4 };

    explicit CHTMLItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    int alignment = AlignTopLeft;

    // Documents laid out for the delegate's cells since it was made: to
    // paint one and to tell its size.
    int documentsLaidOut() const { return m_documentsLaidOut; }

private:
    // Where the document goes in the cell: the translation and the clip size.
    void placeDocument(const QTextDocument &document, const QRect &rect, QPoint &offset, QSize &clip) const;
    // The document a cell of that HTML paints, laid out once and kept for
    // the next paint of any cell of the same text: a page of the devices
    // tab is a hundred rich cells, most of them alike (icons, archive bars),
    // and each repaint laid every one out again.
    QTextDocument &paintedDocument(const QString &html) const;
    // Both caches hold layouts in the application's font; another font
    // starts them afresh.
    void followApplicationFont() const;

    mutable int m_channelsRowHeight = -1;
    // The laid-out size of each text at each width: a jump across a long
    // list asks the height of every row in between, most of them alike, and
    // the same rows are asked again at the next jump or repaint.
    mutable QHash<QPair<QString, int>, QSize> m_sizes;
    mutable QCache<QString, CHtmlCellDocument> m_documents;
    mutable QFont m_font;
    mutable int m_documentsLaidOut = 0;
};

} // namespace OXTGui
