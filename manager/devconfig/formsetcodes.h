#pragma once

#include <QUuid>
#include <QVariant>

#include "model/corefunctions.h"
#include "widgets/managerdialog.h"

class QComboBox;
class QFormLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QSpinBox;
class QStandardItem;
class QStandardItemModel;
class QVBoxLayout;

namespace OXTCore {
class COXTGeoObjectsHolder;
class COXTSubdivision;
class COXTSystem;
}

namespace OXTGui {

class CTreeComboBox;

// The five codes a KVT-80 instrument writes into its archive records
// (brigade, work, field, cluster, well), each typed in an editor or chosen
// from the server's directories. Picking an entry writes its code, typing a
// code picks the entry that owns it; the subdivision at the top narrows the
// brigades and works to one branch of the device's subdivision. The combos
// follow the server's directory changes and keep what was typed; the dialog
// closes itself when the device or the connection's project goes. It sends
// nothing: its opener reads the codes after acceptance.
class CFormSetCodes : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    CFormSetCodes(const QUuid &connectionGuid, const QUuid &deviceGuid, QWidget *parent = nullptr,
                  Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormSetCodes() override;

    QString formName() const override { return QStringLiteral("FormSetCodes"); }

    // Empty for devices other than KVT-80 model 7 and model 14.
    QString getBrigadeCode() const;
    QString getWorkCode() const;
    QString getFieldCode() const;
    QString getClusterCode() const;
    QString getWellCode() const;
    QString getCode(OXTCore::EKVT80CodeType type) const;

    // The roles of the code combos' entries.
    enum : int { GuidRole = Qt::UserRole, KindRole, CodesRole };
    enum EEntryKind { DirectoryEntry = 0, BlankEntry = 1, AbsenceEntry = 2 };

    static QStandardItem *findItemByGuid(QStandardItemModel *model, const QUuid &guid);

public slots:
    void slotSubdivisionsComboCurrentIndexChanged(int index);
    void slotCodeSpinBoxValueChanged(int value);
    void slotCodeLineEditTextChanged(const QString &text);
    void slotBrigadeComboCurrentIndexChanged(int index);
    void slotWorkComboCurrentIndexChanged(int index);
    void slotFieldComboCurrentIndexChanged(int index);
    void slotClusterComboCurrentIndexChanged(int index);
    void slotWellComboCurrentIndexChanged(int index);
    void slotConnectionSystemDeinitialized(QUuid connectionGuid);
    void slotConnectionDeletedDevice(QUuid connectionGuid, QUuid deviceGuid);
    void slotConnectionAddedSubdivision(QUuid connectionGuid, QUuid subdivisionGuid, QUuid parentSubdivisionGuid);
    void slotConnectionRemovedSubdivision(QUuid connectionGuid, QUuid subdivisionGuid);
    void slotConnectionChangedOXTObject(QUuid connectionGuid, QUuid oxtObjectGuid, uint baseClassId, uint offset,
                                        QVariant additionalInfo, QVariant oldValue);
    void slotConnectionAddedBrigade(QUuid connectionGuid, QUuid brigadeGuid, QUuid subdivisionGuid);
    void slotConnectionRemovedBrigade(QUuid connectionGuid, QUuid brigadeGuid, QUuid subdivisionGuid,
                                      QString brigadeCode);
    void slotConnectionAddedWork(QUuid connectionGuid, QUuid workGuid, QUuid subdivisionGuid);
    void slotConnectionRemovedWork(QUuid connectionGuid, QUuid workGuid, QUuid subdivisionGuid, QString workCode);
    void slotConnectionAddedField(QUuid connectionGuid, QUuid fieldGuid);
    void slotConnectionRemovedField(QUuid connectionGuid, QUuid fieldGuid, QString fieldCode);
    void slotConnectionAddedCluster(QUuid connectionGuid, QUuid clusterGuid, QUuid fieldGuid);
    void slotConnectionRemovedCluster(QUuid connectionGuid, QUuid clusterGuid, QString clusterCode, QUuid fieldGuid);
    void slotConnectionAddedWell(QUuid connectionGuid, QUuid wellGuid, QUuid parentGuid);
    void slotConnectionRemovedWell(QUuid connectionGuid, QUuid wellGuid, QString wellCode, QUuid fieldGuid,
                                   QUuid clusterGuid);
    void slotConnectionSettedCodesIndicatingAbsenceOfGeoObject(QUuid connectionGuid, OXTCore::EKVT80CodeType codeType,
                                                               QStringList oldCodesIndicatingAbsence);

private:
    struct SForm;

    void buildForm();
    // One function per group of the form, in the order they are built.
    QFormLayout *buildSubdivisionRow();
    // One row per code: its label, its editor and its combo, so that each
    // label stays level with its editors.
    QGridLayout *buildCodesGrid();
    QHBoxLayout *buildButtons();
    void configureEditors();
    void loadCodes(const QString &brigade, const QString &work, const QString &field, const QString &cluster,
                   const QString &well);
    void connectEditors();
    bool isCodeValid(OXTCore::EKVT80CodeType type, const QString &code) const;
    bool emptyCodeValid() const { return m_deviceType == 2; }

    // Under the caller's read lock.
    void fillSubdivisionCombo(const OXTCore::COXTSubdivision *subdivision);
    void fillBrigades(const OXTCore::COXTSubdivision *subdivision);
    void fillWorks(const OXTCore::COXTSubdivision *subdivision);
    void fillGeoCombos(const OXTCore::COXTGeoObjectsHolder *holder, int level);
    void rebuildBrigadesAndWorks(const OXTCore::COXTSubdivision *subdivision, bool brigadesToo);
    void rebuildSubdivisionTree(const OXTCore::COXTSystem *system, bool reselect);
    // The geo fill and the work rebuild the notifications and editors ask for.
    void geoFill(int level);
    void workRebuildForCurrentSubdivision(bool brigadesToo);

    void selectByGuid(QComboBox *combo, const QUuid &guid, bool absent);
    void selectByCode(QComboBox *combo, const QString &code);
    void codeComboChosen(QComboBox *combo, OXTCore::EKVT80CodeType type, int index);
    void writeCode(OXTCore::EKVT80CodeType type, const QString &code);

    QUuid currentTreeSubdivisionGuid() const;
    // Whether the subdivision is the current tree subdivision or lies below it.
    bool withinCurrentTreeSubdivision(const OXTCore::COXTSystem *system, const QUuid &subdivisionGuid) const;
    bool isOwnConnection(const QUuid &connectionGuid) const { return connectionGuid == m_connectionGuid; }

    SForm *m_form = nullptr;
    CTreeComboBox *m_subdivisionCombo = nullptr;
    QStandardItemModel *m_subdivisionModel = nullptr;
    QUuid m_connectionGuid;
    QUuid m_deviceGuid;
    QUuid m_deviceSubdivisionGuid;
    int m_deviceType = 0;
    bool m_updating = false;
};

} // namespace OXTGui
