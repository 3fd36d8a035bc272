#pragma once

#include "shell/mapviewstate.h"

namespace OXTGui {

// The least of the map view's process-wide state that the main window needs:
// the map state, loaded from and saved to its file (ManagerSettings/
// GraphicsWidget). The map view itself replaces this class.
class CGraphicsSingleton
{
public:
    // Created on first use with a default state (GUI thread, no lock).
    static CGraphicsSingleton *instance();
    static void destroyInstance();

    // Replaces the state with the stored one (the default when there is none).
    void load();
    // False when nothing was written.
    bool save() const;
    OXTGui::COXTGraphicsSingletonCore *core() const { return m_core; }

private:
    CGraphicsSingleton();
    ~CGraphicsSingleton();

    OXTGui::COXTGraphicsSingletonCore *m_core = nullptr;
};

} // namespace OXTGui
