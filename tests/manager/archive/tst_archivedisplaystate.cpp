/*
 * Checks the way from a curve to its stored display state, the opposite direction to
 * copyChannelDisplayState(). Each case builds its own curve and state on the stack and passes them
 * to saveChannelDisplayState(), the target state first and the curve second, so no case depends on
 * another or on their order.
 */
#include <QtTest>

#include "archive/archivedisplaystate.h"
#include "charts/channelcurvedata.h"
#include "state/chartdisplaystate.h"

using namespace OXTGui;

class tst_ArchiveDisplayState : public QObject
{
    Q_OBJECT

private slots:
    void curveSettingsAreKept();
    void majorTicksAreAtLeastTwo_data();
    void majorTicksAreAtLeastTwo();
    void nullArgumentsDoNothing();
};

void tst_ArchiveDisplayState::curveSettingsAreKept()
{
    SChannelCurveData curve;
    curve.name = QStringLiteral("Hook weight");
    curve.automaticAdjustment = false;
    curve.maximum = 120.5;
    curve.minimum = -3;
    curve.majorTicksCount = 7;
    curve.mediumTicksCount = 2;
    curve.minorTicksCount = 4;
    curve.color = QColor(10, 20, 30);
    curve.transparency = 128;
    curve.thickness = 3;
    curve.showLinePoints = true;
    curve.pointSymbol = 5;
    curve.pointSymbolSize = 9;
    curve.visible = true;

    COXTFrontDisplayChannelState state;
    // The state gets a title that differs from the curve's name, so that a save which also wrote
    // the title would show.
    state.setTitle(QStringLiteral("kept title"));
    saveChannelDisplayState(&state, &curve);

    QCOMPARE(state.title(), QStringLiteral("kept title"));
    QCOMPARE(state.axisAutomaticAdjustment(), false);
    QCOMPARE(state.axisMaximum(), 120.5);
    QCOMPARE(state.axisMinimum(), -3.0);
    QCOMPARE(int(state.axisMajorTicksCount()), 7);
    QCOMPARE(int(state.axisMediumTicksCount()), 2);
    QCOMPARE(int(state.axisMinorTicksCount()), 4);
    QCOMPARE(state.color(), QColor(10, 20, 30));
    QCOMPARE(int(state.colorTransparency()), 128);
    QCOMPARE(int(state.lineThickness()), 3);
    QCOMPARE(state.showLinePoints(), true);
    QCOMPARE(int(state.pointSymbol()), 5);
    QCOMPARE(int(state.pointSymbolSize()), 9);
    QCOMPARE(state.visible(), true);
}

// The same lower bound as in the other direction: 0 and 1 are stored as 2, and from 2 upwards the
// count is kept.
void tst_ArchiveDisplayState::majorTicksAreAtLeastTwo_data()
{
    QTest::addColumn<int>("curveTicks");
    QTest::addColumn<int>("savedTicks");
    QTest::newRow("none") << 0 << 2;
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("ten") << 10 << 10;
}

void tst_ArchiveDisplayState::majorTicksAreAtLeastTwo()
{
    QFETCH(int, curveTicks);
    QFETCH(int, savedTicks);
    SChannelCurveData curve;
    curve.majorTicksCount = quint8(curveTicks);
    COXTFrontDisplayChannelState state;
    saveChannelDisplayState(&state, &curve);
    QCOMPARE(int(state.axisMajorTicksCount()), savedTicks);
}

void tst_ArchiveDisplayState::nullArgumentsDoNothing()
{
    SChannelCurveData curve;
    // The curve is visible and a new state is not, so the final check would notice anything copied
    // in spite of the null argument.
    curve.visible = true;
    saveChannelDisplayState(nullptr, &curve);
    COXTFrontDisplayChannelState state;
    saveChannelDisplayState(&state, nullptr);
    QCOMPARE(state.visible(), false);
}

// Curves and states are plain data here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_ArchiveDisplayState)
#include "tst_archivedisplaystate.moc"
