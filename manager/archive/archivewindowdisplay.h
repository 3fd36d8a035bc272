#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "archive/productivityanalysis.h"
#include "model/corefunctions.h"

namespace OXTCore {
class COXTDBKVT80ArchiveChannelsInfo;
class COXTDevice;
class COXTMediaInfo;
class COXTSubdivision;
} // namespace OXTCore

namespace OXTClient {
class CClientConnection;
} // namespace OXTClient

namespace OXTGui {

class CArchiveDisplayDecoder;
class CFormArchive;
class COXTFrontDisplayArchiveChartStateHolder;

// The archive window's display of the shown days: the channels request of
// the tree selection, the decode of its answer into curves and markers, the
// Events, Works, Time and Analysis tables, the productivity of channel 0 and
// the archived media with its player.
class CArchiveWindowDisplay
{
public:
    explicit CArchiveWindowDisplay(CFormArchive &owner)
        : w(owner)
    {
    }

    void clearArchiveDisplay();
    // The shown days are built again from what the window holds, once the
    // directory handling that asks for it has ended: the header and the
    // markers name brigades, works and places by the current directory.
    void rebuildAfterDirectoryChange(const QUuid &deviceGuid, const QList<QDate> &dates);
    // The channels request of the codes-tree selection and its display.
    void requestChannelsForSelection(const QList<QStandardItem *> &dateItems);
    void requestArchiveChannels(bool periodic);
    // Decodes the shown days of info (the caller keeps it) into curves,
    // markers, events, the header, the tables and the grid.
    void buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool keepLoadedChannels,
                             bool loadGivenChannels, QList<quint16> channels);
    void clearMarkerLists();
    static OXTCore::TMapKVT80CodeTypeString codesOf(const QMap<int, QString> &codes);
    // The codes of a codes-tree entry with those of its group.
    static OXTCore::TMapKVT80CodeTypeString unitedCodes(const OXTCore::TMapKVT80CodeTypeString &entry,
                                                        const OXTCore::TMapKVT80CodeTypeString &group);
    // The media of the shown days and the player above the charts.
    void buildMediaList(OXTCore::COXTMediaInfo *mediaInfo, bool keepPlayer);
    void createMediaPlayer(const QUuid &connectionGuid, const QUuid &deviceGuid, int dateCount,
                           const QStringList &cameras);
    void removeMediaPlayer();
    void moveChartsPositionMarker(quint32 seconds);
    // The Events, Works, Time and Analysis tables.
    void fillEventsTable(const QList<QDateTime> &times, const QStringList &texts);
    void fillWorksTable(const QList<QDateTime> &starts, const QDateTime &end);
    void fillTimeTable(const QList<QDateTime> &bounds, const QList<bool> &startFlags, quint64 &total);
    void fillAnalysisTable(quint64 total, quint64 unproductive);
    // Empties the four tables and their copies in the report.
    void clearTables();
    // The productivity analysis of channel 0.
    void processChannelSample(SProductivityAnalysis &analysis, const QDateTime &time, double value, bool breakFlag);
    void accumulateUnproductiveTime(SProductivityAnalysis &analysis, const QDateTime &runStart, double runValue);

private:
    void showNoChannelsData(OXTCore::COXTSubdivision *subdivision, OXTCore::COXTDevice *device,
                            OXTClient::CClientConnection *connection);
    QSet<quint16> channelsToDecode(const CArchiveDisplayDecoder &decoder,
                                   const COXTFrontDisplayArchiveChartStateHolder *holder, bool keepLoadedChannels,
                                   bool loadGivenChannels, const QList<quint16> &channels) const;

    CFormArchive &w;
};

} // namespace OXTGui
