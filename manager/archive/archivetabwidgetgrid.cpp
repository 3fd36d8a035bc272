// The archive tab's slots for the chart grid and the media player: each
// hands its work to the chart area or the media part, and the tab listens to
// the widgets those parts make.
#include "archivetabwidget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "archive/archivechartgrid.h"
#include "archive/archivetabwidgetui.h"
#include "charts/channelschart.h"
#include "charts/chartsettingsdialogs.h"
#include "video/mediaplayerwidget.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

// --- what the parts ask of the tab -------------------------------------------------

void CArchiveTabWidget::showRecordHeader(const QStringList &texts)
{
    m_chartArea->setHeaderLabels(texts);
}

void CArchiveTabWidget::saveChartStates()
{
    m_mediaPart->saveChartStates();
}

void CArchiveTabWidget::hideMediaPlayer()
{
    m_mediaPart->hideMediaPlayer();
}

// The connected slots find the chart through sender(), so they work only when called by its
// signal, not directly.
void CArchiveTabWidget::listenToGridChart(CChannelsChart *chart)
{
    connect(chart, &CChannelsChart::signalChangedCurrentPickerPosition, this,
            &CArchiveTabWidget::slotChartChangedCurrentPickerPosition);
    connect(chart, &CChannelsChart::signalChangedCurrentPickerActivity, this,
            &CArchiveTabWidget::slotChartChangedCurrentPickerActivity);
    connect(chart, &CChannelsChart::signalFullScreenModeChanged, this,
            &CArchiveTabWidget::slotChartFullScreenModeChanged);
}

// Buttons carry no cell number in their signal; the slots derive it from sender() with
// chartIndexOfButton.
void CArchiveTabWidget::listenToCellButtons(QPushButton *settings, QPushButton *print)
{
    connect(settings, &QPushButton::clicked, this, &CArchiveTabWidget::slotClickedSettings);
    connect(print, &QPushButton::clicked, this, &CArchiveTabWidget::slotClickedPrint);
}

// With listen false, a size set on the selector no longer reaches resizeGrid. Calls must
// alternate: connecting twice would run the slot twice for one change.
void CArchiveTabWidget::listenToTableSize(CTableSizeSelector *selector, bool listen)
{
    if (listen)
        connect(selector, &CTableSizeSelector::signalCurrentSizeChanged, this,
                &CArchiveTabWidget::slotChartsTableSizeSelectorCurrentSizeChanged);
    else
        disconnect(selector, &CTableSizeSelector::signalCurrentSizeChanged, this,
                   &CArchiveTabWidget::slotChartsTableSizeSelectorCurrentSizeChanged);
}

// Paired in the same way as listenToTableSize: one connection per splitter, and one disconnect to
// silence it.
void CArchiveTabWidget::listenToRowSplitter(QSplitter *rowSplitter, bool listen)
{
    if (listen)
        connect(rowSplitter, &QSplitter::splitterMoved, this, &CArchiveTabWidget::slotHorizontalSplitterMoved);
    else
        disconnect(rowSplitter, &QSplitter::splitterMoved, this, &CArchiveTabWidget::slotHorizontalSplitterMoved);
}

void CArchiveTabWidget::listenToMediaPlayer(CMediaPlayerWidget *player)
{
    connect(player, &CMediaPlayerWidget::signalPositionChanged, this,
            &CArchiveTabWidget::slotMediaPlayerWidgetPositionChanged);
    connect(player, &CMediaPlayerWidget::signalPositionMoved, this,
            &CArchiveTabWidget::slotMediaPlayerWidgetPositionMoved);
    connect(player, &CMediaPlayerWidget::signalFullScreenModeChanged, this,
            &CArchiveTabWidget::slotMediaPlayerFullScreenModeChanged);
}

// Empties the tab's layout of its two main parts without deleting them, so that putBackMainContent
// can restore the same objects.
void CArchiveTabWidget::takeOutMainContent()
{
    // removeItem only detaches the layout and passes its ownership to the caller. It must also be
    // without a parent, since Qt refuses to insert a layout that already has one.
    form->verticalLayout_2->removeItem(form->formLayoutConnection);
    form->formLayoutConnection->setParent(nullptr);
    form->verticalLayout_2->removeWidget(form->splitterCodesTreeAndChart);
    // Leaving a layout does not hide a widget: these remain children of their parent and would
    // stay visible at their old places. The casts give the list one element type.
    for (QWidget *widget : {static_cast<QWidget *>(form->labelServerConnection),
                            static_cast<QWidget *>(form->comboBoxServerConnection),
                            static_cast<QWidget *>(form->splitterCodesTreeAndChart)})
        widget->hide();
}

// Counterpart of takeOutMainContent and valid only after it. The fixed places 0 and 1 put the
// connection line back on top and the splitter under it, ahead of whatever the layout holds by
// then.
void CArchiveTabWidget::putBackMainContent()
{
    form->verticalLayout_2->insertLayout(0, form->formLayoutConnection);
    form->verticalLayout_2->insertWidget(1, form->splitterCodesTreeAndChart);
    for (QWidget *widget : {static_cast<QWidget *>(form->labelServerConnection),
                            static_cast<QWidget *>(form->comboBoxServerConnection),
                            static_cast<QWidget *>(form->splitterCodesTreeAndChart)})
        widget->show();
}

// --- the table size ---------------------------------------------------------------

void CArchiveTabWidget::slotChartsTableSizeSelectorCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar, uchar)
{
    // Only the new width and height matter; the two further values of the signal are ignored.
    m_chartArea->resizeGrid(newWidth, newHeight);
}

void CArchiveTabWidget::slotHorizontalSplitterMoved(int, int)
{
    // The splitter that was moved is the sender, and its sizes are spread over the grid's row
    // splitters. The slot itself is passed along so that the helper knows which connection is
    // concerned.
    spreadRowSizes(qobject_cast<QSplitter *>(sender()), m_chartArea->rowSplitters(), this,
                   &CArchiveTabWidget::slotHorizontalSplitterMoved);
}

// --- pickers ----------------------------------------------------------------------

void CArchiveTabWidget::slotChartChangedCurrentPickerPosition(const QDateTime &dateTime)
{
    // The sender is handed over next to the full list, so that the helper can tell the chart that
    // moved from those that should follow.
    spreadPickerPosition(m_chartArea->charts(), qobject_cast<CChannelsChart *>(sender()), dateTime);
}

void CArchiveTabWidget::slotChartChangedCurrentPickerActivity(bool active)
{
    spreadPickerActivity(m_chartArea->charts(), qobject_cast<CChannelsChart *>(sender()), active);
}

// --- full screen ------------------------------------------------------------------

void CArchiveTabWidget::slotChartFullScreenModeChanged(bool fullScreenMode)
{
    // The cast gives null if the slot is reached without a chart as sender.
    m_chartArea->setChartAlone(qobject_cast<CChannelsChart *>(sender()), fullScreenMode);
}

void CArchiveTabWidget::slotMediaPlayerFullScreenModeChanged(bool on)
{
    m_mediaPart->setPlayerAlone(on);
}

// --- the media player -------------------------------------------------------------

void CArchiveTabWidget::slotMediaPlayerWidgetPositionChanged(uint seconds)
{
    m_mediaPart->movePositionMarkers(seconds);
}

// Moving the position by hand and playback itself end in the same call, so the markers follow both
// alike.
void CArchiveTabWidget::slotMediaPlayerWidgetPositionMoved(uint seconds)
{
    m_mediaPart->movePositionMarkers(seconds);
}

// --- the cell buttons -------------------------------------------------------------

void CArchiveTabWidget::slotClickedSettings()
{
    // The index comes from the clicked button. No dialog for that index means nothing to show, and
    // closeChartSettings is not called either.
    ManagerSettingsArchive *dialog = m_chartArea->openChartSettings(chartIndexOfButton(sender()));
    if (!dialog)
        return;
    connect(dialog, &ManagerSettingsArchive::signalSettingsChannelChart, this,
            &CArchiveTabWidget::slotSettingsChannelChart);
    // exec blocks while the dialog is open, and the settings arrive meanwhile through
    // slotSettingsChannelChart. The chart area is therefore told to close only afterwards.
    dialog->exec();
    m_chartArea->closeChartSettings();
}

void CArchiveTabWidget::slotSettingsChannelChart(const QList<bool> &listChannelsVisible,
                                                 const QMap<int, QVariant> &chartSettings, bool applyToAll)
{
    // The cell is not named here: the chart area knows it from the openChartSettings call that is
    // still in progress.
    m_chartArea->applyChartSettings(listChannelsVisible, chartSettings, applyToAll);
}

void CArchiveTabWidget::slotClickedPrint()
{
    const int index = chartIndexOfButton(sender());
    const QList<CChannelsChart *> &charts = m_chartArea->charts();
    CChannelsChart *chart = index >= 0 && index < charts.size() ? charts.at(index) : nullptr;
    // The tab prints nothing: the archive window has the report dialog.
    Q_UNUSED(chart);
}

void CArchiveTabWidget::slotPrint(QPrinter *)
{
}

} // namespace OXTGui
