/*
 * Orders rows whose sort data are lists, element by element, and filters rows by GUID. lessThan
 * reads both values from the source model, picks the comparison for their type and turns its -1, 0
 * or 1 into a yes or no; a tie or other data goes to the base class. The archive variant inherits
 * this order and adds the filter.
 */
#include "codessortfilterproxymodel.h"

#include <QStandardItemModel>

namespace OXTGui {

// Integers sort before strings and strings before other types, so an element 7 comes before an
// element "5". Comparing weights first means that an integer and a string are not compared by
// value.
int sortTypeWeight(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int: return 1;
    case QMetaType::QString: return 2;
    default: return 100;
    }
}

namespace {

// -1, 0 or 1 as QVariant's own ordering puts the two values of one weight.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (a.userType() == QMetaType::Int && b.userType() == QMetaType::Int)
        return a.toInt() < b.toInt() ? -1 : (a.toInt() > b.toInt() ? 1 : 0);
    if (a.userType() == QMetaType::QString && b.userType() == QMetaType::QString)
        return a.toString() < b.toString() ? -1 : (b.toString() < a.toString() ? 1 : 0);
    // QVariant's ordering operators are deprecated in later Qt 5 releases. They are still used for
    // the remaining types, where a pair that is neither less nor greater counts as equal.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    QT_WARNING_POP
    return 0;
}

// -1 when the first list sorts first, 1 when the second does, 0 when the
// walk cannot tell them apart.
int compareVariantLists(const QVariantList &a, const QVariantList &b)
{
    const int common = qMin(a.size(), b.size());
    for (int i = 0; i < common; ++i) {
        const int weightA = sortTypeWeight(a.at(i));
        const int weightB = sortTypeWeight(b.at(i));
        if (weightA != weightB)
            return weightA < weightB ? -1 : 1;
        if (const int order = compareValues(a.at(i), b.at(i)))
            return order;
    }
    // The common part is equal, so the shorter list comes first: [1, 2] before [1, 2, 5].
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareStringLists(const QStringList &a, const QStringList &b)
{
    const int common = qMin(a.size(), b.size());
    for (int i = 0; i < common; ++i) {
        if (a.at(i) < b.at(i))
            return -1;
        if (b.at(i) < a.at(i))
            return 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

CCodesSortFilterProxyModel::CCodesSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool CCodesSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return QSortFilterProxyModel::lessThan(left, right);
    const QVariant a = source->data(left, sortRole());
    const QVariant b = source->data(right, sortRole());
    int order = 0;
    // Qt can also convert a single QString to a QStringList, so plain texts are compared as
    // one-element lists, before the base class applies its case and locale settings.
    if (a.canConvert(QMetaType::QVariantList) && b.canConvert(QMetaType::QVariantList))
        order = compareVariantLists(a.toList(), b.toList());
    else if (a.canConvert(QMetaType::QStringList) && b.canConvert(QMetaType::QStringList))
        order = compareStringLists(a.toStringList(), b.toStringList());
    if (order != 0)
        return order < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}

CArhiveCodesSortFilterProxyModel::CArhiveCodesSortFilterProxyModel(QObject *parent)
    : CCodesSortFilterProxyModel(parent)
{
}

bool CArhiveCodesSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (filterGuids.isEmpty())
        return true;
    auto *source = qobject_cast<QStandardItemModel *>(sourceModel());
    if (!source)
        return false;
    // Top-level rows have an invalid parent index, for which itemFromIndex gives no item; the
    // invisible root takes its place.
    QStandardItem *parentItem =
        sourceParent.isValid() ? source->itemFromIndex(sourceParent) : source->invisibleRootItem();
    QStandardItem *item = parentItem ? parentItem->child(sourceRow, 0) : nullptr;
    if (!item)
        return false;
    // Only the first GUID of the row's column 0 decides: a row holding A and B fails a filter of B
    // alone. A row without GUIDs is hidden while a filter is set.
    const QList<QUuid> guids = item->data(filterRole()).value<QList<QUuid>>();
    return !guids.isEmpty() && filterGuids.contains(guids.first());
}

} // namespace OXTGui
