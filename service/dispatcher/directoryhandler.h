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
    SHandlerOutcome processAddSubdivision(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void processRemoveSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processMoveSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    SHandlerOutcome processAddBrigade(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    SHandlerOutcome processRemoveBrigade(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    SHandlerOutcome processAddWork(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    SHandlerOutcome processRemoveWork(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    SHandlerOutcome processAddField(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    SHandlerOutcome processRemoveField(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    SHandlerOutcome processAddCluster(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    SHandlerOutcome processRemoveCluster(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    SHandlerOutcome processAddWell(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    SHandlerOutcome processRemoveWell(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    SHandlerOutcome processSetGeoObjectCoordinates(const OXTCore::COXTMessage *message);
    void processSetCodesIndicatingAbsence(const OXTCore::COXTMessage *message);
    // An applied edit goes on to the sessions that see where it lies.
    static SHandlerOutcome appliedIn(const SDirectoryPlace &where);
    SHandlerOutcome answerAdd(const QUuid &interactionGuid, const QString &refusal, const SDirectoryPlace &where,
                              const QString &what) const;
};

// A directory edit the sessions were told of, applied once more through the
// checks its handler made: the change journal's replay. The caller holds the
// storage's write lock. False when it changed nothing (refused, or applied
// before).
bool replayDirectoryEdit(OXTCore::COXTMessage *told);

} // namespace OXTServer
