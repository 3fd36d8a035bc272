#pragma once

#include <QImage>
#include <QMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// The state of one stream's decoder as the display shows it: the step now
// running (1 open, 2 stream info, 3 video stream, 4 decoder lookup, 5 decoder
// open, 6 reading, 7 converting; 0 idle) and whether that step failed.
// Written by the stream thread, read by the GUI thread without a lock.
struct SCameraStatus
{
    std::atomic<int> stage{0};
    std::atomic<bool> error{false};

    void setStage(int value) { stage.exchange(value); }
    void setError() { error.exchange(true); }
    void reset()
    {
        stage.exchange(0);
        error.exchange(false);
    }
    // The failed step's text, else "Connecting..." with eight marks that
    // fill up with the stages (the next one blinking once a second).
    QString text() const;
};

// Fills the process-wide stage texts once, in the translation active then.
void initCameraStatusTexts();
QString cameraConnectingText(int stage, qint64 msecsSinceEpoch);

// Opens one RTSP stream, decodes its video and converts every frame to RGB24.
// Runs in its stream thread; the display copies the latest image under the
// mutex. Only rtsp:// URLs are opened, over TCP.
class CFFmpeg
{
public:
    CFFmpeg();
    virtual ~CFFmpeg();

    // 0 once the stream is open and the decoder ready; -1 after a failed
    // step (after its wait, the decoder closed again).
    int open(const QString &url);
    // 0 on the stop flag, 404 when reading failed (stream lost), -1 when a
    // frame could not be converted.
    int readFrames();
    void close();
    QString statusText() const { return m_status.text(); }

    const SCameraStatus &status() const { return m_status; }
    QMutex &mutex() { return m_mutex; }
    // Read only while the mutex is held.
    bool hasImage() const { return m_hasImage; }
    const QImage &image() const { return m_image; }
    int frameWidth() const { return m_width; }
    int frameHeight() const { return m_height; }

    // Also ends a failure's wait at once.
    void setStop(bool stop);
    bool isStopped() const { return m_stop.load(); }

    // Waits after a failed step (15 000 ms) and after a failed decoder open
    // (30 000 ms), and the socket time-out (15 000 000 µs); for tests.
    static void setFailureWaits(int stepMs, int codecMs);
    static void setSocketTimeout(qint64 microseconds);
    static int stepFailureWait();
    static int codecFailureWait();

private:
    int fail(int waitMs, const char *text);
    // Converts the decoded frame into the RGB picture; the mutex is held.
    bool convertFrame();
    void freeReadBuffers();
    bool allocatePicture(int width, int height);
    void freePicture();
    static int interruptCallback(void *opaque);

    AVFormatContext *m_input = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    uint8_t *m_picture[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_lineSizes[4] = {0, 0, 0, 0};
    SwsContext *m_scaler = nullptr;
    int m_streamIndex = -1;
    int m_width = 0;
    int m_height = 0;
    QMutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopChanged;
    QImage m_image;
    bool m_hasImage = false;
    SCameraStatus m_status;
    bool m_networkUp = false;
};
