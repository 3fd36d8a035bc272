// The devices tab's table of rows: the indexes, cells and flags it gives are
// those of the concatenation of its connections' rows, however the
// connections come and go, and the table stays a sound item model meanwhile.

#include <QAbstractItemModelTester>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QUuid>
#include <QtTest>

#include "devices/devicerowsmodel.h"

using OXTGui::CDeviceRowsModel;

class tst_DeviceRowsModel : public QObject
{
    Q_OBJECT

private slots:
    void answersAsTheConcatenation_data();
    void answersAsTheConcatenation();
};

namespace {

constexpr int kColumns = 3;

// Cells of differing flags and roles; the last column's cell of every third
// row is missing.
QList<QStandardItem *> row(const QString &name, int made)
{
    QList<QStandardItem *> items;
    for (int column = 0; column < kColumns; ++column) {
        if (column == kColumns - 1 && made % 3 == 2) {
            items.append(nullptr);
            continue;
        }
        auto *cell = new QStandardItem(QStringLiteral("%1/%2").arg(name).arg(column));
        cell->setToolTip(QStringLiteral("tip of %1").arg(name));
        cell->setData(made * 10 + column, Qt::UserRole);
        cell->setEditable(column != 0);
        cell->setEnabled(made % 2 == 0);
        items.append(cell);
    }
    return items;
}

// Every index of the table, and a step past each end, against those of the
// concatenation it is: the same row, column, pointer and cell. While rows
// leave, the table's own items are those left already.
void compareWithConcatenation(const CDeviceRowsModel &model, bool rowsLeaving = false)
{
    const int rows = model.rowCount();
    for (int r = -1; r <= rows; ++r) {
        for (int c = -1; c <= kColumns; ++c) {
            const QModelIndex ours = model.index(r, c);
            const QModelIndex base = model.QConcatenateTablesProxyModel::index(r, c);
            QCOMPARE(ours, base);
            QCOMPARE(ours.internalPointer(), base.internalPointer());
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::UserRole)})
                QCOMPARE(model.data(ours, role), model.QConcatenateTablesProxyModel::data(base, role));
            QCOMPARE(model.flags(ours), model.QConcatenateTablesProxyModel::flags(base));
            if (const QStandardItem *cell = rowsLeaving ? nullptr : model.item(r, c))
                QCOMPARE(model.indexFromItem(cell), base);
        }
    }
    // Nothing under a row.
    if (rows > 0)
        QVERIFY(!model.index(0, 0, model.index(0, 0)).isValid());
}

} // namespace

void tst_DeviceRowsModel::answersAsTheConcatenation_data()
{
    QTest::addColumn<QString>("steps");
    // a/b/c: a row appended for that connection; F<x>: a fill of x begins,
    // f ends it; H/h: holding on/off; i: held rows inserted; T<x>: x's rows
    // taken out.
    QTest::newRow("no rows") << "";
    QTest::newRow("one connection") << "aaaa";
    QTest::newRow("two connections") << "aabbba";
    QTest::newRow("a fill after rows") << "aaFbbbbfa";
    QTest::newRow("a fill first, then rows") << "FaaafbbaTb";
    QTest::newRow("held rows of two") << "aHbbaahi";
    QTest::newRow("the first taken out") << "aabbccTa";
    QTest::newRow("the middle taken out") << "aabbccTb";
    QTest::newRow("the last taken out, then a new one") << "aabbccTcc";
    QTest::newRow("all taken out") << "abTaTb";
}

void tst_DeviceRowsModel::answersAsTheConcatenation()
{
    QFETCH(QString, steps);
    CDeviceRowsModel model(kColumns);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QHash<QChar, QUuid> guids;
    const auto guidOf = [&guids](QChar name) {
        if (!guids.contains(name))
            guids.insert(name, QUuid::createUuid());
        return guids.value(name);
    };
    // Whoever hears of rows joining or leaving gets the same answers too:
    // the proxy sorts a connection's rows into its own while they join.
    int heard = 0;
    const auto compareWhileChanging = [&model, &heard](bool leaving) {
        return [&model, &heard, leaving]() {
            ++heard;
            compareWithConcatenation(model, leaving);
        };
    };
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, &model, compareWhileChanging(false));
    connect(&model, &QAbstractItemModel::rowsInserted, &model, compareWhileChanging(false));
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model, compareWhileChanging(true));
    connect(&model, &QAbstractItemModel::rowsRemoved, &model, compareWhileChanging(false));
    int made = 0;
    for (int i = 0; i < steps.size(); ++i) {
        const QChar step = steps.at(i);
        if (step == QLatin1Char('F')) {
            model.beginConnectionFill(guidOf(steps.at(++i)));
        } else if (step == QLatin1Char('f')) {
            model.endConnectionFill();
        } else if (step == QLatin1Char('H') || step == QLatin1Char('h')) {
            model.setHolding(step == QLatin1Char('H'));
        } else if (step == QLatin1Char('i')) {
            model.insertHeldRows();
        } else if (step == QLatin1Char('T')) {
            delete model.takeConnectionRows(guidOf(steps.at(++i)));
        } else {
            model.appendRow(guidOf(step), row(QStringLiteral("%1%2").arg(step).arg(made), made));
            ++made;
        }
        compareWithConcatenation(model);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at or after step %1 of \"%2\"").arg(i).arg(steps)));
    }
    QVERIFY(steps.isEmpty() || heard > 0);
}

QTEST_GUILESS_MAIN(tst_DeviceRowsModel)
#include "tst_devicerowsmodel.moc"
