#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include "charts/chartsettingsdialogs.h"

class QHBoxLayout;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class QWidget;

namespace OXTGui {

class CNoteWidget;
class CTableSizeSelector;
class CTrendWatchRegistry;
class CTrendsWidget;

// The form both trend containers share, built on their own widget:
// "verticalLayout" holds "horizontalLayoutNote" (the size note between two
// spacers) and "verticalLayoutMain" with "scrollAreaTrends", whose
// "scrollAreaWidgetContents" carries "verticalLayoutSplitter".
struct STrendsGridForm
{
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayoutNote = nullptr;
    QVBoxLayout *verticalLayoutMain = nullptr;
    QScrollArea *scrollAreaTrends = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QVBoxLayout *verticalLayoutSplitter = nullptr;

    void setupUi(QWidget *form, const QSize &contentsSize);
};

// The grid of up to 4 x 4 trend cells of a trend container: the table size
// note, the row splitters (equal columns in every row), one cell shown full
// screen, the cells' watch registry, and the settings group "Trends" of the
// container's INI file. The trends tab and the group trends window differ
// only in their cells' minimum size, the kept value-axis size, when they load
// and what they do on a show-channel request.
class CTrendsGrid : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 KeptWindowMs = 3600000;

    CTrendsGrid(QWidget *form, const QSize &contentsSize, const QSize &cellMinimumSize, bool withValueAxisSize);
    ~CTrendsGrid() override;

    const STrendsGridForm &form() const { return m_form; }
    const QList<CTrendsWidget *> &trendsCells() const { return m_cells; }
    const QList<QSplitter *> &rowSplitters() const { return m_rows; }
    QSplitter *verticalSplitter() const { return m_vertical; }
    CNoteWidget *tableSizeNote() const { return m_note; }
    CTableSizeSelector *tableSizeSelector() const { return m_selector; }
    CTrendWatchRegistry *registry() const { return m_registry; }
    int columns() const;
    int rows() const;

    // One default cell, registered once it announces its source.
    void buildDefaultGrid();
    // The whole grid from the file's group "Trends"; the old one, with its
    // watches, goes first.
    void loadSettings(const QString &path);
    // Leaves full screen first, so the rows are whole.
    void saveSettings(const QString &path);
    // Removes every cell from its watches, then deletes the grid.
    void tearDown();
    void leaveFullScreen();

signals:
    void signalCellCreated(OXTGui::CTrendsWidget *cell);

public slots:
    void slotTrendsTableSizeSelectorCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar oldWidth,
                                                       uchar oldHeight);
    void slotTrendsHorizontalSplitterMoved(int pos, int index);
    void slotTrendsWidgetChartFullScreenModeChanged(bool fullScreenMode);
    void slotApplySettingsToAllCharts(QList<bool> listChannelsVisible, OXTGui::TMapChartSettings chartSettings);

private:
    void createNote(int columns, int rows);
    void createVerticalSplitter();
    CTrendsWidget *createCell();
    QSplitter *createRowSplitter();
    void takeCellsOutOfRows();
    void buildRows();
    void connectSelector(bool on);
    void deleteCell(CTrendsWidget *cell);
    void restoreFullScreenCell(QSplitter *row, int column);

    QWidget *m_host = nullptr;
    STrendsGridForm m_form;
    QSize m_cellMinimumSize;
    bool m_withValueAxisSize = false;
    CTrendWatchRegistry *m_registry = nullptr;
    CNoteWidget *m_note = nullptr;
    CTableSizeSelector *m_selector = nullptr;
    QList<CTrendsWidget *> m_cells;
    QSplitter *m_vertical = nullptr;
    QList<QSplitter *> m_rows;
    QList<int> m_savedRowSizes;
    CTrendsWidget *m_fullScreenCell = nullptr;
};

} // namespace OXTGui
