/*
 * Lets the operator pick a picture file and shows it shrunk in a label. A null pixmap carries
 * failure from loading through scaling to the label.
 */
#include "mappreview.h"

#include <QFileDialog>
#include <QLabel>
#include <QObject>

namespace OXTGui {

namespace {
constexpr int PreviewSide = 150;
}

QPixmap scaledPreview(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return QPixmap();
    const int width = pixmap.width();
    const int height = pixmap.height();
    int d = 1;
    // Both sides share one divisor, which roughly keeps the proportions: 400 x 200 fails at d = 2
    // (200 wide) and becomes 133 x 66 at d = 3.
    while (width / d > PreviewSide || height / d > PreviewSide)
        ++d;
    return pixmap.scaled(width / d, height / d, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool showPreview(QLabel *label, const QString &path)
{
    const QPixmap preview = path.isEmpty() ? QPixmap() : scaledPreview(QPixmap(path));
    if (preview.isNull()) {
        label->setPixmap(QPixmap());
        return false;
    }
    label->setFixedSize(preview.size());
    label->setPixmap(preview);
    return true;
}

QString browsePicture(QWidget *parent, const QString &caption)
{
    return QFileDialog::getOpenFileName(
        parent, caption, QString(),
        QObject::tr("Pixmap", "GraphicsWidgetConstants") + QStringLiteral("(*.png *.jpg *.bmp)"));
}

} // namespace OXTGui
