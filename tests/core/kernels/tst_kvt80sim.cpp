/*
 * Runs a simulated instrument over a loopback TCP listener, an outgoing TCP connection, a
 * pseudo-terminal pair and a separately started program, and checks what it answers. The link
 * tests follow one path: buildKvt80Frame makes a request, the poller writes it, readFrame collects
 * bytes until parseKvt80Frame accepts a frame, and the address, command and data are compared. Two
 * tests expect no answer and look at requestCount instead. The waveform tests use no link: they
 * turn a text into a wave and compare its value at given times.
 */
#include "eventwait.h"
#include <QtTest>

#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include "hangbound.h"
#include "builtfolders.h"
#include "transport/kvt80frame.h"
#include "siminstrument.h"
#include "simlinks.h"
#include "simwaveform.h"

using namespace OXTCore;
using namespace OXTSim;

// The simulated instrument checked against the kernels' own frame functions:
// two separate codings of the link protocol must agree.
class tst_kvt80sim : public QObject
{
    Q_OBJECT

private slots:
    void answersIdentification_data();
    void answersIdentification();
    void ignoresOtherAddress();
    void silentInstrumentReadsOnly();
    void handlerForNewCommand();
    void dialsServicePort();
    void servesSerialDevice();
    void programListens_data();
    void programListens();
    void waveforms_data();
    void waveforms();
    void badWaveformTexts_data();
    void badWaveformTexts();

private:
    static bool readFrame(QIODevice &link, quint32 netAddress, QByteArray &data, quint32 &address,
                          quint8 &command, int timeoutMs = 10000);
};

// The identification answer carries these words in this order, each with its low byte first:
// 0x000E, 0x0007, 0x0056, 0x1234 become 0e 00 07 00 56 00 34 12.
static const SSimSerialNumber testSerial{0x000E, 0x0007, 0x0056, 0x1234};
// Bounds a hang of the simulator program, started on a loaded machine.
constexpr int kProgramMs = OXTTest::kHangMs;

// Collects bytes in one buffer and tries to parse after each read, because a frame may arrive in
// several pieces. Returns false when timeoutMs runs out, and the output arguments then hold no
// answer. The buffer is local, so bytes read beyond the first frame are lost to a later call: use
// it for one expected answer at a time.
bool tst_kvt80sim::readFrame(QIODevice &link, quint32 netAddress, QByteArray &data, quint32 &address,
                             quint8 &command, int timeoutMs)
{
    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Waits only when nothing is there to read yet. The lower bound of 1 covers the clock
        // passing the limit after the loop test: 10000 - 10001 would otherwise give a wait of -1
        // ms.
        if (link.bytesAvailable() == 0
            && !OXTTest::waitFor([&link]() { return link.bytesAvailable() > 0; },
                                 int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
        buffer += link.readAll();
        if (parseKvt80Frame(netAddress, buffer, data, address, command))
            return true;
    }
    return false;
}

void tst_kvt80sim::answersIdentification_data()
{
    // An instrument at 7 must answer a request to 255 as well as one to 7. Address 300 does not
    // fit in one byte, so that row covers the longer address coding in both directions.
    QTest::addColumn<quint32>("instrumentAddress");
    QTest::addColumn<quint32>("requestAddress");
    QTest::newRow("any address") << 7u << 255u;
    QTest::newRow("own address") << 7u << 7u;
    QTest::newRow("long address") << 300u << 300u;
}

void tst_kvt80sim::answersIdentification()
{
    QFETCH(quint32, instrumentAddress);
    QFETCH(quint32, requestAddress);
    CSimInstrument instrument;
    instrument.setAddress(instrumentAddress);
    instrument.setSerialNumber(testSerial);
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the poller
    // learns the number from listener.port().
    CSimTcpListenLink listener(&instrument);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));

    QTcpSocket poller;
    poller.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(poller.waitForConnected(kProgramMs));
    poller.write(buildKvt80Frame(requestAddress, QByteArray(1, char(0x01))));

    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    // The parser gets the address that was asked for, while the returned address is the
    // instrument's own: a request to 255 comes back as 7.
    QVERIFY(readFrame(poller, requestAddress, data, address, command));
    QCOMPARE(address, instrumentAddress);
    QCOMPARE(int(command), 0x01);
    QCOMPARE(data.toHex(' '), QByteArray("0e 00 07 00 56 00 34 12"));
}

void tst_kvt80sim::ignoresOtherAddress()
{
    CSimInstrument instrument;
    instrument.setAddress(7);
    CSimTcpListenLink listener(&instrument);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket poller;
    poller.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(poller.waitForConnected(kProgramMs));
    poller.write(buildKvt80Frame(8, QByteArray(1, char(0x01))));
    // There is no event to wait for when nothing should happen, so the event loop runs for a fixed
    // time. A request for 8 must then be neither counted nor answered by the instrument at 7.
    QTest::qWait(200);
    QCOMPARE(instrument.requestCount(), 0);
    QCOMPARE(poller.bytesAvailable(), qint64(0));
}

void tst_kvt80sim::silentInstrumentReadsOnly()
{
    CSimInstrument instrument;
    instrument.setSilent(true);
    CSimTcpListenLink listener(&instrument);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket poller;
    poller.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(poller.waitForConnected(kProgramMs));
    poller.write(buildKvt80Frame(255, QByteArray(1, char(0x01))));
    // Waiting for the count first proves that the request arrived. Only then does an empty socket
    // after another 100 ms show silence and not a request still on its way.
    OXT_TRY_COMPARE_WITH_TIMEOUT(instrument.requestCount(), 1, OXTTest::kHangMs);
    QTest::qWait(100);
    QCOMPARE(poller.bytesAvailable(), qint64(0));
}

void tst_kvt80sim::handlerForNewCommand()
{
    CSimInstrument instrument;
    instrument.setAddress(3);
    // The handler sees the request without its command byte: 10 AA is sent, the handler gets AA
    // and appends three bytes, and AA C0 C1 DB must come back unchanged under command 0x10.
    instrument.setHandler(0x10, [](const QByteArray &request, QByteArray &answer) {
        answer = request + QByteArray::fromHex("C0C1DB");
        return true;
    });
    CSimTcpListenLink listener(&instrument);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket poller;
    poller.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(poller.waitForConnected(kProgramMs));
    poller.write(buildKvt80Frame(3, QByteArray::fromHex("10AA")));
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(readFrame(poller, 3, data, address, command));
    QCOMPARE(int(command), 0x10);
    QCOMPARE(data, QByteArray::fromHex("AAC0C1DB"));
}

void tst_kvt80sim::dialsServicePort()
{
    QTcpServer service;
    QVERIFY(service.listen(QHostAddress::LocalHost, 0));
    CSimInstrument instrument;
    instrument.setAddress(9);
    instrument.setSerialNumber(testSerial);
    CSimTcpClientLink link(&instrument, QStringLiteral("127.0.0.1"), service.serverPort());
    // The roles are swapped here: the test listens and the instrument opens the connection, yet
    // the requests still come from the listening side.
    link.start();
    OXT_TRY_VERIFY_WITH_TIMEOUT(service.hasPendingConnections(), OXTTest::kHangMs);
    // The socket is a child of the server, which deletes it, so the test must not.
    QTcpSocket *socket = service.nextPendingConnection();
    socket->write(buildKvt80Frame(255, QByteArray(1, char(0x01))));
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(readFrame(*socket, 255, data, address, command));
    QCOMPARE(address, 9u);
    QCOMPARE(data.size(), 8);

    // Dropped by the service, the instrument dials again.
    link.setRedialInterval(50);
    socket->abort();
    // The first connection was already taken from the queue by nextPendingConnection, so a pending
    // one here can only come from a new dial.
    OXT_TRY_VERIFY_WITH_TIMEOUT(service.hasPendingConnections(), OXTTest::kHangMs);
    link.stop();
}

// Uses socat to join two pseudo-terminals, so that bytes written to one end come out of the other
// and the serial link can be tested with no hardware.
void tst_kvt80sim::servesSerialDevice()
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        QSKIP("socat is not installed");
    // The process id keeps the folders of runs at the same time apart.
    const QString dir = QDir::tempPath() + QStringLiteral("/kvt80sim-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(dir);
    const QString simEnd = dir + QStringLiteral("/sim");
    const QString pollerEnd = dir + QStringLiteral("/poller");
    QProcess pair;
    pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + simEnd, QStringLiteral("pty,raw,echo=0,link=") + pollerEnd});
    // The two device links exist only once socat has set up its terminals, some time after start
    // returns. Opening an end earlier would fail.
    OXT_TRY_VERIFY_WITH_TIMEOUT(QFile::exists(simEnd) && QFile::exists(pollerEnd), OXTTest::kHangMs);

    CSimInstrument instrument;
    instrument.setAddress(4);
    instrument.setSerialNumber(testSerial);
    CSimSerialLink link(&instrument);
    QVERIFY2(link.open(simEnd), qPrintable(link.errorString()));

    QSerialPort poller(pollerEnd);
    QVERIFY(poller.open(QIODevice::ReadWrite));
    poller.write(buildKvt80Frame(4, QByteArray(1, char(0x01))));
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(readFrame(poller, 4, data, address, command));
    QCOMPARE(data.toHex(' '), QByteArray("0e 00 07 00 56 00 34 12"));
    poller.close();
    pair.terminate();
    pair.waitForFinished(2000);
    QDir(dir).removeRecursively();
}

// The serial number text lists the four words in the reverse of the answer's order. 1234 0056 0007
// 0e00 is answered from its last word back, low bytes first: 00 0e, 07 00, 56 00, 34 12. The extra
// mode arguments must leave this answer as it is.
void tst_kvt80sim::programListens_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QStringList>("modeArgs");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("identification only") << QStringLiteral("123400560007000e") << QStringList()
                                         << QByteArray("0e 00 07 00 56 00 34 12");
    QTest::newRow("model 14 with archive ring") << QStringLiteral("123400560007000e")
                                                << QStringList{QStringLiteral("--model14")}
                                                << QByteArray("0e 00 07 00 56 00 34 12");
    // The first look's instruments: the model in the model word's high byte.
    QTest::newRow("model 14 word, archive ring, waveforms")
        << QStringLiteral("1234005600070e00")
        << QStringList{QStringLiteral("--model14"), QStringLiteral("--waveform"), QStringLiteral("0=sine:0.7:0.3:60")}
        << QByteArray("00 0e 07 00 56 00 34 12");
    QTest::newRow("model 7 word, waveforms")
        << QStringLiteral("1234005600080700")
        << QStringList{QStringLiteral("--model"), QStringLiteral("7"), QStringLiteral("--waveform"),
                       QStringLiteral("0=triangle:100:50:90")}
        << QByteArray("00 07 08 00 56 00 34 12");
}

// Starts the built simulator as its own process, reads the port from its output and polls it as
// any client would. This covers the command line too, which the tests with an instrument object do
// not touch.
void tst_kvt80sim::programListens()
{
    QFETCH(QString, serial);
    QFETCH(QStringList, modeArgs);
    QFETCH(QByteArray, answer);
    const QString program = OXTTest::builtFolder() + QStringLiteral("/bin/oxt-kvt80-sim");
    if (!QFile::exists(program))
        QSKIP("oxt-kvt80-sim is not built");
    // Port 0: the program takes a free one and names it.
    QProcess sim;
    sim.start(program, QStringList{QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--address"),
                                   QStringLiteral("12"), QStringLiteral("--serial-number"), serial}
                           + modeArgs);
    QVERIFY(sim.waitForStarted(kProgramMs));
    QByteArray output;
    const QByteArray listening("listening on port ");
    // The line counts as complete only when a newline follows the number. Without that, output cut
    // off after "listening on port 49" could be read as port 49 when 49152 was meant.
    const auto named = [&output, &listening] {
        const int at = output.indexOf(listening);
        return at >= 0 && output.indexOf('\n', at) > at;
    };
    // The comma expression appends new output before each check, since the text may come in
    // pieces. The outer parentheses keep the macro from taking the comma as an argument separator.
    OXT_TRY_VERIFY2_WITH_TIMEOUT((output += sim.readAllStandardOutput(), named()), output.constData(), kProgramMs);
    const int at = output.indexOf(listening) + listening.size();
    // toUInt gives 0 for text that is no number, so the check below catches an unreadable port as
    // well.
    const quint16 port = quint16(output.mid(at, output.indexOf('\n', at) - at).trimmed().toUInt());
    QVERIFY(port != 0);
    QTcpSocket poller;
    poller.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(poller.waitForConnected(kProgramMs));
    poller.write(buildKvt80Frame(255, QByteArray(1, char(0x01))));
    QByteArray data;
    quint32 address = 0;
    quint8 command = 0;
    QVERIFY(readFrame(poller, 255, data, address, command));
    // The request went to 255, so the 12 can only come from the --address argument.
    QCOMPARE(address, 12u);
    QCOMPARE(data.toHex(' '), answer);
    sim.terminate();
    sim.waitForFinished(kProgramMs);
}

// Gives the tests a QCoreApplication, whose event loop the sockets and processes need, without
// requiring a display.
QTEST_GUILESS_MAIN(tst_kvt80sim)
void tst_kvt80sim::waveforms_data()
{
    // The text reads shape:offset:amplitude:period. The sine at 105 s is 45 s into its second
    // period of 60, three quarters through, so 0.7 - 0.3 = 0.4. The triangle starts at its low,
    // 100 - 50, and peaks after half a period. The square is high for the first 15 s of 30. The
    // sawtooth climbs from 10 to 50 in 120 s: at 90 s it is at 10 + 40 * 0.75 = 40.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("value");
    QTest::newRow("sine start") << "sine:0.7:0.3:60" << 0.0 << 0.7;
    QTest::newRow("sine crest") << "sine:0.7:0.3:60" << 15.0 << 1.0;
    QTest::newRow("sine trough, next period") << "sine:0.7:0.3:60" << 105.0 << 0.4;
    QTest::newRow("triangle low") << "triangle:100:50:90" << 0.0 << 50.0;
    QTest::newRow("triangle middle") << "triangle:100:50:90" << 22.5 << 100.0;
    QTest::newRow("triangle high") << "triangle:100:50:90" << 45.0 << 150.0;
    QTest::newRow("square first half") << "square:10:5:30" << 14.0 << 15.0;
    QTest::newRow("square second half") << "square:10:5:30" << 16.0 << 5.0;
    QTest::newRow("sawtooth") << "sawtooth:30:20:120" << 90.0 << 40.0;
    QTest::newRow("constant") << "constant:12.5" << 1000.0 << 12.5;
    // Time before zero continues the wave backwards: -2.5 s in a period of 10 is the same place as
    // 7.5 s, so -1 + 2 * 0.75 = 0.5.
    QTest::newRow("before the start") << "sawtooth:0:1:10" << -2.5 << 0.5;
}

void tst_kvt80sim::waveforms()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QFETCH(double, value);
    SSimWaveform wave;
    QVERIFY(SSimWaveform::fromText(text, wave));
    // Compares with a tolerance, as a computed sine need not hit 1.0 or 0.4 exactly.
    QVERIFY2(qAbs(wave.valueAt(seconds) - value) < 1e-9, qPrintable(QString::number(wave.valueAt(seconds))));
}

void tst_kvt80sim::badWaveformTexts_data()
{
    // Each text must be refused as a whole. The zero and negative periods are well-formed numbers,
    // so they need a check of range and not just of syntax.
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown shape") << "wobble:1:2:3";
    QTest::newRow("no amplitude") << "sine:1";
    QTest::newRow("not a number") << "sine:a:1:2";
    QTest::newRow("zero period") << "sine:1:1:0";
    QTest::newRow("negative period") << "triangle:1:1:-5";
    QTest::newRow("too many parts") << "constant:1:2:3:4";
    QTest::newRow("empty") << "";
}

void tst_kvt80sim::badWaveformTexts()
{
    QFETCH(QString, text);
    SSimWaveform wave;
    // A refused text must leave the caller's wave alone. "sine:1:1:0" has a readable offset of 1
    // before its bad period, and that 1 must not replace the 7.
    wave.offset = 7.0;
    QVERIFY(!SSimWaveform::fromText(text, wave));
    QCOMPARE(wave.offset, 7.0);
}

#include "tst_kvt80sim.moc"
