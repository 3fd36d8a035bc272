// The devices tab taken down the ways the manager and its benches do it:
// shown or never shown, after a press in its header, after keys in its
// rows. Its view sends itself an event while it is destroyed, after its
// header and the header's viewport are freed; a look at them from the tab's
// event filter then reads freed memory inside Qt's code, which only the run
// under valgrind (tst_deviceconnectionsteardown_memcheck) sees.
#include <QHeaderView>
#include "hangbound.h"
#include <QtTest>

#include "devices/deviceconnectionswidget.h"
#include "devices/devicesconnectionstreeview.h"

using namespace OXTGui;

class tst_DeviceConnectionsTeardown : public QObject
{
    Q_OBJECT

private slots:
    void tabGoes_data();
    void tabGoes();
};

void tst_DeviceConnectionsTeardown::tabGoes_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("headerPressed");
    QTest::addColumn<bool>("keys");
    QTest::newRow("never shown") << false << false << false;
    QTest::newRow("shown") << true << false << false;
    QTest::newRow("header pressed") << true << true << false;
    QTest::newRow("keys in the rows") << true << false << true;
    QTest::newRow("header pressed and keys") << true << true << true;
}

void tst_DeviceConnectionsTeardown::tabGoes()
{
    QFETCH(bool, shown);
    QFETCH(bool, headerPressed);
    QFETCH(bool, keys);
    auto *widget = new CDeviceConnectionsWidget;
    widget->refreshTimer()->stop();
    QPointer<QWidget> view = widget->treeView();
    QPointer<QHeaderView> header = widget->treeView()->header();
    QPointer<QWidget> headerViewport = header->viewport();
    if (shown) {
        widget->resize(1000, 600);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget, OXTTest::kHangMs));
    }
    if (headerPressed) {
        const QPoint onFirst(header->sectionViewportPosition(0) + 4, header->height() / 2);
        QTest::mousePress(headerViewport, Qt::LeftButton, Qt::NoModifier, onFirst);
        QTest::mouseRelease(headerViewport, Qt::LeftButton, Qt::NoModifier, onFirst);
    }
    if (keys) {
        widget->treeView()->setFocus();
        QTest::keyClick(widget->treeView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(widget->treeView(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(widget->treeView(), Qt::Key_PageDown);
    }
    QCoreApplication::processEvents();
    delete widget;
    QVERIFY(view.isNull());
    QVERIFY(header.isNull());
    QVERIFY(headerViewport.isNull());
    // What the tab left posted runs against nothing freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QTEST_MAIN(tst_DeviceConnectionsTeardown)
#include "tst_deviceconnectionsteardown.moc"
