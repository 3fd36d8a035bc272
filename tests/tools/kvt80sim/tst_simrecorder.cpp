#include "eventwait.h"
#include <QtTest>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "adminconnection.h"
#include "dbfixtures.h"
#include "servicearchivedays.h"
#include "serviceprocess.h"
#include "storedrecords.h"

#include "archive/archivedatablock.h"
#include "archive/kvt80archivedata.h"
#include "model/archivestate.h"
#include "model/channel.h"
#include "simfieldprofile.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simrecorder.h"

using namespace OXTCore;
using namespace OXTSim;

namespace {

constexpr int kConnectMs = 60000;
// Reading hours of archive over loopback takes seconds; the bound only stops a hang.
constexpr int kReadMs = 240000;

// The test's own reading of a waveform text's shapes, in long double: what
// the simulator's channel should have measured at a time.
struct SShape
{
    QString shape;
    long double offset, amplitude, period;
};

long double shapeAt(const SShape &s, long double seconds)
{
    const long double turns = seconds / s.period;
    const long double phase = turns - std::floor(turns);
    if (s.shape == QLatin1String("sine"))
        return s.offset + s.amplitude * std::sin(2.0L * 3.14159265358979323846264338327950288L * phase);
    if (s.shape == QLatin1String("triangle"))
        return s.offset + s.amplitude * (phase < 0.5L ? 4.0L * phase - 1.0L : 3.0L - 4.0L * phase);
    if (s.shape == QLatin1String("square"))
        return s.offset + (phase < 0.5L ? s.amplitude : -s.amplitude);
    return s.offset;
}

long double waveAt(const QList<SShape> &shapes, const QDateTime &time)
{
    const long double seconds = (long double)time.toMSecsSinceEpoch() / 1000.0L;
    long double value = 0;
    for (const SShape &s : shapes)
        value += shapeAt(s, seconds);
    return value;
}

// A stored raw value is the instrument's rounding of what the waveform gave.
bool isRoundingOf(qint64 raw, long double value, int point)
{
    return std::fabs((long double)raw - value * std::pow(10.0L, point)) <= 0.5L + 1e-6L;
}

// One channel of a test instrument: the waveform as text for the simulator
// and as shapes for the test.
struct SChannelPlan
{
    QString name;
    QString unit;
    quint16 code;
    int point;
    QString waveform;
    QList<SShape> shapes;
    double limit, alarm; // upper thresholds; model 14 lower ones lie below every value
};

// Blocks of the stored days, as the service decoded them from the instrument.
struct SStoredBlock
{
    QDateTime time;
    int type = 0;
    QMap<QString, qint64> raws;  // by channel name
    QMap<QString, int> points;
    QByteArray brigade, work, field, cluster, well;
    qint64 event = -1;
    QList<quint32> parameters;
    quint16 tag1 = 0;
    qint64 tag2 = 0;
    quint16 tag3 = 0;
    QString eventChannel;        // the name of the channel the event's id names
};

using TStored = QMap<QPair<QDateTime, quint64>, SStoredBlock>;

// The states an instrument records from the states a channel's values show,
// one a step: a higher state at the step it shows; a lower one at the first
// step at least 300 s after the value last showed the recorded state, and
// then the state shown at that step. Gives (step, state) for each change.
QList<QPair<int, int>> recordedStates(const QVector<int> &shown, int stepSeconds)
{
    QList<QPair<int, int>> changes;
    if (shown.isEmpty())
        return changes;
    int state = shown.first();
    int lastAt = 0; // the last step that showed the recorded state or more
    for (int k = 1; k < shown.size(); ++k) {
        if (shown.at(k) >= state) {
            if (shown.at(k) > state)
                changes.append({k, state = shown.at(k)});
            lastAt = k;
        } else if ((k - lastAt - 1) * stepSeconds >= 300) {
            state = shown.at(k);
            changes.append({k, state});
            lastAt = k;
        }
    }
    return changes;
}

// The day's date comes with it: a day read back from the database has none of its own.
void collect(const QDate &date, const COXTKVT80ArchiveDataDayItem &day, TStored &stored)
{
    auto nameOf = [&day](quint16 id) {
        const COXTKVT80ArchiveDataChannelInfo *info = day.channelInfos().value(id, nullptr);
        return info ? QString::fromUtf8(info->getName()) : QString();
    };
    for (const COXTKVT80ArchiveDataStream *stream : day.streams()) {
        for (auto it = stream->blocks().constBegin(); it != stream->blocks().constEnd(); ++it) {
            const COXTKVT80BaseArchiveDataBlock *base = it.value();
            SStoredBlock block;
            block.time = QDateTime(date, base->time());
            block.type = base->type();
            if (const auto *p = dynamic_cast<const COXTKVT80Model14ArchiveParametersDataBlock *>(base)) {
                for (const SKVT80Model14ChannelValue &value : p->values()) {
                    block.raws.insert(nameOf(value.channelId), value.packed >> 4);
                    block.points.insert(nameOf(value.channelId), value.isFlagSet() ? value.precision() : -1);
                }
                const SKVT80BlockCodes codes = p->codes();
                block.brigade = codes.brigade, block.work = codes.work, block.field = codes.field;
                block.cluster = codes.cluster, block.well = codes.well;
            } else if (const auto *c = dynamic_cast<const COXTKVT80Model7ArchiveCommonDataBlock *>(base)) {
                for (const SKVT80Model7ChannelValue &value : c->values()) {
                    block.raws.insert(nameOf(value.channelId), value.raw);
                    block.points.insert(nameOf(value.channelId), (value.mode & 0x20) ? -1 : value.precision());
                }
                const SKVT80BlockCodes codes = c->codes();
                block.brigade = codes.brigade, block.work = codes.work, block.field = codes.field;
                block.cluster = codes.cluster, block.well = codes.well;
            } else if (const auto *e = dynamic_cast<const COXTKVT80Model14ArchiveEventDataBlock *>(base)) {
                block.event = e->event();
                block.parameters = e->parameters();
                block.eventChannel = nameOf(quint16(quint32(e->event()) >> 8));
            } else if (const auto *e7 = dynamic_cast<const COXTKVT80Model7ArchiveEventsDataBlock *>(base)) {
                block.event = e7->event();
                block.tag1 = e7->tag1();
                block.tag2 = e7->tag2();
                block.tag3 = e7->tag3();
                block.brigade = e7->brigadeCode();
                block.eventChannel = nameOf(e7->tag1());
            }
            stored.insert({block.time, it.key()}, block);
        }
    }
}

// The instruments of the first look as the simulator program makes them.
CSimModel14 *firstLookModel14(CSimInstrument *instrument)
{
    auto *model = new CSimModel14(instrument, FieldModel14Sectors, FieldModel14SectorsPerCluster);
    applyFieldProfile(*model);
    return model;
}

CSimModel7 *firstLookModel7(CSimInstrument *instrument)
{
    auto *model = new CSimModel7(instrument);
    applyFieldProfile(*model);
    model->setRingShape(1, FieldModel7Sectors, FieldModel7SectorSize);
    return model;
}

// A week back from midnight, then live, on the field schedules.
void startFirstLookRecording(CSimModel14Recorder &model14, CSimModel7Recorder &model7)
{
    model14.schedule = fieldSchedule14();
    model7.schedule = fieldSchedule7();
    const QDateTime from(QDate::currentDate().addDays(-7), QTime(0, 0));
    for (CSimRecorder *recorder : {static_cast<CSimRecorder *>(&model14), static_cast<CSimRecorder *>(&model7)}) {
        recorder->recordHistory(from);
        recorder->start();
    }
}

// Adds a device the service polls over TCP at the port, every interviewMs.
// Port 0: the instrument dials the service's instrument port instead.
QUuid addPolledDevice(OXTClient::CClientConnection *connection, const QUuid &subdivision, int deviceType,
                      quint8 address, quint16 port, int interviewMs)
{
    auto *device = new COXTDevice;
    device->setDeviceType(deviceType);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    device->interviewInfo()->setActive(true);
    device->interviewInfo()->setTimeout(interviewMs);
    if (port != 0) {
        auto *tcp = new COXTTcpConnectionInfo;
        tcp->setHostAddress(QStringLiteral("127.0.0.1"));
        tcp->setPort(port);
        tcp->setConnectionTimeout(2000);
        device->setConnectionInfo(tcp);
    } else {
        auto *dialled = new COXTKVT80TcpConnectionInfo;
        dialled->setNetAddress(address);
        device->setConnectionInfo(dialled);
    }
    COXTKVT80BaseKernelInfo *kernel = deviceType == DeviceTypeKvt80Model14
                                          ? static_cast<COXTKVT80BaseKernelInfo *>(new COXTKVT80Model14KernelInfo)
                                          : new COXTKVT80Model7KernelInfo;
    kernel->setNetAddress(address);
    kernel->setTimeout(3000);
    kernel->setSendAttempt(3);
    device->setKernelInfo(kernel);
    const QUuid guid = device->objectGuid();
    COXTMessage *message = createAddDeviceMessage(device);
    connection->sendMessage(message);
    delete message;
    return guid;
}

} // namespace

// The simulated instruments' archives, read and decoded by the real service
// into its database, hold what the instruments' waveforms gave at every
// record time, with the events their limits, alarms and the crew's codes
// call for; the field profile moves between polls and stays mostly normal;
// the stored model 7 channels carry the names of the shipped dictionary.
class tst_simrecorder : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void fieldProfileMovesAndStaysMostlyNormal_data();
    void fieldProfileMovesAndStaysMostlyNormal();
    void stateLatch_data();
    void stateLatch();
    void fieldProfileRecordsAFewEventsADay_data();
    void fieldProfileRecordsAFewEventsADay();
    void model14ArchiveReachesTheServiceAsRecorded();
    void fieldProfileDayRecordsOnlyEventsItsValuesExplain();
    void firstLookInstrumentsStoreADayWithinMinutes_data();
    void firstLookInstrumentsStoreADayWithinMinutes();
    void model7ArchiveReachesTheServiceAsRecorded_data();
    void model7ArchiveReachesTheServiceAsRecorded();

private:
    // Runs the service over the instrument until it has read every sector
    // below the first one (or through the reading), stops it and gives what
    // its database and its unsaved data hold.
    bool readThroughService(CSimInstrument &instrument, int deviceType, const std::function<bool(int)> &allRead,
                            TStored &stored, int &databaseRows, QStringList &mirrorChannelNames);
};

void tst_simrecorder::cleanupTestCase()
{
    OXTClient::CClientConnectionHolder::destroyInstance();
}

// Polls at the manager's shortest period (10 s) and its default (60 s): a
// channel's value differs from the poll before at nearly every poll. Over
// a week at one second a device is normal most of the time, now and then
// past a limit, rarely past an alarm, and its values stay in the ranges of
// their units.
void tst_simrecorder::fieldProfileMovesAndStaysMostlyNormal_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QList<double>>("ranges"); // low, high per channel
    QTest::newRow("model 14") << 14 << QList<double>{0, 60, 0, 12, 0, 20, 0, 100};
    QTest::newRow("model 7") << 7 << QList<double>{0, 60, 0, 12, 0, 30};
}

void tst_simrecorder::fieldProfileMovesAndStaysMostlyNormal()
{
    QFETCH(int, model);
    QFETCH(QList<double>, ranges);
    CSimInstrument instrument;
    CSimModel14 model14(&instrument, 64, 8);
    CSimModel7 model7(&instrument);
    applyFieldProfile(model14);
    applyFieldProfile(model7);
    const int channels = model == 14 ? model14.channels.size() : model7.channels.size();
    QCOMPARE(channels * 2, ranges.size());
    // valueAndState(channel, seconds, state): the value in the channel's
    // units, and the state it shows, from one reading of the waveform.
    auto valueAndState = [&](int channel, double seconds, int &state) {
        if (model == 14) {
            const qint32 word = qint32(model14.valueWordAt(channel, seconds));
            state = simModel14ChannelState(model14.channels.at(channel), word >> 4);
            return double(word >> 4) / qPow(10.0, word & 7);
        }
        const auto raw = model7.rawAt(channel, seconds);
        state = simModel7ChannelState(model7.channels.at(channel), raw);
        return double(raw) / qPow(10.0, model7.channels.at(channel).point);
    };
    auto value = [&](int channel, double seconds) {
        int state = 0;
        return valueAndState(channel, seconds, state);
    };
    const double start = double(QDateTime(QDate(2026, 3, 2), QTime(0, 0)).toMSecsSinceEpoch()) / 1000.0;
    for (int channel = 0; channel < channels; ++channel) {
        for (int period : {10, 60}) {
            int moved = 0;
            const int polls = 3600 * 6 / period;
            for (int poll = 1; poll <= polls; ++poll)
                moved += value(channel, start + poll * period) != value(channel, start + (poll - 1) * period);
            QVERIFY2(moved >= polls * 9 / 10, qPrintable(QStringLiteral("channel %1 at %2 s: %3 of %4 polls moved")
                                                              .arg(channel).arg(period).arg(moved).arg(polls)));
        }
    }
    int limit = 0, alarm = 0;
    const int seconds = 7 * 86400;
    for (int t = 0; t < seconds; ++t) {
        int device = 0;
        for (int channel = 0; channel < channels; ++channel) {
            int state = 0;
            const double v = valueAndState(channel, start + t, state);
            // Checked before the message is made: a week of seconds would
            // build millions of texts that are never shown.
            if (v < ranges.at(2 * channel) || v > ranges.at(2 * channel + 1))
                QFAIL(qPrintable(QStringLiteral("channel %1 at %2 s: %3").arg(channel).arg(t).arg(v)));
            device = qMax(device, state);
        }
        limit += device >= 1;
        alarm += device == 2;
    }
    QVERIFY2(limit > 0 && limit < seconds / 8, qPrintable(QString::number(limit * 100.0 / seconds) + "% past a limit"));
    QVERIFY2(alarm > 0 && alarm < seconds / 100, qPrintable(QString::number(alarm * 100.0 / seconds) + "% past an alarm"));
}

bool tst_simrecorder::readThroughService(CSimInstrument &instrument, int deviceType,
                                         const std::function<bool(int)> &allRead, TStored &stored,
                                         int &databaseRows, QStringList &mirrorChannelNames)
{
    CSimTcpListenLink link(&instrument);
    if (!link.listen(QHostAddress::LocalHost, 0))
        return false;
    CServiceProcess service;
    if (!service.start()) {
        qWarning() << service.log();
        return false;
    }
    OXTClient::CClientConnection *connection = connectAsAdministrator(service, QStringLiteral("Rig"), kConnectMs);
    if (!connection)
        return false;
    QUuid subdivision;
    {
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    // Polled every 300 ms, so that hours of archive are read in seconds.
    const QUuid guid = addPolledDevice(connection, subdivision, deviceType, instrument.address(), link.port(), 300);
    // Every sector the instrument held when the service came is read (the
    // mirror's copy of the read map follows the service's).
    const bool read = OXTTest::waitFor(
        [&]() {
            OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
            const COXTDevice *mirrored = mirror.storage() ? mirror.storage()->system()->device(guid) : nullptr;
            const auto *state = mirrored ? objectCast<COXTKVT80BaseArchiveState>(mirrored->archiveState()) : nullptr;
            if (!state)
                return false;
            for (int sector = 0; allRead(sector) == false; ++sector) {
                if (!state->isSectorReaded(quint32(sector)))
                    return false;
            }
            return true;
        },
        kReadMs);
    {
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        const COXTDevice *mirrored = mirror.storage()->system()->device(guid);
        const COXTChannelHolder *holder =
            mirrored && mirrored->deviceState() ? mirrored->deviceState()->channelHolder() : nullptr;
        for (int i = 0; holder && holder->channelAt(i); ++i)
            mirrorChannelNames << holder->channelAt(i)->name();
    }
    OXTClient::CClientConnectionHolder::instance()->removeConnection(connection->guid());
    if (service.stop() != 0 || !read) {
        qWarning() << (read ? "the service did not stop" : "the archive was not read") << service.log().right(3000);
        return false;
    }
    databaseRows = 0;
    OXTTest::visitDatabaseDays(OXTTest::serviceDatabasePath(service), guid,
                               [&](const QUuid &, const QDate &date, const COXTKVT80ArchiveDataDayItem &day) {
                                   ++databaseRows;
                                   collect(date, day, stored);
                               });
    OXTTest::visitUnsavedDays(
        QDir(service.serviceFolder(QStringLiteral("DBData"))).filePath(QStringLiteral("ArchiveUnsavedData")), guid,
        [&](const QUuid &, const QDate &date, const COXTKVT80ArchiveDataDayItem &day) { collect(date, day, stored); });
    return true;
}

// Three hours of a two-channel model 14 at one record a second, the clock
// at noon: values, codes (the work changes at 10:00 and 11:00) and events
// as the instrument's waveforms and thresholds call for them.
// Shown states, one a second from 0 s, and the recorded changes as "second:state".
void tst_simrecorder::stateLatch_data()
{
    QTest::addColumn<QString>("shown"); // runs as "state*seconds"
    QTest::addColumn<QStringList>("recorded");
    QTest::newRow("up at once") << "0*10 1*5 2*5" << QStringList{"10:1", "15:2"};
    QTest::newRow("swinging about a limit: once") << "0*10 1*60 0*60 1*60 0*60 1*60" << QStringList{"10:1"};
    QTest::newRow("back after 300 s below") << "0*10 1*20 0*400" << QStringList{"10:1", "330:0"};
    QTest::newRow("299 s below is not enough") << "0*10 1*20 0*299 1*20 0*10" << QStringList{"10:1"};
    QTest::newRow("from an alarm to what the value shows at the end of the wait")
        << "0*10 2*20 1*100 0*100 1*100 0*400" << QStringList{"10:2", "330:0"};
    QTest::newRow("from an alarm to the limit it keeps showing")
        << "0*10 2*20 0*100 1*400" << QStringList{"10:2", "330:1"};
    QTest::newRow("starting past a limit") << "1*10 0*400" << QStringList{"310:0"};
}

void tst_simrecorder::stateLatch()
{
    QFETCH(QString, shown);
    QFETCH(QStringList, recorded);
    QVector<int> states;
    for (const QString &run : shown.split(QLatin1Char(' '))) {
        const QStringList parts = run.split(QLatin1Char('*'));
        states.insert(states.size(), parts.at(1).toInt(), parts.at(0).toInt());
    }
    CSimStateLatch latch(states.first());
    QStringList changes;
    for (int t = 1; t < states.size(); ++t) {
        if (latch.update(states.at(t), 1000 + t))
            changes << QStringLiteral("%1:%2").arg(t).arg(latch.state());
    }
    QCOMPARE(changes, recorded);
}

void tst_simrecorder::fieldProfileRecordsAFewEventsADay_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("model 14") << 14;
    QTest::newRow("model 7") << 7;
}

// A week of the first look's waveforms at the recording rhythm: the states
// the instrument records change a few dozen times a day at most (a crossing
// and its return), while the values themselves cross their thresholds
// hundreds of times.
void tst_simrecorder::fieldProfileRecordsAFewEventsADay()
{
    QFETCH(int, model);
    CSimInstrument instrument;
    CSimModel14 model14(&instrument, 64, 8);
    CSimModel7 model7(&instrument);
    applyFieldProfile(model14);
    applyFieldProfile(model7);
    const int channels = model == 14 ? model14.channels.size() : model7.channels.size();
    const int step = model == 14 ? 1 : 2;
    auto shown = [&](int channel, qint64 seconds) {
        if (model == 14)
            return simModel14ChannelState(model14.channels.at(channel),
                                          qint32(model14.valueWordAt(channel, double(seconds))) >> 4);
        return simModel7ChannelState(model7.channels.at(channel), model7.rawAt(channel, double(seconds)));
    };
    const qint64 start = QDateTime(QDate(2026, 3, 2), QTime(0, 0)).toSecsSinceEpoch();
    const int days = 7;
    QVector<int> recorded(days), crossings(days);
    for (int channel = 0; channel < channels; ++channel) {
        CSimStateLatch latch(shown(channel, start));
        int before = latch.state();
        for (qint64 t = step; t < days * 86400; t += step) {
            const int now = shown(channel, start + t);
            crossings[int(t / 86400)] += now != before;
            before = now;
            recorded[int(t / 86400)] += latch.update(now, start + t);
        }
    }
    int total = 0;
    for (int day = 0; day < days; ++day) {
        qInfo("day %d: %d state changes recorded, %d threshold crossings", day, recorded.at(day), crossings.at(day));
        QVERIFY2(recorded.at(day) <= 100, qPrintable(QStringLiteral("day %1: %2").arg(day).arg(recorded.at(day))));
        total += recorded.at(day);
    }
    QVERIFY2(total >= days, "the states should change now and then");
}

void tst_simrecorder::model14ArchiveReachesTheServiceAsRecorded()
{
    const QList<SChannelPlan> plans{
        {QStringLiteral("Вес на крюке"), QStringLiteral("т"), 1, 1, QStringLiteral("sine:25:15:97"),
         {{QStringLiteral("sine"), 25, 15, 97}}, 37.0, 39.0},
        {QStringLiteral("Давление"), QStringLiteral("МПа"), 2, 2, QStringLiteral("triangle:5:3:61+sine:0:1:1301"),
         {{QStringLiteral("triangle"), 5, 3, 61}, {QStringLiteral("sine"), 0, 1, 1301}}, 7.5, 8.6},
    };
    CSimInstrument instrument;
    instrument.setAddress(3);
    CSimModel14 model(&instrument, 4096, 8);
    model.channels.clear();
    for (const SChannelPlan &plan : plans) {
        SSimChannel channel;
        channel.text = plan.name + QStringLiteral(", ") + plan.unit;
        channel.code = plan.code;
        channel.point = quint8(plan.point);
        channel.limitLow = simModel14ThresholdWord(-100, plan.point);
        channel.alarmLow = simModel14ThresholdWord(-200, plan.point);
        channel.limitHigh = simModel14ThresholdWord(plan.limit, plan.point);
        channel.alarmHigh = simModel14ThresholdWord(plan.alarm, plan.point);
        QVERIFY(SSimWaveform::fromText(plan.waveform, channel.waveform));
        model.channels.append(channel);
    }
    model.codes = {41, 8, "7", "301", "TST"};
    const QDate today = QDate::currentDate();
    CSimModel14Recorder recorder(&model);
    recorder.schedule.works = {{QTime(10, 0), 7}, {QTime(11, 0), 8}};
    model.clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(today, QTime(12, 0)));
    recorder.recordHistory(QDateTime(today, QTime(9, 0)));
    recorder.start();
    const int head = int(model.head());
    // Every cluster begins with a key frame, also after one filled to its last byte.
    for (quint32 base = 0; base <= model.head(); base += model.sectorsPerCluster()) {
        const QByteArray first = model.sectorData(base);
        QVERIFY2(quint8(first.at(1)) & 0x80, qPrintable(QStringLiteral("cluster at sector %1").arg(base)));
    }

    TStored stored;
    int rows = 0;
    QStringList names;
    QVERIFY(readThroughService(instrument, DeviceTypeKvt80Model14, [head](int sector) { return sector >= head; },
                               stored, rows, names));
    // Three hours of two channels stay below the size at which the service
    // stores a day while reading: they reach the set-aside days at its stop.
    QCOMPARE(names, QStringList({plans.at(0).name, plans.at(1).name}));

    const QDateTime from(today, QTime(9, 0)), until(today, QTime(11, 45));
    auto expectedWork = [](const QDateTime &t) { return t.time() >= QTime(10, 0) && t.time() < QTime(11, 0) ? "7" : "8"; };
    QList<SStoredBlock> values, events;
    for (const SStoredBlock &block : qAsConst(stored)) {
        if (block.time < from || block.time > until)
            continue;
        (block.event >= 0 ? events : values).append(block);
    }
    QVERIFY(values.size() > 3 * 3600 / 2);
    QCOMPARE(values.first().time, from);
    QVERIFY(values.last().time > until.addSecs(-10));
    // Each record holds every channel as the waveform gave it; the seconds
    // without a record are those whose values did not change.
    const SStoredBlock *before = nullptr;
    for (const SStoredBlock &block : qAsConst(values)) {
        QCOMPARE(block.work, QByteArray(expectedWork(block.time)));
        QCOMPARE(block.brigade + "/" + block.cluster + "/" + block.well + "/" + block.field, QByteArray("41/7/301/TST"));
        for (int c = 0; c < plans.size(); ++c) {
            const SChannelPlan &plan = plans.at(c);
            QVERIFY2(block.raws.contains(plan.name), qPrintable(block.time.toString()));
            QCOMPARE(block.points.value(plan.name), plan.point);
            QVERIFY2(isRoundingOf(block.raws.value(plan.name), waveAt(plan.shapes, block.time), plan.point),
                     qPrintable(QStringLiteral("%1 at %2: %3").arg(plan.name, block.time.toString())
                                    .arg(block.raws.value(plan.name))));
            if (before) {
                for (QDateTime t = before->time.addSecs(1); t < block.time; t = t.addSecs(1))
                    QVERIFY2(isRoundingOf(before->raws.value(plan.name), waveAt(plan.shapes, t), plan.point),
                             qPrintable(QStringLiteral("no record of %1 at %2").arg(plan.name, t.toString())));
            }
        }
        before = &block;
    }
    // Each second holds the raws of the record at or before it.
    QList<SStoredBlock> expectedEvents;
    for (int c = 0; c < plans.size(); ++c) {
        const SChannelPlan &plan = plans.at(c);
        const qint64 limit = qRound64(plan.limit * qPow(10, plan.point));
        const qint64 alarm = qRound64(plan.alarm * qPow(10, plan.point));
        QVector<qint64> raws;
        QVector<int> shown;
        const SStoredBlock *at = nullptr;
        auto next = values.cbegin();
        for (QDateTime t = from; t <= until; t = t.addSecs(1)) {
            while (next != values.cend() && next->time <= t)
                at = &*next++;
            const qint64 raw = at->raws.value(plan.name);
            raws << raw;
            shown << (raw >= alarm ? 2 : raw >= limit ? 1 : 0);
        }
        for (const auto &change : recordedStates(shown, 1)) {
            const int state = change.second;
            SStoredBlock event;
            event.time = from.addSecs(change.first);
            event.event = (state == 2 ? 23 : state == 1 ? 24 : 25) | (c << 8);
            event.parameters = {quint32(raws.at(change.first) << 4) | 8 | quint32(plan.point)};
            if (state > 0)
                event.parameters << (quint32((state == 2 ? alarm : limit) << 4) | 8 | quint32(plan.point));
            event.eventChannel = plan.name;
            expectedEvents << event;
        }
    }
    std::stable_sort(expectedEvents.begin(), expectedEvents.end(),
                     [](const SStoredBlock &a, const SStoredBlock &b) { return a.time < b.time; });
    QVERIFY2(expectedEvents.size() > 10, "the waveforms should cross their limits in three hours");
    QList<SStoredBlock> stateEvents;
    int switchedOn = 0;
    QList<QDateTime> workChanges;
    for (const SStoredBlock &event : qAsConst(events)) {
        const qint64 kind = event.event & 0xFF;
        if (kind == 23 || kind == 24 || kind == 25)
            stateEvents << event;
        else if (event.event == 0 && event.parameters == QList<quint32>{0})
            switchedOn += event.time == from;
        else if (event.event == 7 && event.parameters == QList<quint32>{1})
            workChanges << event.time;
    }
    QCOMPARE(switchedOn, 1);
    QCOMPARE(workChanges, QList<QDateTime>({QDateTime(today, QTime(10, 0)), QDateTime(today, QTime(11, 0))}));
    QCOMPARE(stateEvents.size(), expectedEvents.size());
    for (int i = 0; i < stateEvents.size(); ++i) {
        QCOMPARE(stateEvents.at(i).time, expectedEvents.at(i).time);
        QCOMPARE(stateEvents.at(i).event, expectedEvents.at(i).event);
        QCOMPARE(stateEvents.at(i).parameters, expectedEvents.at(i).parameters);
        QCOMPARE(stateEvents.at(i).eventChannel, expectedEvents.at(i).eventChannel);
    }
}

// Half a day of the first look's model 14 read through the service: each
// limit event's value lies past that limit and short of the alarm, each
// alarm's past the alarm, each return's within the limits, and the event
// names the threshold on the value's side; the crew's alarms stand apart
// from its limits.
void tst_simrecorder::fieldProfileDayRecordsOnlyEventsItsValuesExplain()
{
    CSimInstrument instrument;
    instrument.setAddress(6);
    CSimModel14 model(&instrument, 16384, 8);
    applyFieldProfile(model);
    // The thresholds in the channel's units, as the words say them.
    auto units = [](qint32 word) { return double(word >> 4) / qPow(10.0, word & 7); };
    for (const SSimChannel &channel : qAsConst(model.channels)) {
        QVERIFY2(units(channel.alarmHigh) >= units(channel.limitHigh) * 1.04,
                 qPrintable(QStringLiteral("%1: limit %2, alarm %3").arg(channel.text)
                                .arg(units(channel.limitHigh)).arg(units(channel.alarmHigh))));
    }
    const QDate today = QDate::currentDate();
    CSimModel14Recorder recorder(&model);
    model.clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(today, QTime(12, 0)));
    recorder.recordHistory(QDateTime(today, QTime(0, 0)));
    recorder.start();
    const int head = int(model.head());
    TStored stored;
    int rows = 0;
    QStringList names;
    QVERIFY(readThroughService(instrument, DeviceTypeKvt80Model14, [head](int sector) { return sector >= head; },
                               stored, rows, names));
    QCOMPARE(names.size(), model.channels.size());

    int limits = 0, alarms = 0, returns = 0;
    for (const SStoredBlock &block : qAsConst(stored)) {
        const qint64 kind = block.event & 0xFF;
        if (block.event < 0 || (kind != 23 && kind != 24 && kind != 25))
            continue;
        const int c = int(block.event >> 8);
        QVERIFY(c < model.channels.size() && !block.parameters.isEmpty());
        const SSimChannel &channel = model.channels.at(c);
        const qint32 raw = qint32(block.parameters.first()) >> 4;
        const bool aboveLimit = raw >= (channel.limitHigh >> 4), belowLimit = raw <= (channel.limitLow >> 4);
        const bool aboveAlarm = raw >= (channel.alarmHigh >> 4), belowAlarm = raw <= (channel.alarmLow >> 4);
        const QString what = QStringLiteral("%1 %2 at %3: %4").arg(kind).arg(channel.text)
                                 .arg(block.time.toString(QStringLiteral("hh:mm:ss"))).arg(raw);
        if (kind == 24) {
            ++limits;
            QVERIFY2((aboveLimit || belowLimit) && !aboveAlarm && !belowAlarm, qPrintable(what));
            QCOMPARE(qint32(block.parameters.value(1)), aboveLimit ? channel.limitHigh : channel.limitLow);
        } else if (kind == 23) {
            ++alarms;
            QVERIFY2(aboveAlarm || belowAlarm, qPrintable(what));
            QCOMPARE(qint32(block.parameters.value(1)), aboveAlarm ? channel.alarmHigh : channel.alarmLow);
        } else {
            ++returns;
            QVERIFY2(!aboveLimit && !belowLimit, qPrintable(what));
        }
    }
    qInfo("%d limit events, %d alarms, %d returns", limits, alarms, returns);
    QVERIFY2(limits > 0 && returns > 0, "half a day should cross a limit and come back");
}

// The two instruments of the first look, as the simulator program makes
// them (a week of archive on its field profile and schedules), polled every
// 10 s by one service: each one's archive reaches the database within the
// first minutes.
void tst_simrecorder::firstLookInstrumentsStoreADayWithinMinutes_data()
{
    QTest::addColumn<bool>("dialling");
    QTest::newRow("dialling the instrument port") << true;
    QTest::newRow("polled on their own ports") << false;
}

void tst_simrecorder::firstLookInstrumentsStoreADayWithinMinutes()
{
    QFETCH(bool, dialling);
    CSimInstrument first, second;
    // The addresses and serial numbers of tools/first-look.sh.
    first.setAddress(5);
    second.setAddress(6);
    SSimSerialNumber serial14, serial7;
    QVERIFY(SSimSerialNumber::fromHex(QStringLiteral("1234005600070e00"), serial14)
            && SSimSerialNumber::fromHex(QStringLiteral("1234005600080700"), serial7));
    first.setSerialNumber(serial14);
    second.setSerialNumber(serial7);
    QScopedPointer<CSimModel14> model14(firstLookModel14(&first));
    QScopedPointer<CSimModel7> model7(firstLookModel7(&second));
    CSimModel14Recorder recorder14(model14.data());
    CSimModel7Recorder recorder7(model7.data());
    QElapsedTimer recording;
    recording.start();
    startFirstLookRecording(recorder14, recorder7);
    qInfo("a week of both archives recorded in %lld ms", recording.elapsed());
    CServiceProcess service;
    QVERIFY(service.start());
    CSimTcpListenLink link14(&first), link7(&second);
    std::unique_ptr<CSimTcpClientLink> dial14, dial7;
    if (dialling) {
        dial14 = std::make_unique<CSimTcpClientLink>(&first, QStringLiteral("127.0.0.1"), service.kvt80Port());
        dial7 = std::make_unique<CSimTcpClientLink>(&second, QStringLiteral("127.0.0.1"), service.kvt80Port());
        dial14->start();
        dial7->start();
    } else {
        QVERIFY(link14.listen(QHostAddress::LocalHost, 0) && link7.listen(QHostAddress::LocalHost, 0));
    }
    OXTClient::CClientConnection *connection = connectAsAdministrator(service, QStringLiteral("Rig"), kConnectMs);
    QVERIFY(connection);
    QUuid subdivision;
    {
        OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
    }
    QElapsedTimer since;
    since.start();
    const QUuid guid14 = addPolledDevice(connection, subdivision, DeviceTypeKvt80Model14, 5,
                                         dialling ? 0 : link14.port(), 10000);
    const QUuid guid7 = addPolledDevice(connection, subdivision, DeviceTypeKvt80Model7, 6,
                                        dialling ? 0 : link7.port(), 10000);
    const QString database = OXTTest::serviceDatabasePath(service);
    auto storedRows = [&database](const QUuid &device) {
        OXTTest::CDbFile file(database);
        const auto rows = file.rows(QStringLiteral("SELECT COUNT(*) FROM T_CHANNEL C JOIN T_DEVICE D ON D.F_ID = "
                                                   "C.F_ID_DEVICE WHERE D.F_GUID = ?"),
                                    {device.toString()});
        return rows.isEmpty() ? 0 : rows.first().first().toInt();
    };
    qint64 at14 = -1, at7 = -1;
    // "The first minutes": three of them; the bound only stops a hang.
    const qint64 firstMinutesMs = 180000;
    // Each look opens the database afresh: four a second tell the time of the
    // first stored day well enough against minutes, where the default tick
    // would open it two hundred times a second for half a minute.
    const int lookMs = 250;
    const bool ended = OXTTest::waitFor(
        [&] {
            if (at14 < 0 && storedRows(guid14) > 0)
                at14 = since.elapsed();
            if (at7 < 0 && storedRows(guid7) > 0)
                at7 = since.elapsed();
            return (at14 >= 0 && at7 >= 0) || since.elapsed() > 4 * firstMinutesMs;
        },
        int(5 * firstMinutesMs), lookMs);
    qInfo("first stored day: model 14 after %lld ms, model 7 after %lld ms%s", at14, at7,
          ended ? "" : " (still waiting)");
    OXTClient::CClientConnectionHolder::instance()->removeConnection(connection->guid());
    QCOMPARE(service.stop(), 0);
    QVERIFY2(at14 >= 0 && at14 <= firstMinutesMs, qPrintable(QString::number(at14)));
    QVERIFY2(at7 >= 0 && at7 <= firstMinutesMs, qPrintable(QString::number(at7)));
}

void tst_simrecorder::model7ArchiveReachesTheServiceAsRecorded_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("key records with deltas") << 1;
    QTest::newRow("compressed sectors") << 2;
}

// Six hours of the model 7 of the field profile at one record in 2 s, the
// clock at noon: its channels named from the shipped dictionary, values as
// the waveforms gave them, the brigade taking over at 08:00, the lock relay
// events of its alarms.
void tst_simrecorder::model7ArchiveReachesTheServiceAsRecorded()
{
    QFETCH(int, format);
    // The names and units of the dictionary beside the service for codes 1, 2 and 6.
    const QList<SChannelPlan> plans{
        {QStringLiteral("Вес на крюке"), QStringLiteral("т"), 1, 1, QStringLiteral("triangle:22:13:173+sine:0:4:2203"),
         {{QStringLiteral("triangle"), 22, 13, 173}, {QStringLiteral("sine"), 0, 4, 2203}}, 30.0, 34.0},
        {QStringLiteral("Давление на манифольде"), QStringLiteral("МПа"), 2, 2, QStringLiteral("sine:4.2:2.5:71"),
         {{QStringLiteral("sine"), 4.2L, 2.5L, 71}}, 6.0, 6.5},
        {QStringLiteral("Расход на входе"), QStringLiteral("л/с"), 6, 1, QStringLiteral("square:12:6:251"),
         {{QStringLiteral("square"), 12, 6, 251}}, 19.4, 21.0},
    };
    CSimInstrument instrument;
    instrument.setAddress(4);
    SSimSerialNumber serial;
    serial.model = 7;
    instrument.setSerialNumber(serial);
    CSimModel7 model(&instrument);
    model.channels.clear();
    for (const SChannelPlan &plan : plans) {
        SSimModel7Channel channel;
        channel.code = plan.code;
        channel.point = quint16(plan.point);
        channel.limit = quint16(qRound(plan.limit * qPow(10, plan.point)));
        channel.alarm = quint16(qRound(plan.alarm * qPow(10, plan.point)));
        QVERIFY(SSimWaveform::fromText(plan.waveform, channel.waveform));
        model.channels.append(channel);
    }
    model.codes = {15, 21, 2107, 2, 4};
    model.setRingShape(format, 16384, 512);
    const QDate today = QDate::currentDate();
    CSimModel7Recorder recorder(&model);
    recorder.schedule.brigades = {15, 16};
    recorder.schedule.brigadeDays = 1;
    model.clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(today, QTime(12, 0)));
    recorder.recordHistory(QDateTime(today, QTime(6, 0)));
    recorder.start();
    const int current = int(model.currentSector());
    // The brigade of a shift day, counted from 08:00.
    auto brigadeAt = [](const QDateTime &t) {
        const qint64 day = t.date().toJulianDay() - (t.time() < QTime(8, 0) ? 1 : 0);
        return QByteArray::number(day % 2 == 0 ? 15 : 16);
    };

    TStored stored;
    int rows = 0;
    QStringList names;
    QVERIFY(readThroughService(instrument, DeviceTypeKvt80Model7,
                               [current](int sector) { return sector >= current; }, stored, rows, names));
    // Six hours of three channels are enough for the service to store the day while it reads.
    QVERIFY2(rows > 0, "no day reached the database");
    QCOMPARE(names, QStringList({plans.at(0).name, plans.at(1).name, plans.at(2).name}));

    const QDateTime from(today, QTime(6, 0)), until(today, QTime(11, 45));
    QList<SStoredBlock> values, events;
    for (const SStoredBlock &block : qAsConst(stored)) {
        if (block.time >= from && block.time <= until)
            (block.event >= 0 ? events : values).append(block);
    }
    // A record every 2 s, none lost.
    QCOMPARE(values.first().time, from);
    QCOMPARE(values.size(), int(from.secsTo(until) / 2) + 1);
    QVector<QVector<int>> shown(plans.size());
    for (int i = 0; i < values.size(); ++i) {
        const SStoredBlock &block = values.at(i);
        QCOMPARE(block.time, from.addSecs(2 * i));
        QCOMPARE(block.brigade, brigadeAt(block.time));
        QCOMPARE(block.work + "/" + block.field + "/" + block.cluster + "/" + block.well, QByteArray("2/4/21/2107"));
        for (int c = 0; c < plans.size(); ++c) {
            const SChannelPlan &plan = plans.at(c);
            QCOMPARE(block.points.value(plan.name, -2), plan.point);
            const qint64 raw = block.raws.value(plan.name, -1);
            QVERIFY2(isRoundingOf(raw, waveAt(plan.shapes, block.time), plan.point),
                     qPrintable(QStringLiteral("%1 at %2: %3").arg(plan.name, block.time.toString()).arg(raw)));
            shown[c] << (raw >= qRound64(plan.alarm * qPow(10, plan.point)) ? 2
                         : raw >= qRound64(plan.limit * qPow(10, plan.point)) ? 1 : 0);
        }
    }
    // The lock relay switches when the recorded state enters or leaves the alarm.
    QList<SStoredBlock> expectedEvents;
    for (int c = 0; c < plans.size(); ++c) {
        bool alarmed = shown.at(c).first() == 2;
        for (const auto &change : recordedStates(shown.at(c), 2)) {
            if ((change.second == 2) == alarmed)
                continue;
            alarmed = change.second == 2;
            SStoredBlock event;
            event.time = from.addSecs(2 * change.first);
            event.event = 8;
            event.tag1 = quint16(c);
            event.eventChannel = plans.at(c).name;
            expectedEvents << event;
        }
    }
    std::stable_sort(expectedEvents.begin(), expectedEvents.end(),
                     [](const SStoredBlock &a, const SStoredBlock &b) { return a.time < b.time; });
    QVERIFY2(expectedEvents.size() > 4, "the waveforms should cross their alarms in six hours");
    QList<SStoredBlock> relays;
    QStringList others;
    for (const SStoredBlock &event : qAsConst(events)) {
        if (event.event == 8)
            relays << event;
        else
            others << QStringLiteral("%1 %2 %3 %4 %5").arg(event.time.toString(QStringLiteral("hh:mm:ss")))
                          .arg(event.event).arg(event.tag2).arg(event.tag3).arg(QString::fromLatin1(event.brigade));
    }
    // Switched on with the first record; the next crew keys its brigade in at 08:00.
    QCOMPARE(others, QStringList({QStringLiteral("06:00:00 1 0 0 ") + QString::fromLatin1(brigadeAt(from)),
                                  QStringLiteral("08:00:00 76 %1 %2 %1")
                                      .arg(QString::fromLatin1(brigadeAt(from)),
                                           QString::fromLatin1(brigadeAt(QDateTime(today, QTime(8, 0)))))}));
    QCOMPARE(relays.size(), expectedEvents.size());
    for (int i = 0; i < relays.size(); ++i) {
        QCOMPARE(relays.at(i).time, expectedEvents.at(i).time);
        QCOMPARE(relays.at(i).tag1, expectedEvents.at(i).tag1);
        QCOMPARE(relays.at(i).eventChannel, expectedEvents.at(i).eventChannel);
    }
}

QTEST_GUILESS_MAIN(tst_simrecorder)
#include "tst_simrecorder.moc"
