#include "eventwait.h"
#include <QDir>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDockWidget>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include "dispatcher/serverreplyfactory.h"
#include "hangbound.h"
#include "mainwindowfixture.h"
#include "programlanguage.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/jsongraph.h"
#include "model/serversettings.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "scriptedservice.h"
#include "threadcputimer.h"
#include "widgets/treecombobox.h"
#include "xvfbscreen.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using Form = OXTGui::COXTManagerMainForm;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
// The processor time the window may take once a service's system is known.
constexpr int kBusyMs = 500;
const QString kConnectionName = QStringLiteral("Scripted");

// Words of a dozen letters, cut to the length.
QString longName(int length)
{
    QString name;
    name.reserve(length + 16);
    while (name.size() < length)
        name += QStringLiteral("Subdivision ");
    name.truncate(length);
    return name;
}

// A service's login answer whose project holds one subdivision of that name.
QByteArray loginAnswer(const QString &name, QUuid *guid)
{
    auto *system = new OXTCore::COXTSystem;
    system->setStuffHolder(new OXTCore::COXTStuffHolder);
    system->afterDeserialize();
    auto *subdivision = new OXTCore::COXTSubdivision;
    subdivision->setName(name);
    *guid = subdivision->objectGuid();
    system->stuffHolder()->insertSubdivision(subdivision);
    auto *current = new OXTCore::COXTCurrentAccount;
    current->setLogin(CServiceProcess::adminLogin());
    current->setAccessTable(OXTCore::COXTAccessTable::createFullAccessTable());
    QScopedPointer<OXTCore::COXTMessage> answer(OXTServer::createLoginAcceptedMessage(
        current, new OXTCore::COXTAccountHolder, system, new OXTCore::COXTServerSettings));
    return OXTCore::objectToJson(answer.data());
}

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
    void dockTitlesWholeAfterASessionOnTheArchiveTab_data();
    void dockTitlesWholeAfterASessionOnTheArchiveTab();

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
    const QString name = longName(length);
    QUuid guid;
    CScriptedService service;
    service.setLoginAnswer(loginAnswer(name, &guid));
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

void tst_MainFormTabs::dockTitlesWholeAfterASessionOnTheArchiveTab_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QSize>("screen");
    for (const QSize &screen : {QSize(1600, 1000), QSize(1280, 800)}) {
        QTest::addRow("English, %d x %d", screen.width(), screen.height()) << false << screen;
        QTest::addRow("Russian, %d x %d", screen.width(), screen.height()) << true << screen;
    }
}

// A session that listed instruments (the serial numbers' column as wide as
// one) and closed on the archive tab, whose shown day had taken the dock
// down to its least width; the next start, before it connects: the
// instrument dock's column titles show whole (each row on an X server of
// the screen's size).
void tst_MainFormTabs::dockTitlesWholeAfterASessionOnTheArchiveTab()
{
    QFETCH(bool, russian);
    QFETCH(QSize, screen);
    if (!OXTTest::onXvfbScreen()) {
        QString output;
        QVERIFY2(OXTTest::runCaseOnXvfbScreen(screen, &output), qPrintable(output));
        return;
    }
    const OXTTest::CProgramLanguage language(russian, {"oxtmanager_ru", "oxtcore_ru"});
    QVERIFY(language.loaded());
    // Maximised, as it starts: no window manager here, so that it shows at
    // its normal size, and a window manager's maximising comes after.
    const auto open = [this]() {
        Form *window = m_fixture.openWindow();
        return QTest::qWaitForWindowExposed(window, kWaitMs) ? window : nullptr;
    };
    const auto maximise = [](Form *window) {
        window->setGeometry(window->screen()->availableGeometry());
        settle();
    };
    Form *window = open();
    QVERIFY(window);
    settle();
    maximise(window);
    QTreeView *dock = window->instrumentTree();
    constexpr int kSerialColumn = 2;
    dock->header()->resizeSection(
        kSerialColumn, dock->fontMetrics().horizontalAdvance(QStringLiteral("1234005600070E00")) + 12);
    window->slotActionArchiveTab();
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidgetMain"));
    tabs->setCurrentWidget(window->findChild<QWidget *>(QStringLiteral("tabArchive")));
    auto *dockWidget = window->findChild<QDockWidget *>(QStringLiteral("dockWidgetKVT80TcpServerConnections"));
    window->resizeDocks({dockWidget}, {dockWidget->minimumWidth()}, Qt::Horizontal);
    settle();
    QVERIFY(m_fixture.closeWindow());

    window = open();
    QVERIFY(window);
    settle();
    maximise(window);
    qInfo("normal then %d x %d", window->width(), window->height());
    dock = window->instrumentTree();
    const QHeaderView *header = dock->header();
    const auto cut = [&]() {
        QStringList titles;
        for (int column = 0; column < header->count(); ++column) {
            if (header->sectionSize(column) < header->sectionSizeHint(column))
                titles.append(QStringLiteral("%1 needs %2 of %3")
                                  .arg(dock->model()->headerData(column, Qt::Horizontal).toString())
                                  .arg(header->sectionSizeHint(column))
                                  .arg(header->sectionSize(column)));
        }
        const int last = header->count() - 1;
        const int end = header->sectionPosition(last) + header->sectionSize(last);
        if (end > dock->viewport()->width())
            titles.append(QStringLiteral("the columns end at %1 of %2").arg(end).arg(dock->viewport()->width()));
        return titles.join(QStringLiteral(", "));
    };
    qInfo("%s", qPrintable(cut()));
    OXT_TRY_VERIFY2_WITH_TIMEOUT(cut().isEmpty(), qPrintable(cut()), kWaitMs);
}

QTEST_MAIN(tst_MainFormTabs)
#include "tst_mainformtabs.moc"
