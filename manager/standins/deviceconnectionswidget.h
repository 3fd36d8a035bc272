#pragma once

#include <QWidget>

namespace OXTGui {

// Stand-in for the devices tab's widget: an empty page with the calls the
// main window makes on it, which do nothing yet.
class CDeviceConnectionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CDeviceConnectionsWidget(QWidget *parent = nullptr);

    void loadSettings() {}
    void saveSettings() {}
    void exportStatistics() {}
    void playAlarmSound() {}
    void stopAlarmSound() {}
    void setSoundAlarmEnabled(bool on) { m_soundAlarmEnabled = on; }
    bool soundAlarmEnabled() const { return m_soundAlarmEnabled; }

private:
    bool m_soundAlarmEnabled = false;
};

} // namespace OXTGui
