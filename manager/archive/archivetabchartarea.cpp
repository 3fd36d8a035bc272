// The archive tab's chart area: the channels request of the chosen rows,
// what it keeps of the shown record, and the emptying of the area after a
// deletion on the service.
#include "archivetabchartarea.h"

#include <QGroupBox>
#include <QPointer>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "archive/archiveconnections.h"
#include "archive/archivetabwidgetui.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "charts/channelschart.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "widgets/tablesizeselector.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

// The device of a device row and its codes united with those of its top
// row; false when one of the three rows lacks what it should hold.
bool recordOfRow(const QStandardItem *deviceRow, const QStandardItem *dayRow, const QStandardItem *top,
                 QUuid &deviceGuid, TMapKVT80CodeTypeString &codes)
{
    // A role that was never set gives an invalid QVariant, which fails the checks below. The
    // output arguments are written only after all four values have passed.
    const QVariant guid = deviceRow->data(kDeviceRole);
    const QVariant deviceCodes = deviceRow->data(kCodesRole);
    const QVariant day = dayRow->data(kDateRole);
    const QVariant topCodes = top->data(kCodesRole);
    if (!guid.canConvert<QUuid>() || !deviceCodes.canConvert<TMapKVT80CodeTypeString>() ||
        day.type() != QVariant::Date || !topCodes.canConvert<TMapKVT80CodeTypeString>())
        return false;
    deviceGuid = guid.value<QUuid>();
    codes = deviceCodes.value<TMapKVT80CodeTypeString>();
    const TMapKVT80CodeTypeString upper = topCodes.value<TMapKVT80CodeTypeString>();
    // insert() replaces the value of an equal key, so the top row's code wins where both rows have
    // one for the same type.
    for (auto it = upper.cbegin(); it != upper.cend(); ++it)
        codes.insert(it.key(), it.value());
    return true;
}

} // namespace

CArchiveTabChartArea::CArchiveTabChartArea(IArchiveTabChartOwner &owner, QWidget &tab, const SArchiveTabWidgetUi &form)
    : m_owner(owner)
    , m_tab(tab)
    , m_form(form)
{
    // The events model.
    m_eventsModel = new QStandardItemModel(0, 3);
    m_eventsModel->setHorizontalHeaderItem(0, new QStandardItem(QObject::tr("Date", "TabArchive")));
    m_eventsModel->setHorizontalHeaderItem(1, new QStandardItem(QObject::tr("Time", "TabArchive")));
    m_eventsModel->setHorizontalHeaderItem(2, new QStandardItem(QObject::tr("Event", "TabArchive")));
    // The view does not take ownership of the model, so the destructor detaches and deletes it.
    m_form.treeViewEvents->setModel(m_eventsModel);
    m_form.treeViewEvents->setSortingEnabled(false);
    m_form.treeViewEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The splitter of the grid's rows, in the charts table.
    m_chartsSplitter = new QSplitter(Qt::Vertical);
    m_chartsSplitter->setChildrenCollapsible(false);
    m_chartsSplitter->setHandleWidth(1);
    m_form.verticalLayoutChartsTable->addWidget(m_chartsSplitter);
}

CArchiveTabChartArea::~CArchiveTabChartArea()
{
    // The chart grid goes first, with its rows.
    deleteChartGrid();
    delete m_tableSizeSelector;
    // This still uses the form's tree view, so the chart area has to be destroyed before the tab's
    // widgets are.
    m_form.treeViewEvents->setModel(nullptr);
    delete m_eventsModel;
    // Deleted after the grid: the row splitters sit inside it and would go with it, leaving
    // m_rowSplitters pointing at deleted widgets.
    delete m_chartsSplitter;
}

void CArchiveTabChartArea::sendChannelsRequest(bool update)
{
    CClientConnection *connection = connectedConnection(m_owner.currentConnectionGuid());
    if (!connection)
        return;
    // The id and a copy of the selection are kept because takeChannelsAnswer() compares the answer
    // with them. Each request replaces the last one, so a late answer to an earlier request no
    // longer matches. Without a connection the function has already returned and the earlier
    // pending request stays.
    m_pendingRequest.requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    m_pendingRequest.update = update;
    m_pendingRequest.request = m_currentRequest;
    QStringList dates;
    for (const QDate &date : qAsConst(m_currentRequest.dates))
        dates << date.toString(QStringLiteral("yyyy-MM-dd"));
    OXTCore::COXTMessage *message = OXTCore::createGetArchiveChannelsMessage(
        m_pendingRequest.requestId, m_currentRequest.deviceGuid, dates);
    connection->sendMessage(message);
    delete message;
}

void CArchiveTabChartArea::requestChannelsForDeviceItem(QStandardItem *deviceRow)
{
    QStandardItem *day = deviceRow ? deviceRow->parent() : nullptr;
    QStandardItem *top = day ? day->parent() : nullptr;
    // The level in the tree tells what a row is: only a childless row with two levels above it is
    // taken as a device row. A null deviceRow leaves top null as well, so testing top first keeps
    // hasChildren() from being called on it.
    if (!top || deviceRow->hasChildren())
        return;
    QUuid deviceGuid;
    TMapKVT80CodeTypeString codes;
    if (!recordOfRow(deviceRow, day, top, deviceGuid, codes))
        return;
    m_owner.saveChartStates();
    askForRecord(deviceGuid, {day->data(kDateRole).toDate()}, codes);
}

void CArchiveTabChartArea::askForRecord(const QUuid &deviceGuid, const QList<QDate> &dates,
                                        const TMapKVT80CodeTypeString &codes)
{
    // Starting from an empty request drops the time window and the item count of the previous
    // selection.
    m_currentRequest = SArchiveChannelsRequest();
    m_currentRequest.deviceGuid = deviceGuid;
    m_currentRequest.dates = dates;
    m_currentRequest.codes = codes;
    sendChannelsRequest(false);
}

bool CArchiveTabChartArea::takeChannelsAnswer(uint requestId, OXTCore::COXTDBKVT80ArchiveChannelsInfo *info,
                                              const QUuid &mediaDevice, bool &update)
{
    const SArchiveChannelsRequest &pending = m_pendingRequest.request;
    // The dates are compared as lists, so their order counts too. A refused answer leaves both the
    // display and update untouched; for example, after requests 7 and 8 an answer carrying 7 is
    // turned down even for the same device and days.
    if (requestId != m_pendingRequest.requestId || info->deviceGuid() != pending.deviceGuid
        || mediaDevice != pending.deviceGuid || info->getDates() != pending.dates)
        return false;
    update = m_pendingRequest.update;
    buildArchiveDisplay(info, update);
    return true;
}

void CArchiveTabChartArea::requestChannelsForDateItems(const QList<QStandardItem *> &dayRows)
{
    // The work codes are dropped even when the checks below end the call without a request.
    m_workCodes.clear();
    if (dayRows.isEmpty() || !dayRows.first())
        return;
    QStandardItem *firstDay = dayRows.first();
    // Device and codes come from the first day's first child alone; the other rows add nothing but
    // their dates.
    QStandardItem *device = firstDay->child(0);
    QStandardItem *top = firstDay->parent();
    if (!device || !top)
        return;
    QUuid deviceGuid;
    TMapKVT80CodeTypeString codes;
    if (!recordOfRow(device, firstDay, top, deviceGuid, codes))
        return;
    QList<QDate> days;
    for (QStandardItem *row : dayRows) {
        const QVariant date = row ? row->data(kDateRole) : QVariant();
        if (date.type() == QVariant::Date)
            days << date.toDate();
    }
    // The rows may come in any order, while the request and the later comparison in
    // takeChannelsAnswer() use this one: rows for the 3rd, 1st and 2nd are asked for as 1st, 2nd,
    // 3rd. Equal dates are not merged.
    std::sort(days.begin(), days.end());
    if (days.isEmpty())
        return;
    // Set only after the rows have passed the checks, so a refused selection does not switch the
    // mode.
    m_groupMode = true;
    m_owner.saveChartStates();
    askForRecord(deviceGuid, days, codes);
}

void CArchiveTabChartArea::setHeaderLabels(const QStringList &texts)
{
    QLabel *labels[] = {m_form.labelDate, m_form.labelBrigade, m_form.labelWork,
                        m_form.labelField, m_form.labelCluster, m_form.labelWell};
    // The texts follow the order of the labels above, and a missing one becomes a dash: a list of
    // two fills date and brigade and leaves "-" in the other four. An empty text that is in the
    // list stays empty.
    for (int index = 0; index < 6; ++index)
        labels[index]->setText(texts.value(index, QStringLiteral("-")));
}

void CArchiveTabChartArea::clearArchiveDisplay()
{
    // A chart shown alone first gives the tab its layout back.
    for (CChannelsChart *chart : qAsConst(m_charts)) {
        if (chart && chart->isFullScreenMode())
            chart->setFullScreenMode(false);
    }
    if (m_tableSizeSelector)
        m_tableSizeSelector->hide();
    m_owner.hideMediaPlayer();
    m_eventsModel->removeRows(0, m_eventsModel->rowCount());
    // The Settings button of a cell may be inside its click, under the
    // settings dialog: the cells go, with their charts, once it is over.
    if (m_lastSettingsDialog) {
        // The cells move to the tab because deleteChartGrid() below deletes the row splitters at
        // once, and with them any cell still inside. With both lists emptied, that call finds only
        // the rows, and deleteLater() frees the cells when control is back in the event loop.
        for (QGroupBox *cell : qAsConst(m_chartCells)) {
            cell->hide();
            cell->setParent(&m_tab);
            cell->deleteLater();
        }
        m_chartCells.clear();
        m_charts.clear();
    }
    deleteChartGrid();
}

void CArchiveTabChartArea::deleteChartGrid()
{
    // Deleted through their rows: a cell deleted on its own after its
    // chart's legend was hidden leaves Qt's focus chain pointing at it.
    QList<QPointer<QWidget>> rest;
    // Deleting the rows also destroys the charts and cells inside them. The QPointers turn null
    // for those, so the last loop deletes only widgets that were outside the rows, such as a chart
    // that had been taken out of its cell.
    for (CChannelsChart *chart : qAsConst(m_charts))
        rest << chart;
    for (QGroupBox *cell : qAsConst(m_chartCells))
        rest << cell;
    m_charts.clear();
    m_chartCells.clear();
    // The member lists are emptied before the deletion, so code that runs during it finds no
    // pointers to widgets half gone.
    const QList<QSplitter *> rows = m_rowSplitters;
    m_rowSplitters.clear();
    qDeleteAll(rows);
    for (const QPointer<QWidget> &widget : qAsConst(rest))
        delete widget.data();
}

// Gives the shown record's day for a tree row, or null unless the row has a date, the record
// belongs to the current connection, its device is listed under the row and the day is complete.
// The pointer leads into m_shownRecord.days and holds only while that list is unchanged.
const SArchiveTabRecordDay *CArchiveTabChartArea::exportableDay(const QStandardItem *dayRow) const
{
    if (!dayRow || dayRow->data(kDateRole).type() != QVariant::Date || m_shownRecord.connectionGuid.isNull()
        || m_shownRecord.connectionGuid != m_owner.currentConnectionGuid())
        return nullptr;
    bool listed = false;
    for (int row = 0; row < dayRow->rowCount() && !listed; ++row)
        listed = dayRow->child(row) && dayRow->child(row)->data(kDeviceRole).value<QUuid>() == m_shownRecord.deviceGuid;
    if (!listed)
        return nullptr;
    const QDate date = dayRow->data(kDateRole).toDate();
    for (const SArchiveTabRecordDay &day : m_shownRecord.days) {
        // The first entry with the date decides: if it is incomplete, the search ends with null.
        if (day.date == date)
            return day.complete ? &day : nullptr;
    }
    return nullptr;
}

// Searches by m_exportDate alone, with no tree row involved. The loop runs to the end, so of
// several complete entries with that date the last is returned, and null when there is none. As
// with exportableDay(), the pointer leads into m_shownRecord.days.
const SArchiveTabRecordDay *CArchiveTabChartArea::dayToExport() const
{
    const SArchiveTabRecordDay *found = nullptr;
    for (const SArchiveTabRecordDay &day : m_shownRecord.days) {
        if (day.date == m_exportDate && day.complete)
            found = &day;
    }
    return found;
}

} // namespace OXTGui
