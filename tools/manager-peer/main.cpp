// oxt-manager-peer: a second manager for tests, in a process of its own. It
// logs in to a running OXTService and edits what an operator edits from
// another manager: directories, device locations, deleted devices and data.
// It reads one command a line from stdin, fields separated by tabs, sends
// the message and answers one line on stdout once its own mirror has the
// service's notice: "ok" (with the new object's GUID when one was added) or
// "error <reason>". "ready" is written once logged in.
//
//   OXT_ADMIN_PASSWORD=... oxt-manager-peer --port P [--host H] [--login L]
//
// Commands:
//   add-subdivision <parent GUID or empty> <name>      remove-subdivision <GUID> <parent GUID or empty>
//   add-brigade <subdivision> <code> <name>            remove-brigade <brigade> <subdivision>
//   add-work <subdivision> <code> <name>               remove-work <work> <subdivision>
//   add-field <code> <name>                            remove-field <field>
//   add-cluster <field> <code> <name>                  remove-cluster <cluster> <field>
//   change <object> <class id> <property id> <text value> [<additional info GUID>]
//   move-device <device> <subdivision>
//   absence <code kind> <code,code,...>
//   delete-device <device>                             delete-day <device> <yyyy-MM-dd>
//   delete-brigade-data <brigade code>                 quit

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <unistd.h>

#include "clientconnection.h"
#include "connectionholder.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/message.h"
#include "model/messagefactory.h"
#include "model/objectregistry.h"
#include "model/stuff.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using namespace OXTCore;

namespace {

// How long a command may wait for its notice. When it runs out, the driving process reads "error
// timeout" and the peer is free for the next command.
constexpr int kAnswerMs = 5000;

// Flushed after each line: stdout into a pipe is block-buffered, so without the flush the process
// reading the answers would wait for a line still held in this buffer.
void answer(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The object goes out under its GUID; the mirror's copy decoded from the
// notice is the one the registry must find.
template <class T>
T *outgoing(const QString &code, const QString &name)
{
    auto *object = new T;
    object->setCode(code);
    object->setName(name);
    // Only the registry entry is dropped. The object lives on with the same GUID, which the
    // callers read to recognise the notice.
    CObjectRegistry::instance()->unregisterObject(object->objectGuid(), object);
    return object;
}

// Wraps one change record in a message for all clients. The caller picks the operation and then
// hands the message to CPeer::send(), which deletes it.
COXTMessage *changeRecord(int operation, const QUuid &object, int classId, int property, const QVariant &value,
                          const QVariant &additionalInfo)
{
    COXTMessage *message = createChangeMessage(RouteToAllClients, operation);
    message->appendObject(new COXTChangeInfo(object, classId, property, value, additionalInfo));
    return message;
}

// Runs one command at a time. run() connects to the notice that will prove the command done, then
// sends the message; either that notice or the timer calls finish(), which writes the single
// answer. While m_busy is true, m_wait holds the live signal connection and m_timeout is running.
class CPeer : public QObject
{
public:
    // The timer is wired once here; expect() merely restarts it. The connection is borrowed and
    // must outlive the peer.
    explicit CPeer(CClientConnection *connection) : m_connection(connection)
    {
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(kAnswerMs);
        connect(&m_timeout, &QTimer::timeout, this, [this] { finish(QStringLiteral("error timeout")); });
    }

    // The list holds the command and its fields by position. value() gives an empty string for a
    // field left out, which then turns into a null QUuid or the number 0, so a short line is still
    // sent as it stands.
    void run(const QStringList &f)
    {
        // A command that comes before the last answer is refused, not queued, and that goes for
        // "quit" too. The driver has to read one answer before it writes the next line.
        if (m_busy) {
            answer(QStringLiteral("error busy"));
            return;
        }
        const QString command = f.value(0);
        auto *holder = CClientConnectionHolder::instance();
        using H = CClientConnectionHolder;
        const QString ok = QStringLiteral("ok");
        if (command == QLatin1String("quit")) {
            // No answer is written for "quit". The 200 ms keep the event loop turning, so that the
            // disconnect can be carried out before the process ends.
            m_connection->disconnectFromServer();
            QTimer::singleShot(200, qApp, &QCoreApplication::quit);
            return;
        }
        if (command == QLatin1String("add-subdivision")) {
            auto *subdivision = new COXTSubdivision;
            subdivision->setName(f.value(2));
            CObjectRegistry::instance()->unregisterObject(subdivision->objectGuid(), subdivision);
            // Taken before send(), which deletes the message that carries the object; from then on
            // only this copy is used.
            const QString guid = subdivision->objectGuid().toString();
            // The slot is connected before the message leaves, here and in the branches below. The
            // other way round, a quick notice could come with nobody listening and the command
            // would end in a timeout.
            expect(connect(holder, &H::signalConnectionAddedSubdivision, this,
                           [=](const QUuid &, const QUuid &added, const QUuid &) {
                               // The signal also reports subdivisions that other managers add, so
                               // the GUID decides whether this is the awaited one.
                               if (added.toString() == guid)
                                   finish(ok + QLatin1Char(' ') + guid);
                           }));
            // An empty parent field becomes a null QUuid, which stands for "no parent" in the
            // command.
            send(createAddSubdivisionMessage(subdivision, QUuid(f.value(1))));
        } else if (command == QLatin1String("remove-subdivision")) {
            const QUuid guid(f.value(1));
            expect(connect(holder, &H::signalConnectionRemovedSubdivision, this,
                           [=](const QUuid &, const QUuid &removed) {
                               if (removed == guid)
                                   finish(ok);
                           }));
            send(createRemoveSubdivisionMessage(guid, QUuid(f.value(2))));
        } else if (command == QLatin1String("add-brigade") || command == QLatin1String("add-work")) {
            const bool brigade = command == QLatin1String("add-brigade");
            // The two arms of ?: need a common type. Pointers to two sibling classes have none,
            // hence the casts to the base class.
            COXTObject *object = brigade ? static_cast<COXTObject *>(outgoing<COXTBrigade>(f.value(2), f.value(3)))
                                         : static_cast<COXTObject *>(outgoing<COXTWork>(f.value(2), f.value(3)));
            const QUuid guid = object->objectGuid();
            // One lambda serves both signals, because the added-brigade and added-work signals
            // pass the same arguments.
            auto added = [=](const QUuid &, const QUuid &addedGuid, const QUuid &) {
                if (addedGuid == guid)
                    finish(ok + QLatin1Char(' ') + guid.toString());
            };
            expect(brigade ? connect(holder, &H::signalConnectionAddedBrigade, this, added)
                           : connect(holder, &H::signalConnectionAddedWork, this, added));
            const QUuid subdivision(f.value(1));
            send(brigade ? createAddBrigadeMessage(object, subdivision) : createAddWorkMessage(object, subdivision));
        } else if (command == QLatin1String("remove-brigade") || command == QLatin1String("remove-work")) {
            const bool brigade = command == QLatin1String("remove-brigade");
            const QUuid guid(f.value(1));
            // The removal signals carry a further string, so they need a lambda of their own; only
            // the GUID is compared.
            auto removed = [=](const QUuid &, const QUuid &removedGuid, const QUuid &, const QString &) {
                if (removedGuid == guid)
                    finish(ok);
            };
            expect(brigade ? connect(holder, &H::signalConnectionRemovedBrigade, this, removed)
                           : connect(holder, &H::signalConnectionRemovedWork, this, removed));
            const QUuid subdivision(f.value(2));
            send(brigade ? createRemoveBrigadeMessage(guid, subdivision) : createRemoveWorkMessage(guid, subdivision));
        } else if (command == QLatin1String("add-field")) {
            // A field has no parent, so its code and name stand one place earlier than those of a
            // brigade, work or cluster.
            COXTField *field = outgoing<COXTField>(f.value(1), f.value(2));
            const QUuid guid = field->objectGuid();
            expect(connect(holder, &H::signalConnectionAddedField, this, [=](const QUuid &, const QUuid &added) {
                if (added == guid)
                    finish(ok + QLatin1Char(' ') + guid.toString());
            }));
            send(createAddFieldMessage(field));
        } else if (command == QLatin1String("remove-field")) {
            const QUuid guid(f.value(1));
            expect(connect(holder, &H::signalConnectionRemovedField, this,
                           [=](const QUuid &, const QUuid &removed, const QString &) {
                               if (removed == guid)
                                   finish(ok);
                           }));
            send(createRemoveFieldMessage(guid));
        } else if (command == QLatin1String("add-cluster")) {
            COXTCluster *cluster = outgoing<COXTCluster>(f.value(2), f.value(3));
            const QUuid guid = cluster->objectGuid();
            expect(connect(holder, &H::signalConnectionAddedCluster, this,
                           [=](const QUuid &, const QUuid &added, const QUuid &) {
                               if (added == guid)
                                   finish(ok + QLatin1Char(' ') + guid.toString());
                           }));
            send(createAddClusterMessage(cluster, QUuid(f.value(1))));
        } else if (command == QLatin1String("remove-cluster")) {
            const QUuid guid(f.value(1));
            expect(connect(holder, &H::signalConnectionRemovedCluster, this,
                           [=](const QUuid &, const QUuid &removed, const QString &, const QUuid &) {
                               if (removed == guid)
                                   finish(ok);
                           }));
            send(createRemoveClusterMessage(guid, QUuid(f.value(2))));
        } else if (command == QLatin1String("change") || command == QLatin1String("move-device")) {
            // move-device is a change record with a fixed class id and property id. "move-device D
            // S" gives object D, class 21, property 24, value S as a QUuid, and D again as the
            // additional info.
            const bool move = command == QLatin1String("move-device");
            const QUuid object(f.value(1));
            const int classId = move ? 21 : f.value(2).toInt();
            const int property = move ? 24 : f.value(3).toInt();
            // For "change" the value travels as text, whatever the property's own type may be.
            const QVariant value = move ? QVariant::fromValue(QUuid(f.value(2))) : QVariant(f.value(4));
            const QVariant additional =
                move ? QVariant::fromValue(object) : f.size() > 5 ? QVariant::fromValue(QUuid(f.value(5))) : QVariant();
            // The match is on object and property; the value in the notice is not looked at.
            expect(connect(holder, &H::signalConnectionChangedOXTObject, this,
                           [=](const QUuid &, const QUuid &changed, uint, uint offset) {
                               if (changed == object && int(offset) == property)
                                   finish(ok);
                           }));
            send(changeRecord(move ? OperationChangeDeviceLocation : OperationEditDirectories, object, classId,
                              property, value, additional));
        } else if (command == QLatin1String("absence")) {
            // This notice is matched on nothing, so the first one to arrive ends the command.
            expect(connect(holder, &H::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject, this,
                           [=] { finish(ok); }));
            // Empty parts are skipped, so an empty list field sends no codes at all instead of one
            // empty code, and "1,,2" sends two.
            send(createSetCodesIndicatingAbsenceMessage(quint8(f.value(1).toInt()),
                                                        f.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts)));
        } else if (command == QLatin1String("delete-device")) {
            const QUuid guid(f.value(1));
            expect(connect(holder, &H::signalConnectionDeletedDevice, this, [=](const QUuid &, const QUuid &gone) {
                if (gone == guid)
                    finish(ok);
            }));
            send(createDeleteDeviceMessage({guid}));
        } else if (command == QLatin1String("delete-day")) {
            const QUuid guid(f.value(1));
            // Text that is not an ISO date gives an invalid QDate, not an error.
            const QDate date = QDate::fromString(f.value(2), Qt::ISODate);
            expect(connect(holder, &H::signalConnectionDeletedData, this,
                           [=](const QUuid &, const QUuid &device, const QDate &day) {
                               if (device == guid && day == date)
                                   finish(ok);
                           }));
            send(createDeleteDayDataMessage(guid, date));
        } else if (command == QLatin1String("delete-brigade-data")) {
            const QString code = f.value(1);
            // Brigade data is named by the brigade's code, so text is compared here and no GUID is
            // involved.
            expect(connect(holder, &H::signalConnectionDeletedBrigadeFromTree, this,
                           [=](const QUuid &, const QString &deleted) {
                               if (deleted == code)
                                   finish(ok);
                           }));
            send(createDeleteBrigadeDataMessage(code));
        } else {
            // Answered straight away without expect(), so the peer does not become busy.
            answer(QStringLiteral("error unknown command"));
        }
    }

private:
    // Takes over a connection already made and starts the wait. Overwriting m_wait loses nothing,
    // since run() refuses commands while busy and finish() has cut the previous connection.
    void expect(const QMetaObject::Connection &connection)
    {
        m_wait = connection;
        m_busy = true;
        m_timeout.start();
    }
    // Ends the message's life: callers must not touch it after this call.
    void send(COXTMessage *message)
    {
        m_connection->sendMessage(message);
        delete message;
    }
    // The one way out of a wait, for success and timeout alike.
    void finish(const QString &line)
    {
        // Lets one answer through for each command, even if a second matching notice turns up.
        if (!m_busy)
            return;
        m_busy = false;
        m_timeout.stop();
        // Without this the old slot would stay connected and could end a later command that
        // concerns the same object.
        disconnect(m_wait);
        answer(line);
    }

    CClientConnection *m_connection;
    QMetaObject::Connection m_wait;
    QTimer m_timeout;
    bool m_busy = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Service host."), QStringLiteral("host"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Clients port."), QStringLiteral("port"));
    const QCommandLineOption login(QStringLiteral("login"), QStringLiteral("Account login."), QStringLiteral("login"),
                                   QStringLiteral("admin"));
    parser.addOptions({host, port, login});
    parser.process(application);

    auto *connection = new CClientConnection;
    connection->setName(QStringLiteral("Peer"));
    connection->setHost(parser.value(host));
    // A missing or unreadable port becomes 0.
    connection->setPort(quint16(parser.value(port).toUInt()));
    connection->setLogin(parser.value(login));
    // Comes from the environment, so it does not stand among the command-line arguments.
    connection->setPassword(qEnvironmentVariable("OXT_ADMIN_PASSWORD"));
    connection->setConnectionTimeout(2000);
    // CPeer listens to the holder's signals and not to the connection's own, so the connection has
    // to be in the holder before commands run.
    CClientConnectionHolder::instance()->addConnection(connection);
    CPeer peer(connection);

    QObject::connect(connection, &CClientConnection::signalChangedConnectionState, &application, [connection] {
        // Keeps "ready" to one line even when the connection drops and is made again.
        static bool told = false;
        if (!told && connection->state() == CClientConnection::Connected) {
            told = true;
            answer(QStringLiteral("ready"));
        }
    });
    // Stdin is watched from the event loop; a blocking read would hold up the notices and the
    // timer.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Bytes of a line whose end has not arrived yet, kept from one read to the next.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // 0 is the end of input and a negative number an error. At the end of input the
            // descriptor stays readable, so the notifier is switched off before it can fire again.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(got));
        int end = -1;
        // One read may bring half a line or several. Decoding waits for the newline, so a UTF-8
        // character cut in two by a read is whole again before fromUtf8() sees it.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            // Trimming is for the blank test alone. The untrimmed line is split and empty fields
            // are kept, so "add-subdivision", tab, tab, "North" still has the name in field 2.
            if (!line.trimmed().isEmpty())
                peer.run(line.split(QLatin1Char('\t')));
        }
    });
    // Started last, when the state handler is in place, so that "ready" cannot be missed.
    connection->connectToServer();
    return application.exec();
}
