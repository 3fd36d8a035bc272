// The productivity thresholds dialog as the operator sees it: every label,
// unit, button text and the title whole, in English and in Russian.

#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include "archive/analysisproductivity.h"
#include "builtfolders.h"
#include "programlanguage.h"
#include "hangbound.h"
#include "modalsteps.h"

using namespace OXTGui;

// Shows the dialog once for each language row and measures its texts with the fonts of the widgets
// that draw them, against the room those widgets got. Misfits are collected as strings instead of
// failing at once, so one run names them all, and the check near the end passes when the list is
// empty.
class tst_AnalysisProductivity : public QObject
{
    Q_OBJECT

private slots:
    void everyTextShowsWhole_data();
    void everyTextShowsWhole();
};

void tst_AnalysisProductivity::everyTextShowsWhole_data()
{
    // The rows must carry a bool column named russian, which the test fetches.
    OXTTest::addLanguageRows();
}

void tst_AnalysisProductivity::everyTextShowsWhole()
{
    QFETCH(bool, russian);
    // Declared before the dialog, so the language is in force while the dialog is built and is
    // released after it is destroyed.
    const OXTTest::CProgramLanguage language(russian);
    QVERIFY(language.loaded());
    CAnalysisProductivity dialog(0.5, 1200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, OXTTest::kHangMs));
    // Without this, untranslated English texts could fit and let the Russian row pass.
    if (russian)
        QCOMPARE(dialog.ui->label_5->text(), QStringLiteral("сек"));

    QStringList cut;
    const QRect inside = dialog.rect();
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        // The oversized rectangle leaves the text unconstrained, and the single-line flag treats
        // line breaks as spaces.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::TextSingleLine,
                                                                 label->text());
        const QRect room = label->contentsRect();
        if (needed.width() > room.width() || needed.height() > room.height())
            cut << QStringLiteral("%1 (%2x%3 in %4x%5)").arg(label->text()).arg(needed.width()).arg(needed.height())
                       .arg(room.width()).arg(room.height());
        // A label's position is relative to its parent widget, so it is mapped to the dialog's
        // coordinates first.
        if (!inside.contains(QRect(label->mapTo(&dialog, QPoint(0, 0)), label->size())))
            cut << label->text() + QStringLiteral(" outside the dialog");
    }
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style adds its frame and margins to the text size; the mnemonic flag keeps the
        // ampersand of a shortcut out of the width.
        const QSize needed = button->style()->sizeFromContents(
            QStyle::CT_PushButton, &option, button->fontMetrics().size(Qt::TextShowMnemonic, button->text()), button);
        if (needed.width() > button->width())
            cut << QStringLiteral("%1 (%2 in %3)").arg(button->text()).arg(needed.width()).arg(button->width());
        if (!inside.contains(button->geometry()))
            cut << button->text() + QStringLiteral(" outside the dialog");
        // The buttons stand under the rows of thresholds.
        if (button->geometry().intersects(dialog.ui->layoutWidget->geometry()))
            cut << button->text() + QStringLiteral(" over the thresholds");
    }
    if (dialog.ui->label->geometry().intersects(dialog.ui->layoutWidget->geometry()))
        cut << QStringLiteral("the heading over the thresholds");
    // The title in the title bar's bold font, beside the icon and three buttons.
    QFont bold = dialog.font();
    bold.setBold(true);
    // An estimate: a font height of 16 gives a bar of 28, and four squares of that side reserve
    // 112 pixels beside the title text.
    const int titleBar = QFontMetrics(bold).height() + 12;
    const int title = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 4 * titleBar;
    if (title > dialog.width())
        cut << QStringLiteral("title %1 (%2 in %3)").arg(dialog.windowTitle()).arg(title).arg(dialog.width());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    // Not a check: with OXT_SCREENSHOT_DIR set (under Xvfb), the dialog in this language.
    if (qEnvironmentVariableIsSet("OXT_SCREENSHOT_DIR"))
        OXTTest::keepPicture(&dialog, QStringLiteral("analysisproductivity-") + QLatin1String(russian ? "ru" : "en"));
    dialog.reject();
}

QTEST_MAIN(tst_AnalysisProductivity)
#include "tst_analysisproductivity.moc"
