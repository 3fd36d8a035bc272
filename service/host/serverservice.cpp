#include "serverservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTranslator>

#include "archive/oracleconfig.h"
#include "model/connectioninfo.h"
#include "model/logger.h"
#include "platform/folders.h"
#include "platform/timezone.h"
#include "platform/translations.h"

namespace OXTServer {

using namespace OXTCore;

namespace {

constexpr int kManagerThreadEndMs = 30000;
constexpr int kLastSaveMs = 30000;

// Whether the JSON holds an object of the class anywhere.
bool holdsClass(const QJsonValue &value, int classId)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray()) {
            if (holdsClass(item, classId))
                return true;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("ClassID")).toInt(-1) == classId)
            return true;
        for (const QJsonValue &item : object) {
            if (holdsClass(item, classId))
                return true;
        }
    }
    return false;
}

} // namespace

QString CServerService::serviceDisplayName()
{
    return QStringLiteral("OXT Сервер");
}

QString CServerService::serviceDescription()
{
    return QStringLiteral("Приложение отвечающее за взаимодействие с приборами КВТ-80 (сбор и обработка "
                          "данных). Приложение является частью OXT Системы");
}

CServerService::CServerService(int argc, char **argv)
    : QObject(nullptr)
    , CServiceHost(argc, argv, serviceDisplayName())
{
    setDescription(serviceDescription());
}

CServerService::~CServerService() = default;

void CServerService::useQtEventLoops()
{
    qputenv("QT_NO_GLIB", "1");
}

void CServerService::createApplication(int &argc, char **argv)
{
    useQtEventLoops();
    OXTPlatform::keepLocalTimeZoneRead();
    new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OXTService"));
    installTranslators();
}

// A translation that is missing leaves the texts in English.
void CServerService::installTranslators()
{
    const QString folder = OXTPlatform::joinPath(QCoreApplication::applicationDirPath(), QStringLiteral("Translations"))
                           + QLatin1Char('/');
    for (const char *name : {"qt_ru", "oxtserver_ru", "oxtcore_ru"}) {
        auto *translator = new QTranslator(this);
        if (OXTPlatform::loadTranslation(*translator, QString::fromLatin1(name), folder))
            QCoreApplication::installTranslator(translator);
    }
}

void CServerService::start()
{
    m_managerThread = new QThread;
    m_managerThread->setObjectName(QStringLiteral("ServerManagerThread"));
    m_manager = new CServerManager;
    m_manager->moveToThread(m_managerThread);
    m_managerThread->start(QThread::NormalPriority);
    connect(m_manager, &CServerManager::signalStateChanged, this, &CServerService::slotServerManagerStateChanged);
    // Straight from the listener's thread: the journal takes lines from any thread.
    connect(m_manager, &CServerManager::signalListenerReport, this,
            [this](const QString &text, bool failure) { logMessage(text, failure ? Warning : Information); },
            Qt::DirectConnection);
    warnOfExposedSiteFiles();
    m_manager->setPortOverrides(OXTPlatform::portFromEnvironment("OXT_CLIENTS_PORT"),
                                OXTPlatform::portFromEnvironment("OXT_KVT80_PORT"));
    m_manager->start();
}

// A site file that holds a password in clear and that any user may read.
void CServerService::warnOfExposedSiteFiles()
{
    const QString warning = OXTCore::COXTConfigOracle::exposureWarning(OXTCore::COXTConfigOracle::filePath());
    if (!warning.isEmpty())
        logMessage(warning, Warning);
}

// The stop chain runs in the manager's thread; this thread sleeps on the
// manager's state and logs each stop state it is handed.
bool CServerService::stop()
{
    if (!m_manager)
        return true;
    disconnect(m_manager, &CServerManager::signalStateChanged, this, &CServerService::slotServerManagerStateChanged);
    emit m_manager->signalStopFromService();
    const bool stopped = m_manager->state() == CServerManager::StateStopped
                         || m_manager->waitForStopped(StopBoundMs, [this](CServerManager::EState newState,
                                                                          CServerManager::EState oldState) {
                                slotServerManagerStateChanged(newState, oldState);
                            });
    if (!stopped) {
        logMessage(QStringLiteral("The stop did not reach \"%1\" in %2 ms")
                       .arg(CServerManager::stateText(CServerManager::StateStopped))
                       .arg(StopBoundMs),
                   Error);
        saveWhatCanBeSaved();
        return false;
    }
    tearDownManagerThread();
    return true;
}

// A stop that hangs may hang on a lock the save needs as well: the save gets
// a thread of its own and a bound, and the process ends either way.
void CServerService::saveWhatCanBeSaved()
{
    CServerManager *manager = m_manager;
    QThread *saver = QThread::create([manager] { manager->saveProject(false); });
    saver->start();
    if (saver->wait(kLastSaveMs))
        delete saver;
    else
        logMessage(QStringLiteral("The last save did not finish in %1 ms").arg(kLastSaveMs), Error);
}

void CServerService::tearDownManagerThread()
{
    // The thread ends once it has deleted the manager.
    connect(m_manager, &QObject::destroyed, m_managerThread, &QThread::quit, Qt::DirectConnection);
    emit m_manager->signalInitializeDeleting();
    m_manager = nullptr;
    if (!m_managerThread->wait(kManagerThreadEndMs)) {
        logMessage(QStringLiteral("ServerManagerThread did not end"), Error);
        m_managerThread = nullptr;
        return;
    }
    delete m_managerThread;
    m_managerThread = nullptr;
}

// The manager's thread runs the stop chain and the backup requests; the
// workers serve clients, instruments and the databases.
QList<QThread *> CServerService::watchedThreads() const
{
    if (!m_manager)
        return {};
    return QList<QThread *>{m_managerThread} + m_manager->workerThreads();
}

// A device on a COM port in the saved project (a new data root has none).
bool CServerService::serialPortsConfigured(const QString &dataRoot) const
{
    // The configuration's place below a data root, the same below this one.
    const QString below = QDir(OXTPlatform::commonAppDataRoot())
                              .relativeFilePath(OXTPlatform::serviceFolder(QStringLiteral("Configurations/ServerConfiguration")));
    QFile file(OXTPlatform::joinPath(dataRoot, below));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return holdsClass(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()),
                      COXTComConnectionInfo::ClassID);
}

void CServerService::slotServerManagerStateChanged(CServerManager::EState newState, CServerManager::EState oldState)
{
    Q_UNUSED(oldState)
    const QString text = CServerManager::stateText(newState);
    const QString translated = text.isEmpty() ? text : QObject::tr(text.toLatin1().constData(), "ServerManagerMessages");
    logMessage(translated, Information);
    CLogger::instance()->writeLog(translated, CLogger::Main);
}

void CServerService::slotStop()
{
    stop();
}

} // namespace OXTServer
