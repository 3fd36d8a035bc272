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

namespace OXTClient {

using namespace OXTCore;

namespace {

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
    , m_mirrorUpdates(new CClientMirrorUpdates(*this))
{
    registerSignalTypes();
    // Moving the dispatcher into its worker thread moves the manager with it.
    interactionManager()->setParent(this);
    connect(this, &CClientDispatcher::signalSetConnectionTimeout, this, &CClientDispatcher::slotSetConnectionTimeout);
    connect(this, &CClientDispatcher::signalStartUpload, this, &CClientDispatcher::slotStartUpload);
    connect(this, &CClientDispatcher::signalCancelUpload, this, &CClientDispatcher::slotCancelUpload);
    m_linkWatch = new CLinkWatch(this);
    connect(this, &CClientDispatcher::signalInteractionAdded, m_linkWatch, &CLinkWatch::watchLogin);
    connect(this, &CClientDispatcher::signalInteractionRemoved, m_linkWatch, &CLinkWatch::stop);
    connect(m_linkWatch, &CLinkWatch::signalCheckLink, this, &CClientDispatcher::sendLinkCheck);
    connect(m_linkWatch, &CLinkWatch::signalServiceSilent, this, &CClientDispatcher::signalServiceSilent);
}

CClientDispatcher::~CClientDispatcher()
{
    if (CClientInteractionManager *manager = clientInteractionManager()) {
        const QUuid live = manager->interactionGuid();
        if (!live.isNull())
            slotFreeRelatedObjects(live);
    }
    endAllUploads(QString());
}

CClientInteractionManager *CClientDispatcher::clientInteractionManager() const
{
    return static_cast<CClientInteractionManager *>(interactionManager());
}

void CClientDispatcher::slotSetConnectionTimeout(uint timeout)
{
    if (CClientInteractionManager *manager = clientInteractionManager())
        manager->setConnectionTimeout(timeout > uint(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                      : int(timeout));
}

void CClientDispatcher::slotFreeRelatedObjects(const QUuid &interactionGuid)
{
    CInteractionAccountRegistry::instance()->remove(interactionGuid);
    m_mediaReceptions.clear();
    endAllUploads(tr("The connection to the service was lost", "ClientDispatcher"));
    CClientSharedDataStorageHolder *holder = CClientSharedDataStorageHolder::instance();
    QReadWriteLock *lock = holder->lock(interactionGuid);
    if (!lock)
        return;
    QWriteLocker locker(lock);
    delete holder->removeStorage(interactionGuid);
}

void CClientDispatcher::setLinkWatchBounds(const CLinkWatch::SBounds &bounds)
{
    QMetaObject::invokeMethod(m_linkWatch, [watch = m_linkWatch, bounds] { watch->setBounds(bounds); });
}

void CClientDispatcher::stopLinkWatch()
{
    m_linkWatch->stop();
}

void CClientDispatcher::sendLinkCheck()
{
    QScopedPointer<COXTMessage> check(createLinkCheckMessage());
    sendMessage(check.data(), QUuid(), false);
}

void CClientDispatcher::applyChangeInfos(const QUuid &interactionGuid, const COXTMessage *message,
                                         QList<QVariant> &oldValues)
{
    m_mirrorUpdates->applyChangeInfos(interactionGuid, message, oldValues);
}

void CClientDispatcher::processMessage(const QUuid &interactionGuid, COXTMessage *message)
{
    if (!message)
        return;
    m_linkWatch->noteReceived(message->code());
    if (!m_mirrorUpdates->process(interactionGuid, message))
        processAnswerMessage(interactionGuid, message);
}

} // namespace OXTClient
