// The media player's slots: its position moves the charts' marker, its full
// screen takes the window, and the camera combo picks the files it plays.
#include "formarchive.h"

namespace OXTGui {

void CFormArchive::slotMediaPlayerWidgetPositionMoved(uint position)
{
    archiveDisplay->moveChartsPositionMarker(position);
}

void CFormArchive::slotMediaPlayerWidgetPositionChanged(uint position)
{
    archiveDisplay->moveChartsPositionMarker(position);
}

void CFormArchive::slotMediaPlayerFullScreenModeChanged(bool fullScreenMode)
{
    // The connection form sits inside the codes-tree side, so it leaves and
    // returns with the content.
    archiveDisplay->setPlayerFullScreen(fullScreenMode, chartGrid.mainContent());
}

void CFormArchive::slotComboBoxCameraNumberTextChanged(const QString &text)
{
    archiveDisplay->showCameraFiles(text);
}

} // namespace OXTGui
