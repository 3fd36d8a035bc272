/*
 * Shows the thresholds of one channel in spin boxes and writes every edit straight back into the
 * settings object it was given. setChannelSettings() loads the boxes with their signals blocked;
 * after that each valueChanged slot turns the number into whole steps and stores it. The slots
 * judge one value at a time and let thresholds cross. The order between them is judged separately
 * by thresholdOrderFault(), which compares an edited settings object with a reference and answers
 * with an index into getInputWidgets().
 */
#include "channelsettingswidgets.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVector>

#include <cmath>

#include "model/channelsettings.h"

using namespace OXTCore;

namespace OXTGui {

namespace {

// Each name serves as the form's object name and as the translation context of its labels, so
// changing the string loses the translated texts.
const char *const Model14Form = "WidgetKVT80Model14ChannelSettings";
const char *const Model7Form = "WidgetKVT80Model7ChannelSettings";
// The editor's own limit either side of zero.
constexpr double kEditorBound = 999999;
// The steps a model 14 word holds: 28 signed bits.
constexpr qint64 kMaxModel14Steps = (qint64(1) << 27) - 1;
// Counted in steps, so the range shown depends on the point: 9999 at point 0, 999.9 at point 1.
constexpr int kModel7MaxSteps = 9999;

// Point 2 gives 0.01 and point 0 gives 1. A negative point gives steps above one, such as 10 for
// -1.
double stepOf(int point)
{
    return std::pow(10.0, -point);
}

// The parent owns the box. Until showExactly() runs, the box has Qt's default range and two
// decimals, so it is not ready to hold a threshold yet.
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

// A box cannot have fewer than zero decimals, so a negative point shows whole numbers and keeps
// its coarse step.
void setScale(QDoubleSpinBox *box, int point)
{
    box->setDecimals(qMax(0, point));
    box->setSingleStep(stepOf(point));
}

// The editor's range, widened to take in a stored value beyond it, so that
// the box shows what the instrument holds rather than its nearer end.
void showExactly(QDoubleSpinBox *box, int point, double value, double minimum, double maximum)
{
    // The decimals go first because the box rounds its range and value to the decimals in force:
    // with the default two, 0.125 could not be shown.
    setScale(box, point);
    // With bounds of 999999 either side, a stored 1200000 raises the maximum to 1200000, while a
    // stored 50 leaves the range as it is.
    box->setRange(qMin(minimum, value), qMax(maximum, value));
    box->setValue(value);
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

// Keeps the bare pointer without taking ownership, so the settings must outlive their use by the
// slots.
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
    // Limits fill the upper row and alarms the lower one. The tab order set below runs row by row,
    // the same order as getInputWidgets().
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
    // QOverload picks the numeric form of the signal, as some Qt releases also have one that
    // carries text.
    const auto changed = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(m_limitLow, changed, this, &CKVT80Model14ChannelSettingsWidget::slotLimitLowDoubleSpinBoxValueChanged);
    connect(m_limitHigh, changed, this, &CKVT80Model14ChannelSettingsWidget::slotLimitHighDoubleSpinBoxValueChanged);
    connect(m_alarmLow, changed, this, &CKVT80Model14ChannelSettingsWidget::slotAlarmLowDoubleSpinBoxValueChanged);
    connect(m_alarmHigh, changed, this, &CKVT80Model14ChannelSettingsWidget::slotAlarmHighDoubleSpinBoxValueChanged);
}

// The shift drops the four low bits and keeps the sign. Word 4003 is 250 * 16 + 3, so at point 1
// it shows 25.0.
double CKVT80Model14ChannelSettingsWidget::shownValue(qint32 word, int point)
{
    return double(word >> 4) * stepOf(point);
}

// Reverses shownValue(): 25.0 at one decimal is 250 steps, and with an old word ending in 3 the
// result is 250 * 16 + 3 = 4003.
qint32 CKVT80Model14ChannelSettingsWidget::storedWord(double value, int decimals, qint32 oldWord)
{
    // The clamp to 134217727 steps either way comes before the narrowing to 32 bits; a larger
    // count would lose its top bits in the shift and could change sign. The shift itself is done
    // unsigned because the steps may be negative.
    const qint64 steps = qBound(-kMaxModel14Steps, stepsOf(value, decimals), kMaxModel14Steps);
    return qint32((quint32(qint32(steps)) << 4) | (quint32(oldWord) & 0xFu));
}

// At point 3 the word ends first, at 134217.727. At point 2 it would reach 1342177.27, so the
// editor's own limit applies.
double CKVT80Model14ChannelSettingsWidget::valueBound(int point)
{
    return qMin(kEditorBound, double(kMaxModel14Steps) * stepOf(point));
}

void CKVT80Model14ChannelSettingsWidget::setChannelSettings(COXTBaseChannelSettings *settings)
{
    // The pointer is stored before the type is checked. With settings of another type the boxes
    // keep their old contents and the slots below drop edits.
    CBaseChannelSettingsWidget::setChannelSettings(settings);
    const auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(settings);
    if (!model14)
        return;
    const int point = model14->point();
    const double bound = valueBound(point);
    // Shown as the instrument holds them, in whatever order: the order is
    // checked when OK is pressed, for what the operator changed.
    const QSignalBlocker b1(m_limitLow), b2(m_limitHigh), b3(m_alarmLow), b4(m_alarmHigh);
    // The words are read before any box is touched. Without the blockers above, the passing values
    // from setRange() and setValue() would run the slots and be written into the very settings
    // being shown.
    const QList<QPair<QDoubleSpinBox *, qint32>> boxes{{m_limitLow, model14->limitLow()},
                                                       {m_limitHigh, model14->limitHigh()},
                                                       {m_alarmLow, model14->alarmLow()},
                                                       {m_alarmHigh, model14->alarmHigh()}};
    for (const auto &box : boxes)
        showExactly(box.first, point, shownValue(box.second, point), -bound, bound);
}

// thresholdOrderFault() returns positions in this list, so the two orders must change together.
QList<QWidget *> CKVT80Model14ChannelSettingsWidget::getInputWidgets() const
{
    return {m_limitLow, m_limitHigh, m_alarmLow, m_alarmHigh};
}

// The old word is read from the settings at the moment of the edit, so its four low bits pass
// unchanged into the new one.
void CKVT80Model14ChannelSettingsWidget::slotLimitLowDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setLimitLow(storedWord(value, model14->point(), model14->limitLow()));
}

// Writes the high limit alone. A value below the low limit is accepted here and left to the order
// check.
void CKVT80Model14ChannelSettingsWidget::slotLimitHighDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setLimitHigh(storedWord(value, model14->point(), model14->limitHigh()));
}

void CKVT80Model14ChannelSettingsWidget::slotAlarmLowDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setAlarmLow(storedWord(value, model14->point(), model14->alarmLow()));
}

void CKVT80Model14ChannelSettingsWidget::slotAlarmHighDoubleSpinBoxValueChanged(double value)
{
    auto *model14 = objectCast<COXTKVT80Model14ChannelSettings>(m_settings);
    if (!model14)
        return;
    model14->setAlarmHigh(storedWord(value, model14->point(), model14->alarmHigh()));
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
    // Limit first, then alarm: indexes 0 and 1 in the answers of thresholdOrderFault().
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
    // At point 1 a stored alarm of 455 shows as 45.5 in a range of 0 to 999.9. A stored -5 would
    // lower the minimum to -0.5 so that it can be seen.
    const int point = model7->point();
    const double step = stepOf(point);
    const QSignalBlocker b1(m_limit), b2(m_alarm);
    showExactly(m_alarm, point, model7->alarm() * step, 0, kModel7MaxSteps * step);
    showExactly(m_limit, point, model7->limit() * step, 0, kModel7MaxSteps * step);
}

QList<QWidget *> CKVT80Model7ChannelSettingsWidget::getInputWidgets() const
{
    return {m_limit, m_alarm};
}

// No clamp is needed before the cast to int: the box range ends at 9999 steps or at the value that
// was already stored as steps.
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
}

// ------------------------------------------------------------ order on OK

namespace {

// The two indexes point into the step and change lists given to firstFault(). A gap of 0 allows
// equal values, a gap of 1 demands at least one step between them.
struct SOrderRule
{
    int lower;
    int upper;
    qint64 gap; // steps the upper value must be above the lower one
};

// The rules are tried in the order given and the first broken one decides. The index returned
// belongs to a changed value, the lower one if both were changed.
int firstFault(const QVector<qint64> &steps, const QVector<bool> &changed, const QList<SOrderRule> &rules)
{
    for (const SOrderRule &rule : rules) {
        if (!changed.at(rule.lower) && !changed.at(rule.upper))
            continue;
        // With gap 1, two limits of 250 steps fail because 251 > 250; limits of 250 and 251 pass.
        if (steps.at(rule.lower) + rule.gap > steps.at(rule.upper))
            return changed.at(rule.lower) ? rule.lower : rule.upper;
    }
    return -1;
}

} // namespace

int thresholdOrderFault(const COXTBaseChannelSettings *reference, const COXTBaseChannelSettings *edited)
{
    if (const auto *after = objectCast<COXTKVT80Model14ChannelSettings>(edited)) {
        const auto *before = objectCast<COXTKVT80Model14ChannelSettings>(reference);
        // A reference of another type gives nothing to compare with, so no fault is reported.
        if (!before)
            return -1;
        // In the editor's order: low limit, high limit, low alarm, high alarm.
        const QVector<qint32> was{before->limitLow(), before->limitHigh(), before->alarmLow(), before->alarmHigh()};
        const QVector<qint32> is{after->limitLow(), after->limitHigh(), after->alarmLow(), after->alarmHigh()};
        QVector<qint64> steps;
        QVector<bool> changed;
        for (int i = 0; i < is.size(); ++i) {
            // The order is compared in whole steps, free of decimal rounding and of the four low
            // bits. The change test takes the whole word, which is enough because storedWord()
            // keeps those bits.
            steps.append(is.at(i) >> 4);
            changed.append(is.at(i) != was.at(i));
        }
        // Read as low alarm <= low limit, low limit < high limit, high limit <= high alarm. If the
        // low limit is raised to 300 steps under a high limit of 250, the second rule fails and
        // index 0 is returned.
        return firstFault(steps, changed, {{2, 0, 0}, {0, 1, 1}, {1, 3, 0}});
    }
    if (const auto *after = objectCast<COXTKVT80Model7ChannelSettings>(edited)) {
        const auto *before = objectCast<COXTKVT80Model7ChannelSettings>(reference);
        if (!before)
            return -1;
        const bool limitChanged = after->limit() != before->limit();
        const bool alarmChanged = after->alarm() != before->alarm();
        // The sign is tested apart, since the pair rule would let a limit of -5 pass under an
        // alarm of 10. Index 0 is the limit, 1 the alarm.
        if (limitChanged && after->limit() < 0)
            return 0;
        if (alarmChanged && after->alarm() < 0)
            return 1;
        // With limit 50 and alarm 40 the answer is 0 if the limit was edited, and 1 if the alarm
        // alone was.
        return firstFault({after->limit(), after->alarm()}, {limitChanged, alarmChanged}, {{0, 1, 0}});
    }
    return -1;
}

// The text follows the type of the settings and states the whole rule, not the pair that failed.
// Settings that are not model 14 get the model 7 text.
QString thresholdOrderText(const COXTBaseChannelSettings *settings)
{
    if (objectCast<COXTKVT80Model14ChannelSettings>(settings))
        return QObject::tr("The thresholds must keep this order: low alarm value ≤ low limit value < high limit "
                           "value ≤ high alarm value.",
                           "FormChannelsSettings");
    return QObject::tr("The limit value must be from 0 up to the alarm value.", "FormChannelsSettings");
}

} // namespace OXTGui
