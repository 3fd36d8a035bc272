// The archive window's commands on what the service keeps: deleting a day or
// a code item's days, reloading days from the devices, re-coding recorded
// days, and the event search. The window changes nothing of its own tree:
// the service's notices of what it did bring the tree up to date.
#include "formarchivecommands.h"

#include <QComboBox>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>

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
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "widgets/codessortfilterproxymodel.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

// Days sort by date under the key the codes sort by.
constexpr int kDateSortRole = kCodeSortRole;
constexpr int kCodeKinds = 5;

CClientConnection *connectedConnection(const QUuid &guid)
{
    CClientConnection *connection = guid.isNull() ? nullptr : CClientConnectionHolder::instance()->getConnection(guid);
    return connection && connection->state() == CClientConnection::Connected ? connection : nullptr;
}

// Connected and holding its mirrored directory (the lock only for the test).
CClientConnection *connectionWithMirror(const QUuid &guid)
{
    CClientConnection *connection = connectedConnection(guid);
    if (!connection)
        return nullptr;
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    return mirror.storage() && mirror.storage()->system() ? connection : nullptr;
}

void send(CClientConnection *connection, OXTCore::COXTMessage *message)
{
    QScopedPointer<OXTCore::COXTMessage> owned(message);
    connection->sendMessage(owned.data());
}

bool confirm(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Warning", "MessageBox"), text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QObject::tr("Yes", "MessageBox"), QMessageBox::YesRole);
    box.addButton(QObject::tr("Cancel", "MessageBox"), QMessageBox::RejectRole);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == yes;
}

QString itemTitle(const QStandardItem *item)
{
    const QStringList parts = item->data(kTextsRole).toStringList();
    if (parts.isEmpty())
        return QString();
    return parts.size() > 1 ? parts.at(0) + QStringLiteral(" [") + parts.at(1) + QStringLiteral("]") : parts.first();
}

QList<QStandardItem *> selectedItems(const SCodesTreeWalkParts &tree)
{
    QList<QStandardItem *> items;
    for (const QModelIndex &index : tree.selection->selectedIndexes()) {
        if (QStandardItem *item = tree.model->itemFromIndex(tree.proxy->mapToSource(index)))
            items << item;
    }
    return items;
}

// Every device listed under a day item; the day's own device when its
// entries are not made yet.
QList<QUuid> devicesOfDayItem(const QStandardItem *day)
{
    QList<QUuid> devices;
    for (int row = 0; row < day->rowCount(); ++row) {
        const QUuid device = day->child(row)->data(kDeviceRole).toUuid();
        if (!device.isNull() && !devices.contains(device))
            devices << device;
    }
    if (devices.isEmpty() && !day->data(kDeviceRole).toUuid().isNull())
        devices << day->data(kDeviceRole).toUuid();
    return devices;
}

// Every (device, day) of a code item, from the store, days ascending.
QList<QPair<QUuid, QDate>> pairsOfGroup(const SCodesTreeWalkParts &tree, QStandardItem *group)
{
    QList<QPair<QUuid, QDate>> pairs;
    const QMap<QDate, SCodesStoreDay *> *days = tree.store.value(tree.tree.keyOfCodesTreeItem(group).groupKey, nullptr);
    if (!days)
        return pairs;
    for (auto day = days->constBegin(); day != days->constEnd(); ++day) {
        QList<QUuid> devices;
        for (const SCodesStoreEntry *entry : qAsConst(*day.value()->entries)) {
            if (!devices.contains(entry->deviceGuid))
                devices << entry->deviceGuid;
        }
        for (const QUuid &device : qAsConst(devices))
            pairs << qMakePair(device, day.key());
    }
    return pairs;
}

// The days, devices and codes of the selection for a reload or a re-coding.
struct SSelectionDays
{
    QSet<QDate> days;
    QSet<QUuid> devices;
    TMapKVT80CodeTypeString codes;

    bool isEmpty() const { return days.isEmpty() || devices.isEmpty(); }
};

SSelectionDays collectSelectionDays(const SCodesTreeWalkParts &tree, const TMapKVT80CodeTypeString &shownCodes)
{
    SSelectionDays selection;
    const QList<QStandardItem *> items = selectedItems(tree);
    if (items.isEmpty())
        return selection;
    QStandardItem *first = items.first();
    if (!first->parent()) {
        for (const auto &pair : pairsOfGroup(tree, first)) {
            selection.devices.insert(pair.first);
            selection.days.insert(pair.second);
        }
        selection.codes = first->data(kCodesRole).value<TMapKVT80CodeTypeString>();
    } else if (!first->parent()->parent()) {
        for (QStandardItem *item : items) {
            const QDate date = item->data(kDateSortRole).toDate();
            const QList<QUuid> devices = devicesOfDayItem(item);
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
    QDataStream in(qUncompress(compressed));
    in.setVersion(15);
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(15);
    out.setByteOrder(QDataStream::LittleEndian);
    out << count;
    bool matched = false;
    for (quint16 index = 0; index < count; ++index) {
        QScopedPointer<OXTCore::COXTKVT80ArchiveDataCodesInfo> record(
            OXTCore::COXTKVT80ArchiveDataCodesInfo::readFromStream(in));
        if (!record)
            return false;
        bool matches = true;
        for (auto it = selection.cbegin(); it != selection.cend() && matches; ++it)
            matches = QString::fromUtf8(record->getCodeValue(it.key())).trimmed() == it.value().trimmed();
        if (matches) {
            matched = true;
            for (int kind = 0; kind < kCodeKinds; ++kind) {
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

QString compactDaysText(QList<QDate> days)
{
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return CArchiveWindowGrid::formatDateList(days);
}

// --- the run of a code-item deletion ------------------------------------------------

CArchiveDeleteRun::CArchiveDeleteRun(CFormArchive *window, const QUuid &connectionGuid, const QList<SItem> &items)
    : QObject(window)
    , m_window(window)
    , m_connectionGuid(connectionGuid)
    , m_items(items)
{
    for (const SItem &item : items)
        m_total += item.pairs.size();
    m_pause.setSingleShot(true);
    m_pause.setInterval(PairPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &CArchiveDeleteRun::slotNextStep);
}

CArchiveDeleteRun::~CArchiveDeleteRun()
{
    delete m_progress;
}

void CArchiveDeleteRun::start()
{
    m_progress = new QProgressDialog(QObject::tr("Items was deleted: %1 from %2.", "FormArchive").arg(0).arg(m_total),
                                     QString(), 0, m_total, m_window, Qt::Window | Qt::WindowTitleHint);
    m_progress->setObjectName(QStringLiteral("deleteProgress"));
    m_progress->setCancelButton(nullptr);
    m_progress->setWindowTitle(QObject::tr("Data deleted", "FormArchive"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    m_progress->setFixedSize(300, 100);
    m_progress->show();
    QTimer::singleShot(0, this, &CArchiveDeleteRun::slotNextStep);
}

void CArchiveDeleteRun::slotNextStep()
{
    CClientConnection *connection = connectedConnection(m_connectionGuid);
    if (!connection) {
        finish(false);
        return;
    }
    while (m_item < m_items.size() && m_pair >= m_items.at(m_item).pairs.size()) {
        // The item's days are all sent: its journal line and brigade notice.
        const SItem &item = m_items.at(m_item);
        QList<QDate> days;
        for (const auto &pair : item.pairs)
            days << pair.second;
        if (!item.pairs.isEmpty()) {
            send(connection, OXTCore::createDeleteArchiveLogMessage(0, item.title, compactDaysText(days)));
            send(connection, OXTCore::createDeleteBrigadeDataMessage(item.brigadeCode));
        }
        ++m_item;
        m_pair = 0;
    }
    if (m_item >= m_items.size()) {
        finish(true);
        return;
    }
    const QPair<QUuid, QDate> &pair = m_items.at(m_item).pairs.at(m_pair);
    OXTCore::COXTMessage *message = OXTCore::createDeleteDayDataMessage(pair.first, pair.second);
    message->setMessageType(OXTCore::MsgDeleteDayData);
    send(connection, message);
    ++m_pair;
    ++m_done;
    m_progress->setLabelText(QObject::tr("Items was deleted: %1 from %2.", "FormArchive").arg(m_done).arg(m_total));
    m_progress->setValue(m_done);
    m_pause.start();
}

void CArchiveDeleteRun::finish(bool completed)
{
    m_pause.stop();
    if (m_progress)
        m_progress->hide();
    emit signalEnded(completed);
    deleteLater();
}

// --- the commands ------------------------------------------------------------------------

void CFormArchive::slotActionDeleteDate()
{
    if (!confirm(this, QObject::tr("Do you really want to delete data?", "FormArchive")))
        return;
    CClientConnection *connection = connectionWithMirror(intervalChoice->currentConnectionGuid());
    const QList<QStandardItem *> items = selectedItems(codesTreeWalkParts());
    if (!connection || items.isEmpty())
        return;
    QStandardItem *day = items.first();
    if (!day->parent() || day->parent()->parent())
        return;
    const QDate date = day->data(kDateRole).toDate();
    const QList<QUuid> devices = devicesOfDayItem(day);
    if (!date.isValid() || devices.isEmpty())
        return;
    for (const QUuid &device : devices)
        send(connection, OXTCore::createDeleteDayDataMessage(device, date));
    send(connection, OXTCore::createDeleteArchiveLogMessage(0, itemTitle(day->parent()),
                                                            date.toString(QStringLiteral("dd.MM.yyyy"))));
}

void CFormArchive::slotActionDeleteBrigade()
{
    if (findChild<CArchiveDeleteRun *>())
        return;
    if (!confirm(this, QObject::tr("Do you really want to delete data?", "FormArchive")))
        return;
    if (!connectionWithMirror(intervalChoice->currentConnectionGuid()))
        return;
    QList<CArchiveDeleteRun::SItem> items;
    for (QStandardItem *group : selectedItems(codesTreeWalkParts())) {
        if (group->parent())
            continue;
        CArchiveDeleteRun::SItem item;
        item.title = itemTitle(group);
        item.brigadeCode = group->data(kCodesRole).value<TMapKVT80CodeTypeString>().value(OXTCore::KVT80CodeBrigade);
        item.pairs = pairsOfGroup(codesTreeWalkParts(), group);
        if (!item.pairs.isEmpty())
            items << item;
    }
    if (items.isEmpty())
        return;
    auto *run = new CArchiveDeleteRun(this, intervalChoice->currentConnectionGuid(), items);
    run->start();
}

void CFormArchive::slotActionReloadData()
{
    const SSelectionDays selection = collectSelectionDays(codesTreeWalkParts(), archiveDisplay->shownRequest().codes);
    if (selection.isEmpty())
        return;
    CClientConnection *connection = connectedConnection(intervalChoice->currentConnectionGuid());
    if (!connection)
        return;
    if (!confirm(this, QObject::tr("Do you really want to reload data?", "FormArchive")))
        return;
    connection = connectedConnection(intervalChoice->currentConnectionGuid());
    if (!connection)
        return;
    const QList<QDate> days = selection.days.values();
    const QDate first = *std::min_element(days.cbegin(), days.cend());
    const QDate last = *std::max_element(days.cbegin(), days.cend());
    QList<QUuid> devices = selection.devices.values();
    std::sort(devices.begin(), devices.end());
    for (const QUuid &device : qAsConst(devices))
        send(connection, OXTCore::createReloadArchiveMessage(device, first, last));
}

void CFormArchive::slotActionChangeCodes()
{
    const SSelectionDays selection = collectSelectionDays(codesTreeWalkParts(), archiveDisplay->shownRequest().codes);
    if (selection.isEmpty())
        return;
    TMapKVT80CodeTypeString result;
    {
        CManagerChangeCodes dialog(selection.codes, intervalChoice->currentConnectionGuid(), this, Qt::WindowCloseButtonHint);
        dialog.setWindowTitle(QObject::tr("Change codes", "FormArchive"));
        dialog.exec();
        result = dialog.getCodes();
    }
    QStringList oldCodes;
    QStringList newCodes;
    for (int kind = 0; kind < kCodeKinds; ++kind) {
        oldCodes << selection.codes.value(OXTCore::EKVT80CodeType(kind));
        newCodes << result.value(OXTCore::EKVT80CodeType(kind));
    }
    if (oldCodes == newCodes)
        return;
    QList<QDate> days = selection.days.values();
    std::sort(days.begin(), days.end());
    for (auto info = codesTree.codesInfos().cbegin(); info != codesTree.codesInfos().cend(); ++info) {
        if (!info.value() || !selection.devices.contains(info.key()))
            continue;
        for (const QDate &day : qAsConst(days)) {
            const OXTCore::COXTDBKVT80ArchiveCodesDateItem *item = info.value()->getDateItem(day);
            QByteArray recoded;
            if (!item || !recodedDay(item->getData(), selection.codes, result, recoded))
                continue;
            CClientConnection *connection = connectedConnection(intervalChoice->currentConnectionGuid());
            if (!connection)
                return;
            send(connection, OXTCore::createChangeCodesMessage(info.value()->deviceGuid(), day, recoded, oldCodes,
                                                               newCodes));
        }
    }
    QTimer::singleShot(1000, this, &CFormArchive::slotUpdateCodesTreeTimerTimeout);
}

void CFormArchive::slotActionEventSearch()
{
    CFormEventSearch dialog(archiveDisplay->shownDeviceGuid(), intervalChoice->currentConnectionGuid(), this);
    dialog.exec();
}

} // namespace OXTGui
