#pragma once

#include <QMetaType>
#include <Qt>

namespace OXTGui {

// The kind of a row of the subdivisions and devices trees; 0 when nothing is
// selected.
enum ETypeOfStuffItem : quint8 {
    StuffItemNone = 0,
    StuffItemSubdivision = 1,
    StuffItemBrigadesGroup = 2,
    StuffItemBrigade = 3,
    StuffItemWorksGroup = 4,
    StuffItemWork = 5,
    StuffItemDevice = 6,
};

// The item data roles every directory tree uses.
enum EDirectoryTreeRole : int {
    // First-column item of an object row: the object's GUID.
    GuidRole = Qt::UserRole,
    // Every item of a row: the row's kind.
    KindRole = Qt::UserRole + 1,
    // The points of a geo object.
    PointsRole = Qt::UserRole + 2,
    // Every item: the sort key.
    SortKeyRole = Qt::UserRole + 3,
};

} // namespace OXTGui

Q_DECLARE_METATYPE(OXTGui::ETypeOfStuffItem)
