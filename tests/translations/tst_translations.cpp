/*
 * Checks the Russian translations from two sides. One test runs lupdate over the source folders
 * into a scratch copy of each translation file, reads the result back as a list of messages and
 * sorts them by the type lupdate left on them. The other tests put the loaded translator into the
 * application, ask the archive code for event texts and kind names, and look for Latin words left
 * in the answers. The translator is loaded once before the tests, but each of these tests installs
 * it only around its own calls and takes it out before its first check.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include "archive/archiveeventtext.h"
#include "archive/eventkinds.h"

using namespace OXTGui;

namespace {

// One message of a translation file.
struct STsMessage
{
    QString context;
    QString source;
    QString comment;
    QString type;

    // The form the hand-kept groups are listed in. An empty comment leaves the bar at the end, so
    // context DialogUsers gives "DialogUsers|", while context QObject with comment CFormUsers
    // gives "QObject|CFormUsers".
    QString key() const { return context + QLatin1Char('|') + comment; }
    QString shown() const { return key() + QLatin1Char('|') + source; }
};

// Walks the XML by start elements and keeps only what the checks need; the translated text itself
// is dropped. A message is stored when its translation element is reached, so source and comment
// have to come before it, as they do in TS files.
QList<STsMessage> readTs(const QString &path)
{
    QList<STsMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    STsMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            // The name stands once at the head of a context, so it is carried over to every
            // message up to the next name.
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starting afresh keeps the comment of the previous message from sticking to one that
            // has none.
            message = STsMessage{context, QString(), QString(), QString()};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The attribute has to be read first: reading the element's text moves the reader on
            // to the end tag, which has no attributes.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // Plural translations hold child elements, which the default mode of readElementText
            // treats as an error that would end the reading there.
            xml.readElementText(QXmlStreamReader::IncludeChildElements);
            messages.append(message);
        }
    }
    return messages;
}

// Texts of the other windows that still reach the translator in ways
// lupdate does not read (helpers taking the text as an argument, contexts
// chosen at run time): their entries are translated by hand and lupdate
// would mark them vanished. By context and disambiguation; the actions of
// the directories window by text, since the archive's actions share their
// context.
const QSet<QString> kHandKeptGroups{
    "DialogAddChangeConnection|", "DialogAddChangeCoordinate|", "DialogAddChangeDevice|",
    "DialogAddChangeGeoObject|", "DialogAddChangeUser|", "DialogChannelsSettings|",
    "DialogConnectionConfirmPassword|", "DialogConnections|", "DialogDeleteDevice|", "DialogDirectories|",
    "DialogSelectConnection|", "DialogSelectDevice|", "DialogServerSettings|", "DialogSetCodes|",
    "DialogSetCodesIndicatingAbsence|", "DialogSetTime|", "DialogUpdate|", "DialogUsers|", "DialogVideoArchive|",
    "FormAddChangeGeoObject|", "FormSelectDevice|", "KVT80WidgetFilesParameters|",
    "OXTGui::CFormConnectionsConfirmPassword|FormConnectionsConfirmPassword", "QObject|CFormAddChangeUser",
    "QObject|CFormSelectDevice", "QObject|CFormUsers", "QObject|ConnectionsTree", "QObject|FormAddChangeConnection",
    "QObject|FormDeleteDevice", "QObject|GeoObjectsTree", "QObject|ManagerSettingsSingleTrends",
    "QObject|mainformoxtmanager", "TrendsHeader|", "WidgetAuthRequestParameters|", "WidgetComParameters|",
    "WidgetKVT80Model14ChannelSettings|", "WidgetKVT80Model14Interview|", "WidgetKVT80Model7ChannelSettings|",
    "WidgetKVT80Model7Interview|", "WidgetKVT80TcpParameters|", "WidgetPortableMemoryUnitInterview|",
    "WidgetTcpParameters|", "WidgetTcpThroughReceiverParameters|", "WidgetTrends|"};
// Compared with the whole source text, so the trailing dots count.
const QSet<QString> kHandKeptActions{"Add field...",   "Change field...",   "Remove field",
                                     "Add cluster...", "Change cluster...", "Remove cluster",
                                     "Add well...",    "Change well...",    "Remove well"};

bool handKept(const STsMessage &message)
{
    // Only actions without a disambiguation are looked up by text. One with a comment falls
    // through to the groups, which hold no Actions key, and so is not excused.
    if (message.context == QLatin1String("Actions") && message.comment.isEmpty())
        return kHandKeptActions.contains(message.source);
    return kHandKeptGroups.contains(message.key());
}

// An English word left in a Russian text; the names of the instrument's
// parts and interfaces (framAC, SETUP, RS485, PIN) stay as they are.
bool hasEnglishWord(const QString &text)
{
    // Two or more small Latin letters standing as a whole word. In framAC the small letters run
    // straight into a capital, so there is no word boundary and no match; a single letter is let
    // through as well.
    static const QRegularExpression word(QStringLiteral("\\b[a-z]{2,}\\b"));
    return word.match(text).hasMatch();
}

// Channel 2 is a named channel with a unit, in Russian.
SArchiveChannelLabels russianLabels()
{
    // Both functions ignore the channel number, so any channel gets the same name and unit. They
    // are Cyrillic so that a label put into an event text cannot itself trip hasEnglishWord.
    SArchiveChannelLabels labels;
    labels.label = [](quint16) { return QStringLiteral("Вес"); };
    labels.unit = [](quint16) { return QStringLiteral("тс"); };
    return labels;
}

} // namespace

// Every text the programs show has a finished Russian entry: lupdate run over
// the sources into copies of the translation files finds no text without one
// and no entry of ours the sources no longer hand it; and the archive's
// event texts and event-search kinds come out in Russian, whole.
class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void lupdateFindsEveryTextTranslated_data();
    void lupdateFindsEveryTextTranslated();
    void model14EventTextsAreRussian_data();
    void model14EventTextsAreRussian();
    void model7EventTextsAreRussian_data();
    void model7EventTextsAreRussian();
    void eventKindNamesEndInWholeWords();

private:
    QTranslator m_manager;
};

void tst_Translations::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none of them runs with an empty
    // translator.
    QVERIFY2(m_manager.load(QStringLiteral("oxtmanager_ru"), QStringLiteral(OXT_TRANSLATIONS_DIR)),
             OXT_TRANSLATIONS_DIR);
}

void tst_Translations::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_manager);
}

void tst_Translations::lupdateFindsEveryTextTranslated_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("core") << "oxtcore_ru" << QStringList{"core"};
    QTest::newRow("service") << "oxtserver_ru" << QStringList{"service"};
    // Two folders feed one translation file and have to go to lupdate together: with one left out,
    // the entries of its texts would come back as vanished.
    QTest::newRow("manager") << "oxtmanager_ru" << QStringList{"client", "manager"};
    QTest::newRow("controller") << "oxtservercontroller_ru" << QStringList{"controller"};
}

void tst_Translations::lupdateFindsEveryTextTranslated()
{
    QFETCH(QString, file);
    QFETCH(QStringList, folders);
    const QString sources = QStringLiteral(OXT_SOURCE_DIR);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString copy = scratch.filePath(file + QStringLiteral(".ts"));
    QVERIFY(QFile::copy(QDir(sources).filePath(QStringLiteral("translations/%1.ts").arg(file)), copy));
    // QFile::copy carries the permissions over, so a copy from a read-only source tree could not
    // be updated by lupdate.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    QProcess lupdate;
    // The folder names in the data rows are relative to the source root.
    lupdate.setWorkingDirectory(sources);
    lupdate.start(QStringLiteral(OXT_LUPDATE),
                  QStringList{"-silent", "-locations", "none"} + folders + QStringList{"-ts", copy});
    // Also false when the program could not be started, so a wrong lupdate path fails here and not
    // at the exit code.
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);

    // Failures are gathered first, so that one run names every entry at fault. lupdate adds a text
    // it finds no entry for as unfinished, and marks an entry whose text it no longer finds as
    // vanished or obsolete. The hand-kept list excuses only the second case: an unfinished entry
    // fails whatever its group.
    QStringList untranslated;
    QStringList unread;
    for (const STsMessage &message : readTs(copy)) {
        if (message.type == QLatin1String("unfinished"))
            untranslated << message.shown();
        else if ((message.type == QLatin1String("vanished") || message.type == QLatin1String("obsolete"))
                 && !handKept(message))
            unread << message.shown();
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(QStringLiteral("without Russian: ") + untranslated.join("; ")));
    QVERIFY2(unread.isEmpty(), qPrintable(QStringLiteral("not read by lupdate: ") + unread.join("; ")));
}

void tst_Translations::model14EventTextsAreRussian_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QList<quint32>>("params");
    // The row name holds the code in hex and the first parameter only: code 3 with level 1 is
    // 0x0103, shown as "0x0103 0".
    const auto row = [](uint code, const QList<quint32> &params) {
        QTest::addRow("0x%04x %u", code, params.value(0)) << code << params;
    };
    for (quint32 p : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u})
        row(0, {p});
    for (quint32 p = 1; p <= 11; ++p)
        row(1, {p});
    for (quint32 p = 128; p <= 143; ++p)
        row(1, {p});
    row(2, {0});
    row(4, {2});
    row(5, {0});
    row(6, {0});
    for (quint32 p : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 16u, 17u, 18u})
        row(7, {p});
    row(15, {0});
    row(16, {3});
    row(21, {2});
    row(27, {40});
    row(100, {15});
    // Kind in the low byte, the channel or level above it.
    for (uint level = 1; level <= 3; ++level)
        row(3 | (level << 8), {0});
    for (uint kind : {8u, 9u, 18u, 10u, 11u, 12u, 13u, 14u})
        row(kind | (2 << 8), {1969});
    row(19 | (2 << 8), {0});
    row(19 | (2 << 8), {1});
    // The limit number goes into bits 8 and 9, and each limit is tried with bit 10 clear and set.
    // Limit 2 gives 0x203, then 0x603.
    for (quint32 limit = 0; limit < 4; ++limit) {
        row(20 | (2 << 8), {(limit << 8) | 3});
        row(20 | (2 << 8), {(limit << 8) | (1u << 10) | 3});
    }
    for (quint32 state : {0u, 1u, 2u})
        row(22 | (2 << 8), {state});
    row(23 | (2 << 8), {1969, 2001});
    row(24 | (2 << 8), {1969, 2001});
    row(25 | (2 << 8), {1969});
    for (uint n = 0; n < 4; ++n)
        row(26 | (n << 8), {1969});
    row(29 | (2 << 8), {0});
    row(29 | (2 << 8), {1});
}

void tst_Translations::model14EventTextsAreRussian()
{
    QFETCH(uint, code);
    QFETCH(QList<quint32>, params);
    QCoreApplication::installTranslator(&m_manager);
    // Set anew for each row, so nothing left in it by one event reaches the next.
    int pending = -1;
    const QString text = model14ArchiveEventText(code, params, {}, russianLabels(), pending);
    // Has to come before the checks: a failing QVERIFY returns at once and would leave the
    // translator installed for the rows that follow.
    QCoreApplication::removeTranslator(&m_manager);
    QVERIFY(!text.isEmpty());
    QVERIFY2(!hasEnglishWord(text), qPrintable(text));
}

void tst_Translations::model7EventTextsAreRussian_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<uint>("a");
    QTest::addColumn<uint>("b");
    QTest::addColumn<uint>("c");
    // The codes that word an event; b = 2 leaves the FALSE/TRUE words out.
    for (uint code : {1u,  5u,  8u,  9u,  10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u,
                      22u, 23u, 24u, 25u, 26u, 28u, 29u, 30u, 31u, 38u, 39u, 40u, 41u, 44u, 45u, 60u,
                      61u, 62u, 64u, 70u, 76u, 77u, 78u, 79u, 80u, 81u, 82u, 90u, 91u, 92u, 93u, 94u,
                      95u, 96u, 97u, 200u, 201u, 202u, 203u, 204u, 205u, 206u})
        QTest::addRow("%u", code) << code << 2u << 2u << 0u;
    // Codes 2, 6, 7, 27 and 63 are tried only here, with parameters picked for each. Code 76 runs
    // twice: above with 2, 2, 0 and here with 0, 12, 15.
    QTest::newRow("2 emergency") << 2u << 1u << 0u << 0u;
    QTest::newRow("6 number") << 6u << 17u << 0u << 0u;
    QTest::newRow("6 modules") << 6u << 133u << 0u << 0u;
    QTest::newRow("7 lock") << 7u << 1u << 0u << 0u;
    QTest::newRow("7 inversion") << 7u << 2u << 0u << 0u;
    QTest::newRow("27 current") << 27u << 2u << 0u << 0u;
    QTest::newRow("27 tensometric") << 27u << 2u << 1u << 0u;
    QTest::newRow("63 winter") << 63u << 0u << 0u << 0u;
    QTest::newRow("63 summer") << 63u << 1u << 0u << 0u;
    QTest::newRow("76 from to") << 76u << 0u << 12u << 15u;
}

void tst_Translations::model7EventTextsAreRussian()
{
    QFETCH(uint, code);
    QFETCH(uint, a);
    QFETCH(uint, b);
    QFETCH(uint, c);
    QCoreApplication::installTranslator(&m_manager);
    const QString text = model7ArchiveEventText(quint16(code), quint16(a), b, quint16(c), russianLabels());
    QCoreApplication::removeTranslator(&m_manager);
    QVERIFY(!text.isEmpty());
    QVERIFY2(!hasEnglishWord(text), qPrintable(text));
}

// Checks the rows of the kind table that are not tied to one value of the first parameter, those
// with param1 at -1. The translator stays installed while the table is built and while the labels
// are made, so it does not matter which of the two steps translates.
void tst_Translations::eventKindNamesEndInWholeWords()
{
    QCoreApplication::installTranslator(&m_manager);
    TEventKindTable table;
    buildEventKindTable(table);
    QStringList broken;
    for (const SEventKindInfo *row : qAsConst(table)) {
        if (row->param1 != -1)
            continue;
        // Trimmed so that a space at the end cannot hide a dangling word from the pattern, which
        // is anchored to the end.
        const QString label = eventKindLabel(*row).trimmed();
        // A name is a phrase: no value marks, no gap where one was, and not
        // ending in the word that led to a value.
        static const QRegularExpression dangling(QStringLiteral("( на| в| по| канал|-)$"));
        // The space before each word in the pattern keeps whole words apart from endings: "Переход
        // на" is caught, a word that merely ends in "на" is not. Two spaces in a row show where a
        // value was cut out of the middle.
        if (label.isEmpty() || hasEnglishWord(label) || label.contains(QLatin1Char('%'))
            || label.contains(QLatin1String("  ")) || dangling.match(label).hasMatch())
            broken << label;
    }
    // The table holds plain pointers, so the rows are freed here, ahead of the check that may
    // return early; the broken labels are strings of their own and outlive them.
    qDeleteAll(table);
    QCoreApplication::removeTranslator(&m_manager);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral(" | "))));
}

// Makes a QCoreApplication without a GUI, which is enough for installing translators, so the test
// needs no display.
QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
