#include "frontsystemsregistry.h"

#include <QDir>
#include <QFile>

#include "frontsystem.h"
#include "jsonfile.h"
#include "model/jsongraph.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/savefile.h"

namespace OXTGui {

using namespace OXTCore;

CFrontSystemsRegistry *CFrontSystemsRegistry::s_instance = nullptr;

CFrontSystemsRegistry *CFrontSystemsRegistry::instance()
{
    if (!s_instance)
        s_instance = new CFrontSystemsRegistry;
    return s_instance;
}

void CFrontSystemsRegistry::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

CFrontSystemsRegistry::~CFrontSystemsRegistry()
{
    qDeleteAll(m_frontSystems);
}

COXTFrontSystem *CFrontSystemsRegistry::frontSystem(const QUuid &interactionGuid) const
{
    return m_frontSystems.value(interactionGuid, nullptr);
}

void CFrontSystemsRegistry::insertFrontSystem(const QUuid &interactionGuid, COXTFrontSystem *frontSystem)
{
    COXTFrontSystem *previous = m_frontSystems.value(interactionGuid, nullptr);
    if (previous != frontSystem)
        delete previous;
    m_frontSystems.insert(interactionGuid, frontSystem);
}

COXTFrontSystem *CFrontSystemsRegistry::takeFrontSystem(const QUuid &interactionGuid)
{
    return m_frontSystems.take(interactionGuid);
}

void CFrontSystemsRegistry::removeFrontSystem(const QUuid &interactionGuid)
{
    delete m_frontSystems.take(interactionGuid);
}

COXTFrontSystem *CFrontSystemsRegistry::loadFrontSystem(const QUuid &interactionGuid, const COXTSystem *system)
{
    if (!system)
        return nullptr;
    COXTFrontSystem *frontSystem = readFrontSystemFile(system->objectGuid());
    frontSystem->synchronizeDevices(system);
    insertFrontSystem(interactionGuid, frontSystem);
    return frontSystem;
}

bool CFrontSystemsRegistry::saveFrontSystem(const QUuid &interactionGuid, bool drop)
{
    const COXTFrontSystem *frontSystem = this->frontSystem(interactionGuid);
    if (!frontSystem)
        return false;
    const bool written = writeFrontSystemFile(frontSystem);
    if (drop)
        removeFrontSystem(interactionGuid);
    return written;
}

QString CFrontSystemsRegistry::frontSystemsFolder()
{
    return OXTPlatform::managerFolder(QStringLiteral("FrontSystems"));
}

QString CFrontSystemsRegistry::frontSystemFilePath(const QUuid &systemGuid)
{
    // Always the braced GUID text: a name of 38 characters, never a path.
    return QDir(frontSystemsFolder()).filePath(systemGuid.toString(QUuid::WithBraces));
}

COXTFrontSystem *CFrontSystemsRegistry::readFrontSystemFile(const QUuid &systemGuid)
{
    if (COXTFrontSystem *stored = readStoredFrontSystem(frontSystemFilePath(systemGuid)))
        return stored;
    return COXTFrontSystem::create(systemGuid);
}

COXTFrontSystem *CFrontSystemsRegistry::readStoredFrontSystem(const QString &path)
{
    QByteArray bytes;
    if (!readJsonFileBytes(path, bytes))
        return nullptr;
    return objectFromJsonAs<COXTFrontSystem>(bytes, ReadCallAfterDeserialize);
}

bool CFrontSystemsRegistry::writeFrontSystemFile(const COXTFrontSystem *frontSystem)
{
    if (!frontSystem || !QDir().mkpath(frontSystemsFolder()))
        return false;
    // Written aside and renamed into place, so a crash never leaves half a file.
    const QByteArray document = objectToJsonIndented(frontSystem);
    return !document.isEmpty()
           && OXTPlatform::writeFileAtomically(frontSystemFilePath(frontSystem->oxtSystemGuid()), document);
}

} // namespace OXTGui
