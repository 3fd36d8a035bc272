/*
 * Keeps one program-wide pointer, null until setInstance; a later call simply replaces it.
 */
#include "frontsystems.h"

namespace OXTClient {

IFrontSystems *IFrontSystems::s_instance = nullptr;

IFrontSystems *IFrontSystems::instance()
{
    return s_instance;
}

void IFrontSystems::setInstance(IFrontSystems *frontSystems)
{
    s_instance = frontSystems;
}

} // namespace OXTClient
