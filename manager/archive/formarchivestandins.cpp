// What the window's later parts fill in: the codes request and tree, the
// channels request and display, the chart grid and header, the media list,
// the tables, the exports and the archive commands. Until each is built its
// slots here keep the window's contracts and do nothing else.
#include "formarchive.h"

#include <QFrame>
#include <QTabWidget>

#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "model/mediainfo.h"

namespace OXTGui {

// --- called by the interval, connection and settings parts ---------------


// --- codes tree -----------------------------------------------------------


// --- archive commands and exports -----------------------------------------

void CFormArchive::slotActionDeleteDate() {}
void CFormArchive::slotActionDeleteBrigade() {}
void CFormArchive::slotActionExport() {}
void CFormArchive::slotActionExportBrigade() {}
void CFormArchive::slotActionExportOnServer() {}
void CFormArchive::slotActionEventSearch() {}
void CFormArchive::slotActionChangeCodes() {}
void CFormArchive::slotActionReloadData() {}

// --- answers and directory changes ------------------------------------------

void CFormArchive::slotConnectionGettedKvt80ArchiveChannelsInfoForExport(const QUuid &, uint,
                                                                         OXTCore::COXTDBKVT80ArchiveChannelsInfo *, bool)
{
}

void CFormArchive::slotConnectionChangedOXTObject(const QUuid &, const QUuid &, uint, uint, const QVariant &,
                                                  const QVariant &)
{
}
void CFormArchive::slotConnectionAddedBrigade(const QUuid &, const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionAddedWork(const QUuid &, const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionRemovedBrigade(const QUuid &, const QUuid &, const QUuid &, const QString &) {}
void CFormArchive::slotConnectionRemovedWork(const QUuid &, const QUuid &, const QUuid &, const QString &) {}
void CFormArchive::slotConnectionAddedField(const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionRemovedField(const QUuid &, const QUuid &, const QString &) {}
void CFormArchive::slotConnectionAddedCluster(const QUuid &, const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionRemovedCluster(const QUuid &, const QUuid &, const QString &, const QUuid &) {}
void CFormArchive::slotConnectionAddedWell(const QUuid &, const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionRemovedWell(const QUuid &, const QUuid &, const QString &, const QUuid &,
                                             const QUuid &)
{
}
void CFormArchive::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &, OXTCore::EKVT80CodeType,
                                                                         const QStringList &)
{
}
void CFormArchive::slotConnectionAddedSubdivision(const QUuid &, const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionRemovedSubdivision(const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionDeletedDevice(const QUuid &, const QUuid &) {}
void CFormArchive::slotConnectionDeletedData(const QUuid &, const QUuid &, const QDate &) {}
void CFormArchive::slotConnectionDeletedBrigadeFromTree(const QUuid &, const QString &) {}

// --- timers, charts and media ---------------------------------------------


} // namespace OXTGui
