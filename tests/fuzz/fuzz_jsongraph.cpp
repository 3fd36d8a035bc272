// The JSON object-graph reader, as a data file or a peer's message meets it:
// any graph it accepts must write out and read back to the same text.

#include <QScopedPointer>

#include "fuzzsupport.h"
#include "model/device.h"
#include "model/jsongraph.h"
#include "model/system.h"

using namespace OXTCore;

namespace {

void checkRoundTrip(const COXTObject *object, int flags, const QByteArray &input)
{
    const QByteArray first = objectToJson(object);
    QScopedPointer<COXTObject> back(objectFromJson(first, flags));
    if (!back)
        OXTFuzz::fail("written graph not readable", input);
    if (objectToJson(back.data()) != first)
        OXTFuzz::fail("graph changed on the way back", input);
}

} // namespace

void fuzzInitialize() {}

void fuzzOne(const QByteArray &input)
{
    for (int flags : {int(ReadPlain), int(ReadCallAfterDeserialize)}) {
        QString error;
        QScopedPointer<COXTObject> object(objectFromJson(input, flags, &error));
        if (object)
            checkRoundTrip(object.data(), flags, input);
    }
}

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    QScopedPointer<COXTSystem> system(COXTSystem::createDefault());
    seeds << objectToJson(system.data());
    COXTDevice device;
    device.setDeviceType(DeviceTypeKvt80Model14);
    device.afterDeserialize();
    seeds << objectToJson(&device) << objectToJsonIndented(&device);
    seeds << QByteArray(R"([{"ClassID":9999,"ObjectGuid":"{5a0c9e3b-8f21-4d67-b4a0-1e9d2c7f6a58}","RootObject":true}])");
    return seeds;
}
