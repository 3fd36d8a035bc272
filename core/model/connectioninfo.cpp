/*
 * Holds the default logins of the video units and describes the connection classes to the object
 * system. The logins live in one table for the whole process, guarded by a read-write lock and
 * reached through CUnitLoginSettings. SSH and API connections look their default login up there on
 * each call, so load(), setLogin() and reset() also affect connection objects that already exist.
 * The createClassInfo() functions tie property names and numbers to members, and the macros at the
 * end name the same classes.
 */
#include "connectioninfo.h"

#include <QReadWriteLock>
#include <QSettings>

#include "kvt80serialnumber.h"
#include "properties.h"

namespace OXTCore {

// ------------------------------------------------------------ unit logins

namespace {

// One lock covers both logins. The methods do not take it themselves: whoever calls entry() or
// resetToFactory() on the shared table must hold it, for writing if anything changes. The
// constructor needs no lock, as no other thread can reach the table yet.
struct SUnitLoginTable
{
    QReadWriteLock lock;
    SUnitLogin ssh;
    SUnitLogin api;

    SUnitLoginTable() { resetToFactory(); }
    void resetToFactory()
    {
        ssh = {QStringLiteral("r-7092"), QStringLiteral("5802")};
        api = {QStringLiteral("admin"), QStringLiteral("Quartz97k&")};
    }
    // The pointer leads into the table, so it may be used only while the lock is held. Types other
    // than SSH and API give nullptr, which login() turns into an empty login and setLogin()
    // ignores.
    SUnitLogin *entry(int connectionType)
    {
        if (connectionType == ConnectionTypeSsh)
            return &ssh;
        if (connectionType == ConnectionTypeApi)
            return &api;
        return nullptr;
    }
};

SUnitLoginTable &unitLogins()
{
    // Built on first use, which C++ makes safe between threads, so the factory logins are in place
    // before anyone can read, even from another static object's constructor.
    static SUnitLoginTable table;
    return table;
}

void loadOne(QSettings &settings, const QString &prefix, int connectionType)
{
    // The current login serves as the default for both keys, so a file holding only "SshUser"
    // changes the user and keeps the password. Both parts are then stored in one call, and login()
    // cannot return a half-replaced pair.
    SUnitLogin login = CUnitLoginSettings::login(connectionType);
    login.user = settings.value(prefix + QStringLiteral("User"), login.user).toString();
    login.password = settings.value(prefix + QStringLiteral("Password"), login.password).toString();
    CUnitLoginSettings::setLogin(connectionType, login);
}

} // namespace

SUnitLogin CUnitLoginSettings::login(int connectionType)
{
    SUnitLoginTable &table = unitLogins();
    // The result is copied while the lock is still held; the caller gets its own strings and no
    // pointer into the table.
    QReadLocker locker(&table.lock);
    const SUnitLogin *entry = table.entry(connectionType);
    return entry ? *entry : SUnitLogin();
}

void CUnitLoginSettings::setLogin(int connectionType, const SUnitLogin &login)
{
    SUnitLoginTable &table = unitLogins();
    QWriteLocker locker(&table.lock);
    if (SUnitLogin *entry = table.entry(connectionType))
        *entry = login;
}

void CUnitLoginSettings::load(QSettings &settings)
{
    // The group puts a prefix before each key, as in "UnitLogins/ApiUser". It has to be closed
    // again, or the caller's later reads from the same settings object would look inside it.
    settings.beginGroup(QStringLiteral("UnitLogins"));
    loadOne(settings, QStringLiteral("Ssh"), ConnectionTypeSsh);
    loadOne(settings, QStringLiteral("Api"), ConnectionTypeApi);
    settings.endGroup();
}

void CUnitLoginSettings::reset()
{
    SUnitLoginTable &table = unitLogins();
    // Held over both assignments, so no reader finds one login reset and the other not yet.
    QWriteLocker locker(&table.lock);
    table.resetToFactory();
}

// ------------------------------------------------------------------ base

void COXTBaseConnectionInfo::createClassInfo()
{
    // No property is listed: the connection type is set by the constructors and is not part of the
    // described data.
    registerClassInfo(newClassInfo<COXTBaseConnectionInfo>("COXTBaseConnectionInfo"));
}

void COXTComConnectionInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTComConnectionInfo>("COXTComConnectionInfo");
    // The port name uses the id constant from the header; the remaining ids appear only here as
    // numbers. No id is repeated within the class.
    addProperty(info, "PortName", PortNamePropertyId, &COXTComConnectionInfo::m_portName, EChange::Yes);
    addProperty(info, "BaudRate", 32, &COXTComConnectionInfo::m_baudRate, EChange::Yes);
    addProperty(info, "DataBits", 36, &COXTComConnectionInfo::m_dataBits, EChange::Yes);
    addProperty(info, "Direction", 40, &COXTComConnectionInfo::m_direction, EChange::Yes);
    addProperty(info, "FlowControl", 44, &COXTComConnectionInfo::m_flowControl, EChange::Yes);
    addProperty(info, "Parity", 48, &COXTComConnectionInfo::m_parity, EChange::Yes);
    addProperty(info, "StopBits", 52, &COXTComConnectionInfo::m_stopBits, EChange::Yes);
    registerClassInfo(info);
}

// ------------------------------------------------------------ KVT-80 TCP

COXTKVT80TcpConnectionInfo::~COXTKVT80TcpConnectionInfo()
{
    // The serial number is owned through a raw pointer. It is not deleted directly here; the base
    // class helper is called with this class's own id instead.
    deleteOwnedProperties(ClassID);
}

// A new object has no serial number, and one may still be absent after reading. An empty one is
// put in then, so code working on an object that was read finds a pointer that is not null. An
// object that was only constructed keeps nullptr until setSerialNumber() is called.
void COXTKVT80TcpConnectionInfo::afterDeserialize()
{
    if (!m_serialNumber)
        m_serialNumber = new COXTKVT80SerialNumber;
}

void COXTKVT80TcpConnectionInfo::setSerialNumber(COXTKVT80SerialNumber *serialNumber)
{
    // Without this test, passing the object already held would delete it and then keep the
    // dangling pointer. Passing nullptr is allowed and just drops the old one.
    if (serialNumber == m_serialNumber)
        return;
    delete m_serialNumber;
    m_serialNumber = serialNumber;
}

void COXTKVT80TcpConnectionInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80TcpConnectionInfo>("COXTKVT80TcpConnectionInfo");
    addProperty(info, "NetAddress", NetAddressPropertyId, &COXTKVT80TcpConnectionInfo::m_netAddress, EChange::Yes);
    addProperty(info, "UseSerialNumber", UseSerialNumberPropertyId, &COXTKVT80TcpConnectionInfo::m_useSerialNumber, EChange::Yes);
    // The only property in these classes registered with EChange::No; its id has no constant in
    // the header, unlike the two above.
    addProperty(info, "SerialNumber", 36, &COXTKVT80TcpConnectionInfo::m_serialNumber, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------ files, TCP

void COXTKVT80FilesConnectionInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTKVT80FilesConnectionInfo>("COXTKVT80FilesConnectionInfo");
    addProperty(info, "Folder", FolderPropertyId, &COXTKVT80FilesConnectionInfo::m_folder, EChange::Yes);
    registerClassInfo(info);
}

void COXTTcpConnectionInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTTcpConnectionInfo>("COXTTcpConnectionInfo");
    addProperty(info, "HostAddress", HostAddressPropertyId, &COXTTcpConnectionInfo::m_hostAddress, EChange::Yes);
    addProperty(info, "Port", PortPropertyId, &COXTTcpConnectionInfo::m_port, EChange::Yes);
    addProperty(info, "ConnectionTimeout", ConnectionTimeoutPropertyId, &COXTTcpConnectionInfo::m_connectionTimeout, EChange::Yes);
    registerClassInfo(info);
}

void COXTTcpConnectionThroughReceiverInfo::createClassInfo()
{
    // Adds no property to those of COXTTcpConnectionInfo; the class differs from it by its
    // connection type.
    registerClassInfo(newClassInfo<COXTTcpConnectionThroughReceiverInfo>("COXTTcpConnectionThroughReceiverInfo"));
}

// ------------------------------------------------------- login connections

QString COXTAuthRequestConnectionInfo::defaultUser() const
{
    // This class has no login of its own in the table, so with DefaultAuthSettings set its user()
    // and password() come back empty.
    return QString();
}

QString COXTAuthRequestConnectionInfo::defaultPassword() const
{
    return QString();
}

void COXTAuthRequestConnectionInfo::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTAuthRequestConnectionInfo>("COXTAuthRequestConnectionInfo");
    addProperty(info, "HostAddress", HostAddressPropertyId, &COXTAuthRequestConnectionInfo::m_hostAddress, EChange::Yes);
    addProperty(info, "DefaultAuthSettings", DefaultAuthSettingsPropertyId, &COXTAuthRequestConnectionInfo::m_defaultAuthSettings, EChange::Yes);
    // User and Password are tied to the stored members, not to user() and password(), so a default
    // login in use does not show up as property data.
    addProperty(info, "User", UserPropertyId, &COXTAuthRequestConnectionInfo::m_user, EChange::Yes);
    addProperty(info, "Password", PasswordPropertyId, &COXTAuthRequestConnectionInfo::m_password, EChange::Yes);
    registerClassInfo(info);
}

QString COXTSSHConnectionInfo::defaultUser() const
{
    // Read from the table each time and never kept in the object.
    return CUnitLoginSettings::login(ConnectionTypeSsh).user;
}

QString COXTSSHConnectionInfo::defaultPassword() const
{
    return CUnitLoginSettings::login(ConnectionTypeSsh).password;
}

void COXTSSHConnectionInfo::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTSSHConnectionInfo>("COXTSSHConnectionInfo"));
}

QString COXTAPIConnectionInfo::defaultUser() const
{
    // Same lookup as for SSH, with the type that selects the other entry.
    return CUnitLoginSettings::login(ConnectionTypeApi).user;
}

QString COXTAPIConnectionInfo::defaultPassword() const
{
    return CUnitLoginSettings::login(ConnectionTypeApi).password;
}

void COXTAPIConnectionInfo::createClassInfo()
{
    registerClassInfo(newClassInfo<COXTAPIConnectionInfo>("COXTAPIConnectionInfo"));
}

// One line for each class with a createClassInfo() above, base classes before the classes derived
// from them.
OXT_REGISTER_CLASS(COXTBaseConnectionInfo)
OXT_REGISTER_CLASS(COXTComConnectionInfo)
OXT_REGISTER_CLASS(COXTKVT80TcpConnectionInfo)
OXT_REGISTER_CLASS(COXTKVT80FilesConnectionInfo)
OXT_REGISTER_CLASS(COXTTcpConnectionInfo)
OXT_REGISTER_CLASS(COXTTcpConnectionThroughReceiverInfo)
OXT_REGISTER_CLASS(COXTAuthRequestConnectionInfo)
OXT_REGISTER_CLASS(COXTSSHConnectionInfo)
OXT_REGISTER_CLASS(COXTAPIConnectionInfo)

} // namespace OXTCore
