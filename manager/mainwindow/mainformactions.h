#pragma once

#include <QList>
#include <QObject>
#include <QVector>

class QAction;
class QMenu;

namespace OXTGui {

class COXTManagerMainForm;
struct SMainFormUi;

// The main window's 30 actions, wired to its command slots, and its menus:
// the menu bar's and the instrument dock's context menu.
class CMainFormActions
{
public:
    CMainFormActions(COXTManagerMainForm *window, SMainFormUi *ui);
    ~CMainFormActions();
    CMainFormActions(const CMainFormActions &) = delete;
    CMainFormActions &operator=(const CMainFormActions &) = delete;

    QAction *action(int index) const { return m_actions.value(index); }
    QMenu *instrumentMenu() const { return m_instrumentMenu; }
    // Checks the start-window action given, unchecks its two others.
    void checkStartWindow(int index);
    // The "Load data" entries are offered while some connected server lets
    // its account load data; when none does they are disabled and say which
    // right is missing. Run as the menu opens.
    void updateLoadActions();

private:
    void createActions();
    void createMenus();

    COXTManagerMainForm *m_window = nullptr;
    SMainFormUi *m_ui = nullptr;
    QVector<QAction *> m_actions;
    QList<QMenu *> m_menus;
    QMenu *m_instrumentMenu = nullptr;
};

} // namespace OXTGui
