/*
 * Drives the device dialogs (channel settings, clock, deletion, properties) with simulated mouse
 * and keys while a real service process polls simulated instruments over local TCP. A test arms a
 * step for the next dialog, then calls the device action, which runs that dialog modally, and then
 * checks two ends: the simulator's own fields and command counts, and the client's mirror of the
 * service's data, read under a lock. The service, the connection and the simulated instruments are
 * shared by the test functions, and the instruments start on first use. Since edits made by one
 * test stay in the simulators, the tests depend on their order.
 */
#include "eventwait.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <memory>

#include "platform/translations.h"
#include "hangbound.h"
#include "builtfolders.h"
#include "adminconnection.h"
#include "clientconnection.h"
#include "connectionholder.h"
#include "devconfig/channelsettingswidgets.h"
#include "devconfig/formaddchangedevice.h"
#include "devconfig/formchannelssettings.h"
#include "devconfig/formdeletedevice.h"
#include "devconfig/formsettime.h"
#include "devices/deviceactionsfunctions.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "model/channel.h"
#include "model/channelsettings.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/kernelinfo.h"
#include "model/messagefactory.h"
#include "model/objectcreation.h"
#include "model/states.h"
#include "passwordprotector.h"
#include "serviceprocess.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel14.h"
#include "simmodel7.h"

using namespace OXTCore;
using namespace OXTGui;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;
using OXTTest::child;

namespace {

// The waits built on this and the next two constants are ceilings: they end as soon as the awaited
// condition holds, so a large value costs time only in a failing run. kQuietMs is different, as it
// is spent in full each time.
constexpr int kWaitMs = OXTTest::kHangMs;
// The service's first poll of a new instrument reads its identity, codes,
// clock and channel table before anything else.
constexpr int kFirstPollMs = OXTTest::kHangMs;
// A command reaches the instrument at the device's next poll.
constexpr int kCommandMs = OXTTest::kHangMs;
// How long a command that should not come is waited for.
constexpr int kQuietMs = 1500;
// The instrument's own bits below the steps of a model 14 word.
constexpr qint32 kLowBits = 0x5;

// Builds a model 14 threshold word: the step count sits above the lowest four bits, which hold
// kLowBits. The shift is done unsigned because left-shifting a negative signed value is not
// portable. For example word(150) is 150 * 16 + 5 = 2405, and word(-500) is -8000 + 5 = -7995.
qint32 word(int steps)
{
    return qint32(quint32(qint32(steps)) << 4) | kLowBits;
}

// The commands an instrument received, by command code.
struct SCommandLog
{
    // The lambda keeps a pointer to this log, so the log must stay at its address and must not be
    // copied or moved while the instrument can still emit. The instrument is also the context
    // object, which ends the connection when it is destroyed.
    explicit SCommandLog(OXTSim::CSimInstrument *instrument)
    {
        QObject::connect(instrument, &OXTSim::CSimInstrument::requestReceived, instrument,
                         [this](quint8 command, const QByteArray &) { ++counts[command]; });
    }
    // A code that was never received has no entry, so readers use value(), which gives 0 without
    // adding one.
    QHash<quint8, int> counts;
};

// A simulated model 14 behind a TCP listener: "Pressure, MPa" with two
// decimals and "Weight, t" with none.
struct SModel14
{
    // Model, link and log are all built on the instrument's address. The instrument is therefore
    // declared first, which makes it the first to be constructed and the last to be destroyed.
    SModel14()
        : model(&instrument), link(&instrument), log(&instrument)
    {
        // Must equal the address handed to addDevice() for this instrument in startInstruments().
        instrument.setAddress(5);
        OXTSim::SSimSerialNumber serial;
        OXTSim::SSimSerialNumber::fromHex(QStringLiteral("123400560007000e"), serial);
        instrument.setSerialNumber(serial);
        QVector<OXTSim::SSimChannel> channels(2);
        channels[0].text = QStringLiteral("Pressure, MPa");
        channels[0].point = 2;
        channels[1].text = QStringLiteral("Weight, t");
        for (int i = 0; i < 2; ++i) {
            channels[i].code = quint16(i + 1);
            // Both channels get thresholds in the editor's order, low alarm ≤ low limit < high
            // limit ≤ high alarm, so an edit that keeps the order is accepted. With two decimals
            // the first channel shows -5.00, 1.00, -10.00 and 2.00; the second, with none, shows
            // -500, 100, -1000 and 200.
            channels[i].limitLow = word(-500);
            channels[i].limitHigh = word(100);
            channels[i].alarmLow = word(-1000);
            channels[i].alarmHigh = word(200);
            channels[i].valueWord = (quint32(10) << 4) | 0x8;
        }
        model.channels = channels;
    }
    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel14 model;
    OXTSim::CSimTcpListenLink link;
    SCommandLog log;
};

// A simulated model 7 behind a TCP listener, with its two channels (the
// first stores a limit above its alarm) and a small archive ring.
struct SModel7
{
    SModel7()
        : model(&instrument), link(&instrument), log(&instrument)
    {
        // Must equal the address given to addDevice() for the model 7 in startInstruments().
        instrument.setAddress(6);
        OXTSim::SSimSerialNumber serial;
        OXTSim::SSimSerialNumber::fromHex(QStringLiteral("1234005600080007"), serial);
        instrument.setSerialNumber(serial);
        model.buildRing(1, 4, 512, 1, false, QDateTime(QDate(2018, 10, 17), QTime(6, 0)));
    }
    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel7 model;
    OXTSim::CSimTcpListenLink link;
    SCommandLog log;
};

// A simulated model 14 with the simulator's own channel table, whose
// thresholds are out of the editor's order: "Pressure, MPa" (point 2) holds
// the words -10, 1000, 0 and 900 (limits shown -0.01 and 0.62, alarms 0.00
// and 0.56), "Weight, t" (point 1) 0, 500, 0 and 450.
struct SPlainModel14
{
    SPlainModel14()
        : model(&instrument), link(&instrument), log(&instrument)
    {
        // Differs from the addresses of the other two simulators and must equal the one passed in
        // startPlainModel14(). The channel table is left as the simulator builds it, because its
        // unordered thresholds are what the test needs.
        instrument.setAddress(7);
        OXTSim::SSimSerialNumber serial;
        OXTSim::SSimSerialNumber::fromHex(QStringLiteral("123400570007000e"), serial);
        instrument.setSerialNumber(serial);
    }
    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel14 model;
    OXTSim::CSimTcpListenLink link;
    SCommandLog log;
};

// The four thresholds of a simulated model 14 channel in the editor's order.
QVector<qint32> thresholds(const OXTSim::SSimChannel &channel)
{
    // The same order as the box list in model14ShowsAndKeepsThresholdsOutOfOrder(), so index 3 is
    // the high alarm in both.
    return {channel.limitLow, channel.limitHigh, channel.alarmLow, channel.alarmHigh};
}

// Gives the first subdivision key in the mirror, whichever that is, as a home for new test
// devices. Without mirror storage the result is a null GUID.
QUuid topSubdivision(CClientConnection *connection)
{
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    return mirror.storage() ? mirror.storage()->system()->stuffHolder()->subdivisions().firstKey() : QUuid();
}

// Adds a device through the service as the manager does; polled over TCP
// when port is not 0. Its GUID once the mirror has it.
QUuid addDevice(CClientConnection *connection, int type, quint16 port = 0, quint32 address = 0)
{
    // The spy has to exist before the message is sent, or a quick answer from the service could be
    // missed.
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    const SUnregisteredCreationScope unregistered;
    auto *device = new COXTDevice;
    device->setDeviceType(type);
    device->setSubDivisionGuid(topSubdivision(connection));
    device->afterDeserialize();
    // With port 0 the device gets neither connection nor kernel settings and its interview is not
    // switched on here. Such a device serves the tests that need only an entry in the mirror and
    // no instrument.
    if (port != 0) {
        auto *tcp = new COXTTcpConnectionInfo;
        tcp->setHostAddress(QStringLiteral("127.0.0.1"));
        tcp->setPort(port);
        tcp->setConnectionTimeout(1000);
        device->setConnectionInfo(tcp);
        COXTKVT80BaseKernelInfo *kernel = nullptr;
        // Any type other than model 7 gets model 14 settings, so a further device type needs its
        // own branch here.
        if (type == DeviceTypeKvt80Model7)
            kernel = new COXTKVT80Model7KernelInfo;
        else
            kernel = new COXTKVT80Model14KernelInfo;
        // Has to match the address set in the simulator behind the port: 5, 6 or 7 for the three
        // used here.
        kernel->setNetAddress(address);
        kernel->setTimeout(1000);
        kernel->setSendAttempt(2);
        device->setKernelInfo(kernel);
        // In milliseconds: the last test types 15 in the properties dialog and finds 15000 in the
        // mirror. The short interval matters because a command goes out at the next poll, and the
        // quiet waits of 1500 ms are meant to span several polls.
        device->interviewInfo()->setTimeout(300);
        device->interviewInfo()->setActive(true);
    }
    // The GUID is read while the device still belongs to this function; the pointer is not used
    // again once the message has been built from it.
    const QUuid guid = device->objectGuid();
    COXTMessage *message = createAddDeviceMessage(device);
    connection->sendMessage(message);
    delete message;
    // Argument 1 of the signal is the device's GUID. Only the newest signal is compared, so
    // devices are to be added one at a time. A timeout gives a null GUID, which callers test with
    // isNull().
    if (!OXTTest::waitFor([&] { return !added.isEmpty() && added.last().at(1).toUuid() == guid; }, kWaitMs))
        return QUuid();
    return guid;
}

// Reads the mirrored device under the read lock; a default value without it.
template <typename F>
auto mirrored(CClientConnection *connection, const QUuid &guid, F read) -> decltype(read(nullptr))
{
    // The lock is held until read() has returned, so read() should hand back plain values and not
    // pointers into the mirror. A missing device gives false or 0, which lets a reader that always
    // returns true serve as an existence test.
    CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    const COXTDevice *device = mirror.storage() ? mirror.storage()->system()->device(guid) : nullptr;
    return device ? read(device) : decltype(read(nullptr))();
}

// The list holds pointers into the mirror, so call this from inside a mirrored() reader, while the
// lock is held, and do not keep the result. A device without state or channel holder, such as one
// not polled yet, gives an empty list.
QList<const COXTBaseChannel *> channelsOf(const COXTDevice *device)
{
    const COXTChannelHolder *holder = device->deviceState() ? device->deviceState()->channelHolder() : nullptr;
    return holder ? QList<const COXTBaseChannel *>(holder->channels().cbegin(), holder->channels().cend())
                  : QList<const COXTBaseChannel *>();
}

// Types the value into the spin box and enters it, as the operator does.
void type(QDoubleSpinBox *box, const QString &text)
{
    // Selecting everything first makes the typed text replace the old value. Enter commits it and
    // also reaches the dialog: the refusal tests get their warning from this call alone, without
    // clicking OK. If the value may be refused, answerBox() must be armed beforehand. The text has
    // to suit the box's locale.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

void click(QWidget *dialog, const char *button)
{
    // Sends press and release through the event system, so the button reacts as it would to the
    // operator and not through a direct slot call.
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

} // namespace

// The device commands that open the device-configuration dialogs, driven as
// the operator does, against the real service polling simulated instruments:
// what reaches the instruments and what the service stores.
class tst_DeviceActionsFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs this after each test function. A step still waiting for a dialog that never
    // appeared would otherwise be left for the next test, with references to locals of a function
    // that has returned.
    void cleanup() { qDeleteAll(OXTTest::pendingSteps()->children()); }

    // Qt Test runs these slots in the order of declaration, and some rely on it. The two tests
    // that edit channels first expect zero threshold writes so far, and
    // model7ShowsAndKeepsThresholdsOutOfOrder() expects the first model 7 channel still at 1000
    // and 100, then raises its alarm. Put a new test that writes to a shared instrument after
    // those that count from zero.
    void model14ChannelsReachTheInstrument();
    void model7ChannelsReachTheInstrument();
    void channelsDialogClosesWhenTheDeviceGoes();
    void setTimeReachesTheInstrument();
    void setTimeOfAModel7CarriesTheSummerTimeSwitch();
    void channelsMessageHoldsTheChangedChannelsInComboOrder();
    void deleteOfVideoUnitsOnlyForcesTheArchive();
    void mixedDeleteHidesInstrumentsAndDeletesVideoUnits();
    void propertiesChangeIconAndInterview();
    void model14ShowsAndKeepsThresholdsOutOfOrder();
    void model7ShowsAndKeepsThresholdsOutOfOrder();
    void propertiesRefuseAnIntervalBelowItsMinimum();

private:
    bool startInstruments();
    // The type-14 instrument with the simulator's own channels, polled.
    bool startPlainModel14();
    // Opens the channels dialog, chooses the channel whose name starts with
    // the text and runs the step on it.
    void onChannel(const QUuid &device, const QString &name, std::function<void(CFormChannelsSettings *)> step);

    QTemporaryDir m_appData;
    QTranslator m_qtTranslator;
    QTranslator m_translator;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    // The three simulators stay null until a test first asks for them, and a non-null pointer also
    // marks that the start was already tried. They are deleted in cleanupTestCase().
    SModel14 *m_model14 = nullptr;
    SModel7 *m_model7 = nullptr;
    SPlainModel14 *m_plain14 = nullptr;
    // These GUIDs stay null when listening or adding failed, which is how later calls of the start
    // functions learn of the failure.
    QUuid m_polledPlain14;
    QUuid m_polled14;
    QUuid m_polled7;
};

void tst_DeviceActionsFunctions::initTestCase()
{
    // Both environment changes come before the service is started, since a child process by
    // default takes its environment from this one at that moment.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    // OXT_DEVICE_ACTIONS_LOOK_RUSSIAN set: the dialogs in Russian (for a look
    // at their pictures with OXT_SCREENSHOT_DIR).
    if (qEnvironmentVariableIsSet("OXT_DEVICE_ACTIONS_LOOK_RUSSIAN")) {
        const QString translations = OXTTest::builtTranslationsFolder();
        QVERIFY(m_translator.load(QStringLiteral("oxtmanager_ru"), translations));
        // Qt's own translation is optional: without it Qt's standard texts stay untranslated,
        // while a missing manager translation fails the run.
        if (OXTPlatform::loadTranslation(m_qtTranslator, QStringLiteral("qt_ru"), translations))
            QCoreApplication::installTranslator(&m_qtTranslator);
        // Installed last because Qt searches the most recently installed translator first.
        QCoreApplication::installTranslator(&m_translator);
    }
    OXTClient::forgetPasswordKeys();
    m_service = new CServiceProcess;
    // A failure in initTestCase() makes Qt Test skip all test functions, so they may take the
    // service and the connection for granted.
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("North"), kWaitMs);
    QVERIFY(m_connection);
}

void tst_DeviceActionsFunctions::cleanupTestCase()
{
    // The client side is taken down before the service it talks to. Qt Test calls this even after
    // a failed initTestCase(), so pointers may still be null here: deleting null is harmless, but
    // stop() needs the check, as the service does not exist yet if loading the translation failed.
    CDeviceActionsFunctions::destroyInstance();
    delete m_model14;
    delete m_model7;
    delete m_plain14;
    CClientConnectionHolder::destroyInstance();
    if (m_service)
        m_service->stop();
    delete m_service;
}

// Once per run: a model 14 and a model 7 the service polls, each with its
// channel table in the mirror.
bool tst_DeviceActionsFunctions::startInstruments()
{
    // A later call does not start anything again; it only reports whether both devices were added
    // the first time.
    if (m_model14)
        return !m_polled14.isNull() && !m_polled7.isNull();
    m_model14 = new SModel14;
    m_model7 = new SModel7;
    // Port 0 lets the system choose a free port, so parallel runs do not collide; link.port() then
    // tells which one it was.
    if (!m_model14->link.listen(QHostAddress::LocalHost, 0) || !m_model7->link.listen(QHostAddress::LocalHost, 0))
        return false;
    m_polled14 = addDevice(m_connection, DeviceTypeKvt80Model14, m_model14->link.port(), 5);
    m_polled7 = addDevice(m_connection, DeviceTypeKvt80Model7, m_model7->link.port(), 6);
    if (m_polled14.isNull() || m_polled7.isNull())
        return false;
    // Being added is not enough: the dialogs need the channel tables, which reach the mirror only
    // after the first poll. Until then the count is 0, either from the empty channel list or from
    // mirrored() finding no device.
    return OXTTest::waitFor(
        [&] {
            auto count = [](const COXTDevice *d) { return channelsOf(d).size(); };
            return mirrored(m_connection, m_polled14, count) == 2 && mirrored(m_connection, m_polled7, count) == 2;
        },
        kFirstPollMs);
}

// Follows an edit the whole way: typed in the dialog, written to the simulator, read back by the
// service and seen in the mirror. It begins with the opposite case, where accepting without an
// edit must write nothing.
void tst_DeviceActionsFunctions::model14ChannelsReachTheInstrument()
{
    QVERIFY(startInstruments());
    CDeviceActionsFunctions *actions = CDeviceActionsFunctions::instance();

    // Opened and accepted unedited: nothing reaches the instrument.
    OXTTest::whenShown<CFormChannelsSettings>([](CFormChannelsSettings *form) { click(form, "pushButtonOK"); });
    // The call returns only when the dialog has closed, so the step that closes it must be armed
    // first. Without one the test would hang here.
    actions->openChannelsSettings(m_connection->guid(), m_polled14, nullptr);
    // Absence can only be shown by waiting. The service polls this device at 300 ms intervals, so
    // 1500 ms leaves room for about five polls to carry an unwanted command.
    QTest::qWait(kQuietMs);
    QCOMPARE(m_model14->log.counts.value(0x0E), 0);

    // Two channels edited, each while it is the current one.
    QStringList texts;
    // Title and texts are carried out of the step and compared afterwards, because a failed check
    // inside the lambda returns from the lambda only and not from the test.
    QString title;
    OXTTest::whenShown<CFormChannelsSettings>([&](CFormChannelsSettings *form) {
        title = form->windowTitle();
        auto *combo = child<QComboBox>(form, "comboBoxChannel");
        texts = itemTexts(combo);
        QVERIFY(form->findChild<CKVT80Model14ChannelSettingsWidget *>());
        auto *highLimit = child<QDoubleSpinBox>(form, "doubleSpinBoxHighLimit");
        // The stored word holds 100 steps, and two decimals make that 1.00.
        QCOMPARE(highLimit->value(), 1.0);
        // Typed as the operator would in the box's own locale (a Russian one takes "1,5").
        type(highLimit, highLimit->locale().toString(1.5));
        // The Down key moves to the second channel and reloads the boxes. The first edit must
        // survive this change of channel, since OK is clicked only once, at the end.
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        auto *lowAlarm = child<QDoubleSpinBox>(form, "doubleSpinBoxLowAlarm");
        QCOMPARE(lowAlarm->value(), -1000.0);
        QCOMPARE(lowAlarm->decimals(), 0);
        // Stays below the low limit of -500, so the order rule holds and OK accepts it.
        type(lowAlarm, QStringLiteral("-1200"));
        OXTTest::keepPicture(form, QStringLiteral("formchannelssettings-model14"));
        click(form, "pushButtonOK");
    });
    actions->openChannelsSettings(m_connection->guid(), m_polled14, nullptr);
    QCOMPARE(title, QCoreApplication::translate("DialogChannelsSettings", "Channels settings"));
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.first().startsWith(QStringLiteral("Pressure")) && texts.last().startsWith(QStringLiteral("Weight")),
             qPrintable(texts.join(QStringLiteral(" | "))));
    const QVector<OXTSim::SSimChannel> &channels = m_model14->model.channels;
    // 1.5 with two decimals is 150 steps, stored as 2405. Comparing whole words also proves that
    // the instrument's low bits, 5, came through the edit unchanged.
    OXT_TRY_COMPARE_WITH_TIMEOUT(channels.at(0).limitHigh, word(150), kCommandMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(channels.at(1).alarmLow, word(-1200), kCommandMs);
    // The thresholds nobody typed must keep their words, including the one next to the edited high
    // limit.
    QCOMPARE(channels.at(0).limitLow, word(-500));
    QCOMPARE(channels.at(0).alarmHigh, word(200));
    QCOMPARE(channels.at(1).limitHigh, word(100));
    QCOMPARE(channels.at(0).point, quint8(2));
    // The service stores what the instrument now holds.
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(m_connection, m_polled14,
                                      [](const COXTDevice *d) {
                                          // The channel is looked up by its code, not by position,
                                          // because the mirror has its own channel order.
                                          for (const COXTBaseChannel *c : channelsOf(d)) {
                                              const auto *m14 = objectCast<COXTKVT80Model14Channel>(c);
                                              if (m14 && m14->code() == 1)
                                                  return m14->limitHigh() == word(150);
                                          }
                                          return false;
                                      }),
                             kCommandMs);
}

void tst_DeviceActionsFunctions::model7ChannelsReachTheInstrument()
{
    QVERIFY(startInstruments());
    CDeviceActionsFunctions *actions = CDeviceActionsFunctions::instance();
    // The first channel stores a limit (100.0) above its alarm (10.0): shown
    // within the editor's rule, it is not sent unless edited.
    OXTTest::whenShown<CFormChannelsSettings>([](CFormChannelsSettings *form) { click(form, "pushButtonOK"); });
    actions->openChannelsSettings(m_connection->guid(), m_polled7, nullptr);
    QTest::qWait(kQuietMs);
    // Two codes are watched here because this model's limit and alarm are written by separate
    // commands, unlike the single 0x0E of the model 14.
    QCOMPARE(m_model7->log.counts.value(0x16), 0);
    QCOMPARE(m_model7->log.counts.value(0x18), 0);

    // The second channel (point 2): limit 20.00 and alarm 2.00 become 1.50 and 30.00.
    OXTTest::whenShown<CFormChannelsSettings>([&](CFormChannelsSettings *form) {
        QVERIFY(form->findChild<CKVT80Model7ChannelSettingsWidget *>());
        auto *combo = child<QComboBox>(form, "comboBoxChannel");
        // The wanted channel is recognised by its two decimals, so the test does not depend on the
        // order of the combo box. This works because the boxes are reloaded as soon as the index
        // changes.
        for (int i = 0; i < combo->count(); ++i) {
            combo->setCurrentIndex(i);
            if (child<QDoubleSpinBox>(form, "doubleSpinBoxAlarmValue")->decimals() == 2)
                break;
        }
        // After this the pair stands at 20.00 and 30.00, which satisfies the rule that the limit
        // lies from 0 up to the alarm, so the Enter sent by type() meets no refusal.
        type(child<QDoubleSpinBox>(form, "doubleSpinBoxAlarmValue"), QStringLiteral("30"));
        type(child<QDoubleSpinBox>(form, "doubleSpinBoxLimitValue"), QStringLiteral("1.5"));
        OXTTest::keepPicture(form, QStringLiteral("formchannelssettings-model7"));
        click(form, "pushButtonOK");
    });
    actions->openChannelsSettings(m_connection->guid(), m_polled7, nullptr);
    const QVector<OXTSim::SSimModel7Channel> &channels = m_model7->model.channels;
    // Model 7 thresholds are plain numbers scaled by the decimals, without extra low bits: 30.00
    // becomes 3000 and 1.50 becomes 150.
    OXT_TRY_COMPARE_WITH_TIMEOUT(channels.at(1).alarm, quint16(3000), kCommandMs);
    OXT_TRY_COMPARE_WITH_TIMEOUT(channels.at(1).limit, quint16(150), kCommandMs);
    // The other channel keeps what it stored, crossed as it is.
    QCOMPARE(channels.at(0).limit, quint16(1000));
    QCOMPARE(channels.at(0).alarm, quint16(100));
}

// The dialog is modal while its device is deleted, so it has to react to the service's notice by
// itself. The device is added without a port, which leaves it without channels and so with OK
// disabled.
void tst_DeviceActionsFunctions::channelsDialogClosesWhenTheDeviceGoes()
{
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model7);
    QVERIFY(!device.isNull());
    bool shown = false;
    bool okEnabled = true;
    bool closedByTest = false;
    OXTTest::whenShown<CFormChannelsSettings>([&](CFormChannelsSettings *form) {
        shown = true;
        // A device not polled yet has no channels.
        okEnabled = child<QPushButton>(form, "pushButtonOK")->isEnabled();
        COXTMessage *remove = createDeleteDeviceMessage({device});
        m_connection->sendMessage(remove);
        delete remove;
        // Closed here only when the service's notice never came.
        QTimer::singleShot(kWaitMs, form, [form, &closedByTest] {
            // Separates a dialog that closed by itself from one the test had to end. The form is
            // the timer's context object, so this does not run once the form has been destroyed.
            closedByTest = true;
            form->reject();
        });
    });
    CDeviceActionsFunctions::instance()->openChannelsSettings(m_connection->guid(), device, nullptr);
    QVERIFY(shown);
    QVERIFY(!closedByTest);
    QVERIFY(!okEnabled);
    // mirrored() returns the default false for a missing device, so this passes only when the
    // device has left the mirror.
    QVERIFY(!mirrored(m_connection, device, [](const COXTDevice *) { return true; }));
}

void tst_DeviceActionsFunctions::setTimeReachesTheInstrument()
{
    QVERIFY(startInstruments());
    CDeviceActionsFunctions *actions = CDeviceActionsFunctions::instance();
    // A clock beyond what the editor shows: shown at the range's end, and
    // left so it is no change.
    m_model14->model.clock = QDateTime(QDate(2040, 5, 6), QTime(7, 8, 9));
    // Gives 0 while there is no state of the expected type, so the wait below goes on instead of
    // failing.
    auto deviceYear = [](const COXTDevice *d) {
        const auto *state = objectCast<COXTKVT80DeviceState>(d->deviceState());
        return state ? state->deviceTime().date().year() : 0;
    };
    // The new clock must first come through a poll into the mirror; a dialog opened earlier could
    // still show the old time.
    OXT_TRY_COMPARE_WITH_TIMEOUT(mirrored(m_connection, m_polled14, deviceYear), 2040, kCommandMs);

    QString shown;
    bool summerEnabled = true;
    OXTTest::whenShown<CFormSetTime>([&](CFormSetTime *form) {
        shown = child<QDateTimeEdit>(form, "dateTimeEdit")->text();
        summerEnabled = child<QCheckBox>(form, "checkBoxAutomaticTimeConversation")->isEnabled();
        click(form, "pushButtonOk");
    });
    actions->setTime(m_connection->guid(), m_polled14, nullptr);
    QCOMPARE(shown, QStringLiteral("31.12.2031 23:59:59"));
    // The summer time switch is disabled for a model 14; the next test finds it enabled for a
    // model 7.
    QVERIFY(!summerEnabled);
    QTest::qWait(kQuietMs);
    // The editor shows the end of its range, not the real 2040 clock. Accepting that untouched
    // value must count as no change, or a mere look at the dialog would set the clock back to
    // 2031.
    QCOMPARE(m_model14->log.counts.value(0x0C), 0);

    // "Set" puts the local time in; the instrument's clock follows.
    OXTTest::whenShown<CFormSetTime>([&](CFormSetTime *form) {
        click(form, "pushButtonSet");
        OXTTest::keepPicture(form, QStringLiteral("formsettime-model14"));
        click(form, "pushButtonOk");
    });
    // Taken before the dialog opens, so it lies a little earlier than the time that gets set. The
    // check below allows just under a minute either way, which covers the dialog, the poll and the
    // running clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    actions->setTime(m_connection->guid(), m_polled14, nullptr);
    // Counted from the start of the run, so no earlier test may set the clock of this simulator.
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_model14->log.counts.value(0x0C) == 1, kCommandMs);
    QVERIFY2(qAbs(m_model14->model.clock.secsTo(before)) < 60, qPrintable(m_model14->model.clock.toString()));

    // Cancel sets nothing.
    OXTTest::whenShown<CFormSetTime>([](CFormSetTime *form) {
        click(form, "pushButtonSet");
        click(form, "pushButtonCancel");
    });
    actions->setTime(m_connection->guid(), m_polled14, nullptr);
    QTest::qWait(kQuietMs);
    // Still the one command from the step before: the time put in by "Set" is dropped on Cancel.
    QCOMPARE(m_model14->log.counts.value(0x0C), 1);
}

void tst_DeviceActionsFunctions::setTimeOfAModel7CarriesTheSummerTimeSwitch()
{
    QVERIFY(startInstruments());
    // The test proves a change from off to on, so the simulator must start with the switch off.
    QVERIFY(!m_model7->model.summerTime);
    const QDateTime clockBefore = m_model7->model.clock;
    // Only the switch toggled: the shown date and time go with the new flag.
    bool enabled = false;
    OXTTest::whenShown<CFormSetTime>([&](CFormSetTime *form) {
        auto *box = child<QCheckBox>(form, "checkBoxAutomaticTimeConversation");
        enabled = box->isEnabled();
        // Clicks near the left edge, on the box itself. The middle of a wide check box can lie
        // beyond its label, where a click does not toggle it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        OXTTest::keepPicture(form, QStringLiteral("formsettime-model7"));
        click(form, "pushButtonOk");
    });
    CDeviceActionsFunctions::instance()->setTime(m_connection->guid(), m_polled7, nullptr);
    QVERIFY(enabled);
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_model7->model.summerTime, kCommandMs);
    // Exactly one command is expected, so flag and time travel together.
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_model7->log.counts.value(0x0C) == 1, kCommandMs);
    // As only the flag was changed, the clock must stay within a minute of where it was and must
    // not jump by an hour.
    QVERIFY2(qAbs(m_model7->model.clock.secsTo(clockBefore)) < 60, qPrintable(m_model7->model.clock.toString()));
}

// The message of the dialog: message 11 with the changed channels only, in
// the order of the channel list.
void tst_DeviceActionsFunctions::channelsMessageHoldsTheChangedChannelsInComboOrder()
{
    // The form is built directly and shown without a modal loop, so createMessage() can be
    // examined before and after edits with no step to arm.
    QVERIFY(startInstruments());
    CFormChannelsSettings form(m_connection->guid(), m_polled14);
    form.show();
    // Without changes there is no message at all, not an empty one.
    QVERIFY(!form.createMessage());
    auto *combo = child<QComboBox>(&form, "comboBoxChannel");
    QCOMPARE(combo->count(), 2);
    QList<QUuid> order;
    for (int i = 0; i < combo->count(); ++i) {
        combo->setCurrentIndex(i);
        type(child<QDoubleSpinBox>(&form, "doubleSpinBoxHighAlarm"), QStringLiteral("250"));
        // The item data carries the address of the dialog's working copy as an integer. The object
        // belongs to the form, so the pointer is good only while the form lives, and the cast must
        // match the type the form stored.
        const auto *working = reinterpret_cast<const COXTBaseChannelSettings *>(
            combo->itemData(i, CFormChannelsSettings::WorkingCopyRole).value<quintptr>());
        order.append(working->channelGuid());
    }
    // The caller owns the returned message, hence the unique_ptr.
    std::unique_ptr<COXTMessage> message(form.createMessage());
    QVERIFY(message);
    QCOMPARE(message->messageType(), 11);
    QCOMPARE(message->operation(), 16);
    QCOMPARE(message->parameterCount(), 1);
    QCOMPARE(message->parameter<QUuid>(0), m_polled14);
    QCOMPARE(message->objects().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto *settings = objectCast<COXTKVT80Model14ChannelSettings>(message->objects().at(i));
        QVERIFY(settings);
        QCOMPARE(settings->channelGuid(), order.at(i));
        // A new value replaces only the steps above the lowest four bits; the instrument's own
        // bits, 5 here, must stay in the word.
        QCOMPARE(settings->alarmHigh() & 0xF, kLowBits);
    }
    // The message owns copies: the dialog's own objects stay with it.
    message.reset();
    // The first message is destroyed before the second is built. Had it owned the working copies,
    // they would be gone and this one could not hold both channels again.
    message.reset(form.createMessage());
    QVERIFY(message && message->objects().size() == 2);
}

void tst_DeviceActionsFunctions::deleteOfVideoUnitsOnlyForcesTheArchive()
{
    const QUuid subdivision = topSubdivision(m_connection);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    COXTDevice *unit = makeVideoUnit11(subdivision, QStringLiteral("127.0.0.1:1"));
    const QUuid video = unit->objectGuid();
    COXTMessage *add = createAddDeviceMessage(unit);
    m_connection->sendMessage(add);
    delete add;
    // The deletion starts only once the unit is in the mirror, as the dialog works on devices
    // known there.
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(m_connection, video, [](const COXTDevice *) { return true; }), kWaitMs);

    bool boxHidden = false;
    QString question;
    OXTTest::whenShown<CFormDeleteDevice>([&](CFormDeleteDevice *form) {
        // isHidden() tells whether the box itself was hidden, regardless of the state of its
        // parents, which isVisible() would mix in.
        boxHidden = child<QCheckBox>(form, "checkBoxDeleteArchive")->isHidden();
        question = child<QLabel>(form, "labelDeleteDevice")->text();
        OXTTest::keepPicture(form, QStringLiteral("formdeletedevice-video"));
        click(form, "pushButtonOk");
    });
    // The argument maps a connection's GUID to the devices chosen on it, so one call could cover
    // several connections.
    CDeviceActionsFunctions::instance()->deleteDevice({{m_connection->guid(), {video}}}, nullptr);
    QVERIFY(boxHidden);
    // Compared through translate(), so the check also holds when the Russian translation is
    // installed.
    QCOMPARE(question, QCoreApplication::translate("OXTGui::CFormDeleteDevice", "Do you really want to delete device(s)?",
                                                 "CFormDeleteDevice"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!mirrored(m_connection, video, [](const COXTDevice *) { return true; }), kWaitMs);
}

// One OK has two outcomes here: the video unit leaves the mirror, while the instrument, with the
// archive box unticked, stays there as hidden and with its interview off.
void tst_DeviceActionsFunctions::mixedDeleteHidesInstrumentsAndDeletesVideoUnits()
{
    const QUuid instrument = addDevice(m_connection, DeviceTypeKvt80Model7);
    QVERIFY(!instrument.isNull());
    COXTDevice *unit = makeVideoUnit11(topSubdivision(m_connection), QStringLiteral("127.0.0.1:1"));
    const QUuid video = unit->objectGuid();
    COXTMessage *add = createAddDeviceMessage(unit);
    m_connection->sendMessage(add);
    delete add;
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(m_connection, video, [](const COXTDevice *) { return true; }), kWaitMs);
    auto exists = [](const COXTDevice *) { return true; };

    // Cancel does nothing.
    OXTTest::whenShown<CFormDeleteDevice>([](CFormDeleteDevice *form) { click(form, "pushButtonCancel"); });
    CDeviceActionsFunctions::instance()->deleteDevice({{m_connection->guid(), {instrument, video}}}, nullptr);
    // Leaves time for a wrongly sent deletion to come back from the service before the unit is
    // checked.
    QTest::qWait(300);
    QVERIFY(mirrored(m_connection, video, exists));

    bool boxShown = false;
    OXTTest::whenShown<CFormDeleteDevice>([&](CFormDeleteDevice *form) {
        auto *box = child<QCheckBox>(form, "checkBoxDeleteArchive");
        // The box must be ticked when the dialog opens, since the click below is meant to untick
        // it.
        boxShown = !box->isHidden() && box->isChecked();
        OXTTest::keepPicture(form, QStringLiteral("formdeletedevice-mixed"));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        click(form, "pushButtonOk");
    });
    CDeviceActionsFunctions::instance()->deleteDevice({{m_connection->guid(), {instrument, video}}}, nullptr);
    QVERIFY(boxShown);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!mirrored(m_connection, video, exists), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(m_connection, instrument, [](const COXTDevice *d) { return d->hiden(); }),
                             kWaitMs);
    // Checked without waiting, so the change that hides the device must also have switched its
    // interview off.
    QVERIFY(mirrored(m_connection, instrument, [](const COXTDevice *d) { return !d->interviewInfo()->active(); }));
}

void tst_DeviceActionsFunctions::propertiesChangeIconAndInterview()
{
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model7);
    QVERIFY(!device.isNull());
    // Remembered so that the second half can ask for the opposite, whichever state a new device
    // starts in.
    const bool activeBefore = mirrored(m_connection, device, [](const COXTDevice *d) { return d->interviewInfo()->active(); });
    QSignalSpy icons(CDeviceActionsFunctions::instance(), &CDeviceActionsFunctions::signalChangedDeviceIcon);
    QString title;
    int icon = -1;
    OXTTest::whenShown<CFormAddChangeDevice>([&](CFormAddChangeDevice *form) {
        title = form->windowTitle();
        auto *icons = child<QComboBox>(form, "comboBoxIcon");
        QVERIFY(icons->count() > 1);
        // Steps to the next icon and wraps round, so with 5 icons index 4 is followed by 0. The
        // check for more than one icon guarantees that the choice really changes.
        icons->setCurrentIndex((icons->currentIndex() + 1) % icons->count());
        icon = icons->currentIndex();
        click(form, "pushButtonOK");
    });
    CDeviceActionsFunctions::instance()->showProperties(m_connection->guid(), device, nullptr);
    QCOMPARE(title, QObject::tr("Properties", "DeviceActionsFunctions"));
    QCOMPARE(icons.count(), 1);
    // The third argument of the signal is the new icon index.
    QCOMPARE(icons.first().at(2).toInt(), icon);
    // Read without a wait: the icon is part of the front system's own state and is set by the time
    // the dialog call returns.
    QCOMPARE(frontSystemOf(m_connection)->frontDevice(device)->graphicsState()->iconIndex(), icon);

    // The interview switch goes to the service as its own command.
    OXTTest::whenShown<CFormAddChangeDevice>([&](CFormAddChangeDevice *form) {
        child<QCheckBox>(form, "checkBoxEnableInterview")->setChecked(!activeBefore);
        click(form, "pushButtonOK");
    });
    CDeviceActionsFunctions::instance()->showProperties(m_connection->guid(), device, nullptr);
    // Still one signal in total, because accepting the dialog without touching the icon must not
    // announce an icon change.
    QCOMPARE(icons.count(), 1);
    OXT_TRY_COMPARE_WITH_TIMEOUT(
        mirrored(m_connection, device, [](const COXTDevice *d) { return d->interviewInfo()->active(); }),
        !activeBefore, kWaitMs);
}

bool tst_DeviceActionsFunctions::startPlainModel14()
{
    // As in startInstruments(), a second call only reports how the first one ended.
    if (m_plain14)
        return !m_polledPlain14.isNull();
    m_plain14 = new SPlainModel14;
    if (!m_plain14->link.listen(QHostAddress::LocalHost, 0))
        return false;
    m_polledPlain14 = addDevice(m_connection, DeviceTypeKvt80Model14, m_plain14->link.port(), 7);
    // Once the service has read the channels' names and thresholds.
    const qint32 highLimit = m_plain14->model.channels.at(0).limitHigh;
    // The mirror keeps the channels in an order of its own.
    return !m_polledPlain14.isNull()
           && OXTTest::waitFor([&] { return mirrored(m_connection, m_polledPlain14, [&](const COXTDevice *d) {
                                        // Becomes true when some channel shows the first channel's
                                        // high limit, 1000. The other channel holds 500, so the
                                        // two cannot be confused, and the mirror's order does not
                                        // matter.
                                        bool read = false;
                                        for (const auto *channel : channelsOf(d)) {
                                            const auto *c = objectCast<COXTKVT80Model14Channel>(channel);
                                            // A channel without a name means the table is only
                                            // partly read; the whole attempt then counts as not
                                            // ready and is repeated.
                                            if (!c || c->name().isEmpty())
                                                return false;
                                            read = read || c->limitHigh() == highLimit;
                                        }
                                        // Both parts are needed: two named channels alone could
                                        // still be there without their thresholds.
                                        return channelsOf(d).size() == 2 && read;
                                    }); },
                              2 * kFirstPollMs);
}

void tst_DeviceActionsFunctions::onChannel(const QUuid &device, const QString &name,
                                           std::function<void(CFormChannelsSettings *)> step)
{
    // Stays false when the dialog never appears or has no such channel, and the check at the end
    // turns either into a failure.
    bool ran = false;
    OXTTest::whenShown<CFormChannelsSettings>([&](CFormChannelsSettings *form) {
        auto *combo = child<QComboBox>(form, "comboBoxChannel");
        // Matches by the start of the text, so "Pressure" finds "Pressure, MPa". No match gives
        // -1, which clears the selection and leaves ran false.
        const int row = combo->findText(name, Qt::MatchStartsWith);
        combo->setCurrentIndex(row);
        ran = row >= 0 && combo->currentIndex() == row;
        step(form);
        // A step may leave the dialog open, as the refusal test does. Without this the modal call
        // below would not return.
        if (form->isVisible())
            form->reject();
    });
    CDeviceActionsFunctions::instance()->openChannelsSettings(m_connection->guid(), device, nullptr);
    QVERIFY(ran);
}

// The dialog shows what the instrument holds, sends only the value the
// operator changed, and refuses a change that breaks the order, saying so.
void tst_DeviceActionsFunctions::model14ShowsAndKeepsThresholdsOutOfOrder()
{
    QVERIFY(startPlainModel14());
    // A reference to the simulator's live table, so later comparisons see what the service wrote.
    // The two lists below are copies and keep the state before the edits.
    const QVector<OXTSim::SSimChannel> &channels = m_plain14->model.channels;
    const QVector<qint32> pressure = thresholds(channels.at(0));
    const QVector<qint32> weight = thresholds(channels.at(1));
    QCOMPARE(pressure, (QVector<qint32>{-10, 1000, 0, 900}));
    auto boxes = [](CFormChannelsSettings *form) {
        QList<QDoubleSpinBox *> list;
        for (const char *name : {"doubleSpinBoxLowLimit", "doubleSpinBoxHighLimit", "doubleSpinBoxLowAlarm",
                                 "doubleSpinBoxHighAlarm"})
            list.append(child<QDoubleSpinBox>(form, name));
        return list;
    };

    // Only the high alarm changes, to 0.90: the word keeps its own low bits (4).
    QList<double> shown;
    onChannel(m_polledPlain14, QStringLiteral("Pressure"), [&](CFormChannelsSettings *form) {
        for (QDoubleSpinBox *box : boxes(form))
            shown.append(box->value());
        OXTTest::keepPicture(form, QStringLiteral("channelsettings-model14"));
        // 0.90 lies above the high limit of 0.62, so this change is accepted even though the
        // stored low limit, -0.01, is already below the low alarm, 0.00. An old break of the order
        // does not block an unrelated edit.
        type(boxes(form).at(3), QStringLiteral("0.9"));
        click(form, "pushButtonOK");
    });
    // A shown value is the word without its lowest four bits, rounded down, divided by 100. 1000
    // gives 62 steps (0.62), 900 gives 56 with 4 left over (0.56), and -10 rounds down to -1 step
    // (-0.01).
    QCOMPARE(shown, (QList<double>{-0.01, 0.62, 0.0, 0.56}));
    // 90 steps and the old low bits 4 make 90 * 16 + 4 = 1444. The shift binds tighter than the
    // or.
    OXT_TRY_COMPARE_WITH_TIMEOUT(channels.at(0).alarmHigh, qint32(90 << 4 | 4), kCommandMs);
    QCOMPARE(thresholds(channels.at(0)), (QVector<qint32>{-10, 1000, 0, 90 << 4 | 4}));
    QCOMPARE(thresholds(channels.at(1)), weight);

    // A high alarm below the high limit is refused on OK: the box says why,
    // the dialog stays with the typed value and nothing is written.
    const int writes = m_plain14->log.counts.value(0x0E);
    // Waits until the accepted alarm is back in the mirror, so the next dialog starts from 0.90
    // and not from the old 0.56.
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(m_connection, m_polledPlain14,
                                      [](const COXTDevice *d) {
                                          // Both positions are tried because the mirror's channel
                                          // order is not fixed. value() gives null beyond the end
                                          // of the list, which objectCast and the test below have
                                          // to cope with.
                                          const auto *c = objectCast<COXTKVT80Model14Channel>(channelsOf(d).value(0));
                                          const auto *w = objectCast<COXTKVT80Model14Channel>(channelsOf(d).value(1));
                                          return (c && c->alarmHigh() == (90 << 4 | 4))
                                                 || (w && w->alarmHigh() == (90 << 4 | 4));
                                      }),
                             kCommandMs);
    QString warning;
    QWidget *focused = nullptr;
    double kept = 0;
    onChannel(m_polledPlain14, QStringLiteral("Pressure"), [&](CFormChannelsSettings *form) {
        // Enter in the box presses OK already.
        OXTTest::answerBox(&warning);
        type(boxes(form).at(3), QStringLiteral("0.5"));
        focused = form->focusWidget();
        // Read inside the step, while the form is still open. The value must still be the typed
        // 0.50, which is below the high limit of 0.62, and not the stored 0.90.
        kept = boxes(form).at(3)->value();
        QVERIFY(form->isVisible());
        QVERIFY(focused == boxes(form).at(3));
    });
    QVERIFY2(warning.contains(QStringLiteral("low alarm value ≤ low limit value < high limit value ≤ high alarm value")),
             qPrintable(warning));
    QVERIFY2(warning.startsWith(QStringLiteral("Pressure, MPa: ")), qPrintable(warning));
    QCOMPARE(kept, 0.5);
    QTest::qWait(kQuietMs);
    QCOMPARE(m_plain14->log.counts.value(0x0E), writes);
    QCOMPARE(thresholds(channels.at(0)), (QVector<qint32>{-10, 1000, 0, 90 << 4 | 4}));
}

void tst_DeviceActionsFunctions::model7ShowsAndKeepsThresholdsOutOfOrder()
{
    QVERIFY(startInstruments());
    const QVector<OXTSim::SSimModel7Channel> &channels = m_model7->model.channels;
    // The first channel (point 1) stores a limit of 100.0 above its alarm of 10.0.
    QCOMPARE(channels.at(0).limit, quint16(1000));
    QCOMPARE(channels.at(0).alarm, quint16(100));
    // Taken from the simulator instead of being written as constants, because
    // model7ChannelsReachTheInstrument() has already changed this channel.
    const quint16 otherLimit = channels.at(1).limit;
    const quint16 otherAlarm = channels.at(1).alarm;
    auto isFirst = [](CFormChannelsSettings *form) {
        // The first channel is the one with a single decimal, which identifies it wherever it
        // stands in the combo box.
        return child<QDoubleSpinBox>(form, "doubleSpinBoxAlarmValue")->decimals() == 1;
    };
    auto chooseFirst = [&](CFormChannelsSettings *form) {
        auto *combo = child<QComboBox>(form, "comboBoxChannel");
        for (int i = 0; i < combo->count() && !isFirst(form); ++i)
            combo->setCurrentIndex(i);
    };

    // An alarm below the limit is refused, saying why; nothing is written.
    QString warning;
    bool stayed = false;
    double limitShown = 0;
    double alarmShown = 0;
    OXTTest::whenShown<CFormChannelsSettings>([&](CFormChannelsSettings *form) {
        chooseFirst(form);
        limitShown = child<QDoubleSpinBox>(form, "doubleSpinBoxLimitValue")->value();
        alarmShown = child<QDoubleSpinBox>(form, "doubleSpinBoxAlarmValue")->value();
        // Enter in the box presses OK already.
        OXTTest::answerBox(&warning);
        // 5.0 is below the stored limit of 100.0. The refusal comes from the Enter inside type(),
        // so no click on OK follows.
        type(child<QDoubleSpinBox>(form, "doubleSpinBoxAlarmValue"), QStringLiteral("5"));
        stayed = form->isVisible();
        form->reject();
    });
    // The step above is only armed so far and runs when the dialog opens, so these counts still
    // precede the refused edit.
    const int limitWrites = m_model7->log.counts.value(0x16);
    const int alarmWrites = m_model7->log.counts.value(0x18);
    CDeviceActionsFunctions::instance()->openChannelsSettings(m_connection->guid(), m_polled7, nullptr);
    QCOMPARE(limitShown, 100.0);
    QCOMPARE(alarmShown, 10.0);
    QVERIFY(stayed);
    QVERIFY2(warning.endsWith(QStringLiteral("The limit value must be from 0 up to the alarm value.")),
             qPrintable(warning));
    QTest::qWait(kQuietMs);
    QCOMPARE(m_model7->log.counts.value(0x16), limitWrites);
    QCOMPARE(m_model7->log.counts.value(0x18), alarmWrites);

    // The alarm raised to 150.0: the limit the instrument holds stays.
    OXTTest::whenShown<CFormChannelsSettings>([&](CFormChannelsSettings *form) {
        chooseFirst(form);
        // 150.0 is above the limit of 100.0, so raising the alarm alone brings the pair back into
        // order, and the limit need not be sent.
        type(child<QDoubleSpinBox>(form, "doubleSpinBoxAlarmValue"), QStringLiteral("150"));
        click(form, "pushButtonOK");
    });
    CDeviceActionsFunctions::instance()->openChannelsSettings(m_connection->guid(), m_polled7, nullptr);
    // One decimal makes 150.0 the stored number 1500.
    OXT_TRY_COMPARE_WITH_TIMEOUT(channels.at(0).alarm, quint16(1500), kCommandMs);
    QCOMPARE(channels.at(0).limit, quint16(1000));
    QCOMPARE(channels.at(1).limit, otherLimit);
    QCOMPARE(channels.at(1).alarm, otherAlarm);
}

// An interval typed below its minimum is neither dropped nor replaced: OK
// says what the field takes and leaves the dialog open with the typed text.
void tst_DeviceActionsFunctions::propertiesRefuseAnIntervalBelowItsMinimum()
{
    // A device reached over TCP, as the operator's are; nothing answers it.
    QTcpServer silent;
    // The system completes incoming connections for the listening socket, but the test never reads
    // or answers, so the device stays without data.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QUuid device = addDevice(m_connection, DeviceTypeKvt80Model14, silent.serverPort(), 9);
    QVERIFY(!device.isNull());
    QString warning;
    QString kept;
    bool stayed = false;
    OXTTest::whenShown<CFormAddChangeDevice>([&](CFormAddChangeDevice *form) {
        auto *tabs = child<QTabWidget>(form, "tabWidgetDeviceParameters");
        auto *interval = child<QSpinBox>(form, "spinBoxInterviewTimeout");
        // The field must be on the visible tab, or it could not take the focus for the keys that
        // follow.
        tabs->setCurrentWidget(child<QWidget>(form, "tabInterview"));
        interval->setFocus();
        interval->selectAll();
        // The keys go to whichever widget has the focus, as with a real keyboard. Typing 5 leaves
        // an unfinished entry, because the field takes 10 to 3600.
        QTest::keyClicks(form->focusWidget(), QStringLiteral("5"));
        // The operator looks at another tab before pressing OK.
        tabs->setCurrentIndex(0);
        // Armed before the click, since the warning is modal and would otherwise hold the click up
        // with nobody to close it.
        OXTTest::answerBox(&warning);
        click(form, "pushButtonOK");
        stayed = form->isVisible();
        kept = interval->text();
        // Shown again: the field on its tab, with the typed text.
        QVERIFY(tabs->currentWidget()->isAncestorOf(interval));
        // The dialog must have left the first tab by itself and put the cursor back where the
        // wrong entry is.
        QVERIFY(form->focusWidget() == interval);
        // Enter in the field says so as well.
        OXTTest::answerBox(nullptr);
        QTest::keyClick(form->focusWidget(), Qt::Key_Enter);
        QVERIFY(form->isVisible());
        interval->selectAll();
        // 15 is within the range, so this OK closes the dialog and lets the call return.
        QTest::keyClicks(form->focusWidget(), QStringLiteral("15"));
        click(form, "pushButtonOK");
    });
    CDeviceActionsFunctions::instance()->showProperties(m_connection->guid(), device, nullptr);
    QVERIFY(stayed);
    QCOMPARE(warning, QStringLiteral("Enter a value from 10 to 3600."));
    QCOMPARE(kept, QStringLiteral("5"));
    // The field works in seconds and the device stores milliseconds, so 15 arrives as 15000.
    OXT_TRY_COMPARE_WITH_TIMEOUT(
        mirrored(m_connection, device, [](const COXTDevice *d) { return d->interviewInfo()->timeout(); }), quint32(15000),
        kWaitMs);
    // Opens the dialog once more to prove the way back: the stored 15000 must be shown as 15
    // again.
    int shown = 0;
    OXTTest::whenShown<CFormAddChangeDevice>([&](CFormAddChangeDevice *form) {
        shown = child<QSpinBox>(form, "spinBoxInterviewTimeout")->value();
        form->reject();
    });
    CDeviceActionsFunctions::instance()->showProperties(m_connection->guid(), device, nullptr);
    QCOMPARE(shown, 15);
}

// The generated moc code has to be included at the end because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(tst_DeviceActionsFunctions)
#include "tst_deviceactionsfunctions.moc"
