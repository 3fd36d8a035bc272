#pragma once

// The operator's opening of a group of the archive window's codes tree, for
// the archive window tests.

#include <QStandardItem>
#include <QTreeView>

#include "archive/formarchive.h"
#include "eventwait.h"
#include "hangbound.h"
#include "widgets/codessortfilterproxymodel.h"

namespace OXTTest {

// The group opened as a click on its arrow opens it; its days are made once
// the view is done with the opening. False when they are not.
inline bool openCodesGroup(OXTGui::CFormArchive &window, QStandardItem *group)
{
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeViewInfo"));
    tree->expand(window.codes().proxyModel()->mapFromSource(group->index()));
    return OXTTest::waitFor(
        [&] { return !OXTGui::CArchiveWindowCodesTree::isPlaceholderItem(group->child(0)); }, kHangMs);
}

} // namespace OXTTest
