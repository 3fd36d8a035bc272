#pragma once

#include <QUuid>

#include "directories/directoryentrydialog.h"

class QFormLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStandardItemModel;

namespace OXTGui {

class CTreeComboBox;

// One entry of the organisation directory, or one device, as the operator
// types it: a subdivision's name; a brigade's name, code and number; a work's
// name, code and standard time; the choice of a parent subdivision; a device's
// name and description. The opener sets the values and the title, runs it and
// builds the message from the getters; the dialog only checks what was typed
// (no empty name, code or number; no brigade or work code the mirrored
// directory already has there).
class CFormAddChangeStuff : public CDirectoryEntryDialog
{
    Q_OBJECT

public:
    enum EStuffFormMode { ModeSubdivision = 0, ModeBrigade = 1, ModeWork = 2, ModeParentSubdivision = 3,
                          ModeDevice = 4 };
    // The focus targets of setFocusField.
    enum EField { FieldName = 0, FieldCode = 1, FieldNumber = 2, FieldStandardTime = 3, FieldParentSubdivision = 5 };

    // The subdivision is the one that holds or will hold the brigade or work
    // (brigade and work modes), or the one being moved (parent mode; null
    // when a brigade or a work is copied or moved).
    CFormAddChangeStuff(const QUuid &connectionGuid, const QUuid &subdivisionGuid, int mode,
                        QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    int mode() const { return m_mode; }

    // Trimmed texts; empty where the mode has no such field.
    QString getName() const;
    QString getCode() const;
    QString getNumber() const;
    // Minutes; 60 outside the work mode.
    quint32 getStandardTime() const;
    QString getDescription() const;
    // The chosen subdivision; null for the top level (or nothing chosen).
    QUuid getParentSubdivision() const;

    void setName(const QString &name);
    void setDescription(const QString &description);
    // Also the starting code: an unchanged code is not checked again.
    void setCode(const QString &code);
    void setNumber(const QString &number);
    void setStandardTime(int minutes);

    QString formName() const override;

    CTreeComboBox *parentSubdivisionCombo() const { return m_subdivisionCombo; }

public slots:
    void accept() override;
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);

private:
    // One function per group of the form: only the rows of the mode are
    // made, so that no label stands without its field.
    void buildRows(int mode);
    QHBoxLayout *buildButtons();
    void fillParentSubdivisions();
    void focusField(int field) override;
    // The code is taken elsewhere in the mirrored directory; the text of the
    // refusal in `text`. False also when the mirror cannot be read, with
    // `readable` false.
    bool isCodeTaken(const QString &code, bool &readable) const;

    QUuid m_connectionGuid;
    QUuid m_subdivisionGuid;
    int m_mode = ModeSubdivision;
    QString m_startingCode;
    QString m_formName;

    QFrame *m_frame = nullptr;
    QFormLayout *m_rows = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_number = nullptr;
    QSpinBox *m_standardTime = nullptr;
    QLineEdit *m_description = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
    CTreeComboBox *m_subdivisionCombo = nullptr;
};

} // namespace OXTGui
