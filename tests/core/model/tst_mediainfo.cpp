/*
 * Checks the media list of a device, which groups recordings by date. Two small builders make the
 * recordings and the date entries, which the tests then insert into a media info object. Covered
 * are the rule of one entry per date, the trip through JSON including its key and value layout,
 * and carrying a pointer in a QVariant.
 */
#include "model/jsongraph.h"
#include "model/mediainfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace OXTCore;

namespace {

COXTMediaInfoItem *item(const QString &name, quint8 camera)
{
    auto *i = new COXTMediaInfoItem;
    i->setFilename(name);
    i->setCameraNumber(camera);
    return i;
}

// The recordings keep the order of the list, which the round trip later relies on.
COXTMediaInfoDateItem *dateItem(const QDate &date, const QList<COXTMediaInfoItem *> &items)
{
    auto *d = new COXTMediaInfoDateItem;
    d->setDate(date);
    for (COXTMediaInfoItem *i : items)
        d->appendItem(i);
    return d;
}

} // namespace

class tst_MediaInfo : public QObject
{
    Q_OBJECT

private slots:
    void oneItemPerDate();
    void roundTrip();
    void metatypeRegistered();
};

void tst_MediaInfo::oneItemPerDate()
{
    COXTMediaInfo info;
    const QDate day(2024, 3, 1);
    info.insertDateItem(dateItem(day, {item("a.mp4", 1)}));
    COXTMediaInfoDateItem *second = dateItem(day, {item("b.mp4", 2)});
    // A second entry for the same day replaces the first, so the count stays 1 and the lookup
    // returns this one.
    info.insertDateItem(second);
    // Null is accepted and adds nothing.
    info.insertDateItem(nullptr);
    QCOMPARE(info.dateItems().size(), 1);
    QCOMPARE(info.dateItem(day), second);
    QVERIFY(!info.dateItem(day.addDays(1)));
}

void tst_MediaInfo::roundTrip()
{
    const QUuid device = QUuid::createUuid();
    QScopedPointer<COXTMediaInfo> info(new COXTMediaInfo);
    info->setDeviceGuid(device);
    // A recording that spans midnight is listed under both dates.
    info->insertDateItem(dateItem(QDate(2024, 3, 2), {item("2024-03-01T23.50.00_long.mp4", 1)}));
    // The earlier date is inserted last, so the sorted keys checked below can't simply be the
    // insertion order.
    info->insertDateItem(dateItem(QDate(2024, 3, 1), {item("2024-03-01T08.00.00_a.mp4", 2),
                                                      item("2024-03-01T23.50.00_long.mp4", 1)}));
    const QByteArray json = objectToJson(info.data());
    // The original goes away before reading, because the objects read back carry the same GUIDs.
    info.reset();

    QScopedPointer<COXTMediaInfo> back(objectFromJsonAs<COXTMediaInfo>(json, ReadPlain));
    QVERIFY(back);
    QCOMPARE(back->deviceGuid(), device);
    QCOMPARE(back->dateItems().keys(), (QList<QDate>{QDate(2024, 3, 1), QDate(2024, 3, 2)}));
    const QList<COXTMediaInfoItem *> first = back->dateItem(QDate(2024, 3, 1))->items();
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0)->filename(), QStringLiteral("2024-03-01T08.00.00_a.mp4"));
    QCOMPARE(first.at(0)->cameraNumber(), quint8(2));
    QCOMPARE(first.at(1)->cameraNumber(), quint8(1));
    QCOMPARE(back->dateItem(QDate(2024, 3, 2))->items().size(), 1);

    // The entry of the media info itself is taken from the end of the array.
    const QJsonObject root = QJsonDocument::fromJson(json).array().last().toObject();
    const QJsonObject firstPair = root.value("DateItems").toArray().first().toObject();
    QCOMPARE(firstPair.value("Key"), QJsonValue(QDate(2024, 3, 1).toString(Qt::TextDate)));
    // The value of a pair is text and not a nested object.
    QVERIFY(firstPair.value("Value").isString());
}

void tst_MediaInfo::metatypeRegistered()
{
    QVERIFY(QMetaType::type("OXTCore::COXTMediaInfo*") != QMetaType::UnknownType);
    COXTMediaInfo info;
    // The variant holds only the pointer, so the object on the stack stays the owner of its data.
    const QVariant carried = QVariant::fromValue(&info);
    QCOMPARE(carried.value<COXTMediaInfo *>(), &info);
}

QTEST_GUILESS_MAIN(tst_MediaInfo)
#include "tst_mediainfo.moc"
