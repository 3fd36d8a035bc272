// Encodes and decodes a message carrying a graph of 10 000 objects, next to
// Qt's own JSON serialise and parse of the same text, in the same run.

#include "benchpairs.h"
#include "model/jsongraph.h"
#include "model/message.h"
#include "model/properties.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>
#include <functional>

using namespace OXTCore;

namespace {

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

COXTMessage *buildMessage(int objects)
{
    auto *message = new COXTMessage(4, 1);
    const QDateTime now = QDateTime::currentDateTime();
    int made = 1;  // the message itself
    int n = 0;
    while (made < objects) {
        auto *parent = new BNode;
        parent->name = QStringLiteral("Device %1").arg(n++);
        ++made;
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

void report(const char *what, double seconds, int objects, qint64 bytes)
{
    std::printf("%-28s %9.2f ms %12.0f objects/s %9.1f MB/s\n", what, seconds * 1e3, objects / seconds,
                bytes / seconds / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BNode::createClassInfo();
    const int objects = 10000;
    const int rounds = 7;

    QScopedPointer<COXTMessage> message(buildMessage(objects));
    QByteArray bytes = message->encode();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    QByteArray qtBytes;
    // Each of ours next to Qt's, in alternating pairs.
    const auto timed = [](const std::function<void()> &work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return timer.nsecsElapsed() / 1e9;
    };
    const OXTBench::SPairedTimes writing =
        OXTBench::alternate(rounds, [&] { return timed([&] { bytes = message->encode(); }); },
                            [&] { return timed([&] { qtBytes = document.toJson(QJsonDocument::Compact); }); });
    const OXTBench::SPairedTimes reading =
        OXTBench::alternate(rounds, [&] { return timed([&] { delete COXTMessage::decode(bytes); }); },
                            [&] { return timed([&] { (void)QJsonDocument::fromJson(bytes); }); });

    std::printf("message with %d objects, %lld bytes of compact JSON (best of %d, in alternating pairs)\n", objects,
                static_cast<long long>(bytes.size()), rounds);
    report("OXT encode", writing.bestA, objects, bytes.size());
    report("QJsonDocument serialise", writing.bestB, objects, bytes.size());
    report("OXT decode", reading.bestA, objects, bytes.size());
    report("QJsonDocument parse", reading.bestB, objects, bytes.size());
    std::printf("encode / serialise: %.2fx   decode / parse: %.2fx   (medians of the pairs; goal: at most 3x)\n",
                writing.medianRatio, reading.medianRatio);
    return 0;
}
