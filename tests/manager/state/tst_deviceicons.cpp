/*
 * Checks the table that leads from a device type to a picture index, and from that index to image
 * paths and pixmaps. The index joins the two halves: type 2 gives index 2, whose small picture is
 * 14_small.png. One instance is shared by the tests until destroy(), and the next instance() makes
 * it again.
 */
#include "state/deviceicons.h"

#include <QtTest>

using namespace OXTGui;

class tst_DeviceIcons : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void iconIndex_data();
    void iconIndex();
    void smallIconPath_data();
    void smallIconPath();
    void pictureTable();
    void destroyForgetsTable();
};

void tst_DeviceIcons::cleanupTestCase()
{
    // Called while the application still exists, which pixmaps must not outlive.
    CDeviceIconsSingleton::destroy();
}

void tst_DeviceIcons::iconIndex_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("index");
    QTest::newRow("unset") << 0 << -1;
    QTest::newRow("KVT-80 model 7") << 1 << 0;
    QTest::newRow("KVT-80 model 14") << 2 << 2;
    QTest::newRow("KVT-80 model 14 VC") << 3 << -1;
    // Several types may share a picture: 1 and 4 use 0, 5 and 6 use 3.
    QTest::newRow("portable memory unit") << 4 << 0;
    QTest::newRow("video 10") << 5 << 3;
    QTest::newRow("video 11") << 6 << 3;
    QTest::newRow("7") << 7 << -1;
    QTest::newRow("-1") << -1 << -1;
}

void tst_DeviceIcons::iconIndex()
{
    QFETCH(int, deviceType);
    QFETCH(int, index);
    QCOMPARE(CDeviceIconsSingleton::instance()->iconIndex(deviceType), index);
}

void tst_DeviceIcons::smallIconPath_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    // The -1 that iconIndex() gives for a type without a picture may be passed on as it is and
    // yields a null string as path.
    QTest::newRow("-1") << -1 << QString();
    QTest::newRow("0") << 0 << ":/OXTManager/Images/Devices/07-16_small.png";
    QTest::newRow("1") << 1 << ":/OXTManager/Images/Devices/07-12_small.png";
    QTest::newRow("2") << 2 << ":/OXTManager/Images/Devices/14_small.png";
    QTest::newRow("3") << 3 << ":/OXTManager/Images/Devices/reg_small.png";
    QTest::newRow("4") << 4 << QString();
}

void tst_DeviceIcons::smallIconPath()
{
    QFETCH(int, index);
    QFETCH(QString, path);
    QCOMPARE(CDeviceIconsSingleton::instance()->smallIconPath(index), path);
}

void tst_DeviceIcons::pictureTable()
{
    const CDeviceIconsSingleton *icons = CDeviceIconsSingleton::instance();
    // The position in the list is the picture index, so the order matters.
    QCOMPARE(icons->largePixmapPaths(),
             (QList<QString>{":/OXTManager/Images/Devices/07-16.png", ":/OXTManager/Images/Devices/07-12.png",
                             ":/OXTManager/Images/Devices/14.png", ":/OXTManager/Images/Devices/reg.png"}));
    QCOMPARE(icons->smallPixmapPaths().size(), 4);
    // One pixmap per picture, in table order, built under a GUI application.
    // Their images come with the manager's resources, which this library
    // does not carry, so only the table is checked here.
    QCOMPARE(icons->largePixmaps().size(), 4);
    QCOMPARE(icons->smallPixmaps().size(), 4);
}

void tst_DeviceIcons::destroyForgetsTable()
{
    CDeviceIconsSingleton *first = CDeviceIconsSingleton::instance();
    QCOMPARE(CDeviceIconsSingleton::instance(), first);
    CDeviceIconsSingleton::destroy();
    CDeviceIconsSingleton *second = CDeviceIconsSingleton::instance();
    // Not compared with first, since the new instance may get the freed address. The second
    // destroy() at the end must cope with there being no instance.
    QVERIFY(second);
    QCOMPARE(second->iconIndex(2), 2);
    CDeviceIconsSingleton::destroy();
    CDeviceIconsSingleton::destroy();
}

// A GUI application, so that the table loads its pixmaps.
QTEST_MAIN(tst_DeviceIcons)
#include "tst_deviceicons.moc"
