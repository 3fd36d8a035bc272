/*
 * Tests that a dialog stores its geometry when it finishes and gets it back when the next form of
 * the same name loads, and that it grows to fit its title. Two small forms derive from the dialog
 * under test: one takes its name from the caller and counts its loads, the other keeps the default
 * name. Loading is expected from the event loop after construction, so the tests process events or
 * wait for the load count before reading a restored size. Each test run has its own temporary
 * APPDATA, so forms share saved state only within a run.
 */
#include "eventwait.h"
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "hangbound.h"
#include "widgets/managerdialog.h"

using OXTGui::CManagerSavedGeometryDialog;

namespace {

// A form with a settings key of its own, which records what existed when
// its load ran.
class CNamedForm : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CNamedForm(const QString &name, QWidget *parent = nullptr)
        : CManagerSavedGeometryDialog(parent)
        , m_name(name)
    {
        m_edit = new QLineEdit(this);
        // The built-in size, which the tests expect back whenever nothing usable is stored.
        resize(320, 200);
    }
    QString formName() const override { return m_name; }

    QLineEdit *edit() const { return m_edit; }
    int loads = 0;
    QSize sizeWhenOwnKeysRead;
    bool editExistedAtLoad = false;

public slots:
    // The base runs first because it restores the geometry, so the size recorded here is already
    // the saved one. The line edit is filled last and must exist by then, which holds only if the
    // load runs after the constructor body.
    void slotLoadSettings() override
    {
        CManagerSavedGeometryDialog::slotLoadSettings();
        ++loads;
        sizeWhenOwnKeysRead = size();
        editExistedAtLoad = m_edit != nullptr;
        QSettings settings(settingsPath(), QSettings::IniFormat);
        m_edit->setText(settings.value(QStringLiteral("Own/Text")).toString());
    }
    // The base saves the geometry, then the form adds its own key to the same file. The local
    // QSettings writes its changes out when it is destroyed, so a form built later can read them.
    void slotFinished() override
    {
        CManagerSavedGeometryDialog::slotFinished();
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Own/Text"), m_edit->text());
    }

private:
    QString m_name;
    QLineEdit *m_edit = nullptr;
};

// A form that keeps the base file name.
class CPlainForm : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    CPlainForm() { resize(300, 180); }
};

// Processing events after show() lets a pending load run and the layout settle, so the size
// returned is the one the user would see, not the one set in the constructor.
QSize shownSize(QDialog &dialog)
{
    dialog.show();
    QCoreApplication::processEvents();
    return dialog.size();
}

} // namespace

class tst_ManagerDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstOpenKeepsBuiltInGeometryThenRestoresSaved();
    void everyWayOfFinishingSaves_data();
    void everyWayOfFinishingSaves();
    void fileLiesUnderAppDataWithFormName();
    void formsWithTheBaseNameShareTheFile();
    void geometryComesBeforeOwnKeysAndLoadRunsOnce();
    void destroyedWithoutFinishingSavesNothing();
    void emptyOrBadGeometryIsIgnored_data();
    void emptyOrBadGeometryIsIgnored();
    void windowIsWideEnoughForItsTitle_data();
    void windowIsWideEnoughForItsTitle();

private:
    QScopedPointer<QTemporaryDir> m_appData;
};

// Runs before every test function and every data row. Replacing the pointer deletes the previous
// directory with its files, so no row sees geometry saved by another.
void tst_ManagerDialog::init()
{
    m_appData.reset(new QTemporaryDir);
    qputenv("APPDATA", m_appData->path().toUtf8());
}

void tst_ManagerDialog::cleanup()
{
    qunsetenv("APPDATA");
}

void tst_ManagerDialog::firstOpenKeepsBuiltInGeometryThenRestoresSaved()
{
    {
        CNamedForm first(QStringLiteral("FormA"));
        QCOMPARE(shownSize(first), QSize(320, 200));
        first.resize(500, 260);
        first.edit()->setText(QStringLiteral("kept"));
        first.accept();
    }
    CNamedForm second(QStringLiteral("FormA"));
    // Construction alone restores nothing: the size is still 320 x 200 here and becomes 500 x 260
    // once the load has run, though the form is never shown.
    QCOMPARE(second.size(), QSize(320, 200));
    OXT_TRY_COMPARE_WITH_TIMEOUT(second.loads, 1, OXTTest::kHangMs);
    QCOMPARE(second.size(), QSize(500, 260));
    QCOMPARE(second.edit()->text(), QStringLiteral("kept"));
}

void tst_ManagerDialog::everyWayOfFinishingSaves_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("accept") << 0;
    QTest::newRow("reject") << 1;
    QTest::newRow("done") << 2;
    QTest::newRow("title-bar close") << 3;
}

void tst_ManagerDialog::everyWayOfFinishingSaves()
{
    QFETCH(int, way);
    CNamedForm form(QStringLiteral("FormB"));
    // The form must be visible for the last case, since QDialog turns a close into a reject only
    // while it is shown.
    shownSize(form);
    form.resize(410, 230);
    switch (way) {
    case 0: form.accept(); break;
    case 1: form.reject(); break;
    // 7 is neither Accepted nor Rejected, so saving must not depend on the result code.
    case 2: form.done(7); break;
    default: form.close(); break;
    }
    QSettings settings(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormB")), QSettings::IniFormat);
    QVERIFY(!settings.value(QStringLiteral("Form/DialogGeometry")).toByteArray().isEmpty());
    CNamedForm again(QStringLiteral("FormB"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(again.loads, 1, OXTTest::kHangMs);
    QCOMPARE(again.size(), QSize(410, 230));
}

void tst_ManagerDialog::fileLiesUnderAppDataWithFormName()
{
    const QString expected = m_appData->path() + QStringLiteral("/R-7092/ManagerSettings/FormsSettings/FormC");
    QCOMPARE(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormC")), expected);
    CNamedForm form(QStringLiteral("FormC"));
    shownSize(form);
    // Rejecting is enough to create the file; no earlier step in this test writes it.
    form.reject();
    QVERIFY(QFileInfo::exists(expected));
    CPlainForm plain;
    QCOMPARE(plain.formName(), QStringLiteral("ManagerSavedGeometryDialog"));
}

void tst_ManagerDialog::formsWithTheBaseNameShareTheFile()
{
    {
        CPlainForm one;
        shownSize(one);
        one.resize(444, 222);
        one.accept();
    }
    // A different class given the default name as its own: the file is chosen by name alone, so it
    // opens at the 444 x 222 the plain form left.
    CNamedForm other(QStringLiteral("ManagerSavedGeometryDialog"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(other.loads, 1, OXTTest::kHangMs);
    QCOMPARE(other.size(), QSize(444, 222));
}

void tst_ManagerDialog::geometryComesBeforeOwnKeysAndLoadRunsOnce()
{
    {
        CNamedForm form(QStringLiteral("FormD"));
        shownSize(form);
        form.resize(390, 210);
        form.accept();
    }
    CNamedForm form(QStringLiteral("FormD"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(form.loads, 1, OXTTest::kHangMs);
    QCOMPARE(form.sizeWhenOwnKeysRead, QSize(390, 210));
    QVERIFY(form.editExistedAtLoad);
    // Shown and finished twice: saved each time, loaded once.
    for (int round = 0; round < 2; ++round) {
        shownSize(form);
        // The rounds save widths 350 and then 370, so the later form must open at 370 x 200.
        // Processing events after each accept gives a repeated load the chance to show up in the
        // count.
        form.resize(350 + round * 20, 200);
        form.accept();
        QCoreApplication::processEvents();
    }
    QCOMPARE(form.loads, 1);
    CNamedForm later(QStringLiteral("FormD"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(later.loads, 1, OXTTest::kHangMs);
    QCOMPARE(later.size(), QSize(370, 200));
}

void tst_ManagerDialog::destroyedWithoutFinishingSavesNothing()
{
    auto *parent = new QWidget;
    auto *form = new CNamedForm(QStringLiteral("FormE"), parent);
    form->show();
    QCoreApplication::processEvents();
    // Deleting the parent destroys the shown form without accept, reject or close, so no file may
    // appear; that also shows that loading does not create one.
    delete parent;
    QVERIFY(!QFileInfo::exists(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormE"))));
}

void tst_ManagerDialog::emptyOrBadGeometryIsIgnored_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a geometry");
}

void tst_ManagerDialog::emptyOrBadGeometryIsIgnored()
{
    QFETCH(QByteArray, stored);
    {
        // The inner scope ends before the form is built, so the stored value is on disk when the
        // load reads it.
        QSettings settings(CManagerSavedGeometryDialog::formSettingsPath(QStringLiteral("FormF")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Form/DialogGeometry"), stored);
    }
    CNamedForm form(QStringLiteral("FormF"));
    OXT_TRY_COMPARE_WITH_TIMEOUT(form.loads, 1, OXTTest::kHangMs);
    QCOMPARE(form.size(), QSize(320, 200));
}

// The titles of the small dialogs whose Russian titles were cut by the
// window manager: the window grows to hold its title in the title bar's
// bold font beside the icon and three buttons of the bar's height.
void tst_ManagerDialog::windowIsWideEnoughForItsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("alreadyWide");
    QTest::newRow("confirm password") << QStringLiteral("Подтверждение пароля") << false;
    QTest::newRow("productivity analysis") << QStringLiteral("Анализ производительности") << false;
    QTest::newRow("change geographic coordinates")
        << QStringLiteral("Изменить географические координаты устройства") << false;
    QTest::newRow("short title keeps the built-in size") << QStringLiteral("Коды") << true;
}

void tst_ManagerDialog::windowIsWideEnoughForItsTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, alreadyWide);
    CPlainForm form;
    // 140 px is too narrow for the long titles, so the window has to grow; 300 px already holds
    // the short one and must stay as it is.
    const int startWidth = alreadyWide ? 300 : 140;
    form.resize(startWidth, 120);
    form.setWindowTitle(title);
    QFont bold = form.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int bar = metrics.height();
    // Four bar heights stand for the icon and three buttons. With a bar of 20 and a title of 200
    // px, the window needs at least 280 px.
    const int widthForTitle = metrics.horizontalAdvance(title) + 4 * bar;
    const QSize size = shownSize(form);
    if (alreadyWide)
        QCOMPARE(size.width(), startWidth);
    else
        QVERIFY2(size.width() >= widthForTitle,
                 qPrintable(QStringLiteral("%1 < %2").arg(size.width()).arg(widthForTitle)));
    // Growth is bounded too: in that example the window may be at most 280 + 120 = 400 px wide.
    QVERIFY(size.width() <= qMax(startWidth, widthForTitle + 6 * bar));
}

QTEST_MAIN(tst_ManagerDialog)
#include "tst_managerdialog.moc"
