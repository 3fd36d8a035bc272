#include "eventwait.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QRegularExpression>
#include <QtTest>

#include "hangbound.h"
#include "adminconnection.h"
#include "archive/codesstore.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchive.h"
#include "charts/channelschart.h"
#include "charts/multiaxisplot.h"
#include <qwt_plot_marker.h>
#include "archive/archivedeleterun.h"
#include "archive/formarchiveui.h"
#include "archive/managerchangecodes.h"
#include "archive/oxt3file.h"
#include "archivedayfixtures.h"
#include "archivefixtures.h"
#include "codesgroupopening.h"
#include "clientdispatcher.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "modalsteps.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/messagefactory.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "servicearchivedays.h"
#include "mainwindow/uploadsession.h"
#include "managerpeer.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/tablesizeselector.h"

using namespace OXTCore;
using namespace OXTGui;
using namespace OXTTest;
using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

const QDate kFirstDay(2024, 3, 4);
const QDate kSecondDay(2024, 3, 5);
const QString kChannel = QStringLiteral("T_CHANNEL");
const QString kCodes = QStringLiteral("T_CODE");


// The stored channel data of the two days: a parameters block and an event
// block with parameters in one stream, a second stream with an event block
// without parameters; the second day holds one stream without blocks.
QByteArray storedFirstDay()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({channelInfo(2, "Pressure", "P", "MPa"), channelInfo(3, "Torque", "M", "kN")},
            {stream(1, {parametersBlock(blockIndex(1, 1), msecsAt(9), {{2, 0x320}, {3, 0x41}}),
                        eventBlock(blockIndex(1, 2), msecsAt(10), 0x0208, {1, 2})}),
             stream(2, {eventBlock(blockIndex(2, 1), msecsAt(11), 15)})}));
    d->setDate(kFirstDay);
    return d->channelsData(true);
}

QByteArray storedSecondDay()
{
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({channelInfo(2, "Pressure", "P", "MPa")}, {stream(7, {})}));
    d->setDate(kSecondDay);
    return d->channelsData(true);
}

void writeText(QDataStream &out, const QByteArray &text)
{
    out << quint8(text.size());
    out.writeRawData(text.constData(), text.size());
}

QByteArray littleEndian(const std::function<void(QDataStream &)> &write)
{
    return bytesOf(write, QDataStream::LittleEndian);
}

// The day bodies as the file lays them out, written here field by field.
QByteArray expectedFirstBody()
{
    return littleEndian([](QDataStream &out) {
        out << quint16(2);
        out << quint16(2);
        writeText(out, "Pressure");
        writeText(out, "P");
        writeText(out, "MPa");
        out << quint8(0);
        out << quint16(3);
        writeText(out, "Torque");
        writeText(out, "M");
        writeText(out, "kN");
        out << quint8(0);
        out << quint32(2) << kFirstDay;
        out << quint32(1) << qint32(2);
        out << quint64(blockIndex(1, 1)) << quint8(3) << QTime::fromMSecsSinceStartOfDay(msecsAt(9));
        for (const char *code : {"12", "3", "45", "6", "789"})
            writeText(out, code);
        out << quint16(2) << quint16(2) << qint32(0x320) << quint16(3) << qint32(0x41);
        out << quint64(blockIndex(1, 2)) << quint8(4) << QTime::fromMSecsSinceStartOfDay(msecsAt(10));
        out << quint32(0x0208) << qint32(2) << quint32(1) << quint32(2);
        out << quint32(2) << qint32(1);
        out << quint64(blockIndex(2, 1)) << quint8(4) << QTime::fromMSecsSinceStartOfDay(msecsAt(11));
        out << quint32(15) << qint32(0);
    });
}

QByteArray expectedSecondBody()
{
    return littleEndian([](QDataStream &out) {
        out << quint16(1) << quint16(2);
        writeText(out, "Pressure");
        writeText(out, "P");
        writeText(out, "MPa");
        out << quint8(0) << quint32(1) << kSecondDay << quint32(7) << qint32(0);
    });
}

// The file as header and uncompressed bodies; false when its framing is off.
bool readOxt3File(const QString &path, QByteArray &header, QList<QByteArray> &bodies)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    header = bytes.left(Oxt3HeaderBytes);
    QDataStream in(bytes.mid(Oxt3HeaderBytes));
    in.setVersion(15);
    in.setByteOrder(QDataStream::LittleEndian);
    while (!in.atEnd()) {
        quint32 length = 0;
        QByteArray compressed;
        in >> length >> compressed;
        if (in.status() != QDataStream::Ok || quint32(compressed.size()) != length)
            return false;
        bodies << qUncompress(compressed);
    }
    return true;
}

void answerFileDialog(const QString &path)
{
    whenShown<QFileDialog>([path](QFileDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
}

// Answers the next message box with the button of that text, keeping its text.
void pressInBox(QString *text, const QString &button = QStringLiteral("OK"))
{
    whenShown<QMessageBox>([text, button](QMessageBox *box) {
        if (text)
            *text = box->text();
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
    });
}

QProgressDialog *progressOf(CFormArchive &window, const char *name)
{
    return window.findChild<QProgressDialog *>(QLatin1String(name));
}

// The service deletes a day's channels, then its codes, each a step of its
// store's thread of their own: the day is gone once both are, and not before
// (the next test stores the day again).
bool dayGoneFromService(const CServiceProcess &service, const QUuid &device, const QDate &day)
{
    return serviceDayBlobs(service, kChannel, device, day).isEmpty()
           && serviceDayBlobs(service, kCodes, device, day).isEmpty();
}

} // namespace

// The archive window's exports and its commands on what the service keeps,
// against a real service holding stored days: the .oxt3 files it writes and
// the service reads back, the deletions, reloads and re-codings the service
// receives and carries out, and the codes tree following what the service
// reports.
class tst_FormArchiveCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void headerAndDaysCompactly();
    void exportBrigadeWritesWhatTheServiceReadsBack();
    void exportOnServerHandsAPrivateFile();
    void cancelledOrDamagedExportLeavesNoFile();
    void deleteDayTakesEveryDeviceOfTheDay();
    void deleteCodeItemRunsDayByDay();
    void reloadAndChangeCodesGoToTheService();
    void headerAndPickerFollowTheOtherManager();
    void changedCodesOfTheShownDayReachTheHeader_data();
    void changedCodesOfTheShownDayReachTheHeader();
    void directoryEditKeepsTheShownDay();
    void treeFollowsDirectoryChanges();
    void look();

private:
    // A window over the connection showing the stored days of March 2024.
    bool openOnStoredDays(CFormArchive &window);
    QStandardItem *brigadeGroup(CFormArchive &window);
    // Opens the brigade's group, selects the first device's entry of the day
    // (or the day's own row) and waits for its display.
    bool showEntry(CFormArchive &window, const QString &brigade, const QDate &day, bool dayRow = false);
    // A day of the first device whose one record (in stream streamId, at
    // 09:00) carries brigade 7 and work 3, with the value of that channel.
    // With another brigade, the day holds a second record of that brigade at
    // 10:00.
    bool storeBrigadeSevenDay(const QDate &date, int streamId, quint16 channel = 2,
                              const QByteArray &otherBrigade = QByteArray());
    void select(CFormArchive &window, QStandardItem *item);
    QString serviceLog(const QString &kind) const;

    QTemporaryDir m_appData;
    QTemporaryDir m_files;
    CServiceProcess *m_service = nullptr;
    CClientConnection *m_connection = nullptr;
    QUuid m_first;
    QUuid m_second;
    QUuid m_target;
    QUuid m_subdivision;
    QString m_subdivisionName;
    QUuid m_brigade;
    QScopedPointer<CManagerPeer> m_peer;
};

void tst_FormArchiveCommands::initTestCase()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("APPDATA", m_appData.path().toUtf8());
    m_service = new CServiceProcess;
    QVERIFY(m_service->start(20000));
    m_connection = connectAsAdministrator(*m_service, QStringLiteral("Field server"), kConnectMs);
    QVERIFY(m_connection);
    m_first = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    m_second = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    m_target = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
    QVERIFY(!m_first.isNull() && !m_second.isNull() && !m_target.isNull());
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        COXTSubdivision *first = mirror.storage()->system()->stuffHolder()->subdivisions().first();
        m_subdivision = first->objectGuid();
        m_subdivisionName = first->name();
    }
    QSignalSpy brigades(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionAddedBrigade);
    auto *brigade = new COXTBrigade;
    brigade->setCode(QStringLiteral("7"));
    brigade->setName(QStringLiteral("Brigade 7"));
    m_brigade = brigade->objectGuid();
    QScopedPointer<COXTMessage> message(createAddBrigadeMessage(brigade, m_subdivision));
    m_connection->sendMessage(message.data());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!brigades.isEmpty(), kWaitMs);
    m_peer.reset(new CManagerPeer(QStringLiteral(OXT_MANAGER_PEER)));
    QVERIFY2(m_peer->start(*m_service, kConnectMs), qPrintable(m_peer->errors()));
}

void tst_FormArchiveCommands::cleanupTestCase()
{
    m_peer.reset();
    CClientConnectionHolder::destroyInstance();
    delete m_service;
    qunsetenv("APPDATA");
}

// Every case starts from the same stored days: two of the first device (brigade
// 7, work 3) and the first of them for the second device (brigade 7, work 4).
void tst_FormArchiveCommands::init()
{
    CDbFile file(serviceDatabasePath(*m_service));
    QVERIFY(OXTTest::waitFor([&file] { return file.schemaNames().contains(kChannel); }, kWaitMs));
    QVERIFY(file.exec(QStringLiteral("DELETE FROM T_CHANNEL")));
    QVERIFY(file.exec(QStringLiteral("DELETE FROM T_CODE")));
    QVERIFY(storeServiceDay(*m_service, kChannel, m_first, kFirstDay, storedFirstDay()));
    QVERIFY(storeServiceDay(*m_service, kChannel, m_first, kSecondDay, storedSecondDay()));
    QVERIFY(storeServiceDay(*m_service, kChannel, m_second, kFirstDay, storedSecondDay()));
    QVERIFY(storeServiceDay(*m_service, kCodes, m_first, kFirstDay, codesDayData({{"7", "3", "", "", ""}})));
    QVERIFY(storeServiceDay(*m_service, kCodes, m_first, kSecondDay,
                            codesDayData({{"7", "3", "", "", ""}, {"8", "3", "", "", ""}})));
    QVERIFY(storeServiceDay(*m_service, kCodes, m_second, kFirstDay, codesDayData({{"7", "4", "", "", ""}})));
}

void tst_FormArchiveCommands::cleanup()
{
    qDeleteAll(pendingSteps()->children());
}

// False, with the reason printed, when the window does not get there: the
// caller's QVERIFY ends the test there.
bool tst_FormArchiveCommands::openOnStoredDays(CFormArchive &window)
{
    window.resize(1200, 800);
    window.show();
    if (!OXTTest::waitFor([&]() { return !window.choice().isLoadingSettings(); }, kWaitMs)) {
        qWarning("the window's settings did not load");
        return false;
    }
    child<QDateEdit>(&window, "dateEditDateIntervalTo")->setDate(QDate(2024, 3, 10));
    child<QDateEdit>(&window, "dateEditDateIntervalFrom")->setDate(QDate(2024, 3, 1));
    QTest::mouseClick(child<QPushButton>(&window, "pushButtonDateOk"), Qt::LeftButton);
    if (!OXTTest::waitFor([&]() { return window.codes().codesInfos().size() == 2; }, kWaitMs)) {
        qWarning("the window holds the codes of %d devices, not 2; wait state %d", int(window.codes().codesInfos().size()),
                 window.waitState());
        return false;
    }
    return OXTTest::waitFor([&]() { return window.waitState() == CManagerWaitDialog::WaitIdle; }, kWaitMs);
}

QStandardItem *tst_FormArchiveCommands::brigadeGroup(CFormArchive &window)
{
    return window.codes().findCodesTreeItem(SCodesTreeKey(QStringLiteral("Brigade 7") + m_subdivisionName));
}

bool tst_FormArchiveCommands::storeBrigadeSevenDay(const QDate &date, int streamId, quint16 channel,
                                                   const QByteArray &otherBrigade)
{
    auto *block = parametersBlock(blockIndex(quint32(streamId), 1), msecsAt(9), {{channel, 0x320}});
    block->setCodes({"7", "3", "", "", ""});
    QList<COXTKVT80BaseArchiveDataBlock *> blocks{block};
    QList<QStringList> codes{{"7", "3", "", "", ""}};
    if (!otherBrigade.isEmpty()) {
        auto *other = parametersBlock(blockIndex(quint32(streamId), 2), msecsAt(10), {{channel, 0x330}});
        other->setCodes({otherBrigade, "3", "", "", ""});
        blocks << other;
        codes << QStringList{QString::fromLatin1(otherBrigade), "3", "", "", ""};
    }
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(
        day({channelInfo(channel, "Pressure", "P", "MPa")}, {stream(streamId, blocks)}));
    d->setDate(date);
    return storeServiceDay(*m_service, kChannel, m_first, date, d->channelsData(true))
           && storeServiceDay(*m_service, kCodes, m_first, date, codesDayData(codes));
}

bool tst_FormArchiveCommands::showEntry(CFormArchive &window, const QString &brigade, const QDate &day, bool dayRow)
{
    QStandardItem *group = window.codes().findCodesTreeItem(SCodesTreeKey(brigade + m_subdivisionName));
    if (!group || !openCodesGroup(window, group))
        return false;
    QStandardItem *dayItem = window.codes().findCodesTreeItem(SCodesTreeKey(brigade + m_subdivisionName, day));
    QStandardItem *entry = nullptr;
    for (int row = 0; dayItem && row < dayItem->rowCount(); ++row) {
        if (dayItem->child(row)->data(Qt::UserRole).toUuid() == m_first)
            entry = dayItem->child(row);
    }
    if (!entry)
        return false;
    select(window, dayRow ? dayItem : entry);
    return OXTTest::waitFor([&] {
        return !window.isWaiting() && !window.grid().charts().isEmpty()
               && window.display().sentChannelsRequest().request.dates == QList<QDate>{day};
    }, kWaitMs);
}

void tst_FormArchiveCommands::select(CFormArchive &window, QStandardItem *item)
{
    window.codes().selectionModel()->select(window.codes().proxyModel()->mapFromSource(item->index()),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The service's own log of that kind ("" main, "extended_") beside its program.
QString tst_FormArchiveCommands::serviceLog(const QString &kind) const
{
    const QString folder = QFileInfo(QStringLiteral(OXT_SERVICE_BINARY)).absolutePath() + QStringLiteral("/Logs/");
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yy"));
    QFile file(kind.isEmpty() ? folder + QStringLiteral("OXT_") + date + QStringLiteral(".log")
                              : folder + kind + QStringLiteral("/") + kind + date + QStringLiteral(".log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void tst_FormArchiveCommands::headerAndDaysCompactly()
{
    QCOMPARE(oxt3Header(14, 0x56, 7, 0x0E, 3, 14).toHex(), QByteArray("0e0056000700" "0e00" "03" "0e"));
    // More days than a byte holds: the byte says 255, the records still all go.
    QCOMPARE(quint8(oxt3Header(7, 1, 2, 3, 300, 1).at(8)), quint8(255));
    QCOMPARE(quint8(oxt3Header(7, 1, 2, 3, 300, 1).at(9)), quint8(1));
    QCOMPARE(compactDaysText({QDate(2024, 3, 7), QDate(2024, 3, 2), QDate(2024, 3, 1), QDate(2024, 3, 3)}),
             QStringLiteral("01.03.2024 - 03.03.2024, 07.03.2024"));
    QCOMPARE(compactDaysText({QDate(2024, 3, 1)}), QStringLiteral("01.03.2024"));
    // A code string that grows past 255 bytes once made valid UTF-8 keeps 255.
    QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({channelInfo(1, "W")}, {stream(1, {})}));
    auto *block = parametersBlock(blockIndex(1, 1), 0, {});
    block->setCodes({QByteArray(200, '\xff'), "", "", "", ""});
    d->stream(1)->addArchiveDataBlock(block);
    QByteArray body;
    QVERIFY(oxt3DayBody(d->channelsData(true), kFirstDay, body));
    QVERIFY(body.contains(QByteArray(1, char(255)) + QByteArray("\xef\xbf\xbd")));
}

void tst_FormArchiveCommands::exportBrigadeWritesWhatTheServiceReadsBack()
{
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    // The device and days of the selection, as the channels request keeps them.
    window.display().setShownDevice(m_first, {kSecondDay, kFirstDay});
    const QString chosen = m_files.filePath(QStringLiteral("brigade-7"));
    answerFileDialog(chosen);
    QString saved;
    pressInBox(&saved);
    child<QAction>(&window, "actionExportBrigade")->trigger();
    OXT_TRY_VERIFY_WITH_TIMEOUT(progressOf(window, "exportProgress"), kWaitMs);
    QProgressDialog *progress = progressOf(window, "exportProgress");
    QCOMPARE(progress->windowTitle(), QStringLiteral("Data saved"));
    QCOMPARE(progress->size(), QSize(300, 100));
    QVERIFY(progress->windowModality() == Qt::WindowModal);
    OXT_TRY_COMPARE_WITH_TIMEOUT(saved, QStringLiteral("Successfully saved data"), kWaitMs);

    // The file: the device's serial words and type, then both days in date order.
    QByteArray header;
    QList<QByteArray> bodies;
    QVERIFY(readOxt3File(chosen + QStringLiteral(".oxt3"), header, bodies));
    COXTKVT80SerialNumber serial;
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        auto *state = objectCast<COXTKVT80DeviceState>(mirror.storage()->system()->device(m_first)->deviceState());
        QVERIFY(state && state->serialNumber());
        serial.setModel(state->serialNumber()->model());
        serial.setNumber(state->serialNumber()->number());
        serial.setRelease(state->serialNumber()->release());
        serial.setSerial(state->serialNumber()->serial());
    }
    QCOMPARE(header, oxt3Header(serial.model(), serial.number(), serial.release(), serial.serial(), 2,
                                quint8(DeviceTypeKvt80Model14)));
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(bodies.at(0).toHex(), expectedFirstBody().toHex());
    QCOMPARE(bodies.at(1).toHex(), expectedSecondBody().toHex());

    // Uploaded again for another device, the service stores the same days.
    CUploadSession session(&window, m_connection, uint(QFileInfo(chosen + ".oxt3").size() / 102400 + 1));
    CUploadSession::SJob job;
    job.kind = OXTClient::CClientDispatcher::UploadOxt3;
    job.paths = QStringList{chosen + QStringLiteral(".oxt3")};
    job.deviceGuid = m_target;
    job.name = QStringLiteral("brigade-7.oxt3");
    job.steps = session.totalSteps();
    session.addJob(job);
    QSignalSpy finished(&session, &CUploadSession::signalFinished);
    session.start();
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished.first().first().toInt(), int(CUploadSession::Completed));
    for (const QDate &date : {kFirstDay, kSecondDay}) {
        QVERIFY(OXTTest::waitFor([&]() { return !serviceDayBlobs(*m_service, kChannel, m_target, date).isEmpty(); },
                                kWaitMs));
        QScopedPointer<COXTKVT80ArchiveDataDayItem> stored(readBack(
            uncompressBlob(serviceDayBlobs(*m_service, kChannel, m_target, date).first())));
        QScopedPointer<COXTKVT80ArchiveDataDayItem> source(readBack(
            uncompressBlob(date == kFirstDay ? storedFirstDay() : storedSecondDay())));
        // The service numbers the channels of an uploaded day by their place
        // in its table (and describes only channels that have values); the
        // names, and everything from the streams on, are the same.
        auto names = [](const COXTKVT80ArchiveDataDayItem *d) {
            QList<QByteArray> list;
            for (const COXTKVT80ArchiveDataChannelInfo *info : d->channelInfos())
                list << info->getName();
            return list;
        };
        if (date == kFirstDay)
            QCOMPARE(names(stored.data()), names(source.data()));
        QCOMPARE(streamsPart(stored->channelsData(false)).toHex(), streamsPart(source->channelsData(false)).toHex());
    }
}

void tst_FormArchiveCommands::exportOnServerHandsAPrivateFile()
{
    QString second;
    {
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    auto *shown = new COXTDBKVT80ArchiveChannelsInfo;
    shown->setDeviceGuid(m_first);
    for (const QDate &date : {kFirstDay, kSecondDay}) {
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(date);
        item->setData(date == kFirstDay ? storedFirstDay() : storedSecondDay());
        shown->insertDateItem(item);
    }
    window.display().setKeptChannelsInfo(shown);
    QSignalSpy handed(&window, &CFormArchive::signalLoadOXT3);
    child<QAction>(&window, "actionExportOnServer")->trigger();
    QVERIFY(handed.wait(kWaitMs));
    const QString path = handed.first().first().toString();
    QFileInfo info(path);
    QVERIFY(info.exists());
    QVERIFY(!path.startsWith(QDir::tempPath() + QStringLiteral("/tempOXT30")));
    QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    QByteArray header;
    QList<QByteArray> bodies;
    QVERIFY(readOxt3File(path, header, bodies));
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(bodies.at(0), expectedFirstBody());
    QVERIFY(child<QTimer>(&window, "codesTreeTimer")->isActive());
    // The shown data stays the window's.
    QCOMPARE(window.display().keptChannelsInfo(), shown);

    // The next one replaces the file; the window's end removes it.
    handed.clear();
    child<QAction>(&window, "actionExportOnServer")->trigger();
    QVERIFY(handed.wait(kWaitMs));
    QVERIFY(!QFile::exists(path));
    second = handed.first().first().toString();
    QVERIFY(QFile::exists(second));
    window.display().setKeptChannelsInfo(nullptr);
    delete shown;
    }
    QVERIFY(!QFile::exists(second));
}

void tst_FormArchiveCommands::cancelledOrDamagedExportLeavesNoFile()
{
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    auto *shown = new COXTDBKVT80ArchiveChannelsInfo;
    shown->setDeviceGuid(m_first);
    QByteArray cut = uncompressBlob(storedFirstDay());
    cut.chop(3);
    const QList<QByteArray> datas{storedSecondDay(), storedSecondDay(), qCompress(cut)};
    for (int i = 0; i < datas.size(); ++i) {
        auto *item = new COXTDBKVT80ArchiveChannelsDateItem;
        item->setDate(kFirstDay.addDays(i));
        item->setData(datas.at(i));
        shown->insertDateItem(item);
    }
    window.display().setKeptChannelsInfo(shown);

    // Cancelled after the first day: no file, a note that it was cancelled.
    const QString cancelled = m_files.filePath(QStringLiteral("cancelled.oxt3"));
    answerFileDialog(cancelled);
    child<QAction>(&window, "actionExport")->trigger();
    OXT_TRY_VERIFY_WITH_TIMEOUT(progressOf(window, "exportProgress") &&
                                 progressOf(window, "exportProgress")->value() == 1,
                             kWaitMs);
    QCOMPARE(progressOf(window, "exportProgress")->labelText(), QStringLiteral("Packets was saved: 1 from 3."));
    QString note;
    pressInBox(&note);
    progressOf(window, "exportProgress")->findChild<QPushButton *>()->click();
    OXT_TRY_COMPARE_WITH_TIMEOUT(note, QStringLiteral("The export was cancelled"), kWaitMs);
    QVERIFY(!QFile::exists(cancelled));

    // A day that cannot be read to its end: the write error, no file.
    const QString damaged = m_files.filePath(QStringLiteral("a.oxt3.bak"));
    answerFileDialog(damaged);
    QString error;
    pressInBox(&error);
    child<QAction>(&window, "actionExport")->trigger();
    OXT_TRY_COMPARE_WITH_TIMEOUT(error, QStringLiteral("Error writing data to file"), kWaitMs);
    QVERIFY(!QFile::exists(damaged));
    QVERIFY(QDir(m_files.path()).entryList(QDir::Files).filter(QStringLiteral("a.oxt3")).isEmpty());
    window.display().setKeptChannelsInfo(nullptr);
    delete shown;
}

void tst_FormArchiveCommands::deleteDayTakesEveryDeviceOfTheDay()
{
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    QStandardItem *group = brigadeGroup(window);
    QVERIFY(group);
    QVERIFY(openCodesGroup(window, group));
    QStandardItem *firstDay = window.codes().findCodesTreeItem(SCodesTreeKey(window.codes().keyOfCodesTreeItem(group).groupKey, kFirstDay));
    QVERIFY(firstDay);
    QCOMPARE(firstDay->rowCount(), 2);
    select(window, firstDay);

    // "Cancel": nothing is sent.
    pressInBox(nullptr, QStringLiteral("Cancel"));
    child<QAction>(&window, "actionDeleteDate")->trigger();
    QTest::qWait(300);
    QCOMPARE(serviceDayBlobs(*m_service, kChannel, m_first, kFirstDay).size(), 1);

    // "Yes": both devices' day goes on the service; every manager hears of it
    // and the day leaves the tree.
    QSignalSpy deleted(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionDeletedData);
    QString question;
    whenShown<QMessageBox>([&question](QMessageBox *box) {
        question = box->windowTitle() + QStringLiteral(": ") + box->text();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("Yes"))
                button->click();
        }
    });
    child<QAction>(&window, "actionDeleteDate")->trigger();
    QCOMPARE(question, QStringLiteral("Warning: Do you really want to delete data?"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(deleted.count(), 2, kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(dayGoneFromService(*m_service, m_first, kFirstDay), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(dayGoneFromService(*m_service, m_second, kFirstDay), kWaitMs);
    QCOMPARE(serviceDayBlobs(*m_service, kChannel, m_first, kSecondDay).size(), 1);
    QVERIFY(!window.codes().findCodesTreeItem(SCodesTreeKey(window.codes().keyOfCodesTreeItem(group).groupKey, kFirstDay)));
    OXT_TRY_VERIFY_WITH_TIMEOUT(serviceLog(QStringLiteral("extended_"))
                                 .contains(QStringLiteral("Brigade 7 [") + m_subdivisionName + QStringLiteral("]. ")),
                             kWaitMs);
}

void tst_FormArchiveCommands::deleteCodeItemRunsDayByDay()
{
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    QStandardItem *group = brigadeGroup(window);
    QVERIFY(group);
    select(window, group);
    QSignalSpy deleted(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionDeletedData);
    QSignalSpy brigade(CClientConnectionHolder::instance(),
                       &CClientConnectionHolder::signalConnectionDeletedBrigadeFromTree);
    whenShown<QMessageBox>([](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("Yes"))
                button->click();
        }
    });
    child<QAction>(&window, "actionDeleteBrigade")->trigger();
    QProgressDialog *progress = progressOf(window, "deleteProgress");
    QVERIFY(progress && progress->isVisible());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Data deleted"));
    QVERIFY(!progress->findChild<QPushButton *>());
    // Each step's text shows for a moment only, and the dialog goes with the
    // run: the texts are taken as the bar moves, and the dialog is not
    // touched afterwards.
    QStringList steps;
    connect(progress->findChild<QProgressBar *>(), &QProgressBar::valueChanged, progress,
            [&steps, progress] { steps << progress->labelText(); });
    // (The service passes the notice on, and its handler once more.)
    OXT_TRY_VERIFY_WITH_TIMEOUT(!brigade.isEmpty(), kWaitMs);
    // Three (device, day) pairs, one at a time: the first device's two days, the second's one.
    QCOMPARE(steps, (QStringList{QStringLiteral("Items was deleted: 1 from 3."),
                                 QStringLiteral("Items was deleted: 2 from 3."),
                                 QStringLiteral("Items was deleted: 3 from 3.")}));
    for (const QList<QVariant> &notice : qAsConst(brigade))
        QCOMPARE(notice.at(1).toString(), QStringLiteral("7"));
    // Plain 48 is not passed on to the managers.
    QCOMPARE(deleted.count(), 0);
    // The service deletes the days on its store's thread, apart from the notice.
    OXT_TRY_VERIFY_WITH_TIMEOUT(dayGoneFromService(*m_service, m_first, kFirstDay), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(dayGoneFromService(*m_service, m_first, kSecondDay), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(dayGoneFromService(*m_service, m_second, kFirstDay), kWaitMs);
    QVERIFY(!brigadeGroup(window));
    QVERIFY(!progressOf(window, "deleteProgress"));
    // The journal line names the brigade and the days, in the service's language.
    const QRegularExpression journal(QRegularExpression::escape(QStringLiteral("Brigade 7 [") + m_subdivisionName
                                                                 + QStringLiteral("]. "))
                                     + QStringLiteral("\\S+: 04\\.03\\.2024 - 05\\.03\\.2024"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(serviceLog(QStringLiteral("extended_")).contains(journal), kWaitMs);
}

void tst_FormArchiveCommands::reloadAndChangeCodesGoToTheService()
{
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    QStandardItem *group = brigadeGroup(window);
    QVERIFY(group);
    select(window, group);

    // Reload: one span per device of the item.
    whenShown<QMessageBox>([](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("Yes"))
                button->click();
        }
    });
    child<QAction>(&window, "actionReloadData")->trigger();
    for (const QUuid &device : {m_first, m_second}) {
        OXT_TRY_VERIFY_WITH_TIMEOUT(serviceLog(QString()).contains(QStringLiteral("Reload archive. Date:2024-03-04-2024-03-05. DeviceGuid: ")
                                                                  + device.toString()),
                                 kWaitMs);
    }

    // Change codes on the second day: only records of brigade 7 get work 9.
    QVERIFY(openCodesGroup(window, group));
    QStandardItem *secondDay =
        window.codes().findCodesTreeItem(SCodesTreeKey(window.codes().keyOfCodesTreeItem(group).groupKey, kSecondDay));
    QVERIFY(secondDay);
    select(window, secondDay);
    whenShown<CManagerChangeCodes>([](CManagerChangeCodes *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Change codes"));
        dialog->form().lineEditWork->setText(QStringLiteral("9"));
        dialog->form().pushButtonOK->click();
    });
    const quint32 asked = window.codes().codesRequest().requestId;
    child<QAction>(&window, "actionChangeCodes")->trigger();
    OXT_TRY_COMPARE_WITH_TIMEOUT(codesOfDayData(serviceDayBlobs(*m_service, kCodes, m_first, kSecondDay).value(0)),
                              (QList<QStringList>{{"7", "9", "", "", ""}, {"8", "3", "", "", ""}}), kWaitMs);
    QCOMPARE(codesOfDayData(serviceDayBlobs(*m_service, kCodes, m_first, kFirstDay).value(0)),
             (QList<QStringList>{{"7", "3", "", "", ""}}));
    // A second later the codes are asked for again.
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.codes().codesRequest().requestId > asked, kWaitMs);

    // Cancelled: nothing is sent.
    whenShown<CManagerChangeCodes>([](CManagerChangeCodes *dialog) { dialog->reject(); });
    const quint32 before = window.codes().codesRequest().requestId;
    child<QAction>(&window, "actionChangeCodes")->trigger();
    QTest::qWait(1300);
    QCOMPARE(window.codes().codesRequest().requestId, before);
}

// Another manager renames the brigade of the day on show, then deletes that
// day: the header names the brigade anew at once, and after the deletion the
// next day chosen brings the grid back with its size picker.
void tst_FormArchiveCommands::headerAndPickerFollowTheOtherManager()
{
    // A third day of the first device whose record carries brigade 7, the
    // brigade the header then names.
    const QDate shownDay(2024, 3, 6);
    QVERIFY(storeBrigadeSevenDay(shownDay, 7));
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    const auto showDay = [&](const QString &brigade, const QDate &day) { QVERIFY(showEntry(window, brigade, day)); };
    showDay(QStringLiteral("Brigade 7"), shownDay);
    QVERIFY(child<QLabel>(&window, "labelBrigade")->text().contains(QStringLiteral("Brigade 7")));
    QVERIFY(window.grid().sizeSelector() && window.grid().sizeSelector()->isVisible());

    const QStringList rename{"change", m_brigade.toString(), "13", "24", "North crew", m_subdivision.toString()};
    QCOMPARE(m_peer->command(rename, kWaitMs), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QLabel>(&window, "labelBrigade")->text().contains(QStringLiteral("North crew")), kWaitMs);
    QStringList back = rename;
    back[4] = QStringLiteral("Brigade 7");
    QCOMPARE(m_peer->command(back, kWaitMs), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QLabel>(&window, "labelBrigade")->text().contains(QStringLiteral("Brigade 7")), kWaitMs);

    // Work 3 is not in the directory: its marker shows the code until the
    // other manager adds it.
    const auto workMarkerTexts = [&window] {
        QStringList texts;
        for (CChannelsChart *chart : qAsConst(window.grid().charts()))
            for (const QwtPlotItem *item : chart->plotWidget()->itemList(QwtPlotItem::Rtti_PlotMarker))
                texts << static_cast<const QwtPlotMarker *>(item)->label().text();
        return texts.join(QLatin1Char('|'));
    };
    OXT_TRY_VERIFY_WITH_TIMEOUT(workMarkerTexts().contains(QStringLiteral("<3>")), kWaitMs);
    const QUuid work = m_peer->added({"add-work", m_subdivision.toString(), "3", "Drilling"}, kWaitMs);
    QVERIFY(!work.isNull());
    OXT_TRY_VERIFY_WITH_TIMEOUT(workMarkerTexts().contains(QStringLiteral("Drilling")), kWaitMs);
    QCOMPARE(m_peer->command({"remove-work", work.toString(), m_subdivision.toString()}, kWaitMs).left(2),
             QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(workMarkerTexts().contains(QStringLiteral("<3>")), kWaitMs);

    // The shown day's tables, then nothing of them once the day is deleted.
    QList<QStandardItemModel *> tables{window.display().eventsModel(), window.display().worksModel(), window.display().timeModel(), window.display().analysisModel()};
    QCOMPARE(rowTexts(window.display().worksModel()).size(), 1);
    QCOMPARE(window.display().analysisModel()->rowCount(), 3);
    QCOMPARE(m_peer->command({"delete-day", m_first.toString(), shownDay.toString(Qt::ISODate)}, kWaitMs),
             QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.grid().charts().isEmpty(), kWaitMs);
    for (QStandardItemModel *table : tables)
        QVERIFY2(table->rowCount() == 0, qPrintable(rowTexts(table).join(QLatin1Char('\n'))));
    QVERIFY(window.display().printReport().workDurations.isEmpty() && window.display().printReport().timeDurations.isEmpty()
            && window.display().printReport().analysisValues.isEmpty());
    QVERIFY(!window.grid().sizeSelector()->isVisible());
    showDay(QStringLiteral("Brigade 7"), kFirstDay);
    QVERIFY(window.grid().sizeSelector()->isVisible());
}

void tst_FormArchiveCommands::changedCodesOfTheShownDayReachTheHeader_data()
{
    QTest::addColumn<bool>("dayRow");
    QTest::addColumn<bool>("moveOn");
    QTest::addColumn<QString>("brigade");
    QTest::addColumn<QString>("askedBrigade");
    // The day holds records of brigade 9 before the change as well.
    QTest::addColumn<bool>("merge");
    // The codes asked for again just before the change: their answer, of
    // the codes before it, comes after it.
    QTest::addColumn<bool>("refreshInFlight");
    // A change of another device's same day, which the service refuses,
    // while the shown day's waits.
    QTest::addColumn<bool>("otherRefused");
    // The entry of the day, then its day row (the dialog then names only the
    // brigade: the other codes stay the records' own).
    QTest::newRow("entry of the day") << false << false << "<9>" << "9" << false << false << false;
    QTest::newRow("the day's row") << true << false << "<9>" << "9" << false << false << false;
    // Another day of brigade 7 shown before the tree hears of the change:
    // it stays with its own brigade.
    QTest::newRow("moves to another day before the refresh") << false << true << "Brigade 7" << "7" << false
                                                             << false << false;
    // Brigade 7 merges into the day's brigade 9: the answers hold brigade 9
    // at once, but the change is seen only once 7's record of 09:00 is 9's.
    QTest::newRow("merge, a refresh in flight at OK") << false << false << "<9>" << "9" << true << true << false;
    QTest::newRow("another device's refusal") << false << false << "<9>" << "9" << false << false << true;
}

// The operator changes the brigade of the day on show: the header names the
// new brigade over the day's curve and its tables, without another day being
// clicked; a day shown meanwhile keeps its own.
void tst_FormArchiveCommands::changedCodesOfTheShownDayReachTheHeader()
{
    QFETCH(bool, dayRow);
    QFETCH(bool, moveOn);
    QFETCH(QString, brigade);
    QFETCH(QString, askedBrigade);
    QFETCH(bool, merge);
    QFETCH(bool, refreshInFlight);
    QFETCH(bool, otherRefused);
    const QDate shownDay(2024, 3, 8);
    const QDate otherDay(2024, 3, 9);
    QVERIFY(storeBrigadeSevenDay(shownDay, 8, 0, merge ? QByteArray("9") : QByteArray()));
    QVERIFY(storeBrigadeSevenDay(otherDay, 9, 0));
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    QVERIFY(showEntry(window, QStringLiteral("Brigade 7"), shownDay, dayRow));
    QVERIFY(child<QLabel>(&window, "labelBrigade")->text().contains(QStringLiteral("Brigade 7")));

    // Brigade 7 becomes 9, which the directory does not name.
    whenShown<CManagerChangeCodes>([&window, refreshInFlight](CManagerChangeCodes *dialog) {
        dialog->form().comboBoxBrigade->lineEdit()->selectAll();
        QTest::keyClicks(dialog->form().comboBoxBrigade->lineEdit(), QStringLiteral("9"));
        if (refreshInFlight)
            window.slotUpdateCodesTreeTimerTimeout();
        QTest::mouseClick(dialog->form().pushButtonOK, Qt::LeftButton);
    });
    QSignalSpy notes(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionPopUpMessage);
    child<QAction>(&window, "actionChangeCodes")->trigger();
    if (otherRefused) {
        // The second device holds nothing of the day.
        QScopedPointer<COXTMessage> change(createChangeCodesMessage(
            m_second, shownDay, codesDayData({{"9", "3", "", "", ""}}), {"7", "", "", "", ""}, {"9", "", "", "", ""}));
        m_connection->sendMessage(change.data());
        const QString dayText = shownDay.toString(QStringLiteral("dd.MM.yyyy"));
        OXT_TRY_VERIFY_WITH_TIMEOUT(std::any_of(notes.cbegin(), notes.cend(),
                                                [&](const QList<QVariant> &note) {
                                                    return note.value(1).toString().contains(dayText);
                                                }),
                                    kWaitMs);
    }
    if (merge) {
        // The service has re-coded the day, and the window has followed.
        const auto recoded = [&] {
            const QList<QStringList> records =
                codesOfDayData(serviceDayBlobs(*m_service, kCodes, m_first, shownDay).value(0));
            return !records.isEmpty() && std::all_of(records.cbegin(), records.cend(), [](const QStringList &codes) {
                return codes.value(0) == QLatin1String("9");
            });
        };
        OXT_TRY_VERIFY_WITH_TIMEOUT(recoded(), kWaitMs);
        OXT_TRY_VERIFY_WITH_TIMEOUT(!window.display().awaitsCodesChange() && !window.isWaiting(), kWaitMs);
    }
    const QDate day = moveOn ? otherDay : shownDay;
    if (moveOn)
        QVERIFY(showEntry(window, QStringLiteral("Brigade 7"), otherDay));
    OXT_TRY_VERIFY_WITH_TIMEOUT(window.codes().findCodesTreeItem(SCodesTreeKey(QStringLiteral("<9>"))),
                                kWaitMs);
    // Whatever the refresh asks for has come.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!window.isWaiting(), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QLabel>(&window, "labelBrigade")->text().startsWith(brigade), kWaitMs);
    QCOMPARE(window.display().shownRequest().dates, QList<QDate>{day});
    QCOMPARE(window.display().shownRequest().codes.value(KVT80CodeBrigade), askedBrigade);
    QCOMPARE(window.display().sentChannelsRequest().request.codes.value(KVT80CodeBrigade), askedBrigade);
    // The day's record: work 3, the curve of 09:00 and its time.
    QCOMPARE(child<QLabel>(&window, "labelDate")->text(), day.toString(QStringLiteral("dd.MM.yyyy")));
    QCOMPARE(child<QLabel>(&window, "labelWork")->text(), QStringLiteral("<3>"));
    QVERIFY(!window.grid().charts().isEmpty());
    QCOMPARE(rowTexts(window.display().timeModel()).value(0).left(8), QStringLiteral("09:00:00"));
}

void tst_FormArchiveCommands::treeFollowsDirectoryChanges()
{
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    QStandardItem *group = brigadeGroup(window);
    QVERIFY(group);
    QTreeView *tree = child<QTreeView>(&window, "treeViewInfo");
    QVERIFY(openCodesGroup(window, group));
    QStandardItem *secondDay =
        window.codes().findCodesTreeItem(SCodesTreeKey(window.codes().keyOfCodesTreeItem(group).groupKey, kSecondDay));
    QVERIFY(secondDay && secondDay->rowCount() == 1);
    select(window, secondDay->child(0));
    const quint32 channelsAsked = window.display().sentChannelsRequest().requestId;
    // The entry's charts come in an answer of their own, which the broadcasts
    // below can overtake: they are in the window before the header is set.
    OXT_TRY_COMPARE_WITH_TIMEOUT(window.waitState(), int(CManagerWaitDialog::WaitIdle), kWaitMs);

    // The brigade renamed on the service: regrouped under the new name, still
    // open and selected, no channels request.
    QSignalSpy changed(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionChangedOXTObject);
    QScopedPointer<COXTMessage> rename(createChangeMessage(RouteToAllClients, 19));
    rename->appendObject(new COXTChangeInfo(m_brigade, COXTBrigade::ClassID, 24, QStringLiteral("North crew"),
                                            QVariant::fromValue(m_subdivision)));
    m_connection->sendMessage(rename.data());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), kWaitMs);
    // A redraw the change queued has run as well.
    OXT_TRY_VERIFY_WITH_TIMEOUT(!window.display().isRebuildQueued(), kWaitMs);
    QVERIFY(!brigadeGroup(window));
    QStandardItem *renamed = window.codes().findCodesTreeItem(SCodesTreeKey(QStringLiteral("North crew") + m_subdivisionName));
    QVERIFY(renamed);
    QVERIFY(tree->isExpanded(window.codes().proxyModel()->mapFromSource(renamed->index())));
    const QModelIndexList selected = window.codes().selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QStandardItem *entry = window.codes().model()->itemFromIndex(window.codes().proxyModel()->mapToSource(selected.first()));
    QCOMPARE(window.codes().keyOfCodesTreeItem(entry),
             SCodesTreeKey(QStringLiteral("North crew") + m_subdivisionName, kSecondDay, QStringLiteral("3")));
    QCOMPARE(window.display().sentChannelsRequest().requestId, channelsAsked);
    QCOMPARE(window.codes().store().size(), 2);

    // A day deleted on the service for another device than the one on show:
    // the charts stay, that device's entries of the day leave the tree.
    window.display().shownRequest().deviceGuid = m_first;
    window.display().shownRequest().dates = {kFirstDay};
    child<QLabel>(&window, "labelBrigade")->setText(QStringLiteral("North crew"));
    child<QPushButton>(&window, "pushButtonShowGrid")->show();
    QSignalSpy deleted(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionDeletedData);
    QScopedPointer<COXTMessage> removal(createDeleteDayDataMessage(m_second, kFirstDay));
    m_connection->sendMessage(removal.data());
    OXT_TRY_VERIFY_WITH_TIMEOUT(deleted.count() >= 1, kWaitMs);
    QCOMPARE(child<QLabel>(&window, "labelBrigade")->text(), QStringLiteral("North crew"));
    QVERIFY(!child<QPushButton>(&window, "pushButtonShowGrid")->isHidden());
    QStandardItem *firstDay = window.codes().findCodesTreeItem(SCodesTreeKey(QStringLiteral("North crew") + m_subdivisionName, kFirstDay));
    QVERIFY(firstDay);
    QCOMPARE(firstDay->rowCount(), 1);
    QCOMPARE(firstDay->child(0)->data(Qt::UserRole).toUuid(), m_first);

    // A day on show deleted for the device on show: the chart area is cleared.
    window.display().shownRequest().dates = {kSecondDay};
    deleted.clear();
    QScopedPointer<COXTMessage> shownRemoval(createDeleteDayDataMessage(m_first, kSecondDay));
    m_connection->sendMessage(shownRemoval.data());
    OXT_TRY_VERIFY_WITH_TIMEOUT(deleted.count() >= 1, kWaitMs);
    QCOMPARE(child<QLabel>(&window, "labelBrigade")->text(), QStringLiteral("-"));
    QVERIFY(child<QPushButton>(&window, "pushButtonShowGrid")->isHidden());

    // The device deleted on the service: its entries go everywhere.
    QSignalSpy gone(CClientConnectionHolder::instance(), &CClientConnectionHolder::signalConnectionDeletedDevice);
    QScopedPointer<COXTMessage> deleteDevice(createDeleteDeviceMessage({m_first}));
    m_connection->sendMessage(deleteDevice.data());
    OXT_TRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, kWaitMs);
    QVERIFY(!window.codes().codesInfos().contains(m_first));
    QCOMPARE(window.codes().model()->rowCount(), 0);
    QVERIFY(window.codes().store().isEmpty());
    m_first = addDeviceThroughService(m_connection, DeviceTypeKvt80Model14, kWaitMs);
}

// A day of two works shown whole from its day row; the brigade renamed by
// the other manager redraws it with the new name and the same figures.
void tst_FormArchiveCommands::directoryEditKeepsTheShownDay()
{
    const QDate shownDay(2024, 3, 7);
    {
        QList<COXTKVT80BaseArchiveDataBlock *> blocks;
        const QList<QPair<int, const char *>> records{{8, "3"}, {10, "3"}, {12, "4"}, {14, "4"}};
        quint32 offset = 1;
        for (const auto &record : records) {
            auto *block = parametersBlock(blockIndex(8, offset++), msecsAt(record.first), {{0, 0x320}});
            block->setCodes({"7", record.second, "", "", ""});
            blocks << block;
        }
        QScopedPointer<COXTKVT80ArchiveDataDayItem> d(day({channelInfo(0, "Weight", "W", "t")}, {stream(8, blocks)}));
        d->setDate(shownDay);
        QVERIFY(storeServiceDay(*m_service, kChannel, m_first, shownDay, d->channelsData(true)));
        QVERIFY(storeServiceDay(*m_service, kCodes, m_first, shownDay,
                                codesDayData({{"7", "3", "", "", ""}, {"7", "4", "", "", ""}})));
    }
    CFormArchive window;
    QVERIFY(openOnStoredDays(window));
    QStandardItem *group = brigadeGroup(window);
    QVERIFY(group);
    QVERIFY(openCodesGroup(window, group));
    QStandardItem *dayItem =
        window.codes().findCodesTreeItem(SCodesTreeKey(window.codes().keyOfCodesTreeItem(group).groupKey, shownDay));
    QVERIFY(dayItem);
    select(window, dayItem);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!window.isWaiting() && !window.grid().charts().isEmpty()
                                 && window.display().sentChannelsRequest().request.dates == QList<QDate>{shownDay},
                             kWaitMs);
    // Both works, each to the next one's start, the last to the day's end.
    const QStringList works{"07.03.2024 | 08:00:00 | <3> | 04:00:00", " | 12:00:00 | <4> | 11:59:59"};
    const QStringList time{"08:00:00 | 07.03.2024 | 23:59:59 | 07.03.2024 | 15:59:59"};
    const QStringList analysis = rowTexts(window.display().analysisModel());
    QCOMPARE(rowTexts(window.display().worksModel()), works);
    QCOMPARE(rowTexts(window.display().timeModel()), time);
    QCOMPARE(analysis.value(0), QStringLiteral("Total time | 15:59:59"));

    const QStringList rename{"change", m_brigade.toString(), "13", "24", "North crew", m_subdivision.toString()};
    QCOMPARE(m_peer->command(rename, kWaitMs), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QLabel>(&window, "labelBrigade")->text().contains(QStringLiteral("North crew")), kWaitMs);
    QCOMPARE(rowTexts(window.display().worksModel()), works);
    QCOMPARE(rowTexts(window.display().timeModel()), time);
    QCOMPARE(rowTexts(window.display().analysisModel()), analysis);
    QStringList back = rename;
    back[4] = QStringLiteral("Brigade 7");
    QCOMPARE(m_peer->command(back, kWaitMs), QStringLiteral("ok"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(child<QLabel>(&window, "labelBrigade")->text().contains(QStringLiteral("Brigade 7")), kWaitMs);
    QCOMPARE(rowTexts(window.display().worksModel()), works);
    QCOMPARE(rowTexts(window.display().analysisModel()), analysis);
}

void tst_FormArchiveCommands::look()
{
    const QString folder = qEnvironmentVariable("OXT_ARCHIVE_LOOK_DIR");
    if (folder.isEmpty())
        QSKIP("OXT_ARCHIVE_LOOK_DIR not set");
    CFormArchive window;
    window.setWindowTitle(QStringLiteral("Archive 3.0.153.1"));
    QVERIFY(openOnStoredDays(window));
    QStandardItem *group = brigadeGroup(window);
    QVERIFY(group);
    QVERIFY(openCodesGroup(window, group));
    select(window, group);
    // The menu on the group, then an export's progress over the window.
    whenMenuShown([&](QMenu *menu) {
        QTest::qWait(200);
        menu->window()->screen()->grabWindow(0).save(folder + QStringLiteral("/archive-commands-menu.png"));
        menu->close();
    });
    window.slotTreeViewInfoContextMenuRequested(
        child<QTreeView>(&window, "treeViewInfo")->visualRect(window.codes().proxyModel()->mapFromSource(group->index())).center());
    window.display().setShownDevice(m_first, {kFirstDay, kSecondDay});
    answerFileDialog(m_files.filePath(QStringLiteral("look.oxt3")));
    pressInBox(nullptr);
    child<QAction>(&window, "actionExportBrigade")->trigger();
    OXT_TRY_VERIFY_WITH_TIMEOUT(progressOf(window, "exportProgress"), kWaitMs);
    QTest::qWait(200);
    window.screen()->grabWindow(0).save(folder + QStringLiteral("/archive-export-progress.png"));
    OXT_TRY_VERIFY_WITH_TIMEOUT(!progressOf(window, "exportProgress"), kWaitMs);
}

QTEST_MAIN(tst_FormArchiveCommands)
#include "tst_formarchivecommands.moc"
