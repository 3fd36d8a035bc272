/*
 * Checks the threshold editors of two channel models, the order and rounding functions that go
 * with them, and the set-time and delete dialogs. A test fills a settings object or a form, finds
 * its child widgets by object name, and compares what is shown and what was written back. Model 14
 * keeps a threshold as a word of steps << 4 with four further low bits, model 7 as plain steps;
 * the point gives the decimals in both. An edit is written to the settings object at once, while
 * loading must leave it unchanged.
 */
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "connectionholder.h"
#include "devconfig/channelsettingswidgets.h"
#include "devconfig/formdeletedevice.h"
#include "devconfig/formsettime.h"
#include "model/channelsettings.h"
#include "modalsteps.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTTest::child;

namespace {

// Takes raw words, not displayed values: a threshold of 10 steps is passed as 10 << 4, that is
// 160. Limits come before alarms, which is also the order of the editor's boxes.
std::unique_ptr<COXTKVT80Model14ChannelSettings> model14(int point, qint32 limitLow, qint32 limitHigh, qint32 alarmLow,
                                                         qint32 alarmHigh)
{
    auto settings = std::make_unique<COXTKVT80Model14ChannelSettings>();
    settings->setPoint(qint16(point));
    settings->setLimitLow(limitLow);
    settings->setLimitHigh(limitHigh);
    settings->setAlarmLow(alarmLow);
    settings->setAlarmHigh(alarmHigh);
    return settings;
}

// Types the value into the spin box as the operator does.
void type(QDoubleSpinBox *box, const QString &text)
{
    // Selecting the old text first makes the typed one replace it, and Enter commits the value.
    // The callers show the widget beforehand, so that it can take the focus.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

QDateTime local(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

} // namespace

// The channel threshold editors, the set-time and the delete dialogs on their
// own, driven through their widgets.
class tst_ChannelSettingsWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and deletes the steps still pending, so none left over by one test can
    // act during the next.
    void cleanup() { qDeleteAll(OXTTest::pendingSteps()->children()); }

    void model14Words_data();
    void model14Words();
    void model14Bounds();
    void model14StoredThresholdsAreNotClamped();
    void model14StepsStayWithinTheWord();
    void model7Ranges_data();
    void model7Ranges();
    void model7LimitAboveAlarmIsKept();
    void orderIsJudgedOnTheChangedValues_data();
    void orderIsJudgedOnTheChangedValues();
    void roundingHalvesUpward_data();
    void roundingHalvesUpward();
    void setTimeRange_data();
    void setTimeRange();
    void setTimeButtonAndClosing();
    void deleteDialogKeepsTheChoiceWithoutVideoUnits();
};

// A stored word, what it shows with the point, the typed value and the word written back.
void tst_ChannelSettingsWidgets::model14Words_data()
{
    QTest::addColumn<qint32>("word");
    QTest::addColumn<int>("point");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("written");
    // 1234 is 77 * 16 + 2, shown with two decimals as 0.77. Typing 1.05 makes 105 steps, and 105 *
    // 16 + 2 gives 1682: the low bits survive the edit.
    QTest::newRow("positive, low bits 2") << qint32(1234) << 2 << 0.77 << QStringLiteral("1.05") << qint32(1682);
    // -29 is -2 * 16 + 3, so the steps are found by rounding down, not towards zero, and -0.2 is
    // shown. Typing 0.5 gives 5 * 16 + 3 = 83.
    QTest::newRow("negative, low bits 3") << qint32(-29) << 1 << -0.2 << QStringLiteral("0.5") << qint32(83);
}

void tst_ChannelSettingsWidgets::model14Words()
{
    QFETCH(qint32, word);
    QFETCH(int, point);
    QFETCH(double, shown);
    QFETCH(QString, typed);
    QFETCH(qint32, written);
    // The word is the low limit; the others leave it room to move.
    auto settings = model14(point, word, 5000 << 4, -5000 << 4, 6000 << 4);
    CKVT80Model14ChannelSettingsWidget widget;
    widget.setChannelSettings(settings.get());
    widget.show();
    auto *low = child<QDoubleSpinBox>(&widget, "doubleSpinBoxLowLimit");
    QCOMPARE(low->value(), shown);
    QCOMPARE(low->decimals(), point);
    type(low, typed);
    QCOMPARE(settings->limitLow(), written);
    QCOMPARE(settings->limitHigh(), qint32(5000 << 4));
}

void tst_ChannelSettingsWidgets::model14Bounds()
{
    auto settings = model14(0, -5 << 4, 10 << 4, -20 << 4, 30 << 4);
    CKVT80Model14ChannelSettingsWidget widget;
    widget.setChannelSettings(settings.get());
    auto *lowLimit = child<QDoubleSpinBox>(&widget, "doubleSpinBoxLowLimit");
    auto *highLimit = child<QDoubleSpinBox>(&widget, "doubleSpinBoxHighLimit");
    auto *lowAlarm = child<QDoubleSpinBox>(&widget, "doubleSpinBoxLowAlarm");
    auto *highAlarm = child<QDoubleSpinBox>(&widget, "doubleSpinBoxHighAlarm");
    // The position in this list is the index thresholdOrderFault() reports, so changing the order
    // here would point a fault at the wrong box.
    QCOMPARE(widget.getInputWidgets(), (QList<QWidget *>{lowLimit, highLimit, lowAlarm, highAlarm}));
    // Point 0: whole steps, no decimals; every box takes the editor's range,
    // whatever its neighbours hold.
    QCOMPARE(lowLimit->singleStep(), 1.0);
    QCOMPARE(lowLimit->decimals(), 0);
    for (QDoubleSpinBox *box : {lowLimit, highLimit, lowAlarm, highAlarm}) {
        QCOMPARE(box->minimum(), -999999.0);
        QCOMPARE(box->maximum(), 999999.0);
    }
    // A value past a neighbour is kept as typed, and only its own word changes:
    // the order is checked when the dialog's OK is pressed.
    lowLimit->setValue(50);
    QCOMPARE(lowLimit->value(), 50.0);
    QCOMPARE(settings->limitLow(), qint32(50 << 4));
    QCOMPARE(settings->limitHigh(), qint32(10 << 4));
    QCOMPARE(settings->alarmLow(), qint32(-20 << 4));
    QCOMPARE(settings->alarmHigh(), qint32(30 << 4));
    // The same holds from the alarm side: 5 falls below the high limit of 10, and both stay as
    // they are.
    highAlarm->setValue(5);
    QCOMPARE(highLimit->value(), 10.0);
    QCOMPARE(settings->limitHigh(), qint32(10 << 4));
    QCOMPARE(settings->alarmHigh(), qint32(5 << 4));
    lowAlarm->setValue(-30);
    QCOMPARE(settings->alarmLow(), qint32(-30 * 16));
    QCOMPARE(settings->limitLow(), qint32(50 << 4));
}

// All-zero or crossed stored thresholds are shown within the editor's rules,
// but nothing is written until the operator edits.
void tst_ChannelSettingsWidgets::model14StoredThresholdsAreNotClamped()
{
    auto settings = model14(1, 0, 0, 0, 0);
    // The clone keeps the state before loading, so isEqual() reveals any word the widget writes
    // while filling its boxes.
    auto reference = std::unique_ptr<COXTBaseChannelSettings>(settings->clone());
    CKVT80Model14ChannelSettingsWidget widget;
    widget.setChannelSettings(settings.get());
    QVERIFY(reference->isEqual(settings.get()));
    // The low bits make the first two words 803 and 161, so a load that wrote the steps back
    // without them would be noticed. Low limit 50 is above high limit 10, and low alarm 60 above
    // high alarm 5.
    auto crossed = model14(0, 50 << 4 | 3, 10 << 4 | 1, 60 << 4, 5 << 4);
    auto crossedReference = std::unique_ptr<COXTBaseChannelSettings>(crossed->clone());
    widget.setChannelSettings(crossed.get());
    QVERIFY(crossedReference->isEqual(crossed.get()));
    // Shown as stored, crossed as they are.
    QList<double> shown;
    for (QWidget *input : widget.getInputWidgets())
        shown.append(static_cast<QDoubleSpinBox *>(input)->value());
    QCOMPARE(shown, (QList<double>{50, 10, 60, 5}));
    // A word beyond the editor's range is shown as it is too.
    auto beyond = model14(0, 2000000 << 4, 0, 0, 0);
    // 2000000 steps exceed the 999999 that the range otherwise ends at, so loading must not let
    // the spin box clip the value.
    widget.setChannelSettings(beyond.get());
    QCOMPARE(child<QDoubleSpinBox>(&widget, "doubleSpinBoxLowLimit")->value(), 2000000.0);
    // The first channel was not touched by the second one's loading.
    QVERIFY(reference->isEqual(settings.get()));
}

void tst_ChannelSettingsWidgets::model14StepsStayWithinTheWord()
{
    // Four of the 32 bits are low bits, which leaves 28 signed ones for the steps, at most 2^27 -
    // 1 = 134217727. With three decimals that reads 134217.727 and is the tighter bound; with
    // none, the general bound of 999999 is the smaller.
    const double bound = CKVT80Model14ChannelSettingsWidget::valueBound(3);
    QCOMPARE(bound, 134217.727);
    QCOMPARE(CKVT80Model14ChannelSettingsWidget::valueBound(0), 999999.0);
    auto settings = model14(3, 0, 1 << 4, -1 << 4, 2 << 4);
    CKVT80Model14ChannelSettingsWidget widget;
    widget.setChannelSettings(settings.get());
    auto *highAlarm = child<QDoubleSpinBox>(&widget, "doubleSpinBoxHighAlarm");
    QCOMPARE(highAlarm->maximum(), bound);
    // The spin box cuts the value down to its maximum, so an entry that is too large ends as the
    // largest storable number of steps.
    highAlarm->setValue(999999);
    // 134217727 * 16 is 2147483632, just inside a qint32. One step more would turn the sign; the
    // shift back on the next line confirms that the value stayed positive.
    QCOMPARE(settings->alarmHigh(), qint32(134217727u << 4));
    QCOMPARE(settings->alarmHigh() >> 4, 134217727);
    QCOMPARE(child<QDoubleSpinBox>(&widget, "doubleSpinBoxLowAlarm")->minimum(), -bound);
}

// The largest threshold is 9999 steps in both rows; two decimals make it 99.99, with a step of
// 0.01.
void tst_ChannelSettingsWidgets::model7Ranges_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<double>("alarmMaximum");
    QTest::addColumn<double>("step");
    QTest::newRow("point 0") << 0 << 9999.0 << 1.0;
    QTest::newRow("point 2") << 2 << 99.99 << 0.01;
}

void tst_ChannelSettingsWidgets::model7Ranges()
{
    QFETCH(int, point);
    QFETCH(double, alarmMaximum);
    QFETCH(double, step);
    COXTKVT80Model7ChannelSettings settings;
    settings.setPoint(qint16(point));
    // Model 7 values have no low bits: 10 is ten steps, shown as 10 at point 0 and as 0.10 at
    // point 2.
    settings.setLimit(10);
    settings.setAlarm(20);
    CKVT80Model7ChannelSettingsWidget widget;
    widget.setChannelSettings(&settings);
    widget.show();
    auto *limit = child<QDoubleSpinBox>(&widget, "doubleSpinBoxLimitValue");
    auto *alarm = child<QDoubleSpinBox>(&widget, "doubleSpinBoxAlarmValue");
    QCOMPARE(widget.getInputWidgets(), (QList<QWidget *>{limit, alarm}));
    QCOMPARE(alarm->minimum(), 0.0);
    QCOMPARE(alarm->maximum(), alarmMaximum);
    QCOMPARE(alarm->singleStep(), step);
    QCOMPARE(limit->minimum(), 0.0);
    QCOMPARE(limit->maximum(), alarmMaximum);
    QCOMPARE(limit->value(), 10 * step);
    // Lowering the alarm below the limit leaves the limit as it is: the
    // order is checked when the dialog's OK is pressed.
    type(alarm, QString::number(5 * step, 'f', point));
    QCOMPARE(settings.alarm(), 5);
    QCOMPARE(limit->value(), 10 * step);
    QCOMPARE(settings.limit(), 10);
    // The limit can be edited in turn, and 3 steps against an alarm of 5 bring the pair back into
    // order.
    type(limit, QString::number(3 * step, 'f', point));
    QCOMPARE(settings.limit(), 3);
}

// With one decimal, 1000 steps show as 100.0 and 100 steps as 10.0. The pair is crossed already
// when loaded, and neither the boxes nor the stored values are adjusted.
void tst_ChannelSettingsWidgets::model7LimitAboveAlarmIsKept()
{
    COXTKVT80Model7ChannelSettings settings;
    settings.setPoint(1);
    settings.setLimit(1000);
    settings.setAlarm(100);
    CKVT80Model7ChannelSettingsWidget widget;
    widget.setChannelSettings(&settings);
    QCOMPARE(child<QDoubleSpinBox>(&widget, "doubleSpinBoxLimitValue")->value(), 100.0);
    QCOMPARE(child<QDoubleSpinBox>(&widget, "doubleSpinBoxAlarmValue")->value(), 10.0);
    QCOMPARE(settings.limit(), 1000);
    QCOMPARE(settings.alarm(), 100);
}

// Edited thresholds against the stored ones: the index (in the editor's
// order) of the value that breaks the order, -1 when it holds. Words are
// steps << 4; the low bits play no part.
void tst_ChannelSettingsWidgets::orderIsJudgedOnTheChangedValues_data()
{
    QTest::addColumn<QVector<qint32>>("stored");
    QTest::addColumn<QVector<qint32>>("edited");
    QTest::addColumn<int>("fault");
    // Model 14: low limit, high limit, low alarm, high alarm (in steps).
    QTest::newRow("14 unchanged, crossed") << QVector<qint32>{-1, 62, 0, 56} << QVector<qint32>{-1, 62, 0, 56} << -1;
    // The low alarm 0 above the low limit -1 is a stored conflict that the edit does not touch, so
    // it is passed over. The changed high alarm is judged: 90 is above the high limit 62.
    QTest::newRow("14 high alarm up, the low side left crossed")
        << QVector<qint32>{-1, 62, 0, 56} << QVector<qint32>{-1, 62, 0, 90} << -1;
    // This pair was crossed before, at 56 against 62, but the high alarm has changed and is still
    // too low, so it is reported.
    QTest::newRow("14 high alarm below the high limit")
        << QVector<qint32>{-1, 62, 0, 56} << QVector<qint32>{-1, 62, 0, 50} << 3;
    // Either value of the pair could be named; the index is that of the high limit because it is
    // the one that changed.
    QTest::newRow("14 high limit above the high alarm")
        << QVector<qint32>{0, 10, -5, 20} << QVector<qint32>{0, 25, -5, 20} << 1;
    // The limits need at least one step between them: 9 and 10 pass, 10 and 10 do not. An alarm
    // may equal its limit, as the last model 14 row shows.
    QTest::newRow("14 limits one step apart") << QVector<qint32>{0, 10, -5, 20} << QVector<qint32>{9, 10, -5, 20} << -1;
    QTest::newRow("14 limits equal") << QVector<qint32>{0, 10, -5, 20} << QVector<qint32>{10, 10, -5, 20} << 0;
    QTest::newRow("14 low alarm above the low limit")
        << QVector<qint32>{0, 10, -5, 20} << QVector<qint32>{0, 10, 1, 20} << 2;
    QTest::newRow("14 equal alarm and limit") << QVector<qint32>{0, 10, -5, 20} << QVector<qint32>{0, 20, 0, 20} << -1;
    // Model 7: limit, alarm.
    QTest::newRow("7 unchanged, crossed") << QVector<qint32>{1000, 100} << QVector<qint32>{1000, 100} << -1;
    QTest::newRow("7 alarm raised above the limit") << QVector<qint32>{1000, 100} << QVector<qint32>{1000, 1500} << -1;
    // Coming closer is not enough: once the alarm is changed it has to reach the limit.
    QTest::newRow("7 alarm raised, still below") << QVector<qint32>{1000, 100} << QVector<qint32>{1000, 200} << 1;
    QTest::newRow("7 limit lowered to the alarm") << QVector<qint32>{1000, 100} << QVector<qint32>{100, 100} << -1;
    QTest::newRow("7 limit above the alarm") << QVector<qint32>{10, 100} << QVector<qint32>{101, 100} << 0;
}

void tst_ChannelSettingsWidgets::orderIsJudgedOnTheChangedValues()
{
    QFETCH(QVector<qint32>, stored);
    QFETCH(QVector<qint32>, edited);
    QFETCH(int, fault);
    std::unique_ptr<COXTBaseChannelSettings> before;
    std::unique_ptr<COXTBaseChannelSettings> after;
    if (stored.size() == 4) {
        // The low bits differ between the words, so comparing them raw would mislead: with equal
        // steps of 20 the high limit is 328 and the high alarm 324, which would look like an alarm
        // below its limit.
        before = model14(2, stored[0] << 4 | 6, stored[1] << 4 | 8, stored[2] << 4, stored[3] << 4 | 4);
        after = model14(2, edited[0] << 4 | 6, edited[1] << 4 | 8, edited[2] << 4, edited[3] << 4 | 4);
    } else {
        auto make = [](const QVector<qint32> &values) {
            auto settings = std::make_unique<COXTKVT80Model7ChannelSettings>();
            settings->setPoint(1);
            settings->setLimit(values[0]);
            settings->setAlarm(values[1]);
            return settings;
        };
        before = make(stored);
        after = make(edited);
    }
    QCOMPARE(thresholdOrderFault(before.get(), after.get()), fault);
}

// A tie goes towards plus infinity: -2.5 becomes -2, where std::round would give -3. Decimals
// scale the value first, so 1.05 with two of them is 105 steps.
void tst_ChannelSettingsWidgets::roundingHalvesUpward_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qint64>("steps");
    QTest::newRow("2.5") << 2.5 << 0 << qint64(3);
    QTest::newRow("-2.5") << -2.5 << 0 << qint64(-2);
    QTest::newRow("1.05 at 2") << 1.05 << 2 << qint64(105);
    QTest::newRow("-0.2 at 1") << -0.2 << 1 << qint64(-2);
}

void tst_ChannelSettingsWidgets::roundingHalvesUpward()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(qint64, steps);
    QCOMPARE(stepsOf(value, decimals), steps);
}

// The accepted span runs from the start of 2000 to the last second of 2031, and a time outside it
// lands on the nearer end. An invalid one gives the start of the span, which is also what an
// untouched form shows.
void tst_ChannelSettingsWidgets::setTimeRange_data()
{
    QTest::addColumn<QDateTime>("given");
    QTest::addColumn<QDateTime>("shown");
    QTest::newRow("inside") << local(2018, 10, 17, 6, 21, 45) << local(2018, 10, 17, 6, 21, 45);
    QTest::newRow("before") << local(1999, 12, 31, 23, 0, 0) << local(2000, 1, 1, 0, 0, 0);
    QTest::newRow("after") << local(2040, 1, 1, 0, 0, 0) << local(2031, 12, 31, 23, 59, 59);
    QTest::newRow("invalid") << QDateTime() << local(2000, 1, 1, 0, 0, 0);
}

void tst_ChannelSettingsWidgets::setTimeRange()
{
    QFETCH(QDateTime, given);
    QFETCH(QDateTime, shown);
    CFormSetTime form(QUuid::createUuid(), QUuid::createUuid());
    QCOMPARE(form.windowTitle(), QStringLiteral("Set time"));
    auto *edit = child<QDateTimeEdit>(&form, "dateTimeEdit");
    QCOMPARE(edit->text(), QStringLiteral("01.01.2000 00:00:00"));
    QCOMPARE(edit->displayFormat(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    QVERIFY(edit->calendarPopup());
    form.setDateTime(given);
    QCOMPARE(form.getDateTime(), shown);
}

void tst_ChannelSettingsWidgets::setTimeButtonAndClosing()
{
    const QUuid connection = QUuid::createUuid();
    const QUuid device = QUuid::createUuid();
    CFormSetTime form(connection, device);
    form.setDateTime(local(2018, 10, 17, 6, 21, 45));
    form.setAutomaticTimeConversion(true);
    // Disabling the box must not clear its tick, so the choice is still read back as true.
    form.setAutomaticTimeConversionEnabled(false);
    auto *box = child<QCheckBox>(&form, "checkBoxAutomaticTimeConversation");
    QCOMPARE(box->text(), QStringLiteral("Automatic time conversation"));
    QVERIFY(box->isChecked());
    QVERIFY(!box->isEnabled());
    QVERIFY(form.isAutomaticTimeConversion());
    // One second of slack on each side, since the field shows whole seconds and can lie a little
    // before the clock reading. The 2018 time set above would fail, so the button must have taken
    // the current time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QTest::mouseClick(child<QPushButton>(&form, "pushButtonSet"), Qt::LeftButton);
    QVERIFY(form.getDateTime() >= before);
    QVERIFY(form.getDateTime() <= QDateTime::currentDateTime().addSecs(1));

    // Another connection's or device's loss leaves it open; its own closes it.
    form.show();
    OXTClient::CClientConnectionHolder *holder = OXTClient::CClientConnectionHolder::instance();
    // The form hears the holder's signals for other connections too and has to compare ids. These
    // three carry a foreign connection, a foreign device on its own connection, and its own device
    // id on a foreign connection.
    emit holder->signalConnectionSystemDeinitialized(QUuid::createUuid());
    emit holder->signalConnectionDeletedDevice(connection, QUuid::createUuid());
    emit holder->signalConnectionDeletedDevice(QUuid::createUuid(), device);
    QVERIFY(form.isVisible());
    emit holder->signalConnectionDeletedDevice(connection, device);
    QVERIFY(!form.isVisible());
    // Closing this way counts as a rejection, so a caller does not take it for a confirmed time.
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void tst_ChannelSettingsWidgets::deleteDialogKeepsTheChoiceWithoutVideoUnits()
{
    // Devices of a connection the holder does not know: nothing is forced.
    CFormDeleteDevice form(true, {{QUuid::createUuid(), {QUuid::createUuid()}}});
    QCOMPARE(form.windowTitle(), QStringLiteral("Delete device"));
    QCOMPARE(child<QLabel>(&form, "labelDeleteDevice")->text(), QStringLiteral("Do you really want to delete device(s)?"));
    auto *box = child<QCheckBox>(&form, "checkBoxDeleteArchive");
    // isHidden() is asked because the form itself is never shown; isVisible() would be false for
    // the box in any case.
    QVERIFY(!box->isHidden());
    QVERIFY(form.isDeleteArchive());
    // The constructor's flag sets just the starting state; after that the answer follows the box.
    box->setChecked(false);
    QVERIFY(!form.isDeleteArchive());
    CFormDeleteDevice unticked(false);
    QVERIFY(!unticked.isDeleteArchive());
    // Equal minimum and maximum fix the height of the dialog.
    QCOMPARE(unticked.minimumHeight(), 97);
    QCOMPARE(unticked.maximumHeight(), 97);
}

QTEST_MAIN(tst_ChannelSettingsWidgets)
#include "tst_channelsettingswidgets.moc"
