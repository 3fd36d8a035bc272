#pragma once

// What the manager reads of the files it uploads: the instrument's serial
// number in instrument JSON files and in video file names, the camera number
// in a registrator's folder layout, and the packet counts.

#include <QString>
#include <QStringList>

#include "model/kvt80serialnumber.h"

namespace OXTGui {

// One upload packet.
constexpr int kUploadPacketBytes = 102400;

// The most one upload may carry: the service stops an upload past it.
constexpr qint64 kMaxUploadBytes = qint64(2) * 1024 * 1024 * 1024;

// floor(size / 102 400) + 1: a file of whole packets ends with an empty one.
uint uploadPacketCount(qint64 size);

// The largest instrument JSON file that travels as one message: the file
// grows by a third in the message's text form, and the peer takes no frame
// above its receive bound.
qint64 maxWholeUploadFileBytes();

// How a file travels: in packets (archives must hold something, a video may
// be empty) or whole, as an instrument JSON document.
enum class EUploadFile { Archive, Video, WholeJson };

// Why the file cannot be uploaded as it stands (a translated reason); empty
// when it can.
QString uploadFileProblem(const QString &path, EUploadFile kind);

// The "device" block of an instrument JSON file: false (serial untouched)
// when the file does not open, is no JSON or has no or an empty "device"
// object; a missing number reads 0.
bool readJsonSerialNumber(const QString &path, OXTCore::COXTKVT80SerialNumber *serial);

// The files, in list order, whose "device" block equals that of the first
// readable one; empty when none has one.
QStringList selectJsonFilesOfOneDevice(const QStringList &files);

// The files whose names give the serial number of the first such file (or
// the given one), in list order, and the packets they make.
QStringList selectVideoFilesOfOneDevice(const QStringList &files, uint *packetTotal);
QStringList selectVideoFilesOfDevice(const QStringList &files, const OXTCore::COXTKVT80SerialNumber &serial,
                                     uint *packetTotal);

// A registrator keeps its videos at ".../<camera>/<5 levels>/<file>": with
// more than six "/"-separated parts, the 6th from the end when it reads 1 to
// 99; otherwise the default.
int cameraNumberFromPath(const QString &path, int defaultCamera);

} // namespace OXTGui
