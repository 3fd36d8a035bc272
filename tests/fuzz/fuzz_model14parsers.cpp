// Model 14 answers: archive records walked out of sector bytes as the
// cluster walk does (only records with a right checksum reach the record
// parser), and the clock, position and value answers.

#include <QPointF>
#include <QtEndian>

#include "fuzzsupport.h"
#include "kernels/kvt80model14decoding.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "simmodel14.h"

using namespace OXTCore;

namespace {

// The same bytes are read first as a run of archive records and then as single answers. The walk
// carries the last key frame time and the last values from record to record, because the record
// parser takes both as input. No decoded result is compared, so the target exercises the decoders
// without judging what they return.
void walkRecords(const QByteArray &bytes)
{
    QDateTime lastKeyFrame;
    QList<qint32> lastValues;
    int p = 0;
    while (p + 2 <= bytes.size()) {
        const int length = model14RecordWord(bytes, p) & Model14RecordLengthMask;
        // The length counts the record's own two-byte length word, so smaller values cannot be a
        // record. The lower bound also makes every accepted record move the walk forward.
        if (length >= 2 && p + length <= bytes.size()) {
            const QByteArray record = bytes.mid(p, length);
            if (checkArchiveRecord(record)) {
                SModel14Record parsed;
                if (parseModel14Record(record, lastKeyFrame, lastValues, parsed)) {
                    // What the cluster keeps for the records after it.
                    if (parsed.keyFrame)
                        lastKeyFrame = parsed.time;
                    // Events leave the values alone, so a parameter record after an event is still
                    // parsed against the last parameter record.
                    if (!parsed.event)
                        lastValues = parsed.values;
                }
                // A record with a right checksum is stepped over whole, even if the parser refuses
                // it. Anything else moves the walk by one byte, which lets it find records behind
                // stray bytes, as in the second seed.
                p += length;
                continue;
            }
        }
        ++p;
    }
}

void decodeAnswers(const QByteArray &input)
{
    CKVT80Model14ResponceAnalyzer::decodeDeviceTime(input);
    // Tries a short answer as well, however long the input is.
    CKVT80Model14ResponceAnalyzer::decodeDeviceTime(input.left(5));
    QPointF location;
    CKVT80Model14ResponceAnalyzer::decodePosition(input, location);
    // qFromLittleEndian reads four bytes without knowing where the array ends.
    if (input.size() >= 4) {
        double value = 0;
        CKVT80Model14ResponceAnalyzer::decodeValueWord(qFromLittleEndian<quint32>(input.constData()), value);
    }
}

} // namespace

void fuzzInitialize() {}

void fuzzOne(const QByteArray &input)
{
    walkRecords(input);
    decodeAnswers(input);
}

QList<QByteArray> fuzzSeeds()
{
    using OXTSim::CSimModel14Records;
    const QDateTime time(QDate(2026, 3, 14), QTime(10, 20, 30));
    CSimModel14Records::SCodes codes;
    codes.brigade = 12;
    codes.work = 3;
    codes.cluster = "K1";
    codes.well = "W123";
    codes.field = "FLD";
    const QByteArray key = CSimModel14Records::keyFrameParameters(time, codes, {1, -2, 300000, 4});
    const QByteArray keyEvent = CSimModel14Records::keyFrameEvent(time, 7, {1, 2, 3});
    const QByteArray deltaEvent = CSimModel14Records::deltaEvent(15, 9, {-1});
    const QByteArray delta = CSimModel14Records::deltaParameters(20, {{0, 5}, {3, -70000}}, 4);
    QList<QByteArray> seeds;
    seeds << (key + delta + deltaEvent + keyEvent) << (QByteArray("\x00\x00\x12", 3) + key + delta)
          << QByteArray("$GPGGA,123519,4807.038,N,01131.000,E", 36) << QByteArray("\x21\x2c\x10\x0e\x00", 5);
    return seeds;
}
