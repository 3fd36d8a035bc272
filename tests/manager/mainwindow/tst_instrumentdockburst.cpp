// The instrument dock when a large site's instruments come up together: a
// service tells the window of tens of thousands of candidates at once.

#include "eventwait.h"
#include <QComboBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "candidateburst.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "hangbound.h"
#include "mainwindowfixture.h"
#include "threadcputimer.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTTest::CCandidateBurstService;

namespace {

constexpr int kSmallBurst = 2000;
constexpr int kLargeBurst = 38000;

QStringList rowTexts(const QStandardItemModel *rows, int row)
{
    QStringList texts;
    for (int column = 0; column < rows->columnCount(); ++column)
        texts.append(rows->item(row, column) ? rows->item(row, column)->text() : QString());
    return texts;
}

QStringList candidateTexts(int index)
{
    return {QStringLiteral("Not used"), QStringLiteral("14"), CCandidateBurstService::serialHex(index),
            QString::number(CCandidateBurstService::netAddress(index))};
}

} // namespace

class tst_InstrumentDockBurst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void init() { m_fixture.beginCase(); }
    void cleanup() { m_fixture.endCase(); }

    void fortyThousandCandidatesAtOnce();

private:
    CClientConnection *connectWindowTo(const CCandidateBurstService &service);

    CMainWindowFixture m_fixture;
};

CClientConnection *tst_InstrumentDockBurst::connectWindowTo(const CCandidateBurstService &service)
{
    CClientConnection *connection = service.connectClient();
    const bool connected = OXTTest::waitFor(
        [connection] { return connection->state() == CClientConnection::Connected; }, OXTTest::kHangMs);
    return connected ? connection : nullptr;
}

// Each candidate is found among those the connection holds by the
// conversation it came on. Looked for among all of them, one after the
// other, each of 2 000 coming to a site of 40 000 instruments cost twenty
// times what each of the first 2 000 did; found by its key, and its row
// joining the table with those of its turn, each costs about what the
// first did. The GUI thread's processor time stands for the count of
// look-ups: a loaded machine stretches the wall clock around the work, not
// the work.
void tst_InstrumentDockBurst::fortyThousandCandidatesAtOnce()
{
    CCandidateBurstService service;
    OXTGui::COXTManagerMainForm *window = m_fixture.openWindow();
    CClientConnection *connection = connectWindowTo(service);
    QVERIFY(connection);
    QComboBox *combo = window->serverConnectionsCombo();
    OXT_TRY_COMPARE_WITH_TIMEOUT(combo->currentData().toUuid(), connection->guid(), OXTTest::kHangMs);
    QStandardItemModel *rows = window->instrumentModel();
    QCOMPARE(rows->rowCount(), 0);

    QList<QUuid> guids;
    const QVector<QByteArray> first = CCandidateBurstService::candidateMessages(0, kSmallBurst, guids);
    const QVector<QByteArray> large = CCandidateBurstService::candidateMessages(kSmallBurst, kLargeBurst, guids);
    const QVector<QByteArray> last =
        CCandidateBurstService::candidateMessages(kSmallBurst + kLargeBurst, kSmallBurst, guids);
    const int all = 2 * kSmallBurst + kLargeBurst;

    OXTTest::CThreadCpuTimer firstCpu;
    service.send(first);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), kSmallBurst, OXTTest::kHangMs);
    const double firstMs = firstCpu.elapsedNs() / 1e6;
    service.send(large);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), kSmallBurst + kLargeBurst, OXTTest::kHangMs);
    OXTTest::CThreadCpuTimer lastCpu;
    service.send(last);
    OXT_TRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), all, OXTTest::kHangMs);
    const double lastMs = lastCpu.elapsedNs() / 1e6;

    // Every instrument has its row, as it came, and every text is whole.
    QSet<QString> serials;
    for (int row = 0; row < rows->rowCount(); ++row)
        serials.insert(rows->item(row, 2)->text());
    QCOMPARE(serials.size(), all);
    QCOMPARE(rowTexts(rows, 0), candidateTexts(0));
    QCOMPARE(rowTexts(rows, all - 1), candidateTexts(all - 1));
    const QTreeView *tree = window->instrumentTree();
    for (int column = 0; column < rows->columnCount(); ++column)
        QVERIFY2(tree->columnWidth(column) >= static_cast<const QAbstractItemView *>(tree)->sizeHintForColumn(column),
                 qPrintable(QString::number(column)));

    QVERIFY2(lastMs < 3 * firstMs, qPrintable(QStringLiteral("%1 ms for the first %2, %3 ms for the last %2")
                                                  .arg(firstMs, 0, 'f', 1)
                                                  .arg(kSmallBurst)
                                                  .arg(lastMs, 0, 'f', 1)));
}

QTEST_MAIN(tst_InstrumentDockBurst)
#include "tst_instrumentdockburst.moc"
