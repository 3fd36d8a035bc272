#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <QtEndian>
#include <QtTest>

#include "hangbound.h"
#include "trendfixtures.h"

#include "archive/formarchive.h"
#include "archive/oxt3file.h"
#include "clientdispatcher.h"
#include "archive/dbarchiveinfo.h"
#include "servicearchivedays.h"
#include "clientshareddata.h"
#include "charts/channelcurvedata.h"
#include "charts/channelschart.h"
#include "charts/channelcurve.h"
#include "model/channel.h"
#include "model/kernelinfo.h"
#include "simmodel7.h"
#include "state/channeltitle.h"
#include "state/connectionfrontsystems.h"
#include "state/frontsystem.h"
#include "trends/trendsgrid.h"
#include "trends/trendstabwidget.h"
#include "trends/trendswidget.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kPollMs = OXTTest::kHangMs;
// The first record of the simulated ring, a past day.
const QDateTime kRingStart(QDate(2024, 3, 4), QTime(8, 0));

// A simulated model 7 at address 5 on loopback: two channels of codes 1 and
// 2, and an archive ring of LZ sectors, one record every 10 s.
struct SPolledModel7
{
    // Sectors 0 to currentSector hold records, 56 a sector.
    explicit SPolledModel7(quint32 currentSector = 1)
        : model(&instrument)
        , link(&instrument)
    {
        instrument.setAddress(5);
        OXTSim::SSimSerialNumber serial;
        serial.model = 7;
        serial.serial = quint16(0x1000 + QRandomGenerator::global()->bounded(0xE000));
        instrument.setSerialNumber(serial);
        model.clock = QDateTime::currentDateTime();
        model.buildRing(2, 4, 512, currentSector, false, kRingStart);
    }

    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel7 model;
    OXTSim::CSimTcpListenLink link;
};

// The service program copied into a folder of its own, with the channel
// dictionary beside it when one is given.
bool placeService(const QTemporaryDir &folder, const QByteArray &dictionary, QString &program)
{
    program = folder.filePath(QStringLiteral("OXTService"));
    if (!QFile::copy(QStringLiteral(OXT_SERVICE_BINARY), program))
        return false;
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (dictionary.isEmpty())
        return true;
    if (!QDir(folder.path()).mkpath(QStringLiteral("ChannelsDescription")))
        return false;
    QFile file(folder.filePath(QStringLiteral("ChannelsDescription/KVT80ChannelsDescription_ru")));
    return file.open(QIODevice::WriteOnly) && file.write(dictionary) == dictionary.size();
}

// The model 7 behind the port, added by the editor and polled; its GUID once
// its channels reached the connection's mirror, else null.
QUuid addPolledModel7Through(CProjectEditor &editor, const QUuid &subdivision, quint16 port)
{
    QSignalSpy channels(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedChannelHolder);
    QSignalSpy added(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedDevice);
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model7);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    auto *tcp = new COXTTcpConnectionInfo;
    tcp->setHostAddress(QStringLiteral("127.0.0.1"));
    tcp->setPort(port);
    tcp->setConnectionTimeout(1000);
    device->setConnectionInfo(tcp);
    auto *kernelInfo = new COXTKVT80Model7KernelInfo;
    kernelInfo->setNetAddress(5);
    kernelInfo->setTimeout(1000);
    kernelInfo->setSendAttempt(2);
    device->setKernelInfo(kernelInfo);
    device->interviewInfo()->setTimeout(300);
    const QUuid guid = device->objectGuid();
    editor.send(createAddDeviceMessage(device));
    if (!OXTTest::waitFor([&]() { return added.count() == 1; }, kWaitMs))
        return QUuid();
    editor.send(createSetDeviceInterviewMessage(guid, true));
    if (!OXTTest::waitFor([&]() { return !channels.isEmpty(); }, kPollMs))
        return QUuid();
    return guid;
}

// Asks the service for the day until its answer holds it: the instrument's
// ring is read in the background, and a window asked too early waits for
// an answer of that day.
bool serviceHoldsDay(CClientConnection *connection, const QUuid &device, const QDate &day, int timeoutMs)
{
    bool held = false;
    // An answer that comes after the next request went still counts.
    QSet<uint> asked;
    const QMetaObject::Connection answers = QObject::connect(
        CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo,
        [&](const QUuid &, uint requestId, COXTDBKVT80ArchiveChannelsInfo *info, COXTDBKVT80ArchiveChannelsInfo *,
            COXTMediaInfo *) {
            if (asked.contains(requestId) && info && info->getDates().contains(day))
                held = true;
        });
    QElapsedTimer clock;
    clock.start();
    while (!held && clock.elapsed() < timeoutMs) {
        const uint request = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
        asked.insert(request);
        std::unique_ptr<COXTMessage> message(
            createGetArchiveChannelsMessage(request, device, {day.toString(QStringLiteral("yyyy-MM-dd"))}));
        connection->sendMessage(message.get());
        // Not held yet: asked again.
        if (OXTTest::waitFor([&] { return held; }, 1000))
            break;
    }
    QObject::disconnect(answers);
    return held;
}

SChannelCurveData *curveNamed(const CFormArchive &window, const QString &name)
{
    for (CChannelsChart *chart : window.grid().charts())
        for (CChannelCurve *curve : chart->channelCurves())
            if (curve->curveData() && curve->curveData()->name == name)
                return curve->curveData();
    return nullptr;
}

} // namespace

// A model 7 polled by the real service from the simulator: its channels make
// curves in a trend cell and its archive a day curve in the archive window,
// named by the service's dictionary or, for a code it does not know, by the
// code itself.
// Its day, still waiting for the store, exported and uploaded back, is
// listed once whether it is re-coded before or after.
class tst_Model7Channels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chartsAndTrends_data();
    void chartsAndTrends();
    void uploadedDayIsListedOnce_data();
    void uploadedDayIsListedOnce();
};

void tst_Model7Channels::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void tst_Model7Channels::chartsAndTrends_data()
{
    QTest::addColumn<QByteArray>("dictionary");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("secondTitle");
    QTest::newRow("without a dictionary") << QByteArray() << "<1>" << "<1>" << "<2>";
    QTest::newRow("code 1 in the dictionary")
        << QByteArray(R"([{"Code": 1, "Name": "Weight", "Symbol": "W", "Measure": "t"}])") << "Weight"
        << formatChannelTitle(QStringLiteral("Weight"), QStringLiteral("W"), QStringLiteral("t")) << "<2>";
}

void tst_Model7Channels::chartsAndTrends()
{
    QFETCH(QByteArray, dictionary);
    QFETCH(QString, first);
    QFETCH(QString, firstTitle);
    QFETCH(QString, secondTitle);
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    QTemporaryDir programFolder;
    QString program;
    QVERIFY(placeService(programFolder, dictionary, program));
    SPolledModel7 sim;
    QVERIFY(sim.link.listen(QHostAddress::LocalHost, 0));
    {
        CServiceProcess service(program);
        QVERIFY2(service.start(), qPrintable(service.log()));
        CProjectEditor editor(service.clientsPort());
        QVERIFY(editor.login(kWaitMs));
        CClientConnection *connection = connectAsAdministrator(service, QStringLiteral("Rig server"), kWaitMs);
        QVERIFY(connection);
        QVERIFY(OXTTest::waitFor([&] { return !topSubdivision(connection).isNull(); }, kWaitMs));
        const QUuid device = addPolledModel7Through(editor, topSubdivision(connection), sim.link.port());
        QVERIFY(!device.isNull());
        frontSystemOf(connection)->addFrontDevice(COXTFrontDevice::create(device));

        // The trend cell lists both channels and charts their values.
        {
            CTrendsTabWidget tab(false);
            CTrendsWidget *cell = tab.grid()->trendsCells().first();
            cell->setTimeout(1000);
            QVERIFY(OXTTest::waitFor(
                [&] { return cell->selectTrend(connection->guid(), KVT80CodeBrigade, device, true); }, kWaitMs));
            OXT_TRY_VERIFY_WITH_TIMEOUT(cell->containsChannel(firstTitle) && cell->containsChannel(secondTitle),
                                     kPollMs);
            // Channel code 1 reports 123 with one decimal.
            const auto charted = [&] {
                const QVector<double> &values = cell->channelData(firstTitle)->yValues;
                return std::any_of(values.cbegin(), values.cend(), [](double v) { return qFuzzyCompare(v, 12.3); });
            };
            OXT_TRY_VERIFY_WITH_TIMEOUT(charted(), kPollMs);
            // Under Xvfb with OXT_LOOK_FOLDER: the trend cell as the operator sees it.
            if (!qEnvironmentVariableIsEmpty("OXT_LOOK_FOLDER")) {
                tab.resize(900, 600);
                tab.show();
                QTest::qWait(1500);
                QVERIFY(tab.grab().save(QDir(qEnvironmentVariable("OXT_LOOK_FOLDER"))
                                            .filePath(QStringLiteral("model7-trend-%1.png").arg(QTest::currentDataTag()))));
            }
        }

        // The archive day: channel code 1's records, one curve of one segment.
        const QVector<OXTSim::SSimModel7Record> records = sim.model.records();
        QVERIFY(records.size() > 10);
        {
        CFormArchive window;
        window.show();
        QVERIFY(OXTTest::waitFor([&] { return !window.choice().isLoadingSettings() && !window.isWaiting(); }, kWaitMs));
        QCOMPARE(window.choice().currentConnectionGuid(), connection->guid());
        SArchiveChannelsRequest request;
        request.deviceGuid = device;
        request.dates = {kRingStart.date()};
        // The simulator's codes: brigade 12, work 3, field 4, cluster 5, well 6.
        request.codes = {{KVT80CodeBrigade, "12"}, {KVT80CodeWork, "3"}, {KVT80CodeField, "4"},
                         {KVT80CodeCluster, "5"}, {KVT80CodeWell, "6"}};
        request.windowBegin = QDateTime(kRingStart.date(), QTime(0, 0));
        request.windowEnd = QDateTime(kRingStart.date(), QTime(23, 59, 59, 999));
        request.itemCount = 1;
        QVERIFY(serviceHoldsDay(connection, device, kRingStart.date(), kPollMs));
        // The service reads the ring over one interview or more and stores
        // each part as it comes, so the day can first be listed with part of
        // its records: it is asked again until every record is in.
        SChannelCurveData *curve = nullptr;
        QElapsedTimer reading;
        reading.start();
        do {
            if (curve)
                QTest::qWait(200);
            window.display().shownRequest() = request;
            window.display().setShiftWindowShown(true);
            window.display().requestArchiveChannels(false);
            OXT_TRY_VERIFY_WITH_TIMEOUT(!window.isWaiting(), kWaitMs);
            curve = curveNamed(window, first);
            QVERIFY(curve);
        } while (curve->xValues.size() < records.size() && reading.elapsed() < kPollMs);
        QCOMPARE(curve->xValues.size(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            // Records 10 s apart; the first channel's raw value in bytes 6 and 7, one decimal.
            const double x = double(kRingStart.addSecs(10 * i).toMSecsSinceEpoch());
            const double y = qFromLittleEndian<quint16>(records.at(i).bytes.constData() + 6) / 10.0;
            QCOMPARE(curve->xValues.at(i), x);
            QCOMPARE(curve->yValues.at(i), y);
        }
        // Lines between the records: no point after the first starts a segment.
        for (int index : qAsConst(curve->gapIndexes))
            QVERIFY2(index == 0 || index >= records.size(), qPrintable(QString::number(index)));
        }
        CClientConnectionHolder::destroyInstance();
    }
    qunsetenv("APPDATA");
}

void tst_Model7Channels::uploadedDayIsListedOnce_data()
{
    QTest::addColumn<bool>("recodeFirst");
    QTest::addColumn<bool>("recodeAfter");
    QTest::newRow("uploaded as polled") << false << false;
    QTest::newRow("re-coded after the upload") << false << true;
    QTest::newRow("re-coded before the export") << true << false;
}

// A day still waiting for the store, exported as the archive window writes
// it and uploaded back for its own device, re-coded before or after: the
// codes answer lists the day once, with one set of codes.
void tst_Model7Channels::uploadedDayIsListedOnce()
{
    QFETCH(bool, recodeFirst);
    QFETCH(bool, recodeAfter);
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    QTemporaryDir programFolder;
    QString program;
    QVERIFY(placeService(programFolder, QByteArray(), program));
    // One sector, which the service reads in one piece: the day is whole once
    // it is listed, so no record read after a re-coding brings the polled
    // codes back into it.
    SPolledModel7 sim(0);
    QVERIFY(sim.link.listen(QHostAddress::LocalHost, 0));
    {
        CServiceProcess service(program);
        QVERIFY2(service.start(), qPrintable(service.log()));
        CProjectEditor editor(service.clientsPort());
        QVERIFY(editor.login(kWaitMs));
        CClientConnection *connection = connectAsAdministrator(service, QStringLiteral("Rig server"), kWaitMs);
        QVERIFY(connection);
        QVERIFY(OXTTest::waitFor([&] { return !topSubdivision(connection).isNull(); }, kWaitMs));
        const QUuid device = addPolledModel7Through(editor, topSubdivision(connection), sim.link.port());
        QVERIFY(!device.isNull());
        const QDate day = kRingStart.date();
        QVERIFY(serviceHoldsDay(connection, device, day, kPollMs));
        const QString channels = QStringLiteral("T_CHANNEL");
        const QString codes = QStringLiteral("T_CODE");
        // Small archives: the polled day is still waiting for the store.
        QVERIFY(serviceDayBlobs(service, channels, device, day).isEmpty());

        // The simulator's codes: brigade 12, work 3, field 4, cluster 5, well 6.
        const QStringList polled{"12", "3", "4", "5", "6"};
        const QStringList recoded{"12", "8", "4", "5", "6"};
        // The codes answer's entries of the device and day, and their code sets.
        const auto listed = [&](int &entries, QList<QStringList> &sets) {
            entries = 0;
            sets.clear();
            const uint asked = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
            bool answered = false;
            const QMetaObject::Connection answers = QObject::connect(
                CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveCodesInfo,
                [&](const QUuid &, uint requestId, const QList<COXTDBKVT80ArchiveCodesInfo *> &infos) {
                    if (requestId != asked)
                        return;
                    answered = true;
                    for (const COXTDBKVT80ArchiveCodesInfo *info : infos) {
                        const COXTDBKVT80ArchiveCodesDateItem *item =
                            info && info->deviceGuid() == device ? info->getDateItem(day) : nullptr;
                        if (item) {
                            ++entries;
                            sets += codesOfDayData(item->getData());
                        }
                    }
                });
            std::unique_ptr<COXTMessage> message(createGetArchiveCodesMessage(asked, day, day));
            connection->sendMessage(message.get());
            const bool done = OXTTest::waitFor([&] { return answered; }, kWaitMs);
            QObject::disconnect(answers);
            return done;
        };
        // The window's change of codes: the day's new codes data, the old and the new codes.
        // The service re-codes the day waiting for the store at once and
        // writes the stored codes row after, in the database's own time;
        // until then a codes answer lists the stored row's old codes beside
        // the new. The change has ended once the stored row, when there is
        // one, holds the new codes.
        const auto recode = [&](bool stored) {
            std::unique_ptr<COXTMessage> message(
                createChangeCodesMessage(device, day, codesDayData({recoded}), polled, recoded));
            connection->sendMessage(message.get());
            int entries = 0;
            QList<QStringList> sets;
            if (!OXTTest::waitFor([&] { return listed(entries, sets) && sets.contains(recoded); }, kWaitMs))
                return false;
            return !stored || OXTTest::waitFor(
                                  [&] {
                                      return codesOfDayData(serviceDayBlobs(service, codes, device, day).value(0))
                                             == QList<QStringList>{recoded};
                                  },
                                  kWaitMs);
        };
        if (recodeFirst)
            QVERIFY(recode(false));

        // The day as the archive window receives it, written as its export does.
        QByteArray shown;
        {
            const uint asked = OXTClient::CClientDbRequestIdGenerator::instance()->nextId();
            const QMetaObject::Connection answers = QObject::connect(
                CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionGettedKvt80ArchiveChannelsInfo,
                [&](const QUuid &, uint requestId, COXTDBKVT80ArchiveChannelsInfo *info, COXTDBKVT80ArchiveChannelsInfo *,
                    COXTMediaInfo *) {
                    if (requestId == asked && info && info->getDateItem(day))
                        shown = info->getDateItem(day)->getData();
                });
            std::unique_ptr<COXTMessage> message(
                createGetArchiveChannelsMessage(asked, device, {day.toString(QStringLiteral("yyyy-MM-dd"))}));
            connection->sendMessage(message.get());
            OXT_TRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kWaitMs);
            QObject::disconnect(answers);
        }
        QByteArray body;
        QVERIFY(oxt3DayBody(shown, day, body));
        QByteArray header;
        {
            CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
            COXTDevice *polledDevice = mirror.storage()->system()->device(device);
            auto *state = objectCast<COXTKVT80DeviceState>(polledDevice->deviceState());
            QVERIFY(state && state->serialNumber());
            const COXTKVT80SerialNumber *serial = state->serialNumber();
            header = oxt3Header(serial->model(), serial->number(), serial->release(), serial->serial(), 1,
                                quint8(polledDevice->deviceType()));
        }
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("day.oxt3"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(header + oxt3Record(body)) == header.size() + oxt3Record(body).size());
        }
        QSignalSpy sent(connection, &CClientConnection::signalDispatcherUploadSent);
        QVERIFY(connection->uploadFiles(OXTClient::CClientDispatcher::UploadOxt3, {path}, device,
                                        QStringLiteral("day.oxt3")) != 0);
        QVERIFY(sent.wait(kWaitMs));
        QVERIFY(OXTTest::waitFor([&] { return !serviceDayBlobs(service, channels, device, day).isEmpty(); }, kPollMs));
        if (recodeAfter)
            QVERIFY(recode(true));

        int entries = 0;
        QList<QStringList> sets;
        QVERIFY(listed(entries, sets));
        QCOMPARE(entries, 1);
        const QStringList expected = recodeFirst || recodeAfter ? recoded : polled;
        QCOMPARE(sets, QList<QStringList>{expected});
        QCOMPARE(codesOfDayData(serviceDayBlobs(service, codes, device, day).value(0)), QList<QStringList>{expected});
        CClientConnectionHolder::destroyInstance();
    }
    qunsetenv("APPDATA");
}

QTEST_MAIN(tst_Model7Channels)
#include "tst_model7channels.moc"
