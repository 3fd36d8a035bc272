#pragma once

#include <QObject>
#include <QString>

// Stand-in for the update checker. The update address is a setting that is
// empty unless an operator sets one, and until the checker itself exists no
// query is ever sent: startDownload only remembers what it was asked.
class Downloader : public QObject
{
    Q_OBJECT

public:
    explicit Downloader(QObject *parent = nullptr);

    void startDownload(const QString &url, const QString &folder);
    QString lastUrl() const { return m_url; }

signals:
    void updateReady(int actualVer, const QString &desc, const QString &filePath);

private:
    QString m_url;
};
