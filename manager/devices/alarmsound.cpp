/*
 * Plays one sound file through a QSound that the first audible play creates and later calls reuse.
 */
#include "devices/alarmsound.h"

#include <QAudioDeviceInfo>
#include <QSound>

namespace OXTGui {

CAlarmSound::CAlarmSound(const QString &fileName) : m_fileName(fileName) {}

CAlarmSound::~CAlarmSound()
{
    delete m_sound;
}

namespace {

// -1 asks the audio system, 0 answers no and 1 yes.
int g_answerForTests = -1;

} // namespace

bool CAlarmSound::canSound()
{
    if (g_answerForTests >= 0)
        return g_answerForTests == 1;
    // Reached only without a test answer, so such an answer is never cached here.
    static const bool answer = !QAudioDeviceInfo::defaultOutputDevice().isNull();
    return answer;
}

void CAlarmSound::setCanSoundForTests(const bool *answer)
{
    g_answerForTests = answer ? int(*answer) : -1;
}

void CAlarmSound::play()
{
    // Counted before the check, so silent calls count too.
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
