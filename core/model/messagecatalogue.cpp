/*
 * Describes the client protocol as a table with one row per message code: who sends it, whether it
 * is broadcast, which Operation it is written with and which right the service checks. Small row
 * builders fill the table, and the first query of any kind builds it together with a hash from
 * code to row position. After that it is constant. The query functions go through one lookup by
 * code, and each gives a defined answer for a code that has no row. The message factory takes
 * routing and Operation from the same rows, so a change to a row alters both what is sent and what
 * is checked.
 */
#include "messagecatalogue.h"

#include "accountoperations.h"

#include <QHash>

namespace OXTCore {

namespace {

using D = EMessageDirection;

constexpr bool B = true;   // broadcast after processing
constexpr bool N = false;  // no routing

// A row whose right is the Operation it is sent with.
SMessageCodeInfo row(int code, D direction, bool broadcast, int operation, const char *meaning)
{
    SMessageCodeInfo info;
    info.code = code;
    info.direction = direction;
    info.broadcast = broadcast;
    info.operation = operation;
    // An Operation of 1 thus gives a required right of 1, which is RightAlwaysAllowed. Rows where
    // that would be too generous, such as code 54, go through rowWithRight instead.
    info.requiredRight = operation;
    info.meaning = meaning;
    return info;
}

// A row that the service checks against another right than its Operation.
SMessageCodeInfo rowWithRight(int code, D direction, bool broadcast, int operation, int right, const char *meaning)
{
    SMessageCodeInfo info = row(code, direction, broadcast, operation, meaning);
    // Has to come after row(), which has already set the right to the Operation. The Operation
    // itself stays as it was, so code 63 is still sent with 1 while OperationSetServerSettings is
    // checked.
    info.requiredRight = right;
    return info;
}

SMessageCodeInfo beforeLogin(SMessageCodeInfo info)
{
    // The row arrives by value, so this marks a copy and the caller has to use the returned one.
    // Rows not wrapped this way keep the default of false.
    info.allowedBeforeLogin = true;
    return info;
}

// The rows must stay in ascending order of code, because messageCatalogue() hands them out as they
// stand and its header promises that order. The lookup by code does not depend on the order.
QVector<SMessageCodeInfo> buildCatalogue()
{
    const D MS = D::ManagerToService;
    const D SM = D::ServiceToManager;
    return {
        beforeLogin(row(MsgLogin, MS, N, 1, "log in on this connection")),
        row(MsgLoginRefused, SM, N, 1, "login refused"),
        row(MsgLoginAccepted, SM, N, 1, "login accepted"),
        rowWithRight(MsgChange, D::Both, B, OperationOfEditedKind, RightCarriedByMessage, "change properties of objects"),
        row(MsgGetComPorts, MS, N, 1, "list the service's serial ports"),
        row(MsgComPorts, SM, N, 1, "answer to 5"),
        row(MsgAddDevice, MS, B, OperationAddDevice, "add a device"),
        row(MsgSetDeviceInterview, MS, B, OperationChangeDeviceInterviewState, "switch a device's polling on or off"),
        row(MsgDeleteDevice, MS, B, OperationDeleteDevice, "delete devices"),
        row(MsgSetDeviceTime, MS, N, OperationSetTime, "set the device's clock"),
        row(MsgChangeChannelSettings, MS, N, OperationChangeDeviceChannelsSettings, "write channel settings to the device"),
        row(MsgSetDeviceCodes, MS, N, OperationSetCodes, "write the device's codes"),
        row(MsgChannelsChanged, SM, N, 1, "a device's channel table changed"),
        row(MsgCallBrigade, MS, N, OperationCallBrigade, "call the brigade"),
        row(MsgAddSubdivision, MS, B, OperationEditDirectories, "add a subdivision"),
        row(MsgRemoveSubdivision, D::Both, N, OperationEditDirectories, "remove a subdivision"),
        row(MsgAddBrigade, MS, B, OperationEditDirectories, "add a brigade"),
        row(MsgRemoveBrigade, MS, B, OperationEditDirectories, "remove a brigade"),
        row(MsgAddWork, MS, B, OperationEditDirectories, "add a work"),
        row(MsgRemoveWork, MS, B, OperationEditDirectories, "remove a work"),
        row(MsgAddField, MS, B, OperationEditDirectories, "add a field"),
        row(MsgRemoveField, MS, B, OperationEditDirectories, "remove a field"),
        row(MsgAddCluster, MS, B, OperationEditDirectories, "add a cluster"),
        row(MsgRemoveCluster, MS, B, OperationEditDirectories, "remove a cluster"),
        row(MsgAddWell, MS, B, OperationEditDirectories, "add a well"),
        row(MsgRemoveWell, MS, B, OperationEditDirectories, "remove a well"),
        row(MsgSetGeoObjectCoordinates, MS, B, OperationEditDirectories, "set a geo object's coordinates"),
        row(MsgWatchTrends, MS, N, OperationBrowseTrends, "live trend watching"),
        row(MsgGetArchiveCodes, MS, N, OperationBrowseArchive, "archive codes of all devices for a date range"),
        row(MsgArchiveCodes, SM, N, 1, "answer to 29"),
        row(MsgGetArchiveChannels, MS, N, OperationBrowseArchive, "archive channel data of one device for the listed days"),
        row(MsgArchiveChannels, SM, N, 1, "answer to 31"),
        row(MsgSetCodesIndicatingAbsence, MS, B, OperationEditDirectories, "set the codes that indicate the absence of a field, cluster or well"),
        row(MsgCandidateAdded, SM, N, 1, "an instrument connected that is not yet a device"),
        row(MsgCandidateRemoved, SM, N, 1, "that candidate is gone"),
        row(MsgAddUser, MS, B, OperationEditUsers, "add a user"),
        row(MsgRemoveUser, MS, B, OperationEditUsers, "remove a user"),
        row(MsgChangeUser, MS, B, OperationEditUsers, "change a user's rights"),
        row(MsgSubdivisionRemovalRefused, SM, N, 1, "the service refused to remove the subdivision"),
        row(MsgGetMediaFile, MS, N, OperationBrowseArchive, "fetch one media file"),
        row(MsgNoMediaFile, SM, N, 1, "answer to 40: no such media file"),
        row(MsgMediaChunk, SM, N, 1, "one chunk of the media file"),
        row(MsgUploadBegin, MS, N, OperationLoadData, "begin a file upload"),
        row(MsgUploadArcPacket, MS, N, OperationLoadData, "one packet of a .arc archive file"),
        row(MsgUploadCancel, MS, N, OperationLoadData, "cancel an upload"),
        row(MsgUploadJsonPacket, MS, N, OperationLoadData, "one packet of a .json instrument file"),
        row(MsgUploadVideoPacket, MS, N, OperationLoadData, "one packet of a video file"),
        row(MsgDeleteDayData, MS, B, OperationDeleteData, "delete a device's archive of one day"),
        row(MsgDeleteBrigadeData, MS, B, OperationDeleteData, "delete archive data by brigade"),
        row(MsgUploadOxt3Packet, MS, N, OperationLoadData, "one packet of an .oxt3 archive file"),
        row(MsgMediaBegin, SM, N, 1, "a media file follows in that many chunks"),
        row(MsgUploadProcessed, SM, N, 1, "the service finished processing an uploaded file"),
        row(MsgMoveSubdivision, D::Both, N, OperationEditDirectories, "move a subdivision"),
        // Archive data like 31 and 59, so it needs the archive right.
        rowWithRight(MsgGetArchiveChannelsForExport, MS, N, 1, OperationBrowseArchive, "channel data for export"),
        row(MsgArchiveChannelsForExport, SM, N, 1, "answer to 54"),
        // A manager's 56 asks, on an idle link, whether the service still
        // answers; the service's 57 answers it.
        row(MsgIdentifyClient, D::Both, N, 1, "asks the other end to identify itself"),
        beforeLogin(row(MsgClientIdentification, D::Both, N, 1, "answer to 56")),
        row(MsgArchiveRequestLog, MS, N, 1, "the service journals an archive request"),
        row(MsgGetArchiveChannelsForSelectEvents, MS, N, OperationBrowseArchive, "channel data for the event search"),
        row(MsgArchiveChannelsForSelectEvents, SM, N, 1, "answer to 59"),
        row(MsgChangeCodes, MS, N, OperationDeleteData, "change the codes of a recorded day"),
        row(MsgDeleteArchiveLog, MS, N, 1, "the service journals an archive deletion"),
        // Each backup rotates an older one out, so it needs the settings right.
        rowWithRight(MsgMakeBackup, MS, N, 1, OperationSetServerSettings, "make a configuration backup now"),
        row(MsgPopUpNote, SM, N, 1, "show the text as a pop-up note"),
        row(MsgClearMemoryUnit, MS, N, OperationDeleteDevice, "clear a portable memory unit"),
        row(MsgReloadArchive, MS, N, OperationLoadData, "read the device's archive of the period again"),
        row(MsgCamerasChanged, SM, N, 1, "a video unit's camera list changed"),
        rowWithRight(MsgGetSystemInfo, D::OtherClientToService, N, OperationSetBySender, OperationBrowseArchive,
                     "ask for a description of all devices"),
        row(MsgSystemInfo, D::ServiceToOtherClient, N, 1, "answer to 100"),
        rowWithRight(MsgWatchTrendsJson, D::OtherClientToService, N, OperationSetBySender, OperationBrowseTrends,
                     "live trend watching in JSON form"),
    };
}

struct SCatalogue
{
    // Filled by its initializer before the constructor body runs, so the loop there already sees
    // the full table.
    QVector<SMessageCodeInfo> rows = buildCatalogue();
    // Maps a code to its position in rows. The code cannot serve as the position: code 1 is at 0
    // and 67 at 66, but after the gap in the numbering 100 is at 67.
    QHash<int, int> indexOfCode;

    SCatalogue()
    {
        // Each code may have only one row. With a duplicate, insert() would replace the earlier
        // position, so lookups would find the later row while messageCatalogue() still listed
        // both.
        for (int i = 0; i < rows.size(); ++i)
            indexOfCode.insert(rows.at(i).code, i);
    }
};

const SCatalogue &catalogue()
{
    // A local static is built on the first call, and since C++11 that is done once even when
    // several threads arrive together. The instance is const and lives until the program ends, so
    // references and pointers into its rows stay valid between calls.
    static const SCatalogue instance;
    return instance;
}

} // namespace

// A code with direction Both counts here and in sentToClients() alike, so the two are not
// opposites: for code 16 both return true.
bool SMessageCodeInfo::sentToService() const
{
    return direction == EMessageDirection::ManagerToService || direction == EMessageDirection::Both
        || direction == EMessageDirection::OtherClientToService;
}

bool SMessageCodeInfo::sentToClients() const
{
    return direction == EMessageDirection::ServiceToManager || direction == EMessageDirection::Both
        || direction == EMessageDirection::ServiceToOtherClient;
}

const QVector<SMessageCodeInfo> &messageCatalogue()
{
    return catalogue().rows;
}

// The pointer leads into the shared catalogue, so the caller must not delete it. The other queries
// by code build on this function and turn null into their own answer for an unknown code.
const SMessageCodeInfo *findMessageCodeInfo(int code)
{
    const SCatalogue &c = catalogue();
    auto it = c.indexOfCode.constFind(code);
    return it == c.indexOfCode.constEnd() ? nullptr : &c.rows.at(it.value());
}

bool isKnownMessageCode(int code)
{
    return findMessageCodeInfo(code) != nullptr;
}

// The result can be a negative marker instead of a real Operation: -1 for code 4 and -2 for codes
// 100 and 102. Callers that write the value into a message have to treat those codes separately.
int messageOperation(int code)
{
    const SMessageCodeInfo *info = findMessageCodeInfo(code);
    return info ? info->operation : 0;
}

int messageRequiredRight(int code, int carriedOperation)
{
    const SMessageCodeInfo *info = findMessageCodeInfo(code);
    if (!info)
        return RightNone;
    // A fixed right wins over whatever the message carries. Code 100, for example, needs
    // OperationBrowseArchive although its sender chooses the Operation freely.
    if (info->requiredRight != RightCarriedByMessage)
        return info->requiredRight;
    // Both ends of the range count. A change carrying 11 needs right 11, while one carrying 1
    // gives RightNone. Without the range check that 1 would be returned as it is and read as
    // RightAlwaysAllowed.
    const bool accessRight = carriedOperation >= kFirstAccessOperation && carriedOperation <= kLastAccessOperation;
    return accessRight ? carriedOperation : RightNone;
}

// True for codes 1 and 57 only, the two rows wrapped in beforeLogin(). An unknown code gives
// false.
bool isMessageAllowedBeforeLogin(int code)
{
    const SMessageCodeInfo *info = findMessageCodeInfo(code);
    return info && info->allowedBeforeLogin;
}

bool rightSendsOnlySmallMessages(int operation)
{
    // A right not listed here counts as one that may send large messages, so a new right starts
    // out as false. When a code with a large payload is put under one of the listed rights, that
    // right has to leave this list.
    switch (operation) {
    case OperationChangeDeviceInterviewState:
    case OperationSetTime:
    case OperationCallBrigade:
    case OperationBrowseArchive:
    case OperationBrowseTrends:
    case OperationBrowseKvt80Connections: return true;
    default: return false;
    }
}

} // namespace OXTCore
