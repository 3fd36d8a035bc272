#include "accountscopedview.h"

#include "model/account.h"
#include "model/accountholder.h"
#include "model/device.h"
#include "model/deviceview.h"
#include "model/jsongraph.h"
#include "model/stuff.h"
#include "model/system.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

bool accountInScope(const COXTStuffHolder *stuffHolder, const QUuid &scopeGuid, const COXTAccount *account)
{
    return account && isInSubdivisionScope(stuffHolder, scopeGuid, account->subdivisionGuid());
}

COXTAccountHolder *buildAccountHolderView(const COXTAccountHolder *live, const COXTStuffHolder *stuffHolder,
                                          const QUuid &scopeGuid)
{
    auto *view = new COXTAccountHolder;
    view->setObjectGuid(live->objectGuid());
    for (COXTAccount *account : live->systemAccounts()) {
        if (accountInScope(stuffHolder, scopeGuid, account))
            view->insertSystemAccount(account->createClientView());
    }
    for (COXTAccount *account : live->userDefinedAccounts()) {
        if (accountInScope(stuffHolder, scopeGuid, account))
            view->insertUserDefinedAccount(account->createClientView());
    }
    return view;
}

// The parent (or the holder's top level, parent null) whose children hold the subdivision.
COXTSubdivision *parentOf(const COXTStuffHolder *holder, const QUuid &guid, bool &found)
{
    found = holder->subdivisions().contains(guid);
    if (found)
        return nullptr;
    for (COXTSubdivision *top : holder->subdivisions()) {
        if (top->subdivisions().contains(guid)) {
            found = true;
            return top;
        }
        for (COXTSubdivision *below : top->allSubdivisions()) {
            if (below->subdivisions().contains(guid)) {
                found = true;
                return below;
            }
        }
    }
    return nullptr;
}

void deleteAllTopSubdivisions(COXTStuffHolder *holder)
{
    for (const QUuid &guid : holder->subdivisions().keys())
        delete holder->takeSubdivision(guid);
}

// The scope becomes the only top level; everything else of the copy goes.
void pruneStuffHolder(COXTStuffHolder *holder, const QUuid &scopeGuid)
{
    COXTSubdivision *scope = holder->findSubdivision(scopeGuid);
    if (scope) {
        bool found = false;
        COXTSubdivision *parent = parentOf(holder, scopeGuid, found);
        scope = parent ? parent->takeSubdivision(scopeGuid) : holder->takeSubdivision(scopeGuid);
    }
    deleteAllTopSubdivisions(holder);
    if (scope)
        holder->insertSubdivision(scope);
}

void pruneDevices(COXTDeviceHolder *devices, const COXTStuffHolder *liveStuff, const QUuid &scopeGuid)
{
    for (COXTDevice *device : devices->devices().values()) {
        if (!isDeviceInScope(liveStuff, scopeGuid, device))
            delete devices->takeDevice(device->objectGuid());
    }
}

COXTSystem *buildSystemView(const COXTSystem *live, const QUuid &scopeGuid, const COXTCurrentAccount *viewer)
{
    COXTSystem *view = objectFromJsonAs<COXTSystem>(objectToJson(live), ReadPlain);
    if (!view || !view->stuffHolder() || !view->deviceHolder()) {
        delete view;
        return nullptr;
    }
    if (!scopeGuid.isNull()) {
        pruneStuffHolder(view->stuffHolder(), scopeGuid);
        pruneDevices(view->deviceHolder(), live->stuffHolder(), scopeGuid);
    }
    prepareDeviceViewFor(view, viewer);
    return view;
}

} // namespace

bool isInSubdivisionScope(const COXTStuffHolder *stuffHolder, const QUuid &scopeGuid, const QUuid &subdivisionGuid)
{
    if (scopeGuid.isNull())
        return true;
    if (subdivisionGuid.isNull() || !stuffHolder)
        return false;
    const COXTSubdivision *scope = stuffHolder->findSubdivision(scopeGuid);
    if (!scope)
        return false;
    return subdivisionGuid == scopeGuid || scope->findSubdivision(subdivisionGuid) != nullptr;
}

bool isDeviceInScope(const COXTStuffHolder *stuffHolder, const QUuid &scopeGuid, const COXTDevice *device)
{
    return device && isInSubdivisionScope(stuffHolder, scopeGuid, device->subDivisionGuid());
}

SAccountView buildAccountView(const COXTAccountHolder *accountHolder, const COXTSystem *system,
                              const QUuid &subdivisionGuid, const COXTCurrentAccount *viewer)
{
    SAccountView view;
    if (!accountHolder || !system || !system->stuffHolder() || !system->deviceHolder())
        return view;
    view.system = buildSystemView(system, subdivisionGuid, viewer);
    if (view.system)
        view.accountHolder = buildAccountHolderView(accountHolder, system->stuffHolder(), subdivisionGuid);
    return view;
}

void releaseAccountView(SAccountView &view)
{
    delete view.accountHolder;
    delete view.system;
    view = SAccountView();
}

} // namespace OXTServer
