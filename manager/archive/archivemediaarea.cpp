/*
 * Takes the split between media player and chart grid apart in one call: the player's share of the
 * height is measured while frame and splitter still exist, then the player's widgets go and the
 * grid returns to its old layout.
 */
#include "archive/archivemediaarea.h"

#include <QFrame>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "charts/channelschart.h"
#include "video/mediaplayerwidget.h"

namespace OXTGui {

double removeArchiveMediaPlayer(const SArchiveMediaArea &area, const QList<CChannelsChart *> &charts,
                                const SArchiveChartGridPlace &place)
{
    // A frame 300 high in a splitter of 1000 gives 0.3.
    double share = -1.0;
    if (area.frame && area.splitter && area.splitter->height() > 0)
        share = double(area.frame->height()) / double(area.splitter->height());
    for (CChannelsChart *chart : charts)
        chart->setPositionMarkerVisible(false);
    if (area.player) {
        if (area.player->isFullScreenMode())
            area.player->setFullScreenMode(false);
        delete area.player;
        area.player = nullptr;
    }
    // The area holds references, so these resets clear the view's own pointers.
    delete area.layout;
    area.layout = nullptr;
    delete area.frame;
    area.frame = nullptr;
    if (area.splitter) {
        // The grid must leave the splitter first, or it would be deleted as its child. setParent()
        // also hides it, hence the show() below.
        place.grid->setParent(place.parent);
        delete area.splitter;
        area.splitter = nullptr;
        place.layout->addWidget(place.grid, place.stretch);
        if (place.showAtOnce)
            place.grid->show();
    }
    return share;
}

} // namespace OXTGui
