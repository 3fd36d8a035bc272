#pragma once

#include <QList>
#include <QUuid>

namespace OXTCore {

// What the processing of a received message did with it, which decides where
// the dispatcher forwards it: nowhere (refused, or nothing to pass on), as its
// routing asks, or only to the sessions that see any of the subdivisions,
// either as the processing left it or as it arrived (when the processing took
// its objects into the project). A dispatcher that knows no subdivisions
// forwards every applied message as its routing asks.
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
    bool keptWithinScopes() const { return forward == WithinScopes || forward == WithinScopesAsReceived; }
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

} // namespace OXTCore
