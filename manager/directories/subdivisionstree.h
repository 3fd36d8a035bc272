#pragma once

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include "directories/abstracttree.h"

class QAction;

namespace OXTCore {
class COXTBrigade;
class COXTSubdivision;
class COXTWork;
} // namespace OXTCore

namespace OXTGui {

// The organisation of one connection: subdivisions nested to any depth, each
// with a "Brigades" group of its brigades and a "Works" group of its works.
// The operator adds, changes, copies, moves and removes them; every edit goes
// to the service, and the rows follow the service's notifications only.
class CSubdivisionsTree : public CAbstractTree
{
    Q_OBJECT

public:
    enum EColumn { ColumnName, ColumnCode, ColumnNumberOrTime, ColumnCount };
    enum EAction {
        ActionAddSubdivision, ActionChangeSubdivision, ActionMoveSubdivision, ActionRemoveSubdivision,
        ActionAddBrigade, ActionChangeBrigade, ActionCopyBrigade, ActionMoveBrigade, ActionRemoveBrigade,
        ActionAddWork, ActionChangeWork, ActionCopyWork, ActionMoveWork, ActionRemoveWork,
        ActionCount
    };
    enum EMenu { MenuSubdivision, MenuBrigade, MenuWork, MenuCount };

    CSubdivisionsTree(QTreeView *view, const QUuid &connectionGuid, QObject *parent = nullptr);
    ~CSubdivisionsTree() override;

    void fillTree() override;
    void createModel() override;

    QAction *action(EAction which) const { return m_actions[which]; }
    QMenu *menu(EMenu which) const { return m_menus[which]; }
    bool isTopLevelFlagSet() const { return m_topLevel; }

    // The subdivision, or one below it, holds a device (an account); true
    // also whenever the mirror cannot be read.
    bool hasDevices(const QUuid &subdivisionGuid) const;
    bool hasUsers(const QUuid &subdivisionGuid) const;

    void changeBrigade(const QModelIndex &clickedIndex);
    void changeWork(const QModelIndex &clickedIndex);

signals:
    void signalChangeTreeSelection(OXTGui::ETypeOfStuffItem typeOfStuffItem);

public slots:
    void slotAddSubdivision();
    void slotAddSubdivisionFromOutside();
    void slotChangeSubdivision();
    void slotMoveSubdivision();
    void slotRemoveSubdivision();
    void slotAddBrigade();
    void slotChangeBrigade();
    void slotCopyBrigade();
    void slotMoveBrigade();
    void slotRemoveBrigade();
    void slotAddWork();
    void slotChangeWork();
    void slotCopyWork();
    void slotMoveWork();
    void slotRemoveWork();
    void slotChangeTriggered();

    void slotGetSubdivisionFromServer(const QUuid &connectionGuid, const QUuid &subdivisionGuid,
                                      const QUuid &parentGuid);
    void slotGetSubdivisionForDeletingFromServer(const QUuid &connectionGuid, const QUuid &subdivisionGuid);
    void slotGetBrigadeFromServer(const QUuid &connectionGuid, const QUuid &brigadeGuid, const QUuid &subdivisionGuid);
    void slotGetBrigadeForDeletingFromServer(const QUuid &connectionGuid, const QUuid &brigadeGuid,
                                             const QUuid &subdivisionGuid, const QString &code);
    void slotGetWorkFromServer(const QUuid &connectionGuid, const QUuid &workGuid, const QUuid &subdivisionGuid);
    void slotGetWorkForDeletingFromServer(const QUuid &connectionGuid, const QUuid &workGuid,
                                          const QUuid &subdivisionGuid, const QString &code);
    void slotGetChangedOXTObjectFromServer(const QUuid &connectionGuid, const QUuid &objectGuid, uint baseClassId,
                                           uint offset, const QVariant &additionalInfo, const QVariant &oldValue);

    void slotTreeViewContextMenuRequested(const QPoint &pos) override;
    void slotTreeViewDoubleClicked(const QModelIndex &proxyIndex) override;
    void slotTreeViewSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // A brigade or work moved elsewhere: its copy under the new GUID was
    // sent; the original goes once the service reports the copy added.
    struct SPendingMove
    {
        QUuid connectionGuid;
        QUuid oldGuid;
        QUuid oldSubdivisionGuid;
        bool brigade = true;
    };

    void addSubdivision(const OXTCore::COXTSubdivision *subdivision, QStandardItem *parentItem);
    void addBrigadeRow(const OXTCore::COXTBrigade *brigade, QStandardItem *group);
    void addWorkRow(const OXTCore::COXTWork *work, QStandardItem *group);
    // The child of the subdivision's row whose text is the group's.
    QStandardItem *groupItem(const QUuid &subdivisionGuid, bool brigades) const;
    // The three texts of the item's row.
    QStringList rowTexts(const QStandardItem *first) const;
    QStandardItem *cellOf(const QStandardItem *first, int column) const;
    // The selected subdivision row; both null when the selection is no subdivision.
    QPair<QStandardItem *, QUuid> selectedSubdivision() const;
    // The selected brigade (brigades) or work row, and its texts; null when the
    // selection is not one.
    QStandardItem *selectedPart(bool brigades, QUuid *guid = nullptr, QUuid *subdivisionGuid = nullptr,
                                QStringList *texts = nullptr) const;
    void changePart(bool brigades, const QModelIndex &clickedIndex);
    void copyPart(bool brigades, bool move);
    void removePart(bool brigades);
    void addPart(bool brigades);
    // Another brigade of the target's top-level subtree, or another work of the
    // target, has the code; the refusal has been shown.
    bool refuseTakenCode(bool brigades, const QString &code, const QUuid &targetGuid, const QUuid &ownGuid);
    bool subdivisionTreeHas(const QUuid &subdivisionGuid, bool devices) const;
    void onPartAdded(const QUuid &connectionGuid, const QUuid &guid);
    // A brigade or work the service reports added: its row, unless one is there.
    void partFromServer(const QUuid &connectionGuid, const QUuid &guid, const QUuid &subdivisionGuid, bool brigades);

    QAction *m_actions[ActionCount] = {};
    // Children of the view, which may go first.
    QPointer<QMenu> m_menus[MenuCount];
    bool m_topLevel = false;
    QHash<QUuid, SPendingMove> m_pendingMoves;
};

} // namespace OXTGui
