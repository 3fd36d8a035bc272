/*
 * Builders produce upload files in three formats, the split helpers cut them into packets, and
 * CLoaderRun feeds those to a loader by calling its processing slots directly. Finished archives
 * leave through the signal of the CDBManager singleton, where CArchiveCollector catches them if it
 * was created before the run. The data folder, the time zone, the shared settings and the system
 * are process-wide state, so a test sets them up before it starts a loader.
 */
#pragma once

// Upload files as the tests write them (ARC, instrument JSON, .oxt3), a
// collector that takes the archives the loader hands to the store, and a
// loader run in the test's own thread.

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTextCodec>
#include <QWriteLocker>
#include <QtEndian>
#include <QtTest>

#include <ctime>

#include "archive/dbmanager.h"
#include "archive/kvt80archivedata.h"
#include "uploads/archivedataloader.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "simmodel14.h"
#include "eventwait.h"
#include "hangbound.h"

namespace OXTTest {

// Archive dates are local time: every upload test runs in one zone.
inline void pinTimeZone()
{
    // The variable must be set before tzset(), which is what makes the C library read it again.
    qputenv("TZ", "UTC");
    tzset();
}

// Declared ahead because useDataRoot() calls it above its definition.
inline QString mediaRootOf(const QString &root);

inline void useDataRoot(const QString &root)
{
    qputenv("OXT_DATA_DIR", root.toUtf8());
    // Held until the function returns, so a reader taking the same lock never meets the storage
    // halfway through the change of settings.
    QWriteLocker locker(OXTCore::CServerSharedDataStorage::lock());
    auto *settings = new OXTCore::COXTServerSettings;
    settings->setDbFolderPath(QDir(root).filePath(QStringLiteral("DBData")));
    settings->setMediaArchiveFolderPath(mediaRootOf(root));
    OXTCore::CServerSharedDataStorage::instance()->setServerSettings(settings);
}

inline QString mediaRootOf(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("Media"));
}

// The serial number of installDevice's device, as its media folder names it.
const QString kSerialHex = QStringLiteral("00050001000E0007");
// A video as the unit names it: start time, then brigade, work, cluster, well and seconds.
const QString kVideoName = QStringLiteral("2024-03-05T10.00.00_1_2_3_4_300.mp4");

// A default project holding one model 14 device with serial 00 05 00 01 00 0E 00 07.
inline QUuid installDevice()
{
    auto *system = OXTCore::COXTSystem::createDefault();
    auto *device = new OXTCore::COXTDevice;
    device->setDeviceType(OXTCore::DeviceTypeKvt80Model14);
    // firstKey() needs a map that is not empty, so this relies on the default system bringing at
    // least one subdivision.
    device->setSubDivisionGuid(system->stuffHolder()->subdivisions().firstKey());
    OXTCore::COXTKVT80DeviceState *state = OXTCore::COXTKVT80DeviceState::createDefault();
    // These four values, written as 16-bit hex in this order, spell kSerialHex: 5, 1, 14 and 7
    // give 0005 0001 000E 0007. Change them together with the constant, or media paths built from
    // it stop matching the device.
    state->serialNumber()->setSerial(5);
    state->serialNumber()->setRelease(1);
    state->serialNumber()->setNumber(14);
    state->serialNumber()->setModel(7);
    device->setDeviceState(state);
    const QUuid guid = device->objectGuid();
    system->deviceHolder()->insertDevice(device);
    // The lock is taken only now because the system was private to this function until this point.
    QWriteLocker locker(OXTCore::CServerSharedDataStorage::lock());
    OXTCore::CServerSharedDataStorage::instance()->setSystem(system);
    return guid;
}

// Every file below the folder, hidden ones too.
inline QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// Takes over what the loader hands to the SQLite store, in place of the store.
class CArchiveCollector : public QObject
{
public:
    CArchiveCollector()
    {
        // Registered so that the pointer can also travel through a queued connection, as when the
        // signal is emitted in another thread.
        qRegisterMetaType<OXTCore::COXTBaseArchiveData *>();
        OXTCore::CDBManager *db = OXTCore::CDBManager::instance();
        // The store's own slot is taken off first, so that each archive pointer has one receiver.
        // Use one collector at a time: two would both keep and delete the same archive, and the
        // first to go would reconnect the store while the other still listens.
        QObject::disconnect(db, &OXTCore::CDBManager::signalAddArchiveData, db,
                            &OXTCore::CDBManager::slotAddArchiveData);
        connect(db, &OXTCore::CDBManager::signalAddArchiveData, this, [this](OXTCore::COXTBaseArchiveData *data) {
            // An archive of another type casts to null. The null entry stays in the list and
            // counts for waitFor(), while the object itself is deleted here because nothing else
            // holds it.
            archives.append(OXTCore::objectCast<OXTCore::COXTKVT80ArchiveData>(data));
            if (!archives.last())
                delete data;
        });
    }
    ~CArchiveCollector() override
    {
        // Archives still listed are deleted here, so a test that wants to keep one must take it
        // out of the list.
        qDeleteAll(archives);
        OXTCore::CDBManager *db = OXTCore::CDBManager::instance();
        connect(db, &OXTCore::CDBManager::signalAddArchiveData, db, &OXTCore::CDBManager::slotAddArchiveData);
    }

    bool waitFor(int count, int ms = OXTTest::kHangMs)
    {
        // Returns once at least count archives are there, so more may have arrived. The qualified
        // name is needed: inside the class a bare waitFor finds this member.
        return OXTTest::waitFor([&]() { return archives.size() >= count; }, ms);
    }

    QList<OXTCore::COXTKVT80ArchiveData *> archives;
};

inline QByteArray le16(quint16 value)
{
    // Low byte first: 0x1234 becomes 34 12.
    QByteArray bytes(2, 0);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, 0);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Cuts the bytes at the given offsets into packets.
inline QList<QByteArray> splitAt(const QByteArray &bytes, QList<int> cuts)
{
    // Cuts are offsets from the start and must rise. Ten bytes cut at 3 and 7 give packets of 3, 4
    // and 3 bytes; a repeated offset gives an empty packet.
    QList<QByteArray> packets;
    int from = 0;
    // The end of the data serves as the last cut, so the tail is not lost and an empty list of
    // cuts yields one whole packet.
    cuts.append(bytes.size());
    for (int cut : cuts) {
        packets.append(bytes.mid(from, cut - from));
        from = cut;
    }
    return packets;
}

inline QList<QByteArray> splitEvery(const QByteArray &bytes, int size)
{
    QList<QByteArray> packets;
    // The size must be positive, or the loop would never advance. Ten bytes by 4 give 4, 4 and 2.
    for (int from = 0; from < bytes.size(); from += size)
        packets.append(bytes.mid(from, size));
    // Empty data still makes one packet, so a loader run over the result gets at least one step.
    if (packets.isEmpty())
        packets.append(QByteArray());
    return packets;
}

// ------------------------------------------------------------ ARC

struct SArcChannel
{
    QString title;     // "name, unit"
    quint8 point = 0;
    quint16 number = 0;
    QByteArray rawTitle; // used as it is when not empty
};

inline QByteArray arcHeader(quint16 model, quint16 number, quint16 release, quint16 serial, quint16 channels,
                            const QByteArray &text = "KVT-80")
{
    // Five 16-bit fields take 10 of the header's 32 bytes, which leaves the 22 that the text is
    // cut to. The default text fills 6 of them and zeros the other 16.
    QByteArray header = le16(model) + le16(number) + le16(release) + le16(serial) + le16(channels);
    header.append(text.left(22));
    header.append(QByteArray(32 - header.size(), '\0'));
    return header;
}

inline QByteArray arcChannel(const SArcChannel &channel)
{
    // A raw title skips the Windows-1251 conversion, so a test can put in bytes that no text would
    // encode to.
    QByteArray title = channel.rawTitle;
    if (title.isEmpty())
        title = QTextCodec::codecForName("Windows-1251")->fromUnicode(channel.title);
    // A channel record is 32 bytes: 28 of title, one of point, two of number and a closing zero. A
    // title of 28 bytes or more fills its field and leaves no zero at its end.
    title = title.left(28);
    title.append(QByteArray(28 - title.size(), '\0'));
    return title + char(channel.point) + le16(channel.number) + char(0);
}

// Header, table and the clusters; every cluster but the last is padded to its full size.
inline QByteArray arcFile(const QList<SArcChannel> &channels, const QList<QByteArray> &clusters,
                          bool padLast = false)
{
    QByteArray file = arcHeader(14, 1, 2, 0x1234, quint16(channels.size()));
    for (const SArcChannel &channel : channels)
        file.append(arcChannel(channel));
    for (int i = 0; i < clusters.size(); ++i) {
        QByteArray cluster = clusters.at(i);
        // With two clusters and padLast false, the first is filled up with zeros and the second
        // keeps its own length, so the file ends where its data ends. Clusters must not exceed
        // ArcClusterSize, or those after them would start off the cluster grid.
        if (i + 1 < clusters.size() || padLast)
            cluster.append(QByteArray(OXTServer::ArcClusterSize - cluster.size(), '\0'));
        file.append(cluster);
    }
    return file;
}

inline OXTSim::CSimModel14Records::SCodes arcCodes()
{
    OXTSim::CSimModel14Records::SCodes codes;
    codes.brigade = 12;
    codes.work = 34;
    codes.cluster = "K1";
    codes.well = "W7";
    codes.field = "F2";
    return codes;
}

// The packed channel values of a parameters block.
inline QList<qint32> packedOf(const OXTCore::COXTKVT80Model14ArchiveParametersDataBlock *block)
{
    QList<qint32> packed;
    for (const OXTCore::SKVT80Model14ChannelValue &value : block->values())
        packed.append(value.packed);
    return packed;
}

// ------------------------------------------------------------ .oxt3

struct SOxt3Channel
{
    quint16 code = 0;
    QByteArray name, symbol, measure;
    quint8 point = 0;
};

inline QDataStream &oxt3Stream(QDataStream &out)
{
    // Every .oxt3 writer here goes through these settings. Version 15 is Qt_5_2; it fixes how
    // QDate and QTime are laid out, so a newer Qt writes the same bytes.
    out.setByteOrder(QDataStream::LittleEndian);
    out.setVersion(15);
    return out;
}

inline QByteArray oxt3Header(quint16 serial = 0x0042, qint8 days = 1, quint8 deviceType = 2)
{
    // Ten bytes: four 16-bit fields, then the day count and the device type in one byte each.
    return le16(14) + le16(1) + le16(2) + le16(serial) + char(days) + char(deviceType);
}

inline QByteArray oxt3Block(const OXTCore::COXTKVT80BaseArchiveDataBlock &block)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    oxt3Stream(out);
    block.writeToStream(out);
    return bytes;
}

// The event body of this file: a signed 32-bit parameter count.
inline QByteArray oxt3EventBlock(quint64 index, int timeMs, quint32 event, const QList<quint32> &parameters,
                                 qint32 count = -1)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    oxt3Stream(out);
    // A count of zero or more is written in place of the real one, so a block can announce a
    // number that its data does not bear out: two parameters with count 5 announce five and are
    // followed by only 8 bytes. Any negative count means the list's own size.
    out << index << quint8(4) << QTime::fromMSecsSinceStartOfDay(timeMs) << event
        << (count < 0 ? qint32(parameters.size()) : count);
    for (quint32 parameter : parameters)
        out << parameter;
    return bytes;
}

// The blocks are already serialised, as oxt3Block() and oxt3EventBlock() return them.
struct SOxt3Stream
{
    quint32 index = 0;
    QList<QByteArray> blocks;
};

inline QByteArray oxt3Day(const QList<SOxt3Channel> &channels, const QDate &date, const QList<SOxt3Stream> &streams)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    oxt3Stream(out);
    out << quint16(channels.size());
    for (const SOxt3Channel &channel : channels) {
        out << channel.code;
        for (const QByteArray &text : {channel.name, channel.symbol, channel.measure}) {
            // The length goes in one byte, so a text must stay within 255 bytes. The text is
            // written raw because streaming a QByteArray would put a 32-bit length of its own in
            // front.
            out << quint8(text.size());
            out.writeRawData(text.constData(), text.size());
        }
        out << channel.point;
    }
    out << quint32(streams.size()) << date;
    for (const SOxt3Stream &stream : streams) {
        // Only the number of blocks is stored, not their sizes; they follow back to back, and a
        // reader finds where one ends from its contents.
        out << stream.index << qint32(stream.blocks.size());
        for (const QByteArray &block : stream.blocks)
            out.writeRawData(block.constData(), block.size());
    }
    return bytes;
}

// L, then the byte array (L again and the compressed day).
inline QByteArray oxt3Item(const QByteArray &compressed)
{
    // Both lengths count the compressed bytes alone. For 100 of them the item is 108 bytes long,
    // and each prefix says 100.
    return le32(quint32(compressed.size())) + le32(quint32(compressed.size())) + compressed;
}

inline QByteArray oxt3ItemOfDay(const QByteArray &day)
{
    // Level 1 trades size for speed and does not change what unpacking gives back. qCompress()
    // puts the unpacked size in front, and those four bytes count as part of the compressed data.
    return oxt3Item(qCompress(day, 1));
}

// ------------------------------------------------------------ JSON

inline QJsonObject jsonReading(qint64 msecs, const QJsonArray &data)
{
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53.
    QJsonObject reading{{QStringLiteral("date"), double(msecs)}};
    // An empty array leaves the key out altogether, so the reading carries a date only.
    if (!data.isEmpty())
        reading.insert(QStringLiteral("data"), data);
    return reading;
}

inline QByteArray jsonFile(int version, const QJsonArray &info, const QJsonArray &values)
{
    // QJsonObject keeps its keys sorted, so the text runs device, info, position, values, ver
    // whatever the order of the inserts.
    QJsonObject file;
    file.insert(QStringLiteral("device"), QJsonObject{{QStringLiteral("model"), 14},
                                                      {QStringLiteral("number"), 1},
                                                      {QStringLiteral("release"), 2},
                                                      {QStringLiteral("serial"), 77}});
    file.insert(QStringLiteral("info"), info);
    file.insert(QStringLiteral("ver"), version);
    file.insert(QStringLiteral("values"), values);
    file.insert(QStringLiteral("position"), QJsonObject{{QStringLiteral("brigade"), 5},
                                                        {QStringLiteral("work"), 6},
                                                        {QStringLiteral("cluster"), QStringLiteral("C")},
                                                        {QStringLiteral("well"), QStringLiteral("W")},
                                                        {QStringLiteral("field"), QStringLiteral("F")}});
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

inline QJsonObject jsonChannel(const QString &name, int id, int point)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("id"), id}, {QStringLiteral("point"), point}};
}

// ------------------------------------------------------------ a loader in the test's thread

class CLoaderRun
{
public:
    // Unless a test passes a device, the loader gets a fresh GUID that belongs to no installed
    // one.
    CLoaderRun(quint32 packetCount, const QUuid &device = QUuid::createUuid())
        : loader(device, packetCount)
        , allEnded(&loader, &OXTServer::CArchiveDataLoader::signalProcessAllDataEnded)
        , dataEnded(&loader, &OXTServer::CArchiveDataLoader::signalProcessDataEnded)
        , clusterEnded(&loader, &OXTServer::CArchiveDataLoader::signalProcessClusterEnded)
        , jsonEnded(&loader, &OXTServer::CArchiveDataLoader::signalProcessDataEndedJson)
        , oxt3Ended(&loader, &OXTServer::CArchiveDataLoader::signalProcessDataEndedOxt3)
    {
    }

    // Processing is a separate step, which arc(), oxt3Packets() and json() take after adding.
    void add(uint index, const QByteArray &data) { emit loader.signalAddData(index, data); }
    // One step, then every cluster that follows, until the loader waits or ends.
    void arc()
    {
        // The count before a step is compared with the count after it, and a rise means that
        // another cluster may be ready. If a packet completes three clusters, the count goes 1, 2,
        // 3, and a fourth step that leaves it at 3 ends the loop, unless the loader has already
        // reported the end.
        int clusters = clusterEnded.count();
        loader.slotProcessDataArc();
        while (clusterEnded.count() > clusters && allEnded.isEmpty()) {
            clusters = clusterEnded.count();
            loader.slotProcessDataArc();
        }
    }
    void arcPackets(const QList<QByteArray> &packets)
    {
        for (int i = 0; i < packets.size(); ++i) {
            add(uint(i), packets.at(i));
            arc();
        }
    }
    void oxt3Packets(const QList<QByteArray> &packets)
    {
        // One step for each packet, without the repeat that arc() needs for clusters.
        for (int i = 0; i < packets.size(); ++i) {
            add(uint(i), packets.at(i));
            loader.slotProcessDataOxt3();
        }
    }
    void json(uint index, const QByteArray &data)
    {
        add(index, data);
        // Set before the slot runs, so that a test can hand in a packet at an index of its choice.
        loader.setCurrentPacketIndex(int(index));
        loader.slotProcessDataJson();
    }

    // Must stay declared before the spies: they connect to it as they are built and, in reverse
    // order, are destroyed before it.
    OXTServer::CArchiveDataLoader loader;
    QSignalSpy allEnded;
    QSignalSpy dataEnded;
    QSignalSpy clusterEnded;
    QSignalSpy jsonEnded;
    QSignalSpy oxt3Ended;
};

inline QString todaysLog()
{
    QFile file(OXTCore::CLogger::logFilePath(OXTCore::CLogger::Main));
    // A log that cannot be opened reads as empty, so a mark made before the file exists starts at
    // zero.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Log lines written since the mark.
class CLogMark
{
public:
    // The mark counts decoded characters, not bytes, and since() cuts the same decoded text, so
    // non-ASCII lines do not shift it. With 500 characters at the mark and 560 later, since()
    // returns the last 60.
    CLogMark() : m_size(todaysLog().size()) {}
    QString since() const { return todaysLog().mid(m_size); }

private:
    int m_size = 0;
};

} // namespace OXTTest
