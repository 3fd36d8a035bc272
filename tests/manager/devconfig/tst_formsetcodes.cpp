// The set codes dialog over a real logged-in connection to the real service,
// through a relay that records what the manager sends: the editors of model 7
// and model 14 devices, the combos filled from the service's directories,
// typing and choosing, the directory changes it follows, and the devices
// tab's command, whose codes reach a simulated model 14 the service polls.

#include "eventwait.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <functional>

#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "devconfig/formsetcodes.h"
#include "devices/deviceactionsfunctions.h"
#include "frametap.h"
#include "modalsteps.h"
#include "model/connectioninfo.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/kernelinfo.h"
#include "model/objectcreation.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"
#include "widgets/treecombobox.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTTest::child;

namespace {

// The three waits share one bound but keep separate names. It is an upper limit for a hung run,
// since each wait ends as soon as its condition holds.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;
constexpr int kPollMs = OXTTest::kHangMs;

// A model 14 behind a TCP listener that the service polls.
struct SInstrument
{
    SInstrument()
        : model(&instrument)
        , link(&instrument)
    {
        // The address has to equal the net address 5 that
        // commandSendsOnlyChangedCodesToTheInstrument() gives the polled device.
        instrument.setAddress(5);
        OXTSim::SSimSerialNumber serial;
        OXTSim::SSimSerialNumber::fromHex(QStringLiteral("123400560007000e"), serial);
        instrument.setSerialNumber(serial);
        OXTSim::SSimChannel channel;
        channel.text = QStringLiteral("Weight, t");
        channel.code = 1;
        // The number 10 sits above the low four bits, which hold 0x8: 160 + 8 = 168.
        channel.valueWord = (10u << 4) | 0x8;
        model.channels = {channel};
        // These are the codes of entries that initTestCase() adds: Crew 12, Drilling, North, Pad 4
        // and Well 9. Brigade and work are numbers here, the other three are byte strings.
        model.codes.brigade = 12;
        model.codes.work = 5;
        model.codes.field = "3";
        model.codes.cluster = "4";
        model.codes.well = "9";
    }

    // Declared first because model and link get its address in the constructor; members are built
    // in this order and destroyed in reverse, so the instrument outlives both.
    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel14 model;
    OXTSim::CSimTcpListenLink link;
};

QStringList comboTexts(const QComboBox *combo)
{
    // The order of the items is kept and the blank entry is included, so comparisons with the
    // result check positions as well as contents.
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Types into the editor as the operator does: all of its text replaced.
void typeInto(QWidget *editor, const QString &text)
{
    editor->setFocus();
    // Selecting and deleting first keeps old characters from mixing with the new ones. The keys
    // then arrive one by one, so typing "30" takes the editor through "3" before the final value.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

// Chooses the entry with that text as the operator does.
void choose(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    // A failed check returns from this helper only. The calling test is marked as failed but runs
    // on with the old choice.
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

} // namespace

// QtTest runs the slots in the order of their declaration, and they share one service, one
// connection and the objects that initTestCase() adds. A test that changes these objects changes
// them for the tests after it, and look() needs the device that the command test creates.
class tst_FormSetCodes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // QtTest calls this after each test function and each data row, so no child still waiting
    // there carries over into the next one.
    void cleanup() { qDeleteAll(OXTTest::pendingSteps()->children()); }

    void editorsFollowTheDeviceType_data();
    void editorsFollowTheDeviceType();
    void storedCodesPickTheirEntries();
    void typingAndChoosing();
    void modelFourteenGeoCodes();
    void followsTheServerAndClosesWithTheDevice();
    void commandSendsOnlyChangedCodesToTheInstrument();
    void look();

private:
    // Sends and waits for the holder's signal that the service broadcast it.
    template <typename Signal>
    QList<QVariant> sendAndWait(COXTMessage *message, Signal signal);
    QUuid addDevice(int type, const QString &name, const std::function<void(COXTDevice *)> &shape);
    QUuid addBrigade(const QString &name, const QString &code, const QUuid &subdivision);
    QString storedCode(const QUuid &device, EKVT80CodeType type) const;

    // A member, so the folder that APPDATA points to lasts until after cleanupTestCase();
    // QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_appData;
    CServiceProcess *m_service = nullptr;
    CFrameTap *m_tap = nullptr;
    CClientConnection *m_connection = nullptr;
    // Stays null until the command test creates it; deleting it in cleanupTestCase() is fine
    // either way.
    SInstrument *m_instrument = nullptr;
    // The subdivision the service already has, and parent of m_child. The devices and most of the
    // directory entries are put here.
    QUuid m_top;
    QUuid m_child;
    QUuid m_model7;
    QUuid m_model14;
    // Null until the command test adds the device.
    QUuid m_polled;
};

template <typename Signal>
QList<QVariant> tst_FormSetCodes::sendAndWait(COXTMessage *message, Signal signal)
{
    // The spy must exist before the message goes out, or a quick answer could be missed. It takes
    // the first signal of that kind whatever object it names, so one change at a time should be
    // under way.
    QSignalSpy spy(CClientConnectionHolder::instance(), signal);
    m_connection->sendMessage(message);
    // The message belongs to this function from the call on, so callers pass a fresh one and must
    // not use it afterwards.
    delete message;
    if (!OXTTest::waitFor([&spy] { return !spy.isEmpty(); }, kWaitMs))
        return {};
    return spy.first();
}

QUuid tst_FormSetCodes::addBrigade(const QString &name, const QString &code, const QUuid &subdivision)
{
    const SUnregisteredCreationScope unregistered;
    auto *brigade = new COXTBrigade;
    brigade->setName(name);
    brigade->setCode(code);
    // Copied out before the object is handed to the message, which sendAndWait() deletes.
    const QUuid guid = brigade->objectGuid();
    // A timeout becomes a null guid, so callers need to check only isNull().
    return sendAndWait(createAddBrigadeMessage(brigade, subdivision),
                       &CClientConnectionHolder::signalConnectionAddedBrigade)
                   .isEmpty()
               ? QUuid()
               : guid;
}

QUuid tst_FormSetCodes::addDevice(int type, const QString &name, const std::function<void(COXTDevice *)> &shape)
{
    const SUnregisteredCreationScope unregistered;
    auto *device = new COXTDevice;
    device->setDeviceType(type);
    device->setSubDivisionGuid(m_top);
    device->setDeviceName(name);
    device->afterDeserialize();
    // The callback runs last, on a device that already has its type, because the callbacks use
    // deviceState() and interviewInfo() without checking for null. An empty callback leaves the
    // device as it is.
    if (shape)
        shape(device);
    const QUuid guid = device->objectGuid();
    return sendAndWait(createAddDeviceMessage(device), &CClientConnectionHolder::signalConnectionAddedDevice).isEmpty()
               ? QUuid()
               : guid;
}

QString tst_FormSetCodes::storedCode(const QUuid &deviceGuid, EKVT80CodeType type) const
{
    // The read lock is held until the function returns, which covers each use of the device and
    // its state below.
    CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
    COXTDevice *device = mirror.storage() ? mirror.storage()->system()->device(deviceGuid) : nullptr;
    auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    // A missing device or state gets a text of its own, because an empty string is a valid code: a
    // model 14 without a field has one.
    if (!state)
        return QStringLiteral("<none>");
    switch (type) {
    case KVT80CodeBrigade: return state->brigadeCode();
    case KVT80CodeWork: return state->workCode();
    case KVT80CodeField: return state->fieldCode();
    case KVT80CodeCluster: return state->clusterCode();
    case KVT80CodeWell: return state->wellCode();
    }
    return QString();
}

void tst_FormSetCodes::initTestCase()
{
    // The environment is changed before the service process is created and the connection is made,
    // so whatever reads it later finds the temporary folder and no session bus address.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    // The tap can be built only after the service has started, as it needs the service's port. The
    // connection below gets the tap's port, so the manager's messages pass through the tap on
    // their way to the service.
    m_tap = new CFrameTap(m_service->clientsPort());
    m_connection = new CClientConnection;
    m_connection->setName(QStringLiteral("Field server"));
    m_connection->setHost(QStringLiteral("127.0.0.1"));
    m_connection->setPort(m_tap->port());
    m_connection->setLogin(CServiceProcess::adminLogin());
    m_connection->setPassword(CServiceProcess::adminPassword());
    m_connection->setConnectionTimeout(2000);
    // The holder has to know the connection: sendAndWait() listens to the holder's signals, and
    // the dialog is given only the connection's guid. The test never deletes the connection itself
    // but destroys the holder at the end.
    CClientConnectionHolder::instance()->addConnection(m_connection);
    m_connection->connectToServer();
    QVERIFY(OXTTest::waitFor([this] { return m_connection->state() == CClientConnection::Connected; }, kConnectMs));
    {
        // The block releases the read lock before the first change is sent. firstKey() needs a
        // non-empty map, so a fresh service must already hold a subdivision.
        CMirrorLocker mirror(m_connection->interactionGuid(), CMirrorLocker::EMode::Read);
        m_top = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }

    // The directories: a child subdivision, brigades and works on both
    // levels, codes only one model takes, and a field with a cluster and a well.
    {
        const SUnregisteredCreationScope unregistered;
        // Within this block the local name hides the imported child() helper.
        auto *child = new COXTSubdivision;
        child->setName(QStringLiteral("Second crew"));
        m_child = child->objectGuid();
        QVERIFY(!sendAndWait(createAddSubdivisionMessage(child, m_top),
                             &CClientConnectionHolder::signalConnectionAddedSubdivision)
                     .isEmpty());
    }
    QVERIFY(!addBrigade(QStringLiteral("Crew 12"), QStringLiteral("12"), m_top).isNull());
    // 123456 is above the model 7 maximum of 9999 but below the 99999999 of a model 14, so only
    // the latter offers this crew. The code "ab" below is no number and is offered by neither, as
    // both edit the brigade in a spin box.
    QVERIFY(!addBrigade(QStringLiteral("Long crew"), QStringLiteral("123456"), m_top).isNull());
    QVERIFY(!addBrigade(QStringLiteral("Lettered crew"), QStringLiteral("ab"), m_top).isNull());
    QVERIFY(!addBrigade(QStringLiteral("Child crew"), QStringLiteral("30"), m_child).isNull());
    // One work on each level lets typingAndChoosing() see the list of works change with the
    // subdivision of the chosen brigade.
    for (const auto &work : {std::make_tuple("Drilling", "5", m_top), std::make_tuple("Child work", "7", m_child)}) {
        const SUnregisteredCreationScope unregistered;
        auto *entry = new COXTWork;
        entry->setName(QLatin1String(std::get<0>(work)));
        entry->setCode(QLatin1String(std::get<1>(work)));
        QVERIFY(!sendAndWait(createAddWorkMessage(entry, std::get<2>(work)),
                             &CClientConnectionHolder::signalConnectionAddedWork)
                     .isEmpty());
    }
    QUuid field;
    QUuid cluster;
    {
        const SUnregisteredCreationScope unregistered;
        auto *north = new COXTField;
        north->setName(QStringLiteral("North"));
        north->setCode(QStringLiteral("3"));
        // The field's guid is needed to add the cluster and the cluster's guid to add the well, so
        // the three have to be added in this order.
        field = north->objectGuid();
        QVERIFY(!sendAndWait(createAddFieldMessage(north), &CClientConnectionHolder::signalConnectionAddedField)
                     .isEmpty());
        auto *tooLong = new COXTField;
        tooLong->setName(QStringLiteral("Nine letters"));
        // Nine characters, one more than the eight a model 14 editor takes, and not a number for a
        // model 7: no list may show it.
        tooLong->setCode(QStringLiteral("ABCDEFGHI"));
        QVERIFY(!sendAndWait(createAddFieldMessage(tooLong), &CClientConnectionHolder::signalConnectionAddedField)
                     .isEmpty());
        auto *south = new COXTField;
        south->setName(QStringLiteral("South"));
        // The letter keeps this field out of the model 7 list, while a model 14 takes it.
        south->setCode(QStringLiteral("S1"));
        QVERIFY(!sendAndWait(createAddFieldMessage(south), &CClientConnectionHolder::signalConnectionAddedField)
                     .isEmpty());
        auto *pad = new COXTCluster;
        pad->setName(QStringLiteral("Pad 4"));
        pad->setCode(QStringLiteral("4"));
        cluster = pad->objectGuid();
        QVERIFY(!sendAndWait(createAddClusterMessage(pad, field), &CClientConnectionHolder::signalConnectionAddedCluster)
                     .isEmpty());
        auto *well = new COXTWell;
        well->setName(QStringLiteral("Well 9"));
        well->setCode(QStringLiteral("9"));
        QVERIFY(!sendAndWait(createAddWellMessage(well, cluster, 1), &CClientConnectionHolder::signalConnectionAddedWell)
                     .isEmpty());
    }

    // A model 7 with codes of the directories, a model 14 without any.
    m_model7 = addDevice(DeviceTypeKvt80Model7, QStringLiteral("Rig 7"), [](COXTDevice *device) {
        auto *state = objectCast<COXTKVT80DeviceState>(device->deviceState());
        state->setBrigadeCode(QStringLiteral("12"));
        state->setWorkCode(QStringLiteral("5"));
        state->setFieldCode(QStringLiteral("3"));
        state->setClusterCode(QStringLiteral("4"));
        state->setWellCode(QStringLiteral("9"));
    });
    QVERIFY(!m_model7.isNull());
    // Reads the code back from the mirror, which shows that the codes set by the callback came
    // through with the added device.
    QCOMPARE(storedCode(m_model7, KVT80CodeWell), QStringLiteral("9"));
    m_model14 = addDevice(DeviceTypeKvt80Model14, QStringLiteral("Rig 14"), {});
    QVERIFY(!m_model14.isNull());
}

void tst_FormSetCodes::cleanupTestCase()
{
    // Taken down from the ends inwards: the instrument the service polls, then the holder with its
    // connection, then the tap between them, and the service last.
    delete m_instrument;
    CClientConnectionHolder::destroyInstance();
    delete m_tap;
    if (m_service)
        m_service->stop();
    delete m_service;
}

void tst_FormSetCodes::editorsFollowTheDeviceType_data()
{
    QTest::addColumn<bool>("model7");
    QTest::addColumn<int>("brigadeMaximum");
    QTest::addColumn<int>("workMaximum");
    QTest::addColumn<QStringList>("brigades");
    QTest::addColumn<QStringList>("fields");
    // The names are in alphabetical order behind the blank entry and "-", not in order of
    // creation: "Child crew" was added after "Crew 12". The long and lettered crews, "South" and
    // the nine letters do not fit this model.
    QTest::newRow("model 7") << true << 9999 << 9999 << QStringList{"", "Child crew", "Crew 12"}
                             << QStringList{"", "-", "North"};
    // "Long crew" and "South" join the list, as 123456 is within the maximum and "S1" within eight
    // characters.
    QTest::newRow("model 14") << false << 99999999 << 99999 << QStringList{"", "Child crew", "Crew 12", "Long crew"}
                              << QStringList{"", "-", "North", "South"};
}

void tst_FormSetCodes::editorsFollowTheDeviceType()
{
    QFETCH(bool, model7);
    QFETCH(int, brigadeMaximum);
    QFETCH(int, workMaximum);
    QFETCH(QStringList, brigades);
    QFETCH(QStringList, fields);
    CFormSetCodes dialog(m_connection->guid(), model7 ? m_model7 : m_model14);
    // isVisible() is true only for children of a shown window, so the checks below need this call.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set codes"));
    QCOMPARE(dialog.formName(), QStringLiteral("FormSetCodes"));
    auto *brigade = child<QSpinBox>(&dialog, "spinBoxBrigade");
    QCOMPARE(brigade->maximum(), brigadeMaximum);
    QCOMPARE(child<QSpinBox>(&dialog, "spinBoxWork")->maximum(), workMaximum);
    // Brigade and work use spin boxes for both models; field, cluster and well switch between a
    // spin box and a line edit.
    for (const char *name : {"spinBoxField", "spinBoxCluster", "spinBoxWell"})
        QCOMPARE(child<QSpinBox>(&dialog, name)->isVisible(), model7);
    for (const char *name : {"lineEditField", "lineEditCluster", "lineEditWell"}) {
        QCOMPARE(child<QLineEdit>(&dialog, name)->isVisible(), !model7);
        // 32767 is the default of QLineEdit, so the hidden editors of a model 7 are expected to
        // keep it.
        QCOMPARE(child<QLineEdit>(&dialog, name)->maxLength(), model7 ? 32767 : 8);
    }
    QCOMPARE(brigade->width(), 100);
    // Codes that do not fit the instrument are not offered.
    QCOMPARE(comboTexts(child<QComboBox>(&dialog, "comboBoxBrigade")), brigades);
    QCOMPARE(comboTexts(child<QComboBox>(&dialog, "comboBoxField")), fields);
    auto *subdivisions = child<CTreeComboBox>(&dialog, "comboBoxSubdivision");
    QCOMPARE(subdivisions->currentText(), QStringLiteral("R-7092"));
    // The first top-level row has one child, the "Second crew" added in initTestCase().
    QCOMPARE(subdivisions->model()->rowCount(subdivisions->model()->index(0, 0)), 1);
}

void tst_FormSetCodes::storedCodesPickTheirEntries()
{
    CFormSetCodes dialog(m_connection->guid(), m_model7);
    dialog.show();
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxBrigade")->currentText(), QStringLiteral("Crew 12"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxWork")->currentText(), QStringLiteral("Drilling"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxField")->currentText(), QStringLiteral("North"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxCluster")->currentText(), QStringLiteral("Pad 4"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxWell")->currentText(), QStringLiteral("Well 9"));
    // The getters return text for all five codes, though a model 7 edits them as numbers.
    QCOMPARE((QStringList{dialog.getBrigadeCode(), dialog.getWorkCode(), dialog.getFieldCode(),
                          dialog.getClusterCode(), dialog.getWellCode()}),
             (QStringList{"12", "5", "3", "4", "9"}));
    // A type for which the dialog has no code gives an empty string and not the value of some
    // editor.
    QCOMPARE(dialog.getCode(EKVT80CodeType(7)), QString());
}

void tst_FormSetCodes::typingAndChoosing()
{
    CFormSetCodes dialog(m_connection->guid(), m_model7);
    dialog.show();
    auto *brigade = child<QSpinBox>(&dialog, "spinBoxBrigade");
    auto *brigades = child<QComboBox>(&dialog, "comboBoxBrigade");
    auto *works = child<QComboBox>(&dialog, "comboBoxWork");
    // A brigade of the child subdivision: its works are offered.
    typeInto(brigade, QStringLiteral("30"));
    QCOMPARE(brigades->currentText(), QStringLiteral("Child crew"));
    QCOMPARE(comboTexts(works), (QStringList{"", "Child work"}));
    // The device's work code is 5, but the only work offered now has the code 7, so the blank
    // entry is shown.
    QCOMPARE(works->currentIndex(), 0);
    // A code nobody has: the blank entry; choosing the blank entry while the
    // code belongs to an entry brings the entry back.
    typeInto(brigade, QStringLiteral("77"));
    QCOMPARE(brigades->currentIndex(), 0);
    choose(brigades, QStringLiteral("Crew 12"));
    QCOMPARE(brigade->value(), 12);
    // Choosing works in the other direction, from the entry to the code, and the works follow
    // again: those of the child subdivision are gone.
    QCOMPARE(comboTexts(works), (QStringList{"", "Drilling"}));
    brigades->setCurrentIndex(0);
    QCOMPARE(brigades->currentText(), QStringLiteral("Crew 12"));

    // "-" for the field writes the first code meaning "no field" and offers
    // the clusters outside any field.
    auto *fields = child<QComboBox>(&dialog, "comboBoxField");
    choose(fields, QStringLiteral("-"));
    QCOMPARE(child<QSpinBox>(&dialog, "spinBoxField")->value(), 0);
    // "Pad 4" belongs to "North", so it is not among the clusters without a field.
    QCOMPARE(comboTexts(child<QComboBox>(&dialog, "comboBoxCluster")), (QStringList{"", "-"}));
    choose(fields, QStringLiteral("North"));
    QCOMPARE(dialog.getFieldCode(), QStringLiteral("3"));
    QCOMPARE(comboTexts(child<QComboBox>(&dialog, "comboBoxCluster")), (QStringList{"", "-", "Pad 4"}));
    // Nobody touched the cluster in the meantime. "Pad 4" comes back as the entry for code 4 once
    // its field is chosen again, and its well is offered with it.
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxCluster")->currentText(), QStringLiteral("Pad 4"));
    QCOMPARE(comboTexts(child<QComboBox>(&dialog, "comboBoxWell")), (QStringList{"", "-", "Well 9"}));

    // The subdivision narrows the brigades to its branch.
    auto *subdivisions = child<CTreeComboBox>(&dialog, "comboBoxSubdivision");
    // The inner index is the top subdivision, the outer one its first child, "Second crew".
    subdivisions->setCurrentModelIndex(subdivisions->model()->index(0, 0, subdivisions->model()->index(0, 0)));
    QCOMPARE(comboTexts(brigades), (QStringList{"", "Child crew"}));
    // Narrowing the list leaves the code alone: 12 stays in the editor, but its crew is no longer
    // offered, so the blank entry is shown.
    QCOMPARE(brigades->currentIndex(), 0);
    QCOMPARE(brigade->value(), 12);
}

void tst_FormSetCodes::modelFourteenGeoCodes()
{
    CFormSetCodes dialog(m_connection->guid(), m_model14);
    dialog.show();
    auto *field = child<QLineEdit>(&dialog, "lineEditField");
    auto *fields = child<QComboBox>(&dialog, "comboBoxField");
    // The empty code means "no field" for a model 14.
    QCOMPARE(field->text(), QString());
    QCOMPARE(fields->currentText(), QStringLiteral("-"));
    typeInto(field, QStringLiteral("S1"));
    QCOMPARE(fields->currentText(), QStringLiteral("South"));
    // Spaces around a code are dropped both in the code returned and in the search for its entry.
    typeInto(field, QStringLiteral("  3 "));
    QCOMPARE(dialog.getFieldCode(), QStringLiteral("3"));
    QCOMPARE(fields->currentText(), QStringLiteral("North"));
    // The cluster is found because the field is "North" at this point; picking it in turn fills
    // the wells.
    typeInto(child<QLineEdit>(&dialog, "lineEditCluster"), QStringLiteral("4"));
    QCOMPARE(child<QComboBox>(&dialog, "comboBoxCluster")->currentText(), QStringLiteral("Pad 4"));
    QCOMPARE(comboTexts(child<QComboBox>(&dialog, "comboBoxWell")), (QStringList{"", "-", "Well 9"}));
    // The editor stops at eight characters, so the 9 is lost. No field has the code 12345678,
    // which gives the blank entry and not "-", as that one stands for the empty code.
    typeInto(field, QStringLiteral("123456789"));
    QCOMPARE(dialog.getFieldCode(), QStringLiteral("12345678"));
    QCOMPARE(fields->currentIndex(), 0);
}

void tst_FormSetCodes::followsTheServerAndClosesWithTheDevice()
{
    // The test deletes its device, so it gets one of its own and leaves the shared ones to the
    // other tests.
    const QUuid doomed = addDevice(DeviceTypeKvt80Model7, QStringLiteral("Rig 8"), {});
    QVERIFY(!doomed.isNull());
    CFormSetCodes dialog(m_connection->guid(), doomed);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    auto *brigade = child<QSpinBox>(&dialog, "spinBoxBrigade");
    auto *brigades = child<QComboBox>(&dialog, "comboBoxBrigade");
    typeInto(brigade, QStringLiteral("31"));
    QCOMPARE(brigades->currentIndex(), 0);
    // A brigade with the typed code appears and is chosen; the code stays.
    const QUuid added = addBrigade(QStringLiteral("New crew"), QStringLiteral("31"), m_top);
    QVERIFY(!added.isNull());
    // The holder's signal has already come, but the dialog may refill its list a little later, so
    // the check is repeated until it holds.
    OXT_TRY_COMPARE_WITH_TIMEOUT(brigades->currentText(), QStringLiteral("New crew"), kWaitMs);
    QCOMPARE(brigade->value(), 31);
    QVERIFY(!sendAndWait(createRemoveBrigadeMessage(added, m_top), &CClientConnectionHolder::signalConnectionRemovedBrigade)
                 .isEmpty());
    OXT_TRY_COMPARE_WITH_TIMEOUT(brigades->findText(QStringLiteral("New crew")), -1, kWaitMs);
    QCOMPARE(brigade->value(), 31);
    // Another subdivision's name changes nothing; the device's own does.
    QVERIFY(!sendAndWait(createDeleteDeviceMessage({doomed}), &CClientConnectionHolder::signalConnectionDeletedDevice)
                 .isEmpty());
    OXT_TRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    // Closing by deletion counts as a refusal, so it gives the same result as cancelling.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
}

void tst_FormSetCodes::commandSendsOnlyChangedCodesToTheInstrument()
{
    m_instrument = new SInstrument;
    // Port 0 lets the system pick a free one, which is read back below and given to the device.
    QVERIFY(m_instrument->link.listen(QHostAddress::LocalHost, 0));
    const quint16 port = m_instrument->link.port();
    m_polled = addDevice(DeviceTypeKvt80Model14, QStringLiteral("Polled"), [port](COXTDevice *device) {
        auto *tcp = new COXTTcpConnectionInfo;
        tcp->setHostAddress(QStringLiteral("127.0.0.1"));
        tcp->setPort(port);
        tcp->setConnectionTimeout(1000);
        device->setConnectionInfo(tcp);
        auto *kernel = new COXTKVT80Model14KernelInfo;
        kernel->setNetAddress(5);
        kernel->setTimeout(1000);
        kernel->setSendAttempt(2);
        device->setKernelInfo(kernel);
        device->interviewInfo()->setTimeout(300);
        device->interviewInfo()->setActive(true);
    });
    QVERIFY(!m_polled.isNull());
    // No code was set on this device, so the 9 must have come from the simulated instrument. The
    // wait proves that polling works before the dialog is opened on these codes.
    OXT_TRY_COMPARE_WITH_TIMEOUT(storedCode(m_polled, KVT80CodeWell), QStringLiteral("9"), kPollMs);
    // Drops what was recorded so far, so the counts below cover only what setCodes() sends.
    m_tap->clear();

    // Accepted as it came: nothing goes.
    OXTTest::whenShown<CFormSetCodes>([](CFormSetCodes *dialog) {
        QCOMPARE(dialog->getBrigadeCode(), QStringLiteral("12"));
        QTest::mouseClick(child<QPushButton>(dialog, "pushButtonOK"), Qt::LeftButton);
    });
    CDeviceActionsFunctions::instance()->setCodes(m_connection->guid(), m_polled, nullptr);
    // Cancelled after an edit: nothing goes either.
    OXTTest::whenShown<CFormSetCodes>([](CFormSetCodes *dialog) {
        typeInto(child<QLineEdit>(dialog, "lineEditWell"), QStringLiteral("W7"));
        QTest::mouseClick(child<QPushButton>(dialog, "pushButtonCancel"), Qt::LeftButton);
    });
    CDeviceActionsFunctions::instance()->setCodes(m_connection->guid(), m_polled, nullptr);
    // That nothing was sent can be seen only after giving it time to go out. One check covers both
    // commands above.
    QTest::qWait(300);
    QCOMPARE(m_tap->sentOfType(12).size(), 0);

    // Only the well changed: all five codes go, and reach the instrument.
    OXTTest::whenShown<CFormSetCodes>([](CFormSetCodes *dialog) {
        typeInto(child<QLineEdit>(dialog, "lineEditWell"), QStringLiteral("W7"));
        QTest::mouseClick(child<QPushButton>(dialog, "pushButtonOK"), Qt::LeftButton);
    });
    CDeviceActionsFunctions::instance()->setCodes(m_connection->guid(), m_polled, nullptr);
    QVERIFY(OXTTest::waitFor([this] { return !m_tap->sentOfType(12).isEmpty(); }, kWaitMs));
    const COXTMessage *sent = m_tap->sentOfType(12).first();
    QCOMPARE(sent->operation(), 17);
    // The device's guid comes first, then brigade, work, field, cluster and well. The four
    // unchanged codes are sent as the instrument reported them.
    QCOMPARE(sent->parameterCount(), 6);
    QCOMPARE(sent->parameter<QUuid>(0), m_polled);
    QCOMPARE((QStringList{sent->parameter<QString>(1), sent->parameter<QString>(2), sent->parameter<QString>(3),
                          sent->parameter<QString>(4), sent->parameter<QString>(5)}),
             (QStringList{"12", "5", "3", "4", "W7"}));
    OXT_TRY_COMPARE_WITH_TIMEOUT(m_instrument->model.codes.well, QByteArray("W7"), kPollMs);
    // The brigade travelled as the text "12" and is still the number 12 in the instrument.
    QCOMPARE(m_instrument->model.codes.brigade, 12u);
    OXT_TRY_COMPARE_WITH_TIMEOUT(storedCode(m_polled, KVT80CodeWell), QStringLiteral("W7"), kPollMs);
}

// Not a check: with OXT_DEVCONFIG_LOOK_DIR set (under Xvfb), saves the
// dialog of both models as PNGs there, in Russian where the build left the
// manager's translation.
void tst_FormSetCodes::look()
{
    const QString folder = qEnvironmentVariable("OXT_DEVCONFIG_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_DEVCONFIG_LOOK_DIR not set");
    QTranslator translator;
    // If the file is missing, load() returns false and the pictures show the untranslated texts.
    // The translator has to be installed before the dialogs are built to be used for their texts.
    if (translator.load(QStringLiteral("oxtmanager_ru"),
                        OXTTest::builtTranslationsFolder()))
        QCoreApplication::installTranslator(&translator);
    // m_polled is filled by the command test, so this slot has to stay declared after it.
    for (const auto &device : {qMakePair(m_model7, QStringLiteral("model7")), qMakePair(m_polled, QStringLiteral("model14"))}) {
        CFormSetCodes dialog(m_connection->guid(), device.first);
        dialog.show();
        QTest::qWait(300);
        // Gives set-codes-model7.png and set-codes-model14.png. save() does not create folders, so
        // the folder must exist already.
        QVERIFY(dialog.grab().save(folder + QStringLiteral("/set-codes-") + device.second + QStringLiteral(".png")));
    }
    QCoreApplication::removeTranslator(&translator);
}

// With widgets in use the macro creates a QApplication, which the dialogs need. The moc file is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_FormSetCodes)
#include "tst_formsetcodes.moc"
