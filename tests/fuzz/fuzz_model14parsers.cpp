// Model 14 answers: archive records walked out of sector bytes as the
// cluster walk does (only records with a right checksum reach the field
// parsers), and the clock, position and value answers.

#include <QPointF>
#include <QtEndian>

#include "fuzzsupport.h"
#include "kernels/kvt80model14decoding.h"
#include "kernels/kvt80model14responceanalyzer.h"
#include "simmodel14.h"

using namespace OXTCore;

namespace {

void decodeRecord(const QByteArray &record, QDateTime &lastKeyFrame, int &lastCount)
{
    const quint16 word = model14RecordWord(record, 0);
    const bool keyFrame = word & Model14KeyFrameFlag;
    const bool event = word & Model14EventFlag;
    QDateTime time;
    if (keyFrame) {
        quint32 number = 0;
        quint8 extra = 0;
        if (!kernelParseRecordHeader(record, number, time, extra))
            return;
        lastKeyFrame = time;
    } else {
        kernelRecordTime(record, lastKeyFrame, time);
    }
    qint32 eventCode = 0;
    QList<quint32> parameters;
    if (keyFrame && !event) {
        SModel14RecordTexts texts;
        QList<qint32> values;
        kernelParseRecordTexts(record, texts, values);
        lastCount = values.size();
    } else if (event) {
        if (keyFrame)
            kernelParseRecordFieldsC(record, eventCode, parameters);
        else
            kernelParseRecordFieldsA(record, eventCode, parameters);
    } else {
        QList<QPair<int, qint32>> changes;
        kernelParseRecordFieldsB(record, lastCount, changes);
    }
}

void walkRecords(const QByteArray &bytes)
{
    QDateTime lastKeyFrame;
    int lastCount = 0;
    int p = 0;
    while (p + 2 <= bytes.size()) {
        const int length = model14RecordWord(bytes, p) & Model14RecordLengthMask;
        if (length >= 2 && p + length <= bytes.size()) {
            const QByteArray record = bytes.mid(p, length);
            if (checkArchiveRecord(record)) {
                decodeRecord(record, lastKeyFrame, lastCount);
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
    CKVT80Model14ResponceAnalyzer::decodeDeviceTime(input.left(5));
    QPointF location;
    CKVT80Model14ResponceAnalyzer::decodePosition(input, location);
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
