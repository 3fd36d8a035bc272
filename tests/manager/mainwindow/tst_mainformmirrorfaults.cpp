/*
 * Feeds the manager's main window a login answer with one deliberate fault in it and checks that
 * the window, its dialogs and the directories export still show the intact objects. A small
 * project is built from model objects and turned into a JSON array, the fault of the current data
 * row edits that array, and a scripted service sends the result to a client connection. The GUIDs
 * in SProject tie the steps together: they are filled while the project is built, and both the
 * faults and the later checks find their objects by them. The connection is saved to the
 * connections file before the window opens, because the window then starts it through
 * autoConnect().
 */
#include "eventwait.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "hangbound.h"
#include "admin/formaddchangeuser.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/formaddchangedevice.h"
#include "devconfig/formsetcodes.h"
#include "devices/deviceconnectionswidget.h"
#include "directories/directoriesexport.h"
#include "documentedits.h"
#include "dispatcher/serverreplyfactory.h"
#include "mainwindowfixture.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/serversettings.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/folders.h"
#include "scriptedservice.h"
#include "mainwindow/mainform.h"
#include "mainwindow/managerstartup.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTTest::appendPair;
using OXTTest::editEntry;

namespace {

constexpr int kConnectMs = OXTTest::kHangMs;
// Also the text of the root item in the window's subdivision model, so the expected paths begin
// with it.
const QString kConnectionName = QStringLiteral("Scripted");

// The project the scripted service sends, and the GUIDs a fault names.
struct SProject
{
    QUuid top;
    QUuid child;
    QUuid grandchild;
    QUuid second;
    // Stays null until buildSystem() has made the device, which happens after the other GUIDs are
    // set.
    QUuid device;
    // Holds Top and Second directly; a fault that names it damages the outermost map and not one
    // inside a subdivision.
    QUuid stuffHolder;
};

COXTSubdivision *subdivisionNamed(const QString &name)
{
    auto *subdivision = new COXTSubdivision;
    subdivision->setName(name);
    return subdivision;
}

// Builds Top > Child > Grandchild with Second beside Top, and hangs the brigade, the work and the
// device on Child. The whole of p is overwritten.
COXTSystem *buildSystem(SProject &p)
{
    auto *system = new COXTSystem;
    system->setStuffHolder(new COXTStuffHolder);
    system->afterDeserialize();
    COXTSubdivision *top = subdivisionNamed(QStringLiteral("Top"));
    COXTSubdivision *child = subdivisionNamed(QStringLiteral("Child"));
    COXTSubdivision *grandchild = subdivisionNamed(QStringLiteral("Grandchild"));
    COXTSubdivision *second = subdivisionNamed(QStringLiteral("Second"));
    auto *brigade = new COXTBrigade;
    brigade->setCode(QStringLiteral("41"));
    brigade->setName(QStringLiteral("Crew"));
    child->insertBrigade(brigade);
    auto *work = new COXTWork;
    work->setCode(QStringLiteral("5"));
    work->setName(QStringLiteral("Drilling"));
    child->insertWork(work);
    child->insertSubdivision(grandchild);
    top->insertSubdivision(child);
    system->stuffHolder()->insertSubdivision(top);
    system->stuffHolder()->insertSubdivision(second);
    // The values follow the order of SProject's fields. The device's place is filled with a null
    // GUID here, since the device is made below and needs p.child first.
    p = {top->objectGuid(),    child->objectGuid(),  grandchild->objectGuid(), second->objectGuid(), QUuid(),
         system->stuffHolder()->objectGuid()};
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(p.child);
    device->setDeviceName(QStringLiteral("Pump"));
    device->afterDeserialize();
    p.device = device->objectGuid();
    system->deviceHolder()->insertDevice(device);
    return system;
}

// Serializes the message and parses it back into an array, because the faults edit entries of the
// document and not model objects. Fills p on the way.
QJsonArray loginAnswer(SProject &p)
{
    auto *accounts = new COXTAccountHolder;
    auto *current = new COXTCurrentAccount;
    current->setLogin(CServiceProcess::adminLogin());
    // With full access, an item absent from a dialog points to the fault and not to the account's
    // rights.
    current->setAccessTable(COXTAccessTable::createFullAccessTable());
    QScopedPointer<COXTMessage> answer(
        OXTServer::createLoginAcceptedMessage(current, accounts, buildSystem(p), new COXTServerSettings));
    return QJsonDocument::fromJson(objectToJson(answer.data())).array();
}

using TFault = std::function<void(QJsonArray &, const SProject &)>;

// The items' texts, depth first, each under its parents' ("Top/Child").
void collectPaths(const QStandardItemModel *model, const QModelIndex &parent, const QString &prefix,
                  QStringList &paths)
{
    // Walks column 0 and adds an item before its children: Top holding Child under Scripted gives
    // "Scripted", "Scripted/Top", "Scripted/Top/Child".
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString path = prefix.isEmpty() ? index.data().toString() : prefix + QLatin1Char('/') + index.data().toString();
        paths.append(path);
        collectPaths(model, index, path, paths);
    }
}

// A null model gives an empty list, so a failed cast at the caller ends in a failed comparison and
// not in a crash. Sorting makes the result independent of the row order.
QStringList pathsOf(const QStandardItemModel *model)
{
    QStringList paths;
    if (model)
        collectPaths(model, QModelIndex(), QString(), paths);
    paths.sort();
    return paths;
}

// The last text of each path, sorted: each subdivision once, wherever the
// reader left a subdivision that two maps named.
QStringList namesOf(const QStringList &paths)
{
    // "Scripted/Top/Child" gives "Child". Duplicates are kept, so a subdivision shown twice makes
    // the comparison fail.
    QStringList names;
    for (const QString &path : paths)
        names.append(path.section(QLatin1Char('/'), -1));
    // An item without text leaves an empty last part; it is dropped here, so such an item does not
    // fail the comparison of names.
    names.removeAll(QString());
    // The order of the paths is not that of the names: "Scripted/Top" comes before
    // "Scripted/Top/Child", but "Child" before "Top".
    names.sort();
    return names;
}

void closeMessageBoxes()
{
    // topLevelWidgets() returns a list of its own, so closing a box does not disturb the loop.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            box->close();
    }
}

} // namespace

// A test data column is stored in a QVariant, which has to know the function type; the declaration
// must stand outside the namespaces.
Q_DECLARE_METATYPE(TFault)

// A login answer whose maps name nothing, a missing object, the subdivision
// itself or one held elsewhere, or whose device lacks a part: the window,
// its filters, the user and device dialogs and the directories export take
// it without a crash and show what is there.
class tst_MainFormMirrorFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void init() { m_fixture.beginCase(); }
    void cleanup()
    {
        closeMessageBoxes();
        m_fixture.endCase();
    }

    void faultyLoginAnswer_data();
    void faultyLoginAnswer();

private:
    CClientConnection *connectWindowTo(quint16 port);

    CMainWindowFixture m_fixture;
};

// Returns the connection once it is connected, or null if that does not happen within kConnectMs.
// It is not the object made below: that one serves to write the connections file and goes with its
// holder.
CClientConnection *tst_MainFormMirrorFaults::connectWindowTo(quint16 port)
{
    {
        CClientConnectionHolder *holder = CClientConnectionHolder::instance();
        auto *connection = new CClientConnection;
        connection->setName(kConnectionName);
        connection->setHost(QStringLiteral("127.0.0.1"));
        connection->setPort(port);
        connection->setLogin(CServiceProcess::adminLogin());
        connection->setPassword(CServiceProcess::adminPassword());
        connection->setAutoConnection(true);
        connection->setAskPassword(false);
        connection->setConnectionTimeout(2000);
        holder->addConnection(connection);
        // The folder has to exist before the save; mkpath() also succeeds when it is already
        // there.
        QDir().mkpath(OXTPlatform::managerFolder(QStringLiteral("ManagerData")));
        holder->saveConnections(OXTGui::connectionsFilePath());
        // The next instance() call makes a new holder. Pointers to the old holder and its
        // connection are invalid from here, and the block keeps them from being used later.
        CClientConnectionHolder::destroyInstance();
    }
    // As the program starts it: the window, then its automatic connections.
    m_fixture.openWindow()->autoConnect();
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->name() != kConnectionName)
            continue;
        if (OXTTest::waitFor([connection] { return connection->state() == CClientConnection::Connected; }, kConnectMs))
            return connection;
    }
    return nullptr;
}

void tst_MainFormMirrorFaults::faultyLoginAnswer_data()
{
    // The function that damages the answer, and whether the damage leaves the device without a
    // part, which turns several expectations round.
    QTest::addColumn<TFault>("fault");
    QTest::addColumn<bool>("incompleteDevice");

    // The key is a fresh GUID and the value is null: an entry that points to nothing.
    QTest::newRow("a null subdivision") << TFault([](QJsonArray &d, const SProject &p) {
        appendPair(d, p.top, QStringLiteral("Subdivisions"), QUuid::createUuid(), QUuid());
    }) << false;
    QTest::newRow("a subdivision the document does not hold") << TFault([](QJsonArray &d, const SProject &p) {
        // One fresh GUID serves as key and value, so the entry looks well formed but leads to no
        // object.
        const QUuid missing = QUuid::createUuid();
        appendPair(d, p.top, QStringLiteral("Subdivisions"), missing, missing);
    }) << false;
    QTest::newRow("the subdivision itself") << TFault([](QJsonArray &d, const SProject &p) {
        // Top holds itself; a reader that followed the maps without a check would go round without
        // end.
        appendPair(d, p.top, QStringLiteral("Subdivisions"), p.top, p.top);
    }) << false;
    QTest::newRow("a subdivision held elsewhere") << TFault([](QJsonArray &d, const SProject &p) {
        // Child and Top both name Grandchild now. The path check in the test wants it still found
        // below Child.
        appendPair(d, p.top, QStringLiteral("Subdivisions"), p.grandchild, p.grandchild);
    }) << false;
    QTest::newRow("a top subdivision held below") << TFault([](QJsonArray &d, const SProject &p) {
        // The stuff holder and Grandchild both name Second. The test compares its name and not its
        // place.
        appendPair(d, p.grandchild, QStringLiteral("Subdivisions"), p.second, p.second);
    }) << false;
    QTest::newRow("a null top subdivision") << TFault([](QJsonArray &d, const SProject &p) {
        appendPair(d, p.stuffHolder, QStringLiteral("Subdivisions"), QUuid::createUuid(), QUuid());
    }) << false;
    QTest::newRow("a null brigade, a missing work") << TFault([](QJsonArray &d, const SProject &p) {
        // Crew and Drilling stay in the same two maps, so finding them later shows that a bad
        // entry does not take its neighbours with it.
        appendPair(d, p.child, QStringLiteral("Brigades"), QUuid::createUuid(), QUuid());
        const QUuid missing = QUuid::createUuid();
        appendPair(d, p.child, QStringLiteral("Works"), missing, missing);
    }) << false;
    QTest::newRow("a device without its interview") << TFault([](QJsonArray &d, const SProject &p) {
        // Replaces the device's reference with a null GUID and leaves the rest of its entry as it
        // was.
        editEntry(d, p.device,
                  [](QJsonObject &entry) { entry.insert(QStringLiteral("InterviewInfo"), QUuid().toString()); });
    }) << true;
}

void tst_MainFormMirrorFaults::faultyLoginAnswer()
{
    QFETCH(TFault, fault);
    QFETCH(bool, incompleteDevice);
    SProject p;
    // Must come before the fault, which reads the GUIDs that this call writes to p.
    QJsonArray answer = loginAnswer(p);
    fault(answer, p);
    CScriptedService service;
    service.setLoginAnswer(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    CClientConnection *connection = connectWindowTo(service.port());
    // Collected before the check, so that a failure tells how far the conversation with the
    // service got.
    QStringList codes;
    for (int code : service.receivedCodes())
        codes.append(QString::number(code));
    QVERIFY2(connection, qPrintable(QStringLiteral("conversations %1, codes %2")
                                        .arg(service.conversations())
                                        .arg(codes.join(QLatin1Char(' ')))));
    OXTGui::COXTManagerMainForm *window = m_fixture.window();
    QVERIFY(window);

    // The filter the crash came from lists every subdivision once.
    const QStringList names{QStringLiteral("Child"), QStringLiteral("Grandchild"), QStringLiteral("Scripted"),
                            QStringLiteral("Second"), QStringLiteral("Top")};
    // Polled, as the model may still be filling when the connection already reports that it is
    // connected.
    OXT_TRY_COMPARE_WITH_TIMEOUT(namesOf(pathsOf(window->subdivisionModel())), names, OXTTest::kHangMs);
    QVERIFY(pathsOf(window->subdivisionModel()).contains(QStringLiteral("Scripted/Top/Child/Grandchild")));

    // The devices tab: a device that lacks a part gives no row.
    auto *rows = window->devicesWidget()->model();
    // There is no event to wait for when a row must stay away, so a fixed time passes before the
    // rows are counted.
    if (incompleteDevice)
        QTest::qWait(500);
    else
        OXT_TRY_VERIFY_WITH_TIMEOUT(rows->rowCount() >= 1, OXTTest::kHangMs);
    int deviceRows = 0;
    // A std::function, because the lambda calls itself to reach the rows below a row.
    std::function<void(const QModelIndex &)> countRows = [&](const QModelIndex &parent) {
        for (int row = 0; row < rows->rowCount(parent); ++row) {
            const QModelIndex index = rows->index(row, 0, parent);
            if (index.data(OXTGui::CDeviceConnectionsWidget::DeviceGuidRole).toUuid() == p.device)
                ++deviceRows;
            countRows(index);
        }
    };
    countRows(QModelIndex());
    // A device's row, and the row of its channels below it.
    QCOMPARE(deviceRows, incompleteDevice ? 0 : 2);

    {
        OXTGui::CFormAddChangeUser user(connection->guid(), QUuid());
        user.show();
        auto *combo = user.findChild<OXTGui::CTreeComboBox *>();
        QVERIFY(combo);
        QStringList expected = names;
        // The dialog's list has no item for the connection, unlike the window's model.
        expected.removeAll(kConnectionName);
        QCOMPARE(namesOf(pathsOf(qobject_cast<QStandardItemModel *>(combo->model()))), expected);
    }
    {
        OXTGui::CFormAddChangeDevice device(connection->guid(), p.device);
        device.show();
        // isVisible() is true just for a child of a shown window, so show() has to come first.
        auto *note = device.findChild<QLabel *>(QStringLiteral("labelIncompleteDevice"));
        QVERIFY(note);
        QCOMPARE(note->isVisible(), incompleteDevice);
        QCOMPARE(device.findChild<QPushButton *>(QStringLiteral("pushButtonOK"))->isEnabled(), !incompleteDevice);
        if (incompleteDevice)
            OXTTest::keepPicture(&device, QStringLiteral("formaddchangedevice-incomplete"));
    }
    {
        // Opened without a device; that it shows without a crash is the whole check.
        OXTGui::CFormAddChangeDevice adding(connection->guid(), QUuid());
        adding.show();
    }
    {
        OXTGui::CFormSetCodes codes(connection->guid(), p.device);
        codes.show();
        auto *brigades = codes.findChild<QComboBox *>(QStringLiteral("comboBoxBrigade"));
        QVERIFY(brigades);
        // findText() returns -1 when the text is absent. Crew must be listed for the incomplete
        // device as well.
        QVERIFY(brigades->findText(QStringLiteral("Crew")) >= 0);
    }
    QTemporaryDir exportDir;
    const QString file = exportDir.filePath(QStringLiteral("directories.lst"));
    // The callback supplies the file name that the export writes to.
    QCOMPARE(OXTGui::exportDirectories(connection->guid(), [&file] { return file; }),
             OXTGui::EDirectoriesExportResult::Saved);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray xml = written.readAll();
    // Counts occurrences, so a subdivision that two maps name must not be exported twice.
    QCOMPARE(xml.count("Grandchild"), 1);
    QVERIFY(xml.contains("Drilling"));
    // The window must still exist after the dialogs and the export.
    QVERIFY(m_fixture.window());
}

QTEST_MAIN(tst_MainFormMirrorFaults)
#include "tst_mainformmirrorfaults.moc"
