/*
 * Reads one RTSP stream through the FFmpeg libraries and turns its decoded video frames into RGB
 * images. open goes through numbered stages, from connecting to opening the decoder, and leaves
 * the contexts in members; readFrames then loops over packets until a stop, a read error or a
 * failed conversion. m_mutex is held while the picture buffer and the image that points into it
 * are changed. The stop flag has a mutex and condition of its own, so it can end both network
 * calls and the waits after failures. After a failure everything is closed, and open must succeed
 * again before the next read.
 */
#include "ffmpeg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

QMap<int, QString> &statusTexts()
{
    static QMap<int, QString> texts;
    return texts;
}

// Shared by all streams of the process; atomic because a setter may run while stream threads read
// them.
std::atomic<int> g_stepWaitMs{15000};
std::atomic<int> g_codecWaitMs{30000};
std::atomic<qint64> g_socketTimeoutUs{15000000};

QByteArray socketTimeoutText()
{
    return QByteArray::number(g_socketTimeoutUs.load());
}

} // namespace

void initCameraStatusTexts()
{
    QMap<int, QString> &texts = statusTexts();
    if (!texts.isEmpty())
        return;
    // The keys are the stage numbers that open and readFrames set, so the stage at which an error
    // occurs selects its message.
    texts.insert(1, QObject::tr("Unable to open the input stream\nor read the header", "CameraStatus"));
    texts.insert(2, QObject::tr("Unable to get stream info", "CameraStatus"));
    texts.insert(3, QObject::tr("Unable to find video stream", "CameraStatus"));
    texts.insert(4, QObject::tr("Unsupported codec", "CameraStatus"));
    texts.insert(5, QObject::tr("Unable to open codec", "CameraStatus"));
    texts.insert(6, QObject::tr("Error retrieving packages", "CameraStatus"));
    texts.insert(7, QObject::tr("Error converting image", "CameraStatus"));
}

QString cameraConnectingText(int stage, qint64 msecsSinceEpoch)
{
    QString text = QObject::tr("Connecting...", "CameraStatus") + QLatin1Char('\n');
    const bool evenSecond = (msecsSinceEpoch / 1000) % 2 == 0;
    // Stage 2 gives three bars, a fourth that blinks each second, and four dots; at stage 7 all
    // eight are bars.
    for (int i = 0; i <= 7; ++i)
        text += (i <= stage || (i == stage + 1 && evenSecond)) ? QStringLiteral("| ") : QStringLiteral(". ");
    return text;
}

QString SCameraStatus::text() const
{
    // Read once, so that the check and the lookup use the same stage even if the stream thread
    // moves on meanwhile.
    const int current = stage.load();
    if (error.load() && current > 0)
        return statusTexts().value(current);
    return cameraConnectingText(current, QDateTime::currentMSecsSinceEpoch());
}

void CFFmpeg::setFailureWaits(int stepMs, int codecMs)
{
    g_stepWaitMs.store(stepMs);
    g_codecWaitMs.store(codecMs);
}

void CFFmpeg::setSocketTimeout(qint64 microseconds)
{
    g_socketTimeoutUs.store(microseconds);
}

int CFFmpeg::stepFailureWait()
{
    return g_stepWaitMs.load();
}

int CFFmpeg::codecFailureWait()
{
    return g_codecWaitMs.load();
}

CFFmpeg::CFFmpeg()
{
    initCameraStatusTexts();
}

CFFmpeg::~CFFmpeg()
{
    // close locks m_mutex itself, so it has to run before the lock below is taken.
    close();
    QMutexLocker locker(&m_mutex);
    m_image = QImage();
}

int CFFmpeg::interruptCallback(void *opaque)
{
    // A blocking network call gives up as soon as the panel stops the stream.
    return static_cast<CFFmpeg *>(opaque)->m_stop.load() ? 1 : 0;
}

void CFFmpeg::setStop(bool stop)
{
    {
        // Storing under the mutex keeps the change from falling between the check and the sleep of
        // the wait in fail, where the notification would be lost.
        std::lock_guard<std::mutex> locker(m_stopMutex);
        m_stop.store(stop);
    }
    m_stopChanged.notify_all();
}

// Keeps the error and its stage visible for waitMs, then closes, which resets the status. Returns
// -1 so that open can return the call directly. Must not be called with m_mutex held, since close
// locks it.
int CFFmpeg::fail(int waitMs, const char *text)
{
    m_status.setError();
    std::fprintf(stdout, "%s\n", text);
    std::fflush(stdout);
    {
        // The wait before the next try ends with the stop request: a stopped
        // stream thread never keeps the program from closing.
        std::unique_lock<std::mutex> locker(m_stopMutex);
        // Returns at once when the stop flag is already set; the condition also covers spurious
        // wakeups.
        m_stopChanged.wait_for(locker, std::chrono::milliseconds(qMax(0, waitMs)), [this] { return m_stop.load(); });
    }
    close();
    return -1;
}

int CFFmpeg::open(const QString &url)
{
    m_status.setStage(1);
    avformat_network_init();
    // Remembered so that close undoes the network setup once only.
    m_networkUp = true;
    // Camera links come from the units over the network: only RTSP is opened.
    if (!url.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive))
        return fail(g_stepWaitMs.load(), "Unable to open the input stream and read the header");

    AVDictionary *options = nullptr;
    av_dict_set(&options, "timeout", socketTimeoutText().constData(), 0);
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "protocol_whitelist", "rtsp,rtp,tcp,udp", 0);
    // Allocated here rather than by avformat_open_input, so that the interrupt callback already
    // works while connecting.
    m_input = avformat_alloc_context();
    m_input->interrupt_callback.callback = &CFFmpeg::interruptCallback;
    m_input->interrupt_callback.opaque = this;
    const int opened = avformat_open_input(&m_input, url.toUtf8().constData(), nullptr, &options);
    // The open call leaves the options it didn't use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (opened < 0) {
        m_input = nullptr; // freed by the failed call
        return fail(g_stepWaitMs.load(), "Unable to open the input stream and read the header");
    }

    m_status.setStage(2);
    m_frame = av_frame_alloc();
    if (avformat_find_stream_info(m_input, nullptr) < 0)
        return fail(g_stepWaitMs.load(), "Unable to get stream info");

    m_status.setStage(3);
    m_streamIndex = -1;
    // The first video stream wins: with audio at 0 and video at 1 the index becomes 1.
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        if (m_input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            m_streamIndex = int(i);
            break;
        }
    }
    if (m_streamIndex < 0)
        return fail(g_stepWaitMs.load(), "Unable to find video stream");

    m_status.setStage(4);
    const AVCodecParameters *parameters = m_input->streams[m_streamIndex]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, parameters) < 0)
        return fail(g_stepWaitMs.load(), "Unsupported codec");
    m_width = m_codec->width;
    m_height = m_codec->height;
    {
        // The lock ends with this block because a later fail would lock m_mutex again through
        // close.
        QMutexLocker locker(&m_mutex);
        allocatePicture(m_width, m_height);
    }
    // Set up for planar YUV 4:2:0; each frame adapts it to its own format and size.
    if (m_width > 0 && m_height > 0)
        m_scaler = sws_getContext(m_width, m_height, AV_PIX_FMT_YUV420P, m_width, m_height, AV_PIX_FMT_RGB24,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    // avcodec_alloc_context3 accepts a null decoder, so a missing one gets this far and is
    // reported here.
    if (!decoder)
        return fail(g_stepWaitMs.load(), "Unsupported codec");

    m_status.setStage(5);
    if (avcodec_open2(m_codec, decoder, nullptr) < 0)
        return fail(g_codecWaitMs.load(), "Unable to open codec");

    std::fprintf(stdout, "%dx%d initial successfully\n", m_width, m_height);
    std::fflush(stdout);
    return 0;
}

bool CFFmpeg::allocatePicture(int width, int height)
{
    freePicture();
    if (width <= 0 || height <= 0)
        return false;
    // Alignment 1 packs the rows: a width of 1920 gives 5760 bytes a line, which is why the line
    // size is passed to QImage explicitly.
    if (av_image_alloc(m_picture, m_lineSizes, width, height, AV_PIX_FMT_RGB24, 1) < 0) {
        // A null first plane is the mark for "no picture" that freePicture and convertFrame test.
        m_picture[0] = nullptr;
        return false;
    }
    return true;
}

void CFFmpeg::freePicture()
{
    // The image only wraps the picture memory, so it must go before that memory is freed.
    m_image = QImage();
    m_hasImage = false;
    if (m_picture[0])
        av_freep(&m_picture[0]);
    for (int &size : m_lineSizes)
        size = 0;
}

// Called with m_mutex held. False means that the frame has no size or that allocating or scaling
// failed; readFrames then closes the stream.
bool CFFmpeg::convertFrame()
{
    const int width = m_frame->width;
    const int height = m_frame->height;
    if (width <= 0 || height <= 0)
        return false;
    // A frame of another size or pixel format than the stream announced gets
    // a picture and a scaler of its own, so the scaler never reads past it.
    if (width != m_width || height != m_height || !m_picture[0]) {
        if (!allocatePicture(width, height))
            return false;
        m_width = width;
        m_height = height;
    }
    // Returns the same scaler while size and format stay the same, else frees it and makes
    // another, so the result must replace the old pointer.
    m_scaler = sws_getCachedContext(m_scaler, width, height, AVPixelFormat(m_frame->format), width, height,
                                    AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_scaler || !m_picture[0])
        return false;
    if (sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, height, m_picture, m_lineSizes) <= 0)
        return false;
    // No pixels are copied: the next frame overwrites the same buffer, so the image may be read
    // only under m_mutex or through a deep copy.
    m_image = QImage(m_picture[0], width, height, m_lineSizes[0], QImage::Format_RGB888);
    m_hasImage = true;
    return true;
}

void CFFmpeg::freeReadBuffers()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
}

// Needs a successful open and blocks while the stream runs. Returns 0 after a stop, 404 when
// reading fails or the stream ends, and -1 when a frame can't be converted. After a stop the input
// and the decoder stay open until close.
int CFFmpeg::readFrames()
{
    if (m_stop.load()) {
        QMutexLocker locker(&m_mutex);
        freePicture();
        locker.unlock();
        freeReadBuffers();
        return 0;
    }
    if (!m_packet)
        m_packet = av_packet_alloc();
    for (;;) {
        m_status.setStage(6);
        const int read = av_read_frame(m_input, m_packet);
        // Locked only after the read, which may block for long, so that users of the image aren't
        // held up by the network.
        QMutexLocker locker(&m_mutex);
        if (read < 0) {
            m_hasImage = false;
            // Released first because close locks the same mutex.
            locker.unlock();
            freeReadBuffers();
            close();
            return 404;
        }
        locker.unlock();

        if (m_packet->stream_index == m_streamIndex) {
            if (!m_frame)
                m_frame = av_frame_alloc();
            // A packet the decoder rejects is skipped and the stream goes on.
            if (avcodec_send_packet(m_codec, m_packet) >= 0) {
                // One packet may yield no frame or several, so the decoder is drained before the
                // next packet.
                while (avcodec_receive_frame(m_codec, m_frame) == 0) {
                    m_status.setStage(7);
                    locker.relock();
                    if (!convertFrame()) {
                        m_hasImage = false;
                        locker.unlock();
                        freeReadBuffers();
                        close();
                        return -1;
                    }
                    locker.unlock();
                }
            }
        }
        // Drops the data of packets from other streams too; the packet itself is reused for the
        // next read.
        av_packet_unref(m_packet);
        if (m_stop.load()) {
            locker.relock();
            freePicture();
            locker.unlock();
            freeReadBuffers();
            return 0;
        }
    }
}

// Can run on a partly opened or already closed object: handles are tested or nulled as they are
// freed. The caller must not hold m_mutex.
void CFFmpeg::close()
{
    if (m_scaler) {
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
    }
    {
        QMutexLocker locker(&m_mutex);
        freePicture();
        m_hasImage = false;
    }
    avcodec_free_context(&m_codec);
    freeReadBuffers();
    if (m_input)
        avformat_close_input(&m_input);
    m_streamIndex = -1;
    if (m_networkUp) {
        avformat_network_deinit();
        m_networkUp = false;
    }
    m_status.reset();
}
