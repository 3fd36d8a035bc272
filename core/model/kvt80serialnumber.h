#pragma once

#include "object.h"

#include <QByteArray>
#include <QString>

namespace OXTCore {

// The identity of a KVT-80 instrument: four 16-bit words. Its 8-byte form is
// Serial, Release, Number, Model, each big-endian.
class COXTKVT80SerialNumber : public COXTObject
{
    OXT_OBJECT(COXTKVT80SerialNumber, 54, 1)

public:
    COXTKVT80SerialNumber() = default;
    // The property ids of the four words.
    enum : int { ModelPropertyId = 24, NumberPropertyId = 26, ReleasePropertyId = 28, SerialPropertyId = 30 };

    ~COXTKVT80SerialNumber() override;

    quint16 model() const { return m_model; }
    quint16 number() const { return m_number; }
    quint16 release() const { return m_release; }
    quint16 serial() const { return m_serial; }
    void setModel(quint16 value) { m_model = value; }
    void setNumber(quint16 value) { m_number = value; }
    void setRelease(quint16 value) { m_release = value; }
    void setSerial(quint16 value) { m_serial = value; }

    // Same words; the ObjectGuid does not count.
    bool operator==(const COXTKVT80SerialNumber &other) const;
    bool operator!=(const COXTKVT80SerialNumber &other) const { return !(*this == other); }

    QByteArray toByteArray() const;
    // Byte i replaces one byte of one word, and only when the array holds it.
    void fromByteArray(const QByteArray &bytes);
    quint64 toUInt64() const;

    // The 16 hex digits of the byte form, Serial first: lower case (the
    // manager's settings and folders) and upper case (the service's media folders).
    QString toHex() const;
    QString toUpperHex() const;

    void copyWordsFrom(const COXTKVT80SerialNumber &other);

private:
    quint16 m_model = 0;
    quint16 m_number = 0;
    quint16 m_release = 0;
    quint16 m_serial = 0;
};

} // namespace OXTCore
