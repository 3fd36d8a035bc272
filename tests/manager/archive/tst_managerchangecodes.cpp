/*
 * Runs the change codes dialog against a live service process whose brigade tree is built once and
 * then shared by the tests. The setup starts the service, connects as administrator and sends
 * three subdivisions and five brigades, waiting after each one until the client side reports it.
 * The tests then build their own dialogs from a small map of codes and, but for the one with a
 * random GUID, the GUID of the shared connection. They drive the widgets directly and compare the
 * lists shown and the map handed back. None of them changes the tree, so the expected names and
 * counts hold in any order of tests.
 */
#include "eventwait.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "archive/managerchangecodes.h"
#include "model/objectregistry.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// Sends an add message and waits until the mirror has the object.
template <typename Signal>
bool sendAndWait(CClientConnection *connection, COXTMessage *message, Signal signal, const QUuid &guid)
{
    // The spy records only what is emitted after it is built, so it has to exist before the
    // message goes out, or a quick answer would be missed.
    QSignalSpy spy(CClientConnectionHolder::instance(), signal);
    connection->sendMessage(message);
    // The message is consumed here: callers pass a freshly created one and must not use it
    // afterwards.
    delete message;
    return OXTTest::waitFor(
        [&]() {
            // The signal can fire for other objects too, so every recorded emission is searched
            // for the GUID in its second argument.
            for (const QList<QVariant> &arguments : qAsConst(spy)) {
                if (arguments.value(1).toUuid() == guid)
                    return true;
            }
            return false;
        },
        kWaitMs);
}

// A new object of the project, sent to the service (the mirror holds the
// one that comes back under the same GUID).
template <class T>
T *outgoing()
{
    T *object = new T;
    // Frees the GUID in the registry, so that this local object does not hold the entry when the
    // service's copy arrives.
    CObjectRegistry::instance()->unregisterObject(object->objectGuid(), object);
    return object;
}

// Gives the new subdivision's GUID, or a null one if it was not reported in time. A null parent is
// passed for a top-level subdivision.
QUuid addSubdivision(CClientConnection *connection, const QString &name, const QUuid &parent)
{
    auto *subdivision = outgoing<COXTSubdivision>();
    subdivision->setName(name);
    // Copied before the object goes into the message, so the GUID stays usable whatever becomes of
    // the object.
    const QUuid guid = subdivision->objectGuid();
    return sendAndWait(connection, createAddSubdivisionMessage(subdivision, parent),
                       &CClientConnectionHolder::signalConnectionAddedSubdivision, guid)
               ? guid
               : QUuid();
}

bool addBrigade(CClientConnection *connection, const QUuid &subdivision, const QString &name, const QString &code)
{
    auto *brigade = outgoing<COXTBrigade>();
    brigade->setName(name);
    brigade->setCode(code);
    const QUuid guid = brigade->objectGuid();
    return sendAndWait(connection, createAddBrigadeMessage(brigade, subdivision),
                       &CClientConnectionHolder::signalConnectionAddedBrigade, guid);
}

// The starting map of the tests: Field is present but empty, while Well has no entry at all. That
// difference lets the tests see whether OK adds the missing key and Cancel leaves it out.
TMapKVT80CodeTypeString recordCodes()
{
    return {{KVT80CodeBrigade, QStringLiteral("12")}, {KVT80CodeWork, QStringLiteral("3")},
            {KVT80CodeField, QString()}, {KVT80CodeCluster, QStringLiteral("6")}};
}

// Lists each entry as text=data, so a brigade and its code are compared together: Alpha with 12
// gives "Alpha=12", and Bravo without a code gives "Bravo=".
QStringList entries(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString();
    return texts;
}

// Searches all levels of the tree for the whole name, so "North" does not stop at "North-East".
// Gives an invalid index when nothing matches.
QModelIndex findSubdivision(const QStandardItemModel *model, const QString &name)
{
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

} // namespace

// The change codes dialog over a real service's brigade directory: what it
// offers, what the subdivision choice narrows, and the codes it returns.
class tst_ManagerChangeCodes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensWithEveryBrigadeAndThePassedCodes();
    void subdivisionNarrowsTheBrigades();
    void returnsTheChosenCodes_data();
    void returnsTheChosenCodes();
    void cancelKeepsThePassedMap();
    void codeWithoutBrigadeIsShownAndKept();
    void withoutConnectionOnlyTheTypedCodes();
    void look();

private:
    // Removed with the test object, which is after cleanupTestCase has deleted the service.
    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
};

void tst_ManagerChangeCodes::initTestCase()
{
    // Set before the service and the connection are made, so that whatever reads APPDATA from here
    // on gets the temporary folder.
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_service = new CServiceProcess;
    QVERIFY(m_service->start(20000));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Field server"), kConnectMs);
    QVERIFY(m_connection);
    const QUuid north = addSubdivision(m_connection, QStringLiteral("North"), QUuid());
    const QUuid south = addSubdivision(m_connection, QStringLiteral("South"), QUuid());
    // Checked before north serves as a parent: a null GUID there would ask for a top-level
    // North-East instead of a nested one.
    QVERIFY(!north.isNull() && !south.isNull());
    const QUuid northEast = addSubdivision(m_connection, QStringLiteral("North-East"), north);
    QVERIFY(!northEast.isNull());
    // The counts expected later come from these five: North-East has 2, North has 4 with its
    // child's, South has 1. Alpha and Delta share code 12 on purpose, to test which one is picked,
    // and Bravo has none.
    QVERIFY(addBrigade(m_connection, north, QStringLiteral("Alpha"), QStringLiteral("12")));
    QVERIFY(addBrigade(m_connection, north, QStringLiteral("Bravo"), QString()));
    QVERIFY(addBrigade(m_connection, northEast, QStringLiteral("Charlie"), QStringLiteral("15")));
    QVERIFY(addBrigade(m_connection, northEast, QStringLiteral("Delta"), QStringLiteral("12")));
    QVERIFY(addBrigade(m_connection, south, QStringLiteral("Echo"), QStringLiteral("20")));
}

void tst_ManagerChangeCodes::cleanupTestCase()
{
    // The client side goes first, while the service is still there; the other order would take the
    // service away from under an open connection.
    CClientConnectionHolder::destroyInstance();
    delete m_service;
    qunsetenv("APPDATA");
}

void tst_ManagerChangeCodes::opensWithEveryBrigadeAndThePassedCodes()
{
    CManagerChangeCodes dialog(recordCodes(), m_connection->guid());
    dialog.show();
    const SManagerChangeCodesUi &ui = dialog.form();
    QCOMPARE(dialog.maximumHeight(), 194);
    QCOMPARE(ui.labelSubdivision->text(), QStringLiteral("Subdivision"));
    QCOMPARE(ui.labelBrigade->text(), QStringLiteral("Brigade"));
    QCOMPARE(ui.labelWork->text(), QStringLiteral("Work"));
    QCOMPARE(ui.labelField->text(), QStringLiteral("Field"));
    QCOMPARE(ui.labelCluster->text(), QStringLiteral("Cluster"));
    QCOMPARE(ui.labelWell->text(), QStringLiteral("Well"));
    QCOMPARE(ui.pushButtonOK->text(), QStringLiteral("OK"));
    QCOMPARE(ui.pushButtonCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(ui.lineEditWork->text(), QStringLiteral("3"));
    QCOMPARE(ui.lineEditField->text(), QString());
    QCOMPARE(ui.lineEditCluster->text(), QStringLiteral("6"));
    QCOMPARE(ui.lineEditWell->text(), QString());
    // The placeholder is a property of its own, so it is checked on the filled edits as well as
    // the empty ones.
    for (QLineEdit *edit : {ui.lineEditWork, ui.lineEditField, ui.lineEditCluster, ui.lineEditWell})
        QCOMPARE(edit->placeholderText(), QStringLiteral("Without changes"));

    QCOMPARE(dialog.subdivisionModel()->item(0)->text(), QStringLiteral("- All -"));
    QCOMPARE(dialog.subdivisionCombo()->currentModelIndex(), dialog.subdivisionModel()->index(0, 0));
    // The row for all subdivisions is marked by a null GUID.
    QVERIFY(dialog.subdivisionModel()->item(0)->data(Qt::UserRole).toUuid().isNull());
    // A valid parent shows that North-East is nested; a failed search would give an invalid index
    // and fail here too.
    QVERIFY(findSubdivision(dialog.subdivisionModel(), QStringLiteral("North-East")).parent().isValid());
    const QStringList brigades = entries(ui.comboBoxBrigade);
    // A set ignores order and repeats, so this checks only which entries are offered; the count of
    // 5 in the narrowing test would show a double.
    QCOMPARE(QSet<QString>(brigades.begin(), brigades.end()),
             QSet<QString>({"Alpha=12", "Bravo=", "Charlie=15", "Delta=12", "Echo=20"}));
    // Two brigades carry 12: the first of the walk, its subdivision's own
    // before those of its children.
    QCOMPARE(ui.comboBoxBrigade->currentText(), QStringLiteral("Alpha"));
    QCOMPARE(dialog.formName(), QStringLiteral("ManagerChangeCodes"));
}

void tst_ManagerChangeCodes::subdivisionNarrowsTheBrigades()
{
    CManagerChangeCodes dialog(recordCodes(), m_connection->guid());
    QComboBox *brigades = dialog.form().comboBoxBrigade;
    dialog.subdivisionCombo()->setCurrentModelIndex(findSubdivision(dialog.subdivisionModel(), "North-East"));
    QCOMPARE(entries(brigades).size(), 2);
    QVERIFY(entries(brigades).contains("Charlie=15") && entries(brigades).contains("Delta=12"));
    // The passed code 12 is looked up again in the narrowed list, where Delta is the only one to
    // carry it.
    QCOMPARE(brigades->currentText(), QStringLiteral("Delta"));
    // A code typed meanwhile is not what the list looks for: the passed one is.
    brigades->setEditText(QStringLiteral("15"));
    dialog.subdivisionCombo()->setCurrentModelIndex(findSubdivision(dialog.subdivisionModel(), "South"));
    QCOMPARE(entries(brigades), QStringList({"Echo=20"}));
    // Nobody in South has code 12, so the box shows the bare code rather than Echo or the typed
    // 15.
    QCOMPARE(brigades->currentText(), QStringLiteral("12"));
    dialog.subdivisionCombo()->setCurrentModelIndex(findSubdivision(dialog.subdivisionModel(), "North"));
    // A parent brings in its child's brigades: Alpha and Bravo of its own, Charlie and Delta from
    // North-East.
    QCOMPARE(entries(brigades).size(), 4);
    QCOMPARE(brigades->currentText(), QStringLiteral("Alpha"));
    dialog.subdivisionCombo()->setCurrentModelIndex(dialog.subdivisionModel()->index(0, 0));
    QCOMPARE(entries(brigades).size(), 5);
}

void tst_ManagerChangeCodes::returnsTheChosenCodes_data()
{
    QTest::addColumn<QString>("choose");   // a brigade to choose, or empty
    QTest::addColumn<QString>("type");     // a text to type into the brigade, or null
    QTest::addColumn<QString>("work");     // null: leave the work as it is
    QTest::addColumn<QString>("brigadeCode");
    QTest::addColumn<QString>("workCode");
    QTest::newRow("untouched") << QString() << QString() << QString() << "12" << "3";
    QTest::newRow("another brigade") << "Charlie" << QString() << QString() << "15" << "3";
    // The chosen brigade's code is expected, here an empty one, and not its name.
    QTest::newRow("brigade without a code") << "Bravo" << QString() << QString() << "" << "3";
    QTest::newRow("typed code") << QString() << "77" << QString() << "77" << "3";
    // Once the text is no longer an entry's name, it is itself the code: "Echo 2" comes back, not
    // Echo's 20.
    QTest::newRow("typed over a choice") << "Echo" << "Echo 2" << QString() << "Echo 2" << "3";
    // The literal "" becomes an empty but not null string, so the test clears the edit; QString()
    // in the other rows is null and leaves it alone.
    QTest::newRow("emptied work") << QString() << QString() << "" << "12" << "";
    QTest::newRow("typed work, kept as typed") << QString() << QString() << " 4 " << "12" << " 4 ";
}

void tst_ManagerChangeCodes::returnsTheChosenCodes()
{
    QFETCH(QString, choose);
    QFETCH(QString, type);
    QFETCH(QString, work);
    QFETCH(QString, brigadeCode);
    QFETCH(QString, workCode);
    CManagerChangeCodes dialog(recordCodes(), m_connection->guid());
    dialog.show();
    const SManagerChangeCodesUi &ui = dialog.form();
    if (!choose.isEmpty())
        ui.comboBoxBrigade->setCurrentIndex(ui.comboBoxBrigade->findText(choose));
    if (!type.isNull()) {
        // Selected first so that the typed text replaces the shown brigade name instead of being
        // added to it.
        ui.comboBoxBrigade->lineEdit()->selectAll();
        QTest::keyClicks(ui.comboBoxBrigade->lineEdit(), type);
    }
    if (!work.isNull()) {
        ui.lineEditWork->selectAll();
        // Needed for the row with empty work, where keyClicks has nothing to type and would leave
        // the old 3 in place.
        QTest::keyClick(ui.lineEditWork, Qt::Key_Delete);
        QTest::keyClicks(ui.lineEditWork, work);
    }
    QTest::keyClicks(ui.lineEditWell, QStringLiteral("789"));
    QTest::mouseClick(ui.pushButtonOK, Qt::LeftButton);
    // A new dialog's result is Rejected, so Accepted proves that the click reached the button and
    // closed the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const TMapKVT80CodeTypeString codes = dialog.getCodes();
    // Well must now have a key although the passed map had none. The outer parentheses keep the
    // commas within the braces from splitting the macro's arguments.
    QCOMPARE(codes.keys(), (QList<EKVT80CodeType>{KVT80CodeBrigade, KVT80CodeWork, KVT80CodeField, KVT80CodeCluster,
                                                  KVT80CodeWell}));
    QCOMPARE(codes.value(KVT80CodeBrigade), brigadeCode);
    QCOMPARE(codes.value(KVT80CodeWork), workCode);
    QCOMPARE(codes.value(KVT80CodeField), QString());
    QCOMPARE(codes.value(KVT80CodeCluster), QStringLiteral("6"));
    QCOMPARE(codes.value(KVT80CodeWell), QStringLiteral("789"));
}

void tst_ManagerChangeCodes::cancelKeepsThePassedMap()
{
    CManagerChangeCodes dialog(recordCodes(), m_connection->guid());
    dialog.show();
    dialog.form().comboBoxBrigade->setCurrentIndex(dialog.form().comboBoxBrigade->findText("Echo"));
    QTest::keyClicks(dialog.form().lineEditWell, QStringLiteral("789"));
    QTest::mouseClick(dialog.form().pushButtonCancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Compares the whole map, so neither Echo's 20 nor a new Well entry may have slipped in from
    // the edits above.
    QCOMPARE(dialog.getCodes(), recordCodes());
}

void tst_ManagerChangeCodes::codeWithoutBrigadeIsShownAndKept()
{
    TMapKVT80CodeTypeString codes = recordCodes();
    // Replaces the 12 under the same key with a code that none of the five brigades carries.
    codes.insert(KVT80CodeBrigade, QStringLiteral("99"));
    CManagerChangeCodes dialog(codes, m_connection->guid());
    QCOMPARE(dialog.form().comboBoxBrigade->currentText(), QStringLiteral("99"));
    QTest::mouseClick(dialog.form().pushButtonOK, Qt::LeftButton);
    QCOMPARE(dialog.getCodes().value(KVT80CodeBrigade), QStringLiteral("99"));
}

void tst_ManagerChangeCodes::withoutConnectionOnlyTheTypedCodes()
{
    // A random GUID belongs to no connection, so the dialog has no directory to read and even the
    // row for all subdivisions is absent.
    CManagerChangeCodes dialog(recordCodes(), QUuid::createUuid());
    QCOMPARE(dialog.subdivisionModel()->rowCount(), 0);
    QCOMPARE(dialog.form().comboBoxBrigade->count(), 0);
    QCOMPARE(dialog.form().lineEditWork->text(), QStringLiteral("3"));
    QTest::mouseClick(dialog.form().pushButtonOK, Qt::LeftButton);
    // Unlike the unmatched 99 above, the passed 12 is not expected back here; value() gives an
    // empty string for an empty entry and for a missing key alike.
    QCOMPARE(dialog.getCodes().value(KVT80CodeBrigade), QString());
    QCOMPARE(dialog.getCodes().value(KVT80CodeCluster), QStringLiteral("6"));
}

// OXT_CHANGECODES_LOOK_DIR=<folder>: the dialog as its opener shows it, with
// the subdivision list open, as PNGs there (OXT_CHANGECODES_LOOK_RUSSIAN=1
// in Russian).
void tst_ManagerChangeCodes::look()
{
    const QString folder = qEnvironmentVariable("OXT_CHANGECODES_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_CHANGECODES_LOOK_DIR not set");
    // Declared before the dialog so that it outlives it, and installed before the dialog is built
    // so that its texts are looked up in Russian.
    QTranslator translator;
    if (qEnvironmentVariableIntValue("OXT_CHANGECODES_LOOK_RUSSIAN")) {
        QVERIFY(translator.load(QStringLiteral("oxtmanager_ru"),
                                OXTTest::builtTranslationsFolder()));
        QCoreApplication::installTranslator(&translator);
    }
    TMapKVT80CodeTypeString codes = recordCodes();
    codes.insert(KVT80CodeWell, QStringLiteral("789"));
    CManagerChangeCodes dialog(codes, m_connection->guid(), nullptr, Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(QObject::tr("Change codes", "FormArchive"));
    dialog.show();
    // Runs the event loop for a moment, so that the window is laid out and painted before it is
    // grabbed.
    QTest::qWait(200);
    QVERIFY(dialog.grab().save(QDir(folder).filePath(QStringLiteral("changecodes.png"))));
    dialog.subdivisionCombo()->showPopup();
    QTest::qWait(200);
    // The open list is a window of its own and would be missing from dialog.grab(), so the whole
    // screen is taken and cut down.
    const QPixmap screen = QApplication::primaryScreen()->grabWindow(0);
    // Adds 80 pixels on the right and 200 below for the list: a frame of 300 by 194 gives a
    // picture of 380 by 394.
    QVERIFY(screen.copy(dialog.frameGeometry().adjusted(0, 0, 80, 200)).save(
        QDir(folder).filePath(QStringLiteral("changecodes-subdivisions.png"))));
    dialog.subdivisionCombo()->hidePopup();
    // Does nothing but return false if the translator was never installed, so the English run
    // needs no check.
    QCoreApplication::removeTranslator(&translator);
}

// Supplies a main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_ManagerChangeCodes)
#include "tst_managerchangecodes.moc"
