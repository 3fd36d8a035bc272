// The window's side of its codes tree: the trace of a chart request's road,
// and the slots of the tree view and the type of information, which hand
// their work to the codes tree.
#include "formarchive.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>
#include <QStandardItemModel>

#include "archive/codestreeroles.h"
#include "archive/formarchiveui.h"
#include "widgets/codessortfilterproxymodel.h"

namespace OXTGui {

namespace {

const QString kPlaceholder = QStringLiteral("dummy");

} // namespace

// The chart request's road, traced for a developer: off unless the rules
// ask for it (QT_LOGGING_RULES="oxt.manager.chartroad.debug=true"), since an
// open archive window passes it every few seconds.
Q_LOGGING_CATEGORY(chartRoad, "oxt.manager.chartroad", QtInfoMsg)

void traceBuildStage(const char *stage)
{
    qCDebug(chartRoad) << "Build channel chart"
                       << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss zzz")) << stage;
}

void CFormArchive::slotTreeViewInfoExpandedItem(const QModelIndex &index)
{
    if (index.parent() != index.parent().parent())
        return;
    const QModelIndex first = codesProxyModel->index(0, 0, index);
    const QVariant value = first.data(kDateRole);
    if (value.type() != QVariant::String || value.toString() != kPlaceholder)
        return;
    // The view may still be walking its rows (expandAll, "*"): the fill
    // waits for the next turn.
    const QPersistentModelIndex group = codesProxyModel->mapToSource(index);
    QMetaObject::invokeMethod(this, [this, group]() { codesTree.fillOpenedGroup(group); }, Qt::QueuedConnection);
}

void CFormArchive::slotTypeOfInformationComboCurrentIndexChanged(int)
{
    actionExportBrigade->setText(codesTree.currentTypeOfInformation() == 6
                                     ? QCoreApplication::translate("Actions", "Export (device)")
                                     : QCoreApplication::translate("Actions", "Export (brigade)"));
    if (intervalChoice->isLoadingSettings())
        return;
    codesModel->clear();
    codesModel->setColumnCount(1);
    codesTree.buildCodesTree(false);
}

} // namespace OXTGui
