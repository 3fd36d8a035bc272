/*
 * Checks the parts of trend selection that work on plain data, with no service and no connection.
 * The static functions of CTrendSourceSelection turn a cluster or well code plus GUIDs into a list
 * of code filters, and match a device's codes against such a list. The last test builds a small
 * project by hand and passes it to a CTrendsWidget and a CTrendsHeader, which make list items from
 * it. The tests are table driven where the cases are many, and share no state.
 */
#include <QComboBox>
#include <QStandardItemModel>
#include <QtTest>

#include "trendfixtures.h"

#include "model/geoobjectsholder.h"
#include "trends/trendsheader.h"
#include "trends/trendswidget.h"
#include "widgets/codessortfilterproxymodel.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;

using TFilters = QList<TMapKVT80CodeTypeString>;
// Needed for TFilters to be a test column and to be read back by QFETCH, since both pass values
// through QVariant.
Q_DECLARE_METATYPE(TFilters)

namespace {

// Builds one filter, a map from code type to code. An entry that repeats a type replaces the
// earlier one, as QMap::insert does.
TMapKVT80CodeTypeString filter(std::initializer_list<std::pair<EKVT80CodeType, QString>> entries)
{
    TMapKVT80CodeTypeString map;
    for (const auto &entry : entries)
        map.insert(entry.first, entry.second);
    return map;
}

// Field F (code "F") with cluster K1; absence codes as given.
struct SGeo
{
    // SGeo deletes this in its destructor, so a copy of the struct would delete the same holder
    // twice; the tests keep it as a local.
    COXTGeoObjectsHolder *geo = new COXTGeoObjectsHolder;
    QUuid field;
    QUuid cluster;

    // The GUIDs are noted while the objects are still at hand. Afterwards the field and the
    // cluster belong to the tree under geo, and the tests refer to them by GUID.
    SGeo(const QStringList &fieldAbsence, const QStringList &clusterAbsence)
    {
        geo->setCodesIndicatingAbsenceOfField(fieldAbsence);
        geo->setCodesIndicatingAbsenceOfCluster(clusterAbsence);
        auto *f = namedEntry<COXTField>(QStringLiteral("North"), QStringLiteral("F"));
        auto *c = namedEntry<COXTCluster>(QStringLiteral("Pad"), QStringLiteral("K1"));
        field = f->objectGuid();
        cluster = c->objectGuid();
        f->insertCluster(c);
        geo->insertField(f);
    }
    ~SGeo() { delete geo; }
};

} // namespace

// What needs no service: the code combinations that find the devices of a
// cluster or a well, the filter matching, and the items built from a
// project held by the test.
class tst_TrendSourceSelection : public QObject
{
    Q_OBJECT

private slots:
    void clusterCombinations_data();
    void clusterCombinations();
    void wellCombinations_data();
    void wellCombinations();
    void filterMatching_data();
    void filterMatching();
    void itemsOfAProjectHeldHere();
};

void tst_TrendSourceSelection::clusterCombinations_data()
{
    QTest::addColumn<QString>("fieldKind");
    QTest::addColumn<TFilters>("expected");
    const QString k = QStringLiteral("K1");
    // The order is part of the expectation, since lists compare element by element. With absence
    // codes "0" and "X" a missing field gives four filters: null, empty, "0", "X", each paired
    // with cluster K1.
    QTest::newRow("no field: null, empty, then the absence codes")
        << "none"
        << TFilters{filter({{KVT80CodeField, QString()}, {KVT80CodeCluster, k}}),
                    filter({{KVT80CodeField, ""}, {KVT80CodeCluster, k}}),
                    filter({{KVT80CodeField, "0"}, {KVT80CodeCluster, k}}),
                    filter({{KVT80CodeField, "X"}, {KVT80CodeCluster, k}})};
    QTest::newRow("a known field") << "known" << TFilters{filter({{KVT80CodeField, "F"}, {KVT80CodeCluster, k}})};
    // A GUID that the holder does not know gives no filter at all, and an empty filter list
    // matches no device.
    QTest::newRow("an unknown field") << "unknown" << TFilters{};
}

void tst_TrendSourceSelection::clusterCombinations()
{
    QFETCH(QString, fieldKind);
    QFETCH(TFilters, expected);
    SGeo geo({"0", "X"}, {});
    // A null GUID stands for "no field", while a freshly created one stands for a field that has
    // been named but cannot be found. The two give different results, four filters against none.
    const QUuid field = fieldKind == "none" ? QUuid() : fieldKind == "known" ? geo.field : QUuid::createUuid();
    const TFilters made = CTrendSourceSelection::makeClusterCodeCombinations(geo.geo, QStringLiteral("K1"), field);
    QCOMPARE(made, expected);
    if (fieldKind == "none") {
        // QString() and "" compare equal, so the comparison above cannot tell the first two
        // filters apart. These lines pin down which is the null one and which is the empty one.
        QVERIFY(made.at(0).value(KVT80CodeField).isNull());
        QVERIFY(!made.at(1).value(KVT80CodeField).isNull());
    }
}

// The field is the outer loop and the cluster the inner one.
void tst_TrendSourceSelection::wellCombinations_data()
{
    QTest::addColumn<QString>("fieldKind");
    QTest::addColumn<QString>("clusterKind");
    QTest::addColumn<TFilters>("expected");
    const QString w = QStringLiteral("W");
    // Even without absence codes a missing cluster gives two filters, one with a null and one with
    // an empty code. With one known field that makes 1 x 2 = 2.
    QTest::newRow("known field, no cluster, no absence codes")
        << "known" << "none"
        << TFilters{filter({{KVT80CodeField, "F"}, {KVT80CodeCluster, QString()}, {KVT80CodeWell, w}}),
                    filter({{KVT80CodeField, "F"}, {KVT80CodeCluster, ""}, {KVT80CodeWell, w}})};
    QTest::newRow("known field and cluster")
        << "known" << "known" << TFilters{filter({{KVT80CodeField, "F"}, {KVT80CodeCluster, "K1"}, {KVT80CodeWell, w}})};
    // One GUID that cannot be found is enough to empty the whole result, even when the other one
    // is known.
    QTest::newRow("an unknown field") << "unknown" << "known" << TFilters{};
    QTest::newRow("an unknown cluster") << "known" << "unknown" << TFilters{};
}

void tst_TrendSourceSelection::wellCombinations()
{
    QFETCH(QString, fieldKind);
    QFETCH(QString, clusterKind);
    QFETCH(TFilters, expected);
    SGeo geo({}, {});
    // Turns a kind from the table into a GUID: null for "none", the given one for "known", and for
    // anything else a new one that the holder cannot contain.
    const auto pick = [](const QString &kind, const QUuid &known) {
        return kind == "none" ? QUuid() : kind == "known" ? known : QUuid::createUuid();
    };
    QCOMPARE(CTrendSourceSelection::makeWellCodeCombinations(geo.geo, QStringLiteral("W"),
                                                             pick(fieldKind, geo.field),
                                                             pick(clusterKind, geo.cluster)),
             expected);
}

void tst_TrendSourceSelection::filterMatching_data()
{
    QTest::addColumn<TMapKVT80CodeTypeString>("codes");
    QTest::addColumn<TFilters>("filters");
    QTest::addColumn<bool>("matches");
    QTest::newRow("blanks around the code") << filter({{KVT80CodeField, "12"}})
                                            << TFilters{filter({{KVT80CodeField, " 12 "}})} << true;
    // A device may report an empty code where the filter holds a null one; the two must count as
    // the same absent code.
    QTest::newRow("a null and an empty code alike")
        << filter({{KVT80CodeField, ""}, {KVT80CodeCluster, "5"}})
        << TFilters{filter({{KVT80CodeField, QString()}, {KVT80CodeCluster, "5"}})} << true;
    // Both sides hold "7", but under different code types. A filter matches by type and value
    // together, never by value alone.
    QTest::newRow("a key the item lacks") << filter({{KVT80CodeBrigade, "7"}})
                                          << TFilters{filter({{KVT80CodeWork, "7"}})} << false;
    // One matching filter out of the list is enough; the first one here fails.
    QTest::newRow("the second filter") << filter({{KVT80CodeField, "1"}})
                                       << TFilters{filter({{KVT80CodeField, "2"}}), filter({{KVT80CodeField, "1"}})}
                                       << true;
    QTest::newRow("no filter") << filter({{KVT80CodeField, "1"}}) << TFilters{} << false;
}

void tst_TrendSourceSelection::filterMatching()
{
    QFETCH(TMapKVT80CodeTypeString, codes);
    QFETCH(TFilters, filters);
    QFETCH(bool, matches);
    QCOMPARE(CTrendSourceSelection::codesMatchFilters(codes, filters), matches);
}

// With no connection both views show the placeholders; items built from a
// project of the test's own follow the same rules as the mirror's.
void tst_TrendSourceSelection::itemsOfAProjectHeldHere()
{
    // No connection is ever made in this program, so the placeholders are what the constructor
    // leaves in the lists.
    CTrendsWidget widget(3);
    QCOMPARE(comboTexts(widget.serverConnectionComboBox()), QStringList({"No available server connections"}));
    QCOMPARE(comboTexts(widget.informationComboBox()), QStringList({"No available information"}));
    QCOMPARE(widget.channelsCount(), 0);

    // The holders and all that is inserted into them hang from system, which is why a single
    // delete at the end takes the project down.
    auto *system = new COXTSystem;
    system->setGeoObjectsHolder(COXTGeoObjectsHolder::createDefault());
    auto *stuff = new COXTStuffHolder;
    auto *office = new COXTSubdivision;
    office->setName(QStringLiteral("Office"));
    const QUuid officeGuid = office->objectGuid();
    // The blanks around the name are deliberate input: the expected item text further down has
    // none.
    office->insertBrigade(namedEntry<COXTBrigade>(QStringLiteral(" Brigade 7 "), QStringLiteral("7")));
    stuff->insertSubdivision(office);
    system->setStuffHolder(stuff);
    auto *devices = new COXTDeviceHolder;
    COXTDevice *codeSeven = deviceReporting(DeviceTypeKvt80Model7, officeGuid, {"7", "", "", "", ""});
    COXTDevice *codeTen = deviceReporting(DeviceTypeKvt80Model7, officeGuid, {"10", "", "", "", ""});
    COXTDevice *codeText = deviceReporting(DeviceTypeKvt80Model7, officeGuid, {"A", "", "", "", ""});
    // This device reports the known brigade code 7 but sits in a subdivision the project does not
    // have, so the widget must leave it out.
    COXTDevice *elsewhere = deviceReporting(DeviceTypeKvt80Model7, QUuid::createUuid(), {"7", "", "", "", ""});
    COXTDevice *video = deviceReporting(DeviceTypeVideoreg10, officeGuid, {"7", "", "", "", ""});
    for (COXTDevice *device : {codeText, codeTen, codeSeven, elsewhere, video})
        devices->insertDevice(device);
    system->setDeviceHolder(devices);

    // The items are added in the order "A", 10, 7, which is the reverse of the expected one, so
    // the final order can come only from sorting.
    for (COXTDevice *device : {codeText, codeTen, codeSeven, elsewhere, video})
        widget.addInformationItem(system, device->objectGuid(), KVT80CodeBrigade);
    // The five types run from 0 to 4, so 5 names none of them and must add no row.
    widget.addInformationItem(system, codeSeven->objectGuid(), 5);
    QStandardItemModel *model = widget.informationModel();
    // The placeholder, then three: no video unit, none outside a known subdivision.
    QCOMPARE(model->rowCount(), 4);
    // The proxy is sorted explicitly and read row by row, because the source model keeps its rows
    // in the order they were added.
    widget.informationProxy()->sort(0);
    QStringList texts;
    for (int row = 0; row < widget.informationProxy()->rowCount(); ++row)
        texts << widget.informationProxy()->index(row, 0).data().toString();
    // Numbers in order of value, before a text code.
    QCOMPARE(texts.mid(0, 3), QStringList({"Brigade 7 [Office]", "<10>", "<A>"}));

    // The header takes the same video unit that the widget refused: the placeholder and one item
    // make 2 rows.
    CTrendsHeader header(4);
    header.addInformationItem(system, video->objectGuid(), KVT80CodeBrigade);
    QCOMPARE(header.informationModel()->rowCount(), 2);
    // The project goes while the widget and the header still exist. Their items must not depend on
    // it any more when they are destroyed at the end of the function.
    delete system;
}

// The tests build widgets, so main has to create a full application object first, which QTEST_MAIN
// does.
QTEST_MAIN(tst_TrendSourceSelection)
#include "tst_trendsourceselection.moc"
