/*
 * Drives a CMediaSettingsWidget through its setters and through simulated keys and mouse clicks,
 * then checks what its controls show and which signals come out. Qt Test runs init() before and
 * cleanup() after each test function, and again for each row of a data table, so a case finds a
 * fresh, visible panel in m_panel and can't inherit the last one's speed or slider values.
 * Functions ending in _data fill the table that their namesake reads with QFETCH. The last two
 * tests use a CLabeledVideoWidget of their own instead of the panel.
 */
#include <QComboBox>
#include "hangbound.h"
#include <QLabel>
#include <QSignalSpy>
#include <QVideoWidget>
#include <QtTest>

#include "video/labeledvideowidget.h"
#include "video/mediasettingswidget.h"
#include "widgets/clikingslider.h"

using namespace OXTGui;

// The settings panel and the captioned video surface of the player.
class tst_MediaSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void speedChoices();
    void setSpeedPicksItsChoice_data();
    void setSpeedPicksItsChoice();
    void choosingASpeedReportsIt_data();
    void choosingASpeedReportsIt();
    void fillingThePanelEmitsNothing();
    void sliderClickedAtItsRightEndReportsOnRelease();
    void panelHasAFixedSizeAndItsLabels();
    void captionIsWrappedAndCoversTheVideo();
    void doubleClickIsReported();

private:
    // Has no parent widget, so the test owns it: init() creates it and cleanup() deletes it.
    CMediaSettingsWidget *m_panel = nullptr;
};

void tst_MediaSettingsWidget::init()
{
    m_panel = new CMediaSettingsWidget;
    m_panel->show();
    // Input and visibility checks need a window that is really on screen. The wait ends as soon as
    // it is exposed and gives up after kHangMs.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel, OXTTest::kHangMs));
}

void tst_MediaSettingsWidget::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
}

void tst_MediaSettingsWidget::speedChoices()
{
    QComboBox *combo = m_panel->speedComboBox();
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(0), QStringLiteral("0.5"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Usual"));
    QCOMPARE(combo->itemText(2), QStringLiteral("1.5"));
    QCOMPARE(combo->itemText(3), QStringLiteral("2"));
    // The panel starts on "Usual". choosingASpeedReportsIt() counts its key presses from this
    // entry.
    QCOMPARE(combo->currentIndex(), 1);
    // The four picture sliders share one range with the neutral value 0 in its middle.
    for (CClikingSlider *slider : {m_panel->brightnessSlider(), m_panel->contrastSlider(), m_panel->hueSlider(),
                                   m_panel->saturationSlider()}) {
        QCOMPARE(slider->minimum(), -100);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
    }
}

void tst_MediaSettingsWidget::setSpeedPicksItsChoice_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("index");
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1") << 1.0 << 1;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2") << 2.0 << 3;
    // 0.75 has no entry of its own, so the panel must fall back to index 1 and not to the nearest
    // number.
    QTest::newRow("0.75 is usual") << 0.75 << 1;
}

void tst_MediaSettingsWidget::setSpeedPicksItsChoice()
{
    QFETCH(double, speed);
    QFETCH(int, index);
    // An unlisted speed goes in first. Whatever it leaves selected, the row's own speed has to
    // decide the final index.
    m_panel->setSpeed(3.0);
    m_panel->setSpeed(speed);
    QCOMPARE(m_panel->speedComboBox()->currentIndex(), index);
}

void tst_MediaSettingsWidget::choosingASpeedReportsIt_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("speed");
    QTest::newRow("0.5") << 0 << 0.5;
    QTest::newRow("2") << 3 << 2.0;
    QTest::newRow("1.5") << 2 << 1.5;
}

void tst_MediaSettingsWidget::choosingASpeedReportsIt()
{
    QFETCH(int, index);
    QFETCH(double, speed);
    QSignalSpy changed(m_panel, &CMediaSettingsWidget::signalSpeedChanged);
    QComboBox *combo = m_panel->speedComboBox();
    // As chosen from the keyboard: from "Usual" up or down to the choice.
    const int steps = index - combo->currentIndex();
    // Row "2" goes from index 1 to 3 with two Down keys; row "0.5" gives steps = -1 and needs one
    // Up key.
    for (int i = 0; i < qAbs(steps); ++i)
        QTest::keyClick(combo, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(combo->currentIndex(), index);
    // last() must not be called on an empty list, so this check has to come first.
    QVERIFY(!changed.isEmpty());
    // On the way to "2" the selection passes "1.5", which may be reported too. Only the last
    // report has to match the choice.
    QCOMPARE(changed.last().at(0).toDouble(), speed);
}

void tst_MediaSettingsWidget::fillingThePanelEmitsNothing()
{
    // The spies are attached before the setters run, otherwise an emission would go unnoticed.
    QSignalSpy brightness(m_panel, &CMediaSettingsWidget::signalBrightnessChanged);
    QSignalSpy contrast(m_panel, &CMediaSettingsWidget::signalContrastChanged);
    QSignalSpy hue(m_panel, &CMediaSettingsWidget::signalHueChanged);
    QSignalSpy saturation(m_panel, &CMediaSettingsWidget::signalSaturationChanged);
    // Each value differs from the initial 0, so the slider really moves and silence means
    // something. The four values also differ from each other, which would expose a setter that
    // fills the wrong slider.
    m_panel->setBrightness(40);
    m_panel->setContrast(-40);
    m_panel->setHue(99);
    m_panel->setSaturation(-100);
    // Counts can't be negative, so a sum of 0 means that none of the four signals was emitted.
    QCOMPARE(brightness.count() + contrast.count() + hue.count() + saturation.count(), 0);
    QCOMPARE(m_panel->brightnessSlider()->value(), 40);
    QCOMPARE(m_panel->contrastSlider()->value(), -40);
    QCOMPARE(m_panel->hueSlider()->value(), 99);
    QCOMPARE(m_panel->saturationSlider()->value(), -100);
}

void tst_MediaSettingsWidget::sliderClickedAtItsRightEndReportsOnRelease()
{
    QSignalSpy hue(m_panel, &CMediaSettingsWidget::signalHueChanged);
    CClikingSlider *slider = m_panel->hueSlider();
    // Pixel columns run from 0 to width() - 1, so this point lies just at the right edge, where
    // the slider must reach its maximum.
    const QPoint end(slider->width(), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, end);
    // Pressing alone stays silent; the value is reported once, when the button is released.
    QCOMPARE(hue.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, end);
    QCOMPARE(hue.count(), 1);
    QCOMPARE(hue.first().at(0).toInt(), 100);
}

void tst_MediaSettingsWidget::panelHasAFixedSizeAndItsLabels()
{
    // A widget can't be resized when its minimum and maximum sizes are equal.
    QCOMPARE(m_panel->minimumSize(), m_panel->maximumSize());
    QCOMPARE(m_panel->objectName(), QStringLiteral("WidgetMediaSettings"));
    const QStringList texts{QStringLiteral("Speed:"), QStringLiteral("Brightness:"), QStringLiteral("Contrast:"),
                            QStringLiteral("Hue:"), QStringLiteral("Saturation:")};
    for (const char *name : {"labelSpeed", "labelBrightness", "labelContrast", "labelHue", "labelSaturation"}) {
        auto *label = m_panel->findChild<QLabel *>(QString::fromLatin1(name));
        // Stops the test with the name of the missing label before the null pointer would be used
        // below.
        QVERIFY2(label, name);
        QVERIFY(texts.contains(label->text()));
        QVERIFY(label->font().bold());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#949494")));
        // Nothing is cut off: every label gets the width its text needs.
        QVERIFY(label->width() >= label->sizeHint().width());
    }
}

void tst_MediaSettingsWidget::captionIsWrappedAndCoversTheVideo()
{
    CLabeledVideoWidget video;
    video.resize(320, 240);
    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video, OXTTest::kHangMs));
    // The caption starts hidden. isVisible() is also false while the parent is hidden, so this
    // check and the one after setCaptionVisible() only mean something once the window is shown.
    QVERIFY(!video.captionLabel()->isVisible());
    video.setCaption(QStringLiteral("Loading..."));
    video.setCaptionVisible(true);
    QVERIFY(video.captionLabel()->isVisible());
    QCOMPARE(video.captionLabel()->text(), QStringLiteral("<span style='color:#e6e6e6;'>Loading...</span>"));
    // The geometry is relative to the video widget, so the label fills it from corner to corner.
    QCOMPARE(video.captionLabel()->geometry(), QRect(0, 0, 320, 240));
    video.resize(400, 300);
    // Caption and picture must both follow a resize. They are compared right after resize(),
    // without waiting for the event loop.
    QCOMPARE(video.captionLabel()->geometry(), QRect(0, 0, 400, 300));
    QCOMPARE(static_cast<QWidget *>(video.videoWidget())->geometry(), QRect(0, 0, 400, 300));
    // A decoder's error text is shown as text, not as markup.
    video.setCaption(QStringLiteral("<b>bad</b>"));
    // contains() is enough here because the text still sits inside the coloured span compared
    // above.
    QVERIFY(video.captionLabel()->text().contains(QStringLiteral("&lt;b&gt;bad&lt;/b&gt;")));
}

void tst_MediaSettingsWidget::doubleClickIsReported()
{
    CLabeledVideoWidget video;
    video.resize(320, 240);
    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video, OXTTest::kHangMs));
    QSignalSpy doubleClicked(&video, &CLabeledVideoWidget::signalDoubleClick);
    // On the picture: the surface passes the double click on to its owner.
    QTest::mouseDClick(video.videoWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(160, 120));
    // Exactly one report: the surface and its owner must not both announce the same double click.
    QCOMPARE(doubleClicked.count(), 1);
}

// The class has Q_OBJECT inside a .cpp file, so the moc output included below is needed for its
// signals and slots to link.
QTEST_MAIN(tst_MediaSettingsWidget)
#include "tst_mediasettingswidget.moc"
