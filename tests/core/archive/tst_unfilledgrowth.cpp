#include "archive/unfilledgrowth.h"

#include <QtTest>

using namespace OXTCore;

namespace {

// 0, 1, 2, ... count - 1, written through the pointer a grow gave.
void writeCount(double *at, int from, int count)
{
    for (int i = from; i < count; ++i)
        at[i - from] = double(i);
}

QVector<double> counted(int count)
{
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values.append(double(i));
    return values;
}

} // namespace

class tst_UnfilledGrowth : public QObject
{
    Q_OBJECT

private slots:
    void growsInItsOwnRoom();
    void othersHoldingTheArrayAreNotWrittenThrough_data();
    void othersHoldingTheArrayAreNotWrittenThrough();
    void appendsInPlaceWhileTheRoomLasts();
    void shrinkGivesBackWhatWasNotWritten();
};

// The first grow copies what the vector held into an array of the room
// asked; later grows within it move the length only, and what was there
// stays.
void tst_UnfilledGrowth::growsInItsOwnRoom()
{
    QVector<double> values = counted(3);
    CUnfilledGrowth<double> growth;
    writeCount(growth.grow(values, 2, 100), 3, 5);
    QCOMPARE(values.size(), 5);
    QVERIFY(values.capacity() >= 100);
    const double *array = values.constData();
    for (int more : {10, 50, 35}) {
        const int before = values.size();
        writeCount(growth.grow(values, more), before, before + more);
        QCOMPARE(values.constData(), array);
    }
    QCOMPARE(values, counted(100));
    // Past the room: a new array with everything in it.
    writeCount(growth.grow(values, 1), 100, 101);
    QCOMPARE(values, counted(101));
    // An ordinary vector still: it appends, copies and compares as one.
    values.append(101);
    const QVector<double> copy = values;
    QCOMPARE(copy, counted(102));
}

void tst_UnfilledGrowth::othersHoldingTheArrayAreNotWrittenThrough_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a copy shares the array") << 0;
    QTest::newRow("the vector was given another array") << 1;
    QTest::newRow("the vector grew by itself past the room") << 2;
    QTest::newRow("a copy taken, then let go") << 3;
}

// Whoever else holds the grower's array, or when the vector no longer
// holds it, a grow makes a new array: nothing another vector holds changes.
void tst_UnfilledGrowth::othersHoldingTheArrayAreNotWrittenThrough()
{
    QFETCH(int, kind);
    QVector<double> values;
    CUnfilledGrowth<double> growth;
    writeCount(growth.grow(values, 10, 20), 0, 10);
    QVector<double> other;
    QVector<double> expected = counted(10);
    switch (kind) {
    case 0:
        other = values;
        break;
    case 1:
        other = values;
        values = counted(10);
        break;
    case 2:
        for (int i = 10; i < 40; ++i)
            values.append(double(i));
        other = values;
        expected = counted(40);
        break;
    default: {
        const QVector<double> gone = values;
        Q_UNUSED(gone)
        break;
    }
    }
    const double *before = values.constData();
    const int from = values.size();
    writeCount(growth.grow(values, 5), from, from + 5);
    QCOMPARE(values, counted(from + 5));
    if (kind == 3) {
        // Held alone again: grown in place.
        QCOMPARE(values.constData(), before);
        return;
    }
    QCOMPARE(other, expected);
    QVERIFY(values.constData() != other.constData());
}

void tst_UnfilledGrowth::appendsInPlaceWhileTheRoomLasts()
{
    QVector<double> values;
    CUnfilledGrowth<double> growth;
    QVERIFY(!growth.append(values, 0));   // not the grower's yet
    growth.reserve(values, 4);
    QCOMPARE(values.size(), 0);
    for (int i = 0; i < 4; ++i)
        QVERIFY(growth.append(values, double(i)));
    QVERIFY(!growth.append(values, 4));   // the room is full
    QCOMPARE(values, counted(4));
    const QVector<double> copy = values;
    growth.reserve(values, 8);
    QVERIFY(growth.append(values, 4));
    QCOMPARE(values, counted(5));
    QCOMPARE(copy, counted(4));
}

void tst_UnfilledGrowth::shrinkGivesBackWhatWasNotWritten()
{
    QVector<double> values = counted(2);
    CUnfilledGrowth<double> growth;
    double *room = growth.grow(values, 10, 12);
    room[0] = 2;
    growth.shrink(values, 3);
    QCOMPARE(values, counted(3));
    // The room given back is room again; what is written next is all that shows.
    writeCount(growth.grow(values, 4), 3, 7);
    QCOMPARE(values, counted(7));
    // Shrinking a vector that is not the grower's cuts it as resize would.
    QVector<double> foreign = counted(5);
    growth.shrink(foreign, 2);
    QCOMPARE(foreign, counted(2));
    QCOMPARE(values, counted(7));
}

QTEST_APPLESS_MAIN(tst_UnfilledGrowth)
#include "tst_unfilledgrowth.moc"
