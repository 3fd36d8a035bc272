/*
 * Checks how the program's folders are derived from environment variables and where they fall back
 * to when a variable is of no use. The environment and the current directory are shared by the
 * whole process, so tests change variables through a scoped override that puts the old value back.
 * Paths are built below one temporary folder, which also serves as the home folder, to keep the
 * user's real folders out of play. Many tests change a variable and ask again in the same process,
 * so the folder functions have to read the environment on each call.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace OXTPlatform;

namespace {

// Sets a variable for one scope and puts the previous value back.
class CEnvironmentOverride
{
public:
    // The old state is read in the initializers, before the body overwrites it. Overrides of the
    // same variable may be nested: they end in reverse order, and each restores what it found.
    CEnvironmentOverride(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~CEnvironmentOverride()
    {
        // qgetenv() returns an empty array for an unset variable as well as for an empty one, so
        // the flag is needed to tell which state to bring back.
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Just the pointer is kept, so the name must outlive the override. Literals do, and so does
    // the data of a byte array declared before it.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// True when the path is the root itself after cleaning, as "/", "//" and "/." are. A folder below
// the root, such as "/var", gives false.
bool isBelowRootOnly(const QString &path)
{
    return QDir::cleanPath(path) == QDir::rootPath();
}

} // namespace

class tst_Folders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rootsFollowTheirVariables_data();
    void rootsFollowTheirVariables();
    void unusableVariableCountsAsUnset_data();
    void unusableVariableCountsAsUnset();
    void relativeVariableBecomesAbsolute();
    void companyFoldersBelowRoots_data();
    void companyFoldersBelowRoots();
    void publicDocumentsFallBackToDataRoot();
    void downloadsFallBackToTheUsersFolder();
    void withoutHomeNoFolderRightBelowRoot();
    void relativeUserLocationIgnored();
    void programFolders();
    void siteFilesBeforeThoseBesideTheProgram_data();
    void siteFilesBeforeThoseBesideTheProgram();
    void joinPath_data();
    void joinPath();

private:
    QString root(const QString &which) const;

    // Created in initTestCase() and kept for the whole run. The folder is removed together with
    // the test object.
    std::unique_ptr<QTemporaryDir> m_temp;
};

void tst_Folders::initTestCase()
{
    // filePath() used below just builds a name. The home folder is not created, so the fallbacks
    // must work without it.
    m_temp.reset(new QTemporaryDir);
    QVERIFY(m_temp->isValid());
    // The user's own locations must not be touched by the fallback rows.
    qputenv("HOME", m_temp->filePath("home").toUtf8());
    // A value from the user's session would otherwise win over the folder derived from HOME.
    qunsetenv("XDG_DATA_HOME");
}

// Maps the short names in the test tables to the functions under test. A name not listed, "public"
// among them, ends at the public documents root.
QString tst_Folders::root(const QString &which) const
{
    if (which == QLatin1String("data"))
        return commonAppDataRoot();
    if (which == QLatin1String("appdata"))
        return appDataRoot();
    if (which == QLatin1String("downloads"))
        return downloadsFolder();
    if (which == QLatin1String("site"))
        return siteConfigFolder();
    return publicDocumentsRoot();
}

void tst_Folders::rootsFollowTheirVariables_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("which");
    QTest::newRow("common application data") << QByteArray("OXT_DATA_DIR") << "data";
    QTest::newRow("manager app data") << QByteArray("APPDATA") << "appdata";
    QTest::newRow("public documents") << QByteArray("OXT_PUBLIC_DOCS") << "public";
    QTest::newRow("downloads") << QByteArray("OXT_DOWNLOADS_DIR") << "downloads";
    QTest::newRow("site configuration") << QByteArray("OXT_SITE_DIR") << "site";
}

void tst_Folders::rootsFollowTheirVariables()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, which);
    // The folder is named after its variable, so each row expects a different path. It does not
    // exist, and the root must follow the variable all the same.
    const QString folder = m_temp->filePath(QString::fromLatin1(variable));
    CEnvironmentOverride env(variable.constData(), folder.toUtf8());
    QCOMPARE(root(which), folder);
    // A trailing separator and surrounding blanks do not change the root.
    CEnvironmentOverride padded(variable.constData(), "  " + folder.toUtf8() + "/  ");
    QCOMPARE(root(which), folder);
}

void tst_Folders::unusableVariableCountsAsUnset_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QByteArray>("value");
    const QList<QPair<QByteArray, QString>> roots = {
        {"OXT_DATA_DIR", "data"}, {"APPDATA", "appdata"}, {"OXT_PUBLIC_DOCS", "public"},
        {"OXT_DOWNLOADS_DIR", "downloads"}, {"OXT_SITE_DIR", "site"}};
    // Each value is unusable in its own way: nothing in it, the file system root in three
    // spellings, or a path of another system. Five roots times six values give 30 rows, with names
    // such as "data: blank".
    const QList<QPair<const char *, QByteArray>> values = {
        {"empty", ""}, {"blank", "  \t"}, {"root", "/"}, {"double slash", "//"}, {"root dot", "/."},
        {"windows path", "C:\\ProgramData"}};
    for (const auto &r : roots) {
        for (const auto &v : values)
            QTest::newRow(qPrintable(r.second + ": " + v.first)) << r.first << r.second << v.second;
    }
}

void tst_Folders::unusableVariableCountsAsUnset()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, which);
    QFETCH(QByteArray, value);
    // Declared outside the block, so the checks below it work on a plain string after the
    // environment has been put back.
    QString unset;
    {
        // The other roots stay where they are while this one falls back.
        CEnvironmentOverride data("OXT_DATA_DIR", m_temp->filePath("data").toUtf8());
        // Comes after the override above because one row tests OXT_DATA_DIR itself, which has to
        // be unset here too. In the rows for the other variables the data root stays in the
        // temporary folder.
        qunsetenv(variable.constData());
        unset = root(which);
        CEnvironmentOverride env(variable.constData(), value);
        // The result with the variable unset is the yardstick, so the test need not know where
        // each root falls back to.
        QCOMPARE(root(which), unset);
    }
    QVERIFY(!unset.isEmpty());
    // A value of "/" must not be taken over, or the program's folders would end up directly below
    // the root.
    QVERIFY(!isBelowRootOnly(unset));
    QVERIFY(!unset.contains('\\'));
    QVERIFY(QDir::isAbsolutePath(unset));
}

void tst_Folders::relativeVariableBecomesAbsolute()
{
    const QString previous = QDir::currentPath();
    // A relative value is resolved against the current directory, so that is moved to a known
    // place first and moved back at the end.
    QVERIFY(QDir::setCurrent(m_temp->path()));
    {
        CEnvironmentOverride env("OXT_DATA_DIR", "relative/data");
        QCOMPARE(commonAppDataRoot(), m_temp->filePath("relative/data"));
    }
    QDir::setCurrent(previous);
}

void tst_Folders::companyFoldersBelowRoots_data()
{
    QTest::addColumn<bool>("manager");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("tail");
    QTest::newRow("service root") << false << QString() << "/R-7092";
    QTest::newRow("configurations") << false << "Configurations" << "/R-7092/Configurations";
    QTest::newRow("db data") << false << "DBData" << "/R-7092/DBData";
    // Backslashes in the given name are separators too, so "Journals\Archive" gives two nested
    // folders and not one with an odd name.
    QTest::newRow("nested, windows style") << false << "Journals\\Archive" << "/R-7092/Journals/Archive";
    QTest::newRow("manager root") << true << QString() << "/R-7092";
    QTest::newRow("manager data") << true << "ManagerData" << "/R-7092/ManagerData";
    QTest::newRow("front systems") << true << "FrontSystems" << "/R-7092/FrontSystems";
}

void tst_Folders::companyFoldersBelowRoots()
{
    QFETCH(bool, manager);
    QFETCH(QString, sub);
    QFETCH(QString, tail);
    // The two variables point to different folders. A function that used the other one's root
    // would give the wrong path and fail.
    CEnvironmentOverride data("OXT_DATA_DIR", m_temp->filePath("data").toUtf8());
    CEnvironmentOverride app("APPDATA", m_temp->filePath("appdata").toUtf8());
    const QString path = manager ? managerFolder(sub) : serviceFolder(sub);
    QCOMPARE(path, m_temp->filePath(manager ? "appdata" : "data") + tail);
    QVERIFY(!path.contains('\\'));
}

void tst_Folders::publicDocumentsFallBackToDataRoot()
{
    CEnvironmentOverride data("OXT_DATA_DIR", m_temp->filePath("data").toUtf8());
    CEnvironmentOverride docs("OXT_PUBLIC_DOCS", "");
    // The fallback is the data root itself, with no further folder below it.
    QCOMPARE(publicDocumentsRoot(), m_temp->filePath("data"));
}

void tst_Folders::downloadsFallBackToTheUsersFolder()
{
    CEnvironmentOverride downloads("OXT_DOWNLOADS_DIR", "");
    // Points Qt to a configuration folder in the temporary place, so a downloads folder set in the
    // user's own desktop settings cannot change the result.
    CEnvironmentOverride config("XDG_CONFIG_HOME", m_temp->filePath("config").toUtf8());
    QCOMPARE(downloadsFolder(), m_temp->filePath("home/Downloads"));
    // The second stage: with neither the variable nor a home folder, the path must lie below the
    // system's temporary folder.
    CEnvironmentOverride home("HOME", "");
    QVERIFY2(downloadsFolder().startsWith(QDir::tempPath() + "/"), qPrintable(downloadsFolder()));
}

void tst_Folders::withoutHomeNoFolderRightBelowRoot()
{
    // Without HOME, Qt's user locations become "/.local/share" and the like.
    CEnvironmentOverride home("HOME", "");
    // Both variables are emptied, so that nothing but the missing home folder decides the result.
    CEnvironmentOverride data("OXT_DATA_DIR", "");
    CEnvironmentOverride app("APPDATA", "");
    // Checks the root and also a folder built from it, since both would be affected by a path
    // right below "/".
    for (const QString &path : {appDataRoot(), managerFolder(QStringLiteral("ManagerData"))}) {
        QVERIFY2(path.startsWith(QDir::tempPath() + "/"), qPrintable(path));
        QVERIFY(!path.contains('\\'));
    }
    // The result depends on the machine. Where the test may write to /var/lib/oxt, nothing is
    // checked.
    if (!QFileInfo(QStringLiteral("/var/lib/oxt")).isWritable())
        QVERIFY(commonAppDataRoot().startsWith(QDir::tempPath() + "/"));
}

void tst_Folders::relativeUserLocationIgnored()
{
    CEnvironmentOverride xdg("XDG_DATA_HOME", "relative-xdg");
    CEnvironmentOverride app("APPDATA", "");
    // The relative value is dropped and not resolved against the current directory. What remains
    // is the usual place below the HOME set in initTestCase().
    QCOMPARE(appDataRoot(), m_temp->filePath("home/.local/share"));
}

void tst_Folders::programFolders()
{
    QCOMPARE(programFolder(), QCoreApplication::applicationDirPath());
    // The test's folder is writable, so what belongs beside the program stays there.
    QVERIFY(QFileInfo(programFolder()).isWritable());
    // Holds because of the check above it. With a folder that cannot be written, the two paths
    // need not be the same.
    QCOMPARE(programDataFolder(), programFolder());
}

void tst_Folders::siteFilesBeforeThoseBesideTheProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inSite");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file in the site folder") << "ConfigurationOracle" << true << "site";
    QTest::newRow("folder in the site folder") << "ChannelsColors" << true << "site";
    QTest::newRow("not in the site folder") << "ConfigurationOracle" << false << "program";
}

void tst_Folders::siteFilesBeforeThoseBesideTheProgram()
{
    QFETCH(QString, name);
    QFETCH(bool, inSite);
    QFETCH(QString, expected);
    // A new folder for each row, so an entry made by one row cannot be found by the next.
    QTemporaryDir site;
    QVERIFY(site.isValid());
    CEnvironmentOverride env("OXT_SITE_DIR", site.path().toUtf8());
    // A folder has to be found as well as a file, so the row with ChannelsColors makes a folder.
    if (inSite && name == QLatin1String("ChannelsColors"))
        QVERIFY(QDir(site.path()).mkdir(name));
    else if (inSite)
        QVERIFY(QFile(site.filePath(name)).open(QIODevice::WriteOnly));
    // In the fallback case the path beside the program is expected although the test puts nothing
    // there.
    const QString wanted = expected == QLatin1String("site")
                               ? site.filePath(name)
                               : QDir(QCoreApplication::applicationDirPath()).filePath(name);
    QCOMPARE(siteFilePath(name), wanted);
}

void tst_Folders::joinPath_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("joined");
    QTest::newRow("plain") << "/x/y" << "z" << "/x/y/z";
    QTest::newRow("trailing slash") << "/x/y/" << "z" << "/x/y/z";
    QTest::newRow("nested") << "/x" << "a/b" << "/x/a/b";
    // Separators are turned into slashes and the last one is dropped, while the underscore before
    // it stays.
    QTest::newRow("backslashes") << "/x" << "Logs\\extended_\\" << "/x/Logs/extended_";
    // An empty second part adds no slash, and the "." step in the base is cleaned away.
    QTest::newRow("empty part") << "/x/./y/" << "" << "/x/y";
    // Joining does not make a path absolute. That is done for the roots, not here.
    QTest::newRow("relative base") << "x" << "y" << "x/y";
}

void tst_Folders::joinPath()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    // The namespace is needed, because inside the class the plain name means this test slot. QTEST
    // compares with the "joined" column of the current row.
    QTEST(OXTPlatform::joinPath(a, b), "joined");
}

QTEST_GUILESS_MAIN(tst_Folders)
#include "tst_folders.moc"
