// The archive window's commands on what the service keeps: deleting a day or
// a code item's days, reloading days from the devices, re-coding recorded
// days, and the event search. The window changes nothing of its own tree:
// the service's notices of what it did bring the tree up to date.
#include <QComboBox>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>

#include "archive/archivecommandhelpers.h"
#include "archive/archivedeleterun.h"
#include "archive/codesstore.h"
#include "archive/codestreewalk.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchive.h"
#include "archive/formarchiveui.h"
#include "archive/formeventsearch.h"
#include "archive/kvt80archivedata.h"
#include "archive/managerchangecodes.h"
#include "clientconnection.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "widgets/codessortfilterproxymodel.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

// Days sort by date under the key the codes sort by.
constexpr int kDateSortRole = kCodeSortRole;
// Kinds run from 0 to 4 and are cast straight to EKVT80CodeType, while setCodeValue takes the same
// number, so the enum and the records must keep one numbering.
constexpr int kCodeKinds = 5;

// Returns true only for a click on Yes; Cancel, Escape and closing the box all give false. exec()
// runs an event loop, so connections and tree items can go away while the box is open, and callers
// should fetch such pointers after it returns.
bool confirm(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QObject::tr("Yes", "MessageBox"), QMessageBox::YesRole);
    box.addButton(QObject::tr("Cancel", "MessageBox"), QMessageBox::RejectRole);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == yes;
}

// The days, devices and codes of the selection for a reload or a re-coding.
struct SSelectionDays
{
    // Sets drop repeats, and days and devices are held apart, so which device had which day is not
    // recorded. Device A on Monday and device B on Tuesday read back as both devices on both days.
    QSet<QDate> days;
    QSet<QUuid> devices;
    TMapKVT80CodeTypeString codes;

    // Either set alone gives a command nothing to address, so a half-filled selection counts as
    // empty.
    bool isEmpty() const { return days.isEmpty() || devices.isEmpty(); }
};

// The depth of the first chosen item decides how the selection is read: no parent means a codes
// group, one parent a day, anything deeper a device under a day. The codes come from the group's
// item in the first two cases and from shownCodes in the last.
SSelectionDays collectSelectionDays(const IArchiveChosenRows &rows, const TMapKVT80CodeTypeString &shownCodes)
{
    SSelectionDays selection;
    const QList<QStandardItem *> items = rows.chosenCodesItems();
    if (items.isEmpty())
        return selection;
    QStandardItem *first = items.first();
    if (!first->parent()) {
        // A group's days come from the store through storedPairsOfGroup, not from the child rows
        // of the tree.
        for (const auto &pair : storedPairsOfGroup(rows, first)) {
            selection.devices.insert(pair.first);
            selection.days.insert(pair.second);
        }
        selection.codes = first->data(kCodesRole).value<TMapKVT80CodeTypeString>();
    } else if (!first->parent()->parent()) {
        for (QStandardItem *item : items) {
            const QDate date = item->data(kDateSortRole).toDate();
            const QList<QUuid> devices = devicesOfDayItem(item);
            // One row that is not a day, or has no valid date or no devices, voids the whole
            // selection, so the commands do nothing rather than act on a part of it.
            if (!item->parent() || item->parent()->parent() || !date.isValid() || devices.isEmpty())
                return SSelectionDays();
            selection.days.insert(date);
            for (const QUuid &device : devices)
                selection.devices.insert(device);
        }
        selection.codes = first->parent()->data(kCodesRole).value<TMapKVT80CodeTypeString>();
    } else {
        const QDate date = first->parent()->data(kDateSortRole).toDate();
        const QUuid device = first->data(kDeviceRole).toUuid();
        // With an invalid date or a null device both sets stay empty, so isEmpty() stops the
        // callers even though the codes are filled in below.
        if (date.isValid() && !device.isNull()) {
            selection.days.insert(date);
            selection.devices.insert(device);
        }
        selection.codes = shownCodes;
    }
    return selection;
}

// A day's codes records with those matching the selection's codes given the
// dialog's codes; false when none matched or a record cannot be read (the
// day is then left as it is).
bool recodedDay(const QByteArray &compressed, const TMapKVT80CodeTypeString &selection,
                const TMapKVT80CodeTypeString &result, QByteArray &recoded)
{
    // The writer below must use the same version and byte order as this reader, because the
    // re-coded day goes back in the format it was stored in.
    QDataStream in(qUncompress(compressed));
    in.setVersion(15);
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 count = 0;
    in >> count;
    // qUncompress gives an empty array for data it cannot unpack; reading the count then runs past
    // the end and the day is refused here.
    if (in.status() != QDataStream::Ok)
        return false;
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(15);
    out.setByteOrder(QDataStream::LittleEndian);
    // The count is copied unchanged because each record read is written back in its place,
    // matching or not.
    out << count;
    bool matched = false;
    for (quint16 index = 0; index < count; ++index) {
        QScopedPointer<OXTCore::COXTKVT80ArchiveDataCodesInfo> record(
            OXTCore::COXTKVT80ArchiveDataCodesInfo::readFromStream(in));
        // A single unreadable record gives up the whole day. The output is still in the local
        // body, so the caller's recoded is untouched.
        if (!record)
            return false;
        // A record matches when it agrees on each kind present in the selection; kinds that are
        // absent do not matter, and an empty selection matches every record. Both sides are
        // trimmed, so "12 " equals "12".
        bool matches = true;
        for (auto it = selection.cbegin(); it != selection.cend() && matches; ++it)
            matches = QString::fromUtf8(record->getCodeValue(it.key())).trimmed() == it.value().trimmed();
        if (matches) {
            matched = true;
            for (int kind = 0; kind < kCodeKinds; ++kind) {
                // A kind the dialog left empty keeps the record's own code. With a result of "7"
                // for kind 0 and nothing for kind 1, only kind 0 changes.
                const QString code = result.value(OXTCore::EKVT80CodeType(kind));
                record->setCodeValue(kind, code.isEmpty() ? record->getCodeValue(kind) : code.toUtf8());
            }
        }
        record->writeToStream(out);
    }
    if (matched)
        recoded = qCompress(body);
    return matched;
}

} // namespace

// --- the commands ------------------------------------------------------------------------

void CFormArchive::slotActionDeleteDate()
{
    if (!confirm(this, QObject::tr("Do you really want to delete data?", "FormArchive")))
        return;
    // Connection and selection are read after the question, since the tree may have been refilled
    // while the box was open.
    CClientConnection *connection = commandConnectionWithMirror(intervalChoice->currentConnectionGuid());
    const QList<QStandardItem *> items = chosenCodesItems();
    if (!connection || items.isEmpty())
        return;
    QStandardItem *day = items.first();
    // Only an item with a parent but no grandparent is a day; groups and device rows end the
    // command here.
    if (!day->parent() || day->parent()->parent())
        return;
    const QDate date = day->data(kDateRole).toDate();
    const QList<QUuid> devices = devicesOfDayItem(day);
    if (!date.isValid() || devices.isEmpty())
        return;
    // The day is deleted device by device, one message each, followed by a single log entry for
    // the whole day.
    for (const QUuid &device : devices)
        sendCommand(connection, OXTCore::createDeleteDayDataMessage(device, date));
    // The log entry names the group's title and the day, with 5 March 2024 written as 05.03.2024.
    sendCommand(connection, OXTCore::createDeleteArchiveLogMessage(0, codesItemTitle(day->parent()),
                                                            date.toString(QStringLiteral("dd.MM.yyyy"))));
}

void CFormArchive::slotActionDeleteBrigade()
{
    // A running deletion is found as a child object of the window, so a second one cannot start
    // beside it, and the operator is not even asked.
    if (findChild<CArchiveDeleteRun *>())
        return;
    if (!confirm(this, QObject::tr("Do you really want to delete data?", "FormArchive")))
        return;
    if (!commandConnectionWithMirror(intervalChoice->currentConnectionGuid()))
        return;
    const QList<CArchiveDeleteRun::SItem> items = CArchiveDeleteRun::itemsOfChosenGroups(*this);
    if (items.isEmpty())
        return;
    // The run is given the connection's guid and its own list of items, so it does not depend on
    // the pointer checked above.
    auto *run = new CArchiveDeleteRun(*this, intervalChoice->currentConnectionGuid(), items);
    run->start();
}

void CFormArchive::slotActionReloadData()
{
    // The selection is copied before the question, so the reload covers what was chosen then,
    // whatever happens to the tree meanwhile.
    const SSelectionDays selection = collectSelectionDays(*this, archiveDisplay->shownRequest().codes);
    if (selection.isEmpty())
        return;
    CClientConnection *connection = commandConnection(intervalChoice->currentConnectionGuid());
    if (!connection)
        return;
    if (!confirm(this, QObject::tr("Do you really want to reload data?", "FormArchive")))
        return;
    // The connection is looked up again because it may have closed during the question; the
    // earlier pointer must not be used after it.
    connection = commandConnection(intervalChoice->currentConnectionGuid());
    if (!connection)
        return;
    const QList<QDate> days = selection.days.values();
    // The list has at least one day, as isEmpty() was checked above, so both iterators can be
    // dereferenced. Each device gets one message with the two ends: 3, 5 and 9 May are sent as 3
    // and 9 May.
    const QDate first = *std::min_element(days.cbegin(), days.cend());
    const QDate last = *std::max_element(days.cbegin(), days.cend());
    QList<QUuid> devices = selection.devices.values();
    // A set has no fixed order; sorting makes the messages go out in the same order each time.
    std::sort(devices.begin(), devices.end());
    for (const QUuid &device : qAsConst(devices))
        sendCommand(connection, OXTCore::createReloadArchiveMessage(device, first, last));
}

void CFormArchive::slotActionChangeCodes()
{
    const SSelectionDays selection = collectSelectionDays(*this, archiveDisplay->shownRequest().codes);
    if (selection.isEmpty())
        return;
    TMapKVT80CodeTypeString result;
    {
        CManagerChangeCodes dialog(selection.codes, intervalChoice->currentConnectionGuid(), this, Qt::WindowCloseButtonHint);
        dialog.setWindowTitle(QObject::tr("Change codes", "FormArchive"));
        dialog.exec();
        // The dialog's result code is not consulted: the codes are read however it was closed, and
        // the comparison of old and new below decides whether there is work.
        result = dialog.getCodes();
    }
    QStringList oldCodes;
    QStringList newCodes;
    // Both lists hold one entry per kind, in kind order and empty where no code is set, so they
    // can be compared directly and sent with each message.
    for (int kind = 0; kind < kCodeKinds; ++kind) {
        oldCodes << selection.codes.value(OXTCore::EKVT80CodeType(kind));
        newCodes << result.value(OXTCore::EKVT80CodeType(kind));
    }
    if (oldCodes == newCodes)
        return;
    QList<QDate> days = selection.days.values();
    std::sort(days.begin(), days.end());
    // The shown days follow the change only when it went to the service.
    bool sent = false;
    // The guard runs on each way out, including the return on a lost connection, so days already
    // sent are still noted in the display.
    const auto noteSent = qScopeGuard([&] {
        if (sent)
            archiveDisplay->noteCodesChange(selection.devices, selection.days, selection.codes, result);
    });
    for (auto info = codesTree.codesInfos().cbegin(); info != codesTree.codesInfos().cend(); ++info) {
        if (!info.value() || !selection.devices.contains(info.key()))
            continue;
        for (const QDate &day : qAsConst(days)) {
            const OXTCore::COXTDBKVT80ArchiveCodesDateItem *item = info.value()->getDateItem(day);
            QByteArray recoded;
            // A day the device does not have, or one with no matching record, is passed over
            // without a message.
            if (!item || !recodedDay(item->getData(), selection.codes, result, recoded))
                continue;
            // The connection is fetched anew for each message; once it is gone the remaining days
            // are dropped.
            CClientConnection *connection = commandConnection(intervalChoice->currentConnectionGuid());
            if (!connection)
                return;
            sendCommand(connection, OXTCore::createChangeCodesMessage(info.value()->deviceGuid(), day, recoded, oldCodes,
                                                               newCodes));
            sent = true;
        }
    }
    // The tree update follows one second later, and is scheduled even when no day matched.
    QTimer::singleShot(1000, this, &CFormArchive::slotUpdateCodesTreeTimerTimeout);
}

void CFormArchive::slotActionEventSearch()
{
    CFormEventSearch dialog(archiveDisplay->shownDeviceGuid(), intervalChoice->currentConnectionGuid(), this);
    dialog.exec();
}

// --- what the runs and commands read of the window ----------------------------------

QWidget *CFormArchive::runWindow()
{
    return this;
}

QList<QStandardItem *> CFormArchive::chosenCodesItems() const
{
    QList<QStandardItem *> items;
    // Selected indexes belong to the proxy model and must be mapped to the source before items can
    // be looked up. The items stay owned by codesModel, so the pointers hold only until the tree
    // is refilled.
    for (const QModelIndex &index : codesSelectionModel->selectedIndexes()) {
        if (QStandardItem *item = codesModel->itemFromIndex(codesProxyModel->mapToSource(index)))
            items << item;
    }
    return items;
}

const QMap<QDate, SCodesStoreDay *> *CFormArchive::storedDaysOfGroup(QStandardItem *group) const
{
    // Gives nullptr when the store has no entry for the group's key. The map belongs to the store
    // and must not be deleted by callers.
    return codesTree.store().value(codesTree.keyOfCodesTreeItem(group).groupKey, nullptr);
}

} // namespace OXTGui
