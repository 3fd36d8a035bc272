#pragma once

#include <QByteArray>

namespace OXTSim {

// The LZ form of a model 7 format 2 sector: the plain length (16-bit
// little-endian), then groups of a flag byte (bit 0 first) and up to eight
// items, a literal byte for a clear bit and a two-byte back-reference
// (count - 3 in bits 2-7 of the first byte, distance in the low 10 bits of
// both) for a set bit.
QByteArray simLzCompress(const QByteArray &plain);
// The instrument's inverse, for the simulator's own checks; false on a damaged stream.
bool simLzDecompress(const QByteArray &packed, QByteArray &plain);

} // namespace OXTSim
