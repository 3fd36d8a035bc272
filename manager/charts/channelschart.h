#pragma once

#include "charts/axisid.h"
#include "charts/channelschartaxes.h"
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
    int chartBackgroundColor() const { return ChartBackgroundColor; }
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
    CMultiAxisPlot *plotWidget() const { return plot; }
    QwtPlotGrid *plotGrid() const { return grid; }
    QwtLegend *plotLegend() const { return legend; }
    const QList<CChannelCurve *> &channelCurves() const { return curves; }
    CChannelMainPlotZoomer *mainPlotZoomer() const { return mainZoomer; }
    const QList<CChannelPlotZoomer *> &valueAxisZoomers() const { return axisZoomers; }
    CChannelPlotPicker *plotPicker() const { return picker; }
    CChannelPlotPanner *plotPanner() const { return panner; }
    CChannelPlotMarker *plotPickerMarker() const { return pickerMarker; }
    QwtPlotMarker *plotPositionMarker() const { return positionMarker; }
    const QList<CScaleEventFilter *> &valueAxisFilters() const { return scaleFilters; }
    QMenu *chartContextMenu() const { return contextMenu; }
    QMenu *valueAxisMenu() const { return axisMenu; }
    QMenu *chartChannelsMenu() const { return channelsMenu; }
    QMenu *chartLegendLocationMenu() const { return legendLocationMenu; }
    QMenu *chartOrientationMenu() const { return orientationMenu; }
    QMenu *chartOrientationMarkersMenu() const { return orientationMarkersMenu; }
    QMenu *chartValuesAxisSizeMenu() const { return valuesAxisSizeMenu; }
    QAction *settingsAction() const { return actionSettings; }
    QAction *legendAction() const { return actionLegend; }
    QAction *fullScreenAction() const { return actionFullScreen; }
    QDateTime beginTime() const { return begin; }
    QDateTime endTime() const { return end; }
    QDateTime chartCurrentTime() const { return currentTime; }
    QDateTime chartFirstTime() const { return firstTime; }
    bool isEveryHour() const { return everyHour; }
    bool areDatesVisible() const { return datesVisible; }
    bool areWorksVisible() const { return worksVisible; }
    int chartOrientation() const { return Orientation; }
    int legendLocation() const { return LegendLocation; }
    const QList<QPoint> &canvasPressPoints() const { return pressPoints; }
    int orientationMarkersText() const { return OrientationMarkersText; }
    void setAlignmentMarkersText(int value) { AlignmentMarkersText = value; }
    quint16 timeAxisInterval() const { return TimeAxisInterval; }
    int chartOwnerKind() const { return ownerKind; }
    QLineEdit *maximumValueEditor() const { return maxValueEditor; }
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
    // The parts work on the chart's state.
    friend class CChannelsChartAxes;
    friend class CChannelsChartCurves;
    friend class CChannelsChartMarkers;
    friend class CChannelsChartSettings;

    bool horizontal() const { return Orientation != Qt::Vertical; }

    int liveMode;
    CMultiAxisPlot *plot;
    QDateTime begin;
    QDateTime end;
    QwtPlotGrid *grid;
    QwtLegend *legend;
    QList<CChannelCurve *> curves;
    CChannelPlotPanner *panner = nullptr;
    CChannelMainPlotZoomer *mainZoomer = nullptr;
    QList<CChannelPlotZoomer *> axisZoomers;
    CChannelPlotPicker *picker = nullptr;
    CChannelPlotMarker *pickerMarker = nullptr;
    QList<CScaleEventFilter *> scaleFilters;
    QwtPlotMarker *positionMarker = nullptr;
    int ownerKind;
    QDateTime currentTime;
    QDateTime firstTime;
    QMenu *axisMenu = nullptr;
    int menuAxisIndex = 0;
    QMenu *contextMenu = nullptr;
    bool showContextMenu = true;
    QMenu *channelsMenu = nullptr;
    QMenu *orientationMenu = nullptr;
    QMenu *legendLocationMenu = nullptr;
    QMenu *valuesAxisSizeMenu = nullptr;
    QMenu *orientationMarkersMenu = nullptr;
    bool everyHour = false;
    bool datesVisible = false;
    bool geoVisible = false;
    bool worksVisible = false;
    bool warningsVisible = false;
    QAction *actionSettings = nullptr;
    QAction *actionLegend = nullptr;
    QAction *actionFullScreen = nullptr;
    int LegendLocation = 1;
    int Orientation = 1;
    bool ValuesAxisSize = true;
    int OrientationMarkersText = 1;
    int AlignmentMarkersText = 0;
    quint8 PlotFontSize = 8;
    int ChartBackgroundColor = 0;
    quint16 TimeAxisInterval = 10;
    QPointF lastToolPosition;
    CChannelPlotCanvasEventFilter *canvasFilter = nullptr;
    QList<CCustomPlotMarker *> dateMarkers;
    QList<CCustomPlotMarker *> workMarkers;
    QList<CCustomPlotMarker *> geoMarkers;
    QList<CCustomPlotMarker *> warningMarkers;
    QList<QPoint> pressPoints;
    QLineEdit *maxValueEditor = nullptr;
    quint16 editedAxisIndex = 0;
    // Order in which the marker lines were added, for equal times.
    QHash<const CCustomPlotMarker *, quint64> straightSerials;
    quint64 nextStraightSerial = 0;

    CChannelsChartAxes axesPart{*this};
    CChannelsChartCurves curvesPart{*this};
    CChannelsChartMarkers markersPart{*this};
    CChannelsChartSettings settingsPart{*this};
};

} // namespace OXTGui
