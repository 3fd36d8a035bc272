#pragma once

#include <QByteArray>

#include "transport/bytestuffing.h"

namespace OXTCore {

class COXTKVT80BaseKernelInfo;

// The KVT-80 link frame shared by models 7 and 14 and the portable memory unit:
// C0, escaped payload (address, command, data, checksum), C1.
constexpr char Kvt80FrameStart = ByteStuffing::FrameStart;
constexpr char Kvt80FrameEnd = ByteStuffing::FrameEnd;
constexpr char Kvt80FrameEscape = ByteStuffing::FrameEscape;
constexpr int Kvt80MaxFrameSize = 512;
// Address 255 reaches any instrument; from 255 up answers from any address are taken.
constexpr quint32 Kvt80BroadcastAddress = 255;

// Adds the byte to the running 8-bit sum and appends it escaped.
void appendKvt80StuffedByte(QByteArray &target, quint8 &sum, quint8 byte);

// The frame for the address and payload (command, then data); empty when it
// would be longer than Kvt80MaxFrameSize.
QByteArray buildKvt80Frame(quint32 netAddress, const QByteArray &payload);
QByteArray buildKvt80Frame(const COXTKVT80BaseKernelInfo &info, const QByteArray &payload);

// Takes the first acceptable frame out of the buffer. False, with the buffer
// untouched, while no complete frame is there.
bool parseKvt80Frame(quint32 netAddress, QByteArray &buffer, QByteArray &data, quint32 &address,
                     quint8 &command);
bool parseKvt80Frame(const COXTKVT80BaseKernelInfo &info, QByteArray &buffer, QByteArray &data,
                     quint32 &address, quint8 &command);

} // namespace OXTCore
