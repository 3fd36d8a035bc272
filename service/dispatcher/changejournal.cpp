/*
 * Keeps the configuration changes made since the last save in a text file, one JSON line to a
 * change, and applies them again at a start on top of the loaded configuration. open reads numbers
 * and save notes, and replay then applies the lines that the loaded file does not hold. Lines are
 * taken only once the journal knows which saved project they follow, which replay or forgetThrough
 * tells it. A save goes through mark, noteSaving and forgetThrough, the last of which drops the
 * lines the saved file holds. The journal's state is shared between threads under m_mutex, while
 * the replay helpers work on the project in the shared storage.
 */
#include "changejournal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

#include <cerrno>
#include <memory>

#include <sys/statvfs.h>
#include <unistd.h>

#include "dispatcher/addedobjectcheck.h"
#include "dispatcher/directoryhandler.h"
#include "dispatcher/projectdevices.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/geoobjectsholder.h"
#include "model/jsongraph.h"
#include "model/logger.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "platform/savefile.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// The kinds of line, each the key of its value.
const QByteArray kChanges = QByteArrayLiteral("changes");
const QByteArray kAddedDevice = QByteArrayLiteral("addedDevice");
const QByteArray kDeletedDevices = QByteArrayLiteral("deletedDevices");
const QByteArray kInterview = QByteArrayLiteral("interview");
const QByteArray kTold = QByteArrayLiteral("told");
const QByteArray kAddedAccount = QByteArrayLiteral("addedAccount");
// Written by earlier versions, which kept the whole holder a change left.
const QByteArray kAccounts = QByteArrayLiteral("accounts");
const QByteArray kStuff = QByteArrayLiteral("stuff");
const QByteArray kGeo = QByteArrayLiteral("geo");

// How a line starts: a change, or the note of a save.
const QByteArray kChangeStart = QByteArrayLiteral("{\"seq\":");
// Both starts are compared as raw bytes, so "seq" and "saved" have to stay the first key of their
// lines, without spaces; a line written otherwise would count as neither kind.
const QByteArray kSaveStart = QByteArrayLiteral("{\"saved\":");

// Below this much room on the journal's disk a change is refused rather
// than applied and then found not to fit.
constexpr qint64 kRoomForLines = 64 * 1024;

void writeJournalLog(const QString &text)
{
    CLogger::instance()->writeLog(QStringLiteral("CChangeJournal: ") + text, CLogger::Main);
}

QByteArray guidText(const QUuid &guid)
{
    // The text keeps the braces of QUuid::toString and holds nothing that JSON must escape, so
    // callers put it between quotes by hand.
    return guid.toString().toLatin1();
}

// A change line's number from its start, 0 for any other line.
quint64 sequenceOf(const QByteArray &line)
{
    if (!line.startsWith(kChangeStart))
        return 0;
    // In {"seq":17,"project":... the start takes 7 bytes and the comma is at 9, so the two bytes
    // "17" are read. A number that does not parse also gives 0, which replay counts as unreadable.
    const int end = line.indexOf(',', kChangeStart.size());
    return end < 0 ? 0 : line.mid(kChangeStart.size(), end - kChangeStart.size()).toULongLong();
}

QByteArray jsonString(const QByteArray &utf8)
{
    // A JSON document has an array or an object at its top, so the string is written as the one
    // element of an array and the brackets are cut off: ["a\"b"] becomes "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{QJsonValue(QString::fromUtf8(utf8))}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray saveLine(const SJournalSave &save)
{
    // The identity goes in unescaped, which suits the hex digits savedIdentity gives. "through" is
    // the number of the last change the saved file holds.
    return kSaveStart + '"' + save.identity + "\",\"project\":\"" + guidText(save.project)
         + "\",\"through\":" + QByteArray::number(save.sequence) + "}\n";
}

struct SSaveNote
{
    QByteArray identity;
    QUuid project;
    quint64 through = 0;
};

bool readSaveNote(const QByteArray &line, SSaveNote &note)
{
    const QJsonObject entry = QJsonDocument::fromJson(line).object();
    note.identity = entry.value(QStringLiteral("saved")).toString().toLatin1();
    note.project = QUuid(entry.value(QStringLiteral("project")).toString());
    // Read through a variant because toInt would give up on a number beyond the range of int. A
    // missing number reads as 0, and a line that is no JSON leaves the identity empty, which is
    // the only thing that makes the note invalid.
    note.through = entry.value(QStringLiteral("through")).toVariant().toULongLong();
    return !note.identity.isEmpty();
}

template <class T>
T *graphOf(const QJsonValue &value)
{
    // The caller owns the result. A graph whose root is of another type is deleted here, and null
    // is returned.
    COXTObject *root = objectFromJsonDocument(QJsonDocument(value.toArray()), ReadCallAfterDeserialize);
    T *typed = objectCast<T>(root);
    if (!typed)
        delete root;
    return typed;
}

bool replayChanges(const QJsonValue &value)
{
    std::unique_ptr<COXTMessage> message(graphOf<COXTMessage>(value));
    if (!message)
        return false;
    // True says only that the message could be read; how many of its records took effect is not
    // reported.
    applyChangeInfos(message.get());
    return true;
}

bool replayAddedDevice(CServerSharedDataStorage *data, const QJsonValue &value)
{
    COXTSystem *system = data->system();
    COXTDeviceHolder *holder = system ? system->deviceHolder() : nullptr;
    COXTArchiveStateHolder *states = data->archiveStateHolder();
    std::unique_ptr<COXTDevice> device(graphOf<COXTDevice>(value));
    // One the loaded project holds already was saved with it.
    if (!device || !holder || !states || holder->device(device->objectGuid()))
        return false;
    // The line holds the device as it was when recorded, and an availability from an earlier run
    // must not pass for a current one.
    if (device->interviewInfo())
        device->interviewInfo()->setAvailable(false);
    insertDeviceWithNewArchiveState(holder, states, device.release());
    return true;
}

bool replayDeletedDevices(CServerSharedDataStorage *data, const QJsonValue &value)
{
    COXTSystem *system = data->system();
    COXTArchiveStateHolder *states = data->archiveStateHolder();
    if (!system || !states)
        return false;
    for (const QJsonValue &guid : value.toArray())
        removeDeviceWithArchiveState(system, states, QUuid(guid.toString()));
    return true;
}

bool replayInterview(CServerSharedDataStorage *data, const QJsonValue &value)
{
    const QJsonObject entry = value.toObject();
    const COXTSystem *system = data->system();
    COXTDevice *device = system ? system->device(QUuid(entry.value(QStringLiteral("device")).toString())) : nullptr;
    COXTBaseInterviewInfo *info = device ? device->interviewInfo() : nullptr;
    if (!info)
        return false;
    const bool active = entry.value(QStringLiteral("active")).toBool();
    info->setActive(active);
    // Switching the interview off also takes the availability away; switching it on leaves the
    // availability as it is.
    if (!active)
        info->setAvailable(false);
    return true;
}

// The checks of the account's handler that the project answers (the
// sender's rights were checked when it was told).
bool replayAddedAccount(CServerSharedDataStorage *data, const QJsonValue &value)
{
    COXTAccountHolder *holder = data->accountHolder();
    std::unique_ptr<COXTAccount> account(graphOf<COXTAccount>(value));
    // The login and GUID checks also make a line harmless when the loaded configuration already
    // has the account. Until every check has passed the account stays with the unique_ptr, so a
    // refused one is deleted.
    if (!holder || !account || isSystemAccountType(account->accountType()) || account->login().trimmed().isEmpty()
        || holder->hasLogin(account->login()) || holder->account(account->objectGuid())
        || !isNewToProject(account.get()))
        return false;
    holder->insertUserDefinedAccount(account.release());
    return true;
}

bool replayRemovedAccount(CServerSharedDataStorage *data, const COXTMessage *told)
{
    COXTAccountHolder *holder = data->accountHolder();
    const QUuid guid = told->parameter<QUuid>(0);
    // Looked up among the user defined accounts only, so a line naming any other account changes
    // nothing. The holder gives up the account it returns, hence the delete below.
    if (!holder || told->parameterCount() != 1 || !holder->userDefinedAccounts().value(guid))
        return false;
    delete holder->takeUserDefinedAccount(guid);
    return true;
}

bool replayChangedRights(CServerSharedDataStorage *data, const COXTMessage *told)
{
    const int count = told->parameterCount();
    COXTAccountHolder *holder = data->accountHolder();
    // The parameters are the account's GUID followed by pairs of a right and its value, so their
    // count must be odd.
    COXTAccount *account = holder && count % 2 == 1 ? holder->account(told->parameter<QUuid>(0)) : nullptr;
    if (!account || !account->accessTable())
        return false;
    QMap<int, bool> values;
    // With 5 parameters there are 2 pairs, at 1 and 2 and at 3 and 4. A right named twice keeps
    // its last value.
    for (int i = 0; i < (count - 1) / 2; ++i)
        values.insert(int(told->parameter<uint>(2 * i + 1)), told->parameter<bool>(2 * i + 2));
    account->accessTable()->setValues(values);
    return true;
}

bool replayTold(CServerSharedDataStorage *data, const QJsonValue &value)
{
    // The message was stored as a JSON string by jsonString, not as a nested object, so it is
    // unwrapped to its own text before it is decoded.
    std::unique_ptr<COXTMessage> told(COXTMessage::decode(value.toString().toUtf8()));
    if (!told)
        return false;
    switch (told->code()) {
    case MsgRemoveUser:
        return replayRemovedAccount(data, told.get());
    case MsgChangeUser:
        return replayChangedRights(data, told.get());
    default:
        return replayDirectoryEdit(told.get());
    }
}

// The holders of an earlier version's line take the place of those held:
// what the old ones held leaves the object registry with them, and the new
// ones' objects take over their GUIDs.
bool replayAccounts(CServerSharedDataStorage *data, const QJsonValue &value)
{
    // The new holder is read in full before the old one is replaced, so a line that does not read
    // leaves the accounts as they are.
    COXTAccountHolder *accounts = graphOf<COXTAccountHolder>(value);
    if (!accounts)
        return false;
    data->setAccountHolder(accounts);
    return true;
}

template <class T>
bool replaySystemHolder(CServerSharedDataStorage *data, const QJsonValue &value, void (COXTSystem::*install)(T *))
{
    COXTSystem *system = data->system();
    // The graph is built only when there is a system to take it, as nobody would own it otherwise.
    T *holder = system ? graphOf<T>(value) : nullptr;
    if (!holder)
        return false;
    (system->*install)(holder);
    return true;
}

bool replayEntry(const QJsonObject &entry)
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    // The number and the project are keys too and match no kind, so the loop passes over them;
    // append writes one kind to a line, and the first one found decides. An unknown kind gives
    // false.
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
        const QByteArray kind = it.key().toLatin1();
        if (kind == kChanges)
            return replayChanges(it.value());
        if (kind == kAddedDevice)
            return replayAddedDevice(data, it.value());
        if (kind == kDeletedDevices)
            return replayDeletedDevices(data, it.value());
        if (kind == kInterview)
            return replayInterview(data, it.value());
        if (kind == kTold)
            return replayTold(data, it.value());
        if (kind == kAddedAccount)
            return replayAddedAccount(data, it.value());
        if (kind == kAccounts)
            return replayAccounts(data, it.value());
        if (kind == kStuff)
            return replaySystemHolder(data, it.value(), &COXTSystem::setStuffHolder);
        if (kind == kGeo)
            return replaySystemHolder(data, it.value(), &COXTSystem::setGeoObjectsHolder);
    }
    return false;
}

// The edits whose told message is their line: it holds all they did.
bool isToldEdit(int code)
{
    // A code listed here must be replayable from its message alone: replayTold handles the two
    // user codes itself and hands the rest to replayDirectoryEdit. The list serves both records
    // and toldChange.
    switch (code) {
    case MsgAddSubdivision:
    case MsgRemoveSubdivision:
    case MsgMoveSubdivision:
    case MsgAddBrigade:
    case MsgRemoveBrigade:
    case MsgAddWork:
    case MsgRemoveWork:
    case MsgAddField:
    case MsgRemoveField:
    case MsgAddCluster:
    case MsgRemoveCluster:
    case MsgAddWell:
    case MsgRemoveWell:
    case MsgSetGeoObjectCoordinates:
    case MsgSetCodesIndicatingAbsence:
    case MsgRemoveUser:
    case MsgChangeUser:
        return true;
    default:
        return false;
    }
}

// What a told message changed, as one value of its kind; an empty kind when
// it changed nothing of the configuration.
struct STold
{
    QByteArray kind;
    QByteArray value;
};

QByteArray guidArray(const QList<QUuid> &guids)
{
    QByteArray text = "[";
    // The size is 1 while only the bracket is there, so the first GUID gets no comma. An empty
    // list gives [].
    for (const QUuid &guid : guids)
        text += (text.size() > 1 ? ",\"" : "\"") + guidText(guid) + '"';
    return text + ']';
}

STold addedDevicesOf(const COXTMessage *told, const COXTSystem *system)
{
    for (const COXTObject *object : told->objects()) {
        // The device is written from the system rather than from the message, so the line holds it
        // as the project does; an object the system does not know as a device is passed over.
        if (const COXTDevice *device = system->device(object ? object->objectGuid() : QUuid()))
            return {kAddedDevice, objectToJson(device)};
    }
    return {};
}

STold deletedDevicesOf(const COXTMessage *told, const COXTSystem *system)
{
    QList<QUuid> gone;
    for (int i = 0; i < told->parameterCount(); ++i) {
        const QUuid guid = told->parameter<QUuid>(i);
        // A device the system still has was not deleted and is left out: of three GUIDs told with
        // one still present, two are recorded. This works only after the deletion has been carried
        // out.
        if (!guid.isNull() && !system->device(guid))
            gone.append(guid);
    }
    return gone.isEmpty() ? STold() : STold{kDeletedDevices, guidArray(gone)};
}

STold interviewOf(const COXTMessage *told, const COXTSystem *system)
{
    const QUuid guid = told->parameter<QUuid>(0);
    const COXTDevice *device = system->device(guid);
    if (!device || !device->interviewInfo())
        return {};
    QJsonObject entry;
    entry.insert(QStringLiteral("device"), guid.toString());
    // The state is taken from the device, not from the message, so the line holds the outcome of
    // the request.
    entry.insert(QStringLiteral("active"), device->interviewInfo()->active());
    return {kInterview, QJsonDocument(entry).toJson(QJsonDocument::Compact)};
}

// The sessions hear of the account without its password: the line holds it
// as stored, its hash with it.
STold addedAccountOf(const COXTMessage *told, const COXTAccountHolder *holder)
{
    const COXTObject *view = told->object(0);
    const COXTAccount *account = holder && view ? holder->account(view->objectGuid()) : nullptr;
    return account ? STold{kAddedAccount, objectToJson(account)} : STold();
}

STold toldChange(const COXTMessage *told, const QByteArray &toldBytes)
{
    const CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const COXTSystem *system = data->system();
    if (!system)
        return {};
    // The helpers compare the message with the project as it stands now, so this has to run after
    // the change was applied. An empty kind is no failure: recordTold then reports success without
    // writing.
    switch (told->code()) {
    case MsgAddDevice:
        return addedDevicesOf(told, system);
    case MsgDeleteDevice:
        return deletedDevicesOf(told, system);
    case MsgSetDeviceInterview:
        return interviewOf(told, system);
    case MsgAddUser:
        return addedAccountOf(told, data->accountHolder());
    default:
        if (isToldEdit(told->code()))
            return {kTold, jsonString(toldBytes.isEmpty() ? objectToJson(told) : toldBytes)};
        // 4 is recorded where it is applied; 48 and 49 change the archive database.
        return {};
    }
}

// Lines read one at a time, never the whole file.
class CLineReader
{
public:
    // Without an end the file's size at opening is the limit; with one, lines appended later are
    // left unread. A file that does not open behaves like an empty one.
    explicit CLineReader(const QString &path, qint64 end = -1) : m_file(path), m_end(end)
    {
        m_open = m_file.open(QIODevice::ReadOnly);
        if (m_end < 0)
            m_end = m_open ? m_file.size() : 0;
    }
    bool isOpen() const { return m_open; }
    // The next line with its end; false at the end. whole is false for a
    // last piece without its line end.
    bool next(QByteArray &line, bool &whole)
    {
        if (!m_open || m_file.pos() >= m_end)
            return false;
        // The end lies at a line's end: no line read here passes it.
        line = m_file.readLine();
        whole = line.endsWith('\n');
        return !line.isEmpty();
    }
    qint64 position() const { return m_file.pos(); }

private:
    QFile m_file;
    qint64 m_end;
    bool m_open = false;
};

// An earlier version's line as this one writes it.
QByteArray withProject(const QByteArray &line, const QUuid &project)
{
    // The project goes in after the first comma, so that the number stays first:
    // {"seq":5,"geo":... becomes {"seq":5,"project":"{...}","geo":...
    const int comma = line.indexOf(',');
    return line.left(comma + 1) + "\"project\":\"" + guidText(project) + "\"," + line.mid(comma + 1);
}

QUuid projectOf(const QJsonObject &entry)
{
    return QUuid(entry.value(QStringLiteral("project")).toString());
}

} // namespace

CChangeJournal *CChangeJournal::instance()
{
    static CChangeJournal journal;
    return &journal;
}

// Names a configuration file by the SHA-1 of its bytes, so a file changed in any way counts as
// another save. A file that cannot be read gives an empty identity, which replay takes for an
// unknown save.
QByteArray CChangeJournal::savedIdentity(const QString &configurationPath)
{
    QFile file(configurationPath);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

bool CChangeJournal::records(int code)
{
    // Must agree with what gets written: MsgChange goes through recordChanges, the other codes
    // through recordTold and toldChange.
    return code == MsgChange || code == MsgAddDevice || code == MsgSetDeviceInterview || code == MsgDeleteDevice
        || code == MsgAddUser || isToldEdit(code);
}

// Only takes stock of the file and applies nothing. As m_follows is cleared, append refuses
// changes until replay or forgetThrough has named the save they follow.
void CChangeJournal::open(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    m_path = path;
    m_open = true;
    m_lastSequence = 0;
    m_count = 0;
    m_size = 0;
    m_saves.clear();
    m_firstSave.clear();
    m_follows.clear();
    m_project = QUuid();
    m_failure.clear();
    m_failures = 0;
    // A change may come before the first save has made the folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    CLineReader reader(path);
    QByteArray line;
    bool whole = true;
    bool first = true;
    while (reader.next(line, whole) && whole) {
        if (const quint64 sequence = sequenceOf(line)) {
            m_lastSequence = qMax(m_lastSequence, sequence);
            ++m_count;
        } else if (line.startsWith(kSaveStart)) {
            SSaveNote note;
            if (readSaveNote(line, note)) {
                // Numbers go on past every line a save held, cut or not.
                m_lastSequence = qMax(m_lastSequence, note.through);
                // One file may hold several notes, each a configuration a start could find. When
                // the same identity was noted twice, the later note counts.
                m_saves.insert(note.identity, qMakePair(note.project, note.through));
                // Set only when the note is the very first line; otherwise it stays empty and
                // replay sees that the file does not start with the loaded save.
                if (first)
                    m_firstSave = note.identity;
            }
        }
        first = false;
        // Reached only for whole lines, so this is where a damaged end is cut: with whole lines up
        // to byte 900 and 40 more bytes without a line end, the file is truncated to 900.
        m_size = reader.position();
    }
    if (!whole) {
        // Cutting needs no room on the disk, and what came before stays.
        writeJournalLog(QStringLiteral("a line cut short in %1 is cut off").arg(path));
        if (::truncate(QFile::encodeName(path).constData(), m_size) != 0)
            writeJournalLog(QStringLiteral("%1 could not be cut (%2)").arg(path, qt_error_string(errno)));
    }
}

void CChangeJournal::close()
{
    QMutexLocker locker(&m_mutex);
    // A closed journal does not stand in the way: refusal gives no reason, and recording and
    // noting a save report success without writing.
    m_open = false;
    m_saves.clear();
    m_recordedHook = nullptr;
}

bool CChangeJournal::isOpen() const
{
    QMutexLocker locker(&m_mutex);
    return m_open;
}

void CChangeJournal::setRecordedHook(const std::function<void()> &hook)
{
    QMutexLocker locker(&m_mutex);
    m_recordedHook = hook;
}

// The lines that follow the loaded file, of its project, are applied; the
// others are set aside. A file that does not start with the loaded save, or
// held lines set aside, is written again with what still counts, so that a
// later start finds the same.
int CChangeJournal::replay(const QUuid &project, const QByteArray &loaded)
{
    QMutexLocker locker(&m_mutex);
    if (!m_open)
        return 0;
    const auto save = m_saves.constFind(loaded);
    const bool known = !loaded.isEmpty() && save != m_saves.constEnd() && save->first == project;
    const quint64 held = known ? save->second : m_lastSequence;
    // A file of an earlier version names no save and no project.
    const bool earlier = m_saves.isEmpty();
    int applied = 0;
    int otherProject = 0;
    int otherSave = 0;
    int unreadable = 0;
    QFile aside(QFileInfo(m_path).absoluteDir().filePath(setAsideFileName()));
    // The file as it should be is written aside as the lines are met; it
    // takes the place of the old one when that does not start with the
    // loaded save or held lines set aside.
    QSaveFile again(m_path);
    // Without an identity there is no save to name in the first line, so the file is then not
    // written again.
    const bool writing = !loaded.isEmpty() && again.open(QIODevice::WriteOnly)
                      && again.write(saveLine(SJournalSave{project, loaded, held, 0})) > 0;
    // Limited to m_size so that a damaged end which could not be cut off is not read either.
    CLineReader reader(m_path, m_size);
    QByteArray line;
    bool whole = true;
    int kept = 0;
    while (reader.next(line, whole)) {
        const quint64 sequence = sequenceOf(line);
        if (line.startsWith(kSaveStart))
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const bool legacy = sequence > 0 && !entry.contains(QStringLiteral("project"));
        bool setAside = true;
        if (sequence == 0 || entry.isEmpty())
            ++unreadable;
        else if (legacy ? !earlier : projectOf(entry) != project)
            ++otherProject;
        else if (!known && !legacy)
            ++otherSave;
        else
            setAside = false;
        if (setAside) {
            // Opened at the first line that needs it and appended to, so no empty file is made and
            // lines set aside before are kept. Its being open later tells that something was set
            // aside.
            if (aside.isOpen() || aside.open(QIODevice::WriteOnly | QIODevice::Append))
                aside.write(line);
            continue;
        }
        // Lines without a project are exempt: their file names no save, so held is then the
        // highest number in it and would rule all of them out.
        if (!legacy && sequence <= held)
            continue;
        applied += replayEntry(entry) ? 1 : 0;
        if (writing) {
            // Kept whether or not replayEntry could apply it; its result only feeds the count
            // returned to the caller.
            again.write(legacy ? withProject(line, project) : line);
            ++kept;
        }
    }
    const bool writeAgain = writing && (m_firstSave != loaded || aside.isOpen());
    if (aside.isOpen()) {
        aside.close();
        writeJournalLog(QStringLiteral("%1 lines of another project, %2 that follow another save of this one and %3 "
                                       "that do not read are set aside in %4")
                            .arg(otherProject)
                            .arg(otherSave)
                            .arg(unreadable)
                            .arg(aside.fileName()));
    }
    if (earlier && applied > 0)
        writeJournalLog(QStringLiteral("%1 lines of an earlier version applied").arg(applied));
    if (!writeAgain) {
        again.cancelWriting();
    } else {
        QString error;
        if (OXTPlatform::commitSaveFile(again, &error)) {
            // The fields now describe the new file, which has a single note. m_lastSequence is
            // left alone, so numbers are not used a second time.
            m_saves.clear();
            m_saves.insert(loaded, qMakePair(project, held));
            m_firstSave = loaded;
            m_count = kept;
            m_size = QFileInfo(m_path).size();
        } else {
            writeJournalLog(QStringLiteral("%1 could not be written again (%2)").arg(m_path, error));
        }
    }
    m_project = project;
    // Without a note of the loaded save a later start could not tell what new lines belong to, so
    // m_follows stays empty and changes are refused until a save is completed.
    m_follows = m_saves.contains(loaded) ? loaded : QByteArray();
    return applied;
}

QString CChangeJournal::refusal() const
{
    QMutexLocker locker(&m_mutex);
    if (!m_open)
        return QString();
    if (m_follows.isEmpty())
        return QCoreApplication::translate("ChangeJournal", "the project is not on the disk yet");
    if (!m_failure.isEmpty())
        return m_failure;
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    struct statvfs room {};
    // With blocks of 4096 bytes, 15 free ones make 61440 and the change is refused, while 16 make
    // exactly 65536 and it is let through. If statvfs itself fails, the room is not judged.
    if (::statvfs(folder.constData(), &room) == 0 && qint64(room.f_bavail) * qint64(room.f_frsize) < kRoomForLines)
        return qt_error_string(ENOSPC);
    const QByteArray file = QFile::encodeName(m_path);
    // An existing file must be writable itself; one not made yet needs a writable folder.
    if (::access(QFileInfo::exists(m_path) ? file.constData() : folder.constData(), W_OK) != 0)
        return qt_error_string(errno);
    return QString();
}

bool CChangeJournal::recordChanges(const QList<const COXTChangeInfo *> &applied)
{
    // Asking here only saves building the JSON for a closed journal; append asks again under the
    // mutex, as the journal may be closed in between.
    if (applied.isEmpty() || !isOpen())
        return true;
    // The records stay their message's: the one written only lends them.
    COXTMessage message;
    for (const COXTChangeInfo *change : applied)
        message.appendObject(const_cast<COXTChangeInfo *>(change));
    const QByteArray value = objectToJson(&message);
    // Emptied before the message is destroyed at the end of the function, so that the lent records
    // do not go with it.
    while (message.objectCount() > 0)
        message.takeObject(message.objectCount() - 1);
    return append(kChanges, value);
}

bool CChangeJournal::recordTold(const COXTMessage *told, const QByteArray &toldBytes)
{
    if (!told || !isOpen())
        return true;
    const STold change = toldChange(told, toldBytes);
    return change.kind.isEmpty() || append(change.kind, change.value);
}

bool CChangeJournal::append(const QByteArray &kind, const QByteArray &value)
{
    std::function<void()> hook;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_open)
            return true;
        // A line after one that was not written, or before any saved
        // project, would be applied at a start to a project without what
        // came before it.
        if (m_follows.isEmpty()) {
            failAppend(QCoreApplication::translate("ChangeJournal", "the project is not on the disk yet"));
            return false;
        }
        if (!m_failure.isEmpty())
            return false;
        // The number is taken over only after the line is written: from 41 the line gets 42, and a
        // failed write leaves 41. The value is put in as it is, so it must be JSON without a line
        // end, since lines are what the reader splits at.
        const quint64 sequence = m_lastSequence + 1;
        const QByteArray line = kChangeStart + QByteArray::number(sequence) + ",\"project\":\"" + guidText(m_project)
                              + "\",\"" + kind + "\":" + value + "}\n";
        if (!appendLine(line))
            return false;
        m_lastSequence = sequence;
        ++m_count;
        // Copied under the mutex but called after its release, so that the hook can call the
        // journal and other threads do not wait for it.
        hook = m_recordedHook;
    }
    if (hook)
        hook();
    return true;
}

// Under the mutex.
bool CChangeJournal::appendLine(const QByteArray &line)
{
    QString error;
    if (!OXTPlatform::appendDurably(m_path, line, &error)) {
        failAppend(error);
        return false;
    }
    // Moved only after a complete append, so m_size always marks the end of a whole line for
    // replay and forgetThrough.
    m_size = QFileInfo(m_path).size();
    return true;
}

// Under the mutex. Every later change waits for a save that holds this one.
void CChangeJournal::failAppend(const QString &reason)
{
    if (m_failure.isEmpty())
        writeJournalLog(QStringLiteral("a change could not be written to %1 (%2); changes are refused until the "
                                       "configuration is saved")
                            .arg(m_path, reason));
    m_failure = reason;
    // Counted apart from the reason so that forgetThrough can tell a failure after the save's mark
    // from one before it.
    ++m_failures;
}

quint64 CChangeJournal::lastSequence() const
{
    QMutexLocker locker(&m_mutex);
    return m_lastSequence;
}

SJournalSave CChangeJournal::mark() const
{
    QMutexLocker locker(&m_mutex);
    // To be taken no later than the state that gets saved: a change recorded between that state
    // and a later mark would count as held and be dropped. The identity is left empty here.
    return SJournalSave{m_project, QByteArray(), m_lastSequence, m_failures};
}

bool CChangeJournal::noteSaving(const SJournalSave &save)
{
    QMutexLocker locker(&m_mutex);
    if (!m_open)
        return true;
    QString error;
    if (!OXTPlatform::appendDurably(m_path, saveLine(save), &error)) {
        writeJournalLog(QStringLiteral("the save could not be noted in %1 (%2)").arg(m_path, error));
        return false;
    }
    m_size = QFileInfo(m_path).size();
    // Added beside the earlier notes, so a start can find either file: with A noted through 40 and
    // B through 55, loading A applies lines from 41 and loading B from 56.
    m_saves.insert(save.identity, qMakePair(save.project, save.sequence));
    return true;
}

// The new file is written beside the old one without the mutex: only what
// was appended meanwhile is copied under it, and the rename.
bool CChangeJournal::forgetThrough(const SJournalSave &save)
{
    QString path;
    qint64 end = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_open)
            return true;
        m_project = save.project;
        // Set before the file is rewritten and kept if that fails: the configuration is saved all
        // the same, and changes may go on.
        m_follows = save.identity;
        // If the mark saw 2 failures and there are 3 now, a change was lost after the mark and the
        // saved file may lack it, so changes stay refused until another save.
        if (save.failures == m_failures)
            m_failure.clear();
        path = m_path;
        end = m_size;
    }
    QSaveFile again(path);
    QString error;
    int kept = 0;
    bool written = again.open(QIODevice::WriteOnly) && again.write(saveLine(save)) > 0;
    CLineReader reader(path, end);
    QByteArray line;
    bool whole = true;
    while (written && reader.next(line, whole)) {
        if (sequenceOf(line) > save.sequence) {
            written = again.write(line) == line.size();
            ++kept;
        }
    }
    // The bulk goes to the disk before the mutex is taken, so that recording waits only for the
    // short rest.
    written = written && again.flush() && ::fdatasync(again.handle()) == 0;
    QMutexLocker locker(&m_mutex);
    if (written && m_size > end) {
        QFile file(path);
        QByteArray meanwhile;
        // Lines appended while the copy was made lie between end and m_size and are copied as they
        // are. A short read counts as a failure, or they would be lost with the old file.
        if (file.open(QIODevice::ReadOnly) && file.seek(end))
            meanwhile = file.read(m_size - end);
        written = meanwhile.size() == m_size - end && again.write(meanwhile) == meanwhile.size();
        kept += meanwhile.count('\n');
    }
    if (!written || !OXTPlatform::commitSaveFile(again, &error)) {
        // The old file stays in place with all its lines, so nothing is lost by a failure here; it
        // is only longer than needed.
        again.cancelWriting();
        writeJournalLog(QStringLiteral("%1 could not be started again (%2); its lines stay")
                            .arg(path, error.isEmpty() ? again.errorString() : error));
        return false;
    }
    m_size = QFileInfo(path).size();
    m_count = kept;
    // Only this save's note is in the new file, so an earlier configuration is no longer
    // recognised; this may therefore run only once the new one is in its place.
    m_saves.clear();
    m_saves.insert(save.identity, qMakePair(save.project, save.sequence));
    m_firstSave = save.identity;
    return true;
}

int CChangeJournal::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_count;
}

} // namespace OXTServer
