/*
 * Drives a non-blocking wait with one timer that passes through three phases: a silent delay, an
 * overlay with the waiting text, then the same overlay with the time-out text. m_waitState records
 * the current phase. startWait() begins the sequence anew, and slotAfterWaitTimeout() ends it,
 * whether the timer or a derived form calls it.
 */
#include "managerwaitdialog.h"

#include <QObject>
#include <QTimer>

#include "waitwidget.h"

namespace OXTGui {

CManagerWaitDialog::CManagerWaitDialog(QWidget *parent, Qt::WindowFlags flags)
    : CManagerSavedGeometryDialog(parent, flags)
    , m_waitText(QObject::tr("Please, wait...", "ManagerWaitDialog"))
    , m_waitTimeoutText(QObject::tr("Wait timeout is expired.", "ManagerWaitDialog"))
{
    m_waitTimer = new QTimer(this);
}

CManagerWaitDialog::~CManagerWaitDialog()
{
    deleteWaitWidget();
    m_waitTimer->stop();
    delete m_waitTimer;
}

void CManagerWaitDialog::startWait()
{
    deleteWaitWidget();
    m_waitState = WaitBeforeOverlay;
    switchPhase(beforeWaitInterval, &CManagerWaitDialog::slotBeforeWaitTimeout);
    m_waitTimer->start();
}

void CManagerWaitDialog::slotBeforeWaitTimeout()
{
    if (m_waitState != WaitBeforeOverlay)
        return;
    m_waitState = WaitOverlay;
    switchPhase(waitInterval, &CManagerWaitDialog::slotWaitTimeout);
    m_waitWidget = new CWaitWidget(this);
    placeWaitWidget();
    m_waitWidget->setText(m_waitText);
    m_waitWidget->show();
    m_waitWidget->raise();
    m_waitTimer->start();
}

void CManagerWaitDialog::slotWaitTimeout()
{
    if (m_waitState != WaitOverlay)
        return;
    m_waitState = WaitTimedOut;
    switchPhase(afterWaitInterval, &CManagerWaitDialog::slotAfterWaitTimeout);
    if (m_waitWidget)
        m_waitWidget->setText(m_waitTimeoutText);
    m_waitTimer->start();
}

void CManagerWaitDialog::slotAfterWaitTimeout()
{
    // There is no state check here: an early answer can end the wait in any phase, even before an
    // overlay exists.
    deleteWaitWidget();
    m_waitTimer->stop();
    disconnectWaitTimer();
    m_waitState = WaitIdle;
}

void CManagerWaitDialog::switchPhase(int interval, void (CManagerWaitDialog::*slot)())
{
    m_waitTimer->stop();
    m_waitTimer->setInterval(interval);
    // All three slots are dropped first, since a connection left from an earlier phase would fire
    // along with the new one.
    disconnectWaitTimer();
    connect(m_waitTimer, &QTimer::timeout, this, slot);
}

void CManagerWaitDialog::disconnectWaitTimer()
{
    disconnect(m_waitTimer, &QTimer::timeout, this, &CManagerWaitDialog::slotBeforeWaitTimeout);
    disconnect(m_waitTimer, &QTimer::timeout, this, &CManagerWaitDialog::slotWaitTimeout);
    disconnect(m_waitTimer, &QTimer::timeout, this, &CManagerWaitDialog::slotAfterWaitTimeout);
}

void CManagerWaitDialog::deleteWaitWidget()
{
    delete m_waitWidget;
    // The null pointer is what slotWaitTimeout() and resizeEvent() test before touching the
    // overlay.
    m_waitWidget = nullptr;
}

void CManagerWaitDialog::placeWaitWidget()
{
    m_waitWidget->setGeometry(0, 0, geometry().width(), geometry().height());
}

void CManagerWaitDialog::resizeEvent(QResizeEvent *event)
{
    // No layout manages the overlay, so it has to follow the dialog's size by hand.
    if (m_waitWidget)
        placeWaitWidget();
    QDialog::resizeEvent(event);
}

} // namespace OXTGui
