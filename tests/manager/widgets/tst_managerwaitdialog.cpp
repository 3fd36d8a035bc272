/*
 * Walks a wait dialog through its states and checks overlay, texts and timer at each. The state
 * runs from -1 (idle) to 0 (started, nothing shown yet), 1 (overlay up) and 2 (time-out text up),
 * then back to -1. One timer serves all the phases: each step gives it a new interval, and its
 * time-out leads to the next phase. The tests call the phase slots directly or emit the time-out
 * by hand, so a case can begin in the state it needs. The last two cases look at the overlay
 * widget by itself and at the Russian texts.
 */
#include "eventwait.h"
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QFileInfo>
#include <QtTest>

#include "hangbound.h"
#include "builtfolders.h"
#include "widgets/managerwaitdialog.h"
#include "widgets/waitwidget.h"

using OXTGui::CManagerWaitDialog;
using OXTGui::CWaitWidget;

namespace {

// Gives an empty string while there is no overlay, so a comparison then fails instead of crashing.
// The label is found by its object name, so the overlay has to keep a child called labelText.
QString overlayText(const CManagerWaitDialog &dialog)
{
    return dialog.waitWidget() ? dialog.waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"))->text()
                               : QString();
}

} // namespace

// The phases are driven through their slots; the real 500 ms delay is waited
// for once, the five minutes never.
class tst_ManagerWaitDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startsIdleWithDefaultTexts();
    void passesThroughItsStates();
    void answerBeforeOverlayShowsNothing();
    void answerEndsTheWaitInEveryState_data();
    void answerEndsTheWaitInEveryState();
    void lateSlotsChangeNothing();
    void overlayAppearsAfterHalfASecond();
    void overlayFollowsResize();
    void startingTwiceKeepsOneOverlay();
    void overlayForm();
    void russianTexts();

private:
    // Lives as long as the test object, so the folder stays valid for all the cases and is removed
    // after the last one.
    QTemporaryDir m_appData;
};

void tst_ManagerWaitDialog::initTestCase()
{
    // This runs before the first case, so whatever reads APPDATA while a dialog is built gets the
    // temporary folder and not the user's own.
    qputenv("APPDATA", m_appData.path().toUtf8());
}

void tst_ManagerWaitDialog::startsIdleWithDefaultTexts()
{
    CManagerWaitDialog dialog;
    QCOMPARE(dialog.waitState(), -1);
    QVERIFY(!dialog.waitWidget());
    QVERIFY(!dialog.waitTimer()->isActive());
    QCOMPARE(dialog.waitText(), QStringLiteral("Please, wait..."));
    QCOMPARE(dialog.waitTimeoutText(), QStringLiteral("Wait timeout is expired."));
}

// State and interval change together: 0 goes with 500 ms, 1 with 300000 ms, 2 with 5000 ms, and
// the timer is at rest only when idle.
void tst_ManagerWaitDialog::passesThroughItsStates()
{
    CManagerWaitDialog dialog;
    dialog.resize(300, 200);
    dialog.show();
    dialog.setWaitText(QStringLiteral("Reading the archive"));
    dialog.startWait();
    QCOMPARE(dialog.waitState(), 0);
    QVERIFY(!dialog.waitWidget());
    QVERIFY(dialog.waitTimer()->isActive());
    QCOMPARE(dialog.waitTimer()->interval(), 500);

    dialog.slotBeforeWaitTimeout();
    QCOMPARE(dialog.waitState(), 1);
    QVERIFY(dialog.waitWidget());
    QVERIFY(dialog.waitWidget()->isVisible());
    QCOMPARE(overlayText(dialog), QStringLiteral("Reading the archive"));
    // The geometry is relative to the dialog, so (0, 0) with the dialog's own size means that the
    // whole client area is covered.
    QCOMPARE(dialog.waitWidget()->geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(dialog.waitTimer()->interval(), 300000);
    QVERIFY(dialog.waitTimer()->isActive());

    dialog.slotWaitTimeout();
    QCOMPARE(dialog.waitState(), 2);
    // The overlay of the previous phase stays and only its text is exchanged.
    QCOMPARE(overlayText(dialog), QStringLiteral("Wait timeout is expired."));
    QCOMPARE(dialog.waitTimer()->interval(), 5000);
    QVERIFY(dialog.waitTimer()->isActive());

    // The same slot serves the end of the five-second notice and an answer that comes earlier, so
    // it has to clean up from whichever state it finds.
    dialog.slotAfterWaitTimeout();
    QCOMPARE(dialog.waitState(), -1);
    QVERIFY(!dialog.waitWidget());
    QVERIFY(!dialog.waitTimer()->isActive());
}

void tst_ManagerWaitDialog::answerBeforeOverlayShowsNothing()
{
    CManagerWaitDialog dialog;
    dialog.show();
    dialog.startWait();
    QCoreApplication::processEvents();
    dialog.slotAfterWaitTimeout();
    QCOMPARE(dialog.waitState(), -1);
    // The timer no longer reaches the first phase.
    QTest::qWait(600);
    // 600 ms is past the 500 ms delay: a timer still running would have brought the state to 1 by
    // now.
    QCOMPARE(dialog.waitState(), -1);
    QVERIFY(!dialog.waitWidget());
}

void tst_ManagerWaitDialog::answerEndsTheWaitInEveryState_data()
{
    // The number of phase slots called after the start, which is also the state expected then: 2
    // means both slots were called and the state is 2.
    QTest::addColumn<int>("phases");
    QTest::newRow("waiting") << 0;
    QTest::newRow("overlay") << 1;
    QTest::newRow("timed out") << 2;
}

void tst_ManagerWaitDialog::answerEndsTheWaitInEveryState()
{
    QFETCH(int, phases);
    CManagerWaitDialog dialog;
    dialog.show();
    dialog.startWait();
    if (phases >= 1)
        dialog.slotBeforeWaitTimeout();
    if (phases >= 2)
        dialog.slotWaitTimeout();
    QCOMPARE(dialog.waitState(), phases);
    QCOMPARE(dialog.isWaiting(), true);
    dialog.slotAfterWaitTimeout();
    QCOMPARE(dialog.waitState(), -1);
    QVERIFY(!dialog.waitWidget());
    // The accessor could be null while the widget still hangs on the dialog. Looking through the
    // children shows that the overlay has really gone by the time the slot returns, without a turn
    // of the event loop.
    QVERIFY(dialog.findChildren<CWaitWidget *>().isEmpty());
    QVERIFY(!dialog.waitTimer()->isActive());
}

// A phase slot acts only in the state just before its own. Called when idle, out of turn or twice,
// it leaves the state as it was, so a time-out delivered late can't bring back a wait that has
// ended.
void tst_ManagerWaitDialog::lateSlotsChangeNothing()
{
    CManagerWaitDialog dialog;
    dialog.show();
    dialog.slotWaitTimeout();
    dialog.slotBeforeWaitTimeout();
    QCOMPARE(dialog.waitState(), -1);
    QVERIFY(!dialog.waitWidget());

    dialog.startWait();
    dialog.slotWaitTimeout();
    QCOMPARE(dialog.waitState(), 0);
    dialog.slotBeforeWaitTimeout();
    // The second call finds state 1 instead of 0 and must not stack another overlay on the first.
    dialog.slotBeforeWaitTimeout();
    QCOMPARE(dialog.waitState(), 1);
    QCOMPARE(dialog.findChildren<CWaitWidget *>().size(), 1);
}

void tst_ManagerWaitDialog::overlayAppearsAfterHalfASecond()
{
    CManagerWaitDialog dialog;
    dialog.show();
    QElapsedTimer clock;
    clock.start();
    dialog.startWait();
    OXT_TRY_COMPARE_WITH_TIMEOUT(dialog.waitState(), 1, OXTTest::kHangMs);
    // Coarse Qt timers may fire up to 5% early, so 500 ms can come out as 475. The bound of 450
    // allows for that and still tells the delay from an overlay shown at once.
    QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(overlayText(dialog), QStringLiteral("Please, wait..."));
    // Only the next phase's slot is connected now.
    QMetaObject::invokeMethod(const_cast<QTimer *>(dialog.waitTimer()), "timeout", Qt::DirectConnection);
    // One time-out moves one phase on, from 1 to 2. Had the closing slot been connected as well,
    // the state would already be -1.
    QCOMPARE(dialog.waitState(), 2);
    QMetaObject::invokeMethod(const_cast<QTimer *>(dialog.waitTimer()), "timeout", Qt::DirectConnection);
    QCOMPARE(dialog.waitState(), -1);
}

void tst_ManagerWaitDialog::overlayFollowsResize()
{
    CManagerWaitDialog dialog;
    dialog.resize(300, 200);
    dialog.show();
    dialog.startWait();
    dialog.slotBeforeWaitTimeout();
    dialog.resize(420, 330);
    // Gives layout work posted by the resize a chance to run before the sizes are read.
    QCoreApplication::processEvents();
    QCOMPARE(dialog.waitWidget()->geometry(), QRect(0, 0, 420, 330));
    // The panel under the text covers the overlay too.
    QList<QWidget *> panels = dialog.waitWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // One direct child is enough, but it must both paint its background and have the full new
    // size; otherwise the dialog's controls would show through around the text.
    bool covered = false;
    for (QWidget *panel : panels)
        covered = covered || (panel->autoFillBackground() && panel->geometry() == QRect(0, 0, 420, 330));
    QVERIFY(covered);
}

void tst_ManagerWaitDialog::startingTwiceKeepsOneOverlay()
{
    CManagerWaitDialog dialog;
    dialog.show();
    dialog.startWait();
    dialog.slotBeforeWaitTimeout();
    QVERIFY(dialog.waitWidget());
    // Starting during a wait begins again from state 0: the overlay goes and the short delay runs
    // anew, so the user sees it only if the new wait is long too.
    dialog.startWait();
    QCOMPARE(dialog.waitState(), 0);
    QVERIFY(!dialog.waitWidget());
    QCOMPARE(dialog.waitTimer()->interval(), 500);
    // This start comes in state 0, with no overlay to remove, and must do no harm either.
    dialog.startWait();
    dialog.slotBeforeWaitTimeout();
    QCOMPARE(dialog.findChildren<CWaitWidget *>().size(), 1);
}

void tst_ManagerWaitDialog::overlayForm()
{
    CWaitWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("WidgetWait"));
    QCOMPARE(widget.size(), QSize(400, 300));
    auto *label = widget.findChild<QLabel *>(QStringLiteral("labelText"));
    QVERIFY(label);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().pointSize(), 8);
    // A text that looks like markup stays text.
    widget.setText(QStringLiteral("<b>x</b>"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The tags come back as they were given; rich text would have shown a bold x instead.
    QCOMPARE(widget.text(), QStringLiteral("<b>x</b>"));
}

// The manager's Russian translation, as the build leaves it beside the programs.
void tst_ManagerWaitDialog::russianTexts()
{
    // Installed before the dialog is built, so that texts fetched in its constructor are
    // translated as well.
    QTranslator translator;
    const QString folder = OXTTest::builtTranslationsFolder();
    if (!QFileInfo::exists(folder + QStringLiteral("/oxtmanager_ru.qm")))
        QSKIP(qPrintable(QStringLiteral("%1/oxtmanager_ru.qm is not there: build the translations, or set "
                                        "OXT_BINARY_DIR to the build folder").arg(folder)));
    QVERIFY2(translator.load(QStringLiteral("oxtmanager_ru"), folder), qPrintable(folder));
    QCoreApplication::installTranslator(&translator);
    CManagerWaitDialog dialog;
    QCOMPARE(dialog.waitText(), QStringLiteral("Пожалуйста, подождите..."));
    QCOMPARE(dialog.waitTimeoutText(), QStringLiteral("Время ожидания истекло."));
    // The second argument is a disambiguation, not the context, which is QObject here; both have
    // to match the translation file. The number is put in after the lookup, so the source text
    // keeps its %1.
    QCOMPARE(QObject::tr("Update every %1 sec.", "ClickingSlider").arg(6),
             QStringLiteral("Обновление каждые 6 сек."));
    QCoreApplication::removeTranslator(&translator);
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
QTEST_MAIN(tst_ManagerWaitDialog)
#include "tst_managerwaitdialog.moc"
