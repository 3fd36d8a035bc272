/*
 * Subscribes an archive view to the connection holder's signals in one call, covering connection
 * state, renames, added and removed objects, and deletions. It is a template, so the views need no
 * common base class: the slots are found by name, and a missing slot or one with unsuitable
 * arguments stops the build where the template is used.
 */
#pragma once

// The service's change notifications the archive views follow, connected
// from the connection holder to the view's slots of the same names: the
// archive window and the archive tab have them all.

#include <QObject>

#include "connectionholder.h"

namespace OXTGui {

// View must be a complete QObject class whose slots can be reached from here. Call this once for a
// view: the connections are not made with Qt::UniqueConnection, so a second call would run each
// slot twice per signal.
template <class View>
void connectArchiveNotices(View *view)
{
    using H = OXTClient::CClientConnectionHolder;
    H *holder = H::instance();
    // Qt drops these connections when the view is destroyed, so the view needs no disconnecting of
    // its own. A connection added to this list requires the slot in each class the template is
    // used with.
    QObject::connect(holder, &H::signalConnectionSystemDeinitialized, view, &View::slotConnectionSystemDeinitialized);
    QObject::connect(holder, &H::signalConnectionSystemInitialized, view, &View::slotConnectionSystemInitialized);
    QObject::connect(holder, &H::signalConnectionChangedName, view, &View::slotConnectionChangedName);
    QObject::connect(holder, &H::signalConnectionChangedOXTObject, view, &View::slotConnectionChangedOXTObject);
    QObject::connect(holder, &H::signalConnectionAddedBrigade, view, &View::slotConnectionAddedBrigade);
    QObject::connect(holder, &H::signalConnectionAddedWork, view, &View::slotConnectionAddedWork);
    QObject::connect(holder, &H::signalConnectionRemovedBrigade, view, &View::slotConnectionRemovedBrigade);
    QObject::connect(holder, &H::signalConnectionRemovedWork, view, &View::slotConnectionRemovedWork);
    QObject::connect(holder, &H::signalConnectionAddedField, view, &View::slotConnectionAddedField);
    QObject::connect(holder, &H::signalConnectionRemovedField, view, &View::slotConnectionRemovedField);
    QObject::connect(holder, &H::signalConnectionAddedCluster, view, &View::slotConnectionAddedCluster);
    QObject::connect(holder, &H::signalConnectionRemovedCluster, view, &View::slotConnectionRemovedCluster);
    QObject::connect(holder, &H::signalConnectionAddedWell, view, &View::slotConnectionAddedWell);
    QObject::connect(holder, &H::signalConnectionRemovedWell, view, &View::slotConnectionRemovedWell);
    QObject::connect(holder, &H::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, view,
                     &View::slotConnectionSettedCodesIndicatingAbsenceOfGeoObject);
    QObject::connect(holder, &H::signalConnectionAddedSubdivision, view, &View::slotConnectionAddedSubdivision);
    QObject::connect(holder, &H::signalConnectionRemovedSubdivision, view, &View::slotConnectionRemovedSubdivision);
    QObject::connect(holder, &H::signalConnectionDeletedDevice, view, &View::slotConnectionDeletedDevice);
    QObject::connect(holder, &H::signalConnectionDeletedData, view, &View::slotConnectionDeletedData);
    QObject::connect(holder, &H::signalConnectionDeletedBrigadeFromTree, view,
                     &View::slotConnectionDeletedBrigadeFromTree);
}

} // namespace OXTGui
