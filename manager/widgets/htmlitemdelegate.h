#pragma once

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

private:
    // Where the document goes in the cell: the translation and the clip size.
    void placeDocument(const QTextDocument &document, const QRect &rect, QPoint &offset, QSize &clip) const;

    mutable int m_channelsRowHeight = -1;
    // The laid-out size of each text at each width: a jump across a long
    // list asks the height of every row in between, most of them alike, and
    // the same rows are asked again at the next jump or repaint.
    mutable QHash<QPair<QString, int>, QSize> m_sizes;
};

} // namespace OXTGui
