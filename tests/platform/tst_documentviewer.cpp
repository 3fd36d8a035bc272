// The desktop's default program for a MIME type, as the desktop answers it:
// a program is found only when the desktop names one whose desktop file and
// program are installed.

#include "platform/documentviewer.h"

#include <QTemporaryDir>
#include <QtTest>

#include "standinpdfviewer.h"

using OXTPlatform::EViewerLookup;

// Lets the enum travel through a QVariant, which the test table needs for its column and for
// QFETCH.
Q_DECLARE_METATYPE(OXTPlatform::EViewerLookup)

class tst_DocumentViewer : public QObject
{
    Q_OBJECT

private slots:
    void defaultViewer_data();
    void defaultViewer();
    void withoutXdgMimeOnlyOpeningTells();
};

// Each row sets up one state of the desktop. A row expects Found when the answer leads to a
// desktop file and that file to a program; breaking any one link gives Missing.
void tst_DocumentViewer::defaultViewer_data()
{
    QTest::addColumn<QString>("desktopFile"); // under applications/, none when empty
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("answer"); // what xdg-mime prints
    QTest::addColumn<EViewerLookup>("expected");

    QTest::newRow("installed") << "viewer.desktop" << QByteArray("oxt-test-viewer") << QByteArray()
                               << QByteArray("viewer.desktop") << EViewerLookup::Found;
    // A program given with its full path is checked at that path and needs no search through PATH.
    QTest::newRow("program by its path") << "viewer.desktop" << QByteArray("/bin/sh") << QByteArray()
                                         << QByteArray("viewer.desktop") << EViewerLookup::Found;
    // The quotes belong to the syntax of the command line and must be taken off before the program
    // is looked for.
    QTest::newRow("quoted program") << "viewer.desktop" << QByteArray("\"oxt-test-viewer\"") << QByteArray()
                                    << QByteArray("viewer.desktop") << EViewerLookup::Found;
    // A desktop file in a subfolder is named with a dash in place of the slash, so
    // kde4-viewer.desktop has to be found as kde4/viewer.desktop.
    QTest::newRow("dash read as a folder") << "kde4/viewer.desktop" << QByteArray("oxt-test-viewer") << QByteArray()
                                           << QByteArray("kde4-viewer.desktop") << EViewerLookup::Found;
    // The viewer is installed here, but the desktop names no default, and an installed program
    // alone does not count.
    QTest::newRow("no default") << "viewer.desktop" << QByteArray("oxt-test-viewer") << QByteArray()
                                << QByteArray() << EViewerLookup::Missing;
    QTest::newRow("desktop file removed") << QString() << QByteArray() << QByteArray()
                                          << QByteArray("viewer.desktop") << EViewerLookup::Missing;
    QTest::newRow("program removed") << "viewer.desktop" << QByteArray("oxt-no-such-viewer") << QByteArray()
                                     << QByteArray("viewer.desktop") << EViewerLookup::Missing;
    // The program itself exists. The TryExec line names another one that does not, and this is
    // enough to rule the entry out.
    QTest::newRow("try-exec removed") << "viewer.desktop" << QByteArray("oxt-test-viewer")
                                      << QByteArray("TryExec=oxt-no-such-viewer\n") << QByteArray("viewer.desktop")
                                      << EViewerLookup::Missing;
    // Hidden=true means that the entry counts as deleted, although its file and program are there.
    QTest::newRow("withdrawn") << "viewer.desktop" << QByteArray("oxt-test-viewer") << QByteArray("Hidden=true\n")
                               << QByteArray("viewer.desktop") << EViewerLookup::Missing;
}

void tst_DocumentViewer::defaultViewer()
{
    QFETCH(QString, desktopFile);
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, answer);
    QFETCH(EViewerLookup, expected);
    CStandInPdfViewer desktop;
    QVERIFY(desktop.ready());
    // An empty name stands for a desktop file that is not installed, so none is written while the
    // default may still name it.
    if (!desktopFile.isEmpty())
        QVERIFY(desktop.addDesktopFile(desktopFile, program, extra));
    QVERIFY(desktop.setDefault(answer));
    QCOMPARE(OXTPlatform::lookUpDefaultViewer(QStringLiteral("application/pdf")), expected);
}

void tst_DocumentViewer::withoutXdgMimeOnlyOpeningTells()
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir noPrograms;
    // An empty folder as the whole PATH hides xdg-mime from the lookup.
    qputenv("PATH", noPrograms.path().toUtf8());
    const EViewerLookup lookup = OXTPlatform::lookUpDefaultViewer(QStringLiteral("application/pdf"));
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the later tests without a PATH.
    qputenv("PATH", path);
    // Unknown is kept apart from Missing: nobody could be asked, which is not the same as the
    // answer that there is no viewer.
    QCOMPARE(lookup, EViewerLookup::Unknown);
}

QTEST_GUILESS_MAIN(tst_DocumentViewer)
#include "tst_documentviewer.moc"
