#include "eventwait.h"
#include "hangbound.h"
#include <QLabel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include "directories/formaddchangestuff.h"
#include "directoryfixture.h"
#include "widgets/treecombobox.h"

using OXTClient::CClientConnection;
using OXTClient::CClientConnectionHolder;
using OXTGui::CFormAddChangeStuff;
using namespace OXTTest;

Q_DECLARE_METATYPE(CFormAddChangeStuff::EStuffFormMode)

// The entry dialog of the organisation directory, checking what is typed
// against the mirror of a real service's directory.
class tst_FormAddChangeStuff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void rowsOfEachMode_data();
    void rowsOfEachMode();
    void emptyFieldsAreRefused_data();
    void emptyFieldsAreRefused();
    void codesAlreadyUsedAreRefused_data();
    void codesAlreadyUsedAreRefused();
    void standardTimeStaysInItsRange();
    void parentListLeavesOutTheMovedSubtree();
    void parentListForACopyHasNoTopLevelEntry();
    void losingTheSystemRejects();

private:
    QUuid m_top;
    QUuid m_a;
    QUuid m_a1;
    QUuid m_b;
    QUuid m_u;

    SDirectoryService m_bed;
    CClientConnection *m_connection = nullptr;
};

void tst_FormAddChangeStuff::initTestCase()
{
    QVERIFY(m_bed.start(false));
    m_connection = m_bed.connection;
    // Top (A (A1), B) and U: brigade 12 in A, work 3 in A1.
    m_top = topSubdivisionOf(m_connection);
    QVERIFY(!m_top.isNull());
    m_a = addSubdivision(m_connection, QStringLiteral("A"), m_top);
    m_a1 = addSubdivision(m_connection, QStringLiteral("A1"), m_a);
    m_b = addSubdivision(m_connection, QStringLiteral("B"), m_top);
    m_u = addSubdivision(m_connection, QStringLiteral("U"), QUuid());
    QVERIFY(!m_a.isNull() && !m_a1.isNull() && !m_b.isNull() && !m_u.isNull());
    QVERIFY(!addBrigade(m_connection, m_a, QStringLiteral("Crew"), QStringLiteral("12"), QStringLiteral("1")).isNull());
    QVERIFY(!addWork(m_connection, m_a1, QStringLiteral("Drilling"), QStringLiteral("3"), 30).isNull());
}

void tst_FormAddChangeStuff::cleanupTestCase()
{
    m_bed.stop();
}

void tst_FormAddChangeStuff::cleanup()
{
    closeModalSteps();
}

void tst_FormAddChangeStuff::rowsOfEachMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("formName");
    QTest::newRow("subdivision") << 0 << QStringList{"lineEditName"} << "FormAddChangeSubdivision";
    QTest::newRow("brigade") << 1 << QStringList{"lineEditName", "lineEditCode", "lineEditNumber"}
                             << "FormAddChangeBrigade";
    QTest::newRow("work") << 2 << QStringList{"lineEditName", "lineEditCode", "spinBoxStandardTime"}
                          << "FormAndChangeWork";
    QTest::newRow("parent") << 3 << QStringList{"widgetSubdivision"} << "FormChangeParentSubdivision";
    QTest::newRow("device") << 4 << QStringList{"lineEditName", "lineEditDescription"} << "FormAndChangeWork";
}

void tst_FormAddChangeStuff::rowsOfEachMode()
{
    QFETCH(int, mode);
    QFETCH(QStringList, fields);
    QFETCH(QString, formName);
    CFormAddChangeStuff dialog(m_connection->guid(), m_a, mode);
    dialog.show();
    QCOMPARE(dialog.formName(), formName);
    const QStringList all{"lineEditName", "lineEditCode", "lineEditNumber", "spinBoxStandardTime",
                          "widgetSubdivision", "lineEditDescription"};
    for (const QString &name : all) {
        QWidget *field = dialog.findChild<QWidget *>(name);
        QCOMPARE(field != nullptr && field->isVisible(), fields.contains(name));
    }
    // Every label shown has its field beside it.
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QCOMPARE(labels.size(), fields.size());
    for (const QLabel *label : labels)
        QVERIFY2(label->isVisible(), qPrintable(label->text()));
    QCOMPARE(dialog.width(), 300);
    QCOMPARE(dialog.minimumHeight(), dialog.maximumHeight());
    QCOMPARE(dialog.height(), dialog.maximumHeight());
    if (qEnvironmentVariableIsSet("OXT_SCREENSHOT_DIR"))
        dialog.grab().save(QDir(qEnvironmentVariable("OXT_SCREENSHOT_DIR"))
                               .filePath(QStringLiteral("stuff-%1.png").arg(QTest::currentDataTag())));
}

void tst_FormAddChangeStuff::emptyFieldsAreRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("focused");
    QTest::newRow("subdivision without name") << 0 << "  " << "" << "" << "Not specified name." << "lineEditName";
    QTest::newRow("brigade without name") << 1 << "" << "77" << "1" << "Not specified name." << "lineEditName";
    QTest::newRow("brigade without code") << 1 << "Crew" << " " << "1" << "Not specified code." << "lineEditCode";
    QTest::newRow("brigade without number") << 1 << "Crew" << "77" << "" << "Not specified number."
                                            << "lineEditNumber";
    QTest::newRow("work without code") << 2 << "Job" << "" << "" << "Not specified code." << "lineEditCode";
    QTest::newRow("device without name") << 4 << "" << "" << "" << "" << "";
}

void tst_FormAddChangeStuff::emptyFieldsAreRefused()
{
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, number);
    QFETCH(QString, refusal);
    QFETCH(QString, focused);
    CFormAddChangeStuff dialog(m_connection->guid(), m_b, mode);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    dialog.setName(name);
    dialog.setNumber(number);
    if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEditCode")))
        edit->setText(code);
    QString shown;
    answerBox(&shown);
    clickButton(&dialog, "pushButtonOK");
    if (refusal.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.isHidden());
        return;
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(shown, refusal, kWaitMs);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString(), focused);
}

void tst_FormAddChangeStuff::codesAlreadyUsedAreRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("subdivision");
    QTest::addColumn<QString>("startingCode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("brigade code of a sibling") << 1 << "B" << "" << "12" << "Brigade with code '12' already exist.";
    QTest::newRow("blanks around") << 1 << "B" << "" << " 12 " << "Brigade with code '12' already exist.";
    QTest::newRow("in the subdivision below") << 1 << "A1" << "" << "12" << "Brigade with code '12' already exist.";
    QTest::newRow("another top subdivision") << 1 << "U" << "" << "12" << "";
    QTest::newRow("code kept on change") << 1 << "B" << "12" << "12" << "";
    QTest::newRow("other case") << 1 << "B" << "" << "12a" << "";
    QTest::newRow("work code of the subdivision") << 2 << "A1" << "" << "3" << "Work with code '3' already exist.";
    QTest::newRow("work code of a child") << 2 << "A" << "" << "3" << "";
}

void tst_FormAddChangeStuff::codesAlreadyUsedAreRefused()
{
    QFETCH(int, mode);
    QFETCH(QString, subdivision);
    QFETCH(QString, startingCode);
    QFETCH(QString, code);
    QFETCH(QString, refusal);
    const QMap<QString, QUuid> subdivisions{{"A", m_a}, {"A1", m_a1}, {"B", m_b}, {"U", m_u}};
    CFormAddChangeStuff dialog(m_connection->guid(), subdivisions.value(subdivision), mode);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    dialog.setName(QStringLiteral("Entry"));
    dialog.setNumber(QStringLiteral("4"));
    dialog.setCode(startingCode);
    typeInto(&dialog, "lineEditCode", code);
    QString shown;
    answerBox(&shown);
    clickButton(&dialog, "pushButtonOK");
    if (refusal.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.getCode(), code.trimmed());
        return;
    }
    OXT_TRY_COMPARE_WITH_TIMEOUT(shown, refusal, kWaitMs);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget()->objectName(), QStringLiteral("lineEditCode"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("lineEditCode"))->selectedText(), code);
}

void tst_FormAddChangeStuff::standardTimeStaysInItsRange()
{
    CFormAddChangeStuff dialog(m_connection->guid(), m_a, CFormAddChangeStuff::ModeWork);
    QCOMPARE(dialog.getStandardTime(), 60u);
    dialog.setStandardTime(0);
    QCOMPARE(dialog.getStandardTime(), 1u);
    dialog.setStandardTime(5000);
    QCOMPARE(dialog.getStandardTime(), 1440u);
    CFormAddChangeStuff brigade(m_connection->guid(), m_a, CFormAddChangeStuff::ModeBrigade);
    brigade.setStandardTime(90);
    QCOMPARE(brigade.getStandardTime(), 60u);
}

namespace {

QStringList treeTexts(const QStandardItemModel *model, const QModelIndex &parent = QModelIndex(), int depth = 0)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        texts.append(QString(depth, QLatin1Char('-')) + index.data().toString());
        texts += treeTexts(model, index, depth + 1);
    }
    return texts;
}

} // namespace

void tst_FormAddChangeStuff::parentListLeavesOutTheMovedSubtree()
{
    CFormAddChangeStuff dialog(m_connection->guid(), m_a, CFormAddChangeStuff::ModeParentSubdivision);
    auto *combo = dialog.parentSubdivisionCombo();
    QVERIFY(combo);
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    QString topName;
    {
        OXTClient::CMirrorLocker mirror(m_connection->interactionGuid(), OXTClient::CMirrorLocker::EMode::Read);
        topName = mirror.storage()->system()->stuffHolder()->findSubdivision(m_top)->name();
    }
    // The empty top-level entry first; A and A1 nowhere.
    QCOMPARE(treeTexts(model), (QStringList{"", topName, "-B", "U"}));
    QVERIFY(dialog.getParentSubdivision().isNull());
    combo->setCurrentModelIndex(model->index(0, 0, model->index(1, 0)));
    QCOMPARE(combo->currentText(), QStringLiteral("B"));
    QCOMPARE(dialog.getParentSubdivision(), m_b);
    dialog.setFocusField(CFormAddChangeStuff::FieldParentSubdivision);
}

void tst_FormAddChangeStuff::parentListForACopyHasNoTopLevelEntry()
{
    CFormAddChangeStuff dialog(m_connection->guid(), QUuid(), CFormAddChangeStuff::ModeParentSubdivision);
    auto *model = qobject_cast<QStandardItemModel *>(dialog.parentSubdivisionCombo()->model());
    const QStringList texts = treeTexts(model);
    QVERIFY(!texts.contains(QString()));
    QVERIFY(texts.contains(QStringLiteral("--A1")));
    QVERIFY(!dialog.getParentSubdivision().isNull());
}

void tst_FormAddChangeStuff::losingTheSystemRejects()
{
    // The last case: the connection goes.
    CFormAddChangeStuff dialog(m_connection->guid(), m_a, CFormAddChangeStuff::ModeBrigade);
    CFormAddChangeStuff other(QUuid::createUuid(), m_a, CFormAddChangeStuff::ModeBrigade);
    dialog.show();
    other.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    m_connection->disconnectFromServer();
    OXT_TRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(other.isVisible());
}

QTEST_MAIN(tst_FormAddChangeStuff)
#include "tst_formaddchangestuff.moc"
