#include "receivedframe.h"

#include <limits>

#include <cstring>

#include "model/corefunctions.h"
#include "platform/allocator.h"
#include "transport/bytestuffing.h"

namespace OXTCore {

namespace {
constexpr int kFirstRestCapacity = 64 * 1024;
// Frames up to this size (a packet of an upload with its envelope) grow in
// the heap, which keeps their pages for the next ones.
constexpr int kHeapFrameBytes = 256 * 1024;
constexpr int kKeptSlackBytes = 256;
}

void CReceivedFrame::open()
{
    close();
    m_open = true;
}

void CReceivedFrame::close()
{
    m_open = false;
    m_headSize = 0;
    m_rest = QByteArray();
    m_restSize = 0;
    m_crc = 0;
    m_crcStarted = false;
    m_crcUpTo = 0;
}

int CReceivedFrame::append(const char *data, int size, bool complete)
{
    const char *end = data + size;
    const char *at = appendHead(data, end, complete);
    int rest = int(end - at);
    if (rest > 0 && !complete && at[rest - 1] == ByteStuffing::FrameEscape)
        --rest;
    if (rest > 0)
        appendRest(at, rest, complete);
    updateCrc();
    return int(at - data) + rest;
}

// The kind and the id byte by byte, as an escape may stand among them.
const char *CReceivedFrame::appendHead(const char *data, const char *end, bool complete)
{
    while (data < end && m_headSize < HeadSize) {
        if (*data != ByteStuffing::FrameEscape) {
            m_head[m_headSize++] = *data++;
            continue;
        }
        if (data + 1 == end && !complete)
            break;
        bool known = false;
        const char byte = data + 1 < end ? ByteStuffing::unescapedByte(data[1], known) : 0;
        m_head[m_headSize++] = known ? byte : *data;
        data += known ? 2 : 1;
    }
    return data;
}

void CReceivedFrame::appendRest(const char *data, int size, bool complete)
{
    // Unescaped, the bytes take at most as much room as they came in. A
    // frame that is still coming gets room to grow into; one that is whole
    // gets what it needs.
    const int needed = m_restSize + size;
    if (m_rest.size() < needed) {
        // A frame of more than a gigabyte grows within what a byte array holds.
        // Past the size of ordinary messages it is mapped apart from the
        // heaps: the pages of a large frame go back to the system when it
        // is dropped, half-way or not, and none stay in a heap for good.
        qint64 next = qMax<qint64>(kFirstRestCapacity, qint64(m_rest.size()) * 3 / 2);
        if (needed > kHeapFrameBytes)
            next = qMax<qint64>(next, OXTPlatform::kMappedApartBytes);
        const qint64 grown = qMin<qint64>(std::numeric_limits<int>::max() - 1, next);
        m_rest.resize(complete ? needed : int(qMax<qint64>(needed, grown)));
    }
    char *out = m_rest.data() + m_restSize;
    m_restSize = int(ByteStuffing::writeUnescaped(out, data, size) - m_rest.constData());
}

// The last four bytes may be the CRC itself: they wait for the next bytes,
// or for the end.
void CReceivedFrame::updateCrc()
{
    if (m_headSize < HeadSize)
        return;
    if (!m_crcStarted) {
        m_crc = crc32(m_head, HeadSize);
        m_crcStarted = true;
    }
    const int stable = m_restSize - CrcSize;
    if (stable <= m_crcUpTo)
        return;
    m_crc = crc32Update(m_crc, m_rest.constData() + m_crcUpTo, stable - m_crcUpTo);
    m_crcUpTo = stable;
}

CReceivedFrame::SBody CReceivedFrame::take()
{
    SBody body;
    std::memcpy(body.head, m_head, size_t(m_headSize));
    body.headSize = m_headSize;
    m_rest.resize(m_restSize);
    // A frame may wait long in a receiver's queue: it keeps no more room
    // than its bytes take.
    if (m_rest.capacity() - m_restSize > kKeptSlackBytes)
        m_rest.squeeze();
    body.rest.swap(m_rest);
    body.crc = m_crc;
    close();
    return body;
}

} // namespace OXTCore
