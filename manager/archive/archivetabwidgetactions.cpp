// What the operator does in the archive tab: the interval controls, the
// combos, the codes-tree selection that chooses the shown record, sorting,
// the load actions handed to the main window, the context menu, deleting a
// day or a whole top row, the export and the refresh timers.
#include "archivetabwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "archive/archiveconnections.h"
#include "archive/dbarchiveinfo.h"
#include "archive/codestreeroles.h"
#include "archive/oxt3file.h"
#include "archive/archivetabwidgetui.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/message.h"
#include "model/mediainfo.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/savefile.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/refusedactions.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

// Message type that stepBrigadeDeletion sets on each day's message of a brigade run;
// slotActionDeleteDate leaves the type that the factory gave.
constexpr int kDeleteDayCode = 48;


// Answers for the moment of the call only: the read lock goes when the function returns. The
// connection is dereferenced at once, so callers test it for null first.
bool hasSystem(CClientConnection *connection)
{
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    return mirror.storage() && mirror.storage()->system();
}

// The subdivision and every subdivision below it.
void collectSubdivisionGuids(const OXTCore::COXTSubdivision *subdivision, QList<QUuid> &guids)
{
    // A lookup that found nothing adds nothing, and slotSubdivisionComboCurrentIndexChanged then
    // sees an empty list and falls back to the chosen GUID.
    if (!subdivision)
        return;
    guids << subdivision->objectGuid();
    // The list is walked without recursion, so the depth reached is whatever allSubdivisions
    // itself covers.
    const QList<OXTCore::COXTSubdivision *> below = subdivision->allSubdivisions();
    for (const OXTCore::COXTSubdivision *child : below)
        guids << child->objectGuid();
}

// Each arg call fills the lowest numbered place still open, so done must come before total: 3 of
// 12 reads "Items was deleted: 3 from 12."
QString itemsDeletedText(int done, int total)
{
    return QObject::tr("Items was deleted: %1 from %2.", "TabArchive").arg(done).arg(total);
}

} // namespace

// --------------------------------------------------------------- interval

void CArchiveTabWidget::slotRadioButtonDataIntervalStandardToggled(bool checked)
{
    // A button being switched off arrives here too, with checked false. It only disables the
    // combo; the request is left to the button being switched on, so one change of interval does
    // not ask twice.
    form->comboBoxDateIntervalStandard->setEnabled(checked);
    if (checked)
        m_codesTree->sendCodesRequest(false);
}

void CArchiveTabWidget::slotRadioButtonDataIntervalCustomToggled(bool checked)
{
    form->pushButtonDateOk->setEnabled(checked);
    form->dateEditDateIntervalFrom->setEnabled(checked);
    form->dateEditDateIntervalTo->setEnabled(checked);
    if (checked)
        m_codesTree->sendCodesRequest(false);
}

// Keeps From not later than To by pushing the other end along. Nothing is requested here: a typed
// or stepped date waits for slotEditDateIntervalOK.
void CArchiveTabWidget::slotDateEditDateIntervalFromDateChanged(const QDate &date)
{
    customDatesApplied = false;
    // setDate makes the other editor report its own change, and the equal dates end the exchange
    // there. With To at the 5th and From set to the 10th, To becomes the 10th; its slot finds 10
    // not less than 10 and stops.
    if (date > form->dateEditDateIntervalTo->date())
        form->dateEditDateIntervalTo->setDate(date);
}

void CArchiveTabWidget::slotDateEditDateIntervalToDateChanged(const QDate &date)
{
    // Any change of a date, by hand or by the other editor, makes the OK button effective again.
    customDatesApplied = false;
    if (date < form->dateEditDateIntervalFrom->date())
        form->dateEditDateIntervalFrom->setDate(date);
}

// Applies the custom interval once: pressing OK again with the same dates sends no second request.
void CArchiveTabWidget::slotEditDateIntervalOK()
{
    if (customDatesApplied)
        return;
    // This setDate can run the From slot, which clears customDatesApplied. The flag is therefore
    // set after it; set earlier, it would be lost and the next OK would ask again.
    if (form->dateEditDateIntervalFrom->date() > form->dateEditDateIntervalTo->date())
        form->dateEditDateIntervalFrom->setDate(form->dateEditDateIntervalTo->date());
    customDatesApplied = true;
    m_codesTree->sendCodesRequest(false);
}

void CArchiveTabWidget::slotDateIntervalStandardComboCurrentIndexChanged(int)
{
    m_codesTree->sendCodesRequest(false);
}

// ------------------------------------------------------------------ combos

void CArchiveTabWidget::slotServerConnectionComboCurrentIndexChanged(int)
{
    // Refilling the combo moves its current index, and each move would refilter the tree. The slot
    // is taken off for the refill and called once by hand afterwards.
    disconnect(subdivisionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
               &CArchiveTabWidget::slotSubdivisionComboCurrentIndexChanged);
    m_codesTree->fillSubdivisions();
    connect(subdivisionCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CArchiveTabWidget::slotSubdivisionComboCurrentIndexChanged);
    // Uses the index the refill left, so the filter already fits the new connection when the codes
    // are requested.
    slotSubdivisionComboCurrentIndexChanged(subdivisionCombo->currentIndex());
    m_codesTree->sendCodesRequest(false);
}

// The row number is ignored because the combo shows a tree, where a row alone does not identify an
// item; the choice is read from the current model index instead.
void CArchiveTabWidget::slotSubdivisionComboCurrentIndexChanged(int)
{
    // The chosen subdivision shows its own rows and those of the
    // subdivisions below it; the empty choice shows all.
    const QUuid chosen = subdivisionCombo->currentModelIndex().data(kDeviceRole).value<QUuid>();
    // An empty list means no filter. A chosen subdivision A with B and C below it gives A, B, C.
    QList<QUuid> guids;
    if (!chosen.isNull()) {
        if (CClientConnection *connection = connectedConnection(currentConnectionGuid())) {
            // The subdivision pointers belong to the mirror, so they are used only inside this
            // block; the GUIDs copied out of it outlive the lock.
            OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
            OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
            if (system && system->stuffHolder())
                collectSubdivisionGuids(system->stuffHolder()->findSubdivision(chosen), guids);
        }
        // Without a connection, a system or the subdivision itself, the list would stay empty and
        // show all rows. The chosen GUID alone keeps the filter on.
        if (guids.isEmpty())
            guids << chosen;
    }
    m_codesTree->filterSubdivisions(guids);
}

void CArchiveTabWidget::slotTypeOfInformationComboCurrentIndexChanged(int)
{
    m_codesTree->rebuildCodesTree();
}

// ---------------------------------------------------------------- selection

void CArchiveTabWidget::slotSelectionCodesModelSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    // Both boxes and the group mode are reset before the early returns below, so a selection that
    // leads to no request also leaves them off.
    form->checkBoxShowWork->setEnabled(false);
    form->checkBoxShowDate->setEnabled(false);
    m_chartArea->setGroupMode(false);
    // Rows that are being moved in the tree change the selection without the operator choosing
    // anything, so no channels are requested for that.
    if (m_codesTree->isRefiling())
        return;
    // The tree has three levels: top row, day, device. value(0) gives null for an empty selection,
    // and a top row has no parent, so both end here without a request.
    const QList<QStandardItem *> selected = m_codesTree->selectedItems();
    QStandardItem *item = selected.value(0);
    if (!item || !item->parent())
        return;
    // An item with a grandparent is a device row. Only the first selected item counts in that
    // case, however many are selected.
    if (item->parent()->parent()) {
        m_chartArea->requestChannelsForDeviceItem(item);
        return;
    }

    // Day rows: those whose first device is the first one's.
    QStandardItem *firstChild = item->child(0);
    // A day without children, or whose first child carries no device GUID, cannot name a record,
    // and the slot gives up.
    const QUuid device = firstChild ? firstChild->data(kDeviceRole).value<QUuid>() : QUuid();
    if (device.isNull())
        return;
    // Selected days whose first devices are A, B and A yield the first and third day for device A.
    QList<QStandardItem *> days;
    for (QStandardItem *row : selected) {
        if (!row)
            continue;
        QStandardItem *child = row->child(0);
        const QUuid guid = child ? child->data(kDeviceRole).value<QUuid>() : QUuid();
        // A selected row with no device in its first place drops the whole request, not just that
        // row; a row of another device is merely passed over.
        if (guid.isNull())
            return;
        if (guid == device)
            days << row;
    }
    m_chartArea->requestChannelsForDateItems(days);
}

// ------------------------------------------------------------------ sorting

void CArchiveTabWidget::slotActionSortByCodes(bool checked)
{
    // setChecked on an action reports a toggle at once, which comes back into these two slots. The
    // guard makes the nested call return; without it, unchecking the other action would have that
    // action check itself again.
    if (sortingGuard)
        return;
    sortingGuard = true;
    if (checked) {
        actionSortByNames->setChecked(false);
        m_codesTree->setSortRole(kCodeSortRole);
    } else {
        // Unchecking the sort in force is undone, so that one of the two orders stays checked. The
        // sort role is not touched.
        actionSortByCodes->setChecked(true);
    }
    sortingGuard = false;
}

// Goes through the unchecked branch: the action ends up checked and the sort role stays as it was.
void CArchiveTabWidget::slotActionSortByCodes()
{
    slotActionSortByCodes(false);
}

// Mirror image of slotActionSortByCodes, sharing its guard, so a change made by either slot is not
// answered by the other.
void CArchiveTabWidget::slotActionSortByNames(bool checked)
{
    if (sortingGuard)
        return;
    sortingGuard = true;
    if (checked) {
        actionSortByCodes->setChecked(false);
        m_codesTree->setSortRole(kNameSortRole);
    } else {
        actionSortByNames->setChecked(true);
    }
    sortingGuard = false;
}

void CArchiveTabWidget::slotActionSortByNames()
{
    slotActionSortByNames(false);
}

// ------------------------------------------------------------------- loads

void CArchiveTabWidget::slotActionLoadArc()
{
    emit signalLoadArc();
}

void CArchiveTabWidget::slotActionLoadArchiveReg()
{
    emit signalLoadArchiveReg();
}

void CArchiveTabWidget::slotActionLoadVideoReg()
{
    emit signalLoadVideoReg();
}

void CArchiveTabWidget::slotActionLoadDirectoryReg()
{
    emit signalLoadDirectoryReg();
}

void CArchiveTabWidget::slotActionLoadOxt3()
{
    emit signalLoadOXT3(QString());
}

// -------------------------------------------------------------- the menu

void CArchiveTabWidget::slotTreeViewInfoContextMenuRequested(const QPoint &pos)
{
    QTreeView *tree = form->treeViewInfo;
    QStandardItem *item = m_codesTree->itemAt(pos);
    CClientConnection *connection = connectedConnection(currentConnectionGuid());
    // With no connected server there is no menu at all, not even the load actions.
    if (!connection)
        return;
    // The level follows from the parents. A click beside the rows gives a null item, so top and
    // day are both false and the delete and export actions are hidden.
    const bool top = item && !item->parent();
    const bool day = item && item->parent() && !item->parent()->parent();
    // Only brigade rows may be deleted whole.
    const bool brigade = top && item->data(kCodesRole).value<TMapKVT80CodeTypeString>().contains(
                                    OXTCore::KVT80CodeBrigade);
    const bool mayDelete = OXTCore::CInteractionAccountRegistry::instance()->hasAccess(
        connection->interactionGuid(), OXTCore::OperationDeleteData);
    // slotActionDeleteDate works on the tree's selected item, hence the demand for exactly one
    // selected row.
    actionDeleteDate->setVisible(mayDelete && day && m_codesTree->selectedCount() == 1);
    actionDeleteBrigade->setVisible(mayDelete && brigade);
    actionExport->setVisible(day);
    // Only a complete day of the shown record can be written.
    m_chartArea->setExportDate(day ? item->data(kDateRole).toDate() : QDate());
    // Comes after setExportDate, which tells the chart area the day that slotActionExport later
    // fetches with dayToExport; a row that is not a day passes a null date.
    actionExport->setEnabled(day && m_chartArea->exportableDay(item));
    // The loads are the main window's commands, as in the archive window's
    // menu: with no server whose account may load data, disabled, saying
    // which right is missing.
    const QString refused = CClientConnectionHolder::instance()->refusedOnEveryConnection(OXTCore::OperationLoadData);
    for (QAction *load : {actionLoadArc, actionLoadOxt3, actionLoadArchiveReg, actionLoadVideoReg, actionLoadDirectoryReg})
        enableUnlessRefused(load, refused);
    // The position is relative to the viewport, not to the tree with its header, so the viewport
    // does the mapping. exec returns once the menu is closed, so the action states must be set
    // before it.
    codesMenu->exec(tree->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- deletions

bool CArchiveTabWidget::confirmDeletion()
{
    // Closing the box or pressing Escape counts as Cancel, so only an explicit Yes returns true.
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"),
                    QObject::tr("Do you really want to delete data?", "TabArchive"),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QObject::tr("Yes", "MessageBox"));
    box.button(QMessageBox::Cancel)->setText(QObject::tr("Cancel", "MessageBox"));
    return box.exec() == QMessageBox::Yes;
}

void CArchiveTabWidget::slotActionDeleteDate()
{
    // The question is asked before anything is looked up: the box runs an event loop, in which the
    // connection can go or the tree can be rebuilt, leaving earlier pointers stale.
    if (!confirmDeletion())
        return;
    CClientConnection *connection = connectedConnection(currentConnectionGuid());
    if (!connection || !hasSystem(connection))
        return;
    QStandardItem *day = m_codesTree->selectedItem();
    // A row whose kDateRole holds no QDate is refused, as its date could not go into the message.
    if (!day || day->data(kDateRole).type() != QVariant::Date)
        return;
    // The shown device when the day lists it, else the first device listed.
    QUuid device;
    // With devices A, B, C and B shown, A is taken first, then B replaces it and the loop ends.
    // With none of them shown, A stays. Children without a GUID are passed over.
    for (int row = 0; row < day->rowCount(); ++row) {
        const QUuid guid = day->child(row) ? day->child(row)->data(kDeviceRole).value<QUuid>() : QUuid();
        if (guid.isNull())
            continue;
        if (device.isNull() || guid == m_chartArea->currentRequest().deviceGuid)
            device = guid;
        if (guid == m_chartArea->currentRequest().deviceGuid)
            break;
    }
    if (device.isNull())
        return;
    OXTCore::COXTMessage *message = OXTCore::createDeleteDayDataMessage(device, day->data(kDateRole).toDate());
    // The message stays this slot's property and is deleted after the send. The row is not removed
    // here; slotConnectionDeletedData takes it out when the service reports the deletion.
    connection->sendMessage(message);
    delete message;
}

// Collects the work and starts the timer; stepBrigadeDeletion does the sending, one message at a
// time, so the window stays alive meanwhile.
void CArchiveTabWidget::slotActionDeleteBrigade()
{
    // One run at a time: there is a single brigadeDeletion, and a second start would overwrite the
    // list of the first.
    if (brigadeDeletionTimer->isActive() || brigadeDeletionProgress)
        return;
    if (!confirmDeletion())
        return;
    CClientConnection *connection = connectedConnection(currentConnectionGuid());
    if (!connection || !hasSystem(connection))
        return;
    QStandardItem *top = m_codesTree->selectedItem();
    // Repeats the menu's test, since the selected row is looked up only after the question was
    // answered.
    if (!top || top->parent() ||
        !top->data(kCodesRole).value<TMapKVT80CodeTypeString>().contains(OXTCore::KVT80CodeBrigade))
        return;
    // Exactly the (day, device) pairs the row lists.
    SBrigadeDeletion deletion;
    // The GUID is kept, not the pointer, because the connection may go between two steps; each
    // step looks it up anew.
    deletion.connectionGuid = currentConnectionGuid();
    deletion.brigadeCode = top->data(kCodesRole).value<TMapKVT80CodeTypeString>().value(OXTCore::KVT80CodeBrigade);
    // The pairs are copied out because the rows can vanish during the run as deletions are
    // reported. Two days with two devices each give four pairs; a device listed twice on one day
    // is counted once.
    for (int dayRow = 0; dayRow < top->rowCount(); ++dayRow) {
        QStandardItem *day = top->child(dayRow);
        if (!day || day->data(kDateRole).type() != QVariant::Date)
            continue;
        for (int row = 0; row < day->rowCount(); ++row) {
            const QUuid guid = day->child(row) ? day->child(row)->data(kDeviceRole).value<QUuid>() : QUuid();
            const QPair<QDate, QUuid> pair(day->data(kDateRole).toDate(), guid);
            if (!guid.isNull() && !deletion.days.contains(pair))
                deletion.days << pair;
        }
    }
    brigadeDeletion = deletion;

    // With no pairs the range is 0 to 0, which Qt shows as a busy bar, and the first step goes
    // straight to the brigade's notice.
    const int total = deletion.days.size();
    auto *progress = new QProgressDialog(itemsDeletedText(0, total), QString(), 0, total, this);
    progress->setObjectName(QStringLiteral("brigadeDeletionProgress"));
    progress->setCancelButton(nullptr);
    progress->setWindowTitle(QObject::tr("Data deleted", "TabArchive"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setFixedSize(300, 100);
    // By default the dialog resets and hides itself on reaching its maximum. Here it stays until
    // the last step deletes it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    brigadeDeletionProgress = progress;
    // The first step runs from the event loop, after this slot has returned.
    brigadeDeletionTimer->start(0);
}

// Each call sends one day's message and starts the timer again, or finishes the run. Three pairs
// take four calls: three deletions, then the brigade's notice and the clean-up.
void CArchiveTabWidget::stepBrigadeDeletion()
{
    SBrigadeDeletion &deletion = brigadeDeletion;
    const int total = deletion.days.size();
    CClientConnection *connection = connectedConnection(deletion.connectionGuid);
    if (deletion.done < total && connection) {
        const QPair<QDate, QUuid> &day = deletion.days.at(deletion.done);
        // The pair holds day, then device, while the factory takes the device first.
        OXTCore::COXTMessage *message = OXTCore::createDeleteDayDataMessage(day.second, day.first);
        message->setMessageType(kDeleteDayCode);
        connection->sendMessage(message);
        delete message;
        // Counted before the dialog is updated: setValue on a window-modal QProgressDialog
        // processes events, so the state must already be right when it is called.
        ++deletion.done;
        if (brigadeDeletionProgress) {
            brigadeDeletionProgress->setLabelText(itemsDeletedText(deletion.done, total));
            brigadeDeletionProgress->setValue(deletion.done);
        }
        brigadeDeletionTimer->start(brigadeDeletionStepMs);
        return;
    }
    // Done, or the connection left: the brigade's notice goes all the same.
    if (brigadeDeletionProgress)
        brigadeDeletionProgress->setValue(total);
    // Looked up in the holder's own list, not through connectedConnection, so an entry still
    // listed is used even when that call gave null above.
    if (CClientConnection *still = CClientConnectionHolder::instance()->connections().value(deletion.connectionGuid)) {
        OXTCore::COXTMessage *message = OXTCore::createDeleteBrigadeDataMessage(deletion.brigadeCode);
        still->sendMessage(message);
        delete message;
    }
    // The dialog and the stored run go together, which lets slotActionDeleteBrigade start another.
    // The reset comes last because deletion is a reference to the member being cleared.
    delete brigadeDeletionProgress.data();
    brigadeDeletion = SBrigadeDeletion();
}

// ------------------------------------------------------------------ export

void CArchiveTabWidget::slotActionExport()
{
    // The day row the menu was opened on, as the shown record holds it.
    const SArchiveTabRecordDay *day = m_chartArea->dayToExport();
    const SArchiveTabRecord &shownRecord = m_chartArea->shownRecord();
    // A record of another connection may still be on display after the server combo has changed;
    // it is not exported under the new choice.
    if (!day || m_chartArea->exportBuffer().isEmpty() || shownRecord.connectionGuid != currentConnectionGuid())
        return;
    // Copied before the file dialog opens, because its event loop can bring an answer or a
    // deletion that replaces the shown record and leaves the pointer dangling.
    const SArchiveTabRecordDay record = *day;
    const QByteArray header = m_chartArea->exportBuffer();
    QString name = QFileDialog::getSaveFileName(this, QObject::tr("Saving", "TabArchive"), QString(),
                                                QStringLiteral("(*.oxt3)"));
    if (name.isEmpty())
        return;
    // Case does not matter: "day" becomes "day.oxt3", while "DAY.OXT3" is kept as typed.
    if (!name.contains(QLatin1String(".oxt3"), Qt::CaseInsensitive))
        name += QStringLiteral(".oxt3");
    // The archive window's .oxt3 layout: the header, then the day's record.
    QByteArray body;
    QString error;
    // The file is written only when the body could be built. A failure at this first stage leaves
    // error empty, so the message box then has no detailed text.
    bool written = oxt3DayBody(record.storedData, record.date, body);
    if (written)
        written = OXTPlatform::writeFileAtomically(name, header + oxt3Record(body), &error);
    QMessageBox box(written ? QMessageBox::Information : QMessageBox::Critical,
                    written ? QObject::tr("Saving", "TabArchive") : QObject::tr("Error", "TabArchive"),
                    written ? QObject::tr("Successfully saved data", "TabArchive")
                            : QObject::tr("Error writing data to file", "TabArchive"),
                    QMessageBox::Ok, this);
    if (!error.isEmpty())
        box.setDetailedText(error);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

// ------------------------------------------------------------------ answers

void CArchiveTabWidget::slotConnectionGettedKvt80ArchiveCodesInfo(
    const QUuid &connectionGuid, uint clientDbRequestId, const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &archiveCodesInfos)
{
    // What the tab does not claim the connection holder frees.
    bool update = false;
    // The connection is compared first, so an answer for another server is not offered to the
    // codes tree and stays unclaimed. A request id the tree does not accept ends the same way.
    if (connectionGuid != currentConnectionGuid()
        || !m_codesTree->takeCodesAnswer(clientDbRequestId, archiveCodesInfos, update))
        return;
    // takeCodesAnswer reports through update whether this was a refresh. Only the answer to a full
    // request starts the timer here.
    if (!update)
        codesRefreshTimer->start();
}

void CArchiveTabWidget::slotConnectionGettedKvt80ArchiveChannelsInfo(const QUuid &connectionGuid,
                                                                     uint clientDbRequestId,
                                                                     OXTCore::COXTDBKVT80ArchiveChannelsInfo *first,
                                                                     OXTCore::COXTDBKVT80ArchiveChannelsInfo *,
                                                                     OXTCore::COXTMediaInfo *mediaInfo)
{
    // The tab keeps nothing of the answer: the connection holder frees it.
    bool update = false;
    // The null tests must stay in front, as the last condition dereferences mediaInfo for the
    // device GUID.
    if (!first || !mediaInfo || connectionGuid != currentConnectionGuid()
        || !m_chartArea->takeChannelsAnswer(clientDbRequestId, first, mediaInfo->deviceGuid(), update))
        return;
    m_mediaPart->buildMediaList(mediaInfo, update);
    if (!update)
        channelsRefreshTimer->start();
}

// ------------------------------------------------------------------ timers

void CArchiveTabWidget::slotUpdateCodesTreeTimerTimeout()
{
    // True marks a periodic refresh, while the operator's own changes pass false; the answer slot
    // tells the two apart by the same distinction.
    m_codesTree->sendCodesRequest(true);
}

void CArchiveTabWidget::slotUpdateChartChannelsTimeout()
{
    m_chartArea->sendChannelsRequest(true);
}

} // namespace OXTGui
