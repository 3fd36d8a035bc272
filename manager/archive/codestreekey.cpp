// The codes store's removals and look-ups by a codes-tree key: a group's
// days, a day's entries and the names a day lists.
#include "archive/archiverequests.h"

#include "archive/codesstore.h"

namespace OXTGui {

// Takes the group out of the store before freeing it. Deleting a day frees its entries and name
// lists too, so no pointer to them may be used afterwards.
void SCodesTreeKey::removeGroupFromStore(const QString &group, TCodesStore &store)
{
    QMap<QDate, SCodesStoreDay *> *days = store.take(group);
    if (!days)
        return;
    qDeleteAll(*days);
    delete days;
}

// A missing day gives a null pointer from take(), and deleting that does nothing. The group stays,
// even if this was its last day.
void SCodesTreeKey::removeDayFrom(TCodesStore &store) const
{
    QMap<QDate, SCodesStoreDay *> *days = store.value(groupKey, nullptr);
    if (days)
        delete days->take(date);
}

void SCodesTreeKey::removeEntryFrom(TCodesStore &store) const
{
    if (QMap<QString, SCodesStoreEntry *> *entries = dayEntriesIn(store))
        delete entries->take(codesText);
}

// Removes what the key names and then each level above it that has become empty. The result tells
// what is left: 2 when the day still has entries, 1 when the group still has days, 0 when the
// group is gone. Taking the last entry of one day in a group of two days returns 1. A null key
// empties the whole store.
int SCodesTreeKey::removeFrom(TCodesStore &store) const
{
    if (isNull()) {
        while (!store.isEmpty())
            removeGroupFromStore(store.constBegin().key(), store);
        return 0;
    }
    if (!codesText.isNull()) {
        removeEntryFrom(store);
        QMap<QString, SCodesStoreEntry *> *entries = dayEntriesIn(store);
        if (entries && !entries->isEmpty())
            return 2;
    }
    if (!date.isNull()) {
        removeDayFrom(store);
        QMap<QDate, SCodesStoreDay *> *days = store.value(groupKey, nullptr);
        if (days && !days->isEmpty())
            return 1;
    }
    removeGroupFromStore(groupKey, store);
    return 0;
}

// The map still belongs to the day, so the pointer is good only until that day is removed.
QMap<QString, SCodesStoreEntry *> *SCodesTreeKey::dayEntriesIn(const TCodesStore &store) const
{
    const QMap<QDate, SCodesStoreDay *> *days = store.value(groupKey, nullptr);
    const SCodesStoreDay *day = days ? days->value(date, nullptr) : nullptr;
    return day ? day->entries : nullptr;
}

SCodesStoreEntry *SCodesTreeKey::entryIn(const TCodesStore &store) const
{
    const QMap<QString, SCodesStoreEntry *> *entries = dayEntriesIn(store);
    return entries ? entries->value(codesText, nullptr) : nullptr;
}

void SCodesTreeKey::rebuildDayNames(TCodesStore &store) const
{
    const QMap<QDate, SCodesStoreDay *> *days = store.value(groupKey, nullptr);
    SCodesStoreDay *day = days ? days->value(date, nullptr) : nullptr;
    // Days of groupings that keep no name lists have fewer than five and are left alone.
    if (!day || day->names->size() < 5)
        return;
    for (int list = 1; list < 5; ++list)
        day->names->at(list)->clear();
    for (const SCodesStoreEntry *entry : qAsConst(*day->entries)) {
        // An entry with fewer than five names adds just those it has.
        for (int list = 0; list < 5 && list < entry->names.size(); ++list)
            day->names->at(list)->append(entry->names.at(list));
    }
    // Entries often share a name, such as two wells of one field, so repeats are dropped once all
    // are in.
    for (QStringList *names : qAsConst(*day->names))
        names->removeDuplicates();
}

} // namespace OXTGui
