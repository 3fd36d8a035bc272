#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

class QTimer;

namespace OXTCore {
class COXTBaseChannel;
}

namespace OXTGui {

class COXTFrontDisplayChannelState;
class COXTFrontDisplayChartState;
class CTrendsWidget;
struct SChannelCurveData;

// One watched device of a trend container.
struct STrendDeviceWatch
{
    explicit STrendDeviceWatch(const QUuid &device);
    ~STrendDeviceWatch();
    STrendDeviceWatch(const STrendDeviceWatch &) = delete;
    STrendDeviceWatch &operator=(const STrendDeviceWatch &) = delete;

    QUuid deviceGuid;
    QTimer *timer = nullptr;
    // The cells fed by this watch, in the order they came; not owned.
    QList<CTrendsWidget *> trendsWidgets;
    QDateTime lastUpdateTime;
    // By curve key: true when the channel's next point starts a new segment.
    QMap<QString, bool> pendingGaps;
};

// The devices a container watches through one connection; owns them.
struct STrendConnectionWatch
{
    explicit STrendConnectionWatch(const QUuid &connection) : connectionGuid(connection) {}
    ~STrendConnectionWatch() { qDeleteAll(deviceWatches); }
    STrendConnectionWatch(const STrendConnectionWatch &) = delete;
    STrendConnectionWatch &operator=(const STrendConnectionWatch &) = delete;

    QUuid connectionGuid;
    QMap<QUuid, STrendDeviceWatch *> deviceWatches;
};

// A curve's drawing settings to and from its stored state; null does nothing.
void captureChannelState(const SChannelCurveData *curve, COXTFrontDisplayChannelState *state);
void applyChannelState(const COXTFrontDisplayChannelState *state, SChannelCurveData *curve);
// The cell's legend, orientation (and value-axis size when asked) and every
// curve, as compact JSON text of a chart state.
QByteArray captureChartState(const CTrendsWidget *cell, bool withValueAxisSize);
// A chart state read back, owned by the caller; null for anything else.
COXTFrontDisplayChartState *chartStateFromBytes(const QByteArray &bytes);

// The watch registry of one trend container: one watch and one timer per
// (connection, device) that its cells show, the tick that samples the
// connection's mirror and feeds the cells, and what the server is told
// (through the program's CTrendWatchSet). A cell is taken out of every watch
// before it goes; the registry's destruction releases everything it holds.
class CTrendWatchRegistry : public QObject
{
    Q_OBJECT

public:
    // keptWindowMs: points older than that are dropped at each tick.
    // withValueAxisSize: a given chart state also sets the value-axis size.
    CTrendWatchRegistry(qint64 keptWindowMs, bool withValueAxisSize, QObject *parent = nullptr);
    ~CTrendWatchRegistry() override;

    const QMap<QUuid, STrendConnectionWatch *> &trendWatches() const { return m_watches; }
    STrendDeviceWatch *deviceWatch(const QUuid &connectionGuid, const QUuid &deviceGuid) const;
    // The watch the cell is attached to, or null.
    STrendDeviceWatch *watchOf(const CTrendsWidget *cell, QUuid *connectionGuid = nullptr) const;
    qint64 keptWindowMs() const { return m_keptWindowMs; }

    // While set (not empty), new curves are visible exactly when their name
    // matches this one, ignoring case.
    void setShownChannelName(const QString &name) { m_shownChannelName = name; }

    // Both steps at once.
    void registerTrend(CTrendsWidget *cell, const COXTFrontDisplayChartState *chartState);
    // Gives the cell its curves: copied from a cell already showing the
    // device, else read from the mirror.
    void buildTrendCurves(CTrendsWidget *cell, const COXTFrontDisplayChartState *chartState);
    // Attaches the cell to the watch of its source, creating and announcing it
    // when needed. A watch the server could not be told of is dropped again.
    void watchTrend(CTrendsWidget *cell);
    // The same for a given source; gapsPending: the first point of every
    // channel the cell already has starts a new segment.
    void watchTrend(CTrendsWidget *cell, const QUuid &connectionGuid, const QUuid &deviceGuid, bool gapsPending);
    // Every cell of the watch but skip takes the period; the timer restarts
    // at it and the server is told.
    void setWatchPeriod(const QUuid &connectionGuid, STrendDeviceWatch *watch, uint timeout,
                        const CTrendsWidget *skip = nullptr);
    // A new curve per named channel of the device in the connection's
    // mirror, by curve key (the later of two equal keys wins), with one point
    // at now where the value is defined and the channel's colour; false, with
    // nothing made, when the device cannot be read. The caller owns them.
    static bool curvesFromMirror(const QUuid &connectionGuid, const QUuid &deviceGuid, const QDateTime &now,
                                 QMap<QString, SChannelCurveData *> &curves);
    void unregisterTrend(CTrendsWidget *cell, const QUuid &connectionGuid, const QUuid &deviceGuid);
    // Takes the cell out of whatever watch holds it.
    void detachTrend(CTrendsWidget *cell);
    // Drops every watch; the server hears "removed" for devices no other
    // container of the program still shows.
    void unwatchAllTrends();
    // One tick of the watch: sample the mirror, feed the cells, refresh them.
    void updateWatch(const QUuid &connectionGuid, STrendDeviceWatch *watch);
    // How long the last tick held the mirror's lock (from just before it
    // was taken), in ns.
    qint64 lastLockHeldNs() const { return m_lastLockHeldNs; }

public slots:
    void slotUpdateTimerTimeout();
    void slotTrendsWidgetTimeoutChanged(uint timeout);
    void slotTrendsWidgetTrendsChanged(QUuid newConnectionGuid, QUuid newDeviceGuid, QUuid oldConnectionGuid,
                                       QUuid oldDeviceGuid);
    void slotTrendsWidgetChartChangedCurrentPickerPosition(QDateTime dateTime);
    void slotTrendsWidgetChartChangedCurrentPickerActivity(bool active);

private slots:
    // The server forgot the watches with the conversation: tell it again.
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);

private:
    void removeDeviceWatch(const QUuid &connectionGuid, STrendDeviceWatch *watch);
    static void insertInOrder(CTrendsWidget *cell, SChannelCurveData *curve);

    QMap<QUuid, STrendConnectionWatch *> m_watches;
    qint64 m_keptWindowMs;
    bool m_withValueAxisSize;
    QString m_shownChannelName;
    qint64 m_lastLockHeldNs = 0;
};

} // namespace OXTGui
