#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace OXTGui {

// The preview of a background picture: the picture divided by the smallest
// whole d >= 1 that brings both sides within 150 pixels (integer
// divisions). Null for a picture that cannot be read.
QPixmap scaledPreview(const QPixmap &pixmap);
// Shows the file's preview in the label, sized to it; an empty path or an
// unreadable file empties the label. True when a picture is shown.
bool showPreview(QLabel *label, const QString &path);
// The file chosen for a background picture, or an empty text on cancel.
QString browsePicture(QWidget *parent, const QString &caption);

} // namespace OXTGui
