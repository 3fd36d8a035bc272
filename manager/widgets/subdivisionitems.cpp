/*
 * Builds trees of QStandardItem from subdivisions and what they hold. Two functions call each
 * other: itemTree makes one item and hands its children to appendTrees, which calls itemTree for
 * each child and appends what comes back. Both share one SItemWalk, carrying the options and the
 * path from the top down to the current subdivision.
 */
#include "subdivisionitems.h"

#include <QSet>
#include <QStandardItem>

#include "boundedtext.h"
#include "model/presentobjects.h"
#include "model/stuff.h"

namespace OXTGui {

using OXTCore::COXTSubdivision;

namespace {

struct SItemWalk
{
    int guidRole = 0;
    // References to the caller's arguments: a walk must not outlive the call that made it.
    const TSubdivisionItemDress &dress;
    const QUuid &excluded;
    // The subdivisions on the way down: one that holds itself, however
    // deep, gives no second item.
    QSet<const COXTSubdivision *> path;
};

void appendTrees(QStandardItem *parent, const QMap<QUuid, COXTSubdivision *> &subdivisions, SItemWalk &walk);

QStandardItem *itemTree(const COXTSubdivision *subdivision, SItemWalk &walk)
{
    // A null excluded GUID excludes nothing, not even a subdivision whose own GUID is null.
    if (!subdivision || (!walk.excluded.isNull() && subdivision->objectGuid() == walk.excluded)
        || walk.path.contains(subdivision))
        return nullptr;
    // A name of megabytes would be laid out whole by each view and combo box.
    auto *item = new QStandardItem(elidedText(subdivision->name()));
    item->setData(QVariant::fromValue(subdivision->objectGuid()), walk.guidRole);
    // Runs before the children are added, so dress sees an item without rows or parent.
    if (walk.dress)
        walk.dress(item);
    walk.path.insert(subdivision);
    appendTrees(item, subdivision->subdivisions(), walk);
    // Only ancestors block an item: if A holds B and C and both hold D, D gets two items.
    walk.path.remove(subdivision);
    return item;
}

void appendTrees(QStandardItem *parent, const QMap<QUuid, COXTSubdivision *> &subdivisions, SItemWalk &walk)
{
    for (const COXTSubdivision *subdivision : OXTCore::presentObjects(subdivisions)) {
        if (QStandardItem *item = itemTree(subdivision, walk))
            parent->appendRow(item);
    }
}

} // namespace

QStandardItem *subdivisionItemTree(const COXTSubdivision *subdivision, int guidRole,
                                   const TSubdivisionItemDress &dress, const QUuid &excluded)
{
    SItemWalk walk{guidRole, dress, excluded, {}};
    return itemTree(subdivision, walk);
}

void appendSubdivisionItemTrees(QStandardItem *parent, const QMap<QUuid, COXTSubdivision *> &subdivisions,
                                int guidRole, const TSubdivisionItemDress &dress, const QUuid &excluded)
{
    SItemWalk walk{guidRole, dress, excluded, {}};
    appendTrees(parent, subdivisions, walk);
}

} // namespace OXTGui
