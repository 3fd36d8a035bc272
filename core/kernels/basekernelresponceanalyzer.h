#pragma once

#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include "model/kernelinfo.h"

namespace OXTCore {

class CKernelResponce;
class COXTBaseInterviewInfo;
class COXTDevice;
class COXTMessage;

// A kernel the analysis asks the scheduler to run next for the same device.
struct SFollowUpKernel
{
    EKernelType kind;
    QList<QVariant> arguments;
};

// Turns the responses of one kernel run into changes of the project tree and
// messages for the clients. This base keeps the device's availability and
// archive-connection quality; device analyzers override analyzeResponce.
class CBaseKernelResponceAnalyzer : public QObject
{
    Q_OBJECT

public:
    explicit CBaseKernelResponceAnalyzer(const QUuid &deviceGuid, QObject *parent = nullptr);

    QUuid deviceGuid() const { return m_deviceGuid; }
    const QList<SFollowUpKernel> &followUpKernels() const { return m_followUpKernels; }

    // Under the tree's write lock; the caller owns and broadcasts the messages.
    virtual QList<COXTMessage *> analyzeResponces(const QVector<CKernelResponce *> &responces);

protected:
    // Called for each successful response, in order, with the write lock held.
    virtual void analyzeResponce(COXTDevice *device, QList<COXTMessage *> &messages, CKernelResponce *responce);

    // The run's change message, created at the front of the list on first use.
    COXTMessage *changeMessage(QList<COXTMessage *> &messages);
    // The same message for records added after the analysis proper; created at
    // the end of the list when the run has none yet.
    COXTMessage *closingChangeMessage(QList<COXTMessage *> &messages);
    void addFollowUpKernel(EKernelType kind, const QList<QVariant> &arguments = {});
    // A change record of one property of an object, for the device.
    void addChange(QList<COXTMessage *> &messages, const QUuid &objectGuid, int baseClassId, int propertyId,
                   const QVariant &value);
    void addChange(COXTMessage *message, const QUuid &objectGuid, int baseClassId, int propertyId,
                   const QVariant &value);

private:
    struct SRunOutcome
    {
        bool anySuccess = false;
        bool readArchive = false;
        bool archiveReadsSucceeded = true;
    };

    SRunOutcome walkResponces(COXTDevice *device, QList<COXTMessage *> &messages,
                              const QVector<CKernelResponce *> &responces);
    void updateAvailability(COXTBaseInterviewInfo *interviewInfo, QList<COXTMessage *> &messages,
                            const SRunOutcome &outcome);
    void moveChangeMessageToEnd(QList<COXTMessage *> &messages);

    QUuid m_deviceGuid;
    QList<SFollowUpKernel> m_followUpKernels;
    bool m_changeMessageCreated = false;
    COXTMessage *m_changeMessage = nullptr;
};

} // namespace OXTCore
