// The display builder: a channels answer (or the kept one) becomes curves,
// markers, events, the header, the four tables and the chart grid.
#include "formarchive.h"

#include <optional>

#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include "archive/archivedisplaydecoder.h"
#include "archive/dbarchiveinfo.h"
#include "archive/formarchiveui.h"
#include "charts/channelcurve.h"
#include "charts/channelcurvedata.h"
#include "devices/connectedmirror.h"
#include "model/device.h"
#include "model/logger.h"
#include "model/states.h"
#include "model/stuff.h"
#include "state/chartdisplaystate.h"
#include "state/frontsystem.h"
#include "widgets/codessortfilterproxymodel.h"
#include "widgets/colorgenerator.h"

namespace OXTGui {

namespace {

constexpr int kMaxChannels = 1000;

} // namespace

void CFormArchive::saveCodesSelection()
{
    savedCodesSelection.keys.clear();
    savedCodesSelection.connectionGuid = currentConnectionGuid();
    for (const QModelIndex &index : codesSelectionModel->selectedIndexes()) {
        QStandardItem *item = codesModel->itemFromIndex(codesProxyModel->mapToSource(index));
        if (item)
            savedCodesSelection.keys.append(keyOfCodesTreeItem(item));
    }
}

void CFormArchive::clearMarkerLists()
{
    dateMarkerTimes.clear();
    dateMarkerTexts.clear();
    workMarkerTimes.clear();
    displayedWorkNames.clear();
    geoMarkerTimes.clear();
    geoMarkerTexts.clear();
    warningMarkerTimes.clear();
    warningMarkerTexts.clear();
    warningChannelIds.clear();
}

void CFormArchive::buildArchiveDisplay(OXTCore::COXTDBKVT80ArchiveChannelsInfo *info, bool keepLoadedChannels,
                                       bool loadGivenChannels, QList<quint16> channels)
{
    traceBuildStage("4");
    if (!info)
        return;
    if (!keepLoadedChannels && !loadGivenChannels)
        saveCodesSelection();

    std::optional<CConnectedMirror> mirror;
    mirror.emplace(currentConnectionGuid());
    if (!mirror->isValid())
        return;
    OXTCore::COXTSystem *system = mirror->system();
    OXTClient::CClientConnection *connection = mirror->connection();
    const QUuid deviceGuid = sentChannelsRequest.request.deviceGuid;
    selectedDeviceGuid = deviceGuid;
    selectedDates = sentChannelsRequest.request.dates;
    OXTCore::COXTDevice *device = system->device(deviceGuid);
    COXTFrontDevice *frontDevice = mirror->frontSystem()->frontDevice(deviceGuid);
    OXTCore::COXTSubdivision *subdivision =
        device && system->stuffHolder() ? system->stuffHolder()->findSubdivision(device->subDivisionGuid()) : nullptr;
    COXTFrontDisplayArchiveChartStateHolder *holder =
        frontDevice ? frontDevice->displayArchiveChartStateHolder() : nullptr;
    if (!device || !frontDevice || !subdivision || !holder)
        return;
    // A device that has not told its serial number yet has no clock either:
    // its days are drawn as if its time were unknown.
    auto *state = dynamic_cast<OXTCore::COXTKVT80DeviceState *>(device->deviceState());
    const QDateTime deviceTime = state && state->serialNumber() ? state->deviceTime() : QDateTime();

    CArchiveDisplayDecoder decoder(*this, subdivision, system->geoObjectsHolder(), deviceTime);
    const int channelCount = decoder.readFirstChannelCount(info);
    if (channelCount < 0)
        return;
    clearMarkerLists();
    CColorGenerator::instance()->reset();

    if (channelCount == 0 || channelCount > kMaxChannels) {
        OXTCore::CLogger::instance()->writeLog(
            QStringLiteral("No channel data error. Repair failed. channelsCount == %1").arg(channelCount), 2);
        if (!warningButtonForced)
            warningButtonSavedState = ui->pushButtonShowWarning->isChecked();
        warningButtonForced = true;
        ui->pushButtonShowWarning->setChecked(true);
        warningMarkerTimes.append(channelsRequest.windowBegin);
        warningMarkerTexts.append(QObject::tr("No channels data", "FormArchive"));
        warningChannelIds.append(65535);
        displayedWorkNames = selectionNames.works;
        buildChartHeader(subdivision, OXTCore::TMapKVT80CodeTypeString(), selectionNames.brigades,
                         selectionNames.fields, selectionNames.clusters, selectionNames.wells, device, connection);
        mirror.reset();
        for (QStandardItemModel *model : {eventsModel, worksModel, timeModel, analysisModel})
            if (model)
                model->removeRows(0, model->rowCount());
        createChartPanel(false, false, holder, QMap<quint16, SChannelCurveData *>(), QSet<quint16>());
        return;
    }

    if (warningButtonForced) {
        ui->pushButtonShowWarning->setChecked(warningButtonSavedState);
        keepLoadedChannels = false;
        loadGivenChannels = false;
    }
    warningButtonForced = false;
    decoder.readChannels(info);

    // Channels are known by id; a chart's curve is matched by its title.
    QHash<QString, quint16> idByTitle;
    for (auto it = decoder.curves.constBegin(); it != decoder.curves.constEnd(); ++it)
        idByTitle.insert(it.value()->title(), it.key());
    QSet<quint16> decoded;
    if (keepLoadedChannels) {
        for (CChannelsChart *chart : qAsConst(charts))
            for (CChannelCurve *curve : chart->channelCurves()) {
                const SChannelCurveData *data = curve ? curve->curveData() : nullptr;
                if (data && data->dataLoaded && idByTitle.contains(data->title()))
                    decoded.insert(idByTitle.value(data->title()));
            }
        if (loadGivenChannels)
            decoded = QSet<quint16>(channels.begin(), channels.end());
    } else if (loadGivenChannels) {
        decoded = QSet<quint16>(channels.begin(), channels.end());
    } else {
        for (const COXTFrontDisplayChartState *chartState : holder->displayChartStates()) {
            if (!chartState)
                continue;
            for (auto it = decoder.curves.constBegin(); it != decoder.curves.constEnd(); ++it) {
                const COXTFrontDisplayChannelState *channelState =
                    chartState->displayChannelState(it.value()->title());
                if (channelState && channelState->visible())
                    decoded.insert(it.key());
            }
        }
        decoded.insert(0);
    }
    decoder.decodedChannels = decoded;

    if (!decoder.decodeDates(info))
        return;

    buildChartHeader(subdivision, decoder.currentCodes.isEmpty() ? OXTCore::TMapKVT80CodeTypeString()
                                                                 : codesOf(decoder.currentCodes),
                     decoder.brigadeNames, decoder.fieldNames, decoder.clusterNames, decoder.wellNames, device,
                     connection);
    mirror.reset();

    if (!loadGivenChannels) {
        fillEventsTable(decoder.eventTimes, decoder.eventTexts);
        fillWorksTable(decoder.workStarts, decoder.analysis.lastSample.time);
        fillTimeTable(decoder.analysis.intervalBounds, decoder.analysis.intervalStartFlags,
                      decoder.analysis.totalDataTime);
        fillAnalysisTable(decoder.analysis.totalDataTime, decoder.analysis.unproductiveTime);
    }
    traceBuildStage("4.5");
    const QSet<quint16> taken = createChartPanel(keepLoadedChannels, loadGivenChannels, holder, decoder.curves, decoded);
    for (quint16 id : taken)
        decoder.curves.remove(id);
}

OXTCore::TMapKVT80CodeTypeString CFormArchive::codesOf(const QMap<int, QString> &codes)
{
    OXTCore::TMapKVT80CodeTypeString result;
    for (auto it = codes.constBegin(); it != codes.constEnd(); ++it)
        result.insert(OXTCore::EKVT80CodeType(it.key()), it.value());
    return result;
}

} // namespace OXTGui
