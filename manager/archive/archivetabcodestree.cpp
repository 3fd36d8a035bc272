// The archive tab's codes tree and its two requests: the codes of the chosen
// interval (message 29), the channel data of chosen days of one device
// (message 31), the rows built from the codes answer, their minute refresh
// and the subdivision filter's model.
#include "archivetabcodestree.h"

#include "widgets/codestreeitems.h"

#include <QComboBox>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "archive/archiveconnections.h"
#include "archive/archivedirectorychange.h"
#include "archive/archivetabwidgetui.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/kvt80archivedata.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/codesviewwidget.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTDBKVT80ArchiveCodesInfo;
using OXTCore::TMapKVT80CodeTypeString;

namespace {


// A code that reads wholly as a decimal number sorts as that number.
QVariant sortValue(const QString &code)
{
    // The whole text has to parse, so "12" becomes the number 12 while "12a", an empty code or a
    // value too large for int stays text. "012" and "12" get equal keys.
    bool number = false;
    const int value = code.toInt(&number, 10);
    return number ? QVariant(value) : QVariant(code);
}

// The sort key of brigade, work and device rows: one element per code, in the ascending key order
// in which QMap iterates.
QVariantList sortKeyInKeyOrder(const TMapKVT80CodeTypeString &codes)
{
    QVariantList key;
    for (const QString &code : codes)
        key << sortValue(code);
    return key;
}

// The sort key of a field, cluster or well row leads with the code the row is about, not with the
// lowest key. A well row with field 5, cluster 12 and well 101 gets the key 101, 5, 12, the same
// order as its names in addCodesInfoItem.
QVariantList geoSortKey(const TMapKVT80CodeTypeString &codes)
{
    using namespace OXTCore;
    // QMap returns its keys ascending, so the comparisons below hold only while the lists are
    // written in enum order. A key set that matches none of the three leaves the order, and so the
    // sort key, empty.
    const QList<EKVT80CodeType> keys = codes.keys();
    QList<EKVT80CodeType> order;
    if (keys == QList<EKVT80CodeType>{KVT80CodeField})
        order = {KVT80CodeField};
    else if (keys == QList<EKVT80CodeType>{KVT80CodeField, KVT80CodeCluster})
        order = {KVT80CodeCluster, KVT80CodeField};
    else if (keys == QList<EKVT80CodeType>{KVT80CodeField, KVT80CodeCluster, KVT80CodeWell})
        order = {KVT80CodeWell, KVT80CodeField, KVT80CodeCluster};
    QVariantList key;
    for (EKVT80CodeType type : order)
        key << sortValue(codes.value(type));
    return key;
}

// A geo top row or a day row can serve several subdivisions, so its filter role collects their
// guids, each one once. The role is written only when the list grows, which spares the proxy a
// needless data change.
void appendGuid(QStandardItem *item, const QUuid &guid)
{
    QList<QUuid> guids = item->data(kFilterRole).value<QList<QUuid>>();
    if (!guids.contains(guid)) {
        guids << guid;
        item->setData(QVariant::fromValue(guids), kFilterRole);
    }
}

// A type missing from codes is still inserted, with an empty text. The key set of a row therefore
// depends only on the requested types, and geoSortKey and refreshCodesIndexWidgets both tell the
// kind of a row by its keys.
TMapKVT80CodeTypeString pick(const QMap<int, QString> &codes, std::initializer_list<int> types)
{
    TMapKVT80CodeTypeString picked;
    for (int type : types)
        picked.insert(OXTCore::EKVT80CodeType(type), codes.value(type, QString()));
    return picked;
}

// Every code of part is in whole with the same text, both trimmed.
bool codesContained(const TMapKVT80CodeTypeString &part, const TMapKVT80CodeTypeString &whole)
{
    // The order of the arguments turns round here: matchesCodeMap gets the whole map first and the
    // part second.
    return matchesCodeMap(whole, part);
}

// The records of a stored codes block; each is handed to use and deleted.
template <class Use>
void readCodesRecords(const QByteArray &data, Use use)
{
    // The block is a compressed stream: a 16-bit record count, then the records one after another.
    QDataStream in(qUncompress(data));
    // The stream version and the byte order must agree with those the block was written with, or
    // the count and the records are misread.
    in.setVersion(15);
    in.setByteOrder(QDataStream::LittleEndian);
    // An empty block leaves the count at zero, so use is not called at all.
    quint16 count = 0;
    in >> count;
    // The status is tested before each record, so a block that ends early stops the loop instead
    // of running it up to the announced count.
    for (quint16 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        OXTCore::COXTKVT80ArchiveDataCodesInfo *record = OXTCore::COXTKVT80ArchiveDataCodesInfo::readFromStream(in);
        if (!record)
            continue;
        // The reference is good only during this call, because the record is deleted right after
        // it. A callback has to copy what it wants to keep, as codesOf does.
        use(*record);
        delete record;
    }
}

// Each type from brigade to well gets an entry, so maps made here have the same keys for every
// record and can be compared as wholes.
QMap<int, QString> codesOf(const OXTCore::COXTKVT80ArchiveDataCodesInfo &record)
{
    QMap<int, QString> codes;
    for (int type = OXTCore::KVT80CodeBrigade; type <= OXTCore::KVT80CodeWell; ++type)
        codes.insert(type, QString::fromUtf8(record.getCodeValue(type)));
    return codes;
}

// Takes distinct row numbers that were all valid before the first removal. Each removal moves the
// later rows up by one, hence the minus k: rows 2, 5 and 6 are removed as 2, 4 and 4. The list is
// a copy, so sorting it does not touch the caller's. A null parent means top rows of the model.
void removeRowsOf(QStandardItemModel *model, QStandardItem *parent, QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    for (int k = 0; k < rows.size(); ++k) {
        if (parent)
            parent->removeRow(rows.at(k) - k);
        else
            model->removeRow(rows.at(k) - k);
    }
}

// A codes row of a subdivision: a top row of brigade or work codes, or a
// device's entry under a day.
bool isCodesRow(const QStandardItem *item, const QUuid &subdivisionGuid, const TMapKVT80CodeTypeString &codes,
                const QStringList &names)
{
    // All three parts must agree, so equal codes with another subdivision or other resolved names
    // make a separate row. A null item is simply no match.
    return item && item->data(kSubdivisionRole).value<QUuid>() == subdivisionGuid
           && item->data(kCodesRole).value<TMapKVT80CodeTypeString>() == codes
           && item->data(kTextsRole).toStringList() == names;
}

// The row has no display text; the widget from createCodesViewWidget shows the names kept in
// kTextsRole. Both sort roles are filled at once, so the sorting can change later without a
// rebuild. The filter list stays at this one guid, since isCodesRow finds the row only for the
// same subdivision. The caller must append the item, which hands it to the model.
QStandardItem *newCodesRow(const QUuid &subdivisionGuid, const TMapKVT80CodeTypeString &codes, const QStringList &names)
{
    auto *item = new QStandardItem;
    item->setData(QVariant::fromValue(subdivisionGuid), kSubdivisionRole);
    item->setData(QVariant::fromValue(codes), kCodesRole);
    item->setData(QVariant::fromValue(QList<QUuid>{subdivisionGuid}), kFilterRole);
    item->setData(names, kTextsRole);
    item->setData(names, kNameSortRole);
    item->setData(sortKeyInKeyOrder(codes), kCodeSortRole);
    item->setEditable(false);
    return item;
}

} // namespace

CArchiveTabCodesTree::CArchiveTabCodesTree(IArchiveTabCodesOwner &owner, const SArchiveTabCodesWidgets &widgets)
    : m_owner(owner)
    , m_widgets(widgets)
{
    // None of the three models gets a parent, so the destructor has to delete them.
    m_subdivisionModel = new QStandardItemModel;
    m_widgets.subdivisions->setModel(m_subdivisionModel);
    // The codes tree over its sorting proxy.
    m_model = new QStandardItemModel(0, 1);
    m_proxy = new CArhiveCodesSortFilterProxyModel;
    m_proxy->setSourceModel(m_model);
    // This role holds a list of guids rather than text; the guids to compare with come in through
    // filterSubdivisions.
    m_proxy->setFilterRole(kFilterRole);
    m_proxy->setSortRole(kCodeSortRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    QTreeView *tree = m_widgets.tree;
    tree->setModel(m_proxy);
    tree->setSortingEnabled(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Taken only after setModel, because the view makes a new selection model for each model it is
    // given. A later setModel on the tree would leave this pointer at the old one.
    m_selectionModel = tree->selectionModel();
}

CArchiveTabCodesTree::~CArchiveTabCodesTree()
{
    // The views go before their models.
    delete m_subdivisionModel;
    // The tree is detached first, then the proxy goes before the model it reads from. The tree
    // widget must still exist when this object is destroyed.
    m_widgets.tree->setModel(nullptr);
    delete m_proxy;
    delete m_model;
    clearCodesInfos();
}

// The map owns its infos, so they are deleted here and not merely dropped.
void CArchiveTabCodesTree::clearCodesInfos()
{
    qDeleteAll(m_codesInfos);
    m_codesInfos.clear();
}

// ------------------------------------------------------------------ requests

void CArchiveTabCodesTree::sendCodesRequest(bool update)
{
    // A fresh request empties the tree and the infos at once, before the connection is checked, so
    // without a connection the tree ends up empty. An update leaves both in place until its answer
    // arrives, so the user keeps seeing the old rows meanwhile.
    if (!update) {
        m_model->removeRows(0, m_model->rowCount());
        qDeleteAll(m_codesInfos);
        m_codesInfos.clear();
    }
    CClientConnection *connection = connectedConnection(m_owner.currentConnectionGuid());
    if (!connection)
        return;
    QDate from;
    QDate to;
    m_owner.intervalDates(from, to);
    // Only the newest id is kept, so takeCodesAnswer refuses the answer to an earlier request once
    // a newer one is out. The update flag is stored along with it because the answer is handled
    // long after this call has returned.
    m_requestId = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
    m_update = update;
    OXTCore::COXTMessage *message = OXTCore::createGetArchiveCodesMessage(m_requestId, from, to);
    connection->sendMessage(message);
    // The message stays the property of this method and is deleted as soon as it has been sent.
    delete message;
}



// ----------------------------------------------------------------- the tree

void CArchiveTabCodesTree::buildCodesTree(bool update)
{
    if (m_widgets.connections->count() == 0 || m_widgets.typeOfInformation->count() == 0)
        return;
    const int type = m_widgets.typeOfInformation->currentData().toInt();
    CClientConnection *connection = connectedConnection(m_owner.currentConnectionGuid());
    if (!connection)
        return;
    // The read lock lasts until the method returns. It has to cover the whole loop, since
    // addCodesInfoItem works with devices and subdivisions reached through the system pointer.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return;
    OXTCore::COXTSystem *system = mirror.storage()->system();
    for (const COXTDBKVT80ArchiveCodesInfo *info : qAsConst(m_codesInfos)) {
        if (!info)
            continue;
        for (auto day = info->dateItemsBegin(); day != info->dateItemsEnd(); ++day) {
            if (!day.value())
                continue;
            readCodesRecords(day.value()->getData(), [&](const OXTCore::COXTKVT80ArchiveDataCodesInfo &record) {
                // Records without a code of the chosen type make no row. The return leaves only
                // the lambda, and reading goes on with the next record.
                if (!record.codeValues().contains(type))
                    return;
                const QMap<int, QString> codes = codesOf(record);
                TMapKVT80CodeTypeString typed;
                for (auto it = codes.cbegin(); it != codes.cend(); ++it)
                    typed.insert(OXTCore::EKVT80CodeType(it.key()), it.value());
                // During an update only missing rows are added, so the rows already there keep
                // their expansion and selection. A full build skips the search and relies on the
                // findOrAdd methods to merge repeated records.
                if (!update || !containsDeviceItem(info->deviceGuid(), typed, day.key()))
                    addCodesInfoItem(system, info->deviceGuid(), codes, day.key(), false, false, 0);
            });
        }
    }
    // Old rows go after the new ones are in. A day or top row that loses its last old entry but
    // has just gained a new one is then not empty, and it survives with its expanded state.
    if (update)
        removeStaleDeviceItems();
}

// Turns one record into a path of three rows: a top row for the chosen type, a day under it and
// the device under that. Each level is searched before it is made, so calling this again with the
// same data adds nothing. The codes are keyed 0 to 4, and the system must stay locked by the
// caller for the whole call.
void CArchiveTabCodesTree::addCodesInfoItem(OXTCore::COXTSystem *system, const QUuid &deviceGuid,
                                         const QMap<int, QString> &codes, const QDate &day, bool expandTop,
                                         bool expandDay, int selectMode)
{
    using namespace OXTCore;
    if (m_widgets.typeOfInformation->count() == 0 || !system)
        return;
    const int type = m_widgets.typeOfInformation->currentData().toInt();
    COXTDevice *device = system->deviceHolder() ? system->deviceHolder()->device(deviceGuid) : nullptr;
    COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    COXTStuffHolder *stuff = system->stuffHolder();
    if (!device || !geo || !stuff)
        return;
    // The device's own subdivision is where the name lookups start; the brigade lookup may then
    // point to another one.
    COXTSubdivision *subdivision = stuff->findSubdivision(device->subDivisionGuid());
    if (!subdivision)
        return;
    const QString b = codes.value(0);
    const QString workCode = codes.value(1);
    const QString f = codes.value(2);
    const QString c = codes.value(3);
    const QString l = codes.value(4);
    bool found = false;
    QUuid g;
    QUuid brigadeGuid;
    // The order of the two lookups matters: the brigade lookup fills in g, and the work lookup
    // takes g as its subdivision.
    const QString brigadeName = subdivision->brigadeNameByCode(b, found, g, brigadeGuid);
    QUuid workGuid;
    const QString workName = subdivision->workNameByCode(workCode, g, found, workGuid);
    QString fieldName;
    QString clusterName;
    QString wellName;
    geo->geoNamesByCodes(f, c, l, fieldName, clusterName, wellName);
    COXTSubdivision *named = subdivision;
    // When g is another subdivision, it is searched for from the device's own one. A null g, or
    // one that is not found, leaves the subdivision name out, but the row is still made.
    if (g != subdivision->objectGuid())
        named = g.isNull() ? nullptr : subdivision->findSubdivision(g);
    const bool known = named != nullptr;
    const QString s = known ? named->name() : QString();
    const QStringList ownSubdivision = known ? QStringList{s} : QStringList();

    QStandardItem *top = nullptr;
    TMapKVT80CodeTypeString deviceCodes;
    QStringList deviceNames;
    // The codes are split between the top row and the device row so that together they hold all
    // five. For a cluster the top takes 2 and 3 and the device 0, 1 and 4. removeStaleDeviceItems
    // joins the two halves again, so a code left out of both would make every such row look stale.
    switch (type) {
    case KVT80CodeBrigade:
        top = findOrAddStuffTopItem(type, g, pick(codes, {0}), QStringList{brigadeName} + ownSubdivision);
        deviceCodes = pick(codes, {1, 2, 3, 4});
        deviceNames = QStringList{workName, fieldName, clusterName, wellName};
        break;
    case KVT80CodeWork:
        top = findOrAddStuffTopItem(type, g, pick(codes, {1}), QStringList{workName} + ownSubdivision);
        deviceCodes = pick(codes, {0, 2, 3, 4});
        deviceNames = QStringList{brigadeName, fieldName, clusterName, wellName};
        break;
    case KVT80CodeField:
        top = findOrAddGeoTopItem(type, g, pick(codes, {2}), QStringList{fieldName});
        deviceCodes = pick(codes, {0, 1, 3, 4});
        // For the geo types the subdivision name stands second among the device names, since the
        // top row does not show it. createCodesViewWidget reads the names by position, so the
        // order here and the numbering there must change together.
        deviceNames = QStringList{brigadeName, s, workName, clusterName, wellName};
        break;
    case KVT80CodeCluster:
        top = findOrAddGeoTopItem(type, g, pick(codes, {2, 3}), QStringList{clusterName, fieldName});
        deviceCodes = pick(codes, {0, 1, 4});
        deviceNames = QStringList{brigadeName, s, workName, wellName};
        break;
    case KVT80CodeWell:
        top = findOrAddGeoTopItem(type, g, pick(codes, {2, 3, 4}), QStringList{wellName, fieldName, clusterName});
        deviceCodes = pick(codes, {0, 1});
        deviceNames = QStringList{brigadeName, s, workName};
        break;
    default:
        return;
    }
    // g goes into the filter list of the day row too, so a day shared by several subdivisions
    // carries the guid of each.
    QStandardItem *dayRow = top ? findOrAddDateItem(top, day, g) : nullptr;
    QStandardItem *deviceRow =
        dayRow ? findOrAddDeviceItem(dayRow, type, device->objectGuid(), g, deviceCodes, deviceNames) : nullptr;
    if (!deviceRow)
        return;

    showCodesInfoRows(top, dayRow, deviceRow, expandTop, expandDay, selectMode);
    // The header follows only when the device row itself is selected. Brigade "7A" of subdivision
    // "North" is shown as "7A [North]", and as plain "7A" when the subdivision is not known.
    if (selectMode == 3) {
        const QString brigade = known ? brigadeName + QStringLiteral(" [") + s + QLatin1Char(']') : brigadeName;
        m_owner.showRecordHeader({day.toString(QStringLiteral("dd.MM.yyyy")), brigade, workName, fieldName, clusterName,
                         wellName});
    }
}

// The new rows expanded and the one selectMode names (1 top, 2 day,
// 3 device) selected alone.
void CArchiveTabCodesTree::showCodesInfoRows(QStandardItem *top, QStandardItem *dayRow, QStandardItem *deviceRow,
                                             bool expandTop, bool expandDay, int selectMode)
{
    // The view knows only proxy indexes, so each item's index is mapped first. A row hidden by the
    // filter maps to an invalid index, and expanding that has no effect.
    QTreeView *tree = m_widgets.tree;
    if (expandTop)
        tree->expand(m_proxy->mapFromSource(top->index()));
    if (expandDay)
        tree->expand(m_proxy->mapFromSource(dayRow->index()));
    QStandardItem *selected = selectMode == 1 ? top : selectMode == 2 ? dayRow : selectMode == 3 ? deviceRow : nullptr;
    if (selected) {
        // clear drops the current index as well as the selection, so nothing of the former row
        // remains marked.
        m_selectionModel->clear();
        m_selectionModel->select(m_proxy->mapFromSource(selected->index()),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Brigade and work rows belong to one subdivision: the same code in two subdivisions gives two top
// rows.
QStandardItem *CArchiveTabCodesTree::findOrAddStuffTopItem(int type, const QUuid &subdivisionGuid,
                                                        const TMapKVT80CodeTypeString &codes, const QStringList &names)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row);
        if (isCodesRow(item, subdivisionGuid, codes, names))
            return item;
    }
    QStandardItem *item = newCodesRow(subdivisionGuid, codes, names);
    // The item must be in the model before its index is mapped, as it has no valid index until
    // then.
    m_model->appendRow(item);
    const QModelIndex proxy = m_proxy->mapFromSource(item->index());
    // A row the filter hides has no proxy index and gets no widget now; refreshCodesIndexWidgets
    // supplies it once the row shows. The view owns the widget after this call.
    if (proxy.isValid())
        m_widgets.tree->setIndexWidget(proxy, createCodesViewWidget(type, 0, names));
    return item;
}

// Field, cluster and well rows are matched by codes and names alone, so several subdivisions share
// one row. If subdivisions A and B both worked on the same well, the second call finds the row of
// the first and adds B to its filter list.
QStandardItem *CArchiveTabCodesTree::findOrAddGeoTopItem(int type, const QUuid &subdivisionGuid,
                                                      const TMapKVT80CodeTypeString &codes, const QStringList &names)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row);
        if (item->data(kCodesRole).value<TMapKVT80CodeTypeString>() != codes ||
            item->data(kTextsRole).toStringList() != names)
            continue;
        appendGuid(item, subdivisionGuid);
        const QModelIndex proxy = m_proxy->mapFromSource(item->index());
        // The added guid can bring a hidden row into view, and such a row has no widget yet.
        if (proxy.isValid() && !m_widgets.tree->indexWidget(proxy))
            m_widgets.tree->setIndexWidget(proxy, createCodesViewWidget(type, 0, names));
        return item;
    }
    auto *item = new QStandardItem;
    // kSubdivisionRole is left unset here, because the row does not belong to a single
    // subdivision.
    item->setData(QVariant::fromValue(codes), kCodesRole);
    item->setData(QVariant::fromValue(QList<QUuid>{subdivisionGuid}), kFilterRole);
    item->setData(names, kTextsRole);
    item->setData(names, kNameSortRole);
    item->setData(geoSortKey(codes), kCodeSortRole);
    item->setEditable(false);
    m_model->appendRow(item);
    const QModelIndex proxy = m_proxy->mapFromSource(item->index());
    if (proxy.isValid())
        m_widgets.tree->setIndexWidget(proxy, createCodesViewWidget(type, 0, names));
    return item;
}

// One day row serves all subdivisions under its top row. It carries its date as ordinary text and
// needs no widget.
QStandardItem *CArchiveTabCodesTree::findOrAddDateItem(QStandardItem *top, const QDate &day, const QUuid &subdivisionGuid)
{
    if (!top)
        return nullptr;
    for (int row = 0; row < top->rowCount(); ++row) {
        QStandardItem *child = top->child(row);
        const QVariant date = child ? child->data(kDateRole) : QVariant();
        // The type is tested first because a child without a date would give a null QDate, which
        // equals an invalid day.
        if (date.type() == QVariant::Date && date.toDate() == day) {
            appendGuid(child, subdivisionGuid);
            return child;
        }
    }
    auto *item = new QStandardItem(day.toString(QStringLiteral("dd.MM.yyyy")));
    item->setData(day, kDateRole);
    item->setData(QVariant::fromValue(QList<QUuid>{subdivisionGuid}), kFilterRole);
    // Both sort roles hold the date and not its text, for as text 01.02 would come before 02.01
    // although it is the later day.
    item->setData(day, kNameSortRole);
    item->setData(day, kCodeSortRole);
    item->setEditable(false);
    top->appendRow(item);
    return item;
}

// One device can have several rows on a day when its codes differ, and two devices with equal
// codes get a row each. The type does not take part in the search; it only shapes the widget.
QStandardItem *CArchiveTabCodesTree::findOrAddDeviceItem(QStandardItem *dayRow, int type, const QUuid &deviceGuid,
                                                      const QUuid &subdivisionGuid,
                                                      const TMapKVT80CodeTypeString &codes, const QStringList &names)
{
    if (!dayRow)
        return nullptr;
    for (int row = 0; row < dayRow->rowCount(); ++row) {
        QStandardItem *child = dayRow->child(row);
        if (isCodesRow(child, subdivisionGuid, codes, names) && child->data(kDeviceRole).value<QUuid>() == deviceGuid)
            return child;
    }
    QStandardItem *item = newCodesRow(subdivisionGuid, codes, names);
    item->setData(QVariant::fromValue(deviceGuid), kDeviceRole);
    dayRow->appendRow(item);
    const QModelIndex proxy = m_proxy->mapFromSource(item->index());
    if (proxy.isValid())
        m_widgets.tree->setIndexWidget(proxy, createCodesViewWidget(type, 2, names));
    return item;
}

// Lays out the names for mode 0, a top row, or mode 2, a device row; other modes give null.
// Elements 6 to 11 carry texts, while 12 to 14 are only switched on or off. The result has no
// parent, so the caller must hand it to the view.
QWidget *CArchiveTabCodesTree::createCodesViewWidget(int type, int mode, const QStringList &names)
{
    if (mode != 0 && mode != 2)
        return nullptr;
    auto *panel = new CCodesViewWidget;
    for (int element = 0; element <= 5; ++element)
        panel->setElementVisible(element, false);
    // A position past the end gives an empty text, so a brigade row without a subdivision name can
    // pass a list of one.
    auto name = [&names](int index) { return names.value(index); };
    QMap<int, bool> shown;
    QMap<int, QString> texts;
    if (mode == 0) {
        // A field row shows one name, a well row three, and brigade, work and cluster rows two.
        shown = {{6, true}, {7, type != 2}, {8, type == 4}, {9, false}, {10, false}, {11, false},
                 {12, type == 4}, {13, false}, {14, false}};
        texts = {{6, name(0)}, {7, name(1)}, {8, name(2)}, {9, QString()}, {10, QString()}, {11, QString()}};
    } else {
        // Types 2 to 4 are the geo types, whose device names have the subdivision in second place.
        // A field's device row shows 6, 7, 9, 10 and 11. A cluster's list is one name shorter, so
        // its well lands in 10 and 11 is hidden. A well's row stops at 9. For brigade and work,
        // element 7 is hidden and the names move on by one, filling 6, 9, 10 and 11.
        const bool geo = type >= 2;
        shown = {{6, true}, {7, geo}, {8, false}, {9, true}, {10, type != 4}, {11, type != 3 && type != 4},
                 {12, false}, {13, type != 4}, {14, type != 3 && type != 4}};
        if (geo)
            texts = {{6, name(0)}, {7, name(1)}, {8, QString()}, {9, name(2)}, {10, name(3)}, {11, name(4)}};
        else
            texts = {{6, name(0)}, {7, QString()}, {8, QString()}, {9, name(1)}, {10, name(2)}, {11, name(3)}};
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        panel->setElementVisible(it.key(), it.value());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        panel->setLabelsByCodeType(it.key(), it.value());
    // Done last, as the size depends on which elements are visible and on their texts.
    panel->adjustSize();
    return panel;
}

// Needed after the filter changes: rows that come back into view have no widget, because the view
// drops the widgets of rows that leave it.
void CArchiveTabCodesTree::refreshCodesIndexWidgets()
{
    QTreeView *tree = m_widgets.tree;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *top = m_model->item(row);
        const QModelIndex topProxy = m_proxy->mapFromSource(top->index());
        const TMapKVT80CodeTypeString codes = top->data(kCodesRole).value<TMapKVT80CodeTypeString>();
        // The children of a hidden top row cannot be mapped either, so the whole branch is
        // skipped.
        if (!topProxy.isValid() || codes.isEmpty())
            continue;
        // The type is worked out from the row's own codes and not from the combo box. Well is
        // tested before cluster because a well row holds the field and cluster keys as well; a row
        // with the field key alone keeps the starting value 2.
        int type = 2;
        if (codes.contains(OXTCore::KVT80CodeBrigade))
            type = 0;
        else if (codes.contains(OXTCore::KVT80CodeWork))
            type = 1;
        else if (codes.contains(OXTCore::KVT80CodeWell))
            type = 4;
        else if (codes.contains(OXTCore::KVT80CodeCluster))
            type = 3;
        // A top row's widget is made only if it is missing, while the visible device rows below
        // get a new one each time, which replaces the one before.
        if (!tree->indexWidget(topProxy))
            tree->setIndexWidget(topProxy, createCodesViewWidget(type, 0, top->data(kTextsRole).toStringList()));
        for (int dayRow = 0; dayRow < top->rowCount(); ++dayRow) {
            QStandardItem *day = top->child(dayRow);
            for (int deviceRow = 0; day && deviceRow < day->rowCount(); ++deviceRow) {
                QStandardItem *device = day->child(deviceRow);
                const QModelIndex proxy = device ? m_proxy->mapFromSource(device->index()) : QModelIndex();
                if (proxy.isValid())
                    tree->setIndexWidget(proxy,
                                         createCodesViewWidget(type, 2, device->data(kTextsRole).toStringList()));
            }
        }
    }
}

// Expects the full map of five codes. The top row and the device row each hold a part of it, and
// both parts must fit, along with the day and the device. Names and subdivisions are not compared.
bool CArchiveTabCodesTree::containsDeviceItem(const QUuid &deviceGuid, const TMapKVT80CodeTypeString &codes,
                                           const QDate &day) const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *top = m_model->item(row);
        if (!codesContained(top->data(kCodesRole).value<TMapKVT80CodeTypeString>(), codes))
            continue;
        for (int dayRow = 0; dayRow < top->rowCount(); ++dayRow) {
            QStandardItem *dayItem = top->child(dayRow);
            if (!dayItem || dayItem->data(kDateRole).toDate() != day)
                continue;
            for (int deviceRow = 0; deviceRow < dayItem->rowCount(); ++deviceRow) {
                QStandardItem *device = dayItem->child(deviceRow);
                if (device && device->data(kDeviceRole).value<QUuid>() == deviceGuid &&
                    codesContained(device->data(kCodesRole).value<TMapKVT80CodeTypeString>(), codes))
                    return true;
            }
        }
    }
    return false;
}

// Drops the device rows whose codes no longer occur in the infos now held. The walk only collects
// row numbers; removal starts after it, because removing rows would upset the plain model indexes
// used as keys and the row numbers themselves.
void CArchiveTabCodesTree::removeStaleDeviceItems()
{
    QMap<QModelIndex, QList<int>> stale;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *top = m_model->item(row);
        const TMapKVT80CodeTypeString topCodes = top->data(kCodesRole).value<TMapKVT80CodeTypeString>();
        for (int dayRow = 0; dayRow < top->rowCount(); ++dayRow) {
            QStandardItem *dayItem = top->child(dayRow);
            if (!dayItem)
                continue;
            const QDate day = dayItem->data(kDateRole).toDate();
            QList<int> rows;
            for (int deviceRow = 0; deviceRow < dayItem->rowCount(); ++deviceRow) {
                QStandardItem *device = dayItem->child(deviceRow);
                // Top and device codes are joined into the five of a record. Under field 5 and
                // cluster 12, a device row with brigade 3, work 7 and well 101 becomes 3, 7, 5,
                // 12, 101.
                TMapKVT80CodeTypeString combined = topCodes;
                const TMapKVT80CodeTypeString own = device->data(kCodesRole).value<TMapKVT80CodeTypeString>();
                for (auto it = own.cbegin(); it != own.cend(); ++it)
                    combined.insert(it.key(), it.value());
                bool kept = false;
                // A device that has no info, or no data for this day, leaves kept false, so its
                // row goes.
                const COXTDBKVT80ArchiveCodesInfo *info =
                    m_codesInfos.value(device->data(kDeviceRole).value<QUuid>(), nullptr);
                const OXTCore::COXTDBKVT80ArchiveCodesDateItem *stored = info ? info->getDateItem(day) : nullptr;
                if (stored) {
                    readCodesRecords(stored->getData(), [&](const OXTCore::COXTKVT80ArchiveDataCodesInfo &record) {
                        TMapKVT80CodeTypeString five;
                        const QMap<int, QString> codes = codesOf(record);
                        for (auto it = codes.cbegin(); it != codes.cend(); ++it)
                            five.insert(OXTCore::EKVT80CodeType(it.key()), it.value());
                        if (five == combined)
                            kept = true;
                    });
                }
                if (!kept)
                    rows << deviceRow;
            }
            if (!rows.isEmpty())
                stale.insert(dayItem->index(), rows);
        }
    }
    if (!stale.isEmpty())
        removeCodesTreeRows(stale);
}

// Works from the bottom up: device rows first, then the days this emptied, then the tops emptied
// in turn. If the only device row of a top's only day goes, all three levels disappear. Rows
// emptied by other means are not looked for.
void CArchiveTabCodesTree::removeCodesTreeRows(const QMap<QModelIndex, QList<int>> &rows)
{
    // Persistent while rows go, so the later entries stay right.
    QList<QPair<QPersistentModelIndex, QList<int>>> days;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        days.append({QPersistentModelIndex(it.key()), it.value()});
    QMap<QPersistentModelIndex, QList<int>> emptiedDays;
    for (const auto &entry : qAsConst(days)) {
        QStandardItem *day = m_model->itemFromIndex(entry.first);
        if (!day)
            continue;
        removeRowsOf(m_model, day, entry.second);
        if (day->rowCount() == 0 && day->parent()) {
            // The emptied days are only noted here, grouped by top row. No day is removed before
            // all device rows are done, so the noted row numbers still hold in the next loop.
            QList<int> &list = emptiedDays[QPersistentModelIndex(day->parent()->index())];
            list.append(day->row());
            std::sort(list.begin(), list.end());
        }
    }
    QList<int> emptiedTops;
    for (auto it = emptiedDays.cbegin(); it != emptiedDays.cend(); ++it) {
        QStandardItem *top = m_model->itemFromIndex(it.key());
        if (!top)
            continue;
        removeRowsOf(m_model, top, it.value());
        // The top rows too are gathered first and removed together at the end, as removing one
        // inside the loop would shift the numbers already in the list.
        if (top->rowCount() == 0)
            emptiedTops << top->row();
    }
    removeRowsOf(m_model, nullptr, emptiedTops);
}

// Reports how three related rows stand in the view. The first number of selection uses the values
// of selectMode in addCodesInfoItem, 1 top, 2 day and 3 device, so the state can be passed on
// there. selected must be a source index, not a proxy one. If an item is null the outputs stay
// untouched, so the caller has to set them beforehand.
void CArchiveTabCodesTree::codesItemsViewState(QStandardItem *top, QStandardItem *day, QStandardItem *device,
                                            const QModelIndex &selected, bool &topExpanded, bool &dayExpanded,
                                            QPair<int, bool> &selection) const
{
    if (!top || !day || !device)
        return;
    topExpanded = m_widgets.tree->isExpanded(m_proxy->mapFromSource(top->index()));
    dayExpanded = m_widgets.tree->isExpanded(m_proxy->mapFromSource(day->index()));
    // Number 0 with false stands for none of the three rows being selected.
    selection = {0, false};
    if (!selected.isValid())
        return;
    if (selected == top->index())
        selection = {1, true};
    else if (selected == day->index())
        selection = {2, true};
    else if (selected == device->index())
        selection = {3, true};
}

// Gives the first selected row as an index of the source model, or an invalid index when nothing
// is selected.
QModelIndex CArchiveTabCodesTree::selectedSourceIndex() const
{
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : m_proxy->mapToSource(selected.first());
}

void CArchiveTabCodesTree::fillSubdivisions()
{
    m_subdivisionModel->removeRows(0, m_subdivisionModel->rowCount());
    if (m_widgets.connections->count() > 0) {
        if (CClientConnection *connection = connectedConnection(m_owner.currentConnectionGuid())) {
            // The lock covers this block only, which is enough because the subdivisions are read
            // while the items are being built.
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            OXTCore::COXTSystem *system = mirror.storage() ? mirror.storage()->system() : nullptr;
            if (system && system->stuffHolder()) {
                const QMap<QUuid, OXTCore::COXTSubdivision *> subdivisions = system->stuffHolder()->subdivisions();
                for (OXTCore::COXTSubdivision *subdivision : subdivisions)
                    appendCodesTreeItems(subdivision, nullptr);
            }
        }
    }
    // This entry with the null guid is added even without a connection, so the combo box always
    // has a row to make current.
    auto *all = new QStandardItem(QString());
    all->setData(QVariant::fromValue(QUuid()), kDeviceRole);
    m_subdivisionModel->appendRow(all);
    // Sorting comes before the choice of row 0, so the current entry is the first in sorted order
    // and not the first one added.
    m_subdivisionModel->sort(0, Qt::AscendingOrder);
    m_widgets.subdivisions->setCurrentModelIndex(m_subdivisionModel->index(0, 0));
}

void CArchiveTabCodesTree::appendCodesTreeItems(OXTCore::COXTSubdivision *subdivision, QStandardItem *parent)
{
    // The namespace is needed: inside the class the bare name would find this method and not the
    // free function that takes the model.
    OXTGui::appendCodesTreeItems(m_subdivisionModel, subdivision, parent);
}


// ------------------------------------------------------------------ answers


bool CArchiveTabCodesTree::takeCodesAnswer(uint requestId, const QList<COXTDBKVT80ArchiveCodesInfo *> &infos,
                                           bool &update)
{
    // What the tree does not claim the connection holder frees.
    if (requestId != m_requestId)
        return false;
    // Set only for an accepted answer; after a refusal the caller's flag keeps its former value.
    update = m_update;
    // A fresh request has already cleared the infos when it was sent. For an update they were kept
    // until now and give way to the new ones, which is what lets stale rows be found.
    if (m_update)
        clearCodesInfos();
    for (COXTDBKVT80ArchiveCodesInfo *info : infos) {
        // An info goes into the map only once it has been claimed; from then on this object must
        // delete it.
        if (!info || !CClientConnectionHolder::instance()->claimAnswer(info))
            continue;
        // A second info of one device replaces the first.
        delete m_codesInfos.take(info->deviceGuid());
        m_codesInfos.insert(info->deviceGuid(), info);
    }
    buildCodesTree(m_update);
    return true;
}

// Builds the rows anew from the infos already held and sends no request. All rows are replaced, so
// expansion and selection are lost.
void CArchiveTabCodesTree::rebuildCodesTree()
{
    m_model->removeRows(0, m_model->rowCount());
    buildCodesTree(false);
}

// Deletes the stored info but leaves the tree rows alone; the next rebuild makes no rows for the
// device. The result tells whether there was anything to forget.
bool CArchiveTabCodesTree::forgetCodesInfo(const QUuid &deviceGuid)
{
    if (!m_codesInfos.contains(deviceGuid))
        return false;
    delete m_codesInfos.take(deviceGuid);
    return true;
}

// The pointers belong to the model and last only until their rows are removed.
QList<QStandardItem *> CArchiveTabCodesTree::selectedItems() const
{
    QList<QStandardItem *> items;
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    for (const QModelIndex &index : selected)
        items << m_model->itemFromIndex(m_proxy->mapToSource(index));
    return items;
}

QStandardItem *CArchiveTabCodesTree::selectedItem() const
{
    // With no selection the index is invalid and the result is null.
    return m_model->itemFromIndex(selectedSourceIndex());
}

int CArchiveTabCodesTree::selectedCount() const
{
    return m_selectionModel->selectedIndexes().size();
}

// The position is in viewport coordinates, as indexAt expects. Where there is no row the result is
// null.
QStandardItem *CArchiveTabCodesTree::itemAt(const QPoint &pos) const
{
    return m_model->itemFromIndex(m_proxy->mapToSource(m_widgets.tree->indexAt(pos)));
}

void CArchiveTabCodesTree::filterSubdivisions(const QList<QUuid> &guids)
{
    m_proxy->filterGuids = guids;
    // Setting the guid list does not by itself refilter anything, so the proxy is told to start
    // over. The widgets come last, since only then is it settled which rows are visible.
    m_proxy->invalidate();
    refreshCodesIndexWidgets();
}

// Rows fill kCodeSortRole and kNameSortRole when they are made, so changing between the two only
// reorders them.
void CArchiveTabCodesTree::setSortRole(int role)
{
    m_proxy->setSortRole(role);
}

int CArchiveTabCodesTree::typeOfInformation() const
{
    // An empty combo box also gives 0, which is the value used for brigades, so
    // hasTypeOfInformation has to be asked to tell the two apart.
    return m_widgets.typeOfInformation->currentData().toInt();
}

bool CArchiveTabCodesTree::hasTypeOfInformation() const
{
    return m_widgets.typeOfInformation->count() > 0;
}

} // namespace OXTGui
