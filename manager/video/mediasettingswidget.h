/*
 * Offers a form whose values pass both ways: the setters move the controls, and the controls'
 * changes come out as signals. The panel keeps no copy of the values; they live in the controls.
 */
#pragma once

#include <QWidget>

class QComboBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;

namespace OXTGui {

class CClikingSlider;

// The player's small settings panel: the playback speed and the four picture
// sliders (brightness, contrast, hue, saturation, each -100..100).
class CMediaSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CMediaSettingsWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CMediaSettingsWidget() override;

    // 0.5, 1, 1.5 and 2 pick their choice; any other speed picks "Usual".
    void setSpeed(double speed);
    // Goes through the slider, so a new value is also reported by the matching signal, just like a
    // user's change, while repeating the current value stays silent.
    void setBrightness(int value);
    void setContrast(int value);
    void setHue(int value);
    void setSaturation(int value);

    QComboBox *speedComboBox() const { return m_comboBoxSpeed; }
    CClikingSlider *brightnessSlider() const { return m_brightness; }
    CClikingSlider *contrastSlider() const { return m_contrast; }
    CClikingSlider *hueSlider() const { return m_hue; }
    CClikingSlider *saturationSlider() const { return m_saturation; }

signals:
    void signalSpeedChanged(double speed);
    void signalBrightnessChanged(int brightness);
    void signalContrastChanged(int contrast);
    void signalHueChanged(int hue);
    void signalSaturationChanged(int saturation);

public slots:
    void slotComboBoxSpeedCurrentIndexChanged(int index);

private:
    // Creates the controls the pointers below refer to; it must run before the setters or the
    // speed slot, which use them without a null check.
    void setupForm();
    QLabel *addLabel(const char *name, const char *text);
    QVBoxLayout *addPictureRow(const char *labelName, const char *text, const char *widgetName, const char *layoutName);
    CClikingSlider *addSlider(QVBoxLayout *layout);

    QFormLayout *m_formLayout = nullptr;
    QComboBox *m_comboBoxSpeed = nullptr;
    CClikingSlider *m_brightness = nullptr;
    CClikingSlider *m_contrast = nullptr;
    CClikingSlider *m_hue = nullptr;
    CClikingSlider *m_saturation = nullptr;
};

} // namespace OXTGui
