#pragma once

#include <QMap>
#include <QUuid>
#include <QVariant>

#include "widgets/managerdialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace OXTGui {

class CTreeComboBox;

// The dialog in which an account of a connected service is entered (add
// mode, null account GUID) or edited (change mode): login, new password,
// description, subdivision and one access box per operation. It reads the
// connection's mirror and sends nothing; the users window reads its values.
//
// No stored password reaches the manager: in change mode the password
// fields start empty, and empty means the password stays as it is.
class CFormAddChangeUser : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    enum { SortRole = 256, OperationRole = 257 };
    enum EFocusField { FocusLogin = 0, FocusPassword = 1, FocusSubdivision = 2, FocusDescription = 3 };
    // What stands in for a password the operator may not change.
    static constexpr const char *HiddenPassword = "******";

    CFormAddChangeUser(const QUuid &connectionGuid, const QUuid &accountGuid, QWidget *parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormAddChangeUser() override;

    // The login trimmed, its first character upper case and the rest lower.
    static QString normalisedLogin(const QString &login);

    QString login() const;
    // The new password, trimmed; empty in change mode means no change.
    QString password() const;
    QString description() const;
    QUuid subdivisionGuid() const;
    QMap<int, bool> accessMap() const;
    // Whether the operator could edit login, password and description, and
    // the subdivision (change mode; add mode allows everything).
    bool isAccountEditable() const { return m_editable; }
    bool isSubdivisionEditable() const { return m_subdivisionEditable; }

    void setFocusField(int field);
    QString formName() const override;

public slots:
    void accept() override;
    void slotChooseAll(bool checked);
    void slotItemChanged(QStandardItem *item);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionAddedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid,
                                        const QUuid &parentSubdivisionGuid);
    void slotConnectionRemovedSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid);
    void slotConnectionChangedOXTObject(const QUuid &connectionGuid, const QUuid &oxtObjectGuid, uint baseClassId,
                                        uint offset, const QVariant &additionalInfo, const QVariant &oldValue);
    void slotConnectionRemovedUser(const QUuid &connectionGuid, const QUuid &accountGuid);
    void slotLoadSettings() override;
    void slotFinished() override;

private:
    void showAccessColumn();
    void buildForm();
    void fillSubdivisions();
    void fillAccountAndOperations();
    void refillSubdivisionsKeepingChoice();
    bool selectSubdivision(const QUuid &subdivisionGuid);
    bool isChangeMode() const { return !m_accountGuid.isNull(); }
    void refuse(const QString &text, QLineEdit *field);

    QUuid m_connectionGuid;
    QUuid m_accountGuid;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmPassword = nullptr;
    QLineEdit *m_description = nullptr;
    CTreeComboBox *m_subdivision = nullptr;
    QCheckBox *m_chooseAll = nullptr;
    QTreeView *m_operationsView = nullptr;
    QPushButton *m_ok = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
    QStandardItemModel *m_operationsModel = nullptr;
    QSortFilterProxyModel *m_operationsProxy = nullptr;
    quint8 m_checkedCount = 0;
    bool m_editable = true;
    bool m_subdivisionEditable = true;
};

} // namespace OXTGui
