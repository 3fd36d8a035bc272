#pragma once

#include <QUuid>

#include "model/corefunctions.h"
#include "widgets/managerdialog.h"

class QComboBox;
class QFormLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QVBoxLayout;

namespace OXTCore {
class COXTSubdivision;
class COXTStuffHolder;
}

namespace OXTGui {

class CTreeComboBox;

// The layout of the change codes dialog (form "ManagerChangeCodes").
struct SManagerChangeCodesUi
{
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frameMain = nullptr;
    QFormLayout *formLayout = nullptr;
    QLabel *labelSubdivision = nullptr;
    QHBoxLayout *horizontalLayoutSubdivision = nullptr;
    QLabel *labelBrigade = nullptr;
    QComboBox *comboBoxBrigade = nullptr;
    QLabel *labelWork = nullptr;
    QLineEdit *lineEditWork = nullptr;
    QLabel *labelField = nullptr;
    QLineEdit *lineEditField = nullptr;
    QLabel *labelCluster = nullptr;
    QLineEdit *lineEditCluster = nullptr;
    QLabel *labelWell = nullptr;
    QLineEdit *lineEditWell = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pushButtonOK = nullptr;
    QPushButton *pushButtonCancel = nullptr;

    void setupUi(QDialog *dialog);
};

// The new brigade, work, field, cluster and well codes of stored archive
// records. The brigade is picked from the connection's brigades (narrowed by
// a subdivision) or typed; the other codes are typed. Its opener passes the
// records' codes, runs exec() and reads getCodes() back; the dialog itself
// sends nothing.
class CManagerChangeCodes : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    CManagerChangeCodes(const OXTCore::TMapKVT80CodeTypeString &codes, const QUuid &connectionGuid,
                        QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CManagerChangeCodes() override;

    // The map passed in; after OK, with the chosen codes in keys 0 to 4.
    OXTCore::TMapKVT80CodeTypeString getCodes() const { return m_codes; }
    QString formName() const override { return QStringLiteral("ManagerChangeCodes"); }

    const SManagerChangeCodesUi &form() const { return *ui; }
    CTreeComboBox *subdivisionCombo() const { return m_subdivisionCombo; }
    QStandardItemModel *subdivisionModel() const { return m_subdivisionModel; }

public slots:
    void slotSubdivisionComboCurrentIndexChanged(int index);
    void accept() override;

private:
    void fillSubdivisionCombo();
    void fillBrigadeCombo(const QUuid &subdivisionGuid);
    void appendBrigades(const OXTCore::COXTSubdivision *subdivision);

    SManagerChangeCodesUi *ui = nullptr;
    OXTCore::TMapKVT80CodeTypeString m_codes;
    CTreeComboBox *m_subdivisionCombo = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
    QUuid m_connectionGuid;
};

} // namespace OXTGui
