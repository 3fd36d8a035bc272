/*
 * Runs the client end of a conversation with the service: it hands incoming messages to the mirror
 * updates, keeps the link watch informed and frees what belongs to a conversation when told to. A
 * message passes through processMessage, first to the link watch, then to the mirror updates, and
 * to the answer handling if those do not take it. Changes to the mirror come back as signals that
 * are sent on under the dispatcher's own name. The mirror's storage is shared through a holder,
 * and its removal here happens under that storage's write lock.
 */
#include "clientdispatcher.h"

#include <QMetaType>
#include <QScopedPointer>
#include <QWriteLocker>

#include <limits>

#include "archive/dbarchiveinfo.h"
#include "clientmirrorupdates.h"
#include "clientshareddata.h"
#include "model/interactionaccountregistry.h"
#include "model/mediainfo.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "transport/clientinteractionmanager.h"
#include "transport/interaction.h"

namespace OXTClient {

using namespace OXTCore;

namespace {

// Qt can carry an argument in a queued signal only if its type is registered, under the name the
// signal declares, hence the full OXTCore:: spelling. Registering again with each new dispatcher
// is harmless. For the pointer types only the pointer is copied, so sender and receiver share one
// object.
void registerSignalTypes()
{
    qRegisterMetaType<QList<COXTDBKVT80ArchiveCodesInfo *>>("QList<OXTCore::COXTDBKVT80ArchiveCodesInfo*>");
    qRegisterMetaType<COXTDBKVT80ArchiveChannelsInfo *>("OXTCore::COXTDBKVT80ArchiveChannelsInfo*");
    qRegisterMetaType<COXTMediaInfo *>("OXTCore::COXTMediaInfo*");
    qRegisterMetaType<EKVT80CodeType>("OXTCore::EKVT80CodeType");
    qRegisterMetaType<QList<QPointF>>("QList<QPointF>");
    qRegisterMetaType<uchar>("uchar");
}

} // namespace

CClientDispatcher::CClientDispatcher()
    : CBaseDispatcher(new CClientInteractionManager)
    , m_mirrorUpdates(new CClientMirrorUpdates(this))
{
    registerSignalTypes();
    forwardMirrorUpdates();
    // Moving the dispatcher into its worker thread moves the manager with it.
    interactionManager()->setParent(this);
    // The dispatcher connects these signals to its own slots so that a caller in another thread
    // can emit them and have the slot run in the dispatcher's thread. The choice between a direct
    // and a queued call is made at each emit, so it stays right after the dispatcher is moved.
    connect(this, &CClientDispatcher::signalSetConnectionTimeout, this, &CClientDispatcher::slotSetConnectionTimeout);
    connect(this, &CClientDispatcher::signalStartUpload, this, &CClientDispatcher::slotStartUpload);
    connect(this, &CClientDispatcher::signalCancelUpload, this, &CClientDispatcher::slotCancelUpload);
    m_linkWatch = new CLinkWatch(this);
    // Read in this thread, where the manager sets and clears its conversation.
    m_linkWatch->setReceivedBytesProbe([this] {
        CClientInteractionManager *manager = clientInteractionManager();
        CInteraction *interaction = manager ? manager->interaction() : nullptr;
        return interaction ? interaction->receivedDataBytes() : qint64(0);
    });
    // The watch follows the conversation, from its login when added until it is removed. A silent
    // service is only reported onwards; nothing is closed here.
    connect(this, &CClientDispatcher::signalInteractionAdded, m_linkWatch, &CLinkWatch::watchLogin);
    connect(this, &CClientDispatcher::signalInteractionRemoved, m_linkWatch, &CLinkWatch::stop);
    connect(m_linkWatch, &CLinkWatch::signalCheckLink, this, &CClientDispatcher::sendLinkCheck);
    connect(m_linkWatch, &CLinkWatch::signalServiceSilent, this, &CClientDispatcher::signalServiceSilent);
}

// Each change to the mirror is told once, by the dispatcher's signal of the
// same name. Direct: the dispatcher's signal goes out in the thread and at the
// moment the mirror was updated, as if the dispatcher had emitted it itself,
// and its receivers get it by the connections they made.
void CClientDispatcher::forwardMirrorUpdates()
{
    using U = CClientMirrorUpdates;
    using D = CClientDispatcher;
    // The parameters are auto because the signals have different signatures; a pair whose
    // arguments do not fit fails to compile.
    const auto forward = [this](auto own, auto passedOn) {
        connect(m_mirrorUpdates, own, this, passedOn, Qt::DirectConnection);
    };
    forward(&U::signalAutorizationResult, &D::signalAutorizationResult);
    forward(&U::signalLoginRefused, &D::signalLoginRefused);
    forward(&U::signalAddedDevice, &D::signalAddedDevice);
    forward(&U::signalChangedOXTObject, &D::signalChangedOXTObject);
    forward(&U::signalChangedInterviewState, &D::signalChangedInterviewState);
    forward(&U::signalDeletedDevice, &D::signalDeletedDevice);
    forward(&U::signalAddedSubdivision, &D::signalAddedSubdivision);
    forward(&U::signalRemovedSubdivision, &D::signalRemovedSubdivision);
    forward(&U::signalAddedBrigade, &D::signalAddedBrigade);
    forward(&U::signalRemovedBrigade, &D::signalRemovedBrigade);
    forward(&U::signalAddedWork, &D::signalAddedWork);
    forward(&U::signalRemovedWork, &D::signalRemovedWork);
    forward(&U::signalAddedField, &D::signalAddedField);
    forward(&U::signalRemovedField, &D::signalRemovedField);
    forward(&U::signalAddedCluster, &D::signalAddedCluster);
    forward(&U::signalRemovedCluster, &D::signalRemovedCluster);
    forward(&U::signalAddedWell, &D::signalAddedWell);
    forward(&U::signalRemovedWell, &D::signalRemovedWell);
    forward(&U::signalEditedCoordinatesOfGeoObject, &D::signalEditedCoordinatesOfGeoObject);
    forward(&U::signalSettedCodesIndicatingAbsenceOfGeoObject, &D::signalSettedCodesIndicatingAbsenceOfGeoObject);
    forward(&U::signalAddedKvt80DeviceCandidate, &D::signalAddedKvt80DeviceCandidate);
    forward(&U::signalRemovedKvt80DeviceCandidate, &D::signalRemovedKvt80DeviceCandidate);
    forward(&U::signalAddedUser, &D::signalAddedUser);
    forward(&U::signalRemovedUser, &D::signalRemovedUser);
    forward(&U::signalChangedChannelHolder, &D::signalChangedChannelHolder);
    forward(&U::signalChangedCameraHolder, &D::signalChangedCameraHolder);
}

CClientDispatcher::~CClientDispatcher()
{
    // This has to happen in the destructor's body, while the manager can still name its live
    // conversation; child objects are deleted later, by the base class.
    if (CClientInteractionManager *manager = clientInteractionManager()) {
        const QUuid live = manager->interactionGuid();
        if (!live.isNull())
            slotFreeRelatedObjects(live);
    }
    endAllUploads(QString());
}

CClientInteractionManager *CClientDispatcher::clientInteractionManager() const
{
    // The cast is unchecked and holds because the constructor gives the base class a
    // CClientInteractionManager. A null manager stays null, so callers test for it.
    return static_cast<CClientInteractionManager *>(interactionManager());
}

void CClientDispatcher::slotSetConnectionTimeout(uint timeout)
{
    // A value above the int range is capped, not wrapped to a negative one: with a 32-bit int,
    // 3000000000 becomes 2147483647.
    if (CClientInteractionManager *manager = clientInteractionManager())
        manager->setConnectionTimeout(timeout > uint(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                      : int(timeout));
}

void CClientDispatcher::slotFreeRelatedObjects(const QUuid &interactionGuid)
{
    // These steps come before the lock is looked up, so they are done even when the conversation
    // has no storage lock. Media receptions and uploads are dropped as a whole, whichever
    // conversation is named.
    CInteractionAccountRegistry::instance()->remove(interactionGuid);
    m_mediaReceptions.clear();
    endAllUploads(tr("The connection to the service was lost", "ClientDispatcher"));
    CClientSharedDataStorageHolder *holder = CClientSharedDataStorageHolder::instance();
    QReadWriteLock *lock = holder->lock(interactionGuid);
    if (!lock)
        return;
    // Waits for readers of the mirror to finish before the storage is deleted. The locker releases
    // after the delete, so the lock must outlive the storage.
    QWriteLocker locker(lock);
    delete holder->removeStorage(interactionGuid);
}

void CClientDispatcher::setLinkWatchBounds(const CLinkWatch::SBounds &bounds)
{
    // Runs in the watch's thread: at once if the caller is already there, otherwise from that
    // thread's event loop. The bounds are captured by value, so the caller's copy may be gone by
    // then.
    QMetaObject::invokeMethod(m_linkWatch, [watch = m_linkWatch, bounds] { watch->setBounds(bounds); });
}

void CClientDispatcher::stopLinkWatch()
{
    m_linkWatch->stop();
}

void CClientDispatcher::sendLinkCheck()
{
    // The message is deleted on return, so sendMessage must not keep the pointer.
    QScopedPointer<COXTMessage> check(createLinkCheckMessage());
    sendMessage(check.data(), QUuid(), false);
}

void CClientDispatcher::applyChangeInfos(const QUuid &interactionGuid, const COXTMessage *message,
                                         QList<QVariant> &oldValues)
{
    m_mirrorUpdates->applyChangeInfos(interactionGuid, message, oldValues);
}

SHandlerOutcome CClientDispatcher::processMessage(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message)
        return SHandlerOutcome::applied();
    // Noted before any handling, so the watch learns of each message, including those the mirror
    // updates do not take.
    m_linkWatch->noteReceived(message->code());
    if (!m_mirrorUpdates->process(interactionGuid, message))
        processAnswerMessage(interactionGuid, message);
    return SHandlerOutcome::applied();
}

} // namespace OXTClient
