#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "transport/requester.h"

class QNetworkReply;

namespace OXTCore {

// Asks the update server for the newest build and fetches its installer into
// the user's Downloads folder. Requests run without blocking: each one ends
// in finished(). An installer is announced only once its size and SHA-256
// match what the answer announced; nothing is ever run.
class Downloader : public CRequester
{
    Q_OBJECT

public:
    // The program's own build number.
    static constexpr int BuildNumber = 153;
    // Our own error codes, beside the network's.
    enum EError {
        LocalFileNotOpen = 440,
        FileDoesNotMatch = 441,
        AnswerWithoutChecksum = 442,
        ArchiveWithoutInstaller = 443,
        NoUpdateServer = 444,
    };

    explicit Downloader(QObject *parent = nullptr);
    ~Downloader() override;

    // The update query for the address (scheme and host), automatic or
    // manual; invalid when the address is empty or not HTTPS.
    static QUrl updateQuery(const QString &serverAddress, bool automatic);
    // Starts the check against the address; without a usable address it
    // reports NoUpdateServer (manual) or nothing (automatic) and finishes.
    void startCheck(const QString &serverAddress, bool automatic);
    // Starts a request whose body is saved under the last part of the URL's
    // path in saveFolder and then evaluated.
    void startDownload(const QString &url, const QString &saveFolder);
    bool isBusy() const { return !m_reply.isNull(); }

    int version() const { return m_version; }
    QString link() const { return m_link; }
    QString description() const { return m_description; }

signals:
    // An installer is on disk at filePath.
    void updateReady(int actualVer, const QString &desc, const QString &filePath);
    // The server's answer was read.
    void signalActualVer(int actualVer, const QString &desc);
    // The request and everything it set off are over.
    void finished();

protected:
    void processResponce(const QByteArray &body) override;

private:
    void evaluateFile(const QString &folder, const QString &fileName);
    void evaluateAnswer(const QString &path);
    void evaluateDownload(const QString &folder, const QString &fileName);
    void offerInstaller();
    bool unpack(const QString &zipPath, const QString &folder);
    bool matchesAnnounced(const QString &path) const;
    void fail(int code);

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryDir> m_privateFolder;
    QString m_fileName;
    QString m_saveFolder;
    QString m_link;
    QString m_description;
    int m_version = -1;
    qint64 m_size = -1;
    QByteArray m_sha256;
    bool m_automatic = false;
    bool m_replyFailed = false;
    bool m_oversize = false;
};

} // namespace OXTCore
