/*
 * Operates a CPlaybackWidget through its setters and simulated mouse input, and compares position,
 * marker pixels and emitted signals with worked values. Each test or data row starts with a new
 * widget 216 pixels wide, at duration 600 and position 0, and the expected numbers depend on that
 * start. Interval tests replay a table of add and remove operations and read the result back from
 * the line widget. The last test grabs the painted widgets as images and samples single pixels.
 */
#include <QSignalSpy>
#include "hangbound.h"
#include <QtTest>

#include "mousedrag.h"
#include "video/playbackwidget.h"

using namespace OXTGui;

using Spans = QList<QPair<qint64, qint64>>;
using Operations = QList<QList<qint64>>; // {+1 add / -1 remove, start, length}

// Test table columns store their values in QVariant, which needs these types declared to the
// meta-type system. The alias also keeps the comma of QPair<qint64, qint64> out of the macro
// argument.
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(Operations)

namespace {

// A control 216 pixels wide: the marker (16 x 16) runs over x = 0..200.
constexpr int kWidth = 216;

// Copies the start and end of each interval in list order, so that QCOMPARE compares numbers and
// not the pointers that intervals() hands out.
Spans spans(const CPlaybackLineWidget *line)
{
    Spans list;
    for (const SPlaybackInterval *interval : line->intervals())
        list.append({interval->start, interval->end});
    return list;
}

// Takes the first argument of each recorded signal in the order of emission. Comparing the list
// with one expected value checks the number of emissions and their content together.
QList<uint> values(const QSignalSpy &spy)
{
    QList<uint> list;
    for (const QList<QVariant> &call : spy)
        list.append(call.at(0).toUInt());
    return list;
}


} // namespace

// The media time line as the operator uses it: clicks, drags, and the bar
// painted from its intervals.
class tst_PlaybackWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void geometry();
    void durationIgnoresZeroAndEqualValues();
    void positionIsLimitedToTheDuration();
    void equalPositionEmitsNothing();
    void markerFollowsThePosition_data();
    void markerFollowsThePosition();
    void clickOnTheBarJumps_data();
    void clickOnTheBarJumps();
    void dragTheMarker_data();
    void dragTheMarker();
    void rightButtonChangesNothing();
    void shorterDurationMovesThePosition();
    void intervalsStaySortedAndDisjoint_data();
    void intervalsStaySortedAndDisjoint();
    void barPaintsTheIntervals();

private:
    // Created without a parent in init() and deleted in cleanup(), so the test owns it.
    CPlaybackWidget *m_widget = nullptr;
};

void tst_PlaybackWidget::init()
{
    m_widget = new CPlaybackWidget;
    m_widget->resize(kWidth, 16);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget, OXTTest::kHangMs));
}

void tst_PlaybackWidget::cleanup()
{
    delete m_widget;
    m_widget = nullptr;
}

void tst_PlaybackWidget::geometry()
{
    QCOMPARE(m_widget->height(), 16);
    QCOMPARE(m_widget->minimumWidth(), 50);
    // The bar spans the full width; 3 pixels above, 10 of bar and 3 below make up the height of
    // 16.
    QCOMPARE(m_widget->lineWidget()->geometry(), QRect(0, 3, kWidth, 10));
    QCOMPARE(m_widget->markerWidget()->geometry(), QRect(0, 0, 16, 16));
    m_widget->resize(316, 16);
    // The marker's left edge can travel 316 - 16 = 300 pixels, so position 300 of 600 puts it at x
    // = 150.
    m_widget->setPosition(300);
    QCOMPARE(m_widget->lineWidget()->geometry(), QRect(0, 3, 316, 10));
    QCOMPARE(m_widget->markerWidget()->geometry(), QRect(150, 0, 16, 16));
}

void tst_PlaybackWidget::durationIgnoresZeroAndEqualValues()
{
    // The initial duration. Most of the numbers in the tables below are computed with it.
    QCOMPARE(m_widget->duration(), 600u);
    QSignalSpy changed(m_widget, &CPlaybackWidget::signalDurationChanged);
    // Zero is refused and 600 is already set, so neither call may emit anything.
    m_widget->setDuration(0);
    m_widget->setDuration(600);
    QCOMPARE(changed.count(), 0);
    m_widget->setDuration(900);
    QCOMPARE(values(changed), QList<uint>{900});
    // The line widget keeps a duration too, which has to follow the control's or the bar would be
    // painted to the wrong scale.
    QCOMPARE(m_widget->lineWidget()->duration(), 900u);
}

void tst_PlaybackWidget::positionIsLimitedToTheDuration()
{
    QSignalSpy changed(m_widget, &CPlaybackWidget::signalPositionChanged);
    m_widget->setPosition(700);
    QCOMPARE(m_widget->position(), 600u);
    QCOMPARE(m_widget->markerWidget()->x(), kWidth - 16);
    // The signal carries the limited value 600, not the requested 700.
    QCOMPARE(values(changed), QList<uint>{600});
}

void tst_PlaybackWidget::equalPositionEmitsNothing()
{
    // Set before the spy exists, so that only the repeated call is counted.
    m_widget->setPosition(120);
    QSignalSpy changed(m_widget, &CPlaybackWidget::signalPositionChanged);
    m_widget->setPosition(120);
    QCOMPARE(changed.count(), 0);
}

void tst_PlaybackWidget::markerFollowsThePosition_data()
{
    QTest::addColumn<uint>("position");
    QTest::addColumn<int>("markerX");
    QTest::newRow("start") << 1u << 0;
    QTest::newRow("a quarter") << 150u << 50;
    // The marker is at position * 200 / 600, cut to whole pixels: 599 gives 199.67 and so 199.
    // Only the full duration reaches 200.
    QTest::newRow("truncated") << 599u << 199;
    QTest::newRow("end") << 600u << 200;
}

void tst_PlaybackWidget::markerFollowsThePosition()
{
    QFETCH(uint, position);
    QFETCH(int, markerX);
    m_widget->setPosition(position);
    QCOMPARE(m_widget->markerWidget()->x(), markerX);
}

void tst_PlaybackWidget::clickOnTheBarJumps_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<uint>("position");
    QTest::addColumn<int>("markerX");
    // duration * x / w and x - x / w * h, both truncated.
    QTest::newRow("middle") << 108 << 300u << 100;
    // 600 * 215 / 216 is 597.2, cut to 597. The marker goes to 215 - 215 / 216 * 16 = 199.07, cut
    // to 199.
    QTest::newRow("near the right end") << 215 << 597u << 199;
    // 600 * 162 / 216 = 450, and 162 - 12 = 150 for the marker, both without a remainder.
    QTest::newRow("three quarters") << 162 << 450u << 150;
}

void tst_PlaybackWidget::clickOnTheBarJumps()
{
    QFETCH(int, x);
    QFETCH(uint, position);
    QFETCH(int, markerX);
    QSignalSpy changed(m_widget, &CPlaybackWidget::signalPositionChanged);
    QSignalSpy moved(m_widget, &CPlaybackWidget::signalPositionMoved);
    // At position 0 the marker covers x = 0..15. The clicked points lie to the right of it, so
    // they hit the bar and jump instead of starting a drag.
    QTest::mouseClick(m_widget, Qt::LeftButton, Qt::NoModifier, QPoint(x, 8));
    QCOMPARE(values(changed), QList<uint>{position});
    // signalPositionMoved belongs to dragging; a jump reports through signalPositionChanged alone.
    QCOMPARE(moved.count(), 0);
    QCOMPARE(m_widget->position(), position);
    QCOMPARE(m_widget->markerWidget()->x(), markerX);
}

void tst_PlaybackWidget::dragTheMarker_data()
{
    QTest::addColumn<int>("toX");
    QTest::addColumn<uint>("position");
    // 600 * 54 / 216 = 150. The other two targets lie outside the control and must stop at the
    // ends of the range, 600 and 0.
    QTest::newRow("inside") << 54 << 150u;
    QTest::newRow("past the right end") << 400 << 600u;
    QTest::newRow("past the left end") << -30 << 0u;
}

void tst_PlaybackWidget::dragTheMarker()
{
    QFETCH(int, toX);
    QFETCH(uint, position);
    m_widget->setPosition(300);
    // At position 300 the marker starts at x = 100, so the press lands on (107, 7). Pressing
    // beside the marker would be a jump.
    const QPoint centre = m_widget->markerWidget()->geometry().center();
    QSignalSpy changed(m_widget, &CPlaybackWidget::signalPositionChanged);
    QSignalSpy moved(m_widget, &CPlaybackWidget::signalPositionMoved);
    QTest::mousePress(m_widget, Qt::LeftButton, Qt::NoModifier, centre);
    // Grabbing the marker starts the drag but doesn't change the position yet.
    QVERIFY(m_widget->isDragging());
    QCOMPARE(changed.count(), 0);
    dragMove(m_widget, QPoint(toX, 8));
    // While the button is held, only signalPositionMoved reports where the marker is.
    QCOMPARE(values(moved), QList<uint>{position});
    QCOMPARE(changed.count(), 0);
    QTest::mouseRelease(m_widget, Qt::LeftButton, Qt::NoModifier, QPoint(toX, 8));
    QVERIFY(!m_widget->isDragging());
    // The release ends the drag and reports the final position once through signalPositionChanged.
    // A listener can thus follow the drag or wait for its result.
    QCOMPARE(values(changed), QList<uint>{position});
    QCOMPARE(m_widget->position(), position);
}

void tst_PlaybackWidget::rightButtonChangesNothing()
{
    QSignalSpy changed(m_widget, &CPlaybackWidget::signalPositionChanged);
    QTest::mouseClick(m_widget, Qt::RightButton, Qt::NoModifier, QPoint(108, 8));
    // The first click hit the bar; this press hits the marker at its initial place, x = 0..15.
    QTest::mousePress(m_widget, Qt::RightButton, Qt::NoModifier, QPoint(8, 8));
    // Has to be checked before the release, which would end a drag and hide that one had started.
    QVERIFY(!m_widget->isDragging());
    QTest::mouseRelease(m_widget, Qt::RightButton, Qt::NoModifier, QPoint(8, 8));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_widget->position(), 0u);
}

void tst_PlaybackWidget::shorterDurationMovesThePosition()
{
    // Set before the connections below, so this change doesn't enter the log.
    m_widget->setPosition(450);
    // One log for both signals, because two separate spies would not show which came first.
    QList<QString> order;
    connect(m_widget, &CPlaybackWidget::signalDurationChanged, this,
            [&](uint d) { order.append(QStringLiteral("duration %1").arg(d)); });
    connect(m_widget, &CPlaybackWidget::signalPositionChanged, this,
            [&](uint p) { order.append(QStringLiteral("position %1").arg(p)); });
    // Position 450 no longer fits and drops to 300. The duration must be announced first, so that
    // a listener never gets a position that is checked against the old length.
    m_widget->setDuration(300);
    QCOMPARE(order, (QList<QString>{QStringLiteral("duration 300"), QStringLiteral("position 300")}));
}

void tst_PlaybackWidget::intervalsStaySortedAndDisjoint_data()
{
    QTest::addColumn<Operations>("operations");
    QTest::addColumn<Spans>("expected");
    // An interval runs from start to start + length. The first ends at 10, where the second
    // begins, so they merge into 0..20.
    QTest::newRow("touching ones join") << Operations{{1, 0, 10}, {1, 10, 10}} << Spans{{0, 20}};
    // The last one covers 5..25 and overlaps both 0..10 and 20..30, which leaves a single
    // interval.
    QTest::newRow("a bridge joins two") << Operations{{1, 0, 10}, {1, 20, 10}, {1, 5, 20}} << Spans{{0, 30}};
    // Added out of order, yet the list must come out sorted by start.
    QTest::newRow("inserted in front") << Operations{{1, 50, 10}, {1, 0, 10}, {1, 20, 5}}
                                       << Spans{{0, 10}, {20, 25}, {50, 60}};
    QTest::newRow("appended") << Operations{{1, 0, 10}, {1, 30, 10}} << Spans{{0, 10}, {30, 40}};
    QTest::newRow("inside one") << Operations{{1, 0, 100}, {1, 20, 10}} << Spans{{0, 100}};
    // Cutting 40..60 out of the middle splits one interval into two.
    QTest::newRow("a hole is cut") << Operations{{1, 0, 100}, {-1, 40, 20}} << Spans{{0, 40}, {60, 100}};
    QTest::newRow("all is cut") << Operations{{1, 0, 100}, {-1, 0, 100}} << Spans{};
    // The cut 5..25 shortens the first interval at its end and the second at its start.
    QTest::newRow("a cut over two") << Operations{{1, 0, 10}, {1, 20, 10}, {-1, 5, 20}} << Spans{{0, 5}, {25, 30}};
    QTest::newRow("a cut over nothing") << Operations{{1, 0, 10}, {-1, 20, 5}} << Spans{{0, 10}};
    QTest::newRow("a cut at the left edge") << Operations{{1, 10, 10}, {-1, 0, 15}} << Spans{{15, 20}};
    // The cut begins exactly where the interval ends. Touching is enough to join but takes nothing
    // away.
    QTest::newRow("a touching cut keeps it") << Operations{{1, 0, 10}, {-1, 10, 5}} << Spans{{0, 10}};
    // Starts may lie before 0 and are kept as given: -30..10 touches 10..15 and becomes -30..15.
    QTest::newRow("negative start") << Operations{{1, -30, 40}, {1, 10, 5}} << Spans{{-30, 15}};
}

void tst_PlaybackWidget::intervalsStaySortedAndDisjoint()
{
    QFETCH(Operations, operations);
    QFETCH(Spans, expected);
    for (const QList<qint64> &operation : operations) {
        // Only the sign of the first number matters. Starts stay signed, while lengths are passed
        // as quint32 and so must not be negative in the table.
        if (operation.at(0) > 0)
            m_widget->addInterval(operation.at(1), quint32(operation.at(2)));
        else
            m_widget->removeInterval(operation.at(1), quint32(operation.at(2)));
    }
    QCOMPARE(spans(m_widget->lineWidget()), expected);
    m_widget->clearIntervals();
    QVERIFY(m_widget->lineWidget()->intervals().isEmpty());
}

// An interval starting before 0 is painted from the left edge, one ending
// after the duration to the right edge; the rest of the bar is dark grey.
void tst_PlaybackWidget::barPaintsTheIntervals()
{
    // With 600 pixels for a duration of 600, a pixel column of the bar equals a position, so the
    // sampled x values can be read as times.
    m_widget->resize(600, 16);
    m_widget->addInterval(-20, 50);    // to second 30
    m_widget->addInterval(300, 60);
    m_widget->addInterval(590, 100);   // past 600
    // Puts the marker at 150 * (600 - 16) / 600 = 146, so it covers x = 146..161 and stays clear
    // of the columns sampled for the bar and the background.
    m_widget->setPosition(150);
    const QImage line = m_widget->lineWidget()->grab().toImage();
    const QColor red(QStringLiteral("#ff4040"));
    const QColor grey(Qt::darkGray);
    // Row 5 is inside the 10 pixel high bar. Columns 0 and 599 check that the overhanging
    // intervals reach both edges.
    QCOMPARE(line.pixelColor(0, 5), red);
    QCOMPARE(line.pixelColor(25, 5), red);
    QCOMPARE(line.pixelColor(100, 5), grey);
    QCOMPARE(line.pixelColor(330, 5), red);
    QCOMPARE(line.pixelColor(450, 5), grey);
    QCOMPARE(line.pixelColor(599, 5), red);
    const QImage whole = m_widget->grab().toImage();
    // Row 1 lies above the bar, which begins at y = 3, so this is the control's own background.
    QCOMPARE(whole.pixelColor(400, 1), QColor(Qt::black));
    // The marker: white rim, red centre.
    const QRect marker = m_widget->markerWidget()->geometry();
    QCOMPARE(whole.pixelColor(marker.center()), QColor(Qt::red));
    // Three pixels in from the marker's left edge, at mid height, is still rim.
    QCOMPARE(whole.pixelColor(marker.left() + 3, marker.center().y()), QColor(Qt::white));
}

// Here too the moc output must be included, since the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_PlaybackWidget)
#include "tst_playbackwidget.moc"
