// A change the real OXTService applied and told its managers of survives a
// SIGKILL: once the service's next save of its configuration has put the file
// in place, and as soon as a manager has heard of it, before any save (the
// change journal holds it). Started again on the same data folder, the
// project holds the change. The periodic autosave is ten minutes away all the
// while.

#include "eventwait.h"
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "administratorsession.h"
#include "clientconversation.h"
#include "hangbound.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "devicefixture.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/serversettings.h"
#include "model/stuff.h"
#include "model/objecttexts.h"
#include "model/states.h"
#include "model/system.h"
#include "serviceprocess.h"
#include "smalldisk.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = 15000;
const QString kRenamed = QStringLiteral("Renamed rig");
const QString kAddedLogin = QStringLiteral("night-shift");
// The default is 15.
constexpr int kBackupsCount = 21;

// A logged-in administrator and the project its login answer gave.
struct SAdministrator : SAdministratorSession
{
    bool login(quint16 port) { return SAdministratorSession::login(port, kWaitMs); }
    const COXTDevice *device(const QUuid &guid) const { return system()->deviceHolder()->devices().value(guid); }
    // Messages of the code that arrived, whatever routing bits they carry.
    int countOfCode(int code) const
    {
        int count = 0;
        for (const COXTMessage *message : conversation->received())
            count += message->code() == code ? 1 : 0;
        return count;
    }
};

enum EChange { AddDevice, RenameDevice, DeleteDevice, AddAccount, ChangeSettings };
enum EDisk { FreshFolder, FullDisk };

// The configuration file as a save leaves it: each save puts a new file in
// place (a new inode), so a replaced file shows a save that came after.
struct SFileIdentity
{
    ino_t inode = 0;
    qint64 modifiedNs = 0;
    bool operator==(const SFileIdentity &other) const
    {
        return inode == other.inode && modifiedNs == other.modifiedNs;
    }
    bool operator!=(const SFileIdentity &other) const { return !(*this == other); }
};

// What a log file got after the offset.
QByteArray logSince(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return QByteArray();
    return file.readAll();
}

SFileIdentity identityOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return SFileIdentity();
    return SFileIdentity{status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

COXTDevice *newModel14Device(const QUuid &subdivision)
{
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->setSubDivisionGuid(subdivision);
    device->afterDeserialize();
    device->setDeviceName(QStringLiteral("Rig"));
    return device;
}

// Changes a handler tells the sessions of by itself, each with texts as long
// as the service takes them, so that its journal line is long.
enum ELongChange { AddDeviceWithLongTexts, SetLongAbsenceCodes };

constexpr int kLongChannels = 24;
constexpr int kLongCodes = 40;

QString longText(QChar letter)
{
    return QString(kMaxTextFieldLength, letter);
}

// Each code of its own, as long as a text may be.
QString longCode(int index, QChar letter)
{
    return QString::number(index).rightJustified(2, QLatin1Char('0')) + QString(kMaxTextFieldLength - 2, letter);
}

COXTMessage *longChange(int change, const SAdministrator &admin, QChar letter, QUuid &device)
{
    if (change == SetLongAbsenceCodes) {
        QStringList codes;
        for (int i = 0; i < kLongCodes; ++i)
            codes.append(longCode(i, letter));
        return createSetCodesIndicatingAbsenceMessage(quint8(KVT80CodeField), codes);
    }
    auto *state = COXTKVT80DeviceState::createDefault();
    for (int i = 0; i < kLongChannels; ++i) {
        COXTBaseChannel *channel = channelFor(DeviceTypeKvt80Model14, i);
        channel->setName(longText(letter));
        channel->setSymbol(longText(letter));
        channel->setMeasure(longText(letter));
        state->channelHolder()->insertChannel(channel);
        state->channelHolder()->setChannelPosition(i, channel->objectGuid());
    }
    auto *added = new COXTDevice;
    added->setDeviceType(DeviceTypeKvt80Model14);
    added->setSubDivisionGuid(admin.system()->stuffHolder()->subdivisions().firstKey());
    added->setDeviceState(state);
    added->afterDeserialize();
    added->setDeviceName(longText(letter));
    added->setDeviceDescription(longText(letter));
    device = added->objectGuid();
    return createAddDeviceMessage(added);
}

bool holdsLongChange(const SAdministrator &again, int change, QChar letter, const QUuid &device)
{
    if (change == SetLongAbsenceCodes) {
        const QStringList codes = again.system()->geoObjectsHolder()->codesIndicatingAbsenceOfField();
        return codes.size() == kLongCodes && codes.constLast() == longCode(kLongCodes - 1, letter);
    }
    return again.device(device) && again.device(device)->deviceName() == longText(letter);
}

qint64 freeRoom(const QString &folder)
{
    struct statvfs room {};
    if (::statvfs(QFile::encodeName(folder).constData(), &room) != 0)
        return -1;
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

// The last line of a file, without its end.
QByteArray lastLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->isEmpty())
            return *it;
    }
    return QByteArray();
}

// A note's text as the service writes it, up to its first argument: through
// the translation it loads from its own folder, when that is there.
QString noteTextBefore(const char *text, const QString &program)
{
    QTranslator translator;
    QString note = QString::fromUtf8(text);
    if (translator.load(QStringLiteral("oxtserver_ru"), QFileInfo(program).absolutePath() + QStringLiteral("/Translations"))) {
        const QString translated = translator.translate("ServerDispatcher", text);
        if (!translated.isEmpty())
            note = translated;
    }
    return note.left(note.indexOf(QStringLiteral("%1")));
}

// The texts of the pop-up notes received from the index on.
QStringList notesFrom(const SAdministrator &admin, int from)
{
    QStringList notes;
    const QList<COXTMessage *> &received = admin.conversation->received();
    for (int i = from; i < received.size(); ++i) {
        if (received.at(i)->code() == MsgPopUpNote)
            notes.append(received.at(i)->parameter<QString>(0));
    }
    return notes;
}

} // namespace

class tst_ChangesSurviveKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void changeSurvivesKillAfterSave_data();
    void changeSurvivesKillAfterSave();
    void changeSurvivesKillAfterBroadcast_data();
    void changeSurvivesKillAfterBroadcast();
    void changeSurvivesKillOnAFreshOrFullDisk_data();
    void changeSurvivesKillOnAFreshOrFullDisk();
    void senderHearsOfAChangeNotWritten_data();
    void senderHearsOfAChangeNotWritten();

private:
    QString configurationPath() const
    {
        return m_service->serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    }
    // A device in the project for the change to work on, saved by a polite stop.
    QUuid prepareDevice();
    static bool sendChange(SAdministrator &admin, int change, const QString &login, int backups, QUuid &device);
    static bool holdsChange(const SAdministrator &again, int change, const QString &login, int backups,
                            const QUuid &device);

    std::unique_ptr<CServiceProcess> m_service;
};

void tst_ChangesSurviveKill::initTestCase()
{
    m_service = std::make_unique<CServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
}

void tst_ChangesSurviveKill::cleanupTestCase()
{
    if (m_service)
        m_service->stop();
}

QUuid tst_ChangesSurviveKill::prepareDevice()
{
    SAdministrator admin;
    if (!admin.login(m_service->clientsPort()))
        return QUuid();
    COXTDevice *device = newModel14Device(admin.system()->stuffHolder()->subdivisions().firstKey());
    const QUuid guid = device->objectGuid();
    admin.conversation->send(createAddDeviceMessage(device));
    if (!OXTTest::waitFor([&] { return admin.countOfCode(MsgAddDevice) > 0; }, hangBound(kWaitMs)))
        return QUuid();
    admin.conversation.reset();
    if (m_service->stop() != 0 || !m_service->start())
        return QUuid();
    return guid;
}

void tst_ChangesSurviveKill::changeSurvivesKillAfterSave_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("broadcastCode");
    QTest::newRow("add a device") << int(AddDevice) << int(MsgAddDevice);
    QTest::newRow("rename a device") << int(RenameDevice) << int(MsgChange);
    QTest::newRow("delete a device") << int(DeleteDevice) << int(MsgDeleteDevice);
    QTest::newRow("add an account") << int(AddAccount) << int(MsgAddUser);
    QTest::newRow("change the settings") << int(ChangeSettings) << int(MsgChange);
}

void tst_ChangesSurviveKill::changeSurvivesKillAfterSave()
{
    QFETCH(int, change);
    QFETCH(int, broadcastCode);
    QUuid device;
    if (change == RenameDevice || change == DeleteDevice) {
        device = prepareDevice();
        QVERIFY2(!device.isNull(), qPrintable(m_service->log()));
    }
    SAdministrator admin;
    QVERIFY(admin.login(m_service->clientsPort()));
    // A fresh data folder has no configuration file until the first save.
    const SFileIdentity before = identityOf(configurationPath());
    QVERIFY(sendChange(admin, change, QString(), kBackupsCount, device));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOfCode(broadcastCode) > 0; }, hangBound(kWaitMs)));
    QElapsedTimer sinceBroadcast;
    sinceBroadcast.start();
    // The save the change started, not a sleep: the kill follows it at once.
    QVERIFY2(OXTTest::waitFor([&] { return identityOf(configurationPath()) != before; }, hangBound(kWaitMs)),
             "the configuration was not saved after the change");
    qInfo() << "the configuration was replaced" << sinceBroadcast.elapsed() << "ms after the broadcast";
    admin.conversation.reset();
    m_service->process().kill();
    QVERIFY(m_service->process().waitForFinished(hangBound(kWaitMs)));

    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    SAdministrator again;
    QVERIFY(again.login(m_service->clientsPort()));
    QVERIFY(holdsChange(again, change, QString(), kBackupsCount, device));
}

void tst_ChangesSurviveKill::changeSurvivesKillAfterBroadcast_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("broadcastCode");
    QTest::addColumn<int>("killAfterMs");
    struct SRow
    {
        const char *name;
        EChange change;
        int code;
    };
    const SRow changes[] = {{"add a device", AddDevice, MsgAddDevice},
                            {"change the settings", ChangeSettings, MsgChange},
                            {"add an account", AddAccount, MsgAddUser}};
    for (const SRow &row : changes) {
        for (int ms : {100, 500, 1000})
            QTest::addRow("%s, killed %d ms after", row.name, ms) << int(row.change) << row.code << ms;
    }
}

// The kill comes well before the save the change starts (2 s later), at the
// given time after the manager has heard of the change.
void tst_ChangesSurviveKill::changeSurvivesKillAfterBroadcast()
{
    QFETCH(int, change);
    QFETCH(int, broadcastCode);
    QFETCH(int, killAfterMs);
    // Each row has a login and a count of its own, so that what an earlier
    // row kept cannot pass for this row's change.
    const QString login = kAddedLogin + QLatin1Char('-') + QString::number(killAfterMs);
    const int backups = kBackupsCount + killAfterMs / 100;
    SAdministrator admin;
    QVERIFY(admin.login(m_service->clientsPort()));
    QUuid device;
    QVERIFY(sendChange(admin, change, login, backups, device));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOfCode(broadcastCode) > 0; }, hangBound(kWaitMs)));
    QElapsedTimer sinceBroadcast;
    sinceBroadcast.start();
    // The moment of the kill is what the row is about, not an event to wait for.
    QTest::qWait(killAfterMs);
    m_service->process().kill();
    QVERIFY(m_service->process().waitForFinished(hangBound(kWaitMs)));
    qInfo() << "killed" << sinceBroadcast.elapsed() << "ms after the broadcast";
    admin.conversation.reset();

    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    SAdministrator again;
    QVERIFY(again.login(m_service->clientsPort()));
    QVERIFY(holdsChange(again, change, login, backups, device));
}

void tst_ChangesSurviveKill::changeSurvivesKillOnAFreshOrFullDisk_data()
{
    QTest::addColumn<int>("disk");
    QTest::newRow("a first start on a fresh data folder: a device added, killed 100 ms after its broadcast")
        << int(FreshFolder);
    QTest::newRow("a full disk: a device added, room back, killed 5 s after") << int(FullDisk);
}

// A service of its own: on a fresh data folder, whose first start has saved
// nothing before, or on a small disk that is full when the change comes.
// After the restart every device a manager was told of is there, in the
// project it was told of.
void tst_ChangesSurviveKill::changeSurvivesKillOnAFreshOrFullDisk()
{
    QFETCH(int, disk);
    // The service is killed before its disk goes.
    CSmallDisk mount;
    CServiceProcess service;
    if (disk == FullDisk) {
        if (!mount.mount("16m"))
            QSKIP("mounting a small tmpfs needs root");
        service.setDataRoot(mount.path());
        // A saved project to start from, as a site has.
        QVERIFY2(service.start(), qPrintable(service.log()));
        QCOMPARE(service.stop(), 0);
    }
    QVERIFY2(service.start(), qPrintable(service.log()));
    SAdministrator admin;
    QVERIFY(admin.login(service.clientsPort()));
    const QUuid project = admin.system()->objectGuid();
    const QString ballast = QDir(mount.path()).filePath(QStringLiteral("ballast"));
    const qint64 logStart = QFileInfo(service.mainLogPath()).size();
    if (disk == FullDisk)
        fillDisk(ballast);
    QUuid device;
    QVERIFY(sendChange(admin, AddDevice, QString(), 0, device));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOfCode(MsgAddDevice) > 0 || admin.countOfCode(MsgPopUpNote) > 0; },
                             hangBound(kWaitMs)));
    const bool told = admin.countOfCode(MsgAddDevice) > 0;
    if (disk == FullDisk) {
        // Told on the full disk, its save comes and fails before room is back.
        if (told)
            QVERIFY(OXTTest::waitFor(
                [&] { return logSince(service.mainLogPath(), logStart).contains("return false from saveConfiguration"); },
                hangBound(kWaitMs)));
        QVERIFY(QFile::remove(ballast));
    }
    qInfo() << (told ? "the device was told of" : "the device was refused");
    // The moment of the kill is what the row is about.
    QTest::qWait(disk == FullDisk ? 5000 : 100);
    service.process().kill();
    QVERIFY(service.process().waitForFinished(hangBound(kWaitMs)));
    admin.conversation.reset();

    QVERIFY2(service.start(), qPrintable(service.log()));
    SAdministrator again;
    QVERIFY(again.login(service.clientsPort()));
    QCOMPARE(again.system()->objectGuid(), project);
    QVERIFY2(!told || again.device(device), "a device told of is lost");
    // On a fresh folder nothing stands in the change's way; with room back
    // the service takes changes again.
    QVERIFY(told || disk == FullDisk);
    QUuid after;
    QVERIFY(sendChange(again, AddDevice, QString(), 0, after));
    QVERIFY(OXTTest::waitFor([&] { return again.countOfCode(MsgAddDevice) > 0; }, hangBound(kWaitMs)));
}

void tst_ChangesSurviveKill::senderHearsOfAChangeNotWritten_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("broadcastCode");
    QTest::newRow("a device added, told per audience") << int(AddDeviceWithLongTexts) << int(MsgAddDevice);
    QTest::newRow("the absence codes set, told to all") << int(SetLongAbsenceCodes)
                                                         << int(MsgSetCodesIndicatingAbsence);
}

// The room left passes the service's check before the change (more than
// 64 KiB) but is too small for the change's line: the change is applied, told
// to nobody, and its sender hears so, once. With room back the save that is
// tried again keeps it through a SIGKILL.
void tst_ChangesSurviveKill::senderHearsOfAChangeNotWritten()
{
    QFETCH(int, change);
    QFETCH(int, broadcastCode);
    // The service is killed before its disk goes.
    CSmallDisk mount;
    CServiceProcess service;
    if (!mount.mount("16m"))
        QSKIP("mounting a small tmpfs needs root");
    service.setDataRoot(mount.path());
    QVERIFY2(service.start(), qPrintable(service.log()));
    QCOMPARE(service.stop(), 0);
    QVERIFY2(service.start(), qPrintable(service.log()));
    SAdministrator admin;
    QVERIFY(admin.login(service.clientsPort()));
    const QString configuration = service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration"));
    const QString journal = service.serviceFolder(QStringLiteral("Configurations/ServerConfigurationJournal"));

    // A change of the same shape, with room, measures the line; its save is
    // awaited, so that no save is under way when the disk is filled.
    SFileIdentity saved = identityOf(configuration);
    QUuid device;
    admin.conversation->send(longChange(change, admin, QLatin1Char('p'), device));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOfCode(broadcastCode) > 0; }, hangBound(kWaitMs)));
    const qint64 lineBytes = lastLine(journal).size() + 1;
    QVERIFY2(OXTTest::waitFor([&] { return identityOf(configuration) != saved; }, hangBound(kWaitMs)),
             "the configuration was not saved after the first change");
    saved = identityOf(configuration);
    qInfo() << "the change's journal line is" << lineBytes << "bytes";
    QVERIFY2(lineBytes > 128 * 1024, qPrintable(QString::number(lineBytes)));

    // Half-way between the 64 KiB the check asks for and the line.
    const QString ballast = QDir(mount.path()).filePath(QStringLiteral("ballast"));
    fillDisk(ballast);
    const qint64 leave = (64 * 1024 + lineBytes) / 2;
    QVERIFY(QFile::resize(ballast, QFileInfo(ballast).size() - leave));
    const qint64 room = freeRoom(mount.path());
    qInfo() << room << "bytes free before the change";
    QVERIFY2(room >= 80 * 1024 && room + 16 * 1024 < lineBytes, qPrintable(QString::number(room)));

    const int told = admin.countOfCode(broadcastCode);
    const int from = admin.conversation->received().size();
    admin.conversation->send(longChange(change, admin, QLatin1Char('q'), device));
    // Answers come in the order of the requests: once this one is in, so is
    // all the change brought.
    const int answered = admin.countOfCode(MsgComPorts);
    admin.conversation->send(createGetComPortsMessage(QUuid::createUuid()));
    QVERIFY(OXTTest::waitFor([&] { return admin.countOfCode(MsgComPorts) > answered; }, hangBound(kWaitMs)));
    QCOMPARE(admin.countOfCode(broadcastCode), told);
    const QStringList notes = notesFrom(admin, from);
    QCOMPARE(notes.size(), 1);
    const QString applied = noteTextBefore("The change was made but could not be written to the disk (%1): the "
                                           "service keeps it once it has saved the project, and the other managers "
                                           "see it when they log in again.",
                                           QStringLiteral(OXT_SERVICE_BINARY));
    QVERIFY2(notes.constFirst().startsWith(applied), qPrintable(notes.constFirst()));

    // Room back: the save tried again puts the project in place.
    QVERIFY(QFile::remove(ballast));
    QVERIFY2(OXTTest::waitFor([&] { return identityOf(configuration) != saved; }, hangBound(kWaitMs)),
             "the configuration was not saved once room was back");
    service.process().kill();
    QVERIFY(service.process().waitForFinished(hangBound(kWaitMs)));
    admin.conversation.reset();

    QVERIFY2(service.start(), qPrintable(service.log()));
    SAdministrator again;
    QVERIFY(again.login(service.clientsPort()));
    QVERIFY(holdsLongChange(again, change, QLatin1Char('q'), device));
}

// An empty login is the table's own.
bool tst_ChangesSurviveKill::sendChange(SAdministrator &admin, int change, const QString &login, int backups,
                                        QUuid &device)
{
    switch (change) {
    case AddDevice: {
        COXTDevice *added = newModel14Device(admin.system()->stuffHolder()->subdivisions().firstKey());
        device = added->objectGuid();
        admin.conversation->send(createAddDeviceMessage(added));
        return true;
    }
    case RenameDevice: {
        COXTMessage *message = createChangeMessage(RouteToAllClients, OperationEditDeviceParameters);
        message->appendObject(
            new COXTChangeInfo(device, COXTDevice::ClassID, COXTDevice::DeviceNamePropertyId, kRenamed));
        admin.conversation->send(message);
        return true;
    }
    case DeleteDevice:
        admin.conversation->send(createDeleteDeviceMessage({device}));
        return true;
    case AddAccount: {
        auto *account = new COXTAccount;
        account->setLogin(login.isEmpty() ? kAddedLogin : login);
        account->setPassword(QStringLiteral("night-password"));
        admin.conversation->send(createAddUserMessage(account));
        return true;
    }
    case ChangeSettings: {
        COXTMessage *message = createChangeMessage(RouteToAllClients, OperationSetServerSettings);
        message->appendObject(new COXTChangeInfo(admin.settings()->objectGuid(), COXTServerSettings::ClassID,
                                                 COXTServerSettings::ConfigMaxBackupsCountPropertyId,
                                                 QVariant(backups)));
        admin.conversation->send(message);
        return true;
    }
    default:
        return false;
    }
}

bool tst_ChangesSurviveKill::holdsChange(const SAdministrator &again, int change, const QString &login, int backups,
                                         const QUuid &device)
{
    switch (change) {
    case AddDevice:
        return again.device(device) != nullptr;
    case RenameDevice:
        return again.device(device) && again.device(device)->deviceName() == kRenamed;
    case DeleteDevice:
        return !again.device(device);
    case AddAccount:
        return again.account(login.isEmpty() ? kAddedLogin : login) != nullptr;
    case ChangeSettings:
        return int(again.settings()->configMaxBackupsCount()) == backups;
    default:
        return false;
    }
}

QTEST_GUILESS_MAIN(tst_ChangesSurviveKill)
#include "tst_changessurvivekill.moc"
