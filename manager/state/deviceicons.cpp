/*
 * Keeps one shared table of device pictures and maps a device type to a position in it. The
 * constructor fills the paths and indices, then loads the pixmaps if a GUI application exists, so
 * that object has to be created before the first instance() call for pictures to appear.
 */
#include "deviceicons.h"

#include <QGuiApplication>

#include "model/device.h"

namespace OXTGui {

using namespace OXTCore;

CDeviceIconsSingleton *CDeviceIconsSingleton::s_instance = nullptr;

// Both path lists have the same order, since one index selects the large and the small picture.
// The type map holds positions in them, 0 to 3, so reordering the paths means changing the map.
CDeviceIconsSingleton::CDeviceIconsSingleton()
    : m_largePixmapPaths({QStringLiteral(":/OXTManager/Images/Devices/07-16.png"),
                        QStringLiteral(":/OXTManager/Images/Devices/07-12.png"),
                        QStringLiteral(":/OXTManager/Images/Devices/14.png"),
                        QStringLiteral(":/OXTManager/Images/Devices/reg.png")})
    , m_smallPixmapPaths({QStringLiteral(":/OXTManager/Images/Devices/07-16_small.png"),
                        QStringLiteral(":/OXTManager/Images/Devices/07-12_small.png"),
                        QStringLiteral(":/OXTManager/Images/Devices/14_small.png"),
                        QStringLiteral(":/OXTManager/Images/Devices/reg_small.png")})
    , m_deviceTypeIconIndices({{DeviceTypeKvt80Model7, 0},
                             {DeviceTypeKvt80Model14, 2},
                             {DeviceTypePortableMemoryUnit, 0},
                             {DeviceTypeVideoreg10, 3},
                             {DeviceTypeVideoreg11, 3}})
{
    loadPixmaps();
}

void CDeviceIconsSingleton::loadPixmaps()
{
    // A pixmap needs the GUI application's platform; the connection code also
    // runs in headless programs, where only the indices are wanted.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // A picture that fails to load is still appended, as a null pixmap, which keeps the positions
    // equal to those of the paths.
    for (const QString &path : qAsConst(m_largePixmapPaths))
        m_largePixmaps.append(QPixmap(path));
    for (const QString &path : qAsConst(m_smallPixmapPaths))
        m_smallPixmaps.append(QPixmap(path));
}

CDeviceIconsSingleton *CDeviceIconsSingleton::instance()
{
    if (!s_instance)
        s_instance = new CDeviceIconsSingleton;
    return s_instance;
}

void CDeviceIconsSingleton::destroy()
{
    // References to the lists handed out earlier end here; clearing the pointer lets the next
    // instance() build a new table.
    delete s_instance;
    s_instance = nullptr;
}

int CDeviceIconsSingleton::iconIndex(int deviceType) const
{
    return m_deviceTypeIconIndices.value(deviceType, -1);
}

int CDeviceIconsSingleton::smallIconCellWidth() const
{
    constexpr int kPadding = 4;
    int widest = 0;
    // Widths are rounded up: a 50 x 60 picture scaled to height 45 needs 37.5, so 38, and 46 with
    // padding. Null pixmaps have height 0 and are skipped, which avoids dividing by zero.
    for (const QPixmap &pixmap : m_smallPixmaps) {
        if (pixmap.height() > 0)
            widest = qMax(widest, (pixmap.width() * SmallIconCellHeight + pixmap.height() - 1) / pixmap.height());
    }
    return widest > 0 ? widest + 2 * kPadding : 59;
}

QString CDeviceIconsSingleton::smallIconPath(int iconIndex) const
{
    if (iconIndex < 0 || iconIndex >= m_smallPixmapPaths.size())
        return QString();
    return m_smallPixmapPaths.at(iconIndex);
}

} // namespace OXTGui
