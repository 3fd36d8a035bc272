#pragma once

#include <QString>

#include "dispatcher/dispatcherhandler.h"
#include "dispatcher/trendwatchtable.h"

namespace OXTServer {

// Trend watching (codes 28 and 102): one trend interviewer per watched
// device, at the shortest period any client asked for.
class CTrendHandler : public CDispatcherHandler
{
public:
    using CDispatcherHandler::CDispatcherHandler;

    THandler handlerFor(int code) override;

    // A client that went away watches nothing any more: each device it
    // watched follows its remaining watchers, or stops its trend polling.
    void removeTrendWatcher(const QUuid &interactionGuid);
    const CTrendWatchTable &trendWatchTable() const { return m_trendWatchTable; }

    // The texts that name a device in journal lines: the device (serial and
    // subdivision), then its brigade, work, field, cluster and well. True when
    // no texts were made: no project, an unknown device, or no KVT-80 state.
    static bool deviceTexts(const QUuid &deviceGuid, QString &deviceText, QString &brigadeText, QString &workText,
                            QString &fieldText, QString &clusterText, QString &wellText);

private:
    void processWatchTrends(const QUuid &interactionGuid, const OXTCore::COXTMessage *message);
    void processWatchTrendsJson(const QUuid &interactionGuid, OXTCore::COXTMessage *message);
    void startTrendWatch(const QUuid &interactionGuid, const QUuid &deviceGuid, quint32 period);
    void stopTrendWatch(const QUuid &interactionGuid, const QUuid &deviceGuid, bool writeLine);
    void changeTrendPeriod(const QUuid &interactionGuid, const QUuid &deviceGuid, quint32 period);
    void followMinimumPeriod(STrendWatchEntry &entry);
    void writeTrendLine(const QUuid &interactionGuid, const QUuid &deviceGuid, bool start) const;

    CTrendWatchTable m_trendWatchTable;
};

} // namespace OXTServer
