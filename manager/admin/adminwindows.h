#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>

#include "formupdate.h"

class QTimer;
class QWidget;

namespace OXTCore {
class Downloader;
}

namespace OXTGui {



// What the main window calls from its administration actions. Each runs its
// window modally with the main window as parent.

// The server settings action: the dialog on the given connection when it is
// connected and its account may set the server settings, else on the first.
int execServerSettings(QWidget *parent, const QUuid &connectionGuid = QUuid());
// The report-error action.
int execErrorReport(QWidget *parent);
// The "Check update" action: the form shows at once and fills in when the
// server answers.
int execUpdateCheck(QWidget *parent);

// The main window's automatic check: once right after start (from the event
// loop, never inside the window's constructor) and then every 24 hours. A
// found installer opens the update form, window-modal over the parent.
class CUpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int CheckIntervalMs = 86400000;

    explicit CUpdateChecker(QWidget *dialogParent, QObject *parent = nullptr);
    ~CUpdateChecker() override;

    // Schedules the first check on the event loop and starts the daily timer.
    void start();
    OXTCore::Downloader *downloader() const { return m_downloader.get(); }
    CFormUpdate *openForm() const { return m_form; }

public slots:
    void slotCheck();

signals:
    // An installer is ready and its form is open.
    void signalUpdateShown(int actualVer, const QString &filePath);

private:
    void showReady(int actualVer, const QString &desc, const QString &filePath);

    QPointer<QWidget> m_dialogParent;
    std::unique_ptr<OXTCore::Downloader> m_downloader;
    QTimer *m_timer = nullptr;
    QPointer<CFormUpdate> m_form;
};

} // namespace OXTGui
