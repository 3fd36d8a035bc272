/*
 * Tests CClikingSlider, a QSlider whose value snaps to the tick interval and whose valueChanged
 * signal is held back until the mouse is released. The cases send mouse events or call setValue,
 * then compare the value at once, the number of signals caught by a QSignalSpy, and the
 * application's tool tip text. Since the tool tip is shared by the whole process, cases that
 * expect none first hide the old one and wait for it to go.
 */
#include "eventwait.h"
#include "hangbound.h"
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include "widgets/clikingslider.h"

using OXTGui::CClikingSlider;

namespace {

// Leaves a visible slider at 10000. The range has to come before the value: a new QSlider spans 0
// to 99 and clamps what it is given, so 10000 would be cut to 99.
void setUpRefreshSlider(CClikingSlider &slider, const QSize &size)
{
    slider.setRange(1000, 10000);
    slider.setTickInterval(1000);
    slider.setTickPosition(QSlider::TicksBelow);
    slider.resize(size);
    slider.setValue(10000);
    slider.show();
}

} // namespace

class tst_ClikingSlider : public QObject
{
    Q_OBJECT

private slots:
    void clickJumpsSnapsAndEmitsOnceOnRelease_data();
    void clickJumpsSnapsAndEmitsOnceOnRelease();
    void programmaticChangesStaySilentUntilRelease();
    void dragOfTheHandleEndsOnRelease();
    void zeroTickIntervalLeavesTheValue();
    void sliderOffScreenShowsNoToolTip();
    void restingMouseTellsTheValue_data();
    void restingMouseTellsTheValue();
};

// The raw value follows from the click as a share of the 100 pixel length: x = 24 gives 1000 +
// 9000 * 24 / 100 = 3160, which snaps to 3000. 5500 lies halfway and goes up to 6000. Inverted, x
// = 20 counts from the right, 10000 - 1800 = 8200; vertical, y = 66 is 34 pixels from the bottom,
// so 1000 + 3060 = 4060.
void tst_ClikingSlider::clickJumpsSnapsAndEmitsOnceOnRelease_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<int>("rawValue");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("horizontal, middle") << int(Qt::Horizontal) << false << QPoint(50, 10) << 5500 << 6000
                                        << QStringLiteral("Update every 6 sec.");
    QTest::newRow("horizontal, quarter") << int(Qt::Horizontal) << false << QPoint(24, 10) << 3160 << 3000
                                         << QStringLiteral("Update every 3 sec.");
    QTest::newRow("horizontal inverted") << int(Qt::Horizontal) << true << QPoint(20, 10) << 8200 << 8000
                                         << QStringLiteral("Update every 8 sec.");
    QTest::newRow("vertical, a third up") << int(Qt::Vertical) << false << QPoint(10, 66) << 4060 << 4000
                                          << QStringLiteral("Update every 4 sec.");
}

void tst_ClikingSlider::clickJumpsSnapsAndEmitsOnceOnRelease()
{
    QFETCH(int, orientation);
    QFETCH(bool, inverted);
    QFETCH(QPoint, click);
    QFETCH(int, rawValue);
    QFETCH(int, expected);
    QFETCH(QString, toolTip);
    CClikingSlider slider{Qt::Orientation(orientation)};
    slider.setInvertedAppearance(inverted);
    // The handle sits at the other end, away from every click.
    setUpRefreshSlider(slider, orientation == Qt::Horizontal ? QSize(100, 20) : QSize(20, 100));
    // With the inverted look 10000 lies at the left, near the click at x = 20, so the handle is
    // sent to 1000 instead. A press that hit the handle would start a drag rather than a jump.
    slider.setValue(inverted ? 1000 : 10000);
    QCOMPARE(slider.valueAtPosition(click), rawValue);

    QSignalSpy changed(&slider, &QSlider::valueChanged);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(slider.value(), expected);
    // The press has already moved the value and shown the tool tip, but the signal waits for the
    // release.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(QToolTip::text(), toolTip);
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toInt(), expected);
}

// setValue snaps just as a click does, 3400 to 3000 and 7600 to 8000, without a signal. A release
// with no press before it then reports the last value once.
void tst_ClikingSlider::programmaticChangesStaySilentUntilRelease()
{
    CClikingSlider slider(Qt::Horizontal);
    setUpRefreshSlider(slider, QSize(100, 20));
    QSignalSpy changed(&slider, &QSlider::valueChanged);
    slider.setValue(3400);
    QCOMPARE(slider.value(), 3000);
    slider.setValue(7600);
    QCOMPARE(slider.value(), 8000);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(CClikingSlider::intervalText(8000), QStringLiteral("Update every 8 sec."));
    // By position x = 80 stands for 8200, which also snaps to 8000, so the release point agrees
    // with the value already set.
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(80, 10));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toInt(), 8000);
}

// At value 1000 the handle stands at the left end, so a press at x = 3 lands on it. The release
// must both end the base's drag, seen in isSliderDown, and send one signal, although the mouse
// never moved.
void tst_ClikingSlider::dragOfTheHandleEndsOnRelease()
{
    CClikingSlider slider(Qt::Horizontal);
    setUpRefreshSlider(slider, QSize(200, 20));
    slider.setValue(1000);
    QSignalSpy changed(&slider, &QSlider::valueChanged);
    // A press on the handle starts the base's drag.
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(3, 10));
    QVERIFY(slider.isSliderDown());
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(3, 10));
    QVERIFY(!slider.isSliderDown());
    QCOMPARE(changed.count(), 1);
}

// A new QSlider has tick interval 0, which gives no step to round to, so 37 must stay as it is.
void tst_ClikingSlider::zeroTickIntervalLeavesTheValue()
{
    CClikingSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setValue(37);
    QCOMPARE(slider.value(), 37);
}

// A slider given its value while its window is still being built (the
// trends windows do so) shows no tool tip: it would stand at the screen's
// top-left corner.
void tst_ClikingSlider::sliderOffScreenShowsNoToolTip()
{
    // QToolTip hides with a short delay, so a tip left by an earlier case could still be visible;
    // the wait keeps it from being taken for this slider's.
    QToolTip::hideText();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), OXTTest::kHangMs);
    CClikingSlider slider(Qt::Horizontal);
    slider.setRange(1000, 10000);
    slider.setTickInterval(1000);
    slider.setValue(3000);
    QCOMPARE(slider.value(), 3000);
    QVERIFY(!QToolTip::isVisible());
    QVERIFY(QToolTip::text().isEmpty());
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider, OXTTest::kHangMs));
    slider.setValue(5000);
    QCOMPARE(QToolTip::text(), QStringLiteral("Update every 5 sec."));
}

// An empty expected text stands for no tool tip at all, which is what a tick interval of 0 has to
// give.
void tst_ClikingSlider::restingMouseTellsTheValue_data()
{
    QTest::addColumn<int>("tickInterval");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("interval slider") << 1000 << QStringLiteral("Update every 7 sec.");
    QTest::newRow("no ticks: no interval") << 0 << QString();
}

// The mouse resting on the slider, without moving it, shows the interval.
void tst_ClikingSlider::restingMouseTellsTheValue()
{
    QFETCH(int, tickInterval);
    QFETCH(QString, toolTip);
    QToolTip::hideText();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), OXTTest::kHangMs);
    CClikingSlider slider(Qt::Horizontal);
    slider.setRange(1000, 10000);
    slider.setTickInterval(tickInterval);
    slider.resize(100, 20);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider, OXTTest::kHangMs));
    slider.setValue(7000);
    // On a visible slider setValue can show the tip by itself, so it is hidden again; what is
    // visible later then comes from the hover event.
    QToolTip::hideText();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), OXTTest::kHangMs);
    // The help event is built by hand and sent directly, so the test does not depend on the real
    // cursor or on the delay before a tool tip.
    QHelpEvent hover(QEvent::ToolTip, QPoint(50, 10), slider.mapToGlobal(QPoint(50, 10)));
    QApplication::sendEvent(&slider, &hover);
    QCOMPARE(QToolTip::isVisible(), !toolTip.isEmpty());
    if (!toolTip.isEmpty())
        QCOMPARE(QToolTip::text(), toolTip);
}

QTEST_MAIN(tst_ClikingSlider)
#include "tst_clikingslider.moc"
