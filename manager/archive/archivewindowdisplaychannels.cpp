// The channels request: what the codes-tree selection asks the service for.
#include "archive/archivewindowdisplay.h"

#include <QStandardItem>

#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "archive/formarchive.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "model/message.h"
#include "model/messagefactory.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::TMapKVT80CodeTypeString;

// insert() replaces the value of a code already in the copy, so the order matters: entry {1: a, 2:
// b} with group {2: c} gives {1: a, 2: c}.
TMapKVT80CodeTypeString CArchiveWindowDisplay::unitedCodes(const TMapKVT80CodeTypeString &entry,
                                                           const TMapKVT80CodeTypeString &group)
{
    // A code of both is the group's.
    TMapKVT80CodeTypeString codes = entry;
    for (auto it = group.cbegin(); it != group.cend(); ++it)
        codes.insert(it.key(), it.value());
    return codes;
}

// The first date item supplies the device and the codes, through its first child and its parent;
// the whole selection supplies the days. If one of these is missing, the call returns before
// showNewDays() and no request goes out.
void CArchiveWindowDisplay::requestChannelsForSelection(const QList<QStandardItem *> &dateItems)
{
    if (dateItems.isEmpty())
        return;
    QStandardItem *firstDate = dateItems.first();
    QStandardItem *entry = firstDate->child(0);
    if (!entry || !firstDate->parent())
        return;
    const QVariant deviceData = entry->data(kDeviceRole);
    const QVariant entryData = entry->data(kCodesRole);
    const QVariant dayData = firstDate->data(kDateRole);
    const QVariant groupData = firstDate->parent()->data(kCodesRole);
    if (!deviceData.canConvert<QUuid>() || !entryData.canConvert<TMapKVT80CodeTypeString>()
        || !dayData.canConvert<QDate>() || !groupData.canConvert<TMapKVT80CodeTypeString>())
        return;
    const QUuid device = deviceData.value<QUuid>();

    QList<QDate> days;
    for (QStandardItem *item : dateItems) {
        const QVariant data = item->data(kDateRole);
        // canConvert() tests the type alone, so text that holds no date passes it; isValid() then
        // drops it.
        if (data.canConvert<QDate>() && data.toDate().isValid())
            days.append(data.toDate());
    }
    if (days.isEmpty())
        return;
    // first() and last() become the ends of the window, so the days must be in order, whatever
    // order the items came in.
    std::sort(days.begin(), days.end());

    int start = 0;
    int hours = 24;
    m_owner.chosenShiftHours(start, hours);
    QDateTime begin;
    QDateTime end;
    if (dateItems.size() == 1) {
        begin = QDateTime(days.first(), QTime(start, 0));
        end = CArchiveWindowChoice::shiftWindowEnd(begin, hours);
        // A shift past midnight needs the next day too: start 20 with 12 hours gives 32, over 24,
        // so that day is added if the archive has data on it. Start 16 with 8 hours gives 24 and
        // stays on one day.
        if (start + hours > 24 && m_owner.archiveHasDataOn(device, days.last().addDays(1)))
            days.append(days.last().addDays(1));
    } else {
        begin = QDateTime(days.first(), QTime(0, 0));
        end = QDateTime(days.last(), QTime(23, 59, 59, 999));
    }

    SArchiveChannelsRequest request;
    request.deviceGuid = device;
    request.dates = days;
    request.codes = unitedCodes(entryData.value<TMapKVT80CodeTypeString>(), groupData.value<TMapKVT80CodeTypeString>());
    request.windowBegin = begin;
    request.windowEnd = end;
    // This counts selected items and can differ from the number of dates: the day added for a
    // shift past midnight is not in it.
    request.itemCount = dateItems.size();
    forgetCodesChange();
    m_owner.showNewDays(request);

    // The index is the position in the stored day's names: 0 to 4 are brigades, works, fields,
    // clusters and wells, as assigned below.
    QList<QStringList> lists = {QStringList(), QStringList(), QStringList(), QStringList(), QStringList()};
    for (QStandardItem *item : dateItems) {
        const SCodesStoreDay *storeDay = m_owner.storedDay(item);
        if (!storeDay)
            continue;
        for (int k = 0; k < 5 && k < storeDay->names->size(); ++k)
            if (storeDay->names->at(k))
                lists[k] += *storeDay->names->at(k);
    }
    for (QStringList &list : lists)
        list.removeDuplicates();
    m_selectionNames.brigades = lists.at(0);
    m_selectionNames.works = lists.at(1);
    m_selectionNames.fields = lists.at(2);
    m_selectionNames.clusters = lists.at(3);
    m_selectionNames.wells = lists.at(4);
    requestArchiveChannels(false);
}

void CArchiveWindowDisplay::requestArchiveChannels(bool periodic)
{
    const QUuid guid = m_owner.shownConnectionGuid();
    CClientConnection *connection = guid.isNull() ? nullptr : CClientConnectionHolder::instance()->getConnection(guid);
    // Without a connected connection nothing is queued, and m_sentChannelsRequest still describes
    // the request before.
    if (!connection || connection->state() != CClientConnection::Connected)
        return;

    m_sentChannelsRequest.requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    m_sentChannelsRequest.periodic = periodic;
    // The message is built from m_shownRequest, so a new selection must be stored there before
    // this call. The copy in m_sentChannelsRequest is what the media list and the position marker
    // take their dates from.
    const SArchiveChannelsRequest &shown = m_shownRequest;
    m_sentChannelsRequest.request = shown;
    QStringList days;
    for (const QDate &date : shown.dates)
        days.append(date.toString(QStringLiteral("yyyy-MM-dd")));
    OXTCore::COXTMessage *message =
        OXTCore::createGetArchiveChannelsMessage(m_sentChannelsRequest.requestId, shown.deviceGuid, days);
    connection->sendMessage(message);
    if (!periodic) {
        m_owner.waitForChannelsAnswer();
    }
    delete message;
}

} // namespace OXTGui
