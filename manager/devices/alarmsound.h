#pragma once

#include <QString>

class QSound;

namespace OXTGui {

// The devices tab's alarm: one sound, played once per call and restarted when
// it is still playing. The sound itself is made on first use, so a tab that
// never raises an alarm opens no audio output; the count of plays is what
// tests read, since a machine without an audio device stays silent.
// Where nothing can sound, no sound is made at all: every try would only
// print the sound server's failure.
class CAlarmSound
{
public:
    explicit CAlarmSound(const QString &fileName);
    ~CAlarmSound();
    CAlarmSound(const CAlarmSound &) = delete;
    CAlarmSound &operator=(const CAlarmSound &) = delete;

    QString fileName() const { return m_fileName; }
    // Stops the sound and plays it again from its beginning.
    void play();
    void stop();
    int playCount() const { return m_playCount; }
    // False where the audio system names no output device (no sound card,
    // no sound server): nothing is played there, and the alarm shows only by
    // its colour. Asked once; the answer holds for the program's run.
    static bool canSound();
    // For tests of what the program offers on a machine with a sound output:
    // canSound gives this answer instead of the audio system's; a null one
    // asks the audio system again.
    static void setCanSoundForTests(const bool *answer);

private:
    QString m_fileName;
    QSound *m_sound = nullptr;
    int m_playCount = 0;
};

} // namespace OXTGui
