/*
 * Checks the order and the filter of three proxy models over small item models. Each row shows a
 * name and carries its key under a separate role, so the names read back through the proxy tell
 * the order or the selection. Lists are compared element by element, archive rows are filtered by
 * the first GUID in their list, and directories go by number before their key. The sorting cases
 * run in both directions and expect the second result to mirror the first.
 */
#include <QStandardItemModel>
#include <QtTest>

#include "widgets/codessortfilterproxymodel.h"
#include "widgets/directoriessortfilterproxymodel.h"

using OXTGui::CArhiveCodesSortFilterProxyModel;
using OXTGui::CCodesSortFilterProxyModel;
using OXTGui::CDirectoriesSortFilterProxyModel;

namespace {

// One row per key: the display text names the row, the sort role holds the key.
QStandardItemModel *rowsWithKeys(const QList<QPair<QString, QVariant>> &rows, int sortRole, QObject *parent)
{
    // The parent owns the model and the model owns its items, so callers have nothing to delete.
    auto *model = new QStandardItemModel(parent);
    for (const auto &row : rows) {
        auto *item = new QStandardItem(row.first);
        // The key goes under the sort role and not into the text, so a proxy that sorted by the
        // shown name would give a wrong order in some rows.
        item->setData(row.second, sortRole);
        model->appendRow(item);
    }
    return model;
}

// Reads the names through the proxy's own indexes, which follow the sorted order, while the source
// model keeps the order of insertion.
QStringList sortedNames(QSortFilterProxyModel &proxy, Qt::SortOrder order)
{
    proxy.sort(0, order);
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row)
        names.append(proxy.index(row, 0).data().toString());
    return names;
}

// Works on a copy, so the caller's list stays ascending. Mirroring holds only without ties: rows
// with equal keys would keep their source order in both directions, so test data needs distinct
// keys.
QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

class tst_SortFilterProxies : public QObject
{
    Q_OBJECT

private slots:
    void codesOrderListsElementByElement_data();
    void codesOrderListsElementByElement();
    void archiveCodesFilterByFirstGuid_data();
    void archiveCodesFilterByFirstGuid();
    void directoriesPutNumbersFirst();
};

void tst_SortFilterProxies::codesOrderListsElementByElement_data()
{
    using Rows = QList<QPair<QString, QVariant>>;
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("ascending");
    // Both lists begin with 5, so the comparison goes on to "a" and "b".
    QTest::newRow("second element decides") << Rows{{"5b", QVariantList{5, "b"}}, {"5a", QVariantList{5, "a"}}}
                                            << QStringList{"5a", "5b"};
    // The common part is equal, and the list that ends first comes first, as with words in a
    // dictionary.
    QTest::newRow("shorter list first") << Rows{{"5a", QVariantList{5, "a"}}, {"5", QVariantList{5}}}
                                        << QStringList{"5", "5a"};
    // The first elements already decide by type: 5 is a number and "x" a text, so the greater
    // length of the first list doesn't matter.
    QTest::newRow("int before text") << Rows{{"x", QVariantList{"x"}}, {"5a", QVariantList{5, "a"}}}
                                     << QStringList{"5a", "x"};
    // Compared as texts, "12" would come before "3".
    QTest::newRow("ints by value") << Rows{{"12", QVariantList{12}}, {"3", QVariantList{3}}, {"7", QVariantList{7}}}
                                   << QStringList{"3", "7", "12"};
    QTest::newRow("other types after texts")
        << Rows{{"date", QVariantList{QDate(2024, 1, 1)}}, {"text", QVariantList{"zz"}}, {"int", QVariantList{1}}}
        << QStringList{"int", "text", "date"};
    // Upper-case B has a lower code than b, so "aB" comes first. The keys are QStringList here,
    // not QVariantList, and must be taken apart in the same way.
    QTest::newRow("string lists, case-sensitive")
        << Rows{{"ab", QStringList{"a", "b"}}, {"aB", QStringList{"a", "B"}}, {"a", QStringList{"a"}}}
        << QStringList{"a", "aB", "ab"};
}

void tst_SortFilterProxies::codesOrderListsElementByElement()
{
    using Rows = QList<QPair<QString, QVariant>>;
    // The alias is needed for the macro: the comma inside the pair's template arguments would
    // otherwise split it into extra arguments.
    QFETCH(Rows, rows);
    QFETCH(QStringList, ascending);
    CCodesSortFilterProxyModel proxy;
    proxy.setSortRole(Qt::UserRole);
    // With the proxy as parent, the source model lives exactly as long as the proxy that reads it.
    proxy.setSourceModel(rowsWithKeys(rows, Qt::UserRole, &proxy));
    QCOMPARE(sortedNames(proxy, Qt::AscendingOrder), ascending);
    QCOMPARE(sortedNames(proxy, Qt::DescendingOrder), reversed(ascending));
}

void tst_SortFilterProxies::archiveCodesFilterByFirstGuid_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QStringList>("shown");
    // An empty filter lets all rows through, including those with no list or an empty one.
    QTest::newRow("no GUIDs: every row") << false << QStringList{"first", "second", "none", "empty"};
    QTest::newRow("by the first GUID") << true << QStringList{"first"};
}

void tst_SortFilterProxies::archiveCodesFilterByFirstGuid()
{
    QFETCH(bool, filtered);
    QFETCH(QStringList, shown);
    // Freshly made GUIDs differ from each other, so a row can match only through its place in the
    // list.
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    auto *model = new QStandardItemModel;
    const auto add = [model](const QString &name, const QVariant &guids) {
        auto *item = new QStandardItem(name);
        // Leaves the role unset for "none", which is a different case from "empty", where a list
        // is stored but has no first element. The filter must cope with both.
        if (guids.isValid())
            item->setData(guids, Qt::UserRole + 1);
        model->appendRow(item);
    };
    add(QStringLiteral("first"), QVariant::fromValue(QList<QUuid>{a, b}));
    // Holds the wanted GUID too, but in second place, so a filter that searched the whole list
    // would wrongly show this row.
    add(QStringLiteral("second"), QVariant::fromValue(QList<QUuid>{b, a}));
    add(QStringLiteral("none"), QVariant());
    add(QStringLiteral("empty"), QVariant::fromValue(QList<QUuid>()));
    CArhiveCodesSortFilterProxyModel proxy;
    model->setParent(&proxy);
    proxy.setFilterRole(Qt::UserRole + 1);
    // The list is a plain member, and assigning it does not make the proxy filter again. It is
    // therefore set before the source model, whose rows are then filtered with it.
    if (filtered)
        proxy.filterGuids = {a};
    proxy.setSourceModel(model);
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row)
        names.append(proxy.index(row, 0).data().toString());
    QCOMPARE(names, shown);
}

void tst_SortFilterProxies::directoriesPutNumbersFirst()
{
    auto *model = new QStandardItemModel;
    const auto add = [model](const QString &name, const QVariant &number, const QVariant &key) {
        auto *item = new QStandardItem(name);
        // A row without a number has nothing stored under the role, which is not the same as the
        // number 0.
        if (number.isValid())
            item->setData(number, 356);
        item->setData(key, Qt::UserRole);
        model->appendRow(item);
    };
    add(QStringLiteral("ten"), 10, QStringLiteral("a"));
    add(QStringLiteral("unnumbered"), QVariant(), QStringLiteral("b"));
    add(QStringLiteral("nine"), 9, QStringLiteral("c"));
    add(QStringLiteral("nine, int key"), 9, 4);
    CDirectoriesSortFilterProxyModel proxy;
    // The rows above store their number under 356, so the proxy's default role has to agree or the
    // numbers would go unseen.
    QCOMPARE(proxy.numberRole, 356);
    model->setParent(&proxy);
    proxy.setSortRole(Qt::UserRole);
    proxy.setSourceModel(model);
    // 9 comes before 10, although the keys "c" and "a" would say otherwise. The two rows with 9
    // are settled by their keys, where the number 4 goes before the text "c". The row without a
    // number comes last, although its key "b" is smaller than "c".
    const QStringList ascending{"nine, int key", "nine", "ten", "unnumbered"};
    QCOMPARE(sortedNames(proxy, Qt::AscendingOrder), ascending);
    QCOMPARE(sortedNames(proxy, Qt::DescendingOrder), reversed(ascending));
}

// These models need no window, but QTEST_MAIN sets up an application object all the same and then
// runs the private slots in the order they are declared.
QTEST_MAIN(tst_SortFilterProxies)
#include "tst_sortfilterproxies.moc"
