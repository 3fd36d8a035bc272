/*
 * Checks the tree of fields, clusters and wells: how codes become names and GUIDs, how objects and
 * their parents are found, which codes mean absence, and how the tree survives JSON and change
 * records. init() gives each test a fresh tree from fixture(), so a test may alter it freely.
 * guid(n) gives the objects fixed GUIDs, which lets the data tables name an expected object by a
 * small number, with 0 for nothing found. The same codes recur under different parents, so the
 * search order shows in the results.
 */
#include "model/geoobjectsholder.h"
#include "model/jsongraph.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

namespace {

// The number fills the first group as eight hex digits: guid(0x111) is
// {00000111-0000-4000-8000-000000000000}. The rest is equal for all, so the GUIDs sort in the
// order of n, which the tests of search order rely on.
QUuid guid(int n)
{
    return n ? QUuid(QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 16, QLatin1Char('0'))) : QUuid();
}

template <class T>
T *geo(int n, const QString &code, const QString &name)
{
    auto *object = new T;
    object->setObjectGuid(guid(n));
    object->setCode(code);
    object->setName(name);
    return object;
}

// Field 0x10 "10" North: clusters 0x11 "1" Pad one (well 0x111 "5" Well A) and
//   0x12 "2" unnamed (well 0x121 "5" Well B); own well 0x101 "7" Direct.
// Field 0x20 "20" unnamed: cluster 0x21 "1" South pad (well 0x211 "6" Well C).
// Free cluster 0x30 "3" Free pad (well 0x301 "8" Free well in pad).
// Free well 0x401 "9" Lonely. Absence lists: the default "0" each.
COXTGeoObjectsHolder *fixture()
{
    COXTGeoObjectsHolder *holder = COXTGeoObjectsHolder::createDefault();

    auto *north = geo<COXTField>(0x10, "10", "North");
    auto *padOne = geo<COXTCluster>(0x11, "1", "Pad one");
    padOne->insertWell(geo<COXTWell>(0x111, "5", "Well A"));
    // A name of blanks only has to count as no name: geoNamesByCodes() is expected to give "<2>"
    // for this cluster.
    auto *padTwo = geo<COXTCluster>(0x12, "2", "  ");
    padTwo->insertWell(geo<COXTWell>(0x121, "5", "Well B"));
    // The cluster with the larger GUID goes in first, and further down the second field goes in
    // before the first. Results in GUID order therefore cannot come from the order of insertion.
    north->insertCluster(padTwo);
    north->insertCluster(padOne);
    north->insertWell(geo<COXTWell>(0x101, "7", "Direct"));

    // The blank in front of the stored code must not matter: the tests look for "20" and "20 " and
    // expect this field, and its text is "<20>" without the blank. The blanks around the pad's
    // name below vanish in the same way.
    auto *south = geo<COXTField>(0x20, " 20", "");
    auto *southPad = geo<COXTCluster>(0x21, "1", " South pad ");
    southPad->insertWell(geo<COXTWell>(0x211, "6", "Well C"));
    south->insertCluster(southPad);

    auto *freePad = geo<COXTCluster>(0x30, "3", "Free pad");
    freePad->insertWell(geo<COXTWell>(0x301, "8", "Free well in pad"));

    holder->insertField(south);
    holder->insertField(north);
    holder->insertCluster(freePad);
    holder->insertWell(geo<COXTWell>(0x401, "9", "Lonely"));
    return holder;
}

// A failed lookup becomes a null GUID, which equals guid(0), so one comparison serves both found
// and not found.
QUuid idOf(const COXTObject *object)
{
    return object ? object->objectGuid() : QUuid();
}

} // namespace

class tst_GeoObjectsHolder : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_holder.reset(fixture()); }
    void cleanup() { m_holder.reset(); }

    void defaultHolder();
    void geoNamesByCodes_data();
    void geoNamesByCodes();
    void resolveGeoCodes_data();
    void resolveGeoCodes();
    void objectLookupsByCode_data();
    void objectLookupsByCode();
    void clusterAndWellParents_data();
    void clusterAndWellParents();
    void wellUnderFieldOnlyThroughParentLookup();
    void wellNameByCodeUnderIgnoresFieldClusters();
    void levelLookupsTreatBlankAsAbsent();
    void fieldInferenceIgnoresDirectWells();
    void absenceListIsExact();
    void roundTrip();
    void changeRecords_data();
    void changeRecords();

private:
    // Owns the whole tree. Pointers the tests take from it are borrowed and die with the next
    // reset().
    QScopedPointer<COXTGeoObjectsHolder> m_holder;
};

void tst_GeoObjectsHolder::defaultHolder()
{
    QScopedPointer<COXTGeoObjectsHolder> holder(COXTGeoObjectsHolder::createDefault());
    QVERIFY(holder->fields().isEmpty());
    QVERIFY(holder->clusters().isEmpty());
    QVERIFY(holder->wells().isEmpty());
    QCOMPARE(holder->codesIndicatingAbsenceOfField(), QStringList{"0"});
    QCOMPARE(holder->codesIndicatingAbsenceOfCluster(), QStringList{"0"});
    QCOMPARE(holder->codesIndicatingAbsenceOfWell(), QStringList{"0"});
    // The "0" comes from createDefault() and not from the constructor: a plain holder has an empty
    // list for fields.
    QScopedPointer<COXTGeoObjectsHolder> plain(new COXTGeoObjectsHolder);
    QVERIFY(plain->codesIndicatingAbsenceOfField().isEmpty());
}

void tst_GeoObjectsHolder::geoNamesByCodes_data()
{
    QTest::addColumn<QString>("fieldCode");
    QTest::addColumn<QString>("clusterCode");
    QTest::addColumn<QString>("wellCode");
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<QString>("clusterText");
    QTest::addColumn<QString>("wellText");
    // A text has one of three forms: "-" where the code means absence, the object's name, or the
    // trimmed code in angle brackets where the object is unknown or has no name.
    QTest::newRow("all absent") << "0" << "0" << "0" << "-" << "-" << "-";
    QTest::newRow("all empty") << "" << "" << "" << "-" << "-" << "-";
    QTest::newRow("full path") << "10" << "1" << "5" << "North" << "Pad one" << "Well A";
    QTest::newRow("blanks around codes") << "10 " << " 1" << "5 " << "North" << "Pad one" << "Well A";
    QTest::newRow("unnamed cluster") << "10" << "2" << "5" << "North" << "<2>" << "Well B";
    QTest::newRow("unnamed field") << "20" << "1" << "6" << "<20>" << "South pad" << "Well C";
    // With the cluster absent, the well is sought among the field's own wells, so code 7 gives
    // Direct.
    QTest::newRow("well directly under field") << "10" << "0" << "7" << "North" << "-" << "Direct";
    // Naming a cluster confines the search to it. Well 7 stands directly under North and not in
    // Pad one, so it stays "<7>".
    QTest::newRow("well not in cluster") << "10" << "1" << "7" << "North" << "Pad one" << "<7>";
    QTest::newRow("unknown cluster in field") << "10" << "4" << "5" << "North" << "<4>" << "<5>";
    // An unknown field does not end the search for names: the cluster and the well are then sought
    // among the free objects, where code 3 is Free pad and code 8 the well in it.
    QTest::newRow("unknown field, free cluster") << "99" << "3" << "8" << "<99>" << "Free pad" << "Free well in pad";
    QTest::newRow("unknown field, free well") << "99" << "0" << "9" << "<99>" << "-" << "Lonely";
    // With the field absent it is inferred from the other two codes. Both fields have a cluster 1,
    // but only the one in field 0x20 holds a well 6, so that field is taken.
    QTest::newRow("field inferred") << "0" << "1" << "6" << "<20>" << "South pad" << "Well C";
    QTest::newRow("first field inferred") << "" << "1" << "5" << "North" << "Pad one" << "Well A";
    QTest::newRow("no field to infer, free cluster") << "0" << "3" << "8" << "-" << "Free pad" << "Free well in pad";
    QTest::newRow("no field to infer, free well") << "0" << "0" << "9" << "-" << "-" << "Lonely";
    // The list of absence codes is matched before trimming: " 0" is not "0", so it is sought as a
    // field, not found, and shown trimmed as "<0>".
    QTest::newRow("blank and zero is not absent") << " 0" << "0" << "0" << "<0>" << "-" << "-";
    // A code of blanks means absence although the list holds only "0".
    QTest::newRow("blank well code") << "10" << "1" << " " << "North" << "Pad one" << "-";
}

void tst_GeoObjectsHolder::geoNamesByCodes()
{
    QFETCH(QString, fieldCode);
    QFETCH(QString, clusterCode);
    QFETCH(QString, wellCode);
    QFETCH(QString, fieldText);
    QFETCH(QString, clusterText);
    QFETCH(QString, wellText);
    QString field, cluster, well;
    m_holder->geoNamesByCodes(fieldCode, clusterCode, wellCode, field, cluster, well);
    QCOMPARE(field, fieldText);
    QCOMPARE(cluster, clusterText);
    QCOMPARE(well, wellText);
}

void tst_GeoObjectsHolder::resolveGeoCodes_data()
{
    QTest::addColumn<QString>("fieldCode");
    QTest::addColumn<QString>("clusterCode");
    QTest::addColumn<QString>("wellCode");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("cluster");
    QTest::addColumn<int>("well");
    QTest::newRow("all absent") << "0" << "0" << "0" << 0 << 0 << 0;
    QTest::newRow("full path") << "10" << "1" << "5" << 0x10 << 0x11 << 0x111;
    QTest::newRow("unnamed objects still resolve") << "20" << "1" << "6" << 0x20 << 0x21 << 0x211;
    QTest::newRow("well directly under field") << "10" << "0" << "7" << 0x10 << 0 << 0x101;
    QTest::newRow("well not in cluster") << "10" << "1" << "7" << 0x10 << 0x11 << 0;
    // Unlike the names, GUIDs stop at an unknown field: the same codes give geoNamesByCodes() the
    // free pad and its well.
    QTest::newRow("unknown field resolves nothing") << "99" << "3" << "8" << 0 << 0 << 0;
    QTest::newRow("free cluster and its well") << "0" << "3" << "8" << 0 << 0x30 << 0x301;
    QTest::newRow("free well") << "0" << "0" << "9" << 0 << 0 << 0x401;
    // No field is inferred for GUIDs either. Only free objects are tried when the field is absent,
    // and no free cluster has the code 1.
    QTest::newRow("no field inferred") << "0" << "1" << "6" << 0 << 0 << 0;
}

void tst_GeoObjectsHolder::resolveGeoCodes()
{
    QFETCH(QString, fieldCode);
    QFETCH(QString, clusterCode);
    QFETCH(QString, wellCode);
    QFETCH(int, field);
    QFETCH(int, cluster);
    QFETCH(int, well);
    // No object of the fixture has this GUID, so a result left unwritten by the call shows up,
    // also where a null GUID is expected.
    QUuid fieldGuid = guid(0xdead), clusterGuid = guid(0xdead), wellGuid = guid(0xdead);
    m_holder->resolveGeoCodes(fieldCode, clusterCode, wellCode, fieldGuid, clusterGuid, wellGuid);
    QCOMPARE(fieldGuid, guid(field));
    QCOMPARE(clusterGuid, guid(cluster));
    QCOMPARE(wellGuid, guid(well));
}

void tst_GeoObjectsHolder::objectLookupsByCode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("expected");
    QTest::newRow("field trimmed") << "field" << "20 " << 0x20;
    QTest::newRow("field unknown") << "field" << "1" << 0;
    QTest::newRow("cluster: free first") << "cluster" << "3" << 0x30;
    // Both fields have a cluster 1. Field 0x10 has the smaller GUID and is searched first,
    // although it was inserted last.
    QTest::newRow("cluster: first field in GUID order") << "cluster" << "1" << 0x11;
    QTest::newRow("well: free") << "well" << "9" << 0x401;
    QTest::newRow("well: free cluster before fields") << "well" << "8" << 0x301;
    QTest::newRow("well: field's own") << "well" << "7" << 0x101;
    // Wells 0x111 and 0x121 share the code 5 within one field. The clusters are searched in GUID
    // order, so the well of 0x11 wins over that of 0x12.
    QTest::newRow("well: equal codes, smaller cluster wins") << "well" << "5" << 0x111;
    QTest::newRow("well: in second field") << "well" << "6" << 0x211;
    QTest::newRow("well: case-sensitive") << "well" << "x" << 0;
}

void tst_GeoObjectsHolder::objectLookupsByCode()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(int, expected);
    const COXTObject *found = kind == "field"     ? static_cast<COXTObject *>(m_holder->findFieldByCode(code))
                              : kind == "cluster" ? static_cast<COXTObject *>(m_holder->findClusterByCode(code))
                                                  : static_cast<COXTObject *>(m_holder->findWellByCode(code));
    QCOMPARE(idOf(found), guid(expected));
}

void tst_GeoObjectsHolder::clusterAndWellParents_data()
{
    QTest::addColumn<int>("object");
    QTest::addColumn<bool>("isWell");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("cluster");
    // In the cluster rows the last column is the cluster itself, or 0 when it is unknown; in the
    // well rows it is the well's parent.
    QTest::newRow("cluster in field") << 0x21 << false << 0x20 << 0x21;
    QTest::newRow("free cluster") << 0x30 << false << 0 << 0x30;
    QTest::newRow("unknown cluster") << 0x99 << false << 0 << 0;
    QTest::newRow("well in field cluster") << 0x121 << true << 0x10 << 0x12;
    QTest::newRow("well directly under field") << 0x101 << true << 0x10 << 0;
    QTest::newRow("well in free cluster") << 0x301 << true << 0 << 0x30;
    QTest::newRow("free well") << 0x401 << true << 0 << 0;
    QTest::newRow("unknown well") << 0x999 << true << 0 << 0;
}

void tst_GeoObjectsHolder::clusterAndWellParents()
{
    QFETCH(int, object);
    QFETCH(bool, isWell);
    QFETCH(int, field);
    QFETCH(int, cluster);
    QUuid fieldGuid = guid(0xdead), clusterGuid = guid(0xdead);
    if (isWell) {
        COXTWell *well = m_holder->findWellAndParents(guid(object), fieldGuid, clusterGuid);
        // 0x999 is the one well of the table that does not exist, so its result has to be null;
        // the others must give back the well asked for.
        QCOMPARE(idOf(well), object == 0x999 ? QUuid() : guid(object));
        QCOMPARE(idOf(m_holder->findWell(guid(object))), idOf(well));
        QCOMPARE(clusterGuid, guid(cluster));
    } else {
        COXTCluster *found = m_holder->findClusterAndField(guid(object), fieldGuid);
        QCOMPARE(idOf(found), guid(cluster));
        QCOMPARE(idOf(m_holder->findCluster(guid(object))), idOf(found));
    }
    QCOMPARE(fieldGuid, guid(field));
}

void tst_GeoObjectsHolder::wellUnderFieldOnlyThroughParentLookup()
{
    bool found = true;
    QUuid id = guid(0xdead);
    // With a field but no cluster this lookup does not reach the field's own wells, so code 7 is
    // not found and the id is cleared. The lookup below takes a parent's GUID and finds Direct
    // with the same code and field. Before the first call, found and id hold the wrong answer,
    // which shows that both are written.
    QCOMPARE(m_holder->wellNameByCode("7", guid(0x10), QUuid(), found, id), QStringLiteral("<7>"));
    QVERIFY(!found);
    QVERIFY(id.isNull());
    QCOMPARE(m_holder->wellNameByCodeUnder("7", guid(0x10), found, id), QStringLiteral("Direct"));
    QVERIFY(found);
    QCOMPARE(id, guid(0x101));
}

void tst_GeoObjectsHolder::wellNameByCodeUnderIgnoresFieldClusters()
{
    bool found = true;
    QUuid id;
    // Cluster 0x11 holds a well 5 but sits inside a field, where this lookup does not search. The
    // free cluster 0x30 below is found as a parent.
    QCOMPARE(m_holder->wellNameByCodeUnder("5", guid(0x11), found, id), QStringLiteral("<5>"));
    QVERIFY(!found);
    QCOMPARE(m_holder->wellNameByCodeUnder(" 8 ", guid(0x30), found, id), QStringLiteral("Free well in pad"));
    QVERIFY(found);
    // An unknown field leaves the code in brackets, while a code of absence gives "-" even under a
    // field that exists. Neither counts as found.
    QCOMPARE(m_holder->clusterNameByCode("1", guid(0x99), found, id), QStringLiteral("<1>"));
    QVERIFY(!found);
    QCOMPARE(m_holder->clusterNameByCode("0", guid(0x10), found, id), QStringLiteral("-"));
    QVERIFY(!found);
}

void tst_GeoObjectsHolder::levelLookupsTreatBlankAsAbsent()
{
    const COXTField *north = m_holder->findField(guid(0x10));
    bool found = true;
    QUuid id = guid(0xdead);
    // Asked of the field itself and not through the holder, a blank code gives "-", clears the id
    // and counts as not found.
    QCOMPARE(north->clusterNameByCode("  ", found, id), QStringLiteral("-"));
    QVERIFY(!found);
    QVERIFY(id.isNull());
    QCOMPARE(north->wellNameByCodeInCluster(" ", guid(0x11), found, id), QStringLiteral("-"));
    // 0x21 belongs to the other field. North has wells with the code 5, but must not fall back on
    // its own clusters when the one named is not among them.
    QCOMPARE(north->wellNameByCodeInCluster("5", guid(0x21), found, id), QStringLiteral("<5>"));
    QVERIFY(!found);
    // The text alone does not tell whether an object was found: this cluster exists without a
    // name, so "<2>" comes with found set and a valid id.
    QCOMPARE(north->clusterNameByCode("2", found, id), QStringLiteral("<2>"));
    QVERIFY(found);
    QCOMPARE(id, guid(0x12));
    QCOMPARE(north->findWellByCode("5")->objectGuid(), guid(0x111));
    QUuid clusterGuid = guid(0xdead);
    // The well is found among the field's own wells, so the cluster's GUID has to be cleared and
    // not left at its old value.
    QCOMPARE(idOf(north->findWellAndCluster(guid(0x101), clusterGuid)), guid(0x101));
    QVERIFY(clusterGuid.isNull());
}

void tst_GeoObjectsHolder::fieldInferenceIgnoresDirectWells()
{
    bool found = true;
    QUuid id = guid(0xdead);
    // North has a well 7 directly under it, but inference goes through clusters, and without a
    // cluster code it gives no field.
    QCOMPARE(m_holder->fieldNameByClusterAndWellCodes("", "7", found, id), QStringLiteral("-"));
    QVERIFY(!found);
    QVERIFY(id.isNull());
    // Both codes are trimmed and have to match within one cluster. North's cluster 1 has no well
    // 6, so the search goes on to field 0x20.
    QCOMPARE(m_holder->fieldNameByClusterAndWellCodes(" 1", "6 ", found, id), QStringLiteral("<20>"));
    QVERIFY(found);
    QCOMPARE(id, guid(0x20));
}

void tst_GeoObjectsHolder::absenceListIsExact()
{
    m_holder->setCodesIndicatingAbsenceOfField({"none", "0"});
    bool found = true;
    QUuid id;
    // A listed code counts only as it is written. "NONE" and " none " are not listed, so they are
    // sought as fields, and the text then shows the trimmed code.
    QCOMPARE(m_holder->fieldNameByCode("none", found, id), QStringLiteral("-"));
    QCOMPARE(m_holder->fieldNameByCode("NONE", found, id), QStringLiteral("<NONE>"));
    QCOMPARE(m_holder->fieldNameByCode(" none ", found, id), QStringLiteral("<none>"));
    QVERIFY(!found);
    // A listed code means absence even when an object has it.
    m_holder->findField(guid(0x10))->setCode("none");
    QCOMPARE(m_holder->fieldNameByCode("none", found, id), QStringLiteral("-"));
    QVERIFY(!found);
}

void tst_GeoObjectsHolder::roundTrip()
{
    m_holder->findField(guid(0x10))->setCoordinates({QPointF(55.5, 37.25), QPointF(-1, 2)});
    m_holder->setCodesIndicatingAbsenceOfWell({"0", "00"});
    const QByteArray json = objectToJsonIndented(m_holder.data());
    // The original is freed before the text is read, so the copy cannot lean on any of its
    // objects.
    m_holder.reset();

    QScopedPointer<COXTGeoObjectsHolder> back(objectFromJsonAs<COXTGeoObjectsHolder>(json, ReadCallAfterDeserialize));
    QVERIFY(back);
    QCOMPARE(back->fields().keys(), (QList<QUuid>{guid(0x10), guid(0x20)}));
    QCOMPARE(back->findField(guid(0x10))->coordinates(), (QList<QPointF>{QPointF(55.5, 37.25), QPointF(-1, 2)}));
    QCOMPARE(back->findField(guid(0x10))->clusters().size(), 2);
    QCOMPARE(back->findWell(guid(0x211))->name(), QStringLiteral("Well C"));
    QCOMPARE(back->codesIndicatingAbsenceOfWell(), (QStringList{"0", "00"}));
    // The list that was not touched comes back with one "0": reading must not add to a default
    // that is already there.
    QCOMPARE(back->codesIndicatingAbsenceOfField(), QStringList{"0"});

    QJsonObject fieldEntry;
    // The field's entry is sought by its GUID, since its place in the array is not fixed here; the
    // holder's own entry is taken as the last one below.
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        if (QUuid(value.toObject().value("ObjectGuid").toString()) == guid(0x10))
            fieldEntry = value.toObject();
    }
    QCOMPARE(fieldEntry.value("ClassName"), QJsonValue("COXTField"));
    // A list is written as pairs with the index as Key, and a point as an object with X and Y, so
    // element 1 is the point (-1, 2).
    QCOMPARE(fieldEntry.value("Coordinates").toArray().at(1).toObject(),
             (QJsonObject{{"Key", 1}, {"Value", QJsonObject{{"X", -1}, {"Y", 2}}}}));
    QCOMPARE(QJsonDocument::fromJson(json).array().last().toObject().value("CodesIndicatingAbsenceOfWell").toArray().at(1),
             QJsonValue(QJsonObject{{"Key", 1}, {"Value", "00"}}));
}

void tst_GeoObjectsHolder::changeRecords_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("name") << 24 << QVariant("New") << true;
    QTest::newRow("code") << 28 << QVariant("77") << true;
    // Coordinates and clusters cannot be changed by a record, not even with a value that is a
    // point.
    QTest::newRow("coordinates refused") << 32 << QVariant(QPointF(1, 2)) << false;
    QTest::newRow("clusters refused") << 36 << QVariant("x") << false;
}

void tst_GeoObjectsHolder::changeRecords()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    COXTField *field = m_holder->findField(guid(0x10));
    QVariant oldValue;
    field->changeProperty(propertyId, value, oldValue);
    // An applied change hands back the earlier value, so an oldValue left invalid is the sign that
    // the change was refused.
    QCOMPARE(oldValue.isValid(), applied);
    if (propertyId == 28)
        QCOMPARE(field->code(), QStringLiteral("77"));
}

QTEST_GUILESS_MAIN(tst_GeoObjectsHolder)
#include "tst_geoobjectsholder.moc"
