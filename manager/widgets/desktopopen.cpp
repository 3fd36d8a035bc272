/*
 * Hands a file to the desktop's program for its type, with a message box for when that fails.
 */
#include "desktopopen.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QObject>
#include <QUrl>

#include "platform/documentviewer.h"

namespace OXTGui {

bool openInDesktopProgram(const QString &path, const QString &mimeType)
{
    // Just a definite Missing stops the attempt; after any other answer openUrl() decides.
    return OXTPlatform::lookUpDefaultViewer(mimeType) != OXTPlatform::EViewerLookup::Missing
           && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void tellSavedFileNotOpened(QWidget *parent, const QString &title, const QString &path)
{
    QMessageBox box(QMessageBox::Information, title,
                    QObject::tr("No program to open the file was found. The file was saved:", "DesktopOpen"),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QDir::toNativeSeparators(path));
    // Returns once the box is closed, so it can live on the stack.
    box.exec();
}

} // namespace OXTGui
