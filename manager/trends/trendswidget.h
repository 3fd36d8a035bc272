#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"
#include "trends/trendsourceselection.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace OXTGui {

struct SChannelCurveData;

// The form "WidgetTrends": the header row (source selection, then the
// settings button and the speed slider) above the chart's place.
struct SWidgetTrendsForm : SSourceSelectionRow
{
    QWidget *widgetTrendsChart = nullptr;
    QVBoxLayout *verticalLayoutTrendsChart = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};

// One live-trend cell: a choice of connection, type of information and
// device above a live CChannelsChart of that device. The cell does not poll:
// its container watches the chosen device and feeds the chart through the
// forwarding operations below. Every change of the choice gives a new chart,
// which keeps the legend and orientation of the one before; a chart whose
// only connection is lost is kept aside and comes back with it.
class CTrendsWidget : public CTrendSourceSelection
{
    Q_OBJECT

public:
    // ownerKind 3: the trends tab and the group trends window; 4: the
    // single-device trends window, which hides the header row.
    explicit CTrendsWidget(int ownerKind, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CTrendsWidget() override;

    int ownerKind() const { return m_ownerKind; }
    const SWidgetTrendsForm &form() const { return *m_ui; }
    CChannelsChart *chart() const { return m_chart; }
    CChannelsChart *stashedChart() const { return m_stashedChart; }
    ManagerSettingsArchive *lastSettingsDialog() const { return m_lastDialog; }

    bool selectTrend(const QUuid &connectionGuid, int codeType, const QUuid &deviceGuid, bool recreateChart);
    bool hasSavedTrend() const;
    // The choice kept while the only connection is away; null and 0 when none.
    QUuid savedTrendConnectionGuid() const { return savedConnectionGuid; }
    int savedTrendCodeType() const { return savedCodeType; }
    QUuid savedTrendDeviceGuid() const { return savedDeviceGuid; }

    // Forwarded to the chart; the defaults without one.
    void addChannel(SChannelCurveData *data);
    void insertChannel(int index, SChannelCurveData *data);
    bool containsChannel(const QString &title) const;
    SChannelCurveData *channelData(const QString &title) const;
    SChannelCurveData *channelDataAt(int index) const;
    int channelsCount() const;
    QStringList channelTitles() const;
    void getChannelsLegendInfo(QStringList &texts, QList<QColor> &colours, QList<bool> &visible) const;
    TMapChartSettings getChartSettings() const;
    bool legendVisible() const;
    int legendLocation() const;
    int orientation() const;
    bool standardValueAxisSize() const;
    bool isFullScreenMode() const;
    QDateTime beginTime() const;
    QDateTime endTime() const;
    QDateTime currentTime() const;
    QDateTime firstTime() const;
    void setLegendVisible(bool visible);
    void setLegendLocation(int location);
    void setOrientation(int orientation);
    void setTimeInterval(const QDateTime &from, const QDateTime &to);
    void setCurrentTime(const QDateTime &time);
    void setFirstTime(const QDateTime &time);
    void setFullScreenMode(bool on);
    void setPickerMarkerPosition(const QDateTime &time);
    void setPickerMarkerVisible(bool visible);
    void setStandardValueAxisSize(bool standard);
    void setTimeAxisVisible(bool visible);
    void refreshCurves(int shiftMs, bool rescale);
    int valueAxesWidth() const;

    // Hands the settings to the cell's own chart.
    void applyChartSettings(QList<bool> visible, TMapChartSettings settings);

signals:
    void signalChartChangedCurrentPickerPosition(QDateTime);
    void signalChartChangedCurrentPickerActivity(bool);
    void signalChangedVisibleChannel(QString, bool);
    void signalChartFullScreenModeChanged(bool);
    void signalSettingsChannelChart(QList<bool> listChannelsVisible, OXTGui::TMapChartSettings chartSettings);
    void signalApplySettingsToAllCharts(QList<bool> listChannelsVisible, OXTGui::TMapChartSettings chartSettings);

public slots:
    void slotChangedOrientation(Qt::Orientation chartOrientation);
    void slotChangedStandardValueAxisSize(bool standardValueAxisSize);
    void slotClickedSettings() override;
    void slotSettingsChannelChart(QList<bool> listChannelsVisible, OXTGui::TMapChartSettings chartSettings,
                                  bool applyToAll);
    void slotShowChannel(QString brigadeName, QString connectionName);
    void slotCreateTrendChannelChartTimeout();
    void slotConnectionSystemInitialized(QUuid connectionGuid) override;
    void slotConnectionSystemDeinitialized(QUuid connectionGuid) override;

protected:
    void selectionChanged(ESelectionChange change) override;

private:
    void createTrendChart(bool deferred);
    void announceTrend(bool deferred);
    void emitAnnouncement();
    void stashTrendChart();
    void connectChartRelays(CChannelsChart *chart);
    void disconnectChartRelays();
    bool keepsChartOverLoss() const { return m_ownerKind == 3 || m_ownerKind == 4; }

    SWidgetTrendsForm *m_ui = nullptr;
    int m_ownerKind = 3;
    CChannelsChart *m_chart = nullptr;
    CChannelsChart *m_stashedChart = nullptr;
    QList<QMetaObject::Connection> m_chartRelays;
    bool m_announcePending = false;
    bool m_skipPendingAnnounce = false;
    QPointer<ManagerSettingsArchive> m_lastDialog;
};

} // namespace OXTGui
