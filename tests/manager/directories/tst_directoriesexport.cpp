/*
 * Fills a running service with subdivisions, brigades, works, wells and devices, exports them to
 * an XML file and checks what was written by parsing it back. readElements turns the file into a
 * flat list whose entries refer to their parents by index, and holders reduces that list to a map
 * from element to holder for the nesting checks. The export is reached both directly, with a
 * callback that supplies the file name, and through the window's button, where steps prepared
 * beforehand answer the file dialog and the message box. The cases share one connection and one
 * temporary folder, so data that a case adds stays for the later ones unless it is removed. The
 * case that drops the connection has to run last.
 */
#include "eventwait.h"
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include "builtfolders.h"
#include "directories/directoriesexport.h"
#include "directories/formdirectories.h"
#include "directoryfixture.h"
#include "modalsteps.h"
#include "model/devicetypes.h"

using OXTClient::CClientConnection;
using OXTGui::CFormDirectories;
using OXTGui::EDirectoriesExportResult;
using namespace OXTTest;

namespace {

// One element of the exported file: its name, attributes, text and the
// element that holds it.
struct SElement
{
    QString name;
    QMap<QString, QString> attributes;
    QString text;
    // Index of the holder in the same list, which is in document order, so a parent comes before
    // its children. The root keeps -1 and is itself element 0.
    int parent = -1;
};

// Walks the file once with a stack of indices of the elements still open. The result is empty if
// the file cannot be opened or is not well-formed XML, so callers test for an empty list instead
// of an error code.
QList<SElement> readElements(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QList<SElement> elements;
    QList<int> open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            SElement element;
            element.name = xml.name().toString();
            for (const QXmlStreamAttribute &attribute : xml.attributes())
                element.attributes.insert(attribute.name().toString(), attribute.value().toString());
            // The parent is taken before this element is pushed; the other way round the element
            // would become its own parent.
            element.parent = open.isEmpty() ? -1 : open.last();
            elements.append(element);
            open.append(elements.size() - 1);
        } else if (xml.isEndElement()) {
            open.removeLast();
        } else if (xml.isCharacters() && !xml.isWhitespace() && !open.isEmpty()) {
            // Text is appended because the reader may deliver one element's text in several
            // pieces. It goes to the innermost open element, and runs of pure whitespace, such as
            // indentation between tags, are dropped.
            elements[open.last()].text += xml.text().toString();
        }
    }
    // A parse error discards the elements read so far, so a truncated file cannot pass as a
    // shorter directory.
    return xml.hasError() ? QList<SElement>() : elements;
}

// "element text" of the element's holder, for the elements of that name.
QMap<QString, QString> holders(const QList<SElement> &elements, const QString &name, const QString &textAttribute = {})
{
    QMap<QString, QString> found;
    // Element and holder are labelled by the same rule. A holder without text, or without the
    // attribute asked for, yields its name and a trailing space, which is why expected values such
    // as "ObjectDirectory " end in one.
    auto label = [&](const SElement &element) {
        return textAttribute.isEmpty() ? element.name + QLatin1Char(' ') + element.text.trimmed()
                                       : element.name + QLatin1Char(' ') + element.attributes.value(textAttribute);
    };
    for (const SElement &element : elements) {
        // The label is the key, so two elements with equal labels would leave one entry, that of
        // the later one. The names in initTestCase differ within each kind for this reason. The
        // root has no holder and would map to an empty string.
        if (element.name == name)
            found.insert(label(element), element.parent >= 0 ? label(elements.at(element.parent)) : QString());
    }
    return found;
}

} // namespace

// The .lst export of the directories window, from the mirror of a real service.
class tst_DirectoriesExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // Qt Test runs the slots in the order they are declared here, so moving a case changes which
    // data it finds in the service.
    void fileNames_data();
    void fileNames();
    void wholeDirectory();
    void cancelledNameWritesNothing();
    void exportButtonSavesAndReports();
    void unencodableNamesKeepTheFile();
    void noConnectionDoesNothing();

private:
    QString exported(const QString &name);

    // Owns the service for the whole run. m_connection is taken from it in initTestCase and is not
    // deleted here, so it must not be used after m_bed.stop().
    SDirectoryService m_bed;
    CClientConnection *m_connection = nullptr;
    QTemporaryDir m_files;
    // Kept because the expected Idx values are computed from the guids, which are not known before
    // the objects are created.
    QUuid m_top;
    QUuid m_a;
    QUuid m_brigade;
    QUuid m_pump;
};

void tst_DirectoriesExport::initTestCase()
{
    QVERIFY(m_bed.start(false));
    m_connection = m_bed.connection;
    m_top = topSubdivisionOf(m_connection);
    // The tree is top (A (A2 (A2a), A1), B), with U beside it having no parent at all. It gives
    // wholeDirectory a nesting of several levels and a second root to look for.
    m_a = addSubdivision(m_connection, QStringLiteral("A"), m_top);
    const QUuid a2 = addSubdivision(m_connection, QStringLiteral("A2"), m_a);
    QVERIFY(!addSubdivision(m_connection, QStringLiteral("A1"), m_a).isNull());
    QVERIFY(!addSubdivision(m_connection, QStringLiteral("A2a"), a2).isNull());
    QVERIFY(!addSubdivision(m_connection, QStringLiteral("B"), m_top).isNull());
    QVERIFY(!addSubdivision(m_connection, QStringLiteral("U"), QUuid()).isNull());
    // The name and code carry the characters that XML must escape, so wholeDirectory also proves
    // that they survive writing and reading.
    m_brigade = addBrigade(m_connection, m_a, QStringLiteral("Crew <\"&\">"), QStringLiteral("7&"), QStringLiteral("1"));
    QVERIFY(!addWork(m_connection, a2, QStringLiteral("Tripping"), QStringLiteral("12"), 45).isNull());
    // The wells cover four placements: in a cluster of a field, straight in a field, in a cluster
    // without a field, and alone. The number after the parent is 1 where the parent is a cluster
    // and 0 otherwise.
    const QUuid field = addField(m_connection, QStringLiteral("North"), QStringLiteral("1"));
    const QUuid pad = addCluster(m_connection, field, QStringLiteral("Pad 5"), QStringLiteral("5"));
    QVERIFY(!addWell(m_connection, pad, 1, QStringLiteral("Well 7"), QStringLiteral("7")).isNull());
    QVERIFY(!addWell(m_connection, field, 0, QStringLiteral("Well 8"), QStringLiteral("8")).isNull());
    const QUuid loose = addCluster(m_connection, QUuid(), QStringLiteral("Loose"), QStringLiteral("30"));
    QVERIFY(!addWell(m_connection, loose, 1, QStringLiteral("Well 31"), QStringLiteral("31")).isNull());
    QVERIFY(!addWell(m_connection, QUuid(), 0, QStringLiteral("Alone"), QStringLiteral("40")).isNull());
    // This device has a list of numbers and is expected among the exported meters. The camera
    // below has an empty list and another type, and is expected to be left out.
    m_pump = addDevice(m_connection, m_a, OXTCore::DeviceTypeKvt80Model14, {0x1234, 0x0056, 0x0007, 0x0abc},
                       QStringLiteral("Pump 3"), QStringLiteral("North pad"));
    QVERIFY(!m_pump.isNull());
    QVERIFY(!addDevice(m_connection, m_a, OXTCore::DeviceTypeVideoreg11, {}, QStringLiteral("Camera"), QString()).isNull());
}

void tst_DirectoriesExport::cleanupTestCase()
{
    m_bed.stop();
}

void tst_DirectoriesExport::cleanup()
{
    // Qt Test calls cleanup after each test function and data row, failed ones included, so steps
    // still waiting for a dialog do not reach the next case.
    closeModalSteps();
}

// Exports under the given name in the temporary folder and returns the path of the file on disk:
// "whole" comes back as ".../whole.lst". Any result but Saved gives an empty string, so a
// comparison with the expected path fails.
QString tst_DirectoriesExport::exported(const QString &name)
{
    const QString path = m_files.filePath(name);
    const EDirectoriesExportResult result =
        OXTGui::exportDirectories(m_connection->guid(), [path]() { return path; });
    return result == EDirectoriesExportResult::Saved ? OXTGui::directoriesExportFileName(path) : QString();
}

void tst_DirectoriesExport::fileNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // The extension is recognised in capitals and is appended only when ".lst" is missing. A name
    // that has it in the middle, as in the last row, is left as chosen.
    QTest::newRow("capitals") << "/tmp/dirs.LST" << "/tmp/dirs.LST";
    QTest::newRow("no extension") << "/tmp/dirs" << "/tmp/dirs.lst";
    QTest::newRow("inside the name") << "/tmp/dirs.lst.bak" << "/tmp/dirs.lst.bak";
}

void tst_DirectoriesExport::fileNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(OXTGui::directoriesExportFileName(chosen), written);
}

void tst_DirectoriesExport::wholeDirectory()
{
    // An existing file of that name is replaced.
    {
        // Were any of these bytes left behind the new root element, the file would no longer be
        // well-formed and readElements would return an empty list. The inner block closes the file
        // before the export opens it.
        QFile old(m_files.filePath(QStringLiteral("whole.lst")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'x'));
    }
    const QString path = exported(QStringLiteral("whole"));
    QCOMPARE(path, m_files.filePath(QStringLiteral("whole.lst")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw first line is read because the parser decodes the text and would hide which encoding
    // was declared. Lower case makes the spelling of the encoding name irrelevant.
    QVERIFY(file.readLine().toLower().contains("encoding=\"windows-1251\""));
    const QList<SElement> elements = readElements(path);
    QVERIFY(!elements.isEmpty());
    QStringList directories;
    for (const SElement &element : elements) {
        // The root is element 0, so this picks its direct children. They are compared as a list,
        // which fixes their order as well as their names.
        if (element.parent == 0)
            directories.append(element.name);
    }
    QCOMPARE(elements.first().name, QStringLiteral("Directories"));
    QCOMPARE(directories, (QStringList{"DivisionDirectory", "BrigadeDirectory", "WorkDirectory", "ObjectDirectory",
                                       "MeterDirectory"}));
    QString topName;
    {
        // initTestCase does not choose the top subdivision's name, so it is read from the mirror.
        // The block limits the read lock to this lookup, and the name is copied out before the
        // lock goes.
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        topName = mirror.storage()->system()->stuffHolder()->findSubdivision(m_top)->name();
    }
    const QMap<QString, QString> divisions = holders(elements, QStringLiteral("Division"), QStringLiteral("Name"));
    QCOMPARE(divisions.value(QStringLiteral("Division A")), QStringLiteral("Division ") + topName);
    QCOMPARE(divisions.value(QStringLiteral("Division A1")), QStringLiteral("Division A"));
    QCOMPARE(divisions.value(QStringLiteral("Division A2a")), QStringLiteral("Division A2"));
    QCOMPARE(divisions.value(QStringLiteral("Division B")), QStringLiteral("Division ") + topName);
    // A subdivision without a parent sits straight in the directory element, which has no Name
    // attribute, hence the empty part after the space.
    QCOMPARE(divisions.value(QStringLiteral("Division U")), QStringLiteral("DivisionDirectory "));

    for (const SElement &element : elements) {
        // Idx is the second group of the guid as a decimal number: a guid with 0102 there gives
        // "258".
        if (element.name == QLatin1String("Division") && element.attributes.value("Name") == QLatin1String("A"))
            QCOMPARE(element.attributes.value("Idx"), QString::number(m_a.data2));
        if (element.name == QLatin1String("Brigade")) {
            QCOMPARE(element.text, QStringLiteral("Crew <\"&\">"));
            QCOMPARE(element.attributes.value("Code"), QStringLiteral("7&"));
            // Two 16-bit groups are packed into one number, the brigade's in the upper half and
            // its subdivision's in the lower. With 3 and 5 this is 3 * 65536 + 5 = 196613. The
            // largest result, 4294967295, still fits in 32 unsigned bits.
            QCOMPARE(element.attributes.value("Idx"), QString::number(quint32(m_brigade.data2) * 65536u + m_a.data2));
            QVERIFY(!element.attributes.contains("Number"));
        }
        if (element.name == QLatin1String("Work")) {
            QCOMPARE(element.text, QStringLiteral("Tripping"));
            QCOMPARE(element.attributes.value("Time"), QStringLiteral("45"));
        }
    }
    // Wells are labelled by their text, so the first "Well" in a key is the element name and the
    // second belongs to the well's own name.
    const QMap<QString, QString> wells = holders(elements, QStringLiteral("Well"));
    QCOMPARE(wells.value(QStringLiteral("Well Well 7")), QStringLiteral("Cluster Pad 5"));
    QCOMPARE(wells.value(QStringLiteral("Well Well 8")), QStringLiteral("Field North"));
    QCOMPARE(wells.value(QStringLiteral("Well Well 31")), QStringLiteral("Cluster Loose"));
    QCOMPARE(wells.value(QStringLiteral("Well Alone")), QStringLiteral("ObjectDirectory "));
    QCOMPARE(holders(elements, QStringLiteral("Cluster")).value(QStringLiteral("Cluster Pad 5")),
             QStringLiteral("Field North"));
    // Only the KVT-80 instrument with its serial number.
    const QMap<QString, QString> meters = holders(elements, QStringLiteral("Meter"));
    // The whole key list is compared, so a meter written for the camera would fail here.
    QCOMPARE(meters.keys(), QStringList{"Meter Pump 3"});
    for (const SElement &element : elements) {
        if (element.name == QLatin1String("Meter")) {
            // Only the form of the number is checked: sixteen characters with no lower-case
            // letters. Which digits it holds is not compared.
            QCOMPARE(element.attributes.value("Number").size(), 16);
            QCOMPARE(element.attributes.value("Number"), element.attributes.value("Number").toUpper());
            QCOMPARE(element.attributes.value("Description"), QStringLiteral("North pad"));
            QCOMPARE(element.attributes.value("Idx"), QString::number(quint32(m_pump.data2) * 65536u + m_a.data2));
        }
    }
}

void tst_DirectoriesExport::cancelledNameWritesNothing()
{
    // An empty name stands for a cancelled choice and is reported as Nothing, while a chosen path
    // that cannot be written, here in a folder that does not exist, is Failed.
    QCOMPARE(OXTGui::exportDirectories(m_connection->guid(), []() { return QString(); }),
             EDirectoriesExportResult::Nothing);
    QCOMPARE(OXTGui::exportDirectories(m_connection->guid(), [this]() { return m_files.filePath("no/such/dir/x"); }),
             EDirectoriesExportResult::Failed);
}

void tst_DirectoriesExport::exportButtonSavesAndReports()
{
    CFormDirectories form;
    form.show();
    const QString path = m_files.filePath(QStringLiteral("button"));
    QString caption;
    // Both steps are prepared before the click, because the file dialog and then the message box
    // are answered while the click is still being handled. The comparisons right after it rely on
    // that.
    whenShown<QFileDialog>([&caption, path](QFileDialog *dialog) {
        caption = dialog->windowTitle();
        OXTTest::typeFileName(dialog, path);
        // Queued, so the dialog closes from the event loop after this step has returned. Calling
        // by name also reaches accept, which QFileDialog declares protected.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QString shown;
    whenShown<QMessageBox>([&shown](QMessageBox *box) {
        shown = box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') +
                box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    clickButton(&form, "pushButtonExport");
    QCOMPARE(caption, QStringLiteral("Saving"));
    QCOMPARE(shown, QStringLiteral("Saving|Successfully saved data|OK"));
    QVERIFY(QFile::exists(path + QStringLiteral(".lst")));
}

// Windows-1251 has no é and no ә: the export names what it cannot write
// and leaves the file that was there as it was, byte for byte.
void tst_DirectoriesExport::unencodableNamesKeepTheFile()
{
    // The subdivision holds one bad letter and the brigade inside it another, so the report must
    // cover two kinds of object.
    const QUuid odd = addSubdivision(m_connection, QStringLiteral("Caf\u00e9"), m_top);
    QVERIFY(!odd.isNull());
    QVERIFY(!addBrigade(m_connection, odd, QStringLiteral("\u0411\u0440\u0438\u0433\u0430\u0434\u0430 \u04d9"),
                        QStringLiteral("9"), QStringLiteral("1"))
                 .isNull());
    const QString path = m_files.filePath(QStringLiteral("kept.lst"));
    const QByteArray before("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Directories/>\n");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(before);
    }

    QStringList unwritable;
    // The optional last argument receives one line per name, with the kind, the name in quotes and
    // the letters that do not fit. The brigade's other Cyrillic letters exist in Windows-1251, so
    // just the last one is listed.
    QCOMPARE(OXTGui::exportDirectories(m_connection->guid(), [path]() { return path; }, &unwritable),
             EDirectoriesExportResult::Unencodable);
    QCOMPARE(unwritable, (QStringList{QStringLiteral("Subdivision \u00abCaf\u00e9\u00bb: \u00e9"),
                                      QStringLiteral("Brigade \u00ab\u0411\u0440\u0438\u0433\u0430\u0434\u0430 "
                                                     "\u04d9\u00bb: \u04d9")}));

    // The operator's way: the box says what went wrong and which names to mend.
    CFormDirectories form;
    form.show();
    // Typed without ".lst", so that the file dialog asks nothing of the file there.
    const QString typed = m_files.filePath(QStringLiteral("kept"));
    whenShown<QFileDialog>([typed](QFileDialog *dialog) {
        OXTTest::typeFileName(dialog, typed);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QString shown;
    whenShown<QMessageBox>([&shown](QMessageBox *box) {
        shown = box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') + box->informativeText();
        OXTTest::keepPicture(box, QStringLiteral("directoriesexport-unencodable"));
        box->button(QMessageBox::Ok)->click();
    });
    clickButton(&form, "pushButtonExport");
    // Runs only when a screenshot folder is set. It repeats the export through the button under a
    // translator and compares no text; the English text is already in shown by then.
    if (!qEnvironmentVariableIsEmpty("OXT_SCREENSHOT_DIR")) {
        // The same box in Russian, for a look.
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("oxtmanager_ru"), OXTTest::builtTranslationsFolder()));
        QCoreApplication::installTranslator(&translator);
        whenShown<QFileDialog>([typed](QFileDialog *dialog) {
            OXTTest::typeFileName(dialog, typed);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        whenShown<QMessageBox>([](QMessageBox *box) {
            OXTTest::keepPicture(box, QStringLiteral("directoriesexport-unencodable-ru"));
            box->button(QMessageBox::Ok)->click();
        });
        clickButton(&form, "pushButtonExport");
        // Taken out before the local translator is destroyed, so the rest of the run is in English
        // again.
        QCoreApplication::removeTranslator(&translator);
    }
    QCOMPARE(shown, QStringLiteral("Error|Error writing data to file|The file was not changed. These names hold letters "
                                   "that the file's code page (Windows-1251) cannot keep:\n") +
                        unwritable.join(QLatin1Char('\n')));
    // Read after both the direct export and those through the button, so the one comparison covers
    // them all.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Closed before the next export, since some platforms refuse to replace a file that is open.
    file.close();

    // Mended, the same export replaces the file whole.
    QVERIFY(removeSubdivision(m_connection, odd, m_top));
    // exported gives a path only for Saved, so this also shows that the brigade under the removed
    // subdivision no longer blocks the export.
    QCOMPARE(exported(QStringLiteral("kept")), path);
    QVERIFY(!readElements(path).isEmpty());
}

void tst_DirectoriesExport::noConnectionDoesNothing()
{
    // The last case: the connection goes.
    m_connection->disconnectFromServer();
    OXT_TRY_VERIFY_WITH_TIMEOUT(m_connection->state() != CClientConnection::Connected, kWaitMs);
    // Nothing is also the result of a cancelled choice. The flag tells the two apart: without a
    // connection the name must not even be asked for.
    bool asked = false;
    QCOMPARE(OXTGui::exportDirectories(m_connection->guid(), [&asked]() {
                 asked = true;
                 return QStringLiteral("/tmp/never");
             }),
             EDirectoriesExportResult::Nothing);
    QVERIFY(!asked);
}

QTEST_MAIN(tst_DirectoriesExport)
#include "tst_directoriesexport.moc"
