// The archive window's deletion of whole code items, paced so that the
// window stays responsive while the service deletes day after day.
#include "archivedeleterun.h"

#include <QStandardItem>

#include <algorithm>

#include "archive/archivewindowgrid.h"
#include "archive/codestreeroles.h"
#include "clientconnection.h"
#include "model/corefunctions.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"

namespace OXTGui {

using OXTClient::CClientConnection;

// std::unique drops only neighbouring repeats, hence the sort before it. A day stored for two
// devices is named once.
QString compactDaysText(QList<QDate> days)
{
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return CArchiveWindowGrid::formatDateList(days);
}

// Chosen rows below the top level are skipped, and so are groups with nothing stored; each item
// returned therefore has at least one pair to delete.
QList<CArchiveDeleteRun::SItem> CArchiveDeleteRun::itemsOfChosenGroups(const IArchiveChosenRows &rows)
{
    QList<SItem> items;
    for (QStandardItem *group : rows.chosenCodesItems()) {
        if (group->parent())
            continue;
        SItem item;
        item.title = codesItemTitle(group);
        item.brigadeCode =
            group->data(kCodesRole).value<OXTCore::TMapKVT80CodeTypeString>().value(OXTCore::KVT80CodeBrigade);
        item.pairs = storedPairsOfGroup(rows, group);
        if (!item.pairs.isEmpty())
            items << item;
    }
    return items;
}

CArchiveDeleteRun::CArchiveDeleteRun(IArchiveRunOwner &owner, const QUuid &connectionGuid, const QList<SItem> &items)
    : QObject(owner.runWindow())
    , m_window(owner.runWindow())
    , m_connectionGuid(connectionGuid)
    , m_items(items)
{
    // The total counts device days, not items: two devices that both hold the same three days add
    // 6.
    for (const SItem &item : items)
        m_total += item.pairs.size();
    m_pause.setSingleShot(true);
    m_pause.setInterval(PairPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &CArchiveDeleteRun::slotNextStep);
}

// The progress window is a child of the archive window, not of the run, so it would outlive the
// run if it were not deleted here.
CArchiveDeleteRun::~CArchiveDeleteRun()
{
    delete m_progress;
}

void CArchiveDeleteRun::start()
{
    m_progress = newRunProgress(m_window, QStringLiteral("deleteProgress"), QObject::tr("Data deleted", "FormArchive"),
                                QObject::tr("Items was deleted: %1 from %2.", "FormArchive").arg(0).arg(m_total),
                                QString(), m_total);
    m_progress->show();
    // The first step waits for the event loop, so the end signal cannot come before start() has
    // returned.
    QTimer::singleShot(0, this, &CArchiveDeleteRun::slotNextStep);
}

// Each call sends one device day and then arms the pause, with m_item and m_pair marking the place
// reached. The connection is looked up anew every time, since it may be lost during a pause; the
// run then ends as not completed.
void CArchiveDeleteRun::slotNextStep()
{
    CClientConnection *connection = commandConnection(m_connectionGuid);
    if (!connection) {
        finish(false);
        return;
    }
    // An item is closed in the step after its last day. With items of 2 and 1 pairs, the third
    // step sends the first item's two closing messages and then the second item's day; the fourth
    // closes the second item and finishes.
    while (m_item < m_items.size() && m_pair >= m_items.at(m_item).pairs.size()) {
        // The item's days are all sent: its journal line and brigade notice.
        const SItem &item = m_items.at(m_item);
        QList<QDate> days;
        for (const auto &pair : item.pairs)
            days << pair.second;
        if (!item.pairs.isEmpty()) {
            sendCommand(connection, OXTCore::createDeleteArchiveLogMessage(0, item.title, compactDaysText(days)));
            sendCommand(connection, OXTCore::createDeleteBrigadeDataMessage(item.brigadeCode));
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
    sendCommand(connection, message);
    ++m_pair;
    ++m_done;
    m_progress->setLabelText(QObject::tr("Items was deleted: %1 from %2.", "FormArchive").arg(m_done).arg(m_total));
    m_progress->setValue(m_done);
    // Started last, because setValue on a modal progress dialog processes events; a timer already
    // running could start the next step inside this one.
    m_pause.start();
}

// The progress is hidden before the signal, so receivers find it gone. The run is still alive
// while they are called, and deleteLater is used because this is reached from the run's own slot.
void CArchiveDeleteRun::finish(bool completed)
{
    m_pause.stop();
    if (m_progress)
        m_progress->hide();
    emit signalEnded(completed);
    deleteLater();
}

} // namespace OXTGui
