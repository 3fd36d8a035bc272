#pragma once

#include <QMap>
#include <QUuid>

#include <functional>

class QStandardItem;

namespace OXTCore {
class COXTSubdivision;
} // namespace OXTCore

namespace OXTGui {

// What a window adds to each subdivision item (editability, check state).
using TSubdivisionItemDress = std::function<void(QStandardItem *)>;

// The subdivision's item, with its name (at most kMaxShownTextLength
// characters of it) and its GUID under guidRole, and its
// descendants' items below it, depth first in map order: the subdivision
// trees of the filters and pickers. A null subdivision, the excluded one and
// what it holds, and one that holds itself below give no item.
QStandardItem *subdivisionItemTree(const OXTCore::COXTSubdivision *subdivision, int guidRole,
                                   const TSubdivisionItemDress &dress = TSubdivisionItemDress(),
                                   const QUuid &excluded = QUuid());

// The trees of the subdivisions (a stuff holder's top level) appended to parent.
void appendSubdivisionItemTrees(QStandardItem *parent, const QMap<QUuid, OXTCore::COXTSubdivision *> &subdivisions,
                                int guidRole, const TSubdivisionItemDress &dress = TSubdivisionItemDress(),
                                const QUuid &excluded = QUuid());

} // namespace OXTGui
