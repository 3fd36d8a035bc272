#pragma once

#include <QStringList>
#include <QUuid>

#include "directories/directoriestypes.h"
#include "directories/geoobjectstree.h"
#include "model/corefunctions.h"
#include "widgets/managerdialog.h"

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace OXTGui {

class CDevicesTree;
class CSubdivisionsTree;

// The directories of one connected service: subdivisions with their brigades
// and works, fields with their clusters and wells, devices, and the codes that
// indicate the absence of a field, cluster or well. The trees send every
// edit; the window itself sends only a changed list of codes.
//
// The main window opens it as
//   CFormDirectories form(this, Qt::WindowCloseButtonHint); form.exec();
class CFormDirectories : public CManagerSavedGeometryDialog
{
    Q_OBJECT

public:
    explicit CFormDirectories(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CFormDirectories() override;

    QString formName() const override;
    QUuid selectedConnectionGuid() const;

    CSubdivisionsTree *subdivisionsTree() const { return m_subdivisionsTree; }
    CGeoObjectsTree *geoObjectsTree() const { return m_geoObjectsTree; }
    CDevicesTree *devicesTree() const { return m_devicesTree; }

public slots:
    void slotLoadSettings() override;
    void slotFinished() override;

    void slotIndexChanged(int index);
    void slotChangeSubdivisionTreeSelection(OXTGui::ETypeOfStuffItem typeOfStuffItem);
    void slotChangeGeoObjectsTreeSelection(OXTGui::ETypeOfGeoObjectItem typeOfGeoObjectItem);
    void slotGeoObjectTypeComboCurrentIndexChanged(int index);
    void slotSetCodes(bool);
    void slotSetCodes();
    void slotSettedCodesIndicatingAbsenceOfGeoObject(const QUuid &connectionGuid, OXTCore::EKVT80CodeType codeType,
                                                     const QStringList &oldCodesIndicatingAbsence);
    void slotConnectionSystemDeinitialized(const QUuid &connectionGuid);
    void slotConnectionSystemInitialized(const QUuid &connectionGuid);
    void slotConnectionFailedDeleteSubdivision(const QUuid &connectionGuid, const QUuid &subdivisionGuid);
    void slotExportDirectories();

private:
    void setupForm();
    // One function per group of the form, in the order they are built.
    QHBoxLayout *buildConnectionRow(QPushButton *&exportButton);
    QWidget *buildSubdivisionsTab();
    QWidget *buildGeoObjectsTab(QPushButton *&setCodes);
    QWidget *buildDevicesTab(QList<QPushButton *> &deviceButtons);
    QHBoxLayout *buildCloseRow();
    void fillConnectionsCombo();
    void setEditButtonsEnabled(bool enabled);
    void applyGeoDefaults();
    void refreshCodesLine();
    // Refills the combo with the index signal disconnected; true when the
    // remembered connection is still listed (and selected again).
    bool refillKeeping(const QUuid &remembered);
    void connectIndexSignal(bool connected);
    QPushButton *button(const char *name) const;

    QComboBox *m_connections = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTreeView *m_subdivisionsView = nullptr;
    QTreeView *m_geoObjectsView = nullptr;
    QTreeView *m_devicesView = nullptr;
    QComboBox *m_geoObjectType = nullptr;
    QLineEdit *m_codes = nullptr;
    QList<QPushButton *> m_editButtons;
    CSubdivisionsTree *m_subdivisionsTree = nullptr;
    CGeoObjectsTree *m_geoObjectsTree = nullptr;
    CDevicesTree *m_devicesTree = nullptr;
    QMetaObject::Connection m_indexConnection;
};

} // namespace OXTGui
