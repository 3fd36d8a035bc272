/*
 * Lets the user choose a camera stream through four dependent boxes, server, videoreg, camera and
 * stream, laid over the video display. Each level is filled from the connection's mirror using the
 * selection above it, so refills run from the top down, with the signals of the refilled boxes
 * blocked until the last level is in place. announceUrl then emits the chosen link if it differs
 * from m_url, and updateMessage sets the text that explains why there is no picture. News from the
 * connection holder goes mainly through refreshFrom, which tries to keep the user's selection.
 * Nothing is announced while m_selectionApplied is unset; setSelection sets it.
 */
#include "camerawidget.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "connectionholder.h"
#include "ffmpeg.h"
#include "mirrorlocker.h"
#include "model/camera.h"
#include "model/connectioninfo.h"
#include "model/device.h"
#include "model/presentobjects.h"
#include "model/states.h"
#include "model/system.h"
#include "rtspthread.h"
#include "streamplayer.h"

#include "widgets/combowidth.h"

namespace OXTGui {

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTClient::CMirrorLocker;

namespace {

const char kGray[] = ":/OXTManager/Images/connection_gray.png";
const char kGreen[] = ":/OXTManager/Images/connection_green.png";
const char kYellow[] = ":/OXTManager/Images/connection_yellow.png";
const char kRed[] = ":/OXTManager/Images/connection_red.png";

// The interview info's Available property, as change records name it.
constexpr uint kInterviewAvailableId = 24;

QString noServerText()
{
    return QObject::tr("No available server connections", "stdafx");
}

QString noUnitText()
{
    return QObject::tr("No available network video surveillance", "CameraWidget");
}

QString noCameraText()
{
    return QObject::tr("No available camera", "CameraWidget");
}

QString noStreamItemText()
{
    return QObject::tr("-", "CameraWidget");
}

// Runs f on the connection's mirror under its read lock, only while the
// connection is connected; false when it did not run.
template <typename F>
bool readMirror(const QUuid &connectionGuid, F f)
{
    const CClientConnection *connection = CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        return false;
    // The lock lasts as long as this local, so f has to copy out what it needs; pointers into the
    // mirror must not leave the callback.
    const CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
    if (!mirror.storage() || !mirror.storage()->system())
        return false;
    f(*mirror.storage()->system());
    return true;
}

bool isVideoregType(const OXTCore::COXTDevice *device)
{
    return device
           && (device->deviceType() == OXTCore::DeviceTypeVideoreg10
               || device->deviceType() == OXTCore::DeviceTypeVideoreg11);
}

// Accepts null, so callers can pass the result of a device lookup straight in; a device of another
// type gives null too.
const OXTCore::COXTBaseCameraHolder *cameraHolderOf(const OXTCore::COXTDevice *device)
{
    if (!isVideoregType(device))
        return nullptr;
    const auto *state = OXTCore::objectCast<OXTCore::COXTBaseVideoregState>(device->deviceState());
    return state ? state->cameraHolder() : nullptr;
}

// The unit's icon and whether it counts as available.
QString videoregIcon(const OXTCore::COXTBaseInterviewInfo *info, char &available)
{
    // Written before any return, because fillVideoregs passes in a field that has no value yet. An
    // active, available unit with a poor connection is yellow but still counts as 1; gray and red
    // both leave 0.
    available = 0;
    if (!info->active())
        return QLatin1String(kGray);
    if (info->available()) {
        available = 1;
        return QLatin1String(info->goodConnect() ? kGreen : kYellow);
    }
    return QLatin1String(kRed);
}

// The unit's state comes first: an available camera behind an unavailable unit is gray, not green.
QString cameraIcon(char videoregAvailable, bool cameraAvailable)
{
    if (!videoregAvailable)
        return QLatin1String(kGray);
    return QLatin1String(cameraAvailable ? kGreen : kRed);
}

// Names the dynamic property in which each box carries its own lower width limit from makeCombo to
// fitCombos.
const char kNarrowestProperty[] = "narrowestWidth";

// The boxes over the picture are at least their narrow widths and as wide as
// their texts ("Локальное подключение" is no "Локально…"); a bar wider than
// the cell scrolls, its scroll bar shown while the mouse is over it.
QComboBox *makeCombo(QWidget *parent, int minimumWidth)
{
    auto *combo = new QComboBox(parent);
    combo->setProperty(kNarrowestProperty, minimumWidth);
    combo->setMinimumWidth(minimumWidth);
    combo->setMaximumHeight(20);
    combo->setAutoFillBackground(true);
    QPalette palette = combo->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    combo->setPalette(palette);
    return combo;
}

} // namespace

CCameraWidget::CCameraWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WidgetCamera"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new CStreamPlayer(this);
    layout->addWidget(m_player);

    // The bar is a child of the player and in no layout, so it floats over the picture and its
    // geometry has to be set by hand, here and in resizeEvent.
    m_bar = new QScrollArea(m_player);
    m_bar->setObjectName(QStringLiteral("scrollArea"));
    m_bar->setFrameShape(QFrame::NoFrame);
    m_bar->setStyleSheet(QStringLiteral("background-color:rgba( 255, 255, 255, 0% );"));
    m_bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bar->setWidgetResizable(true);
    m_bar->setGeometry(0, 0, m_player->width(), 50);
    auto *contents = new QWidget;
    auto *row = new QHBoxLayout(contents);
    row->setContentsMargins(2, 2, 2, 2);
    m_server = makeCombo(contents, 110);
    m_server->setObjectName(QStringLiteral("comboBoxServerConnection"));
    m_videoreg = makeCombo(contents, 110);
    m_videoreg->setObjectName(QStringLiteral("comboBoxNetworkVideoSurveillance"));
    m_camera = makeCombo(contents, 110);
    m_camera->setObjectName(QStringLiteral("comboBoxCamera"));
    m_stream = makeCombo(contents, 40);
    m_stream->setObjectName(QStringLiteral("comboBoxStream"));
    // Even while hidden, this box holds the link that currentUrl returns.
    m_stream->hide();
    row->addWidget(m_server);
    row->addWidget(m_videoreg);
    row->addWidget(m_camera);
    row->addWidget(m_stream);
    row->addStretch();
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_bar->setWidget(contents);
    // A scroll area paints on its viewport, so the filter has to sit there to see the paint
    // events.
    m_bar->viewport()->installEventFilter(this);

    // Filled before the signals are connected, so the first fill starts no cascade. The order
    // matters, as each call reads the selection made by the one before.
    fillServerConnections();
    fillVideoregs();
    fillCameras();
    fillStreams();

    connect(m_server, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CCameraWidget::slotServerConnectionComboCurrentIndexChanged);
    // The slot named after the type of information serves the videoreg box, and the one named
    // after information serves the stream box.
    connect(m_videoreg, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CCameraWidget::slotTypeOfInformationComboCurrentIndexChanged);
    connect(m_camera, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CCameraWidget::slotComboBoxCameraCurrentIndexChanged);
    connect(m_stream, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CCameraWidget::slotInformationComboCurrentIndexChanged);

    // These signals name the connection they concern, so slots that matter for one server only
    // compare it with the selected one first.
    CClientConnectionHolder *holder = CClientConnectionHolder::instance();
    connect(holder, &CClientConnectionHolder::signalConnectionAddedDevice, this,
            &CCameraWidget::slotConnectionAddedDevice);
    connect(holder, &CClientConnectionHolder::signalConnectionDeletedDevice, this,
            &CCameraWidget::slotConnectionDeletedDevice);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedOXTObject, this,
            &CCameraWidget::slotConnectionChangedOXTObject);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedCameraHolder, this,
            &CCameraWidget::slotConnectionChangedCameraHolder);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedInterviewState, this,
            &CCameraWidget::slotConnectionChangedInterviewState);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemInitialized, this,
            &CCameraWidget::slotConnectionSystemInitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionSystemDeinitialized, this,
            &CCameraWidget::slotConnectionSystemDeinitialized);
    connect(holder, &CClientConnectionHolder::signalConnectionChangedName, this,
            &CCameraWidget::slotConnectionChangedName);
    connect(holder, &CClientConnectionHolder::signalConnectionRemovedSubdivision, this,
            &CCameraWidget::slotConnectionRemovedSubdivision);
    connect(m_player, &CStreamPlayer::signalMouseDoubleClickEvent, this,
            &CCameraWidget::slotCameraWidgetFullScreenModeChanged);
}

CCameraWidget::~CCameraWidget()
{
    // The panel releases the thread; the display only lets go of its decoder.
    m_player->video()->setDecoder(nullptr);
}

// Lists

void CCameraWidget::fillServerConnections()
{
    m_server->clear();
    for (const CClientConnection *connection : CClientConnectionHolder::instance()->connections()) {
        if (connection->state() == CClientConnection::Connected)
            m_server->addItem(connection->name(), connection->guid());
    }
    m_server->model()->sort(0, Qt::AscendingOrder);
    // The placeholder carries a null guid, which the lower levels read as no server.
    if (m_server->count() == 0)
        m_server->addItem(noServerText(), QUuid());
    // The first item added became current and the sort may have moved it, so the top row is
    // selected explicitly.
    m_server->setCurrentIndex(0);
    fitCombos();
}

void CCameraWidget::fillVideoregs()
{
    m_videoreg->clear();
    m_videoregAvailability.clear();
    struct SItem
    {
        QString icon;
        QString name;
        QUuid guid;
        char available;
    };
    // Items are gathered under the mirror's lock and put into the box after it is released, which
    // keeps widget work out of the locked part.
    QList<SItem> items;
    bool anyUnit = false;
    const bool read = readMirror(currentConnectionGuid(), [&](const OXTCore::COXTSystem &system) {
        if (!system.deviceHolder())
            return;
        // Keyed by guid, so the units are listed in guid order whatever order the device holder
        // gives.
        QMap<QUuid, const OXTCore::COXTDevice *> units;
        for (const OXTCore::COXTDevice *device : OXTCore::presentObjects(system.deviceHolder()->devices())) {
            if (isVideoregType(device))
                units.insert(device->objectGuid(), device);
        }
        // Taken before units without interview info are skipped, so such a unit still keeps the
        // "no unit" placeholder away.
        anyUnit = !units.isEmpty();
        for (const OXTCore::COXTDevice *device : units) {
            if (!device->interviewInfo())
                continue;
            QString name = device->deviceName();
            // A nameless unit is shown by its host address, provided its connection info is of the
            // type that has one; otherwise the text stays empty.
            if (name.isEmpty()) {
                if (const auto *info =
                        OXTCore::objectCast<OXTCore::COXTAuthRequestConnectionInfo>(device->connectionInfo()))
                    name = info->hostAddress();
            }
            SItem item;
            item.icon = videoregIcon(device->interviewInfo(), item.available);
            item.name = name;
            item.guid = device->objectGuid();
            items.append(item);
        }
    });
    // Without a readable mirror the box stays empty, without even a placeholder, and
    // currentVideoregGuid gives null.
    if (!read)
        return;
    for (const SItem &item : items) {
        m_videoreg->addItem(QIcon(item.icon), item.name, item.guid);
        // Appended in step with the box, so entry i describes item i. The placeholder below gets
        // no entry, and lookups for it fall back to 0.
        m_videoregAvailability.append(item.available);
    }
    if (!anyUnit)
        m_videoreg->addItem(noUnitText(), QUuid());
    m_videoreg->setCurrentIndex(0);
    fitCombos();
}

void CCameraWidget::fillCameras()
{
    m_camera->clear();
    m_cameraAvailability.clear();
    const QUuid unit = currentVideoregGuid();
    // The default of 0 also covers an empty box, whose current index is -1.
    const char unitAvailable = m_videoregAvailability.value(m_videoreg->currentIndex(), 0);
    bool found = false;
    bool empty = true;
    QList<QPair<QUuid, QPair<QString, bool>>> cameras;
    readMirror(currentConnectionGuid(), [&](const OXTCore::COXTSystem &system) {
        const OXTCore::COXTDevice *device = unit.isNull() ? nullptr : system.device(unit);
        const OXTCore::COXTBaseCameraHolder *holder = cameraHolderOf(device);
        if (!holder)
            return;
        found = true;
        empty = holder->cameraList().isEmpty();
        // The cameras keep the order of their channels and are not sorted by name.
        for (const QUuid &guid : holder->camerasByChannel()) {
            const OXTCore::COXTBaseCameraInfo *camera = holder->camera(guid);
            if (camera)
                cameras.append({guid, {camera->displayName(), camera->isAvailable()}});
        }
    });
    // No unit, no camera holder or no readable mirror leaves the box empty; only a holder without
    // cameras gets the placeholder.
    if (!found)
        return;
    for (const auto &camera : cameras) {
        m_camera->addItem(QIcon(cameraIcon(unitAvailable, camera.second.second)), camera.second.first, camera.first);
        m_cameraAvailability.append(camera.second.second ? 1 : 0);
    }
    // The placeholder's data is a string and not a guid, which is how currentCameraGuid tells it
    // from a camera.
    if (empty)
        m_camera->addItem(noCameraText(), QString());
    m_camera->setCurrentIndex(0);
    fitCombos();
}

void CCameraWidget::fillStreams()
{
    m_stream->clear();
    QList<QString> links;
    const QUuid unit = currentVideoregGuid();
    const QUuid cameraGuid = currentCameraGuid();
    if (!unit.isNull() && !cameraGuid.isNull()) {
        readMirror(currentConnectionGuid(), [&](const OXTCore::COXTSystem &system) {
            const OXTCore::COXTBaseCameraHolder *holder = cameraHolderOf(system.device(unit));
            const OXTCore::COXTBaseCameraInfo *camera = holder ? holder->camera(cameraGuid) : nullptr;
            if (camera)
                links = camera->threadLinkList();
        });
    }
    // Unlike the unit and camera boxes, this one ends up with at least one item on every path, if
    // only the dash with an empty link.
    if (links.isEmpty()) {
        m_stream->addItem(noStreamItemText(), QString());
    } else {
        // The texts count from 1 while indexes and stream numbers count from 0: with three links,
        // stream number 2 is the item shown as 3.
        for (int i = 0; i < links.size(); ++i)
            m_stream->addItem(QString::number(i + 1), links.at(i));
    }
    m_stream->setCurrentIndex(0);
    fitCombos();
}

// Current selection

QUuid CCameraWidget::currentConnectionGuid() const
{
    // An empty box, no current item and the placeholder all come out as a null guid.
    return m_server->count() ? m_server->currentData().toUuid() : QUuid();
}

QUuid CCameraWidget::currentVideoregGuid() const
{
    return m_videoreg->count() ? m_videoreg->currentData().toUuid() : QUuid();
}

QUuid CCameraWidget::currentCameraGuid() const
{
    const QVariant data = m_camera->count() ? m_camera->currentData() : QVariant();
    // The type is checked before converting, because the placeholder item holds a string.
    return data.userType() == QMetaType::QUuid ? data.toUuid() : QUuid();
}

int CCameraWidget::currentStreamNumber() const
{
    // With no current item the index is -1; it is reported as 0, the number of the first stream.
    return m_stream->count() ? qMax(0, m_stream->currentIndex()) : 0;
}

QString CCameraWidget::currentUrl() const
{
    return m_stream->count() ? m_stream->currentData().toString() : QString();
}

QString CCameraWidget::message() const
{
    // The display may still hold a text while the picture is shown, so the text counts only when
    // no video is visible.
    return m_player->video()->isVideoShown() ? QString() : m_player->video()->message();
}

// Cascades

void CCameraWidget::slotServerConnectionComboCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    {
        // Clearing and refilling would make each box signal its own change and start cascades over
        // half-filled levels. The blockers end with this scope, so announceUrl runs once, on the
        // final selection.
        const QSignalBlocker units(m_videoreg), cameras(m_camera), streams(m_stream);
        fillVideoregs();
        fillCameras();
        fillStreams();
    }
    announceUrl();
}

void CCameraWidget::slotTypeOfInformationComboCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    {
        // The unit box has already changed and is left alone; only the two levels that depend on
        // it are refilled.
        const QSignalBlocker cameras(m_camera), streams(m_stream);
        fillCameras();
        fillStreams();
    }
    announceUrl();
}

void CCameraWidget::slotComboBoxCameraCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    {
        const QSignalBlocker streams(m_stream);
        fillStreams();
    }
    announceUrl();
}

// No level depends on the stream box, so the link can be announced at once.
void CCameraWidget::slotInformationComboCurrentIndexChanged(int index)
{
    Q_UNUSED(index)
    announceUrl();
}

void CCameraWidget::slotCameraWidgetFullScreenModeChanged()
{
    emit signalCameraWidgetFullScreenModeChanged();
}

void CCameraWidget::announceUrl()
{
    // Before the first setSelection the boxes hold only default choices, which must not replace
    // the cell's stream.
    if (!m_selectionApplied || m_stream->count() == 0)
        return;
    const QString url = currentUrl();
    if (url != m_url) {
        // Stored before the signal goes out: if a receiver calls setThread, the link that it puts
        // into m_url is not overwritten afterwards.
        m_url = url;
        emit signalUrlWasChanged(url);
    }
    // Runs even when the link is unchanged, since another unit or camera can change the text
    // alone.
    updateMessage();
}

void CCameraWidget::updateMessage()
{
    // The levels are tested from the server down and the first failure gives the text. A missing
    // camera is tested before the unit's availability, so an unavailable unit without cameras
    // reads as "No available camera".
    QString text;
    const QUuid connectionGuid = currentConnectionGuid();
    const CClientConnection *connection =
        connectionGuid.isNull() ? nullptr : CClientConnectionHolder::instance()->getConnection(connectionGuid);
    if (!connection || connection->state() != CClientConnection::Connected)
        text = noServerText();
    else if (currentVideoregGuid().isNull())
        text = noUnitText();
    else if (currentCameraGuid().isNull())
        text = noCameraText();
    else if (m_videoregAvailability.value(m_videoreg->currentIndex(), 0) == 0)
        text = QObject::tr("Current video surveillance is not available", "CameraWidget");
    else if (m_cameraAvailability.value(m_camera->currentIndex(), 0) == 0)
        text = QObject::tr("Camera is not available", "CameraWidget");
    else if (m_stream->currentIndex() < 0 || m_stream->itemText(0) == noStreamItemText())
        text = QObject::tr("No available camera stream", "CameraWidget");
    // The text is still empty only if every test passed; the first argument is true in just that
    // case.
    m_player->video()->setMessage(text.isEmpty(), text);
}

void CCameraWidget::setSelection(const QUuid &connectionGuid, const QUuid &videoregGuid, const QUuid &cameraGuid,
                                 quint8 streamNumber)
{
    // When the boxes already show the request, nothing is refilled. The first call must still set
    // the flag and announce, because the earlier fills stayed silent.
    if (currentConnectionGuid() == connectionGuid && currentVideoregGuid() == videoregGuid
        && currentCameraGuid() == cameraGuid && currentStreamNumber() == streamNumber) {
        if (!m_selectionApplied) {
            m_selectionApplied = true;
            announceUrl();
        }
        return;
    }
    {
        const QSignalBlocker servers(m_server), units(m_videoreg), cameras(m_camera), streams(m_stream);
        const int serverIndex = m_server->findData(connectionGuid);
        // An unknown server leaves the server box as it is, and the lower levels fall back to that
        // server's first items.
        if (serverIndex < 0) {
            fillVideoregs();
            fillCameras();
            fillStreams();
        } else {
            m_server->setCurrentIndex(serverIndex);
            fillVideoregs();
            const int unitIndex = m_videoreg->findData(videoregGuid);
            // The unit is not in the list, so the first unit chosen by fillVideoregs stays and its
            // cameras and streams are loaded.
            if (unitIndex < 0) {
                fillCameras();
                fillStreams();
            } else {
                m_videoreg->setCurrentIndex(unitIndex);
                fillCameras();
                // A null guid asks for no particular camera, so it is not searched for and the
                // first camera stays selected.
                const int cameraIndex = cameraGuid.isNull() ? -1 : m_camera->findData(cameraGuid);
                if (cameraIndex < 0) {
                    fillStreams();
                } else {
                    m_camera->setCurrentIndex(cameraIndex);
                    fillStreams();
                    // A number past the end is ignored and the first stream stays: with two links,
                    // 1 selects the second and 2 changes nothing.
                    if (streamNumber < m_stream->count())
                        m_stream->setCurrentIndex(streamNumber);
                }
            }
        }
    }
    // Must be set before announceUrl, which returns at once without it.
    m_selectionApplied = true;
    announceUrl();
}

void CCameraWidget::setThread(CRtspThread *thread)
{
    m_thread = thread;
    if (thread) {
        m_player->video()->setDecoder(thread->decoder());
        // Taking over the thread's link means that announcing the same link later emits nothing.
        m_url = thread->getUrl();
        // The matching release is not made in this class; as the destructor notes, it is up to the
        // panel.
        thread->retain();
    } else {
        m_player->video()->setDecoder(nullptr);
        // With the link cleared, the next announceUrl emits again for any link that is not empty,
        // even the one just dropped.
        m_url.clear();
    }
}

// Keeping the selection

void CCameraWidget::restoreIndex(QComboBox *combo, int index)
{
    // A position that no longer exists selects nothing instead of the first item: index 3 in a box
    // now holding two items becomes -1.
    combo->setCurrentIndex(index < combo->count() ? index : -1);
}

// The numbers follow the order of the combos array in refreshFrom: 0 server, 1 unit, 2 camera, and
// the rest streams.
void CCameraWidget::fillLevel(int level)
{
    switch (level) {
    case 0:
        fillServerConnections();
        break;
    case 1:
        fillVideoregs();
        break;
    case 2:
        fillCameras();
        break;
    default:
        fillStreams();
        break;
    }
}

void CCameraWidget::refreshFrom(int level)
{
    QComboBox *const combos[] = {m_server, m_videoreg, m_camera, m_stream};
    // Read before the refill clears the box. The callers pass levels 0 to 2; there is no guid for
    // the stream level.
    const QUuid guid = level == 0 ? currentConnectionGuid() : level == 1 ? currentVideoregGuid() : currentCameraGuid();
    int indexes[4] = {-1, -1, -1, -1};
    bool blocked[4] = {false, false, false, false};
    // The levels below are remembered by position, not by guid. The earlier blocking state is kept
    // as well, so a box that a caller had already blocked stays blocked at the end.
    for (int i = level; i < 4; ++i) {
        indexes[i] = combos[i]->currentIndex();
        blocked[i] = combos[i]->blockSignals(true);
    }
    fillLevel(level);
    // A null guid means that nothing real was selected. It counts as not found, so a server that
    // appears where the placeholder was becomes the selection and is announced.
    const int index = guid.isNull() ? -1 : combos[level]->findData(guid);
    const bool found = index >= 0;
    if (found)
        combos[level]->setCurrentIndex(index);
    // Each position is restored before the next level is filled, because that fill reads it. If
    // the guid was lost, the first items chosen by the fills stay.
    for (int i = level + 1; i < 4; ++i) {
        fillLevel(i);
        if (found)
            restoreIndex(combos[i], indexes[i]);
    }
    for (int i = level; i < 4; ++i)
        combos[i]->blockSignals(blocked[i]);
    // An item found again keeps the cell's stream, whatever changed below it.
    if (found)
        updateMessage();
    else
        announceUrl();
}

void CCameraWidget::refreshServerConnections()
{
    refreshFrom(0);
}

void CCameraWidget::refreshVideoregs()
{
    // Units depend on a selected server, so an empty server box leaves nothing to refresh.
    if (m_server->count() > 0)
        refreshFrom(1);
}

void CCameraWidget::refreshCameras()
{
    if (m_server->count() > 0 && m_videoreg->count() > 0)
        refreshFrom(2);
}

// The connection holder

bool CCameraWidget::isCurrentConnection(const QUuid &connectionGuid) const
{
    // The placeholder server has a null guid, so null is ruled out first and cannot match it.
    return !connectionGuid.isNull() && connectionGuid == currentConnectionGuid();
}

bool CCameraWidget::isVideoreg(const QUuid &connectionGuid, const QUuid &deviceGuid) const
{
    // Stays false when the mirror cannot be read or no longer has the device.
    bool videoreg = false;
    readMirror(connectionGuid, [&](const OXTCore::COXTSystem &system) {
        videoreg = isVideoregType(system.device(deviceGuid));
    });
    return videoreg;
}

void CCameraWidget::slotConnectionAddedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    if (isCurrentConnection(connectionGuid) && isVideoreg(connectionGuid, deviceGuid))
        refreshVideoregs();
}

void CCameraWidget::slotConnectionChangedInterviewState(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    if (isCurrentConnection(connectionGuid) && m_videoreg->count() > 0 && isVideoreg(connectionGuid, deviceGuid))
        refreshVideoregs();
}

// The device's type is not asked here: isVideoreg would say no for a device that has already left
// the mirror. Any deletion on the selected server therefore refreshes the units.
void CCameraWidget::slotConnectionDeletedDevice(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    Q_UNUSED(deviceGuid)
    if (isCurrentConnection(connectionGuid))
        refreshVideoregs();
}

void CCameraWidget::slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid)
{
    Q_UNUSED(subdivisionGuid)
    if (isCurrentConnection(connectionGuid) && m_camera->count() > 0)
        refreshVideoregs();
}

void CCameraWidget::slotConnectionChangedCameraHolder(const QUuid &connectionGuid, const QUuid &deviceGuid)
{
    // Only the selected unit's cameras are in the box; those of another unit are read when it is
    // chosen.
    if (isCurrentConnection(connectionGuid) && deviceGuid == currentVideoregGuid())
        refreshCameras();
}

// A new name can change the sorted order, so the whole server box is rebuilt whichever connection
// was renamed. The selected server is found again by guid, which keeps the stream.
void CCameraWidget::slotConnectionChangedName(const QUuid &connectionGuid, const QString &name)
{
    Q_UNUSED(connectionGuid)
    Q_UNUSED(name)
    refreshServerConnections();
}

void CCameraWidget::slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &objectGuid,
                                                   uint baseClassId, uint propertyId, const QVariant &additionalInfo,
                                                   const QVariant &oldValue)
{
    Q_UNUSED(oldValue)
    if (!isCurrentConnection(connectionGuid))
        return;
    // In both cases handled below this is the guid of the unit; for a camera change objectGuid is
    // the camera itself.
    const QUuid deviceGuid = additionalInfo.toUuid();
    if (baseClassId == OXTCore::COXTBaseCameraInfo::ClassID
        && propertyId == uint(OXTCore::COXTBaseCameraInfo::IsAvailableId)) {
        if (deviceGuid != currentVideoregGuid())
            return;
        const int index = m_camera->findData(objectGuid);
        if (index < 0 || currentCameraGuid().isNull())
            return;
        bool available = false;
        bool found = false;
        // The record only says that the property changed, so the value is read from the mirror;
        // found tells an unavailable camera from one that could not be read.
        readMirror(connectionGuid, [&](const OXTCore::COXTSystem &system) {
            const OXTCore::COXTBaseCameraHolder *holder = cameraHolderOf(system.device(deviceGuid));
            const OXTCore::COXTBaseCameraInfo *camera = holder ? holder->camera(objectGuid) : nullptr;
            if (camera) {
                found = true;
                available = camera->isAvailable();
            }
        });
        // Checks the index against the list as well, since a placeholder item has no entry there.
        if (!found || index >= m_cameraAvailability.size())
            return;
        // Updated in place without a refill, so the selection and the link stay and only the icon
        // and the text follow.
        m_cameraAvailability[index] = available ? 1 : 0;
        m_camera->setItemIcon(
            index, QIcon(cameraIcon(m_videoregAvailability.value(m_videoreg->currentIndex(), 0), available)));
        updateMessage();
    } else if (baseClassId == OXTCore::COXTBaseInterviewInfo::ClassID && propertyId == kInterviewAvailableId) {
        const int index = m_videoreg->findData(deviceGuid);
        if (index < 0 || deviceGuid.isNull() || index >= m_videoregAvailability.size())
            return;
        QString icon;
        char available = 0;
        readMirror(connectionGuid, [&](const OXTCore::COXTSystem &system) {
            const OXTCore::COXTDevice *device = system.device(deviceGuid);
            if (device && device->interviewInfo())
                icon = videoregIcon(device->interviewInfo(), available);
        });
        // videoregIcon returns a path in every case, so an empty one means that the unit or its
        // interview info could not be read.
        if (icon.isEmpty())
            return;
        m_videoreg->setItemIcon(index, QIcon(icon));
        // Compared before the old value is overwritten. Going from green to yellow keeps it at 1,
        // so only the unit's icon changes; going to red makes it 0, and the selected unit's
        // cameras must be redrawn in gray.
        const bool changed = m_videoregAvailability.at(index) != available;
        m_videoregAvailability[index] = available;
        if (index == m_videoreg->currentIndex() && changed)
            refreshCameras();
    }
}

void CCameraWidget::slotConnectionSystemDeinitialized(const QUuid &connectionGuid)
{
    Q_UNUSED(connectionGuid)
    if (m_server->count() == 1) {
        // With a single item in the box, the refresh below may leave only the placeholder, so the
        // selection is saved first for slotConnectionSystemInitialized to bring back.
        m_rememberedConnection = currentConnectionGuid();
        m_rememberedVideoreg = currentVideoregGuid();
        m_rememberedCamera = currentCameraGuid();
        m_rememberedStream = currentStreamNumber();
    }
    refreshServerConnections();
}

void CCameraWidget::slotConnectionSystemInitialized(const QUuid &connectionGuid)
{
    Q_UNUSED(connectionGuid)
    const bool remembered = !m_rememberedConnection.isNull() || !m_rememberedVideoreg.isNull()
                            || !m_rememberedCamera.isNull() || m_rememberedStream != 0;
    // The saved selection is used only while the box still shows nothing but the placeholder; if a
    // server is listed, the ordinary refresh keeps the current choice.
    if (m_server->count() == 1 && m_server->itemData(0).toUuid().isNull() && remembered) {
        {
            // Blocked so that filling the box does not announce its first server before
            // setSelection has applied the saved one.
            const QSignalBlocker servers(m_server);
            fillServerConnections();
        }
        setSelection(m_rememberedConnection, m_rememberedVideoreg, m_rememberedCamera, quint8(m_rememberedStream));
    } else {
        refreshServerConnections();
    }
    // Cleared on both paths, so a saved selection serves one initialization and cannot override a
    // later choice.
    m_rememberedConnection = QUuid();
    m_rememberedVideoreg = QUuid();
    m_rememberedCamera = QUuid();
    m_rememberedStream = 0;
}

// The bar

bool CCameraWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The repaint serves as the moment to see whether the mouse is over the bar, so no enter or
    // leave events need handling.
    if (watched == m_bar->viewport() && event->type() == QEvent::Paint) {
        const Qt::ScrollBarPolicy policy = m_bar->underMouse() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        // Set only on a difference, because changing the policy can cause another paint and bring
        // control back here.
        if (m_bar->horizontalScrollBarPolicy() != policy)
            m_bar->setHorizontalScrollBarPolicy(policy);
    }
    // The event is passed on, so the viewport still paints itself.
    return QWidget::eventFilter(watched, event);
}

// Each box as wide as its widest item, measured in the font and style it is
// drawn in (the bar's style sheet reaches the boxes once they are shown).
void CCameraWidget::fitCombos()
{
    for (QComboBox *combo : {m_server, m_videoreg, m_camera, m_stream}) {
        if (combo)
            fitComboToItems(combo, combo->property(kNarrowestProperty).toInt());
    }
}

void CCameraWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCombos();
    m_bar->setGeometry(0, 0, m_player->width(), 50);
    // After a resize the bar stands at its right end, so in a narrow cell the last boxes are the
    // ones in view.
    m_bar->horizontalScrollBar()->setValue(m_bar->horizontalScrollBar()->maximum());
}

} // namespace OXTGui
