#include <QtTest>

#include <functional>

#include <memory>

#include "devices/devicecellitem.h"
#include "devices/devicerowcells.h"
#include "model/archivestate.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/states.h"

using namespace OXTCore;
using namespace OXTGui;

// The plain-text cells of a device row keep, in their text and their sort
// key, no more of a name from the service than a cell shows. The cells a
// listing shares among its rows are the cells each row would make alone. A
// cell item answers, takes and tells of its roles as a QStandardItem does.
class tst_DeviceRowCells : public QObject
{
    Q_OBJECT

private slots:
    void namesAreKeptAsShown_data();
    void namesAreKeptAsShown();
    void sharedCellsAreTheRowsOwn_data();
    void sharedCellsAreTheRowsOwn();
    void cellItemsTakeRolesAsStandardItems_data();
    void cellItemsTakeRolesAsStandardItems();
};

namespace {

// One cell of a row of the given device number, made by each kind of cell
// from a state that repeats every third device (0, 1, 2, 0, 1, ...) but for
// its suffix.
using CellMaker = std::function<SDeviceCell(int device, DeviceRowCells::CListingCells *shared)>;

QString suffixOf(int device)
{
    return QStringLiteral(" %1").arg(device, 16, 16, QLatin1Char('0')).toUpper();
}

SDeviceCell archiveOf(int device, DeviceRowCells::CListingCells *shared)
{
    COXTKVT80Model14ArchiveState archive;
    archive.setSectorsCount(4096);
    archive.setSectorSize(512);
    archive.setCurrentTailSector(0);
    archive.setCurrentHeadSector(quint32(1000 * (device % 3)));
    SDeviceCell cell;
    if (!DeviceRowCells::archiveCell(&archive, QFont(QStringLiteral("DejaVu Sans"), 9), suffixOf(device), cell, shared))
        return SDeviceCell();
    return cell;
}

} // namespace

Q_DECLARE_METATYPE(CellMaker)

namespace {

// A change written into a cell: setData() with role and value, or, for
// role -1, setEditable() with the value.
struct SWrite
{
    int role;
    QVariant value;
};
using Writes = QList<SWrite>;

constexpr int SortKey = Qt::UserRole + 2;
constexpr int Flags = Qt::UserRole - 1;

void write(QStandardItem *item, const SWrite &w)
{
    if (w.role == -1)
        item->setEditable(w.value.toBool());
    else
        item->setData(w.value, w.role);
}

} // namespace

Q_DECLARE_METATYPE(Writes)

void tst_DeviceRowCells::sharedCellsAreTheRowsOwn_data()
{
    QTest::addColumn<CellMaker>("make");
    QTest::addColumn<int>("states");
    QTest::newRow("archive") << CellMaker(archiveOf) << 3;
    QTest::newRow("connection") << CellMaker([](int device, DeviceRowCells::CListingCells *shared) {
        return DeviceRowCells::connectionCell(QStringLiteral("Server %1").arg(device % 3), suffixOf(device), shared);
    }) << 3;
    QTest::newRow("signalling") << CellMaker([](int device, DeviceRowCells::CListingCells *shared) {
        return DeviceRowCells::signalingCell(device % 3, suffixOf(device), shared);
    }) << 3;
    QTest::newRow("GPS") << CellMaker([](int device, DeviceRowCells::CListingCells *shared) {
        return DeviceRowCells::gpsCell(device % 3 == 1, suffixOf(device), shared);
    }) << 2;
    QTest::newRow("video") << CellMaker([](int device, DeviceRowCells::CListingCells *shared) {
        return DeviceRowCells::videoCell(device % 3 == 2, suffixOf(device), shared);
    }) << 2;
    QTest::newRow("field") << CellMaker([](int device, DeviceRowCells::CListingCells *shared) {
        COXTGeoObjectsHolder geo;
        auto *field = new COXTField;
        field->setName(QStringLiteral("Northern"));
        field->setCode(QStringLiteral("F1"));
        geo.insertField(field);
        COXTKVT80DeviceState state;
        // Found, not in the directory, not given.
        const QString codes[] = {QStringLiteral("F1"), QStringLiteral("F9"), QString()};
        state.setFieldCode(codes[device % 3]);
        SDeviceCell cells[3];
        DeviceRowCells::geoCells(&state, &geo, suffixOf(device), cells, shared);
        return cells[0];
    }) << 5; // and the cluster and well cells of the same rows, one state each
}

void tst_DeviceRowCells::sharedCellsAreTheRowsOwn()
{
    QFETCH(CellMaker, make);
    QFETCH(int, states);
    constexpr int Devices = 9;
    DeviceRowCells::CListingCells shared;
    QVector<SDeviceCell> listed;
    for (int device = 0; device < Devices; ++device) {
        listed.append(make(device, &shared));
        const SDeviceCell alone = make(device, nullptr);
        QCOMPARE(listed.last().text, alone.text);
        QCOMPARE(listed.last().toolTip, alone.toolTip);
        QCOMPARE(listed.last().sortKey, alone.sortKey);
        QVERIFY(!alone.text.isEmpty());
    }
    // A repeated state is shown by the first one's text, not a copy of it.
    QCOMPARE(shared.size(), states);
    for (int device = 3; device < Devices; ++device)
        QCOMPARE(listed.at(device).text.constData(), listed.at(device % 3).text.constData());
}

void tst_DeviceRowCells::namesAreKeptAsShown_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short") << 12 << 12 << false;
    QTest::newRow("as long as a cell shows") << 1024 << 1024 << false;
    QTest::newRow("one more") << 1025 << 1024 << true;
    QTest::newRow("16 MiB") << 16 * 1024 * 1024 << 1024 << true;
}

void tst_DeviceRowCells::namesAreKeptAsShown()
{
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(bool, cut);
    // Names of a repeated pattern, so that the cut shows where it fell.
    QString name(length, QLatin1Char('x'));
    for (int i = 0; i < length; i += 10)
        name[i] = QLatin1Char('0' + (i / 10) % 10);
    const QString shown = name.left(kept) + (cut ? QString(QChar(0x2026)) : QString());
    const QString suffix = QStringLiteral(" 123400560007000E");

    const SDeviceCell connection = DeviceRowCells::connectionCell(name, suffix);
    QCOMPARE(connection.text, shown);
    QCOMPARE(connection.sortKey.toString(), shown + suffix);

    COXTGeoObjectsHolder geo;
    auto *field = new COXTField;
    field->setName(name);
    field->setCode(QStringLiteral("F1"));
    geo.insertField(field);
    COXTKVT80DeviceState state;
    state.setFieldCode(QStringLiteral("F1"));
    SDeviceCell cells[3];
    DeviceRowCells::geoCells(&state, &geo, suffix, cells);
    QCOMPARE(cells[0].text.size(), shown.size());
    QCOMPARE(cells[0].text, shown);
    QCOMPARE(cells[0].sortKey.toString(), shown + suffix);
    // The tool tip was bounded before: a label line with the shown name.
    QVERIFY(cells[0].toolTip.size() < 1200);
}

void tst_DeviceRowCells::cellItemsTakeRolesAsStandardItems_data()
{
    QTest::addColumn<Writes>("writes");
    const QString html = QStringLiteral("<b>Rig</b>");
    QTest::newRow("nothing") << Writes();
    QTest::newRow("text") << Writes{{Qt::DisplayRole, html}};
    QTest::newRow("text as edit") << Writes{{Qt::EditRole, html}};
    QTest::newRow("same text twice") << Writes{{Qt::DisplayRole, html}, {Qt::DisplayRole, html}};
    QTest::newRow("empty text again") << Writes{{Qt::DisplayRole, QString()}};
    QTest::newRow("tool tip") << Writes{{Qt::ToolTipRole, QStringLiteral("tip")}};
    QTest::newRow("text, tool tip, key, as a live update")
        << Writes{{Qt::DisplayRole, html}, {Qt::ToolTipRole, QStringLiteral("tip")}, {SortKey, QStringLiteral("Rig 1")}};
    QTest::newRow("key as a number, then text") << Writes{{SortKey, 42}, {SortKey, QStringLiteral("42")}};
    QTest::newRow("key cleared") << Writes{{SortKey, QVariant()}};
    QTest::newRow("key cleared twice") << Writes{{SortKey, QVariant()}, {SortKey, QVariant()}};
    QTest::newRow("made editable") << Writes{{-1, true}};
    QTest::newRow("not editable again") << Writes{{-1, false}};
    QTest::newRow("editable, then not") << Writes{{-1, true}, {-1, false}};
    QTest::newRow("other roles") << Writes{{Qt::UserRole + 4, 2}, {Qt::UserRole + 6, QStringLiteral(" 00AB")},
                                           {Qt::UserRole + 4, 2}, {Qt::DecorationRole, QColor(Qt::red)}};
    QTest::newRow("GUID roles") << Writes{{Qt::UserRole, QUuid::createUuid()}, {Qt::UserRole + 1, QVariant()}};
}

// Each write, made on an item in a model, is answered and told as on a
// QStandardItem made as a listing made them before (not editable, an empty
// text and tool tip, "" for sort key): the same data under every role, the
// same flags, and the same changes told under the same roles.
void tst_DeviceRowCells::cellItemsTakeRolesAsStandardItems()
{
    QFETCH(Writes, writes);
    const QUuid connection = QUuid::createUuid();
    const QUuid device = QUuid::createUuid();
    // A cell, and a column 0 cell holding the GUIDs.
    for (bool keyItem : {false, true}) {
        QStandardItemModel plainRows(0, 1);
        QStandardItemModel cellRows(0, 1);
        auto *plain = new QStandardItem;
        plain->setEditable(false);
        plain->setText(QString());
        plain->setToolTip(QString());
        plain->setData(QString(), SortKey);
        QStandardItem *cell = new CDeviceCellItem;
        if (keyItem) {
            plain->setData(connection, Qt::UserRole);
            plain->setData(device, Qt::UserRole + 1);
            delete cell;
            cell = new CDeviceKeyItem(connection, device);
        }
        plainRows.appendRow(plain);
        cellRows.appendRow(cell);
        QSignalSpy plainChanged(&plainRows, &QAbstractItemModel::dataChanged);
        QSignalSpy cellChanged(&cellRows, &QAbstractItemModel::dataChanged);
        int cellItemChanged = 0;
        connect(&cellRows, &QStandardItemModel::itemChanged, this, [&](QStandardItem *) { ++cellItemChanged; });
        for (const SWrite &w : writes) {
            write(plain, w);
            write(cell, w);
        }
        const QList<int> roles{Qt::DisplayRole,  Qt::EditRole, Qt::ToolTipRole,  Qt::DecorationRole, Qt::UserRole,
                               Qt::UserRole + 1, SortKey,      Qt::UserRole + 4, Qt::UserRole + 6,   Flags};
        for (int role : roles) {
            const QVariant expected = plain->data(role);
            const QVariant actual = cell->data(role);
            QVERIFY2(actual.userType() == expected.userType() && actual == expected,
                     qPrintable(QStringLiteral("role %1, key item %2").arg(role).arg(keyItem)));
            QCOMPARE(cellRows.index(0, 0).data(role), plainRows.index(0, 0).data(role));
        }
        QCOMPARE(cell->flags(), plain->flags());
        QCOMPARE(cellRows.flags(cellRows.index(0, 0)), plainRows.flags(plainRows.index(0, 0)));
        QCOMPARE(cellChanged.count(), plainChanged.count());
        QCOMPARE(cellItemChanged, plainChanged.count());
        for (int i = 0; i < plainChanged.count(); ++i) {
            QCOMPARE(cellChanged.at(i).at(0).toModelIndex(), cellRows.index(0, 0));
            QCOMPARE(cellChanged.at(i).at(1).toModelIndex(), cellRows.index(0, 0));
            QCOMPARE(cellChanged.at(i).at(2).value<QVector<int>>(), plainChanged.at(i).at(2).value<QVector<int>>());
        }
        // A copy answers as the item does.
        const std::unique_ptr<QStandardItem> copy(cell->clone());
        for (int role : roles)
            QCOMPARE(copy->data(role), cell->data(role));
    }
}

QTEST_GUILESS_MAIN(tst_DeviceRowCells)
#include "tst_devicerowcells.moc"
