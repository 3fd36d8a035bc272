/*
 * Checks how device state objects are completed when they are read from JSON, and how interview
 * info answers property changes made by numeric id. Most cases use readOne, which builds an object
 * from a few JSON fields and a class name, or roundTrip, which writes an object and reads it back.
 * The recurring question is whether a member such as the channel holder came from the document or
 * was supplied after reading. Each case builds its own objects, so the order of the cases does not
 * matter.
 */
#include "devicefixture.h"

#include "model/camera.h"
#include "model/channel.h"
#include "model/kvt80serialnumber.h"
#include "model/states.h"

#include <QtTest>

using namespace OXTCore;
using namespace OXTTest;

// Qt Test runs the private slots as test cases; a slot ending in _data only fills the table of
// rows for its namesake.
class tst_States : public QObject
{
    Q_OBJECT

private slots:
    void freshInterviewInfo();
    void interviewChangeRecords_data();
    void interviewChangeRecords();
    void kvt80StateCompletedAfterReading();
    void videoregStateCompletedAfterReading();
    void baseStateCompletedAfterReading();
    void readMembersStay();
    void readyMadeStates();
    void geoLocationFromJson();
    void kvt80StateRoundTrip();
    void trendsWatchedNotWritten();
};

void tst_States::freshInterviewInfo()
{
    // Two clock readings bracket the construction, because the exact instant the object records
    // can't be known. The bounds are inclusive, since all three readings may fall in the same
    // millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    COXTBaseInterviewInfo info;
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(!info.available());
    QVERIFY(!info.active());
    QVERIFY(info.goodConnect());
    QCOMPARE(info.timeout(), 60000u);
    QVERIFY(info.lastAvailableDateTime() >= before);
    QVERIFY(info.lastAvailableDateTime() <= after);
}

void tst_States::interviewChangeRecords_data()
{
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::newRow("Available") << 24 << QVariant(true) << true;
    // The only refused row. The value has the same type as in the accepted row for 24, so the
    // refusal comes from the property and not from a bad value.
    QTest::newRow("Active") << 25 << QVariant(true) << false;
    QTest::newRow("GoodConnect") << 26 << QVariant(false) << true;
    QTest::newRow("Timeout") << 28 << QVariant(30000) << true;
    QTest::newRow("LastAvailableDateTime") << 32 << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4))) << true;
}

void tst_States::interviewChangeRecords()
{
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    COXTBaseInterviewInfo info;
    QVariant old;
    QCOMPARE(info.changeProperty(propertyId, value, old), applied);
    // The false return alone would not show that the value was dropped. The row offers true and a
    // fresh object starts as false, so a flag that is still false means nothing was stored.
    if (propertyId == 25)
        QVERIFY(!info.active());
}

void tst_States::kvt80StateCompletedAfterReading()
{
    // Only Version is in the document, so the channel holder and the serial number checked below
    // must have been supplied during reading.
    QScopedPointer<COXTKVT80DeviceState> state(
        readOne<COXTKVT80DeviceState>(QJsonObject{{"Version", "14.1"}}, "COXTKVT80DeviceState"));
    QVERIFY(state);
    QCOMPARE(state->version(), QStringLiteral("14.1"));
    QVERIFY(state->channelHolder());
    QVERIFY(state->channelHolder()->channels().isEmpty());
    QVERIFY(state->serialNumber());
    QCOMPARE(state->serialNumber()->model(), quint16(0));
    QCOMPARE(state->serialNumber()->number(), quint16(0));
    QCOMPARE(state->serialNumber()->release(), quint16(0));
    QCOMPARE(state->serialNumber()->serial(), quint16(0));
}

void tst_States::videoregStateCompletedAfterReading()
{
    QScopedPointer<COXTBaseVideoregState> state(readOne<COXTBaseVideoregState>(QJsonObject(), "COXTBaseVideoregState"));
    QVERIFY(state);
    QVERIFY(state->cameraHolder());
    QVERIFY(state->cameraHolder()->cameraList().isEmpty());
    QVERIFY(state->channelHolder());
}

void tst_States::baseStateCompletedAfterReading()
{
    QScopedPointer<COXTBaseDeviceState> state(readOne<COXTBaseDeviceState>(QJsonObject(), "COXTBaseDeviceState"));
    QVERIFY(state);
    QVERIFY(state->channelHolder());
}

void tst_States::readMembersStay()
{
    COXTKVT80DeviceState state;
    // The holder has to be in place before a channel is inserted through channelHolder().
    state.setChannelHolder(new COXTChannelHolder);
    auto *channel = new COXTKVT80Model7Channel;
    state.channelHolder()->insertChannel(channel);
    auto *serial = new COXTKVT80SerialNumber;
    serial->setNumber(42);
    state.setSerialNumber(serial);
    QScopedPointer<COXTKVT80DeviceState> back(roundTrip(&state));
    QVERIFY(back);
    // A holder made to fill a gap would have a guid of its own, so equal guids show the written
    // one was kept. In the same way 42 differs from the 0 of a filled-in serial number.
    QCOMPARE(back->channelHolder()->objectGuid(), state.channelHolder()->objectGuid());
    QCOMPARE(back->channelHolder()->channels().size(), 1);
    QCOMPARE(back->serialNumber()->number(), quint16(42));
}

void tst_States::readyMadeStates()
{
    QScopedPointer<COXTBaseDeviceState> base(COXTBaseDeviceState::createDefault());
    QVERIFY(base->channelHolder());
    QScopedPointer<COXTKVT80DeviceState> kvt(COXTKVT80DeviceState::createDefault());
    QVERIFY(kvt->channelHolder());
    QVERIFY(kvt->serialNumber());
    QScopedPointer<COXTBaseVideoregState> video(COXTBaseVideoregState::createDefault());
    QVERIFY(video->channelHolder());
    QVERIFY(video->cameraHolder());
    // The reader's factories make none of them.
    QScopedPointer<COXTObject> plain(findClassInfo(19)->factory());
    // The cast is unchecked and relies on class id 19 being COXTKVT80DeviceState.
    QVERIFY(!static_cast<COXTKVT80DeviceState *>(plain.data())->channelHolder());
}

void tst_States::geoLocationFromJson()
{
    const QJsonObject location{{"X", 37.5}, {"Y", 55.7}};
    QScopedPointer<COXTBaseGeoState> geo(readOne<COXTBaseGeoState>(QJsonObject{{"Location", location}}, "COXTBaseGeoState"));
    QVERIFY(geo);
    QCOMPARE(geo->location().x(), 37.5);
    QCOMPARE(geo->location().y(), 55.7);
    QVERIFY(!geo->useGeoObjectsData());
    QVariant old;
    // Property ids are counted per class: 24 takes a point here, but a bool on
    // COXTBaseInterviewInfo.
    QVERIFY(geo->changeProperty(24, QPointF(-70.25, -33.5), old));
    QCOMPARE(geo->location(), QPointF(-70.25, -33.5));
}

void tst_States::kvt80StateRoundTrip()
{
    QScopedPointer<COXTKVT80DeviceState> state(COXTKVT80DeviceState::createDefault());
    state->setDeviceTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    state->setSummerTime(true);
    state->setBrigadeCode("12");
    state->setWorkCode("3");
    state->setFieldCode("400");
    state->setClusterCode("5");
    state->setWellCode("6001");
    state->setHaveVideo(true);
    state->setHaveGps(true);
    QScopedPointer<COXTKVT80DeviceState> back(roundTrip(state.data()));
    QVERIFY(back);
    QCOMPARE(back->deviceTime(), state->deviceTime());
    QVERIFY(back->summerTime());
    QCOMPARE(back->brigadeCode(), QStringLiteral("12"));
    QCOMPARE(back->wellCode(), QStringLiteral("6001"));
    QVERIFY(back->haveVideo());
    QVERIFY(back->haveGps());
    // Comparing the whole documents also covers what has no check of its own above, such as the
    // work, field and cluster codes.
    QCOMPARE(objectToJson(back.data()), objectToJson(state.data()));
}

void tst_States::trendsWatchedNotWritten()
{
    QScopedPointer<COXTKVT80DeviceState> state(COXTKVT80DeviceState::createDefault());
    // Set to true so that a flag leaking into the document would show up after reading.
    state->setTrendsWatched(true);
    QScopedPointer<COXTKVT80DeviceState> back(roundTrip(state.data()));
    QVERIFY(!back->trendsWatched());
}

QTEST_GUILESS_MAIN(tst_States)
#include "tst_states.moc"
