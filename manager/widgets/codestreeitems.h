#pragma once

// The subdivision tree the archive views and the set-codes dialog offer in
// their subdivision combos.

class QStandardItem;
class QStandardItemModel;

namespace OXTCore {
class COXTSubdivision;
}

namespace OXTGui {

// Appends an item for the subdivision (its name as text, its GUID under the
// first user role) under the parent item, or at the top of the model when
// there is no parent, then its own subdivisions under that item, in map
// order, recursively. The new item; null for a null subdivision or model.
QStandardItem *appendCodesTreeItems(QStandardItemModel *model, const OXTCore::COXTSubdivision *subdivision,
                                    QStandardItem *parent);

} // namespace OXTGui
