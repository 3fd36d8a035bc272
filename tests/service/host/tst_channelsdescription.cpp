/*
 * Loads JSON dictionaries of channel codes into the registry that channelsDescriptionRegistry()
 * returns, and checks what it then holds. The small cases pass their bytes through writeFile()
 * into a temporary folder and load the resulting path; the last test loads the real dictionary and
 * holds it against the channels of both simulated instruments. The registry outlives a single
 * test, and the first description of a code wins, so cleanup() must release it or entries of one
 * case would decide the outcome of the next.
 */
#include "host/channelsdescription.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "builtfolders.h"
#include "siminstrument.h"
#include "simfieldprofile.h"

using namespace OXTServer;

class tst_ChannelsDescription : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each data row as well as after each plain test, which is what lets
    // the rows of loadsElements() check exact counts.
    void cleanup() { releaseChannelsDescriptionRegistry(); }

    void loadsElements_data();
    void loadsElements();
    void missingFileLeavesRegistryEmpty();
    void notAnArrayLoadsNothing();
    void firstDescriptionWinsAcrossFiles();
    void releaseGivesNewEmptyRegistry();
    void shippedDictionaryNamesTheSimulatorsChannels_data();
    void shippedDictionaryNamesTheSimulatorsChannels();

private:
    QString writeFile(const QByteArray &bytes);
    QTemporaryDir m_dir;
    // Counts up over the whole run and is not reset by cleanup(), so no two calls of writeFile()
    // share a path.
    int m_files = 0;
};

QString tst_ChannelsDescription::writeFile(const QByteArray &bytes)
{
    // The first call gives dictionary1, the second dictionary2, so a test that loads two files
    // does not overwrite the first.
    const QString path = m_dir.filePath(QStringLiteral("dictionary%1").arg(++m_files));
    QFile file(path);
    // A file that cannot be opened gives an empty path; the caller passes it on to the loader
    // unchecked.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    // The QFile is closed as it leaves scope, which flushes the bytes before the caller loads the
    // path.
    return path;
}

void tst_ChannelsDescription::loadsElements_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("count");

    QTest::newRow("full element") << QByteArray(R"([{"Code":7,"Name":"Давление","Symbol":"P","Measure":"МПа"}])")
                                  << 7u << true << QStringLiteral("Давление") << "P" << QStringLiteral("МПа") << 1;
    QTest::newRow("first of a code wins")
        << QByteArray(R"([{"Code":5,"Name":"A"},{"Code":5,"Name":"B"}])") << 5u << true << "A" << "" << "" << 1;
    // The code has to be a JSON number: "5" in quotes drops the whole element, so the count is 0
    // and loadsElements() stops before it looks at the texts.
    QTest::newRow("text code is skipped") << QByteArray(R"([{"Code":"5","Name":"A"}])") << 5u << false << "" << ""
                                          << "" << 0;
    QTest::newRow("missing symbol is empty") << QByteArray(R"([{"Code":9,"Name":"N","Measure":"m"}])") << 9u
                                             << true << "N" << "" << "m" << 1;
    // Only the code decides whether an element is kept. A name of 12 is not text and becomes
    // empty, but the element still counts.
    QTest::newRow("non-string name is empty") << QByteArray(R"([{"Code":3,"Name":12}])") << 3u << true << "" << ""
                                              << "" << 1;
    // Of the four entries, two are no objects and one has no code, so only the entry with code 2
    // is left and the count is 1.
    QTest::newRow("non-objects are skipped") << QByteArray(R"([1,"x",{"Name":"no code"},{"Code":2}])") << 2u
                                             << true << "" << "" << "" << 1;
}

void tst_ChannelsDescription::loadsElements()
{
    QFETCH(QByteArray, json);
    QFETCH(quint32, code);
    QFETCH(bool, present);
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QFETCH(QString, measure);
    QFETCH(int, count);

    loadChannelsDescriptionFile(writeFile(json));
    CChannelsDescriptionRegistry *registry = channelsDescriptionRegistry();
    QCOMPARE(registry->count(), count);
    QCOMPARE(registry->contains(code), present);
    // For a code that is not there the count and contains() say it all; there is no description to
    // compare.
    if (!present)
        return;
    const SChannelDescription *description = registry->description(code);
    QVERIFY(description);
    QCOMPARE(description->Name, name);
    QCOMPARE(description->Symbol, symbol);
    QCOMPARE(description->Measure, measure);
}

void tst_ChannelsDescription::missingFileLeavesRegistryEmpty()
{
    loadChannelsDescriptionFile(m_dir.filePath(QStringLiteral("absent")));
    QCOMPARE(channelsDescriptionRegistry()->count(), 0);
}

void tst_ChannelsDescription::notAnArrayLoadsNothing()
{
    // The first file is valid JSON with an object at the top, the second is not JSON at all;
    // neither may add an entry.
    loadChannelsDescriptionFile(writeFile(R"({"Code":1})"));
    loadChannelsDescriptionFile(writeFile("not json"));
    QCOMPARE(channelsDescriptionRegistry()->count(), 0);
}

void tst_ChannelsDescription::firstDescriptionWinsAcrossFiles()
{
    loadChannelsDescriptionFile(writeFile(R"([{"Code":1,"Name":"old"}])"));
    // Code 1 is already known and keeps "old", while code 2 is new and is added: two entries, not
    // three.
    loadChannelsDescriptionFile(writeFile(R"([{"Code":1,"Name":"new"},{"Code":2,"Name":"two"}])"));
    QCOMPARE(channelsDescriptionRegistry()->description(1)->Name, QStringLiteral("old"));
    QCOMPARE(channelsDescriptionRegistry()->count(), 2);
    clearChannelsDescription();
    QCOMPARE(channelsDescriptionRegistry()->count(), 0);
}

void tst_ChannelsDescription::releaseGivesNewEmptyRegistry()
{
    loadChannelsDescriptionFile(writeFile(R"([{"Code":1}])"));
    releaseChannelsDescriptionRegistry();
    // The registry is fetched anew after the release; a pointer taken before it must not be kept.
    QCOMPARE(channelsDescriptionRegistry()->count(), 0);
    QVERIFY(!channelsDescriptionRegistry()->description(1));
}

// The dictionary the build puts beside the programs, as the service loads
// it: Russian names, symbols and units for every channel code of both
// simulated field instruments, and for model 14 the same name and unit its
// own channel table carries.
void tst_ChannelsDescription::shippedDictionaryNamesTheSimulatorsChannels_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("source") << OXTTest::sourceFolder()
                                   + QStringLiteral("/service/host/ChannelsDescription/KVT80ChannelsDescription_ru");
    QTest::newRow("beside the programs")
        << OXTTest::builtFolder() + QStringLiteral("/bin/ChannelsDescription/KVT80ChannelsDescription_ru");
}

void tst_ChannelsDescription::shippedDictionaryNamesTheSimulatorsChannels()
{
    QFETCH(QString, path);
    // Checked first, because a missing file loads nothing without an error and would only show as
    // a low count.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    loadChannelsDescriptionFile(path);
    CChannelsDescriptionRegistry *registry = channelsDescriptionRegistry();
    QVERIFY(registry->count() >= 20);
    const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    // Goes through the codes one by one, so that a gap or a bad entry is reported with its number
    // or name.
    for (quint32 code = 1; code <= 24; ++code) {
        const SChannelDescription *description = registry->description(code);
        QVERIFY2(description, qPrintable(QString::number(code)));
        QVERIFY2(description->Name.contains(cyrillic), qPrintable(description->Name));
        QVERIFY(!description->Symbol.isEmpty());
        QVERIFY(!description->Measure.isEmpty());
    }
    OXTSim::CSimInstrument instrument;
    OXTSim::CSimModel14 model14(&instrument, 64, 8);
    OXTSim::CSimModel7 model7(&instrument);
    OXTSim::applyFieldProfile(model14);
    OXTSim::applyFieldProfile(model7);
    for (const OXTSim::SSimChannel &channel : qAsConst(model14.channels)) {
        const SChannelDescription *description = registry->description(channel.code);
        QVERIFY2(description, qPrintable(QString::number(channel.code)));
        // Model 14 carries name and unit as one text, so a name "Давление" with the unit "МПа"
        // must read "Давление, МПа" there.
        QCOMPARE(channel.text, description->Name + QStringLiteral(", ") + description->Measure);
    }
    for (const OXTSim::SSimModel7Channel &channel : qAsConst(model7.channels)) {
        // A model 7 record carries the code in one byte.
        QVERIFY(channel.code < 256);
        QVERIFY2(registry->contains(channel.code), qPrintable(QString::number(channel.code)));
    }
}

QTEST_GUILESS_MAIN(tst_ChannelsDescription)
#include "tst_channelsdescription.moc"
