#pragma once

// What the chart grids of the archive window and of the archive tab do
// alike: row splitters that keep their column boundaries in step, a picker
// followed by every other chart, new charts made like the first, and the
// chart settings dialog of one chart applied to it or to all.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSplitter>
#include <QVariant>

#include <functional>

class QGroupBox;

namespace OXTGui {

class CChannelsChart;
class ManagerSettingsArchive;

// Every row splitter but the moved one takes its sizes, without telling the
// receiver's slot about it.
template <class Receiver>
void spreadRowSizes(QSplitter *moved, const QList<QSplitter *> &rowSplitters, Receiver *receiver,
                    void (Receiver::*slot)(int, int))
{
    if (!moved)
        return;
    const QList<int> sizes = moved->sizes();
    for (QSplitter *rowSplitter : rowSplitters) {
        if (rowSplitter == moved)
            continue;
        QObject::disconnect(rowSplitter, &QSplitter::splitterMoved, receiver, slot);
        rowSplitter->setSizes(sizes);
        QObject::connect(rowSplitter, &QSplitter::splitterMoved, receiver, slot);
    }
}

// The chart's time axis keeps as many labels as its length holds with a
// space of two characters between them, however long the shown interval
// (a week's labels carry the date): counted again whenever the plot's
// canvas changes size. Not for the every-hour division, which the operator
// asks for.
void spaceTimeLabels(CChannelsChart *chart);
// The number of time labels that fit: length / (widest label + 2 characters),
// from 1 to Qwt's own 8.
int fittingTimeLabels(int axisLength, int widestLabel, int characterWidth);

// Takes every cell out of its row splitter (the cells live on, without a
// parent) and deletes the splitters.
void releaseRowSplitters(QList<QSplitter *> &rowSplitters);

// Puts cell r x columns + c (with its chart at least 300 x 150) into row r
// of the rows newRow makes, each row's handles in the style, the columns
// of equal parts of the width.
void placeCellsInRows(const QList<CChannelsChart *> &charts, const QList<QGroupBox *> &cells, int columns, int rows,
                      int width, const std::function<QSplitter *()> &newRow, const QString &handleStyle);

// Every chart but the source moves its picker marker there.
void spreadPickerPosition(const QList<CChannelsChart *> &charts, const CChannelsChart *source,
                          const QDateTime &dateTime);
// The source hides its own marker while its picker is active; every other
// chart shows its marker while it is.
void spreadPickerActivity(const QList<CChannelsChart *> &charts, CChannelsChart *source, bool active);

// The time interval, legend and orientation of the source.
void copyChartLook(const CChannelsChart *source, CChannelsChart *chart);
// Deep copies of the source's channel records, in its order.
void copyChartChannels(const CChannelsChart *source, CChannelsChart *chart, const QList<bool> &markerFlags);
// The media position marker's time and visibility; after the channels,
// since adding one puts the marker back to the interval's start.
void copyPositionMarker(const CChannelsChart *source, CChannelsChart *chart);

// The cell index a cell button carries in its "Tag"; -1 without a button.
int chartIndexOfButton(const QObject *button);
// The settings dialog of the chart, modal, with the parent as its parent.
ManagerSettingsArchive *createChartSettingsDialog(QWidget *parent, CChannelsChart *chart);
// The dialog's result: on every chart with applyToAll, else on the chosen one.
void applyChartSettings(const QList<CChannelsChart *> &charts, CChannelsChart *chosen,
                        const QList<bool> &listChannelsVisible, const QMap<int, QVariant> &chartSettings,
                        bool applyToAll);

} // namespace OXTGui
