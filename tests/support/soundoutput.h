#pragma once

// Whether something can sound here, for as long as the object lives: the
// main window offers the audible alert only where a sound output is present,
// and a test machine has none.

#include "devices/alarmsound.h"

namespace OXTTest {

class CSoundOutput
{
public:
    explicit CSoundOutput(bool present) : m_present(present) { OXTGui::CAlarmSound::setCanSoundForTests(&m_present); }
    ~CSoundOutput() { OXTGui::CAlarmSound::setCanSoundForTests(nullptr); }
    CSoundOutput(const CSoundOutput &) = delete;
    CSoundOutput &operator=(const CSoundOutput &) = delete;

private:
    bool m_present;
};

} // namespace OXTTest
