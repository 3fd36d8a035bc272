#pragma once

#include <QDialog>

class QDoubleValidator;
class QIntValidator;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace OXTGui {

struct SAnalysisProductivityUi
{
    QLabel *label = nullptr;
    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *lineEditWeight = nullptr;
    QLabel *label_4 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *lineEditDuration = nullptr;
    QLabel *label_5 = nullptr;
    QPushButton *pushButtonOk = nullptr;
    QPushButton *pushButtonCancel = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
    // Grows the form from its drawn size to what its texts need.
    void fitToTexts(QDialog *dialog);
};

// The two thresholds of the productivity analysis: runs of channel 0 below
// the weight that last longer than the duration count as unproductive.
//
//     CAnalysisProductivity dialog(weight, duration, parent);
//     if (dialog.exec() == QDialog::Accepted) { dialog.weight; dialog.duration; }
class CAnalysisProductivity : public QDialog
{
    Q_OBJECT

public:
    CAnalysisProductivity(double weight, quint16 duration, QWidget *parent = nullptr);
    ~CAnalysisProductivity() override;

    SAnalysisProductivityUi *ui = nullptr;
    double weight = 0.5;
    quint16 duration = 1200;

public slots:
    void slotPushButtonOK();
    void slotPushButtonCancel();

private:
    QDoubleValidator *weightValidator = nullptr;
    QIntValidator *durationValidator = nullptr;
};

} // namespace OXTGui
