#pragma once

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
    void processAddSubdivision(OXTCore::COXTMessage *message);
    void processRemoveSubdivision(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processMoveSubdivision(const OXTCore::COXTMessage *message);
    void processAddBrigade(OXTCore::COXTMessage *message);
    void processRemoveBrigade(const OXTCore::COXTMessage *message);
    void processAddWork(OXTCore::COXTMessage *message);
    void processRemoveWork(const OXTCore::COXTMessage *message);
    void processAddField(OXTCore::COXTMessage *message);
    void processRemoveField(const OXTCore::COXTMessage *message);
    void processAddCluster(OXTCore::COXTMessage *message);
    void processRemoveCluster(const OXTCore::COXTMessage *message);
    void processAddWell(OXTCore::COXTMessage *message);
    void processRemoveWell(const OXTCore::COXTMessage *message);
    void processSetGeoObjectCoordinates(const OXTCore::COXTMessage *message);
    void processSetCodesIndicatingAbsence(const OXTCore::COXTMessage *message);
};

} // namespace OXTServer
