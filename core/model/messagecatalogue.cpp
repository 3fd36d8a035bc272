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
    info.requiredRight = operation;
    info.meaning = meaning;
    return info;
}

// A row that the service checks against another right than its Operation.
SMessageCodeInfo rowWithRight(int code, D direction, bool broadcast, int operation, int right, const char *meaning)
{
    SMessageCodeInfo info = row(code, direction, broadcast, operation, meaning);
    info.requiredRight = right;
    return info;
}

SMessageCodeInfo beforeLogin(SMessageCodeInfo info)
{
    info.allowedBeforeLogin = true;
    return info;
}

QVector<SMessageCodeInfo> buildCatalogue()
{
    const D MS = D::ManagerToService;
    const D SM = D::ServiceToManager;
    return {
        beforeLogin(row(1, MS, N, 1, "log in on this connection")),
        row(2, SM, N, 1, "login refused"),
        row(3, SM, N, 1, "login accepted"),
        rowWithRight(4, D::Both, B, OperationOfEditedKind, RightCarriedByMessage, "change properties of objects"),
        row(5, MS, N, 1, "list the service's serial ports"),
        row(6, SM, N, 1, "answer to 5"),
        row(7, MS, B, OperationAddDevice, "add a device"),
        row(8, MS, B, OperationChangeDeviceInterviewState, "switch a device's polling on or off"),
        row(9, MS, B, OperationDeleteDevice, "delete devices"),
        row(10, MS, N, OperationSetTime, "set the device's clock"),
        row(11, MS, N, OperationChangeDeviceChannelsSettings, "write channel settings to the device"),
        row(12, MS, N, OperationSetCodes, "write the device's codes"),
        row(13, SM, N, 1, "a device's channel table changed"),
        row(14, MS, N, OperationCallBrigade, "call the brigade"),
        row(15, MS, B, OperationEditDirectories, "add a subdivision"),
        row(16, D::Both, N, OperationEditDirectories, "remove a subdivision"),
        row(17, MS, B, OperationEditDirectories, "add a brigade"),
        row(18, MS, B, OperationEditDirectories, "remove a brigade"),
        row(19, MS, B, OperationEditDirectories, "add a work"),
        row(20, MS, B, OperationEditDirectories, "remove a work"),
        row(21, MS, B, OperationEditDirectories, "add a field"),
        row(22, MS, B, OperationEditDirectories, "remove a field"),
        row(23, MS, B, OperationEditDirectories, "add a cluster"),
        row(24, MS, B, OperationEditDirectories, "remove a cluster"),
        row(25, MS, B, OperationEditDirectories, "add a well"),
        row(26, MS, B, OperationEditDirectories, "remove a well"),
        row(27, MS, B, OperationEditDirectories, "set a geo object's coordinates"),
        row(28, MS, N, OperationBrowseTrends, "live trend watching"),
        row(29, MS, N, OperationBrowseArchive, "archive codes of all devices for a date range"),
        row(30, SM, N, 1, "answer to 29"),
        row(31, MS, N, OperationBrowseArchive, "archive channel data of one device for the listed days"),
        row(32, SM, N, 1, "answer to 31"),
        row(33, MS, B, OperationEditDirectories, "set the codes that indicate the absence of a field, cluster or well"),
        row(34, SM, N, 1, "an instrument connected that is not yet a device"),
        row(35, SM, N, 1, "that candidate is gone"),
        row(36, MS, B, OperationEditUsers, "add a user"),
        row(37, MS, B, OperationEditUsers, "remove a user"),
        row(38, MS, B, OperationEditUsers, "change a user's rights"),
        row(39, SM, N, 1, "the service refused to remove the subdivision"),
        row(40, MS, N, OperationBrowseArchive, "fetch one media file"),
        row(41, SM, N, 1, "answer to 40: no such media file"),
        row(42, SM, N, 1, "one chunk of the media file"),
        row(43, MS, N, OperationLoadData, "begin a file upload"),
        row(44, MS, N, OperationLoadData, "one packet of a .arc archive file"),
        row(45, MS, N, OperationLoadData, "cancel an upload"),
        row(46, MS, N, OperationLoadData, "one packet of a .json instrument file"),
        row(47, MS, N, OperationLoadData, "one packet of a video file"),
        row(48, MS, B, OperationDeleteData, "delete a device's archive of one day"),
        row(49, MS, B, OperationDeleteData, "delete archive data by brigade"),
        row(50, MS, N, OperationLoadData, "one packet of an .oxt3 archive file"),
        row(51, SM, N, 1, "a media file follows in that many chunks"),
        row(52, SM, N, 1, "the service finished processing an uploaded file"),
        row(53, D::Both, N, OperationEditDirectories, "move a subdivision"),
        // Archive data like 31 and 59, so it needs the archive right.
        rowWithRight(54, MS, N, 1, OperationBrowseArchive, "channel data for export"),
        row(55, SM, N, 1, "answer to 54"),
        row(56, SM, N, 1, "asks the manager to identify itself"),
        beforeLogin(row(57, MS, N, 1, "answer to 56")),
        row(58, MS, N, 1, "the service journals an archive request"),
        row(59, MS, N, OperationBrowseArchive, "channel data for the event search"),
        row(60, SM, N, 1, "answer to 59"),
        row(61, MS, N, OperationDeleteData, "change the codes of a recorded day"),
        row(62, MS, N, 1, "the service journals an archive deletion"),
        // Each backup rotates an older one out, so it needs the settings right.
        rowWithRight(63, MS, N, 1, OperationSetServerSettings, "make a configuration backup now"),
        row(64, SM, N, 1, "show the text as a pop-up note"),
        row(65, MS, N, OperationDeleteDevice, "clear a portable memory unit"),
        row(66, MS, N, OperationLoadData, "read the device's archive of the period again"),
        row(67, SM, N, 1, "a video unit's camera list changed"),
        rowWithRight(100, D::OtherClientToService, N, OperationSetBySender, OperationBrowseArchive,
                     "ask for a description of all devices"),
        row(101, D::ServiceToOtherClient, N, 1, "answer to 100"),
        rowWithRight(102, D::OtherClientToService, N, OperationSetBySender, OperationBrowseTrends,
                     "live trend watching in JSON form"),
    };
}

struct SCatalogue
{
    QVector<SMessageCodeInfo> rows = buildCatalogue();
    QHash<int, int> indexOfCode;

    SCatalogue()
    {
        for (int i = 0; i < rows.size(); ++i)
            indexOfCode.insert(rows.at(i).code, i);
    }
};

const SCatalogue &catalogue()
{
    static const SCatalogue instance;
    return instance;
}

} // namespace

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
    if (info->requiredRight != RightCarriedByMessage)
        return info->requiredRight;
    const bool accessRight = carriedOperation >= kFirstAccessOperation && carriedOperation <= kLastAccessOperation;
    return accessRight ? carriedOperation : RightNone;
}

bool isMessageAllowedBeforeLogin(int code)
{
    const SMessageCodeInfo *info = findMessageCodeInfo(code);
    return info && info->allowedBeforeLogin;
}

} // namespace OXTCore
