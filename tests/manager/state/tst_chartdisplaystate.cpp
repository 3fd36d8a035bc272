/*
 * Checks the stored state of the charts: channels, charts, splitters and the two holders that keep
 * a grid of charts. The tests cover defaults, limits applied by setters, and what comes back after
 * writing an object to JSON and reading it again. Helpers either pass the document through
 * unchanged or edit its root entry first, which shows how odd or missing values are read. Much of
 * the file contrasts the archive holder, which is repaired to at least one chart after a read,
 * with the single-trends holder derived from it, which may stay empty.
 */
#include "state/chartdisplaystate.h"

#include "model/jsongraph.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <memory>

using namespace OXTCore;
using namespace OXTGui;

namespace {

// The stored key starts with the character U+FFFD, not with a letter C. Tests that edit or look up
// the grid size must use this constant, because the plain Latin spelling is a different key.
const QString kGridKey = QString(QChar(0xFFFD)) + QStringLiteral("hartsTableSize");

// Writes an object, lets the test edit the root entry of the document, and
// reads the result back with every afterDeserialize run.
template <class T>
std::unique_ptr<T> rewritten(const COXTObject *object, const std::function<void(QJsonObject &)> &edit)
{
    // The document is a flat array with one entry for each written object, and objects refer to
    // each other by GUID.
    QJsonArray array = objectToJsonDocument(object).array();
    for (int i = 0; i < array.size(); ++i) {
        QJsonObject entry = array.at(i).toObject();
        // Only the entry flagged as root is edited. Entries of child objects stay as written, so a
        // GUID put into the root by a test can still be resolved.
        if (entry.value(QLatin1String("RootObject")).toBool()) {
            edit(entry);
            // The entry is a copy of the array element, so without putting it back the edit would
            // be lost.
            array.replace(i, entry);
        }
    }
    const QByteArray bytes = QJsonDocument(array).toJson();
    return std::unique_ptr<T>(objectFromJsonAs<T>(bytes, ReadCallAfterDeserialize));
}

// Writes an object and reads it back unedited. The caller owns the result, which shares no objects
// with the one written.
template <class T>
std::unique_ptr<T> roundTrip(const COXTObject *object)
{
    return std::unique_ptr<T>(objectFromJsonAs<T>(objectToJsonIndented(object), ReadCallAfterDeserialize));
}

// Finds the flagged root entry in the written document. If there were none, the empty object
// returned would make the comparisons in the tests fail instead of crashing them.
QJsonObject rootEntry(const COXTObject *object)
{
    for (const QJsonValue &value : objectToJsonDocument(object).array()) {
        if (value.toObject().value(QLatin1String("RootObject")).toBool())
            return value.toObject();
    }
    return QJsonObject();
}

// The form in which a grid size is stored, used both to feed values in and to compare what was
// written.
QJsonObject point(int x, int y)
{
    return QJsonObject{{QStringLiteral("X"), x}, {QStringLiteral("Y"), y}};
}

// Makes a state the caller must hand over, here always to addDisplayChannelState. The title is set
// first because the chart state finds its channels by title.
COXTFrontDisplayChannelState *channelState(const QString &title, const QColor &color)
{
    auto *state = new COXTFrontDisplayChannelState;
    state->setTitle(title);
    state->setColor(color);
    return state;
}

} // namespace

// The tests share no members, so each builds its own objects and none depends on another having
// run. Functions ending in _data supply the rows for the function named before the suffix.
class tst_ChartDisplayState : public QObject
{
    Q_OBJECT

private slots:
    void channelStateDefaults();
    void channelStateRoundTrip();
    void chartStateDefaults();
    void chartStateKeepsChannelsByTitle();
    void chartStateSameTitleReplaces();
    void channelMapReadForms();
    void archiveHolderDefaults();
    void archiveHolderRepairedAfterRead();
    void archiveHolderRoundTrip();
    void singleTrendsHolderDefaults();
    void singleTrendsHolderRead_data();
    void singleTrendsHolderRead();
    void setMainTimeout_data();
    void setMainTimeout();
    void setChartsTableSize_data();
    void setChartsTableSize();
    void gridKeySpelling();
    void latinGridKeyNotRecognised_data();
    void latinGridKeyNotRecognised();
    void getDisplayChartState_data();
    void getDisplayChartState();
    void sizeFactorsReadForms();
    void listFieldNotArrayKeepsFactoryValue();
};

void tst_ChartDisplayState::channelStateDefaults()
{
    COXTFrontDisplayChannelState state;
    QVERIFY(state.title().isEmpty());
    QVERIFY(!state.visible());
    QCOMPARE(state.color(), QColor(Qt::red));
    // The casts here and below are needed because QCOMPARE wants both sides to have the same type,
    // and a plain 255 is an int.
    QCOMPARE(state.colorTransparency(), quint8(255));
    QVERIFY(state.axisAutomaticAdjustment());
    QCOMPARE(state.axisMaximum(), 1.0);
    QCOMPARE(state.axisMinimum(), 0.0);
    QCOMPARE(state.axisMajorTicksCount(), quint8(6));
    QCOMPARE(state.axisMediumTicksCount(), quint8(0));
    QCOMPARE(state.axisMinorTicksCount(), quint8(1));
    QCOMPARE(state.lineThickness(), quint8(1));
    QVERIFY(!state.showLinePoints());
    QCOMPARE(state.pointSymbol(), quint8(0));
    QCOMPARE(state.pointSymbolSize(), quint8(1));
    // The colour is stored as lower-case text, not as a number or as separate components.
    QCOMPARE(rootEntry(&state).value(QLatin1String("Color")).toString(), QStringLiteral("#ff0000"));
}

// Every value set here differs from its default, so a field left out when writing or reading would
// come back as the default and be noticed. The fractions 42.5 and -3.25 are exact in binary and
// survive unchanged.
void tst_ChartDisplayState::channelStateRoundTrip()
{
    COXTFrontDisplayChannelState state;
    state.setTitle(QStringLiteral("Давление, МПа"));
    state.setVisible(true);
    state.setColor(QColor(0x12, 0x34, 0x56));
    state.setColorTransparency(128);
    state.setAxisAutomaticAdjustment(false);
    state.setAxisMaximum(42.5);
    state.setAxisMinimum(-3.25);
    state.setAxisMajorTicksCount(9);
    state.setAxisMediumTicksCount(2);
    state.setAxisMinorTicksCount(4);
    state.setLineThickness(3);
    state.setShowLinePoints(true);
    state.setPointSymbol(5);
    state.setPointSymbolSize(7);

    auto read = roundTrip<COXTFrontDisplayChannelState>(&state);
    QVERIFY(read);
    // The GUID is part of what is stored: the object read back has the same identity, not a new
    // one.
    QCOMPARE(read->objectGuid(), state.objectGuid());
    QCOMPARE(read->title(), state.title());
    QVERIFY(read->visible());
    QCOMPARE(read->color(), state.color());
    QCOMPARE(read->colorTransparency(), quint8(128));
    QVERIFY(!read->axisAutomaticAdjustment());
    QCOMPARE(read->axisMaximum(), 42.5);
    QCOMPARE(read->axisMinimum(), -3.25);
    QCOMPARE(read->axisMajorTicksCount(), quint8(9));
    QCOMPARE(read->axisMediumTicksCount(), quint8(2));
    QCOMPARE(read->axisMinorTicksCount(), quint8(4));
    QCOMPARE(read->lineThickness(), quint8(3));
    QVERIFY(read->showLinePoints());
    QCOMPARE(read->pointSymbol(), quint8(5));
    QCOMPARE(read->pointSymbolSize(), quint8(7));
}

void tst_ChartDisplayState::chartStateDefaults()
{
    COXTFrontDisplayChartState state;
    QVERIFY(state.displayChannelStates().isEmpty());
    QVERIFY(state.legendVisible());
    QCOMPARE(state.legendPosition(), quint8(1));
    QCOMPARE(state.orientation(), quint8(1));
    QVERIFY(state.standardValueAxisSize());
    // An unknown title gives null, so callers must check the result.
    QVERIFY(!state.displayChannelState(QString()));
}

// T2 is added before T1, so the order found in the document must come from sorting by title.
void tst_ChartDisplayState::chartStateKeepsChannelsByTitle()
{
    COXTFrontDisplayChartState state;
    state.addDisplayChannelState(channelState(QStringLiteral("T2"), Qt::blue));
    state.addDisplayChannelState(channelState(QStringLiteral("T1"), Qt::green));
    state.setLegendVisible(false);
    state.setLegendPosition(3);
    state.setOrientation(2);
    state.setStandardValueAxisSize(false);

    // Written in title order as {"Key": title, "Value": reference}.
    const QJsonArray curves = rootEntry(&state).value(QLatin1String("DisplayChannelStates")).toArray();
    QCOMPARE(curves.size(), 2);
    QCOMPARE(curves.at(0).toObject().value(QLatin1String("Key")).toString(), QStringLiteral("T1"));
    // The map holds only the GUID of the channel state; the state itself is a separate entry of
    // the document and is joined to the chart again on reading.
    QCOMPARE(curves.at(0).toObject().value(QLatin1String("Value")).toString(),
             state.displayChannelState(QStringLiteral("T1"))->objectGuid().toString());

    auto read = roundTrip<COXTFrontDisplayChartState>(&state);
    QVERIFY(read);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    QCOMPARE(read->displayChannelStates().keys(), (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
    QCOMPARE(read->displayChannelState(QStringLiteral("T1"))->color(), QColor(Qt::green));
    QCOMPARE(read->displayChannelState(QStringLiteral("T2"))->color(), QColor(Qt::blue));
    QVERIFY(!read->displayChannelState(QStringLiteral("t1")));
    QVERIFY(!read->legendVisible());
    QCOMPARE(read->legendPosition(), quint8(3));
    QCOMPARE(read->orientation(), quint8(2));
    QVERIFY(!read->standardValueAxisSize());
}

// A title is unique within a chart: the second P replaces the first instead of standing beside it,
// and the test does not use the first pointer afterwards.
void tst_ChartDisplayState::chartStateSameTitleReplaces()
{
    COXTFrontDisplayChartState state;
    auto *first = channelState(QStringLiteral("P"), Qt::blue);
    state.addDisplayChannelState(first);
    auto *second = channelState(QStringLiteral("P"), Qt::green);
    state.addDisplayChannelState(second);
    QCOMPARE(state.displayChannelStates().size(), 1);
    QCOMPARE(state.displayChannelState(QStringLiteral("P")), second);
    // Adding the held state again keeps it.
    state.addDisplayChannelState(second);
    // Adding the pointer already held must not count as a replacement, which would delete the very
    // object being added.
    QCOMPARE(state.displayChannelState(QStringLiteral("P")), second);

    auto read = roundTrip<COXTFrontDisplayChartState>(&state);
    QCOMPARE(read->displayChannelStates().size(), 1);
    QCOMPARE(read->displayChannelState(QStringLiteral("P"))->color(), QColor(Qt::green));
}

// Feeds five hand-made elements into the channel map. The number 7 as key gives the empty title,
// the element without Value, the one without Key and the bare text are skipped, and B with the
// value 12 stays with a null state.
void tst_ChartDisplayState::channelMapReadForms()
{
    COXTFrontDisplayChartState state;
    auto *kept = channelState(QStringLiteral("A"), Qt::blue);
    state.addDisplayChannelState(kept);
    // Taken from a state that belongs to the chart, so its entry is in the document and the GUID
    // leads to a real object even after the list is replaced.
    const QString keptGuid = kept->objectGuid().toString();
    auto read = rewritten<COXTFrontDisplayChartState>(&state, [&](QJsonObject &entry) {
        entry.insert(QStringLiteral("DisplayChannelStates"),
                     QJsonArray{
                         QJsonObject{{QStringLiteral("Key"), 7}, {QStringLiteral("Value"), keptGuid}},
                         QJsonObject{{QStringLiteral("Key"), QStringLiteral("no value")}},
                         QJsonObject{{QStringLiteral("Value"), keptGuid}},
                         QStringLiteral("not an object"),
                         QJsonObject{{QStringLiteral("Key"), QStringLiteral("B")}, {QStringLiteral("Value"), 12}},
                     });
    });
    QVERIFY(read);
    // A key that is not a text gives the empty title; a value that is not a
    // GUID gives a null entry; incomplete elements are skipped.
    QCOMPARE(read->displayChannelStates().keys(), (QStringList{QString(), QStringLiteral("B")}));
    QVERIFY(read->displayChannelState(QString()));
    // Blue shows that the entry under the empty title points to the state that was written as A.
    QCOMPARE(read->displayChannelState(QString())->color(), QColor(Qt::blue));
    // displayChannelState gives null both for a missing title and for a null entry; only contains
    // tells the two apart. Code that walks the map has to expect null values.
    QVERIFY(read->displayChannelStates().contains(QStringLiteral("B")));
    QVERIFY(!read->displayChannelState(QStringLiteral("B")));
}

// A plain constructed holder has a 1 x 1 grid but neither charts nor splitter. createDefault adds
// one empty chart and a vertical splitter with the single share 1.0.
void tst_ChartDisplayState::archiveHolderDefaults()
{
    COXTFrontDisplayArchiveChartStateHolder bare;
    QCOMPARE(bare.chartsTableSize(), QPoint(1, 1));
    QVERIFY(bare.displayChartStates().isEmpty());
    QVERIFY(!bare.displayArchiveVerticalSplitterState());
    QVERIFY(bare.displayArchiveHorizontalSplitterStates().isEmpty());

    std::unique_ptr<COXTFrontDisplayArchiveChartStateHolder> made(
        COXTFrontDisplayArchiveChartStateHolder::createDefault());
    QCOMPARE(made->chartsTableSize(), QPoint(1, 1));
    QCOMPARE(made->displayChartStates().size(), 1);
    QVERIFY(made->getDisplayChartState(0));
    QVERIFY(made->getDisplayChartState(0)->displayChannelStates().isEmpty());
    QVERIFY(made->displayArchiveVerticalSplitterState());
    QCOMPARE(made->displayArchiveVerticalSplitterState()->sizeFactors(), QList<double>{1.0});
    QVERIFY(made->displayArchiveHorizontalSplitterStates().isEmpty());
}

// A holder without charts and splitter, stored with the grid (0, -2), comes back in the same shape
// as createDefault gives: both grid sides raised to 1, one default chart and one vertical share.
// The horizontal list is not filled.
void tst_ChartDisplayState::archiveHolderRepairedAfterRead()
{
    COXTFrontDisplayArchiveChartStateHolder bare;
    auto read = rewritten<COXTFrontDisplayArchiveChartStateHolder>(
        &bare, [](QJsonObject &entry) { entry.insert(kGridKey, point(0, -2)); });
    QVERIFY(read);
    QCOMPARE(read->chartsTableSize(), QPoint(1, 1));
    QCOMPARE(read->displayChartStates().size(), 1);
    QVERIFY(read->getDisplayChartState(0));
    QVERIFY(read->getDisplayChartState(0)->legendVisible());
    QVERIFY(read->displayArchiveVerticalSplitterState());
    QCOMPARE(read->displayArchiveVerticalSplitterState()->sizeFactors(), QList<double>{1.0});
    QVERIFY(read->displayArchiveHorizontalSplitterStates().isEmpty());
}

// Fills every part of the holder and checks that order, identity and nesting survive. The shares
// are sums of powers of two, so they can be compared exactly.
void tst_ChartDisplayState::archiveHolderRoundTrip()
{
    std::unique_ptr<COXTFrontDisplayArchiveChartStateHolder> holder(
        COXTFrontDisplayArchiveChartStateHolder::createDefault());
    // The 2 x 3 grid has six cells, yet only two charts are stored. Both numbers come back
    // unchanged, so the number of charts is not fitted to the grid.
    holder->setChartsTableSize(QPoint(2, 3));
    auto *second = new COXTFrontDisplayChartState;
    second->setOrientation(2);
    second->addDisplayChannelState(channelState(QStringLiteral("Q"), Qt::cyan));
    holder->displayChartStates().append(second);
    auto *vertical = new COXTFrontDisplayArchiveSplitterState;
    vertical->setSizeFactors({0.25, 0.75, 0.0});
    // Takes the place of the splitter that createDefault had already set.
    holder->setDisplayArchiveVerticalSplitterState(vertical);
    // Gives the rows {0.5, 0.5} and {0.125, 0.875}; their difference lets the check on the second
    // row prove the order.
    for (double share : {0.5, 0.125}) {
        auto *row = new COXTFrontDisplayArchiveSplitterState;
        row->setSizeFactors({share, 1.0 - share});
        holder->displayArchiveHorizontalSplitterStates().append(row);
    }

    auto read = roundTrip<COXTFrontDisplayArchiveChartStateHolder>(holder.get());
    QVERIFY(read);
    QCOMPARE(read->chartsTableSize(), QPoint(2, 3));
    QCOMPARE(read->displayChartStates().size(), 2);
    QCOMPARE(read->getDisplayChartState(0)->objectGuid(), holder->getDisplayChartState(0)->objectGuid());
    QCOMPARE(read->getDisplayChartState(1)->orientation(), quint8(2));
    QCOMPARE(read->getDisplayChartState(1)->displayChannelState(QStringLiteral("Q"))->color(), QColor(Qt::cyan));
    QCOMPARE(read->displayArchiveVerticalSplitterState()->sizeFactors(), (QList<double>{0.25, 0.75, 0.0}));
    QCOMPARE(read->displayArchiveHorizontalSplitterStates().size(), 2);
    QCOMPARE(read->displayArchiveHorizontalSplitterStates().at(1)->sizeFactors(), (QList<double>{0.125, 0.875}));
}

// Creates the holder through its registered class information, not by its constructor. It starts
// with a 0 x 0 grid where the archive holder starts with 1 x 1.
void tst_ChartDisplayState::singleTrendsHolderDefaults()
{
    const SClassInfo *info = findClassInfo(COXTFrontDisplaySingleTrendsChartStateHolder::ClassID);
    // The class lists one property of its own. The grid and chart keys checked below come from the
    // base class.
    QCOMPARE(info->properties.size(), 1);
    std::unique_ptr<COXTObject> made(info->factory());
    auto *holder = objectCast<COXTFrontDisplaySingleTrendsChartStateHolder>(made.get());
    QVERIFY(holder);
    // The cast to the base must work too, since the holder is also used through pointers to the
    // archive holder.
    QVERIFY(objectCast<COXTFrontDisplayArchiveChartStateHolder>(made.get()));
    QCOMPARE(holder->chartsTableSize(), QPoint(0, 0));
    QCOMPARE(holder->mainTimeout(), quint32(1000));
    QVERIFY(holder->displayChartStates().isEmpty());
    QVERIFY(!holder->displayArchiveVerticalSplitterState());

    // The base's keys are written too, through the class chain.
    const QJsonObject entry = rootEntry(holder);
    QVERIFY(entry.contains(kGridKey));
    QVERIFY(entry.contains(QLatin1String("DisplayChartStates")));
    QCOMPARE(entry.value(QLatin1String("MainTimeout")).toInt(), 1000);
}

// Each row gives a stored grid and period with the values expected after limits are applied. In
// the first row -1 becomes 0 while 3 stays, and 500 is raised to 1000.
void tst_ChartDisplayState::singleTrendsHolderRead_data()
{
    QTest::addColumn<QJsonValue>("size");
    QTest::addColumn<QJsonValue>("timeout");
    QTest::addColumn<QPoint>("expectedSize");
    QTest::addColumn<quint32>("expectedTimeout");
    QTest::newRow("negative column, short period") << QJsonValue(point(-1, 3)) << QJsonValue(500) << QPoint(0, 3)
                                                   << quint32(1000);
    QTest::newRow("long period") << QJsonValue(point(2, 2)) << QJsonValue(60000) << QPoint(2, 2) << quint32(10000);
    // A stored -1 ends at the upper limit, not the lower one: taken as an unsigned number it is
    // very large.
    QTest::newRow("period stored negative") << QJsonValue(point(0, 0)) << QJsonValue(-1) << QPoint(0, 0)
                                            << quint32(10000);
    QTest::newRow("in range") << QJsonValue(point(4, 1)) << QJsonValue(2500) << QPoint(4, 1) << quint32(2500);
}

void tst_ChartDisplayState::singleTrendsHolderRead()
{
    QFETCH(QJsonValue, size);
    QFETCH(QJsonValue, timeout);
    QFETCH(QPoint, expectedSize);
    QFETCH(quint32, expectedTimeout);
    COXTFrontDisplaySingleTrendsChartStateHolder bare;
    // Both values go straight into the document, past the setters, so any limiting seen below
    // happened during the read.
    auto read = rewritten<COXTFrontDisplaySingleTrendsChartStateHolder>(&bare, [&](QJsonObject &entry) {
        entry.insert(kGridKey, size);
        entry.insert(QStringLiteral("MainTimeout"), timeout);
    });
    QVERIFY(read);
    QCOMPARE(read->chartsTableSize(), expectedSize);
    QCOMPARE(read->mainTimeout(), expectedTimeout);
    // Unlike the archive holder, this one gets no default chart and no splitter when it is read
    // without them.
    QVERIFY(read->displayChartStates().isEmpty());
    QVERIFY(!read->displayArchiveVerticalSplitterState());
}

// The period is kept within 1000 to 10000, both ends included: 999 becomes 1000 and 20000 becomes
// 10000, while 4321 is stored as given.
void tst_ChartDisplayState::setMainTimeout_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<quint32>("stored");
    QTest::newRow("0") << quint32(0) << quint32(1000);
    QTest::newRow("999") << quint32(999) << quint32(1000);
    QTest::newRow("1000") << quint32(1000) << quint32(1000);
    QTest::newRow("4321") << quint32(4321) << quint32(4321);
    QTest::newRow("10000") << quint32(10000) << quint32(10000);
    QTest::newRow("20000") << quint32(20000) << quint32(10000);
    // As quint32 this is 4294967295, so it is cut to 10000.
    QTest::newRow("-1 as unsigned") << quint32(-1) << quint32(10000);
}

void tst_ChartDisplayState::setMainTimeout()
{
    QFETCH(quint32, value);
    QFETCH(quint32, stored);
    COXTFrontDisplaySingleTrendsChartStateHolder holder;
    holder.setMainTimeout(value);
    QCOMPARE(holder.mainTimeout(), stored);
}

// Each side of the grid is limited on its own, to at least 1 in the archive holder and at least 0
// in the single-trends one. So -5 x 4 becomes 1 x 4 and the 4 is left alone.
void tst_ChartDisplayState::setChartsTableSize_data()
{
    QTest::addColumn<bool>("singleTrends");
    QTest::addColumn<QPoint>("size");
    QTest::addColumn<QPoint>("stored");
    QTest::newRow("archive 0 x -2") << false << QPoint(0, -2) << QPoint(1, 1);
    QTest::newRow("archive 3 x 2") << false << QPoint(3, 2) << QPoint(3, 2);
    QTest::newRow("archive -5 x 4") << false << QPoint(-5, 4) << QPoint(1, 4);
    QTest::newRow("single 0 x -2") << true << QPoint(0, -2) << QPoint(0, 0);
    QTest::newRow("single -1 x 3") << true << QPoint(-1, 3) << QPoint(0, 3);
    QTest::newRow("single 2 x 5") << true << QPoint(2, 5) << QPoint(2, 5);
}

void tst_ChartDisplayState::setChartsTableSize()
{
    QFETCH(bool, singleTrends);
    QFETCH(QPoint, size);
    QFETCH(QPoint, stored);
    // Both kinds are held through a base pointer, so the lower limit has to follow the real class
    // of the object and not the type of the pointer.
    std::unique_ptr<COXTFrontDisplayArchiveChartStateHolder> holder(
        singleTrends ? new COXTFrontDisplaySingleTrendsChartStateHolder : new COXTFrontDisplayArchiveChartStateHolder);
    holder->setChartsTableSize(size);
    QCOMPARE(holder->chartsTableSize(), stored);
}

void tst_ChartDisplayState::gridKeySpelling()
{
    COXTFrontDisplayArchiveChartStateHolder holder;
    holder.setChartsTableSize(QPoint(4, 2));
    const QByteArray bytes = objectToJsonIndented(&holder);
    // The three bytes are U+FFFD in UTF-8. The escape ends before the h because h is not a
    // hexadecimal digit.
    QVERIFY(bytes.contains("\"\xEF\xBF\xBDhartsTableSize\""));
    // The Latin spelling must not be written beside the odd one.
    QVERIFY(!bytes.contains("ChartsTableSize"));
    const QJsonObject entry = rootEntry(&holder);
    QCOMPARE(entry.value(kGridKey).toObject(), point(4, 2));
}

void tst_ChartDisplayState::latinGridKeyNotRecognised_data()
{
    QTest::addColumn<bool>("singleTrends");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("archive holder") << false << QPoint(1, 1);
    QTest::newRow("single-trends holder") << true << QPoint(0, 0);
}

// Moves the size 5 x 6 from the stored key to the Latin spelling. The reader does not take it from
// there, so each holder keeps the grid it is created with.
void tst_ChartDisplayState::latinGridKeyNotRecognised()
{
    QFETCH(bool, singleTrends);
    QFETCH(QPoint, expected);
    std::unique_ptr<COXTFrontDisplayArchiveChartStateHolder> holder(
        singleTrends ? new COXTFrontDisplaySingleTrendsChartStateHolder : new COXTFrontDisplayArchiveChartStateHolder);
    holder->setChartsTableSize(QPoint(5, 6));
    auto read = rewritten<COXTFrontDisplayArchiveChartStateHolder>(holder.get(), [](QJsonObject &entry) {
        // take removes the key as it returns the value, so the document no longer holds the
        // recognised spelling.
        const QJsonValue size = entry.take(kGridKey);
        entry.insert(QStringLiteral("ChartsTableSize"), size);
    });
    QVERIFY(read);
    // The read asks for the base class in both rows, yet the object made has the class named in
    // the document.
    QCOMPARE(read->classId(), holder->classId());
    QCOMPARE(read->chartsTableSize(), expected);
}

// The holder in the test has two charts, so 0 and 1 are valid. Both -1 and 2, the first index past
// the end, must give null.
void tst_ChartDisplayState::getDisplayChartState_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("size") << 2 << false;
}

void tst_ChartDisplayState::getDisplayChartState()
{
    QFETCH(int, index);
    QFETCH(bool, found);
    std::unique_ptr<COXTFrontDisplayArchiveChartStateHolder> holder(
        COXTFrontDisplayArchiveChartStateHolder::createDefault());
    // Added to the one chart from createDefault, which makes the two the rows count on.
    holder->displayChartStates().append(new COXTFrontDisplayChartState);
    COXTFrontDisplayChartState *state = holder->getDisplayChartState(index);
    QCOMPARE(state != nullptr, found);
    if (found)
        QCOMPARE(state, holder->displayChartStates().at(index));
}

// Four elements give three shares. The first gives 0.3, the one without Key is skipped, the text
// "0.4" is not a number and gives 0.0, and the last gives 0.7. Its key 9 does not matter: shares
// are placed in array order.
void tst_ChartDisplayState::sizeFactorsReadForms()
{
    COXTFrontDisplayArchiveSplitterState state;
    state.setSizeFactors({0.5});
    auto read = rewritten<COXTFrontDisplayArchiveSplitterState>(&state, [](QJsonObject &entry) {
        entry.insert(QStringLiteral("SizeFactors"),
                     QJsonArray{
                         QJsonObject{{QStringLiteral("Key"), 0}, {QStringLiteral("Value"), 0.3}},
                         QJsonObject{{QStringLiteral("Value"), 0.9}},
                         QJsonObject{{QStringLiteral("Key"), QStringLiteral("x")}, {QStringLiteral("Value"), "0.4"}},
                         QJsonObject{{QStringLiteral("Key"), 9}, {QStringLiteral("Value"), 0.7}},
                     });
    });
    QVERIFY(read);
    // The key is required but unused; a value that is not a number reads as 0.
    QCOMPARE(read->sizeFactors(), (QList<double>{0.3, 0.0, 0.7}));
}

// A list field holding a text, or missing altogether, does not make the read fail; the list keeps
// the value it had when the object was created.
void tst_ChartDisplayState::listFieldNotArrayKeepsFactoryValue()
{
    std::unique_ptr<COXTFrontDisplayArchiveChartStateHolder> holder(
        COXTFrontDisplayArchiveChartStateHolder::createDefault());
    auto read = rewritten<COXTFrontDisplayArchiveChartStateHolder>(holder.get(), [](QJsonObject &entry) {
        entry.insert(QStringLiteral("DisplayChartStates"), QStringLiteral("broken"));
        entry.remove(QStringLiteral("DisplayArchiveHorizontalSplitterStates"));
    });
    QVERIFY(read);
    // Factory value (empty) kept, then repaired with one default chart.
    QCOMPARE(read->displayChartStates().size(), 1);
    // A different GUID shows that the chart is a newly made one and not the chart of the written
    // holder, whose entry is no longer referred to by the root.
    QVERIFY(read->getDisplayChartState(0)->objectGuid() != holder->getDisplayChartState(0)->objectGuid());
    QVERIFY(read->displayArchiveHorizontalSplitterStates().isEmpty());

    // The same damage in a single-trends holder leaves the list empty, because no chart is added
    // for that class.
    COXTFrontDisplaySingleTrendsChartStateHolder single;
    auto readSingle = rewritten<COXTFrontDisplaySingleTrendsChartStateHolder>(
        &single, [](QJsonObject &entry) { entry.insert(QStringLiteral("DisplayChartStates"), 5); });
    QVERIFY(readSingle);
    QVERIFY(readSingle->displayChartStates().isEmpty());
}

// Runs with a QCoreApplication only, as the state classes and QColor need no window system.
QTEST_GUILESS_MAIN(tst_ChartDisplayState)
#include "tst_chartdisplaystate.moc"
