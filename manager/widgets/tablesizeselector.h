#pragma once

#include <QFrame>
#include <QList>
#include <QWidget>

class QGridLayout;

namespace OXTGui {

// One cell of a table size selector. State bit 0: inside the chosen size
// (filled blue); bit 1: inside the size under the mouse (orange border).
class CTableSizeSelectorFrame : public QFrame
{
    Q_OBJECT

public:
    enum EStateBit { Chosen = 1, Hovered = 2 };

    explicit CTableSizeSelectorFrame(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int state() const { return m_state; }
    void setState(int state);

signals:
    void signalMouseMoved();
    void signalMouseReleased();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_state = 0;
};

// A grid of cells on which a number of columns and rows is picked with the
// mouse, as in a word processor's table picker. Kind 4 allows a size of 0.
class CTableSizeSelector : public QWidget
{
    Q_OBJECT

public:
    CTableSizeSelector(uchar gridWidth, uchar gridHeight, int kind, QWidget *parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~CTableSizeSelector() override;

    void setCurrentSize(uchar width, uchar height);
    uchar currentWidth() const { return m_currentWidth; }
    uchar currentHeight() const { return m_currentHeight; }
    uchar hoverWidth() const { return m_hoverWidth; }
    uchar hoverHeight() const { return m_hoverHeight; }
    uchar minimumCells() const { return m_minimumSize; }
    // The cell at that row and column, or null.
    CTableSizeSelectorFrame *frame(int row, int column) const;
    // point in the selector's coordinates
    void updateHover(const QPoint &point);

signals:
    void signalCurrentSizeChanged(uchar newWidth, uchar newHeight, uchar oldWidth, uchar oldHeight);

public slots:
    void slotFrameMouseMoved();
    void slotFrameMouseReleased();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void chooseHoveredSize();

    QGridLayout *m_layout = nullptr;
    QList<QList<CTableSizeSelectorFrame *>> m_frames;
    uchar m_currentWidth = 0;
    uchar m_currentHeight = 0;
    uchar m_hoverWidth = 0;
    uchar m_hoverHeight = 0;
    uchar m_minimumSize = 1;
};

// Connects the owner's slot to the selector's size changes (once however often
// it is called) or disconnects it; nothing without a selector.
template <class TOwner, class TSlot>
void followSizeChanges(CTableSizeSelector *selector, bool on, TOwner *owner, TSlot slot)
{
    if (!selector)
        return;
    if (on)
        QObject::connect(selector, &CTableSizeSelector::signalCurrentSizeChanged, owner, slot, Qt::UniqueConnection);
    else
        QObject::disconnect(selector, &CTableSizeSelector::signalCurrentSizeChanged, owner, slot);
}

} // namespace OXTGui
