#pragma once

#include <QObject>

class QMouseEvent;
class QWidget;

namespace OXTGui {

// Turns double clicks and button releases on one axis widget into signals;
// those events go no further.
class CScaleEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit CScaleEventFilter(QWidget *scaleWidget, QObject *parent = nullptr);
    ~CScaleEventFilter() override;

    QWidget *scaleWidget() const { return m_scaleWidget; }
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalMouseDoubleClicked(QMouseEvent *event);
    void signalMouseReleased(QMouseEvent *event);

private:
    QWidget *m_scaleWidget;
};

// Turns double clicks, presses and releases on the plot canvas into signals;
// those events go no further.
class CChannelPlotCanvasEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit CChannelPlotCanvasEventFilter(QWidget *canvas, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalMouseDoubleClicked(QMouseEvent *event);
    void signalMouseButtonPress(QMouseEvent *event);
    void signalMouseButtonRelease(QMouseEvent *event);

private:
    QWidget *m_canvas;
};

} // namespace OXTGui
