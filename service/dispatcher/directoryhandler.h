#pragma once

#include "dispatcher/directoryscope.h"
#include "dispatcher/dispatcherhandler.h"

namespace OXTServer {

// The directories: subdivisions (added, removed, moved), brigades, works,
// fields, clusters and wells, geo objects' coordinates, and the codes that
// indicate the absence of a field, cluster or well (codes 15 to 27, 33, 53).
class CDirectoryHandler : public CDispatcherHandler
{
public:
    using CDispatcherHandler::CDispatcherHandler;

    THandler handlerFor(int code) override;

private:
    void processAddSubdivision(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processMoveSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddBrigade(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveBrigade(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddWork(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveWork(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddField(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveField(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddCluster(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveCluster(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processAddWell(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveWell(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processSetGeoObjectCoordinates(const OXTCore::COXTMessage *message);
    void processSetCodesIndicatingAbsence(const OXTCore::COXTMessage *message);
    // An applied edit goes on to the sessions that see where it lies.
    void markAppliedIn(const SDirectoryPlace &where) const;
    void answerAdd(const QUuid &interactionGuid, const QString &refusal, const SDirectoryPlace &where,
                   const QString &what) const;
};

} // namespace OXTServer
