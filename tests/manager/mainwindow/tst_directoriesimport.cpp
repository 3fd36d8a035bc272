/*
 * Checks what importing a directories file does, in two ways. The data-driven cases hand XML from
 * memory to readDirectoriesFile() together with a small mirror built here, and compare the planned
 * messages, turned into text by describe(), with expected lines. The last case triggers the menu
 * action against the running service, with steps for the modal windows registered beforehand, and
 * then polls the connection's mirror until the objects have come back. The same describing helpers
 * serve both ways, so a plan line and a mirror entry read alike except for the leading message
 * code.
 */
#include "eventwait.h"
#include <QBitArray>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "adminconnection.h"
#include "mainwindowfixture.h"
#include "modalsteps.h"
#include "model/changeinfo.h"
#include "model/device.h"
#include "model/geoobject.h"
#include "model/geoobjectsholder.h"
#include "model/kvt80serialnumber.h"
#include "model/message.h"
#include "model/states.h"
#include "model/stuff.h"
#include "model/system.h"
#include "mainwindow/directoriesimport.h"
#include "devconfig/formselectconnection.h"

using OXTClient::CClientConnection;
using OXTClient::CMirrorLocker;
using OXTGui::SDirectoriesImport;
using Form = OXTGui::COXTManagerMainForm;

namespace {

// Upper bounds for polled waits: a wait ends as soon as its condition holds, so a generous value
// costs time only when a case fails.
constexpr int kWaitMs = OXTTest::kHangMs;
constexpr int kConnectMs = OXTTest::kHangMs;

// The map is keyed by guid, so its order says nothing about the file; the texts are sorted to make
// the result comparable. An empty map gives an empty string. Callers name T explicitly, because it
// cannot be deduced through the std::function parameter when a lambda is passed.
template <typename T>
QString sortedNames(const QMap<QUuid, T *> &objects, const std::function<QString(const T *)> &describe)
{
    QStringList names;
    for (const T *object : objects)
        names.append(describe(object));
    names.sort();
    return names.join(QLatin1Char(','));
}

QString describeWell(const OXTCore::COXTWell *well)
{
    return QStringLiteral("well %1 %2").arg(well->code(), well->name());
}

// The cluster's own wells go between the brackets, for example "cluster C1 Pad 1[well W1 101]".
// The arg() overload taking several strings fills all places in one pass, so a percent sign inside
// a name is not taken for a place.
QString describeCluster(const OXTCore::COXTCluster *cluster)
{
    return QStringLiteral("cluster %1 %2[%3]")
        .arg(cluster->code(), cluster->name(), sortedNames<OXTCore::COXTWell>(cluster->wells(), describeWell));
}

// Gives name[brigades|works|children] and calls itself for the children, so a whole tree becomes
// one string. An empty group keeps its bars: a subdivision with nothing in it reads "A[||]", which
// shows which group is missing.
QString describeSubdivision(const OXTCore::COXTSubdivision *subdivision)
{
    const QString brigades = sortedNames<OXTCore::COXTBrigade>(subdivision->brigades(), [](const OXTCore::COXTBrigade *b) {
        return QStringLiteral("brigade %1/%2 %3").arg(b->code(), b->number(), b->name());
    });
    const QString works = sortedNames<OXTCore::COXTWork>(subdivision->works(), [](const OXTCore::COXTWork *w) {
        // The standard time is a number, so the places are filled one after the other here. The
        // name goes last, because text already inserted is searched again by the next arg().
        return QStringLiteral("work %1 %2 %3").arg(w->code()).arg(w->standartTime()).arg(w->name());
    });
    const QString children = sortedNames<OXTCore::COXTSubdivision>(subdivision->subdivisions(), describeSubdivision);
    return QStringLiteral("%1[%2|%3|%4]").arg(subdivision->name(), brigades, works, children);
}

// One line per planned message: its code and what it carries.
QStringList describe(const SDirectoriesImport &import)
{
    QStringList lines;
    for (const auto &message : import.messages) {
        QString line = QString::number(message->code()) + QLatin1Char(' ');
        // Routing and operation are written out only when they differ from what is expected, so
        // the expected lines stay short and a wrong message still fails the comparison.
        if (message->routing() != OXTCore::RouteToAllClients || message->operation() != 19)
            line += QStringLiteral("(not a broadcast directory edit) ");
        // The first object decides how the message is described. A field, cluster, well or
        // subdivision is described with everything nested in it; anything else is read as a list
        // of changes.
        const OXTCore::COXTObject *object = message->object(0);
        if (const auto *field = OXTCore::objectCast<OXTCore::COXTField>(object)) {
            line += QStringLiteral("field %1 %2[%3|%4]")
                        .arg(field->code(), field->name(),
                             sortedNames<OXTCore::COXTCluster>(field->clusters(), describeCluster),
                             sortedNames<OXTCore::COXTWell>(field->wells(), describeWell));
        } else if (const auto *cluster = OXTCore::objectCast<OXTCore::COXTCluster>(object)) {
            line += describeCluster(cluster);
        } else if (const auto *well = OXTCore::objectCast<OXTCore::COXTWell>(object)) {
            line += describeWell(well);
        } else if (const auto *subdivision = OXTCore::objectCast<OXTCore::COXTSubdivision>(object)) {
            line += describeSubdivision(subdivision);
        } else {
            // The changes keep the order they have in the message and are not sorted, so "72=Rig
            // 7,76=new" also fixes that order.
            QStringList changes;
            for (const OXTCore::COXTObject *each : message->objects()) {
                const auto *change = OXTCore::objectCast<OXTCore::COXTChangeInfo>(each);
                changes.append(QStringLiteral("%1=%2").arg(change->offset()).arg(change->value().toString()));
            }
            line += changes.join(QLatin1Char(','));
        }
        lines.append(line);
    }
    return lines;
}

// The bit positions are what readDirectoriesFile() takes as the ticked groups: 0 for subdivisions
// with brigades and works, 1 for geo-objects, 2 for meters.
QBitArray groups(bool stuff, bool geo, bool devices)
{
    QBitArray bits(3);
    bits.setBit(0, stuff);
    bits.setBit(1, geo);
    bits.setBit(2, devices);
    return bits;
}

// A mirror with two KVT-80 devices: "Rig 1" / "old" of serial 0001000200030E00 and one of another serial.
OXTCore::COXTSystem *mirrorWithDevices()
{
    // Both devices get the same name and description, so a meter can be matched to one of them
    // only by its serial number. The serial is stored as bytes, so the lower-case hex here and the
    // upper-case hex in kMeters mean the same number.
    auto *system = new OXTCore::COXTSystem;
    system->setStuffHolder(new OXTCore::COXTStuffHolder);
    auto *holder = new OXTCore::COXTDeviceHolder;
    const QStringList serials = {QStringLiteral("0001000200030e00"), QStringLiteral("0009000900090700")};
    for (const QString &hex : serials) {
        auto *device = new OXTCore::COXTDevice;
        device->setDeviceType(2);
        device->afterDeserialize();
        device->setDeviceName(QStringLiteral("Rig 1"));
        device->setDeviceDescription(QStringLiteral("old"));
        auto *state = OXTCore::COXTKVT80DeviceState::createDefault();
        state->serialNumber()->fromByteArray(QByteArray::fromHex(hex.toLatin1()));
        device->setDeviceState(state);
        holder->insertDevice(device);
    }
    system->setDeviceHolder(holder);
    return system;
}

// Plans an import from memory against a fresh mirror. The mirror is destroyed on return, so the
// plan handed back has to stand without it. The buffer's data is set before open(), since QBuffer
// refuses new data while it is open.
SDirectoriesImport readText(const QByteArray &xml, const QBitArray &bits)
{
    std::unique_ptr<OXTCore::COXTSystem> mirror(mirrorWithDevices());
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    return OXTGui::readDirectoriesFile(&buffer, bits, *mirror);
}

// Brigades and works name their subdivision by Idx. Brigade 9 matches none and is expected
// nowhere; 196611 is 0x00030003, 3 in both 16-bit halves, and its crew is expected under C, whose
// Idx is 3. The works cover a zero, an absent and an ordinary Time. The text starts right after
// the raw string's bracket, because an XML declaration must be the very first thing in a document.
const QByteArray kStuff = R"(<?xml version="1.0" encoding="UTF-8"?>
<Directories>
 <DivisionDirectory>
  <Division Idx="1" Name="A"><Division Idx="2" Name="B"/></Division>
  <Division Idx="3" Name="C"/>
 </DivisionDirectory>
 <BrigadeDirectory>
  <Brigade Idx="2" Code="11">Crew 11</Brigade>
  <Brigade Idx="9" Code="12">Crew of nobody</Brigade>
  <Brigade Idx="196611" Code="13">Crew 13</Brigade>
 </BrigadeDirectory>
 <WorkDirectory>
  <Work Idx="1" Code="5" Time="0">Drilling</Work>
  <Work Idx="1" Code="6">Tripping</Work>
  <Work Idx="3" Code="7" Time="45">Repair</Work>
 </WorkDirectory>
</Directories>
)";

// Covers each nesting: a cluster in a field, a well in a cluster, a well directly in a field, and
// a cluster and a well on their own. The blanks around "North field" and "101" are expected to be
// trimmed.
const QByteArray kObjects = R"(<?xml version="1.0" encoding="UTF-8"?>
<Directories>
 <ObjectDirectory>
  <Field Code="F1">  North field <Cluster Code="C1">Pad 1<Well Code="W1"> 101 </Well></Cluster><Well Code="W2">102</Well></Field>
  <Cluster Code="C2">Pad 2<Well Code="W3">201</Well></Cluster>
  <Well Code="W4">301</Well>
 </ObjectDirectory>
</Directories>
)";

// The first meter differs from its device in name and description, the second equals its device,
// and the third has a serial the mirror does not know. Only the first is expected to give a
// message.
const QByteArray kMeters = R"(<?xml version="1.0" encoding="UTF-8"?>
<Directories>
 <MeterDirectory>
  <Meter Idx="1" Number="0001000200030E00" Description="new">Rig 7</Meter>
  <Meter Idx="2" Number="0009000900090700" Description="old">Rig 1</Meter>
  <Meter Idx="3" Number="00FF00FF00FF0E00" Description="x">Unknown</Meter>
 </MeterDirectory>
</Directories>
)";

} // namespace

// The directories file import: what a file plans to send, its faults, and
// the whole import from the Data menu against the real service.
class tst_DirectoriesImport : public QObject
{
    Q_OBJECT

private slots:
    // One service serves the whole run; if it does not start, its log becomes the failure text and
    // no case runs.
    void initTestCase() { QVERIFY2(m_fixture.startService(), qPrintable(m_fixture.service().log())); }
    void cleanupTestCase() { m_fixture.stopService(); }
    void init() { m_fixture.beginCase(); }
    void cleanup()
    {
        m_fixture.endCase();
        qDeleteAll(OXTTest::pendingSteps()->children());
    }

    void planFollowsTheFile_data();
    void planFollowsTheFile();
    void faultyFileSendsNothing_data();
    void faultyFileSendsNothing();
    void loadDirectoriesReachesTheService();

private:
    // The planning and fault cases work from memory alone; the service held here is used by the
    // menu case.
    CMainWindowFixture m_fixture;
};

// The third column holds the lines describe() should give, in sending order. Each line starts with
// the message code, so a right object in a wrong kind of message fails too.
void tst_DirectoriesImport::planFollowsTheFile_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QBitArray>("bits");
    QTest::addColumn<QStringList>("planned");

    // A has no brigades, so its first group is empty. Time="0" is planned as 60, while the work
    // without a Time gets 0. B is nested in A's message and gets none of its own, and the brigade
    // with Idx 9 appears nowhere.
    const QString a = QStringLiteral("15 A[|work 5 60 Drilling,work 6 0 Tripping|B[brigade 11/11 Crew 11||]]");
    const QString c = QStringLiteral("15 C[brigade 13/13 Crew 13|work 7 45 Repair|]");
    QTest::newRow("subdivisions carry their brigades, works and children") << kStuff << groups(true, false, false)
                                                                          << QStringList{a, c};
    QTest::newRow("subdivisions not ticked") << kStuff << groups(false, true, true) << QStringList();
    QTest::newRow("geo-objects as their elements end")
        << kObjects << groups(false, true, false)
        << QStringList{QStringLiteral("21 field F1 North field[cluster C1 Pad 1[well W1 101]|well W2 102]"),
                       QStringLiteral("23 cluster C2 Pad 2[well W3 201]"), QStringLiteral("25 well W4 301")};
    // One message for three meters: the unchanged one and the unknown one add nothing, not even an
    // empty message.
    QTest::newRow("meters change what differs") << kMeters << groups(false, false, true)
                                                << QStringList{QStringLiteral("4 72=Rig 7,76=new")};
    QTest::newRow("meters not ticked") << kMeters << groups(true, true, false) << QStringList();

    // Subdivisions go last, after the geo-objects and meters met later in the file.
    QByteArray all = kStuff;
    // Puts the object section and then the meter section in place of the closing tag. The object
    // part is cut before its own closing tag, while the meter part runs to the end of its text, so
    // the joined document is closed exactly once.
    all.replace("</Directories>", kObjects.mid(kObjects.indexOf("<ObjectDirectory>"),
                                               kObjects.indexOf("</Directories>") - kObjects.indexOf("<ObjectDirectory>"))
                                      + kMeters.mid(kMeters.indexOf("<MeterDirectory>")));
    QTest::newRow("everything") << all << groups(true, true, true)
                                << QStringList{QStringLiteral("21 field F1 North field[cluster C1 Pad 1[well W1 101]|well W2 102]"),
                                               QStringLiteral("23 cluster C2 Pad 2[well W3 201]"),
                                               QStringLiteral("25 well W4 301"), QStringLiteral("4 72=Rig 7,76=new"),
                                               a, c};

    // An element without what it needs is left out, with all it holds; it
    // never takes the values of the element before.
    QTest::newRow("missing attributes")
        << QByteArray(R"(<D><DivisionDirectory><Division Idx="1" Name="A"/><Division Name="X"><Division Idx="4" Name="Y"/></Division>
<Division Idx="5"/></DivisionDirectory><BrigadeDirectory><Brigade Code="1">no idx</Brigade><Brigade Idx="1">no code</Brigade>
<Brigade Idx="4" Code="2">under Y</Brigade></BrigadeDirectory>
<ObjectDirectory><Field>no code<Well Code="W">w</Well></Field><Well>no code</Well></ObjectDirectory></D>)")
        << groups(true, true, false) << QStringList{QStringLiteral("15 A[||]")};
}

void tst_DirectoriesImport::planFollowsTheFile()
{
    QFETCH(QByteArray, xml);
    QFETCH(QBitArray, bits);
    QFETCH(QStringList, planned);
    const SDirectoriesImport import = readText(xml, bits);
    // Checked before the plan, so that a parse error is reported with its text and not as a
    // difference between two lists.
    QVERIFY2(!import.failed, qPrintable(import.error));
    QCOMPARE(describe(import), planned);
}

// The expected line is where reading stops, not where the faulty element began. In the first row a
// complete field stands before the fault, so an import that sent objects as it met them would be
// noticed.
void tst_DirectoriesImport::faultyFileSendsNothing_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("line");
    QTest::newRow("truncated inside a directory")
        << QByteArray("<D>\n<ObjectDirectory><Field Code=\"1\">F</Field>\n<Field Code=\"2\">G") << 3;
    QTest::newRow("mismatched tag") << QByteArray("<D>\n<DivisionDirectory><Division Idx=\"1\" Name=\"A\"></D>") << 2;
    QTest::newRow("empty file") << QByteArray() << 1;
    QByteArray deep = "<D><DivisionDirectory>";
    for (int i = 0; i < 100; ++i)
        deep += "<Division Idx=\"" + QByteArray::number(i) + "\" Name=\"n\">";
    for (int i = 0; i < 100; ++i)
        deep += "</Division>";
    deep += "</DivisionDirectory></D>";
    QTest::newRow("nested too deeply") << deep << 1;
}

void tst_DirectoriesImport::faultyFileSendsNothing()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, line);
    // With all three groups ticked, no fault can be missed because its directory was skipped.
    const SDirectoriesImport import = readText(xml, groups(true, true, true));
    QVERIFY(import.failed);
    QVERIFY(import.messages.empty());
    QCOMPARE(import.line, qint64(line));
    // Only the beginning of the text is compared: the line is known, the column is left open.
    QVERIFY(OXTGui::directoriesImportErrorText(import).startsWith(
        QStringLiteral("Error in the directories file at line %1, column ").arg(line)));
}

// From the Data menu, as the operator loads a file: the service's directory
// gains the file's objects; a broken file only shows the warning.
void tst_DirectoriesImport::loadDirectoriesReachesTheService()
{
    CClientConnection *connection = connectAsAdministrator(m_fixture.service(), QStringLiteral("Service"), kConnectMs);
    QVERIFY(connection);
    Form *window = m_fixture.openWindow();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("directories.lst"));
    QByteArray xml = kStuff;
    // The object section is taken through to the end of its text, closing tag included, so the
    // file stays well formed. It holds no meters.
    xml.replace("</Directories>", kObjects.mid(kObjects.indexOf("<ObjectDirectory>")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml);
    // Closing flushes the buffered text to disk, so the import reads the whole file.
    file.close();

    // Has to be called before the action is triggered, because the dialog is modal and trigger()
    // does not return while it is open. The folder is set first and the bare file name typed after
    // it. accept() is protected in QFileDialog, so it is called by name, queued to run after this
    // step has returned.
    auto answerFileDialog = [](const QString &chosen) {
        OXTTest::whenShown<QFileDialog>([chosen](QFileDialog *dialog) {
            dialog->setDirectory(QFileInfo(chosen).absolutePath());
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(chosen).fileName());
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
    };
    // Filled from inside the modal form. They are compared right after trigger(), which works
    // because the form has been answered by then.
    QString caption;
    QStringList offered;
    answerFileDialog(path);
    OXTTest::whenShown<OXTGui::CFormSelectConnection>([&](OXTGui::CFormSelectConnection *form) {
        caption = OXTTest::child<QLabel>(form, "labelText")->text();
        auto *combo = OXTTest::child<QComboBox>(form, "comboBoxServerConnections");
        for (int i = 0; i < combo->count(); ++i)
            offered.append(combo->itemText(i));
        // Subdivisions and geo-objects are ticked and the meters box is left alone, matching what
        // the file holds.
        OXTTest::child<QCheckBox>(form, "checkBoxDivisions")->setChecked(true);
        OXTTest::child<QCheckBox>(form, "checkBoxGeoObjects")->setChecked(true);
        OXTTest::keepPicture(form, QStringLiteral("select-connection"));
        form->accept();
    });
    window->action(Form::ActionLoadDirectories)->trigger();
    QCOMPARE(caption, QStringLiteral("Choose connection and parameters which need to be loaded"));
    QCOMPARE(offered, QStringList{QStringLiteral("Service")});

    // Takes the read lock for one snapshot and releases it on return, so the connection can update
    // the mirror between two polls. The objects are described while the lock is held. A field is
    // shortened to its name and number of clusters, such as "North field/1".
    auto names = [connection]() {
        CMirrorLocker mirror(connection->interactionGuid(), CMirrorLocker::EMode::Read);
        const OXTCore::COXTSystem *system = mirror.storage()->system();
        QStringList found;
        for (const OXTCore::COXTSubdivision *s : system->stuffHolder()->subdivisions())
            found.append(describeSubdivision(s));
        for (const OXTCore::COXTField *f : system->geoObjectsHolder()->fields())
            found.append(f->name() + QLatin1Char('/') + QString::number(f->clusters().size()));
        for (const OXTCore::COXTCluster *c : system->geoObjectsHolder()->clusters())
            found.append(describeCluster(c));
        for (const OXTCore::COXTWell *w : system->geoObjectsHolder()->wells())
            found.append(describeWell(w));
        return found;
    };
    const QString a = QStringLiteral("A[|work 5 60 Drilling,work 6 0 Tripping|B[brigade 11/11 Crew 11||]]");
    // Looks for the entry among the others, since the service's directory may hold more than this
    // file brought. There is no leading "15" here: this is the object in the mirror, not a
    // message.
    OXT_TRY_VERIFY_WITH_TIMEOUT(names().contains(a), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("cluster C2 Pad 2[well W3 201]")), kWaitMs);
    // Each item is waited for: on a loaded machine the import reaches the
    // mirror over several notices, not all of them by the time the others do.
    OXT_TRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("North field/1")), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("well W4 301")), kWaitMs);
    OXT_TRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("C[brigade 13/13 Crew 13|work 7 45 Repair|]")), kWaitMs);

    // A broken file: the warning, and the directory as it was.
    const QStringList before = names();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<D>\n<ObjectDirectory><Field Code=\"9\">Lost field</Field>\n<Field");
    file.close();
    answerFileDialog(path);
    OXTTest::whenShown<OXTGui::CFormSelectConnection>([](OXTGui::CFormSelectConnection *form) {
        OXTTest::child<QCheckBox>(form, "checkBoxGeoObjects")->setChecked(true);
        form->accept();
    });
    QString warning;
    QString title;
    OXTTest::whenShown<QMessageBox>([&](QMessageBox *box) {
        title = box->windowTitle();
        warning = box->text();
        OXTTest::keepPicture(box, QStringLiteral("directories-import-warning"));
        box->accept();
    });
    window->action(Form::ActionLoadDirectories)->trigger();
    QCOMPARE(title, QStringLiteral("Warning"));
    QVERIFY2(warning.startsWith(QStringLiteral("Error in the directories file at line 3, column ")), qPrintable(warning));
    // Something that must not happen gives no event to wait for, so an object sent in spite of the
    // fault gets a fixed time to arrive in the mirror before the comparison.
    QTest::qWait(300);
    QCOMPARE(names(), before);
}

// Creates the application object and runs the private slots. The generated moc code is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_DirectoriesImport)
#include "tst_directoriesimport.moc"
