/*
 * Serves request frames from several links with one shared set of handlers. Each attached link has
 * its own frame reader, so partial frames from different links don't mix. When bytes arrive,
 * readLink feeds that reader, drops frames for other addresses, counts and announces the rest, and
 * passes them to answer unless the instrument is silent.
 */
#include "siminstrument.h"

#include <QAbstractSocket>
#include <QIODevice>

namespace OXTSim {

namespace {

void appendWord(QByteArray &out, quint16 word)
{
    out.append(char(word & 0xFF));
    out.append(char(word >> 8));
}

} // namespace

bool SSimSerialNumber::fromHex(const QString &text, SSimSerialNumber &out)
{
    if (text.size() != 16)
        return false;
    // Parsed into a local array first, so a bad digit group leaves out untouched.
    quint16 words[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        words[i] = quint16(text.mid(4 * i, 4).toUInt(&ok, 16));
        if (!ok)
            return false;
    }
    out.serial = words[0];
    out.release = words[1];
    out.number = words[2];
    out.model = words[3];
    return true;
}

QString SSimSerialNumber::toHex() const
{
    QString text;
    for (const quint16 word : {serial, release, number, model})
        text += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0'));
    return text;
}

CSimInstrument::CSimInstrument(QObject *parent)
    : QObject(parent)
{
    // The identification is built at each request, so a serial number set later is used.
    setHandler(CommandGetSerialNumber, [this](const QByteArray &, QByteArray &answer) {
        answer = identificationData();
        return true;
    });
}

QByteArray CSimInstrument::identificationData() const
{
    QByteArray data;
    appendWord(data, m_serialNumber.model);
    appendWord(data, m_serialNumber.number);
    appendWord(data, m_serialNumber.release);
    appendWord(data, m_serialNumber.serial);
    return data;
}

void CSimInstrument::attach(QIODevice *link)
{
    m_readers.insert(link, CSimFrameReader());
    connect(link, &QIODevice::readyRead, this, [this, link] { readLink(link); });
    connect(link, &QObject::destroyed, this, [this, link] { m_readers.remove(link); });
    // Bytes that came in before the connection was made have already signalled, so they are read
    // now rather than left until more arrive.
    if (link->bytesAvailable() > 0)
        readLink(link);
}

void CSimInstrument::detach(QIODevice *link)
{
    disconnect(link, nullptr, this, nullptr);
    m_readers.remove(link);
}

void CSimInstrument::readLink(QIODevice *link)
{
    auto reader = m_readers.find(link);
    if (reader == m_readers.end())
        return;
    reader->feed(link->readAll());
    SSimFrame frame;
    while (reader->takeFrame(frame)) {
        if (!addressedToMe(frame))
            continue;
        ++m_requestCount;
        emit requestReceived(frame.command, frame.data);
        if (!m_silent)
            answer(link, frame);
        // A slot or handler may have detached this link or attached another, which can invalidate
        // the iterator, so it is looked up afresh before the next frame.
        reader = m_readers.find(link);
        if (reader == m_readers.end())
            return;
    }
}

bool CSimInstrument::addressedToMe(const SSimFrame &frame) const
{
    return frame.address == AnyAddress || frame.address == m_address;
}

void CSimInstrument::answer(QIODevice *link, const SSimFrame &request)
{
    const Handler &handler = m_handlers[request.command];
    if (!handler)
        return;
    QByteArray data;
    if (!handler(request.data, data))
        return;
    // The answer carries the instrument's own address even when the request went to 255, and
    // repeats the request's long form.
    const QByteArray frame = encodeSimFrame(m_address, request.longAddress, request.command, data);
    link->write(frame);
    // Sent now rather than at the loop's next look at the socket: one call,
    // and no write notifier switched on and off for it.
    if (auto *socket = qobject_cast<QAbstractSocket *>(link))
        socket->flush();
    emit answerSent(request.command, frame);
}

} // namespace OXTSim
