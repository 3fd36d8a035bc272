#pragma once

// The set-up the dispatcher tests share: accounts with chosen rights, a fresh
// default project in the shared data, the dispatcher started on loopback and
// manager ends logged in to it.

#include <QDebug>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "clientconversation.h"
#include "dispatcher/serverdispatcher.h"
#include "model/account.h"
#include "model/accountholder.h"
#include "model/archivestateholder.h"
#include "model/passwordhash.h"
#include "model/serversettings.h"
#include "model/shareddatastorage.h"
#include "model/system.h"

namespace OXTTest {

// Few hashing rounds keep the logins of the tests fast.
constexpr int kAccountIterations = 1000;
// Under load the first frame of a conversation may only get through with the
// transport's resend, after its 10 s wait for the acknowledgement.
constexpr int kLoginMs = 30000;

// An account holding just the given rights; its password is its login
// unless one is given.
inline OXTCore::COXTAccount *makeRightsAccount(const QString &login, const QList<int> &rights,
                                               const QUuid &subdivision = QUuid(), const QString &password = QString())
{
    OXTCore::COXTAccessTable *table = OXTCore::COXTAccessTable::createNoAccessTable();
    QMap<int, bool> values;
    for (int right : rights)
        values.insert(right, true);
    table->setValues(values);
    const QString digest =
        OXTCore::hashLoginDigest(OXTCore::sha1Hash(password.isNull() ? login : password), kAccountIterations);
    return OXTCore::COXTAccount::create(login, digest, OXTCore::AccountTypeCustom, table, subdivision, QString());
}

// A default project with the given accounts in the shared data, in the data
// folder set already; default server settings unless some are given.
inline void installProjectData(OXTCore::COXTAccountHolder *accounts, OXTCore::COXTServerSettings *settings = nullptr)
{
    OXTCore::CServerSharedDataStorage *data = OXTCore::CServerSharedDataStorage::instance();
    data->setAccountHolder(accounts);
    data->setSystem(OXTCore::COXTSystem::createDefault());
    data->setServerSettings(settings ? settings : new OXTCore::COXTServerSettings);
    data->setArchiveStateHolder(new OXTCore::COXTArchiveStateHolder);
}

// A fresh data folder and a default project with the given accounts in the
// shared data; default server settings unless some are given.
inline QTemporaryDir *installDefaultProject(OXTCore::COXTAccountHolder *accounts,
                                            OXTCore::COXTServerSettings *settings = nullptr)
{
    auto *dir = new QTemporaryDir;
    qputenv("OXT_DATA_DIR", dir->path().toUtf8());
    installProjectData(accounts, settings);
    return dir;
}

// The shared data and the data folder of installDefaultProject released.
inline void releaseProject(QTemporaryDir *&dir)
{
    OXTCore::CServerSharedDataStorage::destroyInstance();
    delete dir;
    dir = nullptr;
}

// The dispatcher started on a free loopback port; 0 when it did not start.
// One socket per thread: a conversation blocked in a write must not delay
// another client's login past the test's wait.
inline quint16 startOnLoopback(OXTServer::CServerDispatcher *dispatcher)
{
    dispatcher->slotSetCountSocketsForOneThread(1);
    QSignalSpy started(dispatcher, &OXTServer::CServerDispatcher::signalStarted);
    dispatcher->start(QHostAddress::LocalHost, 0);
    if (started.count() == 0 && !started.wait(OXTTest::kHangMs))
        return 0;
    return quint16(started.first().first().toInt());
}

// The dispatcher deleted after its conversations have had a moment to end.
inline void stopDispatcher(OXTServer::CServerDispatcher *&dispatcher)
{
    QTest::qWait(20);
    delete dispatcher;
    dispatcher = nullptr;
}

// Logs in; true once the service has answered with 3 and 56.
inline bool loginAndWait(CClientConversation *client, const QString &login, const QString &password,
                         int ms = kLoginMs)
{
    if (!client->isConnected())
        return false;
    client->login(login, password);
    const bool answered = client->waitFor(56, ms) && client->waitFor(3);
    if (!answered)
        qWarning() << "login of" << login << "unanswered, received" << client->receivedTypes();
    return answered;
}

// A manager end logged in on a fresh connection, tried again until ms have
// passed: under load a fresh connection's first frame is now and then never
// answered, and a service program's listener may still be binding its port
// when the program reports that it works. Null when no login was answered.
inline CClientConversation *loginToService(quint16 port, const QString &login, const QString &password,
                                           int ms = kLoginMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        auto *client = new CClientConversation(port);
        if (loginAndWait(client, login, password, ms / 3))
            return client;
        delete client;
        QTest::qWait(100);
    }
    return nullptr;
}

} // namespace OXTTest
