#pragma once

#include <QList>
#include <QUuid>

namespace OXTServer {

// What a handler did with the message it was handed, which decides where the
// dispatcher forwards it: nowhere (refused, or nothing to pass on), as its
// routing asks, or only to the sessions that see any of the subdivisions,
// either as the handler left it or as it arrived (when the handler took its
// objects into the project).
struct SHandlerOutcome
{
    enum EForward { Nowhere, AsRouted, WithinScopes, WithinScopesAsReceived };

    static SHandlerOutcome notApplied() { return SHandlerOutcome(); }
    static SHandlerOutcome applied() { return SHandlerOutcome(AsRouted, {}); }
    static SHandlerOutcome appliedWithin(const QUuid &subdivisionGuid) { return appliedWithinAny({subdivisionGuid}); }
    static SHandlerOutcome appliedWithinAny(const QList<QUuid> &subdivisionGuids)
    {
        return SHandlerOutcome(WithinScopes, subdivisionGuids);
    }
    static SHandlerOutcome receivedAppliedWithin(const QUuid &subdivisionGuid)
    {
        return SHandlerOutcome(WithinScopesAsReceived, {subdivisionGuid});
    }

    bool isApplied() const { return forward != Nowhere; }
    bool operator==(const SHandlerOutcome &other) const
    {
        return forward == other.forward && subdivisionGuids == other.subdivisionGuids;
    }
    bool operator!=(const SHandlerOutcome &other) const { return !(*this == other); }

    EForward forward = Nowhere;
    QList<QUuid> subdivisionGuids;

private:
    SHandlerOutcome() = default;
    SHandlerOutcome(EForward how, const QList<QUuid> &guids) : forward(how), subdivisionGuids(guids) {}
};

} // namespace OXTServer
