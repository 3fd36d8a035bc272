#include "eventwait.h"
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "hangbound.h"
#include "widgets/popupnotification.h"

using OXTGui::CPopUpNotification;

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
};

void tst_PopUpNotification::looksAsItShould()
{
    CPopUpNotification popup;
    const Qt::WindowFlags flags = popup.windowFlags();
    QVERIFY(flags & Qt::Tool);
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(popup.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    auto *label = popup.findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QVERIFY(label->styleSheet().contains(QStringLiteral("font-size: 14px")));
    QVERIFY(label->styleSheet().contains(QStringLiteral("color : black")));
    QVERIFY(!popup.hideTimer()->parent());
}

void tst_PopUpNotification::cornerPlacement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("full HD with a task bar") << QRect(0, 0, 1920, 1040) << QSize(300, 60) << QPoint(1584, 944);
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
    QCOMPARE(popup.hideTimer()->interval(), 3600000);
    OXT_TRY_COMPARE_WITH_TIMEOUT(popup.animation().state(), QAbstractAnimation::Stopped, OXTTest::kHangMs);
    QCOMPARE(popup.popupOpacity(), 1.0f);
    QVERIFY(popup.isVisible());
}

void tst_PopUpNotification::clickDuringFadeInFadesOut()
{
    CPopUpNotification popup;
    popup.setPopupText(QStringLiteral("text"));
    popup.showPopup();
    QCOMPARE(popup.animation().state(), QAbstractAnimation::Running);
    QTest::mouseClick(&popup, Qt::LeftButton);
    QCOMPARE(popup.animation().duration(), 1000);
    QCOMPARE(popup.animation().endValue().toFloat(), 0.0f);
    QVERIFY(!popup.hideTimer()->isActive());
    QVERIFY(popup.isVisible());
    OXT_TRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), OXTTest::kHangMs);
    QCOMPARE(popup.popupOpacity(), 0.0f);
}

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
    QCOMPARE(popup.popupText(), QStringLiteral("first\n\nsecond"));
    QVERIFY(popup.isVisible());
    for (int i = 3; i <= 7; ++i)
        popup.addNote(QString::number(i));
    QCOMPARE(popup.notes(), (QStringList{"3", "4", "5", "6", "7"}));
    popup.slotHideAnimation();
    OXT_TRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), OXTTest::kHangMs);
    popup.addNote(QStringLiteral("later"));
    QCOMPARE(popup.notes(), QStringList{QStringLiteral("later")});
    QCOMPARE(popup.popupText(), QStringLiteral("later"));
}

QTEST_MAIN(tst_PopUpNotification)
#include "tst_popupnotification.moc"
