/*
 * Runs the dialog that edits the codes for a missing field, cluster or well against a live
 * service. initTestCase starts one service and stores a field, a cluster and a well with the codes
 * 12, 13 and 14, which the refusal rows depend on. Some slots drive a dialog on the stack;
 * windowSendsOnlyAChangedList goes through editCodes and registers its step before the call. Qt
 * Test runs the slots in declaration order, which matters because the last one cuts the shared
 * connection.
 */
#include "eventwait.h"
#include "hangbound.h"
#include "directories/formsetcodesindicatingabsence.h"
#include "directoryfixture.h"
#include "model/geoobjectsholder.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CFormSetCodesIndicatingAbsence;
using namespace OXTTest;

// The codes-indicating-absence dialog over a real service: the text form,
// the refusal of codes objects have, and the list the window sends.
class tst_FormSetCodesIndicatingAbsence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void textForm_data();
    void textForm();
    void codesObjectsHaveAreRefused_data();
    void codesObjectsHaveAreRefused();
    void windowSendsOnlyAChangedList();
    void losingTheSystemRejects();

private:
    QStringList mirrored(int kind) const;

    SDirectoryService m_bed;
    // This pointer and the observer are borrowed from m_bed once it has started; nothing here
    // deletes them.
    CClientConnection *m_connection = nullptr;
    CServiceObserver *m_observer = nullptr;
};

void tst_FormSetCodesIndicatingAbsence::initTestCase()
{
    // A failed check here makes Qt Test skip the test slots, so none of them runs with a null
    // connection.
    QVERIFY(m_bed.start(true));
    m_connection = m_bed.connection;
    m_observer = m_bed.observer;
    const QUuid field = addField(m_connection, QStringLiteral("North"), QStringLiteral("12"));
    // The objects are nested, well in cluster in field, so refusing code 14 takes a search below
    // the field.
    const QUuid cluster = addCluster(m_connection, field, QStringLiteral("Pad"), QStringLiteral("13"));
    QVERIFY(!cluster.isNull());
    QVERIFY(!addWell(m_connection, cluster, 1, QStringLiteral("Well"), QStringLiteral("14")).isNull());
}

void tst_FormSetCodesIndicatingAbsence::cleanupTestCase()
{
    m_bed.stop();
}

void tst_FormSetCodesIndicatingAbsence::cleanup()
{
    closeModalSteps();
}

// Reads the list from the client's mirror while the locker is in scope. Kind 2 is the field list
// and 3 the cluster list; any other number reads the well list, so a wrong kind does not fail
// here.
QStringList tst_FormSetCodesIndicatingAbsence::mirrored(int kind) const
{
    OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
    const OXTCore::COXTGeoObjectsHolder *holder = mirror.storage()->system()->geoObjectsHolder();
    return kind == 2 ? holder->codesIndicatingAbsenceOfField()
                     : kind == 3 ? holder->codesIndicatingAbsenceOfCluster() : holder->codesIndicatingAbsenceOfWell();
}

void tst_FormSetCodesIndicatingAbsence::textForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("shown");
    // The text splits at semicolons into " 0 ", "", " 7", "0 ", " " and "x ". Trimming, dropping
    // blanks and dropping the second 0 leaves 0, 7 and x in the order typed.
    QTest::newRow("blanks, empties and repeats") << " 0 ;; 7;0 ; ;x " << QStringList{"0", "7", "x"} << "0; 7; x";
    // Repeats are compared with letter case, so the second "a" goes while "A" stays.
    QTest::newRow("letter case") << "a;A;a" << QStringList{"a", "A"} << "a; A";
    QTest::newRow("empty") << "  " << QStringList{} << "";
}

void tst_FormSetCodesIndicatingAbsence::textForm()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, codes);
    QFETCH(QString, shown);
    CFormSetCodesIndicatingAbsence dialog(m_connection->guid(), 2, nullptr, Qt::WindowCloseButtonHint);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set codes"));
    QCOMPARE(dialog.height(), 71);
    setText(&dialog, "lineEditCodes", typed);
    // Read before OK is pressed, so codes() has to parse the raw text; the tidy form is checked in
    // the line edit only after the click.
    QCOMPARE(dialog.codes(), codes);
    clickButton(&dialog, "pushButtonOK");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditCodes")->text(), shown);
    keepPicture(&dialog, QStringLiteral("codes"));
}

void tst_FormSetCodesIndicatingAbsence::codesObjectsHaveAreRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    // An empty refusal marks a row that must be accepted. Codes clash only within one kind: 12
    // belongs to the field, so it is refused for kind 2 but free for kinds 3 and 4.
    QTest::newRow("field code") << 2 << "0; 12"
                                << "You can not use code '12' to indicate the absence of field, because there is field with this code.";
    QTest::newRow("field code as cluster") << 3 << "12" << "";
    QTest::newRow("field code as well") << 4 << "12" << "";
    QTest::newRow("cluster code") << 3 << "13"
                                  << "You can not use code '13' to indicate the absence of cluster, because there is cluster with this code.";
    QTest::newRow("well code in a field's cluster") << 4 << "14; 15"
                                                    << "You can not use code '14' to indicate the absence of well, because there is well with this code.";
}

void tst_FormSetCodesIndicatingAbsence::codesObjectsHaveAreRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    CFormSetCodesIndicatingAbsence dialog(m_connection->guid(), kind);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    setText(&dialog, "lineEditCodes", typed);
    QString shown;
    // Registered before the click, because the click itself brings up the box.
    answerBox(&shown);
    clickButton(&dialog, "pushButtonOK");
    if (refusal.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        return;
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(shown, refusal, kWaitMs);
    // After a refusal the dialog stays open with the whole text selected, ready to be typed over.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget()->objectName(), QStringLiteral("lineEditCodes"));
    QCOMPARE(child<QLineEdit>(&dialog, "lineEditCodes")->selectedText(), typed);
}

void tst_FormSetCodesIndicatingAbsence::windowSendsOnlyAChangedList()
{
    // The same list: nothing goes out.
    m_observer->clear();
    whenShown<CFormSetCodesIndicatingAbsence>([](CFormSetCodesIndicatingAbsence *dialog) {
        clickButton(dialog, "pushButtonOK");
    });
    // editCodes returns false when the confirmed list equals the one passed in.
    QVERIFY(!CFormSetCodesIndicatingAbsence::editCodes(nullptr, m_connection->guid(), 3, QStringLiteral("0")));
    // Silence can only be shown by waiting, so the check for no message comes after a quiet
    // period.
    QTest::qWait(kQuietMs);
    QVERIFY(m_observer->ofCode(OXTCore::MsgSetCodesIndicatingAbsence).isEmpty());

    QSignalSpy set(CClientConnectionHolder::instance(),
                   &CClientConnectionHolder::signalConnectionSettedCodesIndicatingAbsenceOfGeoObject);
    QString start;
    whenShown<CFormSetCodesIndicatingAbsence>([&start](CFormSetCodesIndicatingAbsence *dialog) {
        start = child<QLineEdit>(dialog, "lineEditCodes")->text();
        setText(dialog, "lineEditCodes", QStringLiteral("0;99; 98"));
        clickButton(dialog, "pushButtonOK");
    });
    // The text passed in is tidied before it is shown: " 0 " appears as "0".
    QVERIFY(CFormSetCodesIndicatingAbsence::editCodes(nullptr, m_connection->guid(), 3, QStringLiteral(" 0 ")));
    QCOMPARE(start, QStringLiteral("0"));
    QVERIFY(m_observer->waitFor(OXTCore::MsgSetCodesIndicatingAbsence));
    const SSeenMessage sent = m_observer->ofCode(OXTCore::MsgSetCodesIndicatingAbsence).first();
    QCOMPARE(sent.operation, 19);
    // The message carries the kind, then the complete new list rather than the two added codes.
    QCOMPARE(sent.parameters.value(0).toInt(), 3);
    QCOMPARE(sent.parameters.value(1).toStringList(), (QStringList{"0", "99", "98"}));
    QVERIFY(sent.objects.isEmpty());
    OXT_TRY_COMPARE_WITH_TIMEOUT(mirrored(3), (QStringList{"0", "99", "98"}), kWaitMs);
    // The mirror changes on the connection's thread; the notice reaches the window's thread after it.
    OXT_TRY_VERIFY_WITH_TIMEOUT(set.count() >= 1, kWaitMs);

    // An empty list is a change too.
    m_observer->clear();
    whenShown<CFormSetCodesIndicatingAbsence>([](CFormSetCodesIndicatingAbsence *dialog) {
        setText(dialog, "lineEditCodes", QString());
        clickButton(dialog, "pushButtonOK");
    });
    QVERIFY(CFormSetCodesIndicatingAbsence::editCodes(nullptr, m_connection->guid(), 4, QStringLiteral("0")));
    OXT_TRY_VERIFY_WITH_TIMEOUT(mirrored(4).isEmpty(), kWaitMs);
}

void tst_FormSetCodesIndicatingAbsence::losingTheSystemRejects()
{
    // The last case: the connection goes.
    CFormSetCodesIndicatingAbsence dialog(m_connection->guid(), 2);
    // This dialog belongs to a connection guid that does not exist, so it shows that losing one
    // connection closes just the dialogs of that connection.
    CFormSetCodesIndicatingAbsence other(QUuid::createUuid(), 2);
    dialog.show();
    other.show();
    // The spy must exist before the disconnect, or the finished signal could be missed.
    QSignalSpy finished(&dialog, &QDialog::finished);
    m_connection->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(other.isVisible());
}

// The class with Q_OBJECT lives in this source file, so its moc output has to be included below.
QTEST_MAIN(tst_FormSetCodesIndicatingAbsence)
#include "tst_formsetcodesindicatingabsence.moc"
