// The window's side of the archive codes: the answer to the codes tree's
// request and the minute refresh, and what the codes tree asks of the
// window.
#include "formarchive.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QItemSelectionModel>
#include <QSet>
#include <QTimer>

#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::COXTDBKVT80ArchiveCodesInfo;

void CFormArchive::slotConnectionGettedKvt80ArchiveCodesInfo(
    const QUuid &connectionGuid, uint clientDbRequestId, const QList<COXTDBKVT80ArchiveCodesInfo *> &archiveCodesInfos)
{
    traceBuildStage("0");
    // Only what the window keeps is claimed; the connection holder frees the rest.
    if (intervalChoice->currentConnectionGuid() != connectionGuid || clientDbRequestId != codesTree.codesRequest().requestId)
        return;

    if (codesTree.codesRequest().periodic) {
        // A device gone from the answer counts as a change too, so that days
        // removed on the service (or left behind at midnight) leave the tree.
        bool changed = false;
        QSet<QUuid> answered;
        for (COXTDBKVT80ArchiveCodesInfo *info : archiveCodesInfos) {
            if (!info)
                continue;
            answered.insert(info->deviceGuid());
            const COXTDBKVT80ArchiveCodesInfo *kept = codesTree.codesInfos().value(info->deviceGuid(), nullptr);
            if (!kept || !info->isEqual(kept)) {
                changed = true;
                break;
            }
        }
        if (!changed && answered.size() != codesTree.codesInfos().size())
            changed = true;
        if (changed) {
            traceBuildStage("0.75");
            qDeleteAll(codesTree.codesInfos());
            codesTree.codesInfos().clear();
            codesTree.keepCodesInfos(archiveCodesInfos);
            codesTree.buildCodesTree(true);
        }
        // A change of the shown days' codes that the service has not stored
        // yet (it stores the device's archive first) is looked for again.
        if (archiveDisplay->followCodesChange(codesTree.codesInfos()))
            QTimer::singleShot(1000, this, &CFormArchive::slotUpdateCodesTreeTimerTimeout);
        return;
    }

    if (waitState() != WaitBeforeOverlay && waitState() != WaitOverlay) {
        // The operator stopped waiting for this one.
        return;
    }
    traceBuildStage("0.5");
    codesTree.keepCodesInfos(archiveCodesInfos);
    codesTree.buildCodesTree(false);
    slotAfterWaitTimeout();
    codesTreeTimer->start();

    const SSavedCodesSelection &saved = codesTree.savedCodesSelection();
    if (!saved.isEmpty()) {
        QComboBox *servers = ui->comboBoxServerConnection;
        if (servers->count() == 1 && servers->itemData(0, Qt::UserRole).toUuid() == saved.connectionGuid)
            codesTree.restoreCodesSelection(QList<SCodesTreeKey>(saved.keys));
        else
            codesTree.clearSavedCodesSelection();
    }
}

void CFormArchive::slotUpdateCodesTreeTimerTimeout()
{
    codesTree.requestArchiveCodes(true);
}

QUuid CFormArchive::chosenConnectionGuid() const
{
    return intervalChoice->currentConnectionGuid();
}

void CFormArchive::chosenDateInterval(QDate &from, QDate &to) const
{
    intervalChoice->getDateInterval(from, to);
}

void CFormArchive::waitForCodes()
{
    setWaitText(QObject::tr("Please, wait.\nNecessary information is collecting...", "FormArchive"));
    setWaitTimeoutText(QObject::tr("Wait timeout is expired.\nNecessary information isn't collected.", "FormArchive"));
    startWait();
}

void CFormArchive::codesSelectionRestored()
{
    slotSelectionCodesModelSelectionChanged(QItemSelection(), QItemSelection());
}

void CFormArchive::showEntryHeader(const QString &date, const QString &brigade, const QString &work,
                                   const QString &field, const QString &cluster, const QString &well)
{
    chartGrid.setHeaderTexts(date, brigade, work, field, cluster, well);
}

} // namespace OXTGui
