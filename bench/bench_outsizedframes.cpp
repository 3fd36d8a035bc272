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
// And what three 16 MiB texts from a service leave in the manager: a real
// service, the administrator's connection and the devices tab shown; three
// devices added with names of 16 Mi characters, waited for in the tab's
// rows ("bench_outsizedframes texts" runs that case alone).

#include <QApplication>
#include <QFile>
#include <QCoreApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QScopedPointer>

#include <cstdio>

#include "benchservice.h"
#include "benchwait.h"
#include "connectionholder.h"
#include "clientdispatcher.h"
#include "devices/deviceconnectionswidget.h"
#include "devices/devicesconnectionstreeview.h"
#include "mirrorlocker.h"
#include "model/device.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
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

constexpr int kLongTexts = 3;
constexpr int kLongTextLength = 16 * 1024 * 1024;

// The names of the devices the first start of the service is given, and
// what its saved project then says instead of each.
QString placeholderName(int i)
{
    return QStringLiteral("LongTextPlaceholder%1").arg(i);
}

int runTexts(int argc, char **argv)
{
    QTemporaryDir appData;
    OXTBench::prepareManagerEnvironment(appData);
    QApplication app(argc, argv);
    // BENCH_TEXT_LENGTH=<characters> tries another length.
    const int textLength = qEnvironmentVariableIsSet("BENCH_TEXT_LENGTH") ? qEnvironmentVariableIntValue("BENCH_TEXT_LENGTH")
                                                                           : kLongTextLength;
    // A service refuses such names from a manager: its saved project gets them.
    CServiceProcess service;
    {
        OXTClient::CClientConnection *connection = OXTBench::connectToNewService(service);
        if (!connection)
            return 1;
        for (int i = 0; i < kLongTexts; ++i) {
            QUuid subdivision;
            {
                OXTClient::CMirrorLocker mirror(connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
                subdivision = mirror.storage()->system()->stuffHolder()->subdivisions().firstKey();
            }
            auto *device = new COXTDevice;
            device->setDeviceType(DeviceTypeKvt80Model14);
            device->setSubDivisionGuid(subdivision);
            device->setDeviceName(placeholderName(i));
            device->afterDeserialize();
            COXTMessage *message = createAddDeviceMessage(device);
            connection->sendMessage(message);
            delete message;
        }
        OXTBench::requireWait(
            QTest::qWaitFor(
                [&] {
                    OXTClient::CMirrorLocker mirror(connection->interactionGuid(),
                                                    OXTClient::CMirrorLocker::EMode::Read);
                    return mirror.storage()->system()->deviceHolder()->devices().size() >= kLongTexts;
                },
                60000),
            "every added device in the connection's mirror");
        OXTClient::CClientConnectionHolder::instance()->removeConnection(connection->guid());
    }
    service.stop();
    QFile project(service.serviceFolder(QStringLiteral("Configurations/ServerConfiguration")));
    if (!project.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no saved project at %s\n", qPrintable(project.fileName()));
        return 1;
    }
    QByteArray text = project.readAll();
    project.close();
    for (int i = 0; i < kLongTexts; ++i)
        text.replace(placeholderName(i).toUtf8(), QByteArray(textLength, char('A' + i)));
    if (!project.open(QIODevice::WriteOnly | QIODevice::Truncate) || project.write(text) != text.size())
        return 1;
    project.close();
    text.clear();
    text.squeeze();

    OXTGui::CDeviceConnectionsWidget widget;
    widget.resize(1600, 800);
    widget.show();
    OXTBench::requireWait(QTest::qWaitForWindowExposed(&widget, 5000), "the devices tab on the screen");
    QCoreApplication::processEvents();
    const qint64 pid = QCoreApplication::applicationPid();
    OXTPlatform::releaseFreeMemory();
    const qint64 before = OXTTest::statusBytes(pid, "VmRSS:");
    OXTTest::resetPeak(pid);
    QElapsedTimer clock;
    clock.start();
    OXTClient::CClientConnection *connection = OXTBench::connectToNewService(service);
    if (!connection)
        return 1;
    // Each shown in a row of the tab.
    const bool shown = QTest::qWaitFor(
        [&] {
            widget.slotUpdateTimerTimeout();
            int rows = 0;
            for (int row = 0; row < widget.model()->rowCount(); ++row) {
                const QStandardItem *item = widget.model()->item(row, OXTGui::CDeviceConnectionsWidget::ColumnDevice);
                rows += item && item->text().size() > 1000 ? 1 : 0;
            }
            if (qEnvironmentVariableIsSet("BENCH_TEXTS_TRACE"))
                std::fprintf(stderr, "rows %d, long %d\n", widget.model()->rowCount(), rows);
            return rows >= kLongTexts;
        },
        120000);
    const qint64 ms = clock.elapsed();
    widget.treeView()->viewport()->repaint();
    QCoreApplication::processEvents();
    const qint64 peak = OXTTest::statusBytes(pid, "VmHWM:");
    OXTPlatform::releaseFreeMemory();
    const qint64 after = OXTTest::statusBytes(pid, "VmRSS:");
    std::printf("%d names of %d characters from the service's project, shown in the devices tab%s: resident before "
                "%7.1f MiB  peak %7.1f MiB  after %7.1f MiB  %6lld ms\n",
                kLongTexts, textLength, shown ? "" : " (NOT all shown)", mib(before), mib(peak), mib(after),
                static_cast<long long>(ms));
    std::fflush(stdout);
    return shown ? 0 : 1;
}

} // namespace

int benchMain(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "texts") == 0)
        return runTexts(argc, argv);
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
    QProcess texts;
    texts.setProcessChannelMode(QProcess::ForwardedChannels);
    texts.start(QCoreApplication::applicationFilePath(), {QStringLiteral("texts")});
    if (!texts.waitForFinished(600000) || texts.exitCode() != 0)
        ++failures;
    return failures;
}

int main(int argc, char **argv)
{
    return OXTBench::runBench([&] { return benchMain(argc, argv); });
}
