/*
 * Orders directory rows by number, then by the weight of the sort key's type, then by the base
 * class's comparison, each step deciding only when the one before it ties. Two rows without
 * numbers go straight to the base comparison.
 */
#include "directoriessortfilterproxymodel.h"

#include "codessortfilterproxymodel.h"

namespace OXTGui {

CDirectoriesSortFilterProxyModel::CDirectoriesSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool CDirectoriesSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return QSortFilterProxyModel::lessThan(left, right);
    const QVariant n1 = source->data(left, numberRole);
    const QVariant n2 = source->data(right, numberRole);
    // Tests the variant's type, not its content: a missing value fails, while a text passes and
    // reads as 0 if it does not parse.
    const bool numbered1 = n1.canConvert(QMetaType::Int);
    const bool numbered2 = n2.canConvert(QMetaType::Int);
    if (!numbered1 && !numbered2)
        return QSortFilterProxyModel::lessThan(left, right);
    if (numbered1 != numbered2)
        return numbered1;
    if (n1.toInt() != n2.toInt())
        return n1.toInt() < n2.toInt();
    const int weightA = sortTypeWeight(source->data(left, sortRole()));
    const int weightB = sortTypeWeight(source->data(right, sortRole()));
    if (weightA != weightB)
        return weightA < weightB;
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace OXTGui
