/*
 * Checks the JSON form of a device candidate: reading a fixed text and writing it back unchanged,
 * the default for an absent address, the interaction guid, and changes by property id. The text is
 * an array of objects in which the candidate, marked as root, names its serial number by guid;
 * reading links the two and returns the candidate.
 */
#include "model/devicecandidate.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"

#include <QJsonDocument>
#include <QtTest>

using namespace OXTCore;

namespace {

// The keys of each entry are in alphabetical order without spaces, and the serial number precedes
// the candidate that refers to it. The text is compared byte for byte, so any change in layout
// matters.
const QByteArray kWorkedExample =
    "[{\"ClassID\":54,\"ClassName\":\"COXTKVT80SerialNumber\",\"Model\":3584,\"Number\":12,"
    "\"ObjectGuid\":\"{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}\",\"Release\":1,\"RootObject\":false,\"Serial\":345},"
    "{\"ClassID\":73,\"ClassName\":\"COXTKVT80DeviceCandidate\","
    "\"IntercationGuid\":\"{00000000-0000-0000-0000-000000000000}\",\"NewAddress\":0,"
    "\"ObjectGuid\":\"{7d4e2f91-0c3b-4b6a-8e25-3f1a9c6d0e87}\",\"RootObject\":true,"
    "\"SerialNumber\":\"{2b1c6e0a-4d3f-4a8e-9c71-5e0f3d2a9b14}\",\"UsingFlag\":false}]";

} // namespace

class tst_DeviceCandidate : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleRoundTrips();
    void missingNewAddressIs255();
    void interactionGuidTravels();
    void usingFlagByChangeRecord();
};

void tst_DeviceCandidate::workedExampleRoundTrips()
{
    QScopedPointer<COXTKVT80DeviceCandidate> candidate(
        objectFromJsonAs<COXTKVT80DeviceCandidate>(kWorkedExample, ReadPlain));
    QVERIFY(candidate);
    // The default address is 255, so 0 can only have come from the text.
    QCOMPARE(candidate->newAddress(), 0u);
    QVERIFY(!candidate->usingFlag());
    QVERIFY(candidate->serialNumber());
    QCOMPARE(candidate->serialNumber()->model(), quint16(3584));
    QCOMPARE(candidate->serialNumber()->serial(), quint16(345));
    QCOMPARE(objectToJson(candidate.data()), kWorkedExample);
}

void tst_DeviceCandidate::missingNewAddressIs255()
{
    QJsonArray entries = QJsonDocument::fromJson(kWorkedExample).array();
    QJsonObject root = entries.at(1).toObject();
    root.remove(QStringLiteral("NewAddress"));
    // The root entry taken above is a copy; without putting it back, the array would still contain
    // the address.
    entries.replace(1, root);
    QScopedPointer<COXTKVT80DeviceCandidate> candidate(objectFromJsonAs<COXTKVT80DeviceCandidate>(
        QJsonDocument(entries).toJson(QJsonDocument::Compact), ReadCallAfterDeserialize));
    QVERIFY(candidate);
    QCOMPARE(candidate->newAddress(), 255u);
    // A candidate that was never read has the same 255, so an absent key leaves the constructed
    // value in place.
    COXTKVT80DeviceCandidate fresh;
    QCOMPARE(fresh.newAddress(), 255u);
    QVERIFY(!fresh.serialNumber());
}

void tst_DeviceCandidate::interactionGuidTravels()
{
    COXTKVT80DeviceCandidate candidate;
    const QUuid interaction = QUuid::createUuid();
    candidate.setIntercationGuid(interaction);
    candidate.setSerialNumber(new COXTKVT80SerialNumber);
    const QByteArray json = objectToJson(&candidate);
    // The key must keep this exact spelling, since it is part of the stored format. The guid is
    // written with its braces, as toString gives it.
    QVERIFY(json.contains("\"IntercationGuid\":\"" + interaction.toString().toLatin1() + "\""));
    QScopedPointer<COXTKVT80DeviceCandidate> read(objectFromJsonAs<COXTKVT80DeviceCandidate>(json, ReadPlain));
    QVERIFY(read);
    QCOMPARE(read->intercationGuid(), interaction);
}

void tst_DeviceCandidate::usingFlagByChangeRecord()
{
    COXTKVT80DeviceCandidate candidate;
    QVariant old;
    // Id 40 is accepted and sets the flag; the previous value, false, comes back through the last
    // argument.
    QVERIFY(candidate.changeProperty(40, true, old));
    QVERIFY(candidate.usingFlag());
    QCOMPARE(old, QVariant(false));
    // Id 44 is refused, and the address stays at 255 instead of becoming 7.
    QVERIFY(!candidate.changeProperty(44, 7, old));
    QCOMPARE(candidate.newAddress(), 255u);
}

QTEST_GUILESS_MAIN(tst_DeviceCandidate)
#include "tst_devicecandidate.moc"
