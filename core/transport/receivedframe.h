#pragma once

#include <QByteArray>

namespace OXTCore {

// The body of one frame of the managers' transport as its bytes come in,
// from after its start byte to before its end byte: unescaped, its kind and
// id apart from the rest (data and CRC), and the checksum of all but the last
// four bytes taken on the way. A large frame comes in several reads; when
// its end byte arrives, only the last read is left to unescape and check, so
// that the frame is acknowledged sooner.
class CReceivedFrame
{
public:
    static constexpr int HeadSize = 6;  // kind and packet id
    static constexpr int CrcSize = 4;

    bool isOpen() const { return m_open; }
    // Starts a frame at a start byte, dropping any frame begun before.
    void open();
    // Takes escaped body bytes; complete tells that the end byte follows
    // them. Returns how many it took: all, except an escape byte at the end
    // of an incomplete piece, whose code is still to come.
    int append(const char *data, int size, bool complete);
    // Bytes held for the frame so far.
    int size() const { return m_headSize + m_restSize; }

    // The finished frame, handed over; the frame is closed.
    struct SBody
    {
        char head[HeadSize];
        int headSize = 0;
        QByteArray rest;
        // CRC-32 of the head and of all of rest but its last four bytes;
        // valid when the head is whole and rest holds at least the CRC.
        quint32 crc = 0;
    };
    SBody take();
    void close();

private:
    const char *appendHead(const char *data, const char *end, bool complete);
    void appendRest(const char *data, int size, bool complete);
    void updateCrc();

    bool m_open = false;
    char m_head[HeadSize];
    int m_headSize = 0;
    QByteArray m_rest;
    int m_restSize = 0;
    quint32 m_crc = 0;
    bool m_crcStarted = false;
    int m_crcUpTo = 0;
};

} // namespace OXTCore
