#pragma once

#include "object.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace OXTCore {

struct SJsonReadReport;

// Routing bits of MessageType, above the 20 bits of the code.
enum EMessageRouting : qint32 {
    MessageCodeMask = 0xFFFFF,
    RouteToSender = 0x100000,
    RouteToAllClients = 0x200000,
};

// The one unit of exchange between the manager and the service.
class COXTMessage : public COXTObject
{
    OXT_OBJECT(COXTMessage, 2, 1)

public:
    COXTMessage() = default;
    COXTMessage(qint32 messageType, qint32 operation);
    ~COXTMessage() override;

    qint32 messageType() const { return m_messageType; }
    void setMessageType(qint32 type) { m_messageType = type; }
    // The code the receiver dispatches on (routing bits cleared).
    int code() const { return m_messageType & MessageCodeMask; }
    // The routing asked for: RouteToSender, RouteToAllClients or 0 (none, also
    // when both bits or any other high bit is set).
    qint32 routing() const;

    qint32 operation() const { return m_operation; }
    void setOperation(qint32 operation) { m_operation = operation; }

    QList<QVariant> parameters() const { return m_parameters; }
    int parameterCount() const { return m_parameters.size(); }
    QVariant parameter(int index) const { return m_parameters.value(index); }
    // The parameter as T; T's default value when the index is out of range
    // or the value does not convert to T.
    template <class T>
    T parameter(int index) const
    {
        QVariant value = m_parameters.value(index);
        if (value.userType() == qMetaTypeId<T>())
            return value.value<T>();
        if (!value.isValid() || !value.convert(qMetaTypeId<T>()))
            return T();
        return value.value<T>();
    }
    void appendParameter(const QVariant &value) { m_parameters.append(value); }
    template <class T>
    void appendParameter(const T &value) { m_parameters.append(QVariant::fromValue(value)); }

    const QList<COXTObject *> &objects() const { return m_objects; }
    int objectCount() const { return m_objects.size(); }
    COXTObject *object(int index) const { return m_objects.value(index, nullptr); }
    // The message owns what it carries.
    void appendObject(COXTObject *object) { m_objects.append(object); }
    // Hands the object at the index over to the caller; null for a bad index.
    COXTObject *takeObject(int index);
    // Hands the object at the index over when it is a T; any other object
    // there is destroyed and null returned.
    template <class T>
    T *takeObjectAs(int index)
    {
        COXTObject *object = takeObject(index);
        if (T *typed = objectCast<T>(object))
            return typed;
        delete object;
        return nullptr;
    }
    // Empties the message: each T goes to adopt, which takes it over; any
    // other object is destroyed.
    template <class T, class Adopt>
    void takeEachObjectAs(Adopt adopt)
    {
        while (!m_objects.isEmpty()) {
            if (T *typed = takeObjectAs<T>(0))
                adopt(typed);
        }
    }

    // True when the message carries that many parameters and objects; a
    // negative count accepts any number.
    bool hasShape(int parameters, int objects) const
    {
        return (parameters < 0 || m_parameters.size() == parameters) && (objects < 0 || m_objects.size() == objects);
    }

    QString parameterWeb() const { return m_parameterWeb; }
    void setParameterWeb(const QString &text) { m_parameterWeb = text; }

    QByteArray encode() const;
    // A message decoded from received bytes (flags 0), or null when the bytes
    // hold anything else.
    static COXTMessage *decode(const QByteArray &bytes, QString *error = nullptr, SJsonReadReport *report = nullptr);

private:
    qint32 m_messageType = 0;
    qint32 m_operation = 0;
    QList<QVariant> m_parameters;
    QList<COXTObject *> m_objects;
    QString m_parameterWeb;
};

} // namespace OXTCore

Q_DECLARE_METATYPE(OXTCore::COXTMessage *)
