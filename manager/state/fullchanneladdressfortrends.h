#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

namespace OXTGui {

// The address of one channel that the devices tab hands to the single-trends
// window.
struct SFullChannelAddressForTrends
{
    SFullChannelAddressForTrends() = default;
    SFullChannelAddressForTrends(const QUuid &connection, const QUuid &device, const QString &channel)
        : connectionGuid(connection), deviceGuid(device), channelName(channel)
    {
    }

    QUuid connectionGuid;
    int codeType = 0; // an EKVT80CodeType; the devices tab leaves it 0, the brigade
    QUuid deviceGuid;
    QString channelName;
};

} // namespace OXTGui

Q_DECLARE_METATYPE(OXTGui::SFullChannelAddressForTrends)
