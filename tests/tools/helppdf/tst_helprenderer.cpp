/*
 * Checks a renderer that turns a Markdown manual into a PDF, by reading the PDF back with
 * poppler's command-line tools. Two tests write a small manual into a temporary folder and render
 * it; the last one inspects the PDF already made by the build. The helpers run a tool and reduce
 * its output to a page count or plain text, and a tool that fails gives an empty string, so the
 * checks on its output fail too.
 */
#include <QtTest>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "builtfolders.h"
#include "helprenderer.h"

namespace {

// What poppler's tools say of a PDF: its text, its page count, its pictures.
QString popplerOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() also returns false when the program could not start, so a missing tool, a
    // run over 60 s and a non-zero exit code all end in the same empty string.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pageCount(const QString &pdf)
{
    const QString info = popplerOutput(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // "Pages:   12" gives 12; empty or unexpected output gives -1, which no expected page count
    // matches.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString textOf(const QString &pdf)
{
    // One line per line of the page; the words of the manual are what count.
    return popplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                                         QStringLiteral("-")})
        .simplified();
}

} // namespace

// The manual's renderer: Russian text, a page per chapter, pictures from
// beside the source; and the manual the build puts beside the manager.
class tst_HelpRenderer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersChaptersTextAndPictures();
    void missingPictureIsNamed();
    void manualLiesBesideTheManager();
};

void tst_HelpRenderer::initTestCase()
{
    // QSKIP in initTestCase() skips every test of the class, not just this function.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("poppler-utils (pdfinfo, pdftotext) is not installed");
}

void tst_HelpRenderer::rendersChaptersTextAndPictures()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QImage::save() does not create folders, so images must exist first.
    QDir(dir.path()).mkpath(QStringLiteral("images"));
    QImage picture(800, 500, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(dir.filePath(QStringLiteral("images/window.png"))));
    QFile source(dir.filePath(QStringLiteral("manual.md")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(QStringLiteral("# Запуск менеджера\n\nПрограмма открывает **главное окно**.\n\n"
                                "![Главное окно](images/window.png)\n\n*Главное окно*\n\n"
                                "# Подключения\n\n- Логин и пароль\n- Адрес сервера\n")
                     .toUtf8());
    // Closing flushes the text to disk before the renderer opens the file by name.
    source.close();
    // Nothing here creates the out folder, so the test also needs render() to succeed without it.
    const QString pdf = dir.filePath(QStringLiteral("out/Help.pdf"));
    CHelpRenderer renderer;
    renderer.title = QStringLiteral("Руководство");
    QVERIFY2(renderer.render(source.fileName(), pdf), qPrintable(renderer.errors().join('\n')));
    // Two top-level headings must give two pages, both by the renderer's own count and by
    // pdfinfo's.
    QCOMPARE(renderer.pageCount(), 2);
    QCOMPARE(pageCount(pdf), 2);
    const QString text = textOf(pdf);
    // The bold phrase is expected without its asterisks. Neither the source nor the title holds a
    // digit, so "1" and "2" can only come from the renderer.
    for (const QString &words : {QStringLiteral("Запуск менеджера"), QStringLiteral("Программа открывает главное окно."),
                                 QStringLiteral("Подключения"), QStringLiteral("Логин и пароль"), QStringLiteral("1"),
                                 QStringLiteral("2")})
        QVERIFY2(text.contains(words), qPrintable(text));
    const QString images = popplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // A header of two lines, then one line per picture: 800 x 500 on page 1.
    const QStringList rows = images.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // Must precede rows.first(), which is invalid on an empty list.
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows.first().simplified().startsWith(QStringLiteral("1 0 image 800 500")), qPrintable(rows.first()));
}

void tst_HelpRenderer::missingPictureIsNamed()
{
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("manual.md")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("# Карта\n\n![Карта](images/map.png)\n");
    source.close();
    CHelpRenderer renderer;
    QVERIFY(!renderer.render(source.fileName(), dir.filePath(QStringLiteral("Help.pdf"))));
    // Comparing the whole list allows exactly one error, with the picture's path resolved against
    // the manual's folder.
    QCOMPARE(renderer.errors(),
             QStringList{QStringLiteral("cannot read the picture ") + dir.filePath(QStringLiteral("images/map.png"))});
}

// Help opens Help.pdf beside the manager: the build renders it there, in
// Russian, with a chapter for each part of the program.
void tst_HelpRenderer::manualLiesBesideTheManager()
{
    const QString pdf = OXTTest::builtFolder() + QStringLiteral("/bin/Help.pdf");
    QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
    QVERIFY(pageCount(pdf) >= 10);
    const QString text = textOf(pdf);
    for (const QString &chapter :
         {QStringLiteral("Запуск менеджера"), QStringLiteral("Подключения и пароли"), QStringLiteral("Добавление прибора"),
          QStringLiteral("Вкладка «Подключения приборов»"), QStringLiteral("Тренды"), QStringLiteral("Окно архива"),
          QStringLiteral("Отчёты"), QStringLiteral("Справочники"), QStringLiteral("Карта"), QStringLiteral("Видео"),
          QStringLiteral("Администрирование")})
        QVERIFY2(text.contains(chapter), qPrintable(chapter));
    const QString images = popplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // Two header lines are taken off, so ten pictures need twelve lines; empty output gives -2 and
    // fails.
    QVERIFY2(images.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() - 2 >= 10, qPrintable(images));
}

QTEST_MAIN(tst_HelpRenderer)
#include "builtfolders.h"
#include "tst_helprenderer.moc"
