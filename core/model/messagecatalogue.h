#pragma once

#include <QVector>

namespace OXTCore {

// The codes of the client protocol. A message's code is its type without
// the routing bits.
enum EMessageCode : int {
    MsgLogin = 1,
    MsgLoginRefused = 2,
    MsgLoginAccepted = 3,
    MsgChange = 4,
    MsgGetComPorts = 5,
    MsgComPorts = 6,
    MsgAddDevice = 7,
    MsgSetDeviceInterview = 8,
    MsgDeleteDevice = 9,
    MsgSetDeviceTime = 10,
    MsgChangeChannelSettings = 11,
    MsgSetDeviceCodes = 12,
    MsgChannelsChanged = 13,
    MsgCallBrigade = 14,
    MsgAddSubdivision = 15,
    MsgRemoveSubdivision = 16,
    MsgAddBrigade = 17,
    MsgRemoveBrigade = 18,
    MsgAddWork = 19,
    MsgRemoveWork = 20,
    MsgAddField = 21,
    MsgRemoveField = 22,
    MsgAddCluster = 23,
    MsgRemoveCluster = 24,
    MsgAddWell = 25,
    MsgRemoveWell = 26,
    MsgSetGeoObjectCoordinates = 27,
    MsgWatchTrends = 28,
    MsgGetArchiveCodes = 29,
    MsgArchiveCodes = 30,
    MsgGetArchiveChannels = 31,
    MsgArchiveChannels = 32,
    MsgSetCodesIndicatingAbsence = 33,
    MsgCandidateAdded = 34,
    MsgCandidateRemoved = 35,
    MsgAddUser = 36,
    MsgRemoveUser = 37,
    MsgChangeUser = 38,
    MsgSubdivisionRemovalRefused = 39,
    MsgGetMediaFile = 40,
    MsgNoMediaFile = 41,
    MsgMediaChunk = 42,
    MsgUploadBegin = 43,
    MsgUploadArcPacket = 44,
    MsgUploadCancel = 45,
    MsgUploadJsonPacket = 46,
    MsgUploadVideoPacket = 47,
    MsgDeleteDayData = 48,
    MsgDeleteBrigadeData = 49,
    MsgUploadOxt3Packet = 50,
    MsgMediaBegin = 51,
    MsgUploadProcessed = 52,
    MsgMoveSubdivision = 53,
    MsgGetArchiveChannelsForExport = 54,
    MsgArchiveChannelsForExport = 55,
    MsgIdentifyClient = 56,
    MsgClientIdentification = 57,
    MsgArchiveRequestLog = 58,
    MsgGetArchiveChannelsForSelectEvents = 59,
    MsgArchiveChannelsForSelectEvents = 60,
    MsgChangeCodes = 61,
    MsgDeleteArchiveLog = 62,
    MsgMakeBackup = 63,
    MsgPopUpNote = 64,
    MsgClearMemoryUnit = 65,
    MsgReloadArchive = 66,
    MsgCamerasChanged = 67,
    MsgGetSystemInfo = 100,
    MsgSystemInfo = 101,
    MsgWatchTrendsJson = 102,
};

// Who sends a code to whom. "Other client" is a program outside this system
// that speaks the client protocol (codes 100 to 102).
enum class EMessageDirection {
    ManagerToService,
    ServiceToManager,
    Both,
    OtherClientToService,
    ServiceToOtherClient,
};

// Operation values of the catalogue that are no fixed right.
enum EMessageOperation : int {
    // Code 4: the manager writes the edit right of what it changes (11, 13,
    // 19, 22 or 24), the service's own change messages 1.
    OperationOfEditedKind = -1,
    // Codes 100 and 102: whatever the other client writes.
    OperationSetBySender = -2,
};

// Required-right values of the catalogue that are no fixed right.
enum EMessageRight : int {
    // No right lets the message through.
    RightNone = 0,
    // Needs nothing beyond what the catalogue says of login.
    RightAlwaysAllowed = 1,
    // Code 4: the right the message carries in its Operation (10 to 27), and
    // each change record is checked against what it edits.
    RightCarriedByMessage = -1,
};

// One code of the client protocol.
struct SMessageCodeInfo
{
    int code = 0;
    EMessageDirection direction = EMessageDirection::ManagerToService;
    bool broadcast = false;            // sent with RouteToAllClients
    int operation = 0;                 // the Operation the sender writes
    int requiredRight = RightNone;     // the right the receiving service checks
    bool allowedBeforeLogin = false;
    const char *meaning = "";

    bool sentToService() const;
    bool sentToClients() const;
};

// Every code, in ascending order.
const QVector<SMessageCodeInfo> &messageCatalogue();

// The record of a code, or null for a code the protocol does not have.
const SMessageCodeInfo *findMessageCodeInfo(int code);

bool isKnownMessageCode(int code);

// The Operation the factories write for the code; 0 for an unknown code.
int messageOperation(int code);

// The right a received message of this code needs, resolved for code 4 from
// the Operation it carries; RightNone for an unknown code or an Operation of
// code 4 outside the access rights.
int messageRequiredRight(int code, int carriedOperation);

// Whether a connection that has not logged in may send the code.
bool isMessageAllowedBeforeLogin(int code);

// Whether every message the access right lets a manager send is small: a
// few numbers, dates, GUIDs and short texts (switching polling, setting a
// clock, calling a brigade, asking for archives and trends). The others may
// carry whole files (uploads) or objects and lists that grow with the
// project (its edits).
bool rightSendsOnlySmallMessages(int operation);

} // namespace OXTCore
