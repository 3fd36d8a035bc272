#pragma once

#include <QList>

class QFrame;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class QWidget;

namespace OXTGui {

class CChannelsChart;
class CMediaPlayerWidget;

// The media player's place above an archive chart grid, as the archive window
// and the archive tab both keep it: the player in a frame that a splitter sets
// above the grid.
struct SArchiveMediaArea
{
    QFrame *&frame;
    QSplitter *&splitter;
    QVBoxLayout *&layout;
    CMediaPlayerWidget *&player;
};

// Where the grid goes back to when the player leaves.
struct SArchiveChartGridPlace
{
    QScrollArea *grid;
    QWidget *parent;
    QVBoxLayout *layout;
    int stretch;
    // Shown at once rather than when the layout next gets to it.
    bool showAtOnce;
};

// Takes the player away (out of full screen first), hides the charts' position
// markers and puts the grid back in its place. Returns the share of the height
// the player had, or a negative number when there was no splitter to measure.
double removeArchiveMediaPlayer(const SArchiveMediaArea &area, const QList<CChannelsChart *> &charts,
                                const SArchiveChartGridPlace &place);

} // namespace OXTGui
