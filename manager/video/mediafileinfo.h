#pragma once

#include <QList>
#include <QString>

namespace OXTGui {

// One video file of a shown archive interval, as the archive windows list
// them for the player.
struct SMediaFileInfo
{
    // Absolute local path: <APPDATA>/R-7092/MediaArchive/<serial hex>/<camera>/<file name>.
    QString filePath;
    // Seconds from midnight of the first shown day to the start of the file.
    qint64 start = 0;
    // Nominal length in seconds, as the file name gives it.
    int length = 0;
    // Length in seconds the player measured once it loaded the file; -1 until then.
    qint64 duration = -1;
    quint8 cameraNumber = 0;

    // The measured length once there is one, else the nominal one.
    qint64 effectiveLength() const { return duration > 0 ? duration : qint64(length); }
    bool covers(qint64 second) const { return start <= second && second < start + effectiveLength(); }
};

using SMediaFileInfoList = QList<SMediaFileInfo>;

} // namespace OXTGui
