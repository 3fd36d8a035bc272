#pragma once

#include <QSortFilterProxyModel>

namespace OXTGui {

// Directory trees: rows with a number under numberRole come first, in number
// order; equal numbers and unnumbered rows sort by their sort key, ints
// before texts.
class CDirectoriesSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CDirectoriesSortFilterProxyModel(QObject *parent = nullptr);

    int numberRole = Qt::UserRole + 100;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

} // namespace OXTGui
