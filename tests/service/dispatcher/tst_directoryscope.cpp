// Directory edits of an account bound to a subdivision stay within it: an
// edit of another subdivision's part of the organisation tree is refused and
// reaches nobody, an edit within it reaches only the sessions that see it.
// The places (fields, clusters, wells) belong to every view, so their edits
// reach everyone.

#include <QReadLocker>
#include "hangbound.h"
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include <functional>

#include "dispatcher/serverdispatcher.h"
#include "loopbackdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/messagecatalogue.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

using namespace OXTCore;
using OXTServer::CServerDispatcher;
using namespace OXTTest;

namespace {

constexpr int kQuietMs = 200;
constexpr int kSubdivisionClass = 15;
constexpr int kSubdivisionName = 36;
constexpr int kBrigadeClass = 13;
constexpr int kBrigadeName = 24;

// The sessions of the fixture, by name: "admin" (no subdivision), "crewA"
// (the editor, in A), "seesA" in A, "seesA1" in A's child A1, "seesB" in B.
const QStringList kWatchers{"admin", "seesA", "seesA1", "seesB"};

COXTStuffHolder *stuff()
{
    return CServerSharedDataStorage::instance()->system()->stuffHolder();
}

COXTSubdivision *subdivisionNamed(const QString &name)
{
    std::function<COXTSubdivision *(const QMap<QUuid, COXTSubdivision *> &)> find =
        [&](const QMap<QUuid, COXTSubdivision *> &level) -> COXTSubdivision * {
        for (COXTSubdivision *subdivision : level) {
            if (subdivision->name() == name)
                return subdivision;
            if (COXTSubdivision *below = find(subdivision->subdivisions()))
                return below;
        }
        return nullptr;
    };
    return find(stuff()->subdivisions());
}

COXTSubdivision *newSubdivision(const QString &name)
{
    auto *subdivision = new COXTSubdivision;
    subdivision->setName(name);
    return subdivision;
}

template <class T>
T *newNamed(const QString &name)
{
    auto *object = new T;
    object->setName(name);
    object->setCode(name);
    return object;
}

} // namespace

class tst_DirectoryScope : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void organisationEdits_data();
    void organisationEdits();
    void placesReachEveryone_data();
    void placesReachEveryone();

private:
    // The edit as crewA sends it, built from the fixture's objects.
    COXTMessage *edit(const QString &kind);
    // What crewA's edit left behind, read under the lock.
    bool applied(const QString &kind);
    QUuid guidOf(const QString &name) const { return m_guids.value(name); }

    QTemporaryDir *m_dir = nullptr;
    CServerDispatcher *m_dispatcher = nullptr;
    QMap<QString, CClientConversation *> m_sessions;
    QMap<QString, QUuid> m_guids;
};

// Below the top level T: A (with A1, and A2 that holds nothing) and B (with
// B1 that holds nothing); each of A and B with a brigade and a work.
void tst_DirectoryScope::init()
{
    auto *accounts = new COXTAccountHolder;
    m_dir = installDefaultProject(accounts);
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        COXTSubdivision *top = stuff()->subdivisions().first();
        top->setName(QStringLiteral("T"));
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("B")}) {
            COXTSubdivision *subdivision = newSubdivision(name);
            auto *brigade = newNamed<COXTBrigade>(QStringLiteral("brigade ") + name);
            auto *work = newNamed<COXTWork>(QStringLiteral("work ") + name);
            m_guids.insert(brigade->name(), brigade->objectGuid());
            m_guids.insert(work->name(), work->objectGuid());
            subdivision->insertBrigade(brigade);
            subdivision->insertWork(work);
            m_guids.insert(name, subdivision->objectGuid());
            top->insertSubdivision(subdivision);
        }
        for (const QString &name : {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}) {
            COXTSubdivision *child = newSubdivision(name);
            m_guids.insert(name, child->objectGuid());
            subdivisionNamed(name.left(1))->insertSubdivision(child);
        }
        m_guids.insert(QStringLiteral("T"), top->objectGuid());
        const QList<int> editor{OperationEditDirectories, OperationBrowseArchive};
        accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("admin"), editor));
        accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("crewA"), editor, guidOf("A")));
        accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("seesA"), {}, guidOf("A")));
        accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("seesA1"), {}, guidOf("A1")));
        accounts->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("seesB"), {}, guidOf("B")));
    }
    m_dispatcher = new CServerDispatcher;
    const quint16 port = startOnLoopback(m_dispatcher);
    QVERIFY(port != 0);
    for (const QString &login : QStringList{"crewA"} + kWatchers) {
        auto *session = new CClientConversation(port);
        m_sessions.insert(login, session);
        QVERIFY(loginAndWait(session, login, login));
    }
    for (CClientConversation *session : qAsConst(m_sessions))
        session->clear();
}

void tst_DirectoryScope::cleanup()
{
    qDeleteAll(m_sessions);
    m_sessions.clear();
    m_guids.clear();
    stopDispatcher(m_dispatcher);
    releaseProject(m_dir);
}

COXTMessage *tst_DirectoryScope::edit(const QString &kind)
{
    const QString target = kind.section(QLatin1Char(' '), 1);
    const QString what = kind.section(QLatin1Char(' '), 0, 0);
    if (what == QLatin1String("rename")) {
        COXTMessage *change = createChangeMessage(0, OperationEditDirectories);
        const bool brigade = target.startsWith(QLatin1String("brigade"));
        change->appendObject(new COXTChangeInfo(guidOf(target), brigade ? kBrigadeClass : kSubdivisionClass,
                                                brigade ? kBrigadeName : kSubdivisionName, QStringLiteral("renamed")));
        return change;
    }
    if (what == QLatin1String("add-subdivision"))
        return createAddSubdivisionMessage(newSubdivision(QStringLiteral("new")), guidOf(target));
    if (what == QLatin1String("remove-subdivision"))
        return createRemoveSubdivisionMessage(guidOf(target), guidOf(target.left(1)));
    if (what == QLatin1String("add-brigade"))
        return createAddBrigadeMessage(newNamed<COXTBrigade>(QStringLiteral("new")), guidOf(target));
    if (what == QLatin1String("remove-brigade"))
        return createRemoveBrigadeMessage(guidOf(QStringLiteral("brigade ") + target), guidOf(target));
    if (what == QLatin1String("add-work"))
        return createAddWorkMessage(newNamed<COXTWork>(QStringLiteral("new")), guidOf(target));
    if (what == QLatin1String("remove-work"))
        return createRemoveWorkMessage(guidOf(QStringLiteral("work ") + target), guidOf(target));
    // "move X under Y": X leaves its parent for Y.
    const QString moved = target.section(QLatin1Char(' '), 0, 0);
    const QString parent = target.section(QLatin1Char(' '), 2, 2);
    const QString oldParent = moved == QLatin1String("A1") || moved == QLatin1String("A2") ? "A" : "T";
    return createMoveSubdivisionMessage(guidOf(moved), guidOf(oldParent), guidOf(parent));
}

bool tst_DirectoryScope::applied(const QString &kind)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    const QString target = kind.section(QLatin1Char(' '), 1);
    const QString what = kind.section(QLatin1Char(' '), 0, 0);
    const COXTSubdivision *subdivision = stuff()->findSubdivision(guidOf(target.section(QLatin1Char(' '), 0, 0)));
    if (what == QLatin1String("rename")) {
        if (target.startsWith(QLatin1String("brigade")))
            return subdivisionNamed(target.mid(8))->brigades().value(guidOf(target))->name() == QLatin1String("renamed");
        return subdivision->name() == QLatin1String("renamed");
    }
    if (what == QLatin1String("add-subdivision"))
        return subdivisionNamed(QStringLiteral("new")) != nullptr;
    if (what == QLatin1String("remove-subdivision"))
        return subdivision == nullptr;
    if (what == QLatin1String("add-brigade"))
        return subdivision->brigades().size() == 2;
    if (what == QLatin1String("remove-brigade"))
        return subdivision->brigades().isEmpty();
    if (what == QLatin1String("add-work"))
        return subdivision->works().size() == 2;
    if (what == QLatin1String("remove-work"))
        return subdivision->works().isEmpty();
    const COXTSubdivision *parent = stuff()->findSubdivision(guidOf(target.section(QLatin1Char(' '), 2, 2)));
    return parent->subdivisions().contains(guidOf(target.section(QLatin1Char(' '), 0, 0)));
}

void tst_DirectoryScope::organisationEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    // The watchers that receive it; empty when it is refused.
    QTest::addColumn<QStringList>("receivers");
    const QStringList none;
    const QStringList seeA{"admin", "seesA"};
    const QStringList seeA1{"admin", "seesA", "seesA1"};
    QTest::newRow("rename B") << "rename B" << 4 << none;
    QTest::newRow("rename the top level") << "rename T" << 4 << none;
    QTest::newRow("rename A1") << "rename A1" << 4 << seeA1;
    QTest::newRow("rename A itself") << "rename A" << 4 << seeA;
    QTest::newRow("rename B's brigade") << "rename brigade B" << 4 << none;
    QTest::newRow("rename A's brigade") << "rename brigade A" << 4 << seeA;
    QTest::newRow("remove B1") << "remove-subdivision B1" << 16 << none;
    QTest::newRow("remove A2") << "remove-subdivision A2" << 16 << seeA;
    QTest::newRow("add below B") << "add-subdivision B" << 15 << none;
    QTest::newRow("add below the top subdivision") << "add-subdivision T" << 15 << none;
    QTest::newRow("add at the top level") << "add-subdivision none" << 15 << none;
    QTest::newRow("add below A1") << "add-subdivision A1" << 15 << seeA1;
    QTest::newRow("add a brigade to B") << "add-brigade B" << 17 << none;
    QTest::newRow("add a brigade to A") << "add-brigade A" << 17 << seeA;
    QTest::newRow("remove B's brigade") << "remove-brigade B" << 18 << none;
    QTest::newRow("remove A's brigade") << "remove-brigade A" << 18 << seeA;
    QTest::newRow("add a work to B") << "add-work B" << 19 << none;
    QTest::newRow("add a work to A") << "add-work A" << 19 << seeA;
    QTest::newRow("remove B's work") << "remove-work B" << 20 << none;
    QTest::newRow("remove A's work") << "remove-work A" << 20 << seeA;
    QTest::newRow("move B under A") << "move B under A" << 53 << none;
    QTest::newRow("move A1 under B") << "move A1 under B" << 53 << none;
    QTest::newRow("move A2 under A1") << "move A2 under A1" << 53 << seeA1;
}

void tst_DirectoryScope::organisationEdits()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QStringList, receivers);
    m_sessions.value(QStringLiteral("crewA"))->send(edit(kind));
    // An added object comes with its notice, for the receivers' mirrors, as
    // does a rename's change record.
    const int objects = code == 4 || code == 15 || code == 17 || code == 19 ? 1 : 0;
    for (const QString &receiver : qAsConst(receivers)) {
        QVERIFY2(m_sessions.value(receiver)->waitFor(code, OXTTest::kHangMs), qPrintable(receiver));
        QCOMPARE(m_sessions.value(receiver)->first(code)->objectCount(), objects);
    }
    QTest::qWait(kQuietMs);
    for (const QString &watcher : kWatchers) {
        const int expected = receivers.contains(watcher) ? 1 : 0;
        QVERIFY2(m_sessions.value(watcher)->countOf(code) == expected, qPrintable(watcher));
    }
    QCOMPARE(applied(kind), !receivers.isEmpty());
}

void tst_DirectoryScope::placesReachEveryone_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("a field added") << int(MsgAddField);
    QTest::newRow("codes meaning no field") << int(MsgSetCodesIndicatingAbsence);
}

void tst_DirectoryScope::placesReachEveryone()
{
    QFETCH(int, code);
    COXTMessage *message = code == MsgAddField
                               ? createAddFieldMessage(newNamed<COXTField>(QStringLiteral("North")))
                               : createSetCodesIndicatingAbsenceMessage(KVT80CodeField, {QStringLiteral("000")});
    m_sessions.value(QStringLiteral("crewA"))->send(message);
    for (const QString &watcher : kWatchers) {
        QVERIFY2(m_sessions.value(watcher)->waitFor(code, OXTTest::kHangMs), qPrintable(watcher));
        QCOMPARE(m_sessions.value(watcher)->first(code)->objectCount(), code == MsgAddField ? 1 : 0);
    }
}

QTEST_GUILESS_MAIN(tst_DirectoryScope)
#include "tst_directoryscope.moc"
