/*
 * Keeps the requested address for lastUrl and drops the folder; updateReady is not emitted here.
 */
#include "downloader.h"

Downloader::Downloader(QObject *parent)
    : QObject(parent)
{
}

void Downloader::startDownload(const QString &url, const QString &folder)
{
    Q_UNUSED(folder)
    m_url = url;
}
