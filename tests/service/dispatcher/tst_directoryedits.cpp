#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWriteLocker>
#include <QtTest>

#include <functional>

#include "hangbound.h"
#include "dispatcher/serverdispatcher.h"
#include "loopbackdispatcher.h"
#include "namedobject.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/shareddatastorage.h"
#include "model/stuff.h"
#include "model/system.h"

using namespace OXTCore;
using OXTServer::CServerDispatcher;
using namespace OXTTest;

namespace {

constexpr int kQuietMs = 150;

CServerSharedDataStorage *data()
{
    return CServerSharedDataStorage::instance();
}

COXTStuffHolder *stuff()
{
    return data()->system()->stuffHolder();
}

COXTGeoObjectsHolder *geo()
{
    return data()->system()->geoObjectsHolder();
}

template <class T>
T *withGuid(T *object, const QUuid &guid)
{
    object->setObjectGuid(guid);
    return object;
}

// The message's text with the "Key" of every pair under `key` in the entry
// of `owner` set to `newKey`.
QByteArray withMapKey(COXTMessage *message, const QUuid &owner, const QString &key, const QUuid &newKey)
{
    QJsonArray document = QJsonDocument::fromJson(objectToJson(message)).array();
    delete message;
    for (int i = 0; i < document.size(); ++i) {
        QJsonObject entry = document.at(i).toObject();
        if (QUuid(entry.value("ObjectGuid").toString()) != owner)
            continue;
        QJsonArray pairs = entry.value(key).toArray();
        for (int j = 0; j < pairs.size(); ++j) {
            QJsonObject pair = pairs.at(j).toObject();
            pair.insert("Key", newKey.toString());
            pairs[j] = pair;
        }
        entry.insert(key, pairs);
        document[i] = entry;
    }
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// What an add test sends, built from the objects the project holds.
struct SHeld
{
    QUuid top;
    QUuid brigade;
    QUuid work;
    QUuid field;
    QUuid cluster;
};
using TAddText = std::function<QByteArray(const SHeld &)>;

QByteArray textOf(COXTMessage *message)
{
    const QByteArray text = objectToJson(message);
    delete message;
    return text;
}

} // namespace

Q_DECLARE_METATYPE(TAddText)

class tst_DirectoryEdits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addSubdivision_data();
    void addSubdivision();
    void addBrigadeAndWork_data();
    void addBrigadeAndWork();
    void removeBrigadeAndWork();
    void removeSubdivision_data();
    void removeSubdivision();
    void addField_data();
    void addField();
    void addCluster_data();
    void addCluster();
    void removeFieldAndCluster();
    void addWell_data();
    void addWell();
    void removeWell_data();
    void removeWell();
    void coordinates_data();
    void coordinates();
    void addedObjectsMustBeNew_data();
    void addedObjectsMustBeNew();

private:
    void expectForwarded(int code, bool forwarded);
    COXTSubdivision *top() const { return stuff()->subdivisions().first(); }

    QTemporaryDir *m_dir = nullptr;
    CServerDispatcher *m_dispatcher = nullptr;
    CClientConversation *m_admin = nullptr;
    CClientConversation *m_other = nullptr;
};

void tst_DirectoryEdits::init()
{
    auto *holder = new COXTAccountHolder;
    holder->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("editor"), {OperationEditDirectories}));
    holder->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("viewer"), {OperationBrowseArchive}));
    m_dir = installDefaultProject(holder);
    m_dispatcher = new CServerDispatcher;
    const quint16 port = startOnLoopback(m_dispatcher);
    QVERIFY(port != 0);
    // One login after the other, as managers connect.
    m_admin = new CClientConversation(port);
    QVERIFY(loginAndWait(m_admin, QStringLiteral("editor"), QStringLiteral("editor")));
    m_other = new CClientConversation(port);
    QVERIFY(loginAndWait(m_other, QStringLiteral("viewer"), QStringLiteral("viewer")));
    m_admin->clear();
    m_other->clear();
}

void tst_DirectoryEdits::cleanup()
{
    delete m_admin;
    delete m_other;
    m_admin = m_other = nullptr;
    stopDispatcher(m_dispatcher);
    releaseProject(m_dir);
}

// An applied edit reaches every client; a refused one nobody.
void tst_DirectoryEdits::expectForwarded(int code, bool forwarded)
{
    if (forwarded) {
        QVERIFY(m_other->waitFor(code, OXTTest::kHangMs));
        QVERIFY(m_admin->waitFor(code, OXTTest::kHangMs));
    } else {
        QTest::qWait(kQuietMs);
        QCOMPARE(m_other->countOf(code), 0);
        QCOMPARE(m_admin->countOf(code), 0);
    }
}

void tst_DirectoryEdits::addSubdivision_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("added");
    QTest::newRow("top level") << "null" << true;
    QTest::newRow("three levels deep") << "deep" << true;
    QTest::newRow("unknown parent") << "unknown" << false;
}

void tst_DirectoryEdits::addSubdivision()
{
    QFETCH(QString, parent);
    QFETCH(bool, added);
    auto *middle = new COXTSubdivision;
    auto *deep = new COXTSubdivision;
    middle->insertSubdivision(deep);
    top()->insertSubdivision(middle);
    const QUuid parentGuid = parent == "null" ? QUuid() : parent == "deep" ? deep->objectGuid() : QUuid::createUuid();
    auto *subdivision = new COXTSubdivision;
    subdivision->setName(QStringLiteral("New"));
    const QUuid guid = subdivision->objectGuid();
    m_admin->send(createAddSubdivisionMessage(subdivision, parentGuid));
    expectForwarded(15, added);
    QReadLocker locker(CServerSharedDataStorage::lock());
    QCOMPARE(stuff()->findSubdivision(guid) != nullptr, added);
    if (parent == "null")
        QVERIFY(stuff()->subdivisions().contains(guid));
    if (parent == "deep")
        QVERIFY(deep->subdivisions().contains(guid));
}

void tst_DirectoryEdits::addBrigadeAndWork_data()
{
    QTest::addColumn<bool>("nullSubdivision");
    QTest::newRow("into a subdivision") << false;
    QTest::newRow("null subdivision") << true;
}

void tst_DirectoryEdits::addBrigadeAndWork()
{
    QFETCH(bool, nullSubdivision);
    const QUuid target = nullSubdivision ? QUuid() : top()->objectGuid();
    auto *brigade = named<COXTBrigade>(QStringLiteral("12"));
    auto *work = named<COXTWork>(QStringLiteral("3"));
    const QUuid brigadeGuid = brigade->objectGuid();
    const QUuid workGuid = work->objectGuid();
    m_admin->send(createAddBrigadeMessage(brigade, target));
    m_admin->send(createAddWorkMessage(work, target));
    expectForwarded(17, !nullSubdivision);
    expectForwarded(19, !nullSubdivision);
    QCOMPARE(top()->brigades().contains(brigadeGuid), !nullSubdivision);
    QCOMPARE(top()->works().contains(workGuid), !nullSubdivision);
}

void tst_DirectoryEdits::removeBrigadeAndWork()
{
    auto *brigade = named<COXTBrigade>(QStringLiteral("12"));
    auto *work = named<COXTWork>(QStringLiteral("3"));
    top()->insertBrigade(brigade);
    top()->insertWork(work);
    const QUuid brigadeGuid = brigade->objectGuid();
    // A subdivision that does not hold it changes nothing.
    m_admin->send(createRemoveBrigadeMessage(brigadeGuid, QUuid::createUuid()));
    expectForwarded(18, false);
    m_admin->send(createRemoveBrigadeMessage(brigadeGuid, top()->objectGuid()));
    m_admin->send(createRemoveWorkMessage(work->objectGuid(), top()->objectGuid()));
    expectForwarded(18, true);
    expectForwarded(20, true);
    QVERIFY(top()->brigades().isEmpty());
    QVERIFY(top()->works().isEmpty());
}

void tst_DirectoryEdits::removeSubdivision_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<bool>("removed");
    QTest::newRow("free subtree") << "none" << true;
    QTest::newRow("grandchild has a device") << "device" << false;
    QTest::newRow("child has an account") << "account" << false;
    QTest::newRow("wrong parent named") << "wrong parent" << false;
}

void tst_DirectoryEdits::removeSubdivision()
{
    QFETCH(QString, use);
    QFETCH(bool, removed);
    auto *middle = new COXTSubdivision;
    auto *child = new COXTSubdivision;
    auto *grandchild = new COXTSubdivision;
    child->insertSubdivision(grandchild);
    middle->insertSubdivision(child);
    top()->insertSubdivision(middle);
    const QUuid middleGuid = middle->objectGuid();
    if (use == "device") {
        auto *device = new COXTDevice;
        device->setSubDivisionGuid(grandchild->objectGuid());
        data()->system()->deviceHolder()->insertDevice(device);
    } else if (use == "account") {
        data()->accountHolder()->insertUserDefinedAccount(makeRightsAccount(QStringLiteral("crew"), {}, child->objectGuid()));
    }
    const QUuid parentGuid = use == "wrong parent" ? child->objectGuid() : top()->objectGuid();
    m_admin->send(createRemoveSubdivisionMessage(middleGuid, parentGuid));
    if (removed) {
        QVERIFY(m_other->waitFor(16, OXTTest::kHangMs));
        QVERIFY(m_admin->waitFor(16, OXTTest::kHangMs));
        QCOMPARE(m_other->first(16)->parameter<QUuid>(0), middleGuid);
        QCOMPARE(m_other->first(16)->parameter<QUuid>(1), parentGuid);
        QCOMPARE(m_other->first(16)->operation(), 19);
    } else if (use != "wrong parent") {
        QVERIFY(m_admin->waitFor(39, OXTTest::kHangMs));
        QCOMPARE(m_admin->first(39)->parameter<QUuid>(0), middleGuid);
    }
    QTest::qWait(kQuietMs);
    QCOMPARE(m_other->countOf(39), 0);
    QCOMPARE(m_other->countOf(16), removed ? 1 : 0);
    QReadLocker locker(CServerSharedDataStorage::lock());
    QCOMPARE(stuff()->findSubdivision(middleGuid) == nullptr, removed);
}

void tst_DirectoryEdits::addField_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("added");
    QTest::newRow("absence code 0") << "0" << false;
    QTest::newRow("code 00 is another code") << "00" << true;
}

void tst_DirectoryEdits::addField()
{
    QFETCH(QString, code);
    QFETCH(bool, added);
    geo()->setCodesIndicatingAbsenceOfField({QStringLiteral("0")});
    auto *field = named<COXTField>(code);
    const QUuid guid = field->objectGuid();
    m_admin->send(createAddFieldMessage(field));
    expectForwarded(21, added);
    QCOMPARE(geo()->fields().contains(guid), added);
}

void tst_DirectoryEdits::addCluster_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<bool>("added");
    QTest::newRow("free cluster") << "null" << true;
    QTest::newRow("into a field") << "field" << true;
    QTest::newRow("field that does not exist") << "unknown" << false;
}

void tst_DirectoryEdits::addCluster()
{
    QFETCH(QString, container);
    QFETCH(bool, added);
    auto *field = named<COXTField>(QStringLiteral("7"));
    geo()->insertField(field);
    const QUuid fieldGuid = container == "null" ? QUuid() : container == "field" ? field->objectGuid()
                                                                                 : QUuid::createUuid();
    auto *cluster = named<COXTCluster>(QStringLiteral("15"));
    const QUuid guid = cluster->objectGuid();
    m_admin->send(createAddClusterMessage(cluster, fieldGuid));
    expectForwarded(23, added);
    QCOMPARE(geo()->findCluster(guid) != nullptr, added);
    if (container == "field")
        QVERIFY(field->clusters().contains(guid));
}

void tst_DirectoryEdits::removeFieldAndCluster()
{
    auto *field = named<COXTField>(QStringLiteral("7"));
    auto *cluster = named<COXTCluster>(QStringLiteral("15"));
    auto *loose = named<COXTCluster>(QStringLiteral("16"));
    field->insertCluster(cluster);
    geo()->insertField(field);
    geo()->insertCluster(loose);
    const QUuid fieldGuid = field->objectGuid();
    // The free cluster is not in the field's clusters.
    m_admin->send(createRemoveClusterMessage(loose->objectGuid(), fieldGuid));
    expectForwarded(24, false);
    m_admin->send(createRemoveClusterMessage(loose->objectGuid(), QUuid()));
    expectForwarded(24, true);
    m_admin->send(createRemoveFieldMessage(fieldGuid));
    expectForwarded(22, true);
    QVERIFY(geo()->fields().isEmpty());
    QVERIFY(geo()->clusters().isEmpty());
}

void tst_DirectoryEdits::addWell_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("added");
    QTest::newRow("free well") << "null" << 0 << true;
    QTest::newRow("into a field") << "field" << 0 << true;
    QTest::newRow("into a free cluster") << "cluster" << 1 << true;
    QTest::newRow("kind 2 with a container") << "field" << 2 << false;
    QTest::newRow("field named as a cluster") << "field" << 1 << false;
}

void tst_DirectoryEdits::addWell()
{
    QFETCH(QString, container);
    QFETCH(int, kind);
    QFETCH(bool, added);
    auto *field = named<COXTField>(QStringLiteral("7"));
    auto *cluster = named<COXTCluster>(QStringLiteral("15"));
    geo()->insertField(field);
    geo()->insertCluster(cluster);
    const QUuid containerGuid = container == "null" ? QUuid() : container == "field" ? field->objectGuid()
                                                                                     : cluster->objectGuid();
    auto *well = named<COXTWell>(QStringLiteral("101"));
    const QUuid guid = well->objectGuid();
    m_admin->send(createAddWellMessage(well, containerGuid, quint8(kind)));
    expectForwarded(25, added);
    QCOMPARE(geo()->findWell(guid) != nullptr, added);
}

void tst_DirectoryEdits::removeWell_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("its field, kind 0") << 0 << true;
    QTest::newRow("its field named as a cluster") << 1 << false;
}

void tst_DirectoryEdits::removeWell()
{
    QFETCH(int, kind);
    QFETCH(bool, removed);
    auto *field = named<COXTField>(QStringLiteral("7"));
    auto *well = named<COXTWell>(QStringLiteral("101"));
    field->insertWell(well);
    geo()->insertField(field);
    const QUuid guid = well->objectGuid();
    m_admin->send(createRemoveWellMessage(guid, field->objectGuid(), quint8(kind)));
    expectForwarded(26, removed);
    QCOMPARE(field->wells().contains(guid), !removed);
}

void tst_DirectoryEdits::coordinates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("applied");
    QTest::newRow("three points on a cluster") << 1 << 3 << true;
    QTest::newRow("no points clears them") << 1 << 0 << true;
    QTest::newRow("unknown kind") << 5 << 3 << false;
}

void tst_DirectoryEdits::coordinates()
{
    QFETCH(int, kind);
    QFETCH(int, points);
    QFETCH(bool, applied);
    auto *cluster = named<COXTCluster>(QStringLiteral("15"));
    cluster->setCoordinates({QPointF(9, 9)});
    geo()->insertCluster(cluster);
    QList<QPointF> list;
    for (int i = 0; i < points; ++i)
        list.append(QPointF(i, i + 0.5));
    m_admin->send(createSetGeoObjectCoordinatesMessage(cluster->objectGuid(), list, quint8(kind)));
    expectForwarded(27, applied);
    QCOMPARE(cluster->coordinates(), applied ? list : QList<QPointF>{QPointF(9, 9)});
}

// An added object, and everything it holds, must be new to its directory:
// one already in the tree would be held twice and read back as nothing.
void tst_DirectoryEdits::addedObjectsMustBeNew_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<TAddText>("build");
    QTest::addColumn<bool>("added");

    QTest::newRow("15, a new subtree") << 15 << TAddText([](const SHeld &) {
        auto *subdivision = new COXTSubdivision;
        auto *child = new COXTSubdivision;
        child->insertBrigade(named<COXTBrigade>(QStringLiteral("41")));
        subdivision->insertSubdivision(child);
        subdivision->insertWork(named<COXTWork>(QStringLiteral("5")));
        return textOf(createAddSubdivisionMessage(subdivision, QUuid()));
    }) << true;
    QTest::newRow("15, the top subdivision itself") << 15 << TAddText([](const SHeld &held) {
        return textOf(createAddSubdivisionMessage(withGuid(new COXTSubdivision, held.top), QUuid()));
    }) << false;
    QTest::newRow("15, holding the top subdivision") << 15 << TAddText([](const SHeld &held) {
        auto *subdivision = new COXTSubdivision;
        subdivision->insertSubdivision(withGuid(new COXTSubdivision, held.top));
        return textOf(createAddSubdivisionMessage(subdivision, held.top));
    }) << false;
    QTest::newRow("15, holding a brigade of the tree") << 15 << TAddText([](const SHeld &held) {
        auto *subdivision = new COXTSubdivision;
        subdivision->insertBrigade(withGuid(named<COXTBrigade>(QStringLiteral("77")), held.brigade));
        return textOf(createAddSubdivisionMessage(subdivision, QUuid()));
    }) << false;
    QTest::newRow("15, a child under another GUID") << 15 << TAddText([](const SHeld &) {
        auto *subdivision = new COXTSubdivision;
        subdivision->insertSubdivision(new COXTSubdivision);
        const QUuid owner = subdivision->objectGuid();
        return withMapKey(createAddSubdivisionMessage(subdivision, QUuid()), owner, "Subdivisions",
                          QUuid::createUuid());
    }) << false;
    QTest::newRow("17, a brigade of the tree") << 17 << TAddText([](const SHeld &held) {
        return textOf(
            createAddBrigadeMessage(withGuid(named<COXTBrigade>(QStringLiteral("77")), held.brigade), held.top));
    }) << false;
    QTest::newRow("17, the top subdivision's GUID") << 17 << TAddText([](const SHeld &held) {
        return textOf(createAddBrigadeMessage(withGuid(named<COXTBrigade>(QStringLiteral("77")), held.top), held.top));
    }) << false;
    QTest::newRow("19, a work of the tree") << 19 << TAddText([](const SHeld &held) {
        return textOf(createAddWorkMessage(withGuid(named<COXTWork>(QStringLiteral("8")), held.work), held.top));
    }) << false;
    QTest::newRow("21, holding a cluster of the tree") << 21 << TAddText([](const SHeld &held) {
        auto *field = named<COXTField>(QStringLiteral("9"));
        field->insertCluster(withGuid(named<COXTCluster>(QStringLiteral("10")), held.cluster));
        return textOf(createAddFieldMessage(field));
    }) << false;
    QTest::newRow("23, the field's GUID") << 23 << TAddText([](const SHeld &held) {
        return textOf(createAddClusterMessage(withGuid(named<COXTCluster>(QStringLiteral("10")), held.field), QUuid()));
    }) << false;
}

void tst_DirectoryEdits::addedObjectsMustBeNew()
{
    QFETCH(int, code);
    QFETCH(TAddText, build);
    QFETCH(bool, added);
    SHeld held;
    QByteArray text;
    int before = 0;
    {
        QWriteLocker locker(CServerSharedDataStorage::lock());
        auto *brigade = named<COXTBrigade>(QStringLiteral("12"));
        auto *work = named<COXTWork>(QStringLiteral("3"));
        auto *field = named<COXTField>(QStringLiteral("1"));
        auto *cluster = named<COXTCluster>(QStringLiteral("2"));
        top()->insertBrigade(brigade);
        top()->insertWork(work);
        field->insertCluster(cluster);
        geo()->insertField(field);
        held = {top()->objectGuid(), brigade->objectGuid(), work->objectGuid(), field->objectGuid(),
                cluster->objectGuid()};
        visitObjectGraph(data()->system(), [&before](const COXTObject *) { ++before; });
    }
    text = build(held);
    m_admin->sendText(text);
    expectForwarded(code, added);
    QReadLocker locker(CServerSharedDataStorage::lock());
    int after = 0;
    visitObjectGraph(data()->system(), [&after](const COXTObject *) { ++after; });
    QCOMPARE(after > before, added);
    // Saved and read back, as a restart or the next login reads it, the
    // project names no object that resolves to nothing.
    SJsonReadReport report;
    QScopedPointer<COXTObject> readBack(objectFromJson(objectToJson(data()->system()), ReadPlain, nullptr, &report));
    QVERIFY(readBack);
    QCOMPARE(report.droppedReferences, 0);
    // The tree as it was: the top subdivision and what it held are where they were.
    QCOMPARE(stuff()->subdivisions().size(), added ? 2 : 1);
    // By its GUID: an added top subdivision may sort before it.
    const COXTSubdivision *heldTop = stuff()->subdivisions().value(held.top);
    QVERIFY(heldTop);
    QVERIFY(heldTop->brigades().contains(held.brigade));
    QVERIFY(heldTop->works().contains(held.work));
    QVERIFY(geo()->findField(held.field) && geo()->findField(held.field)->clusters().contains(held.cluster));
}

QTEST_GUILESS_MAIN(tst_DirectoryEdits)
#include "tst_directoryedits.moc"
