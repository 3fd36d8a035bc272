// What the devices tab's rows cost in tool tips at a login: the channels
// rows' records of 50 000 channels past their thresholds (6 250 devices of 8
// channels) made as the rows make them now, against the same records with
// every chip's tool tip and every Signaling cell's tool tip made as well, as
// the rows were made before. Three runs, min / median / max.
//
// bench_channeltooltips [devices] [runs]

#include "devices/htmlstringfabric.h"
#include "devices/signaling.h"
#include "model/channel.h"
#include "model/presentobjects.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace OXTCore;
using namespace OXTGui;

namespace {

constexpr int kChannels = 8;

QString figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 / %2 / %3 ms")
        .arg(values.front(), 0, 'f', 1)
        .arg(values.at(values.size() / 2), 0, 'f', 1)
        .arg(values.back(), 0, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int devices = arguments.size() > 1 ? arguments.at(1).toInt() : 6250;
    const int runs = arguments.size() > 2 ? arguments.at(2).toInt() : 3;

    std::vector<std::unique_ptr<COXTChannelHolder>> holders;
    for (int d = 0; d < devices; ++d) {
        auto holder = std::make_unique<COXTChannelHolder>();
        for (int c = 0; c < kChannels; ++c) {
            auto *channel = new COXTKVT80Model7Channel;
            channel->setCode(quint32(0x0100 + c));
            channel->setName(QStringLiteral("Channel %1").arg(c));
            channel->setSymbol(QStringLiteral("C%1").arg(c));
            channel->setMeasure(QStringLiteral("MPa"));
            channel->setPoint(2);
            channel->setLimit(10000);
            channel->setAlarm(20000);
            // Past the limit on even channels, past the alarm on odd ones.
            channel->setValue(c % 2 == 0 ? 150.25 + d % 7 : 250.5 + c);
            channel->setIsDefinedValue(true);
            holder->insertChannel(channel);
        }
        holders.push_back(std::move(holder));
    }

    std::vector<double> now;
    std::vector<double> before;
    qint64 keep = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (const auto &holder : holders) {
            CChannelsItemDelegate::SChannelInfoList list;
            makeChannelInfoList(holder.get(), list);
            keep += list.size();
        }
        now.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        for (const auto &holder : holders) {
            CChannelsItemDelegate::SChannelInfoList list;
            makeChannelInfoList(holder.get(), list);
            QStringList tips;
            for (const COXTBaseChannel *channel : OXTCore::presentObjects(holder->channels()))
                tips << HTMLStringFabric::makeChannelToolTip(channel);
            tips << HTMLStringFabric::makeSignalingToolTip(getChannelHolderSignalingState(holder.get()), holder.get());
            keep += list.size() + tips.size();
        }
        before.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("channels rows of %d devices x %d channels past their thresholds, %d runs (min / median / max)\n",
                devices, kChannels, runs);
    std::printf("  records as made now:                  %s\n", qPrintable(figures(now)));
    std::printf("  with every tool tip made (as before): %s\n", qPrintable(figures(before)));
    std::printf("  (%lld records)\n", static_cast<long long>(keep));
    return 0;
}
