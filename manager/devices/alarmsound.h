#pragma once

#include <QString>

class QSound;

namespace OXTGui {

// The devices tab's alarm: one sound, played once per call and restarted when
// it is still playing. The sound itself is made on first use, so a tab that
// never raises an alarm opens no audio output; the count of plays is what
// tests read, since a machine without an audio device stays silent.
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

private:
    QString m_fileName;
    QSound *m_sound = nullptr;
    int m_playCount = 0;
};

} // namespace OXTGui
