// Encodes and decodes a message carrying a graph of 10 000 objects, next to
// Qt's own JSON serialise and parse of the same text, in the same run.

#include "benchmemory.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/properties.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace OXTCore;

namespace {

// A tree node whose fields mix text, integer, floating point, id, time, flag and a list of further
// nodes, so one graph exercises several kinds of value.
class BNode : public COXTObject
{
    OXT_OBJECT(BNode, 240, 1)

public:
    ~BNode() override { deleteOwnedProperties(ClassID); }

    QString name;
    quint32 counter = 0;
    double value = 0;
    QUuid link;
    QDateTime stamp;
    bool active = false;
    QList<BNode *> children;
};

// Ties each property name and number to a member through its pointer. A field added to the class
// needs its own line here, before registerClassInfo receives the finished description.
void BNode::createClassInfo()
{
    SClassInfo *info = newClassInfo<BNode>("BNode");
    addProperty(info, "Name", 24, &BNode::name, EChange::Yes);
    addProperty(info, "Counter", 28, &BNode::counter, EChange::Yes);
    addProperty(info, "Value", 32, &BNode::value, EChange::Yes);
    addProperty(info, "Link", 36, &BNode::link, EChange::Yes);
    addProperty(info, "Stamp", 40, &BNode::stamp, EChange::Yes);
    addProperty(info, "Active", 44, &BNode::active, EChange::Yes);
    addProperty(info, "Children", 48, &BNode::children, EChange::No);
    registerClassInfo(info);
}

// Builds a message of exactly the given number of objects, counting the message itself, and leaves
// the caller to delete it. Each parent brings up to 99 children. For 10 000, 99 full groups bring
// the count to 9901, the hundredth parent makes it 9902, and 98 children complete it. With 1 or
// less the message stays without nodes.
COXTMessage *buildMessage(int objects)
{
    auto *message = new COXTMessage(4, 1);
    const QDateTime now = QDateTime::currentDateTime();
    int made = 1;  // the message itself
    int n = 0;
    while (made < objects) {
        // Parents get only a name and children; their other fields keep the defaults, such as a
        // null link and an invalid stamp.
        auto *parent = new BNode;
        parent->name = QStringLiteral("Device %1").arg(n++);
        ++made;
        // The second condition cuts the last group short, so the total never overshoots.
        for (int c = 0; c < 99 && made < objects; ++c, ++made) {
            auto *child = new BNode;
            child->name = QStringLiteral("Channel %1").arg(c);
            child->counter = quint32(c) * 1000u;
            child->value = c * 0.25;
            child->link = QUuid::createUuid();
            child->stamp = now;
            child->active = c % 2;
            parent->children.append(child);
        }
        message->appendObject(parent);
    }
    return message;
}

// Returns the shortest of the runs in seconds, since interruptions only ever lengthen a run. With
// no rounds it returns the 1e300 start value.
double bestOf(int rounds, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = qMin(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

double timeOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// Needs at least one pair, because first() and last() require a filled list. For 7 pairs the
// median is index 3 of the sorted ratios; an even count takes the upper of the two middle ones.
QString pairRatios(int pairs, const std::function<void()> &ours, const std::function<void()> &baseline)
{
    QVector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        double a = 0;
        double b = 0;
        // Swapping which side goes first keeps a steady drift in machine speed from favouring one
        // of them.
        if (i % 2 == 0) {
            a = timeOf(ours);
            b = timeOf(baseline);
        } else {
            b = timeOf(baseline);
            a = timeOf(ours);
        }
        ratios.append(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    return QStringLiteral("%1 / %2 / %3x")
        .arg(ratios.first(), 0, 'f', 2)
        .arg(ratios.at(ratios.size() / 2), 0, 'f', 2)
        .arg(ratios.last(), 0, 'f', 2);
}

// Megabytes are decimal: 10 000 objects and 2 000 000 bytes in 0.02 s print as 20.00 ms, 500000
// objects/s and 100.0 MB/s.
void report(const char *what, double seconds, int objects, qint64 bytes)
{
    std::printf("%-28s %9.2f ms %12.0f objects/s %9.1f MB/s\n", what, seconds * 1e3, objects / seconds,
                bytes / seconds / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the first node is built, encoded or decoded.
    BNode::createClassInfo();
    const int objects = 10000;
    const int rounds = 7;

    QScopedPointer<COXTMessage> message(buildMessage(objects));
    QByteArray bytes;
    // bench_jsongraph decode|encode|parse|serialise [times]: one side alone,
    // for perf record and callgrind.
    if (argc > 1) {
        // Text that is not a number converts to 0, so the loop below does nothing.
        const int times = argc > 2 ? QByteArray(argv[2]).toInt() : 40;
        // Input for all four modes is prepared once, outside the loop, though a profile of the
        // whole process still includes it.
        bytes = message->encode();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        QByteArray out;
        for (int i = 0; i < times; ++i) {
            if (qstrcmp(argv[1], "decode") == 0)
                delete COXTMessage::decode(bytes);
            else if (qstrcmp(argv[1], "encode") == 0)
                out = message->encode();
            else if (qstrcmp(argv[1], "parse") == 0)
                (void)QJsonDocument::fromJson(bytes);
            else if (qstrcmp(argv[1], "serialise") == 0)
                out = document.toJson(QJsonDocument::Compact);
        }
        return 0;
    }
    // This also fills bytes, which the decode, the parse and the size figures below depend on, so
    // it has to run first.
    const double encode = bestOf(rounds, [&] { bytes = message->encode(); });
    // The time includes destroying the decoded graph, just as the parse figure includes destroying
    // its temporary document.
    const double decode = bestOf(rounds, [&] { delete COXTMessage::decode(bytes); });

    // Parsed from the encoder's own output, so both sides work on the same content.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QByteArray qtBytes;
    const double qtSerialise = bestOf(rounds, [&] { qtBytes = document.toJson(QJsonDocument::Compact); });
    const double qtParse = bestOf(rounds, [&] { (void)QJsonDocument::fromJson(bytes); });

    std::printf("message with %d objects, %lld bytes of compact JSON (best of %d)\n", objects,
                static_cast<long long>(bytes.size()), rounds);
    report("OXT encode", encode, objects, bytes.size());
    report("QJsonDocument serialise", qtSerialise, objects, bytes.size());
    report("OXT decode", decode, objects, bytes.size());
    report("QJsonDocument parse", qtParse, objects, bytes.size());
    std::printf("encode / serialise: %.2fx   decode / parse: %.2fx   (bests)\n", encode / qtSerialise,
                decode / qtParse);
    // The same ratios over alternating pairs of single runs, so that a busy
    // machine weighs on both sides of each alike.
    std::printf("pairs: encode / serialise %s   decode / parse %s   (min / median / max of %d; goal at most 2.5x)\n",
                qPrintable(pairRatios(rounds, [&] { bytes = message->encode(); },
                                      [&] { qtBytes = document.toJson(QJsonDocument::Compact); })),
                qPrintable(pairRatios(rounds, [&] { delete COXTMessage::decode(bytes); },
                                      [&] { (void)QJsonDocument::fromJson(bytes); })),
                rounds);
    OXTBench::printPeakResident();
    return 0;
}
