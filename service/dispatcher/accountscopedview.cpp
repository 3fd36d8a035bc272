/*
 * Cuts a project down to what one account may see and hands it over as separate objects.
 * CAccountViewCopy takes a snapshot of the system and of the accounts in scope while the storage's
 * read lock is held, then adds the devices, either at once or in slices that take the lock again.
 * build reads the snapshot back into new objects without the lock, prunes them to the scope and
 * blanks device unit passwords the viewer may not have. The scope tests also serve the account
 * edit rules and the archive requests.
 */
#include "accountscopedview.h"

#include <QElapsedTimer>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QThread>

#include "model/account.h"
#include "model/accountholder.h"
#include "model/device.h"
#include "model/deviceview.h"
#include "model/jsongraph.h"
#include "model/shareddatastorage.h"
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
    // Null is returned both for a top-level subdivision and for one that is nowhere in the tree;
    // found tells the two apart.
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
    // keys() is a list of its own, so taking entries out of the map does not disturb the loop.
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
        // The scope is taken out of its parent first, because deleting the top levels would delete
        // it along with its ancestors. It was found just above, so a null parent means the top
        // level.
        scope = parent ? parent->takeSubdivision(scopeGuid) : holder->takeSubdivision(scopeGuid);
    }
    deleteAllTopSubdivisions(holder);
    if (scope)
        holder->insertSubdivision(scope);
}

// Before the stuff holder is pruned: the copy's own subdivisions tell the scope.
void pruneDevices(COXTDeviceHolder *devices, const COXTStuffHolder *stuff, const QUuid &scopeGuid)
{
    for (COXTDevice *device : devices->devices().values()) {
        if (!isDeviceInScope(stuff, scopeGuid, device))
            delete devices->takeDevice(device->objectGuid());
    }
}

// The device holder's map of devices, whose devices a view's copy puts aside.
const SPropertyInfo *devicesProperty()
{
    const SClassInfo *info = findClassInfo(COXTDeviceHolder::ClassID);
    if (!info)
        return nullptr;
    for (const SPropertyInfo *property : info->properties) {
        if (property->name == QLatin1String("Devices"))
            return property;
    }
    return nullptr;
}

// No scope test is needed here: the source was already filtered when buildAccountHolderView made
// it.
COXTAccountHolder *copyAccountHolder(const COXTAccountHolder *holder)
{
    auto *copy = new COXTAccountHolder;
    copy->setObjectGuid(holder->objectGuid());
    for (COXTAccount *account : holder->systemAccounts())
        copy->insertSystemAccount(account->createClientView());
    for (COXTAccount *account : holder->userDefinedAccounts())
        copy->insertUserDefinedAccount(account->createClientView());
    return copy;
}

} // namespace

bool isInSubdivisionScope(const COXTStuffHolder *stuffHolder, const QUuid &scopeGuid, const QUuid &subdivisionGuid)
{
    // Tested first, so a null scope holds everything even when there is no stuff holder.
    if (scopeGuid.isNull())
        return true;
    if (subdivisionGuid.isNull() || !stuffHolder)
        return false;
    const COXTSubdivision *scope = stuffHolder->findSubdivision(scopeGuid);
    if (!scope)
        return false;
    // If A holds B, scope A holds both, while scope B does not hold A.
    return subdivisionGuid == scopeGuid || scope->findSubdivision(subdivisionGuid) != nullptr;
}

bool isDeviceInScope(const COXTStuffHolder *stuffHolder, const QUuid &scopeGuid, const COXTDevice *device)
{
    return device && isInSubdivisionScope(stuffHolder, scopeGuid, device->subDivisionGuid());
}

CAccountViewCopy::CAccountViewCopy(const COXTAccountHolder *accountHolder, const COXTSystem *system,
                                   const QUuid &subdivisionGuid, const COXTCurrentAccount *viewer)
    : m_scopeGuid(subdivisionGuid)
    , m_unitPasswords(mayReceiveDeviceUnitPasswords(viewer))
{
    m_nextDevice = m_devices.constEnd();
    if (!accountHolder || !system || !system->stuffHolder() || !system->deviceHolder())
        return;
    m_live = system;
    m_liveGuid = system->objectGuid();
    m_system = std::make_unique<CJsonGraphSnapshot>(system, devicesProperty());
    // The map is implicitly shared: a later change to the live one detaches it and leaves these
    // entries, and m_nextDevice with them, as they were. The device pointers inside may go stale,
    // which copyDevice checks.
    m_devices = system->deviceHolder()->devices();
    m_nextDevice = m_devices.constBegin();
    m_accounts.reset(buildAccountHolderView(accountHolder, system->stuffHolder(), subdivisionGuid));
}

// The caller holds the read lock and has checked that the system is the one
// copied. A device is copied while it still sits where it sat.
bool CAccountViewCopy::copyDevice(const COXTSystem *live, TDevices::const_iterator device)
{
    // The pointer is compared with what the live system holds under that GUID before it is
    // dereferenced, so a device deleted since the copy is skipped without being read.
    if (!device.value() || live->device(device.key()) != device.value()
        || !isDeviceInScope(live->stuffHolder(), m_scopeGuid, device.value()))
        return false;
    m_system->copyAside(device.value());
    return true;
}

void CAccountViewCopy::copyDevices()
{
    if (!m_system)
        return;
    // m_live is used unchecked, which holds only while the caller has kept the read lock since
    // construction.
    for (; m_nextDevice != m_devices.constEnd(); ++m_nextDevice)
        copyDevice(m_live, m_nextDevice);
}

void CAccountViewCopy::copyDevicesInSlices(int sliceMs)
{
    if (!m_system)
        return;
    QElapsedTimer slice;
    while (m_nextDevice != m_devices.constEnd()) {
        QReadLocker locker(CServerSharedDataStorage::lock());
        const COXTSystem *live = CServerSharedDataStorage::instance()->system();
        // Another project took its place: what is not copied yet stays out.
        if (live != m_live || !live || live->objectGuid() != m_liveGuid) {
            // The address alone could belong to a new system built where the old one stood, hence
            // the GUID test as well. Moving to the end stops the copying, but the copy stays valid
            // and build gives the devices taken so far.
            m_nextDevice = m_devices.constEnd();
            return;
        }
        slice.start();
        // The clock is read between devices, so the last one of a slice may run past sliceMs, and
        // sliceMs must be positive for a pass to copy anything.
        while (m_nextDevice != m_devices.constEnd() && slice.elapsed() < sliceMs)
            copyDevice(live, m_nextDevice++);
        // Released before the yield, so that a waiting writer can get in before the next pass
        // locks again.
        locker.unlock();
        QThread::yieldCurrentThread();
    }
}

// Defined here because the header only declares the types the unique_ptr members delete.
CAccountViewCopy::~CAccountViewCopy() = default;

SAccountView CAccountViewCopy::build() const
{
    SAccountView view;
    if (!m_system)
        return view;
    COXTSystem *system = objectCast<COXTSystem>(objectFromJsonDocument(m_system->document(), ReadPlain));
    if (!system || !system->stuffHolder() || !system->deviceHolder()) {
        delete system;
        return view;
    }
    if (!m_scopeGuid.isNull()) {
        // copyDevice judged the devices by the live subdivisions of its moment; this judges them
        // again by the copied ones, which may be older.
        pruneDevices(system->deviceHolder(), system->stuffHolder(), m_scopeGuid);
        pruneStuffHolder(system->stuffHolder(), m_scopeGuid);
    }
    if (!m_unitPasswords)
        blankDeviceUnitPasswords(system);
    view.system = system;
    view.accountHolder = buildAccounts();
    return view;
}

// For example {"G":{"RootObject":true}} becomes "G":{"RootObject":false}, ready to be joined to
// other entries with commas.
QByteArray compactEntriesOf(QByteArray text)
{
    static const QByteArray root = QByteArrayLiteral("\"RootObject\":true");
    // Text values hold their quotes escaped: the last such key and value is the root's own.
    const int at = text.lastIndexOf(root);
    if (text.size() < 2 || at < 0)
        return QByteArray();
    text.replace(at, root.size(), QByteArrayLiteral("\"RootObject\":false"));
    // In place: the text of a large project is not held twice.
    text.chop(1);
    text.remove(0, 1);
    return text;
}

QByteArray CAccountViewCopy::takeSystemEntriesText()
{
    if (!m_system)
        return QByteArray();
    QByteArray text = m_system->compactText();
    // The snapshot is freed before the text is edited, to keep the peak memory down. build gives
    // null views from here on, while buildAccounts still works, since m_accounts is kept.
    m_system.reset();
    return compactEntriesOf(std::move(text));
}

COXTAccountHolder *CAccountViewCopy::buildAccounts() const
{
    return m_accounts ? copyAccountHolder(m_accounts.get()) : nullptr;
}

SAccountView buildAccountView(const COXTAccountHolder *accountHolder, const COXTSystem *system,
                              const QUuid &subdivisionGuid, const COXTCurrentAccount *viewer)
{
    CAccountViewCopy copy(accountHolder, system, subdivisionGuid, viewer);
    copy.copyDevices();
    return copy.build();
}

void releaseAccountView(SAccountView &view)
{
    delete view.accountHolder;
    delete view.system;
    // The pointers are nulled, so releasing the same view again deletes nothing.
    view = SAccountView();
}

} // namespace OXTServer
