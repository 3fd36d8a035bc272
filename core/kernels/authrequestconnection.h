#pragma once

#include "baseconnection.h"

namespace OXTCore {

class CRequester;

// URL requests to a video surveillance unit, with the unit's login where its
// connection type calls for one. Each sent byte array is the URL.
class CAuthRequestConnection : public CBaseConnection
{
    Q_OBJECT

public:
    using CBaseConnection::CBaseConnection;

    void start() override;
    void stop() override;
    // Blocks until the reply or its 3000 ms time-out; the body comes back
    // through signalResponceGetted.
    void send(const QByteArray &data) override;

    CRequester *requester() const { return m_requester; }

public slots:
    void slotError(int error);

private:
    CRequester *m_requester = nullptr;
};

} // namespace OXTCore
