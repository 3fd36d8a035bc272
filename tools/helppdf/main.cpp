// oxt-help-pdf: renders the operator's manual into Help.pdf. It draws with
// Qt's offscreen platform unless another is chosen, so a build needs no display.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include "helprenderer.h"

// Exits with 2 for a wrong command line, 1 when rendering fails and 0 on success, so a build
// script can tell them apart.
int main(int argc, char *argv[])
{
    // Has to happen before QGuiApplication is constructed, because the constructor picks the
    // platform plugin. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a Markdown manual with its pictures into a PDF."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("output"), QStringLiteral("The PDF to write."), QStringLiteral("file")},
        {QStringLiteral("title"), QStringLiteral("The PDF's title."), QStringLiteral("text")},
    });
    parser.addPositionalArgument(QStringLiteral("manual"), QStringLiteral("The Markdown source."));
    parser.process(app);
    QTextStream err(stderr);
    // Exactly one manual and an output file are required. The title may be left out and is then
    // empty.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(QStringLiteral("output"))) {
        err << "usage: oxt-help-pdf --output FILE.pdf [--title TEXT] MANUAL.md" << Qt::endl;
        return 2;
    }
    CHelpRenderer renderer;
    renderer.title = parser.value(QStringLiteral("title"));
    if (!renderer.render(parser.positionalArguments().first(), parser.value(QStringLiteral("output")))) {
        // A single run can give several messages, for example one for each unreadable picture.
        for (const QString &error : renderer.errors())
            err << "oxt-help-pdf: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << parser.value(QStringLiteral("output")) << ": " << renderer.pageCount() << " pages"
                        << Qt::endl;
    return 0;
}
