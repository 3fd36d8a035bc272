#include "htmlitemdelegate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDebug>
#include <QPainter>
#include <QImage>

#include "alignmentitemdelegate.h"
#include "boundedtext.h"
#include "channelsitemdelegate.h"

namespace OXTGui {

namespace {

constexpr int kMaxKnownSizes = 200000;
// Several pages of distinct cells.
constexpr int kMaxPaintedDocuments = 512;
// The cells show a few dozen icons; a bound all the same.
constexpr int kMaxCachedPictures = 512;

} // namespace

QVariant CHtmlCellDocument::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource)
        return QTextDocument::loadResource(type, name);
    static QHash<QUrl, QVariant> pictures;
    const auto known = pictures.constFind(name);
    if (known != pictures.constEnd())
        return *known;
    QVariant picture = QTextDocument::loadResource(type, name);
    if (picture.isNull()) {
        // The resources' pictures ("qrc:" once the document has read ":/..."),
        // which QTextDocument leaves to the image handler's own loading.
        const QString path = name.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + name.path()
                                                                   : name.toLocalFile();
        // Kept as an image: one may outlive the application object. A
        // picture that is not there is drawn as the image handler draws it,
        // its stand-in, without looking for it again at every cell.
        QImage image;
        if (path.isEmpty() || !image.load(path))
            image.load(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (!image.isNull())
            picture = image;
    }
    if (!picture.isNull() && pictures.size() < kMaxCachedPictures)
        pictures.insert(name, picture);
    return picture;
}

CHTMLItemDelegate::CHTMLItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_documents(kMaxPaintedDocuments)
    , m_font(QGuiApplication::font())
{
}

void CHTMLItemDelegate::followApplicationFont() const
{
    const QFont font = QGuiApplication::font();
    if (font == m_font)
        return;
    m_font = font;
    m_sizes.clear();
    m_documents.clear();
}

QTextDocument &CHTMLItemDelegate::paintedDocument(const QString &html) const
{
    if (CHtmlCellDocument *known = m_documents.object(html))
        return *known;
    auto *document = new CHtmlCellDocument;
    document->setHtml(html);
    // Laid out now, as a first paint would.
    document->documentLayout();
    document->size();
    ++m_documentsLaidOut;
    m_documents.insert(html, document);
    return *document;
}

void CHTMLItemDelegate::placeDocument(const QTextDocument &document, const QRect &rect, QPoint &offset,
                                      QSize &clip) const
{
    offset = QPoint();
    clip = QSize();
    if (alignment == AlignTopLeft) {
        offset = rect.topLeft();
        clip = rect.size();
    } else if (alignment == AlignCentred) {
        const qreal idealWidth = document.idealWidth();
        const qreal height = document.size().height();
        int dx = 0;
        int dy = 0;
        int clipWidth = rect.width();
        int clipHeight = rect.height();
        if (rect.width() >= idealWidth) {
            dx = int((rect.width() - idealWidth) * 0.5);
            clipWidth = int(idealWidth);
        }
        if (rect.height() >= height) {
            dy = int((rect.height() - height) * 0.5);
            clipHeight = int(height);
        }
        offset = rect.topLeft() + QPoint(dx, dy);
        clip = QSize(clipWidth, clipHeight);
    } else {
        qDebug() << "Bad aligment";
    }
}

void CHTMLItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    bool showChannelsRow = false;
    bool shaded = false;
    if (readRowKind(index, showChannelsRow, shaded) != ERowKind::DeviceRow) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    followApplicationFont();
    QTextDocument &document = paintedDocument(boundedHtml(item.text));
    item.text.clear();

    paintDeviceRowDecoration(painter, option.rect, shaded, showChannelsRow);
    QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    QPoint offset;
    QSize clip;
    placeDocument(document, item.rect, offset, clip);
    painter->save();
    painter->translate(offset);
    document.drawContents(painter, QRectF(0, 0, clip.width(), clip.height()));
    painter->restore();
}

QSize CHTMLItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int height = channelsRowHeight(parent(), m_channelsRowHeight);
    if (height < 0)
        return QStyledItemDelegate::sizeHint(option, index);
    if (isChannelsRow(index))
        return QSize(option.rect.width(), height);
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    followApplicationFont();
    const QPair<QString, int> key(boundedHtml(item.text), item.rect.width());
    const auto known = m_sizes.constFind(key);
    if (known != m_sizes.constEnd())
        return *known;
    QSize size;
    if (item.rect.width() < 0) {
        // Asked by the view for a row's height: the cell is laid out as a
        // paint lays it out, and the paint of a row just measured lays
        // out nothing again.
        const QTextDocument &document = paintedDocument(key.first);
        size = QSize(int(document.idealWidth()), int(document.size().height()));
    } else {
        CHtmlCellDocument document;
        document.setHtml(key.first);
        document.setTextWidth(item.rect.width());
        ++m_documentsLaidOut;
        size = QSize(int(document.idealWidth()), int(document.size().height()));
    }
    // Bounded: a long-lived tab whose texts keep changing starts afresh.
    if (m_sizes.size() >= kMaxKnownSizes)
        m_sizes.clear();
    m_sizes.insert(key, size);
    return size;
}

} // namespace OXTGui
