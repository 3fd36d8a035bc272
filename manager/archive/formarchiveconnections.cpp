// The server connection and subdivision choice: the connections that may
// browse the archive, the subdivision tree of the chosen one, the codes-tree
// filter it gives, and their upkeep when connections come, go or are renamed.
#include "formarchive.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QTreeView>

#include "archive/archiveconnections.h"
#include "archive/codestreeroles.h"
#include "archive/formarchiveui.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/stuff.h"
#include "model/system.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/treecombobox.h"

namespace OXTGui {

namespace {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTCore::COXTSubdivision;

// Keeps the connection combo, the subdivision combo and the codes-tree filter in step. A new
// connection refills the subdivisions, which renews the filter and then loads the settings; a new
// subdivision renews the filter alone. When connections come, go or change name, the combo is
// refilled with its change signal disconnected, and the earlier choice is found again by guid,
// because row numbers may shift.
constexpr int kGuidRole = Qt::UserRole;

// Gives the first row holding the guid, or -1 when the connection is no longer listed.
int findGuidItem(const QComboBox *combo, const QUuid &guid)
{
    for (int row = 0; row < combo->count(); ++row) {
        if (combo->itemData(row, kGuidRole).value<QUuid>() == guid)
            return row;
    }
    return -1;
}

} // namespace

void CFormArchive::slotSubdivisionComboCurrentIndexChanged(int)
{
    const QList<QUuid> guids = intervalChoice->chosenSubdivisionGuids();
    // The filter must be set before invalidate(), which makes the proxy test its rows again.
    codesProxyModel->filterGuids = guids;
    codesProxyModel->invalidate();
    codesTree.refreshCodesTreeItemWidgets(guids);
}

void CFormArchive::slotServerConnectionComboCurrentIndexChanged(int)
{
    intervalChoice->refillSubdivisionComboQuietly();
    // Called directly, so that the filter follows the refilled combo without relying on its change
    // signal.
    slotSubdivisionComboCurrentIndexChanged(intervalChoice->subdivisionIndex());
    intervalChoice->setLoadingSettings(true);
    slotLoadSettings();
}

void CFormArchive::slotConnectionSystemDeinitialized(const QUuid &)
{
    QComboBox *combo = ui->comboBoxServerConnection;
    if (combo->count() == 0)
        return;
    slotFinished();
    // Both values must be taken before the refill, which replaces the rows they are read from.
    const QUuid remembered = intervalChoice->currentConnectionGuid();
    const bool hadSeveral = combo->count() > 1;
    // While the combo is refilled its index jumps about; left connected, each jump would reload
    // the subdivisions and settings.
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
    intervalChoice->fillServerConnectionCombo();
    const int row = findGuidItem(combo, remembered);
    if (row >= 0) {
        combo->setCurrentIndex(row);
    } else {
        if (hadSeveral)
            archiveDisplay->clearArchiveDisplay();
        // The chosen connection is gone. With the signal disconnected, the change to the new
        // current row has to be carried out by hand.
        slotServerConnectionComboCurrentIndexChanged(combo->currentIndex());
    }
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
}

void CFormArchive::slotConnectionSystemInitialized(const QUuid &)
{
    QComboBox *combo = ui->comboBoxServerConnection;
    if (combo->count() == 0)
        return;
    slotFinished();
    const QUuid remembered = intervalChoice->currentConnectionGuid();
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
    intervalChoice->fillServerConnectionCombo();
    const int row = findGuidItem(combo, remembered);
    if (row >= 0)
        combo->setCurrentIndex(row);
    // With a single connection listed, the steps of a connection change are run here, since the
    // disconnected slot cannot do it.
    if (combo->count() == 1) {
        intervalChoice->refillSubdivisionComboQuietly();
        slotSubdivisionComboCurrentIndexChanged(intervalChoice->subdivisionIndex());
        intervalChoice->setLoadingSettings(true);
        slotLoadSettings();
    }
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
}

void CFormArchive::slotConnectionChangedName(const QUuid &connectionGuid, const QString &)
{
    // Refilling the combo picks up the new name, and the lookup by guid keeps the choice.
    slotConnectionSystemInitialized(connectionGuid);
}

} // namespace OXTGui
