#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class CFFmpeg;

// The stream thread of one camera URL: opens the stream, reads it, and opens
// it again whenever it fails, until it is told to stop. The cells that show
// the URL share it through its reference count; it deletes its decoder when
// its run ends, and is itself deleted once finished by whoever collects it.
class CRtspThread : public QThread
{
    Q_OBJECT

public:
    explicit CRtspThread(const QString &url);
    ~CRtspThread() override;

    QString getUrl() const { return m_url; }
    // Valid until the thread has finished.
    CFFmpeg *decoder() const { return m_decoder; }

    qint8 referenceCount() const { return m_referenceCount; }
    void retain() { ++m_referenceCount; }
    // The count after the decrement; below 1 the caller stops the thread.
    qint8 release() { return --m_referenceCount; }

    void setStop(bool stop) { m_stop.store(stop); }
    bool isStopped() const { return m_stop.load(); }
    // Sets the thread's and its decoder's stop flags.
    void stopStream();

protected:
    void run() override;

private:
    CFFmpeg *m_decoder = nullptr;
    const QString m_url;
    qint8 m_referenceCount = 0;
    std::atomic<bool> m_stop{false};
    // Guards the decoder's deletion against a late stop request.
    QMutex m_decoderLock;
};
