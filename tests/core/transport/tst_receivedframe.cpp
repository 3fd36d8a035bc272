// A frame's body taken in pieces, as the reads of a long frame bring it:
// whatever the pieces, even those that split an escape from its code, the
// kind and id, the rest and the checksum are those of the whole body taken
// at once.

#include "transport/receivedframe.h"

#include <QRandomGenerator>
#include <QtTest>

#include "model/corefunctions.h"
#include "transport/bytestuffing.h"

using namespace OXTCore;

namespace {

// A body (kind, id, data, CRC) before escaping, rich in the special bytes.
QByteArray bodyOf(int dataSize, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray body(CReceivedFrame::HeadSize + dataSize + CReceivedFrame::CrcSize, Qt::Uninitialized);
    const char specials[] = {ByteStuffing::FrameStart, ByteStuffing::FrameEnd, ByteStuffing::FrameEscape,
                             ByteStuffing::EscapedStart, ByteStuffing::EscapedEscape, ByteStuffing::EscapedEnd};
    for (char &byte : body)
        byte = random.bounded(3) == 0 ? specials[random.bounded(6)] : char(random.bounded(256));
    return body;
}

} // namespace

class tst_ReceivedFrame : public QObject
{
    Q_OBJECT

private slots:
    void piecesGiveTheWholeBody_data();
    void piecesGiveTheWholeBody();
    void openDropsAFrameBegunBefore();
    void bodyKeepsNoMoreRoomThanItsBytes_data();
    void bodyKeepsNoMoreRoomThanItsBytes();
};

void tst_ReceivedFrame::piecesGiveTheWholeBody_data()
{
    QTest::addColumn<QByteArray>("escaped");
    QTest::addColumn<int>("piece");

    const QByteArray data = ByteStuffing::escaped(bodyOf(3000, 7));
    for (int piece : {1, 2, 3, 5, 7, 4096, 1 << 20})
        QTest::addRow("special bytes, pieces of %d", piece) << data << piece;
    QTest::newRow("a whole 100 KB chunk") << ByteStuffing::escaped(bodyOf(137000, 11)) << 65483;
    QTest::newRow("an acknowledgement, byte by byte") << ByteStuffing::escaped(bodyOf(0, 3)) << 1;
    // Not what a sender writes, but what unescaping leaves as it is: an
    // unknown code, two escapes in a row, an escape as the last byte.
    QTest::newRow("unknown sequences") << QByteArray("\x00\x01\xDB\x41\x00\x00\xDB\xDB\xDC\x10\x20\x30\x40\xDB", 14) << 1;
    QTest::newRow("unknown sequences, whole") << QByteArray("\x00\x01\xDB\x41\x00\x00\xDB\xDB\xDC\x10\x20\x30\x40\xDB", 14)
                                              << 100;
    QTest::newRow("head not whole") << QByteArray("\x00\xDB", 2) << 1;
}

void tst_ReceivedFrame::piecesGiveTheWholeBody()
{
    QFETCH(QByteArray, escaped);
    QFETCH(int, piece);
    const QByteArray whole = ByteStuffing::unescaped(escaped);

    CReceivedFrame frame;
    frame.open();
    // Each read brings another piece; a byte held back comes again with it.
    int at = 0;
    for (int received = qMin(piece, escaped.size()); at < escaped.size();
         received = qMin(received + piece, escaped.size())) {
        const bool complete = received == escaped.size();
        const int size = received - at;
        const int taken = frame.append(escaped.constData() + at, size, complete);
        QVERIFY(taken == size || (!complete && taken == size - 1 && escaped.at(received - 1) == ByteStuffing::FrameEscape));
        at += taken;
    }
    QCOMPARE(frame.size(), whole.size());
    const CReceivedFrame::SBody body = frame.take();
    QVERIFY(!frame.isOpen());

    const int headSize = qMin(whole.size(), int(CReceivedFrame::HeadSize));
    QCOMPARE(QByteArray(body.head, body.headSize), whole.left(headSize));
    QCOMPARE(body.rest, whole.mid(headSize));
    if (whole.size() >= CReceivedFrame::HeadSize + CReceivedFrame::CrcSize)
        QCOMPARE(body.crc, crc32(whole.constData(), whole.size() - CReceivedFrame::CrcSize));
}

void tst_ReceivedFrame::openDropsAFrameBegunBefore()
{
    CReceivedFrame frame;
    frame.open();
    const QByteArray first = ByteStuffing::escaped(bodyOf(500, 1));
    QCOMPARE(frame.append(first.constData(), 300, false), first.at(299) == ByteStuffing::FrameEscape ? 299 : 300);
    frame.open();
    const QByteArray second = ByteStuffing::escaped(bodyOf(20, 2));
    frame.append(second.constData(), second.size(), true);
    const CReceivedFrame::SBody body = frame.take();
    const QByteArray whole = ByteStuffing::unescaped(second);
    QCOMPARE(QByteArray(body.head, body.headSize) + body.rest, whole);
    QCOMPARE(body.crc, crc32(whole.constData(), whole.size() - CReceivedFrame::CrcSize));
}

void tst_ReceivedFrame::bodyKeepsNoMoreRoomThanItsBytes_data()
{
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("piece");
    QTest::newRow("200 bytes in one read") << 200 << 100000;
    QTest::newRow("200 bytes in two reads") << 200 << 150;
    QTest::newRow("200 bytes, byte by byte") << 200 << 1;
    QTest::newRow("a 100 KB chunk in two reads") << 102400 << 65483;
    QTest::newRow("a 1 MB chunk in reads of 4 KB") << 1024 * 1024 << 4096;
}

// A body may wait long in a queue: what it holds is about its own size,
// however its bytes came.
void tst_ReceivedFrame::bodyKeepsNoMoreRoomThanItsBytes()
{
    QFETCH(int, dataSize);
    QFETCH(int, piece);
    const QByteArray escaped = ByteStuffing::escaped(bodyOf(dataSize, 5));
    CReceivedFrame frame;
    frame.open();
    // Each read brings another piece; a byte held back comes again with it.
    int at = 0;
    for (int received = qMin(piece, int(escaped.size())); at < escaped.size();
         received = qMin(received + piece, int(escaped.size())))
        at += frame.append(escaped.constData() + at, received - at, received == escaped.size());
    const CReceivedFrame::SBody body = frame.take();
    QCOMPARE(body.rest.size(), CReceivedFrame::CrcSize + dataSize);
    QVERIFY2(body.rest.capacity() <= body.rest.size() + 256,
             qPrintable(QStringLiteral("%1 bytes held for %2").arg(body.rest.capacity()).arg(body.rest.size())));
}

QTEST_GUILESS_MAIN(tst_ReceivedFrame)
#include "tst_receivedframe.moc"
