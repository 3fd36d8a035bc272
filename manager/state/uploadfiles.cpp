/*
 * Checks files before an upload and picks those that belong to one instrument. uploadFileProblem
 * returns the first obstacle it meets as text for the operator, with a size bound that depends on
 * how the file travels. The select functions keep list order and settle the instrument by the
 * first file that names one: JSON files through readJsonSerialNumber, videos by their names alone,
 * without being opened. No state outlives a call.
 */
#include "uploadfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include "model/corefunctions.h"
#include "model/jsongraph.h"
#include "shownnumber.h"
#include "transport/interaction.h"

namespace OXTGui {

using OXTCore::COXTKVT80SerialNumber;

namespace {

// Room for the message around the file's bytes: its other parameters, the
// class fields and the frame.
constexpr qint64 kMessageOverheadBytes = 64 * 1024;

// A missing key or a value that is no number reads 0, and only the low 16 bits are kept: 70000
// gives 4464.
quint16 word(const QJsonObject &device, const char *key)
{
    return quint16(uint(device.value(QLatin1String(key)).toDouble()));
}

} // namespace

uint uploadPacketCount(qint64 size)
{
    // 100 bytes make one packet, and 204800 bytes make 204800 / 102400 + 1 = 3.
    return uint(size / kUploadPacketBytes + 1);
}

qint64 maxWholeUploadFileBytes()
{
    // The smaller bound rules, since the message has to pass both. Dividing before multiplying
    // rounds down to whole groups of four characters: a bound of 1 MiB would leave 983040
    // characters, so 737280 bytes.
    const qint64 bound = qMin<qint64>(OXTCore::kMaxReceiveBufferBytes, OXTCore::kMaxJsonDocumentBytes);
    // Base64: four characters for every three bytes.
    return (bound - kMessageOverheadBytes) / 4 * 3;
}

QString uploadFileProblem(const QString &path, EUploadFile kind)
{
    QFile file(path);
    if (!file.exists())
        return QObject::tr("the file does not exist", "mainformoxtmanager");
    if (!file.open(kind == EUploadFile::WholeJson ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly))
        return QObject::tr("the file cannot be opened: %1", "mainformoxtmanager").arg(file.errorString());
    const qint64 size = file.size();
    // An empty JSON file gets past this check and is refused by the parser below.
    if (size == 0 && kind == EUploadFile::Archive)
        return QObject::tr("the file is empty", "mainformoxtmanager");
    const qint64 bound = kind == EUploadFile::WholeJson ? maxWholeUploadFileBytes() : kMaxUploadBytes;
    if (size > bound) {
        int unit = 0;
        const double shown = OXTCore::sizeInUnits(quint64(bound), unit);
        return QObject::tr("the file is larger than %1 %2", "mainformoxtmanager")
            .arg(shownNumber(shown, 'f', 2), OXTCore::sizeUnitName(unit));
    }
    // Parsed only after the size check, so a file found too large is not read into memory.
    if (kind == EUploadFile::WholeJson) {
        QJsonParseError error;
        QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            return QObject::tr("the file is not a JSON document", "mainformoxtmanager");
    }
    return QString();
}

bool readJsonSerialNumber(const QString &path, COXTKVT80SerialNumber *serial)
{
    QFile file(path);
    if (!serial || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    // A document whose top level is an array gives an empty object here and ends in false. The
    // setters come after the last failure, so serial is never half filled.
    const QJsonObject device = document.object().value(QStringLiteral("device")).toObject();
    if (device.isEmpty())
        return false;
    serial->setModel(word(device, "model"));
    serial->setNumber(word(device, "number"));
    serial->setRelease(word(device, "release"));
    serial->setSerial(word(device, "serial"));
    return true;
}

QStringList selectJsonFilesOfOneDevice(const QStringList &files)
{
    QStringList selected;
    COXTKVT80SerialNumber first;
    bool found = false;
    for (const QString &file : files) {
        COXTKVT80SerialNumber serial;
        if (!readJsonSerialNumber(file, &serial))
            continue;
        if (!found) {
            first.copyWordsFrom(serial);
            found = true;
        }
        if (serial == first)
            selected.append(file);
    }
    return selected;
}

QStringList selectVideoFilesOfDevice(const QStringList &files, const COXTKVT80SerialNumber &serial,
                                     uint *packetTotal)
{
    QStringList selected;
    if (packetTotal)
        *packetTotal = 0;
    for (const QString &file : files) {
        COXTKVT80SerialNumber own;
        const QFileInfo info(file);
        if (!OXTCore::serialNumberFromFileName(info.fileName(), &own) || own != serial)
            continue;
        selected.append(file);
        if (packetTotal)
            *packetTotal += uploadPacketCount(info.size());
    }
    return selected;
}

QStringList selectVideoFilesOfOneDevice(const QStringList &files, uint *packetTotal)
{
    if (packetTotal)
        *packetTotal = 0;
    for (const QString &file : files) {
        COXTKVT80SerialNumber serial;
        if (OXTCore::serialNumberFromFileName(QFileInfo(file).fileName(), &serial))
            return selectVideoFilesOfDevice(files, serial, packetTotal);
    }
    return QStringList();
}

int cameraNumberFromPath(const QString &path, int defaultCamera)
{
    // Empty parts count, so a leading slash adds one: "/7/a/b/c/d/v" has seven parts and gives
    // camera 7, while "7/a/b/c/d/v" has six and gives the default.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() <= 6)
        return defaultCamera;
    bool ok = false;
    const int camera = parts.at(parts.size() - 6).toInt(&ok);
    return ok && camera >= 1 && camera <= 99 ? camera : defaultCamera;
}

} // namespace OXTGui
