// The manager's FrontSystems files as found on disk: read, synchronised
// with a project, written, and read back to the same document.

#include <QFile>
#include <QScopedPointer>

#include "fuzzsupport.h"
#include "model/jsongraph.h"
#include "model/system.h"
#include "state/frontsystem.h"
#include "state/frontsystemsregistry.h"

using namespace OXTCore;
using namespace OXTGui;

namespace {

const QUuid kSystemGuid(QStringLiteral("{3f2b8d1e-6a4c-4e59-9b7d-2c1e0f5a8b34}"));
COXTSystem *s_system = nullptr;

} // namespace

void fuzzInitialize()
{
    s_system = COXTSystem::createDefault();
}

void fuzzOne(const QByteArray &input)
{
    const QString path = CFrontSystemsRegistry::frontSystemFilePath(kSystemGuid);
    if (!OXTFuzz::writeFile(path, input))
        return;
    QScopedPointer<COXTFrontSystem> frontSystem(CFrontSystemsRegistry::readFrontSystemFile(kSystemGuid));
    if (!frontSystem)
        OXTFuzz::fail("no front system, not even a fresh one", input);
    frontSystem->synchronizeDevices(s_system);
    if (!CFrontSystemsRegistry::writeFrontSystemFile(frontSystem.data()))
        return;
    const QUuid written = frontSystem->oxtSystemGuid();
    const QByteArray first = OXTFuzz::readFile(CFrontSystemsRegistry::frontSystemFilePath(written));
    QScopedPointer<COXTFrontSystem> back(CFrontSystemsRegistry::readFrontSystemFile(written));
    // The file is the compact document of what it keeps; the tree read
    // back holds exactly that.
    if (objectToJson(back.data()) != first)
        OXTFuzz::fail("written front system changed on the way back", input);
    QFile::remove(CFrontSystemsRegistry::frontSystemFilePath(written));
}

QList<QByteArray> fuzzSeeds()
{
    QScopedPointer<COXTSystem> system(COXTSystem::createDefault());
    QScopedPointer<COXTFrontSystem> frontSystem(COXTFrontSystem::create(kSystemGuid));
    frontSystem->synchronizeDevices(system.data());
    const QByteArray document = objectToJsonIndented(frontSystem.data());
    return {document, QByteArray("\xEF\xBB\xBF") + objectToJson(frontSystem.data()), QByteArray("[]")};
}
