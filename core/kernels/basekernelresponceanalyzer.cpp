/*
 * Turns the responses of one kernel run into model updates and the messages that announce them.
 * The walk passes each successful response to the virtual analyzeResponce() and sums up the run;
 * from that sum the device's availability and connection quality are updated. Changes found on the
 * way gather in one shared change message, created on first need and moved behind the other
 * messages at the end.
 */
#include "basekernelresponceanalyzer.h"

#include <QDateTime>
#include <QReadWriteLock>

#include "kerneltask.h"
#include "model/archivestateholder.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/objectcreation.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

namespace OXTCore {

namespace {

// The model's property ids that this file's change records name.

bool isArchiveRead(int type)
{
    // Only these task types influence goodConnect; a run without them leaves it as it was.
    return type == ReadArchiveBlock || type == ReadArchiveCrc || type == GetSector;
}

} // namespace

CBaseKernelResponceAnalyzer::CBaseKernelResponceAnalyzer(const QUuid &deviceGuid, QObject *parent)
    : QObject(parent)
    , m_deviceGuid(deviceGuid)
{
}

QList<COXTMessage *> CBaseKernelResponceAnalyzer::analyzeResponces(const QVector<CKernelResponce *> &responces)
{
    QList<COXTMessage *> messages;
    // Held until the return, because the walk and the availability update both change the shared
    // model. Overrides of analyzeResponce() therefore run with the write lock taken.
    QWriteLocker locker(CServerSharedDataStorage::lock());
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    COXTDevice *device = system ? system->device(m_deviceGuid) : nullptr;
    COXTBaseInterviewInfo *interviewInfo = device ? device->interviewInfo() : nullptr;
    // A device that is gone from the system, or has no interview info, yields an empty list, and
    // its responses are not looked at.
    if (!interviewInfo)
        return messages;
    const SRunOutcome outcome = walkResponces(device, messages, responces);
    // What a login's answer tells of the archive is what the managers heard.
    if (const COXTArchiveStateHolder *states = CServerSharedDataStorage::instance()->archiveStateHolder())
        states->refreshLightCopy(device);
    updateAvailability(interviewInfo, messages, outcome);
    // Comes after updateAvailability(), which may itself create the change message or add to it.
    moveChangeMessageToEnd(messages);
    return messages;
}

// With this empty base version a run still updates availability, from the success flags alone.
void CBaseKernelResponceAnalyzer::analyzeResponce(COXTDevice *, QList<COXTMessage *> &, CKernelResponce *)
{
}

CBaseKernelResponceAnalyzer::SRunOutcome CBaseKernelResponceAnalyzer::walkResponces(
    COXTDevice *device, QList<COXTMessage *> &messages, const QVector<CKernelResponce *> &responces)
{
    SRunOutcome outcome;
    for (CKernelResponce *responce : responces) {
        // Tasks of type 0 count neither as a success nor as a failure, so a run made only of them
        // ends as unavailable.
        if (!responce || !responce->task() || responce->task()->type() == 0)
            continue;
        if (isArchiveRead(responce->task()->type())) {
            outcome.readArchive = true;
            // One failed read spoils the run: success, failure, success leaves the flag false.
            // Failed reads are counted here, before the success test below skips them.
            outcome.archiveReadsSucceeded = outcome.archiveReadsSucceeded && responce->success();
        }
        if (responce->success()) {
            outcome.anySuccess = true;
            analyzeResponce(device, messages, responce);
        }
    }
    return outcome;
}

// Writes a value and records a change only when it differs from the model, so a device that keeps
// answering produces no availability messages. One success of any counted task is enough for
// available.
void CBaseKernelResponceAnalyzer::updateAvailability(COXTBaseInterviewInfo *interviewInfo,
                                                     QList<COXTMessage *> &messages, const SRunOutcome &outcome)
{
    // The changes are recorded under the interview info's own guid, not the device's.
    const QUuid guid = interviewInfo->objectGuid();
    if (!outcome.anySuccess) {
        if (interviewInfo->available()) {
            interviewInfo->setAvailable(false);
            addChange(messages, guid, COXTBaseInterviewInfo::ClassID, COXTBaseInterviewInfo::AvailablePropertyId, false);
        }
        // Without any answer goodConnect keeps its last value, even if archive reads were among
        // the failures.
        return;
    }
    if (outcome.readArchive && interviewInfo->goodConnect() != outcome.archiveReadsSucceeded) {
        interviewInfo->setGoodConnect(outcome.archiveReadsSucceeded);
        addChange(messages, guid, COXTBaseInterviewInfo::ClassID, COXTBaseInterviewInfo::GoodConnectPropertyId, outcome.archiveReadsSucceeded);
    }
    if (!interviewInfo->available()) {
        interviewInfo->setAvailable(true);
        // Set only on the step from unavailable to available, so it marks when the device came
        // back, not its latest answer.
        interviewInfo->setLastAvailableDateTime(QDateTime::currentDateTime());
        addChange(messages, guid, COXTBaseInterviewInfo::ClassID, COXTBaseInterviewInfo::AvailablePropertyId, true);
    }
}

void CBaseKernelResponceAnalyzer::moveChangeMessageToEnd(QList<COXTMessage *> &messages)
{
    if (!m_changeMessageCreated || messages.size() <= 1)
        return;
    // Taken out and appended again, the message keeps its records, and the others keep their
    // order.
    messages.removeOne(m_changeMessage);
    messages.append(m_changeMessage);
}

COXTMessage *CBaseKernelResponceAnalyzer::changeMessage(QList<COXTMessage *> &messages)
{
    // Later calls return the same message, so all changes share it, whichever of the two creating
    // methods came first.
    if (!m_changeMessageCreated) {
        SUnregisteredCreationScope unregistered;
        m_changeMessage = createChangeMessage(0, 1);
        messages.prepend(m_changeMessage);
        m_changeMessageCreated = true;
    }
    return m_changeMessage;
}

// Differs from changeMessage() only in where a new message goes: at the end instead of the front.
// An existing one is returned without being moved.
COXTMessage *CBaseKernelResponceAnalyzer::closingChangeMessage(QList<COXTMessage *> &messages)
{
    if (!m_changeMessageCreated) {
        SUnregisteredCreationScope unregistered;
        m_changeMessage = createChangeMessage(0, 1);
        messages.append(m_changeMessage);
        m_changeMessageCreated = true;
    }
    return m_changeMessage;
}

void CBaseKernelResponceAnalyzer::addFollowUpKernel(EKernelType kind, const QList<QVariant> &arguments)
{
    // Only noted here, in call order; nothing is started by this call.
    m_followUpKernels.append({kind, arguments});
}

void CBaseKernelResponceAnalyzer::addChange(QList<COXTMessage *> &messages, const QUuid &objectGuid,
                                            int baseClassId, int propertyId, const QVariant &value)
{
    // Creates the message if needed, so a run that changes nothing carries no empty change
    // message.
    addChange(changeMessage(messages), objectGuid, baseClassId, propertyId, value);
}

void CBaseKernelResponceAnalyzer::addChange(COXTMessage *message, const QUuid &objectGuid, int baseClassId,
                                            int propertyId, const QVariant &value)
{
    // The records of an answer are written once and dropped: nothing looks them up.
    SUnregisteredCreationScope unregistered;
    // Each record also names the analyzer's device, whichever object the change belongs to.
    message->appendObject(new COXTChangeInfo(objectGuid, baseClassId, propertyId, value, m_deviceGuid));
}

} // namespace OXTCore
