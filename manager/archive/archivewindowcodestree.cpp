// The codes tree: one group item per brigade, work, geo object or device of
// the chosen type of information, its days below it and the recorded codes
// of each day below those. A group's days are made only when the operator
// first opens it; until then the codes store alone holds them.
#include "archive/archivewindowcodestree.h"
#include "archive/formarchive.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QLoggingCategory>
#include <QDebug>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTreeView>

#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "archive/kvt80archivedata.h"
#include "clientconnection.h"
#include "clientshareddata.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/codesviewwidget.h"

namespace OXTGui {

using OXTCore::EKVT80CodeType;
using OXTCore::TMapKVT80CodeTypeString;

namespace {

const QString kPlaceholder = QStringLiteral("dummy");

// An int for a code that reads as a decimal number, else its text.
QVariant sortValue(const QString &code)
{
    // Numbers are kept as int so that 9 can sort before 10, which text would put the other way
    // round. "12A", an empty code or a number too large for an int stays text.
    bool number = false;
    const int value = code.toInt(&number, 10);
    return number ? QVariant(value) : QVariant(code);
}

// The order given decides which code weighs first in the sort. If one of the types is missing, the
// whole key is empty instead of being a shorter key whose values would stand at the wrong
// positions.
QVariantList sortKey(const TMapKVT80CodeTypeString &codes, const QList<EKVT80CodeType> &order)
{
    QVariantList key;
    for (EKVT80CodeType type : order) {
        if (!codes.contains(type))
            return QVariantList();
        key << sortValue(codes.value(type));
    }
    return key;
}

QVariantList sortKey(const TMapKVT80CodeTypeString &codes)
{
    return sortKey(codes, codes.keys());
}

// An item that has no list under kFilterRole yields an empty one.
QList<QUuid> subdivisionList(const QStandardItem *item)
{
    return item->data(kFilterRole).value<QList<QUuid>>();
}

// The list read from the item is a copy, so it must be written back. A GUID already listed changes
// nothing.
void appendSubdivision(QStandardItem *item, const QUuid &guid)
{
    QList<QUuid> guids = subdivisionList(item);
    if (!guids.contains(guid)) {
        guids << guid;
        item->setData(QVariant::fromValue(guids), kFilterRole);
    }
}

// Accepts null, so it can be asked of child(0) of a group without children.
bool isPlaceholder(const QStandardItem *item)
{
    const QVariant value = item ? item->data(kDateRole) : QVariant();
    return value.type() == QVariant::String && value.toString() == kPlaceholder;
}

// A type missing from the codes is still inserted, with an empty string. The result therefore has
// the same keys for every record of one type of information, and maps can be compared as a whole.
TMapKVT80CodeTypeString pick(const TMapKVT80CodeTypeString &codes, const QList<EKVT80CodeType> &types)
{
    TMapKVT80CodeTypeString picked;
    for (EKVT80CodeType type : types)
        picked.insert(type, codes.value(type));
    return picked;
}

// What a record is shown and filed as.
struct SRecordNames
{
    QString brigade;
    QString subdivision;
    // Tells a record whose subdivision was found from one without it; the name alone would not, as
    // it may be empty.
    bool hasSubdivision = false;
    QUuid subdivisionGuid;
    QString work;
    QString field;
    QString cluster;
    QString well;
    // Filled by addCodesEntry for type 6 only.
    QString serial;
};

// The grouping of one record under a type of information.
struct SRecordGrouping
{
    // The codes and the texts together identify a group in the tree; the joined texts are its key
    // in the store.
    TMapKVT80CodeTypeString groupCodes;
    QStringList groupTexts;
    // These tell apart the records of one day within a group.
    TMapKVT80CodeTypeString entryCodes;
    QStringList entryTexts;
};

// The names a record's codes stand for: the brigade in the device's
// subdivision (which may file it under another subdivision), that
// subdivision's work, and the geo objects.
SRecordNames recordNamesOf(const TMapKVT80CodeTypeString &codes, OXTCore::COXTSubdivision *deviceSubdivision,
                           OXTCore::COXTStuffHolder *stuff, OXTCore::COXTGeoObjectsHolder *geo)
{
    using namespace OXTCore;
    SRecordNames names;
    bool found = false;
    QUuid brigadeGuid;
    // Has to come first: it also gives the GUID of the subdivision the brigade is filed under,
    // which the steps below resolve.
    names.brigade = deviceSubdivision->brigadeNameByCode(codes.value(KVT80CodeBrigade), found, names.subdivisionGuid,
                                                         brigadeGuid);
    COXTSubdivision *recordSubdivision = nullptr;
    if (!names.subdivisionGuid.isNull()) {
        // The device's own subdivision is already at hand and needs no search.
        recordSubdivision = names.subdivisionGuid == deviceSubdivision->objectGuid()
                                ? deviceSubdivision
                                : stuff->findSubdivision(names.subdivisionGuid);
    }
    names.hasSubdivision = recordSubdivision != nullptr;
    if (recordSubdivision)
        names.subdivision = recordSubdivision->name();
    QUuid workGuid;
    // Works are looked up in the record's subdivision. Without one the bare code is shown in
    // brackets, so code 12 reads <12>.
    names.work = recordSubdivision ? recordSubdivision->ownWorkNameByCode(codes.value(KVT80CodeWork), found, workGuid)
                                   : QLatin1Char('<') + codes.value(KVT80CodeWork) + QLatin1Char('>');
    geo->geoNamesByCodes(codes.value(KVT80CodeField), codes.value(KVT80CodeCluster), codes.value(KVT80CodeWell),
                         names.field, names.cluster, names.well);
    return names;
}

// Splits the codes into those that name the group and those left for its entries. The order of the
// texts matters: createCodesViewWidget picks its labels by position in these lists.
SRecordGrouping groupRecord(int type, const TMapKVT80CodeTypeString &codes, const SRecordNames &n)
{
    using namespace OXTCore;
    SRecordGrouping g;
    // A list instead of a string, so that a record without a subdivision adds no text at all: the
    // group texts are then one long instead of two.
    QStringList ownSubdivision;
    if (n.hasSubdivision)
        ownSubdivision << n.subdivision;
    // Entries of the geo groups keep a place for the subdivision even when it is empty, so the
    // work stays at index 2.
    const QString geoSubdivision = n.hasSubdivision ? n.subdivision : QString();
    switch (type) {
    case 0:
        g.groupCodes = pick(codes, {KVT80CodeBrigade});
        g.groupTexts = QStringList{n.brigade} + ownSubdivision;
        g.entryCodes = pick(codes, {KVT80CodeWork, KVT80CodeField, KVT80CodeCluster, KVT80CodeWell});
        g.entryTexts = QStringList{n.work, n.field, n.cluster, n.well};
        break;
    case 1:
        g.groupCodes = pick(codes, {KVT80CodeBrigade});
        g.groupTexts = QStringList{n.brigade} + ownSubdivision;
        g.entryCodes = pick(codes, {KVT80CodeField, KVT80CodeCluster, KVT80CodeWell});
        g.entryTexts = QStringList{n.field, n.cluster, n.well};
        break;
    case 2:
        g.groupCodes = pick(codes, {KVT80CodeWork});
        g.groupTexts = QStringList{n.work} + ownSubdivision;
        g.entryCodes = pick(codes, {KVT80CodeBrigade, KVT80CodeField, KVT80CodeCluster, KVT80CodeWell});
        g.entryTexts = QStringList{n.brigade, n.field, n.cluster, n.well};
        break;
    case 3:
        g.groupCodes = pick(codes, {KVT80CodeField});
        g.groupTexts = QStringList{n.field};
        g.entryCodes = pick(codes, {KVT80CodeBrigade, KVT80CodeWork, KVT80CodeCluster, KVT80CodeWell});
        g.entryTexts = QStringList{n.brigade, geoSubdivision, n.work, n.cluster, n.well};
        break;
    case 4:
        // The field belongs to the group's codes because a cluster code alone can repeat: cluster
        // 5 of field 1 and cluster 5 of field 2 make two groups. The texts start with the cluster,
        // which is the group's main label.
        g.groupCodes = pick(codes, {KVT80CodeField, KVT80CodeCluster});
        g.groupTexts = QStringList{n.cluster, n.field};
        g.entryCodes = pick(codes, {KVT80CodeBrigade, KVT80CodeWork, KVT80CodeWell});
        g.entryTexts = QStringList{n.brigade, geoSubdivision, n.work, n.well};
        break;
    case 5:
        g.groupCodes = pick(codes, {KVT80CodeField, KVT80CodeCluster, KVT80CodeWell});
        g.groupTexts = QStringList{n.well, n.field, n.cluster};
        g.entryCodes = pick(codes, {KVT80CodeBrigade, KVT80CodeWork});
        g.entryTexts = QStringList{n.brigade, geoSubdivision, n.work};
        break;
    default:
        // A device group has no codes, so its texts alone identify it. addCodesEntry replaces them
        // with the serial and the device's own subdivision.
        g.groupTexts = QStringList{n.serial} + ownSubdivision;
        g.entryCodes =
            pick(codes, {KVT80CodeBrigade, KVT80CodeWork, KVT80CodeField, KVT80CodeCluster, KVT80CodeWell});
        // The work stands last, as a fifth text. createCodesViewWidget recognises the five texts
        // and shows the work beside the brigade.
        g.entryTexts = QStringList{n.brigade, n.field, n.cluster, n.well, n.work};
        break;
    }
    return g;
}

// The sort key of a geo group: [field], [cluster, field] or [well, field,
// cluster].
QVariantList geoSortKey(int type, const TMapKVT80CodeTypeString &groupCodes)
{
    using namespace OXTCore;
    // The key begins with the object the group is about and goes on to what holds it. For type 4,
    // cluster 5 in field 12 gives [5, 12], so clusters sort by their own code first and by field
    // among equals.
    if (type == 3)
        return sortKey(groupCodes, {KVT80CodeField});
    if (type == 4)
        return sortKey(groupCodes, {KVT80CodeCluster, KVT80CodeField});
    return sortKey(groupCodes, {KVT80CodeWell, KVT80CodeField, KVT80CodeCluster});
}

} // namespace

// Falls back to the object GUID when the state is of another kind or has no serial number, so such
// devices still get distinct texts and hence separate groups. A null device gives an empty text.
QString CArchiveWindowCodesTree::deviceSerialText(OXTCore::COXTDevice *device)
{
    if (!device)
        return QString();
    auto *state = dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState());
    if (state && state->serialNumber())
        return state->serialNumber()->toUpperHex();
    return device->objectGuid().toString();
}

// An empty combo also yields 0, which is a real type, so callers that add records check the count
// of items first.
int CArchiveWindowCodesTree::currentTypeOfInformation() const
{
    return m_widgets.ui->comboBoxTypeOfInformation->currentData(Qt::UserRole).toInt();
}

void CArchiveWindowCodesTree::clearCodesStore()
{
    SCodesTreeKey().removeFrom(m_store);
}

// Reads the recorded codes of each device and day and passes them to addCodesEntry. A full build
// clears the store first and adds every record; a refresh keeps the store, adds only records not
// shown yet and prunes afterwards. The clearing comes before the checks, so a full build that
// stops at one of them has already done it. The item model is not emptied here.
void CArchiveWindowCodesTree::buildCodesTree(bool refresh)
{
    if (!refresh)
        clearCodesStore();
    if (m_widgets.ui->comboBoxServerConnection->count() == 0 || m_widgets.ui->comboBoxTypeOfInformation->count() == 0)
        return;
    const QUuid guid = m_owner.chosenConnectionGuid();
    OXTClient::CClientConnection *connection =
        guid.isNull() ? nullptr : OXTClient::CClientConnectionHolder::instance()->getConnection(guid);
    if (!connection || connection->state() != OXTClient::CClientConnection::Connected)
        return;
    // Stays in scope to the end of the method, as the system and the objects reached through it
    // are used until then.
    OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return;
    OXTCore::COXTSystem *system = mirror.storage()->system();

    traceBuildStage("1");
    for (const OXTCore::COXTDBKVT80ArchiveCodesInfo *info : qAsConst(m_codesInfos)) {
        if (!info)
            continue;
        for (auto day = info->dateItemsBegin(); day != info->dateItemsEnd(); ++day) {
            if (!day.value())
                continue;
            // A day's data is a compressed stream: a count of records, then the records. The byte
            // order must be set before the count is read: bytes 03 00 mean 3 here, but would read
            // as 768 in the default big-endian order.
            QDataStream in(qUncompress(day.value()->getData()));
            in.setVersion(15);
            in.setByteOrder(QDataStream::LittleEndian);
            quint16 count = 0;
            in >> count;
            // The stream's status is checked as well as the count, so data that ends early stops
            // the loop instead of running it on to the announced number.
            for (quint16 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
                OXTCore::COXTKVT80ArchiveDataCodesInfo *codesInfo =
                    OXTCore::COXTKVT80ArchiveDataCodesInfo::readFromStream(in);
                if (!codesInfo)
                    continue;
                TMapKVT80CodeTypeString codes;
                // Relies on the code types being consecutive from brigade to well. The texts are
                // copied out, so the record can be deleted at the end of the pass.
                for (int type = OXTCore::KVT80CodeBrigade; type <= OXTCore::KVT80CodeWell; ++type)
                    codes.insert(EKVT80CodeType(type), QString::fromUtf8(codesInfo->getCodeValue(type)));
                // Nothing is expanded or selected while records are added in bulk.
                if (!refresh || !isEntryShown(info->deviceGuid(), codes, day.key()))
                    addCodesEntry(system, info->deviceGuid(), codes, day.key(), false, false, 0);
                delete codesInfo;
            }
        }
    }
    traceBuildStage("2");
    if (refresh)
        pruneCodesTree();
    traceBuildStage("3");
}

// Files one record in both the tree and the store. The codes are turned into names, the names and
// codes into a grouping, and the grouping into a group item. Day and entry items are made at once
// only if the group's days already exist; the store gets the record in either case. A record whose
// device or device subdivision is not found is dropped from both. expandGroup and expandDate open
// the items, and selectLevel picks what to select: 1 the group, 2 the day, 3 the entry, 0 nothing.
void CArchiveWindowCodesTree::addCodesEntry(OXTCore::COXTSystem *system, QUuid deviceGuid, TMapKVT80CodeTypeString codes,
                                 QDate date, bool expandGroup, bool expandDate, int selectLevel)
{
    using namespace OXTCore;
    if (m_widgets.ui->comboBoxTypeOfInformation->count() == 0 || !system)
        return;
    const int type = currentTypeOfInformation();
    COXTDevice *device = system->deviceHolder() ? system->deviceHolder()->device(deviceGuid) : nullptr;
    COXTStuffHolder *stuff = system->stuffHolder();
    COXTGeoObjectsHolder *geo = system->geoObjectsHolder();
    if (!device || !stuff || !geo)
        return;
    COXTSubdivision *deviceSubdivision = stuff->findSubdivision(device->subDivisionGuid());
    if (!deviceSubdivision)
        return;

    SRecordNames names = recordNamesOf(codes, deviceSubdivision, stuff, geo);
    if (type == 6)
        names.serial = deviceSerialText(device);

    SRecordGrouping grouping = groupRecord(type, codes, names);
    // Only the group is moved to the device's subdivision below; the day and the entry keep the
    // record's own.
    QUuid groupSubdivisionGuid = names.subdivisionGuid;
    if (type == 6) {
        // One group a device: its days under a named and an unnamed brigade
        // (with and without a record subdivision) stay together, under the
        // device's own subdivision.
        grouping.groupTexts = QStringList{names.serial, deviceSubdivision->name()};
        groupSubdivisionGuid = deviceSubdivision->objectGuid();
    }
    // A geo object is shared by subdivisions, so types 3 to 5 merge them into one group that
    // collects their GUIDs. In the other types the subdivision is part of what identifies the
    // group.
    QStandardItem *group = type >= 3 && type <= 5
                               ? findOrAddGeoGroupItem(type, names.subdivisionGuid, grouping.groupCodes, grouping.groupTexts)
                               : findOrAddGroupItem(type, groupSubdivisionGuid, grouping.groupCodes, grouping.groupTexts);

    QStandardItem *dateItem = nullptr;
    QStandardItem *entryItem = nullptr;
    // A group is in one of three states. A new one has no children and gets a placeholder, which
    // makes it expandable. One already filled takes the day and the entry directly. One still
    // holding its placeholder leaves the record to the store, and both item pointers stay null.
    if (group->rowCount() == 0) {
        auto *placeholder = new QStandardItem;
        placeholder->setData(kPlaceholder, kDateRole);
        placeholder->setData(group->data(kFilterRole), kFilterRole);
        group->appendRow(placeholder);
    } else if (!isPlaceholder(group->child(0))) {
        dateItem = findOrAddDateItem(group, date, names.subdivisionGuid, deviceGuid);
        entryItem = findOrAddEntryItem(dateItem, type, deviceGuid, names.subdivisionGuid, grouping.entryCodes,
                                       grouping.entryTexts);
    } else if (type != 2 && type != 6) {
        // The placeholder carries a copy of the group's subdivisions. A geo group's list may just
        // have grown, so the copy is renewed.
        group->child(0)->setData(group->data(kFilterRole), kFilterRole);
    }

    // The order must match the five lists of names that storeCodesEntry keeps for a day.
    const QStringList recordNames{names.brigade, names.work, names.field, names.cluster, names.well};
    // The key must equal the one keyOfCodesTreeItem gives for the group, or fillGroupItem will not
    // find the days. The texts are joined without a separator, so "A" and "S" give "AS". The store
    // takes over the new entry.
    storeCodesEntry(grouping.groupTexts.join(QString()), date,
                    new SCodesStoreEntry(grouping.entryCodes, grouping.entryTexts, deviceGuid, names.subdivisionGuid,
                                         recordNames),
                    type == 0 || type == 1 || type == 6);

    // The view.
    QTreeView *tree = m_widgets.ui->treeViewInfo;
    // The view and its selection work on the proxy's indexes, not the model's. An item that is
    // filtered out maps to an invalid index.
    auto proxyOf = [this](QStandardItem *item) { return m_widgets.proxyModel->mapFromSource(item->index()); };
    // Must follow storeCodesEntry: a group opened here for the first time gets its days from the
    // store, this record included.
    if (expandGroup)
        expandGroupItem(group);
    if (expandDate || m_widgets.showAllWorks->isChecked()) {
        if (dateItem)
            tree->expand(proxyOf(dateItem));
    } else if (entryItem) {
        tree->collapse(proxyOf(dateItem));
    }
    QStandardItem *selected = selectLevel == 1 ? group : selectLevel == 2 ? dateItem : selectLevel == 3 ? entryItem : nullptr;
    if (selected) {
        // The former selection is dropped first, so the new row is the only one selected.
        m_widgets.selectionModel->clear();
        m_widgets.selectionModel->select(proxyOf(selected), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (selectLevel == 3) {
            const QString brigade = names.hasSubdivision
                                        ? names.brigade + QStringLiteral(" [") + names.subdivision + QLatin1Char(']')
                                        : names.brigade;
            m_owner.showEntryHeader(date.toString(QStringLiteral("dd.MM.yyyy")), brigade, names.work, names.field,
                           names.cluster, names.well);
        }
    }
}

// The entry filed under its group and day, in place of one with the same
// codes; with collectNames its names join the day's lists of names.
void CArchiveWindowCodesTree::storeCodesEntry(const QString &groupKey, const QDate &date, SCodesStoreEntry *entry,
                                              bool collectNames)
{
    // The store is a map of groups, each a map of days; a missing level is created on the way
    // down.
    QMap<QDate, SCodesStoreDay *> *days = m_store.value(groupKey, nullptr);
    if (!days) {
        days = new QMap<QDate, SCodesStoreDay *>;
        m_store.insert(groupKey, days);
    }
    SCodesStoreDay *day = days->value(date, nullptr);
    if (!day) {
        day = new SCodesStoreDay;
        days->insert(date, day);
    }
    // The old entry is taken out and deleted before the insert, which would otherwise overwrite
    // the pointer and leak it. Where there is none, take() returns null and the delete does
    // nothing.
    delete day->entries->take(entry->codesText());
    day->entries->insert(entry->codesText(), entry);
    if (collectNames) {
        // The five lists are made when the first names of the day are collected, so a day whose
        // names are not collected keeps none.
        if (day->names->isEmpty()) {
            for (int list = 0; list < 5; ++list)
                day->names->append(new QStringList);
        }
        for (int list = 0; list < 5; ++list) {
            day->names->at(list)->append(entry->names.at(list));
            day->names->at(list)->removeDuplicates();
        }
    }
}

// A group matches only if subdivision, codes and texts are all equal. Brigade 7 of two
// subdivisions thus gives two groups, and two devices, which have no group codes, differ by their
// texts.
QStandardItem *CArchiveWindowCodesTree::findOrAddGroupItem(int type, QUuid subdivisionGuid, TMapKVT80CodeTypeString groupCodes,
                                                QStringList groupTexts)
{
    for (int row = 0; row < m_widgets.model->rowCount(); ++row) {
        QStandardItem *item = m_widgets.model->item(row);
        if (item->data(kSubdivisionRole).toUuid() == subdivisionGuid &&
            item->data(kCodesRole).value<TMapKVT80CodeTypeString>() == groupCodes &&
            item->data(kTextsRole).toStringList() == groupTexts)
            return item;
    }
    auto *item = new QStandardItem;
    item->setData(subdivisionGuid, kSubdivisionRole);
    item->setData(QVariant::fromValue(groupCodes), kCodesRole);
    item->setData(QVariant::fromValue(QList<QUuid>{subdivisionGuid}), kFilterRole);
    item->setData(groupTexts, kTextsRole);
    item->setData(groupTexts, kNameSortRole);
    item->setData(type == 6 ? QVariantList() : sortKey(groupCodes), kCodeSortRole);
    m_widgets.model->appendRow(item);
    // The item has an index only once it is in the model, so the widget comes after appendRow. A
    // group filtered out has no row in the proxy and gets no widget now;
    // refreshCodesTreeItemWidgets can add it later.
    const QModelIndex proxy = m_widgets.proxyModel->mapFromSource(item->index());
    if (proxy.isValid())
        m_widgets.ui->treeViewInfo->setIndexWidget(proxy, createCodesViewWidget(type, 0, groupTexts));
    return item;
}

// Unlike findOrAddGroupItem, the subdivision is not compared, and kSubdivisionRole is left unset.
// The GUIDs gather in the filter list instead: records of one well from two subdivisions give a
// single group listing both.
QStandardItem *CArchiveWindowCodesTree::findOrAddGeoGroupItem(int type, QUuid subdivisionGuid,
                                                   TMapKVT80CodeTypeString groupCodes, QStringList groupTexts)
{
    for (int row = 0; row < m_widgets.model->rowCount(); ++row) {
        QStandardItem *item = m_widgets.model->item(row);
        if (item->data(kCodesRole).value<TMapKVT80CodeTypeString>() != groupCodes ||
            item->data(kTextsRole).toStringList() != groupTexts)
            continue;
        appendSubdivision(item, subdivisionGuid);
        // The group may have been filtered out when it was made and so have no widget. If it has a
        // row in the proxy now, the widget is made up for; an existing one is kept.
        const QModelIndex proxy = m_widgets.proxyModel->mapFromSource(item->index());
        if (proxy.isValid() && !m_widgets.ui->treeViewInfo->indexWidget(proxy))
            m_widgets.ui->treeViewInfo->setIndexWidget(proxy, createCodesViewWidget(type, 0, groupTexts));
        return item;
    }
    auto *item = new QStandardItem;
    item->setData(QVariant::fromValue(groupCodes), kCodesRole);
    item->setData(QVariant::fromValue(QList<QUuid>{subdivisionGuid}), kFilterRole);
    item->setData(groupTexts, kTextsRole);
    item->setData(groupTexts, kNameSortRole);
    item->setData(geoSortKey(type, groupCodes), kCodeSortRole);
    m_widgets.model->appendRow(item);
    const QModelIndex proxy = m_widgets.proxyModel->mapFromSource(item->index());
    if (proxy.isValid())
        m_widgets.ui->treeViewInfo->setIndexWidget(proxy, createCodesViewWidget(type, 0, groupTexts));
    return item;
}

QStandardItem *CArchiveWindowCodesTree::findOrAddDateItem(QStandardItem *group, QDate date, QUuid subdivisionGuid,
                                               QUuid deviceGuid)
{
    for (int row = 0; row < group->rowCount(); ++row) {
        QStandardItem *child = group->child(row);
        const QVariant value = child->data(kDateRole);
        // The check of the type passes over the placeholder, which is still among the children
        // while fillGroupItem adds the days.
        if (value.type() == QVariant::Date && value.toDate() == date) {
            appendSubdivision(child, subdivisionGuid);
            return child;
        }
    }
    auto *item = new QStandardItem(date.toString(QStringLiteral("dd.MM.yyyy")));
    item->setData(date, kDateRole);
    item->setData(date, kCodeSortRole);
    item->setData(date, kNameSortRole);
    // The device of the record that made the day; later records of the same day do not change it.
    item->setData(deviceGuid, kDeviceRole);
    item->setData(QVariant::fromValue(QList<QUuid>{subdivisionGuid}), kFilterRole);
    item->setEditable(false);
    group->appendRow(item);
    return item;
}

QStandardItem *CArchiveWindowCodesTree::findOrAddEntryItem(QStandardItem *dateItem, int type, QUuid deviceGuid,
                                                QUuid subdivisionGuid, TMapKVT80CodeTypeString entryCodes,
                                                QStringList entryTexts)
{
    // The texts are not compared: a record with the same device, subdivision and codes is the same
    // entry and keeps the texts it was first given.
    for (int row = 0; row < dateItem->rowCount(); ++row) {
        QStandardItem *child = dateItem->child(row);
        if (child->data(kDeviceRole).toUuid() == deviceGuid &&
            child->data(kSubdivisionRole).toUuid() == subdivisionGuid &&
            child->data(kCodesRole).value<TMapKVT80CodeTypeString>() == entryCodes)
            return child;
    }
    auto *item = new QStandardItem;
    item->setData(deviceGuid, kDeviceRole);
    item->setData(subdivisionGuid, kSubdivisionRole);
    item->setData(QVariant::fromValue(entryCodes), kCodesRole);
    item->setData(QVariant::fromValue(QList<QUuid>{subdivisionGuid}), kFilterRole);
    item->setData(entryTexts, kTextsRole);
    item->setData(entryTexts, kNameSortRole);
    item->setData(sortKey(entryCodes), kCodeSortRole);
    dateItem->appendRow(item);
    const QModelIndex proxy = m_widgets.proxyModel->mapFromSource(item->index());
    if (proxy.isValid())
        m_widgets.ui->treeViewInfo->setIndexWidget(proxy, createCodesViewWidget(type, 2, entryTexts));
    return item;
}

// Builds the panel for a group (level 0) or an entry (level 2). Days are level 1 and show the
// plain text of their item, so other levels give null. The panel has no parent; it passes to the
// tree through setIndexWidget.
QWidget *CArchiveWindowCodesTree::createCodesViewWidget(int type, int level, const QStringList &texts)
{
    if (level != 0 && level != 2)
        return nullptr;
    // The lists differ in length, for example group texts without a subdivision, so an index past
    // the end reads as an empty text.
    auto text = [&](int index) { return index < texts.size() ? texts.at(index) : QString(); };
    auto *panel = new CCodesViewWidget;
    for (int icon = 0; icon < 6; ++icon)
        panel->setElementVisible(icon, false);
    if (level == 0) {
        // A type 3 group has a single text, so its second label is hidden; type 5 alone has a
        // third.
        panel->setElementVisible(7, type != 3);
        panel->setElementVisible(12, type == 5);
        panel->setElementVisible(8, type == 5);
        for (int hidden : {9, 10, 11, 13, 14})
            panel->setElementVisible(hidden, false);
        panel->setLabelsByCodeType(6, text(0));
        panel->setLabelsByCodeType(7, text(1));
        panel->setLabelsByCodeType(8, type == 5 ? text(2) : QString());
    } else {
        const bool geo = type >= 3 && type <= 5;
        panel->setElementVisible(7, geo);
        panel->setElementVisible(12, false);
        panel->setElementVisible(8, false);
        panel->setElementVisible(9, type != 1);
        panel->setElementVisible(13, type != 1 && type != 5);
        panel->setElementVisible(10, type != 1 && type != 5);
        panel->setElementVisible(14, type != 1 && type != 4 && type != 5);
        panel->setElementVisible(11, type != 1 && type != 4 && type != 5);
        // All the texts go into one label here: field F, cluster C and well W read "F / C / W".
        if (type == 1) {
            QString main = text(0);
            if (texts.size() >= 2)
                main += QStringLiteral(" / ") + texts.at(1);
            if (texts.size() >= 3)
                main += QStringLiteral(" / ") + texts.at(2);
            panel->setLabelsByCodeType(6, main);
        } else if (geo) {
            // Maps positions 0 to 4 to labels 6, 7, 9, 10 and 11, stepping over 8, which entries
            // do not show. Type 4 has four texts, so label 11 gets an empty one and was hidden
            // above; type 5 has three, and both 10 and 11 are hidden.
            for (int index = 0; index < 5; ++index)
                panel->setLabelsByCodeType(6 + (index == 0 ? 0 : index == 1 ? 1 : index + 1), text(index));
        } else {
            // Five texts come from type 6, where brigade B and work W read "B/W". Types 0 and 2
            // have four and show the first alone. In each of these types positions 1 to 3 are the
            // field, cluster and well.
            panel->setLabelsByCodeType(6, texts.size() == 5 ? text(0) + QLatin1Char('/') + text(4) : text(0));
            panel->setLabelsByCodeType(9, text(1));
            panel->setLabelsByCodeType(10, text(2));
            panel->setLabelsByCodeType(11, text(3));
        }
    }
    panel->adjustSize();
    return panel;
}

// Makes the day and entry items of a group out of the store, then removes the placeholder. Items
// that exist already are found and not doubled.
void CArchiveWindowCodesTree::fillGroupItem(QStandardItem *group)
{
    const int type = currentTypeOfInformation();
    const QMap<QDate, SCodesStoreDay *> *days = m_store.value(keyOfCodesTreeItem(group).groupKey, nullptr);
    if (days) {
        for (auto day = days->constBegin(); day != days->constEnd(); ++day) {
            for (const SCodesStoreEntry *entry : qAsConst(*day.value()->entries)) {
                // Asked for each entry, not once a day, because each call also adds the entry's
                // subdivision to the day's filter list.
                QStandardItem *dateItem = findOrAddDateItem(group, day.key(), entry->subdivisionGuid, entry->deviceGuid);
                findOrAddEntryItem(dateItem, type, entry->deviceGuid, entry->subdivisionGuid, entry->getCodes(),
                                   entry->getTexts());
            }
        }
    }
    // Removed only after the days are in, so a group with stored days is not left without children
    // in between. If nothing was stored the group ends up childless, and addCodesEntry gives it a
    // new placeholder with the next record.
    if (isPlaceholder(group->child(0)))
        group->removeRow(0);
    if (m_widgets.showAllWorks->isChecked())
        expandDays(group);
}

void CArchiveWindowCodesTree::expandDays(QStandardItem *group)
{
    for (int row = 0; row < group->rowCount(); ++row)
        m_widgets.ui->treeViewInfo->expand(m_widgets.proxyModel->mapFromSource(group->child(row)->index()));
}

// Fills a group the operator has opened. Nothing is done if the group is gone from the model, has
// been filled already or is no longer expanded.
void CArchiveWindowCodesTree::fillOpenedGroup(const QPersistentModelIndex &group)
{
    QStandardItem *item = group.isValid() ? m_widgets.model->itemFromIndex(group) : nullptr;
    if (!item || !isPlaceholder(item->child(0)))
        return;
    const QTreeView *tree = m_widgets.ui->treeViewInfo;
    if (!tree->isExpanded(m_widgets.proxyModel->mapFromSource(group)))
        return;
    // An expanded placeholder means the levels below the group were opened too, so the days are to
    // be opened as well. It must be read before the fill, which removes the placeholder.
    const bool recursive = tree->isExpanded(m_widgets.proxyModel->mapFromSource(item->child(0)->index()));
    fillGroupItem(item);
    if (recursive)
        expandDays(item);
}

// Fills before expanding, so when the view opens the group its days are already there and
// fillOpenedGroup finds no placeholder left to replace.
void CArchiveWindowCodesTree::expandGroupItem(QStandardItem *group)
{
    if (isPlaceholder(group->child(0)))
        fillGroupItem(group);
    m_widgets.ui->treeViewInfo->expand(m_widgets.proxyModel->mapFromSource(group->index()));
}

// Restores the panels of the rows the proxy currently lets through, under the groups of the given
// subdivisions. An empty list stands for all groups.
void CArchiveWindowCodesTree::refreshCodesTreeItemWidgets(const QList<QUuid> &subdivisionGuids)
{
    const int type = m_widgets.ui->comboBoxTypeOfInformation->currentData().toInt();
    QTreeView *tree = m_widgets.ui->treeViewInfo;
    for (int row = 0; row < m_widgets.model->rowCount(); ++row) {
        QStandardItem *group = m_widgets.model->item(row);
        if (!group)
            continue;
        const QModelIndex groupProxy = m_widgets.proxyModel->mapFromSource(group->index());
        if (!groupProxy.isValid())
            continue;
        // Geo groups carry no GUID under this role, so they read as null and are gone through
        // whatever the list says.
        const QUuid guid = group->data(kSubdivisionRole).value<QUuid>();
        if (!subdivisionGuids.isEmpty() && !guid.isNull() && !subdivisionGuids.contains(guid))
            continue;
        // A group's panel is made only where it is missing, while the entries below get a new one
        // each time, which replaces the old.
        if (!tree->indexWidget(groupProxy)) {
            if (QWidget *widget = createCodesViewWidget(type, 0, group->data(kTextsRole).toStringList()))
                tree->setIndexWidget(groupProxy, widget);
        }
        for (int dateRow = 0; dateRow < group->rowCount(); ++dateRow) {
            QStandardItem *date = group->child(dateRow);
            if (!date)
                continue;
            // A placeholder has no rows of its own, so an unopened group passes through here
            // without any entry panels being made.
            for (int entryRow = 0; entryRow < date->rowCount(); ++entryRow) {
                QStandardItem *entry = date->child(entryRow);
                if (!entry)
                    continue;
                const QModelIndex entryProxy = m_widgets.proxyModel->mapFromSource(entry->index());
                if (!entryProxy.isValid())
                    continue;
                tree->setIndexWidget(entryProxy,
                                     createCodesViewWidget(type, 2, entry->data(kTextsRole).toStringList()));
            }
        }
    }
}


} // namespace OXTGui
