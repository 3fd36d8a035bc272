// The commands on the codes tree as a whole: its two sort orders, "Show all
// works", folding the tree away for the charts, and its context menu.
#include "formarchive.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "archive/codestreeroles.h"
#include "archive/formarchiveui.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/refusedactions.h"

namespace OXTGui {

namespace {

// Keeps the codes tree's sort order, expansion, place in the window and context menu in step with
// the operator's commands. The tree view shows the proxy model while the items live in the source
// model, so indexes are mapped whenever a command passes from one to the other. A group whose
// first child is missing or carries the "dummy" placeholder counts as unfilled, and "Show all
// works" passes over it.
bool isFilledGroup(const QStandardItem *group)
{
    const QStandardItem *first = group->child(0);
    const QVariant value = first ? first->data(kDateRole) : QVariant();
    return first && !(value.type() == QVariant::String && value.toString() == QLatin1String("dummy"));
}

} // namespace

void CFormArchive::slotActionSortByCodes(bool checked)
{
    // setChecked() below can emit toggled() and lead back into these slots; the flag, shared by
    // both sort orders, makes such a nested call return at once.
    if (sortActionsUpdating)
        return;
    sortActionsUpdating = true;
    if (checked) {
        actionSortByNames->setChecked(false);
        codesProxyModel->setSortRole(kCodeSortRole);
    } else {
        // Unchecking the active order checks it again, so one of the two stays chosen. With names
        // active, checking codes unchecks names and sets the code sort role; clicking codes once
        // more changes nothing.
        actionSortByCodes->setChecked(true);
    }
    sortActionsUpdating = false;
}

void CFormArchive::slotActionSortByCodes()
{
    slotActionSortByCodes(actionSortByCodes->isChecked());
}

void CFormArchive::slotActionSortByNames(bool checked)
{
    if (sortActionsUpdating)
        return;
    sortActionsUpdating = true;
    if (checked) {
        actionSortByCodes->setChecked(false);
        codesProxyModel->setSortRole(kNameSortRole);
    } else {
        actionSortByNames->setChecked(true);
    }
    sortActionsUpdating = false;
}

void CFormArchive::slotActionSortByNames()
{
    slotActionSortByNames(actionSortByNames->isChecked());
}

void CFormArchive::slotActionShowAllWorks()
{
    const bool on = actionShowAllWorks->isChecked();
    {
        // The inner block destroys the settings object, which writes the value out, before the
        // walk over the tree begins.
        QSettings settings(intervalChoice->getSettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("CodesTreeSettings/StateShowAllWorksToggle"), on);
    }
    for (int row = 0; row < codesModel->rowCount(); ++row) {
        QStandardItem *group = codesModel->item(row);
        if (!isFilledGroup(group))
            continue;
        for (int child = 0; child < group->rowCount(); ++child) {
            const QModelIndex index = codesProxyModel->mapFromSource(group->child(child)->index());
            if (on)
                ui->treeViewInfo->expand(index);
            else
                ui->treeViewInfo->collapse(index);
        }
    }
}

void CFormArchive::slotTreeMinimizedModeChanged()
{
    // The mode is flipped first, so the branches below test the new state, not the one the window
    // is leaving.
    codesTree.setMinimized(!codesTree.isMinimized());
    QSplitter *tree = ui->splitterCodesTreeAndChart;
    QSplitter *charts = ui->splitterChartAndEvents;
    if (codesTree.isMinimized()) {
        QList<int> sizes = tree->sizes();
        if (sizes.size() > 1) {
            const QScreen *screen = QGuiApplication::primaryScreen();
            // The charts' pane is remembered wider by the difference between the screen and the
            // window. With a 1920 pixel screen, a 1400 pixel window and a 1000 pixel pane, 1520 is
            // kept.
            sizes[1] += (screen ? screen->geometry().width() : width()) - width();
        }
        codesTree.setSavedSplitterSizes(sizes);
        ui->verticalLayout_3->removeWidget(tree);
        tree->hide();
        charts->setAutoFillBackground(true);
        // The charts leave the tree's splitter, since as its child they would be hidden along with
        // it. Changing the parent hides a widget, hence the show() after it is laid out again.
        charts->setParent(this);
        ui->verticalLayout_3->addWidget(charts);
        charts->show();
        ui->pushButtonMinimizeTree->setToolTip(QObject::tr("Show codes tree", "FormArchive"));
        ui->pushButtonMinimizeTree->setText(QString(QChar(0xF101)));
    } else {
        ui->verticalLayout_3->removeWidget(charts);
        tree->addWidget(charts);
        // The sizes are set only after the charts are back as the last pane, because the saved
        // list has an entry for them too.
        tree->setSizes(codesTree.savedSplitterSizes());
        ui->verticalLayout_3->addWidget(tree);
        tree->show();
        ui->pushButtonMinimizeTree->setToolTip(QObject::tr("Minimize codes tree", "FormArchive"));
        ui->pushButtonMinimizeTree->setText(QString(QChar(0xF100)));
    }
}

void CFormArchive::slotTreeViewInfoContextMenuRequested(const QPoint &pos)
{
    // A click on empty space gives an invalid index and so a null item, which becomes level 0
    // below: the menu still opens, but without the commands that need a row.
    QStandardItem *item = codesModel->itemFromIndex(codesProxyModel->mapToSource(ui->treeViewInfo->indexAt(pos)));
    const int type = codesTree.currentTypeOfInformation();
    const QUuid guid = intervalChoice->currentConnectionGuid();
    OXTClient::CClientConnection *connection =
        guid.isNull() ? nullptr : OXTClient::CClientConnectionHolder::instance()->getConnection(guid);
    if (!connection || connection->state() != OXTClient::CClientConnection::Connected)
        return;
    const int selected = codesSelectionModel->selectedIndexes().size();

    // 0 none, 1 group, 2 date, 3 entry.
    const int level = !item ? 0 : !item->parent() ? 1 : !item->parent()->parent() ? 2 : 3;
    exportMenu->menuAction()->setVisible(level == 1 || level == 2);
    actionChangeCodes->setVisible(level != 0);
    actionReloadData->setVisible(level != 0);
    const bool brigadeGroup = level == 1 && (type == 0 || type == 1 || type == 6);
    actionExportBrigade->setVisible(brigadeGroup);
    actionDeleteBrigade->setVisible(brigadeGroup);
    actionDeleteDate->setVisible(level == 2 && selected == 1);
    actionExport->setVisible(level == 2);
    // Several selected rows always offer this on a date; a single one does so only when the combo
    // lists more than one server.
    actionExportOnServer->setVisible(level == 2 &&
                                     (selected != 1 || ui->comboBoxServerConnection->count() > 1));

    auto *rights = OXTCore::CInteractionAccountRegistry::instance();
    const QUuid interaction = connection->interactionGuid();
    // The rights come after the level rules and only hide entries, so a right never brings back a
    // command that doesn't fit the clicked row.
    if (!rights->hasAccess(interaction, OXTCore::OperationDeleteData)) {
        actionDeleteDate->setVisible(false);
        actionDeleteBrigade->setVisible(false);
    }
    if (!rights->hasAccess(interaction, OXTCore::OperationChangeCodes))
        actionChangeCodes->setVisible(false);
    if (!rights->hasAccess(interaction, OXTCore::OperationLoadData))
        actionReloadData->setVisible(false);
    // The loads are the main window's commands, which offer the servers
    // whose account may load data: as in its menu, with none the entries are
    // disabled and say which right is missing.
    const QString refused =
        OXTClient::CClientConnectionHolder::instance()->refusedOnEveryConnection(OXTCore::OperationLoadData);
    for (QAction *load : {actionLoadArc, actionLoadOxt3, actionLoadArchiveReg, actionLoadVideoReg, actionLoadDirectoryReg})
        enableUnlessRefused(load, refused);
    loadDataMenu->setToolTipsVisible(true);
    loadFromRegistratorMenu->setToolTipsVisible(true);

    codesTreeMenu->exec(ui->treeViewInfo->viewport()->mapToGlobal(pos));
}

} // namespace OXTGui
