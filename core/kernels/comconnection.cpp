/*
 * Runs one serial port as a connection. start turns the configured name into a port, opens it and
 * applies the line settings; only then does it connect the port's signals and mark the connection
 * started. From there incoming bytes leave through signalResponceGetted and port errors through
 * signalError. A start that fails reports through signalFailedStart and leaves m_port null, so
 * start can be tried again. send, stop and slotReadData do nothing unless the connection is
 * started and holds a port.
 */
#include "comconnection.h"

#include <QFileInfo>

#include <functional>
#include <QtSerialPort/QSerialPortInfo>

#include "model/connectioninfo.h"
#include "model/logger.h"

namespace OXTCore {

namespace {

constexpr int WaitWrittenMs = 3000;

QString errorText(int error)
{
    return QObject::tr("Error with code '%1'", "ConnectionConstant").arg(error);
}

QList<QSerialPortInfo> listPorts()
{
    // An exception counts as an empty port list, so findPort can still go on to its device path
    // check.
    try {
        return QSerialPortInfo::availablePorts();
    } catch (...) {
        CLogger::instance()->writeLog(QStringLiteral("CATCH: QSerialPortInfo::availablePorts(); "), CLogger::Main);
        return {};
    }
}

} // namespace

CComConnection::~CComConnection()
{
    if (isStarted() && m_port) {
        if (m_port->isOpen())
            m_port->close();
        // Deleted at once, not with deleteLater as in stop, because the owner itself is going
        // away.
        delete m_port;
        m_port = nullptr;
        markStopped();
    }
}

QString CComConnection::findPort(const QString &portName)
{
    const QString wanted = portName.trimmed().toUpper();
    for (const QSerialPortInfo &port : listPorts()) {
        // Case and outer spaces are ignored, but the system's own spelling is returned: " com3 "
        // finds and returns "COM3".
        if (port.portName().trimmed().toUpper() == wanted)
            return port.portName();
    }
    // A device node given by its path, such as one end of a pty pair.
    const QString path = portName.trimmed();
    // Only absolute paths qualify. On Linux the list holds "ttyS0", so "/dev/ttyS0" misses the
    // loop above and is accepted here if the node exists.
    if (path.startsWith(QLatin1Char('/')) && QFileInfo::exists(path))
        return path;
    return QString();
}

void CComConnection::start()
{
    if (isStarted() || m_port)
        return;
    const auto *info = infoAs<COXTComConnectionInfo>();
    if (!info) {
        emit signalFailedStart(noConnectionInfoText());
        return;
    }
    const QString portName = findPort(info->portName());
    if (portName.isEmpty()) {
        emit signalFailedStart(tr("No such port", "ConnectionConstant"));
        return;
    }
    m_port = new QSerialPort(portName, this);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // Read before dropPort, which deletes the port that holds the error.
        const int error = int(m_port->error());
        dropPort();
        emit signalFailedStart(errorText(error));
        return;
    }
    const QString failure = applySettings();
    if (!failure.isEmpty()) {
        emit signalFailedStart(failure);
        return;
    }
    // Connected after the settings, so a setting the port refuses is reported once, by
    // signalFailedStart, and not by signalError as well.
    connect(m_port, &QSerialPort::readyRead, this, &CComConnection::slotReadData);
    connect(m_port, &QSerialPort::errorOccurred, this, &CComConnection::slotError);
    markStarted();
}

// The settings in their fixed order; the text of the first that fails, with the port dropped.
QString CComConnection::applySettings()
{
    // Not checked for null: start has already done so, and has opened the port.
    const auto *info = infoAs<COXTComConnectionInfo>();
    struct SStep
    {
        const char *text;
        std::function<bool()> apply;
        // A port without modem control lines (a pty, some USB adapters) still carries data.
        bool lineSignal = false;
    };
    const SStep steps[] = {
        {QT_TRANSLATE_NOOP("ConnectionConstant", "Failed to set baud rate and direction"),
         [&] { return m_port->setBaudRate(info->baudRate(), QSerialPort::Directions(info->direction())); }},
        {QT_TRANSLATE_NOOP("ConnectionConstant", "Failed to set parity"),
         [&] { return m_port->setParity(QSerialPort::Parity(info->parity())); }},
        {QT_TRANSLATE_NOOP("ConnectionConstant", "Failed to set data bits"),
         [&] { return m_port->setDataBits(QSerialPort::DataBits(info->dataBits())); }},
        {QT_TRANSLATE_NOOP("ConnectionConstant", "Failed to set stop bits"),
         [&] { return m_port->setStopBits(QSerialPort::StopBits(info->stopBits())); }},
        {QT_TRANSLATE_NOOP("ConnectionConstant", "Failed to set flow control"),
         [&] { return m_port->setFlowControl(QSerialPort::FlowControl(info->flowControl())); }},
        {QT_TRANSLATE_NOOP("ConnectionConstant", "Failed to set request to send"),
         [&] { return m_port->setRequestToSend(true); }, true},
        {QT_TRANSLATE_NOOP("ConnectionConstant", "Failed to set data terminal ready"),
         [&] { return m_port->setDataTerminalReady(false); }, true},
    };
    for (const SStep &step : steps) {
        if (step.apply())
            continue;
        // Only the two line signal steps may fail this way. Qt also gives this error for request
        // to send under hardware flow control, which was set one step earlier. The error is
        // cleared so that it does not linger on the working port.
        if (step.lineSignal && m_port->error() == QSerialPort::UnsupportedOperationError) {
            m_port->clearError();
            continue;
        }
        const int error = int(m_port->error());
        m_port->close();
        dropPort();
        return tr(step.text, "ConnectionConstant") + QLatin1Char(' ') + errorText(error);
    }
    return QString();
}

void CComConnection::dropPort()
{
    delete m_port;
    m_port = nullptr;
}

void CComConnection::stop()
{
    if (!isStarted() || !m_port)
        return;
    if (m_port->isOpen())
        m_port->close();
    // Deferred, since a receiver of signalError or signalResponceGetted may call stop while the
    // port is still emitting.
    m_port->deleteLater();
    m_port = nullptr;
    markStopped();
}

void CComConnection::send(const QByteArray &data)
{
    if (!isStarted() || !m_port || !m_port->isOpen())
        return;
    // write only fills the port's buffer; the wait pushes the bytes out without needing the event
    // loop.
    m_port->write(data);
    m_port->waitForBytesWritten(WaitWrittenMs);
}

void CComConnection::slotReadData()
{
    // Hands over whatever has arrived so far, so one signal may carry part of a reply or more than
    // one; the receiver has to join the pieces.
    if (isStarted() && m_port)
        emit signalResponceGetted(m_port->readAll());
}

void CComConnection::slotError(QSerialPort::SerialPortError error)
{
    emit signalError(errorText(int(error)));
}

} // namespace OXTCore
