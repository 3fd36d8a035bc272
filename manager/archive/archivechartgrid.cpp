// The chart grid behaviour the archive window and the archive tab share.
#include "archivechartgrid.h"

#include <QColor>
#include <QGroupBox>
#include <QSplitterHandle>
#include <QStringList>

#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"

namespace OXTGui {

void releaseRowSplitters(QList<QSplitter *> &rowSplitters)
{
    for (QSplitter *rowSplitter : qAsConst(rowSplitters)) {
        while (rowSplitter->count() > 0)
            rowSplitter->widget(0)->setParent(nullptr);
    }
    qDeleteAll(rowSplitters);
    rowSplitters.clear();
}

void placeCellsInRows(const QList<CChannelsChart *> &charts, const QList<QGroupBox *> &cells, int columns, int rows,
                      int width, const std::function<QSplitter *()> &newRow, const QString &handleStyle)
{
    constexpr int kMinimumWidth = 300;
    constexpr int kMinimumHeight = 150;
    for (int row = 0; row < rows; ++row) {
        QSplitter *rowSplitter = newRow();
        QList<int> sizes;
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            charts.at(index)->setMinimumSize(kMinimumWidth, kMinimumHeight);
            QGroupBox *cell = cells.at(index);
            cell->setMinimumSize(kMinimumWidth, kMinimumHeight);
            rowSplitter->addWidget(cell);
            cell->show();
            if (QSplitterHandle *handle = rowSplitter->handle(rowSplitter->count() - 1))
                handle->setStyleSheet(handleStyle);
            sizes.append(width / columns);
        }
        rowSplitter->setSizes(sizes);
    }
}

void spreadPickerPosition(const QList<CChannelsChart *> &charts, const CChannelsChart *source,
                          const QDateTime &dateTime)
{
    if (!source)
        return;
    for (CChannelsChart *chart : charts) {
        if (chart && chart != source)
            chart->setPickerMarkerPosition(dateTime);
    }
}

void spreadPickerActivity(const QList<CChannelsChart *> &charts, CChannelsChart *source, bool active)
{
    if (!source)
        return;
    if (active)
        source->setPickerMarkerVisible(false);
    for (CChannelsChart *chart : charts) {
        if (chart && chart != source)
            chart->setPickerMarkerVisible(active);
    }
}

void copyChartLook(const CChannelsChart *source, CChannelsChart *chart)
{
    if (!source || !chart)
        return;
    chart->setTimeInterval(source->beginTime(), source->endTime());
    chart->setLegendVisible(source->isLegendVisible());
    chart->setLegendLocation(source->legendLocation());
    chart->setOrientation(Qt::Orientation(source->chartOrientation()));
}

void copyChartChannels(const CChannelsChart *source, CChannelsChart *chart, const QList<bool> &markerFlags)
{
    for (int i = 0; source && chart && source->channelDataAt(i); ++i)
        chart->addChannel(source->channelDataAt(i)->clone(), markerFlags);
}

void copyPositionMarker(const CChannelsChart *source, CChannelsChart *chart)
{
    if (!source || !chart)
        return;
    chart->setPositionMarker(source->positionMarkerTime());
    chart->setPositionMarkerVisible(source->isPositionMarkerVisible());
}

int chartIndexOfButton(const QObject *button)
{
    return button ? int(qint16(button->property("Tag").toInt())) : -1;
}

ManagerSettingsArchive *createChartSettingsDialog(QWidget *parent, CChannelsChart *chart)
{
    QStringList names;
    QList<QColor> colors;
    QList<bool> visibles;
    chart->getChannelsLegendInfo(names, colors, visibles);
    auto *dialog = new ManagerSettingsArchive(parent, names, colors, visibles, chart->getChartSettings(), false);
    dialog->setModal(true);
    return dialog;
}

void applyChartSettings(const QList<CChannelsChart *> &charts, CChannelsChart *chosen,
                        const QList<bool> &listChannelsVisible, const QMap<int, QVariant> &chartSettings,
                        bool applyToAll)
{
    if (!applyToAll) {
        if (chosen)
            chosen->slotSettingsChannelChart(listChannelsVisible, chartSettings);
        return;
    }
    for (CChannelsChart *chart : charts) {
        if (chart)
            chart->slotSettingsChannelChart(listChannelsVisible, chartSettings);
    }
}

} // namespace OXTGui
