#pragma once

#include <QUuid>

namespace OXTCore {
class COXTMediaInfo;
} // namespace OXTCore

namespace OXTGui {

class CArchiveTabWidget;

// The archive tab's media player over the chart area and the chart states it
// keeps per device.
class CArchiveTabMedia
{
public:
    explicit CArchiveTabMedia(CArchiveTabWidget &owner)
        : w(owner)
    {
    }

    // The media player and the persisted chart states.
    void buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool update);
    void showMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, qint16 dayCount);
    void hideMediaPlayer();
    void movePositionMarkers(quint32 seconds);
    void saveChartStates();

private:
    CArchiveTabWidget &w;
};

} // namespace OXTGui
