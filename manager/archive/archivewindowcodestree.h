#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "archive/archiverequests.h"
#include "model/corefunctions.h"

class QStandardItem;
class QWidget;

namespace OXTCore {
class COXTDBKVT80ArchiveCodesInfo;
class COXTDevice;
class COXTSystem;
} // namespace OXTCore

namespace OXTGui {

class CFormArchive;

// The archive window's codes tree: the archive codes request and its
// answers, the groups, days and entries of the tree and the codes store
// behind them, their refresh and the saved selection.
class CArchiveWindowCodesTree
{
public:
    explicit CArchiveWindowCodesTree(CFormArchive &owner)
        : w(owner)
    {
    }

    void refreshCodesTreeItemWidgets(const QList<QUuid> &subdivisionGuids);
    // What the codes tree, the channels request and the display give.
    QWidget *createCodesViewWidget(int typeOfInformation, int level, const QStringList &texts);
    void requestArchiveCodes(bool periodic);
    // Files the infos of an answer under their devices (the window owns them).
    void keepCodesInfos(const QList<OXTCore::COXTDBKVT80ArchiveCodesInfo *> &infos);
    // The codes tree.
    int currentTypeOfInformation() const;
    void buildCodesTree(bool refresh);
    void addCodesEntry(OXTCore::COXTSystem *system, QUuid deviceGuid, OXTCore::TMapKVT80CodeTypeString codes, QDate date,
                       bool expandGroup, bool expandDate, int selectLevel);
    QStandardItem *findOrAddGroupItem(int type, QUuid subdivisionGuid, OXTCore::TMapKVT80CodeTypeString groupCodes,
                                      QStringList groupTexts);
    QStandardItem *findOrAddGeoGroupItem(int type, QUuid subdivisionGuid, OXTCore::TMapKVT80CodeTypeString groupCodes,
                                         QStringList groupTexts);
    QStandardItem *findOrAddDateItem(QStandardItem *group, QDate date, QUuid subdivisionGuid, QUuid deviceGuid);
    QStandardItem *findOrAddEntryItem(QStandardItem *dateItem, int type, QUuid deviceGuid, QUuid subdivisionGuid,
                                      OXTCore::TMapKVT80CodeTypeString entryCodes, QStringList entryTexts);
    void fillGroupItem(QStandardItem *group);
    // Frees every group, day and entry of the codes store.
    void clearCodesStore();
    // The refresh of a shown tree and the removals it shares with the
    // directory upkeep.
    bool isEntryShown(QUuid deviceGuid, OXTCore::TMapKVT80CodeTypeString codes, QDate date) const;
    void pruneCodesTree();
    void removeCodesTreeRows(QMap<QModelIndex, QList<int>> rowsByDateItem);
    void dropCodesEntries(QList<SCodesTreeKey> keys);
    void restoreCodesSelection(const QList<SCodesTreeKey> &keys);
    SCodesTreeKey keyOfCodesTreeItem(QStandardItem *item) const;
    QStandardItem *findCodesTreeItem(const SCodesTreeKey &key) const;
    void saveCodesSelection();
    // The device's serial number as 16 upper-case hex digits, or its GUID
    // text when it has no KVT-80 serial number.
    static QString deviceSerialText(OXTCore::COXTDevice *device);

private:
    void storeCodesEntry(const QString &groupKey, const QDate &date, SCodesStoreEntry *entry, bool collectNames);

    CFormArchive &w;
};

} // namespace OXTGui
