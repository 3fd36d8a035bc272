#pragma once

#include "object.h"

#include <QString>

class QSettings;

namespace OXTCore {

class COXTKVT80SerialNumber;

// Connection type words (the names are those of CSystemSingleton).
enum EConnectionType {
    ConnectionTypeNone = 0,
    ConnectionTypeCom = 1,
    ConnectionTypeKvt80TcpServer = 2,
    ConnectionTypeTcpClient = 3,
    ConnectionTypeFiles = 4,
    ConnectionTypeTcpThroughReceiver = 5,
    ConnectionTypeSsh = 6,
    ConnectionTypeApi = 7,
};

// How the service reaches one device. The type word is fixed by the class and
// never written: it comes back from the class when an object is read.
class COXTBaseConnectionInfo : public COXTObject
{
    OXT_OBJECT(COXTBaseConnectionInfo, 20, 1)

public:
    COXTBaseConnectionInfo() = default;

    int connectionType() const { return m_connectionType; }

protected:
    explicit COXTBaseConnectionInfo(int connectionType) : m_connectionType(connectionType) {}

private:
    int m_connectionType = ConnectionTypeNone;
};

class COXTComConnectionInfo : public COXTBaseConnectionInfo
{
    OXT_OBJECT(COXTComConnectionInfo, 25, 20)

public:
    enum : int { PortNamePropertyId = 28 };

    COXTComConnectionInfo() : COXTBaseConnectionInfo(ConnectionTypeCom) {}

    QString portName() const { return m_portName; }
    void setPortName(const QString &name) { m_portName = name; }
    int baudRate() const { return m_baudRate; }
    void setBaudRate(int rate) { m_baudRate = rate; }
    int dataBits() const { return m_dataBits; }
    void setDataBits(int bits) { m_dataBits = bits; }
    int direction() const { return m_direction; }
    void setDirection(int direction) { m_direction = direction; }
    int flowControl() const { return m_flowControl; }
    void setFlowControl(int flow) { m_flowControl = flow; }
    int parity() const { return m_parity; }
    void setParity(int parity) { m_parity = parity; }
    int stopBits() const { return m_stopBits; }
    void setStopBits(int bits) { m_stopBits = bits; }

private:
    QString m_portName;
    int m_baudRate = 115200;
    int m_dataBits = 8;
    int m_direction = 3;    // both directions, in QSerialPort's numbering
    int m_flowControl = 0;
    int m_parity = 0;
    int m_stopBits = 1;
};

// An instrument that connects to the service's instrument listener.
class COXTKVT80TcpConnectionInfo : public COXTBaseConnectionInfo
{
    OXT_OBJECT(COXTKVT80TcpConnectionInfo, 43, 20)

public:
    // The property ids whose changes the service follows.
    enum : int { NetAddressPropertyId = 28, UseSerialNumberPropertyId = 32 };

    COXTKVT80TcpConnectionInfo() : COXTBaseConnectionInfo(ConnectionTypeKvt80TcpServer) {}
    ~COXTKVT80TcpConnectionInfo() override;

    void afterDeserialize() override;

    quint32 netAddress() const { return m_netAddress; }
    void setNetAddress(quint32 address) { m_netAddress = address; }
    bool useSerialNumber() const { return m_useSerialNumber; }
    void setUseSerialNumber(bool use) { m_useSerialNumber = use; }
    COXTKVT80SerialNumber *serialNumber() const { return m_serialNumber; }
    // Takes ownership; the serial number held before is deleted.
    void setSerialNumber(COXTKVT80SerialNumber *serialNumber);

private:
    quint32 m_netAddress = 255;
    bool m_useSerialNumber = false;
    COXTKVT80SerialNumber *m_serialNumber = nullptr;
};

class COXTKVT80FilesConnectionInfo : public COXTBaseConnectionInfo
{
    OXT_OBJECT(COXTKVT80FilesConnectionInfo, 45, 20)

public:
    enum : int { FolderPropertyId = 28 };

    COXTKVT80FilesConnectionInfo() : COXTBaseConnectionInfo(ConnectionTypeFiles) {}

    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }

private:
    QString m_folder = QStringLiteral("Folder");
};

class COXTTcpConnectionInfo : public COXTBaseConnectionInfo
{
    OXT_OBJECT(COXTTcpConnectionInfo, 67, 20)

public:
    enum : int { HostAddressPropertyId = 28, PortPropertyId = 32, ConnectionTimeoutPropertyId = 36 };

    COXTTcpConnectionInfo() : COXTBaseConnectionInfo(ConnectionTypeTcpClient) {}

    QString hostAddress() const { return m_hostAddress; }
    void setHostAddress(const QString &host) { m_hostAddress = host; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    quint32 connectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(quint32 ms) { m_connectionTimeout = ms; }

protected:
    explicit COXTTcpConnectionInfo(int connectionType) : COXTBaseConnectionInfo(connectionType) {}

private:
    QString m_hostAddress = QStringLiteral("127.0.0.1");
    quint16 m_port = 502;
    quint32 m_connectionTimeout = 10000;
};

class COXTTcpConnectionThroughReceiverInfo : public COXTTcpConnectionInfo
{
    OXT_OBJECT(COXTTcpConnectionThroughReceiverInfo, 91, 67)

public:
    COXTTcpConnectionThroughReceiverInfo() : COXTTcpConnectionInfo(ConnectionTypeTcpThroughReceiver) {}
};

// A login connection to a video surveillance unit.
class COXTAuthRequestConnectionInfo : public COXTBaseConnectionInfo
{
    OXT_OBJECT(COXTAuthRequestConnectionInfo, 96, 20)

public:
    enum : int { HostAddressPropertyId = 28, DefaultAuthSettingsPropertyId = 32, UserPropertyId = 36 };

    COXTAuthRequestConnectionInfo() = default;

    // The login of the class (a setting) when DefaultAuthSettings is set, else User/Password.
    QString user() const { return m_defaultAuthSettings ? defaultUser() : m_user; }
    QString password() const { return m_defaultAuthSettings ? defaultPassword() : m_password; }

    virtual QString defaultUser() const;
    virtual QString defaultPassword() const;
    // A new object of the same class with its constructor defaults.
    virtual COXTAuthRequestConnectionInfo *newInstance() const { return new COXTAuthRequestConnectionInfo; }

    QString hostAddress() const { return m_hostAddress; }
    void setHostAddress(const QString &host) { m_hostAddress = host; }
    bool defaultAuthSettings() const { return m_defaultAuthSettings; }
    void setDefaultAuthSettings(bool useDefault) { m_defaultAuthSettings = useDefault; }
    QString storedUser() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    QString storedPassword() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }

    // The property id of Password, for the code that keeps it from clients.
    enum { PasswordPropertyId = 40 };

protected:
    explicit COXTAuthRequestConnectionInfo(int connectionType) : COXTBaseConnectionInfo(connectionType) {}

private:
    QString m_hostAddress;
    bool m_defaultAuthSettings = false;
    QString m_user;
    QString m_password;
};

class COXTSSHConnectionInfo : public COXTAuthRequestConnectionInfo
{
    OXT_OBJECT(COXTSSHConnectionInfo, 94, 96)

public:
    COXTSSHConnectionInfo() : COXTAuthRequestConnectionInfo(ConnectionTypeSsh) {}

    QString defaultUser() const override;
    QString defaultPassword() const override;
    COXTAuthRequestConnectionInfo *newInstance() const override { return new COXTSSHConnectionInfo; }
};

class COXTAPIConnectionInfo : public COXTAuthRequestConnectionInfo
{
    OXT_OBJECT(COXTAPIConnectionInfo, 97, 96)

public:
    COXTAPIConnectionInfo() : COXTAuthRequestConnectionInfo(ConnectionTypeApi) {}

    QString defaultUser() const override;
    QString defaultPassword() const override;
    COXTAuthRequestConnectionInfo *newInstance() const override { return new COXTAPIConnectionInfo; }
};

// The default logins of the video units are settings of the programs, not
// compiled-in secrets; they start with the units' factory logins and are
// replaced from the program's settings file ("UnitLogins" group).
struct SUnitLogin
{
    QString user;
    QString password;
};

class CUnitLoginSettings
{
public:
    // The default login for connection type 6 (SSH) or 7 (API); empty for others.
    static SUnitLogin login(int connectionType);
    static void setLogin(int connectionType, const SUnitLogin &login);
    // Reads the keys "SshUser", "SshPassword", "ApiUser", "ApiPassword" of the
    // group "UnitLogins"; a key that is absent keeps the current value.
    static void load(QSettings &settings);
    // Back to the factory logins.
    static void reset();
};

} // namespace OXTCore
