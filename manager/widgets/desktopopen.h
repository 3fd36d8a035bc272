#pragma once

#include <QString>

class QWidget;

namespace OXTGui {

// Opens a file in the desktop's program for its MIME type. The desktop's
// launcher reports success as soon as it starts, even when it then finds no
// program: the desktop is asked first where it can be asked. False when
// nothing opened it.
bool openInDesktopProgram(const QString &path, const QString &mimeType);

// For a file the manager wrote that nothing could open: a box that says so
// and where the file was saved.
void tellSavedFileNotOpened(QWidget *parent, const QString &title, const QString &path);

} // namespace OXTGui
