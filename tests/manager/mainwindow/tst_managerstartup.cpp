/*
 * Checks the manager's window title and what its translator installation does for different sets
 * of translation files. The translator test runs once per data row: it copies the row's built .qm
 * files into a temporary folder, installs translators from there, then compares which ones hold
 * texts. It also checks the effects on a Qt button text and the default locale. Environment,
 * locale and translators are process-wide, so a row puts them back before the next one.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <QLocale>
#include <QScopeGuard>
#include <QtTest>

#include "builtfolders.h"
#include "mainwindow/managerstartup.h"
#include "platform/translations.h"

// The manager's start-up pieces that need no window: the title and the
// translators.
class tst_ManagerStartup : public QObject
{
    Q_OBJECT

private slots:
    void titleIsFixed();
    void translatorsLoadWhatIsThere_data();
    void translatorsLoadWhatIsThere();
};

void tst_ManagerStartup::titleIsFixed()
{
    QCOMPARE(OXTGui::managerWindowTitle(), QStringLiteral("OXT Менеджер 3.0.153.1"));
}

void tst_ManagerStartup::translatorsLoadWhatIsThere_data()
{
    QTest::addColumn<QStringList>("files");
    // One flag per translator in installation order: Qt's, the manager's, the core's.
    QTest::addColumn<QList<bool>>("loaded");
    QTest::addColumn<QString>("language");
    // Qt's own texts come from Qt's folder whatever the program's folder holds.
    const bool qt = QFileInfo::exists(QDir(OXTPlatform::qtTranslationsFolder()).filePath(QStringLiteral("qt_ru.qm")));
    const QStringList all{QStringLiteral("oxtmanager_ru.qm"), QStringLiteral("oxtcore_ru.qm")};
    QTest::newRow("no folder") << QStringList() << QList<bool>{qt, false, false} << QString();
    QTest::newRow("core only") << QStringList{QStringLiteral("oxtcore_ru.qm")} << QList<bool>{qt, false, true}
                               << QString();
    QTest::newRow("all") << all << QList<bool>{qt, true, true} << QString();
    // The files are all present here, so the three false flags come from the language choice
    // alone, even for Qt's texts.
    QTest::newRow("all, English asked for") << all << QList<bool>{false, false, false} << QStringLiteral("en");
}

void tst_ManagerStartup::translatorsLoadWhatIsThere()
{
    QFETCH(QStringList, files);
    QFETCH(QList<bool>, loaded);
    QFETCH(QString, language);
    qputenv("OXT_MANAGER_LANGUAGE", language.toUtf8());
    // The guard also runs when a check or a skip leaves the function early, so the language
    // doesn't leak into the next row.
    const auto unset = qScopeGuard([]() { qunsetenv("OXT_MANAGER_LANGUAGE"); });
    const QString built = OXTTest::builtTranslationsFolder() + QLatin1Char('/');
    QTemporaryDir folder;
    // With no files the target is a folder that was never created, not an empty one. The closing
    // slash is needed because file names are appended directly.
    const QString target = files.isEmpty() ? folder.filePath(QStringLiteral("missing")) + QLatin1Char('/')
                                           : folder.path() + QLatin1Char('/');
    for (const QString &file : files) {
        if (!QFileInfo::exists(built + file))
            QSKIP(qPrintable(QStringLiteral("%1 is not there: build the translations, or set OXT_BINARY_DIR to the "
                                            "build folder").arg(built + file)));
        QVERIFY2(QFile::copy(built + file, target + file), qPrintable(built + file));
    }

    // The C locale is neither Russian nor English, so the language check below passes only if the
    // installation set the default itself.
    QLocale::setDefault(QLocale::c());
    const QList<QTranslator *> translators = OXTGui::installTranslators(target);
    // A translator that loaded nothing still counts: "core only" gives three, with the second one
    // empty.
    QCOMPARE(translators.size(), 3);
    QList<bool> result;
    for (QTranslator *translator : translators)
        result.append(!translator->isEmpty());
    QCOMPARE(result, loaded);
    // Qt's own buttons follow the first one.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    QCOMPARE(cancel == QLatin1String("Cancel"), !loaded.first());
    // A date edit shows the locale's short date: Russian with the program's
    // Russian texts.
    const QString shown = QLocale().toString(QDate(2026, 12, 17), QLocale::ShortFormat);
    QCOMPARE(shown == QLatin1String("17.12.2026"), loaded.at(1));
    QCOMPARE(QLocale().language(), loaded.at(1) ? QLocale::Russian : QLocale::English);
    QLocale::setDefault(QLocale::c());
    // Deleting a translator also removes it from the application, last installed first.
    for (int i = translators.size() - 1; i >= 0; --i)
        delete translators.at(i);
}

QTEST_GUILESS_MAIN(tst_ManagerStartup)
#include "tst_managerstartup.moc"
