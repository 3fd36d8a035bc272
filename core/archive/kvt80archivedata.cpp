/*
 * Keeps a device's archive by day and turns each day into two binary blobs and back: one of code
 * sets, one of channel descriptions and streams of data blocks. Writing is little-endian, while
 * reading takes the byte order from the version stored beside the blob. Ownership runs down the
 * tree from archive to day to stream to block, and adding an object under a key already in use
 * deletes the former one. The JSON form carries the compressed blobs as Base64 text. The last part
 * records the classes' fields for the property system.
 */
#include "kvt80archivedata.h"

#include <algorithm>

#include <QBuffer>
#include <QJsonArray>
#include <QMutex>

#include "archiveblockstream.h"
#include "model/properties.h"

namespace OXTCore {

namespace {

// 8 MiB set aside at once, so that a large day does not reallocate and copy its blob again and
// again while it grows.
constexpr int kChannelsBlobReserve = 0x800000;
constexpr int kNewDayCompressionLevel = 1;
// The smallest code set is its count byte alone, so a blob cannot hold more sets than it has bytes
// left.
constexpr qint64 kMinStoredCodesInfoBytes = 1;

QMutex &channelsDataMutex()
{
    static QMutex mutex;
    return mutex;
}

// Pinning the stream version keeps the encoding independent of the Qt release in use. The byte
// order is set explicitly because QDataStream starts out big-endian.
void prepareStream(QDataStream &stream, QDataStream::ByteOrder order)
{
    stream.setVersion(QDataStream::Qt_5_2);
    stream.setByteOrder(order);
}

// A stored blob as plain bytes; damaged compressed data gives an empty array.
QByteArray plainBlob(const QByteArray &data, bool compressed)
{
    return compressed ? uncompressBlob(data) : data;
}

// Streams in ascending unsigned Index, the order the blobs use.
QList<COXTKVT80ArchiveDataStream *> streamsByIndex(const QMap<qint32, COXTKVT80ArchiveDataStream *> &streams)
{
    QList<COXTKVT80ArchiveDataStream *> ordered;
    for (COXTKVT80ArchiveDataStream *stream : streams) {
        if (stream)
            ordered.append(stream);
    }
    // The map sorts its keys as signed numbers, which puts negative ones first. Compared as
    // unsigned, -1 is 4294967295, so the keys -1, 0, 5 leave here as 0, 5, -1.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto *a, const auto *b) {
        return quint32(a->index()) < quint32(b->index());
    });
    return ordered;
}

// Entries that a malformed document left null are not written.
template <class Container>
int presentCount(const Container &container)
{
    // The writers skip null entries, so the count they put in front has to skip them too;
    // otherwise a reader would take the bytes that follow for further entries.
    int count = 0;
    for (const auto *entry : container)
        count += entry ? 1 : 0;
    return count;
}

} // namespace

// ------------------------------------------------------------ stream

COXTKVT80ArchiveDataStream::~COXTKVT80ArchiveDataStream()
{
    qDeleteAll(m_archiveDataBlocks);
}

// The swap leaves the stream empty, so its destructor no longer deletes these blocks: the caller
// owns them from here on.
QMap<quint64, COXTKVT80BaseArchiveDataBlock *> COXTKVT80ArchiveDataStream::takeArchiveDataBlocks()
{
    QMap<quint64, COXTKVT80BaseArchiveDataBlock *> blocks;
    blocks.swap(m_archiveDataBlocks);
    return blocks;
}

// Takes ownership. A block whose Index is already present replaces the old one, which is deleted,
// so pointers to the old block end here.
void COXTKVT80ArchiveDataStream::addArchiveDataBlock(COXTKVT80BaseArchiveDataBlock *block)
{
    if (!block)
        return;
    // Readers mostly add blocks in Index order: those go in at the end.
    if (!m_archiveDataBlocks.isEmpty() && m_archiveDataBlocks.lastKey() < block->index()) {
        // The end position is a hint that spares the map its search; it fits because the new key
        // is above the last one.
        m_archiveDataBlocks.insert(m_archiveDataBlocks.constEnd(), block->index(), block);
        return;
    }
    auto it = m_archiveDataBlocks.find(block->index());
    if (it != m_archiveDataBlocks.end()) {
        // Adding the very object that is already stored must not delete it.
        if (it.value() != block)
            delete it.value();
        it.value() = block;
        return;
    }
    m_archiveDataBlocks.insert(block->index(), block);
}

// Expects blocks that are not null and have strictly ascending Index, which is not checked here.
// The fast way is for an empty stream; one that already holds blocks takes the ordinary add, so
// that equal Indexes replace and delete properly.
void COXTKVT80ArchiveDataStream::addAscendingArchiveDataBlocks(const QVector<COXTKVT80BaseArchiveDataBlock *> &blocks)
{
    if (!m_archiveDataBlocks.isEmpty()) {
        for (COXTKVT80BaseArchiveDataBlock *block : blocks)
            addArchiveDataBlock(block);
        return;
    }
    // From the highest down each goes in at the front, which the map reaches
    // without a search.
    for (int i = blocks.size() - 1; i >= 0; --i)
        m_archiveDataBlocks.insert(m_archiveDataBlocks.constBegin(), blocks.at(i)->index(), blocks.at(i));
}

// Uncompressed size. The stream's own Index adds nothing to the sum, and an empty stream gives 4.
int COXTKVT80ArchiveDataStream::dataSize() const
{
    int size = 4;
    for (const COXTKVT80BaseArchiveDataBlock *block : m_archiveDataBlocks)
        size += block ? block->serializedSize() : 0;
    return size;
}

// First means lowest Index, the map's order, and not the earliest time. An empty stream gives 0,
// the same value as a block at the start of the day.
int COXTKVT80ArchiveDataStream::firstBlockTime() const
{
    if (m_archiveDataBlocks.isEmpty() || !m_archiveDataBlocks.first())
        return 0;
    return m_archiveDataBlocks.first()->timeOfDayMs();
}

// Layout: the Index as quint32 if asked for, the block count as qint32, then the blocks in key
// order. The channels blob needs the Index to tell its streams apart.
void COXTKVT80ArchiveDataStream::writeToStream(QDataStream &out, bool withIndex) const
{
    if (withIndex)
        out << quint32(m_index);
    out << qint32(presentCount(m_archiveDataBlocks));
    for (const COXTKVT80BaseArchiveDataBlock *block : m_archiveDataBlocks) {
        if (block)
            block->writeToStream(out);
    }
}

// The three remapped writers build on each other: this one keeps the stream's own Index, the next
// takes one from the caller, and writeBlocksRemapped leaves it out, so its caller has to write
// whatever goes in front of the count.
void COXTKVT80ArchiveDataStream::writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap) const
{
    writeToStreamRemapped(out, channelMap, quint32(m_index));
}

void COXTKVT80ArchiveDataStream::writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap,
                                                       quint32 index) const
{
    out << index;
    writeBlocksRemapped(out, channelMap);
}

void COXTKVT80ArchiveDataStream::writeBlocksRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap) const
{
    out << qint32(presentCount(m_archiveDataBlocks));
    for (const COXTKVT80BaseArchiveDataBlock *block : m_archiveDataBlocks) {
        if (block)
            block->writeToStreamRemapped(out, channelMap, 0);
    }
}

// ------------------------------------------------------------ codes info

int COXTKVT80ArchiveDataCodesInfo::dataSize() const
{
    // Each code counts its length modulo 256 plus 2: a code of 10 bytes adds 12, one of 300 bytes
    // adds 2 + 44 = 46. A set without codes has size 1.
    int size = 1;
    for (const QByteArray &code : m_codeValues)
        size += 2 + code.size() % 256;
    return size;
}

// The number of codes and each kind go out as a single byte, so both have to stay within 0 to 255.
void COXTKVT80ArchiveDataCodesInfo::writeToStream(QDataStream &out) const
{
    out << quint8(m_codeValues.size());
    for (auto it = m_codeValues.constBegin(); it != m_codeValues.constEnd(); ++it) {
        out << quint8(it.key());
        writeLengthPrefixedBytes(out, it.value());
    }
}

// Gives a whole set or null: if the stream ends early, the part read so far is deleted. A count of
// 0 is a valid, empty set, and a kind that occurs twice keeps its last code. The caller owns the
// result.
COXTKVT80ArchiveDataCodesInfo *COXTKVT80ArchiveDataCodesInfo::readFromStream(QDataStream &in)
{
    quint8 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return nullptr;
    auto *info = new COXTKVT80ArchiveDataCodesInfo;
    for (int i = 0; i < count; ++i) {
        quint8 kind = 0;
        in >> kind;
        const QByteArray code = readLengthPrefixedBytes(in);
        if (in.status() != QDataStream::Ok) {
            delete info;
            return nullptr;
        }
        info->m_codeValues.insert(kind, code);
    }
    return info;
}

// ------------------------------------------------------------ channel info

int COXTKVT80ArchiveDataChannelInfo::serializedSize() const
{
    return 5 + m_name.size() + m_symbol.size() + m_measure.size();
}

// Name, symbol, measure: readFromStream takes them back in this same order, so a change here has
// to be made there too.
void COXTKVT80ArchiveDataChannelInfo::writeTexts(QDataStream &out) const
{
    writeLengthPrefixedBytes(out, m_name);
    writeLengthPrefixedBytes(out, m_symbol);
    writeLengthPrefixedBytes(out, m_measure);
}

void COXTKVT80ArchiveDataChannelInfo::writeToStream(QDataStream &out) const
{
    out << m_id;
    writeTexts(out);
}

void COXTKVT80ArchiveDataChannelInfo::writeToStreamRemapped(QDataStream &out, const TKVT80ChannelMap &channelMap) const
{
    // A channel that the map does not mention keeps its own id. With a map of 3 to 7, channel 3 is
    // written as 7 and channel 4 as 4.
    out << channelMap.value(m_id, m_id);
    writeTexts(out);
}

COXTKVT80ArchiveDataChannelInfo *COXTKVT80ArchiveDataChannelInfo::readFromStream(QDataStream &in)
{
    auto *info = new COXTKVT80ArchiveDataChannelInfo;
    in >> info->m_id;
    // Stops at the first failed read, so that no text is taken from a stream already past its end;
    // the half-filled object is then deleted and null returned.
    for (QByteArray *text : {&info->m_name, &info->m_symbol, &info->m_measure}) {
        if (in.status() != QDataStream::Ok)
            break;
        *text = readLengthPrefixedBytes(in);
    }
    if (in.status() != QDataStream::Ok) {
        delete info;
        return nullptr;
    }
    return info;
}

// ------------------------------------------------------------ day item

COXTKVT80ArchiveDataDayItem::~COXTKVT80ArchiveDataDayItem()
{
    qDeleteAll(m_archiveDataCodesInfos);
    qDeleteAll(m_archiveDataChannelsInfos);
    qDeleteAll(m_archiveDataStreams);
}

// Takes ownership and appends without looking for an equal set; findArchiveDataCodesInfo does that
// search. New sets always land at the end of the list, which sizeAddedSince relies on.
void COXTKVT80ArchiveDataDayItem::addArchiveDataCodesInfo(COXTKVT80ArchiveDataCodesInfo *info)
{
    if (info)
        m_archiveDataCodesInfos.append(info);
}

// Hands the sets over to the caller, who has to delete them; the day is left without any.
QList<COXTKVT80ArchiveDataCodesInfo *> COXTKVT80ArchiveDataDayItem::takeArchiveDataCodesInfos()
{
    QList<COXTKVT80ArchiveDataCodesInfo *> infos;
    infos.swap(m_archiveDataCodesInfos);
    return infos;
}

// The id is the key, so it has to be set before the call. Another channel with that id is deleted
// and replaced.
void COXTKVT80ArchiveDataDayItem::addArchiveDataChannelInfo(COXTKVT80ArchiveDataChannelInfo *info)
{
    if (!info)
        return;
    COXTKVT80ArchiveDataChannelInfo *previous = m_archiveDataChannelsInfos.value(info->id(), nullptr);
    if (previous != info)
        delete previous;
    m_archiveDataChannelsInfos.insert(info->id(), info);
}

// Keyed by the Index at the time of the call. A different stream under that Index is deleted with
// its blocks, so pointers from an earlier findOrAddStream for it become invalid.
void COXTKVT80ArchiveDataDayItem::addArchiveDataStream(COXTKVT80ArchiveDataStream *stream)
{
    if (!stream)
        return;
    COXTKVT80ArchiveDataStream *previous = m_archiveDataStreams.value(stream->index(), nullptr);
    if (previous != stream)
        delete previous;
    m_archiveDataStreams.insert(stream->index(), stream);
}

// Never returns null. The day owns the stream in both cases, so the caller must not delete it.
COXTKVT80ArchiveDataStream *COXTKVT80ArchiveDataDayItem::findOrAddStream(qint32 index)
{
    if (COXTKVT80ArchiveDataStream *found = stream(index))
        return found;
    auto *created = new COXTKVT80ArchiveDataStream;
    created->setIndex(index);
    addArchiveDataStream(created);
    return created;
}

// Walks through the channels and compares all three texts byte for byte: the same name with
// another measure is a different channel. Null tells the caller that there is no such channel yet.
COXTKVT80ArchiveDataChannelInfo *COXTKVT80ArchiveDataDayItem::findArchiveDataChannelInfo(
    const QByteArray &name, const QByteArray &symbol, const QByteArray &measure) const
{
    for (COXTKVT80ArchiveDataChannelInfo *info : m_archiveDataChannelsInfos) {
        if (info && info->getName() == name && info->getSymbol() == symbol && info->getMeasure() == measure)
            return info;
    }
    return nullptr;
}

COXTKVT80ArchiveDataCodesInfo *COXTKVT80ArchiveDataDayItem::findArchiveDataCodesInfo(
    const QMap<qint32, QByteArray> &codeValues) const
{
    for (COXTKVT80ArchiveDataCodesInfo *info : m_archiveDataCodesInfos) {
        if (!info)
            continue;
        const QMap<qint32, QByteArray> own = info->codeValues();
        // The loop below looks only at this set's own kinds, so without the size check a set
        // holding just kind 1 would match a request for kinds 1 and 2 with the same code for 1.
        if (own.size() != codeValues.size())
            continue;
        bool equal = true;
        for (auto it = own.constBegin(); it != own.constEnd() && equal; ++it)
            equal = codeValues.value(it.key()) == it.value();
        if (equal)
            return info;
    }
    return nullptr;
}

// Estimates how much the day's descriptions have grown since the caller noted the two counts;
// streams are left out. Code sets are new from position codesBefore on. Channels are new if their
// id is at least channelsBefore, which holds as long as ids are given out consecutively from 0:
// with 3 noted and ids 0 to 4 present, channels 3 and 4 are added.
qint64 COXTKVT80ArchiveDataDayItem::sizeAddedSince(int codesBefore, int channelsBefore) const
{
    qint64 size = 8;
    for (int i = codesBefore; i < m_archiveDataCodesInfos.size(); ++i)
        size += m_archiveDataCodesInfos.at(i) ? m_archiveDataCodesInfos.at(i)->dataSize() : 0;
    if (m_archiveDataChannelsInfos.size() > channelsBefore) {
        for (const COXTKVT80ArchiveDataChannelInfo *info : m_archiveDataChannelsInfos)
            if (info && info->id() >= channelsBefore)
                size += info->serializedSize();
    }
    return size;
}

// Sums the sizes of the objects as they are in memory now, without compression; null entries count
// nothing.
qint64 COXTKVT80ArchiveDataDayItem::dataSize() const
{
    qint64 size = 4;
    for (const COXTKVT80ArchiveDataCodesInfo *info : m_archiveDataCodesInfos)
        size += info ? info->dataSize() : 0;
    for (const COXTKVT80ArchiveDataChannelInfo *info : m_archiveDataChannelsInfos)
        size += info ? info->serializedSize() : 0;
    for (const COXTKVT80ArchiveDataStream *stream : m_archiveDataStreams)
        size += stream ? stream->dataSize() : 0;
    return size;
}

// Layout: channel count as quint16, the channels, stream count as quint32, the streams each with
// its Index. CDayObjectsReader rebuilds a day from this form, so the order and the widths of the
// counts are fixed by the blobs already stored.
void COXTKVT80ArchiveDataDayItem::writeChannelsBlob(QDataStream &out) const
{
    out << quint16(presentCount(m_archiveDataChannelsInfos));
    for (const COXTKVT80ArchiveDataChannelInfo *info : m_archiveDataChannelsInfos) {
        if (info)
            info->writeToStream(out);
    }
    const QList<COXTKVT80ArchiveDataStream *> streams = streamsByIndex(m_archiveDataStreams);
    out << quint32(streams.size());
    for (const COXTKVT80ArchiveDataStream *stream : streams)
        stream->writeToStream(out, true);
}

// Layout: a quint16 count, then the sets in list order, so reading the blob back keeps their
// positions.
void COXTKVT80ArchiveDataDayItem::writeCodesBlob(QDataStream &out) const
{
    out << quint16(presentCount(m_archiveDataCodesInfos));
    for (const COXTKVT80ArchiveDataCodesInfo *info : m_archiveDataCodesInfos) {
        if (info)
            info->writeToStream(out);
    }
}

QByteArray COXTKVT80ArchiveDataDayItem::channelsData(bool compress) const
{
    // One lock for all days, held through the compression as well, so that the large buffers are
    // filled one at a time. It orders calls of this method among themselves only.
    QMutexLocker locker(&channelsDataMutex());
    QByteArray blob;
    blob.reserve(kChannelsBlobReserve);
    {
        // The inner scope ends the stream and the buffer, which write through a pointer to blob,
        // before blob is compressed or returned.
        QBuffer buffer(&blob);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        prepareStream(out, QDataStream::LittleEndian);
        writeChannelsBlob(out);
    }
    // qCompress puts the plain length in front of the zlib data. Level 1 trades size for speed.
    return compress ? qCompress(blob, kNewDayCompressionLevel) : blob;
}

QByteArray COXTKVT80ArchiveDataDayItem::codesData(bool compress) const
{
    QByteArray blob;
    {
        QBuffer buffer(&blob);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        prepareStream(out, QDataStream::LittleEndian);
        writeCodesBlob(out);
    }
    return compress ? qCompress(blob, kNewDayCompressionLevel) : blob;
}

// Leaves the code sets alone, since they come from a blob of their own. Pointers to the day's
// channels and streams are invalid afterwards.
void COXTKVT80ArchiveDataDayItem::clearChannelsAndStreams()
{
    qDeleteAll(m_archiveDataChannelsInfos);
    m_archiveDataChannelsInfos.clear();
    qDeleteAll(m_archiveDataStreams);
    m_archiveDataStreams.clear();
}

namespace {

// A stored channels blob into the day's objects.
class CDayObjectsReader : public CStoredChannelsWalker
{
public:
    // Keeps a reference, so the day has to outlive the reader. Objects go into the day through its
    // add methods, which means that a repeated channel id or stream Index in a blob leaves the
    // last one.
    explicit CDayObjectsReader(COXTKVT80ArchiveDataDayItem &day) : m_day(day) {}

protected:
    void channel(quint16 id, const QByteArray &name, const QByteArray &symbol, const QByteArray &measure) override
    {
        auto *info = new COXTKVT80ArchiveDataChannelInfo;
        info->setId(id);
        info->setName(name);
        info->setSymbol(symbol);
        info->setMeasure(measure);
        m_day.addArchiveDataChannelInfo(info);
    }
    bool stream(quint32 index, qint32 blockCount) override
    {
        m_stream = new COXTKVT80ArchiveDataStream;
        // Back to the signed form used as the map key: a stored 4294967295 becomes -1 again.
        m_stream->setIndex(qint32(index));
        // The day owns the stream before its blocks arrive, so it is not lost if the walk ends
        // early.
        m_day.addArchiveDataStream(m_stream);
        // Only noted here; the room is reserved when the first block arrives.
        m_blockCount = blockCount;
        return true;
    }
    void block(const SStoredBlockView &view, bool bigEndian) override
    {
        COXTKVT80BaseArchiveDataBlock *block = newArchiveDataBlock(view, bigEndian, m_codes);
        // No object was made for this block; the ones after it are still taken.
        if (!block)
            return;
        // The count has been checked against the bytes by now.
        if (m_pending.isEmpty())
            m_pending.reserve(m_blockCount);
        // Stored blocks come in ascending Index and go in together at the
        // stream's end; one out of order sends those before it, and itself,
        // through the replacing add in stored order.
        if (!m_pending.isEmpty() && view.index <= m_pending.constLast()->index()) {
            // With 4 and 6 pending, a 5 sends 4, 6 and then 5 through the ordinary add. A
            // following 8 starts a new pending list, which the stream's end adds the ordinary way
            // too, because the stream is no longer empty. An equal Index also comes here, so the
            // later block replaces the earlier.
            for (COXTKVT80BaseArchiveDataBlock *before : qAsConst(m_pending))
                m_stream->addArchiveDataBlock(before);
            m_pending.clear();
            m_stream->addArchiveDataBlock(block);
            return;
        }
        m_pending.append(block);
    }
    void streamEnd() override { flush(); }

public:
    // Public because setChannelsData calls it once more after the walk: blocks still pending then
    // have no other owner. Clearing the list makes a second call do nothing.
    void flush()
    {
        if (m_stream && !m_pending.isEmpty())
            m_stream->addAscendingArchiveDataBlocks(m_pending);
        m_pending.clear();
    }

private:
    COXTKVT80ArchiveDataDayItem &m_day;
    COXTKVT80ArchiveDataStream *m_stream = nullptr;
    CSharedBlockCodes m_codes;
    qint32 m_blockCount = 0;
    QVector<COXTKVT80BaseArchiveDataBlock *> m_pending;
};

} // namespace

// Replaces the day's channels and streams and leaves its code sets as they are. The old ones go
// even if the new blob is damaged, so compressed data that cannot be unpacked leaves the day
// without both.
void COXTKVT80ArchiveDataDayItem::setChannelsData(int version, const QByteArray &data, bool compressed)
{
    const QByteArray blob = plainBlob(data, compressed);
    clearChannelsAndStreams();
    // A day's blocks are made together, and mostly deleted together.
    CArchiveBlockRuns runs;
    CDayObjectsReader reader(*this);
    // The walk reads straight from blob's memory, so blob has to live until it is done.
    reader.walk(blob.constData(), blob.size(), byteOrderOfVersion(version) == QDataStream::BigEndian);
    reader.flush();
}

// Replaces the code sets. Reading stops at the first incomplete set and keeps those before it, so
// their positions still match the blob.
void COXTKVT80ArchiveDataDayItem::setCodesData(int version, const QByteArray &data, bool compressed)
{
    const QByteArray blob = plainBlob(data, compressed);
    QDataStream in(blob);
    prepareStream(in, byteOrderOfVersion(version));
    qDeleteAll(m_archiveDataCodesInfos);
    m_archiveDataCodesInfos.clear();
    quint16 count = 0;
    in >> count;
    // Checked before the loop, so that a count too large for the bytes left adds no sets at all.
    if (!countFits(in, count, kMinStoredCodesInfoBytes))
        return;
    for (int i = 0; i < count; ++i) {
        COXTKVT80ArchiveDataCodesInfo *info = COXTKVT80ArchiveDataCodesInfo::readFromStream(in);
        if (!info)
            return;
        m_archiveDataCodesInfos.append(info);
    }
}

QJsonObject COXTKVT80ArchiveDataDayItem::toJson() const
{
    QJsonObject json;
    // Both blobs are written little-endian, so this has to be a version that byteOrderOfVersion
    // takes as little-endian; otherwise fromJson would read them in the wrong order.
    json.insert(QStringLiteral("CodesVersion"), ArchiveBlobVersion);
    json.insert(QStringLiteral("ChannelsVersion"), ArchiveBlobVersion);
    json.insert(QStringLiteral("Date"), m_date.toString(QStringLiteral("dd.MM.yyyy")));
    // Compressed without exception, because fromJson unpacks without asking.
    json.insert(QStringLiteral("CodesData"), QString::fromLatin1(codesData(true).toBase64()));
    json.insert(QStringLiteral("ChannelsData"), QString::fromLatin1(channelsData(true).toBase64()));
    return json;
}

// Returns null if the date or one of the blobs is missing, is not text, or the date does not
// parse. Blobs that are text but damaged do not fail the day, they just leave it with fewer
// contents. The caller owns the result.
COXTKVT80ArchiveDataDayItem *COXTKVT80ArchiveDataDayItem::fromJson(const QJsonObject &json)
{
    if (!json.contains(QLatin1String("Date")) || !json.contains(QLatin1String("CodesData"))
        || !json.contains(QLatin1String("ChannelsData")))
        return nullptr;
    const QJsonValue codesVersion = json.value(QLatin1String("CodesVersion"));
    const QJsonValue channelsVersion = json.value(QLatin1String("ChannelsVersion"));
    const QJsonValue dateText = json.value(QLatin1String("Date"));
    const QJsonValue codesText = json.value(QLatin1String("CodesData"));
    const QJsonValue channelsText = json.value(QLatin1String("ChannelsData"));
    if (!dateText.isString() || !codesText.isString() || !channelsText.isString())
        return nullptr;
    const QDate date = QDate::fromString(dateText.toString(), QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid())
        return nullptr;
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(date);
    // A version that is missing or not a number counts as 0, which then decides the byte order.
    day->setCodesData(codesVersion.isDouble() ? codesVersion.toInt() : 0,
                      QByteArray::fromBase64(codesText.toString().toUtf8()), true);
    day->setChannelsData(channelsVersion.isDouble() ? channelsVersion.toInt() : 0,
                         QByteArray::fromBase64(channelsText.toString().toUtf8()), true);
    return day;
}

// ------------------------------------------------------------ archive data

COXTKVT80ArchiveData::COXTKVT80ArchiveData()
{
    m_type = KVT80ArchiveData;
}

COXTKVT80ArchiveData::~COXTKVT80ArchiveData()
{
    qDeleteAll(m_archiveDataDayItems);
}

qint64 COXTKVT80ArchiveData::dataSize() const
{
    qint64 size = 0;
    for (const COXTKVT80ArchiveDataDayItem *day : m_archiveDataDayItems)
        size += day ? day->dataSize() : 0;
    return size;
}

// Adds the days to what the base class writes, in date order because the map is keyed by date.
QJsonObject COXTKVT80ArchiveData::toJson() const
{
    QJsonObject json = COXTBaseArchiveData::toJson();
    QJsonArray days;
    for (const COXTKVT80ArchiveDataDayItem *day : m_archiveDataDayItems) {
        if (day)
            days.append(day->toJson());
    }
    json.insert(QStringLiteral("DataDayItems"), days);
    return json;
}

// Takes ownership and keeps one day per date: a different object for the same date is deleted, not
// merged. Null is ignored, which lets archiveDataFromJson pass on a day that failed to parse.
void COXTKVT80ArchiveData::addArchiveDataDayItem(COXTKVT80ArchiveDataDayItem *day)
{
    if (!day)
        return;
    COXTKVT80ArchiveDataDayItem *previous = m_archiveDataDayItems.value(day->date(), nullptr);
    if (previous != day)
        delete previous;
    m_archiveDataDayItems.insert(day->date(), day);
}

// Never returns null; the archive keeps ownership of the day.
COXTKVT80ArchiveDataDayItem *COXTKVT80ArchiveData::findOrAddDayItem(const QDate &date)
{
    if (COXTKVT80ArchiveDataDayItem *found = getDayItem(date))
        return found;
    auto *day = new COXTKVT80ArchiveDataDayItem;
    day->setDate(date);
    addArchiveDataDayItem(day);
    return day;
}

// Returns null without a text DeviceGuid and a Type of 0 or 1; the caller owns the result.
// Unreadable days are dropped one by one and do not fail the archive.
COXTBaseArchiveData *archiveDataFromJson(const QJsonObject &json)
{
    if (!json.contains(QLatin1String("DeviceGuid")) || !json.contains(QLatin1String("Type")))
        return nullptr;
    const QJsonValue type = json.value(QLatin1String("Type"));
    const QJsonValue guid = json.value(QLatin1String("DeviceGuid"));
    // Compared as a double, so that a Type such as 0.5 is refused.
    if (!type.isDouble() || (type.toDouble() != 0 && type.toDouble() != 1) || !guid.isString())
        return nullptr;
    const QJsonValue source = json.value(QLatin1String("SourceType"));
    // Unlike Type, a missing or unknown SourceType is no reason to refuse the archive: it becomes
    // 0.
    const int sourceType = source.isDouble() && (source.toDouble() == 0 || source.toDouble() == 1) ? source.toInt() : 0;
    COXTBaseArchiveData *data = nullptr;
    // The kernels' pending archives carry Type 0 although they hold KVT-80
    // days, and the files they are saved to keep them so: days make it the
    // KVT-80 data it is, with the Type it was saved with.
    const QJsonValue days = json.value(QLatin1String("DataDayItems"));
    if (type.toInt() == COXTBaseArchiveData::KVT80ArchiveData || days.isArray()) {
        auto *archive = new COXTKVT80ArchiveData;
        // Overrides the Type set by the constructor, so an archive saved with Type 0 and days is
        // written back with Type 0.
        archive->setType(type.toInt());
        for (const QJsonValue &day : days.toArray()) {
            if (day.isObject())
                archive->addArchiveDataDayItem(COXTKVT80ArchiveDataDayItem::fromJson(day.toObject()));
        }
        data = archive;
    } else {
        data = new COXTBaseArchiveData;
    }
    // QUuid turns malformed text into a null id, so such an archive is still returned.
    data->setDeviceGuid(QUuid(guid.toString()));
    data->setSourceType(sourceType);
    return data;
}

// ------------------------------------------------------------ class records

void COXTKVT80ArchiveDataStream::createClassInfo()
{
    using S = COXTKVT80ArchiveDataStream;
    // The record is filled first and registered last, so that it is complete when registered. The
    // other createClassInfo methods follow the same order.
    SClassInfo *info = newClassInfo<S>("COXTKVT80ArchiveDataStream");
    addProperty(info, "Index", 24, &S::m_index, EChange::No);
    addProperty(info, "ArchiveDataBlocks", 28, &S::m_archiveDataBlocks, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80ArchiveDataCodesInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80ArchiveDataCodesInfo>("COXTKVT80ArchiveDataCodesInfo");
    addProperty(info, "CodeValues", 24, &COXTKVT80ArchiveDataCodesInfo::m_codeValues, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80ArchiveDataChannelInfo::createClassInfo()
{
    using C = COXTKVT80ArchiveDataChannelInfo;
    SClassInfo *info = newClassInfo<C>("COXTKVT80ArchiveDataChannelInfo");
    addProperty(info, "Id", 24, &C::m_id, EChange::No);
    addProperty(info, "Name", 28, &C::m_name, EChange::No);
    addProperty(info, "Symbol", 32, &C::m_symbol, EChange::No);
    addProperty(info, "Measure", 36, &C::m_measure, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80ArchiveDataDayItem::createClassInfo()
{
    using D = COXTKVT80ArchiveDataDayItem;
    SClassInfo *info = newClassInfo<D>("COXTKVT80ArchiveDataDayItem");
    addProperty(info, "Date", 24, &D::m_date, EChange::No);
    addProperty(info, "ArchiveDataCodesInfos", 32, &D::m_archiveDataCodesInfos, EChange::No);
    addProperty(info, "ArchiveDataChannelsInfos", 36, &D::m_archiveDataChannelsInfos, EChange::No);
    addProperty(info, "ArchiveDataStreams", 40, &D::m_archiveDataStreams, EChange::No);
    registerClassInfo(info);
}

void COXTKVT80ArchiveData::createClassInfo()
{
    // Records just the field this class adds; those of COXTBaseArchiveData are not repeated.
    SClassInfo *info = newClassInfo<COXTKVT80ArchiveData>("COXTKVT80ArchiveData");
    addProperty(info, "ArchiveDataDayItems", 48, &COXTKVT80ArchiveData::m_archiveDataDayItems, EChange::No);
    registerClassInfo(info);
}

// Each class with a createClassInfo above has its line here; a new class needs both.
OXT_REGISTER_CLASS(COXTKVT80ArchiveDataStream)
OXT_REGISTER_CLASS(COXTKVT80ArchiveDataCodesInfo)
OXT_REGISTER_CLASS(COXTKVT80ArchiveDataChannelInfo)
OXT_REGISTER_CLASS(COXTKVT80ArchiveDataDayItem)
OXT_REGISTER_CLASS(COXTKVT80ArchiveData)

} // namespace OXTCore
