/*
 * Checks the table of device event kinds: how many rows it has, the order they stand in, and what
 * a lookup by code, sub-code and device type returns. The tests read the shared table from
 * eventKindTable, which the last test shows to be one object with stable rows. A top-level row has
 * -1 as param1, while a sub-row carries its sub-code there, and that convention drives both the
 * order check and the lookups. The data functions supply the code lists and expected texts that
 * their test functions fetch.
 */
#include <QtTest>

#include "archive/eventkinds.h"

using namespace OXTGui;

// The device event vocabulary: its rows, their order and the lookups by key.
class tst_EventKinds : public QObject
{
    Q_OBJECT

private slots:
    void tableHoldsBothModelsInOrder();
    void topLevelCodes_data();
    void topLevelCodes();
    void lookups_data();
    void lookups();
    void buildsOnceAndKeepsItsRows();
};

void tst_EventKinds::tableHoldsBothModelsInOrder()
{
    const TEventKindTable *table = eventKindTable();
    QCOMPARE(table->size(), 139);
    for (int i = 0; i < table->size(); ++i) {
        // Rows 0 to 62 are the 63 rows of device type 1; the other 76 are type 2, made up of 20
        // top-level rows and 56 sub-rows.
        QCOMPARE(table->at(i)->deviceType, i < 63 ? 1 : 2);
        QCOMPARE(table->at(i)->param2, -1);
        QCOMPARE(table->at(i)->param3, -1);
    }
    QMap<int, int> subRows;
    for (const SEventKindInfo *row : *table) {
        if (row->param1 != -1) {
            QCOMPARE(row->deviceType, 2);
            // operator[] starts a missing code at 0, so subRows ends as a count of sub-rows per
            // code: 9 + 27 + 3 + 17 = 56.
            ++subRows[row->code];
        }
    }
    QCOMPARE(subRows, (QMap<int, int>{{0, 9}, {1, 27}, {3, 3}, {7, 17}}));
    // Sub-rows follow their row, in ascending sub-code order.
    int previousCode = -2;
    int previousSub = -2;
    // No code with sub-rows is -2, so a type 2 block that opened with a sub-row would fail the
    // code comparison below.
    for (int i = 63; i < table->size(); ++i) {
        const SEventKindInfo *row = table->at(i);
        if (row->param1 == -1) {
            previousCode = row->code;
            // Starting at -1 lets sub-code 0 pass as the first sub-row, and the strict comparison
            // below rejects a repeated sub-code.
            previousSub = -1;
            continue;
        }
        QCOMPARE(row->code, previousCode);
        QVERIFY(row->param1 > previousSub);
        previousSub = row->param1;
    }
}

void tst_EventKinds::topLevelCodes_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QList<int>>("codes");
    QTest::newRow("model 7") << 1
                             << QList<int>{1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                           19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 38, 39, 40,
                                           41, 44, 45, 60, 61, 62, 63, 64, 70, 76, 77, 78, 79, 80, 81, 82,
                                           90, 91, 92, 93, 94, 95, 96, 97, 200, 201, 202, 203, 204, 205, 206};
    QTest::newRow("model 14") << 2
                              << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 100};
    QTest::newRow("portable memory unit has no rows of its own") << 4 << QList<int>{};
}

void tst_EventKinds::topLevelCodes()
{
    QFETCH(int, deviceType);
    QFETCH(QList<int>, codes);
    QList<int> found;
    for (const SEventKindInfo *row : *eventKindTable()) {
        if (row->deviceType == deviceType && row->param1 == -1)
            found << row->code;
    }
    QCOMPARE(found, codes);
}

void tst_EventKinds::lookups_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("param1");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("text");   // null: no row

    QTest::newRow("PIN top row") << 3 << -1 << 2 << "Entering correct PIN-code";
    QTest::newRow("PIN level 2") << 3 << 2 << 2 << "Entering correct PIN-code (level of specialist of the service KiP)";
    // Code 0 has a top row, yet a sub-code without a row of its own finds nothing: the lookup does
    // not fall back to the top row.
    QTest::newRow("no sub-code 1 of code 0") << 0 << 1 << 2 << QString();
    QTest::newRow("switching-on 0") << 0 << 0 << 2 << "Switching-on the device: Switching-on the device";
    QTest::newRow("error 12") << 1 << 12 << 2 << QString();
    QTest::newRow("error 127") << 1 << 127 << 2 << QString();
    QTest::newRow("error 128") << 1 << 128 << 2 << "Error: The only measuring module in the system does not work";
    QTest::newRow("error 143") << 1 << 143 << 2 << "Error: MI1, MI2, MI3, MI4 do not work";
    QTest::newRow("settings 19") << 7 << 19 << 2 << "Change settings: check locks for 3 sec.";
    QTest::newRow("settings 13") << 7 << 13 << 2 << QString();
    QTest::newRow("type 4 has no rows") << 27 << -1 << 4 << QString();
    QTest::newRow("model 7 code 27") << 27 << -1 << 1 << "On channel %1 the sensor type was changed to %2";
    QTest::newRow("model 7 code 7 joins three texts")
        << 7 << -1 << 1 << "Switching lock relay or Switching inversion relay";
    QTest::newRow("model 7 code 6") << 6 << -1 << 1 << "System errors: MI-%1";
    QTest::newRow("model 7 code 205 keeps its blank") << 205 << -1 << 1 << "Key selection ";
    QTest::newRow("model 7 code 3") << 3 << -1 << 1 << QString();
}

void tst_EventKinds::lookups()
{
    QFETCH(int, code);
    QFETCH(int, param1);
    QFETCH(int, deviceType);
    QFETCH(QString, text);
    const SEventKindInfo *row = findEventKind(eventKindTable(), code, param1, -1, -1, deviceType);
    // isNull tells a missing row from a row whose text is empty, so only a null QString in the
    // data asks for no row.
    if (text.isNull()) {
        QVERIFY(!row);
        return;
    }
    QVERIFY(row);
    QCOMPARE(row->text(), text);
    QCOMPARE(row->code, code);
    QCOMPARE(row->param1, param1);
}

void tst_EventKinds::buildsOnceAndKeepsItsRows()
{
    const TEventKindTable *first = eventKindTable();
    QCOMPARE(eventKindTable(), first);
    QCOMPARE(first->at(0), eventKindTable()->at(0));
    QVERIFY(!findEventKind(nullptr, 1, -1, -1, -1, 1));
    // A working copy leaves its row alone.
    SEventKindInfo copy(*first->at(0));
    copy.param1 = 9;
    QCOMPARE(first->at(0)->param1, -1);
    TEventKindTable other;
    // buildEventKindTable fills a table of the caller's own, whose rows the caller deletes below;
    // the rows of the shared table must not be deleted that way.
    buildEventKindTable(other);
    QCOMPARE(other.size(), 139);
    qDeleteAll(other);
}

QTEST_GUILESS_MAIN(tst_EventKinds)
#include "tst_eventkinds.moc"
