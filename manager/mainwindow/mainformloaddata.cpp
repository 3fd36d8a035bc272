// The main window's "Load data" commands and the end of its modeless
// windows: the uploads do the work.

#include "mainform.h"

#include "archive/formarchive.h"
#include "uploads.h"
#include "video/formvideoarchive.h"
#include "video/formvideopanel.h"

namespace OXTGui {

void COXTManagerMainForm::slotActionLoadArc() { m_uploads->loadArc(); }
void COXTManagerMainForm::slotActionLoadOxt3Archive() { m_uploads->loadOxt3Archive(); }
void COXTManagerMainForm::slotActionLoadOxt3ArchiveFile(const QString &filePath)
{
    m_uploads->loadOxt3ArchiveFile(filePath);
}
void COXTManagerMainForm::slotActionLoadArchiveReg() { m_uploads->loadArchiveReg(); }
void COXTManagerMainForm::slotActionLoadDirectoryReg() { m_uploads->loadDirectoryReg(); }
void COXTManagerMainForm::slotActionLoadVideoReg() { m_uploads->loadVideoReg(); }
void COXTManagerMainForm::slotLoadVideoReg() { m_uploads->sendChosenVideo(); }

void COXTManagerMainForm::slotOpenDialogFinished(int result)
{
    QObject *window = sender();
    if (!window)
        return;
    // One of the modeless windows the window keeps: it goes, and its
    // command makes a new one next time.
    for (QObject *kept : {static_cast<QObject *>(m_formArchive.data()),
                          static_cast<QObject *>(m_formVideoArchive.data()),
                          static_cast<QObject *>(m_formVideoPanel.data())}) {
        if (kept && kept == window) {
            window->deleteLater();
            m_formArchive = m_formArchive.data() == window ? nullptr : m_formArchive.data();
            m_formVideoArchive = m_formVideoArchive.data() == window ? nullptr : m_formVideoArchive.data();
            m_formVideoPanel = m_formVideoPanel.data() == window ? nullptr : m_formVideoPanel.data();
            return;
        }
    }
    m_uploads->videoFormFinished(window, result);
}

} // namespace OXTGui
