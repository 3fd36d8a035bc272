#include "eventwait.h"
#include <QDir>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QToolTip>
#include <QtTest>

#include "hangbound.h"
#include "mainwindowfixture.h"
#include "platform/folders.h"
#include "scriptedservice.h"
#include "subdivisionloginanswer.h"
#include "threadcputimer.h"
#include "widgets/treecombobox.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using Form = OXTGui::COXTManagerMainForm;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
// The processor time the window may take once a service's system is known.
constexpr int kBusyMs = 500;
const QString kConnectionName = QStringLiteral("Scripted");


QModelIndex indexOfGuid(const QStandardItemModel *model, const QUuid &guid)
{
    if (!model || model->rowCount() == 0)
        return QModelIndex();
    const QModelIndexList found = model->match(model->index(0, 0), Qt::UserRole, QVariant::fromValue(guid), 1,
                                               Qt::MatchRecursive | Qt::MatchExactly);
    return found.value(0);
}

// The events the change brought handled, with the layouts and paints they ask for.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

// The devices tab's bar as a service's subdivisions come: a service built
// on the protocol sends a project of one subdivision, its name as long as a
// hostile service likes.
class tst_MainFormTabs : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fixture.beginCase(); }
    void cleanup() { m_fixture.endCase(); }

    void longSubdivisionNameKeepsTheWindowsWidth_data();
    void longSubdivisionNameKeepsTheWindowsWidth();

private:
    CMainWindowFixture m_fixture;
};

void tst_MainFormTabs::longSubdivisionNameKeepsTheWindowsWidth_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("89 characters") << 89;
    QTest::newRow("4 096 characters") << 4096;
    QTest::newRow("1 048 576 characters") << 1048576;
}

// The window keeps its width, and is idle soon after the service's system
// is known; chosen in the filter, the name shows whole in the filter's
// tooltip.
void tst_MainFormTabs::longSubdivisionNameKeepsTheWindowsWidth()
{
    QFETCH(int, length);
    const QString name = OXTTest::longSubdivisionName(length);
    QUuid guid;
    CScriptedService service;
    service.setLoginAnswer(OXTTest::subdivisionLoginAnswer(name, &guid));
    {
        auto *connection = new CClientConnection;
        connection->setName(kConnectionName);
        connection->setHost(QStringLiteral("127.0.0.1"));
        connection->setPort(service.port());
        connection->setLogin(CServiceProcess::adminLogin());
        connection->setPassword(CServiceProcess::adminPassword());
        connection->setAutoConnection(true);
        connection->setAskPassword(false);
        connection->setConnectionTimeout(2000);
        CClientConnectionHolder::instance()->addConnection(connection);
        QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")));
        CClientConnectionHolder::instance()->saveConnections(OXTGui::connectionsFilePath());
        CClientConnectionHolder::destroyInstance();
    }
    // Before the window's own: the processor time counts from the moment
    // the system is known.
    OXTTest::CThreadCpuTimer busy;
    bool known = false;
    connect(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            [&]() {
                busy.start();
                known = true;
            });
    Form *window = m_fixture.openWindow();
    window->setWindowState(Qt::WindowNoState);
    window->setGeometry(QRect(0, 0, 1280, 800));
    QVERIFY(QTest::qWaitForWindowExposed(window, kWaitMs));
    settle();
    const int width = window->width();
    // As the program starts it: the window, then its automatic connections.
    window->autoConnect();
    OXT_TRY_VERIFY_WITH_TIMEOUT(known && indexOfGuid(window->subdivisionModel(), guid).isValid(), kWaitMs);
    settle();
    const qint64 busyMs = busy.elapsedMs();
    qInfo("%s: %lld ms of processor time after the system was known", QTest::currentDataTag(), busyMs);
    QCOMPARE(window->width(), width);
    QVERIFY2(busyMs <= kBusyMs, qPrintable(QStringLiteral("%1 ms").arg(busyMs)));

    OXTGui::CTreeComboBox *filter = window->subdivisionFilter();
    filter->setCurrentModelIndex(indexOfGuid(window->subdivisionModel(), guid));
    settle();
    QCOMPARE(window->width(), width);
    QHelpEvent help(QEvent::ToolTip, filter->rect().center(), filter->mapToGlobal(filter->rect().center()));
    QCoreApplication::sendEvent(filter, &help);
    OXT_TRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kWaitMs);
    QVERIFY(QToolTip::text().contains(name.left(qMin(length, 1000)).simplified()));
    QToolTip::hideText();
}

QTEST_MAIN(tst_MainFormTabs)
#include "tst_mainformtabs.moc"
