#pragma once

#include <QList>
#include <QObject>
#include <QSplitter>

namespace OXTGui {

// The rows of a grid of cells keep their columns in line: the moved row's
// sizes go to every other row, whose own splitterMoved does not call the
// owner's slot back meanwhile.
template <class TOwner>
void alignSplitterRows(QSplitter *moved, const QList<QSplitter *> &rows, TOwner *owner,
                       void (TOwner::*slot)(int, int))
{
    const QList<int> sizes = moved->sizes();
    for (QSplitter *row : rows) {
        if (!row || row == moved)
            continue;
        QObject::disconnect(row, &QSplitter::splitterMoved, owner, slot);
        row->setSizes(sizes);
        QObject::connect(row, &QSplitter::splitterMoved, owner, slot);
    }
}

} // namespace OXTGui
