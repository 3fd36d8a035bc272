/*
 * Carries a type, an operation, parameters and owned objects, and turns them into JSON bytes and
 * back through the class description below. The type holds a code in its low 20 bits and routing
 * bits above them.
 */
#include "message.h"

#include "jsongraph.h"
#include "properties.h"

namespace OXTCore {

COXTMessage::COXTMessage(qint32 messageType, qint32 operation)
    : m_messageType(messageType)
    , m_operation(operation)
{
}

COXTMessage::~COXTMessage()
{
    deleteOwnedProperties(ClassID);
}

// The high bits must equal one route exactly. 0x100005 gives RouteToSender, while 0x300005 leaves
// 0x300000, which matches neither route and gives 0.
qint32 COXTMessage::routing() const
{
    const qint32 high = m_messageType & ~qint32(MessageCodeMask);
    if (high == RouteToSender || high == RouteToAllClients)
        return high;
    return 0;
}

COXTObject *COXTMessage::takeObject(int index)
{
    if (index < 0 || index >= m_objects.size())
        return nullptr;
    // Removing the entry is what passes ownership on, since the destructor then no longer finds
    // the object in the list. Later objects move down by one, which lets takeEachObjectAs keep
    // taking index 0.
    return m_objects.takeAt(index);
}

QByteArray COXTMessage::encode() const
{
    return objectToJson(this);
}

COXTMessage *COXTMessage::decode(const QByteArray &bytes, QString *error, SJsonReadReport *report)
{
    return objectFromJsonAs<COXTMessage>(bytes, ReadPlain, error, report);
}

// m_parameterWeb is not among the properties registered here.
void COXTMessage::createClassInfo()
{
    SClassInfo *info = newClassInfo<COXTMessage>("COXTMessage");
    addProperty(info, "MessageType", 24, &COXTMessage::m_messageType, EChange::No);
    addProperty(info, "Operation", 28, &COXTMessage::m_operation, EChange::No);
    addProperty(info, "Parameters", 32, &COXTMessage::m_parameters, EChange::No);
    addProperty(info, "Objects", 36, &COXTMessage::m_objects, EChange::No);
    registerClassInfo(info);
}

OXT_REGISTER_CLASS(COXTMessage)

namespace {
// Messages cross threads in queued signals; signals name the type with or
// without its namespace.
const bool s_messageMetaTypeRegistered = (qRegisterMetaType<COXTMessage *>("OXTCore::COXTMessage*"),
                                          qRegisterMetaType<COXTMessage *>("COXTMessage*"), true);
} // namespace

} // namespace OXTCore
