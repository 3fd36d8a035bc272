#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>

#include "archivedatablock.h"
#include "model/archivedata.h"

namespace OXTCore {

// Stream Indexes of uploads: the ARC range is renumbered when stored, the
// instrument JSON streams are ordered by the time of their first block.
constexpr quint32 ArchiveUploadStreamIndexArc = 0x0FFFFFFF;
constexpr quint32 ArchiveUploadStreamIndexArcLast = 0x1FFFFFFE;
constexpr quint32 ArchiveUploadStreamIndexJson = 0x1FFFFFFF;

inline bool isArcRangeStreamIndex(quint32 index)
{
    return index >= ArchiveUploadStreamIndexArc && index <= ArchiveUploadStreamIndexArcLast;
}

// Version flag of a stored blob: 0 big-endian (older rows), else little-endian.
constexpr int ArchiveBlobVersion = 1;
inline QDataStream::ByteOrder byteOrderOfVersion(int version)
{
    return version == 0 ? QDataStream::BigEndian : QDataStream::LittleEndian;
}

// The blocks of one read pass (or of one upload), ordered by block Index.
class COXTKVT80ArchiveDataStream : public COXTObject
{
    OXT_OBJECT(COXTKVT80ArchiveDataStream, 77, 1)

public:
    ~COXTKVT80ArchiveDataStream() override;

    qint32 index() const { return m_index; }
    void setIndex(qint32 index) { m_index = index; }
    const QMap<quint64, COXTKVT80BaseArchiveDataBlock *> &blocks() const { return m_archiveDataBlocks; }
    int blockCount() const { return m_archiveDataBlocks.size(); }
    // Takes ownership; a block of the same Index is replaced and deleted.
    void addArchiveDataBlock(COXTKVT80BaseArchiveDataBlock *block);
    // Takes ownership of the blocks, given in strictly ascending Index (as a
    // stored stream holds them); added as one by one when the stream already
    // has blocks.
    void addAscendingArchiveDataBlocks(const QVector<COXTKVT80BaseArchiveDataBlock *> &blocks);
    // Gives the blocks up to the caller, who owns them from now on.
    QMap<quint64, COXTKVT80BaseArchiveDataBlock *> takeArchiveDataBlocks();
    // The block of that class at the index, or a new one replacing whatever
    // block of another class was stored there.
    template<typename Block>
    Block *findOrAddBlock(quint64 index);
    // A block's Index from the sector and offset it was read at.
    static quint64 blockIndex(quint32 sector, quint32 offset) { return (quint64(sector) << 32) | offset; }

    int dataSize() const;
    int firstBlockTime() const;

    void writeToStream(QDataStream &out, bool withIndex) const;
    void writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap) const;
    // The remapped form under another Index (the stream keeps its own).
    void writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap, quint32 index) const;
    // Only the count and the blocks, remapped.
    void writeBlocksRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap) const;

private:
    qint32 m_index = 0;
    QMap<quint64, COXTKVT80BaseArchiveDataBlock *> m_archiveDataBlocks;
};

// One set of production codes in force on a day.
class COXTKVT80ArchiveDataCodesInfo : public COXTObject
{
    OXT_OBJECT(COXTKVT80ArchiveDataCodesInfo, 83, 1)

public:
    QMap<qint32, QByteArray> codeValues() const { return m_codeValues; }
    void setCodeValues(const QMap<qint32, QByteArray> &values) { m_codeValues = values; }
    void setCodeValue(qint32 kind, const QByteArray &code) { m_codeValues.insert(kind, code); }
    QByteArray getCodeValue(qint32 kind) const { return m_codeValues.value(kind); }

    int dataSize() const;
    void writeToStream(QDataStream &out) const;
    // A new info, or null (nothing kept) once the stream status is not Ok.
    static COXTKVT80ArchiveDataCodesInfo *readFromStream(QDataStream &in);

private:
    QMap<qint32, QByteArray> m_codeValues;
};

// The description of one channel of a day; its Id is what the day's channel
// values refer to.
class COXTKVT80ArchiveDataChannelInfo : public COXTObject
{
    OXT_OBJECT(COXTKVT80ArchiveDataChannelInfo, 84, 1)

public:
    quint16 id() const { return m_id; }
    void setId(quint16 id) { m_id = id; }
    QByteArray getName() const { return m_name; }
    QByteArray getSymbol() const { return m_symbol; }
    QByteArray getMeasure() const { return m_measure; }
    void setName(const QByteArray &name) { m_name = name; }
    void setSymbol(const QByteArray &symbol) { m_symbol = symbol; }
    void setMeasure(const QByteArray &measure) { m_measure = measure; }
    // The device's channel number (memory only; 0 when read back from storage).
    quint16 deviceChannelNumber() const { return m_deviceChannelNumber; }
    void setDeviceChannelNumber(quint16 number) { m_deviceChannelNumber = number; }

    int serializedSize() const;
    void writeToStream(QDataStream &out) const;
    void writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap) const;
    static COXTKVT80ArchiveDataChannelInfo *readFromStream(QDataStream &in);

private:
    void writeTexts(QDataStream &out) const;

    quint16 m_id = 0;
    QByteArray m_name;
    QByteArray m_symbol;
    QByteArray m_measure;
    quint16 m_deviceChannelNumber = 0;
};

// One calendar day of one device's archive.
class COXTKVT80ArchiveDataDayItem : public COXTObject
{
    OXT_OBJECT(COXTKVT80ArchiveDataDayItem, 76, 1)

public:
    ~COXTKVT80ArchiveDataDayItem() override;

    QDate date() const { return m_date; }
    void setDate(const QDate &date) { m_date = date; }

    const QList<COXTKVT80ArchiveDataCodesInfo *> &codesInfos() const { return m_archiveDataCodesInfos; }
    void addArchiveDataCodesInfo(COXTKVT80ArchiveDataCodesInfo *info);
    // The codes infos, handed to the caller; the day is left without any.
    QList<COXTKVT80ArchiveDataCodesInfo *> takeArchiveDataCodesInfos();
    const QMap<quint16, COXTKVT80ArchiveDataChannelInfo *> &channelInfos() const { return m_archiveDataChannelsInfos; }
    // Takes ownership; an info of the same Id is replaced and deleted.
    void addArchiveDataChannelInfo(COXTKVT80ArchiveDataChannelInfo *info);
    const QMap<qint32, COXTKVT80ArchiveDataStream *> &streams() const { return m_archiveDataStreams; }
    COXTKVT80ArchiveDataStream *stream(qint32 index) const { return m_archiveDataStreams.value(index, nullptr); }
    // Takes ownership; a stream of the same Index is replaced and deleted.
    void addArchiveDataStream(COXTKVT80ArchiveDataStream *stream);
    // The stream of that Index, added empty when there is none.
    COXTKVT80ArchiveDataStream *findOrAddStream(qint32 index);

    COXTKVT80ArchiveDataChannelInfo *findArchiveDataChannelInfo(const QByteArray &name, const QByteArray &symbol,
                                                                 const QByteArray &measure) const;
    COXTKVT80ArchiveDataCodesInfo *findArchiveDataCodesInfo(const QMap<qint32, QByteArray> &codeValues) const;

    qint64 dataSize() const;
    // An upper bound of what one record added to this day since it had that
    // many codes and channel infos: a possibly new day and stream and the new
    // infos (the record's block is the caller's to count). A decoder keeps its
    // running bound with it rather than walking every block after each record.
    qint64 sizeAddedSince(int codesBefore, int channelsBefore) const;

    // The blobs of this day alone, compressed at level 1 when asked.
    QByteArray channelsData(bool compress) const;
    QByteArray codesData(bool compress) const;
    // Replace the day's contents with those of a stored blob.
    void setChannelsData(int version, const QByteArray &data, bool compressed);
    void setCodesData(int version, const QByteArray &data, bool compressed);

    // This day merged into a stored blob (version 1, little-endian); a null
    // array when the merge or the compression failed.
    QByteArray getChannelsData(int sourceType, int storedVersion, const QByteArray &storedData, bool storedCompressed,
                               bool compress) const;
    QByteArray getChannelsDataForLog(int sourceType, int storedVersion, const QByteArray &storedData,
                                     bool storedCompressed, bool compress) const;
    QByteArray getCodesData(int storedVersion, const QByteArray &storedData, bool storedCompressed,
                            bool compress) const;

    QJsonObject toJson() const;
    static COXTKVT80ArchiveDataDayItem *fromJson(const QJsonObject &json);

    void writeChannelsBlob(QDataStream &out) const;
    void writeCodesBlob(QDataStream &out) const;

private:
    void clearChannelsAndStreams();
    QByteArray mergedChannelsData(int sourceType, int storedVersion, const QByteArray &storedData,
                                  bool storedCompressed, bool compress, bool withLog) const;

    QDate m_date;
    QList<COXTKVT80ArchiveDataCodesInfo *> m_archiveDataCodesInfos;
    QMap<quint16, COXTKVT80ArchiveDataChannelInfo *> m_archiveDataChannelsInfos;
    QMap<qint32, COXTKVT80ArchiveDataStream *> m_archiveDataStreams;
};

// The decoded archive of one device, by day.
class COXTKVT80ArchiveData : public COXTBaseArchiveData
{
    OXT_OBJECT(COXTKVT80ArchiveData, 75, 74)

public:
    COXTKVT80ArchiveData();
    ~COXTKVT80ArchiveData() override;

    qint64 dataSize() const override;
    QJsonObject toJson() const override;

    const QMap<QDate, COXTKVT80ArchiveDataDayItem *> &dayItems() const { return m_archiveDataDayItems; }
    COXTKVT80ArchiveDataDayItem *getDayItem(const QDate &date) const { return m_archiveDataDayItems.value(date, nullptr); }
    QMap<QDate, COXTKVT80ArchiveDataDayItem *>::const_iterator dayItemsBegin() const
    {
        return m_archiveDataDayItems.constBegin();
    }
    // Takes ownership; a day of the same date is replaced and deleted.
    void addArchiveDataDayItem(COXTKVT80ArchiveDataDayItem *day);
    // The day of that date, added empty when there is none.
    COXTKVT80ArchiveDataDayItem *findOrAddDayItem(const QDate &date);
    // Hands the day of that date to the caller; null when there is none.
    COXTKVT80ArchiveDataDayItem *takeDayItem(const QDate &date) { return m_archiveDataDayItems.take(date); }

private:
    QMap<QDate, COXTKVT80ArchiveDataDayItem *> m_archiveDataDayItems;
};

// Archive data from its compact JSON (toJson); null when the object is not one.
COXTBaseArchiveData *archiveDataFromJson(const QJsonObject &json);

// A hook for the compression of merged channel blobs (default qCompress); a
// test may install one that throws. Null restores the default.
using TArchiveCompressor = QByteArray (*)(const QByteArray &data, int level);
void setArchiveMergeCompressor(TArchiveCompressor compressor);

template<typename Block>
Block *COXTKVT80ArchiveDataStream::findOrAddBlock(quint64 index)
{
    if (auto *found = objectCast<Block>(m_archiveDataBlocks.value(index, nullptr)))
        return found;
    auto *block = new Block;
    block->setIndex(index);
    addArchiveDataBlock(block);
    return block;
}

} // namespace OXTCore
