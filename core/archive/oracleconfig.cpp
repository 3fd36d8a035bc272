/*
 * Loads the Oracle export settings from a JSON file and works out where that file lies. read()
 * takes the path from filePath(), and readFile() parses the file and converts each member through
 * textOf or numberOf, so a member of the wrong type gives an empty or zero setting rather than an
 * error. The folder override is shared by the whole process behind a mutex, so setFolder() has to
 * come before the read() it is meant to steer. The settings belong to one object and have no lock
 * of their own.
 */
#include "oracleconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>
#include <QVariant>

#include "platform/folders.h"

#include "model/logger.h"

namespace OXTCore {

namespace {

// The initializer is run for its effect: it makes the pointer type known to the meta-type system
// under this name without the namespace.
const int s_configMetaType = qRegisterMetaType<COXTConfigOracle *>("COXTConfigOracle*");

// Function-local statics are built on first use, so a call made during another file's static
// initialization finds them ready.
QMutex &folderMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// A number is turned into its text, so 1521 and "1521" read the same; null, an array, an object or
// an absent key gives an empty string.
QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toVariant().toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

// The member as an unsigned number: a number, a string of decimal digits or
// true; anything else (or absent) reads as 0.
quint64 numberOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The fraction is cut (2.9 gives 2); the sign is tested first because converting a
        // negative double to an unsigned type is undefined.
        return number > 0 ? quint64(number) : 0;
    }
    case QJsonValue::String: {
        bool ok = false;
        const quint64 number = value.toString().trimmed().toULongLong(&ok, 10);
        return ok ? number : 0;
    }
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

} // namespace

COXTConfigOracle::COXTConfigOracle() = default;

QString COXTConfigOracle::filePath()
{
    QString folder;
    {
        // The folder is copied under the lock, which is released before the path is built from the
        // copy.
        QMutexLocker locker(&folderMutex());
        folder = folderOverride();
    }
    if (folder.isEmpty())
        return OXTPlatform::siteFilePath(fileName());
    return OXTPlatform::joinPath(folder, fileName());
}

QString COXTConfigOracle::exposureWarning(const QString &path)
{
    const QFileInfo info(path);
    // Only the read bit for others counts: mode 0644 gives the warning, 0640 does not.
    if (!info.exists() || !(info.permissions() & QFileDevice::ReadOther))
        return QString();
    return QStringLiteral("\"%1\" holds the Oracle password and every user of this machine may read it: "
                          "make it readable by the service alone (chown root:oxt, chmod 0640)")
        .arg(path);
}

void COXTConfigOracle::setFolder(const QString &folder)
{
    QMutexLocker locker(&folderMutex());
    folderOverride() = folder;
}

bool COXTConfigOracle::read()
{
    return readFile(filePath());
}

void COXTConfigOracle::reset()
{
    m_host.clear();
    m_dataBaseName.clear();
    m_user.clear();
    m_password.clear();
    m_countConnections = 0;
    m_path.clear();
    m_countBlocks = 0;
    m_countPoints = 0;
    m_checkTimeout = 0;
    m_vng = 0;
}

bool COXTConfigOracle::readFile(const QString &path)
{
    // A file that is missing or cannot be opened returns before a member is touched, so an object
    // read earlier keeps its settings; damaged content resets them.
    if (!QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const QString text = stream.readAll();
    file.close();

    // A damaged file must not enable an export with no server behind it.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        reset();
        CLogger::instance()->writeLog(
            QStringLiteral("Oracle export disabled: \"%1\" is not a JSON object (%2)")
                .arg(path, error.error != QJsonParseError::NoError ? error.errorString()
                                                                   : QStringLiteral("top level is not an object")),
            CLogger::Main);
        return false;
    }
    const QJsonObject object = document.object();
    // Every setting is assigned, so a key that has gone from the file clears the value of an
    // earlier read.
    m_host = textOf(object, QStringLiteral("host"));
    m_dataBaseName = textOf(object, QStringLiteral("dataBaseName"));
    m_user = textOf(object, QStringLiteral("user"));
    m_password = textOf(object, QStringLiteral("password"));
    // The cast keeps the low 16 bits: 65546 in the file becomes 10 here.
    m_countConnections = quint16(numberOf(object, QStringLiteral("countConnections")));
    m_path = textOf(object, QStringLiteral("path"));
    m_countBlocks = quint16(numberOf(object, QStringLiteral("countBlocks")));
    m_countPoints = quint16(numberOf(object, QStringLiteral("countPoints")));
    m_checkTimeout = quint16(numberOf(object, QStringLiteral("checkTimeout")));
    m_vng = quint8(numberOf(object, QStringLiteral("vng")));
    return true;
}

// 300 (0x012C) gives 44; 256 (0x0100) has no low bits set and takes the default.
quint8 COXTConfigOracle::connectionLimit(quint16 countConnections)
{
    const quint8 low = quint8(countConnections & 0xFF);
    return low == 0 ? DefaultConnectionCount : low;
}

} // namespace OXTCore
