/*
 * Checks the kernel info classes from five sides: the values a new object starts with, the class
 * records that tie ids to names and base ids, a trip through serialisation, reading with keys left
 * out, and property changes by number. Most checks find a class by its numeric id through
 * findClassInfo and build the object with the record's factory, so ids, names and factories have
 * to agree. The last test covers the kernel type enum and its use inside a QVariant.
 */
#include "devicefixture.h"

#include "model/kernelinfo.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

class tst_KernelInfo : public QObject
{
    Q_OBJECT

private slots:
    void kvt80BaseDefaults();
    // QtTest pairs a slot ending in _data with the slot of the same name and runs the test once
    // for each row.
    void classTree_data();
    void classTree();
    void roundTrip();
    void readMissingKeysKeepsDefaults();
    void changeRecords_data();
    void changeRecords();
    void kernelTypeValues();
};

void tst_KernelInfo::kvt80BaseDefaults()
{
    COXTKVT80BaseKernelInfo info;
    QCOMPARE(info.timeout(), 10000u);
    QCOMPARE(info.sendAttempt(), 3u);
    QVERIFY(info.versionDevice().isEmpty());
    QCOMPARE(info.netAddress(), 255u);
    QCOMPARE(info.netCode(), quint16(0));
    QCOMPARE(info.readPtr(), quint8(1));
    COXTKVT80Model14KernelInfo fourteen;
    QVERIFY(!fourteen.askGeoInformation());
    COXTVideoreg10KernelInfo video;
    QCOMPARE(video.linkFormat(), 0);
}

void tst_KernelInfo::classTree_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("baseId");
    QTest::addColumn<QString>("name");
    QTest::newRow("base") << 22 << 1 << "COXTBaseKernelInfo";
    QTest::newRow("kvt80") << 53 << 22 << "COXTKVT80BaseKernelInfo";
    QTest::newRow("model 14") << 52 << 53 << "COXTKVT80Model14KernelInfo";
    QTest::newRow("model 7") << 23 << 53 << "COXTKVT80Model7KernelInfo";
    QTest::newRow("memory unit") << 92 << 53 << "COXTPortableMemoryUnitKernelInfo";
    // This class hangs directly below 22, while the plain model 14 reaches 22 through 53.
    QTest::newRow("model 14 VC") << 66 << 22 << "COXTKVT80Model14VCKernelInfo";
    QTest::newRow("video 10") << 98 << 22 << "COXTVideoreg10KernelInfo";
    QTest::newRow("video 11") << 99 << 22 << "COXTVideoreg11KernelInfo";
}

void tst_KernelInfo::classTree()
{
    QFETCH(int, classId);
    QFETCH(int, baseId);
    QFETCH(QString, name);
    const SClassInfo *info = findClassInfo(classId);
    QVERIFY(info);
    QCOMPARE(info->baseClassId, baseId);
    QCOMPARE(info->className, name);
    // The caller owns what the factory returns. The cast then shows that the built object really
    // descends from the common base, which the ids alone don't prove.
    QScopedPointer<COXTObject> object(info->factory());
    QVERIFY(objectCast<COXTBaseKernelInfo>(object.data()));
}

void tst_KernelInfo::roundTrip()
{
    COXTKVT80Model14KernelInfo info;
    info.setTimeout(2500);
    info.setSendAttempt(5);
    info.setVersionDevice("14.2.7");
    // 300 does not fit into one byte, so a field or format narrowed to 8 bits would show here.
    info.setNetAddress(300);
    info.setNetCode(0xBEEF);
    info.setReadPtr(4);
    info.setAskGeoInformation(true);
    // The helper needs its namespace because this test method has the same name and would hide it.
    QScopedPointer<COXTKVT80Model14KernelInfo> back(OXTTest::roundTrip(&info));
    QVERIFY(back);
    QCOMPARE(back->timeout(), 2500u);
    QCOMPARE(back->sendAttempt(), 5u);
    QCOMPARE(back->versionDevice(), QStringLiteral("14.2.7"));
    QCOMPARE(back->netAddress(), 300u);
    QCOMPARE(back->netCode(), quint16(0xBEEF));
    QCOMPARE(back->readPtr(), quint8(4));
    QVERIFY(back->askGeoInformation());
}

void tst_KernelInfo::readMissingKeysKeepsDefaults()
{
    // LinkFormat is given as 1 because its default is 0, so the value can only have come from the
    // JSON.
    QScopedPointer<COXTVideoreg10KernelInfo> info(
        readOne<COXTVideoreg10KernelInfo>(QJsonObject{{"LinkFormat", 1}}, "COXTVideoreg10KernelInfo"));
    QVERIFY(info);
    QCOMPARE(info->linkFormat(), 1);
    QCOMPARE(info->timeout(), 10000u);
    QCOMPARE(info->sendAttempt(), 3u);
}

void tst_KernelInfo::changeRecords_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("Timeout") << 22 << 24 << QVariant(5000) << true;
    QTest::newRow("Timeout negative") << 22 << 24 << QVariant(-1) << false;
    QTest::newRow("VersionDevice") << 23 << 32 << QVariant("7.1") << true;
    QTest::newRow("NetCode") << 53 << 40 << QVariant(65535) << true;
    // 65535 is the largest value a quint16 holds, so this row is the first one past the range.
    QTest::newRow("NetCode too big") << 53 << 40 << QVariant(65536) << false;
    QTest::newRow("ReadPtr") << 92 << 42 << QVariant(2) << true;
    QTest::newRow("AskGeoInformation") << 52 << 44 << QVariant(true) << true;
    // LinkFormat can be read from JSON, yet a change of it by property id is expected to be
    // refused.
    QTest::newRow("LinkFormat") << 98 << 36 << QVariant(1) << false;
}

void tst_KernelInfo::changeRecords()
{
    QFETCH(int, classId);
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    QScopedPointer<COXTObject> info(findClassInfo(classId)->factory());
    QVariant old;
    QCOMPARE(info->changeProperty(propertyId, value, old), applied);
}

void tst_KernelInfo::kernelTypeValues()
{
    // The numbers are pinned because inserting or moving an enumerator would shift them without a
    // compile error.
    QCOMPARE(int(MainInterview), 1);
    QCOMPARE(int(TrendInterview), 9);
    QCOMPARE(int(ArchiveReload), 15);
    QVERIFY(QMetaType::type("EKernelType") != QMetaType::UnknownType);
    const QVariant kind = QVariant::fromValue(ChannelsTableRead);
    QCOMPARE(kind.value<EKernelType>(), ChannelsTableRead);
}

QTEST_GUILESS_MAIN(tst_KernelInfo)
#include "tst_kernelinfo.moc"
