/*
 * Checks that archive data starts empty, writes its three fields as compact JSON, keeps its values
 * over an object graph round trip, and refuses property changes.
 */
#include "model/archivedata.h"
#include "model/jsongraph.h"

#include <QtTest>

using namespace OXTCore;

class tst_ArchiveData : public QObject
{
    Q_OBJECT

private slots:
    void compactJson();
    void graphRoundTrip();
    void nothingChangeable();
};

void tst_ArchiveData::compactJson()
{
    COXTBaseArchiveData data;
    QCOMPARE(data.dataSize(), qint64(0));
    QCOMPARE(data.type(), 0);
    QVERIFY(data.deviceGuid().isNull());
    const QUuid device = QUuid::createUuid();
    data.setDeviceGuid(device);
    data.setType(1);
    const QJsonObject json = data.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical list. SourceType is written
    // although it was never set, with its default 0.
    QCOMPARE(json.keys(), (QStringList{"DeviceGuid", "SourceType", "Type"}));
    QCOMPARE(json.value("Type").toInt(), 1);
    QCOMPARE(json.value("SourceType").toInt(), 0);
    QCOMPARE(json.value("DeviceGuid").toString(), device.toString());
    QVERIFY(json.value("DeviceGuid").toString().startsWith('{'));
}

void tst_ArchiveData::graphRoundTrip()
{
    COXTBaseArchiveData data;
    data.setDeviceGuid(QUuid::createUuid());
    data.setSourceType(1);
    // The data object lives on the stack and is just written; the copy that is read is owned by
    // the pointer.
    QScopedPointer<COXTBaseArchiveData> read(objectFromJsonAs<COXTBaseArchiveData>(objectToJson(&data), ReadPlain));
    QVERIFY(read);
    QCOMPARE(read->deviceGuid(), data.deviceGuid());
    QCOMPARE(read->sourceType(), 1);
}

void tst_ArchiveData::nothingChangeable()
{
    COXTBaseArchiveData data;
    QVariant old;
    // Each of these ids is refused, shown by the false result.
    for (int id : {24, 40, 44})
        QVERIFY(!data.changeProperty(id, 1, old));
}

QTEST_GUILESS_MAIN(tst_ArchiveData)
#include "tst_archivedata.moc"
