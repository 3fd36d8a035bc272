#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QUuid>

namespace OXTGui {

// Sorts rows whose sort key is a list of values element by element: ints
// before texts before anything else, then by value, a shorter list first.
class CCodesSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CCodesSortFilterProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

// The codes ordering with a filter by GUID: with GUIDs given, a row passes
// when the first GUID of its first column (under the filter role) is one of
// them. An empty list filters nothing.
class CArhiveCodesSortFilterProxyModel : public CCodesSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CArhiveCodesSortFilterProxyModel(QObject *parent = nullptr);

    QList<QUuid> filterGuids;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Shared by the proxies that order mixed keys: int 1, QString 2, any other
// type 100.
int sortTypeWeight(const QVariant &value);

} // namespace OXTGui
