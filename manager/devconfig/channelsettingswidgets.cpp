#include "channelsettingswidgets.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <cmath>

#include "model/channelsettings.h"

using namespace OXTCore;

namespace OXTGui {

namespace {

const char *const Model14Form = "WidgetKVT80Model14ChannelSettings";
const char *const Model7Form = "WidgetKVT80Model7ChannelSettings";
// The editor's own limit either side of zero.
constexpr double kEditorBound = 999999;
// The steps a model 14 word holds: 28 signed bits.
constexpr qint64 kMaxModel14Steps = (qint64(1) << 27) - 1;
constexpr int kModel7MaxSteps = 9999;

double stepOf(int point)
{
    return std::pow(10.0, -point);
}

QDoubleSpinBox *spinBox(QWidget *parent, const char *name)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // A value counts once it is entered: the digits typed on the way (the
    // "4" of "40") would otherwise pull the neighbouring bounds and clamp
    // the neighbours' values.
    box->setKeyboardTracking(false);
    return box;
}

QLabel *label(QWidget *parent, const char *context, const char *name, const char *text)
{
    auto *result = new QLabel(QCoreApplication::translate(context, text), parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

void setScale(QDoubleSpinBox *box, int point)
{
    box->setDecimals(qMax(0, point));
    box->setSingleStep(stepOf(point));
}

} // namespace

qint64 stepsOf(double value, int decimals)
{
    return qint64(std::floor(value * std::pow(10.0, decimals) + 0.5));
}

// ------------------------------------------------------------ base

CBaseChannelSettingsWidget::CBaseChannelSettingsWidget(QWidget *parent)
    : QWidget(parent)
{
}

void CBaseChannelSettingsWidget::setChannelSettings(COXTBaseChannelSettings *settings)
{
    m_settings = settings;
}

QList<QWidget *> CBaseChannelSettingsWidget::getInputWidgets() const
{
    return {};
}

// ------------------------------------------------------------ model 14

CKVT80Model14ChannelSettingsWidget::CKVT80Model14ChannelSettingsWidget(QWidget *parent)
    : CBaseChannelSettingsWidget(parent)
{
    setObjectName(QLatin1String(Model14Form));
    resize(288, 46);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_limitLow = spinBox(this, "doubleSpinBoxLowLimit");
    m_limitHigh = spinBox(this, "doubleSpinBoxHighLimit");
    m_alarmLow = spinBox(this, "doubleSpinBoxLowAlarm");
    m_alarmHigh = spinBox(this, "doubleSpinBoxHighAlarm");
    grid->addWidget(label(this, Model14Form, "labelLowLimitValue", "Low limit value:"), 0, 0);
    grid->addWidget(m_limitLow, 0, 1);
    grid->addWidget(label(this, Model14Form, "labelHighLabelValue", "High limit value:"), 0, 2);
    grid->addWidget(m_limitHigh, 0, 3);
    grid->addWidget(label(this, Model14Form, "labelLowAlarmValue", "Low alarm value:"), 1, 0);
    grid->addWidget(m_alarmLow, 1, 1);
    grid->addWidget(label(this, Model14Form, "labelHighAlarmValue", "High alarm value:"), 1, 2);
    grid->addWidget(m_alarmHigh, 1, 3);
    setTabOrder(m_limitLow, m_limitHigh);
    setTabOrder(m_limitHigh, m_alarmLow);
    setTabOrder(m_alarmLow, m_alarmHigh);
    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(m_limitLow, changed, this, &CKVT80Model14ChannelSettingsWidget::slotLimitLowDoubleSpinBoxValueChanged);
    connect(m_limitHigh, changed, this, &CKVT80Model14ChannelSettingsWidget::slotLimitHighDoubleSpinBoxValueChanged);
    connect(m_alarmLow, changed, this, &CKVT80Model14ChannelSettingsWidget::slotAlarmLowDoubleSpinBoxValueChanged);
    connect(m_alarmHigh, changed, this, &CKVT80Model14ChannelSettingsWidget::slotAlarmHighDoubleSpinBoxValueChanged);
}

double CKVT80Model14ChannelSettingsWidget::shownValue(qint32 word, int point)
{
    return double(word >> 4) * stepOf(point);
}

qint32 CKVT80Model14ChannelSettingsWidget::storedWord(double value, int decimals, qint32 oldWord)
{
    const qint64 steps = qBound(-kMaxModel14Steps, stepsOf(value, decimals), kMaxModel14Steps);
    return qint32((quint32(qint32(steps)) << 4) | (quint32(oldWord) & 0xFu));
}

double CKVT80Model14ChannelSettingsWidget::valueBound(int point)
{
    return qMin(kEditorBound, double(kMaxModel14Steps) * stepOf(point));
}

void CKVT80Model14ChannelSettingsWidget::setChannelSettings(COXTBaseChannelSettings *settings)
{
    CBaseChannelSettingsWidget::setChannelSettings(settings);
    const auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(settings);
    if (!model14)
        return;
    const int point = model14->point();
    const double step = stepOf(point);
    const double bound = valueBound(point);
    const double limitLow = shownValue(model14->limitLow(), point);
    const double limitHigh = shownValue(model14->limitHigh(), point);
    const double alarmLow = shownValue(model14->alarmLow(), point);
    const double alarmHigh = shownValue(model14->alarmHigh(), point);
    // Loading is not editing: thresholds the editor's rules would clamp
    // stay as stored until the operator changes them.
    const QSignalBlocker b1(m_limitLow), b2(m_limitHigh), b3(m_alarmLow), b4(m_alarmHigh);
    for (QDoubleSpinBox *box : {m_limitLow, m_limitHigh, m_alarmLow, m_alarmHigh})
        setScale(box, point);
    m_alarmHigh->setMaximum(bound);
    m_alarmHigh->setMinimum(limitHigh);
    m_alarmHigh->setValue(alarmHigh);
    m_limitHigh->setMaximum(alarmHigh);
    m_limitHigh->setMinimum(limitLow + step);
    m_limitHigh->setValue(limitHigh);
    m_limitLow->setMaximum(limitHigh - step);
    m_limitLow->setMinimum(alarmLow);
    m_limitLow->setValue(limitLow);
    m_alarmLow->setMaximum(limitLow);
    m_alarmLow->setMinimum(-bound);
    m_alarmLow->setValue(alarmLow);
}

QList<QWidget *> CKVT80Model14ChannelSettingsWidget::getInputWidgets() const
{
    return {m_limitLow, m_limitHigh, m_alarmLow, m_alarmHigh};
}

void CKVT80Model14ChannelSettingsWidget::slotLimitLowDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setLimitLow(storedWord(value, model14->point(), model14->limitLow()));
    m_alarmLow->setMaximum(value);
    m_limitHigh->setMinimum(value + stepOf(model14->point()));
}

void CKVT80Model14ChannelSettingsWidget::slotLimitHighDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setLimitHigh(storedWord(value, model14->point(), model14->limitHigh()));
    m_limitLow->setMaximum(value - stepOf(model14->point()));
    m_alarmHigh->setMinimum(value);
}

void CKVT80Model14ChannelSettingsWidget::slotAlarmLowDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setAlarmLow(storedWord(value, model14->point(), model14->alarmLow()));
    m_limitLow->setMinimum(value);
}

void CKVT80Model14ChannelSettingsWidget::slotAlarmHighDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setAlarmHigh(storedWord(value, model14->point(), model14->alarmHigh()));
    m_limitHigh->setMaximum(value);
}

// ------------------------------------------------------------ model 7

CKVT80Model7ChannelSettingsWidget::CKVT80Model7ChannelSettingsWidget(QWidget *parent)
    : CBaseChannelSettingsWidget(parent)
{
    setObjectName(QLatin1String(Model7Form));
    resize(132, 46);
    auto *form = new QFormLayout(this);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setContentsMargins(0, 0, 0, 0);
    m_limit = spinBox(this, "doubleSpinBoxLimitValue");
    m_alarm = spinBox(this, "doubleSpinBoxAlarmValue");
    form->addRow(label(this, Model7Form, "labelLimitValue", "Limit value:"), m_limit);
    form->addRow(label(this, Model7Form, "labelAlarmValue", "Alarm value:"), m_alarm);
    setTabOrder(m_limit, m_alarm);
    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(m_limit, changed, this, &CKVT80Model7ChannelSettingsWidget::slotLimitDoubleSpinBoxValueChanged);
    connect(m_alarm, changed, this, &CKVT80Model7ChannelSettingsWidget::slotAlarmDoubleSpinBoxValueChanged);
}

void CKVT80Model7ChannelSettingsWidget::setChannelSettings(COXTBaseChannelSettings *settings)
{
    CBaseChannelSettingsWidget::setChannelSettings(settings);
    const auto *model7 = objectCast<COXTKVT80Model7ChannelSettings>(settings);
    if (!model7)
        return;
    const int point = model7->point();
    const double step = stepOf(point);
    const QSignalBlocker b1(m_limit), b2(m_alarm);
    setScale(m_alarm, point);
    m_alarm->setMaximum(kModel7MaxSteps * step);
    m_alarm->setValue(model7->alarm() * step);
    setScale(m_limit, point);
    m_limit->setMaximum(m_alarm->value());
    m_limit->setValue(model7->limit() * step);
}

QList<QWidget *> CKVT80Model7ChannelSettingsWidget::getInputWidgets() const
{
    return {m_limit, m_alarm};
}

void CKVT80Model7ChannelSettingsWidget::slotLimitDoubleSpinBoxValueChanged(double value)
{
    auto *model7 = objectCast<COXTKVT80Model7ChannelSettings>(m_settings);
    if (model7)
        model7->setLimit(int(stepsOf(value, model7->point())));
}

void CKVT80Model7ChannelSettingsWidget::slotAlarmDoubleSpinBoxValueChanged(double value)
{
    auto *model7 = objectCast<COXTKVT80Model7ChannelSettings>(m_settings);
    if (!model7)
        return;
    model7->setAlarm(int(stepsOf(value, model7->point())));
    m_limit->setMaximum(value);
}

} // namespace OXTGui
