/*
 * Checks how colour dictionaries are read from a folder of JSON files and looked up by channel
 * name or symbol. Most tests write files into the ChannelsColors folder of a fresh temporary
 * directory, then construct a CChannelsColorsSingleton on that folder and query it. Two tests use
 * the process-wide instance, steered by the OXT_SITE_DIR variable, and destroy it before they end
 * so that its colours do not reach the next test. The last two build tables in memory, to check
 * replacement in the holder and the JSON round trip.
 */
#include "state/channelscolors.h"

#include "model/jsongraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "testfiles.h"

#include <memory>

using namespace OXTCore;
using namespace OXTGui;

namespace {

// Builds the bytes of one dictionary file. The values go in as given, so a test can pass malformed
// elements through it, and a null short name is stored as an empty text.
QByteArray dictionary(const QString &language, const QString &shortName, const QJsonArray &values)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("LanguageName"), language},
                                     {QStringLiteral("LanguageShortName"), shortName},
                                     {QStringLiteral("Values"), values}})
        .toJson();
}

// Builds one element of the Values array. Without a symbol the element has no Symbol key at all,
// which is the form sameLanguageMerges needs to show that an earlier symbol survives.
QJsonObject entry(const QString &name, const QString &color, const QString &symbol = QString())
{
    QJsonObject object{{QStringLiteral("Name"), name}, {QStringLiteral("Color"), color}};
    // The test is for null, not for empty: an empty but non-null text would still be written as a
    // Symbol key.
    if (!symbol.isNull())
        object.insert(QStringLiteral("Symbol"), symbol);
    return object;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, except for init and the slot
// ending in _data, which it calls around the tests.
class tst_ChannelsColors : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows this name and calls it before each test function, and again before each data
    // row of unusableFiles.
    void init();
    void noFolderGivesNoColours();
    void siteFolderBeforeTheProgramFolder();
    void lookUpByNameAndSymbol();
    void sameLanguageMerges();
    void firstLanguageInNameOrderWins();
    void unusableElements();
    // Supplies the rows for unusableFiles; Qt Test pairs the two by the _data suffix.
    void unusableFiles_data();
    void unusableFiles();
    void filesAreNeverWritten();
    void holderDeletesReplacedTable();
    void tableRoundTrip();

private:
    // Only forms the path. The folder comes into being with the first writeFile call, so a test
    // that writes nothing sees a missing folder.
    QString folder() const { return m_dir->filePath(QStringLiteral("ChannelsColors")); }
    QString file(const QString &name) const { return QDir(folder()).filePath(name); }

    // Owns the directory of the running test. Replacing or destroying the object removes the
    // directory with its files, so nothing written by one test or row is seen by another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ChannelsColors::init()
{
    // Dropping the previous QTemporaryDir here also deletes what the previous test wrote.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Covers a missing folder twice: once with the folder passed to the constructor, once through the
// process-wide instance. In both cases a lookup must give an invalid colour, not some default one.
void tst_ChannelsColors::noFolderGivesNoColours()
{
    // A site folder without colours.
    QTemporaryDir site;
    QVERIFY(site.isValid());
    const QByteArray previous = qgetenv("OXT_SITE_DIR");
    // Points the variable at an empty directory, so a colours folder set up on the machine that
    // runs the test cannot change the result and the folder beside the program is chosen.
    qputenv("OXT_SITE_DIR", site.path().toUtf8());
    CChannelsColorsSingleton colors(folder());
    QVERIFY(colors.holder().channelsColors().isEmpty());
    QVERIFY(!colors.colorByName(QStringLiteral("Давление")).isValid());
    QVERIFY(!colors.colorBySymbol(QStringLiteral("P")).isValid());
    // The process-wide one reads the folder beside the test program, which has none.
    QCOMPARE(CChannelsColorsSingleton::colorsFolder(),
             QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ChannelsColors")));
    // Checks the premise of the lookup below: if a ChannelsColors folder lay beside the test
    // program, an invalid colour would prove nothing.
    QVERIFY(!QFileInfo::exists(CChannelsColorsSingleton::colorsFolder()));
    QCOMPARE(CChannelsColorsSingleton::instance(), CChannelsColorsSingleton::instance());
    QVERIFY(!CChannelsColorsSingleton::instance()->colorByName(QStringLiteral("Давление")).isValid());
    // Without this the instance made here would live on, and siteFolderBeforeTheProgramFolder,
    // which runs next, would be asking an object created for another folder.
    CChannelsColorsSingleton::destroy();
    qputenv("OXT_SITE_DIR", previous);
}

// Collects both results in local copies, cleans up, and compares only at the end. A failing
// QCOMPARE returns from the function at once, so comparing earlier could leave the variable and
// the instance behind for the tests that follow.
void tst_ChannelsColors::siteFolderBeforeTheProgramFolder()
{
    // The site's folder, where the package's programs find what an
    // administrator put under /etc/oxt.
    const QByteArray previous = qgetenv("OXT_SITE_DIR");
    // Has to be set before the first call of colorsFolder or instance, as both depend on the
    // folder chosen from it.
    qputenv("OXT_SITE_DIR", m_dir->path().toUtf8());
    writeFile(file(QStringLiteral("ru.json")),
              dictionary(QStringLiteral("Русский"), QStringLiteral("RU"),
                         {entry(QStringLiteral("Давление"), QStringLiteral("#0000ff"), QStringLiteral("P"))}));
    const QString folder = CChannelsColorsSingleton::colorsFolder();
    // Held by value, so it stays usable after destroy has removed the instance.
    const QColor color = CChannelsColorsSingleton::instance()->colorByName(QStringLiteral("Давление"));
    CChannelsColorsSingleton::destroy();
    qputenv("OXT_SITE_DIR", previous);
    QCOMPARE(folder, QDir(m_dir->path()).filePath(QStringLiteral("ChannelsColors")));
    QCOMPARE(color, QColor(0, 0, 255));
}

void tst_ChannelsColors::lookUpByNameAndSymbol()
{
    writeFile(file(QStringLiteral("ru.json")),
              dictionary(QStringLiteral("Русский"), QStringLiteral("RU"),
                         {entry(QStringLiteral("Давление"), QStringLiteral("#0000ff"), QStringLiteral("P")),
                          entry(QStringLiteral("Расход"), QStringLiteral("green"))}));
    CChannelsColorsSingleton colors(folder());
    QCOMPARE(colors.colorByName(QStringLiteral("Давление")), QColor(0, 0, 255));
    QCOMPARE(colors.colorBySymbol(QStringLiteral("P")), QColor(0, 0, 255));
    // The text "green" is the SVG colour #008000, which Qt calls darkGreen; Qt::green is #00ff00
    // and would not match.
    QCOMPARE(colors.colorByName(QStringLiteral("Расход")), QColor(Qt::darkGreen));
    QCOMPARE(colors.holder().channelsColors().size(), 1);
    QCOMPARE(colors.holder().getChannelsColors(QStringLiteral("Русский"))->languageShortName(), QStringLiteral("RU"));
    // Tables are filed under the full language name. The short name is only data of the table and
    // finds nothing.
    QVERIFY(!colors.holder().getChannelsColors(QStringLiteral("RU")));
    // Exact and case-sensitive; a name is no symbol.
    QVERIFY(!colors.colorByName(QStringLiteral("давление")).isValid());
    QVERIFY(!colors.colorBySymbol(QStringLiteral("p")).isValid());
    QVERIFY(!colors.colorBySymbol(QStringLiteral("Давление")).isValid());
    QVERIFY(!colors.colorByName(QStringLiteral("P")).isValid());
}

// Two files with the same LanguageName end up in one table, with a.json taken before b.json.
// Pressure goes from #111111 to #333333 by name, while Flow and Depth, each present in one file
// only, are both kept.
void tst_ChannelsColors::sameLanguageMerges()
{
    writeFile(file(QStringLiteral("a.json")),
              dictionary(QStringLiteral("English"), QStringLiteral("EN"),
                         {entry(QStringLiteral("Pressure"), QStringLiteral("#111111"), QStringLiteral("P")),
                          entry(QStringLiteral("Flow"), QStringLiteral("#222222"))}));
    writeFile(file(QStringLiteral("b.json")),
              dictionary(QStringLiteral("English"), QStringLiteral("ENG"),
                         {entry(QStringLiteral("Pressure"), QStringLiteral("#333333")),
                          entry(QStringLiteral("Depth"), QStringLiteral("#444444"), QStringLiteral("D"))}));
    CChannelsColorsSingleton colors(folder());
    QCOMPARE(colors.holder().channelsColors().size(), 1);
    const COXTChannelsColors *table = colors.holder().getChannelsColors(QStringLiteral("English"));
    QVERIFY(table);
    // The short name of the first file stays; ENG from the second is not taken over.
    QCOMPARE(table->languageShortName(), QStringLiteral("EN"));
    // The later file wins for a name found in both. Names and symbols are kept apart, so the name
    // Pressure and its symbol P now give different colours.
    QCOMPARE(colors.colorByName(QStringLiteral("Pressure")), QColor(QStringLiteral("#333333")));
    // The later file set no symbol for it: the earlier one stays.
    QCOMPARE(colors.colorBySymbol(QStringLiteral("P")), QColor(QStringLiteral("#111111")));
    QCOMPARE(colors.colorByName(QStringLiteral("Flow")), QColor(QStringLiteral("#222222")));
    QCOMPARE(colors.colorBySymbol(QStringLiteral("D")), QColor(QStringLiteral("#444444")));
}

// T and its symbol t exist in both languages. Alpha sorts before Zulu, so #ff00ff is found
// although Zulu stands in the file that sorts first.
void tst_ChannelsColors::firstLanguageInNameOrderWins()
{
    // File order is the reverse of language order: the language decides.
    writeFile(file(QStringLiteral("1.json")),
              dictionary(QStringLiteral("Zulu"), QString(),
                         {entry(QStringLiteral("T"), QStringLiteral("#00ff00"), QStringLiteral("t")),
                          entry(QStringLiteral("OnlyZulu"), QStringLiteral("#0000ff"))}));
    writeFile(file(QStringLiteral("2.json")),
              dictionary(QStringLiteral("Alpha"), QString(), {entry(QStringLiteral("T"), QStringLiteral("#ff00ff"), QStringLiteral("t"))}));
    CChannelsColorsSingleton colors(folder());
    QCOMPARE(colors.colorByName(QStringLiteral("T")), QColor(QStringLiteral("#ff00ff")));
    QCOMPARE(colors.colorBySymbol(QStringLiteral("t")), QColor(QStringLiteral("#ff00ff")));
    // A name missing from the first language is still found in a later one, so the search does not
    // stop at the first table.
    QCOMPARE(colors.colorByName(QStringLiteral("OnlyZulu")), QColor(QStringLiteral("#0000ff")));
}

void tst_ChannelsColors::unusableElements()
{
    // The elements fall into three groups. A colour text that cannot be parsed keeps its element,
    // with red in its place; a missing or non-text Color, a non-text Name or a non-object drops
    // the element; a non-text Symbol drops only the symbol, so OddSymbol is still found by name.
    const QJsonArray values{entry(QStringLiteral("Bad"), QStringLiteral("no such colour"), QStringLiteral("B")),
                            QJsonObject{{QStringLiteral("Name"), QStringLiteral("NoColor")}, {QStringLiteral("Symbol"), QStringLiteral("N")}},
                            QJsonObject{{QStringLiteral("Name"), 5}, {QStringLiteral("Color"), QStringLiteral("#123456")}},
                            QJsonObject{{QStringLiteral("Name"), QStringLiteral("Numeric")}, {QStringLiteral("Color"), 255}},
                            QStringLiteral("not an object"),
                            QJsonObject{{QStringLiteral("Name"), QStringLiteral("OddSymbol")}, {QStringLiteral("Color"), QStringLiteral("#654321")},
                                        {QStringLiteral("Symbol"), 7}}};
    writeFile(file(QStringLiteral("x.json")), dictionary(QStringLiteral("X"), QString(), values));
    CChannelsColorsSingleton colors(folder());
    QCOMPARE(colors.colorByName(QStringLiteral("Bad")), QColor(QStringLiteral("#FF0000")));
    QCOMPARE(colors.colorBySymbol(QStringLiteral("B")), QColor(QStringLiteral("#FF0000")));
    QVERIFY(!colors.colorByName(QStringLiteral("NoColor")).isValid());
    QVERIFY(!colors.colorBySymbol(QStringLiteral("N")).isValid());
    QVERIFY(!colors.colorByName(QStringLiteral("Numeric")).isValid());
    QCOMPARE(colors.colorByName(QStringLiteral("OddSymbol")), QColor(QStringLiteral("#654321")));
    const COXTChannelsColors *table = colors.holder().getChannelsColors(QStringLiteral("X"));
    // Comparing the full key list also shows that the element with the number 5 as its name was
    // not stored under an empty name.
    QCOMPARE(table->channelsColorsByNames().keys(), QStringList({QStringLiteral("Bad"), QStringLiteral("OddSymbol")}));
    QCOMPARE(table->channelsColorsBySymbols().keys(), QStringList({QStringLiteral("B")}));
}

// Each row is the whole content of a file that must add no language at all. The rows with a
// missing or non-text language carry a usable entry, so only the language can be the reason for
// refusing them.
void tst_ChannelsColors::unusableFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not json") << QByteArray("{ \"LanguageName\": ");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("no language") << QByteArray("{\"Values\": [{\"Name\": \"A\", \"Color\": \"#010101\"}]}");
    QTest::newRow("language not text") << QByteArray("{\"LanguageName\": 3, \"Values\": [{\"Name\": \"A\", \"Color\": \"#010101\"}]}");
    QTest::newRow("values not array") << QByteArray("{\"LanguageName\": \"L\", \"Values\": {\"Name\": \"A\", \"Color\": \"#010101\"}}");
    // A language without a Values array adds no table, not even an empty one.
    QTest::newRow("no values") << QByteArray("{\"LanguageName\": \"L\"}");
}

// Puts the unusable file next to a good one: the bad file must be passed over without stopping the
// reading of the rest.
void tst_ChannelsColors::unusableFiles()
{
    QFETCH(QByteArray, bytes);
    writeFile(file(QStringLiteral("bad.json")), bytes);
    // A sub-folder is not read, whatever it holds.
    writeFile(QDir(file(QStringLiteral("sub"))).filePath(QStringLiteral("ok.json")),
              dictionary(QStringLiteral("Sub"), QString(), {entry(QStringLiteral("A"), QStringLiteral("#020202"))}));
    writeFile(file(QStringLiteral("good.json")),
              dictionary(QStringLiteral("Good"), QString(), {entry(QStringLiteral("B"), QStringLiteral("#030303"))}));
    CChannelsColorsSingleton colors(folder());
    QCOMPARE(colors.holder().channelsColors().keys(), QStringList({QStringLiteral("Good")}));
    // A occurs in several of the bad rows and in the sub-folder, so finding it would mean that one
    // of them had been read.
    QVERIFY(!colors.colorByName(QStringLiteral("A")).isValid());
    QCOMPARE(colors.colorByName(QStringLiteral("B")), QColor(QStringLiteral("#030303")));
}

// Uses a colour that cannot be parsed, because the red put in its place must stay in memory and
// never reach the file.
void tst_ChannelsColors::filesAreNeverWritten()
{
    const QByteArray bytes = dictionary(QStringLiteral("L"), QStringLiteral("l"),
                                        {entry(QStringLiteral("A"), QStringLiteral("nonsense"), QStringLiteral("a"))});
    writeFile(file(QStringLiteral("l.json")), bytes);
    const QDateTime modified = QFileInfo(file(QStringLiteral("l.json"))).lastModified();
    {
        // The inner block ends the life of the object before the file is checked, so a write done
        // on destruction would be noticed as well.
        CChannelsColorsSingleton colors(folder());
        QCOMPARE(colors.colorByName(QStringLiteral("A")), QColor(Qt::red));
    }
    QFile read(file(QStringLiteral("l.json")));
    QVERIFY(read.open(QIODevice::ReadOnly));
    QCOMPARE(read.readAll(), bytes);
    // Equal bytes alone would not reveal a file rewritten with the same content; the time of
    // change can.
    QCOMPARE(QFileInfo(file(QStringLiteral("l.json"))).lastModified(), modified);
    // No extra file, such as a backup, may appear in the folder either.
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList({QStringLiteral("l.json")}));
}

// Tables are handed to the holder as plain pointers and the test deletes none of them. One
// language has one table: adding a second for "L" replaces the first, and adding null changes
// nothing.
void tst_ChannelsColors::holderDeletesReplacedTable()
{
    COXTChannelsColorsHolder holder;
    auto *first = new COXTChannelsColors;
    first->setLanguageName(QStringLiteral("L"));
    holder.addChannelsColors(first);
    holder.addChannelsColors(first);  // the same table again stays
    QCOMPARE(holder.getChannelsColors(QStringLiteral("L")), first);
    // Works on the table after it was added twice. Had the second call treated it as a replacement
    // of itself and deleted it, this would touch freed memory.
    first->channelsColorsByNames().insert(QStringLiteral("A"), QColor(Qt::blue));
    auto *second = new COXTChannelsColors;
    second->setLanguageName(QStringLiteral("L"));
    // From here on the test no longer uses the first table, since the second has taken its place.
    holder.addChannelsColors(second);
    holder.addChannelsColors(nullptr);
    QCOMPARE(holder.channelsColors().size(), 1);
    QCOMPARE(holder.getChannelsColors(QStringLiteral("L")), second);
    QVERIFY(!holder.getChannelsColors(QStringLiteral("M")));
}

void tst_ChannelsColors::tableRoundTrip()
{
    COXTChannelsColors table;
    table.setLanguageName(QStringLiteral("Русский"));
    table.setLanguageShortName(QStringLiteral("RU"));
    // Inserted in reverse order on purpose for the check below: the written array must come out
    // sorted by key, not by insertion.
    table.channelsColorsByNames().insert(QStringLiteral("Б"), QColor(QStringLiteral("#ABCDEF")));
    table.channelsColorsByNames().insert(QStringLiteral("А"), QColor(Qt::red));
    table.channelsColorsBySymbols().insert(QStringLiteral("P"), QColor(Qt::green));
    const QByteArray bytes = objectToJsonIndented(&table);
    const QJsonArray entries = QJsonDocument::fromJson(bytes).array();
    // The colour maps are written inside the table's own entry, so the whole document holds a
    // single object.
    QCOMPARE(entries.size(), 1);
    const QJsonArray byNames = entries.at(0).toObject().value(QLatin1String("ChannelsColorsByNames")).toArray();
    QCOMPARE(byNames.size(), 2);
    QCOMPARE(byNames.at(0).toObject().value(QLatin1String("Key")).toString(), QStringLiteral("А"));
    QCOMPARE(byNames.at(0).toObject().value(QLatin1String("Value")).toString(), QStringLiteral("#ff0000"));
    // Colours are written as lower-case #rrggbb, whatever the case of the text they were made
    // from.
    QCOMPARE(byNames.at(1).toObject().value(QLatin1String("Value")).toString(), QStringLiteral("#abcdef"));

    std::unique_ptr<COXTChannelsColors> read(objectFromJsonAs<COXTChannelsColors>(bytes, ReadCallAfterDeserialize));
    QVERIFY(read);
    QCOMPARE(read->languageName(), table.languageName());
    QCOMPARE(read->languageShortName(), QStringLiteral("RU"));
    QCOMPARE(read->channelsColorsByNames(), table.channelsColorsByNames());
    QCOMPARE(read->channelsColorsBySymbols(), table.channelsColorsBySymbols());

    // A value that is not a colour text reads as an invalid colour.
    QJsonArray changed = entries;
    // This is a copy of the array element, so the edited object has to be put back with replace
    // before the document is written.
    QJsonObject root = changed.at(0).toObject();
    root.insert(QStringLiteral("ChannelsColorsBySymbols"),
                QJsonArray{QJsonObject{{QStringLiteral("Key"), QStringLiteral("Q")}, {QStringLiteral("Value"), 12}}});
    changed.replace(0, root);
    read.reset(objectFromJsonAs<COXTChannelsColors>(QJsonDocument(changed).toJson(), ReadCallAfterDeserialize));
    QVERIFY(read);
    // Needed beside the next check, because value() also returns an invalid colour for a key that
    // is absent. Only contains shows that the entry itself was kept.
    QVERIFY(read->channelsColorsBySymbols().contains(QStringLiteral("Q")));
    QVERIFY(!read->channelsColorsBySymbols().value(QStringLiteral("Q")).isValid());
}

// Creates a QCoreApplication, which applicationDirPath needs; QColor works without a GUI
// application.
QTEST_GUILESS_MAIN(tst_ChannelsColors)
#include "tst_channelscolors.moc"
