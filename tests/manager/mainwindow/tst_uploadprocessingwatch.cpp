#include "eventwait.h"
#include <QSignalSpy>
#include <QtTest>

#include "clientconnection.h"
#include "connectionholder.h"
#include "hangbound.h"
#include "mainwindow/uploadprocessingwatch.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CUploadProcessingWatch;

// The wait for the service's processed notices after uploads: a refusal the
// service told is the upload's answer, and nothing replaces it later.
class tst_UploadProcessingWatch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void refusalTold_data();
    void refusalTold();
};

void tst_UploadProcessingWatch::cleanup()
{
    CClientConnectionHolder::destroyInstance();
}

void tst_UploadProcessingWatch::refusalTold_data()
{
    QTest::addColumn<bool>("toldBeforeTheEnd");
    QTest::newRow("after the last packet") << false;
    QTest::newRow("while the packets go") << true;
}

void tst_UploadProcessingWatch::refusalTold()
{
    QFETCH(bool, toldBeforeTheEnd);
    auto *connection = new CClientConnection;
    CClientConnectionHolder::instance()->addConnection(connection);
    const QUuid guid = connection->guid();
    CUploadProcessingWatch watch;
    watch.setTimeout(200);
    QSignalSpy reported(&watch, &CUploadProcessingWatch::signalNotConfirmed);
    watch.expect(guid, QStringLiteral("refused.arc"));
    watch.expect(guid, QStringLiteral("unanswered.arc"));
    const QString refusal = QStringLiteral("The upload of refused.arc was stopped: it holds more than 10 bytes.");
    if (toldBeforeTheEnd)
        emit CClientConnectionHolder::instance()->signalConnectionPopUpMessage(guid, refusal);
    // True: its answer is there already, no "wait for the message" follows.
    QCOMPARE(watch.uploadEnded(guid, QStringLiteral("refused.arc"), true), toldBeforeTheEnd);
    QVERIFY(!watch.uploadEnded(guid, QStringLiteral("unanswered.arc"), true));
    if (!toldBeforeTheEnd)
        emit CClientConnectionHolder::instance()->signalConnectionPopUpMessage(guid, refusal);
    // A note of another connection naming the file is not this one's answer.
    emit CClientConnectionHolder::instance()->signalConnectionPopUpMessage(QUuid::createUuid(),
                                                                         QStringLiteral("unanswered.arc"));
    QVERIFY(OXTTest::waitFor([&reported] { return !reported.isEmpty(); }, OXTTest::kHangMs));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().at(1).toString(), QStringLiteral("unanswered.arc"));
    QCOMPARE(watch.pendingCount(), 0);
}

QTEST_MAIN(tst_UploadProcessingWatch)
#include "tst_uploadprocessingwatch.moc"
