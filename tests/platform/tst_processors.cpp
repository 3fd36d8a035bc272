// The cores a process may run on: its affinity mask, not the machine's count.

#include "platform/processors.h"

#include <QtTest>

#include "cpuaffinity.h"

using namespace OXTPlatform;

// Each row narrows the process to a number of cores and compares that number with what
// usableProcessorCount() returns while the narrowing stands.
class tst_Processors : public QObject
{
    Q_OBJECT

private slots:
    void countsTheAffinityMask_data();
    void countsTheAffinityMask();
};

void tst_Processors::countsTheAffinityMask_data()
{
    QTest::addColumn<int>("cores");
    QTest::newRow("one core") << 1;
    QTest::newRow("two cores") << 2;
    QTest::newRow("three cores") << 3;
}

void tst_Processors::countsTheAffinityMask()
{
    QFETCH(int, cores);
    int counted = 0;
    {
        OXTTest::CNarrowedAffinity narrowed(cores);
        // A row for three cores cannot be set up where only two are allowed; it is skipped then,
        // not failed.
        if (!narrowed.ok())
            QSKIP("this process may not run on as many cores as the row needs");
        counted = usableProcessorCount();
    }
    QCOMPARE(counted, cores);
}

QTEST_GUILESS_MAIN(tst_Processors)
#include "tst_processors.moc"
