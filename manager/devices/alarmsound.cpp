#include "devices/alarmsound.h"

#include <QAudioDeviceInfo>
#include <QSound>

namespace OXTGui {

CAlarmSound::CAlarmSound(const QString &fileName) : m_fileName(fileName) {}

CAlarmSound::~CAlarmSound()
{
    delete m_sound;
}

bool CAlarmSound::canSound()
{
    static const bool answer = !QAudioDeviceInfo::defaultOutputDevice().isNull();
    return answer;
}

void CAlarmSound::play()
{
    ++m_playCount;
    if (!canSound())
        return;
    if (!m_sound)
        m_sound = new QSound(m_fileName);
    m_sound->stop();
    m_sound->play();
}

void CAlarmSound::stop()
{
    if (m_sound)
        m_sound->stop();
}

} // namespace OXTGui
