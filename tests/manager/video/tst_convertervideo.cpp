/*
 * Feeds CConverterVideo lists that mix .dav recordings with other files, then checks its signals,
 * the list it hands back and the files on disk. initTestCase() encodes one short recording, and
 * the conversion tests copy it under .dav names into temporary directories of their own. Those
 * tests wait for signalConversionFinished and then for wait() before looking at the disk, while
 * lists with nothing to convert are checked right after addFiles(). The ffmpeg and ffprobe
 * programs must be found on the PATH.
 */
#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "video/convertervideo.h"

using OXTClient::CConverterVideo;

namespace {

// A recorder file stand-in: two seconds of H.264 in MPEG-TS, named as given.
bool makeRecording(const QString &path)
{
    // The output format is given explicitly, so it does not depend on the extension of the path.
    // execute() blocks and returns a negative code when ffmpeg cannot be started, which also ends
    // up as false.
    const int code = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=10:duration=2"),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-f"), QStringLiteral("mpegts"), path});
    return code == 0 && QFileInfo(path).size() > 0;
}

// What ffprobe reads of a file: "<format> <codec>".
QString probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=format_name:stream=codec_name"), QStringLiteral("-of"),
                   QStringLiteral("default=nw=1:nk=1"), path});
    if (!ffprobe.waitForFinished(OXTTest::kHangMs) || ffprobe.exitCode() != 0)
        return QString();
    // ffprobe prints bare values, one per line, the stream's codec before the container's format.
    // The lines "h264" and "mov,mp4,..." therefore become "mov,mp4,... h264"; fewer than two lines
    // give an empty string, which matches no expectation.
    const QStringList lines = QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return lines.size() >= 2 ? lines.last() + QLatin1Char(' ') + lines.first() : QString();
}

// A failing QVERIFY returns from this helper only: the failure is recorded, but the calling test
// goes on.
void touch(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList texts(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &call : spy) {
        // The tests expect a null id with every notification. Any other id adds an extra entry, so
        // the comparison with the expected texts fails.
        if (!call.at(0).toUuid().isNull())
            list << QStringLiteral("a connection GUID");
        list << call.at(1).toString();
    }
    return list;
}

} // namespace

// The converter of an upload, running the real ffmpeg program on recorder
// file stand-ins.
class tst_ConverterVideo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsTheRecordings();
    void listWithoutRecordingsFinishesAtOnce();
    void upperCaseExtensionPassesThrough();
    void outputPath_data();
    void outputPath();
    void failedConversionIsReportedAndLeftOut_data();
    void failedConversionIsReportedAndLeftOut();

private:
    // Lives as long as the test object, so the recording made in initTestCase() stays available to
    // every test.
    QTemporaryDir m_dir;
    QString m_recording;
};

void tst_ConverterVideo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_recording = m_dir.filePath(QStringLiteral("recording.ts"));
    QVERIFY(makeRecording(m_recording));
}

void tst_ConverterVideo::convertsTheRecordings()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mp4"), b = dir.filePath("b.dav"), c = dir.filePath("c.avi"),
                  d = dir.filePath("d.dav");
    touch(a);
    touch(c);
    QVERIFY(QFile::copy(m_recording, b));
    QVERIFY(QFile::copy(m_recording, d));
    // This file sits where the output of b.dav goes. The probe of b.mp4 below passes only if the
    // conversion has replaced this text.
    touch(dir.filePath("b.mp4"), "an older conversion");

    CConverterVideo converter;
    QVERIFY(!converter.converterProgram().isEmpty());
    QSignalSpy notes(&converter, &CConverterVideo::signalConverterNotification);
    QSignalSpy finished(&converter, &CConverterVideo::signalConversionFinished);
    converter.addFiles({a, b, c, d});
    // The run may already be over when this line is reached, so either state is accepted.
    QVERIFY(converter.isRunning() || converter.isFinished());
    OXT_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, OXTTest::kHangMs);
    // The signal alone does not show that the run has ended; wait() does, before the directory is
    // counted and the converter destroyed.
    QVERIFY(converter.wait(OXTTest::kHangMs));
    // The total is 2, not 4: files passed through unconverted are not counted.
    QCOMPARE(texts(notes), QStringList({"Conversion started", "Was converted 1 of 2 file(s)",
                                        "Was converted 2 of 2 file(s)"}));
    // Each converted file takes the place of its recording, so the order of the input is kept.
    QCOMPARE(finished.first().at(0).toStringList(),
             QStringList({a, dir.filePath("b.mp4"), c, dir.filePath("d.mp4")}));
    QCOMPARE(probe(dir.filePath("b.mp4")), QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2 h264"));
    QCOMPARE(probe(dir.filePath("d.mp4")), QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2 h264"));
    QVERIFY(QFile::exists(b));
    // Four inputs plus b.mp4 and d.mp4 make six. Hidden files are included so that a leftover
    // temporary file would raise the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

void tst_ConverterVideo::listWithoutRecordingsFinishesAtOnce()
{
    CConverterVideo converter;
    QSignalSpy notes(&converter, &CConverterVideo::signalConverterNotification);
    QSignalSpy finished(&converter, &CConverterVideo::signalConversionFinished);
    // These paths need not exist, as the expected result is the same list handed back.
    const QStringList files{QStringLiteral("/v/a.mp4"), QStringLiteral("/v/c.avi")};
    converter.addFiles(files);
    // No event loop runs in between, so the signal must come from within addFiles() itself.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toStringList(), files);
    QVERIFY(!converter.isRunning());
    // Not finished here means that no run was ever started, as opposed to one that has ended.
    QVERIFY(!converter.isFinished());
    QCOMPARE(notes.count(), 0);
}

void tst_ConverterVideo::upperCaseExtensionPassesThrough()
{
    CConverterVideo converter;
    QSignalSpy finished(&converter, &CConverterVideo::signalConversionFinished);
    // The match on the extension is case-sensitive: .DAV is not taken for a recording and comes
    // back under its own name.
    converter.addFiles({QStringLiteral("/v/cam.DAV")});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toStringList(), QStringList({"/v/cam.DAV"}));
}

void tst_ConverterVideo::outputPath_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("plain") << "/v/b.dav" << "/v/b.mp4";
    // Only the last extension is replaced; ".part" stays in the name.
    QTest::newRow("dotted name") << "C:/v/cam1.part.dav" << "C:/v/cam1.part.mp4";
}

void tst_ConverterVideo::outputPath()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(CConverterVideo::outputPath(input, QStringLiteral("mp4")), output);
}

void tst_ConverterVideo::failedConversionIsReportedAndLeftOut_data()
{
    QTest::addColumn<bool>("programMissing");
    QTest::newRow("program missing") << true;
    QTest::newRow("damaged recording") << false;
}

// In both rows b.dav fails and d.dav is a good recording. With the program missing d.dav fails
// too; with b.dav damaged, d.dav must still be converted, which shows that one failure does not
// stop the rest.
void tst_ConverterVideo::failedConversionIsReportedAndLeftOut()
{
    QFETCH(bool, programMissing);
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mp4"), b = dir.filePath("b.dav"), d = dir.filePath("d.dav");
    touch(a);
    if (programMissing)
        QVERIFY(QFile::copy(m_recording, b));
    else
        touch(b, QByteArray(4096, 'z'));
    QVERIFY(QFile::copy(m_recording, d));
    // An earlier output that the failed conversion of b.dav must leave untouched, checked by its
    // content at the end.
    touch(dir.filePath("b.mp4"), "kept");

    CConverterVideo converter;
    // Set before addFiles(), which starts the run.
    if (programMissing)
        converter.setConverterProgram(dir.filePath("no-such-ffmpeg"));
    QSignalSpy notes(&converter, &CConverterVideo::signalConverterNotification);
    QSignalSpy finished(&converter, &CConverterVideo::signalConversionFinished);
    converter.addFiles({a, b, d});
    OXT_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, OXTTest::kHangMs);
    QVERIFY(converter.wait(OXTTest::kHangMs));
    if (programMissing) {
        QCOMPARE(texts(notes), QStringList({"Conversion started", "File b.dav was not converted",
                                            "File d.dav was not converted"}));
        QCOMPARE(finished.first().at(0).toStringList(), QStringList({a}));
    } else {
        // The failed file still counts in the total but not among the converted, hence 1 of 2. It
        // is missing from the finished list, where neither b.dav nor the older b.mp4 appears.
        QCOMPARE(texts(notes), QStringList({"Conversion started", "File b.dav was not converted",
                                            "Was converted 1 of 2 file(s)"}));
        QCOMPARE(finished.first().at(0).toStringList(), QStringList({a, dir.filePath("d.mp4")}));
    }
    QFile kept(dir.filePath("b.mp4"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    // The pattern matches names such as ".b.converting.mp4". Without QDir::Hidden, entryList()
    // would skip dot files on Unix and the check would pass whatever was left behind.
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral(".*converting*")}, QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ConverterVideo)
#include "tst_convertervideo.moc"
