/*
 * Tests CColorGenerator, a single shared instance that turns a running counter into colours. The
 * fixed colours pin the sequence, while the other cases check how the counter moves and that the
 * instance starts again at 0 once destroyed.
 */
#include <QtTest>

#include "widgets/colorgenerator.h"

class tst_ColorGenerator : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after each test function and data row, so a counter moved by one case does
    // not reach the next.
    void cleanup() { CColorGenerator::destroyInstance(); }

    void sameSequenceOnEveryPlatform_data();
    void sameSequenceOnEveryPlatform();
    void resetAndSetCounter();
    void everyColourIsValidAndOpaque();
    void instanceLivesUntilDestroyed();
};

// For counter 1 that rand() yields 41, 18467 and 6334; times 255 / 32767 and rounded to the
// nearest, these are 0, 144 and 49.
void tst_ColorGenerator::sameSequenceOnEveryPlatform_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<QColor>("expected");
    // Windows' rand() after srand(counter), scaled from 0..32767 to 0..255.
    QTest::newRow("1") << 1 << QColor(0, 144, 49);
    QTest::newRow("2") << 2 << QColor(0, 227, 188);
    QTest::newRow("4") << 4 << QColor(0, 140, 211);
    QTest::newRow("256") << 256 << QColor(7, 53, 54);
}

void tst_ColorGenerator::sameSequenceOnEveryPlatform()
{
    QFETCH(int, counter);
    QFETCH(QColor, expected);
    QCOMPARE(CColorGenerator::colorForCounter(counter), expected);
}

// nextColor advances the counter before using it: from 0 the first colour is that of counter 1,
// and after setCounter(3) it is that of 4.
void tst_ColorGenerator::resetAndSetCounter()
{
    CColorGenerator *generator = CColorGenerator::instance();
    QCOMPARE(generator->counter(), 0);
    QCOMPARE(generator->nextColor(), QColor(0, 144, 49));
    QCOMPARE(generator->nextColor(), QColor(0, 227, 188));
    generator->reset();
    QCOMPARE(generator->nextColor(), QColor(0, 144, 49));
    generator->reset();
    QCOMPARE(generator->nextColor(), QColor(0, 144, 49));
    generator->setCounter(3);
    QCOMPARE(generator->nextColor(), QColor(0, 140, 211));
    // Only the low 8 bits of the argument count.
    generator->setCounter(uchar(259));
    QCOMPARE(generator->nextColor(), CColorGenerator::colorForCounter(4));
}

void tst_ColorGenerator::everyColourIsValidAndOpaque()
{
    CColorGenerator *generator = CColorGenerator::instance();
    for (int i = 0; i < 2000; ++i) {
        const QColor color = generator->nextColor();
        QVERIFY2(color.isValid(), qPrintable(QString::number(i)));
        QCOMPARE(color.alpha(), 255);
        QVERIFY(color != QColor(0, 0, 0));
    }
}

void tst_ColorGenerator::instanceLivesUntilDestroyed()
{
    CColorGenerator *first = CColorGenerator::instance();
    QCOMPARE(CColorGenerator::instance(), first);
    first->nextColor();
    // The old pointer is invalid from here on, so the instance is fetched anew.
    CColorGenerator::destroyInstance();
    QCOMPARE(CColorGenerator::instance()->counter(), 0);
}

QTEST_MAIN(tst_ColorGenerator)
#include "tst_colorgenerator.moc"
