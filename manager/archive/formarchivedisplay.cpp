// The codes-tree selection kept before a display is built, to be set back
// when the tree is refilled.
#include "formarchive.h"

#include <optional>

#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "archive/archivedisplaydecoder.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "devices/connectedmirror.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/states.h"
#include "model/stuff.h"
#include "state/chartdisplaystate.h"
#include "state/frontsystem.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/colorgenerator.h"

namespace OXTGui {

// Records which rows of the codes tree are selected as keys rather than item pointers, since a
// refill destroys the items. Old keys are cleared first, and the current connection's guid is
// stored with the new ones to tell whose tree they belong to. Selected indexes are mapped from the
// proxy to the source model, and those without an item are skipped.
void CArchiveWindowCodesTree::saveCodesSelection()
{
    w.savedCodesSelection.keys.clear();
    w.savedCodesSelection.connectionGuid = w.intervalChoice->currentConnectionGuid();
    for (const QModelIndex &index : w.codesSelectionModel->selectedIndexes()) {
        QStandardItem *item = w.codesModel->itemFromIndex(w.codesProxyModel->mapToSource(index));
        if (item)
            w.savedCodesSelection.keys.append(keyOfCodesTreeItem(item));
    }
}

} // namespace OXTGui
