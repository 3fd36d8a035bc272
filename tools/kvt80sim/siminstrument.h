#pragma once

#include <array>

#include <QHash>
#include <QMap>
#include <QObject>

#include <functional>

#include "simframe.h"

class QIODevice;

namespace OXTSim {

// The four words an instrument names itself with.
struct SSimSerialNumber
{
    quint16 model = 14;
    quint16 number = 1;
    quint16 release = 1;
    quint16 serial = 1;

    // 16 hex digits, Serial, Release, Number, Model, as the manager shows them.
    static bool fromHex(const QString &text, SSimSerialNumber &out);
    // The model the word names: instruments carry it in the high byte
    // (0x0e00 for a model 14); a word below 0x100 is the model itself.
    quint16 modelNumber() const { return model > 0xFF ? quint16(model >> 8) : model; }
    QString toHex() const;
};

// A simulated KVT-80 instrument: reads link frames from any number of links,
// answers those for its address (or for 255) through its command handlers.
// New model commands are added with setHandler.
class CSimInstrument : public QObject
{
    Q_OBJECT

public:
    // Fills the answer data; false sends no answer.
    using Handler = std::function<bool(const QByteArray &request, QByteArray &answer)>;

    static constexpr quint8 CommandGetSerialNumber = 0x01;
    static constexpr quint32 AnyAddress = 255;

    explicit CSimInstrument(QObject *parent = nullptr);

    quint32 address() const { return m_address; }
    void setAddress(quint32 address) { m_address = address; }
    SSimSerialNumber serialNumber() const { return m_serialNumber; }
    void setSerialNumber(const SSimSerialNumber &serialNumber) { m_serialNumber = serialNumber; }
    // A silent instrument reads but never answers.
    bool isSilent() const { return m_silent; }
    void setSilent(bool silent) { m_silent = silent; }

    void setHandler(quint8 command, Handler handler) { m_handlers[command] = std::move(handler); }
    bool hasHandler(quint8 command) const { return bool(m_handlers[command]); }

    // Serves the link until it is destroyed or detached; the link is not owned.
    void attach(QIODevice *link);
    void detach(QIODevice *link);
    int requestCount() const { return m_requestCount; }

    // The identification answer data: Model, Number, Release, Serial, little-endian.
    QByteArray identificationData() const;

signals:
    void requestReceived(quint8 command, const QByteArray &data);
    void answerSent(quint8 command, const QByteArray &frame);

private:
    void readLink(QIODevice *link);
    bool addressedToMe(const SSimFrame &frame) const;
    void answer(QIODevice *link, const SSimFrame &request);

    quint32 m_address = 1;
    SSimSerialNumber m_serialNumber;
    bool m_silent = false;
    int m_requestCount = 0;
    // By command byte: a request's handler is one index away.
    std::array<Handler, 256> m_handlers;
    QHash<QIODevice *, CSimFrameReader> m_readers;
};

} // namespace OXTSim
