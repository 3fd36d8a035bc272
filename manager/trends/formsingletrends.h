#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QUuid>

#include "charts/chartsettingsdialogs.h"
#include "state/fullchanneladdressfortrends.h"
#include "widgets/managerdialog.h"

class QFrame;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace OXTGui {

class CManagerSettingsSingleTrends;
class COXTFrontDisplayChartState;
class COXTFrontDisplaySingleTrendsChartStateHolder;
class CTableSizeSelector;
class CTrendWatchRegistry;
class CTrendsHeader;
class CTrendsWidget;
struct STrendConnectionWatch;

// The form "DialogSingleTrends": the header's row above the scrolling
// charts area that holds the sectors' splitters.
struct SDialogSingleTrendsForm
{
    QVBoxLayout *verticalLayout = nullptr;
    QVBoxLayout *verticalLayoutMain = nullptr;
    QHBoxLayout *horizontalLayoutNote = nullptr;
    QScrollArea *scrollAreaTrends = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QVBoxLayout *verticalLayoutSplitter = nullptr;

    void setupUi(QDialog *form);
};

// The live trends of one device: a trends header selects the connection, the
// type of information, the device and the update period; below it one to
// six sectors, each a trend cell without its own selection, show that
// device's channels, all fed by one watch. The sectors stand side by side
// (each chart drawn with time going down) or stacked (time going right); the
// rotate button switches. The number of sectors, their proportions, the
// period and each sector's chart look are kept per device in the
// connection's front system; the last device in "FormsSettings/FormSingleTrends".
//
// Opened by the main window without a parent and without blocking:
//     auto *window = new CFormSingleTrends(nullptr, flags, address); window->show();
// where an empty address restores the last device and a channel's address
// shows just that channel in one sector; setDevice does the same later.
class CFormSingleTrends : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    static constexpr qint64 KeptWindowMs = 7200000;

    enum ELayoutState {
        Created = 0,
        Idle = 1,
        Resizing = 2,
        Rebuilding = 3,
        Detaching = 4,
        Detached = 5,
        Reattaching = 6,
        OpeningChannel = 7,
    };

    CFormSingleTrends(QWidget *parent, Qt::WindowFlags flags,
                      const SFullChannelAddressForTrends &address = SFullChannelAddressForTrends());
    ~CFormSingleTrends() override;

    static bool isEmptyAddress(const SFullChannelAddressForTrends &address);

    // Shows that one channel of that device in a single sector; only while
    // the window is settled.
    void setDevice(const SFullChannelAddressForTrends &address);

    QString formName() const override;

    // The parts, for the main window and for tests.
    CTrendsHeader *header() const { return m_header; }
    QPushButton *rotateButton() const { return m_rotateButton; }
    CTableSizeSelector *tableSizeSelector() const { return m_tableSizeSelector; }
    QFrame *tableSizeFrame() const { return m_tableSizeFrame; }
    int sectorsDirection() const { return m_sectorsDirection; }
    const QList<CTrendsWidget *> &trendWidgets() const { return m_trendWidgets; }
    QSplitter *mainSplitter() const { return m_mainSplitter; }
    const QList<QSplitter *> &rowSplitters() const { return m_rowSplitters; }
    CManagerSettingsSingleTrends *settingsDialog() const { return m_settingsDialog; }
    ELayoutState layoutState() const { return m_layoutState; }
    CTrendWatchRegistry *registry() const { return m_registry; }
    const QMap<QUuid, STrendConnectionWatch *> &trendWatches() const;
    QWidget *chartsArea() const { return m_ui.scrollAreaWidgetContents; }
    const SDialogSingleTrendsForm &form() const { return m_ui; }

public slots:
    void slotTrendsTableSizeSelectorCurrentSizeChanged(quint8 newWidth, quint8 newHeight, quint8 oldWidth,
                                                       quint8 oldHeight);
    void slotRotateChartsAndGrid();
    void slotShotAfterSelectorSizeChanged();
    void slotTrendsHorizontalSplitterMoved(int pos, int index);
    void slotApplyCurrentDeviceFrontDisplayStateHolder(QUuid newConnectionGuid, QUuid newDeviceGuid,
                                                       QUuid oldConnectionGuid, QUuid oldDeviceGuid);
    void slotTrendsWidgetTimeoutChanged(uint timeout);
    void slotTrendsWidgetChartFullScreenModeChanged(bool fullScreenMode);
    void slotOpenSettings();
    void slotChangedVisibleChannel(QString title, bool visible);
    void slotApplySettingsToAllCharts(QList<QList<bool>> listListVisible, OXTGui::TMapChartSettings chartSettings);
    void slotApplySettingsToChartsFromTrendsWidget(QList<bool> listListVisible,
                                                   OXTGui::TMapChartSettings chartSettings);
    void slotLoadSettings() override;
    void slotFinished() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The device's kept state, looked up anew at each use: the front system
    // goes when its conversation ends. Null when the connection is not
    // connected or the device has no record.
    COXTFrontDisplaySingleTrendsChartStateHolder *stateHolder(bool useHeader, QUuid connectionGuid = QUuid(),
                                                              QUuid deviceGuid = QUuid()) const;
    void applyHeaderDevice();
    void saveLayoutState(bool useHeader);
    void leaveFullScreen();
    void updateTimeAxes();
    void alignValueAxes();
    // The sector layout's steps: the rows emptied, the sectors made or
    // dropped (or re-attached), the rows filled with their proportions.
    void takeRowsApart();
    void adjustSectors(int total, const COXTFrontDisplaySingleTrendsChartStateHolder *holder);
    void buildRows(int rows, int perRow, const COXTFrontDisplaySingleTrendsChartStateHolder *holder);
    CTrendsWidget *createSector();
    void deleteSector(CTrendsWidget *sector);
    void connectSelector(bool on);
    void connectHeaderTimeout(bool on);
    void connectSplitters(bool on);
    int chartsPerRow() const;

    // The sector's curves: copied from a sector already showing the device,
    // else read from the mirror; chartState null makes a new one.
    void buildTrendCurves(CTrendsWidget *chart, COXTFrontDisplayChartState *chartState);
    void watchTrend(CTrendsWidget *chart);

    SDialogSingleTrendsForm m_ui;
    CTrendsHeader *m_header = nullptr;
    QPushButton *m_rotateButton = nullptr;
    CTableSizeSelector *m_tableSizeSelector = nullptr;
    QFrame *m_tableSizeFrame = nullptr;
    int m_sectorsDirection = 2;
    QList<CTrendsWidget *> m_trendWidgets;
    CTrendWatchRegistry *m_registry = nullptr;
    QSplitter *m_mainSplitter = nullptr;
    QList<QSplitter *> m_rowSplitters;
    QList<int> m_savedRowSizes;
    CManagerSettingsSingleTrends *m_settingsDialog = nullptr;
    ELayoutState m_layoutState = Created;
    bool m_hiddenSinceShow = false;
};

} // namespace OXTGui
