#include "eventwait.h"
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QtTest>

#include "hangbound.h"
#include "widgets/dialogtitleroom.h"

using OXTGui::CDialogTitleRoom;

namespace {

// A title bar as window managers draw it: the title in the bold title font,
// beside the window's icon and three buttons of about 24 px each and a
// margin of 8 px at either end.
int titleBarWidth(const QString &title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 4 * 24 + 2 * 8;
}

} // namespace

// Message boxes and dialogs are as wide as their titles need, in both
// languages, whatever short text they hold or size they were given.
class tst_DialogTitleRoom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CDialogTitleRoom::install(); }
    void messageBoxes_data();
    void messageBoxes();
    void fixedSizeDialogGrows();
};

void tst_DialogTitleRoom::messageBoxes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("Предупреждение") << QStringLiteral("Предупреждение") << QStringLiteral("Ок");
    QTest::newRow("Сохранение") << QStringLiteral("Сохранение") << QStringLiteral("Отчёт сохранён");
    QTest::newRow("Warning") << QStringLiteral("Warning") << QStringLiteral("Ok");
    QTest::newRow("Бригада") << QStringLiteral("Изменение бригады") << QStringLiteral("Да");
}

void tst_DialogTitleRoom::messageBoxes()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, OXTTest::kHangMs));
    QVERIFY2(box.width() >= titleBarWidth(title),
             qPrintable(QStringLiteral("%1 of %2").arg(box.width()).arg(titleBarWidth(title))));
}

void tst_DialogTitleRoom::fixedSizeDialogGrows()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Подтверждение пароля"));
    dialog.setFixedSize(150, 111);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    QVERIFY2(dialog.width() >= titleBarWidth(dialog.windowTitle()), qPrintable(QString::number(dialog.width())));
    QCOMPARE(dialog.height(), 111);
}

QTEST_MAIN(tst_DialogTitleRoom)
#include "tst_dialogtitleroom.moc"
