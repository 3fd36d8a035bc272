#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include "archive/archivedatablock.h"

class QDataStream;
class QJsonObject;
class QThread;
class QTimer;

namespace OXTPlatform {
class CPieceSaveFile;
}

namespace OXTCore {
class COXTChannelHolder;
class COXTKVT80ArchiveData;
class COXTKVT80ArchiveDataDayItem;
class COXTKVT80ArchiveDataStream;
} // namespace OXTCore

namespace OXTServer {

// Limits of one upload: what a client may make the service hold or wait for.
constexpr qint64 UploadMaxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
// Bytes of one upload that wait for a packet before them or for the rest of
// the structure they begin (an .oxt3 day comes whole): past this the upload
// ends. A single packet (a whole JSON file) may be larger.
constexpr qint64 UploadMaxHeldBytes = qint64(64) * 1024 * 1024;
// Bytes of one upload received and not yet taken by its loader thread. The
// manager keeps 16 packets of 100 KB in flight; a client that sends faster
// than the loader takes them is stopped here, so that what waits for the
// loader never adds more than this to what the loader itself holds.
constexpr qint64 UploadMaxPendingBytes = qint64(16) * 1024 * 1024;
constexpr int UploadIdleTimeoutMs = 10 * 60 * 1000;
// The packet size the manager uploads in (the last packet of a file is
// shorter): a begin whose packets would hold more than UploadMaxTotalBytes
// at that size is refused at once, and an upload that sends a longer packet
// (of any format but JSON, whose files travel whole) is stopped.
constexpr qint64 UploadPacketBytes = 102400;
constexpr quint32 UploadMaxPackets = quint32((UploadMaxTotalBytes + UploadPacketBytes - 1) / UploadPacketBytes);
// A decompressed .oxt3 day may not claim more than this, nor more than zlib
// can make of the compressed bytes.
constexpr qint64 UploadMaxDayBytes = qint64(256) * 1024 * 1024;
constexpr qint64 ZlibMaxRatio = 1032;
// Channel tables beyond this are not instrument files; neither are JSON files
// whose readings would expand into more stored values than this.
constexpr int UploadMaxChannels = 1024;
constexpr qint64 UploadMaxJsonValues = qint64(16) * 1024 * 1024;

constexpr int ArcHeaderSize = 32;
constexpr int ArcChannelEntrySize = 32;
constexpr int ArcClusterSize = 0x20000;
constexpr int Oxt3HeaderSize = 10;

// One channel row of an uploaded file.
struct SUploadChannel
{
    int Number = 0;
    QString Name;
    QString Measure;
    short Point = 0;
};

// Parses one uploaded file in its own thread and hands the decoded days to
// the archive stores. Packets reach it through signalAddData, one at a time,
// and each step ends with one of the ended signals. Video files are written
// in the caller's thread instead (see processVideoData).
class CArchiveDataLoader : public QObject
{
    Q_OBJECT

public:
    enum EProcessState { StateHeader = 0, StateChannels = 1, StateData = 2 };

    CArchiveDataLoader(const QUuid &deviceGuid, quint32 packetCount, QObject *parent = nullptr);
    ~CArchiveDataLoader() override;

    QUuid deviceGuid() const { return m_deviceGuid; }
    quint32 packetCount() const { return m_packetCount; }
    // Why the file was not stored, once the loader has ended; empty when it was.
    QString failure() const { return m_failure; }
    int processState() const { return m_processState; }
    int currentPacketIndex() const { return m_currentPacketIndex; }
    void setCurrentPacketIndex(int index) { m_currentPacketIndex = index; }
    int currentOffset() const { return m_offset; }
    const QMap<uint, QByteArray> &packets() const { return m_packets; }

    quint16 model() const { return m_model; }
    quint16 number() const { return m_number; }
    quint16 release() const { return m_release; }
    quint16 serial() const { return m_serial; }
    quint16 channelCount() const { return m_channelCount; }
    QString headerText() const { return m_headerText; }
    const QList<SUploadChannel> &uploadChannels() const { return m_uploadChannels; }
    const OXTCore::COXTChannelHolder *channelHolder() const { return m_channelHolder; }
    qint8 oxt3DayCount() const { return m_oxt3DayCount; }
    quint8 oxt3DeviceType() const { return m_oxt3DeviceType; }
    // Lower-case hex of the serial words in their 8-byte form.
    QString serialText() const;

    // Video, run in the caller's thread.
    void addVideoPacket(uint packetIndex, const QString &fileName, const QByteArray &data,
                        const QByteArray &deviceId, quint8 cameraNumber);
    void processVideoData();
    // Where a finished video went; empty until then (or when it was refused).
    QString videoFilePath() const { return m_videoFilePath; }

signals:
    void signalAddData(uint packetIndex, QByteArray data);
    void signalProcessDataArc();
    void signalProcessDataJson();
    void signalSleep(uint msec);
    void signalProcessDataOxt3();
    void signalProcessAllDataEnded();
    void signalProcessDataEnded();
    void signalProcessDataEndedJson();
    void signalProcessDataEndedVideo();
    void signalProcessDataEndedOxt3();
    void signalProcessClusterEnded();

public slots:
    void slotAddData(uint packetIndex, QByteArray data);
    void slotProcessDataArc();
    void slotProcessDataJson();
    void slotProcessDataOxt3();
    void slotSleep(uint msec);

private:
    // Reading position over the packets.
    struct SPosition
    {
        int packet = 0;
        int offset = 0;
    };
    SPosition readPosition() const;
    // Copies up to count bytes from the position on; false when a packet that
    // is needed has not arrived. stopAtLast: the end of the last packet ends
    // the gathering early (true is returned with fewer bytes).
    bool gather(SPosition from, int count, QByteArray &bytes, SPosition &end, bool stopAtLast = false) const;
    // Whether count bytes have come from the position on, without copying
    // them: a structure that waits for many packets costs each one once.
    bool hasBytesFrom(SPosition from, qint64 count) const;
    void moveReadPosition(SPosition to);
    void forgetPacket(QMap<uint, QByteArray>::iterator packet);
    bool allPacketsArrived() const { return quint32(m_receivedPackets.size()) >= m_packetCount; }
    bool hasBytesAt(SPosition position) const;
    // The upload cannot go on: one log line and the end of the upload.
    void endBroken(const QString &function, const QString &reason);
    // A step that ran out of data: wait for more, or end when all has come.
    void waitOrEnd(const QString &function, void (CArchiveDataLoader::*ended)());

    // ARC.
    void processHeaderStateArc();
    void processChannelsStateArc();
    void processDataStateArc();
    bool assembleArcWindow(QByteArray &window, int &validSize, bool &last, bool &beganAtPacket0);
    void walkArcCluster(const QByteArray &window, int validSize, int resyncLimit);
    bool resyncArc(const QByteArray &window, int validSize, int p, int length, int limit, int &next);
    void decodeArcRecord(const QByteArray &record, int position);
    void decodeArcAbsoluteRecord(const QByteArray &record, bool event, quint64 index);
    void decodeArcRelativeRecord(const QByteArray &record, bool event, quint64 index);
    // Files one decoded record in the archive data and its Oracle copy; a
    // parameters record takes the last full set's codes and values.
    void fileArcRecord(const QDateTime &time, quint64 index, bool event, qint32 code,
                       const QList<quint32> &parameters);
    void endArcCluster(bool last);

    // Instrument JSON.
    void processDeviceStateJson();
    void processChannelsStateJson(const QJsonObject &file);
    void processDataStateJson(const QJsonObject &file);

    // OXT3.
    void processHeaderStateOxt3();
    void processDataStateOxt3();
    void processOxt3Item(const QByteArray &item);
    bool readOxt3Item(const QByteArray &item, QByteArray &day, QString &error) const;
    bool readOxt3Day(const QByteArray &day, OXTCore::COXTKVT80ArchiveData *target, QString &error);
    bool readOxt3Channels(QDataStream &in, OXTCore::COXTChannelHolder *holder);
    bool readOxt3Block(QDataStream &in, OXTCore::COXTKVT80ArchiveDataDayItem *day,
                       OXTCore::COXTKVT80ArchiveDataStream *stream, const OXTCore::COXTChannelHolder *holder);
    void describeDayChannels(const OXTCore::COXTChannelHolder *holder, OXTCore::COXTKVT80ArchiveDataDayItem *day);

    // Results.
    OXTCore::COXTKVT80ArchiveData *newArchiveData() const;
    void ensureArchiveData();
    bool oracleEnabled() const;
    // The archive (and its Oracle copy) to the stores; both are forgotten.
    void handOver(int deviceType);
    void handOverArchive(OXTCore::COXTKVT80ArchiveData *archive, OXTCore::COXTKVT80ArchiveData *oracleCopy,
                         int deviceType);
    void replaceChannelHolder(OXTCore::COXTChannelHolder *holder);

    // Video.
    bool openVideoFile();
    void writeVideoPacket(const QByteArray &data);
    void finishVideo();

    QUuid m_deviceGuid;
    quint32 m_packetCount = 0;
    QMap<uint, QByteArray> m_packets;
    qint64 m_heldBytes = 0;
    // How far hasBytesFrom counted for its last position: the next packet
    // to count and the bytes counted before it.
    struct SCounted
    {
        SPosition from{-1, 0};
        int nextPacket = 0;
        qint64 bytes = 0;
    };
    mutable SCounted m_counted;
    QSet<uint> m_receivedPackets;
    int m_currentPacketIndex = -1;
    int m_offset = 0;
    int m_processState = StateHeader;

    quint16 m_model = 0;
    quint16 m_number = 0;
    quint16 m_release = 0;
    quint16 m_serial = 0;
    quint16 m_channelCount = 0;
    QString m_headerText;
    QList<SUploadChannel> m_uploadChannels;
    OXTCore::COXTChannelHolder *m_channelHolder = nullptr;
    OXTCore::COXTKVT80ArchiveData *m_archiveData = nullptr;
    OXTCore::COXTKVT80ArchiveData *m_oracleArchiveData = nullptr;
    quint16 m_clusterCounter = 0;
    int m_clustersPerHandOver = 1;
    bool m_ended = false;
    QString m_failure;

    // ARC: the last absolute time and the last full parameter set.
    QDateTime m_lastAbsoluteTime;
    QList<qint32> m_lastValues;
    QByteArray m_lastBrigade, m_lastWork, m_lastField, m_lastCluster, m_lastWell;

    // JSON.
    QSet<uint> m_processedJsonPackets;

    // OXT3.
    quint32 m_itemLength = 0;
    OXTCore::COXTKVT80ArchiveDataDayItem *m_describedDay = nullptr;
    qint8 m_oxt3DayCount = 0;
    quint8 m_oxt3DeviceType = 0;

    // Video.
    QString m_videoFileName;
    QByteArray m_videoDeviceId;
    quint8 m_videoCameraNumber = 0;
    OXTPlatform::CPieceSaveFile *m_videoFile = nullptr;
    QString m_videoFilePath;
};

// One upload as the dispatcher sees it: collects the packets, feeds them to
// its loader one at a time and reports the end of the upload. Lives in the
// dispatcher's thread; the loader runs in an "ArchiveDataLoaderThread" that
// it shares with other uploads' loaders (CUploadThreads).
class CArchiveDataLoaderHelper : public QObject
{
    Q_OBJECT

public:
    CArchiveDataLoaderHelper(quint32 uploadId, const QUuid &deviceGuid, quint32 packetCount,
                             const QString &fileName, const QUuid &interactionGuid, QObject *parent = nullptr);
    ~CArchiveDataLoaderHelper() override;

    quint32 uploadId() const { return m_uploadId; }
    QString fileName() const { return m_fileName; }
    QUuid interactionGuid() const { return m_interactionGuid; }
    bool isIdle() const { return m_idle; }
    bool isStopped() const { return m_stopped; }
    CArchiveDataLoader *loader() const { return m_loader; }
    // Every packet of the file has come (each index once at least).
    bool hasEveryPacket() const { return quint32(m_receivedIndices.size()) >= m_packetCount; }
    // When the upload last heard from its sender, its begin or a packet
    // taken, in the order of all uploads: the lowest has been quiet longest.
    quint64 lastHeard() const { return m_lastHeard; }

    void addArcPacket(uint packetIndex, const QByteArray &data);
    void addJsonPacket(uint packetIndex, const QByteArray &data);
    void addOxt3Packet(uint packetIndex, const QByteArray &data);
    void addVideoPacket(uint packetIndex, const QString &fileName, const QByteArray &data,
                        const QByteArray &deviceId, quint8 cameraNumber);
    // Stopped by the service, the reason is what the sender is told in place
    // of the end of a stored upload; an empty one (the sender's own cancel,
    // the service's stop) ends it as before.
    void stop(const QString &reason = QString());
    QString stopReason() const { return m_stopReason; }

    // The idle time-out of uploads begun from now on (tests shorten it).
    static void setIdleTimeout(int msecs);
    static int idleTimeout();

signals:
    void signalProcessAllDataEnded();
    void signalProcessDataStopped();

public slots:
    void slotProcessDataEnded();
    void slotProcessDataEndedJson();
    void slotProcessClusterEnded();
    void slotProcessDataEndedVideo();
    void slotProcessDataEndedOxt3();

private:
    enum EFormat { FormatNone, FormatArc, FormatJson, FormatOxt3 };

    // False (and the upload ended) when the packet may not be taken.
    // wholeFile: a JSON file, which is not cut into packets.
    bool acceptPacket(uint packetIndex, const QByteArray &data, bool wholeFile);
    void addPacket(EFormat format, uint packetIndex, const QByteArray &data);
    void feedNext(EFormat format);
    void emitProcess(EFormat format);
    void afterStepEnded(EFormat format);
    void slotLoaderAllDataEnded();
    void slotIdleTimeout();
    void finish(bool stopped);
    void restartIdleTimer();

    quint32 m_uploadId = 0;
    quint32 m_packetCount = 0;
    CArchiveDataLoader *m_loader = nullptr;
    QMap<uint, QByteArray> m_pendingPackets;
    qint64 m_pendingBytes = 0;
    bool m_idle = true;
    bool m_stopped = false;
    QString m_stopReason;
    bool m_finished = false;
    int m_sleepCounter = 0;
    QString m_fileName;
    QUuid m_interactionGuid;
    qint64 m_receivedBytes = 0;
    QSet<uint> m_receivedIndices;
    QTimer *m_idleTimer = nullptr;
    quint64 m_lastHeard = 0;

    // Video packets are written in index order.
    struct SVideoPacket
    {
        QString fileName;
        QByteArray data;
        QByteArray deviceId;
        quint8 cameraNumber = 0;
    };
    QMap<uint, SVideoPacket> m_pendingVideo;
    qint64 m_pendingVideoBytes = 0;
    uint m_nextVideoIndex = 0;
};

// Makes sure the day describes every channel position of the holder.
void addChannelsInfo(const OXTCore::COXTChannelHolder *holder, OXTCore::COXTKVT80ArchiveDataDayItem *day);
// Stores the values in the block and makes sure the day describes every
// channel position of the holder.
void setValuesAndChannelsInfo(const OXTCore::COXTChannelHolder *holder, OXTCore::COXTKVT80ArchiveDataDayItem *day,
                              OXTCore::COXTKVT80Model14ArchiveParametersDataBlock *block,
                              const QVector<OXTCore::SKVT80Model14ChannelValue> &values);
void setValuesAndChannelsInfo(const OXTCore::COXTChannelHolder *holder, OXTCore::COXTKVT80ArchiveDataDayItem *day,
                              OXTCore::COXTKVT80Model7ArchiveCommonDataBlock *block,
                              const QVector<OXTCore::SKVT80Model7ChannelValue> &values);

// An instrument JSON reading in the 32-bit model 14 form ("ver" above 1):
// the value rounded to its decimals (at most 7), shifted by 4, with 8 + the
// decimals in the low bits; 0x7FFFFFFF when it cannot be represented.
qint32 packJsonValue(double value);

// Whether a file name from a peer is a plain name that stays in its folder.
bool isPlainFileName(const QString &name);

} // namespace OXTServer
