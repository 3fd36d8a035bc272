// Uploaded files as a client sends them, cut into packets: ARC, instrument
// JSON and .oxt3 through the real loader, in this thread, with what it hands
// to the store collected in place of the store.

#include <QScopedPointer>

#include "fuzzsupport.h"
#include "archivedataloaderfixtures.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

// The first input byte, modulo three, selects one of these values, the second sets the packet
// size, and the rest is the uploaded file. The file is cut into packets and handed to a loader run
// created for exactly that many. The collector made in fuzzInitialize lives across inputs, so
// fuzzOne empties it after each load. Reordering the values changes what existing inputs mean.
enum EFormat { Arc, Json, Oxt3 };

CArchiveCollector *s_collector = nullptr;

// Packet size from the second byte: 1 to 4096 bytes.
QList<QByteArray> packetsOf(const QByteArray &file, quint8 sizeCode)
{
    // Code 0 gives one-byte packets, 7 gives 113 bytes and 255 gives 4081.
    return splitEvery(file, 1 + int(sizeCode) * 16);
}

void load(EFormat format, const QList<QByteArray> &packets)
{
    CLoaderRun run(quint32(packets.size()));
    switch (format) {
    case Arc:
        run.arcPackets(packets);
        break;
    case Json:
        // JSON packets are handed over one by one with their index, while the other two formats
        // pass the whole list at once.
        for (int i = 0; i < packets.size(); ++i)
            run.json(uint(i), packets.at(i));
        break;
    case Oxt3:
        run.oxt3Packets(packets);
        break;
    }
}

QByteArray header(EFormat format, quint8 sizeCode)
{
    // Writes the two bytes that fuzzOne reads back, so the order here must match the order there.
    return QByteArray(1, char(format)) + char(sizeCode);
}

} // namespace

void fuzzInitialize()
{
    pinTimeZone();
    useDataRoot(OXTFuzz::dataRoot());
    installDevice();
    s_collector = new CArchiveCollector;
}

// The first byte chooses the format, the second the packet size.
void fuzzOne(const QByteArray &input)
{
    if (input.size() < 2)
        return;
    // The modulo gives every byte a format: 255 leaves 0, which is Arc.
    const EFormat format = EFormat(quint8(input.at(0)) % 3);
    // Each instrument JSON packet is a document of its own.
    const QByteArray file = input.mid(2);
    // JSON always goes as one packet, so its size byte has no effect.
    load(format, format == Json ? QList<QByteArray>{file} : packetsOf(file, quint8(input.at(1))));
    // qDeleteAll frees the archives but leaves their pointers in the list, so the list must be
    // cleared before the next input.
    qDeleteAll(s_collector->archives);
    s_collector->archives.clear();
}

QList<QByteArray> fuzzSeeds()
{
    using OXTSim::CSimModel14Records;
    const QDateTime time(QDate(2024, 3, 5), QTime(10, 0));
    const QByteArray records = CSimModel14Records::keyFrameParameters(time, arcCodes(), {100, 200})
                               + CSimModel14Records::deltaParameters(50, {{1, 250}}, 2)
                               + CSimModel14Records::deltaEvent(60, 7, {1, 2})
                               + CSimModel14Records::keyFrameEvent(time.addSecs(10), 9, {3});
    SArcChannel pressure;
    pressure.title = QStringLiteral("Pressure, MPa");
    pressure.point = 2;
    pressure.number = 1;
    SArcChannel flow;
    flow.title = QStringLiteral("Flow");
    flow.number = 2;
    const QByteArray arc = arcFile({pressure, flow}, {records + records});

    // The middle reading has no values, so the seed covers a gap between two full readings.
    QJsonArray values{jsonReading(time.toMSecsSinceEpoch(), {1.5, 2}),
                      jsonReading(time.addSecs(1).toMSecsSinceEpoch(), {}),
                      jsonReading(time.addSecs(2).toMSecsSinceEpoch(), {3, 4.25})};
    const QByteArray json = jsonFile(2, {jsonChannel(QStringLiteral("Pressure, MPa"), 3, 2),
                                         jsonChannel(QStringLiteral(" Temp "), 4, 1)}, values);

    auto *block = new COXTKVT80Model14ArchiveParametersDataBlock;
    // Frees the block when the function returns, after oxt3Block has used it.
    QScopedPointer<COXTKVT80Model14ArchiveParametersDataBlock> owned(block);
    block->setIndex(1);
    block->setTime(QTime(10, 0));
    SKVT80Model14ChannelValue value;
    value.channelId = 0;
    value.packed = 2009;
    block->setValues({value});
    SOxt3Channel channel;
    channel.name = "Pressure";
    channel.symbol = "P";
    channel.measure = "MPa";
    SOxt3Stream stream;
    stream.index = 1;
    stream.blocks = {oxt3Block(*block), oxt3EventBlock(2, 36001000, 7, {1, 2, 3})};
    const QByteArray day = oxt3Day({channel}, QDate(2024, 3, 5), {stream});
    const QByteArray oxt3 = oxt3Header(0x42, 2, 2) + oxt3ItemOfDay(day) + oxt3ItemOfDay(day);

    // ARC and .oxt3 appear once in large packets and once in small ones, 113 and 33 bytes, so that
    // records are also split across packets.
    return {header(Arc, 255) + arc, header(Arc, 7) + arc, header(Json, 255) + json, header(Json, 3) + json,
            header(Oxt3, 255) + oxt3, header(Oxt3, 2) + oxt3};
}
