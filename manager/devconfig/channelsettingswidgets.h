#pragma once

#include <QList>
#include <QWidget>

namespace OXTCore {
class COXTBaseChannelSettings;
} // namespace OXTCore

class QDoubleSpinBox;

namespace OXTGui {

// The editor of one channel's thresholds. It edits the settings object it is
// given (owned by the dialog) in place.
class CBaseChannelSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CBaseChannelSettingsWidget(QWidget *parent = nullptr);

    virtual void setChannelSettings(OXTCore::COXTBaseChannelSettings *settings);
    // The editors in tab order.
    virtual QList<QWidget *> getInputWidgets() const;

    OXTCore::COXTBaseChannelSettings *channelSettings() const { return m_settings; }

protected:
    OXTCore::COXTBaseChannelSettings *m_settings = nullptr;
};

// Low and high limit, low and high alarm of a model 14 channel. Each word
// holds the value in steps of 10^-Point in bits 4 to 31; bits 0 to 3 are the
// instrument's own and are kept.
class CKVT80Model14ChannelSettingsWidget : public CBaseChannelSettingsWidget
{
    Q_OBJECT

public:
    explicit CKVT80Model14ChannelSettingsWidget(QWidget *parent = nullptr);

    void setChannelSettings(OXTCore::COXTBaseChannelSettings *settings) override;
    QList<QWidget *> getInputWidgets() const override;

    // The value a word shows, and the word for a value (keeping the word's low bits).
    static double shownValue(qint32 word, int point);
    static qint32 storedWord(double value, int decimals, qint32 oldWord);
    // The largest value in either direction: the editor's 999999, or less
    // where the 28 bits of steps end first.
    static double valueBound(int point);

public slots:
    void slotLimitLowDoubleSpinBoxValueChanged(double value);
    void slotLimitHighDoubleSpinBoxValueChanged(double value);
    void slotAlarmLowDoubleSpinBoxValueChanged(double value);
    void slotAlarmHighDoubleSpinBoxValueChanged(double value);

private:
    QDoubleSpinBox *m_limitLow = nullptr;
    QDoubleSpinBox *m_limitHigh = nullptr;
    QDoubleSpinBox *m_alarmLow = nullptr;
    QDoubleSpinBox *m_alarmHigh = nullptr;
};

// One limit and one alarm of a model 7 channel, whole steps of 10^-Point,
// not below zero.
class CKVT80Model7ChannelSettingsWidget : public CBaseChannelSettingsWidget
{
    Q_OBJECT

public:
    explicit CKVT80Model7ChannelSettingsWidget(QWidget *parent = nullptr);

    void setChannelSettings(OXTCore::COXTBaseChannelSettings *settings) override;
    QList<QWidget *> getInputWidgets() const override;

public slots:
    void slotLimitDoubleSpinBoxValueChanged(double value);
    void slotAlarmDoubleSpinBoxValueChanged(double value);

private:
    QDoubleSpinBox *m_limit = nullptr;
    QDoubleSpinBox *m_alarm = nullptr;
};

// value / 10^-decimals to the nearest whole step, a half going upward.
qint64 stepsOf(double value, int decimals);

// Where edited thresholds break the order the editors keep (model 14: low
// alarm <= low limit < high limit <= high alarm; model 7: 0 <= limit <=
// alarm), judged only for pairs in which a value differs from the reference:
// what the instrument holds and the operator left alone is never refused.
// The index of the value to correct among the editor's getInputWidgets(),
// or -1 when the order holds.
int thresholdOrderFault(const OXTCore::COXTBaseChannelSettings *reference,
                        const OXTCore::COXTBaseChannelSettings *edited);
// The rule thresholdOrderFault found broken, for the operator.
QString thresholdOrderText(const OXTCore::COXTBaseChannelSettings *settings);

} // namespace OXTGui
