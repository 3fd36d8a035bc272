/*
 * Opens the administration dialogs modally and runs the automatic update check. CUpdateChecker
 * asks its Downloader on a timer, skips a round while an earlier check is still busy, and on
 * updateReady replaces an open update form with a new one.
 */
#include "adminwindows.h"

#include <QTimer>

#include "downloader.h"
#include "formreport.h"
#include "formserversettings.h"
#include "formupdate.h"

namespace OXTGui {

int execServerSettings(QWidget *parent, const QUuid &connectionGuid)
{
    CFormServerSettings form(parent, Qt::WindowCloseButtonHint);
    form.selectConnection(connectionGuid);
    return form.exec();
}

int execErrorReport(QWidget *parent)
{
    CFormReport form(parent, Qt::WindowCloseButtonHint);
    return form.exec();
}

int execUpdateCheck(QWidget *parent)
{
    CFormUpdate form(parent, Qt::WindowCloseButtonHint);
    return form.exec();
}

CUpdateChecker::CUpdateChecker(QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
    , m_downloader(new OXTCore::Downloader)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(CheckIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &CUpdateChecker::slotCheck);
    // Network errors of the automatic check are not the operator's concern.
    connect(m_downloader.get(), &OXTCore::Downloader::updateReady, this, &CUpdateChecker::showReady);
}

// Defaulted here because the header only forward-declares Downloader, and unique_ptr needs the
// complete type to delete it.
CUpdateChecker::~CUpdateChecker() = default;

void CUpdateChecker::start()
{
    QTimer::singleShot(0, this, &CUpdateChecker::slotCheck);
    m_timer->start();
}

void CUpdateChecker::slotCheck()
{
    if (m_downloader->isBusy())
        return;
    m_downloader->startCheck(updateServerAddress(), true);
}

void CUpdateChecker::showReady(int actualVer, const QString &desc, const QString &filePath)
{
    // WA_DeleteOnClose deletes a closed form and the QPointer then turns null, so a form the
    // operator has closed is not touched here.
    if (m_form)
        m_form->close();
    m_form = new CFormUpdate(actualVer, desc, filePath, m_dialogParent);
    m_form->setAttribute(Qt::WA_DeleteOnClose);
    m_form->open();
    emit signalUpdateShown(actualVer, filePath);
}

} // namespace OXTGui
