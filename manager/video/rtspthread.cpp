#include "rtspthread.h"

#include <QMutexLocker>

#include "ffmpeg.h"

CRtspThread::CRtspThread(const QString &url)
    : m_decoder(new CFFmpeg)
    , m_url(url)
{
}

CRtspThread::~CRtspThread()
{
    // Never deleted while running: after a run the decoder is gone already,
    // a thread that never ran still owns it.
    delete m_decoder;
}

void CRtspThread::stopStream()
{
    m_stop.store(true);
    QMutexLocker locker(&m_decoderLock);
    if (m_decoder)
        m_decoder->setStop(true);
}

void CRtspThread::run()
{
    for (;;) {
        int result = 0;
        if (!m_stop.load())
            result = m_decoder->open(m_url);
        if (!m_stop.load() && result == 0)
            result = m_decoder->readFrames();
        if (result == 0)
            break;
    }
    QMutexLocker locker(&m_decoderLock);
    delete m_decoder;
    m_decoder = nullptr;
}
