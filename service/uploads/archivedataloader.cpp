/*
 * Takes in one device's uploaded file as numbered packets. A helper checks and queues what the
 * sender delivers, while a loader reads it. For arc, JSON and oxt3 data the helper passes on one
 * packet at a time by signal, and the loader's step-ended signal releases the next; structures may
 * span packets, so the loader tracks a read position and a byte count. Video packets are put in
 * order by the helper and written through direct calls. The flag m_idle tells whether the loader
 * is between steps, and so whether a stop acts at once or after the step.
 */
#include "archivedataloader.h"

#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QThread>
#include <QTimer>
#include <QWriteLocker>
#include <QtEndian>

#include <atomic>

#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "archive/oracleexport.h"
#include "kernels/kvt80model14decoding.h"
#include "kernels/kvt80model7decoder.h"
#include "model/channel.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/kvt80serialnumber.h"
#include "model/system.h"
#include "platform/folders.h"
#include "platform/mediafolders.h"
#include "platform/piecesavefile.h"
#include "uploads/storagefolder.h"
#include "uploads/uploadthreads.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

// Counts what every upload hears from its sender, in order.
std::atomic<quint64> s_heard{0};

// Returns a reference to one process-wide value, so that setIdleTimeout can assign through it. A
// helper copies the value into its timer when it is constructed; later changes do not reach
// helpers that already exist.
int &idleTimeoutMs()
{
    static int timeout = UploadIdleTimeoutMs;
    return timeout;
}

QString uploadLogPrefix(const QString &function, const QUuid &deviceGuid)
{
    return function + QStringLiteral(". Device ") + deviceGuid.toString() + QStringLiteral(": ");
}

} // namespace

// ------------------------------------------------------------ block helpers

void addChannelsInfo(const COXTChannelHolder *holder, COXTKVT80ArchiveDataDayItem *day)
{
    // Either pointer may be null; the day is then left as it was.
    if (!holder || !day)
        return;
    const int count = holder->channelsPositions().size();
    for (int i = 0; i < count; ++i)
        findOrAddArchiveDataChannelInfo(holder, day, i);
}

// The block gets its values even when there is no holder or no day; only the channel descriptions
// are skipped then.
void setValuesAndChannelsInfo(const COXTChannelHolder *holder, COXTKVT80ArchiveDataDayItem *day,
                              COXTKVT80Model14ArchiveParametersDataBlock *block,
                              const QVector<SKVT80Model14ChannelValue> &values)
{
    block->setValues(values);
    addChannelsInfo(holder, day);
}

void setValuesAndChannelsInfo(const COXTChannelHolder *holder, COXTKVT80ArchiveDataDayItem *day,
                              COXTKVT80Model7ArchiveCommonDataBlock *block,
                              const QVector<SKVT80Model7ChannelValue> &values)
{
    block->setValues(values);
    addChannelsInfo(holder, day);
}

// Accepts a name only if it can stand for one entry inside a folder. "clip.mp4" passes, while
// "../clip.mp4", "a\b" and ".." are refused. The limit of 255 counts UTF-16 units, as QString
// does, not bytes on disk.
bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Backslash and colon are refused on every platform, because QFileInfo does not treat a
        // backslash as a separator on Linux and the last check would let it through.
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':');
        if (separator || c.category() == QChar::Other_Control)
            return false;
    }
    return QFileInfo(name).fileName() == name;
}

// ------------------------------------------------------------ loader

CArchiveDataLoader::CArchiveDataLoader(const QUuid &deviceGuid, quint32 packetCount, QObject *parent)
    : QObject(parent), m_deviceGuid(deviceGuid), m_packetCount(packetCount)
{
    // The loader connects its own signals to its own slots so that the helper can emit them from
    // another thread. Qt compares threads at the moment of emission and then queues the call into
    // the loader's thread, in the order of emission.
    connect(this, &CArchiveDataLoader::signalAddData, this, &CArchiveDataLoader::slotAddData);
    connect(this, &CArchiveDataLoader::signalSleep, this, &CArchiveDataLoader::slotSleep);
    connect(this, &CArchiveDataLoader::signalProcessDataArc, this, &CArchiveDataLoader::slotProcessDataArc);
    connect(this, &CArchiveDataLoader::signalProcessDataJson, this, &CArchiveDataLoader::slotProcessDataJson);
    connect(this, &CArchiveDataLoader::signalProcessDataOxt3, this, &CArchiveDataLoader::slotProcessDataOxt3);
}

// Whatever has not been handed over still belongs to the loader. handOver clears both archive
// pointers, so nothing passed on is deleted here a second time.
CArchiveDataLoader::~CArchiveDataLoader()
{
    delete m_channelHolder;
    delete m_archiveData;
    delete m_oracleArchiveData;
    // An unfinished video is never committed: its temporary file goes.
    delete m_videoFile;
}

// Packs the four numbers big-endian, two bytes apart, into eight bytes and prints them as 16
// lower-case hex digits. Serial 1, release 2, number 3 and model 4 give "0001000200030004".
QString CArchiveDataLoader::serialText() const
{
    QByteArray bytes(8, 0);
    qToBigEndian(m_serial, bytes.data());
    qToBigEndian(m_release, bytes.data() + 2);
    qToBigEndian(m_number, bytes.data() + 4);
    qToBigEndian(m_model, bytes.data() + 6);
    return QString::fromLatin1(bytes.toHex());
}

// Stores a packet for the processing slots. Indices outside the announced count are dropped, as is
// all that arrives once the upload has ended.
void CArchiveDataLoader::slotAddData(uint packetIndex, QByteArray data)
{
    if (packetIndex >= m_packetCount || m_ended)
        return;
    const auto previous = m_packets.find(packetIndex);
    // A packet sent again replaces the one still held. The old one goes through forgetPacket, so
    // that its bytes are not counted twice and a cached count that included it is discarded.
    if (previous != m_packets.end())
        forgetPacket(previous);
    // The limit applies only when something is held already, so a single packet larger than the
    // limit, such as a whole JSON file, is still taken.
    if (m_heldBytes > 0 && m_heldBytes + data.size() > UploadMaxHeldBytes) {
        m_packets.clear();
        m_heldBytes = 0;
        endBroken(QStringLiteral("slotAddData"), QStringLiteral("more than ") + QString::number(UploadMaxHeldBytes)
                                                     + QStringLiteral(" bytes wait for what comes before them"));
        return;
    }
    m_packets.insert(packetIndex, data);
    m_heldBytes += data.size();
    // This set keeps the index after the packet's bytes are released, since forgetPacket does not
    // touch it.
    m_receivedPackets.insert(packetIndex);
}

// Every removal of a single packet must come through here, or m_heldBytes and m_counted would no
// longer match m_packets. Size and key are read first because erasing invalidates the iterator.
void CArchiveDataLoader::forgetPacket(QMap<uint, QByteArray>::iterator packet)
{
    m_heldBytes -= packet.value().size();
    // A packet counted already may be the one that goes.
    if (int(packet.key()) < m_counted.nextPacket)
        m_counted = SCounted();
    m_packets.erase(packet);
}

// The thread is shared with other uploads' loaders: the pause is a timer,
// not a sleep.
void CArchiveDataLoader::slotSleep(uint msec)
{
    // The timer takes a signed int, so a larger unsigned value is capped instead of turning
    // negative. When it fires, the helper hears the same signal as after a cluster and decides
    // what comes next.
    QTimer::singleShot(int(qMin<uint>(msec, INT_MAX)), this, &CArchiveDataLoader::signalProcessClusterEnded);
}

void CArchiveDataLoader::slotProcessDataArc()
{
    // A processing call may already be queued when the upload ends; it must not read on from a
    // broken position.
    if (m_ended)
        return;
    switch (m_processState) {
    case StateHeader: processHeaderStateArc(); break;
    case StateChannels: processChannelsStateArc(); break;
    case StateData: processDataStateArc(); break;
    default: break;
    }
}

void CArchiveDataLoader::slotProcessDataJson()
{
    if (m_ended)
        return;
    // Every file runs all three parts at once, starting from the device part.
    if (m_processState == StateHeader)
        processDeviceStateJson();
}

void CArchiveDataLoader::slotProcessDataOxt3()
{
    if (m_ended)
        return;
    switch (m_processState) {
    case StateHeader: processHeaderStateOxt3(); break;
    case StateData: processDataStateOxt3(); break;
    default: break;
    }
}

// ------------------------------------------------------------ read position

CArchiveDataLoader::SPosition CArchiveDataLoader::readPosition() const
{
    // A negative index means that no position has been set yet, so reading begins at the first
    // byte of packet 0.
    if (m_currentPacketIndex < 0)
        return {0, 0};
    return {m_currentPacketIndex, m_offset};
}

// Tells whether count bytes lie in unbroken succession from the position. The running total is
// kept in m_counted, so a repeated question about the same position goes on from the first packet
// that was missing instead of adding up all the sizes again.
bool CArchiveDataLoader::hasBytesFrom(SPosition from, qint64 count) const
{
    // The total starts at minus the offset, since the bytes before the position are already used.
    // From packet 2, offset 100, with packets of 1000 bytes, it runs -100, 900, 1900, so a request
    // for 1500 needs packets 2 and 3.
    if (m_counted.from.packet != from.packet || m_counted.from.offset != from.offset)
        m_counted = SCounted{from, from.packet, -qint64(from.offset)};
    while (m_counted.bytes < count) {
        const auto found = m_packets.constFind(uint(m_counted.nextPacket));
        if (found == m_packets.constEnd())
            return false;
        m_counted.bytes += found.value().size();
        ++m_counted.nextPacket;
    }
    return true;
}

// Copies count bytes from the position, across packet borders, and sets end to the position behind
// them. With stopAtLast a shorter result is accepted when the file's last packet runs out. On
// false, end is untouched, but bytes may hold a part, so callers must not use it.
bool CArchiveDataLoader::gather(SPosition from, int count, QByteArray &bytes, SPosition &end, bool stopAtLast) const
{
    bytes.clear();
    // Checking first avoids copying a long structure again on each attempt while its packets are
    // still arriving. With stopAtLast the full count may never come, so the loop itself finds a
    // missing packet.
    if (!stopAtLast && !hasBytesFrom(from, count))
        return false;
    // A length read from the file is not trusted with an allocation of its own.
    bytes.reserve(qMin(count, ArcClusterSize));
    SPosition at = from;
    while (bytes.size() < count) {
        const auto found = m_packets.constFind(uint(at.packet));
        if (found == m_packets.constEnd())
            return false;
        const QByteArray &packet = found.value();
        // With packets of 1000 bytes, a request for 250 from packet 0, offset 900, takes 100 here,
        // then 150 from packet 1, and ends at packet 1, offset 150. An offset beyond the packet
        // takes nothing and moves on to the next.
        const int take = qMin(count - bytes.size(), qMax(0, packet.size() - at.offset));
        bytes.append(packet.constData() + at.offset, take);
        at.offset += take;
        if (at.offset >= packet.size()) {
            const bool last = quint32(at.packet) + 1 >= m_packetCount;
            at = {at.packet + 1, 0};
            if (last && stopAtLast)
                break;
        }
    }
    // A structure that ends exactly at a packet's end is followed by the next packet's first byte.
    const auto current = m_packets.constFind(uint(at.packet));
    // The loop has already stepped past a packet it used up. This covers the remaining cases: a
    // count of zero at a packet's end, and an empty packet just stepped onto.
    if (current != m_packets.constEnd() && at.offset >= current.value().size())
        at = {at.packet + 1, 0};
    end = at;
    return true;
}

// Commits a position, usually the end reported by gather, and frees what lies before it. Those
// bytes cannot be read again, so it must be called only once the structure has been dealt with.
void CArchiveDataLoader::moveReadPosition(SPosition to)
{
    m_currentPacketIndex = to.packet;
    m_offset = to.offset;
    // The packets before the position are done with.
    while (!m_packets.isEmpty() && int(m_packets.firstKey()) < to.packet)
        forgetPacket(m_packets.begin());
}

// Looks for at least one unread byte. If the position's own packet is absent the answer is false,
// even when later packets are held; if it is present, later packets count even across a gap.
bool CArchiveDataLoader::hasBytesAt(SPosition position) const
{
    for (auto it = m_packets.constFind(uint(position.packet)); it != m_packets.constEnd(); ++it) {
        const int offset = int(it.key()) == position.packet ? position.offset : 0;
        if (it.value().size() > offset)
            return true;
    }
    return false;
}

void CArchiveDataLoader::endBroken(const QString &function, const QString &reason)
{
    CLogger::instance()->writeLog(uploadLogPrefix(function, m_deviceGuid) + reason, CLogger::Main);
    // The failure text and m_ended are set before the signal, because the helper asks for the text
    // as soon as it hears that the upload has ended.
    m_failure = QObject::tr("its file cannot be read on from where it is broken", "Upload");
    m_ended = true;
    emit signalProcessAllDataEnded();
}

// Called when a structure is incomplete. While packets are still outstanding, the given step-ended
// signal asks the helper for more; once all have arrived, waiting would never end, so the file is
// declared broken.
void CArchiveDataLoader::waitOrEnd(const QString &function, void (CArchiveDataLoader::*ended)())
{
    if (allPacketsArrived()) {
        endBroken(function, QStringLiteral("the file ends before its structure is complete"));
        return;
    }
    emit(this->*ended)();
}

// ------------------------------------------------------------ results

COXTKVT80ArchiveData *CArchiveDataLoader::newArchiveData() const
{
    auto *data = new COXTKVT80ArchiveData;
    data->setDeviceGuid(m_deviceGuid);
    data->setSourceType(COXTBaseArchiveData::SourceUploadedFile);
    return data;
}

bool CArchiveDataLoader::oracleEnabled() const
{
    // The export reads its configuration when it is made; the loader makes it if nobody has yet.
    return COXTDatabaseOracle::instance()->enabled();
}

// Two separate objects are filled because each receiver takes its own and they are disposed of
// independently. The second exists only while the Oracle export is enabled.
void CArchiveDataLoader::ensureArchiveData()
{
    if (!m_archiveData)
        m_archiveData = newArchiveData();
    if (!m_oracleArchiveData && oracleEnabled())
        m_oracleArchiveData = newArchiveData();
}

// Takes over both pointers; either may be null. The caller must not touch them afterwards.
void CArchiveDataLoader::handOverArchive(COXTKVT80ArchiveData *archive, COXTKVT80ArchiveData *oracleCopy,
                                         int deviceType)
{
    if (archive) {
        emit CDBManager::instance()->signalAddArchiveData(archive);
    }
    if (!oracleCopy)
        return;
    COXTDatabaseOracle *oracle = COXTDatabaseOracle::instance();
    // The export may have been switched off since the copy was made. The copy then has no receiver
    // and is deleted here.
    if (oracle->enabled())
        oracle->addArchiveData(oracleCopy, serialText(), EDeviceType(deviceType));
    else
        delete oracleCopy;
}

// The members are cleared before the archives go out, so that the destructor cannot delete them
// and the next ensureArchiveData starts new ones.
void CArchiveDataLoader::handOver(int deviceType)
{
    COXTKVT80ArchiveData *archive = m_archiveData;
    COXTKVT80ArchiveData *copy = m_oracleArchiveData;
    m_archiveData = nullptr;
    m_oracleArchiveData = nullptr;
    handOverArchive(archive, copy, deviceType);
}

// The loader owns its holder. The old one is deleted first, so pointers to it are invalid after
// this call, and passing the current holder again would leave a dangling pointer.
void CArchiveDataLoader::replaceChannelHolder(COXTChannelHolder *holder)
{
    delete m_channelHolder;
    m_channelHolder = holder;
}

// ------------------------------------------------------------ video

void CArchiveDataLoader::addVideoPacket(uint packetIndex, const QString &fileName, const QByteArray &data,
                                        const QByteArray &deviceId, quint8 cameraNumber)
{
    // The helper calls this directly and must follow it with processVideoData, which picks up the
    // packet by this index. File name, device id and camera number are taken from packet 0 alone;
    // later packets cannot change them.
    m_currentPacketIndex = int(packetIndex);
    if (packetIndex == 0) {
        m_videoFileName = fileName;
        m_videoDeviceId = deviceId;
        m_videoCameraNumber = cameraNumber;
    }
    m_packets.insert(packetIndex, data);
    m_heldBytes += data.size();
}

// Writes the one packet just added. Packet 0 opens the file first, and the packet with index
// m_packetCount - 1 completes it: with a count of 3, index 2 does. Packets must therefore come in
// order, which the helper sees to.
void CArchiveDataLoader::processVideoData()
{
    if (m_ended)
        return;
    const uint index = uint(m_currentPacketIndex);
    const auto found = m_packets.find(index);
    const QByteArray data = found != m_packets.end() ? found.value() : QByteArray();
    if (found != m_packets.end())
        forgetPacket(found);
    // A refused destination ends the upload at once; nothing is written.
    if (index == 0 && !openVideoFile()) {
        m_failure = QObject::tr("the media archive refused its file", "Upload");
        m_ended = true;
        emit signalProcessAllDataEnded();
        return;
    }
    writeVideoPacket(data);
    emit signalProcessDataEndedVideo();
    if (index + 1 < m_packetCount)
        return;
    finishVideo();
    m_ended = true;
    emit signalProcessAllDataEnded();
}

// The folder comes from the upload's own device, never from what the packet
// claims, and the name must be a plain name inside it; packets go to a
// temporary file that only the last packet renames into place.
bool CArchiveDataLoader::openVideoFile()
{
    const QString function = QStringLiteral("processVideoData");
    if (!isPlainFileName(m_videoFileName)) {
        CLogger::instance()->writeLog(uploadLogPrefix(function, m_deviceGuid) + QStringLiteral("refused file name \"")
                                          + CLogger::escaped(m_videoFileName) + QLatin1Char('"'),
                                      CLogger::Main);
        return false;
    }
    QString folder;
    QString root;
    {
        // The lock covers only the lookup of the root and the device's folder; creating folders
        // and opening the file happen after its release, so slow disk work does not hold up other
        // users of the shared data.
        QWriteLocker locker(CServerSharedDataStorage::lock());
        CServerSharedDataStorage *storage = CServerSharedDataStorage::instance();
        const COXTServerSettings *settings = storage->serverSettings();
        root = settings ? cleanStorageFolder(settings->mediaArchiveFolderPath()) : QString();
        if (root.isEmpty())
            root = OXTPlatform::serviceFolder();
        const COXTDevice *device = storage->system() ? storage->system()->device(m_deviceGuid) : nullptr;
        const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
        // The folder stays empty when the device is unknown, has another type of state or has no
        // serial number, and the check below then refuses the upload.
        if (state && state->serialNumber())
            folder = OXTPlatform::mediaFolderForWriting(root, state->serialNumber()->toUpperHex(), m_videoCameraNumber);
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        CLogger::instance()->writeLog(uploadLogPrefix(function, m_deviceGuid)
                                          + QStringLiteral("no media folder for the device"),
                                      CLogger::Main);
        return false;
    }
    const QString path = QDir(folder).filePath(m_videoFileName);
    // Links inside the media archive must not lead a write outside of it.
    if (!folderStaysUnder(QFileInfo(path).absolutePath(), root)) {
        CLogger::instance()->writeLog(uploadLogPrefix(function, m_deviceGuid) + QStringLiteral("refused path"),
                                      CLogger::Main);
        return false;
    }
    m_videoFile = new OXTPlatform::CPieceSaveFile(path);
    if (!m_videoFile->open()) {
        CLogger::instance()->writeLog(uploadLogPrefix(function, m_deviceGuid) + QStringLiteral("cannot write ")
                                          + path,
                                      CLogger::Main);
        // The pointer must not stay set after a failed open, because writeVideoPacket and
        // finishVideo take a non-null pointer to mean an open file.
        delete m_videoFile;
        m_videoFile = nullptr;
        return false;
    }
    m_videoFilePath = path;
    return true;
}

// A short write cancels the file but does not end the upload: later packets are still taken, and
// the outcome is reported when finishVideo tries to commit.
void CArchiveDataLoader::writeVideoPacket(const QByteArray &data)
{
    if (m_videoFile && m_videoFile->writePiece(data) != data.size())
        m_videoFile->cancel();
}

void CArchiveDataLoader::finishVideo()
{
    if (!m_videoFile)
        return;
    if (!m_videoFile->commit()) {
        CLogger::instance()->writeLog(uploadLogPrefix(QStringLiteral("processVideoData"), m_deviceGuid)
                                          + QStringLiteral("cannot write ") + m_videoFilePath,
                                      CLogger::Main);
        m_failure = QObject::tr("its file could not be written", "Upload");
        // The path is kept only if the commit succeeded, so a non-empty path after this point
        // names a file that is in place.
        m_videoFilePath.clear();
    }
    delete m_videoFile;
    m_videoFile = nullptr;
}

// ------------------------------------------------------------ helper

CArchiveDataLoaderHelper::CArchiveDataLoaderHelper(quint32 uploadId, const QUuid &deviceGuid, quint32 packetCount,
                                                   const QString &fileName, const QUuid &interactionGuid,
                                                   QObject *parent)
    : QObject(parent)
    , m_uploadId(uploadId)
    , m_packetCount(packetCount)
    , m_loader(new CArchiveDataLoader(deviceGuid, packetCount))
    , m_fileName(fileName)
    , m_interactionGuid(interactionGuid)
    , m_idleTimer(new QTimer(this))
    , m_lastHeard(++s_heard)
{
    // The loader was created without a parent, since Qt does not move an object that has one to
    // another thread. Its lifetime is therefore ended by retire in the destructor, not by the
    // helper's object tree.
    CUploadThreads::instance().adopt(m_loader);
    connect(m_loader, &CArchiveDataLoader::signalProcessDataEnded, this,
            &CArchiveDataLoaderHelper::slotProcessDataEnded);
    connect(m_loader, &CArchiveDataLoader::signalProcessDataEndedJson, this,
            &CArchiveDataLoaderHelper::slotProcessDataEndedJson);
    connect(m_loader, &CArchiveDataLoader::signalProcessClusterEnded, this,
            &CArchiveDataLoaderHelper::slotProcessClusterEnded);
    connect(m_loader, &CArchiveDataLoader::signalProcessDataEndedVideo, this,
            &CArchiveDataLoaderHelper::slotProcessDataEndedVideo);
    connect(m_loader, &CArchiveDataLoader::signalProcessDataEndedOxt3, this,
            &CArchiveDataLoaderHelper::slotProcessDataEndedOxt3);
    connect(m_loader, &CArchiveDataLoader::signalProcessAllDataEnded, this,
            &CArchiveDataLoaderHelper::slotLoaderAllDataEnded);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleTimeoutMs());
    connect(m_idleTimer, &QTimer::timeout, this, &CArchiveDataLoaderHelper::slotIdleTimeout);
    m_idleTimer->start();
}

// The loader may be in the middle of a step: it goes once the step ends, in
// its thread, and what it sends then reaches no one.
CArchiveDataLoaderHelper::~CArchiveDataLoaderHelper()
{
    disconnect(m_loader, nullptr, this, nullptr);
    CUploadThreads::instance().retire(m_loader);
    m_loader = nullptr;
}

void CArchiveDataLoaderHelper::setIdleTimeout(int msecs)
{
    idleTimeoutMs() = msecs;
}

int CArchiveDataLoaderHelper::idleTimeout()
{
    return idleTimeoutMs();
}

// Starting a running timer begins its interval anew, so each accepted packet or finished step
// grants the full time again.
void CArchiveDataLoaderHelper::restartIdleTimer()
{
    if (!m_finished)
        m_idleTimer->start();
}

// The common gate for all formats. It refuses packets once the upload is finished or stopping, and
// stops the upload itself when a size limit is broken; after false the caller must drop the
// packet.
bool CArchiveDataLoaderHelper::acceptPacket(uint packetIndex, const QByteArray &data, bool wholeFile)
{
    if (m_finished || m_stopped || packetIndex >= m_packetCount)
        return false;
    // The manager cuts files into packets of this size; only a JSON file
    // travels whole.
    if (!wholeFile && data.size() > UploadPacketBytes) {
        CLogger::instance()->writeLog(QStringLiteral("CArchiveDataLoaderHelper. Upload ") + QString::number(m_uploadId)
                                          + QStringLiteral(": packet ") + QString::number(packetIndex)
                                          + QStringLiteral(" holds ") + QString::number(data.size())
                                          + QStringLiteral(" bytes, more than ") + QString::number(UploadPacketBytes)
                                          + QStringLiteral("; it is stopped"),
                                      CLogger::Main);
        stop(QObject::tr("a packet of it holds more than %1 bytes", "Upload").arg(UploadPacketBytes));
        return false;
    }
    // This total only grows, and packets sent again count each time, so repeating the same index
    // cannot go on without bound.
    m_receivedBytes += data.size();
    if (m_receivedBytes > UploadMaxTotalBytes) {
        CLogger::instance()->writeLog(QStringLiteral("CArchiveDataLoaderHelper. Upload ") + QString::number(m_uploadId)
                                          + QStringLiteral(" exceeds ") + QString::number(UploadMaxTotalBytes)
                                          + QStringLiteral(" bytes and is stopped"),
                                      CLogger::Main);
        stop(QObject::tr("it holds more than %1 bytes", "Upload").arg(UploadMaxTotalBytes));
        return false;
    }
    m_receivedIndices.insert(packetIndex);
    m_lastHeard = ++s_heard;
    restartIdleTimer();
    return true;
}

void CArchiveDataLoaderHelper::addArcPacket(uint packetIndex, const QByteArray &data)
{
    addPacket(FormatArc, packetIndex, data);
}

void CArchiveDataLoaderHelper::addJsonPacket(uint packetIndex, const QByteArray &data)
{
    addPacket(FormatJson, packetIndex, data);
}

void CArchiveDataLoaderHelper::addOxt3Packet(uint packetIndex, const QByteArray &data)
{
    addPacket(FormatOxt3, packetIndex, data);
}

void CArchiveDataLoaderHelper::addPacket(EFormat format, uint packetIndex, const QByteArray &data)
{
    if (!acceptPacket(packetIndex, data, format == FormatJson))
        return;
    // As in the loader, the limit counts only if something is already waiting, which lets one
    // large JSON file through when the queue is empty.
    if (m_pendingBytes > 0 && m_pendingBytes + data.size() > UploadMaxPendingBytes) {
        CLogger::instance()->writeLog(QStringLiteral("CArchiveDataLoaderHelper. Upload ") + QString::number(m_uploadId)
                                          + QStringLiteral(": more than ") + QString::number(UploadMaxPendingBytes)
                                          + QStringLiteral(" bytes wait for the loader; it is stopped"),
                                      CLogger::Main);
        stop(QObject::tr("more than %1 bytes of it waited to be read", "Upload").arg(UploadMaxPendingBytes));
        return;
    }
    // A waiting packet with the same index is replaced, so its size is taken off; a missing one
    // counts as zero. With 1000 bytes pending, 300 bytes replacing 200 give 1100.
    m_pendingBytes += data.size() - m_pendingPackets.value(packetIndex).size();
    m_pendingPackets.insert(packetIndex, data);
    if (m_idle)
        feedNext(format);
}

// Needs a non-empty queue and an idle loader. It takes the lowest index waiting, which need not
// follow the previous one; the loader holds packets that come early.
void CArchiveDataLoaderHelper::feedNext(EFormat format)
{
    const uint index = m_pendingPackets.firstKey();
    const QByteArray data = m_pendingPackets.take(index);
    m_pendingBytes -= data.size();
    // The loader is idle: nothing reads the index in its thread until the queued call below.
    if (format == FormatJson)
        m_loader->setCurrentPacketIndex(int(index));
    // The data must be sent before the processing signal. Both are queued to the same object from
    // this thread, so the packet is in place when the step runs.
    emit m_loader->signalAddData(index, data);
    emitProcess(format);
    m_idle = false;
}

void CArchiveDataLoaderHelper::emitProcess(EFormat format)
{
    switch (format) {
    case FormatArc: emit m_loader->signalProcessDataArc(); break;
    case FormatJson: emit m_loader->signalProcessDataJson(); break;
    case FormatOxt3: emit m_loader->signalProcessDataOxt3(); break;
    default: break;
    }
}

// Runs when the loader has finished a step. A stop requested during the step is carried out first;
// otherwise the next waiting packet is fed, and only with an empty queue does the loader count as
// idle.
void CArchiveDataLoaderHelper::afterStepEnded(EFormat format)
{
    if (m_finished)
        return;
    if (m_stopped) {
        finish(true);
        return;
    }
    if (!m_pendingPackets.isEmpty()) {
        feedNext(format);
        return;
    }
    m_idle = true;
    restartIdleTimer();
}

void CArchiveDataLoaderHelper::slotProcessDataEnded()
{
    afterStepEnded(FormatArc);
}

void CArchiveDataLoaderHelper::slotProcessDataEndedJson()
{
    afterStepEnded(FormatJson);
}

void CArchiveDataLoaderHelper::slotProcessDataEndedOxt3()
{
    afterStepEnded(FormatOxt3);
}

// Puts a pause between two clusters of an arc file. With the counter at 0 it asks for a 10 ms
// sleep and sets it to 10; the sleep ends in this same slot, which now starts the next cluster and
// resets the counter to 0.
void CArchiveDataLoaderHelper::slotProcessClusterEnded()
{
    if (m_finished)
        return;
    if (m_stopped) {
        finish(true);
        return;
    }
    restartIdleTimer();
    if (m_sleepCounter < 10) {
        emit m_loader->signalSleep(10);
        m_sleepCounter += 10;
    } else {
        emit m_loader->signalProcessDataArc();
        m_sleepCounter = 0;
    }
}

void CArchiveDataLoaderHelper::slotProcessDataEndedVideo()
{
    if (m_finished)
        return;
    if (m_stopped)
        finish(true);
}

void CArchiveDataLoaderHelper::addVideoPacket(uint packetIndex, const QString &fileName, const QByteArray &data,
                                              const QByteArray &deviceId, quint8 cameraNumber)
{
    // A packet below m_nextVideoIndex has been written already, so a repeat is dropped here; it
    // has still counted as received and restarted the idle timer.
    if (!acceptPacket(packetIndex, data, false) || packetIndex < m_nextVideoIndex)
        return;
    if (m_pendingVideoBytes > 0 && m_pendingVideoBytes + data.size() > UploadMaxHeldBytes) {
        CLogger::instance()->writeLog(QStringLiteral("CArchiveDataLoaderHelper. Upload ") + QString::number(m_uploadId)
                                          + QStringLiteral(": more than ") + QString::number(UploadMaxHeldBytes)
                                          + QStringLiteral(" bytes wait for what comes before them; it is stopped"),
                                      CLogger::Main);
        stop(QObject::tr("more than %1 bytes of it waited for the packets before them", "Upload")
                 .arg(UploadMaxHeldBytes));
        return;
    }
    m_pendingVideoBytes += data.size() - m_pendingVideo.value(packetIndex).data.size();
    m_pendingVideo.insert(packetIndex, {fileName, data, deviceId, cameraNumber});
    // Written in index order, so that a late packet cannot land in the wrong place.
    while (!m_finished && !m_stopped && m_pendingVideo.contains(m_nextVideoIndex)) {
        const SVideoPacket packet = m_pendingVideo.take(m_nextVideoIndex);
        m_pendingVideoBytes -= packet.data.size();
        m_idle = false;
        m_loader->addVideoPacket(m_nextVideoIndex, packet.fileName, packet.data, packet.deviceId,
                                 packet.cameraNumber);
        ++m_nextVideoIndex;
        m_loader->processVideoData();
        m_idle = true;
    }
}

// The first reason is kept; later calls change nothing. With the loader busy only the flag is set,
// and the slot that hears the end of the step calls finish.
void CArchiveDataLoaderHelper::stop(const QString &reason)
{
    if (m_finished || m_stopped)
        return;
    m_stopped = true;
    m_stopReason = reason;
    if (m_idle)
        finish(true);
}

void CArchiveDataLoaderHelper::slotLoaderAllDataEnded()
{
    if (m_finished)
        return;
    // The loader's own result replaces any earlier stop reason, and the upload is reported as
    // ended, not stopped, even if a stop was pending.
    m_stopReason = m_loader->failure();
    finish(false);
}

void CArchiveDataLoaderHelper::slotIdleTimeout()
{
    if (m_finished)
        return;
    if (!m_idle) {
        // The loader is still at work on what it has: that is not idleness.
        restartIdleTimer();
        return;
    }
    CLogger::instance()->writeLog(QStringLiteral("CArchiveDataLoaderHelper. Upload ") + QString::number(m_uploadId)
                                      + QStringLiteral(" received nothing for ")
                                      + QString::number(m_idleTimer->interval()) + QStringLiteral(" ms and is stopped"),
                                  CLogger::Main);
    // The division drops fractions of a second: 90500 ms is reported as 90 s.
    stop(QObject::tr("nothing of it came for %1 s", "Upload").arg(m_idleTimer->interval() / 1000));
}

// Each caller checks m_finished first, so one upload sends just one closing signal. The flag is
// set and the queues are emptied before that signal, so a receiver that calls back into the helper
// finds it closed.
void CArchiveDataLoaderHelper::finish(bool stopped)
{
    m_finished = true;
    m_idleTimer->stop();
    m_pendingPackets.clear();
    m_pendingBytes = 0;
    m_pendingVideo.clear();
    m_pendingVideoBytes = 0;
    if (stopped)
        emit signalProcessDataStopped();
    else
        emit signalProcessAllDataEnded();
}

} // namespace OXTServer
