#pragma once

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>

namespace OXTGui {

// The four device pictures (large and small) and the default picture of each
// device type. A device's chosen picture is an index into these lists.
class CDeviceIconsSingleton
{
public:
    // Built on first use (GUI thread, no lock).
    static CDeviceIconsSingleton *instance();
    static void destroy();

    // The default icon index of a device type, or -1 when it has none.
    int iconIndex(int deviceType) const;
    // The small picture's resource path, or an empty text out of range.
    QString smallIconPath(int iconIndex) const;

    // The pixmaps are loaded only in a program with a GUI application; without
    // one (a headless test or tool) the pixmap lists stay empty.
    const QList<QPixmap> &largePixmaps() const { return m_largePixmaps; }
    const QList<QString> &largePixmapPaths() const { return m_largePixmapPaths; }
    const QList<QPixmap> &smallPixmaps() const { return m_smallPixmaps; }
    const QList<QString> &smallPixmapPaths() const { return m_smallPixmapPaths; }

    // A device's cell draws its small picture this high.
    static constexpr int SmallIconCellHeight = 45;
    // The width the device cell gives its picture: the widest small picture
    // at that height, 4 pixels either side, so that every row's texts start
    // at the same place and no row keeps room its picture does not take;
    // 59 where no picture is loaded.
    int smallIconCellWidth() const;

private:
    CDeviceIconsSingleton();
    void loadPixmaps();

    QList<QPixmap> m_largePixmaps;
    QList<QString> m_largePixmapPaths;
    QList<QPixmap> m_smallPixmaps;
    QList<QString> m_smallPixmapPaths;
    QMap<int, int> m_deviceTypeIconIndices;

    static CDeviceIconsSingleton *s_instance;
};

} // namespace OXTGui
