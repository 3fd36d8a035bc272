#include "oracleexport.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include <limits>

#include "oracleconfig.h"

#include "pendingarchivestorage.h"

#include "model/kvt80serialnumber.h"
#include "model/shareddatastorage.h"
#include "model/states.h"
#include "model/system.h"

namespace OXTCore {

namespace {

COXTDeviceHolder *projectDeviceHolder()
{
    COXTSystem *system = CServerSharedDataStorage::instance()->system();
    return system ? system->deviceHolder() : nullptr;
}

} // namespace

COXTDBOracleTimer *COXTDBOracleTimer::instance()
{
    static COXTDBOracleTimer *timer = new COXTDBOracleTimer;
    return timer;
}

COXTDBOracleTimer::COXTDBOracleTimer(COXTDatabaseOracle *exporter, QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)), m_exporter(exporter), m_taker(&COXTDBOracleTimer::takePendingExport)
{
    connect(m_timer, &QTimer::timeout, this, &COXTDBOracleTimer::slotOracleTimerTimeout);
}

// A device with little data reaches the export on its tick as well; the
// threshold of blocks is the analyzers' hand-over rule, not the timer's.
COXTBaseArchiveData *COXTDBOracleTimer::takePendingExport(const QUuid &deviceGuid)
{
    QReadWriteLock *lock = COXTKVT80PendingArchiveStorage::lockIfAlive();
    if (!lock)
        return nullptr;
    QWriteLocker locker(lock);
    return COXTKVT80PendingArchiveStorage::instance()->take(deviceGuid);
}

COXTDatabaseOracle *COXTDBOracleTimer::exporter() const
{
    return m_exporter ? m_exporter : COXTDatabaseOracle::instance();
}

int COXTDBOracleTimer::intervalFor(quint16 checkTimeout, int deviceCount, int minuteMs)
{
    if (deviceCount <= 0)
        return 0;
    // Computed wide: minutes beyond 35791 would overflow 32 bits; the longest
    // interval a timer takes is used then.
    const qint64 interval = qint64(checkTimeout) * minuteMs / deviceCount;
    return int(qMin<qint64>(interval, std::numeric_limits<int>::max()));
}

void COXTDBOracleTimer::collectDevicesForExport()
{
    COXTDatabaseOracle *oracle = exporter();
    if (!oracle->enabled())
        return;
    m_deviceQueue.clear();
    if (COXTDeviceHolder *holder = projectDeviceHolder()) {
        for (const COXTDevice *device : holder->devices()) {
            if (device)
                m_deviceQueue.append(device->objectGuid());
        }
    }
    const quint16 checkTimeout = oracle->config()->checkTimeout();
    if (checkTimeout == 0)
        return;
    // A project without devices still has its rounds: a device added or
    // removed meanwhile joins or leaves the export at the next one.
    m_timer->setInterval(intervalFor(checkTimeout, qMax(1, int(m_deviceQueue.size())), s_minuteMs));
    m_timer->start();
}

int COXTDBOracleTimer::s_minuteMs = 60000;

void COXTDBOracleTimer::setMinuteMs(int ms)
{
    s_minuteMs = qMax(1, ms);
}

bool COXTDBOracleTimer::deviceForExport(const QUuid &guid, QString &serialNumber, EDeviceType &deviceType)
{
    QReadLocker locker(CServerSharedDataStorage::lock());
    COXTDeviceHolder *holder = projectDeviceHolder();
    const COXTDevice *device = holder ? holder->device(guid) : nullptr;
    const auto *state = device ? objectCast<COXTKVT80DeviceState>(device->deviceState()) : nullptr;
    if (!state || !state->serialNumber())
        return false;
    serialNumber = QString::fromLatin1(state->serialNumber()->toByteArray().toHex());
    deviceType = EDeviceType(device->deviceType());
    return true;
}

// The tick that collects the devices again visits the first of them too: a
// device added meanwhile is exported in the round that follows.
void COXTDBOracleTimer::slotOracleTimerTimeout()
{
    if (m_deviceQueue.isEmpty()) {
        m_timer->stop();
        {
            QReadLocker locker(CServerSharedDataStorage::lock());
            collectDevicesForExport();
        }
        if (m_deviceQueue.isEmpty())
            return;
    }
    const QUuid guid = m_deviceQueue.takeLast();
    COXTBaseArchiveData *archive = m_taker ? m_taker(guid) : nullptr;
    if (!archive)
        return;
    COXTDatabaseOracle *oracle = exporter();
    QString serialNumber;
    EDeviceType deviceType = DeviceTypeUnset;
    if (!oracle->enabled() || !deviceForExport(guid, serialNumber, deviceType)) {
        delete archive;
        return;
    }
    oracle->addArchiveData(archive, serialNumber, deviceType);
}

} // namespace OXTCore
