/*
 * Checks, row by row, how formatChannelTitle joins name, symbol and measure into one title, above
 * all when some of them are empty.
 */
#include "state/channeltitle.h"

#include <QtTest>

using namespace OXTGui;

class TestChannelTitle : public QObject
{
    Q_OBJECT
private slots:
    void title_data();
    void title();
};

void TestChannelTitle::title_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all three") << "W" << "P" << "t" << "W (P), t";
    QTest::newRow("no name") << "" << "P" << "t" << "P, t";
    // With neither name nor symbol a dash stands before the measure. If the measure is empty too,
    // the title stays empty, as the last row shows.
    QTest::newRow("measure only") << "" << "" << "t" << "-, t";
    QTest::newRow("name only") << "W" << "" << "" << "W";
    QTest::newRow("name and measure") << "Weight" << "" << "kN" << "Weight, kN";
    QTest::newRow("symbol only") << "" << "P" << "" << "P";
    QTest::newRow("all empty") << "" << "" << "" << "";
}

void TestChannelTitle::title()
{
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(QString, measure);
    QFETCH(QString, expected);
    QCOMPARE(formatChannelTitle(name, symbol, measure), expected);
}

QTEST_APPLESS_MAIN(TestChannelTitle)
#include "tst_channeltitle.moc"
