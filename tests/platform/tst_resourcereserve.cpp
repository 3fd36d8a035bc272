// What the process may still open: its descriptors counted against its soft
// limit, and the reserve below which it is short.

#include "platform/resourcereserve.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "eventwait.h"
#include "processtasks.h"

using namespace OXTPlatform;

namespace {

// Descriptors held open for the test's time.
class CHeldDescriptors
{
public:
    ~CHeldDescriptors() { release(); }
    bool open(int count)
    {
        // When an open fails part way, the descriptors taken so far stay in m_held, so release()
        // or the destructor still closes them.
        for (int i = 0; i < count; ++i) {
            const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (descriptor < 0)
                return false;
            m_held.push_back(descriptor);
        }
        return true;
    }
    void release()
    {
        for (int descriptor : m_held)
            ::close(descriptor);
        // Clearing lets release() run twice: the destructor calls it again after a test has, and a
        // number closed twice could by then belong to another file.
        m_held.clear();
    }

private:
    std::vector<int> m_held;
};

} // namespace

class tst_ResourceReserve : public QObject
{
    Q_OBJECT

private slots:
    void reserveIsAnEighthWithinItsBounds_data();
    void reserveIsAnEighthWithinItsBounds();
    void countsWhatIsOpened();
    void shortOnlyBelowTheReserve();
    void textNamesTheFigures();
};

void tst_ResourceReserve::reserveIsAnEighthWithinItsBounds_data()
{
    // The reserve is limit / 8 held between 32 and 256: 150 / 8 gives 18 and is raised to 32, 1024
    // / 8 gives 128 and stands, 65536 / 8 gives 8192 and is cut to 256.
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("reserve");
    QTest::newRow("150, the least kept") << 150 << 32;
    QTest::newRow("256, an eighth is the least") << 256 << 32;
    QTest::newRow("1 024") << 1024 << 128;
    QTest::newRow("2 048, the most") << 2048 << 256;
    QTest::newRow("65 536") << 65536 << 256;
}

void tst_ResourceReserve::reserveIsAnEighthWithinItsBounds()
{
    QFETCH(int, limit);
    QFETCH(int, reserve);
    QCOMPARE(descriptorReserveFor(limit), reserve);
}

void tst_ResourceReserve::countsWhatIsOpened()
{
    const SResourceHeadroom before = resourceHeadroom();
    CHeldDescriptors held;
    QVERIFY(held.open(40));
    const SResourceHeadroom after = resourceHeadroom();
    // Only the difference is compared, since the test program holds descriptors of its own that
    // vary with how it is started.
    QCOMPARE(after.descriptorsOpen - before.descriptorsOpen, 40);
    QCOMPARE(after.descriptorLimit, before.descriptorLimit);
    held.release();
    QCOMPARE(resourceHeadroom().descriptorsOpen, before.descriptorsOpen);
}

// A limit of what is open now and 40 more: 32 are kept, so 8 may still be
// taken; the ninth makes the process short, and closing one ends it.
void tst_ResourceReserve::shortOnlyBelowTheReserve()
{
    // Counted before the limit is narrowed, so the limit follows what is open: with 20 open it
    // becomes 60.
    const int open = resourceHeadroom().descriptorsOpen;
    OXTTest::CDescriptorLimit limit(rlim_t(open + 40));
    if (!limit.ok())
        QSKIP("the descriptor limit cannot be narrowed here");
    QCOMPARE(resourceHeadroom().descriptorReserve, 32);
    CHeldDescriptors taken;
    QVERIFY(taken.open(8));
    SResourceHeadroom headroom = resourceHeadroom();
    // 40 spare less the 8 taken leaves 32, which equals the reserve; short means strictly below
    // it.
    QCOMPARE(headroom.descriptorsFree(), 32);
    QVERIFY(!headroom.isShort());
    // Waiting for "not short" first makes sure that the later change comes from the ninth
    // descriptor.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!resourcesShort(), 1000);
    CHeldDescriptors ninth;
    QVERIFY(ninth.open(1));
    QVERIFY(resourceHeadroom().isShort());
    // The next count, at most 100 ms later, sees it.
    OXT_TRY_VERIFY_WITH_TIMEOUT(resourcesShort(), 1000);
    QCOMPARE(lastResourceHeadroom().descriptorsFree(), 31);
    ninth.release();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!resourcesShort(), 1000);
}

void tst_ResourceReserve::textNamesTheFigures()
{
    SResourceHeadroom headroom;
    headroom.descriptorLimit = 150;
    // 150 less 138 leaves 12 free, below the 32 kept. With the task figures not yet set, the text
    // names descriptors alone.
    headroom.descriptorsOpen = 138;
    headroom.descriptorReserve = 32;
    QCOMPARE(headroom.text(), QStringLiteral("12 of 150 descriptors free, 32 kept in reserve"));
    QVERIFY(headroom.isShort());
    headroom.tasksFree = 40;
    headroom.taskReserve = 16;
    QCOMPARE(headroom.text(), QStringLiteral("12 of 150 descriptors free, 32 kept in reserve; 40 more tasks possible, "
                                             "16 kept in reserve"));
    headroom.descriptorsOpen = 100;
    QVERIFY(!headroom.isShort());
    // With 50 descriptors free, only the tasks can make it short now: 15 against a reserve of 16.
    headroom.tasksFree = 15;
    QVERIFY(headroom.isShort());
}

QTEST_GUILESS_MAIN(tst_ResourceReserve)
#include "tst_resourcereserve.moc"
