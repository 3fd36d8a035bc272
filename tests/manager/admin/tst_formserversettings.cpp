/*
 * Drives the server settings dialog against a service process started for this run, over an
 * administrator connection. Results are checked in the dialog's controls, in the client's mirror
 * of the settings and in the configuration file the service writes. A typical test edits a
 * control, clicks Apply or OK while a CBoxAnswer closes the message box that follows, waits with a
 * signal spy for the change to come back, then asks for a save and polls the file. The tests share
 * one service and one connection, so a value sent by one test is what later ones start from, and
 * the order of the slots matters.
 */
#include "eventwait.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QDir>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include "hangbound.h"
#include "adminconnection.h"
#include "builtfolders.h"
#include "programlanguage.h"
#include <QTranslator>
#include "admin/adminwindows.h"
#include "admin/formserversettings.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "model/changeinfo.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/serversettings.h"
#include "passwordprotector.h"
#include "serviceprocess.h"

using namespace OXTCore;
using OXTClient::CMirrorLocker;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

// Both limits are the shared hang bound. A wait ends as soon as its condition holds, so the full
// time is spent just when something fails. Checks that nothing arrives use short waits of their
// own, 300 or 500 ms.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// Answers the next message box with its first button and keeps its text.
class CBoxAnswer : public QObject
{
public:
    // Polling starts at once, so the object has to exist before the click that opens the box. That
    // click does not return while the box is up; the timer fires inside the box's own event loop.
    CBoxAnswer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // With no modal widget, or one that is not a message box, the timer keeps running and
            // looks again 10 ms later.
            if (!box)
                return;
            // Title, text and icon are copied before the click, since the box may be gone once it
            // is answered.
            m_title = box->windowTitle();
            m_text = box->text();
            m_icon = box->icon();
            // Stopped before the click, so one object answers one box; a second box needs a new
            // CBoxAnswer.
            m_timer.stop();
            box->buttons().first()->click();
        });
        m_timer.start(10);
    }
    QString text() const { return m_text; }
    QString title() const { return m_title; }
    QMessageBox::Icon icon() const { return m_icon; }

private:
    QTimer m_timer;
    QString m_title;
    QString m_text;
    // Stays NoIcon, with title and text empty, when no box came up, so a comparison with the
    // expected text also proves that a box was shown.
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
};

// Reads the file afresh on each call and takes the value from the first object whose ClassName is
// COXTServerSettings. A file that cannot be opened or parsed, or has no such object, gives a null
// value, so a caller that polls simply finds no match yet and tries again.
QJsonValue storedSetting(const QString &configurationPath, const QString &name)
{
    QFile file(configurationPath);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue();
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("ClassName")).toString() == QLatin1String("COXTServerSettings"))
            return object.value(name);
    }
    return QJsonValue();
}

// Takes the place of the plain "Changes are sent to the server." box when the database folder is
// among the edits.
const QString kMoveText = QStringLiteral(
    "Changes are sent to the server.\n1. Turn off the server\n2. Move the database to the new folder\n3. Turn on the "
    "server");

} // namespace

// The server settings dialog on a real connection to a real service: what
// the operator changes reaches the service, which stores it when asked to
// save its configuration.
class tst_FormServerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Has to run before the other tests: it expects the service's starting values and no stored
    // tab. Qt Test runs the slots in the order they are declared.
    void showsTheServersSettings();
    void changedSettingsAreStoredByTheService_data();
    void changedSettingsAreStoredByTheService();
    void onlyEditedSettingsAreSent();
    void databasePathAsksToMoveTheDatabase();
    void relativePathSendsNothingAndKeepsTheDialog();
    void followsTheConnectionLeavingAndComingBack();
    void currentTabIsKept();
    void entryPointOpensOnTheConnection();
    void portsSayWhatTheServiceUses();
    void valueBelowItsMinimumIsRefused();
    void keyPastTheMaximumSaysTheRange_data();
    void keyPastTheMaximumSaysTheRange();
    void everyLabelShowsWhole_data();
    void everyLabelShowsWhole();

private:
    // Finds a child by type and object name, and gives null when either does not match. The names
    // are those of the dialog's controls, so renaming one there has to be followed here.
    template <class T>
    T *control(CFormServerSettings &form, const char *name) const
    {
        return form.findChild<T *>(QLatin1String(name));
    }
    void click(CFormServerSettings &form, const char *button);
    // Sends one settings change straight from the test and waits for the mirror.
    void setOnService(int offset, const QVariant &value);
    QVariant mirrorValue(quint32 (COXTServerSettings::*getter)() const) const;
    // Asks the service to save and waits until it has stored the value.
    bool serviceStores(const QString &name, const QJsonValue &expected);
    QString configurationPath() const
    {
        return m_service->serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    }

    QTemporaryDir m_appData;
    // Created in initTestCase, stopped and deleted in cleanupTestCase.
    CServiceProcess *m_service = nullptr;
    // Shared by the tests and not deleted by this class. The test that disconnects it also
    // connects it again for those that follow.
    CClientConnection *m_connection = nullptr;
};

void tst_FormServerSettings::initTestCase()
{
    // The environment is prepared before the password keys are reset and before the service and
    // the connection are created, so that all of them start from the test's temporary folder.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    // The name given here is the one the dialog's connection list has to show.
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Field server"), kConnectMs);
    QVERIFY(m_connection);
}

void tst_FormServerSettings::cleanupTestCase()
{
    // The client side is taken down first, while the service is still running; the service is
    // stopped and deleted after it.
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
}

// Checks that the button exists and is enabled before clicking, because a mouse click on a
// disabled button does nothing and the test would fail later for a less obvious reason. A failed
// check returns from this helper, not from the test that called it.
void tst_FormServerSettings::click(CFormServerSettings &form, const char *button)
{
    QPushButton *pushButton = control<QPushButton>(form, button);
    QVERIFY(pushButton);
    QVERIFY(pushButton->isEnabled());
    QTest::mouseClick(pushButton, Qt::LeftButton);
}

// Bypasses the dialog, which lets a test put values on the service that the controls could not
// produce, such as 90 000 ms in a field that counts whole minutes.
void tst_FormServerSettings::setOnService(int offset, const QVariant &value)
{
    QUuid settingsGuid;
    {
        // The inner scope ends the read lock as soon as the guid is copied, so the lock is not
        // held while the change is sent and waited for.
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        QVERIFY(mirror.storage() && mirror.storage()->serverSettings());
        settingsGuid = mirror.storage()->serverSettings()->objectGuid();
    }
    // The spy is in place before the message goes out, so the returning change cannot be missed.
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    COXTMessage *message = createChangeMessage(RouteToAllClients, 24);
    // The offset selects the setting: the tests use 24 for the configuration autosave timeout and
    // 68 for the thread pool maximum. The value's type goes along in the QVariant, hence the
    // explicit uint at the call for 24.
    message->appendObject(new COXTChangeInfo(settingsGuid, 87, offset, value));
    m_connection->sendMessage(message);
    // The message stays the caller's after sending and is deleted here.
    delete message;
    QVERIFY(changed.wait(kWaitMs));
}

// Takes the getter as a member pointer, so one function serves any quint32 setting. Without a
// mirror or settings object it returns an invalid QVariant, which toUInt() turns into 0; expect a
// nonzero value when comparing.
QVariant tst_FormServerSettings::mirrorValue(quint32 (COXTServerSettings::*getter)() const) const
{
    CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->serverSettings())
        return QVariant();
    return (mirror.storage()->serverSettings()->*getter)();
}

// Asks for one save, then reads the file again and again until the setting equals the expected
// value. The comparison covers the JSON type too: the number 9 does not match the text "9".
// Returns false when the time runs out.
bool tst_FormServerSettings::serviceStores(const QString &name, const QJsonValue &expected)
{
    COXTMessage *message = createMakeBackupMessage();
    m_connection->sendMessage(message);
    delete message;
    return OXTTest::waitFor([&]() { return storedSetting(configurationPath(), name) == expected; }, kWaitMs);
}

void tst_FormServerSettings::showsTheServersSettings()
{
    CFormServerSettings form;
    form.show();
    QComboBox *combo = control<QComboBox>(form, "comboBoxServerConnection");
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("Field server"));
    // The entry carries the connection's guid as its data, which is how the dialog knows the
    // connection behind a name.
    QCOMPARE(combo->currentData().toUuid(), m_connection->guid());
    QCOMPARE(form.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(control<QTabWidget>(form, "tabWidget")->count(), 7);
    // The configured ports, not the ones this run listens on.
    QCOMPARE(control<QSpinBox>(form, "spinBoxClientsPort")->value(), 1335);
    QCOMPARE(control<QSpinBox>(form, "spinBoxKVT80Port")->value(), 1338);
    // Shown in the control's unit, not the stored one: 10 minutes here and 12 hours below, while
    // the service keeps both in milliseconds.
    QCOMPARE(control<QSpinBox>(form, "spinBoxConfigAutosaveTimeout")->value(), 10);
    QCOMPARE(control<QSpinBox>(form, "spinBoxConfigAutosaveTimeoutLong")->value(), 12);
    QCOMPARE(control<QSpinBox>(form, "spinBoxJournalsMaxSizeOfCheckMediaArchive")->value(), 1024);
    QCOMPARE(control<QSpinBox>(form, "spinBoxMediaArchiveMaxSizeForOneDevice")->value(), 1024);
    QCOMPARE(control<QSpinBox>(form, "spinBoxKernelMaxThreadsInPool")->value(), 100);
    QVERIFY(control<QCheckBox>(form, "checkBoxSaveArchiveData")->isChecked());
    QCOMPARE(control<QLineEdit>(form, "lineEditDataBasePath")->text(), m_service->serviceFolder(QStringLiteral("DBData")));
    QCOMPARE(control<QLineEdit>(form, "lineEditMediaArchivePath")->text(), m_service->serviceFolder());
    QVERIFY(!control<QPushButton>(form, "pushButtonApply")->isEnabled());
    QVERIFY(control<QPushButton>(form, "pushButtonOK")->isEnabled());
    // Tab 0 once the stored settings are read, with none stored.
    OXT_TRY_COMPARE_WITH_TIMEOUT(control<QTabWidget>(form, "tabWidget")->currentIndex(), 0, kWaitMs);
    // An edit enables Apply, and taking it back disables it again.
    QSpinBox *port = control<QSpinBox>(form, "spinBoxClientsPort");
    // Apply follows the difference from the server's value, not the fact of an edit: 1400 enables
    // it, and typing 1335 again disables it although the field was touched twice.
    port->setValue(1400);
    QVERIFY(control<QPushButton>(form, "pushButtonApply")->isEnabled());
    port->setValue(1335);
    QVERIFY(!control<QPushButton>(form, "pushButtonApply")->isEnabled());
    form.reject();
}

// Each row names a control, the value put into it, the setting's key in the configuration and the
// JSON value expected there. Several rows may use one control, but each value has to differ from
// what the service holds by then, or Apply would stay disabled.
void tst_FormServerSettings::changedSettingsAreStoredByTheService_data()
{
    QTest::addColumn<QString>("controlName");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QJsonValue>("stored");

    // 7 min × 60 000 = 420 000 ms.
    QTest::newRow("minutes to ms") << "spinBoxConfigAutosaveTimeout" << QVariant(7)
                                   << "ConfigAutoSaveTimeout" << QJsonValue(420000);
    // 2 h × 3 600 000 = 7 200 000 ms.
    QTest::newRow("hours to ms") << "spinBoxConfigAutosaveTimeoutLong" << QVariant(2)
                                 << "ConfigAutoSaveTimeoutLong" << QJsonValue(7200000);
    // 200 × 1024 = 204 800 bytes.
    QTest::newRow("Kb to bytes") << "spinBoxJournalsMaxSizeOfOXTObjectsStatistic" << QVariant(200)
                                 << "JournalsMaxSizeOfOXTObjectStatistic" << QJsonValue(204800);
    QTest::newRow("a count") << "spinBoxKVT80MaxGetSectorDataRequestInOneTask" << QVariant(4)
                             << "Kvt80MaxGetSectorDataRequestInOneTask" << QJsonValue(4);
    QTest::newRow("a switch") << "checkBoxWriteInterviewLogs" << QVariant(false) << "JournalsInterviewLogs"
                              << QJsonValue(false);
    // The configuration keeps 64-bit values as text.
    // Each range's maximum, multiplied into the unit the service keeps. The
    // long autosave's 1 440 h would be 5 184 000 000 ms, more than a timer
    // runs (2 147 483 647 ms, 596 h 31 min): the field stops at 596 h,
    // 2 145 600 000 ms, which the configuration keeps as it is.
    QTest::newRow("1440 min") << "spinBoxConfigAutosaveTimeout" << QVariant(1440) << "ConfigAutoSaveTimeout"
                              << QJsonValue(86400000);
    // setValue() clamps to the field's maximum, so 1440 becomes 596 before anything is sent, and
    // 596 × 3 600 000 = 2 145 600 000.
    QTest::newRow("1440 h is more than a timer runs") << "spinBoxConfigAutosaveTimeoutLong" << QVariant(1440)
                                                      << "ConfigAutoSaveTimeoutLong" << QJsonValue(2145600000);
    QTest::newRow("10240 Kb") << "spinBoxJournalsMaxSizeOfCheckMediaArchive" << QVariant(10240)
                              << "JournalsMaxSizeOfCheckMediaArchive" << QJsonValue(10485760);
    QTest::newRow("3600 s") << "spinBoxKVT80TryStartTimeout" << QVariant(3600) << "Kvt80TryStartTimeout"
                            << QJsonValue(3600000);
    QTest::newRow("60 min") << "spinBoxDBUsingConnectionTimeout" << QVariant(60) << "DbUsingConnectionTimeout"
                            << QJsonValue(3600000);
    QTest::newRow("1440 min of media checks") << "spinBoxMediaArchiveCheckTimeout" << QVariant(1440)
                                              << "MediaArchiveCheckTimeout" << QJsonValue(86400000);
    // 51 200 × 1 048 576 = 53 687 091 200 bytes, past the 4 294 967 295 that 32 bits hold, so the
    // expected value is a JSON string and not a number.
    QTest::newRow("51 200 Mb needs 64 bits") << "spinBoxMediaArchiveMaxSizeForOneDevice" << QVariant(51200)
                                             << "MediaArchiveMaxSizeForDevice" << QJsonValue("53687091200");
}

void tst_FormServerSettings::changedSettingsAreStoredByTheService()
{
    QFETCH(QString, controlName);
    QFETCH(QVariant, shown);
    QFETCH(QString, setting);
    QFETCH(QJsonValue, stored);

    CFormServerSettings form;
    form.show();
    // Looked up as a plain QWidget because the rows mix spin boxes with a check box; the cast
    // below picks the right setter.
    QWidget *widget = form.findChild<QWidget *>(controlName);
    QVERIFY(widget);
    if (auto *spin = qobject_cast<QSpinBox *>(widget))
        spin->setValue(shown.toInt());
    else
        qobject_cast<QCheckBox *>(widget)->setChecked(shown.toBool());
    QVERIFY(control<QPushButton>(form, "pushButtonApply")->isEnabled());

    // Created before Apply is clicked, since the change can come back while the confirmation box
    // is still open.
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    {
        // The scope ends this answerer before the next one is made for the save box.
        CBoxAnswer answer;
        click(form, "pushButtonApply");
        QCOMPARE(answer.title(), QStringLiteral("Confirmation"));
        QCOMPARE(answer.text(), QStringLiteral("Changes are sent to the server."));
    }
    QVERIFY(!control<QPushButton>(form, "pushButtonApply")->isEnabled());
    // The service applies the change and broadcasts it back to the mirror
    // (maybe while the box was open).
    OXT_TRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, kWaitMs);
    // The signal's third argument has to be 87, the same number setOnService() puts into its
    // change.
    QCOMPARE(changed.first().at(2).toUInt(), 87u);

    CBoxAnswer answer;
    click(form, "pushButtonSaveConfiguration");
    QCOMPARE(answer.text(), QStringLiteral("Command are sent to the server."));
    // The save runs in the service's own process, so the file is polled. On failure the value
    // actually found is printed, wrapped in an array because a JSON document cannot be made from a
    // bare value.
    QVERIFY2(OXTTest::waitFor([&]() { return storedSetting(configurationPath(), setting) == stored; }, kWaitMs),
             qPrintable(QJsonDocument(QJsonArray{storedSetting(configurationPath(), setting)}).toJson()));
    form.reject();
}

// A stored value the controls cannot show exactly is left alone unless the
// operator edits it.
void tst_FormServerSettings::onlyEditedSettingsAreSent()
{
    // 90 000 ms is a minute and a half, which a field of whole minutes cannot show: it displays 1.
    // The 5 threads below are displayed as 10. Sending either displayed value back would change a
    // setting nobody edited.
    setOnService(24, QVariant(uint(90000)));
    setOnService(68, QVariant(5));
    QCOMPARE(mirrorValue(&COXTServerSettings::configAutoSaveTimeout).toUInt(), 90000u);

    CFormServerSettings form;
    form.show();
    QCOMPARE(control<QSpinBox>(form, "spinBoxConfigAutosaveTimeout")->value(), 1);
    QCOMPARE(control<QSpinBox>(form, "spinBoxKernelMaxThreadsInPool")->value(), 10);
    control<QSpinBox>(form, "spinBoxClientsAttemptsOfResendData")->setValue(9);
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    click(form, "pushButtonOK");
    QVERIFY(!form.isVisible());
    // One change has to arrive, and the second wait gives a stray one 300 ms to show itself.
    QVERIFY(changed.wait(kWaitMs));
    QVERIFY(!changed.wait(300));
    QCOMPARE(changed.count(), 1);
    // The fourth argument tells which setting changed: 64 is the number of attempts to resend
    // data, the one field edited above.
    QCOMPARE(changed.first().at(3).toUInt(), 64u);
    QVERIFY(serviceStores(QStringLiteral("ClientsAttemptsOfResendData"), QJsonValue(9)));
    // The save wrote the whole settings object, so the unshowable values can be checked in the
    // same file: they are still 90 000 and 5, not 60 000 and 10.
    QCOMPARE(storedSetting(configurationPath(), QStringLiteral("ConfigAutoSaveTimeout")), QJsonValue(90000));
    QCOMPARE(storedSetting(configurationPath(), QStringLiteral("KernelMaxThreadsInPool")), QJsonValue(5));

    // OK without any edit sends nothing.
    CFormServerSettings again;
    again.show();
    changed.clear();
    click(again, "pushButtonOK");
    QVERIFY(!changed.wait(500));
    // Puts the thread maximum back to its starting 100 for the tests that follow.
    setOnService(68, QVariant(100));
}

void tst_FormServerSettings::databasePathAsksToMoveTheDatabase()
{
    const QString folder = m_service->serviceFolder(QStringLiteral("OtherDB"));
    CFormServerSettings form;
    form.show();
    QLineEdit *path = control<QLineEdit>(form, "lineEditDataBasePath");
    const QString before = path->text();
    // Back to the server's value: nothing to send, and no box on OK.
    path->setText(folder);
    QVERIFY(control<QPushButton>(form, "pushButtonApply")->isEnabled());
    // Spaces around a path do not count as an edit: trimmed, this is the server's own value again,
    // so Apply goes back to disabled.
    path->setText(QStringLiteral("  ") + before + QStringLiteral(" "));
    QVERIFY(!control<QPushButton>(form, "pushButtonApply")->isEnabled());

    path->setText(QStringLiteral(" ") + folder + QStringLiteral(" "));
    // A second, ordinary edit next to the path shows that the box about moving the database covers
    // the whole set, and that both changes are sent.
    control<QSpinBox>(form, "spinBoxClientsWaitAnswerTimeout")->setValue(20);
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    {
        CBoxAnswer answer;
        click(form, "pushButtonOK");
        QCOMPARE(answer.text(), kMoveText);
        QCOMPARE(answer.icon(), QMessageBox::Information);
    }
    QVERIFY(!form.isVisible());
    // One change for the path and one for the timeout.
    OXT_TRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, kWaitMs);
    // The path is stored without the spaces typed around it.
    QVERIFY(serviceStores(QStringLiteral("DbFolderPath"), QJsonValue(folder)));
    // 20 s × 1000 = 20 000 ms.
    QCOMPARE(storedSetting(configurationPath(), QStringLiteral("ClientsWaitAnswerTimeout")), QJsonValue(20000));
}

void tst_FormServerSettings::relativePathSendsNothingAndKeepsTheDialog()
{
    CFormServerSettings form;
    form.show();
    // A valid edit beside the bad path: it must be held back as well, since one refused field
    // stops the whole set.
    control<QSpinBox>(form, "spinBoxDBMaxCountOfConnections")->setValue(9);
    control<QLineEdit>(form, "lineEditMediaArchivePath")->setText(QStringLiteral("media"));
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    // Both buttons have to refuse in the same way. OK in particular must not close the dialog, so
    // visibility is checked after each click.
    for (const char *button : {"pushButtonApply", "pushButtonOK"}) {
        CBoxAnswer answer;
        click(form, button);
        QCOMPARE(answer.title(), QStringLiteral("Warning"));
        QCOMPARE(answer.icon(), QMessageBox::Warning);
        // The warning names the field by its label, so the operator can tell which path is meant.
        QVERIFY2(answer.text().contains(QStringLiteral("Media archive path (local on server):")),
                 qPrintable(answer.text()));
        QVERIFY(form.isVisible());
    }
    // What the operator typed stays.
    QCOMPARE(control<QLineEdit>(form, "lineEditMediaArchivePath")->text(), QStringLiteral("media"));
    QVERIFY(control<QPushButton>(form, "pushButtonApply")->isEnabled());
    // A single wait after both clicks covers them together, the spy having been set up before the
    // first.
    QVERIFY(!changed.wait(500));
    form.reject();
}

void tst_FormServerSettings::followsTheConnectionLeavingAndComingBack()
{
    CFormServerSettings form;
    form.show();
    QComboBox *combo = control<QComboBox>(form, "comboBoxServerConnection");
    QWidget *page = control<QWidget>(form, "tabClients");
    QVERIFY(page->isEnabled());

    m_connection->disconnectFromServer();
    // The dialog hears of the loss through the event loop, so the change is waited for. The checks
    // below can then follow at once.
    OXT_TRY_COMPARE_WITH_TIMEOUT(combo->currentText(), QStringLiteral("No available server connections"), kWaitMs);
    // The placeholder entry carries a null guid, which sets it apart from a real connection.
    QVERIFY(combo->currentData().toUuid().isNull());
    QVERIFY(!page->isEnabled());
    QVERIFY(!control<QPushButton>(form, "pushButtonOK")->isEnabled());
    QVERIFY(!control<QPushButton>(form, "pushButtonApply")->isEnabled());
    QVERIFY(control<QPushButton>(form, "pushButtonCancel")->isEnabled());

    // Another dialog opened meanwhile shows the placeholder at once.
    {
        CFormServerSettings empty;
        // This form is not shown: its constructor alone has to put in the placeholder and disable
        // the pages.
        QCOMPARE(control<QComboBox>(empty, "comboBoxServerConnection")->count(), 1);
        QVERIFY(!control<QWidget>(empty, "tabKernel")->isEnabled());
    }

    // An edit made while disconnected does not survive: once the connection is back, the fields
    // are filled from the server again, so 1335 replaces it and Apply stays disabled.
    control<QSpinBox>(form, "spinBoxClientsPort")->setValue(1);
    m_connection->connectToServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(combo->currentText(), QStringLiteral("Field server"), kConnectMs);
    QVERIFY(page->isEnabled());
    QCOMPARE(control<QSpinBox>(form, "spinBoxClientsPort")->value(), 1335);
    QVERIFY(!control<QPushButton>(form, "pushButtonApply")->isEnabled());
    form.reject();
}

void tst_FormServerSettings::currentTabIsKept()
{
    {
        CFormServerSettings form;
        form.show();
        // The stored tab is read after the form is shown, from the event loop. Without this pause
        // that late read could override the tab chosen on the next line.
        QTest::qWait(50);
        control<QTabWidget>(form, "tabWidget")->setCurrentIndex(4);
        // Closing by reject() stores the tab too, as the settings file read below shows.
        form.reject();
    }
    QSettings settings(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormServerSettings")),
                       QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Tabs/CurrentTab")).toInt(), 4);
    CFormServerSettings form;
    form.show();
    OXT_TRY_COMPARE_WITH_TIMEOUT(control<QTabWidget>(form, "tabWidget")->currentIndex(), 4, kWaitMs);
    form.reject();
    // A stored tab that does not exist keeps the current one.
    settings.setValue(QStringLiteral("Tabs/CurrentTab"), 12);
    // Written to disk now, so that the next form finds the value in the file.
    settings.sync();
    CFormServerSettings other;
    other.show();
    QTest::qWait(50);
    // 1 is the tab the form starts on when no stored one is applied.
    QCOMPARE(control<QTabWidget>(other, "tabWidget")->currentIndex(), 1);
    other.reject();
}

void tst_FormServerSettings::entryPointOpensOnTheConnection()
{
    QString title;
    QString chosen;
    // The entry point blocks in the dialog's event loop, where this zero timer fires. It notes
    // what the dialog shows and rejects it, which also gives the Rejected result checked below.
    QTimer::singleShot(0, [&]() {
        auto *form = qobject_cast<CFormServerSettings *>(QApplication::activeModalWidget());
        if (!form)
            return;
        title = form->windowTitle();
        // The guid passed to the entry point decides which connection is selected when the dialog
        // opens.
        chosen = form->currentConnectionGuid().toString();
        form->reject();
    });
    QCOMPARE(execServerSettings(nullptr, m_connection->guid()), int(QDialog::Rejected));
    QCOMPARE(title, QStringLiteral("Settings"));
    QCOMPARE(chosen, m_connection->guid().toString());
}

// The test's service listens on ports of its own (OXT_CLIENTS_PORT,
// OXT_KVT80_PORT) while its settings keep 1335 and 1338.
void tst_FormServerSettings::portsSayWhatTheServiceUses()
{
    // The test has a point just while the two ports differ; with equal ones the label could show
    // either.
    QVERIFY(m_service->clientsPort() != 1335);
    CFormServerSettings form;
    form.show();
    QCOMPARE(control<QSpinBox>(form, "spinBoxClientsPort")->value(), 1335);
    QLabel *inUse = control<QLabel>(form, "labelClientsPortInUse");
    QVERIFY(inUse);
    // The spin box keeps the configured port, and this label beside it shows the one the service
    // really listens on.
    QCOMPARE(inUse->text(), QStringLiteral("in use: %1").arg(m_service->clientsPort()));
    QLabel *note = control<QLabel>(form, "labelKVT80PortNote");
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("A port given to the service at its start is used instead of this one "
                                          "until the service restarts without it."));
    // Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), pictures of both pages.
    if (qEnvironmentVariableIsSet("OXT_SCREENSHOT_DIR")) {
        QVERIFY(QTest::qWaitForWindowExposed(&form, OXTTest::kHangMs));
        auto *tabs = control<QTabWidget>(form, "tabWidget");
        for (const char *tab : {"tabClients", "tabKVT80"}) {
            tabs->setCurrentWidget(control<QWidget>(form, tab));
            OXTTest::keepPicture(&form, QStringLiteral("serversettings-") + QLatin1String(tab));
        }
    }
    form.reject();
}

// A value typed below its minimum is kept on screen and refused on OK with
// the range it takes; nothing is sent.
void tst_FormServerSettings::valueBelowItsMinimumIsRefused()
{
    CFormServerSettings form;
    form.show();
    // Typing goes to the application's focus widget, which is null until the window is active, so
    // being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&form, OXTTest::kHangMs));
    auto *tabs = control<QTabWidget>(form, "tabWidget");
    tabs->setCurrentWidget(control<QWidget>(form, "tabClients"));
    QSpinBox *timeout = control<QSpinBox>(form, "spinBoxClientsTryStartTimeout");
    timeout->setFocus();
    timeout->selectAll();
    // The old number is selected, so this key replaces it: the field holds 3, below its minimum of
    // 5.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    // Leaves the page, so that the check below can show that OK brings the operator back to the
    // faulty field.
    tabs->setCurrentIndex(0);
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    {
        CBoxAnswer answer;
        click(form, "pushButtonOK");
        QCOMPARE(answer.title(), QStringLiteral("Warning"));
        QCOMPARE(answer.text(), QStringLiteral("Enter a value from 5 to 3600."));
    }
    QVERIFY(form.isVisible());
    QCOMPARE(tabs->currentWidget(), control<QWidget>(form, "tabClients"));
    // A spin box normally corrects an unfinished value when it loses focus. Here the 3 has to
    // survive both the tab change and the refusal.
    QCOMPARE(timeout->text(), QStringLiteral("3"));
    QCOMPARE(form.focusWidget(), static_cast<QWidget *>(timeout));
    QVERIFY(!changed.wait(500));
    form.reject();
}

// A key that would take the number past the field's maximum is dropped by
// the field, and a tool tip beside it says the range: "1440" typed into the
// long autosave shows "144" and the word that 596 h is the most.
void tst_FormServerSettings::keyPastTheMaximumSaysTheRange_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("controlName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("word");
    // 1, 14 and 144 fit under 596; the last key would make 1440, so it is dropped.
    QTest::newRow("1440 h of long autosave") << false << "spinBoxConfigAutosaveTimeoutLong" << "1440" << "144"
                                             << "Enter a value from 1 to 596.";
    // 59 fits, 597 is one past the maximum, so the 7 is dropped.
    QTest::newRow("597 h of long autosave") << false << "spinBoxConfigAutosaveTimeoutLong" << "597" << "59"
                                            << "Enter a value from 1 to 596.";
    // Here the maximum is 1440 itself: it is accepted, and the fifth key, which would make 14401,
    // is dropped.
    QTest::newRow("14401 min of autosave") << false << "spinBoxConfigAutosaveTimeout" << "14401" << "1440"
                                           << "Enter a value from 1 to 1440.";
    // The maximum itself is taken in full and brings no tool tip.
    QTest::newRow("596 h fits") << false << "spinBoxConfigAutosaveTimeoutLong" << "596" << "596" << "";
    QTest::newRow("1440 h in Russian") << true << "spinBoxConfigAutosaveTimeoutLong" << "1440" << "144"
                                       << "Введите значение от 1 до 596.";
}

void tst_FormServerSettings::keyPastTheMaximumSaysTheRange()
{
    QFETCH(bool, russian);
    QFETCH(QString, controlName);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, word);
    // Made before the form, so that the form's texts come out in the row's language, and destroyed
    // after it.
    const OXTTest::CProgramLanguage language(russian);
    QVERIFY(language.loaded());
    CFormServerSettings form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, OXTTest::kHangMs));
    // The tool tip belongs to the whole application, so one left by the row before could be taken
    // for this row's.
    QToolTip::hideText();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), kWaitMs);
    auto *box = form.findChild<QSpinBox *>(controlName);
    QVERIFY(box);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), shown);
    // A hidden tool tip counts as an empty word, which lets one comparison cover the rows with a
    // message and the row without.
    QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), word);
    // Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the field and its word as the operator sees them.
    const QString folder = qEnvironmentVariable("OXT_SCREENSHOT_DIR");
    // The comma expression waits 300 ms and then yields true, so the pause happens just when a
    // picture is wanted. The whole screen is grabbed because the tool tip is a window of its own,
    // outside the form.
    if (!folder.isEmpty() && !word.isEmpty() && (QTest::qWait(300), true))
        form.screen()->grabWindow(0).save(QDir(folder).filePath(QStringLiteral("serversettings-word-")
                                                                 + QLatin1String(russian ? "ru" : "en") + QStringLiteral(".png")));
    form.reject();
}

void tst_FormServerSettings::everyLabelShowsWhole_data()
{
    OXTTest::addLanguageRows();
}

// On every page each label has the room its text needs in the label's own
// font: a line as long as the text, or, wrapped, as many lines as it takes.
void tst_FormServerSettings::everyLabelShowsWhole()
{
    QFETCH(bool, russian);
    const OXTTest::CProgramLanguage language(russian);
    QVERIFY(language.loaded());
    CFormServerSettings form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, OXTTest::kHangMs));
    auto *tabs = control<QTabWidget>(form, "tabWidget");
    // Labels that do not fit are collected over all pages, so one failing run names every one of
    // them.
    QStringList cut;
    for (int index = 0; index < tabs->count(); ++index) {
        // The page is made current and its events processed before measuring, because a page not
        // yet shown may not have its final layout.
        tabs->setCurrentIndex(index);
        QCoreApplication::processEvents();
        for (QLabel *label : tabs->widget(index)->findChildren<QLabel *>()) {
            // A hidden or empty label takes no room on the page and is left out.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QFontMetrics metrics = label->fontMetrics();
            const QRect room = label->contentsRect();
            // Wrapped text is measured at the label's real width with height to spare, so missing
            // room shows as extra height, or as extra width when a single word is too long. Other
            // text is measured as one line with no limit.
            const QRect needed = label->wordWrap()
                ? metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text())
                : metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextSingleLine, label->text());
            // A text 120 pixels wide in a label with room for 100 is listed with its page as
            // "(120x16 in 100x16)".
            if (needed.width() > room.width() || needed.height() > room.height())
                cut.append(tabs->tabText(index) + QStringLiteral(": ") + label->text()
                           + QStringLiteral(" (%1x%2 in %3x%4)").arg(needed.width()).arg(needed.height())
                                 .arg(room.width()).arg(room.height()));
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    // Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the KVT-80 page in this language.
    if (qEnvironmentVariableIsSet("OXT_SCREENSHOT_DIR")) {
        tabs->setCurrentWidget(control<QWidget>(form, "tabKVT80"));
        OXTTest::keepPicture(&form, QStringLiteral("serversettings-kvt80-") + QLatin1String(russian ? "ru" : "en"));
    }
    form.reject();
}

// The test class is declared in this .cpp, so the moc output is included below; without it the
// code behind Q_OBJECT would not link.
QTEST_MAIN(tst_FormServerSettings)
#include "tst_formserversettings.moc"
