#include "graphicssingleton.h"

namespace OXTGui {

using OXTGui::COXTGraphicsSingletonCore;

namespace {
CGraphicsSingleton *s_instance = nullptr;
}

CGraphicsSingleton *CGraphicsSingleton::instance()
{
    if (!s_instance)
        s_instance = new CGraphicsSingleton;
    return s_instance;
}

void CGraphicsSingleton::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

CGraphicsSingleton::CGraphicsSingleton()
    : m_core(COXTGraphicsSingletonCore::createDefault())
{
}

CGraphicsSingleton::~CGraphicsSingleton()
{
    delete m_core;
}

void CGraphicsSingleton::load()
{
    COXTGraphicsSingletonCore *stored = COXTGraphicsSingletonCore::readStateFile();
    delete m_core;
    m_core = stored;
}

bool CGraphicsSingleton::save() const
{
    return COXTGraphicsSingletonCore::writeStateFile(m_core);
}

} // namespace OXTGui
