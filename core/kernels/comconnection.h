#pragma once

#include <QtSerialPort/QSerialPort>

#include "baseconnection.h"

namespace OXTCore {

// A device on a serial port. The port is named as the system lists it, or by
// the path of an existing device (a pty end, a USB adapter's node).
class CComConnection : public CBaseConnection
{
    Q_OBJECT

public:
    using CBaseConnection::CBaseConnection;
    ~CComConnection() override;

    void start() override;
    void stop() override;
    // Blocks up to 3000 ms until the bytes are written.
    void send(const QByteArray &data) override;

    // The port to open for a configured name; empty when there is none.
    static QString findPort(const QString &portName);

public slots:
    void slotReadData();
    void slotError(QSerialPort::SerialPortError error);

private:
    QString applySettings();
    void dropPort();

    QSerialPort *m_port = nullptr;
};

} // namespace OXTCore
