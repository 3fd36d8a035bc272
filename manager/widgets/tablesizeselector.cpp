/*
 * Shows a grid of small cells on which the mouse picks a width and a height. Cells report moves
 * and releases by signal; the selector turns a position into a hovered size, and a release makes
 * that the current size, announced by signalCurrentSizeChanged. Chosen and hovered are separate
 * bits of each cell's state, so changing one mark must carry the other over.
 */
#include "tablesizeselector.h"

#include <QGridLayout>
#include <QMouseEvent>

namespace OXTGui {

CTableSizeSelectorFrame::CTableSizeSelectorFrame(QWidget *parent, Qt::WindowFlags flags)
    : QFrame(parent, flags)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    // Without tracking, moves arrive only while a button is held and the hover would not follow
    // the mouse.
    setMouseTracking(true);
    setStyleSheet(QString());
    setLineWidth(1);
}

void CTableSizeSelectorFrame::setState(int state)
{
    m_state = state;
    QStringList rules;
    if (state & Chosen)
        rules.append(QStringLiteral("background: #00bfff"));
    if (state & Hovered)
        rules.append(QStringLiteral("color: #FF7F00"));
    setStyleSheet(rules.join(QStringLiteral("; ")));
    setLineWidth(rules.isEmpty() ? 1 : 2);
}

void CTableSizeSelectorFrame::mouseMoveEvent(QMouseEvent *event)
{
    emit signalMouseMoved();
    // The base class ignores the event, so it travels on to the selector, which updates the hover
    // again from the exact position.
    QFrame::mouseMoveEvent(event);
}

// The base class is not called: the event stays accepted and does not reach the selector, which
// would choose the size a second time.
void CTableSizeSelectorFrame::mouseReleaseEvent(QMouseEvent *)
{
    emit signalMouseReleased();
}

CTableSizeSelector::CTableSizeSelector(uchar gridWidth, uchar gridHeight, int kind, QWidget *parent,
                                       Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , m_minimumSize(kind == 4 ? 0 : 1)
{
    // A grid needs one cell at least, whatever the kind.
    const int columns = qMax<int>(qMax(gridWidth, m_minimumSize), 1);
    const int rows = qMax<int>(qMax(gridHeight, m_minimumSize), 1);
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(3);
    for (int r = 0; r < rows; ++r) {
        QList<CTableSizeSelectorFrame *> row;
        for (int c = 0; c < columns; ++c) {
            auto *cell = new CTableSizeSelectorFrame(this);
            cell->setMinimumSize(10, 10);
            cell->setMaximumSize(10, 10);
            m_layout->addWidget(cell, r, c);
            row.append(cell);
            connect(cell, &CTableSizeSelectorFrame::signalMouseMoved, this, &CTableSizeSelector::slotFrameMouseMoved);
            connect(cell, &CTableSizeSelectorFrame::signalMouseReleased, this,
                    &CTableSizeSelector::slotFrameMouseReleased);
        }
        m_frames.append(row);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(true);
    // With a minimum of 1 this marks the top left cell; with 0 the size equals the fields' initial
    // values and the call returns at once.
    setCurrentSize(m_minimumSize, m_minimumSize);
}

// Deleted children leave their parent's list, so QWidget's destructor does not delete them again.
CTableSizeSelector::~CTableSizeSelector()
{
    delete m_layout;
    for (const QList<CTableSizeSelectorFrame *> &row : qAsConst(m_frames))
        qDeleteAll(row);
}

CTableSizeSelectorFrame *CTableSizeSelector::frame(int row, int column) const
{
    if (row < 0 || row >= m_frames.size() || column < 0 || column >= m_frames.at(row).size())
        return nullptr;
    return m_frames.at(row).at(column);
}

// Clamps each side between the minimum and the grid: on 10 columns by 8 rows with a minimum of 1,
// a request for 0 by 12 gives 1 by 8. An unchanged size emits nothing.
void CTableSizeSelector::setCurrentSize(uchar width, uchar height)
{
    const uchar w = uchar(qMin<int>(qMax(width, m_minimumSize), m_frames.first().size()));
    const uchar h = uchar(qMin<int>(qMax(height, m_minimumSize), m_frames.size()));
    if (w == m_currentWidth && h == m_currentHeight)
        return;
    const uchar oldWidth = m_currentWidth;
    const uchar oldHeight = m_currentHeight;
    m_currentWidth = w;
    m_currentHeight = h;
    for (int r = 0; r < m_frames.size(); ++r) {
        for (int c = 0; c < m_frames.at(r).size(); ++c) {
            CTableSizeSelectorFrame *cell = m_frames.at(r).at(c);
            const int chosen = (c < w && r < h) ? CTableSizeSelectorFrame::Chosen : 0;
            cell->setState(chosen | (cell->state() & CTableSizeSelectorFrame::Hovered));
        }
    }
    // Comes last, so that a slot reading the selector finds the new size and the cells already
    // marked.
    emit signalCurrentSizeChanged(w, h, oldWidth, oldHeight);
}

void CTableSizeSelector::updateHover(const QPoint &point)
{
    m_hoverWidth = 0;
    m_hoverHeight = 0;
    for (int r = 0; r < m_frames.size(); ++r) {
        for (int c = 0; c < m_frames.at(r).size(); ++c) {
            CTableSizeSelectorFrame *cell = m_frames.at(r).at(c);
            const int chosen = cell->state() & CTableSizeSelectorFrame::Chosen;
            // Compares with the cell's top left corner only, so every cell above and to the left
            // is hovered too, and a gap counts for the cell before it. With columns at 0, 13 and
            // 26, x = 11 gives width 1 and x = 20 gives width 2.
            if (point.x() >= cell->pos().x() && point.y() >= cell->pos().y()) {
                cell->setState(chosen | CTableSizeSelectorFrame::Hovered);
                m_hoverWidth = uchar(qMax(int(m_hoverWidth), c + 1));
                m_hoverHeight = uchar(qMax(int(m_hoverHeight), r + 1));
            } else {
                cell->setState(chosen);
            }
        }
    }
}

void CTableSizeSelector::mouseMoveEvent(QMouseEvent *event)
{
    updateHover(event->pos());
    QWidget::mouseMoveEvent(event);
}

void CTableSizeSelector::slotFrameMouseMoved()
{
    // A cell's own corner is enough for updateHover to include that cell.
    if (auto *cell = qobject_cast<CTableSizeSelectorFrame *>(sender()))
        updateHover(cell->pos());
}

void CTableSizeSelector::chooseHoveredSize()
{
    // With nothing hovered a release keeps the current size, so a size of 0 comes only through
    // setCurrentSize.
    if (m_hoverWidth != 0 && m_hoverHeight != 0)
        setCurrentSize(m_hoverWidth, m_hoverHeight);
}

void CTableSizeSelector::mouseReleaseEvent(QMouseEvent *)
{
    chooseHoveredSize();
}

void CTableSizeSelector::slotFrameMouseReleased()
{
    chooseHoveredSize();
}

void CTableSizeSelector::leaveEvent(QEvent *)
{
    // Forgets the hovered size along with the marks, or a later release could still choose it.
    m_hoverWidth = 0;
    m_hoverHeight = 0;
    for (const QList<CTableSizeSelectorFrame *> &row : qAsConst(m_frames)) {
        for (CTableSizeSelectorFrame *cell : row)
            cell->setState(cell->state() & CTableSizeSelectorFrame::Chosen);
    }
}

} // namespace OXTGui
