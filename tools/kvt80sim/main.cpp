// oxt-kvt80-sim: a KVT-80 instrument on the bench. It dials the service's
// instrument port, or waits for a poller on TCP or a serial device, and
// answers in the KVT-80 link protocol.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMap>
#include <QTextStream>

#include "siminstrument.h"
#include "simlinks.h"
#include "simmemoryunit.h"
#include "simmodel14.h"
#include "simmodel7.h"
#include "simfieldprofile.h"
#include "simrecorder.h"

using namespace OXTSim;

namespace {

// One stream shared by the whole program, including the lambdas that log later, which therefore
// need not capture it. The lines end with Qt::endl, which flushes, so they show at once even when
// stdout is a pipe.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Holds the options for the link and the identity of the instrument. The ones for archives and
// waveforms are added in main(), and both sets must be registered before the parser processes the
// arguments.
void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Simulated KVT-80 instrument."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("connect"), QStringLiteral("Dial the service's instrument port (default 127.0.0.1:1338)."),
         QStringLiteral("host:port")},
        {QStringLiteral("listen"), QStringLiteral("Wait for a poller on this TCP port."), QStringLiteral("port")},
        {QStringLiteral("serial"), QStringLiteral("Serve this serial device, e.g. one end of a pty pair."),
         QStringLiteral("device")},
        {QStringLiteral("baud"), QStringLiteral("Serial speed."), QStringLiteral("rate"), QStringLiteral("9600")},
        {QStringLiteral("address"), QStringLiteral("Network address of the instrument."), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("model"), QStringLiteral("Instrument model, 14 or 7."), QStringLiteral("n"),
         QStringLiteral("14")},
        {QStringLiteral("serial-number"), QStringLiteral("16 hex digits: Serial, Release, Number, Model."),
         QStringLiteral("hex")},
        {QStringLiteral("silent"), QStringLiteral("Read requests but never answer.")},
    });
}

// Returns false on the first bad value without printing; main() prints one message for all of
// them. The instrument may then be partly set, which does no harm because the program ends.
bool configure(const QCommandLineParser &parser, CSimInstrument &instrument)
{
    bool ok = false;
    instrument.setAddress(parser.value(QStringLiteral("address")).toUInt(&ok));
    if (!ok)
        return false;
    SSimSerialNumber serial;
    // The range is checked here, before --serial-number is read. That option writes into the same
    // structure afterwards, so the model it gives takes the place of this one.
    serial.model = quint16(parser.value(QStringLiteral("model")).toUShort(&ok));
    if (!ok || (serial.model != 14 && serial.model != 7))
        return false;
    if (parser.isSet(QStringLiteral("serial-number"))
        && !SSimSerialNumber::fromHex(parser.value(QStringLiteral("serial-number")), serial))
        return false;
    instrument.setSerialNumber(serial);
    instrument.setSilent(parser.isSet(QStringLiteral("silent")));
    return true;
}

// The command is padded to two digits, so 5 is printed as 0x05. The data and the answer frames are
// shown as hex bytes with spaces between them.
void logTraffic(CSimInstrument &instrument)
{
    QObject::connect(&instrument, &CSimInstrument::requestReceived, [](quint8 command, const QByteArray &data) {
        out() << "request 0x" << QString::number(command, 16).rightJustified(2, QLatin1Char('0')) << " "
              << data.toHex(' ') << Qt::endl;
    });
    QObject::connect(&instrument, &CSimInstrument::answerSent, [](quint8, const QByteArray &frame) {
        out() << "answer " << frame.toHex(' ') << Qt::endl;
    });
}

// Returns false after printing the reason, and main() then exits with 1. A speed that is not a
// number reaches open() as 0.
bool startSerial(const QCommandLineParser &parser, CSimInstrument &instrument)
{
    auto *link = new CSimSerialLink(&instrument, &instrument);
    if (!link->open(parser.value(QStringLiteral("serial")), parser.value(QStringLiteral("baud")).toInt())) {
        out() << "cannot open " << parser.value(QStringLiteral("serial")) << ": " << link->errorString() << Qt::endl;
        return false;
    }
    out() << "serving " << parser.value(QStringLiteral("serial")) << Qt::endl;
    return true;
}

bool startListen(const QCommandLineParser &parser, CSimInstrument &instrument)
{
    auto *link = new CSimTcpListenLink(&instrument, &instrument);
    if (!link->listen(QHostAddress::Any, quint16(parser.value(QStringLiteral("listen")).toUInt()))) {
        out() << "cannot listen: " << link->errorString() << Qt::endl;
        return false;
    }
    QObject::connect(link, &CSimTcpListenLink::peerConnected,
                     [](const QString &peer) { out() << "poller connected from " << peer << Qt::endl; });
    // Prints the port the link reports and not the text of the option.
    out() << "listening on port " << link->port() << Qt::endl;
    return true;
}

// Used when neither --serial nor --listen is given, so starting without arguments dials the
// default service address.
bool startDial(const QCommandLineParser &parser, CSimInstrument &instrument)
{
    const QString target = parser.isSet(QStringLiteral("connect")) ? parser.value(QStringLiteral("connect"))
                                                                   : QStringLiteral("127.0.0.1:1338");
    const int colon = target.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const quint16 port = quint16(target.mid(colon + 1).toUInt(&ok));
    // A missing colon gives -1 and an empty host gives 0, so one comparison refuses both.
    if (colon <= 0 || !ok || port == 0) {
        out() << "bad --connect value: " << target << Qt::endl;
        return false;
    }
    auto *link = new CSimTcpClientLink(&instrument, target.left(colon), port, &instrument);
    // The target is captured by copy because the lambda outlives this function. Both signals are
    // connected before start(), so the first connection is reported too.
    QObject::connect(link, &CSimTcpClientLink::connected, [target] { out() << "connected to " << target << Qt::endl; });
    QObject::connect(link, &CSimTcpClientLink::disconnected, [] { out() << "disconnected" << Qt::endl; });
    link->start();
    return true;
}

// The archive a field instrument holds when it is switched on here: from
// midnight the given days back up to now, then recorded live.
template <class Recorder>
void recordArchive(Recorder &recorder, const QCommandLineParser &parser, int defaultRhythmSeconds)
{
    // Fractions are allowed: 0.5 becomes a rhythm of 500 ms. The default depends on the recorder
    // and comes from the caller.
    const double rhythm = parser.isSet(QStringLiteral("record-every"))
                              ? parser.value(QStringLiteral("record-every")).toDouble()
                              : double(defaultRhythmSeconds);
    // The rhythm is set before the history is recorded and the live recording started, so neither
    // begins with another one.
    recorder.setRhythmMs(int(rhythm * 1000.0));
    const int days = parser.value(QStringLiteral("archive-days")).toInt();
    // With the default of 7, a start on the 10th records from midnight of the 3rd. With 0 the step
    // is skipped and only live records follow.
    if (days > 0)
        recorder.recordHistory(QDateTime(QDate::currentDate().addDays(-days), QTime(0, 0)));
    recorder.start();
}

// "1=sine:0.7:0.3:60" for every --waveform given.
bool readWaveforms(const QCommandLineParser &parser, QMap<int, SSimWaveform> &waves)
{
    for (const QString &text : parser.values(QStringLiteral("waveform"))) {
        const int equals = text.indexOf(QLatin1Char('='));
        bool ok = false;
        // For "1=sine:0.7:0.3:60" the sign is at index 1, so the channel is 1 and the rest is the
        // shape text.
        const int channel = text.left(equals).toInt(&ok);
        SSimWaveform wave;
        // Without an equals sign left(-1) returns the whole text, and a bare "5" would pass as a
        // channel number; the check of the position refuses it. The upper limit of the channel is
        // left to applyWaveforms(), since it depends on the model.
        if (equals <= 0 || !ok || channel < 0 || !SSimWaveform::fromText(text.mid(equals + 1), wave)) {
            out() << "bad --waveform value: " << text << Qt::endl;
            return false;
        }
        // A second --waveform for the same channel replaces the first.
        waves.insert(channel, wave);
    }
    return true;
}

// A template because it has to accept the channels of either model; it needs only size(), indexing
// and a waveform in each element.
template <class Channels>
bool applyWaveforms(const QMap<int, SSimWaveform> &waves, Channels &channels)
{
    for (auto it = waves.constBegin(); it != waves.constEnd(); ++it) {
        // Channels count from 0, so a number equal to the size is already too high. Waveforms set
        // before the bad one stay set, but main() ends the program on false.
        if (it.key() >= channels.size()) {
            out() << "--waveform names channel " << it.key() << ", the instrument has " << channels.size()
                  << Qt::endl;
            return false;
        }
        channels[it.key()].waveform = it.value();
    }
    return true;
}

} // namespace

// Checks the options, builds the one device to play with its archive, and opens a link last, so
// that a poller never meets a half-prepared instrument. Bad options end with 2, a link that cannot
// be opened with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("oxt-kvt80-sim"));
    QCommandLineParser parser;
    addOptions(parser);
    parser.addOptions({
        {QStringLiteral("archive-format"), QStringLiteral("Model 7 archive sectors: 1 plain with deltas, 2 LZ."),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("memory-unit"), QStringLiteral("Play a portable memory unit instead of an instrument.")},
        {QStringLiteral("model14"), QStringLiteral("Model 14 with its commands and its recorded archive.")},
        {QStringLiteral("archive-days"),
         QStringLiteral("With --model14 or --model 7: days of archive recorded before now (from midnight), "
                        "0 for none."),
         QStringLiteral("n"), QStringLiteral("7")},
        {QStringLiteral("record-every"),
         QStringLiteral("With --model14 or --model 7: seconds between archive records (1 for model 14, 2 for "
                        "model 7)."),
         QStringLiteral("s")},
        {QStringLiteral("waveform"),
         QStringLiteral("Channel value over time, in the channel's units; repeat for each channel "
                        "(model 14 and model 7). Shapes: constant, sine, triangle, square, sawtooth."),
         QStringLiteral("channel=shape:offset:amplitude:period-s")},
        {QStringLiteral("corrupt-record"),
         QStringLiteral("With --model14: damage the checksum of this archive record (0 is the oldest)."),
         QStringLiteral("n")},
    });
    parser.process(app);

    CSimInstrument instrument;
    if (!configure(parser, instrument)) {
        out() << "bad --address, --model or --serial-number" << Qt::endl;
        return 2;
    }
    const bool model14Mode = parser.isSet(QStringLiteral("model14"));
    // --model defaults to 14, so --model14 alone passes. The model is asked of the instrument and
    // not of the option, because --serial-number may have changed it.
    if (model14Mode && (instrument.serialNumber().modelNumber() != 14 || parser.isSet(QStringLiteral("memory-unit")))) {
        out() << "--model14 goes with neither --model 7 nor --memory-unit" << Qt::endl;
        return 2;
    }
    QMap<int, SSimWaveform> waves;
    if (!readWaveforms(parser, waves))
        return 2;
    logTraffic(instrument);
    // Model 7, the memory unit and the model 14 mode come with archive records.
    QScopedPointer<CSimModel7> model7;
    QScopedPointer<CSimMemoryUnit> memoryUnit;
    QScopedPointer<CSimModel14> model14;
    // Declared last and so destroyed first: the recorder uses a model, and the models use the
    // instrument. Keep this order of declarations.
    QScopedPointer<CSimRecorder> recorder;
    if (model14Mode) {
        model14.reset(new CSimModel14(&instrument, FieldModel14Sectors, FieldModel14SectorsPerCluster));
        applyFieldProfile(*model14);
        // Has to be set before the recording below, because the record to damage is picked only
        // after the archive has been written.
        model14->setKeepWrittenRecords(parser.isSet(QStringLiteral("corrupt-record")));
        // Comes after the field profile, so a waveform from the command line has the last word on
        // its channel, and before the recording, so that no record is made without it.
        if (!applyWaveforms(waves, model14->channels))
            return 2;
        // The typed pointer gives access to the schedule and suits the template; the scoped
        // pointer owns the object and deletes it.
        auto *recording = new CSimModel14Recorder(model14.data());
        recording->schedule = fieldSchedule14();
        recorder.reset(recording);
        recordArchive(*recording, parser, 1);
        // Runs after recordArchive(), when the history exists. A number with no record behind it
        // ends the program instead of leaving the archive undamaged without notice.
        if (parser.isSet(QStringLiteral("corrupt-record"))
            && !model14->corruptRecord(parser.value(QStringLiteral("corrupt-record")).toInt())) {
            out() << "no archive record " << parser.value(QStringLiteral("corrupt-record")) << Qt::endl;
            return 2;
        }
    } else if (parser.isSet(QStringLiteral("memory-unit"))) {
        // This branch comes before the one for model 7, so --memory-unit wins when both are given.
        memoryUnit.reset(new CSimMemoryUnit(&instrument));
        memoryUnit->fill(9, QDateTime::currentDateTime().addDays(-1));
    } else if (instrument.serialNumber().modelNumber() == 7) {
        model7.reset(new CSimModel7(&instrument));
        applyFieldProfile(*model7);
        if (!applyWaveforms(waves, model7->channels))
            return 2;
        // Only the exact value "2" selects the second format; anything else gives the first. The
        // shape is set before the recorder writes the first record.
        model7->setRingShape(parser.value(QStringLiteral("archive-format")) == QLatin1String("2") ? 2 : 1,
                             FieldModel7Sectors, FieldModel7SectorSize);
        auto *recording = new CSimModel7Recorder(model7.data());
        recording->schedule = fieldSchedule7();
        recorder.reset(recording);
        recordArchive(*recording, parser, 2);
    }
    // Checked after the branches, since only they show whether a model with channels was created.
    // A plain --model 14 without --model14 creates none, so waveforms are refused there as they
    // are for the memory unit.
    if (!waves.isEmpty() && !model14 && !model7) {
        out() << "--waveform goes with --model14 or --model 7" << Qt::endl;
        return 2;
    }
    out() << "instrument " << instrument.serialNumber().toHex() << " at address " << instrument.address()
          << Qt::endl;

    bool started = false;
    // One link at most is opened: --serial goes before --listen, and --connect counts only when
    // neither is given.
    if (parser.isSet(QStringLiteral("serial")))
        started = startSerial(parser, instrument);
    else if (parser.isSet(QStringLiteral("listen")))
        started = startListen(parser, instrument);
    else
        started = startDial(parser, instrument);
    return started ? app.exec() : 1;
}
