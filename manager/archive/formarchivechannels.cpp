// What the display asks of the window around a channels request: the wait
// for the answer, the shown connection, shift and days, the kept answer and
// the stored names of a day.
#include "formarchive.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "archive/codesstore.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "model/message.h"
#include "widgets/codessortfilterproxymodel.h"
#include "connectionholder.h"
#include "model/mediainfo.h"
#include "model/messagefactory.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTCore::COXTDBKVT80ArchiveChannelsInfo;
using OXTCore::COXTMediaInfo;
using OXTCore::TMapKVT80CodeTypeString;

// Answers the display's calls by passing them on to the interval choice, the codes tree and the
// wait dialog the window derives from. A wait for channels also stops the chart timer, and new
// days replace the display's shown request in place. A day's stored codes are found through the
// key of its tree item, not read from the item itself.
void CFormArchive::waitForChannelsAnswer()
{
    setWaitText(QObject::tr("Please, wait.\nNecessary information is collecting...", "FormArchive"));
    setWaitTimeoutText(QObject::tr("Wait timeout is expired.\nNecessary information isn't collected.", "FormArchive"));
    startWait();
    chartChannelsTimer->stop();
}

bool CFormArchive::isWaitingForAnswer() const
{
    return isWaiting();
}

void CFormArchive::repaintChartHeader()
{
    slotUpdateHeaderBecauseRepaint();
}

// The slot toggles the mode, so the check makes this one-way: a tree that is already open stays
// open.
void CFormArchive::restoreMinimizedTree()
{
    if (codesTree.isMinimized())
        slotTreeMinimizedModeChanged();
}

QUuid CFormArchive::shownConnectionGuid() const
{
    return intervalChoice->currentConnectionGuid();
}

void CFormArchive::chosenShiftHours(int &startHour, int &durationHours) const
{
    intervalChoice->shiftHours(startHour, durationHours);
}

void CFormArchive::showNewDays(const SArchiveChannelsRequest &request)
{
    archiveDisplay->setShiftWindowShown(true);
    // The charts' state is saved while shownRequest() still holds the previous days; the
    // assignment below overwrites it through the returned reference.
    intervalChoice->saveChartsDisplayState();
    archiveDisplay->shownRequest() = request;
}

void CFormArchive::keepCodesSelection()
{
    codesTree.saveCodesSelection();
}

const SCodesStoreDay *CFormArchive::storedDay(QStandardItem *dateItem) const
{
    // The lookup takes two steps, the group's key and then the date within that group. A group or
    // a date the store doesn't hold gives null, so callers must check the result.
    const SCodesTreeKey key = codesTree.keyOfCodesTreeItem(dateItem);
    const QMap<QDate, SCodesStoreDay *> *storeDays = codesTree.store().value(key.groupKey, nullptr);
    return storeDays ? storeDays->value(key.date, nullptr) : nullptr;
}

} // namespace OXTGui
