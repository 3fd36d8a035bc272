#pragma once

// A scripted service on a thread of its own that logs a manager in to a
// project without devices and then tells it of instruments that connected
// (device candidates), as many as a test likes, all at once: what the
// instrument dock meets when a large site's instruments come up together.
// The messages are the service's own (its reply factory): whoever includes
// this links the service library.

#include <QElapsedTimer>
#include <QList>
#include <QScopedPointer>
#include <QThread>
#include <QUuid>
#include <QVector>

#include "clientconnection.h"
#include "connectionholder.h"
#include "dispatcher/serverreplyfactory.h"
#include "model/devicecandidate.h"
#include "model/jsongraph.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "scriptedservice.h"
#include "serviceprocess.h"
#include "subdivisionloginanswer.h"

namespace OXTTest {

class CCandidateBurstService
{
public:
    CCandidateBurstService()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        const QByteArray answer = subdivisionLoginAnswer(QStringLiteral("Field crews"));
        QMetaObject::invokeMethod(
            &m_context,
            [this, answer] {
                m_service = new CScriptedService;
                m_service->setLoginAnswer(answer);
                m_service->setAnswersChecks(true);
                m_port = m_service->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~CCandidateBurstService()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_service; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    // A connection of the process's holder to it, as the administrator,
    // connecting.
    OXTClient::CClientConnection *connectClient() const
    {
        auto *connection = new OXTClient::CClientConnection;
        connection->setName(QStringLiteral("Site"));
        connection->setHost(QStringLiteral("127.0.0.1"));
        connection->setPort(m_port);
        connection->setLogin(CServiceProcess::adminLogin());
        connection->setPassword(CServiceProcess::adminPassword());
        connection->setConnectionTimeout(2000);
        OXTClient::CClientConnectionHolder::instance()->addConnection(connection);
        connection->connectToServer();
        return connection;
    }

    // The instrument of candidate `index`: its model 14, its own number and
    // serial, its net address.
    // Written out as an instrument reads: serial, release 1, number, model 14.
    static QString serialHex(int index)
    {
        return QString::asprintf("%04X0001%04X0E00", unsigned(index >> 16) & 0xFFFFu, unsigned(index) & 0xFFFFu);
    }
    static quint32 netAddress(int index) { return quint32(index % 250 + 1); }

    // The messages telling of candidates first .. first + count - 1, each
    // of an instrument conversation of its own, whose GUIDs go to guids in
    // order.
    static QVector<QByteArray> candidateMessages(int first, int count, QList<QUuid> &guids)
    {
        QVector<QByteArray> texts;
        texts.reserve(count);
        for (int index = first; index < first + count; ++index) {
            auto *candidate = new OXTCore::COXTKVT80DeviceCandidate;
            candidate->setIntercationGuid(QUuid::createUuid());
            candidate->setNewAddress(netAddress(index));
            candidate->setSerialNumber(serialNumber(index));
            guids.append(candidate->intercationGuid());
            QScopedPointer<OXTCore::COXTMessage> message(
                OXTServer::createKvt80DeviceCandidateAddedMessage(candidate));
            texts.append(message->encode());
        }
        return texts;
    }
    // The messages telling that the instruments of those conversations went.
    static QVector<QByteArray> removalMessages(const QList<QUuid> &guids)
    {
        QVector<QByteArray> texts;
        texts.reserve(guids.size());
        for (const QUuid &guid : guids) {
            QScopedPointer<OXTCore::COXTMessage> message(OXTServer::createKvt80DeviceCandidateRemovedMessage(guid));
            texts.append(message->encode());
        }
        return texts;
    }
    // Sent from the service's thread, one after the other, as made.
    void send(const QVector<QByteArray> &texts)
    {
        QMetaObject::invokeMethod(&m_context, [this, texts] {
            for (const QByteArray &text : texts)
                m_service->send(text);
        });
    }

private:
    static OXTCore::COXTKVT80SerialNumber *serialNumber(int index)
    {
        auto *serial = new OXTCore::COXTKVT80SerialNumber;
        serial->setModel(quint16(14 << 8));
        serial->setRelease(1);
        serial->setNumber(quint16(index));
        serial->setSerial(quint16(index >> 16));
        return serial;
    }

    QThread m_thread;
    QObject m_context;
    CScriptedService *m_service = nullptr;
    quint16 m_port = 0;
};

} // namespace OXTTest
