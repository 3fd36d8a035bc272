// The thresholds of the productivity analysis, offered from the Analysis
// table's context menu.
#include "formarchive.h"

#include <QMenu>
#include <QTreeView>

#include "archive/analysisproductivity.h"
#include "archive/formarchiveui.h"

namespace OXTGui {

// Offers the productivity weight and duration thresholds in a modal dialog. Accepted values that
// differ from the kept ones are stored in the display first, and then the display is rebuilt from
// the channels answer it already keeps.
void CFormArchive::slotActionAnalysis()
{
    CAnalysisProductivity dialog(archiveDisplay->productivityWeight(), archiveDisplay->productivityDuration(), this);
    dialog.setModal(true);
    // The dialog lives on the stack, so this pointer is valid only while exec() runs its nested
    // event loop; it is cleared before either early return.
    analysisDialog = &dialog;
    const int result = dialog.exec();
    analysisDialog = nullptr;
    if (result != QDialog::Accepted)
        return;
    if (dialog.duration == archiveDisplay->productivityDuration() && dialog.weight == archiveDisplay->productivityWeight())
        return;
    archiveDisplay->setProductivityWeight(dialog.weight);
    archiveDisplay->setProductivityDuration(dialog.duration);
    archiveDisplay->buildArchiveDisplay(archiveDisplay->keptChannelsInfo(), true, false, {0});
}

void CFormArchive::slotTreeViewAnalysisContextMenuRequested(const QPoint &pos)
{
    if (analysisMenu)
        analysisMenu->exec(ui->treeViewAnalysis->viewport()->mapToGlobal(pos));
}

} // namespace OXTGui
