#pragma once

#include <QDate>
#include <QObject>
#include <QString>

namespace OXTCore {

// The process-wide text log: one time-stamped line per call, appended to a
// daily file that is opened and closed each time.
class CLogger : public QObject
{
    Q_OBJECT

public:
    enum ELogKind { Main = 0, Extended = 1, PublicDocuments = 2 };

    static CLogger *instance();

    void writeLog(const QString &message, int kind = Main);
    // Writes to Logs/<fileName>.log beside the program.
    void writeFileLog(const QString &fileName, const QString &message);

    // The file a kind writes to today; empty for an unknown kind.
    static QString logFilePath(int kind);
    // The file a kind writes to on that day.
    static QString logFilePath(int kind, const QDate &day);
    // The day a file of the kind is named after ("OXT_24.12.26.log": 24
    // December of the century nearest to `today`); invalid for a name that
    // is not one of the kind's day files.
    static QDate dayOfLogFile(int kind, const QString &fileName, const QDate &today);
    static QString namedLogFilePath(const QString &fileName);
    // Control characters of a peer's text made visible, so that one call
    // stays one line of its own making.
    static QString escaped(const QString &text);

private:
    CLogger() = default;
    void appendLine(const QString &path, const QString &message);
};

} // namespace OXTCore
