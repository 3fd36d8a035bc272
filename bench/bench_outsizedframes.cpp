// What one outsized message costs the process that receives it, in memory:
// a 64 MiB frame holding a JSON array of 8.4 M small objects, and a code 4
// with 100 000 change records. Each case runs in a process of its own and
// reports the resident size before, the peak while the message is handled,
// and what stays resident once it is gone:
//   whole   - the text parsed whole, then dropped, nothing given back (the
//             former path of every frame);
//   decoded - the message decoded by the reader (which counts a document's
//             entries before it parses it) and freed, nothing given back;
//   received - the client dispatcher's own receive path: the same decode,
//             and the heap given back after an outsized message.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QScopedPointer>

#include <cstdio>

#include "clientdispatcher.h"
#include "model/changeinfo.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "platform/allocator.h"
#include "processmemory.h"

using namespace OXTCore;

namespace {

constexpr int kFrameBytes = 64 * 1024 * 1024;
constexpr int kRecords = 100000;

// A top-level array of small objects filling the frame: {"a":1} and a comma.
QByteArray arrayFrame()
{
    QByteArray text;
    text.reserve(kFrameBytes);
    text.append('[');
    while (text.size() < kFrameBytes - 16)
        text.append("{\"a\":1},");
    text.append("{\"a\":1}]");
    return text;
}

QByteArray recordsFrame()
{
    COXTMessage *message = createChangeMessage(0x200000, 13);
    for (int i = 0; i < kRecords; ++i)
        message->appendObject(
            new COXTChangeInfo(QUuid::createUuid(), 21, 72, QStringLiteral("Pump %1").arg(i), QUuid::createUuid()));
    const QByteArray text = objectToJson(message);
    delete message;
    return text;
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

int runCase(const QString &frame, const QString &path)
{
    const QByteArray text = frame == QLatin1String("array") ? arrayFrame() : recordsFrame();
    const qint64 pid = QCoreApplication::applicationPid();
    QScopedPointer<OXTClient::CClientDispatcher> dispatcher(new OXTClient::CClientDispatcher);
    // What building the frame left on the heap is not the message's.
    OXTPlatform::releaseFreeMemory();
    const qint64 before = OXTTest::statusBytes(pid, "VmRSS:");
    OXTTest::resetPeak(pid);
    QElapsedTimer clock;
    clock.start();
    if (path == QLatin1String("whole")) {
        QJsonDocument document = QJsonDocument::fromJson(text);
        document = QJsonDocument();
    } else if (path == QLatin1String("decoded")) {
        delete COXTMessage::decode(text);
    } else {
        dispatcher->slotReceivedCommand(QUuid::createUuid(), text);
    }
    const qint64 ms = clock.elapsed();
    const qint64 peak = OXTTest::statusBytes(pid, "VmHWM:");
    const qint64 after = OXTTest::statusBytes(pid, "VmRSS:");
    std::printf("%-8s %-9s frame %7.1f MiB  resident before %7.1f MiB  peak %7.1f MiB  after %7.1f MiB  %6lld ms\n",
                qPrintable(frame), qPrintable(path), mib(text.size()), mib(before), mib(peak), mib(after),
                static_cast<long long>(ms));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3)
        return runCase(arguments.at(1), arguments.at(2));
    if (OXTTest::sanitizerBuilt(QCoreApplication::applicationPid()))
        std::printf("built with a sanitizer: its allocator keeps freed memory, the figures say little\n");
    int failures = 0;
    for (const QString &frame : {QStringLiteral("array"), QStringLiteral("records")}) {
        for (const QString &path : {QStringLiteral("whole"), QStringLiteral("decoded"), QStringLiteral("received")}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {frame, path});
            if (!child.waitForFinished(600000) || child.exitCode() != 0)
                ++failures;
        }
    }
    return failures;
}
