#pragma once

#include <QObject>
#include <QString>

namespace OXTServer {

// What one of the service's listeners tells the log and the journal: every
// listen that fails, with the port, the error and when the next try comes,
// and the port it listens on once it does.
class CListenerReport : public QObject
{
    Q_OBJECT

public:
    // name as the lines call the listener, e.g. "the clients listener".
    explicit CListenerReport(const QString &name, QObject *parent = nullptr);

    // The pause the listener waits before its next try.
    void setRetryInterval(int ms) { m_retryInterval = ms; }

    static QString failedText(const QString &name, int port, int attempt, const QString &error, int retryMs);
    static QString listeningText(const QString &name, int port);

signals:
    // Written to the log already; for the journal. failure: the listener
    // does not listen.
    void signalReport(const QString &text, bool failure);

public slots:
    void slotStarted(int port);
    void slotStartedFailed(int port, const QString &error);
    void slotRestarting(int retryNumber);

private:
    void report(const QString &text, bool failure);

    QString m_name;
    int m_retryInterval = 60000;
    int m_attempt = 1;
};

} // namespace OXTServer
