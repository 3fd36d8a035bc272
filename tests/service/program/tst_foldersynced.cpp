// Every file the real OXTService puts in place by a rename (or by a link of
// a file written without a name, as Qt's whole-file writes do) has its
// folder synced after it: until then a power cut can bring the old file
// back. The program runs with a small library preloaded that writes down,
// in order, each rename and link it makes and each sync of a folder
// (tests/support/syncwatch); a change a manager makes starts the save that
// puts the configuration, the unsaved archive data and the change journal
// in place.

#include "eventwait.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "administratorsession.h"
#include "hangbound.h"
#include "model/changeinfo.h"
#include "model/message.h"
#include "model/messagecatalogue.h"
#include "model/messagefactory.h"
#include "model/accountoperations.h"
#include "model/serversettings.h"
#include "serviceprocess.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = 15000;

QStringList watchedLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The path a line says a file was put in place under (by a rename, or by a
// link of a file written without a name); empty for other lines.
QString placedPath(const QString &line)
{
    for (const QLatin1String &kind : {QLatin1String("rename "), QLatin1String("link ")}) {
        if (line.startsWith(kind))
            return line.mid(kind.size());
    }
    return QString();
}

// The index of the last line that put a file of that name in place, or -1.
int lastPlacingOf(const QStringList &lines, const QString &name)
{
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (QFileInfo(placedPath(lines.at(i))).fileName() == name)
            return i;
    }
    return -1;
}

} // namespace

class tst_FolderSynced : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void renamedFileHasItsFolderSynced_data();
    void renamedFileHasItsFolderSynced();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CServiceProcess> m_service;
    QString m_logPath;
};

void tst_FolderSynced::initTestCase()
{
    m_logPath = m_dir.filePath(QStringLiteral("syncs"));
    m_service = std::make_unique<CServiceProcess>();
    m_service->setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(OXT_SYNC_WATCH));
    m_service->setEnvironment(QStringLiteral("OXT_SYNC_WATCH_LOG"), m_logPath);
    QVERIFY2(m_service->start(), qPrintable(m_service->log()));
    SAdministratorSession admin;
    QVERIFY(admin.login(m_service->clientsPort(), kWaitMs));
    COXTMessage *message = createChangeMessage(RouteToAllClients, OperationSetServerSettings);
    message->appendObject(new COXTChangeInfo(admin.settings()->objectGuid(), COXTServerSettings::ClassID,
                                             COXTServerSettings::ConfigMaxBackupsCountPropertyId, QVariant(21)));
    // A first start puts its default project in place before its listeners
    // open: the save awaited is the one the change starts, after that one.
    const int placedAtStart = lastPlacingOf(watchedLines(m_logPath), QStringLiteral("ServerConfiguration"));
    admin.conversation->send(message);
    QVERIFY2(OXTTest::waitFor([&] {
                 return lastPlacingOf(watchedLines(m_logPath), QStringLiteral("ServerConfiguration")) > placedAtStart;
             }, hangBound(kWaitMs)),
             qPrintable(watchedLines(m_logPath).join(QLatin1Char('\n'))));
}

void tst_FolderSynced::cleanupTestCase()
{
    if (m_service)
        m_service->stop();
}

void tst_FolderSynced::renamedFileHasItsFolderSynced_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("the configuration") << QStringLiteral("ServerConfiguration") << QStringLiteral("Configurations");
    QTest::newRow("the unsaved archive data") << QStringLiteral("ArchiveUnsavedData") << QStringLiteral("DBData");
    QTest::newRow("the change journal") << QStringLiteral("ServerConfigurationJournal")
                                        << QStringLiteral("Configurations");
}

void tst_FolderSynced::renamedFileHasItsFolderSynced()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    // The journal is cut after the configuration is in place. The folder's
    // sync follows the placing, written down a moment after it.
    QStringList lines;
    int renamed = -1;
    QString synced;
    const auto syncedAfterPlacing = [&] {
        lines = watchedLines(m_logPath);
        renamed = lastPlacingOf(lines, name);
        if (renamed < 0)
            return false;
        synced = QStringLiteral("sync-folder ")
                 + QFileInfo(QFileInfo(placedPath(lines.at(renamed))).absolutePath()).canonicalFilePath();
        return lines.indexOf(synced, renamed + 1) > renamed;
    };
    const bool found = OXTTest::waitFor(syncedAfterPlacing, hangBound(kWaitMs));
    QVERIFY2(renamed >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(QFileInfo(QFileInfo(placedPath(lines.at(renamed))).absolutePath()).fileName(), folder);
    QVERIFY2(found, qPrintable(QStringLiteral("no \"%1\" after line %2 of\n%3")
                                   .arg(synced)
                                   .arg(renamed + 1)
                                   .arg(lines.join(QLatin1Char('\n')))));
}

QTEST_GUILESS_MAIN(tst_FolderSynced)
#include "tst_foldersynced.moc"
