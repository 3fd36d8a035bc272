#include "changejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include "dispatcher/projectdevices.h"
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
const QByteArray kAccounts = QByteArrayLiteral("accounts");
const QByteArray kStuff = QByteArrayLiteral("stuff");
const QByteArray kGeo = QByteArrayLiteral("geo");

void writeJournalLog(const QString &text)
{
    CLogger::instance()->writeLog(QStringLiteral("CChangeJournal: ") + text, CLogger::Main);
}

QByteArray guidText(const QUuid &guid)
{
    return guid.toString().toLatin1();
}

// The lines of a journal's text that read whole, with their numbers; false
// when any was left out.
bool readLines(const QByteArray &text, QList<QPair<quint64, QByteArray>> &lines)
{
    bool whole = text.isEmpty() || text.endsWith('\n');
    const QList<QByteArray> pieces = text.split('\n');
    // The piece after the last line end is empty, or a line cut short.
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        const QJsonObject entry = QJsonDocument::fromJson(pieces.at(i)).object();
        const qint64 sequence = entry.value(QStringLiteral("seq")).toVariant().toLongLong();
        if (sequence <= 0 || entry.size() != 2) {
            whole = false;
            continue;
        }
        lines.append(qMakePair(quint64(sequence), pieces.at(i)));
    }
    return whole;
}

template <class T>
T *graphOf(const QJsonValue &value)
{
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
    if (!active)
        info->setAvailable(false);
    return true;
}

// The holders read take the place of those held: what the old ones held
// leaves the object registry with them, and the new ones' objects take over
// their GUIDs.
bool replayAccounts(CServerSharedDataStorage *data, const QJsonValue &value)
{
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
    T *holder = system ? graphOf<T>(value) : nullptr;
    if (!holder)
        return false;
    (system->*install)(holder);
    return true;
}

bool replayLine(const QByteArray &line)
{
    CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const QJsonObject entry = QJsonDocument::fromJson(line).object();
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
        if (kind == kAccounts)
            return replayAccounts(data, it.value());
        if (kind == kStuff)
            return replaySystemHolder(data, it.value(), &COXTSystem::setStuffHolder);
        if (kind == kGeo)
            return replaySystemHolder(data, it.value(), &COXTSystem::setGeoObjectsHolder);
    }
    return false;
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
    for (const QUuid &guid : guids)
        text += (text.size() > 1 ? ",\"" : "\"") + guidText(guid) + '"';
    return text + ']';
}

STold addedDevicesOf(const COXTMessage *told, const COXTSystem *system)
{
    for (const COXTObject *object : told->objects()) {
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
    entry.insert(QStringLiteral("active"), device->interviewInfo()->active());
    return {kInterview, QJsonDocument(entry).toJson(QJsonDocument::Compact)};
}

STold toldChange(const COXTMessage *told)
{
    const CServerSharedDataStorage *data = CServerSharedDataStorage::instance();
    const COXTSystem *system = data->system();
    if (!system)
        return {};
    switch (told->code()) {
    case MsgAddDevice:
        return addedDevicesOf(told, system);
    case MsgDeleteDevice:
        return deletedDevicesOf(told, system);
    case MsgSetDeviceInterview:
        return interviewOf(told, system);
    case MsgAddSubdivision:
    case MsgRemoveSubdivision:
    case MsgMoveSubdivision:
    case MsgAddBrigade:
    case MsgRemoveBrigade:
    case MsgAddWork:
    case MsgRemoveWork:
        return system->stuffHolder() ? STold{kStuff, objectToJson(system->stuffHolder())} : STold();
    case MsgAddField:
    case MsgRemoveField:
    case MsgAddCluster:
    case MsgRemoveCluster:
    case MsgAddWell:
    case MsgRemoveWell:
    case MsgSetGeoObjectCoordinates:
    case MsgSetCodesIndicatingAbsence:
        return system->geoObjectsHolder() ? STold{kGeo, objectToJson(system->geoObjectsHolder())} : STold();
    case MsgAddUser:
    case MsgRemoveUser:
    case MsgChangeUser:
        return data->accountHolder() ? STold{kAccounts, objectToJson(data->accountHolder())} : STold();
    default:
        // 4 is recorded where it is applied; 48 and 49 change the archive database.
        return {};
    }
}

} // namespace

CChangeJournal *CChangeJournal::instance()
{
    static CChangeJournal journal;
    return &journal;
}

void CChangeJournal::open(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    m_path = path;
    m_open = true;
    m_lines.clear();
    m_lastSequence = 0;
    // A change may come before the first save has made the folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    const bool whole = readLines(text, m_lines);
    for (const auto &line : qAsConst(m_lines))
        m_lastSequence = qMax(m_lastSequence, line.first);
    if (!whole) {
        writeJournalLog(QStringLiteral("a line cut short or unreadable in %1 is left out").arg(path));
        rewrite();
    }
}

void CChangeJournal::close()
{
    QMutexLocker locker(&m_mutex);
    m_open = false;
    m_lines.clear();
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

int CChangeJournal::replay() const
{
    QMutexLocker locker(&m_mutex);
    int applied = 0;
    for (const auto &line : m_lines)
        applied += replayLine(line.second) ? 1 : 0;
    return applied;
}

bool CChangeJournal::recordChanges(const QList<const COXTChangeInfo *> &applied)
{
    if (applied.isEmpty() || !isOpen())
        return true;
    // The records stay their message's: the one written only lends them.
    COXTMessage message;
    for (const COXTChangeInfo *change : applied)
        message.appendObject(const_cast<COXTChangeInfo *>(change));
    const QByteArray value = objectToJson(&message);
    while (message.objectCount() > 0)
        message.takeObject(message.objectCount() - 1);
    return append(kChanges, value);
}

bool CChangeJournal::recordTold(const COXTMessage *told)
{
    if (!told || !isOpen())
        return true;
    const STold change = toldChange(told);
    return change.kind.isEmpty() || append(change.kind, change.value);
}

bool CChangeJournal::append(const QByteArray &kind, const QByteArray &value)
{
    std::function<void()> hook;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_open)
            return true;
        const quint64 sequence = m_lastSequence + 1;
        const QByteArray line = "{\"seq\":" + QByteArray::number(sequence) + ",\"" + kind + "\":" + value + '}';
        QString error;
        if (!OXTPlatform::appendDurably(m_path, line + '\n', &error)) {
            writeJournalLog(QStringLiteral("a change could not be written to %1 (%2); it is saved with the "
                                           "configuration")
                                .arg(m_path, error));
            // What may have reached the file is cut off again.
            rewrite();
            return false;
        }
        m_lastSequence = sequence;
        m_lines.append(qMakePair(sequence, line));
        hook = m_recordedHook;
    }
    if (hook)
        hook();
    return true;
}

quint64 CChangeJournal::lastSequence() const
{
    QMutexLocker locker(&m_mutex);
    return m_lastSequence;
}

bool CChangeJournal::forgetThrough(quint64 sequence)
{
    QMutexLocker locker(&m_mutex);
    if (!m_open)
        return true;
    const int before = m_lines.size();
    while (!m_lines.isEmpty() && m_lines.first().first <= sequence)
        m_lines.removeFirst();
    return m_lines.size() == before || rewrite();
}

int CChangeJournal::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_lines.size();
}

// Under the mutex.
bool CChangeJournal::rewrite()
{
    QByteArray text;
    for (const auto &line : qAsConst(m_lines))
        text += line.second + '\n';
    QString error;
    if (OXTPlatform::writeFileAtomically(m_path, text, &error, true))
        return true;
    writeJournalLog(QStringLiteral("%1 could not be written again (%2)").arg(m_path, error));
    return false;
}

} // namespace OXTServer
