/*
 * Checks the error report window: the text it shows, its wording in Russian, that the text can be
 * copied but not typed over, and the modal entry point. Three tests build the form directly, and
 * the last goes through execErrorReport and closes the window from a timer. The children are
 * looked up by object name, so "textEdit" and "pushButtonClose" have to keep those names in the
 * form.
 */
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>

#include "builtfolders.h"
#include "admin/adminwindows.h"
#include "admin/formreport.h"

using namespace OXTGui;

// The error report window: its text, read-only but selectable.
class tst_FormReport : public QObject
{
    Q_OBJECT

private slots:
    // APPDATA is redirected before any form exists, so that files kept under it land in a
    // temporary folder, which QTemporaryDir removes with the test object.
    void initTestCase() { qputenv("APPDATA", m_appData.path().toUtf8()); }
    void showsTheReportText();
    void unsetContactsSayItInTheProgramsLanguage();
    void textCanBeCopiedButNotEdited();
    void entryPointRunsItModally();

private:
    QTemporaryDir m_appData;
};

void tst_FormReport::showsTheReportText()
{
    CFormReport form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Report about error"));
    QCOMPARE(form.formName(), QStringLiteral("Report about error"));
    // The contacts come from the form's own functions, so the comparison holds whichever ones the
    // build names. The version is written out here and has to change with the program's.
    const QString expected =
        QStringLiteral("If you noticed a program error, report about it to developers. It will help to eliminate "
                       "software failures in the shortest possible time.\n\n It is possible to report about an error "
                       "the following methods :\n  1. To call by phone ") +
        CFormReport::supportPhone() +
        QStringLiteral("\n  2. To send the e-mail with the description of the found error to the address ") +
        CFormReport::supportEmail() +
        QStringLiteral("\n\nIn case of the description of an error do not forget to specify the version of the "
                       "program and an operating system installed on the computer. We remind that the version of "
                       "this program - 3.0.153.1");
    QCOMPARE(form.findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText(), expected);
    // An empty contact would pass the comparison above, because both sides would lack it; these
    // two checks catch that case.
    QVERIFY(!CFormReport::supportPhone().isEmpty());
    QVERIFY(!CFormReport::supportEmail().isEmpty());
}

// A build that names no support contact says so, in Russian in the Russian
// program, never with an English placeholder.
void tst_FormReport::unsetContactsSayItInTheProgramsLanguage()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral("oxtmanager_ru"),
                            OXTTest::builtTranslationsFolder()));
    // Installed before the form is built, so that its text is looked up in Russian.
    QCoreApplication::installTranslator(&translator);
    const QString text = CFormReport().findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
    // Read while the translator is still installed, because the placeholder for an unset contact
    // is itself translated.
    const QString phone = CFormReport::supportPhone();
    const QString email = CFormReport::supportEmail();
    QCoreApplication::removeTranslator(&translator);
    // "(not " is how an English placeholder would begin.
    QVERIFY2(!text.contains(QStringLiteral("(not ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("1. Позвонить по телефону ") + phone), qPrintable(text));
    QVERIFY2(text.contains(email), qPrintable(text));
    // This build names none: the report says so in Russian.
    if (QStringLiteral(OXT_TEST_SUPPORT_PHONE).isEmpty())
        QCOMPARE(phone, QStringLiteral("(не задан)"));
}

void tst_FormReport::textCanBeCopiedButNotEdited()
{
    CFormReport form;
    form.show();
    QTextEdit *text = form.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    const QString before = text->toPlainText();
    text->setFocus();
    // A read-only text edit ignores typed keys, so the text must equal the copy taken before.
    QTest::keyClicks(text, QStringLiteral("typed"));
    QCOMPARE(text->toPlainText(), before);
    text->selectAll();
    text->copy();
    QCOMPARE(QApplication::clipboard()->text(), before);
}

void tst_FormReport::entryPointRunsItModally()
{
    QString shown;
    // execErrorReport blocks until the window closes. The zero timer fires inside the window's own
    // event loop, where the window is already the active modal widget.
    QTimer::singleShot(0, [&]() {
        QWidget *form = QApplication::activeModalWidget();
        if (!form)
            return;
        shown = form->windowTitle();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
    });
    // Closing with the button counts as Accepted, not Rejected.
    QCOMPARE(execErrorReport(nullptr), int(QDialog::Accepted));
    QCOMPARE(shown, QStringLiteral("Report about error"));
}

QTEST_MAIN(tst_FormReport)
#include "tst_formreport.moc"
