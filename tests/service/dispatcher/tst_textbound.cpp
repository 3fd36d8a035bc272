/*
 * Sends texts at and past the length limit to the dispatcher and checks who hears of them. Each
 * data row pairs a message builder with a length: the editor sends the built message, the viewer
 * shows whether it was relayed, and the server's stored model shows whether it was applied. Each
 * row runs on a bed of its own, made in init() and dropped in cleanup(), so a text stored by one
 * row cannot answer for the next.
 */
#include <QReadLocker>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "devicetestbed.h"
#include "model/accountoperations.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/messagefactory.h"
#include "model/objecttexts.h"
#include "model/stuff.h"

using namespace OXTCore;
using namespace OXTTest;

namespace {

constexpr int kWaitMs = OXTTest::kHangMs;

// What a test sends: the device it may rename and the text to put in.
using TBuild = std::function<COXTMessage *(const QUuid &device, const QString &text)>;

} // namespace

// QTest::addColumn() and QFETCH carry row values through Qt's meta-type system, so the builder
// type has to be declared to it, and the macro must stand outside any namespace.
Q_DECLARE_METATYPE(TBuild)

// A text field from a manager holds at most kMaxTextFieldLength characters;
// a message with a longer one is neither applied nor relayed, and its sender
// is told why.
class tst_TextBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void longTextsAreRefused_data();
    void longTextsAreRefused();

private:
    QTemporaryDir m_dataDir;
    CDeviceTestBed *m_bed = nullptr;
    CClientConversation *m_editor = nullptr;
    CClientConversation *m_viewer = nullptr;
    QUuid m_device;
};

void tst_TextBound::initTestCase()
{
    // Set once, before init() makes the first bed. The directory is removed together with the test
    // object.
    qputenv("OXT_DATA_DIR", m_dataDir.path().toUtf8());
}

void tst_TextBound::init()
{
    m_bed = new CDeviceTestBed;
    QVERIFY(m_bed->start({makeRightsAccount(QStringLiteral("editor"),
                                            {OperationEditDeviceParameters, OperationEditDirectories,
                                             OperationAddDevice}),
                          makeRightsAccount(QStringLiteral("viewer"), {OperationBrowseTrends})}));
    COXTDevice *device =
        CDeviceTestBed::addKvt80Device(DeviceTypeKvt80Model14, CDeviceTestBed::topSubdivision()->objectGuid(), 5);
    m_device = device->objectGuid();
    m_editor = m_bed->login(QStringLiteral("editor"));
    m_viewer = m_bed->login(QStringLiteral("viewer"));
    QVERIFY(m_editor && m_viewer);
}

void tst_TextBound::cleanup()
{
    delete m_bed;
    m_bed = nullptr;
    m_editor = m_viewer = nullptr;
}

void tst_TextBound::longTextsAreRefused_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<TBuild>("build");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("applied");

    const TBuild rename = [](const QUuid &device, const QString &text) {
        COXTMessage *message = createChangeMessage(0x200000, OperationEditDeviceParameters);
        message->appendObject(new COXTChangeInfo(device, 21, 72, text));
        return message;
    };
    // The device is ignored, since this message creates something new. Only the brigade's name
    // varies; the other texts stay short, so a refusal can come from that name alone.
    const TBuild addSubdivision = [](const QUuid &, const QString &text) {
        auto *subdivision = new COXTSubdivision;
        subdivision->setName(QStringLiteral("New"));
        auto *brigade = new COXTBrigade;
        brigade->setCode(QStringLiteral("7"));
        brigade->setName(text);
        subdivision->insertBrigade(brigade);
        return createAddSubdivisionMessage(subdivision, QUuid());
    };
    QTest::newRow("4, a device name at the bound") << 4 << rename << kMaxTextFieldLength << true;
    QTest::newRow("4, a device name past the bound") << 4 << rename << kMaxTextFieldLength + 1 << false;
    QTest::newRow("4, a device name of 1 MiB") << 4 << rename << (1 << 20) << false;
    QTest::newRow("15, a brigade name at the bound") << 15 << addSubdivision << kMaxTextFieldLength << true;
    QTest::newRow("15, a brigade name past the bound") << 15 << addSubdivision << kMaxTextFieldLength + 1 << false;
}

void tst_TextBound::longTextsAreRefused()
{
    QFETCH(int, code);
    QFETCH(TBuild, build);
    QFETCH(int, length);
    QFETCH(bool, applied);
    const QString text(length, QLatin1Char('x'));
    m_editor->send(build(m_device, text));
    // An accepted text is proved by its arrival at the viewer. Only then does the quiet time
    // start, in which a late refusal could still reach the editor.
    if (applied) {
        QVERIFY(m_viewer->waitFor(code, kWaitMs));
        QTest::qWait(kQuietMs);
        QCOMPARE(m_editor->countOf(64), 0);
    } else {
        // For a refused text the note is the event to wait for. The relay must not happen at all,
        // so both clients are checked after a further quiet time.
        QVERIFY(m_editor->waitFor(64, kWaitMs));
        QVERIFY(m_editor->first(64)->parameter<QString>(0).contains(QString::number(kMaxTextFieldLength)));
        QTest::qWait(kQuietMs);
        QCOMPARE(m_viewer->countOf(code), 0);
        QCOMPARE(m_editor->countOf(code), 0);
    }
    QReadLocker locker(CServerSharedDataStorage::lock());
    if (code == 4)
        QCOMPARE(CDeviceTestBed::system()->deviceHolder()->device(m_device)->deviceName() == text, applied);
    // The bed's top subdivision is one entry, so a size above 1 means the new one was added.
    // Comparing with applied checks both outcomes at once.
    if (code == 15)
        QCOMPARE(CDeviceTestBed::system()->stuffHolder()->subdivisions().size() > 1, applied);
}

QTEST_GUILESS_MAIN(tst_TextBound)
#include "tst_textbound.moc"
