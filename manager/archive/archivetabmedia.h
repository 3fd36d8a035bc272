#pragma once

#include <QUuid>

class QFrame;
class QSplitter;
class QVBoxLayout;
class QWidget;

namespace OXTCore {
class COXTMediaInfo;
} // namespace OXTCore

namespace OXTGui {

class CArchiveTabChartArea;
class CMediaPlayerWidget;
struct SArchiveTabWidgetUi;

// What the media part asks of the tab that holds it: the chosen connection,
// the tab's slots for what the player tells, and the tab's layout while the
// player is shown alone.
class IArchiveTabMediaOwner
{
public:
    virtual QUuid currentConnectionGuid() const = 0;
    virtual void listenToMediaPlayer(CMediaPlayerWidget *player) = 0;
    virtual void takeOutMainContent() = 0;
    virtual void putBackMainContent() = 0;

protected:
    ~IArchiveTabMediaOwner() = default;
};

// The archive tab's media player over the chart area and the chart states it
// keeps per device, for the record the chart area shows.
class CArchiveTabMedia
{
public:
    CArchiveTabMedia(IArchiveTabMediaOwner &owner, QWidget &tab, const SArchiveTabWidgetUi &form,
                     const CArchiveTabChartArea &chartArea);
    ~CArchiveTabMedia();
    CArchiveTabMedia(const CArchiveTabMedia &) = delete;
    CArchiveTabMedia &operator=(const CArchiveTabMedia &) = delete;

    // The media player and the persisted chart states.
    void buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool update);
    void showMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, qint16 dayCount);
    void hideMediaPlayer();
    void movePositionMarkers(quint32 seconds);
    void saveChartStates();
    // The player takes the whole tab, or goes back above the grid.
    void setPlayerAlone(bool alone);
    // The player shown alone, if so, goes back above the grid, and the share
    // of the height it has there is kept.
    void leaveFullScreen();
    void keepHeightFactor();

    // The share of the chart area's height the player takes, from 0 to 1.
    double heightFactor() const { return m_heightFactor; }
    void setHeightFactor(double factor) { m_heightFactor = factor; }
    CMediaPlayerWidget *mediaPlayer() const { return m_player; }
    QFrame *mediaFrame() const { return m_frame; }
    QSplitter *mediaSplitter() const { return m_splitter; }
    QVBoxLayout *mediaLayout() const { return m_layout; }

private:
    IArchiveTabMediaOwner &m_owner;
    QWidget &m_tab;
    const SArchiveTabWidgetUi &m_form;
    const CArchiveTabChartArea &m_chartArea;
    CMediaPlayerWidget *m_player = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QFrame *m_frame = nullptr;
    QSplitter *m_splitter = nullptr;
    double m_heightFactor = 0;
};

} // namespace OXTGui
