/*
 * Exercises the class records, the checked cast, property changes by id, and the process-wide
 * registry that finds live objects by GUID. The test classes form a chain, TLeaf (202) over TNode
 * (201) over COXTObject (1), and must be registered before a lookup can find them. Constructing an
 * object registers it and deleting it removes the entry, so the registry tests watch object
 * lifetimes through GUID lookups and counts. Test slots run in declaration order, which matters
 * because the class registry is shared and the last test empties it.
 */
#include "hangbound.h"
#include "testnode.h"

#include "model/message.h"
#include "model/objectregistry.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

class tst_Object : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test; casts and lookups for TNode and TLeaf depend on these
    // records.
    void initTestCase() { registerTestClasses(); }

    void coreClassesRegistered_data();
    void coreClassesRegistered();
    void castFollowsClassChain();
    void secondRecordIgnored();
    void samePropertyIdReplaces();
    void changePropertyStopsAtFirstClass();
    void objectRegistryLifecycle();
    void waitingObjectTakesOverGuid();
    void setObjectGuidMovesEntry();
    void registryCountsByClass();
    void registryConcurrentUse();
    // Last: it empties the class registry.
    void destroyedRegistryKnowsNothing();
};

void tst_Object::coreClassesRegistered_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("baseClassId");
    QTest::addColumn<QString>("name");
    QTest::newRow("object") << 1 << 0 << "COXTObject";
    QTest::newRow("message") << 2 << 1 << "COXTMessage";
    QTest::newRow("change info") << 27 << 1 << "COXTChangeInfo";
}

void tst_Object::coreClassesRegistered()
{
    QFETCH(int, classId);
    QFETCH(int, baseClassId);
    QFETCH(QString, name);
    const SClassInfo *info = findClassInfo(classId);
    QVERIFY(info);
    QCOMPARE(info->baseClassId, baseClassId);
    QCOMPARE(info->className, name);
    // findProperty looks at the record's own properties only: id 8 belongs to class 1, so the
    // records of classes 2 and 27 return null although they derive from it.
    QVERIFY(info->findProperty(8) == nullptr || classId == 1);
    QScopedPointer<COXTObject> made(info->factory());
    QCOMPARE(made->classId(), classId);
    QCOMPARE(made->baseClassId(), baseClassId);
    QCOMPARE(findClassInfo(1)->findProperty(8)->name, QStringLiteral("ObjectGuid"));
    // Class 1 names 0 as its base and no record has that id, so a walk up the chain ends here with
    // null.
    QVERIFY(!findClassInfo(0));
    QVERIFY(!findClassInfo(1)->baseClassInfo());
}

void tst_Object::castFollowsClassChain()
{
    TLeaf leaf;
    TNode node;
    COXTMessage message;
    QVERIFY(!objectCast<TNode>(static_cast<COXTObject *>(nullptr)));
    QCOMPARE(objectCast<TNode>(static_cast<COXTObject *>(&leaf)), static_cast<TNode *>(&leaf));
    QCOMPARE(objectCast<COXTObject>(static_cast<COXTObject *>(&leaf)), static_cast<COXTObject *>(&leaf));
    // The cast follows the object's real class upwards. A TNode has the chain 201, 1 and never
    // meets 202, so the static type of the pointer does not help.
    QVERIFY(!objectCast<TLeaf>(static_cast<COXTObject *>(&node)));
    QVERIFY(!objectCast<COXTMessage>(static_cast<COXTObject *>(&node)));
    QCOMPARE(objectCast<COXTMessage>(static_cast<COXTObject *>(&message)), &message);
    // The chain starts with the class itself and ends at the root. An id without a record, such as
    // 997, gives an empty list rather than null entries.
    const QList<const SClassInfo *> chain = classChain(TLeaf::ClassID);
    QCOMPARE(chain.size(), 3);
    QCOMPARE(chain.at(0)->classId, 202);
    QCOMPARE(chain.at(1)->classId, 201);
    QCOMPARE(chain.at(2)->classId, 1);
    QVERIFY(classChain(997).isEmpty());
}

void tst_Object::secondRecordIgnored()
{
    auto *second = new SClassInfo;
    second->classId = TNode::ClassID;
    second->baseClassId = 1;
    second->className = "Impostor";
    // The id was already taken in initTestCase. The first record wins, so existing lookups keep
    // their meaning when an id is registered twice.
    registerClassInfo(second);
    QCOMPARE(findClassInfo(TNode::ClassID)->className, QStringLiteral("TNode"));
}

void tst_Object::samePropertyIdReplaces()
{
    // This record stays local and is never registered, so reusing id 30 cannot disturb other
    // tests.
    SClassInfo info;
    auto *a = new SPropertyInfo;
    a->name = "A";
    a->propertyId = 30;
    auto *b = new SPropertyInfo;
    b->name = "B";
    b->propertyId = 30;
    info.addProperty(a);
    info.addProperty(b);
    QCOMPARE(info.properties.size(), 1);
    QCOMPARE(info.findProperty(30)->name, QStringLiteral("B"));
    // Nothing was added under id 8 and the record does not search a base class, so the lookup is
    // null.
    QVERIFY(!info.findProperty(8));
}

void tst_Object::changePropertyStopsAtFirstClass()
{
    // TLeaf's id 24 is "Extra"; the base's id 24 ("Name") is not consulted.
    TLeaf leaf;
    QVariant old;
    QVERIFY(leaf.changeProperty(24, QStringLiteral("x"), old));
    QCOMPARE(leaf.extra, QStringLiteral("x"));
    QVERIFY(leaf.name.isEmpty());
    // A successful change hands back the previous value. It is a valid variant holding an empty
    // string, unlike the invalid one a refusal leaves.
    QCOMPARE(old, QVariant(QString()));
    // Ids of the base class are reached through the chain.
    QVERIFY(leaf.changeProperty(28, 5u, old));
    QCOMPARE(leaf.u32, 5u);
    // ObjectGuid has no change function; an unknown id changes nothing.
    const QUuid guid = leaf.objectGuid();
    QVERIFY(!leaf.changeProperty(8, QUuid::createUuid(), old));
    // The variant still held the previous u32 value from the successful change, so an invalid one
    // here shows that a refusal clears it.
    QVERIFY(!old.isValid());
    QCOMPARE(leaf.objectGuid(), guid);
    QVERIFY(!leaf.changeProperty(1000, 1, old));
    QVERIFY(!old.isValid());
}

void tst_Object::objectRegistryLifecycle()
{
    CObjectRegistry *registry = CObjectRegistry::instance();
    const QUuid guid = QUuid::createUuid();
    auto *first = new TNode;
    // The constructor has already registered the object under a GUID of its own; setObjectGuid
    // then moves that entry.
    QVERIFY(first->isRegistered());
    QVERIFY(first->setObjectGuid(guid));
    QCOMPARE(registry->object(guid), first);
    auto *second = new TNode;
    // The second object gets no entry under the taken GUID and loses the one it had, so it ends up
    // unregistered. An explicit registerObject fails too while the first one lives.
    QVERIFY(!second->setObjectGuid(guid));
    QVERIFY(!second->isRegistered());
    QVERIFY(!registry->registerObject(second));
    QCOMPARE(registry->object(guid), first);
    // Deleting an object that holds no entry must not remove the holder's entry for the same GUID.
    delete second;
    QCOMPARE(registry->object(guid), first);
    delete first;
    QVERIFY(!registry->object(guid));
}

// A copy with a taken GUID (the mirror's copy of a device this process has
// sent and not yet freed) waits; when the holder goes, the copy that waited
// longest is found by that GUID. A waiting copy that goes, or moves to another
// GUID, is forgotten.
void tst_Object::waitingObjectTakesOverGuid()
{
    CObjectRegistry *registry = CObjectRegistry::instance();
    const QUuid guid = QUuid::createUuid();
    auto *sent = new TNode;
    QVERIFY(sent->setObjectGuid(guid));
    auto *firstCopy = new TNode;
    auto *secondCopy = new TNode;
    auto *movedCopy = new TNode;
    // The waiting order is the order of these refused calls, not of construction: movedCopy,
    // firstCopy, secondCopy.
    QVERIFY(!movedCopy->setObjectGuid(guid));
    QVERIFY(!firstCopy->setObjectGuid(guid));
    QVERIFY(!secondCopy->setObjectGuid(guid));
    const QUuid elsewhere = QUuid::createUuid();
    // Moving away takes movedCopy out of the queue. If it stayed, it would be the longest waiter
    // and would be found instead of firstCopy below.
    QVERIFY(movedCopy->setObjectGuid(elsewhere));
    QCOMPARE(registry->object(guid), sent);

    delete sent;
    QCOMPARE(registry->object(guid), firstCopy);
    QVERIFY(firstCopy->isRegistered());
    QVERIFY(!secondCopy->isRegistered());

    // secondCopy goes while still waiting, so when firstCopy goes no waiter is left. A forgotten
    // queue entry would show up here as a pointer to a deleted object.
    delete secondCopy;
    delete firstCopy;
    QVERIFY(!registry->object(guid));
    QCOMPARE(registry->object(elsewhere), movedCopy);
    delete movedCopy;
    QVERIFY(!registry->object(elsewhere));
}

// Counted per most derived class, each registered object once; an object
// that could not register (its GUID was taken) is not counted.
void tst_Object::registryCountsByClass()
{
    CObjectRegistry *registry = CObjectRegistry::instance();
    // Other objects may be alive already, so the test compares differences rather than absolute
    // counts.
    const QMap<int, int> before = registry->countByClassId();
    QScopedPointer<TNode> node(new TNode);
    QScopedPointer<TLeaf> leaf(new TLeaf);
    QScopedPointer<TLeaf> otherLeaf(new TLeaf);
    QScopedPointer<TNode> unregistered(new TNode);
    // The refused GUID removes this node from the count, so TNode grows by 1 and not 2. The two
    // leaves count under TLeaf only, not under their base class as well.
    QVERIFY(!unregistered->setObjectGuid(node->objectGuid()));
    const QMap<int, int> counts = registry->countByClassId();
    QCOMPARE(counts.value(TNode::ClassID), before.value(TNode::ClassID) + 1);
    QCOMPARE(counts.value(TLeaf::ClassID), before.value(TLeaf::ClassID) + 2);
    leaf.reset();
    QCOMPARE(registry->countByClassId().value(TLeaf::ClassID), before.value(TLeaf::ClassID) + 1);
}

void tst_Object::setObjectGuidMovesEntry()
{
    TNode node;
    const QUuid before = node.objectGuid();
    const QUuid after = QUuid::createUuid();
    QVERIFY(node.setObjectGuid(after));
    QVERIFY(!CObjectRegistry::instance()->object(before));
    QCOMPARE(CObjectRegistry::instance()->object(after), &node);
}

void tst_Object::registryConcurrentUse()
{
    // Every thread creates and deletes persistent objects.
    const int before = CObjectRegistry::instance()->count();
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads make 2000 nodes each, 8000 in all, and each node leaves the registry at the
        // end of its loop pass. qFatal stops the whole process, whereas a failing QVERIFY would
        // only return from the lambda.
        threads.append(QThread::create([] {
            for (int i = 0; i < 2000; ++i) {
                TNode node;
                if (CObjectRegistry::instance()->object(node.objectGuid()) != &node)
                    qFatal("object not found in the registry");
            }
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(OXTTest::hangBound(20000)));
        delete thread;
    }
    QCOMPARE(CObjectRegistry::instance()->count(), before);
}

// With the class records gone, lookups give null, casts fail even to the object's own class or the
// root, and the JSON document is empty. The leaf itself is created while the records still exist.
void tst_Object::destroyedRegistryKnowsNothing()
{
    TLeaf leaf;
    destroyClassRegistry();
    QVERIFY(!findClassInfo(1));
    QVERIFY(!leaf.classInfo());
    QVERIFY(!objectCast<TNode>(static_cast<COXTObject *>(&leaf)));
    QVERIFY(!objectCast<COXTObject>(static_cast<COXTObject *>(&leaf)));
    QVERIFY(objectToJsonDocument(&leaf).isEmpty());
}

QTEST_GUILESS_MAIN(tst_Object)
#include "tst_object.moc"
