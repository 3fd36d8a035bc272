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

constexpr int kGuidRole = Qt::UserRole;

// The top-level subdivisions of a mirror, in key order; empty without a
// directory or stuff holder.
QList<COXTSubdivision *> topSubdivisions(const CMirrorLocker &mirror)
{
    if (!mirror.storage() || !mirror.storage()->system() || !mirror.storage()->system()->stuffHolder())
        return {};
    return mirror.storage()->system()->stuffHolder()->subdivisions().values();
}

int findGuidItem(const QComboBox *combo, const QUuid &guid)
{
    for (int row = 0; row < combo->count(); ++row) {
        if (combo->itemData(row, kGuidRole).value<QUuid>() == guid)
            return row;
    }
    return -1;
}

} // namespace

QUuid CArchiveWindowChoice::currentConnectionGuid() const
{
    return w.ui->comboBoxServerConnection->currentData(kGuidRole).value<QUuid>();
}

void CArchiveWindowChoice::fillServerConnectionCombo()
{
    fillArchiveServerConnections(w.ui->comboBoxServerConnection);
}

void CArchiveWindowChoice::fillSubdivisionCombo()
{
    w.subdivisionModel->removeRows(0, w.subdivisionModel->rowCount());
    if (w.ui->comboBoxServerConnection->count() > 0) {
        if (CClientConnection *connection = connectedConnection(currentConnectionGuid())) {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            for (COXTSubdivision *subdivision : topSubdivisions(mirror)) {
                if (subdivision)
                    addSubdivisionItem(subdivision, nullptr);
            }
        }
    }
    w.subdivisionModel->sort(0, Qt::AscendingOrder);
    auto *all = new QStandardItem(QStringLiteral("- ") + QObject::tr("All", "FormArchive") + QStringLiteral(" -"));
    all->setData(QVariant::fromValue(QUuid()), kGuidRole);
    w.subdivisionModel->insertRow(0, all);
    w.subdivisionCombo->setCurrentModelIndex(all->index());
}

void CArchiveWindowChoice::addSubdivisionItem(COXTSubdivision *subdivision, QStandardItem *parent)
{
    if (!subdivision)
        return;
    auto *item = new QStandardItem(subdivision->name());
    item->setData(QVariant::fromValue(subdivision->objectGuid()), kGuidRole);
    if (parent)
        parent->appendRow(item);
    else
        w.subdivisionModel->appendRow(item);
    const QMap<QUuid, COXTSubdivision *> children = subdivision->subdivisions();
    for (COXTSubdivision *child : children)
        addSubdivisionItem(child, item);
}

void CArchiveWindowChoice::collectSubdivisionGuids(COXTSubdivision *subdivision, QList<QUuid> &guids, const QUuid &chosenGuid,
                                           bool inside)
{
    if (!subdivision)
        return;
    if (subdivision->objectGuid() == chosenGuid) {
        inside = true;
        guids.append(subdivision->objectGuid());
    } else if (inside) {
        guids.append(subdivision->objectGuid());
    }
    const QMap<QUuid, COXTSubdivision *> children = subdivision->subdivisions();
    for (COXTSubdivision *child : children)
        collectSubdivisionGuids(child, guids, chosenGuid, inside);
}

bool CArchiveWindowChoice::findSubdivisionIndex(const QUuid &guid, QModelIndex &index, QStandardItem *parent) const
{
    const int rows = parent ? parent->rowCount() : w.subdivisionModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        QStandardItem *item = parent ? parent->child(row) : w.subdivisionModel->item(row);
        if (!item)
            continue;
        if (item->data(kGuidRole).value<QUuid>() == guid) {
            index = item->index();
            return true;
        }
        if (findSubdivisionIndex(guid, index, item))
            return true;
    }
    return false;
}

void CFormArchive::slotSubdivisionComboCurrentIndexChanged(int)
{
    const QUuid chosenGuid = subdivisionCombo->currentModelIndex().data(kGuidRole).value<QUuid>();
    QList<QUuid> guids;
    if (ui->comboBoxServerConnection->count() > 0) {
        if (CClientConnection *connection = connectedConnection(intervalChoice.currentConnectionGuid())) {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            for (COXTSubdivision *subdivision : topSubdivisions(mirror)) {
                if (subdivision)
                    intervalChoice.collectSubdivisionGuids(subdivision, guids, chosenGuid, false);
            }
        }
    }
    codesProxyModel->filterGuids = guids;
    codesProxyModel->invalidate();
    codesTree.refreshCodesTreeItemWidgets(guids);
}

void CArchiveWindowChoice::refillSubdivisionComboQuietly()
{
    QObject::disconnect(w.subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), &w, &CFormArchive::slotSubdivisionComboCurrentIndexChanged);
    fillSubdivisionCombo();
    QObject::connect(w.subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), &w, &CFormArchive::slotSubdivisionComboCurrentIndexChanged);
}

void CArchiveWindowChoice::refreshSubdivisionCombo()
{
    const QUuid remembered = w.subdivisionCombo->currentModelIndex().data(kGuidRole).value<QUuid>();
    QObject::disconnect(w.subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), &w, &CFormArchive::slotSubdivisionComboCurrentIndexChanged);
    fillSubdivisionCombo();
    QModelIndex index;
    if (findSubdivisionIndex(remembered, index))
        w.subdivisionCombo->setCurrentModelIndex(index);
    else
        w.slotSubdivisionComboCurrentIndexChanged(w.subdivisionCombo->currentIndex());
    QObject::connect(w.subdivisionCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), &w, &CFormArchive::slotSubdivisionComboCurrentIndexChanged);
}

void CFormArchive::slotServerConnectionComboCurrentIndexChanged(int)
{
    intervalChoice.refillSubdivisionComboQuietly();
    slotSubdivisionComboCurrentIndexChanged(subdivisionCombo->currentIndex());
    settingsLoading = true;
    slotLoadSettings();
}

void CFormArchive::slotConnectionSystemDeinitialized(const QUuid &)
{
    QComboBox *combo = ui->comboBoxServerConnection;
    if (combo->count() == 0)
        return;
    slotFinished();
    const QUuid remembered = intervalChoice.currentConnectionGuid();
    const bool hadSeveral = combo->count() > 1;
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
    intervalChoice.fillServerConnectionCombo();
    const int row = findGuidItem(combo, remembered);
    if (row >= 0) {
        combo->setCurrentIndex(row);
    } else {
        if (hadSeveral)
            archiveDisplay.clearArchiveDisplay();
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
    const QUuid remembered = intervalChoice.currentConnectionGuid();
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
    intervalChoice.fillServerConnectionCombo();
    const int row = findGuidItem(combo, remembered);
    if (row >= 0)
        combo->setCurrentIndex(row);
    if (combo->count() == 1) {
        intervalChoice.refillSubdivisionComboQuietly();
        slotSubdivisionComboCurrentIndexChanged(subdivisionCombo->currentIndex());
        settingsLoading = true;
        slotLoadSettings();
    }
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CFormArchive::slotServerConnectionComboCurrentIndexChanged);
}

void CFormArchive::slotConnectionChangedName(const QUuid &connectionGuid, const QString &)
{
    slotConnectionSystemInitialized(connectionGuid);
}

} // namespace OXTGui
