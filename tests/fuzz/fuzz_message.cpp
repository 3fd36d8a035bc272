// Messages as a peer sends them: decode, and for what decodes, encode and
// decode again to the same bytes.

#include <QScopedPointer>

#include "fuzzsupport.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/message.h"

using namespace OXTCore;

// Only input that decodes is checked further: it is encoded, decoded and encoded again, and the
// two encodings must match. The input itself is not compared, since a peer may write the same
// message in another form.
void fuzzInitialize() {}

void fuzzOne(const QByteArray &input)
{
    QScopedPointer<COXTMessage> message(COXTMessage::decode(input));
    if (!message)
        return;
    // The results are dropped; the calls only run these accessors on whatever the decoder
    // accepted.
    message->code();
    message->routing();
    const QByteArray first = message->encode();
    QScopedPointer<COXTMessage> back(COXTMessage::decode(first));
    if (!back)
        OXTFuzz::fail("encoded message not decodable", input);
    if (back->encode() != first)
        OXTFuzz::fail("message changed on the way back", input);
}

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    seeds << QByteArray(
        R"([{"ClassID":2,"ClassName":"COXTMessage","MessageType":5,"ObjectGuid":"{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}",)"
        R"("Objects":[],"Operation":1,"ParameterWeb":"","Parameters":[{"Key":0,"Value":"AAAAHgArHG4KTT9KjpxxXg89KpsU"}],)"
        R"("RootObject":true}])");
    COXTMessage message(3, 2);
    message.appendParameter(QVariant(QStringLiteral("text")));
    // The explicit length keeps the leading zero byte, which would otherwise end the literal.
    message.appendParameter(QVariant(QByteArray("\x00\x01\xff", 3)));
    message.appendParameter(QVariant(qint64(-5)));
    // Random ids make this seed differ from run to run, and so does its hash-based file name when
    // seeds are written out.
    message.appendParameter(QVariant(QUuid::createUuid()));
    auto *device = new COXTDevice;
    device->setDeviceType(DeviceTypeKvt80Model14);
    device->afterDeserialize();
    message.appendObject(device);
    message.appendObject(new COXTChangeInfo(QUuid::createUuid(), 33, 24, QVariant(QStringLiteral("name"))));
    seeds << message.encode();
    return seeds;
}
