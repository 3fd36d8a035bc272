/*
 * Copies a subdivision and its descendants into standard items, depth first, each item joined to
 * the tree before its children are added under it.
 */
#include "widgets/codestreeitems.h"

#include <QStandardItemModel>

#include "model/stuff.h"

namespace OXTGui {

QStandardItem *appendCodesTreeItems(QStandardItemModel *model, const OXTCore::COXTSubdivision *subdivision,
                                    QStandardItem *parent)
{
    if (!model || !subdivision)
        return nullptr;
    auto *item = new QStandardItem(subdivision->name());
    item->setData(QVariant::fromValue(subdivision->objectGuid()), Qt::UserRole);
    if (parent)
        parent->appendRow(item);
    else
        model->appendRow(item);
    // A const local copy, so that the range loop walks the map without detaching it.
    const QMap<QUuid, OXTCore::COXTSubdivision *> children = subdivision->subdivisions();
    for (const OXTCore::COXTSubdivision *child : children)
        appendCodesTreeItems(model, child, item);
    return item;
}

} // namespace OXTGui
