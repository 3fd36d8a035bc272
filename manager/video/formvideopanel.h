#pragma once

#include <QList>
#include <QThread>

#include "widgets/managerdialog.h"

class CRtspThread;
class QHBoxLayout;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace OXTGui {

class CCameraWidget;
class CNoteWidget;
class CTableSizeSelector;

// The live video window: a grid of 1 x 1 to 4 x 4 camera cells. Cells that
// show one URL share its stream thread; a thread no cell uses is told to stop
// and, like every thread the panel still holds when it goes, handed to the
// main window's collector by signalSendGarbabeToMain. A double click shows a
// cell alone. The grid, the splitters and every cell's camera are kept in
// the form's settings (group "Cameras").
//
// Opened by the main window with no parent, without blocking:
//     auto *panel = new CFormVideoPanel(nullptr, flags); panel->show();
class CFormVideoPanel : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormVideoPanel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormVideoPanel() override;

    QString formName() const override;
    CRtspThread *startRtspThread(const QString &url);

    const QList<CCameraWidget *> &cells() const { return m_cells; }
    const QList<CRtspThread *> &activeThreads() const { return m_activeThreads; }
    const QList<CRtspThread *> &stoppingThreads() const { return m_stoppingThreads; }
    const QList<QSplitter *> &rowSplitters() const { return m_rows; }
    QSplitter *verticalSplitter() const { return m_vertical; }
    CTableSizeSelector *sizeSelector() const { return m_selector; }
    CNoteWidget *noteWidget() const { return m_note; }
    bool isFullScreenMode() const { return m_fullScreen; }

signals:
    void signalSendGarbabeToMain(const QList<QThread *> &garbageToMain);

public slots:
    void slotLoadSettings() override;
    void slotFinished() override;
    void slotTrendsTableSizeSelectorCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar oldWidth,
                                                       uchar oldHeight);
    void slotTrendsHorizontalSplitterMoved(int pos, int index);
    void slotUrlWasChanged(const QString &newUrl);
    void slotCameraWidgetFullScreenModeChanged();

private:
    CCameraWidget *createCell();
    QSplitter *createSplitter(Qt::Orientation orientation);
    void takeCellsOutOfRows();
    void buildRows();
    // Releases the thread; when no cell uses it any more it is told to stop.
    void releaseThread(CRtspThread *thread);
    int columns() const;

    QVBoxLayout *m_topLayout = nullptr;
    QHBoxLayout *m_noteLayout = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_scrollContents = nullptr;
    QVBoxLayout *m_splitterLayout = nullptr;
    CNoteWidget *m_note = nullptr;
    CTableSizeSelector *m_selector = nullptr;
    QList<CCameraWidget *> m_cells;
    QList<CRtspThread *> m_activeThreads;
    QList<CRtspThread *> m_stoppingThreads;
    QSplitter *m_vertical = nullptr;
    QList<QSplitter *> m_rows;
    bool m_fullScreen = false;
    QList<int> m_savedSizes;
};

} // namespace OXTGui
