// The memory and the time a service's outsized notes cost the manager's
// pop-up, shown as the main window shows them: a note of one 1 MiB line and
// at once one of 8 000 short lines (two), a 1 MiB line of words (words), a
// note of 64 000 lines (lines), and 2 000 notes in a row (many). Each case
// runs in a process of its own, so that what one case allocated never hides
// in another's figures.
//
// bench_popupnotes [two | words | lines | many]
//
// The resident memory before the first note (after a short one, shown and
// hidden, has brought in the fonts) and after each (the pop-up shown and
// painted), the peak, the time each note took to be added and painted, the
// pop-up's size against the screen's available area, and the time and
// memory of the whole text opened from its link. Run it under Xvfb
// (QT_QPA_PLATFORM=xcb) to see what a desktop's window system makes of a
// large pop-up; offscreen unless asked otherwise.

#include "benchmemory.h"
#include "benchoffscreen.h"
#include "outsizednotes.h"
#include "widgets/popupnotification.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>

#include <cstdio>

using OXTGui::CPopUpNotification;

namespace {

QStringList notesOf(const QString &kind)
{
    if (kind == QLatin1String("two"))
        return {OXTTest::mebibyteLine(), OXTTest::linesOf(8000)};
    if (kind == QLatin1String("words"))
        return {OXTTest::mebibyteOfWords()};
    if (kind == QLatin1String("lines"))
        return {OXTTest::linesOf(64000)};
    return OXTTest::manyNotes(2000);
}

// Lets the window system take what the pop-up asked for.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

int runCase(const QString &kind)
{
    const QStringList notes = notesOf(kind);
    CPopUpNotification popup;
    // The fonts and the window system's first costs come with a first short
    // note, before anything is counted; it has faded out by the first note.
    popup.addNote(QStringLiteral("ready"));
    popup.repaint();
    settle();
    popup.hide();
    settle();
    const double before = OXTBench::residentMb();
    std::printf("%s: resident before the first note %.1f MB\n", qPrintable(kind), before);
    double longestMs = 0;
    double totalMs = 0;
    for (int i = 0; i < notes.size(); ++i) {
        QElapsedTimer clock;
        clock.start();
        popup.addNote(notes.at(i));
        popup.repaint();
        const double ms = clock.nsecsElapsed() / 1e6;
        longestMs = qMax(longestMs, ms);
        totalMs += ms;
        if (notes.size() <= 2) {
            settle();
            std::printf("  note %d (%d characters): %.1f ms, resident %.1f MB\n", i + 1, int(notes.at(i).size()), ms,
                        OXTBench::residentMb());
        }
    }
    settle();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    std::printf("  %d notes: %.1f ms in all, the longest %.1f ms; resident after %.1f MB, peak %.1f MB\n",
                int(notes.size()), totalMs, longestMs, OXTBench::residentMb(),
                qMax(OXTBench::peakResidentMb(), OXTBench::residentMb()));
    std::printf("  pop-up %d x %d at (%d, %d); the screen's available area %d x %d\n", popup.width(), popup.height(),
                popup.x(), popup.y(), available.width(), available.height());
    // The whole text, as the link under a cut note opens it.
    if (popup.wholeTextLink().isVisible()) {
        QElapsedTimer clock;
        clock.start();
        popup.slotShowWholeText();
        popup.wholeTextWindow()->repaint();
        const double ms = clock.nsecsElapsed() / 1e6;
        settle();
        std::printf("  the whole text opened: %.1f ms, resident %.1f MB\n", ms, OXTBench::residentMb());
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    OXTBench::drawOffscreenUnlessAsked();
    if (argc > 1) {
        QApplication app(argc, argv);
        return runCase(QString::fromLocal8Bit(argv[1]));
    }
    int failures = 0;
    for (const char *kind : {"two", "words", "lines", "many"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(kind)});
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::printf("%s: the case failed (exit %d)\n", kind, child.exitCode());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
