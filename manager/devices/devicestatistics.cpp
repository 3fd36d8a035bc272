/*
 * Collects one line of text per listed device from the connected connections, appends it to a file
 * and hands the file to the desktop. exportDeviceStatistics drives the rest: writeDeviceStatistics
 * first builds the whole text in memory and only then touches the disk, so no mirror is held while
 * the file is written. A failure travels back as an empty path with a reason, and only the export
 * turns it into a log entry and a message box.
 */
#include "devicestatistics.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTextStream>

#include "clientconnection.h"
#include "connectionholder.h"
#include "mirrorlocker.h"
#include "model/archivestate.h"
#include "model/corefunctions.h"
#include "model/device.h"
#include "model/kvt80serialnumber.h"
#include "model/logger.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/system.h"
#include "platform/folders.h"
#include "widgets/desktopopen.h"

namespace OXTGui {

using OXTCore::CLogger;

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

// A spreadsheet takes a field that begins like a formula for one, and a
// separator or quote inside a field breaks the line: such codes are written
// as the literal text formula the other fields use.
QString brigadeField(const QString &code)
{
    // Only the first character is tested against these; a minus sign further on, as in 12-3,
    // leaves the code plain.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The empty test comes first because at(0) needs a character to read.
    const bool plain = (code.isEmpty() || !formulaStarts.contains(code.at(0)))
                       && !code.contains(QLatin1Char(';')) && !code.contains(QLatin1Char('"'))
                       && !code.contains(QLatin1Char('\n')) && !code.contains(QLatin1Char('\r'));
    if (plain)
        return code;
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too. Line breaks become spaces so that a device stays on one line. The code -12 comes out as
    // ="-12".
    QString quoted = code;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    quoted.replace(QLatin1Char('\n'), QLatin1Char(' '));
    quoted.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QStringLiteral("=\"") + quoted + QLatin1Char('"');
}

// Runs while the caller's mirror is alive, as it reads the system's objects directly. Devices that
// fail a test are passed over without a trace in the text.
void appendDeviceLines(QString &text, OXTCore::COXTSystem *system, const QSet<QUuid> &subdivisionFilter)
{
    if (!system || !system->deviceHolder())
        return;
    for (OXTCore::COXTDevice *device : OXTCore::presentObjects(system->deviceHolder()->devices())) {
        if (!subdivisionFilter.isEmpty() && !subdivisionFilter.contains(device->subDivisionGuid()))
            continue;
        auto *state = dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState());
        // A code of exactly one space drops the device, whereas an empty code is kept and gives an
        // empty first field. The serial number is tested here because it is dereferenced below.
        if (!state || state->brigadeCode() == QLatin1String(" ") || device->hiden() || !state->serialNumber())
            continue;
        auto *archive = dynamic_cast<OXTCore::COXTKVT80BaseArchiveState *>(device->archiveState());
        if (!archive)
            continue;
        // The size is asked for in a statement of its own, so that the call taking unit is over
        // before sizeUnitName() reads it.
        int unit = 0;
        const double size = archive->archiveSize(unit);
        // Load and serial number are written as text formulas, so that a spreadsheet keeps them as
        // they stand: a load of 37.5 becomes ="37.50".
        text += brigadeField(state->brigadeCode()) + QLatin1Char(';') + QString::number(size, 'f', 2)
                + QLatin1Char(' ') + OXTCore::sizeUnitName(unit) + QStringLiteral(";=\"")
                + QString::number(archive->archiveLoad(), 'f', 2) + QStringLiteral("\";=\"")
                + state->serialNumber()->toUpperHex() + QStringLiteral("\"\n");
    }
}

} // namespace

QString deviceStatisticsFileName(const QDateTime &moment)
{
    return QStringLiteral("Statistic_") + moment.toString(QStringLiteral("dd.MM.yyyy_hh.mm"))
           + QStringLiteral(".csv");
}

QString deviceStatisticsText(const QSet<QUuid> &subdivisionFilter)
{
    QString text = QStringLiteral("Brigade Code;Archive Size;Archive Load (%);Serial Number\n");
    for (CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->state() != CClientConnection::Connected)
            continue;
        // The mirror lives for one pass of the loop, so two connections are never held at once.
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        if (mirror.storage())
            appendDeviceLines(text, mirror.storage()->system(), subdivisionFilter);
    }
    return text;
}

QString writeDeviceStatistics(const QSet<QUuid> &subdivisionFilter, QString *error, const QDateTime &moment)
{
    const QString text = deviceStatisticsText(subdivisionFilter);
    QString reason;
    const QString folder = OXTPlatform::privateTempFolder(&reason);
    if (folder.isEmpty()) {
        if (error)
            *error = reason;
        return QString();
    }
    const QString path = QDir(folder).filePath(deviceStatisticsFileName(moment));
    QFile file(path);
    // Append keeps what the file has: a second export within the same minute adds another header
    // and its lines below the first.
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    {
        // The stream has its own block so that it is gone before the file is flushed and closed.
        QTextStream stream(&file);
        stream << text;
        stream.flush();
        if (stream.status() != QTextStream::Ok) {
            if (error)
                *error = file.errorString();
            return QString();
        }
    }
    // The stream's flush only hands the text to QFile; a write that fails when QFile empties its
    // own buffer shows up here.
    if (!file.flush()) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    file.close();
    return path;
}

void exportDeviceStatistics(QWidget *parent, const QSet<QUuid> &subdivisionFilter)
{
    QString error;
    const QString path = writeDeviceStatistics(subdivisionFilter, &error);
    if (path.isEmpty()) {
        CLogger::instance()->writeLog(QStringLiteral("The device statistics were not written: ") + error,
                                      CLogger::Main);
        QMessageBox box(QMessageBox::Critical, QObject::tr("Error", "MessageBox"),
                        QObject::tr("The statistics file cannot be written: %1", "DeviceConnectionsWidget").arg(error),
                        QMessageBox::Ok, parent);
        // The reason is shown literally; characters in it that look like markup are not
        // interpreted.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    if (!openInDesktopProgram(path, QStringLiteral("text/csv")))
        tellSavedFileNotOpened(parent, QObject::tr("Statistics", "DeviceConnectionsWidget"), path);
}

} // namespace OXTGui
