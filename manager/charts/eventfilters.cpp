/*
 * Watches one widget per filter object and re-emits its mouse button events as signals. Returning
 * true consumes a matched event, so the widget itself never handles it; the rest goes to
 * QObject::eventFilter. Neither constructor installs the filter: installEventFilter has to be
 * called on the widget.
 */
#include "charts/eventfilters.h"

#include <qwt_scale_widget.h>

#include <QEvent>
#include <QMouseEvent>

namespace OXTGui {

CScaleEventFilter::CScaleEventFilter(QWidget *scaleWidget, QObject *parent)
    : QObject(parent)
    , m_scaleWidget(scaleWidget)
{
}

CScaleEventFilter::~CScaleEventFilter() = default;

bool CScaleEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The address match is not enough: a filter built on a widget that is no QwtScaleWidget passes
    // everything on.
    if (watched == m_scaleWidget && qobject_cast<QwtScaleWidget *>(watched)) {
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        if (mouse && event->type() == QEvent::MouseButtonDblClick) {
            // The event lives only during delivery, so receivers need a direct connection.
            emit signalMouseDoubleClicked(mouse);
            return true;
        }
        if (mouse && event->type() == QEvent::MouseButtonRelease) {
            emit signalMouseReleased(mouse);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

CChannelPlotCanvasEventFilter::CChannelPlotCanvasEventFilter(QWidget *canvas, QObject *parent)
    : QObject(parent)
    , m_canvas(canvas)
{
}

bool CChannelPlotCanvasEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (watched == m_canvas && mouse) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            emit signalMouseDoubleClicked(mouse);
            return true;
        case QEvent::MouseButtonPress:
            emit signalMouseButtonPress(mouse);
            return true;
        case QEvent::MouseButtonRelease:
            emit signalMouseButtonRelease(mouse);
            return true;
        // Mouse moves end here and stay with the canvas.
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace OXTGui
