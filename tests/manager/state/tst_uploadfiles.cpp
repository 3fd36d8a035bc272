// What the manager reads of the files it uploads: instrument JSON "device"
// blocks, serial numbers in video names, registrator camera folders, packet
// counts and the checks made before anything is sent.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "state/uploadfiles.h"

using namespace OXTGui;
using OXTCore::COXTKVT80SerialNumber;

namespace {

// Makes the missing parent folders and replaces a file of the same name. Returns the full path, or
// an empty string if opening or writing fails. The QFile is closed on return, so the bytes are on
// disk before the caller reads them.
QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The text is spliced in unchecked, so it has to be one whole JSON value for the document to
// parse.
QByteArray deviceJson(const QByteArray &device)
{
    return QByteArray("{\"info\": [], \"device\": ") + device + "}";
}

} // namespace

class tst_UploadFiles : public QObject
{
    Q_OBJECT

private slots:
    void packetCounts_data();
    void packetCounts();
    void jsonSerialNumber_data();
    void jsonSerialNumber();
    void jsonFilesOfTheFirstReadableInstrument();
    void videoFilesOfOneDevice();
    void cameraFromTheFolderLayout_data();
    void cameraFromTheFolderLayout();
    void filesCheckedBeforeSending();

private:
    // Lives as long as the test object and is not emptied between tests. They stay apart by using
    // subfolders of their own; only serial.json lies at the top, overwritten for each row.
    QTemporaryDir m_dir;
};

// The count is the size divided by 102400, rounded down, plus one. 102399 bytes give 0 + 1 = 1,
// but exactly 102400 give 1 + 1 = 2, so a file of whole packets counts one more than its data
// fills, and an empty file still counts one.
void tst_UploadFiles::packetCounts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<uint>("packets");
    QTest::newRow("empty") << qint64(0) << 1u;
    QTest::newRow("one byte") << qint64(1) << 1u;
    QTest::newRow("one packet less a byte") << qint64(102399) << 1u;
    QTest::newRow("one whole packet") << qint64(102400) << 2u;
    QTest::newRow("two whole packets") << qint64(204800) << 3u;
}

void tst_UploadFiles::packetCounts()
{
    QFETCH(qint64, size);
    QFETCH(uint, packets);
    QCOMPARE(uploadPacketCount(size), packets);
}

void tst_UploadFiles::jsonSerialNumber_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("words"); // model, number, release, serial
    QTest::newRow("whole block") << deviceJson("{\"model\": 3584, \"number\": 7, \"release\": 1, \"serial\": 5}")
                                 << true << QList<int>{3584, 7, 1, 5};
    // A key missing from a block that has others is read as 0, not left at the earlier value.
    QTest::newRow("release missing") << deviceJson("{\"model\": 14, \"number\": 7, \"serial\": 5}") << true
                                     << QList<int>{14, 7, 0, 5};
    // Nines in the rows that fail are the values set before the call: a failed read leaves the
    // serial number as it was.
    QTest::newRow("empty block") << deviceJson("{}") << false << QList<int>{9, 9, 9, 9};
    QTest::newRow("no block") << QByteArray("{\"info\": []}") << false << QList<int>{9, 9, 9, 9};
    QTest::newRow("not JSON") << QByteArray("{\"device\": {\"model\": 1") << false << QList<int>{9, 9, 9, 9};
    // 65537 is 65536 + 1, so its low 16 bits are 1.
    QTest::newRow("kept to 16 bits") << deviceJson("{\"model\": 65537, \"number\": 2}") << true
                                     << QList<int>{1, 2, 0, 0};
}

void tst_UploadFiles::jsonSerialNumber()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, read);
    QFETCH(QList<int>, words);
    const QString path = writeFile(QDir(m_dir.path()), QStringLiteral("serial.json"), content);
    COXTKVT80SerialNumber serial;
    // No row that succeeds expects a 9, so any 9 left over shows a field that was not written.
    for (COXTKVT80SerialNumber *s : {&serial}) {
        s->setModel(9);
        s->setNumber(9);
        s->setRelease(9);
        s->setSerial(9);
    }
    QCOMPARE(readJsonSerialNumber(path, &serial), read);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{serial.model(), serial.number(), serial.release(), serial.serial()}), words);
    QVERIFY(!readJsonSerialNumber(QDir(m_dir.path()).filePath(QStringLiteral("missing.json")), &serial));
}

void tst_UploadFiles::jsonFilesOfTheFirstReadableInstrument()
{
    const QDir dir(m_dir.path() + QStringLiteral("/select"));
    const QByteArray a = deviceJson("{\"model\": 14, \"number\": 7, \"release\": 1, \"serial\": 5}");
    const QString broken = writeFile(dir, QStringLiteral("broken.json"), "{");
    const QString first = writeFile(dir, QStringLiteral("z.json"), a);
    const QString other = writeFile(dir, QStringLiteral("other.json"),
                                    deviceJson("{\"model\": 14, \"number\": 8, \"release\": 1, \"serial\": 5}"));
    const QString second = writeFile(dir, QStringLiteral("a.json"), a);
    // The unreadable file is skipped and the next one sets the device. The result keeps the order
    // of the input, not of the names: z.json comes before a.json. The file left out differs in its
    // number alone, 8 against 7.
    QCOMPARE(selectJsonFilesOfOneDevice({broken, first, other, second}), (QStringList{first, second}));
    // With the order turned round, the other device wins.
    QCOMPARE(selectJsonFilesOfOneDevice({other, first}), (QStringList{other}));
    QVERIFY(selectJsonFilesOfOneDevice({broken}).isEmpty());
}

void tst_UploadFiles::videoFilesOfOneDevice()
{
    const QDir dir(m_dir.path() + QStringLiteral("/videos"));
    const QString noSerial = writeFile(dir, QStringLiteral("camera.mp4"), "x");
    // The name carries model, number, release and serial after the time. The last field does not
    // count towards the device: 300 and 301 are selected together below.
    const QString a1 = writeFile(dir, QStringLiteral("2024-03-05T10.00.00_14_7_1_5_300.mp4"), QByteArray(102400, 'a'));
    const QString b = writeFile(dir, QStringLiteral("2024-03-05T10.00.00_14_8_1_5_300.mp4"), "b");
    const QString a2 = writeFile(dir, QStringLiteral("2024-03-05T11.00.00_14_7_1_5_301.dav"), QByteArray());
    // Starts at a value no selection gives, so the checks show that the total is set by each call
    // and not added to.
    uint packets = 99;
    QCOMPARE(selectVideoFilesOfOneDevice({noSerial, a1, b, a2}, &packets), (QStringList{a1, a2}));
    // The file of 102400 bytes counts 2 packets and the empty one 1.
    QCOMPARE(packets, 2u + 1u);
    COXTKVT80SerialNumber serial;
    // A 14 in the file name stands for model 14 * 256 = 3584, the form the serial number has to
    // have here to match.
    serial.setModel(14 * 256);
    serial.setNumber(8);
    serial.setRelease(1);
    serial.setSerial(5);
    QCOMPARE(selectVideoFilesOfDevice({noSerial, a1, b, a2}, serial, &packets), (QStringList{b}));
    QCOMPARE(packets, 1u);
    // With no file selected the total is set to 0, not left at the 1 from the call before.
    QVERIFY(selectVideoFilesOfOneDevice({noSerial}, &packets).isEmpty());
    QCOMPARE(packets, 0u);
}

// The camera is the folder five places before the file name, and counts if it is a number from 1
// to 99; otherwise the fallback of 7 is returned. The four folders between may have any name, as
// the row for 99 shows. In "six parts" the place is taken by the empty text before the leading
// slash.
void tst_UploadFiles::cameraFromTheFolderLayout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("camera");
    QTest::newRow("camera 3") << QStringLiteral("/data/unit/3/2024/03/05/10/file.mp4") << 3;
    QTest::newRow("camera 99") << QStringLiteral("/unit/99/a/b/c/d/file.mp4") << 99;
    QTest::newRow("zero") << QStringLiteral("/data/unit/0/2024/03/05/10/file.mp4") << 7;
    QTest::newRow("hundred") << QStringLiteral("/data/unit/100/2024/03/05/10/file.mp4") << 7;
    QTest::newRow("not a number") << QStringLiteral("/data/unit/x/2024/03/05/10/file.mp4") << 7;
    QTest::newRow("six parts") << QStringLiteral("/3/2024/03/05/file.mp4") << 7;
}

void tst_UploadFiles::cameraFromTheFolderLayout()
{
    QFETCH(QString, path);
    QFETCH(int, camera);
    QCOMPARE(cameraNumberFromPath(path, 7), camera);
}

void tst_UploadFiles::filesCheckedBeforeSending()
{
    const QDir dir(m_dir.path() + QStringLiteral("/checks"));
    const QString json = writeFile(dir, QStringLiteral("day.json"), deviceJson("{\"model\": 1}"));
    const QString notJson = writeFile(dir, QStringLiteral("day2.json"), "{\"device\"");
    const QString empty = writeFile(dir, QStringLiteral("empty.arc"), QByteArray());
    const QString arc = writeFile(dir, QStringLiteral("day.arc"), "x");
    QVERIFY(uploadFileProblem(json, EUploadFile::WholeJson).isEmpty());
    QVERIFY(uploadFileProblem(arc, EUploadFile::Archive).isEmpty());
    // An empty video passes where an empty archive is refused, in line with the one packet counted
    // for an empty file.
    QVERIFY(uploadFileProblem(empty, EUploadFile::Video).isEmpty());
    QCOMPARE(uploadFileProblem(empty, EUploadFile::Archive), QStringLiteral("the file is empty"));
    QCOMPARE(uploadFileProblem(notJson, EUploadFile::WholeJson), QStringLiteral("the file is not a JSON document"));
    QCOMPARE(uploadFileProblem(dir.filePath(QStringLiteral("gone.arc")), EUploadFile::Archive),
             QStringLiteral("the file does not exist"));
    // A JSON file the transport could not carry in one message is refused
    // without being read.
    const QString huge = dir.filePath(QStringLiteral("huge.json"));
    QFile file(huge);
    // Resizing sets the length without writing content, so the file is quick to make. One byte
    // over the limit is enough to be refused.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(maxWholeUploadFileBytes() + 1));
    file.close();
    QVERIFY(uploadFileProblem(huge, EUploadFile::WholeJson).startsWith(QStringLiteral("the file is larger than ")));
    // The limit is for JSON sent whole; a video of the same size passes.
    QVERIFY(uploadFileProblem(huge, EUploadFile::Video).isEmpty());
    QVERIFY(maxWholeUploadFileBytes() > 90 * 1024 * 1024);
    // Grown by a third, the largest file must stay below 128 MiB, which puts the limit under 96
    // MiB, while the line above keeps it over 90 MiB.
    QVERIFY(maxWholeUploadFileBytes() * 4 / 3 < 128 * 1024 * 1024);
    const QString locked = writeFile(dir, QStringLiteral("locked.arc"), "x");
    // Takes away all permissions, so that the file exists and has content but opening it fails.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // (Not when the tests run with rights that read every file.)
    if (!QFile(locked).open(QIODevice::ReadOnly))
        QVERIFY(uploadFileProblem(locked, EUploadFile::Archive).startsWith(QStringLiteral("the file cannot be opened: ")));
}

QTEST_GUILESS_MAIN(tst_UploadFiles)
#include "tst_uploadfiles.moc"
