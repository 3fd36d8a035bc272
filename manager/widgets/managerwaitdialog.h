#pragma once

#include <QString>

#include "managerdialog.h"

class QTimer;

namespace OXTGui {

class CWaitWidget;

// A form that sends a request and waits for its answer without blocking: an
// answer later than half a second gets the wait overlay; none within five
// minutes gets the time-out text for five seconds. Derived forms call
// startWait() after sending and slotAfterWaitTimeout() when the answer came.
class CManagerWaitDialog : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    // -1 idle, 0 waiting with nothing shown, 1 overlay with the waiting text,
    // 2 overlay with the time-out text.
    enum EWaitState { WaitIdle = -1, WaitBeforeOverlay = 0, WaitOverlay = 1, WaitTimedOut = 2 };

    explicit CManagerWaitDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CManagerWaitDialog() override;

    void startWait();

    int waitState() const { return m_waitState; }
    // A pending request is one in state 0, 1 or 2.
    bool isWaiting() const { return m_waitState != WaitIdle; }
    CWaitWidget *waitWidget() const { return m_waitWidget; }
    const QTimer *waitTimer() const { return m_waitTimer; }

    QString waitText() const { return m_waitText; }
    void setWaitText(const QString &text) { m_waitText = text; }
    QString waitTimeoutText() const { return m_waitTimeoutText; }
    void setWaitTimeoutText(const QString &text) { m_waitTimeoutText = text; }

    static constexpr int beforeWaitInterval = 500;
    static constexpr int waitInterval = 300000;
    static constexpr int afterWaitInterval = 5000;

public slots:
    void slotBeforeWaitTimeout();
    void slotWaitTimeout();
    void slotAfterWaitTimeout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void disconnectWaitTimer();
    void deleteWaitWidget();
    // Stops the timer, gives it the next phase's interval and slot.
    void switchPhase(int interval, void (CManagerWaitDialog::*slot)());
    void placeWaitWidget();

    int m_waitState = WaitIdle;
    CWaitWidget *m_waitWidget = nullptr;
    QTimer *m_waitTimer = nullptr;
    QString m_waitText;
    QString m_waitTimeoutText;
};

} // namespace OXTGui
