#pragma once

#include <QFrame>
#include <QWidget>

class QVBoxLayout;

namespace OXTGui {

// The borderless pop-out window of a note: holds one content widget and
// reports when the mouse leaves it.
class CNoteWidgetArea : public QFrame
{
    Q_OBJECT

public:
    explicit CNoteWidgetArea(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Deletes the previous content and takes the new one over.
    void setWidget(QWidget *content);
    QWidget *widget() const { return m_content; }

signals:
    void signalLeave();

protected:
    void leaveEvent(QEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};

// A narrow hatched strip; when the mouse enters it, an area slides out of it
// with a short animation and shows the content widget. The area is anchored
// at the strip's edge: 0 left (opens rightwards), 1 top (downwards), 2 right
// (leftwards), 3 bottom (upwards).
class CNoteWidget : public QWidget
{
    Q_OBJECT

public:
    enum EEdge { EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3 };
    static constexpr int animationDuration = 100;

    explicit CNoteWidget(int edge, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CNoteWidget() override;

    // The area takes the content over; extent is how far it opens, in pixels.
    void setWidget(QWidget *content, int extent);
    void hideArea();

    int edge() const { return m_edge; }
    int extent() const { return m_extent; }
    CNoteWidgetArea *area() const { return m_area; }

    // The area's rectangles at the start and the end of the opening, in global
    // coordinates; false for an edge that never opens.
    bool openingRects(QRect &start, QRect &end);

protected:
    void enterEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The area's width or height once its layout has had its say, for the
    // edges that open towards the strip's origin.
    QSize laidOutAreaSize(const QRect &collapsed);

    int m_edge = EdgeLeft;
    CNoteWidgetArea *m_area = nullptr;
    int m_extent = 0;
};

} // namespace OXTGui
