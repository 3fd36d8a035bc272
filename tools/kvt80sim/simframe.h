#pragma once

#include <QByteArray>

namespace OXTSim {

// One KVT-80 link frame as an instrument sees it.
struct SSimFrame
{
    quint32 address = 0;
    bool longAddress = false; // FF FF and four little-endian bytes
    quint8 command = 0;
    QByteArray data;
};

// Frames an answer: C0, escaped address/command/data/checksum, C1.
QByteArray encodeSimFrame(quint32 address, bool longAddress, quint8 command, const QByteArray &data);

// Collects bytes from a link and hands out the complete, well-summed frames.
class CSimFrameReader
{
public:
    void feed(const QByteArray &bytes);
    bool takeFrame(SSimFrame &frame);
    void clear() { m_pending.clear(); }

private:
    static bool decode(const QByteArray &body, SSimFrame &frame);
    QByteArray m_pending;
};

} // namespace OXTSim
