#pragma once

// The archive tab's codes menu as a test finds it: the menu of the codes
// tree, its submenus by their titles and its commands by their texts.

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include "modalsteps.h"

namespace OXTGui {

inline QMenu *tabCodesMenu(QWidget &tab)
{
    QTreeView *tree = OXTTest::child<QTreeView>(&tab, "treeViewInfo");
    return tree ? tree->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

inline QMenu *tabCodesSubmenu(QWidget &tab, const QString &title)
{
    QMenu *menu = tabCodesMenu(tab);
    const QList<QMenu *> submenus = menu ? menu->findChildren<QMenu *>() : QList<QMenu *>();
    for (QMenu *submenu : submenus) {
        if (submenu->title() == title)
            return submenu;
    }
    return nullptr;
}

// A command of the menu or of a submenu; a menu's own entry is none.
inline QAction *tabCodesAction(QWidget &tab, const QString &text)
{
    QMenu *menu = tabCodesMenu(tab);
    if (!menu)
        return nullptr;
    QList<QMenu *> menus = menu->findChildren<QMenu *>();
    menus.prepend(menu);
    for (QMenu *each : qAsConst(menus)) {
        for (QAction *action : each->actions()) {
            if (!action->menu() && action->text() == text)
                return action;
        }
    }
    return nullptr;
}

} // namespace OXTGui
