/*
 * Asks for a weight and a duration threshold in a small modal dialog. The constructor builds the
 * form, fills the edits from the caller's values and connects the buttons. OK parses both edits
 * and stores them in the public members only when both are good, so after Cancel or a refused
 * entry the members keep their earlier values. The form struct holds plain pointers to widgets
 * that belong to the dialog.
 */
#include "analysisproductivity.h"

#include <QCoreApplication>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/managerdialog.h"

namespace OXTGui {

void SAnalysisProductivityUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("CAnalysisProductivity"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(293, 144);
    dialog->setMinimumSize(258, 144);
    dialog->setMaximumSize(500, 500);

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 10, 271, 16);
    layoutWidget = new QWidget(dialog);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(10, 40, 271, 52);
    verticalLayout = new QVBoxLayout(layoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // Created without a parent; addLayout below hands the row to verticalLayout, which then owns
    // it. The second row works the same way.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    label_2 = new QLabel(layoutWidget);
    label_2->setObjectName(QStringLiteral("label_2"));
    lineEditWeight = new QLineEdit(layoutWidget);
    lineEditWeight->setObjectName(QStringLiteral("lineEditWeight"));
    lineEditWeight->setMaximumWidth(70);
    label_4 = new QLabel(layoutWidget);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setMaximumWidth(20);
    horizontalLayout->addWidget(label_2);
    horizontalLayout->addWidget(lineEditWeight);
    horizontalLayout->addWidget(label_4);
    verticalLayout->addLayout(horizontalLayout);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    label_3 = new QLabel(layoutWidget);
    label_3->setObjectName(QStringLiteral("label_3"));
    lineEditDuration = new QLineEdit(layoutWidget);
    lineEditDuration->setObjectName(QStringLiteral("lineEditDuration"));
    lineEditDuration->setMaximumWidth(70);
    label_5 = new QLabel(layoutWidget);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setMaximumWidth(20);
    horizontalLayout_2->addWidget(label_3);
    horizontalLayout_2->addWidget(lineEditDuration);
    horizontalLayout_2->addWidget(label_5);
    verticalLayout->addLayout(horizontalLayout_2);

    pushButtonOk = new QPushButton(dialog);
    pushButtonOk->setObjectName(QStringLiteral("pushButtonOk"));
    pushButtonOk->setGeometry(110, 110, 75, 23);
    pushButtonCancel = new QPushButton(dialog);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    pushButtonCancel->setGeometry(200, 110, 75, 23);
    // The texts must be in place before fitToTexts, which takes its sizes from their size hints.
    retranslateUi(dialog);
    fitToTexts(dialog);
}

// The form is drawn for the English texts; longer ones (Russian) widen the
// labels, the rows and the dialog, and the buttons keep their place at the
// right under the rows.
void SAnalysisProductivityUi::fitToTexts(QDialog *dialog)
{
    // Both units as wide as the wider one, so that the two edits stay aligned.
    const int unitWidth = qMax(20, qMax(label_4->sizeHint().width(), label_5->sizeHint().width()));
    // An equal minimum and maximum fixes the width, so the layout cannot stretch one unit more
    // than the other and shift its edit.
    for (QLabel *unit : {label_4, label_5}) {
        unit->setMinimumWidth(unitWidth);
        unit->setMaximumWidth(unitWidth);
    }
    const QSize labelHint = label->sizeHint();
    label->resize(qMax(271, labelHint.width()), qMax(16, labelHint.height()));
    const QSize rowsHint = layoutWidget->sizeHint();
    const int contentWidth = qMax(label->width(), rowsHint.width());
    // QRect::bottom() is top + height - 1, hence the + 1. The drawn label ends at 10 + 16, and 8
    // more gives 34, so the rows stay at 40; a label 30 high moves them to 48.
    layoutWidget->setGeometry(10, qMax(40, label->geometry().bottom() + 1 + 8), contentWidth,
                              qMax(52, rowsHint.height()));
    // If nothing grew, right is 281 and the buttons land where setupUi put them: top 40 + 52 + 18
    // = 110, Cancel at 281 - 6 - 75 = 200, Ok at 200 - 15 - 75 = 110.
    const int right = 10 + contentWidth;
    const int buttonsTop = qMax(110, layoutWidget->geometry().bottom() + 1 + 18);
    const int cancelWidth = qMax(75, pushButtonCancel->sizeHint().width());
    const int okWidth = qMax(75, pushButtonOk->sizeHint().width());
    pushButtonCancel->setGeometry(right - 6 - cancelWidth, buttonsTop, cancelWidth, 23);
    pushButtonOk->setGeometry(pushButtonCancel->x() - 15 - okWidth, buttonsTop, okWidth, 23);
    const QSize needed(qMax(293, right + 12), qMax(144, buttonsTop + 23 + 11));
    // An ungrown form needs 281 + 12 = 293 by 110 + 23 + 11 = 144, so the limits and size from
    // setupUi stay.
    if (needed == QSize(293, 144))
        return;
    // The limits go up before the resize, which Qt would otherwise clamp to them. A content width
    // of 560 needs 582, more than the drawn maximum of 500. expandedTo takes the larger value in
    // each direction, so neither limit ever shrinks here.
    dialog->setMaximumSize(dialog->maximumSize().expandedTo(needed));
    dialog->setMinimumSize(dialog->minimumSize().expandedTo(needed));
    dialog->resize(needed);
}

// Sets texts only and leaves the geometry alone; after a later call with longer texts, fitToTexts
// has to run again.
void SAnalysisProductivityUi::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("CAnalysisProductivity", "Analysis of productivity"));
    label->setText(QCoreApplication::translate("CAnalysisProductivity", "Unproductive is the time at which:"));
    label_2->setText(QCoreApplication::translate("CAnalysisProductivity", "Weight less:"));
    label_4->setText(QCoreApplication::translate("CAnalysisProductivity", "ts"));
    label_3->setText(QCoreApplication::translate("CAnalysisProductivity", "Duration more:"));
    label_5->setText(QCoreApplication::translate("CAnalysisProductivity", "sec"));
    pushButtonOk->setText(QCoreApplication::translate("CAnalysisProductivity", "Ok"));
    pushButtonCancel->setText(QCoreApplication::translate("CAnalysisProductivity", "Cancel"));
}

CAnalysisProductivity::CAnalysisProductivity(double weightValue, quint16 durationValue, QWidget *parent)
    : QDialog(parent), ui(new SAnalysisProductivityUi), weight(weightValue), duration(durationValue)
{
    ui->setupUi(this);
    weightValidator = new QDoubleValidator(this);
    weightValidator->setDecimals(1);
    weightValidator->setNotation(QDoubleValidator::StandardNotation);
    ui->lineEditWeight->setValidator(weightValidator);
    // Format 'g' drops trailing zeros and keeps six significant digits, so 0.5 shows as 0,5 and
    // 0.1234567 as 0,123457. OK reads this text back, so an untouched weight is stored as rounded
    // here.
    ui->lineEditWeight->setText(QString::number(weight, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(',')));
    durationValidator = new QIntValidator(this);
    ui->lineEditDuration->setValidator(durationValidator);
    ui->lineEditDuration->setText(QString::number(duration));
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &CAnalysisProductivity::slotPushButtonOK);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &CAnalysisProductivity::slotPushButtonCancel);
    keepWindowTitleWhole(this);
}

CAnalysisProductivity::~CAnalysisProductivity()
{
    // Frees only the struct. The widgets and validators are children under the dialog and go with
    // it.
    delete ui;
}

// Checks the weight first, then the duration. The first bad entry brings a warning, is selected
// for retyping and leaves the dialog open. The members are assigned after both checks, so a good
// weight beside a bad duration changes nothing.
void CAnalysisProductivity::slotPushButtonOK()
{
    bool ok = false;
    const double enteredWeight = ui->lineEditWeight->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) {
        QMessageBox::warning(this, QObject::tr("Warning", "MessageBox"),
                             QObject::tr("Incorrect value of weight.", "AnalysisProductivity"), QMessageBox::Ok);
        ui->lineEditWeight->selectAll();
        ui->lineEditWeight->setFocus();
        return;
    }
    // A duration the 16 bits cannot hold is refused like any other bad entry.
    const uint enteredDuration = ui->lineEditDuration->text().toUInt(&ok, 10);
    // An empty or negative text already fails in toUInt. 65535 passes; 65536 parses too, but the
    // quint16 cast below would turn it into 0.
    if (!ok || enteredDuration > 0xFFFF) {
        QMessageBox::warning(this, QObject::tr("Warning", "MessageBox"),
                             QObject::tr("Incorrect value of duration.", "AnalysisProductivity"), QMessageBox::Ok);
        ui->lineEditDuration->selectAll();
        ui->lineEditDuration->setFocus();
        return;
    }
    weight = enteredWeight;
    duration = quint16(enteredDuration);
    accept();
}

void CAnalysisProductivity::slotPushButtonCancel()
{
    reject();
}

} // namespace OXTGui
