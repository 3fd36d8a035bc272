#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace OXTCore {

// The settings of the Oracle export, read from "ConfigurationOracle" in the
// site's configuration folder (/etc/oxt), else beside the program. Whether
// the file reads decides whether the export exists.
class COXTConfigOracle : public QObject
{
    Q_OBJECT

public:
    static constexpr quint8 DefaultConnectionCount = 10;

    COXTConfigOracle();

    // Fills the settings from the file; false when it is missing, cannot be
    // opened, or is not a JSON object (then every setting is reset).
    bool read();
    // The same from a given file.
    bool readFile(const QString &path);

    static QString fileName() { return QStringLiteral("ConfigurationOracle"); }
    // The site's "ConfigurationOracle" when there is one, else the program
    // folder + "/ConfigurationOracle"; or the file in the folder set by
    // setFolder.
    static QString filePath();
    // What to warn of when the file at path (it holds a password in clear)
    // may be read by every user; empty when it is missing or kept private.
    static QString exposureWarning(const QString &path);
    // Points every later read at another folder (empty: the program folder);
    // tests and tools use it so that they never touch the installed file.
    static void setFolder(const QString &folder);

    QString host() const { return m_host; }
    QString dataBaseName() const { return m_dataBaseName; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    quint16 countConnections() const { return m_countConnections; }
    QString path() const { return m_path; }
    quint16 countBlocks() const { return m_countBlocks; }
    quint16 countPoints() const { return m_countPoints; }
    quint16 checkTimeout() const { return m_checkTimeout; }
    quint8 vng() const { return m_vng; }

    // The pool's connection limit: the low 8 bits of countConnections, and
    // 10 when those are 0 (a limit of 0 would run no statement at all).
    static quint8 connectionLimit(quint16 countConnections);
    quint8 connectionLimit() const { return connectionLimit(m_countConnections); }
    // 1 selects the plain INSERT statements and row-wise batches.
    bool usesPlainInserts() const { return m_vng == 1; }

private:
    void reset();

    QString m_host;
    QString m_dataBaseName;
    QString m_user;
    QString m_password;
    quint16 m_countConnections = 0;
    QString m_path;
    quint16 m_countBlocks = 0;
    quint16 m_countPoints = 0;
    quint16 m_checkTimeout = 0;
    quint8 m_vng = 0;
};

} // namespace OXTCore

Q_DECLARE_METATYPE(OXTCore::COXTConfigOracle *)
