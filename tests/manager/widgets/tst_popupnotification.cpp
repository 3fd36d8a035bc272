/*
 * Checks a pop-up that collects notes at the corner of the primary screen, fades in, and fades out
 * on a click or after an hour. A single animation serves both fades, so the tests read its end
 * value to tell them apart: 1 for in, 0 for out. Notes added while the pop-up is visible join
 * those shown, and the first one after it has hidden starts a new list. Long notes are shortened
 * for display but kept whole, and a link opens them in a separate window. The last case only takes
 * pictures, and only on request.
 */
#include "eventwait.h"
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "builtfolders.h"
#include "hangbound.h"
#include "modalsteps.h"
#include "outsizednotes.h"
#include "widgets/popupnotification.h"

using OXTGui::CPopUpNotification;

// The cases share no pop-up: each builds its own, so a fade or a note list can't leak from one
// into the next.
class tst_PopUpNotification : public QObject
{
    Q_OBJECT

private slots:
    void looksAsItShould();
    void cornerPlacement_data();
    void cornerPlacement();
    void showsAtTheDesktopCorner();
    void fadesInAndStays();
    void clickDuringFadeInFadesOut();
    void hourTimerFadesOut();
    void showingAgainRestartsTheFadeIn();
    void serviceTextIsPlainText();
    void notesThatComeTogetherAreAllShown();
    void outsizedNotesStayWithinTheScreen_data();
    void outsizedNotesStayWithinTheScreen();
    void theWholeTextIsAClickAway();
    void aPressBesideTheLinkFadesOut();
    void noteEndingInALineBreakIsWhole_data();
    void noteEndingInALineBreakIsWhole();
    void look();
};

namespace {

using OXTTest::linesOf;

// Only direct children are searched, because the link to the whole text is a QLabel as well.
QLabel *noteLabel(const CPopUpNotification &popup)
{
    return popup.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void tst_PopUpNotification::looksAsItShould()
{
    CPopUpNotification popup;
    const Qt::WindowFlags flags = popup.windowFlags();
    QVERIFY(flags & Qt::Tool);
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(popup.testAttribute(Qt::WA_TranslucentBackground));
    // The pop-up comes up unasked, so it must not take the keyboard focus from the window the user
    // is typing in.
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    auto *label = popup.findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QVERIFY(label->styleSheet().contains(QStringLiteral("font-size: 14px")));
    QVERIFY(label->styleSheet().contains(QStringLiteral("color : black")));
    // Without a parent the timer is not covered by Qt's deletion of children, so its lifetime has
    // to be managed apart from the object tree.
    QVERIFY(!popup.hideTimer()->parent());
}

void tst_PopUpNotification::cornerPlacement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    // The right side is 1920 and 1920 - 300 - 36 = 1584; the bottom is 1040 and 1040 - 60 - 36 =
    // 944. The pop-up thus stands 36 pixels off both edges.
    QTest::newRow("full HD with a task bar") << QRect(0, 0, 1920, 1040) << QSize(300, 60) << QPoint(1584, 944);
    // The screen's own origin counts: 1920 + 1280 - 200 - 36 = 2964 and 100 + 900 - 50 - 36 = 914.
    QTest::newRow("second screen") << QRect(1920, 100, 1280, 900) << QSize(200, 50) << QPoint(2964, 914);
}

void tst_PopUpNotification::cornerPlacement()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    QCOMPARE(CPopUpNotification::cornerPosition(available, size), expected);
}

void tst_PopUpNotification::showsAtTheDesktopCorner()
{
    CPopUpNotification popup;
    popup.setPopupText(QStringLiteral("Archive of 123400560007000e processed"));
    // Taken before showing: setting the text already fixes the size, and the corner is worked out
    // from it. A pop-up that grew while being shown would run past its corner.
    const QSize size = popup.size();
    QVERIFY(size.width() > 0 && size.height() > 0);
    popup.showPopup();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(popup.pos(), CPopUpNotification::cornerPosition(available, size));
    QCOMPARE(popup.size(), size);
}

void tst_PopUpNotification::fadesInAndStays()
{
    CPopUpNotification popup;
    popup.setPopupText(QStringLiteral("text"));
    popup.showPopup();
    QVERIFY(popup.isVisible());
    QCOMPARE(popup.animation().duration(), 150);
    QCOMPARE(popup.animation().startValue().toFloat(), 0.0f);
    QCOMPARE(popup.animation().endValue().toFloat(), 1.0f);
    QVERIFY(popup.hideTimer()->isActive());
    // 3600000 ms is one hour, and it counts from the showing, not from the end of the fade-in.
    QCOMPARE(popup.hideTimer()->interval(), 3600000);
    OXT_TRY_COMPARE_WITH_TIMEOUT(popup.animation().state(), QAbstractAnimation::Stopped, OXTTest::kHangMs);
    // A stopped animation alone doesn't prove much; full opacity and a visible window show that it
    // ended as a fade-in.
    QCOMPARE(popup.popupOpacity(), 1.0f);
    QVERIFY(popup.isVisible());
}

void tst_PopUpNotification::clickDuringFadeInFadesOut()
{
    CPopUpNotification popup;
    popup.setPopupText(QStringLiteral("text"));
    popup.showPopup();
    // Makes sure that the click below really falls into the fade-in and not after it.
    QCOMPARE(popup.animation().state(), QAbstractAnimation::Running);
    QTest::mouseClick(&popup, Qt::LeftButton);
    QCOMPARE(popup.animation().duration(), 1000);
    QCOMPARE(popup.animation().endValue().toFloat(), 0.0f);
    // The timer stops as soon as the fade-out starts, so it can't set off a second one.
    QVERIFY(!popup.hideTimer()->isActive());
    // The window is hidden only when the second of fading is over, not on the click.
    QVERIFY(popup.isVisible());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), OXTTest::kHangMs);
    QCOMPARE(popup.popupOpacity(), 0.0f);
}

// The time-out takes the same way out as a click: timer stopped, animation running, window hidden
// at the end.
void tst_PopUpNotification::hourTimerFadesOut()
{
    CPopUpNotification popup;
    popup.setPopupText(QStringLiteral("text"));
    popup.showPopup();
    // The hour is not waited for: its time-out is what the timer runs.
    QMetaObject::invokeMethod(const_cast<QTimer *>(popup.hideTimer()), "timeout", Qt::DirectConnection);
    QVERIFY(!popup.hideTimer()->isActive());
    QCOMPARE(popup.animation().state(), QAbstractAnimation::Running);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), OXTTest::kHangMs);
}

void tst_PopUpNotification::showingAgainRestartsTheFadeIn()
{
    CPopUpNotification popup;
    popup.setPopupText(QStringLiteral("first"));
    popup.showPopup();
    // Starts a fade-out whose end would hide the window. Showing again has to drop that ending as
    // well, or the second text would vanish with it.
    popup.slotHideAnimation();
    popup.setPopupText(QStringLiteral("second"));
    popup.showPopup();
    QCOMPARE(popup.animation().endValue().toFloat(), 1.0f);
    QVERIFY(popup.hideTimer()->isActive());
    // The fade-out that was running is gone: the fade-in ends and the pop-up stays.
    OXT_TRY_COMPARE_WITH_TIMEOUT(popup.animation().state(), QAbstractAnimation::Stopped, OXTTest::kHangMs);
    QCOMPARE(popup.animation().endValue().toFloat(), 1.0f);
    QVERIFY(popup.isVisible());
    QCOMPARE(popup.popupOpacity(), 1.0f);
    QCOMPARE(popup.popupText(), QStringLiteral("second"));
}

void tst_PopUpNotification::serviceTextIsPlainText()
{
    CPopUpNotification popup;
    // Under Qt's automatic text format this string would count as rich text: the tags would
    // disappear, a picture would be looked for and a link would appear.
    const QString text = QStringLiteral("<img src=x><a href='http://x'>click</a>\nsecond line");
    popup.setPopupText(text);
    auto *label = popup.findChild<QLabel *>();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
}

// Two notes a millisecond apart: the second joins the first; one that comes
// once the pop-up has faded out starts afresh; only the last few stay.
void tst_PopUpNotification::notesThatComeTogetherAreAllShown()
{
    CPopUpNotification popup;
    popup.addNote(QStringLiteral("first"));
    popup.addNote(QStringLiteral("second"));
    QCOMPARE(popup.notes(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // One blank line parts the notes, so a note of several lines can still be told from the next.
    QCOMPARE(popup.popupText(), QStringLiteral("first\n\nsecond"));
    QVERIFY(popup.isVisible());
    for (int i = 3; i <= 7; ++i)
        popup.addNote(QString::number(i));
    // Seven notes have been added by now and five are kept, so "first" and "second" have dropped
    // out.
    QCOMPARE(popup.notes(), (QStringList{"3", "4", "5", "6", "7"}));
    popup.slotHideAnimation();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), OXTTest::kHangMs);
    // The pop-up has to be hidden before this call. Until then a note would join the list and push
    // out "3" instead of starting afresh.
    popup.addNote(QStringLiteral("later"));
    QCOMPARE(popup.notes(), QStringList{QStringLiteral("later")});
    QCOMPARE(popup.popupText(), QStringLiteral("later"));
}

void tst_PopUpNotification::outsizedNotesStayWithinTheScreen_data()
{
    QTest::addColumn<QStringList>("notes");
    // Tells whether the shown text must end in an ellipsis and offer the link. Older notes that
    // drop out of the list don't count as a cut, so the row with 2 000 notes expects none.
    QTest::addColumn<bool>("cut");
    QTest::newRow("a 1 MiB line, then 8 000 lines") << QStringList{OXTTest::mebibyteLine(), linesOf(8000)} << true;
    QTest::newRow("a 1 MiB line of words") << QStringList{OXTTest::mebibyteOfWords()} << true;
    QTest::newRow("64 000 lines") << QStringList{linesOf(64000)} << true;
    QTest::newRow("2 000 notes") << OXTTest::manyNotes(2000) << false;
}

// Whatever a service sends, the pop-up stays within the screen's available
// area, beside its corner margins, and shows each of the last five notes in
// at most four lines no wider than its text's width: at most 5 x 4 lines
// and the 4 blank ones between the notes.
void tst_PopUpNotification::outsizedNotesStayWithinTheScreen()
{
    QFETCH(QStringList, notes);
    QFETCH(bool, cut);
    CPopUpNotification popup;
    for (const QString &note : qAsConst(notes))
        popup.addNote(note);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The margin is taken off all four sides, so a pop-up that is too tall or too wide is caught
    // even though it is placed from the bottom right.
    const QRect room = available.adjusted(CPopUpNotification::cornerMargin, CPopUpNotification::cornerMargin,
                                          -CPopUpNotification::cornerMargin, -CPopUpNotification::cornerMargin);
    QVERIFY2(room.contains(popup.geometry()), qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                                                             .arg(popup.width())
                                                             .arg(popup.height())
                                                             .arg(popup.x())
                                                             .arg(popup.y())));
    const QStringList lines = popup.popupText().split(QLatin1Char('\n'));
    QVERIFY2(lines.size() <= 5 * 4 + 4, qPrintable(QString::number(lines.size())));
    // The font comes from the label itself, since its style sheet sets a size that differs from
    // the application's font.
    const QFontMetrics metrics(noteLabel(popup)->font());
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= 480, qPrintable(line));
    // Each note kept shows its first words; a cut one ends in an ellipsis.
    const QStringList kept = notes.mid(qMax(0, notes.size() - 5));
    QCOMPARE(popup.notes(), kept);
    for (const QString &note : kept)
        QVERIFY(popup.popupText().contains(note.left(4)));
    QCOMPARE(popup.popupText().endsWith(QChar(0x2026)), cut);
    QCOMPARE(popup.wholeTextLink().isVisible(), cut);
    // The whole text is made from the kept notes as they came in, without the shortening seen in
    // the shown text.
    QCOMPARE(popup.wholeText(), kept.join(QStringLiteral("\n\n")));
}

// The link under a cut note opens the whole text; a click on the note itself
// still fades the pop-up out.
void tst_PopUpNotification::theWholeTextIsAClickAway()
{
    CPopUpNotification popup;
    const QString note = linesOf(64000);
    popup.addNote(note);
    const QLabel &link = popup.wholeTextLink();
    QVERIFY(link.isVisible());
    QCOMPARE(link.text().contains(QStringLiteral("Show the whole text")), true);
    // The label may be wider than its words, so their width is measured to find where they stand.
    const int linkWidth = QFontMetrics(link.font()).horizontalAdvance(QStringLiteral("Show the whole text"));
    const QRect linkArea = link.contentsRect();
    // Aims at the middle of the words at the right end: if they were 100 wide and the row ended at
    // 460, the click would go to 410. A click in the middle of the label could miss them.
    QTest::mouseClick(const_cast<QLabel *>(&link), Qt::LeftButton, Qt::NoModifier,
                      QPoint(linkArea.right() - linkWidth / 2, linkArea.center().y()));
    QDialog *window = popup.wholeTextWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Notes"));
    auto *text = window->findChild<QPlainTextEdit *>();
    QVERIFY(text && text->isReadOnly());
    QCOMPARE(text->toPlainText(), note);
    // The click on the link must stay with the link. If the pop-up handled it too, the end value
    // would be 0 and the timer would have stopped.
    QCOMPARE(popup.animation().endValue().toFloat(), 1.0f);
    QVERIFY(popup.hideTimer()->isActive());
    QTest::mouseClick(noteLabel(popup), Qt::LeftButton);
    QCOMPARE(popup.animation().endValue().toFloat(), 0.0f);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), OXTTest::kHangMs);
    // The window with the whole text stays open after the pop-up has gone, so the user can read
    // on.
    QVERIFY(window->isVisible());
}

// Only the link's own words open the whole text: a press on the row they
// stand in, beside them, fades the pop-up out as a press on the note does.
void tst_PopUpNotification::aPressBesideTheLinkFadesOut()
{
    CPopUpNotification popup;
    popup.addNote(linesOf(64000));
    const QLabel &link = popup.wholeTextLink();
    QVERIFY(link.isVisible());
    // The words stand at the right; the pop-up is far wider than they are.
    const QPoint beside(popup.rect().left() + 20, link.geometry().center().y());
    QTest::mouseClick(&popup, Qt::LeftButton, Qt::NoModifier, beside);
    // There is no window until the link is used, so a null pointer shows that the press didn't
    // reach it.
    QVERIFY(!popup.wholeTextWindow());
    QCOMPARE(popup.animation().endValue().toFloat(), 0.0f);
    OXT_TRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), OXTTest::kHangMs);
}

void tst_PopUpNotification::noteEndingInALineBreakIsWhole_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one line and a line break") << QStringLiteral("Archive of 123400560007000e processed\n")
                                               << QStringLiteral("Archive of 123400560007000e processed");
    // Splitting at line breaks gives five parts, the last one empty. Counted as a fifth line it
    // would exceed the limit of four and cut a note from which nothing is missing.
    QTest::newRow("four lines and a line break") << QStringLiteral("one\ntwo\nthree\nfour\n")
                                                 << QStringLiteral("one\ntwo\nthree\nfour");
    // Blanks and tabs between the final line breaks count as empty too, so the whole tail is
    // dropped.
    QTest::newRow("four lines, line breaks and blanks")
        << QStringLiteral("one\ntwo\nthree\nfour\n\n \n\t") << QStringLiteral("one\ntwo\nthree\nfour");
    QTest::newRow("two lines and line breaks") << QStringLiteral("one\ntwo\n\n\n") << QStringLiteral("one\ntwo");
}

// Nothing of such a note is left out: it shows whole, with no ellipsis and
// no link to the whole text, and takes no blank lines of its own.
void tst_PopUpNotification::noteEndingInALineBreakIsWhole()
{
    QFETCH(QString, note);
    QFETCH(QString, shown);
    CPopUpNotification popup;
    popup.addNote(note);
    QCOMPARE(popup.popupText(), shown);
    QVERIFY(!popup.wholeTextLink().isVisible());
    // Only the display is trimmed; the stored note keeps its final line breaks.
    QCOMPARE(popup.wholeText(), note);
}

// OXT_SCREENSHOT_DIR=<folder> xvfb-run -a tst_popupnotification look saves
// the pop-up after the two outsized notes and a short one, and the window
// its link opens (OXT_LOOK_RUSSIAN=1: in Russian).
void tst_PopUpNotification::look()
{
    // An ordinary test run has no use for pictures, so the case is skipped unless a folder is
    // given.
    if (qEnvironmentVariableIsEmpty("OXT_SCREENSHOT_DIR"))
        QSKIP("OXT_SCREENSHOT_DIR is not set");
    QTranslator manager;
    // Only the presence of the variable counts, so a value of 0 also selects Russian.
    const bool russian = qEnvironmentVariableIsSet("OXT_LOOK_RUSSIAN");
    if (russian) {
        QVERIFY(manager.load(QStringLiteral("oxtmanager_ru"), OXTTest::builtTranslationsFolder()));
        QCoreApplication::installTranslator(&manager);
    }
    CPopUpNotification popup;
    // The prefix puts a short readable start before the endless text, so the picture shows where
    // such a note is cut.
    popup.addNote(QStringLiteral("Connection 'Field 1': ") + OXTTest::mebibyteOfWords());
    popup.addNote(QStringLiteral("Connection 'Field 1': ") + linesOf(8000));
    popup.addNote(QStringLiteral("Connection 'Field 2': The data from 6543002100090007\n was completely processed"));
    QVERIFY(QTest::qWaitForWindowExposed(&popup, OXTTest::kHangMs));
    // A picture taken during the fade-in would come out half transparent.
    OXT_TRY_COMPARE_WITH_TIMEOUT(popup.animation().state(), QAbstractAnimation::Stopped, OXTTest::kHangMs);
    const QString suffix = russian ? QStringLiteral("-ru") : QString();
    OXTTest::keepPicture(&popup, QStringLiteral("popup-notes") + suffix);
    // Calls the slot directly, since this case is about the look of the window and not about
    // hitting the link.
    popup.slotShowWholeText();
    QVERIFY(QTest::qWaitForWindowExposed(popup.wholeTextWindow(), OXTTest::kHangMs));
    QTest::qWait(300);
    OXTTest::keepPicture(popup.wholeTextWindow(), QStringLiteral("popup-whole-text") + suffix);
    // Does nothing in the run without Russian, where the translator was never installed.
    QCoreApplication::removeTranslator(&manager);
}

QTEST_MAIN(tst_PopUpNotification)
#include "tst_popupnotification.moc"
