#pragma once
// One simulated model 7 on loopback with its archive ring, for the kernel
// manager's polling tests: counts the requests and interviews it is asked,
// and watches which of the kernels' connections speak, in order.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpSocket>

#include <functional>

#include "siminstrument.h"
#include "simlinks.h"
#include "simmodel7.h"

namespace OXTTest {

struct SSimulatedDevice
{
    SSimulatedDevice(quint32 address, const QDateTime &ringStart) : model(&instrument), link(&instrument)
    {
        instrument.setAddress(address);
        model.buildRing(1, 4, 512, 1, false, ringStart);
        QObject::connect(&link, &OXTSim::CSimTcpListenLink::peerConnected, &link, [this] { watchNewConnections(); });
        QObject::connect(&instrument, &OXTSim::CSimInstrument::requestReceived, &link, [this](quint8 command) {
            ++requests;
            if (command == OXTSim::CSimInstrument::CommandGetSerialNumber)
                ++interviews;
            if (onRequest)
                onRequest();
        });
    }

    // Every kernel dials a connection of its own: the order in which the
    // connections speak shows whether two kernels of the device overlapped.
    // A closed connection's socket goes, and a later one may be made at its
    // address: it is forgotten as it goes, and ids are never given twice.
    void watchNewConnections()
    {
        for (QTcpSocket *socket : link.findChildren<QTcpSocket *>()) {
            if (connectionIds.contains(socket))
                continue;
            const int id = nextConnectionId++;
            connectionIds.insert(socket, id);
            QObject::connect(socket, &QObject::destroyed, &link, [this, socket] { connectionIds.remove(socket); });
            QObject::connect(socket, &QIODevice::readyRead, &link, [this, id] {
                if (speakers.isEmpty() || speakers.last() != id)
                    speakers.append(id);
            });
        }
    }
    // True while no connection spoke again after another one had.
    bool oneKernelAtATime() const { return QSet<int>(speakers.cbegin(), speakers.cend()).size() == speakers.size(); }

    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel7 model;
    OXTSim::CSimTcpListenLink link;
    int requests = 0;
    // Each main interview begins by asking the instrument who it is.
    int interviews = 0;
    QHash<QObject *, int> connectionIds;
    int nextConnectionId = 0;
    QList<int> speakers;
    std::function<void()> onRequest;
};

} // namespace OXTTest
