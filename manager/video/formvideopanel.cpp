/*
 * Shows cameras in a grid of cells: one vertical splitter holds a horizontal splitter for each
 * row, and m_cells lists the cells row by row. A size change takes the cells out, rebuilds the
 * rows and puts the cells back, so a cell keeps its object while its place may change. Cells with
 * the same URL share one stream thread; when its last use is released, the thread is stopped and
 * kept in a second list until the destructor hands it on. A single cell can also fill the window,
 * and it must return to its row before the grid is saved or rebuilt.
 */
#include "formvideopanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPoint>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>
#include <QSplitter>
#include <QVBoxLayout>

#include "camerawidget.h"
#include "ffmpeg.h"
#include "rtspthread.h"
#include "widgets/notewidget.h"
#include "widgets/splitterrows.h"
#include "widgets/tablesizeselector.h"
#include "widgets/screenfit.h"

namespace OXTGui {

namespace {

const char kBlackHandle[] = "background-color: black";
const char kGroup[] = "Cameras";

// Call it right after adding a widget. Qt gives each splitter widget a handle in front of it, so
// the handle with the last index belongs to the newest widget; the one at index 0 is never
// visible.
void styleNewestHandle(QSplitter *splitter)
{
    if (splitter->count() > 0)
        splitter->handle(splitter->count() - 1)->setStyleSheet(QLatin1String(kBlackHandle));
}

} // namespace

CFormVideoPanel::CFormVideoPanel(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
{
    setObjectName(QStringLiteral("DialogVideoPanel"));
    setWindowTitle(QCoreApplication::translate("DialogVideoPanel", "Video panel"));
    resizeWithinScreen(this, QSize(800, 550));
    setMinimumSize(800, 550);

    m_topLayout = new QVBoxLayout(this);
    m_topLayout->setObjectName(QStringLiteral("verticalLayout"));
    QMargins margins = m_topLayout->contentsMargins();
    margins.setTop(0);
    m_topLayout->setContentsMargins(margins);

    m_noteLayout = new QHBoxLayout;
    m_noteLayout->setObjectName(QStringLiteral("horizontalLayoutNote"));
    m_noteLayout->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_noteLayout->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_topLayout->addLayout(m_noteLayout);

    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setObjectName(QStringLiteral("verticalLayoutMain"));
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollAreaVideoPanel"));
    // The contents grow with the window but not below the cells' minimum sizes. Four rows of 150
    // pixels need more than the window's minimum height of 550, so the panel then scrolls.
    m_scrollArea->setWidgetResizable(true);
    m_scrollContents = new QWidget;
    m_scrollContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_splitterLayout = new QVBoxLayout(m_scrollContents);
    m_splitterLayout->setObjectName(QStringLiteral("verticalLayoutSplitter"));
    m_splitterLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setWidget(m_scrollContents);
    m_mainLayout->addWidget(m_scrollArea);
    m_topLayout->addLayout(m_mainLayout);

    m_note = new CNoteWidget(CNoteWidget::EdgeTop, this);
    m_note->setMinimumSize(80, 10);
    m_note->setMaximumSize(80, 10);
    m_selector = new CTableSizeSelector(4, 4, 0);
    m_note->setWidget(m_selector, 80);
    // Goes between the two expanding spacers, which keeps the note centred.
    m_noteLayout->insertWidget(1, m_note);

    m_vertical = createSplitter(Qt::Vertical);
    m_splitterLayout->addWidget(m_vertical);
    // The grid starts as one row with one cell; slotLoadSettings rebuilds it in the saved size.
    QSplitter *row = createSplitter(Qt::Horizontal);
    m_rows.append(row);
    m_vertical->addWidget(row);
    row->addWidget(createCell());
    connect(row, &QSplitter::splitterMoved, this, &CFormVideoPanel::slotTrendsHorizontalSplitterMoved);

    connect(m_selector, &CTableSizeSelector::signalCurrentSizeChanged, this,
            &CFormVideoPanel::slotTrendsTableSizeSelectorCurrentSizeChanged);
}

CFormVideoPanel::~CFormVideoPanel()
{
    // Deletion runs from the inside out. The cells are children of the rows and the rows children
    // of m_vertical, so deleting a parent first would leave dangling pointers in m_cells or
    // m_rows.
    delete m_note;
    for (CCameraWidget *cell : qAsConst(m_cells))
        delete cell;
    m_cells.clear();
    qDeleteAll(m_rows);
    m_rows.clear();
    delete m_vertical;

    QList<QThread *> garbage;
    for (CRtspThread *thread : qAsConst(m_activeThreads)) {
        // Active threads still have to be told to stop; those in m_stoppingThreads were told in
        // releaseThread.
        thread->stopStream();
        garbage.append(thread);
    }
    for (CRtspThread *thread : qAsConst(m_stoppingThreads))
        garbage.append(thread);
    m_activeThreads.clear();
    m_stoppingThreads.clear();
    // The threads are neither waited for nor deleted here, so closing the window does not block on
    // a stream. Whoever receives the signal takes them over.
    emit signalSendGarbabeToMain(garbage);
}

QString CFormVideoPanel::formName() const
{
    return QStringLiteral("FormVideoPanel");
}

// At least 1, because the result is used as a divisor in buildRows and in the full-screen slot.
int CFormVideoPanel::columns() const
{
    return qMax(1, int(m_selector->currentWidth()));
}

QSplitter *CFormVideoPanel::createSplitter(Qt::Orientation orientation)
{
    auto *splitter = new QSplitter(orientation);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    return splitter;
}

// The new cell has no parent and no place yet; it is listed in m_cells, and the caller or
// buildRows puts it into a row.
CCameraWidget *CFormVideoPanel::createCell()
{
    auto *cell = new CCameraWidget;
    cell->setMinimumSize(150, 150);
    connect(cell, &CCameraWidget::signalUrlWasChanged, this, &CFormVideoPanel::slotUrlWasChanged);
    connect(cell, &CCameraWidget::signalCameraWidgetFullScreenModeChanged, this,
            &CFormVideoPanel::slotCameraWidgetFullScreenModeChanged);
    m_cells.append(cell);
    return cell;
}

// The cells are detached before the rows are deleted, since a splitter deletes its children. The
// cells then live on through m_cells alone until buildRows places them again.
void CFormVideoPanel::takeCellsOutOfRows()
{
    for (CCameraWidget *cell : qAsConst(m_cells))
        cell->setParent(nullptr);
    qDeleteAll(m_rows);
    m_rows.clear();
}

// Expects m_rows to be empty and m_cells to be filled for the size set in the selector;
// takeCellsOutOfRows and the callers' loops see to that.
void CFormVideoPanel::buildRows()
{
    const int columnCount = columns();
    const int rowCount = qMax(1, int(m_selector->currentHeight()));
    for (int r = 0; r < rowCount; ++r) {
        QSplitter *row = createSplitter(Qt::Horizontal);
        m_rows.append(row);
        m_vertical->addWidget(row);
        styleNewestHandle(m_vertical);
        // With 3 columns, row 1 takes cells 3, 4 and 5. The second condition leaves places empty
        // when there are too few cells.
        for (int i = r * columnCount; i < r * columnCount + columnCount && i < m_cells.size(); ++i) {
            row->addWidget(m_cells.at(i));
            // Taking away its parent has hidden the cell, so it must be shown again.
            m_cells.at(i)->show();
            styleNewestHandle(row);
        }
        // Equal widths to begin with: contents 900 wide with 3 columns give 300 each. A saved
        // state is restored over this later.
        const int part = m_scrollContents->width() / columnCount;
        row->setSizes(QList<int>() << QVector<int>(columnCount, part).toList());
        connect(row, &QSplitter::splitterMoved, this, &CFormVideoPanel::slotTrendsHorizontalSplitterMoved);
    }
}

void CFormVideoPanel::slotLoadSettings()
{
    CManagerSavedGeometryDialog::slotLoadSettings();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    const QPoint size = settings.value(QStringLiteral("TableSize"), QPoint(1, 1)).toPoint();
    // Setting the size below would otherwise run the resize slot, which rebuilds the grid as well;
    // here that is done once, by hand.
    disconnect(m_selector, &CTableSizeSelector::signalCurrentSizeChanged, this,
               &CFormVideoPanel::slotTrendsTableSizeSelectorCurrentSizeChanged);
    // Bounded before the cast to uchar, so a damaged setting such as 0 or 300 becomes 1 or 4 and
    // does not wrap round.
    m_selector->setCurrentSize(uchar(qBound(1, size.x(), 4)), uchar(qBound(1, size.y(), 4)));
    connect(m_selector, &CTableSizeSelector::signalCurrentSizeChanged, this,
            &CFormVideoPanel::slotTrendsTableSizeSelectorCurrentSizeChanged);

    takeCellsOutOfRows();
    const int count = int(m_selector->currentWidth()) * int(m_selector->currentHeight());
    while (m_cells.size() < count)
        createCell();
    buildRows();

    // Splitter states can be restored only now that the rows and their cells exist.
    const QByteArray vertical = settings.value(QStringLiteral("VerticalSplitterState")).toByteArray();
    if (!vertical.isEmpty())
        m_vertical->restoreState(vertical);
    for (int r = 0; r < m_rows.size(); ++r) {
        const QByteArray state = settings.value(QStringLiteral("HorizontalSplitterState") + QString::number(r)).toByteArray();
        if (!state.isEmpty())
            m_rows.at(r)->restoreState(state);
    }
    for (int i = 0; i < m_cells.size(); ++i) {
        const QString n = QString::number(i);
        const QUuid connection = settings.value(QStringLiteral("ConnectionGuid") + n).toUuid();
        const QUuid videoreg = settings.value(QStringLiteral("VideoregGuid") + n).toUuid();
        const QUuid camera = settings.value(QStringLiteral("CameraGuid") + n).toUuid();
        bool ok = false;
        int stream = settings.value(QStringLiteral("StreamNumber") + n).toInt(&ok);
        // The number must fit the quint8 passed on; a missing, unreadable or out-of-range value
        // falls back to stream 0.
        if (!ok || stream < 0 || stream > 255)
            stream = 0;
        m_cells.at(i)->setSelection(connection, videoreg, camera, quint8(stream));
    }
}

void CFormVideoPanel::slotFinished()
{
    CManagerSavedGeometryDialog::slotFinished();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    // Empties the group first. After a change from 3 x 3 to 2 x 2, the keys of cells 4 to 8 and of
    // row 2 would otherwise remain in the file.
    settings.remove(QString());
    settings.setValue(QStringLiteral("TableSize"), QPoint(m_selector->currentWidth(), m_selector->currentHeight()));
    if (m_fullScreen) {
        for (CCameraWidget *cell : qAsConst(m_cells)) {
            // Only the cell shown alone sits directly in the top layout. Without its return, its
            // row would be saved with one cell too few.
            if (m_topLayout->indexOf(cell) >= 0) {
                // Emitted on the cell's behalf instead of calling the slot, because the slot finds
                // its cell through sender().
                emit cell->signalCameraWidgetFullScreenModeChanged();
                break;
            }
        }
    }
    settings.setValue(QStringLiteral("VerticalSplitterState"), m_vertical->saveState());
    for (int r = 0; r < m_rows.size(); ++r)
        settings.setValue(QStringLiteral("HorizontalSplitterState") + QString::number(r), m_rows.at(r)->saveState());
    for (int i = 0; i < m_cells.size(); ++i) {
        const QString n = QString::number(i);
        const CCameraWidget *cell = m_cells.at(i);
        settings.setValue(QStringLiteral("ConnectionGuid") + n, cell->currentConnectionGuid());
        settings.setValue(QStringLiteral("VideoregGuid") + n, cell->currentVideoregGuid());
        settings.setValue(QStringLiteral("CameraGuid") + n, cell->currentCameraGuid());
        settings.setValue(QStringLiteral("StreamNumber") + n, cell->currentStreamNumber());
    }
}

// Gives up one use of the thread. While others remain it keeps running; at the last one it is
// stopped and leaves m_activeThreads, so a later cell with the same URL gets a new thread and not
// one that is ending.
void CFormVideoPanel::releaseThread(CRtspThread *thread)
{
    if (thread->release() < 1) {
        thread->stopStream();
        m_activeThreads.removeAll(thread);
        m_stoppingThreads.append(thread);
    }
}

void CFormVideoPanel::slotTrendsTableSizeSelectorCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar oldWidth,
                                                                    uchar oldHeight)
{
    Q_UNUSED(oldWidth)
    Q_UNUSED(oldHeight)
    if (m_fullScreen) {
        // The grid is rebuilt around the cell shown alone: put it back first.
        for (CCameraWidget *cell : qAsConst(m_cells)) {
            if (m_topLayout->indexOf(cell) >= 0) {
                emit cell->signalCameraWidgetFullScreenModeChanged();
                break;
            }
        }
    }
    takeCellsOutOfRows();
    const int n = int(newWidth) * int(newHeight);
    // Cells from index n on are dropped and the first n stay in order. From 3 x 3 to 2 x 2, cells
    // 0 to 3 remain, and cell 2 moves from the end of row 0 to the start of row 1.
    while (m_cells.size() > n) {
        CCameraWidget *cell = m_cells.at(n);
        CRtspThread *thread = cell->thread();
        // The cell lets go of the thread before the thread may be stopped and the cell is deleted.
        cell->setThread(nullptr);
        if (thread)
            releaseThread(thread);
        delete cell;
        m_cells.removeAt(n);
    }
    while (m_cells.size() < n) {
        // Added cells start with the selection of the first cell, so at least one cell must exist.
        const CCameraWidget *first = m_cells.first();
        const QUuid connection = first->currentConnectionGuid();
        const QUuid videoreg = first->currentVideoregGuid();
        const QUuid camera = first->currentCameraGuid();
        const int stream = first->currentStreamNumber();
        createCell()->setSelection(connection, videoreg, camera, quint8(stream));
    }
    buildRows();
}

void CFormVideoPanel::slotTrendsHorizontalSplitterMoved(int pos, int index)
{
    Q_UNUSED(pos)
    Q_UNUSED(index)
    if (auto *moved = qobject_cast<QSplitter *>(sender()))
        alignSplitterRows(moved, m_rows, this, &CFormVideoPanel::slotTrendsHorizontalSplitterMoved);
}

// Listed as active at once, so that the next cell with this URL finds the thread and does not open
// the stream again.
CRtspThread *CFormVideoPanel::startRtspThread(const QString &url)
{
    auto *thread = new CRtspThread(url);
    thread->start();
    m_activeThreads.append(thread);
    return thread;
}

void CFormVideoPanel::slotUrlWasChanged(const QString &newUrl)
{
    auto *cell = qobject_cast<CCameraWidget *>(sender());
    if (!cell)
        return;
    CRtspThread *old = cell->thread();
    CRtspThread *thread = nullptr;
    // An empty URL leaves the thread null: the cell shows no stream and gives up its old one
    // below.
    if (!newUrl.isEmpty()) {
        for (CRtspThread *active : qAsConst(m_activeThreads)) {
            if (active->getUrl() == newUrl) {
                thread = active;
                break;
            }
        }
        if (!thread)
            thread = startRtspThread(newUrl);
    }
    // The cell gets its new thread before the old one is released, so it no longer refers to a
    // thread that may be stopped.
    cell->setThread(thread);
    if (old)
        releaseThread(old);
}

// Toggles between the grid and one cell filling the window. The cell's place comes from its index:
// with 3 columns, cell 5 is row 1, column 2, and it returns to that same place.
void CFormVideoPanel::slotCameraWidgetFullScreenModeChanged()
{
    auto *cell = qobject_cast<CCameraWidget *>(sender());
    const int i = cell ? m_cells.indexOf(cell) : -1;
    if (i < 0)
        return;
    const int row = i / columns();
    const int column = i % columns();
    if (row >= m_rows.size())
        return;
    QSplitter *splitter = m_rows.at(row);
    m_fullScreen = !m_fullScreen;
    if (m_fullScreen) {
        // Taken while the cell is still in its row; moving it to the top layout takes it out of
        // the splitter and changes the sizes.
        m_savedSizes = splitter->sizes();
        // removeItem does not delete the layouts, so the same two objects can be added again on
        // the way back.
        m_topLayout->removeItem(m_noteLayout);
        m_topLayout->removeItem(m_mainLayout);
        m_note->hide();
        m_scrollArea->hide();
        cell->setAutoFillBackground(true);
        m_topLayout->addWidget(cell);
    } else {
        // Keeps the row alignment from running while the cell is put back and the old sizes are
        // set.
        disconnect(splitter, &QSplitter::splitterMoved, this, &CFormVideoPanel::slotTrendsHorizontalSplitterMoved);
        m_topLayout->removeWidget(cell);
        cell->setAutoFillBackground(false);
        splitter->insertWidget(column, cell);
        cell->show();
        // The cell's former handle went with it when it left the splitter, so the new one has to
        // be coloured again.
        if (splitter->handle(column))
            splitter->handle(column)->setStyleSheet(QLatin1String(kBlackHandle));
        // Must follow the insertion, as the saved list has an entry for this cell too.
        splitter->setSizes(m_savedSizes);
        m_topLayout->addLayout(m_noteLayout);
        m_topLayout->addLayout(m_mainLayout);
        m_note->show();
        m_scrollArea->show();
        connect(splitter, &QSplitter::splitterMoved, this, &CFormVideoPanel::slotTrendsHorizontalSplitterMoved);
    }
}

} // namespace OXTGui
