// The areas' handlers run in the test's process against a context of the
// test's own, without the transport: each case hands one message from one
// session to the area that serves its code and reads what the handler sent
// to whom, what it asked of the polling, and where it would have the message
// forwarded.

#include "eventwait.h"
#include <QtTest>

#include <memory>

#include "devicetestbed.h"
#include "hangbound.h"
#include "dispatcher/devicehandler.h"
#include "dispatcher/directoryhandler.h"
#include "dispatcher/handlercontext.h"
#include "dispatcher/kernelcontrol.h"
#include "dispatcher/loginhandler.h"
#include "dispatcher/serverreplyfactory.h"
#include "dispatcher/serversharedata.h"
#include "model/accountoperations.h"
#include "model/interactionaccountregistry.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/passwordhash.h"

using namespace OXTCore;
using namespace OXTServer;
using namespace OXTTest;

// The test's own stand-ins, named so that the test class may hold them.
namespace OXTTest {

// What happened, one line each, with the names the test gave the sessions,
// subdivisions and devices in place of their GUIDs.
class CHappenings
{
public:
    void name(const QUuid &guid, const QString &name) { m_names.insert(guid, name); }
    QString nameOf(const QUuid &guid) const
    {
        return m_names.value(guid, guid.isNull() ? QStringLiteral("none") : guid.toString());
    }
    QString namesOf(const QList<QUuid> &guids) const
    {
        QStringList names;
        for (const QUuid &guid : guids)
            names.append(nameOf(guid));
        return names.join(QLatin1Char(','));
    }
    void note(const QString &line) { m_lines.append(line); }
    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QHash<QUuid, QString> m_names;
    QStringList m_lines;
};

// The polling's calls noted; only those the cases ask for are named.
class CNotedKernels : public IKernelControl
{
public:
    explicit CNotedKernels(CHappenings &happenings) : m_happenings(happenings) {}

    void addDeviceMainInterviewer(const QUuid &deviceGuid, int) override { note("polling on", deviceGuid); }
    void removeDeviceMainInterviewer(const QUuid &deviceGuid) override { note("polling off", deviceGuid); }
    void changeDeviceMainInterviewer(const QUuid &deviceGuid, int) override { note("polling changed", deviceGuid); }
    void addDeviceTrendInterviewer(const QUuid &deviceGuid, int) override { note("trends on", deviceGuid); }
    void removeDeviceTrendInterviewer(const QUuid &deviceGuid) override { note("trends off", deviceGuid); }
    void changeDeviceTrendInterviewer(const QUuid &deviceGuid, int) override { note("trends changed", deviceGuid); }
    void performKernel(const QUuid &deviceGuid, int, const QVariantList &) override { note("kernel", deviceGuid); }
    void setMaxThreadCountInPool(quint16) override {}
    void setMaxArchiveReadBlocksInOneAnalize(quint16) override {}
    void setMaxGetSectorDataRequestInOneTask(quint16) override {}
    void setSaveArchiveData(bool) override {}
    void setWriteInterviewLogs(bool) override {}

private:
    void note(const char *what, const QUuid &deviceGuid)
    {
        m_happenings.note(QLatin1String(what) + QLatin1Char(' ') + m_happenings.nameOf(deviceGuid));
    }

    CHappenings &m_happenings;
};

// The dispatcher as the areas see it, noting what they ask of it. Slow work
// runs at once in the caller's thread, so that a case is over when its
// message has been handled.
class CNotingContext : public QObject, public IHandlerContext
{
public:
    explicit CNotingContext(CHappenings &happenings)
        : m_happenings(happenings)
        , m_kernels(happenings)
        , m_logins(new CLoginHandler(*this))
        , m_devices(new CDeviceHandler(*this))
        , m_directory(new CDirectoryHandler(*this))
    {
    }

    ~CNotingContext() override
    {
        for (const QUuid &interactionGuid : qAsConst(m_connected)) {
            CInteractionAccountRegistry::instance()->remove(interactionGuid);
            CClientSessionRegistry::instance()->remove(interactionGuid);
        }
    }

    void connectInteraction(const QUuid &interactionGuid) { m_connected.insert(interactionGuid); }

    // The handler of the area that serves the code.
    CDispatcherHandler::THandler handlerFor(int code) const
    {
        for (CDispatcherHandler *area : {static_cast<CDispatcherHandler *>(m_logins.get()),
                                         static_cast<CDispatcherHandler *>(m_devices.get()),
                                         static_cast<CDispatcherHandler *>(m_directory.get())}) {
            if (CDispatcherHandler::THandler handler = area->handlerFor(code))
                return handler;
        }
        return CDispatcherHandler::THandler();
    }

    void sendTo(const COXTMessage *message, const QUuid &interactionGuid, bool highestPriority) override
    {
        const QString ahead = highestPriority ? QStringLiteral(" first") : QString();
        m_happenings.note(
            QStringLiteral("%1 to %2%3").arg(message->code()).arg(m_happenings.nameOf(interactionGuid), ahead));
    }
    void sendToAll(const COXTMessage *message) override
    {
        m_happenings.note(QStringLiteral("%1 to all").arg(message->code()));
    }
    void sendWithinScopes(const COXTMessage *message, const QList<QUuid> &subdivisionGuids) override
    {
        m_happenings.note(
            QStringLiteral("%1 within %2").arg(message->code()).arg(m_happenings.namesOf(subdivisionGuids)));
    }
    void sendPerAudience(const TAudienceBuilder &build, const TAudienceRelease &release) override
    {
        COXTMessage *message = build(QUuid(), true);
        m_happenings.note(QStringLiteral("%1 per audience").arg(message ? message->code() : 0));
        if (message && release)
            release(message);
        else
            delete message;
    }
    QHash<QUuid, QUuid> &sessionAccounts() override { return m_sessionAccounts; }
    bool interactionAlive(const QUuid &interactionGuid) const override
    {
        return m_connected.contains(interactionGuid);
    }
    QString peerAddress(const QUuid &) const override { return QStringLiteral("127.0.0.1"); }
    void setLoggedIn(const QUuid &interactionGuid, bool loggedIn) override
    {
        m_happenings.note(m_happenings.nameOf(interactionGuid)
                          + (loggedIn ? QStringLiteral(" logged in") : QStringLiteral(" logged out")));
    }
    int outstandingPackets(const QUuid &) const override { return 0; }
    bool holdSession(const QUuid &) override { return true; }
    // The texts ahead are noted by their messages' codes.
    void releaseSession(const QUuid &interactionGuid, const QVector<QByteArray> &ahead, bool loggedIn) override
    {
        for (const QByteArray &text : ahead) {
            std::unique_ptr<COXTObject> object(objectFromJson(text, ReadPlain));
            const COXTMessage *message = objectCast<COXTMessage>(object.get());
            m_happenings.note(
                QStringLiteral("%1 to %2").arg(message ? message->code() : 0).arg(m_happenings.nameOf(interactionGuid)));
        }
        if (loggedIn)
            setLoggedIn(interactionGuid, true);
    }
    void runAside(const QUuid &, const std::function<void()> &work, const std::function<void()> &then) override
    {
        work();
        then();
    }
    QObject &contextObject() override { return *this; }
    void adoptUpload(CArchiveDataLoaderHelper *) override { m_happenings.note(QStringLiteral("upload adopted")); }
    void applyChangeRecords(const QUuid &, const COXTMessage *, QList<QVariant> &) override {}
    IKernelControl &kernels() const override { return m_kernels; }
    void requestKernel(const QUuid &deviceGuid, int kernelType, const QVariantList &) override
    {
        m_happenings.note(QStringLiteral("kernel %1 on %2").arg(kernelType).arg(m_happenings.nameOf(deviceGuid)));
    }
    void requestConfigBackup() override { m_happenings.note(QStringLiteral("backup")); }
    void passOnServerSetting(int offset, uint value) override
    {
        m_happenings.note(QStringLiteral("setting %1 = %2").arg(offset).arg(value));
    }
    CLoginHandler &logins() const override { return *m_logins; }
    CDeviceHandler &devices() const override { return *m_devices; }

private:
    CHappenings &m_happenings;
    mutable CNotedKernels m_kernels;
    QSet<QUuid> m_connected;
    QHash<QUuid, QUuid> m_sessionAccounts;
    std::unique_ptr<CLoginHandler> m_logins;
    std::unique_ptr<CDeviceHandler> m_devices;
    std::unique_ptr<CDirectoryHandler> m_directory;
};

QString outcomeText(const SHandlerOutcome &outcome, const CHappenings &happenings)
{
    switch (outcome.forward) {
    case SHandlerOutcome::AsRouted: return QStringLiteral("as routed");
    case SHandlerOutcome::WithinScopes:
        return QStringLiteral("within ") + happenings.namesOf(outcome.subdivisionGuids);
    case SHandlerOutcome::WithinScopesAsReceived:
        return QStringLiteral("as received within ") + happenings.namesOf(outcome.subdivisionGuids);
    default: return QStringLiteral("nowhere");
    }
}

} // namespace OXTTest

class tst_HandlerContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handledMessages_data();
    void handledMessages();

private:
    // The message a case sends, by the case's name for it.
    COXTMessage *messageFor(const QString &what) const;
    QUuid logIn(const QString &name);

    QTemporaryDir m_dataDir;
    CHappenings m_happenings;
    std::unique_ptr<CNotingContext> m_context;
    QHash<QString, QUuid> m_sessions;
    QUuid m_a;
    QUuid m_b;
    QUuid m_top;
    QUuid m_deviceA;
    QUuid m_brigadeA;
    QUuid m_crewBAccount;
};

void tst_HandlerContext::initTestCase()
{
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

// "admin" (no subdivision, may edit users) and "crewA", "crewB" in
// subdivisions A and B below the top one; a device and a brigade in A.
void tst_HandlerContext::init()
{
    auto *accounts = new COXTAccountHolder;
    auto *a = new COXTSubdivision;
    auto *b = new COXTSubdivision;
    m_a = a->objectGuid();
    m_b = b->objectGuid();
    accounts->insertUserDefinedAccount(
        makeRightsAccount(QStringLiteral("admin"), {OperationEditUsers, OperationBrowseTrends}));
    accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("crewA"), {OperationBrowseTrends}, m_a));
    COXTAccount *crewB = makeRightsAccount(QStringLiteral("crewB"), {OperationBrowseTrends}, m_b);
    m_crewBAccount = crewB->objectGuid();
    accounts->insertUserDefinedAccount(crewB);
    installProjectData(accounts);
    auto *brigade = new COXTBrigade;
    m_brigadeA = brigade->objectGuid();
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        m_top = CDeviceTestBed::topSubdivision()->objectGuid();
        CDeviceTestBed::topSubdivision()->insertSubdivision(a);
        CDeviceTestBed::topSubdivision()->insertSubdivision(b);
        a->insertBrigade(brigade);
    }
    m_deviceA = CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, m_a, 1)->objectGuid();
    m_happenings.name(m_a, QStringLiteral("A"));
    m_happenings.name(m_b, QStringLiteral("B"));
    m_happenings.name(m_top, QStringLiteral("top"));
    m_happenings.name(m_deviceA, QStringLiteral("deviceA"));
    m_context.reset(new CNotingContext(m_happenings));
    for (const QString &name : {QStringLiteral("admin"), QStringLiteral("crewA"), QStringLiteral("crewB")})
        QVERIFY2(!logIn(name).isNull(), qPrintable(name));
    const QUuid stranger = QUuid::createUuid();
    m_happenings.name(stranger, QStringLiteral("stranger"));
    m_context->connectInteraction(stranger);
    m_sessions.insert(QStringLiteral("stranger"), stranger);
    m_happenings.clear();
}

void tst_HandlerContext::cleanup()
{
    m_context.reset();
    m_sessions.clear();
    CServerSharedDataStorage::destroyInstance();
}

// A login through the login handler itself, as a fresh connection makes it.
QUuid tst_HandlerContext::logIn(const QString &name)
{
    const QUuid interactionGuid = QUuid::createUuid();
    m_happenings.name(interactionGuid, name);
    m_context->connectInteraction(interactionGuid);
    QScopedPointer<COXTMessage> login(createLoginMessage(name, sha1Hash(name)));
    m_context->handlerFor(MsgLogin)(interactionGuid, login.data());
    // An accepted login's answer is made aside and sent when it is ready.
    const QString loggedIn = name + QStringLiteral(" logged in");
    if (!OXTTest::waitFor([&] { return m_happenings.lines().contains(loggedIn); }, hangBound(5000)))
        return QUuid();
    m_sessions.insert(name, interactionGuid);
    return interactionGuid;
}

COXTMessage *tst_HandlerContext::messageFor(const QString &what) const
{
    if (what == QLatin1String("login crewA, wrong password"))
        return createLoginMessage(QStringLiteral("crewA"), sha1Hash(QStringLiteral("not crewA's")));
    if (what == QLatin1String("login crewA"))
        return createLoginMessage(QStringLiteral("crewA"), sha1Hash(QStringLiteral("crewA")));
    if (what == QLatin1String("polling of deviceA off"))
        return createSetDeviceInterviewMessage(m_deviceA, false);
    if (what == QLatin1String("remove the brigade of A"))
        return createRemoveBrigadeMessage(m_brigadeA, m_a);
    if (what == QLatin1String("remove A"))
        return createRemoveSubdivisionMessage(m_a, m_top);
    if (what == QLatin1String("crewB may not browse trends"))
        return createChangeUserMessage(m_crewBAccount, {{OperationBrowseTrends, false}});
    if (what == QLatin1String("does the service answer"))
        return createIdentificationRequestMessage();
    return nullptr;
}

void tst_HandlerContext::handledMessages_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    // What the handler sent or asked for, in its order.
    QTest::addColumn<QStringList>("happened");
    // Where the message would go on from the dispatcher.
    QTest::addColumn<QString>("forwarded");

    // A refused login hears 2 and nothing else; an accepted one 3, then 56,
    // and the connection then gets what goes to all.
    QTest::newRow("login refused") << "stranger"
                                   << "login crewA, wrong password" << QStringList{"2 to stranger"} << "nowhere";
    QTest::newRow("login accepted") << "stranger"
                                    << "login crewA"
                                    << QStringList{"3 to stranger", "56 to stranger", "stranger logged in"}
                                    << "nowhere";
    // The device's polling stops, and the change reaches those who see the
    // device's subdivision; crewB does not reach the device at all.
    QTest::newRow("polling off, within reach") << "admin"
                                               << "polling of deviceA off" << QStringList{"polling off deviceA"}
                                               << "within A";
    QTest::newRow("polling off, out of reach") << "crewB"
                                               << "polling of deviceA off" << QStringList() << "nowhere";
    // The removal goes on as it arrived, to those who see the brigade's
    // subdivision; one out of its reach removes nothing.
    QTest::newRow("brigade removed") << "crewA"
                                     << "remove the brigade of A" << QStringList() << "as received within A";
    QTest::newRow("brigade out of reach") << "crewB"
                                          << "remove the brigade of A" << QStringList() << "nowhere";
    // A subdivision an account is bound to stays, and only the sender hears 39.
    QTest::newRow("subdivision in use") << "admin"
                                        << "remove A" << QStringList{"39 to admin"} << "nowhere";
    // An account's new rights reach those who see its subdivision.
    QTest::newRow("rights changed") << "admin"
                                    << "crewB may not browse trends" << QStringList() << "within B";
    // The answer to "are you there" goes to the asker ahead of its queue.
    QTest::newRow("identification asked") << "crewA"
                                          << "does the service answer" << QStringList{"57 to crewA first"}
                                          << "nowhere";
}

void tst_HandlerContext::handledMessages()
{
    QFETCH(QString, sender);
    QFETCH(QString, message);
    QFETCH(QStringList, happened);
    QFETCH(QString, forwarded);

    QVERIFY(m_sessions.contains(sender));
    QScopedPointer<COXTMessage> sent(messageFor(message));
    QVERIFY(sent);
    const CDispatcherHandler::THandler handler = m_context->handlerFor(sent->code());
    QVERIFY(handler);
    const SHandlerOutcome outcome = handler(m_sessions.value(sender), sent.data());
    // What an accepted login is answered comes when its answer is made.
    if (!happened.isEmpty() && happened.last().endsWith(QLatin1String(" logged in")))
        OXT_TRY_COMPARE_WITH_TIMEOUT(m_happenings.lines(), happened, hangBound(5000));
    QCOMPARE(m_happenings.lines(), happened);
    QCOMPARE(outcomeText(outcome, m_happenings), forwarded);
}

QTEST_GUILESS_MAIN(tst_HandlerContext)
#include "tst_handlercontext.moc"
