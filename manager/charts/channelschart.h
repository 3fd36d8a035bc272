#pragma once

#include "charts/axisid.h"
#include "charts/channelschartaxes.h"
#include "charts/channelschartcommon.h"
#include "charts/channelschartcurves.h"
#include "charts/channelschartmarkers.h"
#include "charts/channelschartsettings.h"
#include "charts/channelsdisplaysettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QVariant>
#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QwtLegend;
class QwtPlotGrid;
class QwtPlotMarker;
class QwtScaleDiv;

namespace OXTGui {

class CChannelCurve;
class CChannelMainPlotZoomer;
class CChannelPlotCanvasEventFilter;
class CChannelPlotMarker;
class CChannelPlotPanner;
class CChannelPlotPicker;
class CChannelPlotZoomer;
class CCustomPlotMarker;
class CMultiAxisPlot;
class CScaleEventFilter;
struct SChannelCurveData;

// The chart-wide display settings by number: 0 legend shown, 1 legend
// position, 2 full screen, 3 orientation, 4 marker text orientation,
// 5 marker text alignment, 6 standard value axes, 7 font size, 8 background,
// 9 live window minutes.
using TMapChartSettings = QMap<int, QVariant>;

// The INI file of the chart-wide settings that every chart starts from.
QString globalChartSettingsPath();

// Channels of devices against time: one curve and one value axis per
// channel, one time axis, marker lines of four kinds, a picker marker and a
// media position marker, zoomers (archive charts) or a picker (live charts),
// a panner and two context menus.
class CChannelsChart : public QWidget
{
    Q_OBJECT
public:
    // liveMode 0 archive chart, 1 live trend chart; ownerKind 2 archive
    // windows, 3 trends, 4 single-device trends.
    CChannelsChart(int liveMode, int ownerKind, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CChannelsChart() override;

    TMapChartSettings getChartSettings() const;
    bool isLegendVisible() const;
    bool isFullScreenMode() const;
    bool isPositionMarkerVisible() const;
    QDateTime positionMarkerTime() const;


    // Channels, value axes and tools.
    void addChannel(SChannelCurveData *data, const QList<bool> &flags);
    void insertChannel(int index, SChannelCurveData *data);
    // New samples of a channel: a channel of the record's title takes them
    // over and the record is deleted; else the chart takes the record, in
    // the order of the trimmed titles.
    void mergeChannel(SChannelCurveData *data, const QList<bool> &flags);
    SChannelCurveData *channelData(const QString &title) const;
    SChannelCurveData *channelDataAt(int index) const;
    // The records of the curves shown, in curve order; the chart keeps them.
    QList<SChannelCurveData *> visibleCurvesData() const;
    bool containsChannel(const QString &title) const;
    QStringList channelTitles() const;
    void getChannelsLegendInfo(QStringList &texts, QList<QColor> &colors, QList<bool> &visibles) const;
    QStringList visibleChannelsInfo(QList<QColor> &colors, const QList<bool> &selected) const;

    // Marker lines.
    void addStraights(const QList<QDateTime> &times, const QStringList &labels, int kind,
                      const QList<quint16> &codes);
    // The date, work or place lines named anew where they stand (the
    // directory changed); nothing when the number of texts differs.
    void relabelStraights(int kind, const QStringList &labels);
    void updateStraightsVisibility(int widthChange = 0, int heightChange = 0);

    // Time axis, live window and indicator lines.
    void setTimeInterval(const QDateTime &from, const QDateTime &to);
    void setCurrentTime(const QDateTime &t);
    void setFirstTime(const QDateTime &t);
    void setPositionMarker(const QDateTime &t);
    void setPositionMarkerVisible(bool on);
    void setPickerMarkerPosition(const QDateTime &t);
    void setPickerMarkerVisible(bool on);
    void setOrientationMarkersText(int value);

    // Orientation, legend, full screen, value axis size and refresh.
    void setOrientation(Qt::Orientation o);
    void setLegendLocation(int location);
    void setLegendVisible(bool visible);
    void setFullScreenMode(bool on);
    void setStandardValueAxisSize(bool standard);
    bool isStandardValueAxisSize() const;
    void setTimeAxisVisible(bool on);
    void refreshCurves(int shiftMs, bool rescale);
    bool isChannelDataLoaded(quint16 index) const;
    // 0 light, 1 dark: the scheme the chart shows.
    int chartBackgroundColor() const { return common.ChartBackgroundColor; }
    void scaleFontsForPrint(double factor);

    // Print preparation: the channels on the page, the data still to load
    // and the label layout for a canvas of the page's size.
    void prepareAxesForPrint(int selectedChannel, int pageWidth, int pageHeight, QList<quint16> &axisSizes,
                             QList<quint16> channelsToLoad);
    void prepareCurvesForPrint(QList<bool> channelsVisible, int pageWidth, int pageHeight,
                               QList<quint16> &axisSizes, QList<quint16> channelsToLoad);

    // The parts that do the chart's work: axes, curves, marker lines.
    CChannelsChartAxes &chartAxes() { return axesPart; }
    CChannelsChartCurves &chartCurves() { return curvesPart; }
    const CChannelsChartMarkers &chartMarkers() const { return markersPart; }

    // Readable state, for owners and tests.
    CMultiAxisPlot *plotWidget() const { return common.plot; }
    QwtPlotGrid *plotGrid() const { return common.grid; }
    QwtLegend *plotLegend() const { return common.legend; }
    const QList<CChannelCurve *> &channelCurves() const { return common.curves; }
    CChannelMainPlotZoomer *mainPlotZoomer() const { return axesPart.mainZoomer(); }
    const QList<CChannelPlotZoomer *> &valueAxisZoomers() const { return axesPart.axisZoomers(); }
    CChannelPlotPicker *plotPicker() const { return axesPart.picker(); }
    CChannelPlotPanner *plotPanner() const { return axesPart.panner(); }
    CChannelPlotMarker *plotPickerMarker() const { return common.pickerMarker; }
    QwtPlotMarker *plotPositionMarker() const { return common.positionMarker; }
    const QList<CScaleEventFilter *> &valueAxisFilters() const { return axesPart.scaleFilters(); }
    QMenu *chartContextMenu() const { return settingsPart.contextMenu(); }
    QMenu *valueAxisMenu() const { return settingsPart.axisMenu(); }
    QMenu *chartChannelsMenu() const { return common.channelsMenu; }
    QMenu *chartLegendLocationMenu() const { return settingsPart.legendLocationMenu(); }
    QMenu *chartOrientationMenu() const { return settingsPart.orientationMenu(); }
    QMenu *chartOrientationMarkersMenu() const { return settingsPart.orientationMarkersMenu(); }
    QMenu *chartValuesAxisSizeMenu() const { return settingsPart.valuesAxisSizeMenu(); }
    QAction *settingsAction() const { return settingsPart.settingsAction(); }
    QAction *legendAction() const { return settingsPart.legendAction(); }
    QAction *fullScreenAction() const { return settingsPart.fullScreenAction(); }
    QDateTime beginTime() const { return common.begin; }
    QDateTime endTime() const { return common.end; }
    QDateTime chartCurrentTime() const { return common.currentTime; }
    QDateTime chartFirstTime() const { return common.firstTime; }
    bool isEveryHour() const { return axesPart.isEveryHour(); }
    bool areDatesVisible() const;
    bool areWorksVisible() const;
    int chartOrientation() const { return common.Orientation; }
    int legendLocation() const { return common.LegendLocation; }
    const QList<QPoint> &canvasPressPoints() const { return pressPoints; }
    int orientationMarkersText() const { return common.OrientationMarkersText; }
    void setAlignmentMarkersText(int value) { common.AlignmentMarkersText = value; }
    quint16 timeAxisInterval() const { return common.TimeAxisInterval; }
    int chartOwnerKind() const { return common.ownerKind; }
    QLineEdit *maximumValueEditor() const { return axesPart.maxValueEditor(); }
    int menuAxis() const { return menuAxisIndex; }

signals:
    void signalAddedChannel(int, OXTGui::CFormChannelsDisplaySettings::SChannelDisplayInfo);
    void signalDeletedChannel(int);
    void signalLoadChannelData(QList<quint16>);
    void signalChangedCurrentPickerPosition(QDateTime);
    void signalChangedCurrentPickerActivity(bool);
    void signalChangedOrientation(Qt::Orientation);
    void signalChangedVisibleChannel(QString, bool);
    void signalChangedStandardValueAxisSize(bool);
    void signalFullScreenModeChanged(bool);

public slots:
    void slotLegendItemChecked(const QVariant &itemInfo, bool on, int index);
    void slotScaleWidgetDoubleClicked(QMouseEvent *mouseEvent);
    void slotScaleWidgetMouseReleased(QMouseEvent *mouseEvent);
    void slotZoomerZoomed(QRectF rect);
    void slotMainZoomerOrPickerMoved(QPointF pos);
    void slotMainZommerOrPickerActivated(bool on);
    void slotActionSettings(bool checked = false);
    void slotActionLegend(bool checked = false);
    void slotActionChannel(bool checked = false);
    void slotActionLegendLocation(bool checked = false);
    void slotActionOrientation(bool checked = false);
    void slotActionFullScreen(bool checked = false);
    void slotActionValuesAxisSize(bool checked = false);
    void slotActionOrientationMarkersText(bool checked = false);
    void slotChartPlotContextMenuRequested(QPoint pos);
    void slotPannerNotShowContextMenu();
    void slotCanvasMouseDoubleClicked(QMouseEvent *mouseEvent);
    void slotCanvasMouseButtonPress(QMouseEvent *mouseEvent);
    void slotCanvasMouseButtonRelease(QMouseEvent *mouseEvent);
    void slotFinishedMaxValue();
    void slotChangeVisibleStraightsDate(bool checked);
    void slotChangeVisibleStraightsWork(bool checked);
    void slotChangeVisibleStraightsGeo(bool checked);
    void slotChangeVisibleStraightsWarning(bool checked);
    void slotChangeVisiblePlotGrid(bool checked);
    void slotChangeVisibleEveryHour(bool checked);
    void slotSettingsChannelChart(QList<bool> listChannelsVisible, OXTGui::TMapChartSettings chartSettings);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool horizontal() const { return common.horizontal(); }
    // The settings of grid, hourly divisions and marker lines that come with
    // a channel: a flag the list does not hold leaves its setting as it is.
    void applyChannelFlags(const QList<bool> &flags);

    // The state the parts share; declared first, so that it is there when
    // the parts are made.
    CChannelsChartCommon common;
    CChannelsChartAxes axesPart{this, common, curvesPart, markersPart};
    CChannelsChartCurves curvesPart{this, common, axesPart, markersPart};
    CChannelsChartMarkers markersPart{common, axesPart};
    CChannelsChartSettings settingsPart{this, common, axesPart, curvesPart, markersPart};

    // What the chart's own slots keep: the canvas gestures, the tool's last
    // position and the value axis a menu was opened on.
    int menuAxisIndex = 0;
    bool showContextMenu = true;
    QPointF lastToolPosition;
    CChannelPlotCanvasEventFilter *canvasFilter = nullptr;
    QList<QPoint> pressPoints;
};

} // namespace OXTGui
