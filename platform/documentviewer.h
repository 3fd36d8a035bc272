#pragma once

#include <QString>

namespace OXTPlatform {

// Whether the desktop has a program to open files of a MIME type: opening a
// file through the desktop's launcher reports success as soon as the
// launcher starts, even when the launcher then finds nothing to open it with.
enum class EViewerLookup {
    Found,   // a default application whose desktop file and program are there
    Missing, // the desktop names none, or one that is not installed
    Unknown, // no way to ask (no xdg-mime): only opening the file will tell
};

EViewerLookup lookUpDefaultViewer(const QString &mimeType);

} // namespace OXTPlatform
