// Keeping a shown codes tree up to date: a refresh adds only what the tree
// does not show yet and then prunes what the service no longer holds; the
// removals here are shared with the directory upkeep.
#include "archive/archivewindowcodestree.h"

#include <QDataStream>
#include <QStandardItemModel>

#include <algorithm>

#include "archive/archivedirectorychange.h"
#include "archive/codesstore.h"
#include "archive/codestreeroles.h"
#include "archive/dbarchiveinfo.h"
#include "archive/kvt80archivedata.h"

namespace OXTGui {

using OXTCore::EKVT80CodeType;
using OXTCore::TMapKVT80CodeTypeString;

// The type is tested first because a real day keeps a QDate under the same role. A null item is
// not a placeholder, so callers may pass child(0) of a group without rows.
bool CArchiveWindowCodesTree::isPlaceholderItem(const QStandardItem *item)
{
    const QVariant value = item ? item->data(kDateRole) : QVariant();
    return value.type() == QVariant::String && value.toString() == QLatin1String("dummy");
}

namespace {

// Every code of the item's map is in the record with the same trimmed value.
bool codesMatchTrimmed(const TMapKVT80CodeTypeString &itemCodes, const TMapKVT80CodeTypeString &codes)
{
    return matchesCodeMap(codes, itemCodes);
}

// The match alone runs one way: {brigade 7} matches {brigade 7, well 3}. Equal key lists, which
// QMap returns in ascending order, make it hold both ways.
bool sameTrimmed(const TMapKVT80CodeTypeString &a, const TMapKVT80CodeTypeString &b)
{
    return a.keys() == b.keys() && codesMatchTrimmed(a, b);
}

} // namespace

// Unpacks the records of one day into code maps. A null day or data too short for the count gives
// an empty list, which pruneCodesTree takes as nothing recorded.
QList<TMapKVT80CodeTypeString> recordedDayCodes(const OXTCore::COXTDBKVT80ArchiveCodesDateItem *day, bool withWork)
{
    QList<TMapKVT80CodeTypeString> records;
    if (!day)
        return records;
    QDataStream in(qUncompress(day->getData()));
    // Version and byte order must be set before the first read, or the count and the records would
    // be decoded wrongly.
    in.setVersion(15);
    in.setByteOrder(QDataStream::LittleEndian);
    quint16 count = 0;
    in >> count;
    // The status test ends the loop once the stream fails, so a count larger than the data holds
    // does not keep it running.
    for (quint16 index = 0; index < count && in.status() == QDataStream::Ok; ++index) {
        OXTCore::COXTKVT80ArchiveDataCodesInfo *info = OXTCore::COXTKVT80ArchiveDataCodesInfo::readFromStream(in);
        if (!info)
            continue;
        TMapKVT80CodeTypeString codes;
        // Codes are inserted even when empty, so the records of one call share the same key set.
        // The work code is the one exception, left out when withWork is false, because sameTrimmed
        // compares key sets too.
        for (int type = OXTCore::KVT80CodeBrigade; type <= OXTCore::KVT80CodeWell; ++type) {
            if (type == OXTCore::KVT80CodeWork && !withWork)
                continue;
            codes.insert(EKVT80CodeType(type), QString::fromUtf8(info->getCodeValue(type)));
        }
        records << codes;
        delete info;
    }
    return records;
}

// The codes are a full record, of which the group's and the entry's maps each need to match a
// part. An unopened group has no dated row, so its entries count as not shown even when the store
// holds them.
bool CArchiveWindowCodesTree::isEntryShown(QUuid deviceGuid, TMapKVT80CodeTypeString codes, QDate date) const
{
    for (int row = 0; row < m_widgets.model->rowCount(); ++row) {
        const QStandardItem *group = m_widgets.model->item(row);
        if (!codesMatchTrimmed(group->data(kCodesRole).value<TMapKVT80CodeTypeString>(), codes))
            continue;
        for (int dayRow = 0; dayRow < group->rowCount(); ++dayRow) {
            const QStandardItem *day = group->child(dayRow);
            const QVariant value = day->data(kDateRole);
            if (value.type() != QVariant::Date || value.toDate() != date)
                continue;
            for (int entryRow = 0; entryRow < day->rowCount(); ++entryRow) {
                const QStandardItem *entry = day->child(entryRow);
                if (entry->data(Qt::UserRole).toUuid() == deviceGuid &&
                    codesMatchTrimmed(entry->data(kCodesRole).value<TMapKVT80CodeTypeString>(), codes))
                    return true;
            }
        }
    }
    return false;
}

// Walks the store rather than the rows, so the entries of unopened groups are checked too. An
// entry stays if its device's kept info has a record of that day with the same codes; m_codesInfos
// must therefore hold the latest answer before this runs.
void CArchiveWindowCodesTree::pruneCodesTree()
{
    const bool withWork = currentTypeOfInformation() != 1;
    QMap<QModelIndex, QList<int>> rows;
    QList<SCodesTreeKey> gone;
    for (int row = 0; row < m_widgets.model->rowCount(); ++row) {
        QStandardItem *group = m_widgets.model->item(row);
        const TMapKVT80CodeTypeString groupCodes = group->data(kCodesRole).value<TMapKVT80CodeTypeString>();
        // In an unopened group there are no day or entry items to look for; its entries go by key
        // alone, through dropCodesEntries.
        const bool filled = group->rowCount() > 0 && !isPlaceholderItem(group->child(0));
        const SCodesTreeKey groupKey = keyOfCodesTreeItem(group);
        const QMap<QDate, SCodesStoreDay *> *days = m_store.value(groupKey.groupKey, nullptr);
        if (!days)
            continue;
        for (auto day = days->constBegin(); day != days->constEnd(); ++day) {
            const SCodesTreeKey dayKey(groupKey.groupKey, day.key());
            QStandardItem *dayItem = filled ? findCodesTreeItem(dayKey) : nullptr;
            QList<int> dayRows;
            for (const SCodesStoreEntry *entry : qAsConst(*day.value()->entries)) {
                const SCodesTreeKey entryKey = dayKey.entryKey(entry->codesText());
                // Group and entry each hold a part of the codes, and together they form the map
                // compared with a record. With brigade 7 on the group and well 3 on the entry,
                // full is {brigade 7, well 3}.
                TMapKVT80CodeTypeString full = groupCodes;
                const TMapKVT80CodeTypeString entryCodes = entry->getCodes();
                for (auto it = entryCodes.cbegin(); it != entryCodes.cend(); ++it)
                    full.insert(it.key(), it.value());
                const OXTCore::COXTDBKVT80ArchiveCodesInfo *info = m_codesInfos.value(entry->deviceGuid, nullptr);
                const OXTCore::COXTDBKVT80ArchiveCodesDateItem *recorded = info ? info->getDateItem(day.key()) : nullptr;
                bool present = false;
                if (recorded) {
                    const QList<TMapKVT80CodeTypeString> records = recordedDayCodes(recorded, withWork);
                    present = std::any_of(records.cbegin(), records.cend(),
                                          [&](const TMapKVT80CodeTypeString &codes) { return sameTrimmed(codes, full); });
                }
                if (present)
                    continue;
                // Only noted here: removing at once would disturb the store's iterators and the
                // row numbers already collected.
                gone << entryKey;
                QStandardItem *entryItem = filled ? findCodesTreeItem(entryKey) : nullptr;
                if (entryItem && dayItem)
                    dayRows << entryItem->row();
            }
            // Rows are listed only when dayItem was found, so it is not null here. The store's
            // order need not be the tree's, and removeCodesTreeRows counts on ascending rows.
            if (!dayRows.isEmpty()) {
                std::sort(dayRows.begin(), dayRows.end());
                rows.insert(dayItem->index(), dayRows);
            }
        }
    }
    if (!rows.isEmpty())
        removeCodesTreeRows(rows);
    if (!gone.isEmpty())
        dropCodesEntries(gone);
}

void CArchiveWindowCodesTree::removeCodesTreeRows(QMap<QModelIndex, QList<int>> rowsByDateItem)
{
    // The list must be ascending and free of duplicates, as each removal moves the later rows up
    // by one. Rows 1, 3 and 4 are removed as 1, 2 and 2.
    auto removeListed = [](QStandardItem *parent, const QList<int> &listed) {
        for (int i = 0; i < listed.size(); ++i)
            parent->removeRow(listed.at(i) - i);
    };
    // Collected first, removed after, so that no index of the map moves.
    QMap<QStandardItem *, QList<int>> emptiedDays;
    QList<QPair<QStandardItem *, QList<int>>> entryRows;
    for (auto it = rowsByDateItem.cbegin(); it != rowsByDateItem.cend(); ++it) {
        QStandardItem *day = m_widgets.model->itemFromIndex(it.key());
        if (!day || !day->parent())
            continue;
        entryRows << qMakePair(day, it.value());
    }
    // Works from the bottom up: entries, then days left empty, then groups left empty. A day's row
    // is read while its siblings are all still in place, so the numbers noted for a group remain
    // valid until its days are removed together.
    for (const auto &pair : qAsConst(entryRows)) {
        QStandardItem *day = pair.first;
        removeListed(day, pair.second);
        if (day->rowCount() == 0) {
            QList<int> &list = emptiedDays[day->parent()];
            list << day->row();
            std::sort(list.begin(), list.end());
        }
    }
    QList<int> emptiedGroups;
    for (auto it = emptiedDays.cbegin(); it != emptiedDays.cend(); ++it) {
        removeListed(it.key(), it.value());
        // No group has been removed yet, so this row is still the original one. The groups are
        // sorted below because emptiedDays is ordered by pointer, not by row.
        if (it.key()->rowCount() == 0)
            emptiedGroups << it.key()->row();
    }
    std::sort(emptiedGroups.begin(), emptiedGroups.end());
    for (int i = 0; i < emptiedGroups.size(); ++i)
        m_widgets.model->removeRow(emptiedGroups.at(i) - i);
}

// Takes entries out of the store. In the tree it removes just the rows of unopened groups left
// with nothing; those of filled groups are the work of removeCodesTreeRows, which pruneCodesTree
// calls first.
void CArchiveWindowCodesTree::dropCodesEntries(QList<SCodesTreeKey> keys)
{
    const int type = currentTypeOfInformation();
    QList<SCodesTreeKey> days;
    QList<SCodesTreeKey> goneDays;
    for (const SCodesTreeKey &key : qAsConst(keys)) {
        if (key.codesText.isNull() || key.date.isNull())
            continue;
        const SCodesTreeKey dayKey = key.parentKey();
        if (!days.contains(dayKey))
            days << dayKey;
        const int left = key.removeFrom(m_store);
        // Days noted here are kept out of the name rebuild at the end.
        if (left == 0 || left == 1)
            goneDays << dayKey;
        if (left == 0) {
            QStandardItem *group = findCodesTreeItem(SCodesTreeKey(key.groupKey));
            // A group already removed with its rows is not found, and a filled one has no
            // placeholder, so both are passed over.
            if (group && isPlaceholderItem(group->child(0))) {
                group->removeRow(0);
                m_widgets.model->removeRow(group->row());
            }
        }
    }
    if (type != 0)
        return;
    // Done after the removals because a day that still had entries after one key may lose its last
    // with a later one. Three entries dropped from a day that keeps others cost one rebuild, not
    // three.
    for (const SCodesTreeKey &dayKey : qAsConst(days)) {
        if (!goneDays.contains(dayKey))
            dayKey.rebuildDayNames(m_store);
    }
}

} // namespace OXTGui
