#pragma once

namespace OXTCore {
class COXTBrigade;
class COXTCluster;
class COXTField;
class COXTGeoObjectsHolder;
class COXTObject;
class COXTStuffHolder;
class COXTSubdivision;
class COXTWell;
class COXTWork;
} // namespace OXTCore

namespace OXTServer {

// Whether an object a manager adds, with everything it holds (a
// subdivision's subdivisions, brigades and works; a field's clusters and
// wells; a cluster's wells), is new to the directory it joins: every object
// of it has a GUID of its own, met once in it and nowhere in the directory,
// and is held under that GUID. An object that is already in the tree, or
// the tree's own root, stored a second time would read back as nothing once
// the configuration or the next login answer is read. Call under the
// storage's lock; a refusal is written to the log.
bool isNewToDirectory(const OXTCore::COXTStuffHolder *holder, const OXTCore::COXTSubdivision *added);
// Whether every object of an added graph (every one came with the message)
// holds its GUID: none takes the GUID of an object the service holds
// anywhere, in the project tree, the devices, the accounts or the server
// settings, whose entry the written configuration would otherwise give to
// the added one. Any code that adds objects asks it; a refusal is logged.
bool isNewToProject(const OXTCore::COXTObject *added);
bool isNewToDirectory(const OXTCore::COXTStuffHolder *holder, const OXTCore::COXTBrigade *added);
bool isNewToDirectory(const OXTCore::COXTStuffHolder *holder, const OXTCore::COXTWork *added);
bool isNewToDirectory(const OXTCore::COXTGeoObjectsHolder *holder, const OXTCore::COXTField *added);
bool isNewToDirectory(const OXTCore::COXTGeoObjectsHolder *holder, const OXTCore::COXTCluster *added);
bool isNewToDirectory(const OXTCore::COXTGeoObjectsHolder *holder, const OXTCore::COXTWell *added);

} // namespace OXTServer
